// quality_layout.cpp -- seconds of the quality layout's stages on random DAGs (every node
// with 2 edges to random higher nodes), and what the layout drew: crossings, turned edges,
// route points, rows, width, network simplex pivots.  Usage:
//   quality-layout ?nodes ...? ?-effort N? ?-threads N? ?-seed N? ?-cyclic 1?

#include "quality/quality.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<int> sizes;
    int effort = quality_default_effort;
    unsigned threads = 1, seed = 1;
    bool cyclic = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-effort") == 0 && i + 1 < argc) {
            effort = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "-threads") == 0 && i + 1 < argc) {
            threads = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "-seed") == 0 && i + 1 < argc) {
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "-cyclic") == 0 && i + 1 < argc) {
            cyclic = std::atoi(argv[++i]) != 0;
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
    for (int n : sizes) {
        std::mt19937_64 rng(seed);
        QualityInput in;
        in.node_count = n;
        in.effort = effort;
        in.threads = threads;
        for (int v = 0; v + 1 < n; ++v) {
            for (int k = 0; k < 2; ++k) {
                std::uint32_t w = static_cast<std::uint32_t>(v + 1 + rng() % (n - 1 - v));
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
        double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%9d %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %8.3f %12llu %6llu %9llu %5d "
                    "%7d %8llu%s\n",
                    n, s.seconds[0], s.seconds[1], s.seconds[2], s.seconds[3], s.seconds[4],
                    s.seconds[5], s.seconds[6], total, static_cast<unsigned long long>(s.crossings),
                    static_cast<unsigned long long>(s.turned),
                    static_cast<unsigned long long>(s.route_points), s.rows, s.width,
                    static_cast<unsigned long long>(s.pivots),
                    s.bounded_pieces ? (s.cheap_layerings ? " (bounded, cheap kept)" : " (bounded)") : "");
        std::fflush(stdout);
    }
    return 0;
}
