/*
 * Maps URLs to local copies and decides whether a stored download may be used without the server.
 * findOrCreateRecord keeps one record per resolved URL in m_records. On a miss, lookup searches in
 * order: the preload folder (web mode), the opened packages, the app bundle (web mode), and
 * finally the download cache under the work directory, where isCacheValid judges freshness from
 * the stored "#header" file. writeHeaders writes that file after a response, and
 * beginCommit/endCommit make a lookup of a URL wait while its file is committed. The game URL,
 * preload folder, records and commit set are guarded by m_mutex, and file checks run outside it.
 */
#include "rt2/net/CacheManager.h"

#include <algorithm>
#include <cctype>

#include "rt2/core/RuntimeOptionTable.h"
#include "rt2/core/TextUtils.h"
#include "rt2/core/Url.h"
#include "rt2/net/CacheFiles.h"
#include "rt2/net/CachePath.h"
#include "rt2/net/HttpResponseHeader.h"
#include "rt2/net/NetworkEnvironment.h"

namespace vesko {

namespace {

bool isAbsolutePath(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

} // namespace

CacheManager::CacheManager(NetworkEnvironment& environment, RunMode mode)
    : m_environment(environment)
    , m_mode(mode)
{
    m_records.max_load_factor(1.0f);
    m_assetsRoot = environment.option(option::assetsRoot.key);
    // An empty option falls back to "game/", which lookup puts in front of rel when it checks the
    // bundle.
    if (m_assetsRoot.empty())
        m_assetsRoot = "game/";
}

void CacheManager::setPreloadPath(std::string_view path)
{
    // A relative folder is ignored, and any earlier preload path stays.
    if (!isAbsolutePath(path))
        return;
    std::lock_guard lock(m_mutex);
    m_preloadPath = path;
    // The path is non-empty here, since it starts with '/'. The trailing slash lets lookup append
    // relative paths directly.
    if (m_preloadPath.back() != '/')
        m_preloadPath += '/';
}

void CacheManager::setGameUrl(std::string_view url)
{
    Url parsed(url);
    if (!parsed.isValid())
        return;
    // The directory of the start page; removeLastPathComponent keeps the query, as the base
    // URL always has.
    parsed.removeLastPathComponent();
    // The base string is parsed again so urlToCachePath sees the directory URL. withoutQuery then
    // ends in "#index", and cutting after its last slash leaves the cache-path prefix of the game
    // folder.
    std::string base = parsed.toString();
    Url directory(base);
    std::string withoutQuery;
    urlToCachePath(directory, &withoutQuery);
    std::lock_guard lock(m_mutex);
    m_gameBaseUrl = base;
    size_t slash = withoutQuery.rfind('/');
    // Without a slash the prefix is empty, and lookup falls back to the last path component.
    m_gameCachePrefix = slash == std::string::npos ? std::string() : withoutQuery.substr(0, slash + 1);
}

void CacheManager::reset()
{
    {
        std::lock_guard lock(m_mutex);
        m_gameBaseUrl.clear();
        m_preloadPath.clear();
    }
    m_environment.closePackages();
}

std::string CacheManager::gameBaseUrl() const
{
    std::lock_guard lock(m_mutex);
    return m_gameBaseUrl;
}

std::string CacheManager::preloadPath() const
{
    std::lock_guard lock(m_mutex);
    return m_preloadPath;
}

std::string CacheManager::resolveUrl(std::string_view url) const
{
    // A resolution that gives no valid URL returns "", which findOrCreateRecord rejects.
    Url resolved(gameBaseUrl(), url);
    if (!resolved.isValid())
        return {};
    return resolved.toString();
}

bool CacheManager::getCacheRecord(std::string_view url, CacheRecord* record)
{
    if (!record)
        return false;
    return findOrCreateRecord(resolveUrl(url), record);
}

bool CacheManager::findOrCreateRecord(
    std::string_view url, CacheRecord* record, std::string* redirectLocation)
{
    if (!record || url.empty())
        return false;
    // The key is the resolved URL string, so spellings that resolve alike share one record.
    std::string key(url);
    {
        std::unique_lock lock(m_mutex);
        // A copy still being committed is there once its commit ended.
        m_commitEnded.wait(lock, [&] { return m_committing.count(key) == 0; });
        auto it = m_records.find(key);
        if (it != m_records.end()) {
            *record = it->second;
            if (redirectLocation)
                *redirectLocation = record->location;
            return true;
        }
    }
    // lookup touches the file system, so it runs unlocked, and two threads missing at once may
    // both look up the same URL.
    CacheRecord found = lookup(key);
    {
        std::lock_guard lock(m_mutex);
        // A lookup racing with another for the same URL keeps the first result.
        *record = m_records.emplace(key, std::move(found)).first->second;
    }
    if (redirectLocation)
        *redirectLocation = record->location;
    return true;
}

CacheRecord CacheManager::lookup(const std::string& url) const
{
    CacheRecord record;
    record.url = url;
    Url parsed(url);
    std::string plainPath;
    // plainPath is the cache path without the query. It is what preload files and package entries
    // are matched against.
    std::string cachePath = urlToCachePath(parsed, &plainPath);

    std::string prefix;
    std::string preload;
    {
        std::lock_guard lock(m_mutex);
        prefix = m_gameCachePrefix;
        preload = m_preloadPath;
    }
    std::string rel;
    // rel is the path relative to the game folder. With prefix "a/b/", the plain path
    // "a/b/img/x.png" gives "img/x.png". A path outside the folder stays whole, and with no prefix
    // only its last component is used.
    if (!prefix.empty())
        rel = plainPath.starts_with(prefix) ? plainPath.substr(prefix.size()) : plainPath;
    else
        rel = std::string(getLastPathComponent(plainPath));

    bool relIsRelative = !rel.empty() && !isAbsolutePath(rel);
    // In web mode with a preload folder, the full plain path under it is tried, then rel, then the
    // packages. Otherwise only the packages are tried here.
    if (m_mode == RunMode::Web && !preload.empty()) {
        if (cachefiles::isRegularFile(preload + plainPath)) {
            record.state = CacheStatePreload;
            record.path = preload + plainPath;
            return record;
        }
        if (relIsRelative) {
            if (cachefiles::isRegularFile(preload + rel)) {
                record.state = CacheStatePreload;
                record.path = preload + rel;
                return record;
            }
            if (m_environment.packageHasEntry(rel)) {
                record.state = CacheStatePackage;
                record.path = rel;
                return record;
            }
        }
    } else if (relIsRelative && m_environment.packageHasEntry(rel)) {
        record.state = CacheStatePackage;
        record.path = rel;
        return record;
    }
    // The bundle is a web-mode fallback, checked at m_assetsRoot plus rel.
    if (m_mode == RunMode::Web && !rel.empty() && m_environment.bundleHasFile(m_assetsRoot + rel)) {
        record.state = CacheStateBundle;
        record.path = m_assetsRoot + rel;
        return record;
    }
    // An invalid URL has no cache path and returns in state Download with an empty path.
    if (cachePath.empty())
        return record;
    // From here on the record names the download location even when no valid copy exists, so a
    // Download record tells the requester where to save.
    record.path = m_environment.workDirectory() + cachePath;
    std::string location;
    if (cachefiles::isRegularFile(record.path) && isCacheValid(record.path, &location)) {
        record.state = CacheStateValid;
        if (!location.empty()) {
            // A stored permanent redirect: remember where it leads; the requester follows it.
            Url target(url, location);
            // A location that does not resolve sends the record back to Download, so the resource
            // is fetched again.
            if (target.isValid())
                record.location = target.toString();
            else
                record.state = CacheStateDownload;
        }
    }
    return record;
}

void CacheManager::beginCommit(std::string_view url)
{
    std::lock_guard lock(m_mutex);
    // A multiset counts overlapping commits of one URL. Each endCommit removes one entry, and
    // waiters proceed only when none remain.
    m_committing.emplace(url);
}

void CacheManager::endCommit(std::string_view url)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_committing.find(std::string(url));
        if (it != m_committing.end())
            m_committing.erase(it);
    }
    // Waiters may wait on different URLs and each rechecks its own, so all of them are woken.
    m_commitEnded.notify_all();
}

