// records/read.cpp -- the reading of connection words into a job's records: each word split
// into its two names, the nodes found or made by name, the connection linked between them.
// Large inputs are read in stages that ask for the name table's memory ahead of its use.
// The reading gives way to the interpreter every read_poll_words words, as the layout's
// stages do.

#include "records/read.h"

#include "call/poll.h"
#include "records/graph.h"

#include "boundary.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The white space that separates the two names of a connection word.
bool is_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/*
 *----------------------------------------------------------------------
 * next_field --
 *	Finds the next white-space-separated field of a text.
 * Results:
 *	True and the field in *field (its bytes within text) when there is one; *pos moves
 *	past it.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
bool next_field(const char *text, std::size_t *pos, std::string_view *field)
{
    std::size_t i = *pos;
    while (text[i] != '\0' && is_separator(text[i])) {
        i++;
    }
    std::size_t begin = i;
    while (text[i] != '\0' && !is_separator(text[i])) {
        i++;
    }
    *pos = i;
    if (i == begin) {
        return false;
    }
    *field = std::string_view(text + begin, i - begin);
    return true;
}

// next_name -- next_field, which gives the field as the name table's key.
bool next_name(const char *text, std::size_t *pos, NameKey *key)
{
    std::string_view field;
    if (!next_field(text, pos, &field)) {
        return false;
    }
    *key = name_key(field.data(), field.size());
    return true;
}

// parse_failure -- what read_edge says of a word without two names.
int parse_failure(Tcl_Interp *interp, const char *word)
{
    Tcl_AppendResult(interp, "Cannot parse connection '", word, "'.",
                     static_cast<char *>(nullptr));
    return zavi::set_code(interp, "GRAPHNODE", "CONNECTION");
}

// read_poll -- after word i, every read_poll_words words, whether the interpreter asks the
// reading to stop (the interpreter result and error code then say why).
inline bool read_poll(Poller *poller, std::size_t i)
{
    return poller != nullptr && (i + 1) % read_poll_words == 0 && poll_interp(poller);
}

// read_pair -- reads one connection word whose names are split: their nodes, then the edge.
inline void read_pair(const NameKey &start, const NameKey &end, Graph *graph)
{
    Node *from = get_node(start, graph);
    Node *to = get_node(end, graph);
    make_connection(from, to, graph);
}

// One connection word on its way through read_edges.
struct WordSlot {
    NameKey start;                   // its two names, once split
    NameKey end;
    bool parsed = false;             // it has two names
};

// The stages of a word in read_edges, as the words it runs ahead of the look-up of its names
// and its linking: split and hashed, its slots prefetched; the nodes that the slots hold
// prefetched; those nodes' names prefetched.  The look-up and the linking go together, word
// by word, so that a connection is made right after its nodes, as read_edge makes them, while
// its nodes' edge lists are still in the caches.
constexpr std::size_t ahead_split = 32;
constexpr std::size_t ahead_nodes = 22;
constexpr std::size_t ahead_names = 12;
constexpr std::size_t slot_count = 64;  // a power of 2 above ahead_split
static_assert(slot_count > ahead_split && (slot_count & (slot_count - 1)) == 0);

// in_order -- whether most of the first words share a name with the word before them, as a
// chain or fan written in order does: their look-ups find entries just read, in the caches,
// where the staged reading costs more than its prefetching saves.
bool in_order(std::size_t n, const char *const words[])
{
    const std::size_t sample = n < 256 ? n : 256;
    std::string_view names[2][2];
    std::size_t shared = 0;
    for (std::size_t i = 0; i < sample; i++) {
        std::string_view *now = names[i & 1];
        const std::string_view *before = names[(i + 1) & 1];
        std::size_t pos = 0;
        if (!next_field(words[i], &pos, &now[0]) || !next_field(words[i], &pos, &now[1])) {
            return false;
        }
        if (i > 0 && (now[0] == before[0] || now[0] == before[1] || now[1] == before[0]
                      || now[1] == before[1])) {
            shared++;
        }
    }
    return 2 * shared > sample;
}

// read_word_by_word -- reads the words one by one as read_edge does, up to the first that
// does not parse, giving way to the interpreter every read_poll_words words.
int read_word_by_word(Tcl_Interp *interp, int count, const char *const words[], Graph *graph,
                      Poller *poller)
{
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); i++) {
        if (read_edge(interp, words[i], graph) != TCL_OK || read_poll(poller, i)) {
            return TCL_ERROR;
        }
    }
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * read_edges_staged --
 *	Reads connection words in order, as read_edge does one by one, with the same nodes,
 *	edges and orders, the same message for the first word that does not parse, and
 *	nothing read after it.  The name table's look-ups and the linking of the edges run
 *	behind the splitting of the words, so that the memory each of them reads is asked
 *	for while earlier words are handled: a name's slot, the node it holds, that node's
 *	name.  Each word's look-ups and its edge follow one another, in word order, as
 *	read_edge makes them.  Gives way to the interpreter as read_edges does.
 * Results:
 *	TCL_OK; TCL_ERROR with read_edge's message for the first word without two names, or
 *	with the interpreter's when it stops the reading.
 * Side effects:
 *	Makes nodes and connections, as read_edge does.
 *----------------------------------------------------------------------
 */
