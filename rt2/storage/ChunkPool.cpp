#include "rt2/storage/ChunkPool.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#include "rt2/core/SysInfo.h"

namespace vesko {

namespace {

// `count` chunks side by side in one map (each one unmapped on its own later); null when the
// memory could not be mapped.
uint8_t* mapChunks(size_t count)
{
    void* at = ::mmap(
        nullptr, count * ChunkPool::kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return at == MAP_FAILED ? nullptr : static_cast<uint8_t*>(at);
}

uint8_t* mapChunk()
{
    return mapChunks(1);
}

// The most chunks the pool's thread maps at once: every map takes the process's memory-map lock
// for writing, which the page's thread waits for in its own maps, unmaps and madvise calls (for
// hundreds of milliseconds once, on a loaded machine, while a reserve was mapped a chunk at a
// time), so the reserve is mapped in a few large maps and their pages written after.
constexpr size_t kChunksPerMap = 64;

void unmapChunks(const std::vector<uint8_t*>& chunks)
{
    for (uint8_t* chunk : chunks)
        ::munmap(chunk, ChunkPool::kChunkBytes);
}

// Writes every page of the chunk once, which is what maps it (MAP_POPULATE may leave private
// pages to fault at their first write).
void touch(uint8_t* chunk)
{
    static const size_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<size_t>(size) : size_t(4096);
    }();
    for (size_t at = 0; at < ChunkPool::kChunkBytes; at += page)
        static_cast<volatile uint8_t*>(chunk)[at] = 0;
}

size_t chunksFor(size_t bytes)
{
    return (bytes + ChunkPool::kChunkBytes - 1) / ChunkPool::kChunkBytes;
}

} // namespace

ChunkPool::ChunkPool(size_t maxReserve)
    : m_maxChunks(chunksFor(maxReserve))
{
}

ChunkPool::~ChunkPool()
{
    stop();
}

ChunkPool& ChunkPool::shared()
{
    // Never destroyed: values may give their chunks back while the process exits.
    static ChunkPool* pool = new ChunkPool();
    return *pool;
}

size_t ChunkPool::targetChunks() const
{
    return std::min(m_maxChunks, m_reserveChunks);
}

bool ChunkPool::wantsMore() const
{
    // Chunks out come back (into the ready ones, up to the reserve) once their bytes are
    // written: mapping their number again meanwhile would only have them unmapped when they
    // return, each map and unmap holding the process's memory-map lock that every other thread's
    // map, unmap and madvise then waits for.
    return m_ready.size() + m_outChunks < targetChunks();
}

std::vector<uint8_t*> ChunkPool::take(size_t count)
{
    std::vector<uint8_t*> chunks;
    chunks.reserve(count);
    {
        std::lock_guard lock(m_mutex);
        const size_t ready = std::min(count, m_ready.size());
        chunks.assign(m_ready.end() - static_cast<std::ptrdiff_t>(ready), m_ready.end());
        m_ready.resize(m_ready.size() - ready);
        m_outChunks += count;
        // The most out at once is what the next burst is likely to need again.
        if (m_outChunks > m_reserveChunks)
            m_reserveChunks = std::min(m_maxChunks, m_outChunks);
        m_wake.notify_one();
    }
    while (chunks.size() < count) {
        uint8_t* chunk = mapChunk();
        if (!chunk) {
            const size_t missing = count - chunks.size();
            give(std::move(chunks));
            std::lock_guard lock(m_mutex);
            m_outChunks -= std::min(m_outChunks, missing);
            return {};
        }
        chunks.push_back(chunk);
    }
    return chunks;
}

void ChunkPool::give(std::vector<uint8_t*>&& chunks)
{
    std::vector<uint8_t*> extra;
    {
        std::lock_guard lock(m_mutex);
        m_outChunks -= std::min(m_outChunks, chunks.size());
        const size_t keep = m_thread.joinable() ? targetChunks() : 0;
        for (uint8_t* chunk : chunks) {
            if (m_ready.size() < keep)
                m_ready.push_back(chunk);
            else
                extra.push_back(chunk);
        }
    }
    chunks.clear();
    unmapChunks(extra);
}

void ChunkPool::warm(size_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_reserveChunks = std::min(m_maxChunks, std::max(m_reserveChunks, chunksFor(bytes)));
    if (!m_thread.joinable()) {
        m_stopping = false;
        m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void ChunkPool::stop()
{
    std::thread thread;
    std::vector<uint8_t*> ready;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_wake.notify_one();
        thread = std::move(m_thread);
    }
    if (thread.joinable())
        thread.join();
    {
        std::lock_guard lock(m_mutex);
        ready.swap(m_ready);
        m_reserveChunks = 0;
    }
    unmapChunks(ready);
}

size_t ChunkPool::readyBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_ready.size() * kChunkBytes;
}

size_t ChunkPool::reserveBytes() const
{
    std::lock_guard lock(m_mutex);
    return targetChunks() * kChunkBytes;
}

void ChunkPool::run()
{
    sys_setThreadName("VeskoChunkPool");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || wantsMore(); });
        if (m_stopping)
            return;
        const size_t count = std::min(kChunksPerMap, targetChunks() - m_ready.size() - m_outChunks);
        lock.unlock();
        uint8_t* chunks = mapChunks(count);
        if (!chunks)
            return;
        std::vector<uint8_t*> extra;
        for (size_t i = 0; i < count; ++i) {
            uint8_t* chunk = chunks + i * kChunkBytes;
            touch(chunk);
            lock.lock();
            // Chunks given back meanwhile may have filled the reserve, and a stop ends the thread.
            if (!m_stopping && wantsMore())
                m_ready.push_back(chunk);
            else
                extra.push_back(chunk);
            lock.unlock();
        }
        unmapChunks(extra);
        lock.lock();
    }
}

std::shared_ptr<ChunkedBytes> ChunkedBytes::make(size_t size, ChunkPool& pool)
{
    std::vector<uint8_t*> chunks = pool.take(chunksFor(size));
    if (chunks.size() != chunksFor(size))
        return nullptr;
    return std::shared_ptr<ChunkedBytes>(new ChunkedBytes(pool, size, std::move(chunks)));
}

ChunkedBytes::~ChunkedBytes()
{
    m_pool.give(std::move(m_chunks));
}

void ChunkedBytes::append(std::span<const uint8_t> bytes)
{
    bytes = bytes.first(std::min(bytes.size(), m_size - m_written));
    while (!bytes.empty()) {
        const size_t offset = m_written % ChunkPool::kChunkBytes;
        const size_t count = std::min(bytes.size(), ChunkPool::kChunkBytes - offset);
        std::memcpy(m_chunks[m_written / ChunkPool::kChunkBytes] + offset, bytes.data(), count);
        m_written += count;
        bytes = bytes.subspan(count);
    }
}

void ChunkedBytes::copyTo(uint8_t* out) const
{
    for (size_t at = 0; at < m_size; at += ChunkPool::kChunkBytes)
        std::memcpy(
            out + at, m_chunks[at / ChunkPool::kChunkBytes], std::min(ChunkPool::kChunkBytes, m_size - at));
}

} // namespace vesko
