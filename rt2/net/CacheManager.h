#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "rt2/core/RunMode.h"

namespace vesko {

class HttpResponseHeader;
class NetworkEnvironment;

// Where a URL's resource is found locally.
enum CacheState : int {
    CacheStateDownload = 0, // not available or not valid: download to path
    CacheStateValid = 2, // a valid cached download (or one just made)
    CacheStatePreload = 3, // in the host's preload folder
    CacheStatePackage = 4, // an entry of an opened package (path is the entry name)
    CacheStateBundle = 5, // in the app bundle (path relative to its resource folder)
};

// The result of a cache lookup.
struct CacheRecord {
    std::string url;
    std::string path;
    int state = CacheStateDownload;
    // For a valid stored permanent redirect: its location, resolved against url. Such a record is
    // not the resource itself; the requester follows the location.
    std::string location;
};

// The HTTP cache records of a network manager: URL to local path, and whether a cached download
// may be used without asking the server. Downloads live below the work directory under their
// cache path (see CachePath.h), each with a "#header" file of the response headers plus the
// cache's own "Vesko-Response-Time", "Vesko-Save-Time" and "Vesko-Response-Code".
//
// Lookups run on the main thread (or a synchronous requester's thread); the header files are
// written on the network thread. The records are guarded so that both are safe.
class CacheManager {
public:
    CacheManager(NetworkEnvironment& environment, RunMode mode);

    // An absolute folder holding game files the host placed there; others are ignored.
    void setPreloadPath(std::string_view path);
    // The start page's URL: relative URLs are resolved against its directory from now on.
    void setGameUrl(std::string_view url);
    // Forgets the game URL and the preload folder and closes the packages; records stay.
    void reset();

    // The URL resolved against the game's base URL; "" when the result is not a URL.
    std::string resolveUrl(std::string_view url) const;
    bool getCacheRecord(std::string_view url, CacheRecord* record);
    // The remembered record of an absolute URL, looked up and remembered on first use.
    bool findOrCreateRecord(
        std::string_view url, CacheRecord* record, std::string* redirectLocation = nullptr);
    // After a successful download: a record in state 0 becomes valid.
    void markCached(std::string_view url);

    // Whether the cached file at path may be used without the server. For a stored permanent
    // redirect, location (when given) receives the stored "Location".
    bool isCacheValid(const std::string& path, std::string* location = nullptr) const;

    // A download of `url` whose requester has its body already while its file is still being
    // written and committed (see HttpTask): a lookup of the URL's record (and with it whoever
    // reads its file) waits for endCommit first. Any thread.
    void beginCommit(std::string_view url);
    void endCommit(std::string_view url);

    // Stores a completed response's headers in path + "#header" (network thread).
    void writeHeaders(const std::string& path, const HttpResponseHeader& headers, long status) const;
    // The stored headers of the cached file at path (empty when there is no cached copy): its
    // "last-modified" and "etag" validators for a conditional request, and what a "304 Not
    // Modified" answer stands for.
    HttpResponseHeader storedHeaders(const std::string& path) const;

    // The stored headers of the URL's record as a JSON object; "{}" when none.
    std::string getHeadersJson(std::string_view url);
    // The "charset" parameter of the stored content type; "" when none.
    std::string getCharset(std::string_view url);
    // The "charset" parameter of the headers' content type; "" when none.
    static std::string charsetOf(const HttpResponseHeader& headers);

    std::string gameBaseUrl() const;
    std::string preloadPath() const;
    RunMode mode() const { return m_mode; }

private:
    CacheRecord lookup(const std::string& url) const;
    bool readStoredHeaders(const std::string& path, HttpResponseHeader& headers) const;

    NetworkEnvironment& m_environment;
    mutable std::mutex m_mutex;
    std::condition_variable m_commitEnded;
    std::multiset<std::string> m_committing;
    std::string m_gameBaseUrl;
    std::unordered_map<std::string, CacheRecord> m_records;
    std::string m_assetsRoot;
    std::string m_preloadPath;
    std::string m_gameCachePrefix;
    RunMode m_mode;
};

} // namespace vesko
