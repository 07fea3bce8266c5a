// The file operations of the script `fs` object: one task class per operation, run by FsTask.

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "rt2/core/FileUtils.h"
#include "rt2/core/ZipFile.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/InternedNames.h"
#include "rt2/storage/FileSystem.h"
#include "rt2/storage/FsTask.h"

namespace vesko {

namespace {

// The script-path prefix of saved files: saveFile builds the saved path from it, and the
// saved-file list turns each name in the cache root back into a script path with it.
constexpr std::string_view kCachePrefix = "user://cache/";

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// rapidjson measures strings in SizeType, so the view's size is cast; the text goes out escaped as
// a JSON string value.
void writeString(JsonWriter& writer, std::string_view text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Puts already-built JSON text (from FileStat's toJson methods) into the array unchanged, typed as
// an object value; the text itself is not checked.
void writeRaw(JsonWriter& writer, const std::string& json)
{
    writer.RawValue(json.data(), json.size(), rapidjson::kObjectType);
}

// The entries of a directory but "." and ".."; false when it cannot be opened.
int64_t fileSize(const std::string& diskPath)
{
    // The size of a regular file at the disk path, following links; 0 when the path is missing, a
    // directory or another non-regular entry, so quota checks count a new file as empty.
    struct stat info { };
    return ::stat(diskPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size)
                                                                         : 0;
}

// Appends to `names` rather than replacing it, in the order readdir yields entries, which is not
// sorted. False only when the directory cannot be opened.
bool listDirectory(const std::string& diskPath, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(diskPath.c_str());
    if (!dir)
        return false;
    while (struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

// The task is moved into FsTask::start, which owns it from here on; `async` only picks a worker or
// an inline run.
void startTask(std::unique_ptr<FsTask> task, bool async)
{
    FsTask::start(std::move(task), async ? FsTask::Execution::Worker : FsTask::Execution::Inline);
}

// Succeeds for a package entry, a regular file or a directory under a writable root; anything
// else, invalid paths included, gives FsNoSuchFile.
class FsAccessTask : public FsTask {
public:
    using FsTask::FsTask;
    void run() override
    {
        ResolvedPath resolved = FileSystem::resolvePath(m_path);
        if (!resolved.isFile() && !resolved.isDirectory())
            m_errorCode = FsNoSuchFile;
    }
};

// Appends to an existing file only. The checks run in order, so a directory reports FsIsDirectory
// and a missing file FsNoSuchFile before permission or quota are looked at.
class FsAppendTask : public FsTask {
public:
    FsAppendTask(CoreObject* callback, std::string path, std::string bytes)
        : FsTask(callback, std::move(path))
        , m_bytes(std::move(bytes))
    {
    }
    // The quota is checked against the size after the append: a 10-byte file gaining 5 bytes is
    // checked as 15 bytes.
    void run() override
    {
        ResolvedPath resolved = FileSystem::resolvePath(m_path);
        if (resolved.isDirectory())
            m_errorCode = FsIsDirectory;
        else if (!resolved.isFile())
            m_errorCode = FsNoSuchFile;
        else if (!resolved.isWritableRoot())
            m_errorCode = FsPermissionDenied; // package files are read-only
        else if (!FileSystem::fitsUserQuota(
                     resolved.diskPath, fileSize(resolved.diskPath) + static_cast<int64_t>(m_bytes.size())))
            m_errorCode = FsQuotaExceeded;
        else if (!FileUtils::getInstance().appendFile(resolved.diskPath, m_bytes.data(), m_bytes.size()))
            m_errorCode = FsPermissionDenied;
    }

private:
    // The bytes to append, held by the task so they outlive the script call when the task runs
    // later on a worker.
    std::string m_bytes;
};

// Replaces the whole file, so the quota is checked against the new size alone, since the old
// content goes. Package and invalid paths get FsPermissionDenied.
class FsWriteTask : public FsTask {
public:
    FsWriteTask(CoreObject* callback, std::string path, std::string bytes)
        : FsTask(callback, std::move(path))
        , m_bytes(std::move(bytes))
    {
    }
    void run() override
    {
        ResolvedPath resolved = FileSystem::resolvePath(m_path);
        // For a writable root a quota failure is reported before any write is tried; the write
        // goes through writeFileReplacing, so a failed write leaves the old content in place.
        if (resolved.isWritableRoot()
            && !FileSystem::fitsUserQuota(resolved.diskPath, static_cast<int64_t>(m_bytes.size())))
            m_errorCode = FsQuotaExceeded;
        else if (!resolved.isWritableRoot()
            || !FileSystem::writeFileReplacing(resolved.diskPath, m_bytes.data(), m_bytes.size()))
            m_errorCode = FsPermissionDenied;
    }

private:
    std::string m_bytes;
};

// Creates directories under the user root only; cache, tmp, package and invalid paths are refused
// with FsPermissionDenied.
class FsMkdirTask : public FsTask {
public:
    FsMkdirTask(CoreObject* callback, std::string path, bool recursive)
        : FsTask(callback, std::move(path))
        , m_recursive(recursive)
    {
    }
    void run() override
    {
        ResolvedPath resolved = FileSystem::resolvePath(m_path);
        if (resolved.type != PathType::User) {
            m_errorCode = FsPermissionDenied;
            return;
        }
        // Without recursion the parent must already be a directory. The copy keeps the path's type
        // and swaps only the disk path for its parent's, so isDirectory checks the parent on disk.
        if (!m_recursive) {
            ResolvedPath parent = resolved;
            parent.diskPath = FileSystem::parentDirectory(resolved.diskPath);
            if (!parent.isDirectory()) {
                m_errorCode = FsNoSuchFile;
                return;
            }
        }
        // Any existing entry, file or directory, gives FsAlreadyExists, with or without recursion.
        struct stat info;
        if (::stat(resolved.diskPath.c_str(), &info) == 0)
            m_errorCode = FsAlreadyExists;
        else if (!FileUtils::getInstance().createDirectory(resolved.diskPath))
            m_errorCode = FsPermissionDenied;
    }

private:
    bool m_recursive;
};

// Removes a directory under the user root only: a file or a missing path gives FsNoSuchFile, and a
// directory in the cache or tmp root FsPermissionDenied.
class FsRmdirTask : public FsTask {
public:
    FsRmdirTask(CoreObject* callback, std::string path, bool recursive)
        : FsTask(callback, std::move(path))
        , m_recursive(recursive)
    {
    }
    void run() override
    {
        ResolvedPath resolved = FileSystem::resolvePath(m_path);
        if (!resolved.isDirectory())
            m_errorCode = FsNoSuchFile;
        else if (resolved.type != PathType::User)
            m_errorCode = FsPermissionDenied;
        else
            remove(resolved.diskPath);
    }

private:
    void remove(const std::string& diskPath)
    {
        // The user root itself is emptied rather than gone: every later path of the game's
        // lies in it.
        std::error_code error;
        // Equivalence is tested before the removal, because afterwards the path no longer exists
        // and the test would fail; an error leaves `root` false.
        const bool root = std::filesystem::equivalent(diskPath, FileSystem::userRoot(), error);
        // Every removal failure, a non-empty directory without recursion among them, reports
        // FsDirectoryNotEmpty.
        if (!FileSystem::removePath(diskPath, m_recursive ? Recursion::Yes : Recursion::No))
            m_errorCode = FsDirectoryNotEmpty;
        // The root is recreated whether or not the removal succeeded.
        if (root)
            FileUtils::getInstance().createDirectory(FileSystem::userRoot());
    }

    bool m_recursive;
};

// Completions that deliver one string.
class FsTextResultTask : public FsTask {
public:
    using FsTask::FsTask;
    // Errors go through reportError; success passes m_result as one string argument, so a task
    // that sets neither a result nor an error delivers an empty string. Nothing is reported once
    // the callback is gone.
    void complete() override
    {
        if (!m_callback)
            return;
        if (m_errorCode != 0) {
            reportError();
            return;
        }
        ScriptValue text = ScriptValue::fromString(m_result);
        CoreObject::callScriptMethodByIndex(
            m_callback.get(), ScriptValue::Undefined, NameOnSuccess, 1, &text);
    }

protected:
    std::string m_result;
};

// Lists one directory's names, not recursively, as a JSON array of strings. A file gives
// FsNotDirectory, a missing or invalid path FsNoSuchFile, and a directory outside the user root
// FsPermissionDenied.
class FsReadDirTask : public FsTextResultTask {
public:
    using FsTextResultTask::FsTextResultTask;
    void run() override
    {
        ResolvedPath resolved = FileSystem::resolvePath(m_path);
        if (!resolved.isDirectory()) {
            m_errorCode = resolved.isFile() ? FsNotDirectory : FsNoSuchFile;
            return;
        }
        if (resolved.type != PathType::User) {
            m_errorCode = FsPermissionDenied;
            return;
        }
        std::vector<std::string> names;
        if (!listDirectory(resolved.diskPath, names))
            return; // success with an empty text
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        writer.StartArray();
        for (const std::string& name : names)
            writeString(writer, name);
        writer.EndArray();
        m_result.assign(buffer.GetString(), buffer.GetSize());
    }
};

// Reads a package entry or a writable-root file into memory in run, then builds the script value
// in complete.
class FsReadFileTask : public FsTask {
public:
    FsReadFileTask(CoreObject* callback, std::string path, int encoding)
        : FsTask(callback, std::move(path))
        , m_encoding(encoding)
    {
    }
    void run() override
    {
        ResolvedPath resolved = FileSystem::resolvePath(m_path);
        if (!resolved.isFile()) {
            m_errorCode = FsNoSuchFile;
            return;
        }
        // Encoding 1 reads the bytes unchanged; any other encoding reads as text, dropping
        // byte-order marks and converting charsets.
        m_bytes = resolved.readData(m_encoding == 1);
    }
    void complete() override
    {
        if (!m_callback)
            return;
        if (m_errorCode != 0) {
            reportError();
            return;
        }
        // With encoding 1 the bytes always become an ArrayBuffer, even when empty; otherwise a
        // null Data reaches the script as null, and anything else as a string of the bytes.
        ScriptValue result;
        if (m_encoding == 1)
            result = ScriptValue::fromTypedArray(
                ScriptValue::ArrayBuffer, m_bytes.getBytes(), m_bytes.getSize());
        else if (m_bytes.isNull())
            result = ScriptValue::fromObject(nullptr);
        else
            result = ScriptValue::fromString(m_bytes.getChars(), m_bytes.getSize());
        CoreObject::callScriptMethodByIndex(
            m_callback.get(), ScriptValue::Undefined, NameOnSuccess, 1, &result);
    }

private:
    int m_encoding;
    Data m_bytes;
};

// Moves a file or directory from any writable root into the user root. The source is checked
// first, so a missing source reports FsNoSuchFile even where the destination would be refused.
class FsRenameTask : public FsTask {
public:
    FsRenameTask(CoreObject* callback, std::string oldPath, std::string newPath)
        : FsTask(callback, std::move(oldPath))
        , m_newPath(std::move(newPath))
    {
    }
    void run() override
    {
        ResolvedPath from = FileSystem::resolvePath(m_path);
        if (!from.isFile() && !from.isDirectory()) {
            m_errorCode = FsNoSuchFile;
            return;
        }
        ResolvedPath to = FileSystem::resolvePath(m_newPath);
        // Package entries have no file of their own to move.
        if (to.type != PathType::User || !from.isWritableRoot()
            || !FileUtils::getInstance().renameFile(from.diskPath, to.diskPath))
            m_errorCode = FsPermissionDenied;
    }

private:
    std::string m_newPath;
};

class FsSaveFileTask : public FsTextResultTask {
public:
    FsSaveFileTask(CoreObject* callback, std::string tempPath, std::string filePath)
        : FsTextResultTask(callback, std::move(tempPath))
        , m_filePath(std::move(filePath))
    {
    }
    void run() override
    {
        ResolvedPath temp = FileSystem::resolvePath(m_path);
        if (!temp.isFile()) {
            m_errorCode = FsFileNotExist;
            return;
        }
        if (temp.type != PathType::Tmp) {
            m_errorCode = FsPermissionDenied;
            return;
        }
        ResolvedPath target = FileSystem::resolvePath(m_filePath);
        if (!m_filePath.empty() && target.type == PathType::User) {
            if (!FileSystem::fitsUserQuota(target.diskPath, fileSize(temp.diskPath)))
                m_errorCode = FsQuotaExceeded;
            else if (FileUtils::getInstance().renameFile(temp.diskPath, target.diskPath))
                m_result = m_filePath;
            else
                m_errorCode = FsPermissionDenied;
            return;
        }
        if (!m_filePath.empty() && target.type != PathType::Cache) {
            m_errorCode = FsPermissionDenied;
            return;
        }
        // Saved under the cache root with the temporary file's own name. A failed move keeps
        // the temporary file: it is the only copy of what the game wanted saved.
        std::string name = temp.diskPath.substr(FileSystem::tmpRoot().size());
        std::string saved = std::string(kCachePrefix) + name;
        // The saved path goes through the resolver like any script path; a name it rejects ends as
        // FsNoSuchFile with the temporary file left in place.
        ResolvedPath cached = FileSystem::resolvePath(saved);
        if (cached.type != PathType::Cache
            || !FileUtils::getInstance().renameFile(temp.diskPath, cached.diskPath)) {
            m_errorCode = FsNoSuchFile;
            return;
        }
        m_result = std::move(saved);
    }

private:
    std::string m_filePath;
};

// Reports one stat object, or, with `recursive` on a user-root directory, a flat list of names and
// stats; the second callback argument tells the script which of the two the text holds.
class FsStatTask : public FsTextResultTask {
public:
    FsStatTask(CoreObject* callback, std::string path, bool recursive)
        : FsTextResultTask(callback, std::move(path))
        , m_recursive(recursive)
    {
    }
    void run() override
    {
        ResolvedPath resolved = FileSystem::resolvePath(m_path);
        // A recursive stat of a file is the file's own stat.
        if (m_recursive && resolved.type == PathType::User && resolved.isDirectory()) {
            listWithStats(resolved);
            return;
        }
        // statInfo gives nothing for ".js" paths, missing files and invalid paths, and all of them
        // report FsNoSuchFile.
        if (std::optional<FileStat> stat = resolved.statInfo())
            m_result = stat->toJson();
        else
            m_errorCode = FsNoSuchFile;
    }
    void complete() override
    {
        if (!m_callback)
            return;
        if (m_errorCode != 0) {
            reportError();
            return;
        }
        ScriptValue values[] = { ScriptValue::fromString(m_result), ScriptValue::fromBool(m_isList) };
        CoreObject::callScriptMethodByIndex(
            m_callback.get(), ScriptValue::Undefined, NameOnSuccess, 2, values);
    }

private:
    // ["/", {the directory's own stat}, "name", {stat}, "sub/name", {stat}, ...]: every entry
    // below the directory, depth first, up to a bound on the count.
    void listWithStats(const ResolvedPath& directory)
    {
        if (!directory.isDirectory()) {
            m_errorCode = FsNoSuchFile;
            return;
        }
        // m_isList is set before any entry is written, so even a list holding only the directory's
        // own stat goes out marked as a list.
        m_isList = true;
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        writer.StartArray();
        if (std::optional<FileStat> own = directory.statInfo()) {
            writeString(writer, "/");
            writeRaw(writer, own->toJson());
        }
        // The walk goes down the folders on disk, never through the text it was given again
        // ("user://user/#" names the root: its entries are no children of "#"), and not into
        // links, which could lead back up.
        size_t budget = kMaxListedEntries;
        // `pending` works as a stack: the folder found last is listed next, which makes the walk
        // depth first. Each item pairs the folder's path relative to the listed directory ("" for
        // the directory itself) with its resolved path.
        std::vector<std::pair<std::string, ResolvedPath>> pending { { std::string(), directory } };
        // The budget counts listed entries, not the "/" entry; once 100000 are written the walk
        // stops and folders still pending are never listed.
        while (!pending.empty() && budget > 0) {
            auto [relative, folder] = std::move(pending.back());
            pending.pop_back();
            std::vector<std::string> names;
            // A folder that cannot be opened is skipped; its own entry has already been written by
            // then.
            if (!listDirectory(folder.diskPath, names))
                continue;
            for (const std::string& name : names) {
                if (budget == 0)
                    break;
                // The folder at relative path "a" holding "b.txt" gives the entry "a/b.txt".
                std::string entry = relative.empty() ? name : relative + "/" + name;
                ResolvedPath resolved = FileSystem::resolveEntry(folder, name);
                std::optional<FileStat> stat = resolved.statInfo();
                // Entries without a stat (".js" files, names resolveEntry makes invalid) are left
                // out and use no budget.
                if (!stat)
                    continue;
                --budget;
                writeString(writer, entry);
                writeRaw(writer, stat->toJson());
                struct stat own;
                // lstat does not follow links, so a link to a directory is listed with its stat
                // but its contents are never walked.
                if (resolved.isDirectory() && ::lstat(resolved.diskPath.c_str(), &own) == 0
                    && S_ISDIR(own.st_mode))
                    pending.emplace_back(std::move(entry), std::move(resolved));
            }
        }
        writer.EndArray();
        m_result.assign(buffer.GetString(), buffer.GetSize());
    }

    static constexpr size_t kMaxListedEntries = 100000;
    bool m_recursive;
    bool m_isList { false };
};

// Removes one file in a writable root: a directory gets FsNotPermitted, checked first, and a
// package entry FsPermissionDenied.
class FsUnlinkTask : public FsTask {
public:
    using FsTask::FsTask;
    void run() override
    {
        ResolvedPath resolved = FileSystem::resolvePath(m_path);
        if (resolved.isDirectory())
            m_errorCode = FsNotPermitted;
        else if (!resolved.isFile())
            m_errorCode = FsNoSuchFile;
        else if (!resolved.isWritableRoot() || !FileUtils::getInstance().removeFile(resolved.diskPath))
            m_errorCode = FsPermissionDenied;
    }
};

class FsSavedFileListTask : public FsTextResultTask {
public:
    explicit FsSavedFileListTask(CoreObject* callback)
        : FsTextResultTask(callback, std::string())
    {
    }
    void run() override
    {
        std::vector<std::string> names;
        if (!FileSystem::hasRoots() || !listDirectory(FileSystem::cacheRoot(), names))
            return;
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        writer.StartArray();
        for (const std::string& name : names) {
            std::string virtualPath = std::string(kCachePrefix) + name;
            // Each name is resolved again as a script path, and entries without a stat are left
            // out, so the array can be shorter than the folder.
            if (std::optional<FileStat> stat = FileSystem::resolvePath(virtualPath).statInfo())
                writeRaw(writer, stat->toSavedFileJson(virtualPath));
        }
        writer.EndArray();
        m_result.assign(buffer.GetString(), buffer.GetSize());
    }
    // An empty but readable cache root still yields "[]" and so reports success.
    void complete() override
    {
        // No list at all (the cache root cannot be opened) is reported with the code 0.
        if (m_result.empty() && m_callback)
            reportError();
        else
            FsTextResultTask::complete();
    }
};

// Only a file that resolves into the cache root can be removed; every failure, a path in another
// root included, reports FsFileNotExist.
class FsRemoveSavedFileTask : public FsTask {
public:
    using FsTask::FsTask;
    void run() override
    {
        ResolvedPath resolved = FileSystem::resolvePath(m_path);
        if (resolved.type != PathType::Cache || !resolved.isFile()
            || !FileUtils::getInstance().removeFile(resolved.diskPath))
            m_errorCode = FsFileNotExist;
    }
};

// Copies any readable file, package entries included, to a user-root path whose folder already
// exists; the copy replaces any file already there.
class FsCopyFileTask : public FsTask {
public:
    FsCopyFileTask(CoreObject* callback, std::string source, std::string destination)
        : FsTask(callback, std::move(source))
        , m_destination(std::move(destination))
    {
    }
    void run() override
    {
        ResolvedPath source = FileSystem::resolvePath(m_path);
        if (!source.isFile()) {
            m_errorCode = FsNoSuchFile;
            return;
        }
        ResolvedPath destination = FileSystem::resolvePath(m_destination);
        if (destination.type != PathType::User) {
            m_errorCode = FsPermissionDenied;
            return;
        }
        // The destination's folder is checked through its script path, cut by parentDirectory at
        // the last "/".
        if (!FileSystem::resolvePath(FileSystem::parentDirectory(m_destination)).isDirectory()) {
            m_errorCode = FsNoSuchFile;
            return;
        }
        // The source is read whole into memory before the quota check, which then measures the
        // copy's exact size.
        Data bytes = source.readData(true);
        if (!FileSystem::fitsUserQuota(destination.diskPath, static_cast<int64_t>(bytes.getSize())))
            m_errorCode = FsQuotaExceeded;
        else if (!FileSystem::writeFileReplacing(destination.diskPath, bytes.getBytes(), bytes.getSize()))
            m_errorCode = FsPermissionDenied;
    }

private:
    std::string m_destination;
};

// Unpacks an archive file into a folder under the user root. Source, target, archive format, entry
// count and quota are all checked before the first entry is written.
class FsUnzipTask : public FsTask {
public:
    FsUnzipTask(CoreObject* callback, std::string archivePath, std::string targetPath)
        : FsTask(callback, std::move(archivePath))
        , m_target(std::move(targetPath))
    {
    }
    void run() override
    {
        ResolvedPath archivePath = FileSystem::resolvePath(m_path);
        if (!archivePath.isFile()) {
            m_errorCode = FsNoSuchFile;
            return;
        }
        if (m_target.empty() || m_target.back() != '/')
            m_target += '/';
        ResolvedPath target = FileSystem::resolvePath(m_target);
        if (target.type != PathType::User) {
            m_errorCode = FsPermissionDenied;
            return;
        }
        // A target that is not there yet is made (with its parents) once the archive reads;
        // one that is a file is refused.
        if (!target.isDirectory() && target.statInfo()) {
            m_errorCode = FsNotDirectory;
            return;
        }
        std::string folder = target.diskPath;
        // The disk path may lack the trailing "/" that the script path has, so it is added for the
        // same appending.
        if (folder.back() != '/')
            folder += '/';

        ZipFile archive;
        // The archive is read whole into memory and opened from there; bytes that do not read as a
        // zip give FsInvalidArchive.
        if (!archive.openMemory(archivePath.readData(true))) {
            m_errorCode = FsInvalidArchive;
            return;
        }
        // The whole archive must fit before anything of it is written: its entry count and the
        // sizes its entries declare, against the user root's quota.
        std::vector<std::string> entries = archive.entryNames();
        int64_t declared = 0;
        for (const std::string& name : entries) {
            ZipFile::Info info = archive.getFileInfo(name);
            // Entries over the per-entry cap are skipped when writing, so they do not count
            // towards the declared total.
            if (info.size <= FileSystem::kMaxUnzipEntrySize)
                declared += static_cast<int64_t>(info.size);
        }
        // With the default 200 MB quota, a user root holding 150 MB and an archive declaring 60 MB
        // make 210 MB, over the quota, so nothing is written; more than 10000 entries is refused
        // whatever their sizes.
        if (entries.size() > FileSystem::kMaxUnzipEntries
            || FileSystem::userRootBytes() + declared > FileSystem::userQuotaBytes()) {
            m_errorCode = FsQuotaExceeded;
            return;
        }
        // Making the parent of "folder/." creates the folder itself with its parents.
        if (!target.isDirectory() && !FileSystem::makeParentDirectory(folder + ".")) {
            m_errorCode = FsPermissionDenied;
            return;
        }
        for (const std::string& name : entries) {
            // Entries that would land outside the target, or that claim more than the cap,
            // count as entries that cannot be read.
            std::optional<std::string_view> relative = FileSystem::unzipEntryPath(name);
            ZipFile::Info info = archive.getFileInfo(name);
            if (!relative || info.size > FileSystem::kMaxUnzipEntrySize)
                continue;
            std::string output = folder + std::string(*relative);
            // A link below the target that leads out of the user root makes the path invalid.
            if (FileSystem::resolvePath(m_target + std::string(*relative)).type != PathType::User)
                continue;
            Data bytes = archive.getFileData(name);
            // A null result counts as a failed read only for an entry that declares bytes; an
            // empty entry is written as an empty file.
            if (bytes.isNull() && info.size != 0)
                continue;
            // Each entry's folders are made as needed; failing to make them or to write skips only
            // that entry and leaves m_errorCode as it was.
            if (FileSystem::makeParentDirectory(output))
                FileSystem::writeFileReplacing(output, bytes.getBytes(), bytes.getSize());
        }
    }

private:
    std::string m_target;
};

// Copies the caller's bytes into a string the task owns, so they stay valid when the task runs
// later on a worker; a null pointer or zero size gives an empty string.
std::string bytesOf(const uint8_t* bytes, size_t size)
{
    return bytes && size ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
}

} // namespace

// Each operation does nothing without a callback: no task is made and nothing is reported.
void FileSystem::access(const std::string& path, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsAccessTask>(callback, path), async);
}

void FileSystem::appendFileString(
    const std::string& path, const std::string& data, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsAppendTask>(callback, path, data), async);
}

void FileSystem::appendFileBin(
    const std::string& path, const uint8_t* bytes, size_t size, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsAppendTask>(callback, path, bytesOf(bytes, size)), async);
}

void FileSystem::writeFileString(
    const std::string& path, const std::string& data, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsWriteTask>(callback, path, data), async);
}

void FileSystem::writeFileBin(
    const std::string& path, const uint8_t* bytes, size_t size, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsWriteTask>(callback, path, bytesOf(bytes, size)), async);
}

