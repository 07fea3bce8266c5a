#include "rt2/storage/IndexedDB.h"

#include <algorithm>
#include <cstring>

namespace vesko {

namespace {

constexpr int kOnError = 20;

} // namespace

void IndexedDB::fail(CoreObject* request)
{
    if (request)
        request->invokeByIndex(kOnError, "indexedDB is not available");
}

int IndexedDB::cmp(const std::string& a, const std::string& b)
{
    size_t common = std::min(a.size(), b.size());
    int order = std::memcmp(a.data(), b.data(), common);
    if (order == 0)
        order = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void IndexedDB::open(const std::string&, int, CoreObject* request)
{
    fail(request);
}
void IndexedDB::add(const std::string&, CoreObject* request, const Record&)
{
    fail(request);
}
void IndexedDB::clear(const std::string&, CoreObject* request)
{
    fail(request);
}
void IndexedDB::count(const std::string&, CoreObject* request, const std::string&)
{
    fail(request);
}
void IndexedDB::get(const std::string&, CoreObject* request, const std::string&, const ScriptValue&)
{
    fail(request);
}
void IndexedDB::deleteRecord(const std::string&, CoreObject* request, const ScriptValue&)
{
    fail(request);
}
void IndexedDB::openKeyCursor(const std::string&, CoreObject* request, const std::string&)
{
    fail(request);
}
void IndexedDB::openCursor(const std::string&, CoreObject* request)
{
    fail(request);
}
void IndexedDB::put(const std::string&, CoreObject* request, const std::string&, const Record&)
{
    fail(request);
}

} // namespace vesko