int read_edges_staged(Tcl_Interp *interp, int count, const char *const words[], Graph *graph,
                      Poller *poller)
{
    const std::size_t n = static_cast<std::size_t>(count);
    const NameTable &table = graph->node_table;
    std::vector<WordSlot> slots(slot_count);
    auto slot = [&](std::size_t i) -> WordSlot & { return slots[i & (slot_count - 1)]; };
    // at -- whether the stage `ahead` words ahead has a split word *i at step t.
    auto at = [&](std::size_t t, std::size_t ahead, std::size_t *i) {
        if (t + ahead < ahead_split || t + ahead - ahead_split >= n) {
            return false;
        }
        *i = t + ahead - ahead_split;
        return slot(*i).parsed;
    };
    for (std::size_t t = 0; t < n + ahead_split; t++) {
        std::size_t i;
        if (t < n) {
            WordSlot &w = slot(t);
            std::size_t pos = 0;
            w.parsed = next_name(words[t], &pos, &w.start) && next_name(words[t], &pos, &w.end);
            if (w.parsed) {
                table.prefetch_slot(w.start);
                table.prefetch_slot(w.end);
            }
        }
        if (at(t, ahead_nodes, &i)) {
            table.prefetch_node(slot(i).start);
            table.prefetch_node(slot(i).end);
        }
        if (at(t, ahead_names, &i)) {
            table.prefetch_name(slot(i).start);
            table.prefetch_name(slot(i).end);
        }
        if (t >= ahead_split) {
            i = t - ahead_split;
            const WordSlot &w = slot(i);
            if (!w.parsed) {
                return parse_failure(interp, words[i]);
            }
            read_pair(w.start, w.end, graph);
            if (read_poll(poller, i)) {
                return TCL_ERROR;
            }
        }
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * read_edges --
 *	Reads the command's connection words: staged (read_edges_staged) where there are
 *	staged_words or more of them and they do not come in order (in_order), one by one
 *	as read_edge reads them otherwise.  Either way the nodes, edges, orders and messages
 *	are read_edge's.  Every read_poll_words words the reading lets the interpreter act on
 *	what is pending, as poll_interp does for the layout (none: never stops).
 * Results:
 *	TCL_OK; TCL_ERROR with read_edge's message for the first word without two names, or
 *	with the interpreter's when it stops the reading.
 * Side effects:
 *	Makes nodes and connections, as read_edge does; runs the interpreter's handlers.
 *----------------------------------------------------------------------
 */
int read_edges(Tcl_Interp *interp, int count, const char *const words[], Graph *graph,
               Poller *poller)
{
    const std::size_t n = static_cast<std::size_t>(count);
    if (n < staged_words || in_order(n, words)) {
        return read_word_by_word(interp, count, words, graph, poller);
    }
    return read_edges_staged(interp, count, words, graph, poller);
}

/*
 *----------------------------------------------------------------------
 * read_edge --
 *	Reads one connection word: its first two white-space-separated fields are the start
 *	and end names; further fields are ignored.
 * Results:
 *	TCL_OK; TCL_ERROR with "Cannot parse connection '<word>'." appended to the result
 *	when the word has fewer than two fields.
 * Side effects:
 *	Makes the nodes not yet known and the connection's Edge, linked at the head of the
 *	job's connection list and, unless it is a self-loop, of the ends' edge lists.
 *----------------------------------------------------------------------
 */
int read_edge(Tcl_Interp *interp, const char *word, Graph *graph)
{
    NameKey start;
    NameKey end;
    std::size_t pos = 0;
    if (!next_name(word, &pos, &start) || !next_name(word, &pos, &end)) {
        return parse_failure(interp, word);
    }
    read_pair(start, end, graph);
    return TCL_OK;
}
