// commands.cpp -- initialisation of the bexil extension: creates its command in an interpreter.

#include "bexil.h"

/*
 *----------------------------------------------------------------------
 * Bexil_Init --
 *	Binds the library to the interpreter's stubs table and creates the command "syslog".
 *	The package itself is provided by whoever loads the library (the shell's _loadc).
 * Results:
 *	TCL_OK, or TCL_ERROR when the interpreter is not a Tcl 8.6 one.
 * Side effects:
 *	A new command in the interpreter.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT int Bexil_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
        return TCL_ERROR;
    }
    Tcl_CreateCommand(interp, "syslog", SyslogMainCmd, nullptr, nullptr);
    return TCL_OK;
}
