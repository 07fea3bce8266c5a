// The network-backed functions of the script `fs` object: downloads into the writable tree,
// subpackages, uploads, and resources that may be package files, local files or URLs.

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/core/Url.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptRef.h"
#include "rt2/net/IRequestCallback.h"
#include "rt2/net/Network.h"
#include "rt2/net/RequestInfo.h"
#include "rt2/script/InternedNames.h"
#include "rt2/storage/FileSystem.h"
#include "rt2/storage/StorageEnvironment.h"

namespace vesko {

namespace {

// Sends one failure text to the callback's onError; with no callback nothing happens.
void reportError(CoreObject* callback, std::string_view text)
{
    if (callback)
        callback->invokeByIndex(NameOnError, text);
}

// Only the web's own schemes: a game must not reach local files or other services through a
// download. A URL without a scheme is resolved against the game's address by the network
// manager, whose transfers (redirects included) speak HTTP and HTTPS only.
bool isDownloadableUrl(const Url& url)
{
    if (!url.isValid())
        return true;
    std::string_view scheme = url.scheme();
    return scheme == "http" || scheme == "https";
}

// Carries one download's events to the script. Full mode also forwards headers, progress and
// aborts and accepts any 2xx status or none at all; Simple mode answers only onSuccess or onError
// and accepts status 200 alone.
class DownloadFileListener : public IRequestCallback {
public:
    enum class Mode { Full, Simple };

    DownloadFileListener(CoreObject* callback, std::string reportedPath, Mode mode)
        : m_callback(callback)
        , m_reportedPath(std::move(reportedPath))
        , m_mode(mode)
    {
    }

    void onHeader(const char* headersJson, long status) override
    {
        // Kept for onLoad, which judges the outcome by it; a transfer that never delivers a header
        // leaves it at 0.
        m_status = status;
        if (m_mode == Mode::Full)
            m_callback->invoke("onHeader", headersJson, status);
    }
    void onProgress(int64_t loaded, int64_t total) override
    {
        if (m_mode == Mode::Full)
            m_callback->invoke("onProgress", loaded, total);
    }
    void onLoad(RequestInfo* request, const char* path) override
    {
        // An error answer is a failed download: its body is no file of the game's.
        bool good = m_mode == Mode::Simple ? m_status == 200
                                           : (m_status == 0 || (m_status >= 200 && m_status < 300));
        // Worked cases: status 204 passes in Full mode but fails in Simple mode; 404 fails in
        // both; 0 passes only in Full mode.
        if (!good) {
            // Only Full mode deletes the body it was handed, and only when the path is non-empty.
            if (m_mode == Mode::Full && path && *path)
                FileUtils::getInstance().removeFile(path);
            // The failure goes through onError with a result built from the request's URL (empty
            // for a null request), an empty path and the status.
            onError(makeUrlResultJson(request ? request->url : std::string(), "", m_status).c_str());
            return;
        }
        // Two paths reach the script: the file on disk and the path as the script knows it, either
        // the one it gave or the temporary name from startDownload.
        m_callback->invokeByIndex(NameOnSuccess, path, m_reportedPath);
    }
    void onError(const char* resultJson) override { m_callback->invokeByIndex(NameOnError, resultJson); }
    void onTimeout(const char* resultJson) override { onError(resultJson); }
    void onAbort() override
    {
        // Simple mode turns an abort into onError("abort"), so its callback sees nothing besides
        // onSuccess and onError.
        if (m_mode == Mode::Simple)
            onError("abort");
        else
            m_callback->invoke("onAbort");
    }

private:
    ScriptRef<CoreObject> m_callback;
    std::string m_reportedPath;
    long m_status { 0 };
    Mode m_mode;
};

// A subpackage is present once its file exists, so any download that did not end well must
// leave no file behind: it is requested again next time.
class DownloadSubpackListener : public IRequestCallback {
public:
    DownloadSubpackListener(CoreObject* callback, std::string targetPath)
        : m_callback(callback)
        , m_targetPath(std::move(targetPath))
    {
    }

