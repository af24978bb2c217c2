// call/clock.h -- where a graphnode call spends its time, in builds with GRAPHNODE_STAGE_TIMES
// (a benchmark's build, never the shipped one): every call writes one line to standard error,
// "graphnode stages:" and the seconds of each phase, in the order of the call: the reading,
// each layout stage (stages.h), the quality layout (-quality 1: all its stages, which
// quality-layout times one by one), the reporting, the release.  In other builds the clock is an
// empty record whose laps cost nothing.
#pragma once

#include "stages.h"

// The phases of a call that are not layout stages.
enum class CallPhase {
    Read,                            // the options and the connection words
    Quality,                         // the quality layout, from the records to its drawing
    Report,                          // the callbacks
    Free,                            // the job's release, and whatever a failure skipped
};

#ifdef GRAPHNODE_STAGE_TIMES

#include <chrono>
#include <cstdio>

// The clock of one call: the seconds of each phase, stages summed over the driver's passes.
class StageTimes {
public:
    StageTimes() : mark_(std::chrono::steady_clock::now()) {}
    ~StageTimes()
    {
        lap(CallPhase::Free);
        std::fprintf(stderr, "graphnode stages: read %.6f", read_);
        for (std::size_t i = 0; i < stage_count; i++) {
            std::fprintf(stderr, " %s %.6f", stage_name(static_cast<Stage>(i)), stages_[i]);
        }
        std::fprintf(stderr, " quality %.6f report %.6f free %.6f\n", quality_, report_,
                     free_);
    }
    StageTimes(const StageTimes &) = delete;
    StageTimes &operator=(const StageTimes &) = delete;

    // lap -- counts the time since the last lap (or restart) to a stage or phase.
    void lap(Stage stage) { stages_[static_cast<std::size_t>(stage)] += since_mark(); }
    void lap(CallPhase phase)
    {
        const double seconds = since_mark();
        switch (phase) {
        case CallPhase::Read: read_ += seconds; break;
        case CallPhase::Quality: quality_ += seconds; break;
        case CallPhase::Report: report_ += seconds; break;
        case CallPhase::Free: free_ += seconds; break;
        }
    }

    // restart -- counts the time since the last lap to no phase (the checks between stages).
    void restart() { mark_ = std::chrono::steady_clock::now(); }

private:
    double since_mark()
    {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - mark_).count();
        mark_ = now;
        return seconds;
    }

    std::chrono::steady_clock::time_point mark_;
    double read_ = 0, quality_ = 0, report_ = 0, free_ = 0;
    double stages_[stage_count] = {};
};

#else

class StageTimes {
public:
    void lap(Stage) {}
    void lap(CallPhase) {}
    void restart() {}
};

#endif
