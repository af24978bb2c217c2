// records/read.cpp -- the reading of connection words into a job's records: each word split
// into its two names, the nodes found or made by name, the connection linked between them.
// Large inputs are read in stages that ask for the name table's memory ahead of its use.
//
// Thread safety: the reading keeps one process-wide flag (hash_pinned), which says whether
// it may prefetch; every load of the extension writes it, atomically and with the same
// answer, since a process has one Tcl.

#include "records/read.h"

#include "records/graph.h"

#include "boundary.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Whether name_hash gives the bucket where this process's Tcl keeps a string key: checked
// when the extension is loaded (check_name_hash), the same answer at every load.  Off, the
// reading prefetches nothing; a wrong guess of a bucket would cost time only.
std::atomic<bool> hash_pinned{false};

// name_step -- one character of name_hash: Tcl 8.6's string hash, h = h * 9 + c over the
// name's bytes as unsigned characters, from h = 0.
inline unsigned name_step(unsigned hash, char c)
{
    return hash + (hash << 3) + static_cast<unsigned char>(c);
}

// name_hash -- the hash under which Tcl 8.6 files a name in a table of string keys.
unsigned name_hash(const char *name)
{
    unsigned hash = 0;
    for (; *name != '\0'; name++) {
        hash = name_step(hash, *name);
    }
    return hash;
}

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
 *	True and the field in *field when there is one; *pos moves past it.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
bool next_field(const char *text, std::size_t *pos, std::string *field)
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
    field->assign(text + begin, i - begin);
    return true;
}

// next_name -- next_field, which also gives the field's name_hash in *hash.
bool next_name(const char *text, std::size_t *pos, std::string *field, unsigned *hash)
{
    if (!next_field(text, pos, field)) {
        return false;
    }
    *hash = name_hash(field->c_str());
    return true;
}

// parse_failure -- what read_edge says of a word without two names.
int parse_failure(Tcl_Interp *interp, const char *word)
{
    Tcl_AppendResult(interp, "Cannot parse connection '", word, "'.",
                     static_cast<char *>(nullptr));
    return zavi::set_code(interp, "GRAPHNODE", "CONNECTION");
}

// One connection word on its way through read_edges.
struct WordSlot {
    std::string start;               // its two names, once split
    std::string end;
    unsigned start_hash = 0;
    unsigned end_hash = 0;
    bool parsed = false;             // it has two names
};

// The stages of a word in read_edges, as the words it runs ahead of the look-up of its names
// and its linking: split and hashed, its buckets prefetched; their first entries prefetched;
// their second entries, or the node of a first entry that matches.  The look-up and the
// linking go together, word by word, so that a connection is made right after its nodes, as
// read_edge makes them, while its nodes' edge lists are still in the caches.
constexpr std::size_t ahead_split = 32;
constexpr std::size_t ahead_entries = 22;
constexpr std::size_t ahead_second = 14;
constexpr std::size_t slot_count = 64;  // a power of 2 above ahead_split
static_assert(slot_count > ahead_split && (slot_count & (slot_count - 1)) == 0);


// prefetch_bucket -- asks for the bucket where table keeps a name of this hash.
inline void prefetch_bucket(const Tcl_HashTable &table, unsigned hash)
{
    __builtin_prefetch(&table.buckets[hash & static_cast<unsigned>(table.mask)]);
}

// prefetch_entry -- asks for the first entry of that bucket, which its look-up reads.
inline void prefetch_entry(const Tcl_HashTable &table, unsigned hash)
{
    const Tcl_HashEntry *entry = table.buckets[hash & static_cast<unsigned>(table.mask)];
    if (entry != nullptr) {
        __builtin_prefetch(entry);
    }
}

// prefetch_next -- asks for the node of the bucket's first entry when it matches, else for
// the second entry, once the first is at hand.
inline void prefetch_next(const Tcl_HashTable &table, unsigned hash)
{
    const Tcl_HashEntry *entry = table.buckets[hash & static_cast<unsigned>(table.mask)];
    if (entry == nullptr) {
        return;
    }
    if (static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(entry->hash)) == hash) {
        __builtin_prefetch(entry->clientData, 1);
    } else if (entry->nextPtr != nullptr) {
        __builtin_prefetch(entry->nextPtr);
    }
}

