// turn.cpp -- stage 1 of the quality layout: which edges are laid out turned, so that the
// rest is acyclic.  The stage puts the piece's named nodes in a line and turns every edge
// that runs backward along it.  There are five ways to make the line (the driver tries
// several and keeps the one whose order crosses least, quality.h says when):
//   0. the reverse postorder of a depth-first search over out edges, from the nodes in
//      making order (iterative, a stack of its own), so that only back edges of the search
//      are turned;
//   1. Eades, Lin and Smyth's, the only way with greedy: sinks go to the end, sources to the
//      front, and otherwise the node whose out-degree exceeds its in-degree the most to the
//      front;
//   2. as 0, from the nodes in reverse making order;
//   3. the postorder of a depth-first search over in edges, from the nodes in making order;
//   4. as 0, without the sifting below;
// then (but for way 4) a bounded number of sifting passes move single nodes along the line to
// the place where the fewest of their own edges run backward (a node moves only when that is
// strictly fewer), which takes the hub with many back edges from four turned edges to one.
// Before: piece->from, to (no self-loops).  After: piece->turned, with the edges that are not
// turned acyclic; a 2-cycle's or duplicate's edges are turned alike or differently as the line
// says, and drawn apart later (points.cpp).

#include "piece.h"

#include <algorithm>

