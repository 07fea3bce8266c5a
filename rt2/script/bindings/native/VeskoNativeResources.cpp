#include "rt2/core/FileUtils.h"
#include "rt2/net/Network.h"
#include "rt2/net/RequestInfo.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/native/VeskoNativeHost.h"
#include "rt2/script/native/ResourceLoader.h"

namespace vesko {

namespace {

// The seven-argument request form (url, method, headers, body, binary, callback, timeout),
// read by position whatever the count, and an eighth, what asked for the resource.
ResourceLoader::ScriptRequest readRequest(JSContextRef context, size_t argc, const JSValueRef argv[])
{
    ResourceLoader::ScriptRequest request;
    request.url = argText(context, argc, argv, 0);
    request.method = ResourceLoader::methodCode(argText(context, argc, argv, 1));
    request.headers = argText(context, argc, argv, 2);
    request.body = ResourceLoader::requestBody(context, argValue(argc, argv, 3));
    request.binary = argBool(context, argc, argv, 4);
    int timeout = argInt(context, argc, argv, 6);
    request.timeout = timeout > 0 ? static_cast<uint32_t>(timeout) : 0;
    if (argc > 7)
        request.initiator = argText(context, argc, argv, 7);
    return request;
}

JSValueRef sendRequest(
    JSContextRef context, size_t argc, const JSValueRef argv[], bool inMemoryGet, ResourceLoader::Mode mode)
{
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 5);
    if (!callback)
        return mode == ResourceLoader::Mode::Sync ? noValue() : resultNumber(context, Network::kNoHandle);
    ResourceLoader::ScriptRequest request = readRequest(context, argc, argv);
    // httpRequest keeps a GET's answer in memory instead of the disk cache.
    if (inMemoryGet && request.method == RequestGet)
        request.method = RequestGetToMemory;
    // A cached GET of this form hands a small body over with its path: the requester need not
    // read the file back.
    request.bodyInMemory = request.method == RequestGet;
    int handle
        = ResourceLoader::send(VeskoNative::host().network(), std::move(request), callback.get(), mode);
    return mode == ResourceLoader::Mode::Sync ? noValue() : resultNumber(context, handle);
}

} // namespace

JSValueRef VeskoNative::loadArchive(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Only the game's own files: an archive elsewhere on the disk would open all of it to reads.
    const std::string path = argText(context, argc, argv, 0);
    FileUtils& files = FileUtils::getInstance();
    return resultBool(context, files.isScriptPathAllowed(path) && files.addPackage(path));
}

JSValueRef VeskoNative::loadResource(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    if (argc == 7 || argc == 8)
        return sendRequest(context, argc, argv, false, ResourceLoader::Mode::Async);
    if (argc != 2 && argc != 3)
        return noValue();
    // The short form: a cached GET to a file (url, callback, and what asked for it).
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 1);
    if (!callback)
        return noValue();
    ResourceLoader::ScriptRequest request;
    request.url = argText(context, argc, argv, 0);
    if (argc == 3)
        request.initiator = argText(context, argc, argv, 2);
    ResourceLoader::send(host().network(), std::move(request), callback.get(), ResourceLoader::Mode::Async);
    return noValue();
}

JSValueRef VeskoNative::loadResourceSync(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    return sendRequest(context, argc, argv, false, ResourceLoader::Mode::Sync);
}

JSValueRef VeskoNative::httpRequest(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    return sendRequest(context, argc, argv, true, ResourceLoader::Mode::Async);
}

JSValueRef VeskoNative::abortNetworkTask(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    int id = argInt(context, argc, argv, 0);
    Network* network = host().network();
    if (id >= 0 && network)
        network->abortTask(id);
    return noValue();
}

JSValueRef VeskoNative::readResource(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 1);
    if (!callback)
        return noValue();
    std::string path = argText(context, argc, argv, 0);
    int mode = argInt(context, argc, argv, 2);
    bool async = argBool(context, argc, argv, 3);
    ResourceLoader::readResource(host().network(), path, callback.get(), mode,
        async ? ResourceLoader::Mode::Async : ResourceLoader::Mode::Sync);
    return noValue();
}

} // namespace vesko
