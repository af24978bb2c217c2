# layout_igraph.py -- igraph's layered layout of an edge list ("a b" per line), for the
# layout benchmark.  Prints the seconds spent in layout_sugiyama.
import sys
import time

import igraph

with open(sys.argv[1]) as f:
    edges = [tuple(line.split()[:2]) for line in f if line.strip()]
graph = igraph.Graph.TupleList(edges, directed=True)
start = time.perf_counter()
layout = graph.layout_sugiyama(maxiter=5)
print(f"{time.perf_counter() - start:.6f} {len(layout)}")