namespace {

// The edges out of and into every node, in making order.
struct Adjacency {
    std::vector<u32> out_first, out, in_first, in;
};

void build_adjacency(const Piece &p, Adjacency *a)
{
    const u32 n = p.named;
    const u32 m = static_cast<u32>(p.from.size());
    a->out_first.assign(n + 1, 0);
    a->in_first.assign(n + 1, 0);
    for (u32 e = 0; e < m; ++e) {
        ++a->out_first[p.from[e] + 1];
        ++a->in_first[p.to[e] + 1];
    }
    for (u32 v = 0; v < n; ++v) {
        a->out_first[v + 1] += a->out_first[v];
        a->in_first[v + 1] += a->in_first[v];
    }
    a->out.resize(m);
    a->in.resize(m);
    std::vector<u32> o(a->out_first.begin(), a->out_first.end() - 1);
    std::vector<u32> i(a->in_first.begin(), a->in_first.end() - 1);
    for (u32 e = 0; e < m; ++e) {
        a->out[o[p.from[e]]++] = e;
        a->in[i[p.to[e]]++] = e;
    }
}

constexpr i64 key_step = i64{1} << 32;

// Keys along the line from a list of the nodes in line order.
void keys_from_line(const std::vector<u32> &line, std::vector<i64> *key)
{
    key->assign(line.size(), 0);
    for (std::size_t k = 0; k < line.size(); ++k) {
        (*key)[line[k]] = static_cast<i64>(k) * key_step;
    }
}

// The line of a depth-first search, over in edges (backward) or out edges, from the nodes in
// reverse making order (last_first) or in making order.
void dfs_line(const Piece &p, const Adjacency &a, bool backward, bool last_first,
              std::vector<u32> *line, WorkGate *gate)
{
    const std::vector<u32> &first = backward ? a.in_first : a.out_first;
    const std::vector<u32> &list = backward ? a.in : a.out;
    const std::vector<u32> &ends = backward ? p.from : p.to;
    const u32 n = p.named;
    std::vector<std::uint8_t> seen(n, 0);
    std::vector<std::pair<u32, u32>> stack;          // node, its next out entry
    std::vector<u32> post;
    post.reserve(n);
    for (u32 k = 0; k < n; ++k) {
        const u32 s = last_first ? n - 1 - k : k;
        if (seen[s]) {
            continue;
        }
        seen[s] = 1;
        stack.emplace_back(s, first[s]);
        while (!stack.empty()) {
            gate->step();
            auto &[v, i] = stack.back();
            if (i < first[v + 1]) {
                u32 w = ends[list[i++]];
                if (!seen[w]) {
                    seen[w] = 1;
                    stack.emplace_back(w, first[w]);
                }
            } else {
                post.push_back(v);
                stack.pop_back();
            }
        }
    }
    if (backward) {
        line->assign(post.begin(), post.end());
    } else {
        line->assign(post.rbegin(), post.rend());
    }
}

// Eades, Lin and Smyth's line, with buckets of nodes by out-degree minus in-degree.
void greedy_line(const Piece &p, const Adjacency &a, std::vector<u32> *line, WorkGate *gate)
{
    const u32 n = p.named;
    std::vector<i64> indeg(n), outdeg(n);
    i64 maxdeg = 0;
    for (u32 v = 0; v < n; ++v) {
        indeg[v] = a.in_first[v + 1] - a.in_first[v];
        outdeg[v] = a.out_first[v + 1] - a.out_first[v];
        maxdeg = std::max(maxdeg, std::max(indeg[v], outdeg[v]));
    }
    const i64 buckets = 2 * maxdeg + 1;
    constexpr u32 none = ~u32{0};
    std::vector<u32> head(static_cast<std::size_t>(buckets), none);
    std::vector<u32> next(n, none), prev(n, none);
    std::vector<i64> bucket(n, -1);                  // -1: in no bucket
    std::vector<std::uint8_t> gone(n, 0);            // removed or queued
    std::vector<u32> sources, sinks;
    std::size_t source_head = 0, sink_head = 0;
    i64 top = -1;
    auto unlink = [&](u32 v) {
        i64 b = bucket[v];
        if (b < 0) {
            return;
        }
        if (prev[v] != none) {
            next[prev[v]] = next[v];
        } else {
            head[b] = next[v];
        }
        if (next[v] != none) {
            prev[next[v]] = prev[v];
        }
        bucket[v] = -1;
    };
    auto file = [&](u32 v) {                         // puts a live node where it belongs
        unlink(v);
        if (outdeg[v] == 0) {
            gone[v] = 1;
            sinks.push_back(v);
        } else if (indeg[v] == 0) {
            gone[v] = 1;
            sources.push_back(v);
        } else {
            i64 b = outdeg[v] - indeg[v] + maxdeg;
            bucket[v] = b;
            prev[v] = none;
            next[v] = head[b];
            if (head[b] != none) {
                prev[head[b]] = v;
            }
            head[b] = v;
            top = std::max(top, b);
        }
    };
    for (u32 v = n; v-- > 0;) {                      // lists then hold low ids first
        file(v);
    }
    std::vector<u32> front, back;
    front.reserve(n);
    auto remove = [&](u32 v) {
        for (u32 i = a.out_first[v]; i < a.out_first[v + 1]; ++i) {
            u32 w = p.to[a.out[i]];
            if (!gone[w]) {
                --indeg[w];
                file(w);
            }
        }
        for (u32 i = a.in_first[v]; i < a.in_first[v + 1]; ++i) {
            u32 u = p.from[a.in[i]];
            if (!gone[u]) {
                --outdeg[u];
                file(u);
            }
        }
    };
    std::size_t placed = 0;
    while (placed < n) {
        gate->step();
        if (sink_head < sinks.size()) {
            u32 v = sinks[sink_head++];
            back.push_back(v);
            remove(v);
        } else if (source_head < sources.size()) {
            u32 v = sources[source_head++];
            front.push_back(v);
            remove(v);
        } else {
            while (top >= 0 && head[top] == none) {
                --top;
            }
            u32 v = head[top];
            unlink(v);
            gone[v] = 1;
            front.push_back(v);
            remove(v);
        }
        ++placed;
    }
    line->assign(front.begin(), front.end());
    line->insert(line->end(), back.rbegin(), back.rend());
}

struct Neighbour {
    i64 key;
    u32 id;
    int step;                                        // +1 out edge, -1 in edge
};

bool before(i64 ka, u32 a, i64 kb, u32 b)
{
    return ka < kb || (ka == kb && a < b);
}

// Sifting: moves nodes along the line to where fewer of their edges run backward.
void sift(const Piece &p, const Adjacency &a, int effort, std::vector<i64> *keyp,
          WorkGate *gate)
{
    std::vector<i64> &key = *keyp;
    const u32 n = p.named;
    const u32 m = static_cast<u32>(p.from.size());
    const int passes = 2 + std::min(effort, 100);
    std::vector<Neighbour> nb;
    std::vector<u32> candidates;
    for (int pass = 0; pass < passes; ++pass) {
        candidates.clear();
        for (u32 e = 0; e < m; ++e) {
            gate->step();
            if (before(key[p.to[e]], p.to[e], key[p.from[e]], p.from[e])) {
                candidates.push_back(p.from[e]);
                candidates.push_back(p.to[e]);
            }
        }
        if (candidates.empty()) {
            return;
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        bool moved = false;
        for (u32 v : candidates) {
            nb.clear();
            for (u32 i = a.out_first[v]; i < a.out_first[v + 1]; ++i) {
                u32 w = p.to[a.out[i]];
                nb.push_back({key[w], w, +1});
            }
            for (u32 i = a.in_first[v]; i < a.in_first[v + 1]; ++i) {
                u32 u = p.from[a.in[i]];
                nb.push_back({key[u], u, -1});
            }
            for (std::size_t i = 0; i < nb.size(); ++i) {
                gate->step();
            }
            std::sort(nb.begin(), nb.end(), [](const Neighbour &x, const Neighbour &y) {
                return before(x.key, x.id, y.key, y.id);
            });
            // Cost in the gap before group g: out edges before v plus in edges after it.
            i64 cost = 0, current = 0;
            for (const Neighbour &x : nb) {
                if (x.step < 0) {
                    ++cost;
                }
                bool is_before = before(x.key, x.id, key[v], v);
                if (is_before ? x.step > 0 : x.step < 0) {
                    ++current;
                }
            }
            i64 best = cost;
            std::size_t best_gap = 0;                // the index of the first entry after v
            for (std::size_t i = 0; i < nb.size();) {
                std::size_t j = i;
                while (j < nb.size() && nb[j].id == nb[i].id) {
                    cost += nb[j].step;
                    ++j;
                }
                if (cost < best) {
                    best = cost;
                    best_gap = j;
                }
                i = j;
            }
            if (best >= current) {
                continue;
            }
            for (int attempt = 0; attempt < 2; ++attempt) {
                bool has_lo = best_gap > 0, has_hi = best_gap < nb.size();
                i64 lo = has_lo ? key[nb[best_gap - 1].id] : 0;
                i64 hi = has_hi ? key[nb[best_gap].id] : 0;
                if (!has_lo) {
                    key[v] = hi - key_step;
                    break;
                }
                if (!has_hi) {
                    key[v] = lo + key_step;
                    break;
                }
                if (hi - lo >= 2) {
                    key[v] = lo + (hi - lo) / 2;
                    break;
                }
                // No room between the two: space the whole line out again.
                std::vector<u32> line(n);
                for (u32 k = 0; k < n; ++k) {
                    line[k] = k;
                }
                std::sort(line.begin(), line.end(), [&](u32 x, u32 y) {
                    return before(key[x], x, key[y], y);
                });
                keys_from_line(line, &key);
            }
            moved = true;
        }
        if (!moved) {
            return;
        }
    }
}

} // namespace

int turn_ways(const Piece &piece, bool greedy, int effort)
{
    if (greedy || u64{piece.named} + piece.from.size() > turn_ways_work) {
        return 1;
    }
    return std::min(effort, 4) + 1;
}

void turn_edges(Piece *piece, bool greedy, int effort, WorkGate *gate, int way)
{
    Adjacency adjacency;
    build_adjacency(*piece, &adjacency);
    std::vector<u32> line;
    if (greedy || way == 1) {
        greedy_line(*piece, adjacency, &line, gate);
    } else {
        dfs_line(*piece, adjacency, way == 3, way == 2, &line, gate);
    }
    std::vector<i64> key;
    keys_from_line(line, &key);
    if (way != 4) {
        sift(*piece, adjacency, effort, &key, gate);
    }
    const std::size_t m = piece->from.size();
    piece->turned.assign(m, 0);
    for (std::size_t e = 0; e < m; ++e) {
        u32 f = piece->from[e], t = piece->to[e];
        piece->turned[e] = before(key[t], t, key[f], f) ? 1 : 0;
    }
}
