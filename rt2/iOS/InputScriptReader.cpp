// Reading event files: every mistake is found before anything is played, and said with its line.

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sys/stat.h>

#include "platform/foundation/Json.h"
#include "rt2/iOS/InputScript.h"

namespace vesko::input {

namespace {

using platform::JsonValue;

// Maps an event's "type" string to its EventType, together with the members that type may carry.
// Every type also accepts "type", "frame" and "time", which are checked separately.
struct TypeInfo {
    const char* name;
    EventType type;
    std::initializer_list<const char*> members;
};

// The member lists serve only to reject unknown keys. Which members are required, and how each is
// checked, is decided per type in readBody.
const TypeInfo kTypes[] = {
    { "touch", EventType::Touch, { "phase", "touches", "id", "x", "y" } },
    { "tap", EventType::Tap, { "x", "y" } },
    { "swipe", EventType::Swipe, { "from", "to", "frames" } },
    { "text", EventType::Text, { "text" } },
    { "key", EventType::Key, { "key" } },
    { "motion", EventType::Motion, { "acceleration", "rotationRate" } },
    { "attitude", EventType::Attitude, { "yaw", "pitch", "roll" } },
    { "compass", EventType::Compass, { "heading", "trueHeading", "accuracy" } },
    { "background", EventType::Background, {} },
    { "foreground", EventType::Foreground, {} },
    { "interruption", EventType::Interruption, { "phase" } },
    { "rotate", EventType::Rotate, { "orientation" } },
    { "screenshot", EventType::Screenshot, { "file" } },
    { "eval", EventType::Eval, { "script" } },
    { "wait", EventType::Wait, { "console", "until", "timeout" } },
    { "evaluate", EventType::Evaluate, { "script" } },
    { "compare", EventType::Compare,
        { "golden", "file", "diff", "threshold", "maxDiffPixels", "maxDiffRatio" } },
};

// Used as the wait timeout when "timeout" is absent; kMaxWaitSeconds is the inclusive upper bound
// on it.
constexpr double kDefaultWaitSeconds = 10;
constexpr double kMaxWaitSeconds = 3600;

// Bounds the "touches" list; the error message at that check spells the limit out as 10, so the
// two must change together.
constexpr size_t kMaxFingers = 10;
// 16 << 20 is 16777216 bytes; a file of exactly this size is still accepted.
constexpr size_t kMaxFileBytes = 16u << 20;
// Inclusive upper bound for a swipe's "frames".
constexpr int kMaxSwipeFrames = 3600;

// Reads one event object; false with the reason.
class EventReader {
public:
    // Holds references only: the JSON object, the event being filled and the error string must
    // outlive the reader. Fields are written in place, so after a failure the event may be partly
    // filled.
    EventReader(const JsonValue& object, InputEvent& event, std::string& error)
        : m_object(object)
        , m_event(event)
        , m_error(error)
    {
    }

    // All keys are checked against the type's members before any value is validated. A misspelt
    // key is therefore reported as unknown, not as a missing required member.
    bool read()
    {
        if (!m_object.isObject())
            return fail("an event is a JSON object");
        const JsonValue& type = m_object["type"];
        if (!type.isString())
            return fail("an event needs a \"type\" (touch, tap, swipe, text, key, motion, attitude, compass, "
                        "background, foreground, interruption, rotate, screenshot, eval, wait, evaluate or "
                        "compare)");
        const TypeInfo* info = nullptr;
        // The loop does not break. The names in kTypes are distinct, so at most one candidate
        // matches.
        for (const TypeInfo& candidate : kTypes) {
            if (type.asString() == candidate.name)
                info = &candidate;
        }
        if (!info)
            return fail("unknown event type \"" + type.asString() + "\"");
        m_event.type = info->type;
        // For example, {"type": "tap", "x": 1, "y": 2, "z": 3} fails with "tap has no member
        // \"z\"".
        for (const auto& [key, value] : m_object.members()) {
            bool known = key == "type" || key == "frame" || key == "time";
            for (const char* member : info->members)
                known = known || key == member;
            if (!known)
                return fail(std::string(info->name) + " has no member \"" + key + "\"");
        }
        // The && short-circuits, so the body is not read when "frame" or "time" is invalid.
        return readWhen() && readBody();
    }

private:
    // Returns false so that every check can end with `return fail(...)`.
    bool fail(std::string reason)
    {
        m_error = std::move(reason);
        return false;
    }

