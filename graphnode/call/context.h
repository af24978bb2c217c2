// call/context.h -- what one graphnode call hands to the layout stages and the reporting
// beside the job's records: the poller through which the interpreter can stop the work, and
// the call's clock.  The command owns it for the call; the records know nothing of it.
#pragma once

#include "call/clock.h"
#include "call/poll.h"

struct CallContext {
    Poller poller;                   // the interpreter the layout and the reporting give
                                     // way to (none: they never stop)
    StageTimes *times = nullptr;     // the call's clock, when it keeps one
};

// stage_lap -- counts the time since the call's last lap to a stage or phase, where the call
// keeps a clock.
template <typename Phase> inline void stage_lap(CallContext *call, Phase phase)
{
    if (call->times != nullptr) {
        call->times->lap(phase);
    }
}

// stage_restart -- starts the next lap now, so that what ran since the last lap counts to no
// phase.
inline void stage_restart(CallContext *call)
{
    if (call->times != nullptr) {
        call->times->restart();
    }
}
