// layout.cpp -- the quality layout's driver: the pieces one by one through the stages, then
// the points in making order (quality.h lists the stages and their units).

#include "piece.h"

#include <algorithm>
#include <chrono>

namespace {

// Adds the time since the last mark to a stage's seconds, when stats are asked for.
class StageClock {
public:
    explicit StageClock(QualityStats *stats) : stats_(stats), last_(now()) {}
    void mark(QualityStats::Stage stage)
    {
        if (stats_ != nullptr) {
            auto t = now();
            stats_->seconds[stage] += std::chrono::duration<double>(t - last_).count();
            last_ = t;
        }
    }

private:
    using Time = std::chrono::steady_clock::time_point;
    static Time now() { return std::chrono::steady_clock::now(); }
    QualityStats *stats_;
    std::chrono::steady_clock::time_point last_;
};

void count(const Piece &piece, QualityStats *stats)
{
    if (stats == nullptr) {
        return;
    }
    stats->turned += static_cast<u64>(std::count(piece.turned.begin(), piece.turned.end(), 1));
    stats->route_points += piece.size - piece.named;
    stats->crossings += piece.crossings;
    stats->pivots += piece.pivots;
    stats->bounded_pieces += piece.bounded;
    stats->cheap_layerings += piece.cheap;
    stats->rows = std::max(stats->rows, piece.rows);
    int widest = 0;
    for (int r = 0; r < piece.rows; ++r) {
        int w = 0;
        for (u32 i = piece.row_first[r] + 1; i < piece.row_first[r + 1]; ++i) {
            bool a = piece.order[i - 1] < piece.named, b = piece.order[i] < piece.named;
            w += a && b ? 6 : a || b ? 4 : 2;
        }
        widest = std::max(widest, w);
    }
    stats->packed += widest + 6;
}

} // namespace

void quality_layout(const QualityInput &input, QualityDrawing *drawing, Poller *poller,
                    QualityStats *stats)
{
    const int effort = std::max(input.effort, 0);
    const unsigned threads = std::max(input.threads, 1u);
    WorkGate gate;
    gate.poller = poller;
    StageClock clock(stats);
    drawing->column.assign(static_cast<std::size_t>(input.node_count), 0);
    drawing->row.assign(static_cast<std::size_t>(input.node_count), 0);
    PieceList pieces;
    find_pieces(input, &pieces, &gate);
    PointStore store;
    store.start.assign(input.from.size(), 0);
    store.count.assign(input.from.size(), 0);
    std::vector<u32> local(static_cast<std::size_t>(input.node_count));
    Piece piece;
    int left = 0;
    clock.mark(QualityStats::Pieces);
    for (u32 k = 0; k < pieces.count(); ++k) {
        load_piece(input, pieces, k, &local, &piece);
        turn_edges(&piece, input.greedy_cycles, effort, &gate);
        clock.mark(QualityStats::Turn);
        assign_layers(&piece, effort, &gate);
#ifdef GRAPHNODE_CHECKS
        check_layers(piece);
#endif
        clock.mark(QualityStats::Layers);
        insert_route_points(&piece, &gate);
        clock.mark(QualityStats::Routes);
        order_rows(&piece, effort, threads, &gate);
#ifdef GRAPHNODE_CHECKS
        check_order(piece);
#endif
        clock.mark(QualityStats::Order);
        assign_columns(&piece, &gate);
#ifdef GRAPHNODE_CHECKS
        check_columns(piece);
#endif
        clock.mark(QualityStats::Columns);
        draw_points(piece, left, &store, &gate);
#ifdef GRAPHNODE_CHECKS
        check_points(piece, store, left);
#endif
        left = put_piece_in_drawing(piece, left, drawing);
        count(piece, stats);
        clock.mark(QualityStats::Points);
    }
    gather_points(input, store, drawing, &gate);
    clock.mark(QualityStats::Points);
    if (stats != nullptr) {
        stats->width = 0;
        for (double x : drawing->x) {
            stats->width = std::max(stats->width, static_cast<int>(x) + 1);
        }
        for (int c : drawing->column) {
            stats->width = std::max(stats->width, c + 1);
        }
    }
}
