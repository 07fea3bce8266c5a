#include "platform/keychain/Keychain.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/sys/SystemLog.h"

namespace platform {

namespace {

std::mutex g_mutex;
std::string g_directory; // under g_mutex; empty: the default folder

std::string defaultDirectory()
{
    if (const char* dir = std::getenv("VESKO_KEYCHAIN_DIR"); dir && *dir)
        return dir;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::string(data) + "/vesko/keychain";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/vesko/keychain";
}

std::string directoryLocked()
{
    return g_directory.empty() ? defaultDirectory() : g_directory;
}

void logErrno(const char* what, const std::string& path)
{
    systemLog(std::string("Keychain: ") + what + " '" + path + "': " + std::strerror(errno));
}

// The values are bytes; the file is JSON, so they are kept as hexadecimal text.
std::string toHex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::optional<std::string> fromHex(std::string_view hex)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (hex.size() % 2)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes += static_cast<char>(hi << 4 | lo);
    }
    return bytes;
}

// The folder the items live in, for the folder the store was pointed at: that folder while it
// does not exist yet (the store makes it private), is a private folder of this user, or is the
// store's own (it holds this user's item file; made too open since, it is closed again); else
// (a shared folder such as one of mode 1777, even one holding an item file, or a folder of the
// user's) a private folder of the store's own inside it, into which an item file of this user
// lying in the shared folder is moved. A folder the store did not make is never changed.
std::string storeFolder(const std::string& dir)
{
    struct stat info;
    if (::lstat(dir.c_str(), &info) != 0)
        return dir;
    // A folder anyone may write to is shared whatever it holds: another user may have left the
    // item file there, and closing the folder would lock everyone else out of it.
    const bool shared = (info.st_mode & (S_ISVTX | S_IWOTH)) != 0;
    if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && !shared) {
        if ((info.st_mode & 077) == 0)
            return dir;
        struct stat file;
        std::string items = dir + "/" + Keychain::kFileName;
        if (::lstat(items.c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid())
            return dir;
    }
    return dir + "/vesko-keychain-" + std::to_string(::geteuid());
}

// Whether an item file of this user lies in the shared folder `configured` while the store's
// private folder `store` inside it holds none: the store (or an older build) kept its items
// there before it moved them to a folder of its own, and they must still be found.
bool sharedItemFileWaiting(const std::string& configured, const std::string& store)
{
    if (store == configured)
        return false;
    struct stat file;
    const std::string shared = configured + "/" + Keychain::kFileName;
    if (::lstat(shared.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid()
        || file.st_nlink != 1)
        return false;
    struct stat existing;
    return ::lstat((store + "/" + Keychain::kFileName).c_str(), &existing) != 0 && errno == ENOENT;
}

// Moves a waiting item file (see above) into the store's private folder, which exists, closing
// it to mode 0600 on the way. An item file already there is never replaced.
void adoptSharedItemFile(const std::string& configured, const std::string& store);

// Makes the items' folder, private, when it is not there; refuses one that is not a private
// folder of this user. `dir` becomes the folder the items live in.
bool prepareDirectory(std::string& dir)
{
    const std::string configured = dir;
    dir = storeFolder(dir);
    struct stat info;
    if (::lstat(dir.c_str(), &info) != 0) {
        size_t slash = dir.find_last_of('/');
        if (slash != std::string::npos && slash > 0 && !Paths::makeDirectories(dir.substr(0, slash)))
            return false;
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            logErrno("cannot create", dir);
            return false;
        }
        if (::lstat(dir.c_str(), &info) != 0) {
            logErrno("cannot read", dir);
            return false;
        }
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        systemLog("Keychain: '" + dir + "' is not a folder of this user; nothing is kept there");
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
        logErrno("cannot protect", dir);
        return false;
    }
    adoptSharedItemFile(configured, dir);
    return true;
}

// Makes the items' folder ready when an item file waits to be moved into it (see
// sharedItemFileWaiting), for the calls that only read or remove.
void adoptWaitingItemFile(const std::string& configured)
{
    if (!sharedItemFileWaiting(configured, storeFolder(configured)))
        return;
    std::string dir = configured;
    prepareDirectory(dir);
}