void FileSystem::readFile(const std::string& path, CoreObject* callback, int encoding, bool async)
{
    if (callback)
        startTask(std::make_unique<FsReadFileTask>(callback, path, encoding), async);
}

void FileSystem::renameFile(
    const std::string& oldPath, const std::string& newPath, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsRenameTask>(callback, oldPath, newPath), async);
}

void FileSystem::saveFile(
    const std::string& tempPath, const std::string& filePath, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsSaveFileTask>(callback, tempPath, filePath), async);
}

void FileSystem::statFile(const std::string& path, bool recursive, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsStatTask>(callback, path, recursive), async);
}

void FileSystem::unlink(const std::string& path, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsUnlinkTask>(callback, path), async);
}

void FileSystem::mkdir(const std::string& path, bool recursive, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsMkdirTask>(callback, path, recursive), async);
}

void FileSystem::rmdir(const std::string& path, bool recursive, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsRmdirTask>(callback, path, recursive), async);
}

void FileSystem::readDir(const std::string& path, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsReadDirTask>(callback, path), async);
}

// The saved-file list, saved-file removal and unzip always run on a worker, as they take no
// `async` flag.
void FileSystem::getSavedFileList(CoreObject* callback)
{
    if (callback)
        startTask(std::make_unique<FsSavedFileListTask>(callback), true);
}

void FileSystem::removeSavedFile(const std::string& path, CoreObject* callback)
{
    if (callback)
        startTask(std::make_unique<FsRemoveSavedFileTask>(callback, path), true);
}

void FileSystem::unzipFile(const std::string& zipPath, const std::string& targetPath, CoreObject* callback)
{
    if (callback)
        startTask(std::make_unique<FsUnzipTask>(callback, zipPath, targetPath), true);
}

void FileSystem::copyFile(
    const std::string& source, const std::string& destination, CoreObject* callback, bool async)
{
    if (callback)
        startTask(std::make_unique<FsCopyFileTask>(callback, source, destination), async);
}

} // namespace vesko