    // Both members are optional; when neither is present, event.frame and event.time keep whatever
    // values InputEvent starts with. "frame" must be a non-negative integer, and "time" a finite,
    // non-negative number.
    bool readWhen()
    {
        const JsonValue* frame = m_object.find("frame");
        const JsonValue* time = m_object.find("time");
        if (frame && time)
            return fail("an event has a \"frame\" or a \"time\", not both");
        if (frame) {
            if (!frame->isInt() || frame->asInt() < 0)
                return fail("\"frame\" is a frame number, 0 or more");
            m_event.frame = static_cast<uint64_t>(frame->asInt());
        }
        if (time) {
            if (!time->isNumber() || !std::isfinite(time->asDouble()) || time->asDouble() < 0)
                return fail("\"time\" is a number of seconds, 0 or more");
            m_event.time = time->asDouble();
        }
        return true;
    }

    // The object is a parameter so finger can read x and y from the nested touch objects. An
    // absent optional key leaves `out` untouched, which is why callers preset defaults before
    // calling (-1 for trueHeading, 10 seconds for a wait).
    bool number(const JsonValue& object, const char* key, double& out, bool required = true)
    {
        const JsonValue* value = object.find(key);
        if (!value) {
            if (required)
                return fail(std::string("missing \"") + key + "\"");
            return true;
        }
        if (!value->isNumber() || !std::isfinite(value->asDouble()))
            return fail(std::string("\"") + key + "\" is a finite number");
        out = value->asDouble();
        return true;
    }

    // Always required; the value must be a two-element array of finite numbers.
    bool point(const char* key, platform::Point& out)
    {
        const JsonValue& value = m_object[key];
        if (!value.isArray() || value.size() != 2 || !value[0].isNumber() || !value[1].isNumber()
            || !std::isfinite(value[0].asDouble()) || !std::isfinite(value[1].asDouble()))
            return fail(std::string("\"") + key + "\" is a point [x, y] in screen points");
        out = { value[0].asDouble(), value[1].asDouble() };
        return true;
    }

    // Fills out[0..2]. If a later element fails, the earlier elements have already been written.
    bool triple(const char* key, double* out, bool required)
    {
        const JsonValue* value = m_object.find(key);
        if (!value)
            return required ? fail(std::string("missing \"") + key + "\"") : true;
        if (!value->isArray() || value->size() != 3)
            return fail(std::string("\"") + key + "\" is [x, y, z]");
        for (size_t i = 0; i < 3; ++i) {
            if (!(*value)[i].isNumber() || !std::isfinite((*value)[i].asDouble()))
                return fail(std::string("\"") + key + "\" is [x, y, z] of finite numbers");
            out[i] = (*value)[i].asDouble();
        }
        return true;
    }

    // Every call overwrites m_event.text. A caller that reads several texts, as compare does, must
    // copy each one out before reading the next.
    bool text(const char* key, bool allowEmpty)
    {
        const JsonValue& value = m_object[key];
        if (!value.isString() || (!allowEmpty && value.asString().empty()))
            return fail(std::string("\"") + key + "\" is a" + (allowEmpty ? "" : " non-empty") + " text");
        m_event.text = value.asString();
        return true;
    }

    // Sets index to the position of the matching option in the list. A non-string value never
    // matches. The error lists every option, e.g. "\"key\" is one of return, backspace".
    bool choice(const char* key, std::initializer_list<const char*> options, int& index)
    {
        const JsonValue& value = m_object[key];
        int i = 0;
        std::string list;
        for (const char* option : options) {
            if (value.isString() && value.asString() == option) {
                index = i;
                return true;
            }
            list += (i ? ", " : "") + std::string(option);
            ++i;
        }
        return fail(std::string("\"") + key + "\" is one of " + list);
    }

