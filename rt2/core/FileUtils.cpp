/*
 * A single FileUtils instance reads files from absolute paths, or else from mounted packages and
 * then the app bundle. Text is turned into UTF-8 according to a byte-order mark or the given
 * charset. The same instance decides which script paths may load. Game roots and explicitly
 * allowed game paths are shared under m_gameMutex, and setGameRoots clears the allowed paths.
 * Writing, renaming and directory creation pass straight to the sys_ functions.
 */
#include "rt2/core/FileUtils.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <strings.h>

#include "platform/foundation/Paths.h"
#include "rt2/core/Charset.h"
#include "rt2/core/Log.h"
#include "rt2/core/SysFile.h"
#include "rt2/core/Utf.h"

namespace vesko {

namespace {

constexpr const char* kUtf8 = "utf-8";

// The size is checked first, so data shorter than the prefix is never read past its end.
bool hasPrefix(const Data& data, std::string_view prefix)
{
    return data.getSize() >= prefix.size() && data.view().substr(0, prefix.size()) == prefix;
}

// Replaces UTF-16 text after a two-byte mark by its UTF-8 form.
void decodeUtf16(Data& data, bool bigEndian)
{
    const uint8_t* bytes = data.getBytes();
    // The caller only gets here with more than two bytes. Units skip the two-byte mark, and an odd
    // last byte is dropped: seven bytes give two units.
    size_t units = (data.getSize() - 2) / 2;
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; ++i) {
        uint8_t first = bytes[2 + 2 * i];
        uint8_t second = bytes[3 + 2 * i];
        // Bytes 00 41 read big-endian give u'A'; the same bytes read little-endian give U+4100.
        text[i] = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    }
    size_t length = 0;
    auto utf8 = utf16ToUtf8(text.data(), static_cast<ptrdiff_t>(units), &length);
    // A failed or empty conversion leaves the data empty, which getFileData then returns as empty.
    if (utf8 && length)
        data.copy(utf8.get(), length);
    else
        data.clear();
}

} // namespace

FileUtils& FileUtils::getInstance()
{
    static FileUtils instance;
    return instance;
}

void FileUtils::setWorkDirectory(std::string path)
{
    logPrint(LOG_WARNING, "work directory: %s", path.c_str());
    // The stored path always ends in '/'; an empty path becomes "/".
    if (path.empty() || path.back() != '/')
        path += '/';
    m_workDirectory = std::move(path);
}

void FileUtils::reset()
{
    m_workDirectory.clear();
    m_packageKey.clear();
    // Goes through setGameRoots, so the allowed game paths are also cleared, under the lock.
    setGameRoots({});
}

Data FileUtils::getFileData(const std::string& path, unsigned flags, const char* charset)
{
    Data data;
    if (sys_isAbsolutePath(path)) {
        data = sys_readFile(path);
    } else {
        // Package entries are the game's own bytes: no text processing. An empty or damaged
        // entry still hides a bundle file of the same name.
        bool packaged = false;
        // packaged is set whenever a package has the name, even if its data is empty, so the
        // bundle is then not read.
        data = m_packages.getFileData(path, &packaged);
        if (packaged)
            return data;
        data = sys_readBundleFile(path);
    }
    if (flags & kBinary)
        return data;

    // A null or empty charset means UTF-8.
    const char* textCharset = charset && *charset ? charset : kUtf8;
    // Data of two bytes or fewer that is just a UTF-16 mark is empty text; other short data is
    // kept unchanged.
    if (data.getSize() <= 2) {
        if (hasPrefix(data, "\xFF\xFE") || hasPrefix(data, "\xFE\xFF"))
            data.clear();
    } else if (hasPrefix(data, "\xEF\xBB\xBF")) {
        // A UTF-8 mark overrides the caller's charset.
        data.removeFront(3);
        if (!data.isNull())
            data.getBytes()[data.getSize()] = 0; // sys_readFile left room for a NUL
        textCharset = kUtf8;
    } else if (hasPrefix(data, "\xFF\xFE") || hasPrefix(data, "\xFE\xFF")) {
        // A first byte of 0xFE means FE FF, the big-endian mark.
        decodeUtf16(data, data.getBytes()[0] == 0xFE);
        textCharset = kUtf8;
    }
    if (data.isNull())
        return {};

    // strcasecmp returns nonzero for a different name. If conversion fails, the error is logged
    // and the unconverted bytes are returned.
    if (strcasecmp(textCharset, "utf-8") && strcasecmp(textCharset, "utf8")) {
        if (auto converted = sys_convertToUtf8(data.getBytes(), data.getSize(), textCharset))
            data = std::move(*converted);
        else
            logPrint(LOG_ERROR, "File %s Covert to charset \"%s\" failed", path.c_str(), textCharset);
    }
    return data;
}

