/*
 * Publishes the FileSystem operations to script as the functions of one plain object, set as "fs"
 * on the target. Each wrapper converts its positional arguments with the BindingUtils helpers and
 * calls the FileSystem function of the same name, handing over the callback handle. downloadFile
 * and uploadFile return a number, and toDiskPath returns text at once; every other wrapper returns
 * undefined. Binary writes take their bytes through argBytes, which copies them out of a typed
 * array, ArrayBuffer or number array into a string. addFileSystemBindingHook puts
 * registerFileSystemBinding into the file-system and WebSocket slot.
 */
#include "rt2/script/bindings/storage/FileSystemBinding.h"

#include <iterator>
#include <string>
#include <tuple>

#include "rt2/script/BindingRegistry.h"
#include "rt2/script/TypedArrayViews.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/storage/FileSystem.h"

namespace vesko {

namespace {

// The bytes of a typed array, an ArrayBuffer or a plain array of numbers; anything else is no
// bytes, copied. Callers read the call's other arguments first (see convertThenBorrow).
std::string argBytes(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    // The bytes are copied into a string before returning, so FileSystem works on its own copy. An
    // empty view, or a value that is not bytes, gives an empty string and so a zero-length write.
    return convertThenBorrow<TypedArrayView>(
        context, argValue(argc, argv, i), [] { return std::tuple {}; },
        [](const TypedArrayView& view) {
            return view.empty() ? std::string()
                                : std::string(static_cast<const char*>(view.bytes()), view.byteLength());
        });
}

// Every fs function ignores its function object and `this`, so it still works when called detached
// from fs.
#define VESKO_FS_FUNCTION(name)                                                                              \
    JSValueRef name(                                                                                         \
        JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)

VESKO_FS_FUNCTION(access)
{
    std::string path = argText(context, argc, argv, 0);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 1);
    // Arguments are (path, callback, flag). In every function here that takes a trailing boolean,
    // the callback comes just before it.
    FileSystem::access(path, callback.get(), argBool(context, argc, argv, 2));
    return noValue();
}

VESKO_FS_FUNCTION(appendFileString)
{
    std::string path = argText(context, argc, argv, 0);
    std::string data = argText(context, argc, argv, 1);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
    FileSystem::appendFileString(path, data, callback.get(), argBool(context, argc, argv, 3));
    return noValue();
}

VESKO_FS_FUNCTION(appendFileBin)
{
    std::string path = argText(context, argc, argv, 0);
    // Arguments 2 and 3 are read before the bytes at index 1, the order argBytes requires, since
    // converting an argument can run script.
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
    bool async = argBool(context, argc, argv, 3);
    std::string bytes = argBytes(context, argc, argv, 1);
    // An empty or non-binary argument reaches FileSystem as size 0 with the data of an empty
    // string.
    FileSystem::appendFileBin(
        path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), callback.get(), async);
    return noValue();
}

VESKO_FS_FUNCTION(writeFileString)
{
    std::string path = argText(context, argc, argv, 0);
    std::string data = argText(context, argc, argv, 1);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
    FileSystem::writeFileString(path, data, callback.get(), argBool(context, argc, argv, 3));
    return noValue();
}

VESKO_FS_FUNCTION(writeFileBin)
{
    std::string path = argText(context, argc, argv, 0);
    // Same order as appendFileBin: the bytes argument is converted last.
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
    bool async = argBool(context, argc, argv, 3);
    std::string bytes = argBytes(context, argc, argv, 1);
    FileSystem::writeFileBin(
        path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), callback.get(), async);
    return noValue();
}

VESKO_FS_FUNCTION(readFile)
{
    std::string path = argText(context, argc, argv, 0);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 1);
    // The encoding is passed through as an integer; this binding gives its values no meaning of
    // its own.
    int encoding = argInt(context, argc, argv, 2);
    FileSystem::readFile(path, callback.get(), encoding, argBool(context, argc, argv, 3));
    return noValue();
}

VESKO_FS_FUNCTION(renameFile)
{
    std::string from = argText(context, argc, argv, 0);
    std::string to = argText(context, argc, argv, 1);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
    FileSystem::renameFile(from, to, callback.get(), argBool(context, argc, argv, 3));
    return noValue();
}

VESKO_FS_FUNCTION(saveFile)
{
    std::string tempPath = argText(context, argc, argv, 0);
    std::string filePath = argText(context, argc, argv, 1);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
    FileSystem::saveFile(tempPath, filePath, callback.get(), argBool(context, argc, argv, 3));
    return noValue();
}

VESKO_FS_FUNCTION(statFile)
{
    std::string path = argText(context, argc, argv, 0);
    // Unlike most functions here, the second argument is a boolean and the callback comes third.
    bool recursive = argBool(context, argc, argv, 1);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
    FileSystem::statFile(path, recursive, callback.get(), argBool(context, argc, argv, 3));
    return noValue();
}

VESKO_FS_FUNCTION(unlink)
{
    std::string path = argText(context, argc, argv, 0);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 1);
    FileSystem::unlink(path, callback.get(), argBool(context, argc, argv, 2));
    return noValue();
}

