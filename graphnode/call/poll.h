// call/poll.h -- how a layout gives way to Tcl: its long loops count their steps and, every
// poll_interval of them, let the interpreter run its pending asynchronous handlers and see
// whether the evaluation has been canceled or has gone past a resource limit, as Tcl's own
// bytecode engine does between instructions.  A layout that is to stop throws LayoutStopped,
// which the driver catches; the interpreter result and error code are Tcl's own.
#pragma once

#include <tcl.h>

// Steps of a layout loop between two looks at the interpreter: about a millisecond of work.
constexpr unsigned poll_interval = 1u << 15;

// What a job needs to poll: its interpreter (none: never stops) and the steps until the next
// look.
struct Poller {
    Tcl_Interp *interp = nullptr;
    unsigned countdown = poll_interval;
};

// Holds an interpreter preserved for a scope, so that handlers that delete it while a job runs
// leave it valid until the job is done (none: nothing held).
class PreservedInterp {
public:
    explicit PreservedInterp(Tcl_Interp *interp) : interp_(interp)
    {
        if (interp_ != nullptr) {
            Tcl_Preserve(interp_);
        }
    }
    ~PreservedInterp()
    {
        if (interp_ != nullptr) {
            Tcl_Release(interp_);
        }
    }
    PreservedInterp(const PreservedInterp &) = delete;
    PreservedInterp &operator=(const PreservedInterp &) = delete;
private:
    Tcl_Interp *interp_;
};

// Thrown out of a layout stage when the interpreter asks the layout to stop.
struct LayoutStopped {};

bool poll_interp(Poller *poller);

// layout_interrupted -- counts a step; every poll_interval steps, tells whether the layout
// must stop (the interpreter result and error code then say why).
inline bool layout_interrupted(Poller *poller)
{
    return --poller->countdown == 0 && poll_interp(poller);
}

// poll_layout -- counts a step of a layout stage and throws LayoutStopped when it must stop.
inline void poll_layout(Poller *poller)
{
    if (layout_interrupted(poller)) {
        throw LayoutStopped{};
    }
}