// Serialises whole read-modify-write cycles between processes sharing the folder (threads of
// this process are serialised by g_mutex already).
class FolderLock {
public:
    explicit FolderLock(const std::string& dir)
    {
        std::string path = dir + "/.lock";
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            logErrno("cannot open", path);
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

void adoptSharedItemFile(const std::string& configured, const std::string& store)
{
    FolderLock folderLock(store);
    if (!folderLock.ok() || !sharedItemFileWaiting(configured, store))
        return;
    const std::string shared = configured + "/" + Keychain::kFileName;
    const std::string moved = store + "/" + Keychain::kFileName;
    const int fd = ::open(shared.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        logErrno("cannot protect", shared);
        if (fd >= 0)
            ::close(fd);
        return;
    }
    ::close(fd);
    // The private folder lies inside the shared one: one file system, so the move is a rename.
    if (::rename(shared.c_str(), moved.c_str()) != 0)
        logErrno("cannot move", shared);
    else
        systemLog(
            "Keychain: the item file of '" + configured + "' moved to its private folder '" + store + "'");
}

struct Items {
    JsonValue list = JsonValue::array();
};

// A missing file is an empty store; an unreadable or malformed one is an error, so that a
// damaged file is never silently replaced by an empty one.
std::optional<Items> readItems(const std::string& path)
{
    std::string text;
    bool missing = false;
    if (!readWholeFile(path, text, &missing)) {
        if (missing)
            return Items {};
        logErrno("cannot read", path);
        return std::nullopt;
    }
    std::string error;
    auto doc = JsonValue::parse(text, &error);
    if (!doc || !(*doc)["items"].isArray()) {
        systemLog("Keychain: '" + path + "' is not an item file" + (error.empty() ? "" : ": " + error));
        return std::nullopt;
    }
    return Items { (*doc)["items"] };
}

bool writeItems(const std::string& path, const Items& items)
{
    JsonValue doc = JsonValue::object();
    doc.set("items", items.list);
    if (!writeFileAtomically(path, doc.serialize(), 0600, FileSync::Yes)) {
        logErrno("cannot write", path);
        return false;
    }
    return true;
}

bool matches(const JsonValue& item, std::string_view service, std::string_view account)
{
    return item["service"].asString() == service && item["account"].asString() == account;
}

} // namespace

void Keychain::setDirectory(std::string path)
{
    std::lock_guard lock(g_mutex);
    g_directory = std::move(path);
}

std::string Keychain::directory()
{
    std::lock_guard lock(g_mutex);
    return directoryLocked();
}

std::string Keychain::filePath()
{
    return storeFolder(directory()) + "/" + kFileName;
}

KeychainStatus Keychain::add(std::string_view service, std::string_view account, std::string_view value)
{
    if (service.empty() || account.empty())
        return KeychainStatus::BadParameter;
    std::lock_guard lock(g_mutex);
    std::string dir = directoryLocked();
    if (!prepareDirectory(dir))
        return KeychainStatus::IoError;
    FolderLock folderLock(dir);
    if (!folderLock.ok())
        return KeychainStatus::IoError;
    std::string path = dir + "/" + kFileName;
    auto items = readItems(path);
    if (!items)
        return KeychainStatus::IoError;
    for (const JsonValue& item : items->list.items()) {
        if (matches(item, service, account))
            return KeychainStatus::DuplicateItem;
    }
    JsonValue item = JsonValue::object();
    item.set("service", std::string(service));
    item.set("account", std::string(account));
    item.set("accessible", kAccessibleAfterFirstUnlock);
    item.set("value", toHex(value));
    items->list.push(std::move(item));
    return writeItems(path, *items) ? KeychainStatus::Success : KeychainStatus::IoError;
}

std::optional<std::string> Keychain::copy(
    std::string_view service, std::string_view account, KeychainStatus* status)
{
    auto fail = [status](KeychainStatus why) -> std::optional<std::string> {
        if (status)
            *status = why;
        return std::nullopt;
    };
    if (service.empty() || account.empty())
        return fail(KeychainStatus::BadParameter);
    std::lock_guard lock(g_mutex);
    adoptWaitingItemFile(directoryLocked());
    std::string dir = storeFolder(directoryLocked());
    auto items = readItems(dir + "/" + kFileName);
    if (!items)
        return fail(KeychainStatus::IoError);
    for (const JsonValue& item : items->list.items()) {
        if (!matches(item, service, account))
            continue;
        auto value = fromHex(item["value"].asString());
        if (!value) {
            systemLog("Keychain: an item of '" + dir + "' holds a damaged value");
            return fail(KeychainStatus::IoError);
        }
        if (status)
            *status = KeychainStatus::Success;
        return value;
    }
    return fail(KeychainStatus::ItemNotFound);
}

KeychainStatus Keychain::remove(std::string_view service, std::string_view account)
{
    if (service.empty() || account.empty())
        return KeychainStatus::BadParameter;
    std::lock_guard lock(g_mutex);
    adoptWaitingItemFile(directoryLocked());
    std::string dir = storeFolder(directoryLocked());
    std::string path = dir + "/" + kFileName;
    struct stat info;
    if (::stat(dir.c_str(), &info) != 0)
        return KeychainStatus::ItemNotFound;
    FolderLock folderLock(dir);
    if (!folderLock.ok())
        return KeychainStatus::IoError;
    auto items = readItems(path);
    if (!items)
        return KeychainStatus::IoError;
    JsonValue kept = JsonValue::array();
    bool removed = false;
    for (const JsonValue& item : items->list.items()) {
        if (matches(item, service, account))
            removed = true;
        else
            kept.push(item);
    }
    if (!removed)
        return KeychainStatus::ItemNotFound;
    items->list = std::move(kept);
    return writeItems(path, *items) ? KeychainStatus::Success : KeychainStatus::IoError;
}

} // namespace platform
