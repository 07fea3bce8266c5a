#pragma once

#include <cstdint>
#include <vector>

#include "rt2/core/HandleTable.h"
#include "rt2/graphics/nr/NrRecords.h"

namespace vesko::nr {

class DisplayList;
class DisplayNode;

// Native records whose script objects were collected, deleted at the end of the next frame the
// renderer executes: commands already in the current buffer may still name them.
struct DeletionQueues {
    std::vector<BitmapDataRef> bitmapData;
    std::vector<uint32_t> nodeIds;
    std::vector<int32_t> filterIds;
    std::vector<int32_t> renderBufferIds;
    DisplayList* owner { nullptr };
};

// The display list: the stage, the deferred deletions and the bitmap-data records.
class DisplayList {
public:
    DisplayList();
    // Flushes the queues and deletes the records that are left.
    ~DisplayList();
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    DisplayNode* root() const { return m_root; }
    void setRoot(DisplayNode* root) { m_root = root; }

    DeletionQueues& queues() { return m_queues; }

    // A new record (with its handle) in the table; null when the table is full.
    BitmapDataRecord* createBitmapData();
    BitmapDataRecord* bitmapData(int id) const { return m_bitmapData.getAs<BitmapDataRecord>(id); }
    // Marks the record's users dirty, frees its id and destroys it; nothing for a dead id.
    void deleteBitmapData(int id);
    size_t liveBitmapData() const { return m_bitmapData.live(); }
    // Drops every record's cached texture (the renderer that made them is going).
    void forgetTextures();

    // Deletes everything queued, in the order bitmap data, nodes, filters, render buffers.
    void flushDeletionQueues();

private:
    DisplayNode* m_root { nullptr };
    DeletionQueues m_queues;
    HandleTable m_bitmapData;
};

} // namespace vesko::nr