namespace {

// The path with "." and ".." resolved against what exists, symbolic links followed; empty
// when it cannot be made absolute.
std::filesystem::path resolvedPath(const std::string& text)
{
    std::error_code error;
    // weakly_canonical resolves the part that exists and keeps the rest lexically. When nothing
    // resolves, the result may stay relative, and it is refused.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::path(text), error);
    if (error || !resolved.is_absolute())
        return {};
    return resolved;
}

bool isInside(const std::filesystem::path& path, const std::filesystem::path& root)
{
    // A root that failed to resolve matches nothing.
    if (root.empty())
        return false;
    // Elements are compared in order. With root "/a/b/", the path "/a/b/c" stops at the root's
    // empty last element and is inside; "/a/bc" differs at "b" and is not.
    auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    // A trailing "/" of the root leaves one empty last element.
    return rootEnd == root.end() || (std::next(rootEnd) == root.end() && rootEnd->empty());
}

} // namespace

bool FileUtils::isScriptPathAllowed(std::string_view path) const
{
    // A path with an embedded NUL is refused.
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return false;
    if (path.front() != '/') {
        // Read from a package or the bundle: ".." must not lead out of them.
        int depth = 0;
        size_t start = 0;
        // Using <= also checks the segment after the last slash; an npos from find is clamped to
        // the size.
        while (start <= path.size()) {
            size_t end = std::min(path.find('/', start), path.size());
            std::string_view segment = path.substr(start, end - start);
            if (segment == "..") {
                if (--depth < 0)
                    return false;
            } else if (!segment.empty() && segment != ".") {
                ++depth;
            }
            start = end + 1;
        }
        return true;
    }
    const std::filesystem::path resolved = resolvedPath(std::string(path));
    if (resolved.empty())
        return false;
    std::unique_lock gameLock(m_gameMutex);
    // When game roots are set, only allowed game paths, game roots, the bundle and tmp count.
    // Otherwise the work directory, bundle, documents, library and tmp count.
    if (!m_gameRoots.empty()) {
        if (m_gamePaths.count(resolved.string()))
            return true;
        // The roots are copied so the lock is released before the filesystem calls in
        // resolvedPath.
        std::vector<std::string> roots = m_gameRoots;
        gameLock.unlock();
        for (const std::string& root : roots) {
            if (!root.empty() && isInside(resolved, resolvedPath(root)))
                return true;
        }
        for (const std::string& root : { sys_getBundleResourcePath(), platform::Paths::tmp() }) {
            if (!root.empty() && isInside(resolved, resolvedPath(root)))
                return true;
        }
        return false;
    }
    gameLock.unlock();
    for (const std::string& root : { m_workDirectory, sys_getBundleResourcePath(),
             platform::Paths::documents(), platform::Paths::library(), platform::Paths::tmp() }) {
        if (!root.empty() && isInside(resolved, resolvedPath(root)))
            return true;
    }
    return false;
}

void FileUtils::setGameRoots(std::vector<std::string> roots)
{
    std::lock_guard lock(m_gameMutex);
    m_gameRoots = std::move(roots);
    m_gamePaths.clear();
}

void FileUtils::allowGamePath(const std::string& path)
{
    std::filesystem::path resolved = resolvedPath(path);
    if (resolved.empty())
        return;
    std::lock_guard lock(m_gameMutex);
    m_gamePaths.insert(resolved.string());
}

bool FileUtils::isFileExist(const std::string& path) const
{
    if (path.empty())
        return false;
    if (sys_isAbsolutePath(path))
        return sys_isFileExist(path);
    return m_packages.hasFile(path) || sys_isBundleFileExist(path);
}

bool FileUtils::isDirectoryExist(const std::string& path) const
{
    if (path.empty())
        return false;
    if (sys_isAbsolutePath(path))
        return sys_isDirectoryExist(path);
    return sys_isBundleDirectoryExist(path);
}

bool FileUtils::writeFile(const std::string& path, const void* bytes, size_t n)
{
    return sys_writeFile(path, bytes, n);
}

bool FileUtils::appendFile(const std::string& path, const void* bytes, size_t n)
{
    return sys_appendFile(path, bytes, n);
}

bool FileUtils::removeFile(const std::string& path)
{
    return sys_removeFile(path);
}

bool FileUtils::renameFile(const std::string& from, const std::string& to)
{
    return sys_renameFile(from, to);
}

bool FileUtils::createDirectory(const std::string& path)
{
    return sys_makeDirectories(path);
}

bool FileUtils::makeParentDirectory(const std::string& path)
{
    // A path with no slash fails. "/x" has the root as its parent, and for "a/b/c" the parent
    // "a/b" is created if missing.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    if (slash == 0)
        return true; // the root
    std::string parent = path.substr(0, slash);
    return sys_isDirectoryExist(parent) || sys_makeDirectories(parent);
}

bool FileUtils::addPackage(const std::string& path)
{
    // The package is opened with whatever key is set at the time of the call; reset clears the
    // key.
    return m_packages.addPackageWithKey(path, m_packageKey);
}

} // namespace vesko