void CacheManager::markCached(std::string_view url)
{
    std::lock_guard lock(m_mutex);
    auto it = m_records.find(std::string(url));
    // Only a Download record changes. Preload, package, bundle and valid records stay as they are,
    // and an unknown URL is ignored.
    if (it != m_records.end() && it->second.state == CacheStateDownload)
        it->second.state = CacheStateValid;
}

bool CacheManager::readStoredHeaders(const std::string& path, HttpResponseHeader& headers) const
{
    std::string text;
    // An empty header file counts as missing, so it never validates a copy.
    if (!cachefiles::readFile(path + "#header", text) || text.empty())
        return false;
    headers.parse(text);
    return true;
}

bool CacheManager::isCacheValid(const std::string& path, std::string* location) const
{
    // Package mode never uses the download cache, and nothing is valid before a game URL is set.
    if (m_mode == RunMode::Package || path.empty() || gameBaseUrl().empty())
        return false;
    HttpResponseHeader headers;
    if (!readStoredHeaders(path, headers))
        return false;
    long code = headers.getResponseCode();
    // A stored 301 is valid without any time check. The requester follows its Location.
    if (code == 301) {
        if (location)
            *location = headers.getLocation();
        return true;
    }
    int64_t now = m_environment.now();
    uint32_t flags = 0;
    int64_t maxAge = 0;
    bool hasCacheControl = headers.getCacheControl(flags, maxAge);
    if (flags & (CacheControlNoCache | CacheControlNoStore | CacheControlPragmaNoCache))
        return false;

    // The save time comes from the stored headers and falls back to the file's modification time,
    // which a 304 refreshes through touch.
    auto saveTime = [&] {
        int64_t saved = 0;
        if (headers.getSaveTime(saved) && saved > 0)
            return saved;
        return cachefiles::modificationTime(path);
    };
    // max-age counts from the save time. Saved at 1000 with max-age 60, the copy is valid until
    // now passes 1060.
    if (flags & CacheControlMaxAge)
        return saveTime() + maxAge >= now;

    int64_t date = 0;
    // The server's Date, else the stored response time, else 0.
    if (!headers.getDate(date) && !headers.getResponseTime(date))
        date = 0;
    int64_t expires = 0;
    // Expires is compared with Date, not with now, so an Expires later than Date keeps the copy
    // valid.
    if (headers.getExpires(expires))
        return expires > date;

    if (code == 200 && !(flags & CacheControlMustRevalidate)) {
        int64_t lastModified = 0;
        // Sent at Date 1000 for a resource last modified at 0, the copy stays fresh until its save
        // time plus 100.
        if (headers.getLastModified(lastModified) && lastModified <= date) {
            // Fresh for a tenth of the resource's age when it was sent.
            if (saveTime() + (date - lastModified) / 10 < now)
                return false;
        } else if (!hasCacheControl) {
            // A 200 answer with neither a usable Last-Modified nor any Cache-Control is stale.
            return false;
        }
    }
    // Any copy that reaches this point still needs a stored ETag to be valid.
    return headers.find("etag") != nullptr;
}

