// place.h -- the layout driver (place.cpp): lays a job's graph out one piece per pass.
#pragma once

#include "call/context.h"
#include "records/graph.h"

#include <tcl.h>

extern "C" DLLEXPORT int place_graph(Tcl_Interp *interp, Graph *graph);
int place_job(Graph *graph, CallContext *call);