// in_order -- whether most of the first words share a name with the word before them, as a
// chain or fan written in order does: their look-ups find entries just read, in the caches,
// where the staged reading costs more than its prefetching saves.
bool in_order(std::size_t n, const char *const words[])
{
    const std::size_t sample = n < 256 ? n : 256;
    std::string names[2][2];
    std::size_t shared = 0;
    for (std::size_t i = 0; i < sample; i++) {
        std::string *now = names[i & 1];
        const std::string *before = names[(i + 1) & 1];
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

// read_word_by_word -- reads the words one by one with read_edge, up to the first that does
// not parse.
int read_word_by_word(Tcl_Interp *interp, int count, const char *const words[], Graph *graph)
{
    for (int i = 0; i < count; i++) {
        if (read_edge(interp, words[i], graph) != TCL_OK) {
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
 *	for while earlier words are handled: buckets and their first two entries (where
 *	Tcl's string hash is the one name_hash copies), or the node a first entry holds.
 *	Each word's look-ups and its edge follow one another, in word order, as read_edge
 *	makes them.  Where the copy of the hash disagrees, the words are read one by one with
 *	read_edge.
 * Results:
 *	TCL_OK; TCL_ERROR with read_edge's message for the first word without two names.
 * Side effects:
 *	Makes nodes and connections, as read_edge does.
 *----------------------------------------------------------------------
 */
int read_edges_staged(Tcl_Interp *interp, int count, const char *const words[], Graph *graph)
{
    const std::size_t n = static_cast<std::size_t>(count);
    if (!hash_pinned.load(std::memory_order_relaxed)) {
        return read_word_by_word(interp, count, words, graph);
    }
    Tcl_HashTable &table = graph->node_table;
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
            w.parsed = next_name(words[t], &pos, &w.start, &w.start_hash)
                       && next_name(words[t], &pos, &w.end, &w.end_hash);
            if (w.parsed) {
                prefetch_bucket(table, w.start_hash);
                prefetch_bucket(table, w.end_hash);
            }
        }
        if (at(t, ahead_entries, &i)) {
            prefetch_entry(table, slot(i).start_hash);
            prefetch_entry(table, slot(i).end_hash);
        }
        if (at(t, ahead_second, &i)) {
            prefetch_next(table, slot(i).start_hash);
            prefetch_next(table, slot(i).end_hash);
        }
        if (t >= ahead_split) {
            i = t - ahead_split;
            const WordSlot &w = slot(i);
            if (!w.parsed) {
                return parse_failure(interp, words[i]);
            }
            Node *from = get_node(w.start.c_str(), graph);
            Node *to = get_node(w.end.c_str(), graph);
            make_connection(from, to, graph);
        }
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * read_edges --
 *	Reads the command's connection words: staged (read_edges_staged) where there are
 *	staged_words or more of them and they do not come in order (in_order), one by one
 *	with read_edge otherwise.  Either way the nodes, edges, orders and messages are
 *	read_edge's.
 * Results:
 *	TCL_OK; TCL_ERROR with read_edge's message for the first word without two names.
 * Side effects:
 *	Makes nodes and connections, as read_edge does.
 *----------------------------------------------------------------------
 */
int read_edges(Tcl_Interp *interp, int count, const char *const words[], Graph *graph)
{
    const std::size_t n = static_cast<std::size_t>(count);
    if (n < staged_words || in_order(n, words)) {
        return read_word_by_word(interp, count, words, graph);
    }
    return read_edges_staged(interp, count, words, graph);
}

/*
 *----------------------------------------------------------------------
 * check_name_hash --
 *	Checks that name_hash predicts the buckets of this process's Tcl: files keys of
 *	every kind of byte in a table of string keys, enough of them that it grows past its
 *	first buckets, and looks for each where Tcl_FindHashEntry finds it, in the bucket
 *	that name_hash and the table's mask give.
 * Results:
 *	Whether they agree.
 * Side effects:
 *	Sets hash_pinned, which switches the reading's prefetching on or off.
 *----------------------------------------------------------------------
 */
bool check_name_hash()
{
    Tcl_HashTable table;
    Tcl_InitHashTable(&table, TCL_STRING_KEYS);
    char keys[64][8];
    for (unsigned i = 0; i < 64; i++) {
        // Short and long keys over the bytes 1 .. 255, the first one on its own.
        const unsigned length = 1 + i % 7;
        for (unsigned k = 0; k < length; k++) {
            keys[i][k] = static_cast<char>(1 + (i * 37 + k * 101) % 255);
        }
        keys[i][length] = '\0';
        int is_new;
        Tcl_CreateHashEntry(&table, keys[i], &is_new);
    }
    bool agrees = table.numBuckets > TCL_SMALL_HASH_TABLE;
    for (unsigned i = 0; i < 64 && agrees; i++) {
        const Tcl_HashEntry *found = Tcl_FindHashEntry(&table, keys[i]);
        const unsigned bucket = name_hash(keys[i]) & static_cast<unsigned>(table.mask);
        const Tcl_HashEntry *entry = table.buckets[bucket];
        while (entry != nullptr && entry != found) {
            entry = entry->nextPtr;
        }
        agrees = found != nullptr && entry == found;
    }
    Tcl_DeleteHashTable(&table);
    hash_pinned.store(agrees, std::memory_order_relaxed);
    return agrees;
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
    std::string start_name;
    std::string end_name;
    std::size_t pos = 0;
    if (!next_field(word, &pos, &start_name) || !next_field(word, &pos, &end_name)) {
        return parse_failure(interp, word);
    }
    Node *start = get_node(start_name.c_str(), graph);
    Node *end = get_node(end_name.c_str(), graph);
    make_connection(start, end, graph);
    return TCL_OK;
}
