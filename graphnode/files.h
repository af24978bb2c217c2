// files.h -- the graphnode command's procedure, its reading of one connection word and of
// many, and the check, at load, that lets the reading prefetch the name table.
#pragma once

#include <tcl.h>

#include <cstddef>

struct Graph;

extern "C" DLLEXPORT int GraphNodeCmd(ClientData clientData, Tcl_Interp *interp, int argc,
                                      const char *argv[]);
int read_edge(Tcl_Interp *interp, const char *word, Graph *graph);

// Below this many words the name table, the nodes and the connections stay in the caches,
// where prefetching pays nothing and the staged reading costs a few percent: the command's
// read_edges reads them word by word.
inline constexpr std::size_t staged_words = std::size_t{1} << 17;
int read_edges(Tcl_Interp *interp, int count, const char *const words[], Graph *graph,
               std::size_t staged_from);
bool check_name_hash();
