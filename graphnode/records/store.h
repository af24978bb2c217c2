// records/store.h -- RecordStore, where a job keeps its nodes and edges: records that never
// move once made, so that the links between them stay valid, kept in chunks, and able to ask
// for the room of many records in one request that may fail.
//
// A chunk grows with the store.  Once a chunk is as large as four huge pages (2 MiB each), it
// is taken aligned to one, in whole huge pages, and the system is asked to back it with huge
// pages (transparent huge pages, where the system grants them on request), so that a large
// job's records cost few translation-buffer entries.  Records are made in a chunk only as the
// store hands them out, so that the room a chunk has not given out yet is never touched: a
// system keeps untouched pages out of memory, and a huge page only once it is touched.  Small
// jobs keep small chunks from the allocator's ordinary heap.  Every chunk comes from operator
// new, so that a failing allocation is seen as one, and goes with the store.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace record_chunks {

// The size and alignment of a huge page.
constexpr std::size_t huge_page = std::size_t{2} << 20;

// A chunk of at least this many bytes is made of huge pages.  A store's last huge page is
// in memory whole once touched at all, so smaller chunks, where that would be a large part
// of the store, keep ordinary pages.
constexpr std::size_t huge_from = 4 * huge_page;

// Below huge_from the chunks have the records' own alignment, at least the allocator's.
constexpr std::size_t align_for(std::size_t bytes, std::size_t record_align)
{
    return bytes >= huge_from ? huge_page
                              : std::max<std::size_t>(record_align,
                                                      __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}

// room -- the bytes a chunk for at least `bytes` takes: whole huge pages from huge_from on.
constexpr std::size_t room(std::size_t bytes)
{
    return bytes >= huge_from ? (bytes + huge_page - 1) / huge_page * huge_page : bytes;
}

/*
 *----------------------------------------------------------------------
 * allocate --
 *	Takes the memory of a chunk of room(bytes) bytes from operator new, aligned as
 *	align_for says, and asks for huge pages for it when it is made of them.
 * Results:
 *	The memory; null when it cannot be had.
 * Side effects:
 *	None beyond the allocation; a system without huge pages on request refuses the advice,
 *	which changes nothing.
 *----------------------------------------------------------------------
 */
inline void *allocate(std::size_t bytes, std::size_t record_align)
{
    const std::size_t size = room(bytes);
    void *memory = ::operator new(size, std::align_val_t{align_for(bytes, record_align)},
                                  std::nothrow);
    if (memory != nullptr && size >= huge_from) {
        (void)madvise(memory, size, MADV_HUGEPAGE);
    }
    return memory;
}

/*
 *----------------------------------------------------------------------
 * release --
 *	Gives back the memory of a chunk that allocate made for `bytes`.  Huge pages go back
 *	to the system first: an allocator may keep a freed block for its later requests, and
 *	a block of whole huge pages is rarely what those fit in, so that its pages would stay
 *	in memory unused.
 * Results:
 *	None.
 * Side effects:
 *	The chunk is gone.
 *----------------------------------------------------------------------
 */
inline void release(void *memory, std::size_t bytes, std::size_t record_align)
{
    if (bytes >= huge_from) {
        (void)madvise(memory, room(bytes), MADV_DONTNEED);
    }
    ::operator delete(memory, std::align_val_t{align_for(bytes, record_align)});
}

} // namespace record_chunks

