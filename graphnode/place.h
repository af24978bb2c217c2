// place.h -- the layout driver (place.cpp): lays a job's graph out one piece per pass, or
// through the quality layout (quality/) when the job asks for it.
#pragma once

#include "call/context.h"
#include "quality/quality.h"
#include "records/graph.h"

#include <tcl.h>

extern "C" DLLEXPORT int place_graph(Tcl_Interp *interp, Graph *graph);
int place_job(Graph *graph, CallContext *call);
int place_quality_job(Graph *graph, CallContext *call, QualityDrawing *drawing);
