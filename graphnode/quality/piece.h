// piece.h -- one weakly connected piece of the quality layout on dense arrays, and the stages
// that fill it in, in the order in which the driver (layout.cpp) runs them.  Node and edge ids
// are 32-bit and local to the piece: named nodes 0 .. named-1 in making order, then the route
// points; edges 0 .. edge count-1 in making order, self-loops left out.
#pragma once

#include "quality.h"

#include <atomic>
#include <cstdint>
#include <vector>

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

// Counts a step of a loop: on the caller's thread it gives way to Tcl (poll_layout, which
// throws LayoutStopped); on a worker it sees, every so many steps, whether the caller has
// asked the workers to stop, and then throws WorkStopped.
struct WorkStopped {};
struct WorkGate {
    Poller *poller = nullptr;                    // the caller's thread
    const std::atomic<bool> *stop = nullptr;     // a worker
    unsigned countdown = 1024;
    void step()
    {
        if (poller != nullptr) {
            poll_layout(poller);
        } else if (--countdown == 0) {
            countdown = 1024;
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
                throw WorkStopped{};
            }
        }
    }
};

struct Piece {
    // The piece as read (pieces.cpp): global ids of its named nodes (ascending) and of its
    // connections that are no self-loops (ascending), and its edges in local ids.
    std::vector<u32> names;
    std::vector<u32> connections;
    std::vector<u32> from, to;
    u32 named = 0;

    // turn.cpp: per edge, whether it is laid out from its end node down to its start node.
    std::vector<std::uint8_t> turned;
    u32 upper(u32 e) const { return turned[e] ? to[e] : from[e]; }
    u32 lower(u32 e) const { return turned[e] ? from[e] : to[e]; }

    // layers.cpp: per named node, its row (the top row is 0).
    std::vector<int> rank;
    u64 pivots = 0;
    bool bounded = false, cheap = false;

    // routes.cpp: the layered graph.  Nodes 0 .. size-1 (named, then route points); per edge
    // its first route point (route points of an edge are consecutive, top down); segments
    // between consecutive rows, each node's segments up and down as CSR lists of the nodes
    // at their other ends, and down_seg giving each down entry's segment id (the index of
    // the up entry of the segment's lower node).
    u32 size = 0;
    int rows = 0;
    std::vector<int> level;                      // per node: its row
    std::vector<u32> chain_first;                // per edge
    std::vector<u32> last_seg;                   // per edge: its segment into lower(e)
    std::vector<u32> up_first, up;               // up[up_first[v] .. up_first[v + 1])
    std::vector<u32> down_first, down, down_seg;
    std::vector<u32> row_first;                  // rows + 1 entries

    // order.cpp: the nodes of every row left to right (row r is order[row_first[r] ..
    // row_first[r + 1])), each node's place in its row, and the order's crossings.
    std::vector<u32> order, pos;
    u64 crossings = 0;

    // columns.cpp: per node, its column (the left-most is 0).
    std::vector<int> column;
};

// Every connection's points before they are put in making order: connection c's are
// x[start[c] .. start[c] + count[c]), and y alike.
struct PointStore {
    std::vector<double> x, y;
    std::vector<u32> start, count;
};
// The pieces (pieces.cpp): nodes and connections (self-loops left out) of each piece, the
// pieces in the order of their first named node.
struct PieceList {
    std::vector<u32> node_first, nodes;
    std::vector<u32> connection_first, connections;
    u32 count() const { return static_cast<u32>(node_first.size() - 1); }
};
void find_pieces(const QualityInput &input, PieceList *pieces, WorkGate *gate);
// Makes piece k's dense arrays; local maps global ids to the piece's (any size-n vector).
void load_piece(const QualityInput &input, const PieceList &pieces, u32 k,
                std::vector<u32> *local, Piece *piece);
// Puts the piece's named nodes into the drawing, left columns to the right; returns the
// column where the next piece starts.
int put_piece_in_drawing(const Piece &piece, int left, QualityDrawing *drawing);
// Every connection's points into the drawing, in making order, self-loops included.
void gather_points(const QualityInput &input, const PointStore &store,
                   QualityDrawing *drawing, WorkGate *gate);

// The stages of one piece.
// The ways of turning edges that the driver tries on a piece (turn.cpp), and way number
// way's turned edges.
constexpr u64 turn_ways_work = 20000;            // more named nodes and edges: way 0 only
constexpr u64 turn_ways_layered = 2500;          // per effort: the nodes and segments ordered
                                                 // over all ways at most
int turn_ways(const Piece &piece, bool greedy, int effort);
void turn_edges(Piece *piece, bool greedy, int effort, WorkGate *gate, int way);
void assign_layers(Piece *piece, int effort, WorkGate *gate);
void insert_route_points(Piece *piece, WorkGate *gate);
void order_rows(Piece *piece, int effort, unsigned threads, WorkGate *gate);
void assign_columns(Piece *piece, WorkGate *gate);
// Stores the points of the piece's connections, shifted right by offset columns.
void draw_points(const Piece &piece, int offset, PointStore *store, WorkGate *gate);

#ifdef GRAPHNODE_CHECKS
void check_layers(const Piece &piece);
void check_order(const Piece &piece);
void check_columns(const Piece &piece);
void check_points(const Piece &piece, const PointStore &store, int offset);
#endif
