// report_test.cpp -- the reporting's own parts (report.cpp): the point walk of an edge, the
// text of its numbers, and the scaling of grid positions.

#include "tests/lib/graph_fixture.h"

#include "report/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace graph_fixture;

// ---- point walk --------------------------------------------------------------------------

std::string points(Graph *graph, Connection *edge, int *code)
{
    Tcl_DString out;
    Tcl_DStringInit(&out);
    std::vector<Edge *> chain;
    *code = print_edge_coords(interp(), edge, &out, graph, &chain);
    std::string text(Tcl_DStringValue(&out), Tcl_DStringLength(&out));
    Tcl_DStringFree(&out);
    return text;
}

TEST(PointWalk, NamedFarEndInsideTheChainComesInRecursionOrder)
{
    // The connection t->u starts at route node R, whose first in-edge runs a->b: the walk
    // gives that edge's points (a, then b as it is named), then R, then u.
    Layout l({"t u", "a b"});
    Connection *tu = connections(l.g())[1];
    Edge *ab = connections(l.g())[0];
    Node *r = make_route_node(l.g());
    r->column = 5;
    l.n("a")->column = 1;
    l.n("b")->column = 2;
    l.n("u")->column = 3;
    tu->from = r;
    push_in(r, ab);
    int code;
    EXPECT_EQ(points(l.g(), tu, &code),
              " 1.000000 0.000000 2.000000 0.000000 5.000000 0.000000 3.000000 0.000000");
    EXPECT_EQ(code, TCL_OK);
}

TEST(PointWalk, CircularChainIsAnErrorNotAHang)
{
    // A route node whose first in-edge is a reversed edge ending at that route node.
    Layout l({"s t"});
    Connection *st = connections(l.g())[0];
    Node *r = make_route_node(l.g());
    unlink_in(st);
    st->set_reversed();
    st->from = l.n("t");
    st->to = r;
    push_in(r, st);
    int code;
    points(l.g(), st, &code);
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp()), "route of connection 's t' runs in a circle");
    Tcl_Obj *options = Tcl_GetReturnOptions(interp(), code);
    Tcl_IncrRefCount(options);
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj *errorcode = nullptr;
    Tcl_DictObjGet(nullptr, options, key, &errorcode);
    ASSERT_NE(errorcode, nullptr);
    EXPECT_STREQ(Tcl_GetString(errorcode), "GRAPHNODE ROUTE");
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
}

TEST(PointWalk, LongChainNeedsNoDeepStack)
{
    // A chain of 1,000,000 route nodes behind one connection.
    Layout l({"s t"});
    Connection *st = connections(l.g())[0];
    Node *before = l.n("s");
    unlink_out(st);
    unlink_in(st);
    const int k = 1000000;
    l.g()->rows.resize(1);
    for (int i = 0; i < k; i++) {
        Node *route = make_route_node(l.g());
        insert_route_node(route, 0, before, l.g());
        before = route;
    }
    st->from = before;
    push_out(before, st);
    push_in(l.n("t"), st);
    int code;
    std::string text = points(l.g(), st, &code);
    EXPECT_EQ(code, TCL_OK);
    EXPECT_EQ(text.size(),
              static_cast<size_t>(k + 2) * std::string(" 0.000000 0.000000").size());
}

TEST(PointWalk, NumbersAreExactlyWhatPrintfMakes)
{
    // Ties at the sixth decimal, huge and tiny magnitudes, signed zero, infinities and
    // not-a-number: the text must be printf's " %f %f" for each.
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, -0.0, 0.0078125, -0.0078125, 2.5e-7, 5e-7, 1.5e-6,
                             123456.0000005, 0.1, 1e15 / 3, 1e300, -1.7976931348623157e308,
                             5e-324, inf, -inf, std::nan(""), -std::nan("")};
    Layout l({"a a"});
    l.g()->xscale = -1.0;                        // so that -0.0 + -0.0 comes out as -0.0
    for (double v : values) {
        l.g()->xoffs = v;
        l.g()->yoffs = -v;
        int code;
        std::string got = points(l.g(), connections(l.g())[0], &code);
        double x, y;
        do_scale(0, 0, l.g(), &x, &y);            // a stands at column 0, row 0
        std::string want(std::snprintf(nullptr, 0, " %f %f %f %f", x, y, x, y), '\0');
        std::snprintf(want.data(), want.size() + 1, " %f %f %f %f", x, y, x, y);
        EXPECT_EQ(got, want) << v;
    }
}

TEST(Scale, ColumnAndRowToCoordinates)
{
    Layout l;
    l.g()->xscale = 10;
    l.g()->yscale = 20;
    l.g()->xoffs = 5;
    l.g()->yoffs = 7;
    double x, y;
    do_scale(2, 3, l.g(), &x, &y);
    EXPECT_EQ(x, 25.0);
    EXPECT_EQ(y, 67.0);
}

} // namespace
