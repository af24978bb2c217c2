// compact_test.cpp -- cycle breaking and vertical compaction (compact.cpp) on small hand-built
// graphs: turned edges and their lists, and where nodes sink.

#include "compact/compact.h"
#include "tests/lib/graph_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace graph_fixture;

TEST(CycleBreaking, UpwardEdgeIsTurnedAndRelinked)
{
    Layout l({"a b", "b c", "c d", "d a"});
    l.pass(Stage::Uncycle);
    EXPECT_EQ(l.n("d")->row, 3);
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>d!", "a>b"}));
    EXPECT_EQ(ins(l.n("d")), (Strings{"a>d!", "c>d"}));
    EXPECT_EQ(outs(l.n("d")), Strings{});
    EXPECT_EQ(ins(l.n("a")), Strings{});
}

TEST(CycleBreaking, TwoCycleGivesTwoEdgesFromTheTop)
{
    Layout l({"a b", "b a"});
    l.pass(Stage::Uncycle);
    EXPECT_EQ(l.n("a")->row, 0);
    EXPECT_EQ(l.n("b")->row, 1);
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>b!", "a>b"}));
    EXPECT_EQ(ins(l.n("b")), (Strings{"a>b!", "a>b"}));
}

TEST(Compaction, NodeSinksAboveItsNearestSuccessor)
{
    Layout l({"s a", "a b", "b c", "u c"});
    l.pass(Stage::Uncycle);
    EXPECT_EQ(l.n("u")->row, 0);
    vert_compact(l.g(), &l.call.poller);
    EXPECT_EQ(l.n("u")->row, 2);
    EXPECT_EQ(l.row(2), (Strings{"u", "b"}));
    EXPECT_EQ(l.n("s")->row, 0);
    EXPECT_EQ(l.n("a")->row, 1);
    expect_rows_consistent(l.g());
}

TEST(Compaction, SuccessorBelowTheLastRowCountsAsTheLastRow)
{
    // Piece 1 is the chain p0 .. p5.  Piece 2 holds u, whose one successor p5 stays in
    // piece 1 on row 5, and the cycle x y z with rows 0 to 2.  The q clique is piece 3.
    Layout l({"p0 p1", "p1 p2", "p2 p3", "p3 p4", "p4 p5", "u p5", "x y", "y z", "z x",
              "q1 q2", "q2 q1", "q1 q3", "q3 q1", "q2 q3", "q3 q2", "q1 u"});
    l.pass();
    l.pass(Stage::Uncycle);
    EXPECT_EQ(l.g()->max_row, 2);
    EXPECT_EQ(l.n("u")->row, 0);
    EXPECT_EQ(l.n("p5")->row, 5);
    vert_compact(l.g(), &l.call.poller);
    EXPECT_EQ(l.n("u")->row, 1);
}

TEST(Compaction, SingleRowPieceIsLeftAlone)
{
    Layout l({"a a", "b b"});
    l.pass(Stage::Density);
    EXPECT_EQ(l.row(0), (Strings{"b", "a"}));
}

} // namespace
