// files.h -- the graphnode command's procedure, its reading of one connection word, and the
// check, at load, that lets the reading prefetch the name table.
#pragma once

#include <tcl.h>

struct Graph;

extern "C" DLLEXPORT int GraphNodeCmd(ClientData clientData, Tcl_Interp *interp, int argc,
                                      const char *argv[]);
int read_edge(Tcl_Interp *interp, const char *word, Graph *graph);
bool check_name_hash();