VESKO_FS_FUNCTION(mkdir)
{
    std::string path = argText(context, argc, argv, 0);
    // mkdir and rmdir share statFile's order: path, recursive, callback, then the trailing flag.
    bool recursive = argBool(context, argc, argv, 1);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
    FileSystem::mkdir(path, recursive, callback.get(), argBool(context, argc, argv, 3));
    return noValue();
}

VESKO_FS_FUNCTION(rmdir)
{
    std::string path = argText(context, argc, argv, 0);
    bool recursive = argBool(context, argc, argv, 1);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
    FileSystem::rmdir(path, recursive, callback.get(), argBool(context, argc, argv, 3));
    return noValue();
}

VESKO_FS_FUNCTION(readDir)
{
    std::string path = argText(context, argc, argv, 0);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 1);
    FileSystem::readDir(path, callback.get(), argBool(context, argc, argv, 2));
    return noValue();
}

VESKO_FS_FUNCTION(getSavedFileList)
{
    // The only argument is the callback; there is no trailing flag to pass.
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 0);
    FileSystem::getSavedFileList(callback.get());
    return noValue();
}

VESKO_FS_FUNCTION(removeSavedFile)
{
    std::string path = argText(context, argc, argv, 0);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 1);
    FileSystem::removeSavedFile(path, callback.get());
    return noValue();
}

VESKO_FS_FUNCTION(unzipFile)
{
    std::string zipPath = argText(context, argc, argv, 0);
    std::string target = argText(context, argc, argv, 1);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
    // Neither unzipFile nor removeSavedFile takes a trailing boolean; any extra arguments are
    // ignored.
    FileSystem::unzipFile(zipPath, target, callback.get());
    return noValue();
}

VESKO_FS_FUNCTION(copyFile)
{
    std::string source = argText(context, argc, argv, 0);
    std::string destination = argText(context, argc, argv, 1);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 2);
    FileSystem::copyFile(source, destination, callback.get(), argBool(context, argc, argv, 3));
    return noValue();
}

VESKO_FS_FUNCTION(downloadFile)
{
    std::string url = argText(context, argc, argv, 0);
    std::string filePath = argText(context, argc, argv, 1);
    std::string headers = argText(context, argc, argv, 2);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 3);
    // The FileSystem result is returned to the script as a number. The final argument is always
    // false, whatever the script passes.
    return resultNumber(context, FileSystem::downloadFile(url, filePath, headers, callback.get(), false));
}

VESKO_FS_FUNCTION(downloadSubpack)
{
    std::string url = argText(context, argc, argv, 0);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 1);
    FileSystem::downloadSubpack(url, callback.get());
    return noValue();
}

VESKO_FS_FUNCTION(uploadFile)
{
    std::string url = argText(context, argc, argv, 0);
    std::string filePath = argText(context, argc, argv, 1);
    std::string name = argText(context, argc, argv, 2);
    // Headers and form data are converted to text by argText and are not read as objects.
    std::string headers = argText(context, argc, argv, 3);
    std::string formData = argText(context, argc, argv, 4);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 5);
    // Returns FileSystem::uploadFile's result as a number, like downloadFile.
    return resultNumber(
        context, FileSystem::uploadFile(url, filePath, name, headers, formData, callback.get()));
}

VESKO_FS_FUNCTION(loadFileWithSrc)
{
    std::string source = argText(context, argc, argv, 0);
    ObjectRef<CoreObject> callback = argHandle(context, argc, argv, 1);
    FileSystem::loadFileWithSrc(source, callback.get(), argBool(context, argc, argv, 2));
    return noValue();
}

VESKO_FS_FUNCTION(toDiskPath)
{
    // Answers in the same call with text and takes no callback.
    return resultText(context, FileSystem::toDiskPath(argText(context, argc, argv, 0)));
}

#undef VESKO_FS_FUNCTION

// The table has no terminator: its length comes from std::size where it is installed. Each name is
// the property the script calls.
const NamedFunction kFunctions[] = {
    { "access", access },
    { "appendFileString", appendFileString },
    { "appendFileBin", appendFileBin },
    { "writeFileString", writeFileString },
    { "writeFileBin", writeFileBin },
    { "readFile", readFile },
    { "renameFile", renameFile },
    { "saveFile", saveFile },
    { "statFile", statFile },
    { "unlink", unlink },
    { "mkdir", mkdir },
    { "rmdir", rmdir },
    { "readDir", readDir },
    { "getSavedFileList", getSavedFileList },
    { "removeSavedFile", removeSavedFile },
    { "unzipFile", unzipFile },
    { "copyFile", copyFile },
    { "downloadFile", downloadFile },
    { "downloadSubpack", downloadSubpack },
    { "uploadFile", uploadFile },
    { "loadFileWithSrc", loadFileWithSrc },
    { "toDiskPath", toDiskPath },
};

} // namespace

void registerFileSystemBinding(JSContextRef context, JSObjectRef target)
{
    // A new object is made on each call, so registering twice replaces target.fs instead of adding
    // to it.
    JSObjectRef fs = makePlainObject(context);
    addFunctions(context, fs, kFunctions, std::size(kFunctions));
    setProperty(context, target, "fs", fs);
}

void addFileSystemBindingHook()
{
    BindingRegistry::add(BindingSlot::FileSystemAndWebSocket, "fs",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerFileSystemBinding(context, target);
        });
}

} // namespace vesko
