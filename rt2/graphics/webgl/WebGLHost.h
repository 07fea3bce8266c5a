#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rt2/core/RunMode.h"

namespace vesko {

class GLContext;
class ImageCache;
class NativeContext;

// What the WebGL contexts need from the runtime that owns them. The graphics layer sits below
// the native context, so the runtime installs this when it starts; every member may be empty,
// which reads as "none" (no native context, no main GL context, run mode 0, no texture memory
// manager, no temporary files).
struct WebGLHost {
    std::function<NativeContext*()> nativeContext;
    std::function<GLContext*()> mainGLContext;
    std::function<RunMode()> runMode;
    std::function<ImageCache*()> imageCache;
    // A new temporary file path with the extension (".png", ".jpg"): the disk path to write and
    // the path scripts use for it. False when none can be made.
    std::function<bool(std::string_view extension, std::string& diskPath, std::string& scriptPath)>
        makeTempFilePath;

    static void install(WebGLHost host);
    static const WebGLHost& get();

    // The members' values, with the empty defaults.
    static NativeContext* currentNativeContext();
    static GLContext* mainContext();
    static RunMode currentRunMode();
    static ImageCache* currentImageCache();

    // toTempFilePathSync of the canvases: a file for an image of width x height pixels saved at
    // destWidth x destHeight. Sizes beyond a browser's largest canvas are refused with the
    // message browsers give for such a canvas, before anything is allocated; otherwise the
    // host's makeTempFilePath names the file. False when no file is to be written.
    static constexpr int64_t kMaxTempImagePixels = 16777216;
    static bool makeTempImageFile(int width, int height, int destWidth, int destHeight, bool jpeg,
        std::string& diskPath, std::string& scriptPath);
};

} // namespace vesko