    void onHeader(const char*, long status) override { m_status = status; }
    void onProgress(int64_t loaded, int64_t total) override
    {
        m_callback->invoke("onProgress", loaded, total);
    }
    void onLoad(RequestInfo* request, const char* path) override
    {
        // Only 200 counts; any other status, another 2xx included, goes through onError, which
        // also deletes the target file.
        if (m_status == 200) {
            m_callback->invokeByIndex(NameOnSuccess, path);
            return;
        }
        onError(
            makeUrlResultJson(request ? request->url : std::string(), path ? path : "", m_status).c_str());
    }
    void onError(const char* resultJson) override
    {
        discard();
        m_callback->invokeByIndex(NameOnError, resultJson);
    }
    void onTimeout(const char* resultJson) override { onError(resultJson); }
    // An abort removes the partial file but tells the script nothing.
    void onAbort() override { discard(); }

private:
    // The same path downloadSubpack gave the request as its target, so this deletes what the
    // transfer wrote.
    void discard() { FileUtils::getInstance().removeFile(m_targetPath); }

    ScriptRef<CoreObject> m_callback;
    std::string m_targetPath;
    long m_status { 0 };
};

// Forwards headers, progress and aborts; the upload's success comes from onData, which carries the
// server's answer.
class UploadFileListener : public IRequestCallback {
public:
    explicit UploadFileListener(CoreObject* callback)
        : m_callback(callback)
    {
    }

