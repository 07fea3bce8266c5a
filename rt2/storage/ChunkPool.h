#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace vesko {

// Memory for the bytes of large stored values, in chunks of a fixed size whose every page has
// been written once already, so that the copy a value's write must make before it returns runs
// at memory speed: the first write to a fresh page faults, and on a virtual machine that gives
// freed memory back to its host each fault costs tens of microseconds (a fresh megabyte then
// costs as much as copying twenty warm ones).
//
// Chunks come from a reserve that a thread of the pool maps and touches ahead of need, and go
// back to it when their bytes are no longer needed; taking more than is ready maps the rest at
// once (touched by the taker). The reserve is what warm() asked for, or the most bytes ever out
// at once if that is more, up to a maximum: the thread keeps the chunks ready and out together
// at the reserve (those out come back), and what is given back beyond it is unmapped.
class ChunkPool {
public:
    static constexpr size_t kChunkBytes = size_t(64) << 10;
    static constexpr size_t kDefaultMaxReserve = size_t(64) << 20;

    explicit ChunkPool(size_t maxReserve = kDefaultMaxReserve);
    ~ChunkPool();
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;

    // The pool stored values use.
    static ChunkPool& shared();

    // `count` chunks, ready ones first; empty when memory could not be mapped.
    std::vector<uint8_t*> take(size_t count);
    void give(std::vector<uint8_t*>&& chunks);
    // Keeps at least `bytes` ready from now on (within the maximum); starts the pool's thread.
    void warm(size_t bytes);
    // Ends the pool's thread and unmaps the ready chunks (the runtime's stop); the reserve
    // starts over, and a later warm() starts the thread again.
    void stop();

    size_t readyBytes() const;
    size_t reserveBytes() const;

private:
    void run();
    size_t targetChunks() const;
    // Whether the thread should map another chunk (under the mutex).
    bool wantsMore() const;

    const size_t m_maxChunks;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<uint8_t*> m_ready;
    size_t m_reserveChunks { 0 };
    size_t m_outChunks { 0 };
    bool m_stopping { false };
    std::thread m_thread;
};

// Bytes of one size held in chunks of a pool, given back when this goes.
class ChunkedBytes {
public:
    // Null when the memory could not be had.
    static std::shared_ptr<ChunkedBytes> make(size_t size, ChunkPool& pool = ChunkPool::shared());
    ~ChunkedBytes();
    ChunkedBytes(const ChunkedBytes&) = delete;
    ChunkedBytes& operator=(const ChunkedBytes&) = delete;

    size_t size() const { return m_size; }
    // Writes `bytes` at the end of what was appended so far (within size()).
    void append(std::span<const uint8_t> bytes);
    // Copies the bytes into `out`, which holds size() bytes.
    void copyTo(uint8_t* out) const;

private:
    ChunkedBytes(ChunkPool& pool, size_t size, std::vector<uint8_t*>&& chunks)
        : m_pool(pool)
        , m_size(size)
        , m_chunks(std::move(chunks))
    {
    }

    ChunkPool& m_pool;
    size_t m_size;
    size_t m_written { 0 };
    std::vector<uint8_t*> m_chunks;
};

} // namespace vesko
