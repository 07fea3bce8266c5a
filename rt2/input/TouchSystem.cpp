#include "rt2/input/TouchSystem.h"

#include <algorithm>

#include "rt2/core/runtime/NativeContext.h"

namespace vesko {

TouchSystem::TouchSystem(NativeContext* context)
    : m_context(context)
{
}

bool TouchSystem::init()
{
    m_enabled = true;
    m_active.clear();
    return true;
}

void TouchSystem::update()
{
}

void TouchSystem::deliver(int type, const TouchBatch& batch)
{
    if (!m_enabled || !m_context || batch.count() == 0)
        return;
    m_context->onTouch(type, batch.count(), batch.ids.data(), batch.xs.data(), batch.ys.data());
}

void TouchSystem::touchesBegin(const TouchBatch& batch)
{
    for (int64_t id : batch.ids) {
        if (std::find(m_active.begin(), m_active.end(), id) == m_active.end())
            m_active.push_back(id);
    }
    deliver(0, batch);
}

void TouchSystem::touchesMove(const TouchBatch& batch)
{
    deliver(2, batch);
}

void TouchSystem::touchesEnd(const TouchBatch& batch)
{
    for (int64_t id : batch.ids)
        std::erase(m_active, id);
    deliver(1, batch);
}

void TouchSystem::touchesCancel(const TouchBatch& batch)
{
    for (int64_t id : batch.ids)
        std::erase(m_active, id);
    deliver(3, batch);
}

void TouchSystem::cancelAllTouches()
{
    if (m_active.empty())
        return;
    TouchBatch batch;
    batch.ids = m_active;
    batch.xs.assign(m_active.size(), 0.0f);
    batch.ys.assign(m_active.size(), 0.0f);
    batch.timestamps.assign(m_active.size(), 0.0);
    m_active.clear();
    deliver(3, batch);
}

} // namespace vesko