    void onHeader(const char* headersJson, long status) override
    {
        m_callback->invoke("onHeader", headersJson, status);
    }
    void onProgress(int64_t loaded, int64_t total) override
    {
        m_callback->invoke("onProgress", loaded, total);
    }
    // Deliberately empty: the answer reaches the script through onData instead.
    void onLoad(RequestInfo*, const char*) override { }
    void onData(RequestInfo*, const uint8_t* bytes, size_t size, int32_t binary) override
    {
        // A binary answer becomes an ArrayBuffer, a text answer a string; a null byte pointer
        // gives an empty string.
        ScriptValue body = binary
            ? ScriptValue::fromTypedArray(ScriptValue::ArrayBuffer, bytes, size)
            : ScriptValue::fromString(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
        CoreObject::callScriptMethodByIndex(
            m_callback.get(), ScriptValue::Undefined, NameOnSuccess, 1, &body);
    }
    void onError(const char* resultJson) override { m_callback->invokeByIndex(NameOnError, resultJson); }
    void onTimeout(const char* resultJson) override { onError(resultJson); }
    void onAbort() override { m_callback->invoke("onAbort"); }

private:
    ScriptRef<CoreObject> m_callback;
};

// May be null; each caller checks it before requesting.
Network* currentNetwork()
{
    return StorageEnvironment::current().network();
}

// Returns -1 after reporting through the callback on each refusal, else whatever Network::request
// returns. The checks run in order: path, scheme, target, network.
int startDownload(const std::string& url, const std::string& filePath, const std::string& headersJson,
    CoreObject* callback, DownloadFileListener::Mode mode)
{
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->kind = RequestDownload;
    request->setHeaders(headersJson);

    Url parsed(url);
    if (!parsed.path() && parsed.isValid()) {
        reportError(callback, "no such file or directory");
        return -1;
    }
    // The same refusal text serves the scheme, target and network checks.
    std::string refusal = "downloadFile:fail permission denied, open \"" + filePath + "\"";
    if (!isDownloadableUrl(parsed)) {
        reportError(callback, refusal);
        return -1;
    }
    // The extension comes from the parsed path, or from the whole string when it does not parse;
    // it is used only for the temporary file's name.
    std::string extension(
        getFileExtension(parsed.isValid() ? std::string_view(parsed.path()) : std::string_view(url)));

    std::string reportedPath;
    // A given target must resolve into the user tree; a package path or any other kind is refused.
    if (!filePath.empty()) {
        ResolvedPath resolved = FileSystem::resolvePath(filePath);
        if (resolved.type != PathType::User) {
            reportError(callback, refusal);
            return -1;
        }
        request->targetPath = resolved.diskPath;
        reportedPath = filePath;
    } else {
        FileSystem::makeTempFilePath(&request->targetPath, &reportedPath, extension);
    }
    Network* network = currentNetwork();
    if (request->targetPath.empty() || !network) {
        reportError(callback, refusal); // no roots (run mode 0) or no network manager
        return -1;
    }
    // Both the request and the listener pass to the network; the listener holds the callback for
    // the transfer's life.
    return network->request(
        std::move(request), std::make_unique<DownloadFileListener>(callback, std::move(reportedPath), mode));
}

} // namespace

int FileSystem::downloadFile(const std::string& url, const std::string& filePath,
    const std::string& headersJson, CoreObject* callback, bool simpleMode)
{
    // No callback means nobody to tell, so it fails silently.
    if (!callback)
        return -1;
    return startDownload(url, filePath, headersJson, callback,
        simpleMode ? DownloadFileListener::Mode::Simple : DownloadFileListener::Mode::Full);
}

void FileSystem::downloadSubpack(const std::string& url, CoreObject* callback)
{
    if (!callback)
        return;
    std::string name(getLastPathComponent(url));
    // The name becomes a file under the subpackage root: it must be one plain name.
    if (name.empty() || name == "." || name == ".." || !unzipEntryPath(name)) {
        reportError(callback, "downloadSubpack:fail invalid name \"" + name + "\"");
        return;
    }
    // A subpackage found under its bare name is answered before roots or a network are needed.
    if (FileUtils::getInstance().isFileExist(name)) {
        callback->invokeByIndex(NameOnSuccess, name);
        return;
    }
    Network* network = currentNetwork();
    if (!hasRoots() || !network) {
        reportError(callback, "downloadSubpack:fail permission denied");
        return;
    }
    // The target is the subpackage root followed directly by the name, with nothing added between.
    std::string path = subpacksRoot() + name;
    if (FileUtils::getInstance().isFileExist(path)) {
        callback->invokeByIndex(NameOnSuccess, path);
        return;
    }
    // The scheme is checked only after both existence checks, so a subpackage already present is
    // answered even for a URL that would be refused.
    if (!isDownloadableUrl(Url(url))) {
        reportError(callback, "downloadSubpack:fail permission denied");
        return;
    }
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->kind = RequestDownload;
    request->targetPath = path;
    // The request's return value is dropped: every later outcome reaches the script through the
    // listener.
    network->request(std::move(request), std::make_unique<DownloadSubpackListener>(callback, path));
}

int FileSystem::uploadFile(const std::string& url, const std::string& filePath, const std::string& fieldName,
    const std::string& headersJson, const std::string& formData, CoreObject* callback)
{
    if (!callback)
        return -1;
    // Only an existing file of the game's own is sent.
    ResolvedPath resolved = resolvePath(filePath);
    std::string diskPath;
    // A package file is sent from toDiskPath's copy, any other file from its resolved disk path; a
    // path that is no file leaves diskPath empty.
    if (resolved.isFile())
        diskPath = resolved.type == PathType::Package ? toDiskPath(filePath) : resolved.diskPath;
    Network* network = currentNetwork();
    // A missing file, a missing network and a refused scheme all report the same "no such file"
    // text.
    if (diskPath.empty() || !network || !isDownloadableUrl(Url(url))) {
        reportError(callback, "uploadFile:fail no such file or directory, open \"" + filePath + "\"");
        return -1;
    }
    auto request = std::make_unique<RequestInfo>();
    request->url = url;
    request->kind = RequestUpload;
    request->targetPath = std::move(diskPath);
    request->fieldName = fieldName;
    request->setHeaders(headersJson);
    // The copy includes the form text's terminating zero byte (size + 1).
    request->body.copy(formData.c_str(), formData.size() + 1);
    return network->request(std::move(request), std::make_unique<UploadFileListener>(callback));
}

// Tries in order: a package file, then any other file, then a download into a temporary file.
void FileSystem::loadFileWithSrc(const std::string& source, CoreObject* callback, bool toDisk)
{
    if (!callback)
        return;
    ResolvedPath resolved = resolvePath(source);
    if (resolved.type == PathType::Package && FileUtils::getInstance().isPackageFileExist(resolved.path)) {
        // Without toDisk the script reads a package file by its own path, so no copy is made.
        if (!toDisk) {
            callback->invokeByIndex(NameOnSuccess, source);
            return;
        }
        std::string diskPath;
        // On success the script is given the path of the copy on disk.
        if (staticUnzipFile(source, &diskPath)) {
            callback->invokeByIndex(NameOnSuccess, diskPath);
            return;
        }
        // A copy that could not be written is no file to read (without roots there is no copy).
        if (!resolved.diskPath.empty()) {
            reportError(callback, "loadFileWithSrc:fail could not copy \"" + source + "\"");
            return;
        }
    }
    // Reached by files outside the package and by a package file whose copy failed while there
    // were no roots.
    if (resolved.isFile()) {
        // Without roots a package file has no disk path: its own path is what reads it.
        callback->invokeByIndex(NameOnSuccess, resolved.diskPath.empty() ? source : resolved.diskPath);
        return;
    }
    // Anything else is taken as a URL; its return value is dropped, as errors reach the callback.
    startDownload(source, std::string(), std::string(), callback, DownloadFileListener::Mode::Simple);
}

} // namespace vesko
