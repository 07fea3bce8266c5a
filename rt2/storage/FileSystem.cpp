#include "rt2/storage/FileSystem.h"

#include <atomic>
#include <cstdio>
#include <sys/time.h>

#include "platform/foundation/Paths.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"

namespace vesko {

namespace {

struct Roots {
    std::string user;
    std::string tmp;
    std::string tmpScript;
};

Roots& roots()
{
    static Roots instance;
    return instance;
}

} // namespace

void FileSystem::init(const std::string& workDirectory)
{
    for (const char* folder : { "user/", "cache/", "tmp/", "package/", "subpacks/" })
        platform::Paths::makeDirectories(workDirectory + folder);
    roots().user = workDirectory + "user/";
    roots().tmp = workDirectory + "tmp/";
    roots().tmpScript = "user://tmp/";
}

void FileSystem::makeTempFilePath(
    std::string* diskPath, std::string* scriptPath, const std::string& extension)
{
    static std::atomic<int> counter { 0 };
    struct timeval now { };
    gettimeofday(&now, nullptr);
    char name[96];
    std::snprintf(name, sizeof(name), "tmp_%d%ld%ld", ++counter, static_cast<long>(now.tv_sec),
        static_cast<long>(now.tv_usec));
    std::string fileName = name + extension;
    if (diskPath)
        *diskPath = roots().tmp + fileName;
    if (scriptPath)
        *scriptPath = roots().tmpScript + fileName;
}

const std::string& FileSystem::userRoot()
{
    return roots().user;
}

namespace {

constexpr int kOnError = 20;
constexpr int kNotAllowed = 6;

void refuse(CoreObject* callback)
{
    if (!callback)
        return;
    ScriptValue code = ScriptValue::fromNumber(kNotAllowed);
    CoreObject::callScriptMethodByIndex(callback, ScriptValue::Undefined, kOnError, 1, &code);
}

} // namespace

void FileSystem::access(const std::string&, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::appendFileString(const std::string&, const std::string&, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::appendFileBin(const std::string&, const uint8_t*, size_t, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::writeFileString(const std::string&, const std::string&, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::writeFileBin(const std::string&, const uint8_t*, size_t, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::readFile(const std::string&, CoreObject* callback, int, bool)
{
    refuse(callback);
}
void FileSystem::renameFile(const std::string&, const std::string&, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::unlink(const std::string&, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::copyFile(const std::string&, const std::string&, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::rmdir(const std::string&, bool, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::saveFile(const std::string&, const std::string&, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::statFile(const std::string&, bool, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::mkdir(const std::string&, bool, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::readDir(const std::string&, CoreObject* callback, bool)
{
    refuse(callback);
}
void FileSystem::getSavedFileList(CoreObject* callback)
{
    refuse(callback);
}
void FileSystem::removeSavedFile(const std::string&, CoreObject* callback)
{
    refuse(callback);
}
void FileSystem::unzipFile(const std::string&, const std::string&, CoreObject* callback)
{
    refuse(callback);
}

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
