#include "rt2/core/object/ListenerList.h"

#include <algorithm>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/ScriptHandles.h"

namespace vesko {

ListenerList::~ListenerList()
{
    clear();
}

bool ListenerList::contains(const Entry& entry) const
{
    return std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end();
}

void ListenerList::add(ScriptFunctionHandle* function, CoreObject* thisObject)
{
    if (!function)
        return;
    Entry entry { function, thisObject };
    if (contains(entry))
        return;
    if (thisObject)
        thisObject->scriptRetain();
    function->scriptRetain();
    m_entries.push_back(entry);
}

void ListenerList::remove(ScriptFunctionHandle* function, CoreObject* thisObject)
{
    if (!function)
        return;
    auto it = std::find(m_entries.begin(), m_entries.end(), Entry { function, thisObject });
    if (it == m_entries.end())
        return;
    m_entries.erase(it);
    function->scriptRelease();
    if (thisObject)
        thisObject->scriptRelease();
}

void ListenerList::dispatch(int argc, const ScriptValue* argv)
{
    // Listeners may add or remove listeners (themselves included) while they run; the snapshot
    // fixes who is called, the live list decides whether each one is still wanted.
    const std::vector<Entry> snapshot = m_entries;
    for (const Entry& entry : snapshot) {
        if (!contains(entry))
            continue;
        // Keep the pair alive for its call even if the listener removes itself.
        ObjectRef<CoreObject> holdFunction(entry.function);
        ObjectRef<CoreObject> holdThis(entry.thisObject);
        ScriptValue result = entry.function->call(ScriptValue::Undefined, entry.thisObject, argc, argv);
    }
}

void ListenerList::clear()
{
    std::vector<Entry> entries;
    entries.swap(m_entries);
    for (const Entry& entry : entries) {
        entry.function->scriptRelease();
        if (entry.thisObject)
            entry.thisObject->scriptRelease();
    }
}

} // namespace vesko
