// check/check.h -- the checks that the driver runs after every stage of a pass: the job's
// invariants and the stage's written postconditions, in builds with GRAPHNODE_CHECKS (the
// fuzzing and sanitizer builds, and the stage tests); in other builds they are nothing and
// cost nothing.
#pragma once

#include "records/graph.h"
#include "stages.h"

#ifdef GRAPHNODE_CHECKS

#include <unordered_map>

// A number for each node that a record knows.
using node_record = std::unordered_map<const Node *, int>;

// What the checks of one pass compare the job with: the pass's offset and start list, max_row
// as layer assignment set it, and every node's column as the pass found it and row as the
// stage before left it.
struct PassCheck {
    int offset = 0;
    Node *const *start_list = nullptr;
    int max_row = 0;
    node_record columns;
    node_record rows;
};

PassCheck start_check(Graph *graph, int offset, Node *const *start_list);
void check_stage(Graph *graph, Stage stage, PassCheck *check);

#else

struct PassCheck {};

inline PassCheck start_check(Graph *, int, Node *const *)
{
    return {};
}

inline void check_stage(Graph *, Stage, PassCheck *) {}

#endif
