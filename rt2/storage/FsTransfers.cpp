// The network-backed functions of the script `fs` object. Until the downloads are built they
// refuse at once.

#include "rt2/core/object/CoreObject.h"
#include "rt2/script/InternedNames.h"
#include "rt2/storage/FileSystem.h"

namespace vesko {

namespace {

void refuse(CoreObject* callback)
{
    if (callback)
        callback->invokeByIndex(NameOnError, static_cast<int>(FsPermissionDenied));
}

} // namespace

int FileSystem::downloadFile(
    const std::string&, const std::string&, const std::string&, CoreObject* callback, bool)
{
    refuse(callback);
    return -1;
}

void FileSystem::downloadSubpack(const std::string&, CoreObject* callback)
{
    refuse(callback);
}

int FileSystem::uploadFile(const std::string&, const std::string&, const std::string&, const std::string&,
    const std::string&, CoreObject* callback)
{
    refuse(callback);
    return -1;
}

void FileSystem::loadFileWithSrc(const std::string&, CoreObject* callback, bool)
{
    refuse(callback);
}

} // namespace vesko
