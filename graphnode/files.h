// files.h -- the graphnode command's procedure, and its reading of one connection word.
#pragma once

#include <tcl.h>

struct Graph;

extern "C" DLLEXPORT int GraphNodeCmd(ClientData clientData, Tcl_Interp *interp, int argc,
                                      const char *argv[]);
int read_edge(Tcl_Interp *interp, const char *word, Graph *graph);
