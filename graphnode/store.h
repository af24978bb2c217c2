// store.h -- RecordStore, where a job keeps its nodes and chain edges: records that never
// move once made, so that the links between them stay valid, kept in chunks, and able to ask
// for the room of many records in one request that may fail.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

template <typename T> class RecordStore {
    struct Chunk {
        std::unique_ptr<T[]> items;
        std::size_t capacity;
        std::size_t used;
    };

public:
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

    // emplace_back -- a new record, made in the room that reserve asked for if any is left,
    // else in a new chunk (std::bad_alloc when it cannot be had).
    T &emplace_back()
    {
        if (chunks_.empty() || chunks_.back().used == chunks_.back().capacity) {
            const std::size_t capacity = std::min<std::size_t>(
                max_chunk, std::max<std::size_t>(first_chunk, size_));
            chunks_.reserve(chunks_.size() + 1);
            chunks_.push_back({std::make_unique<T[]>(capacity), capacity, 0});
        }
        Chunk &chunk = chunks_.back();
        ++size_;
        return chunk.items[chunk.used++];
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
        if (n == 0 || (!chunks_.empty() && chunks_.back().capacity - chunks_.back().used >= n)) {
            return true;
        }
        try {
            chunks_.reserve(chunks_.size() + 1);
        } catch (const std::bad_alloc &) {
            return false;
        }
        T *items = new (std::nothrow) T[n];
        if (items == nullptr) {
            return false;
        }
        chunks_.push_back({std::unique_ptr<T[]>(items), n, 0});
        return true;
    }

    std::size_t size() const { return size_; }
    T &front() { return *begin(); }
    iterator begin() { return iterator(&chunks_, 0); }
    iterator end() { return iterator(&chunks_, chunks_.size()); }
    const_iterator begin() const { return const_iterator(&chunks_, 0); }
    const_iterator end() const { return const_iterator(&chunks_, chunks_.size()); }

private:
    static constexpr std::size_t first_chunk = 16;     // a chunk grows with the store
    static constexpr std::size_t max_chunk = 4096;     // up to this many records
    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;
};