void CacheManager::writeHeaders(const std::string& path, const HttpResponseHeader& headers, long status) const
{
    if (path.empty())
        return;
    bool success = status >= 200 && status < 300;
    // A temporary redirect says nothing about the cached copy, and an error answer must not
    // replace the headers of a good one.
    if (!success && status != 301 && status != 304)
        return;
    HttpResponseHeader stored;
    if (status == 304) {
        // A revalidation refreshes the stored headers of the copy it confirmed.
        readStoredHeaders(path, stored);
        stored.merge(headers);
        // With no response code stored, a revalidated copy is never taken for a stored redirect.
        stored.remove("Vesko-Response-Code");
    } else {
        // A new representation (or a permanent redirect) replaces what was stored.
        stored = headers;
        // Only a 301 keeps its code, which is how isCacheValid recognises a stored redirect.
        if (status != 301)
            stored.remove("Vesko-Response-Code");
    }
    cachefiles::makeParentDirectory(path);
    cachefiles::writeFileAtomically(path + "#header", stored.serialize());
    // touch restarts the fallback save time at the moment of revalidation.
    if (status == 304)
        cachefiles::touch(path);
}

HttpResponseHeader CacheManager::storedHeaders(const std::string& path) const
{
    HttpResponseHeader headers;
    // Relative paths, such as package entries and bundle files, and missing files have no stored
    // headers.
    if (!isAbsolutePath(path) || !cachefiles::isRegularFile(path) || !readStoredHeaders(path, headers))
        return {};
    return headers;
}

std::string CacheManager::getHeadersJson(std::string_view url)
{
    CacheRecord record;
    if (!getCacheRecord(url, &record) || !isAbsolutePath(record.path)
        || !cachefiles::isRegularFile(record.path))
        return "{}";
    HttpResponseHeader headers;
    if (!readStoredHeaders(record.path, headers))
        return "{}";
    return headers.toJson();
}

std::string CacheManager::getCharset(std::string_view url)
{
    CacheRecord record;
    // The file itself is not checked here, but a missing header file still gives "".
    if (!getCacheRecord(url, &record) || !isAbsolutePath(record.path))
        return {};
    HttpResponseHeader headers;
    if (!readStoredHeaders(record.path, headers))
        return {};
    return charsetOf(headers);
}

std::string CacheManager::charsetOf(const HttpResponseHeader& headers)
{
    std::string contentType = headers.get("content-type");
    std::string_view rest(contentType);
    // Each ';' starts a parameter. For "text/html; charset=UTF-8", the loop trims "charset=UTF-8"
    // and returns "UTF-8". Parameters without '=' are skipped, and the media type is never read.
    size_t semicolon = rest.find(';');
    while (semicolon != std::string_view::npos) {
        rest = rest.substr(semicolon + 1);
        semicolon = rest.find(';');
        std::string_view parameter = trimWhitespace(rest.substr(0, semicolon));
        size_t equals = parameter.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view name = trimWhitespace(parameter.substr(0, equals));
        // The name is matched ignoring case, and the first charset parameter wins.
        if (equalsIgnoringCase(name, "charset"))
            return std::string(trimWhitespace(parameter.substr(equals + 1)));
    }
    return {};
}

} // namespace vesko
