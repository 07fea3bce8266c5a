#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/layout/Geometry.h"
#include "platform/ui/views/Touch.h"
#include "platform/ui/views/Window.h"

// Scripted input: what a person does to a running game (touches, typing, the device's sensors,
// leaving and coming back, a call that interrupts the sound, turning the device), read from an
// event file and played into the platform's own entry points at given frames or times, so that
// the game hears it exactly as it hears a device. The runner replays files with `--input`; tests
// build the same events in code. Main thread only.
namespace vesko::input {

enum class EventType {
    Touch,
    Tap,
    Swipe,
    Text,
    Key,
    Motion,
    Attitude,
    Compass,
    Background,
    Foreground,
    Interruption,
    Rotate,
    Screenshot,
    Eval,
    // Checks a test makes: a wait for a console line or a script condition, a script whose
    // result is kept, a screenshot compared with a golden image.
    Wait,
    Evaluate,
    Compare,
};

struct Finger {
    int64_t id { 0 };
    platform::Point point; // screen points
};

// One event of the file. It is due at a frame of the running page or at a time in seconds since
// the page started running; events are played in file order, each once the one before it has
// been played and its own moment has come. One with neither also waits for the gestures before it
// (a tap's release, a swipe's moves) to end.
struct InputEvent {
    EventType type { EventType::Eval };
    std::optional<uint64_t> frame;
    std::optional<double> time;
    int line { 0 }; // where it stands in its file (1-based)

    // touch: the phase and its fingers.
    platform::TouchPhase phase { platform::TouchPhase::Began };
    std::vector<Finger> fingers;
    // tap (at `from`), swipe (from `from` to `to` over `frames` frames).
    platform::Point from;
    platform::Point to;
    int frames { 10 };
    // text: the typed text; key: "return" or "backspace"; screenshot: the file; eval: the code.
    std::string text;
    // motion: acceleration in g and rotation rate in rad/s; attitude: yaw, pitch, roll in
    // radians; compass: magnetic heading, true heading (below 0: unknown), accuracy.
    double values[6] {};
    bool hasRotation { false };
    // interruption: begin (true) or end; rotate: landscape (true) or portrait; wait: a script
    // condition (true) or a console line.
    bool flag { false };
    // wait: the console text or the condition in `text`, the time-out in seconds in values[0].
    // evaluate: the script in `text`. compare: the golden image in `text`, where the frame goes
    // in `file`, the difference image in `diff`; the per-channel difference a pixel may have in
    // values[0], how many pixels may differ in values[1], as a fraction of all in values[2].
    std::string file;
    std::string diff;
};

struct InputScript {
    std::vector<InputEvent> events;
};

// Reads an event file's text: a JSON array of event objects, or one object per line (blank
// lines and lines starting with '#' or "//" are skipped). Nothing is played from a file with a
// mistake: nullopt, with "line N: reason" in `error`.
std::optional<InputScript> parseInputScript(std::string_view text, std::string& error);
std::optional<InputScript> loadInputScript(const std::string& path, std::string& error);

// Evaluates `code` in the running game's script context (inside the player's GL scope, as every
// call from the platform into the runtime) and gives the result's string conversion; nullopt
// without a running game or when the code threw (the engine reports the error as any other).
std::optional<std::string> evaluate(const std::string& code, std::string_view sourceURL = "input");

// Evaluates `code` as evaluate() does and gives its result as JSON text ("null" for a value JSON
// cannot hold, such as undefined or a function); nullopt without a running game or when the
// code threw.
std::optional<std::string> evaluateToJson(const std::string& code, std::string_view sourceURL = "input");

// Plays a script into a window. Call advance() once per frame with the frame number and the
// time of the running page; it plays every event that is due, then stops at the first that is
// not. Gestures that span frames (a tap's release, a swipe's moves) go on at the next calls.
class Player {
public:
    struct Hooks {
        // The window touches go to (the key window when not given or null).
        std::function<std::shared_ptr<platform::Window>()> window;
        // Writes the last presented frame to a file; false when it could not.
        std::function<bool(const std::string& path)> screenshot;
        // Hears of each event played ("line 3: tap"), and of failures of one (a screenshot not
        // written, a script line that threw).
        std::function<void(const std::string& message, bool failed)> log;
        // Whether a console line of the page holding `text` came since the line the last such
        // wait matched (wait events).
        std::function<bool(const std::string& text)> consoleLine;
        // Compares the last presented frame with the event's golden image; false with the reason
        // when it could not or the two differ past the event's thresholds.
        std::function<bool(const InputEvent& event, std::string& reason)> compare;
        // Hears of each evaluate event's result as JSON text; nullopt when the script threw.
        std::function<void(const InputEvent& event, const std::optional<std::string>& result)> evaluated;
    };

    Player(InputScript script, Hooks hooks);

    void advance(uint64_t frame, double seconds);
    // Every event played and every gesture ended.
    bool finished() const { return m_next >= m_script.events.size() && m_gestures.empty(); }
    size_t played() const { return m_next; }
    size_t total() const { return m_script.events.size(); }
    // Events that failed when played (a screenshot not written, a script line that threw).
    int failures() const { return m_failures; }
    // The checks among them that failed (a wait that timed out, a comparison), with their line
    // and reason.
    const std::vector<std::string>& checkFailures() const { return m_checkFailures; }

private:
    // A touch sequence still going: the steps left, one a frame.
    struct Gesture {
        std::deque<std::pair<platform::TouchPhase, Finger>> steps;
    };

    bool due(const InputEvent& event, uint64_t frame, double seconds) const;
    void play(const InputEvent& event);
    // Whether the wait at m_next is over (met, or failed on its time-out).
    bool waitOver(const InputEvent& event, double seconds);
    void sendTouch(platform::TouchPhase phase, const std::vector<Finger>& fingers);
    int64_t freeFingerId();

    InputScript m_script;
    Hooks m_hooks;
    size_t m_next { 0 };
    std::vector<Gesture> m_gestures;
    std::vector<int64_t> m_fingersDown;
    double m_now { 0 };
    int m_failures { 0 };
    std::vector<std::string> m_checkFailures;
    // When the wait being played began (seconds of the running page); negative: none waits.
    double m_waitSince { -1 };
};

} // namespace vesko::input
