// call/poll.cpp -- the look at the interpreter that a long loop takes every poll_interval
// steps (call/poll.h).

#include "call/poll.h"

/*
 *----------------------------------------------------------------------
 * poll_interp --
 *	Lets the interpreter act on what is pending, in the order in which its bytecode
 *	engine does it between instructions: the asynchronous handlers (a cancel from
 *	another thread arrives as one), then a cancel of the evaluation, then its resource
 *	limits, whose handlers may raise the limit and let the layout go on.  The handlers run
 *	here and may evaluate scripts, lay out other jobs or delete the interpreter; the
 *	driver holds the interpreter preserved, so it stays valid, and a deleted one stops
 *	the layout.
 * Results:
 *	true when the layout must stop, with the interpreter result and error code set;
 *	false otherwise, and always without an interpreter.
 * Side effects:
 *	Runs Tcl's handlers; restarts the countdown.
 *----------------------------------------------------------------------
 */
bool poll_interp(Poller *poller)
{
    poller->countdown = poll_interval;
    Tcl_Interp *interp = poller->interp;
    if (interp == nullptr) {
        return false;
    }
    if (Tcl_AsyncReady() && Tcl_AsyncInvoke(interp, TCL_OK) == TCL_ERROR) {
        return true;
    }
    if (Tcl_Canceled(interp, TCL_LEAVE_ERR_MSG) == TCL_ERROR) {
        return true;
    }
    if (Tcl_LimitReady(interp) && Tcl_LimitCheck(interp) != TCL_OK) {
        return true;
    }
    if (Tcl_InterpDeleted(interp)) {
        Tcl_SetResult(interp, const_cast<char *>("attempt to call eval in deleted interpreter"),
                      TCL_STATIC);
        Tcl_SetErrorCode(interp, "TCL", "IDELETE", static_cast<char *>(nullptr));
        return true;
    }
    return false;
}
