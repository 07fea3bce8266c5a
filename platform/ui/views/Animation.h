#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

enum class TimingFunction { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };
// What the animation shows outside its active time: Forwards keeps the end value once it has
// finished (when it is not removed on completion); Backwards shows the start value before it
// begins.
enum class FillMode { Removed, Forwards, Backwards, Both };

// The progress (0 .. 1) of a timing curve at a fraction of the duration (0 .. 1). The curves
// are the platform's cubic Béziers; the solution is deterministic.
double applyTiming(TimingFunction function, double fraction);

// An animation of one numeric key path of a layer from one value to another over a duration,
// on the main run loop's clock. Key paths: "transform.rotation" (also ".z"), "transform.scale"
// (also ".x", ".y"), "opacity", "position.x", "position.y", "cornerRadius", "borderWidth".
// A layer copies the animation when it is added, so later changes to this object do not
// reach a running animation.
class BasicAnimation {
public:
    // Called once when the animation stops: finished is true when it ran to its end, false
    // when it was replaced under its key or removed first.
    using StopHandler = std::function<void(const BasicAnimation&, bool finished)>;

    explicit BasicAnimation(std::string keyPath)
        : m_keyPath(std::move(keyPath))
    {
    }

    const std::string& keyPath() const { return m_keyPath; }

    // Without a start value the animation starts from the value shown when it is added (an
    // animation still running under the same key counts); without an end value it ends at
    // start plus `byValue`, else at the layer's own value.
    std::optional<double> fromValue;
    std::optional<double> toValue;
    std::optional<double> byValue;
    double duration { 0.25 };
    TimingFunction timingFunction { TimingFunction::Default };
    FillMode fillMode { FillMode::Removed };
    bool removedOnCompletion { true };
    // Kept for callers; a single run has nothing to accumulate.
    bool cumulative { false };
    StopHandler onStop;

private:
    std::string m_keyPath;
};

} // namespace platform
