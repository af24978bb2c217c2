// stage_times.h -- where a graphnode call spends its time, phase by phase, in builds with
// GRAPHNODE_STAGE_TIMES (a benchmark's build, never the shipped one): every call writes one
// line to standard error, "graphnode stages:" and the seconds of each phase.  In other builds
// the clock is an empty record whose laps cost nothing.
#pragma once

#include <cstddef>

// The phases of one call, in the order in which the call runs them.  The layout stages come
// in the order of Stage (stages.h), from Rows on.
enum class Phase {
    Read,                            // the options and the connection words
    Rows,
    Uncycle,
    Compact,
    Density,
    Route,
    Columns,
    Report,                          // the callbacks
    Free,                            // the job's release, and whatever a failure skipped
    Count
};

#ifdef GRAPHNODE_STAGE_TIMES

#include <chrono>
#include <cstdio>

// The clock of one call: the seconds of each phase, summed over the passes of the driver.
class StageTimes {
public:
    StageTimes() : mark_(std::chrono::steady_clock::now()) {}
    ~StageTimes()
    {
        lap(Phase::Free);
        static const char *const names[] = {"read",    "rows",    "uncycle",
                                            "compact", "density", "route",
                                            "columns", "report",  "free"};
        std::fputs("graphnode stages:", stderr);
        for (std::size_t i = 0; i < static_cast<std::size_t>(Phase::Count); i++) {
            std::fprintf(stderr, " %s %.6f", names[i], seconds_[i]);
        }
        std::fputc('\n', stderr);
    }
    StageTimes(const StageTimes &) = delete;
    StageTimes &operator=(const StageTimes &) = delete;

    // lap -- counts the time since the last lap (or restart) to phase.
    void lap(Phase phase)
    {
        const auto now = std::chrono::steady_clock::now();
        seconds_[static_cast<std::size_t>(phase)] +=
            std::chrono::duration<double>(now - mark_).count();
        mark_ = now;
    }

    // restart -- counts the time since the last lap to no phase (the checks between stages).
    void restart() { mark_ = std::chrono::steady_clock::now(); }

private:
    std::chrono::steady_clock::time_point mark_;
    double seconds_[static_cast<std::size_t>(Phase::Count)] = {};
};

#else

class StageTimes {
public:
    void lap(Phase) {}
    void restart() {}
};

#endif
