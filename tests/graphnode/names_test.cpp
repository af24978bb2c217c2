// names_test.cpp -- the job's names (records/names.h): the name table finds every name it was
// given and no other, and the node walk's order is the one a real Tcl table of string keys
// gives the same names, at every size around its growth points and at random sizes.

#include "tests/lib/graph_fixture.h"

#include <gtest/gtest.h>

#include <tcl.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <random>
#include <unordered_set>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The kinds of names the order is tried on.
enum class Kind { Short, Numeric, Bytes, Colliding };

/*
 *----------------------------------------------------------------------
 * make_names --
 *	n distinct names of a kind, in a random order, with repeats of earlier names mixed in
 *	(a repeat files nothing, in either table): short ones of one to three letters and
 *	digits, then longer; numbers as a chain's "n<i>" and plain decimals; bytes 1 to 255 of
 *	random lengths; names in groups of 16 that Tcl's string hash files together, made of
 *	two-byte blocks of equal hash ("aj" and "ba": 9 * 97 + 106 = 9 * 98 + 97).
 *----------------------------------------------------------------------
 */
Names make_names(Kind kind, std::size_t n, std::mt19937_64 &rng)
{
    std::unordered_set<std::string> seen;
    Names names;
    auto add = [&](std::string name) {
        if (seen.insert(name).second) {
            names.push_back(std::move(name));
        } else if (!names.empty() && rng() % 8 == 0) {
            names.push_back(name);   // a repeat
        }
    };
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::size_t serial = 0;
    while (seen.size() < n) {
        switch (kind) {
        case Kind::Short: {
            std::string name;
            const std::size_t length = 1 + rng() % (seen.size() < 2000 ? 3 : 6);
            for (std::size_t k = 0; k < length; k++) name += alphabet[rng() % alphabet.size()];
            add(name);
            break;
        }
        case Kind::Numeric:
            add(rng() % 2 ? "n" + std::to_string(serial++) : std::to_string(rng() % (4 * n)));
            break;
        case Kind::Bytes: {
            std::string name;
            const std::size_t length = 1 + rng() % 12;
            for (std::size_t k = 0; k < length; k++) name += static_cast<char>(1 + rng() % 255);
            add(name);
            break;
        }
        case Kind::Colliding: {
            const std::size_t group = serial++;
            std::string name = "g" + std::to_string(group / 16) + ":";
            for (unsigned bit = 0; bit < 4; bit++) name += (group >> bit) & 1 ? "aj" : "ba";
            add(name);
            break;
        }
        }
    }
    std::shuffle(names.begin(), names.end(), rng);
    return names;
}

// The names in the order of a real Tcl table's walk, once all are filed in turn.
Names tcl_order(const Names &names)
{
    Tcl_HashTable table;
    Tcl_InitHashTable(&table, TCL_STRING_KEYS);
    for (const std::string &name : names) {
        int is_new;
        Tcl_CreateHashEntry(&table, name.c_str(), &is_new);
    }
    Names order;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(&table, &search); entry != nullptr;
         entry = Tcl_NextHashEntry(&search)) {
        order.emplace_back(static_cast<const char *>(Tcl_GetHashKey(&table, entry)));
    }
    Tcl_DeleteHashTable(&table);
    return order;
}

/*
 *----------------------------------------------------------------------
 * job_order --
 *	Files the names in a job as the reading does, each looked up twice, and gives the
 *	order of its node walk.  Every look-up of a name must find the node its first mention
 *	made, and a name never mentioned must not be found.
 *----------------------------------------------------------------------
 */
Names job_order(const Names &names)
{
    GraphJob job = make_graph();
    std::unordered_set<std::string> distinct;
    for (const std::string &name : names) {
        Node *made = get_node(name_key(name.data(), name.size()), job.get());
        EXPECT_EQ(get_node(name_key(name.data(), name.size()), job.get()), made) << name;
        EXPECT_EQ(std::string(made->name), name);
        distinct.insert(name);
    }
    EXPECT_EQ(job->node_table.size(), distinct.size());
    EXPECT_EQ(job->named_nodes.size(), distinct.size());
    for (const std::string &name : names) {
        const std::string absent = name + "\x01";
        if (distinct.count(absent) == 0) {
            EXPECT_EQ(job->node_table.find(name_key(absent.data(), absent.size())), nullptr);
        }
    }
    std::vector<const NamedNode *> order;
    walk_order(job->named_nodes, job->named_nodes.size(),
               [](const NamedNode &node) {
                   return std::string_view(node.name, node.name_length);
               },
               &order);
    Names walked;
    for (const NamedNode *node : order) walked.emplace_back(node->name, node->name_length);
    return walked;
}

// The sizes tried: one below, at and one above every growth point of Tcl's table up to
// 196,608 names, and random ones up to 300,000.
std::vector<std::size_t> sizes(std::mt19937_64 &rng)
{
    std::vector<std::size_t> all = {0, 1, 2, 3};
    for (std::size_t at = 12; at <= 196608; at *= 4) {
        all.insert(all.end(), {at - 1, at, at + 1});
    }
    for (int k = 0; k < 4; k++) all.push_back(1 + rng() % 300000);
    return all;
}

TEST(Names, WalkOrderIsTclsForEveryKindAndSize)
{
    graph_fixture::interp();
    std::mt19937_64 rng(32);
    for (Kind kind : {Kind::Short, Kind::Numeric, Kind::Bytes, Kind::Colliding}) {
        for (std::size_t n : sizes(rng)) {
            const Names names = make_names(kind, n, rng);
            const Names expected = tcl_order(names);
            ASSERT_EQ(job_order(names), expected)
                << "kind " << static_cast<int>(kind) << ", " << n << " names";
        }
    }
}

// Distinct names that differ only past a zero byte's place, or by their length, are told
// apart; a name's bytes are kept with a zero byte after them.
TEST(Names, NamesDifferingInLengthOrLastBytesAreDistinct)
{
    GraphJob job = make_graph();
    const std::string a(1000, 'x');
    const std::string b = a + "y";
    Node *na = get_node(name_key(a.data(), a.size()), job.get());
    Node *nb = get_node(name_key(b.data(), b.size()), job.get());
    Node *nc = get_node(name_key(a.data(), 999), job.get());
    EXPECT_NE(na, nb);
    EXPECT_NE(na, nc);
    EXPECT_EQ(std::string(na->name), a);
    EXPECT_EQ(std::string(nb->name), b);
    EXPECT_EQ(std::string(nc->name), a.substr(0, 999));
    EXPECT_EQ(get_node(a.c_str(), job.get()), na);
}

} // namespace
