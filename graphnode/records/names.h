// records/names.h -- the names of a layout job: where their bytes are kept (NameStore), how a
// named node is found by its name (NameTable), and the order in which the node callbacks walk
// the names (walk_order), which is the order Tcl 8.6's table of string keys gives the same
// names made in the same order.
//
// Every allocation here comes from operator new and fails as std::bad_alloc, with what it was
// to change left as it was; nothing allocates through Tcl.
#pragma once

#include "records/store.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

struct NamedNode;

// A name on its way to the table: its bytes (not ended by a zero byte) and its look-up hash.
struct NameKey {
    const char *name = nullptr;
    std::size_t length = 0;
    std::uint64_t hash = 0;
};

/*
 *----------------------------------------------------------------------
 * name_key --
 *	The key of a name: a 64-bit hash of its bytes, eight at a time, whose high bits
 *	choose a slot of the table and whose low bits tell most names in a slot apart.
 *	Names that Tcl's own string hash files together (constructed to collide) spread
 *	here as any others do.
 * Results:
 *	The key.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
inline NameKey name_key(const char *name, std::size_t length)
{
    constexpr std::uint64_t k1 = 0xbf58476d1ce4e5b9u;
    constexpr std::uint64_t k2 = 0x94d049bb133111ebu;
    std::uint64_t h = 0x9e3779b97f4a7c15u ^ length;
    const char *p = name;
    std::size_t left = length;
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * k1;
        h ^= h >> 31;
    }
    std::uint64_t word = 0;
    std::memcpy(&word, p, left);
    h = (h ^ word) * k2;
    h ^= h >> 29;
    h *= k1;
    h ^= h >> 32;
    return {name, length, h};
}

// tcl_string_hash -- the hash under which Tcl 8.6 files a string key: h = h * 9 + c over the
// name's bytes as unsigned characters, from h = 0, in 32 bits.
inline std::uint32_t tcl_string_hash(const char *name, std::size_t length)
{
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < length; i++) {
        h += (h << 3) + static_cast<unsigned char>(name[i]);
    }
    return h;
}

// The bytes of a job's names, each followed by a zero byte, kept in chunks that never move, so
// that a node's name stays where it was put.  Chunks grow with the store, from record_chunks.
class NameStore {
public:
    NameStore() = default;
    ~NameStore();
    NameStore(const NameStore &) = delete;
    NameStore &operator=(const NameStore &) = delete;

    const char *keep(const char *name, std::size_t length);
    void forget(const char *kept, std::size_t length);

private:
    struct Chunk {
        char *bytes;
        std::size_t size;
    };
    std::vector<Chunk> chunks_;
    char *top_ = nullptr;            // the next free byte of the last chunk
    char *limit_ = nullptr;          // the end of the last chunk
    std::size_t next_size_ = 4096;   // the size of the next chunk
};

// The look-up table of a job's named nodes: open addressing over a power-of-two array of
// slots, each the address of a node (64-byte aligned) with six bits of its name's hash in the
// address's low bits, probed in a line from the slot the hash's high bits choose.  The table
// keeps at most half its slots filled.  It grows by filing the nodes again from their store,
// in their making order, so that what it reads comes in memory order.
class NameTable {
public:
    NameTable() = default;
    NameTable(const NameTable &) = delete;
    NameTable &operator=(const NameTable &) = delete;

    NamedNode *find(const NameKey &key) const;
    void make_room(const RecordStore<NamedNode> &nodes);
    void insert(const NameKey &key, NamedNode *node);
    std::size_t size() const { return count_; }

    // prefetch_slot -- asks for the slot where key's look-up starts.
    void prefetch_slot(const NameKey &key) const
    {
        if (slots_ != nullptr) {
            __builtin_prefetch(&slots_[key.hash >> shift_]);
        }
    }
    // prefetch_node -- asks for the node of that slot when its hash bits match key's.
    void prefetch_node(const NameKey &key) const
    {
        if (slots_ != nullptr) {
            const std::uintptr_t slot = slots_[key.hash >> shift_];
            if (slot != 0 && (slot & tag_mask) == (key.hash & tag_mask)) {
                __builtin_prefetch(reinterpret_cast<const void *>(slot & ~tag_mask));
            }
        }
    }
    void prefetch_name(const NameKey &key) const;

private:
    static constexpr std::uintptr_t tag_mask = 63;
    std::unique_ptr<std::uintptr_t[]> slots_;
    std::size_t mask_ = 0;           // slots - 1
    unsigned shift_ = 64;            // 64 - log2(slots)
    std::size_t count_ = 0;
};

/*
 *----------------------------------------------------------------------
 * Tcl 8.6's walk order --
 *	A table of string keys starts with 4 buckets and files a key in bucket h & (buckets -
 *	1), h its tcl_string_hash, at the head of the bucket's chain.  Once it holds 3 keys a
 *	bucket (after the 12th, 48th, 192nd ... key) it grows to 4 times its buckets, moving
 *	the entries of the old buckets in their walk order, each to the head of its new bucket.
 *	A walk goes bucket by bucket, each chain from its head.  A growth reverses the order of
 *	the keys that one old bucket gives one new bucket, so within a final bucket the keys
 *	that went through an even number of growths come first, newest first, and then those
 *	that went through an odd number, oldest first.
 *----------------------------------------------------------------------
 */