    // Reads one finger from either the event object itself or an item of "touches". The id must be
    // a non-negative integer, and x and y are required. An id already among this event's fingers
    // is rejected, after x and y have been read.
    bool finger(const JsonValue& object)
    {
        if (!object.isObject())
            return fail("a touch is {\"id\": n, \"x\": x, \"y\": y}");
        Finger finger;
        const JsonValue& id = object["id"];
        if (!id.isInt() || id.asInt() < 0)
            return fail("a touch's \"id\" is an integer, 0 or more");
        finger.id = id.asInt();
        if (!number(object, "x", finger.point.x) || !number(object, "y", finger.point.y))
            return false;
        for (const Finger& other : m_event.fingers) {
            if (other.id == finger.id)
                return fail("touch id " + std::to_string(finger.id) + " is given twice");
        }
        m_event.fingers.push_back(finger);
        return true;
    }

    bool readBody()
    {
        switch (m_event.type) {
        case EventType::Touch: {
            int phase = 0;
            // The index into the option list selects from kPhases, so both lists must stay in the
            // same order: down→Began, move→Moved, up→Ended, cancel→Cancelled.
            if (!choice("phase", { "down", "move", "up", "cancel" }, phase))
                return false;
            static constexpr platform::TouchPhase kPhases[] = { platform::TouchPhase::Began,
                platform::TouchPhase::Moved, platform::TouchPhase::Ended, platform::TouchPhase::Cancelled };
            m_event.phase = kPhases[phase];
            // A touch event uses either the list form or the single form with top-level id, x and
            // y; giving both is an error.
            if (const JsonValue* touches = m_object.find("touches")) {
                if (m_object.contains("x") || m_object.contains("y") || m_object.contains("id"))
                    return fail(
                        "a touch event has \"touches\" or one touch's \"id\", \"x\", \"y\", not both");
                if (!touches->isArray() || touches->size() == 0 || touches->size() > kMaxFingers)
                    return fail("\"touches\" is a list of 1 to 10 touches");
                for (const JsonValue& item : touches->items()) {
                    if (!finger(item))
                        return false;
                }
                return true;
            }
            // Single form: the event object is itself the one touch.
            return finger(m_object);
        }
        case EventType::Tap:
            // A tap's point is stored in `from`.
            return number(m_object, "x", m_event.from.x) && number(m_object, "y", m_event.from.y);
        case EventType::Swipe: {
            if (!point("from", m_event.from) || !point("to", m_event.to))
                return false;
            // "frames" is optional; when it is absent, m_event.frames keeps its initial value.
            if (const JsonValue* frames = m_object.find("frames")) {
                if (!frames->isInt() || frames->asInt() < 1 || frames->asInt() > kMaxSwipeFrames)
                    return fail(
                        "\"frames\" is a number of frames from 1 to " + std::to_string(kMaxSwipeFrames));
                m_event.frames = static_cast<int>(frames->asInt());
            }
            return true;
        }
        case EventType::Text:
            return text("text", true);
        case EventType::Key: {
            int key = 0;
            if (!choice("key", { "return", "backspace" }, key))
                return false;
            // The key is passed on as text.
            m_event.text = key == 0 ? "return" : "backspace";
            return true;
        }
        case EventType::Motion:
            if (!triple("acceleration", m_event.values, true))
                return false;
            // Acceleration goes to values[0..2] and the optional rotation rate to values[3..5].
            // hasRotation records whether the rotation rate was given.
            m_event.hasRotation = m_object.contains("rotationRate");
            return triple("rotationRate", m_event.values + 3, false);
        case EventType::Attitude:
            // All three angles are optional, and absent ones keep their initial values.
            return number(m_object, "yaw", m_event.values[0], false)
                && number(m_object, "pitch", m_event.values[1], false)
                && number(m_object, "roll", m_event.values[2], false);
        case EventType::Compass:
            // Preset so that an absent "trueHeading" reads as -1. "heading" itself is required,
            // and the range check below rejects, for example, 360.
            m_event.values[1] = -1;
            if (!number(m_object, "heading", m_event.values[0])
                || !number(m_object, "trueHeading", m_event.values[1], false)
                || !number(m_object, "accuracy", m_event.values[2], false))
                return false;
            if (m_event.values[0] < 0 || m_event.values[0] >= 360)
                return fail("\"heading\" is in degrees, from 0 to below 360");
            return true;
        case EventType::Background:
        case EventType::Foreground:
            return true;
        case EventType::Interruption: {
            int phase = 0;
            if (!choice("phase", { "begin", "end" }, phase))
                return false;
            // flag is true for "begin" and false for "end".
            m_event.flag = phase == 0;
            return true;
        }
        case EventType::Rotate: {
            int orientation = 0;
            if (!choice("orientation", { "portrait", "landscape" }, orientation))
                return false;
            // flag is true for "landscape" and false for "portrait".
            m_event.flag = orientation == 1;
            return true;
        }
        case EventType::Screenshot:
            return text("file", false);
        case EventType::Eval:
        case EventType::Evaluate:
            return text("script", false);
        case EventType::Wait: {
            // Comparing the two presences catches both "both given" and "neither given".
            // Afterwards flag is true for an "until" wait, the text goes to m_event.text, and the
            // timeout goes to values[0].
            const bool console = m_object.contains("console");
            if (console == m_object.contains("until"))
                return fail("a wait has a \"console\" text or an \"until\" condition, one of them");
            m_event.flag = !console;
            m_event.values[0] = kDefaultWaitSeconds;
            if (!text(console ? "console" : "until", false)
                || !number(m_object, "timeout", m_event.values[0], false))
                return false;
            // Accepted range is above 0 up to and including 3600 seconds. number() has already
            // ruled out non-finite values.
            if (!(m_event.values[0] > 0) || m_event.values[0] > kMaxWaitSeconds)
                return fail("\"timeout\" is a number of seconds above 0, at most 3600");
            return true;
        }
        // "file" is read first and copied out, because each later text() call overwrites
        // m_event.text. "golden" is read last, so at the final check m_event.text holds the golden
        // path.
        case EventType::Compare: {
            if (!text("file", false))
                return false;
            m_event.file = m_event.text;
            if (m_object.contains("diff")) {
                if (!text("diff", false))
                    return false;
                m_event.diff = m_event.text;
            } else {
                // Beside the frame: "title.png" gets "title-diff.png".
                std::string stem = m_event.file;
                // The size > 4 test keeps a name that is only ".png" from being stripped to
                // nothing. A name without that suffix keeps it whole, e.g. "shot.jpg" gets
                // "shot.jpg-diff.png".
                if (stem.size() > 4 && stem.ends_with(".png"))
                    stem.resize(stem.size() - 4);
                m_event.diff = stem + "-diff.png";
            }
            // threshold, maxDiffPixels and maxDiffRatio go to values[0], values[1] and values[2].
            // Absent ones keep their initial values and still go through the range checks below.
            if (!text("golden", false) || !number(m_object, "threshold", m_event.values[0], false)
                || !number(m_object, "maxDiffPixels", m_event.values[1], false)
                || !number(m_object, "maxDiffRatio", m_event.values[2], false))
                return false;
            if (m_event.values[0] < 0 || m_event.values[0] > 255)
                return fail("\"threshold\" is the difference a colour channel may have, 0 to 255");
            // Checks for a whole number: 2.5 fails, 3.0 passes.
            if (m_event.values[1] < 0 || m_event.values[1] != std::floor(m_event.values[1]))
                return fail("\"maxDiffPixels\" is a count of pixels, 0 or more");
            if (m_event.values[2] < 0 || m_event.values[2] > 1)
                return fail("\"maxDiffRatio\" is a fraction of the pixels, 0 to 1");
            // Comparing the three pairs ensures the golden, the captured file and the diff are
            // three different paths.
            if (m_event.file == m_event.diff || m_event.file == m_event.text || m_event.diff == m_event.text)
                return fail("\"golden\", \"file\" and \"diff\" name three different files");
            return true;
        }
        }
        // Reached only for an EventType that the switch does not handle.
        return fail("unknown event type");
    }

