/*
 * Keeps at most one frame-rate board in a function-local static and drives it from static entry
 * points: initWithEnabled builds it on the game's container view, update feeds it each frame,
 * destroy drops it, and the C functions at the end forward log lines and the renderer's start.
 * Each board stacks the rates label, the version label and the FPSLog panel down the left edge,
 * sized from the container's height. Host services come only through the HostHooks set with
 * setHostHooks.
 */
#include "rt2/iOS/periphery/FPSBoardIos.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"
#include "rt2/core/periphery/FPSLog.h"
#include "rt2/graphics/gl/GLState.h"

namespace {

// Shown in the version label; the build number appears only when the host sets no framework
// version.
constexpr const char* kRuntimeVersion = "1.1.2";
constexpr const char* kRuntimeBuild = "24082931";
constexpr const char* kGameStartedName = "@veskoGameStarted";
// Fallback for the "fps.logTime" option, which is passed to FPSLog as its log time.
constexpr int kDefaultLogTime = 30;
// Below this update rate (debug builds) the rates turn from white to a warning colour.
constexpr int kSmoothFps = 58;

// Function-local statics are created on first use, so the hooks and the board need no set-up
// order.
FPSBoardIos::HostHooks& hooks()
{
    static FPSBoardIos::HostHooks instance;
    return instance;
}

std::unique_ptr<FPSBoardIos>& theBoard()
{
    static std::unique_ptr<FPSBoardIos> board;
    return board;
}

// The game's first presented frame is reported once per process, across reloads.
std::atomic<bool> s_gameStartedReported { false };

std::optional<std::string> option(std::string_view key)
{
    // Without an option hook every option is absent, so each reader takes its fallback.
    if (!hooks().option)
        return std::nullopt;
    return hooks().option(key);
}

// The leading decimal integer of an option's text, as the option getters read numbers.
int optionInt(std::string_view key, int fallback)
{
    std::optional<std::string> text = option(key);
    if (!text)
        return fallback;
    // strtol stops at the first non-digit and gives 0 when there is no leading number: "45s" reads
    // 45, "abc" reads 0 rather than the fallback; the clamp keeps long values inside int.
    long value = std::strtol(text->c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

std::string versionText()
{
    char buffer[256];
    std::optional<std::string> framework = option("vesko.frameworkVersion");
    // snprintf truncates at 255 characters and always terminates, so a long framework version only
    // shortens the label.
    if (framework)
        std::snprintf(buffer, sizeof buffer, "[%s][%s]", kRuntimeVersion, framework->c_str());
    else
        std::snprintf(buffer, sizeof buffer, "[%s.%s%s]", kRuntimeVersion, kRuntimeBuild, "");
    return buffer;
}

} // namespace

void FPSBoardIos::setHostHooks(HostHooks hooks)
{
    ::hooks() = std::move(hooks);
}

void FPSBoardIos::initWithEnabled(bool enabled, const std::shared_ptr<platform::View>& superView)
{
    // Returning before the reset means a disabled flag or a missing view leaves any existing board
    // in place.
    if (!enabled || !superView)
        return;
    // Resetting first runs the old board's destructor, so its views leave the superview before the
    // new board adds its own.
    theBoard().reset();
    theBoard() = std::make_unique<FPSBoardIos>(superView);
}

FPSBoardIos* FPSBoardIos::current()
{
    return theBoard().get();
}

void FPSBoardIos::resetGameStartedReportForTesting()
{
    s_gameStartedReported = false;
}

FPSBoardIos::FPSBoardIos(const std::shared_ptr<platform::View>& superView)
    : m_superView(superView)
{
    // Tall views get fixed metrics; smaller ones scale the board to thirtieths of the height.
    int height = superView ? static_cast<int>(superView->bounds().height()) : 0;
    float lineHeight = 15;
    float labelWidth = 150;
    // Example: a 300-point-tall view gives unit 10, so line height 10, text size 7.5 and label
    // width 100; anything taller than 449 keeps 15, 12 and 150. A height of 0 (no superview) makes
    // every metric 0.
    if (height <= 449) {
        int unit = height / 30;
        lineHeight = static_cast<float>(unit);
        m_textSize = static_cast<float>(unit) * 0.75f;
        labelWidth = static_cast<float>(unit * 10);
    }
    platform::Font font = platform::Font::system(m_textSize);

    // Two line heights tall for the two-line text; the version label sits below it and the log
    // panel starts at three line heights.
    m_fpsLabel = std::make_shared<platform::Label>(platform::Rect(0, 0, labelWidth, 2 * lineHeight));
    m_fpsLabel->setText("FPS: 0\nDraw: 0");
    m_fpsLabel->setTextColor(platform::Color::white());
    m_fpsLabel->setFont(font);
    m_fpsLabel->setBackgroundColor(platform::Color::red(0.25));
    m_fpsLabel->setNumberOfLines(2);
    if (superView)
        superView->addSubview(m_fpsLabel);

    m_versionLabel
        = std::make_shared<platform::Label>(platform::Rect(0, 2 * lineHeight, labelWidth, lineHeight));
    m_versionLabel->setText(versionText());
    m_versionLabel->setTextColor(platform::Color::white());
    m_versionLabel->setFont(font);
    m_versionLabel->setBackgroundColor(platform::Color::red(0.25));
    m_versionLabel->setNumberOfLines(1);
    if (superView)
        superView->addSubview(m_versionLabel);

    int logTime = optionInt("fps.logTime", kDefaultLogTime);
    m_fpsLog = std::make_unique<FPSLog>(superView, m_textSize, 3 * lineHeight, logTime);
}

FPSBoardIos::~FPSBoardIos()
{
    removeLabels();
}

void FPSBoardIos::removeLabels()
{
    // The log panel goes with the rates, so that a replaced board leaves nothing behind.
    m_fpsLabel->removeFromSuperview();
    m_versionLabel->removeFromSuperview();
    m_fpsLog->removeAllViews();
}

void FPSBoardIos::update(const FrameInfo& frame)
{
    // -1 marks the update rate as unknown outside debug mode; updateFPS then leaves it out and the
    // first-frame report sends "-1".
    int nativeFps = frame.debugMode ? frame.updateFps : -1;
    int presentedFps = frame.presentedFps;
    // exchange runs before the hook test, so the report is latched on the first frame with a
    // presented rate of at least 1, sent at most once per process, and made before the board
    // check, with or without a board.
    if (presentedFps >= 1 && !s_gameStartedReported.exchange(true) && hooks().callNative)
        hooks().callNative(kGameStartedName, std::to_string(nativeFps));

    FPSBoardIos* board = current();
    if (!board)
        return;
    // Draw calls are the GL state's count for the last frame.
    board->updateFPS(nativeFps, presentedFps, static_cast<int>(vesko::GLState::lastFrameDrawCallCount()));
    board->m_fpsLog->update(frame.frameTime);
}

void FPSBoardIos::updateFPS(int nativeFps, int jsFps, int drawCalls)
{
    // The cache starts at zeros, matching the constructor's "FPS: 0\nDraw: 0", so repeated values
    // cost no label update.
    if (nativeFps == m_nativeFPS && jsFps == m_jsFPS && drawCalls == m_drawcall)
        return;
    std::string text = "FPS: ";
    char buffer[64];
    if (nativeFps >= 0) {
        std::snprintf(buffer, sizeof buffer, "%d / ", nativeFps);
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%d\nDraw: %d", jsFps, drawCalls);
    text += buffer;
    m_fpsLabel->setText(std::move(text));

    // Examples in debug mode: 60/55 stays white; 50/40 turns yellow because presented frames trail
    // updates; 50/50 turns orange.
    if (nativeFps >= kSmoothFps)
        m_fpsLabel->setTextColor(platform::Color::white());
    else if (jsFps < nativeFps)
        m_fpsLabel->setTextColor(platform::Color::yellow());
    else
        m_fpsLabel->setTextColor(platform::Color::orange());

    // Stored only after the label is rewritten, for the early return above.
    m_nativeFPS = nativeFps;
    m_jsFPS = jsFps;
    m_drawcall = drawCalls;
}

void FPSBoardIos::setBackgroundColor(const platform::Color& color)
{
    m_fpsLabel->setBackgroundColor(color);
    m_versionLabel->setBackgroundColor(color);
}

void FPSBoardIos::destroy()
{
    // The destructor removes the labels and the log panel's views.
    theBoard().reset();
}

void FPSBoardIos::onNativeRenderInitialized()
{
    // With no board nothing changes; a board made later starts with the red background again.
    if (FPSBoardIos* board = current())
        board->setBackgroundColor(platform::Color::green(0.25));
}

void FPSBoardIos::sendFpsLog(const std::string& text, int type)
{
    if (FPSBoardIos* board = current())
        board->m_fpsLog->sendLog(text, type);
}

void fpsBoard_sendLog(const char* text, int type)
{
    // A null text is dropped; any other line gets "\n" before it reaches the panel.
    if (!text)
        return;
    FPSBoardIos::sendFpsLog(std::string(text) + "\n", type);
}

void fpsBoard_onNativeRenderInitialized()
{
    FPSBoardIos::onNativeRenderInitialized();
}
