/*
 * Converts one call's ScriptValue records into engine values held by this object, which owns any
 * heap array it needed.
 */
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <memory>

#include "rt2/core/object/ScriptValue.h"

namespace vesko {

// The script arguments of one native-to-script call, converted from ScriptValue records: up to
// 8 inline, heap storage beyond that.
class ScriptArgs {
public:
    ScriptArgs(JSContextRef context, int argc, const ScriptValue* argv)
    {
        // A negative count or a null argv gives no arguments; with 9 arguments storage moves to
        // the heap, while 8 stay inline.
        m_count = argc > 0 && argv ? static_cast<size_t>(argc) : 0;
        m_values = m_inline;
        if (m_count > kInline) {
            m_heap = std::make_unique<JSValueRef[]>(m_count);
            m_values = m_heap.get();
        }
        for (size_t i = 0; i < m_count; ++i)
            m_values[i] = argv[i].toScript(context);
    }
    ScriptArgs(const ScriptArgs&) = delete;
    ScriptArgs& operator=(const ScriptArgs&) = delete;

    size_t count() const { return m_count; }
    // Null for no arguments, the form the engine's call functions accept with a count of 0.
    const JSValueRef* values() const { return m_count ? m_values : nullptr; }
    bool onHeap() const { return m_heap != nullptr; }

private:
    static constexpr size_t kInline = 8;
    JSValueRef m_inline[kInline] {};
    std::unique_ptr<JSValueRef[]> m_heap;
    JSValueRef* m_values;
    size_t m_count;
};

} // namespace vesko