    const JsonValue& m_object;
    InputEvent& m_event;
    std::string& m_error;
};

// The reason gets a "line N: " prefix. The event is appended only if it was read in full, so the
// script never holds a half-read event.
bool readEvent(const JsonValue& object, int line, InputScript& script, std::string& error)
{
    InputEvent event;
    event.line = line;
    std::string reason;
    if (!EventReader(object, event, reason).read()) {
        error = "line " + std::to_string(line) + ": " + reason;
        return false;
    }
    script.events.push_back(std::move(event));
    return true;
}

// The line of each item of a top-level array: the line its opening brace stands on.
std::vector<int> objectLines(std::string_view text)
{
    // Scans the raw text without parsing it and records a line for each item of the top-level
    // array. Newlines are counted only outside strings, and a backslash skips the next character
    // so that an escaped quote does not end the string.
    std::vector<int> lines;
    int line = 1;
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '\n')
            ++line;
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            // Depth 1 is directly inside the top-level array, so an opening bracket or brace there
            // starts an item; nested brackets below it are not recorded.
            if (depth == 1)
                lines.push_back(line);
            ++depth;
        } else if (c == ']' || c == '}')
            --depth;
        else if (depth == 1 && c != ',' && c != ' ' && c != '\t' && c != '\r')
            lines.push_back(line);
    }
    return lines;
}

} // namespace

