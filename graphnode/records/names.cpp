// records/names.cpp -- the store of a job's name bytes and the look-up table of its named nodes
// (records/names.h).

#include "records/names.h"

#include "records/graph.h"

#include <algorithm>
#include <new>

// NameStore::~NameStore -- gives back every chunk.
NameStore::~NameStore()
{
    for (const Chunk &chunk : chunks_) {
        record_chunks::release(chunk.bytes, chunk.size, 1);
    }
}

/*
 *----------------------------------------------------------------------
 * NameStore::keep --
 *	Copies a name's bytes and a zero byte after them into the store.
 * Results:
 *	The copy, which stays where it is while the store lasts.
 * Side effects:
 *	May add a chunk: twice the last one's size up to 2 MiB, or the name's own; throws
 *	std::bad_alloc, with the store as it was, when it cannot be had.
 *----------------------------------------------------------------------
 */
const char *NameStore::keep(const char *name, std::size_t length)
{
    if (static_cast<std::size_t>(limit_ - top_) < length + 1) {
        const std::size_t size = std::max(next_size_, length + 1);
        chunks_.reserve(chunks_.size() + 1);
        void *memory = record_chunks::allocate(size, 1);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        chunks_.push_back({static_cast<char *>(memory), size});
        top_ = static_cast<char *>(memory);
        limit_ = top_ + size;
        next_size_ = std::min(2 * next_size_, record_chunks::huge_page);
    }
    char *kept = top_;
    std::memcpy(kept, name, length);
    kept[length] = '\0';
    top_ += length + 1;
    return kept;
}

// NameStore::forget -- takes back the name that keep copied last, as kept and length give it.
void NameStore::forget(const char *kept, std::size_t length)
{
    if (kept + length + 1 == top_) {
        top_ -= length + 1;
    }
}

/*
 *----------------------------------------------------------------------
 * NameTable::find --
 *	Looks a name up.
 * Results:
 *	Its node, or null when the table has none of that name.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
NamedNode *NameTable::find(const NameKey &key) const
{
    if (slots_ == nullptr) {
        return nullptr;
    }
    const std::uintptr_t tag = key.hash & tag_mask;
    for (std::size_t i = key.hash >> shift_;; i = (i + 1) & mask_) {
        const std::uintptr_t slot = slots_[i];
        if (slot == 0) {
            return nullptr;
        }
        if ((slot & tag_mask) == tag) {
            NamedNode *node = reinterpret_cast<NamedNode *>(slot & ~tag_mask);
            if (node->name_length == key.length
                && std::memcmp(node->name, key.name, key.length) == 0) {
                return node;
            }
        }
    }
}

// NameTable::prefetch_name -- asks for the name of the node in key's slot when its hash bits
// match key's, once the node is at hand.
void NameTable::prefetch_name(const NameKey &key) const
{
    if (slots_ != nullptr) {
        const std::uintptr_t slot = slots_[key.hash >> shift_];
        if (slot != 0 && (slot & tag_mask) == (key.hash & tag_mask)) {
            __builtin_prefetch(reinterpret_cast<const NamedNode *>(slot & ~tag_mask)->name);
        }
    }
}

// NameTable::insert -- files node under key's name, which the table does not hold, in room
// that make_room made.
void NameTable::insert(const NameKey &key, NamedNode *node)
{
    std::size_t i = key.hash >> shift_;
    while (slots_[i] != 0) {
        i = (i + 1) & mask_;
    }
    slots_[i] = reinterpret_cast<std::uintptr_t>(node) | (key.hash & tag_mask);
    count_++;
}

/*
 *----------------------------------------------------------------------
 * NameTable::make_room --
 *	Makes room for one more name: when the table would be more than half full, makes one
 *	of twice the slots (16 to start) and files every node of the store in it again.
 * Results:
 *	None.
 * Side effects:
 *	May replace the slots; throws std::bad_alloc, with the table as it was, when the
 *	new slots cannot be had.
 *----------------------------------------------------------------------
 */
void NameTable::make_room(const RecordStore<NamedNode> &nodes)
{
    if (slots_ != nullptr && 2 * (count_ + 1) <= mask_ + 1) {
        return;
    }
    const std::size_t size = slots_ == nullptr ? 16 : 2 * (mask_ + 1);
    std::unique_ptr<std::uintptr_t[]> grown(new (std::nothrow) std::uintptr_t[size]());
    if (!grown) {
        throw std::bad_alloc();
    }
    slots_ = std::move(grown);
    mask_ = size - 1;
    shift_ = static_cast<unsigned>(64 - __builtin_ctzll(size));
    count_ = 0;
    for (const NamedNode &node : nodes) {
        insert(name_key(node.name, node.name_length), const_cast<NamedNode *>(&node));
    }
}
