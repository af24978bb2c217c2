// pieces.cpp -- the pieces of the quality layout: the weakly connected parts of the graph
// (union by size with path halving, no recursion), each laid out on its own and placed to
// the right of the one before, 6 columns from its right-most node or route point, in the
// order of their first named node; and the drawing's points gathered in making order.

#include "piece.h"

#include <algorithm>

namespace {

// Returns the root of v's tree, a root being its own parent. On the way it points the nodes it
// visits at their grandparents, so later searches are shorter: with 3 -> 2 -> 1 -> 0, find(3) sets
// parent[3] to 1, goes on from 1 and returns 0.
u32 find(std::vector<u32> &parent, u32 v)
{
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

} // namespace

void find_pieces(const QualityInput &input, PieceList *pieces, WorkGate *gate)
{
    const u32 n = static_cast<u32>(input.node_count);
    const std::size_t m = input.from.size();
    std::vector<u32> parent(n), weight(n, 1);
    for (u32 v = 0; v < n; ++v) {
        parent[v] = v;
    }
    for (std::size_t c = 0; c < m; ++c) {
        gate->step();
        u32 a = find(parent, input.from[c]), b = find(parent, input.to[c]);
        if (a == b) {
            continue;
        }
        // Weight counts a tree's nodes and is current only at roots. Hanging the lighter tree
        // under the heavier keeps the paths short.
        if (weight[a] < weight[b]) {
            std::swap(a, b);
        }
        parent[b] = a;
        weight[a] += weight[b];
    }
    // Number the pieces by their first node; count nodes and connections of each.
    std::vector<u32> number(n, ~u32{0});
    std::vector<u32> piece_of(n);
    u32 count = 0;
    // Going up in v, a piece gets its number when its lowest node is met, which gives the order by
    // first named node; ~0 marks a root without a number yet.
    for (u32 v = 0; v < n; ++v) {
        u32 r = find(parent, v);
        if (number[r] == ~u32{0}) {
            number[r] = count++;
        }
        piece_of[v] = number[r];
    }
    pieces->node_first.assign(count + 1, 0);
    pieces->connection_first.assign(count + 1, 0);
    // Counts go one slot to the right, so that the running sums below turn them into starts:
    // pieces of 3 and 2 nodes give 0, 3, 2 and then 0, 3, 5.
    for (u32 v = 0; v < n; ++v) {
        ++pieces->node_first[piece_of[v] + 1];
    }
    for (std::size_t c = 0; c < m; ++c) {
        if (input.from[c] != input.to[c]) {
            ++pieces->connection_first[piece_of[input.from[c]] + 1];
        }
    }
    for (u32 k = 0; k < count; ++k) {
        pieces->node_first[k + 1] += pieces->node_first[k];
        pieces->connection_first[k + 1] += pieces->connection_first[k];
    }
    pieces->nodes.resize(n);
    pieces->connections.resize(pieces->connection_first[count]);
    // A copy of the starts serves as write cursors, leaving node_first intact. Filling in
    // ascending order keeps each piece's list ascending.
    std::vector<u32> at(pieces->node_first.begin(), pieces->node_first.end() - 1);
    for (u32 v = 0; v < n; ++v) {
        pieces->nodes[at[piece_of[v]]++] = v;
    }
    at.assign(pieces->connection_first.begin(), pieces->connection_first.end() - 1);
    for (std::size_t c = 0; c < m; ++c) {
        if (input.from[c] != input.to[c]) {
            pieces->connections[at[piece_of[input.from[c]]]++] = static_cast<u32>(c);
        }
    }
}

// Only the entries of local for this piece's nodes are written, and only those are read, since
// both ends of a connection lie in one piece. So local needs no clearing between pieces, but calls
// running at once must not share it.
void load_piece(const QualityInput &input, const PieceList &pieces, u32 k,
                std::vector<u32> *local, Piece *piece)
{
    piece->names.assign(pieces.nodes.begin() + pieces.node_first[k],
                        pieces.nodes.begin() + pieces.node_first[k + 1]);
    piece->connections.assign(pieces.connections.begin() + pieces.connection_first[k],
                              pieces.connections.begin() + pieces.connection_first[k + 1]);
    piece->named = static_cast<u32>(piece->names.size());
    for (u32 i = 0; i < piece->named; ++i) {
        (*local)[piece->names[i]] = i;
    }
    piece->from.resize(piece->connections.size());
    piece->to.resize(piece->connections.size());
    for (std::size_t e = 0; e < piece->connections.size(); ++e) {
        u32 c = piece->connections[e];
        piece->from[e] = (*local)[input.from[c]];
        piece->to[e] = (*local)[input.to[c]];
    }
}

int put_piece_in_drawing(const Piece &piece, int left, QualityDrawing *drawing)
{
    for (u32 v = 0; v < piece.named; ++v) {
        drawing->column[piece.names[v]] = left + piece.column[v];
        drawing->row[piece.names[v]] = piece.rank[v];
    }
    int right = 0;
    // Route points count too, as an edge may run further right than the named nodes. With left 10
    // and right-most column 4 the next piece starts at 20.
    for (u32 v = 0; v < piece.size; ++v) {
        right = std::max(right, piece.column[v]);
    }
    return left + right + 6;
}

// Needs every piece drawn and placed first: it reads the stored counts and, for self-loops, the
// nodes' final columns and rows.
void gather_points(const QualityInput &input, const PointStore &store,
                   QualityDrawing *drawing, WorkGate *gate)
{
    const std::size_t m = input.from.size();
    drawing->point_first.assign(m + 1, 0);
    std::size_t total = 0;
    for (std::size_t c = 0; c < m; ++c) {
        drawing->point_first[c] = static_cast<u32>(total);
        // Self-loops are in no piece, so their count in the store is not used; they get two equal
        // points at their node.
        total += input.from[c] == input.to[c] ? 2 : store.count[c];
    }
    drawing->point_first[m] = static_cast<u32>(total);
    drawing->x.resize(total);
    drawing->y.resize(total);
    for (std::size_t c = 0; c < m; ++c) {
        gate->step();
        u32 at = drawing->point_first[c];
        if (input.from[c] == input.to[c]) {
            u32 v = input.from[c];
            for (int k = 0; k < 2; ++k) {
                drawing->x[at + k] = drawing->column[v];
                drawing->y[at + k] = drawing->row[v];
            }
            continue;
        }
        std::copy_n(store.x.begin() + store.start[c], store.count[c], drawing->x.begin() + at);
        std::copy_n(store.y.begin() + store.start[c], store.count[c], drawing->y.begin() + at);
    }
}
