#pragma once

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
// manager, temporary files in the system's temporary folder named by their disk path).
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
};

} // namespace vesko