// Accepts two forms. If the first non-blank character is '[', the text is one JSON array of
// events. Otherwise each line holds one JSON event, and blank lines and lines starting with '#' or
// "//" are skipped. Parsing stops at the first error, so a script is returned only when every
// event was read.
std::optional<InputScript> parseInputScript(std::string_view text, std::string& error)
{
    InputScript script;
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos && text[start] == '[') {
        std::string reason;
        auto document = JsonValue::parse(text, &reason);
        if (!document) {
            error = "not valid JSON: " + reason;
            return std::nullopt;
        }
        if (!document->isArray()) {
            error = "line 1: an event file is a list of events";
            return std::nullopt;
        }
        std::vector<int> lines = objectLines(text);
        for (size_t i = 0; i < document->size(); ++i) {
            if (!readEvent((*document)[i], i < lines.size() ? lines[i] : 1, script, error))
                return std::nullopt;
        }
        return script;
    }
    int line = 0;
    size_t position = 0;
    while (position <= text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view content = text.substr(position, end - position);
        position = end + 1;
        ++line;
        size_t first = content.find_first_not_of(" \t\r");
        // Comments are recognised only at the start of a line, after blanks; text after an event
        // on the same line goes to the JSON parser.
        if (first == std::string_view::npos || content[first] == '#' || content.substr(first, 2) == "//")
            continue;
        std::string reason;
        auto object = JsonValue::parse(content, &reason);
        if (!object) {
            error = "line " + std::to_string(line) + ": not valid JSON: " + reason;
            return std::nullopt;
        }
        if (!readEvent(*object, line, script, error))
            return std::nullopt;
    }
    return script;
}

std::optional<InputScript> loadInputScript(const std::string& path, std::string& error)
{
    // A file, read to a bound: a device or a pipe may never end (/dev/zero), and no event file
    // of a person's actions comes near the bound.
    struct stat info { };
    // Rejects anything but a regular file before opening it, so a device or a pipe is never read.
    if (::stat(path.c_str(), &info) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + " is not a regular file";
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    // Stops once more than the bound has been read, so at most one chunk beyond the bound is kept.
    // At end of file, read() returns a short final chunk whose gcount() is still appended.
    while (text.size() <= kMaxFileBytes && file.read(chunk, sizeof chunk).gcount() > 0)
        text.append(chunk, static_cast<size_t>(file.gcount()));
    // bad() reports a real read error. The fail state that reaching end of file sets is expected
    // and not an error.
    if (file.bad()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    if (text.size() > kMaxFileBytes) {
        error
            = path + " is larger than an event file may be (" + std::to_string(kMaxFileBytes >> 20) + " MB)";
        return std::nullopt;
    }
    std::string reason;
    auto script = parseInputScript(text, reason);
    if (!script)
        error = path + ": " + reason;
    return script;
}

} // namespace vesko::input
