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

// turn_layer_and_order -- turns, layers, routes and orders *piece: every way of turning edges
// that turns a new set and not too many more than the first, through layers, routes and
// order, as many as the budget buys when each costs what the first did; the fewest crossings
// win, ties to the first way.  *other is room for the later ways.
void turn_layer_and_order(Piece *piece, Piece *other, bool greedy, int effort,
                          unsigned threads, WorkGate *gate, StageClock *clock)
{
    const int ways = turn_ways(*piece, greedy, effort);
    const u64 budget = turn_ways_layered * static_cast<u64>(effort);
    u64 most_turned = 0, laid = 0, ordered = 0;
    std::vector<std::vector<std::uint8_t>> tried;
    for (int way = 0; way < ways; ++way) {
        if (way > 0 && (ordered + 1) * laid > budget) {
            break;
        }
        Piece &trial = way == 0 ? *piece : *other;
        if (way > 0) {
            trial = *piece;
        }
        turn_edges(&trial, greedy, effort, gate, way);
        clock->mark(QualityStats::Turn);
        u64 turned = static_cast<u64>(std::count(trial.turned.begin(), trial.turned.end(), 1));
        if (way == 0) {
            most_turned = turned + turned / 2 + 1;
        } else if (turned > most_turned ||
                   std::find(tried.begin(), tried.end(), trial.turned) != tried.end()) {
            continue;
        }
        tried.push_back(trial.turned);
        assign_layers(&trial, effort, gate);
#ifdef GRAPHNODE_CHECKS
        check_layers(trial);
#endif
        clock->mark(QualityStats::Layers);
        insert_route_points(&trial, gate);
        clock->mark(QualityStats::Routes);
        if (way == 0) {
            laid = u64{trial.size} + trial.up.size();
        }
        ++ordered;
        order_rows(&trial, effort, threads, gate);
#ifdef GRAPHNODE_CHECKS
        check_order(trial);
#endif
        clock->mark(QualityStats::Order);
        if (way > 0 && trial.crossings < piece->crossings) {
            std::swap(*piece, trial);
        }
    }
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
    Piece piece, other;
    int left = 0;
    clock.mark(QualityStats::Pieces);
    for (u32 k = 0; k < pieces.count(); ++k) {
        load_piece(input, pieces, k, &local, &piece);
        turn_layer_and_order(&piece, &other, input.greedy_cycles, effort, threads, &gate,
                             &clock);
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
