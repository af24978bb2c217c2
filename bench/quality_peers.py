# quality_peers.py -- the layout quality benchmark's python side: igraph's layered layout of a
# graph, and Graphviz dot's plain output turned into the counter's drawing
# (bench/quality_count.cpp says what a drawing file holds; y grows downward in it).
#
# Usage: /usr/bin/python3 bench/quality_peers.py igraph EDGES DRAWING
#            igraph's layout_sugiyama with its defaults (hgap 1, vgap 1, maxiter 100) of the
#            edge list EDGES ("FROM TO" a line); each edge's polyline runs through the dummy
#            points that igraph gives it (return_extended_graph).  Boxes 2/3 x 1/2, so that two
#            neighbours 1 apart and two layers 1 apart leave the gaps that graphnode's and
#            the other peers' do.
#        /usr/bin/python3 bench/quality_peers.py dot PLAIN DRAWING
#            dot -Tplain output: node centres, and each edge's polyline through its B-spline's
#            points on the curve (every third control point: the spline's pieces' ends); the
#            y axis turned downward.
import sys


def igraph_drawing(edges_file, out):
    import igraph
    with open(edges_file) as f:
        edges = [tuple(line.split()[:2]) for line in f if line.strip()]
    names = []
    index = {}
    for a, b in edges:
        for n in (a, b):
            if n not in index:
                index[n] = len(names)
                names.append(n)
    graph = igraph.Graph(n=len(names), edges=[(index[a], index[b]) for a, b in edges],
                         directed=True)
    layout, extended = graph.layout_sugiyama(return_extended_graph=True)
    coords = layout.coords
    pieces = [[] for _ in edges]
    for e in extended.es:
        pieces[e["_original_eid"]].append(e.tuple)
    with open(out, "w") as f:
        f.write("box %.17g 0.5\n" % (2.0 / 3.0))
        for i, n in enumerate(names):
            f.write("node %s %.6f %.6f\n" % (n, coords[i][0], coords[i][1]))
        for k, (a, b) in enumerate(edges):
            # The pieces make a path between the two ends (turned round for an edge that
            # igraph reversed to break a cycle): walk it from the start.
            step = {}
            for u, v in pieces[k]:
                step.setdefault(u, []).append(v)
                step.setdefault(v, []).append(u)
            path = [index[a]]
            prev = None
            while path[-1] != index[b] or len(path) == 1:
                nexts = [v for v in step.get(path[-1], []) if v != prev]
                if not nexts:
                    break
                prev = path[-1]
                path.append(nexts[0])
            f.write("edge %s %s %s\n" % (a, b, " ".join(
                "%.6f %.6f" % (coords[v][0], coords[v][1]) for v in path)))


def dot_drawing(plain, out):
    with open(plain) as f, open(out, "w") as o:
        o.write("box 1 0.5\n")
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "node":
                o.write("node %s %s %.6f\n" % (w[1], w[2], -float(w[3])))
            elif w[0] == "edge":
                n = int(w[3])
                pts = [(w[4 + 2 * i], -float(w[5 + 2 * i])) for i in range(n)]
                on_curve = pts[::3]
                if (n - 1) % 3:
                    on_curve.append(pts[-1])
                o.write("edge %s %s %s\n" % (w[1], w[2], " ".join(
                    "%s %.6f" % p for p in on_curve)))


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("igraph", "dot"):
        sys.exit("usage: quality_peers.py igraph EDGES DRAWING | dot PLAIN DRAWING")
    (igraph_drawing if sys.argv[1] == "igraph" else dot_drawing)(sys.argv[2], sys.argv[3])
