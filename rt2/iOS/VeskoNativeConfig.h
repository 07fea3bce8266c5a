#pragma once

#include <cstdint>
#include <string>

// The host's settings for the runtime. A config made on its own has every flag off, numbers
// 0 and no preload path; VeskoNativeIOS applies the defaults when it creates its own.
struct VeskoNativeConfig {
    bool showFPS { false };
    int fpsLogTime { 0 };
    bool disableNativeRender { false };
    bool enableGLBatch { false };
    bool clearCache { false };
    // Seconds; passed to the runtime in milliseconds.
    uint64_t loadingTimeout { 0 };
    bool transparentGameView { false };
    std::string preloadPath;
    bool useCutout { false };
};
