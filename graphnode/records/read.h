// records/read.h -- the reading of connection words into a job (read.cpp).
//
// The records folder holds the job's records and their store (graph.h, store.h,
// records.cpp) and the reading that fills them from the command's words: it takes the words
// and leaves a job whose named nodes, all unplaced, and connections are linked newest first.
#pragma once

#include <tcl.h>

#include <cstddef>

struct Graph;
struct Poller;

// Below this many words the name table, the nodes and the connections stay in the caches,
// where prefetching pays nothing and the staged reading costs more than it saves: read_edges
// reads them word by word.
inline constexpr std::size_t staged_words = std::size_t{1} << 17;

// The reading gives way to the interpreter after every this many words: well under a
// millisecond of reading.
inline constexpr std::size_t read_poll_words = 4096;

int read_edge(Tcl_Interp *interp, const char *word, Graph *graph);
int read_edges(Tcl_Interp *interp, int count, const char *const words[], Graph *graph,
               Poller *poller = nullptr);
int read_edges_staged(Tcl_Interp *interp, int count, const char *const words[], Graph *graph,
                      Poller *poller = nullptr);
