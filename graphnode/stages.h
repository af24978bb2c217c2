// stages.h -- the stages of the layout and the order in which one pass of the driver runs
// them.  The order is written here once: the driver walks the list, the clock names its
// phases and the checks name their reports after the same enum.
#pragma once

#include <cstddef>
#include <cstdint>

// The stages of a pass.  Each is dispatched to its routine by run_stage (pass.h).
enum class Stage : std::uint8_t {
    Rows,                            // select_start_nodes, vertical_place (layers/)
    Uncycle,                         // uncycle_graph (compact/)
    Compact,                         // vert_compact (compact/)
    Density,                         // reduce_density (route/)
    Route,                           // insert_route_nodes, with -route only (route/)
    Release,                         // after the last pass's routes: the row and route
                                     // stages' states given back (pass.h)
    Columns,                         // horizontal_place (columns/)
};

// The stages of the described layout, in the order in which a pass runs them.
inline constexpr Stage described_pass[] = {
    Stage::Rows,    Stage::Uncycle, Stage::Compact, Stage::Density,
    Stage::Route,   Stage::Release, Stage::Columns,
};

// The number of stages, so that per-stage tables have one entry for each.
inline constexpr std::size_t stage_count = static_cast<std::size_t>(Stage::Columns) + 1;

// stage_name -- the stage's name in the clock's line and in the checks' reports.
constexpr const char *stage_name(Stage stage)
{
    switch (stage) {
    case Stage::Rows: return "rows";
    case Stage::Uncycle: return "uncycle";
    case Stage::Compact: return "compact";
    case Stage::Density: return "density";
    case Stage::Route: return "route";
    case Stage::Release: return "release";
    case Stage::Columns: return "columns";
    }
    return "an unknown stage";
}
