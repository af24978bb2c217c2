// report/report.h -- the reporting of one graphnode call: the edge and node callbacks, each
// run as a list of words or as a composed script as its prefix allows, with the points of
// every edge.
//
// The report folder takes a laid-out job and leaves the script's callbacks evaluated: every
// connection's edge callback, newest first, then every named node's node callback.  A job
// laid out in the quality layout has its edges' points in the drawing (write_drawn_edges).
#pragma once

#include "call/poll.h"

#include <tcl.h>

#include <memory>
#include <vector>

struct Connection;
struct Edge;
struct Graph;
struct QualityDrawing;

// What the callbacks of one call share (report.cpp): how each prefix runs, the name and
// coordinate objects, the word array of a callback, the point walk's scratch.
struct Reporter;

// Owner of a reporter: releases it, and every Tcl object it holds, on every way out.
struct ReporterRelease {
    void operator()(Reporter *reporter) const;
};
using ReporterHandle = std::unique_ptr<Reporter, ReporterRelease>;

ReporterHandle make_reporter();
int prepare_callbacks(Tcl_Interp *interp, const Graph *graph, Reporter *reporter);
void prepare_report(Graph *graph, Reporter *reporter);
void prepare_drawn_report(Graph *graph, const QualityDrawing &drawing, Reporter *reporter);
int write_edges(Tcl_Interp *interp, Graph *graph, Reporter *reporter, Poller *poller);
int write_drawn_edges(Tcl_Interp *interp, Graph *graph, const QualityDrawing &drawing,
                      Reporter *reporter, Poller *poller);
int print_edge_coords(Tcl_Interp *interp, Connection *edge, Tcl_DString *out, Graph *graph,
                      std::vector<Edge *> *chain);
int write_nodes(Tcl_Interp *interp, Graph *graph, Reporter *reporter, Poller *poller);
extern "C" DLLEXPORT void do_scale(int column, int row, Graph *graph, double *x, double *y);
