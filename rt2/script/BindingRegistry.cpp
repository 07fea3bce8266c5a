/*
 * Keeps two process-wide lists of named hooks, one for binding install and one for teardown, in
 * order of first addition. Adding under an existing name replaces that entry where it stands, so
 * the order is kept. run and runTeardown walk a snapshot and call the hooks in list order.
 */
#include "rt2/script/BindingRegistry.h"

#include <algorithm>
#include <vector>

namespace vesko {

namespace {

struct Entry {
    BindingSlot slot;
    std::string name;
    BindingHook hook;
};

std::vector<Entry>& entries()
{
    // Allocated once and never deleted, so the list is not destroyed at exit and stays usable from
    // other static objects' code.
    static auto* list = new std::vector<Entry>;
    return *list;
}

struct TeardownEntry {
    std::string name;
    TeardownHook hook;
};

std::vector<TeardownEntry>& teardownEntries()
{
    static auto* list = new std::vector<TeardownEntry>;
    return *list;
}

} // namespace

void BindingRegistry::add(BindingSlot slot, std::string name, BindingHook hook)
{
    auto& list = entries();
    auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
    if (it != list.end()) {
        // A re-added name may also move to another slot while keeping its place among the entries.
        it->slot = slot;
        it->hook = std::move(hook);
        return;
    }
    list.push_back({ slot, std::move(name), std::move(hook) });
}

bool BindingRegistry::remove(const std::string& name)
{
    auto& list = entries();
    auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

bool BindingRegistry::contains(const std::string& name)
{
    const auto& list = entries();
    return std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
}

void BindingRegistry::run(
    BindingSlot slot, JSContextRef context, JSObjectRef target, const ScriptEngineHost& host)
{
    // A copy: a hook may add further hooks for later slots.
    const std::vector<Entry> list = entries();
    // Empty hooks are skipped; hooks added during this run are not in the snapshot, so they run
    // only on a later call.
    for (const Entry& entry : list) {
        if (entry.slot == slot && entry.hook)
            entry.hook(context, target, host);
    }
}

void BindingRegistry::addTeardown(std::string name, TeardownHook hook)
{
    auto& list = teardownEntries();
    auto it = std::find_if(list.begin(), list.end(), [&](const TeardownEntry& e) { return e.name == name; });
    if (it != list.end()) {
        it->hook = std::move(hook);
        return;
    }
    list.push_back({ std::move(name), std::move(hook) });
}

void BindingRegistry::runTeardown(JSContextRef context)
{
    const std::vector<TeardownEntry> list = teardownEntries();
    for (const TeardownEntry& entry : list) {
        if (entry.hook)
            entry.hook(context);
    }
}

} // namespace vesko