// growths_before -- how many times a table has grown before its key number i (from 0) is
// filed: the k-th growth comes once it holds 12 * 4^(k-1) keys.
inline unsigned growths_before(std::size_t i)
{
    unsigned growths = 0;
    for (std::size_t at = 12; at <= i; at *= 4) {
        growths++;
    }
    return growths;
}

/*
 *----------------------------------------------------------------------
 * walk_order --
 *	Puts the n keys that items gives in making order into *out in the order of Tcl 8.6's
 *	walk over a string-key table into which they were filed in that order (all distinct),
 *	in two passes over items and one counting array of the final buckets.  name(item) gives
 *	a key's bytes as a std::string_view; out gets the items' addresses.
 * Results:
 *	None.
 * Side effects:
 *	Fills *out; std::bad_alloc, with *out empty, when the room cannot be had.
 *----------------------------------------------------------------------
 */
template <typename Range, typename Name, typename Item>
void walk_order(Range &&items, std::size_t n, Name &&name, std::vector<const Item *> *out)
{
    out->clear();
    const unsigned growths = growths_before(n);
    const std::size_t buckets = std::size_t{4} << (2 * growths);
    const std::uint32_t mask = static_cast<std::uint32_t>(buckets - 1);
    // Per final bucket, first its keys and those of even growths, then the cursors of the
    // two groups, which start where the even group ends.
    std::vector<std::uint32_t> even(buckets, 0);
    std::vector<std::uint32_t> odd(buckets, 0);
    // parity -- whether key i goes through an odd number of growths.
    auto each = [&](auto &&visit) {
        std::size_t i = 0;
        std::size_t next_growth = 12;
        unsigned before = 0;
        for (const Item &item : items) {
            if (i == next_growth) {
                before++;
                next_growth *= 4;
            }
            const std::string_view key = name(item);
            visit(item, tcl_string_hash(key.data(), key.size()) & mask,
                  ((growths - before) & 1) != 0);
            i++;
        }
    };
    each([&](const Item &, std::uint32_t b, bool is_odd) { (is_odd ? odd : even)[b]++; });
    std::uint32_t start = 0;
    for (std::size_t b = 0; b < buckets; b++) {
        start += even[b];
        const std::uint32_t odds = odd[b];
        even[b] = odd[b] = start;
        start += odds;
    }
    out->resize(n);
    const Item **slots = out->data();
    each([&](const Item &item, std::uint32_t b, bool is_odd) {
        if (is_odd) {
            slots[odd[b]++] = &item;
        } else {
            slots[--even[b]] = &item;
        }
    });
}
