#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/images/Color.h"

namespace platform {
class Label;
class View;
} // namespace platform

class FPSLog;

// The optional on-screen overlay with the frame rates, the draw calls of the last presented
// frame and a panel of recent log lines: two labels and the log panel's label in the game's
// container view. It also reports the game's first presented frame to the host, once per
// process, whether or not a board is shown. At most one board exists. Main thread only.
class FPSBoardIos {
public:
    // What the board needs from the native context each frame.
    struct FrameInfo {
        int updateFps { 0 }; // the update counter's whole-number rate
        int presentedFps { 0 }; // the presented-frame counter's whole-number rate
        bool debugMode { false };
        double frameTime { 0 }; // seconds
    };

    // What the board needs from the runtime above it; the runtime installs these.
    struct HostHooks {
        // The ExternalInterface's host call with a reserved name and a value text. Without it
        // the first-frame report is only latched.
        std::function<void(const std::string& name, const std::string& value)> callNative;
        // A runtime option's text, or nullopt when the option is not set.
        std::function<std::optional<std::string>(std::string_view key)> option;
    };
    static void setHostHooks(HostHooks hooks);

    // With the flag set, makes a new board on `superView` the one board (an earlier board's
    // views are removed); with it clear, leaves any existing board alone.
    static void initWithEnabled(bool enabled, const std::shared_ptr<platform::View>& superView);
    // Once per frame from the frame function.
    static void update(const FrameInfo& frame);
    // Removes the board's labels from their superview and drops the board.
    static void destroy();
    // The native renderer started: both labels turn translucent green.
    static void onNativeRenderInitialized();
    // Adds a line to the log panel when a board exists.
    static void sendFpsLog(const std::string& text, int type);
    // The one board, or null.
    static FPSBoardIos* current();

    // Test isolation: forgets that the first-frame report was sent in this process.
    static void resetGameStartedReportForTesting();

    explicit FPSBoardIos(const std::shared_ptr<platform::View>& superView);
    ~FPSBoardIos();
    FPSBoardIos(const FPSBoardIos&) = delete;
    FPSBoardIos& operator=(const FPSBoardIos&) = delete;

    // Rewrites the rates label; nothing when the three values are unchanged. A negative native
    // rate (outside debug mode) leaves the update rate out.
    void updateFPS(int nativeFps, int jsFps, int drawCalls);
    // Sets the background of both labels.
    void setBackgroundColor(const platform::Color& color);

    const std::shared_ptr<platform::Label>& fpsLabel() const { return m_fpsLabel; }
    const std::shared_ptr<platform::Label>& versionLabel() const { return m_versionLabel; }
    FPSLog& log() { return *m_fpsLog; }
    float textSize() const { return m_textSize; }

private:
    void removeLabels();

    std::unique_ptr<FPSLog> m_fpsLog;
    std::shared_ptr<platform::Label> m_versionLabel;
    std::shared_ptr<platform::Label> m_fpsLabel;
    std::weak_ptr<platform::View> m_superView;
    int m_nativeFPS { 0 };
    int m_jsFPS { 0 };
    int m_drawcall { 0 };
    float m_textSize { 12 };
};

// Appends "\n" to the text and adds it to the board's log panel (type 1 warning, 2 error).
void fpsBoard_sendLog(const char* text, int type);
void fpsBoard_onNativeRenderInitialized();
