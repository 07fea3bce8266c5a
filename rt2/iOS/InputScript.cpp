/*
 * Plays a parsed input script into the platform's entry points, one advance() call per frame.
 * Events run in file order from m_next; touches go to a window, while taps and swipes leave
 * Gesture step queues that advance one step per later call. Waits are polled on each call until
 * met or timed out, and script checks run through evaluateWith, which holds the player's GL scope
 * around the page's engine. Failures of checks go to both m_failures and m_checkFailures; other
 * failures only count.
 */
#include "rt2/iOS/InputScript.h"

#include <JavaScriptCore/JavaScript.h>
#include <algorithm>
#include <functional>

#include "platform/foundation/AppState.h"
#include "platform/media/AudioSession.h"
#include "platform/motion/MotionHardware.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Keyboard.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/script/ScriptEngine.h"

namespace vesko::input {

namespace {

const char* typeName(EventType type)
{
    switch (type) {
    case EventType::Touch:
        return "touch";
    case EventType::Tap:
        return "tap";
    case EventType::Swipe:
        return "swipe";
    case EventType::Text:
        return "text";
    case EventType::Key:
        return "key";
    case EventType::Motion:
        return "motion";
    case EventType::Attitude:
        return "attitude";
    case EventType::Compass:
        return "compass";
    case EventType::Background:
        return "background";
    case EventType::Foreground:
        return "foreground";
    case EventType::Interruption:
        return "interruption";
    case EventType::Rotate:
        return "rotate";
    case EventType::Screenshot:
        return "screenshot";
    case EventType::Eval:
        return "eval";
    case EventType::Wait:
        return "wait";
    case EventType::Evaluate:
        return "evaluate";
    case EventType::Compare:
        return "compare";
    }
    return "event";
}

} // namespace

namespace {

// Runs `code` in the page's engine and hands its completion value to `text`, which turns it into
// the text returned; none when there is no page or the code threw.
std::optional<std::string> evaluateWith(const std::string& code, std::string_view sourceURL,
    const std::function<std::optional<std::string>(JSContextRef, JSValueRef)>& text)
{
    // Each link may be missing: no player, no native context or no engine all give nullopt before
    // anything is evaluated.
    std::shared_ptr<VeskoNativePlayer_ios> owner = VeskoNativePlayer_ios::existingInstance();
    iOSNativeContext* native = owner ? owner->getContext() : nullptr;
    ScriptEngine* engine = native ? native->scriptEngine() : nullptr;
    if (!engine || !engine->context())
        return std::nullopt;
    // The script may make any of the runtime's GL contexts current.
    VeskoNativePlayer_ios::EAGLScope scope(*owner);
    ScriptValue value = engine->evaluate(code, sourceURL);
    // Only a Raw result carries a JS value to hand to `text`; any other kind of result is returned
    // as no result.
    if (value.type() != ScriptValue::Raw)
        return std::nullopt;
    return text(engine->context(), value.payload.raw);
}

std::string adoptUtf8(JSStringRef string)
{
    // Sized for the longest UTF-8 form, then trimmed: the call returns the bytes written including
    // the terminating NUL, so "abc" gives 4 and the string keeps 3.
    std::string result(JSStringGetMaximumUTF8CStringSize(string), '\0');
    result.resize(JSStringGetUTF8CString(string, result.data(), result.size()) - 1);
    // Takes ownership: both callers pass a string they created and must release.
    JSStringRelease(string);
    return result;
}

} // namespace

std::optional<std::string> evaluate(const std::string& code, std::string_view sourceURL)
{
    return evaluateWith(
        code, sourceURL, [](JSContextRef context, JSValueRef value) -> std::optional<std::string> {
            // No exception slot is passed; a failed conversion shows only as a null string.
            JSStringRef text = JSValueToStringCopy(context, value, nullptr);
            if (!text)
                return std::nullopt;
            return adoptUtf8(text);
        });
}

std::optional<std::string> evaluateToJson(const std::string& code, std::string_view sourceURL)
{
    return evaluateWith(
        code, sourceURL, [](JSContextRef context, JSValueRef value) -> std::optional<std::string> {
            JSValueRef exception = nullptr;
            // Indent 0 gives compact JSON with no line breaks, such as {"a":1}.
            JSStringRef json = JSValueCreateJSONString(context, value, 0, &exception);
            // A value JSON cannot hold (undefined, a function, a cycle) is kept as null.
            if (!json)
                return std::string("null");
            return adoptUtf8(json);
        });
}

Player::Player(InputScript script, Hooks hooks)
    : m_script(std::move(script))
    , m_hooks(std::move(hooks))
{
}

// A frame, when given, decides alone even if a time is also set; an event with neither is due at
// once.
bool Player::due(const InputEvent& event, uint64_t frame, double seconds) const
{
    if (event.frame)
        return frame >= *event.frame;
    if (event.time)
        return seconds >= *event.time;
    return true;
}

void Player::advance(uint64_t frame, double seconds)
{
    // Kept for sendTouch, which stamps every touch sent during this call with it.
    m_now = seconds;
    // Gestures already under way take their next step first: a tap's release comes a frame
    // after its press, whatever else is due now.
    for (Gesture& gesture : m_gestures) {
        // Each gesture takes exactly one step per call; its queue is never empty here, since
        // finished gestures are erased below and new ones always hold at least one step.
        auto [phase, finger] = gesture.steps.front();
        gesture.steps.pop_front();
        sendTouch(phase, { finger });
    }
    // Gestures that play() adds below are not stepped until the next call, so a tap's release
    // comes one frame after its press.
    std::erase_if(m_gestures, [](const Gesture& gesture) { return gesture.steps.empty(); });

    while (m_next < m_script.events.size() && due(m_script.events[m_next], frame, seconds)) {
        // An event with no moment of its own comes after the gestures before it have ended.
        const InputEvent& next = m_script.events[m_next];
        if (!next.frame && !next.time && !m_gestures.empty())
            break;
        // A wait holds the events after it until it is over.
        if (next.type == EventType::Wait && !waitOver(next, seconds))
            break;
        // m_next moves past the event before it plays, so a wait is played (as a no-op) only once
        // waitOver has returned true.
        const InputEvent& event = m_script.events[m_next++];
        if (m_hooks.log)
            m_hooks.log("line " + std::to_string(event.line) + ": " + typeName(event.type), false);
        play(event);
    }
}

bool Player::waitOver(const InputEvent& event, double seconds)
{
    // Set on the first poll of a wait and kept across frames until the wait ends.
    if (m_waitSince < 0)
        m_waitSince = seconds;
    bool met = false;
    if (event.flag) {
        // A condition that throws (what it reads is not there yet) is not met; its error is no
        // error of the page's.
        std::optional<std::string> value = evaluateToJson(
            "(function () { try { return !!(" + event.text + "\n); } catch (e) { return false; } })()",
            "input:" + std::to_string(event.line));
        // The condition runs inside a function whose try/catch turns a throw into false, and `!!`
        // makes its JSON exactly "true" or "false"; the "\n" keeps a trailing // comment in the
        // condition from swallowing the closing parenthesis.
        met = value && *value == "true";
    } else {
        // Without a consoleLine hook the wait is never met and runs to its time-out.
        met = m_hooks.consoleLine && m_hooks.consoleLine(event.text);
    }
    // With values[0] of 5 and a start at 12.0 s, a poll at 16.9 s keeps waiting; at 17.0 s the
    // difference is no longer below 5 and the wait ends as failed.
    if (!met && seconds - m_waitSince < event.values[0])
        return false;
    // Cleared so the next wait starts its own clock.
    m_waitSince = -1;
    if (!met) {
        // The time-out is shown truncated to whole seconds: 2.5 reads as "2".
        const std::string reason = "line " + std::to_string(event.line) + ": waited "
            + std::to_string(static_cast<int>(event.values[0])) + " s for "
            + (event.flag ? "the condition " : "a console line with ") + "\"" + event.text + "\" in vain";
        ++m_failures;
        m_checkFailures.push_back(reason);
        if (m_hooks.log)
            m_hooks.log(reason, true);
    }
    return true;
}

int64_t Player::freeFingerId()
{
    // Gesture fingers take ids far from the ones files give, so the two never meet.
    int64_t id = 1000;
    // The lowest id from 1000 up that no finger holds down: with 1000 and 1001 down, 1002.
    while (std::find(m_fingersDown.begin(), m_fingersDown.end(), id) != m_fingersDown.end())
        ++id;
    return id;
}

void Player::sendTouch(platform::TouchPhase phase, const std::vector<Finger>& fingers)
{
    // The hook's window comes first; the key window is used when the hook is missing or gives
    // null.
    std::shared_ptr<platform::Window> window = m_hooks.window ? m_hooks.window() : nullptr;
    if (!window)
        window = platform::keyWindow();
    // Without a window nothing is sent and m_fingersDown stays as it was; the failure counts but
    // is not a check failure.
    if (!window) {
        if (m_hooks.log)
            m_hooks.log("no window to touch", true);
        ++m_failures;
        return;
    }
    std::vector<platform::TouchInput> inputs;
    for (const Finger& finger : fingers) {
        // The window's origin is the screen's: screen points are window points.
        inputs.push_back({ finger.id, finger.point });
        // Moved touches leave the set of fingers down unchanged; only Ended and Cancelled free an
        // id for freeFingerId.
        if (phase == platform::TouchPhase::Began)
            m_fingersDown.push_back(finger.id);
        else if (phase == platform::TouchPhase::Ended || phase == platform::TouchPhase::Cancelled)
            std::erase(m_fingersDown, finger.id);
    }
    window->sendTouches(phase, inputs, m_now);
}

void Player::play(const InputEvent& event)
{
    // Counts and logs a failure against this event's line, without adding it to m_checkFailures.
    auto failed = [&](const std::string& why) {
        ++m_failures;
        if (m_hooks.log)
            m_hooks.log("line " + std::to_string(event.line) + ": " + why, true);
    };
    switch (event.type) {
    case EventType::Touch:
        sendTouch(event.phase, event.fingers);
        break;
    // The press goes out now; the release waits in a one-step gesture for the next advance() call.
    case EventType::Tap: {
        Finger finger { freeFingerId(), event.from };
        sendTouch(platform::TouchPhase::Began, { finger });
        m_gestures.push_back({ { { platform::TouchPhase::Ended, finger } } });
        break;
    }
    // From (0,0) to (100,0) over 4 frames, the press is followed by moves at x = 25, 50, 75 and
    // 100, then the release at (100,0), one per call.
    case EventType::Swipe: {
        Finger finger { freeFingerId(), event.from };
        sendTouch(platform::TouchPhase::Began, { finger });
        Gesture gesture;
        // With `frames` of 0 or less the loop does not run and the gesture holds only the release,
        // so no division by zero happens.
        for (int step = 1; step <= event.frames; ++step) {
            double t = static_cast<double>(step) / event.frames;
            Finger moved { finger.id,
                { event.from.x + (event.to.x - event.from.x) * t,
                    event.from.y + (event.to.y - event.from.y) * t } };
            gesture.steps.emplace_back(platform::TouchPhase::Moved, moved);
        }
        gesture.steps.emplace_back(platform::TouchPhase::Ended, Finger { finger.id, event.to });
        m_gestures.push_back(std::move(gesture));
        break;
    }
    // Keys reach the page whether an edit box has the focus or not (a game may listen for them
    // on the document); the text goes into the focused box.
    case EventType::Text:
        platform::Keyboard::shared().typeKeys(event.text);
        break;
    case EventType::Key:
        // Any key text other than "return" presses backspace.
        if (event.text == "return")
            platform::Keyboard::shared().pressReturn();
        else
            platform::Keyboard::shared().backspace();
        break;
    case EventType::Motion: {
        platform::MotionHardware& hardware = platform::MotionHardware::shared();
        hardware.setAcceleration({ event.values[0], event.values[1], event.values[2] });
        // Without hasRotation only the acceleration changes, and the rotation rate keeps its last
        // value.
        if (event.hasRotation)
            hardware.setRotationRate({ event.values[3], event.values[4], event.values[5] });
        break;
    }
    case EventType::Attitude:
        platform::MotionHardware::shared().setAttitude({ event.values[0], event.values[1], event.values[2] });
        break;
    case EventType::Compass:
        platform::MotionHardware::shared().setHeading({ event.values[0], event.values[1], event.values[2] });
        break;
    case EventType::Background:
        platform::Application::shared().enterBackground();
        break;
    case EventType::Foreground:
        platform::Application::shared().enterForeground();
        break;
    case EventType::Interruption:
        if (event.flag)
            platform::AudioSession::sharedInstance().beginInterruption();
        else
            platform::AudioSession::sharedInstance().endInterruption();
        break;
    case EventType::Rotate:
        platform::Screen::main().setOrientation(event.flag ? platform::InterfaceOrientation::LandscapeRight
                                                           : platform::InterfaceOrientation::Portrait);
        break;
    case EventType::Screenshot:
        // A missing screenshot hook counts as a failed screenshot.
        if (!m_hooks.screenshot || !m_hooks.screenshot(event.text))
            failed("no screenshot written to " + event.text);
        break;
    case EventType::Eval:
        // Only whether a result came matters here; its text is dropped.
        if (!evaluate(event.text, "input:" + std::to_string(event.line)))
            failed("the script threw or no game runs");
        break;
    case EventType::Wait:
        // Played once waitOver said it is over.
        break;
    case EventType::Evaluate: {
        std::optional<std::string> result = evaluateToJson(event.text, "input:" + std::to_string(event.line));
        // The hook hears every result, nullopt included, before the failure is counted.
        if (m_hooks.evaluated)
            m_hooks.evaluated(event, result);
        if (!result)
            failed("the script threw or no game runs");
        break;
    }
    case EventType::Compare: {
        // The default reason stands when no compare hook is set; a hook that fails may overwrite
        // it with its own.
        std::string reason = "nothing compares frames here";
        if (!m_hooks.compare || !m_hooks.compare(event, reason)) {
            const std::string message = "line " + std::to_string(event.line) + ": " + reason;
            m_checkFailures.push_back(message);
            ++m_failures;
            if (m_hooks.log)
                m_hooks.log(message, true);
        }
        break;
    }
    }
}

} // namespace vesko::input
