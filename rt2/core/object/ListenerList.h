#pragma once

#include <cstddef>
#include <vector>

namespace vesko {

class CoreObject;
class ScriptFunctionHandle;
class ScriptValue;

// An ordered list of (listener function, this object) pairs. Each pair holds one script-side
// count of each of its members, so the script function and its `this` survive while registered.
class ListenerList {
public:
    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;
    ~ListenerList();

    // A null function is ignored, and so is a pair that is already registered.
    void add(ScriptFunctionHandle* function, CoreObject* thisObject);
    void remove(ScriptFunctionHandle* function, CoreObject* thisObject);

    // Calls every listener registered when the dispatch starts and still registered at its turn:
    // listeners added during the dispatch wait for the next one, removed ones are skipped.
    void dispatch(int argc, const ScriptValue* argv);

    void clear();

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

private:
    struct Entry {
        ScriptFunctionHandle* function;
        CoreObject* thisObject;
        bool operator==(const Entry&) const = default;
    };
    bool contains(const Entry& entry) const;

    std::vector<Entry> m_entries;
};

} // namespace vesko
