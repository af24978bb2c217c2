// quality_layout.cpp -- seconds of the quality layout's stages on random DAGs (every node
// with 2 edges to random higher nodes), and what the layout drew: crossings, turned edges,
// route points, rows, width, network simplex pivots.  Usage:
//   quality-layout ?nodes ...? ?-effort N? ?-threads N? ?-seed N? ?-cyclic 1? ?-greedy 1?
//                  ?-file F?
// With -file, the graph is F's lines, each "start end", instead of random DAGs.

#include "quality/quality.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <vector>

// Times the layout once per requested size and prints two rows for each run: stage times with
// figures of the drawing, then where its bends fall. The arguments are read first and settle one
// list of sizes, which drives the main loop. Each pass builds an edge list, from the file or from
// the random generator, and runs the layout on it between two clock readings. The bend counts are
// then worked out here from the drawing's point coordinates, while the other figures come from the
// stats the layout filled in.
int main(int argc, char **argv)
{
    std::vector<int> sizes;
    int effort = quality_default_effort;
    unsigned threads = 1, seed = 1;
    bool cyclic = false, greedy = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-effort") == 0 && i + 1 < argc) {
            effort = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "-threads") == 0 && i + 1 < argc) {
            threads = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "-seed") == 0 && i + 1 < argc) {
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "-cyclic") == 0 && i + 1 < argc) {
            cyclic = std::atoi(argv[++i]) != 0;
        } else if (std::strcmp(argv[i], "-greedy") == 0 && i + 1 < argc) {
            greedy = std::atoi(argv[++i]) != 0;
        } else if (std::strcmp(argv[i], "-file") == 0 && i + 1 < argc) {
            file = argv[++i];
            // The single 0 discards sizes given earlier and makes the main loop run once; the real
            // node count replaces it after the file is read.
            sizes = {0};
        } else {
            sizes.push_back(std::atoi(argv[i]));
        }
    }
    if (sizes.empty()) {
        sizes = {1000, 10000, 100000, 1000000};
    }
    std::printf("%9s %7s %7s %7s %7s %7s %7s %7s %8s %12s %6s %9s %5s %7s %8s\n", "nodes",
                "pieces", "turn", "layers", "routes", "order", "columns", "points", "total",
                "crossings", "turned", "routepts", "rows", "width", "pivots");
    std::printf("%s\n", "(width: right-most column + 1; packed: the widest rows packed tight)");
    for (int n : sizes) {
        // Seeding afresh for each size keeps a graph independent of which other sizes are in the
        // list.
        std::mt19937_64 rng(seed);
        QualityInput in;
        in.node_count = n;
        in.effort = effort;
        in.threads = threads;
        in.greedy_cycles = greedy;
        if (!file.empty()) {
            std::ifstream lines(file);
            std::map<std::string, std::uint32_t> ids;
            std::string line;
            while (std::getline(lines, line)) {
                std::istringstream words(line);
                std::string a, b;
                if (!(words >> a >> b)) {
                    continue;
                }
                for (const std::string *name : {&a, &b}) {
                    // A name already present keeps its number, so numbers are dense and follow
                    // first appearance: lines "a b" and "b c" give a=0, b=1, c=2.
                    ids.emplace(*name, static_cast<std::uint32_t>(ids.size()));
                }
                in.from.push_back(ids[a]);
                in.to.push_back(ids[b]);
            }
            n = in.node_count = static_cast<int>(ids.size());
        }
        // Stopping before the last node keeps the divisor n - 1 - v at least 1: with n = 5 and v =
        // 3 it is 1, so w is 4. Sizes 0 and 1 get no edges.
        for (int v = 0; file.empty() && v + 1 < n; ++v) {
            for (int k = 0; k < 2; ++k) {
                std::uint32_t w = static_cast<std::uint32_t>(v + 1 + rng() % (n - 1 - v));
                // Without -cyclic no number is drawn here, so the same seed gives different
                // targets with and without it.
                bool back = cyclic && rng() % 10 == 0;
                in.from.push_back(back ? w : static_cast<std::uint32_t>(v));
                in.to.push_back(back ? static_cast<std::uint32_t>(v) : w);
            }
        }
        QualityDrawing d;
        QualityStats s;
        Poller poller;
        auto t0 = std::chrono::steady_clock::now();
        quality_layout(in, &d, &poller, &s);
        auto t1 = std::chrono::steady_clock::now();
        double total = std::chrono::duration<double>(t1 - t0).count();
        unsigned long long bends = 0, stubs = 0, end_stubs = 0, end_ports = 0,
                           route_stubs = 0, routes = 0,
                           short_bends = 0, long_bends = 0, long_edges = 0;
        for (double y : d.y) {
            stubs += y != static_cast<double>(static_cast<long long>(y));
        }
        // Chain c owns the points from point_first[c] up to, but not including, point_first[c +
        // 1].
        for (std::size_t c = 0; c + 1 < d.point_first.size(); ++c) {
            double sp = d.y[d.point_first[c + 1] - 1] - d.y[d.point_first[c]];
            long_edges += sp > 1 || sp < -1;
            // Visits inner points only, as a turn needs a neighbour on both sides; a two-point
            // chain has none.
            for (std::uint32_t k = d.point_first[c] + 1; k + 1 < d.point_first[c + 1]; ++k) {
                double ax = d.x[k] - d.x[k - 1], ay = d.y[k] - d.y[k - 1];
                double bx = d.x[k + 1] - d.x[k], by = d.y[k + 1] - d.y[k];
                // Cross product test: steps (0,1) and (0,2) give 0 and 0, straight on; (0,1) and
                // (1,1) give 0 and 1, a turn.
                bool turns = ax * by != bx * ay;
                bends += turns;
                bool end = k == d.point_first[c] + 1 || k + 2 == d.point_first[c + 1];
                bool stub = d.y[k] != static_cast<double>(static_cast<long long>(d.y[k]));
                // A fractional x matters only for an end point whose y is fractional too: a turn
                // at (2.5, 3.25) counts under end ports beside a chain's end, under route point
                // stubs further in.
                bool port = d.x[k] != static_cast<double>(static_cast<long long>(d.x[k]));
                (stub ? (end ? (port ? end_ports : end_stubs) : route_stubs) : routes) +=
                    turns;
                double span = d.y[d.point_first[c + 1] - 1] - d.y[d.point_first[c]];
                (span == 1 || span == -1 ? short_bends : long_bends) += turns;
            }
        }
        std::printf("%9d", n);
        // Printed in stored order, so the headings from pieces to points must keep that same
        // order.
        for (double t : s.seconds) {
            std::printf(" %7.3f", t);
        }
        std::printf(" %8.3f %12llu %6llu %9llu %5d %7d %8llu"
                    " packed %d bends %llu stubs %llu%s\n",
                    total, static_cast<unsigned long long>(s.crossings),
                    static_cast<unsigned long long>(s.turned),
                    static_cast<unsigned long long>(s.route_points), s.rows, s.width,
                    static_cast<unsigned long long>(s.pivots), s.packed, bends, stubs,
                    !s.bounded_pieces ? "" : s.cheap_layerings ? " (bounded, cheap kept)"
                                                               : " (bounded)");
        std::printf("  bends at: end stubs %llu, end ports %llu, route point stubs %llu,"
                     " route points %llu; short edges %llu, long edges %llu (%llu of them)\n",
                    end_stubs, end_ports, route_stubs, routes, short_bends, long_bends,
                    long_edges);
        // Pushes out the finished rows before the next, possibly much longer, run starts.
        std::fflush(stdout);
    }
    return 0;
}
