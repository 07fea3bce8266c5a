/*
 * Owns the bitmap-data records through a handle table and carries out the deferred deletions. A
 * record gets its id from the table on creation. It is destroyed either by deleteBitmapData, which
 * first invalidates every node listed as a user, or by the destructor. flushDeletionQueues drains
 * queued bitmap data, nodes, filters and render buffers in that order.
 */
#include "rt2/graphics/nr/DisplayList.h"

#include <memory>

#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/graphics/nr/NativeRender.h"

namespace vesko::nr {

DisplayList::DisplayList()
{
    m_queues.owner = this;
}

DisplayList::~DisplayList()
{
    // The flush runs first, so queued records go through deleteBitmapData and their users are
    // invalidated. The loop below then frees what is left without touching any node.
    flushDeletionQueues();
    // Ids run from 1 through used(). Freed slots give null and are skipped.
    for (size_t id = 1; id <= m_bitmapData.used(); ++id) {
        if (BitmapDataRecord* record = bitmapData(static_cast<int>(id))) {
            m_bitmapData.free(static_cast<int>(id));
            std::unique_ptr<BitmapDataRecord> doomed(record);
        }
    }
}

BitmapDataRecord* DisplayList::createBitmapData()
{
    auto record = std::make_unique<BitmapDataRecord>();
    // When alloc returns 0, the unique_ptr destroys the record on return. Otherwise release()
    // hands ownership to the table, and the record is freed by deleteBitmapData or the destructor.
    int id = m_bitmapData.alloc(record.get());
    if (id == 0)
        return nullptr;
    record->id = id;
    return record.release();
}

void DisplayList::deleteBitmapData(int id)
{
    BitmapDataRecord* record = bitmapData(id);
    if (!record)
        return;
    // Each user id that still names a live node is invalidated before the record's id is freed.
    for (int user : record->users) {
        if (DisplayNode* node = NativeRender::node(user))
            node->invalidate(true);
    }
    m_bitmapData.free(id);
    std::unique_ptr<BitmapDataRecord> doomed(record);
}

void DisplayList::flushDeletionQueues()
{
    // Taken out first: deleting can queue more (a node's cache), which waits for the next flush.
    std::vector<BitmapDataRef> bitmapData;
    bitmapData.swap(m_queues.bitmapData);
    if (!bitmapData.empty())
        NativeRender::sceneChanged();
    for (const BitmapDataRef& ref : bitmapData) {
        if (BitmapDataRecord* record = ref.record())
            deleteBitmapData(record->id);
    }
    bitmapData.clear();
    std::vector<uint32_t> nodeIds;
    nodeIds.swap(m_queues.nodeIds);
    for (uint32_t id : nodeIds)
        NativeRender::deleteNode(static_cast<int>(id));
    std::vector<int32_t> filterIds;
    filterIds.swap(m_queues.filterIds);
    for (int32_t id : filterIds)
        NativeRender::deleteFilter(id);
    std::vector<int32_t> renderBufferIds;
    renderBufferIds.swap(m_queues.renderBufferIds);
    for (int32_t id : renderBufferIds)
        NativeRender::deleteRenderBuffer(id);
}

void DisplayList::forgetTextures()
{
    for (size_t id = 1; id <= m_bitmapData.used(); ++id) {
        // Records stay alive and keep their ids; only their textures are dropped.
        if (BitmapDataRecord* record = bitmapData(static_cast<int>(id)))
            record->cachedTexture.reset();
    }
}

} // namespace vesko::nr