template <typename T> class RecordStore {
    // The store drops its records with their memory, without running anything for them.
    static_assert(std::is_trivially_destructible_v<T>);

    struct Chunk {
        T *items;                    // room for capacity records, the first used of them made
        std::size_t capacity;
        std::size_t used;
        std::size_t bytes;           // what the chunk was asked for (record_chunks::allocate)
        std::size_t first;           // the place of its first record in the making order
    };

public:
    RecordStore() = default;
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;
    ~RecordStore()
    {
        for (const Chunk &chunk : chunks_) {
            record_chunks::release(chunk.items, chunk.bytes, alignof(T));
        }
    }

    // Walks the records in the order they were made.
    template <typename Item, typename Chunks> class Iterator {
    public:
        Iterator(Chunks *chunks, std::size_t chunk) : chunks_(chunks), chunk_(chunk) { skip(); }
        Item &operator*() const { return (*chunks_)[chunk_].items[item_]; }
        Iterator &operator++()
        {
            ++item_;
            skip();
            return *this;
        }
        bool operator!=(const Iterator &other) const
        {
            return chunk_ != other.chunk_ || item_ != other.item_;
        }

    private:
        // skip -- moves past the end of a chunk, and of empty chunks, to the next record.
        void skip()
        {
            while (chunk_ < chunks_->size() && item_ == (*chunks_)[chunk_].used) {
                ++chunk_;
                item_ = 0;
            }
        }
        Chunks *chunks_;
        std::size_t chunk_;
        std::size_t item_ = 0;
    };
    using iterator = Iterator<T, std::vector<Chunk>>;
    using const_iterator = Iterator<const T, const std::vector<Chunk>>;

    // Walks the records newest first: for (T &record : store.newest_first()).
    class Backward {
    public:
        class iterator {
        public:
            iterator(std::vector<Chunk> *chunks, std::size_t chunk)
                : chunks_(chunks), chunk_(chunk)
            {
                skip();
            }
            T &operator*() const { return (*chunks_)[chunk_ - 1].items[item_ - 1]; }
            iterator &operator++()
            {
                --item_;
                skip();
                return *this;
            }
            bool operator!=(const iterator &other) const
            {
                return chunk_ != other.chunk_ || item_ != other.item_;
            }

        private:
            // skip -- moves before the start of a chunk, and of empty chunks, to the record
            // made before.
            void skip()
            {
                while (chunk_ > 0 && item_ == 0) {
                    if (--chunk_ > 0) {
                        item_ = (*chunks_)[chunk_ - 1].used;
                    }
                }
            }
            std::vector<Chunk> *chunks_;
            std::size_t chunk_;      // one past the chunk of the record, 0 at the end
            std::size_t item_ = 0;   // one past the record in its chunk
        };
        explicit Backward(std::vector<Chunk> *chunks) : chunks_(chunks) {}
        iterator begin() const { return iterator(chunks_, chunks_->size() + 1); }
        iterator end() const { return iterator(chunks_, 0); }

    private:
        std::vector<Chunk> *chunks_;
    };

    // emplace_back -- a new record, made in the room that reserve asked for if any is left,
    // else in a new chunk (std::bad_alloc when it cannot be had).
    T &emplace_back()
    {
        if (chunks_.empty() || chunks_.back().used == chunks_.back().capacity) {
            add_chunk(std::max<std::size_t>(first_chunk, std::min(size_, max_chunk)));
        }
        Chunk &chunk = chunks_.back();
        ++size_;
        return *::new (static_cast<void *>(chunk.items + chunk.used++)) T();
    }

    /*
     *------------------------------------------------------------------
     * reserve --
     *	Makes room for the next n records in one request, unless the room left is enough.
     * Results:
     *	true; false, with the store as it was, when the room cannot be had.
     * Side effects:
     *	Any room left in the last chunk stays unused.
     *------------------------------------------------------------------
     */
    bool reserve(std::size_t n)
    {
        if (n == 0
            || (!chunks_.empty() && chunks_.back().capacity - chunks_.back().used >= n)) {
            return true;
        }
        try {
            add_chunk(n);
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }

    std::size_t size() const { return size_; }
    T &front() { return *begin(); }

    // at -- the record made i-th, from 0 (i below size()): a search among the chunks.
    const T &at(std::size_t i) const
    {
        auto after =
            std::upper_bound(chunks_.begin(), chunks_.end(), i,
                             [](std::size_t k, const Chunk &c) { return k < c.first; });
        const Chunk &chunk = *(after - 1);
        return chunk.items[i - chunk.first];
    }
    iterator begin() { return iterator(&chunks_, 0); }
    iterator end() { return iterator(&chunks_, chunks_.size()); }
    const_iterator begin() const { return const_iterator(&chunks_, 0); }
    const_iterator end() const { return const_iterator(&chunks_, chunks_.size()); }
    Backward newest_first() { return Backward(&chunks_); }

private:
    /*
     *------------------------------------------------------------------
     * add_chunk --
     *	Appends a chunk with room for at least n records, all the room of its huge pages
     *	when it is made of them.
     * Results:
     *	None; std::bad_alloc, with the store as it was, when the room cannot be had.
     * Side effects:
     *	None on the records.
     *------------------------------------------------------------------
     */
    void add_chunk(std::size_t n)
    {
        if (n > max_records) {
            throw std::bad_alloc();
        }
        chunks_.reserve(chunks_.size() + 1);
        const std::size_t bytes = n * sizeof(T);
        void *memory = record_chunks::allocate(bytes, alignof(T));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        chunks_.push_back({static_cast<T *>(memory), record_chunks::room(bytes) / sizeof(T), 0,
                           bytes, size_});
    }

    static constexpr std::size_t first_chunk = 16;     // a chunk grows with the store
    // up to this many records: 64 MiB of 64-byte records, of which what is not handed out
    // yet is never touched
    static constexpr std::size_t max_chunk = (std::size_t{64} << 20) / sizeof(T);
    static constexpr std::size_t max_records = (std::size_t{1} << 48) / sizeof(T);
    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;
};

/*
 *----------------------------------------------------------------------
 * ChunkStack --
 *	A stack of plain records in chunks that it keeps once made: growing it adds a chunk
 *	and copies nothing, so that a deep stack takes its own size in memory at every moment,
 *	not that and the copy it outgrew.  Chunks grow with the stack up to a huge page's size
 *	each and come from record_chunks, so that a failing allocation throws std::bad_alloc
 *	with the stack as it was.
 *----------------------------------------------------------------------
 */
template <typename T> class ChunkStack {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

    struct Chunk {
        T *items;
        std::size_t capacity;
    };

public:
    ChunkStack() = default;
    ChunkStack(const ChunkStack &) = delete;
    ChunkStack &operator=(const ChunkStack &) = delete;
    ~ChunkStack() { release(); }

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    T &back() { return top_[-1]; }

    void push_back(const T &item)
    {
        if (top_ == limit_) {
            next_chunk();
        }
        ::new (static_cast<void *>(top_++)) T(item);
        ++size_;
    }

    void pop_back()
    {
        --top_;
        if (--size_ > 0 && top_ == chunks_[chunk_].items) {
            --chunk_;                // the record below is the last of the chunk before
            top_ = limit_ = chunks_[chunk_].items + chunks_[chunk_].capacity;
        }
    }

    // clear -- empties the stack, keeping its chunks for the next records.
    void clear()
    {
        size_ = 0;
        chunk_ = 0;
        top_ = limit_ = chunks_.empty() ? nullptr : chunks_[0].items;
        if (!chunks_.empty()) {
            limit_ += chunks_[0].capacity;
        }
    }

    // release -- empties the stack and gives back its chunks.
    void release()
    {
        for (const Chunk &chunk : chunks_) {
            record_chunks::release(chunk.items, chunk.capacity * sizeof(T), alignof(T));
        }
        std::vector<Chunk>().swap(chunks_);
        size_ = 0;
        chunk_ = 0;
        top_ = limit_ = nullptr;
    }

    // The bytes of the chunks it keeps.
    std::size_t bytes() const
    {
        std::size_t sum = 0;
        for (const Chunk &chunk : chunks_) {
            sum += chunk.capacity * sizeof(T);
        }
        return sum;
    }

private:
    // next_chunk -- moves the top to the start of the chunk after the full one it is at,
    // made first if the stack has none there yet.
    void next_chunk()
    {
        const std::size_t next = size_ == 0 ? 0 : chunk_ + 1;
        if (next == chunks_.size()) {
            const std::size_t capacity =
                chunks_.empty() ? first_chunk
                                : std::min(2 * chunks_.back().capacity, max_chunk);
            chunks_.reserve(chunks_.size() + 1);
            void *memory = record_chunks::allocate(capacity * sizeof(T), alignof(T));
            if (memory == nullptr) {
                throw std::bad_alloc();
            }
            chunks_.push_back({static_cast<T *>(memory), capacity});
        }
        chunk_ = next;
        top_ = chunks_[next].items;
        limit_ = top_ + chunks_[next].capacity;
    }

    static constexpr std::size_t first_chunk = 256;
    static constexpr std::size_t max_chunk = record_chunks::huge_page / sizeof(T);
    std::vector<Chunk> chunks_;
    std::size_t chunk_ = 0;          // the chunk of the top record
    T *top_ = nullptr;               // one past the top record
    T *limit_ = nullptr;             // the end of the top record's chunk
    std::size_t size_ = 0;
};
