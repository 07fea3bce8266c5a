/*
 * Implements the layer's geometry, its appearance setters and its key-path animations. Geometry
 * setters drop values that are not finite and log them; bounds and frame changes report the old
 * size to the backing view. Each animation is appended to `m_animations` with its own serial and a
 * one-shot main run loop timer that marks it finished when it ends. `presentationValue` searches
 * from the newest entry for its key path and interpolates, falling back to the model value.
 * Removing an animation cancels its timer and posts its stop handler.
 */
#include "platform/ui/views/Layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/UiLog.h"
#include "platform/ui/images/Image.h"
#include "platform/ui/views/View.h"

namespace platform {

namespace {

bool finite(Point p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool finite(const Rect& r)
{
    return finite(r.origin) && std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

// The angle of the first column (a, b). For a rotation by θ with no skew, a = cos θ and b = sin θ,
// so atan2 gives θ back.
double rotationOf(const AffineTransform& t)
{
    return std::atan2(t.b, t.a);
}

// Marks key paths the layer does not animate; `addAnimation` refuses any key path whose model
// value is NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

Layer::~Layer()
{
    // The timer callbacks hold only weak pointers, but cancelling keeps finished timers from
    // staying queued.
    for (auto& [serial, running] : m_animations)
        RunLoop::main().cancelTimer(running.timer);
}

void Layer::setBounds(const Rect& bounds)
{
    if (!finite(bounds)) {
        uiLog("refused layer bounds that are not finite");
        return;
    }
    Size oldSize = m_bounds.size;
    m_bounds = bounds;
    geometryChanged(oldSize);
}

void Layer::setPosition(Point position)
{
    if (!finite(position)) {
        uiLog("refused a layer position that is not finite");
        return;
    }
    m_position = position;
}

void Layer::setAnchorPoint(Point anchor)
{
    if (!finite(anchor)) {
        uiLog("refused a layer anchor point that is not finite");
        return;
    }
    // The frame stays where it is only when the position moves with the anchor; like the
    // platform, the layer leaves that to the caller.
    m_anchorPoint = anchor;
}

void Layer::setTransform(const AffineTransform& transform)
{
    if (!transform.isFinite()) {
        uiLog("refused a layer transform that is not finite");
        return;
    }
    m_transform = transform;
}

Point Layer::anchorInBounds() const
{
    // Example: bounds (0, 0, 100, 50) with anchor (0.5, 0.5) give (50, 25).
    return { m_bounds.origin.x + m_anchorPoint.x * m_bounds.size.width,
        m_bounds.origin.y + m_anchorPoint.y * m_bounds.size.height };
}

Rect Layer::frame() const
{
    Point anchor = anchorInBounds();
    // The bounds shifted so that the anchor sits at the origin. The transform therefore turns the
    // bounds about the anchor, and the position then places them. Example: a 100×50 layer with its
    // anchor at the centre, at position (200, 100) and with no transform, has the frame (150, 75,
    // 100, 50).
    Rect local { m_bounds.origin.x - anchor.x, m_bounds.origin.y - anchor.y, m_bounds.size.width,
        m_bounds.size.height };
    Rect moved = m_transform.apply(local);
    return { moved.origin.x + m_position.x, moved.origin.y + m_position.y, moved.size.width,
        moved.size.height };
}

void Layer::setFrame(const Rect& frame)
{
    if (!finite(frame)) {
        uiLog("refused a layer frame that is not finite");
        return;
    }
    Size oldSize = m_bounds.size;
    if (m_transform.isIdentity()) {
        m_bounds.size = frame.size;
        // The bounds origin is left as it is; only the size and the position follow the frame.
        m_position = { frame.origin.x + m_anchorPoint.x * frame.size.width,
            frame.origin.y + m_anchorPoint.y * frame.size.height };
    } else {
        // A transformed layer keeps its bounds; the frame's centre places it.
        Rect current = this->frame();
        // Only the position moves, by the distance between the frame's centres. The layer's actual
        // frame then keeps the size its transform gives, whatever size was asked for.
        m_position.x += frame.origin.x + frame.size.width / 2 - (current.origin.x + current.size.width / 2);
        m_position.y += frame.origin.y + frame.size.height / 2 - (current.origin.y + current.size.height / 2);
    }
    geometryChanged(oldSize);
}

Point Layer::toSuperlayer(Point point) const
{
    Point anchor = anchorInBounds();
    Point local { point.x - anchor.x, point.y - anchor.y };
    if (!m_transform.isIdentity())
        local = m_transform.apply(local);
    return { local.x + m_position.x, local.y + m_position.y };
}

std::optional<Point> Layer::fromSuperlayer(Point point) const
{
    Point local { point.x - m_position.x, point.y - m_position.y };
    if (!m_transform.isIdentity()) {
        auto inverse = m_transform.inverted();
        if (!inverse)
            return std::nullopt;
        local = inverse->apply(local);
    }
    Point anchor = anchorInBounds();
    return Point { local.x + anchor.x, local.y + anchor.y };
}

std::string Layer::contentsName() const
{
    return m_contents ? m_contents->sourceName() : std::string();
}

void Layer::setCornerRadius(double radius)
{
    // A radius that is not finite is ignored without a log line; negative radii are kept.
    if (std::isfinite(radius))
        m_cornerRadius = radius;
}

void Layer::setBorderWidth(double width)
{
    if (std::isfinite(width))
        m_borderWidth = std::max(width, 0.0);
}

void Layer::setOpacity(double opacity)
{
    // Infinities clamp to 0 or 1; only NaN is ignored.
    if (!std::isnan(opacity))
        m_opacity = std::clamp(opacity, 0.0, 1.0);
}

void Layer::geometryChanged(Size oldSize)
{
    if (m_view)
        m_view->layerGeometryChanged(oldSize);
}

double Layer::modelValue(std::string_view keyPath) const
{
    const AffineTransform& t = m_transform;
    if (keyPath == "transform.rotation" || keyPath == "transform.rotation.z")
        return rotationOf(t);
    if (keyPath == "transform.scale" || keyPath == "transform.scale.x")
        return std::hypot(t.a, t.b);
    if (keyPath == "transform.scale.y")
        return std::hypot(t.c, t.d);
    if (keyPath == "opacity")
        return m_opacity;
    if (keyPath == "position.x")
        return m_position.x;
    if (keyPath == "position.y")
        return m_position.y;
    if (keyPath == "cornerRadius")
        return m_cornerRadius;
    if (keyPath == "borderWidth")
        return m_borderWidth;
    return kNaN;
}

std::optional<double> Layer::animatedValue(const Running& running, double now) const
{
    const BasicAnimation& animation = running.animation;
    double elapsed = now - running.begin;
    // Once it has ended, an animation keeps showing its end value only if it fills forwards and
    // stays on the layer. Otherwise it yields null, so an older animation or the model value
    // shows.
    if (running.finished || elapsed >= animation.duration) {
        bool fills = animation.fillMode == FillMode::Forwards || animation.fillMode == FillMode::Both;
        if (fills && !animation.removedOnCompletion)
            return running.to;
        return std::nullopt;
    }
    // Example: from 0 to 10 over 0.5 s, 0.25 s in, with a linear timing, gives 5.
    double progress = applyTiming(animation.timingFunction, elapsed / animation.duration);
    return running.from + (running.to - running.from) * progress;
}

double Layer::presentationValue(std::string_view keyPath) const
{
    double now = RunLoop::main().now();
    // The last animation added for a key path is the one shown.
    for (auto it = m_animations.rbegin(); it != m_animations.rend(); ++it) {
        const Running& running = it->second;
        // "transform.rotation" and "transform.rotation.z" match each other in both directions.
        if (running.animation.keyPath() != keyPath
            && !(keyPath == "transform.rotation.z" && running.animation.keyPath() == "transform.rotation")
            && !(keyPath == "transform.rotation" && running.animation.keyPath() == "transform.rotation.z"))
            continue;
        if (auto value = animatedValue(running, now))
            return *value;
    }
    return modelValue(keyPath);
}

void Layer::addAnimation(const BasicAnimation& animation, std::string key)
{
    // The model value serves three purposes: it tests whether the key path is known, it is the end
    // value when neither `toValue` nor `byValue` is given, and it is the fallback start value.
    double model = modelValue(animation.keyPath());
    if (std::isnan(model)) {
        uiLog("refused an animation of the unknown key path \"%s\"", animation.keyPath().c_str());
        return;
    }
    Running running { animation, {}, RunLoop::main().now(), 0, 0, 0, false };
    BasicAnimation& copy = running.animation;
    // Zero, negative, NaN and infinite durations all become 0.25.
    if (!(copy.duration > 0) || !std::isfinite(copy.duration))
        copy.duration = 0.25; // the platform's default duration
    // The start is what the layer shows right now, before a replaced animation goes.
    running.from = copy.fromValue.value_or(presentationValue(copy.keyPath()));
    if (copy.toValue)
        running.to = *copy.toValue;
    else if (copy.byValue)
        running.to = running.from + *copy.byValue;
    else
        running.to = model;
    if (!std::isfinite(running.from) || !std::isfinite(running.to)) {
        uiLog("refused an animation of \"%s\" with values that are not finite", copy.keyPath().c_str());
        return;
    }

    // Serials only grow, so the search in `animationReachedEnd` can tell entries apart even when
    // keys are reused.
    uint64_t serial = m_nextSerial++;
    if (key.empty())
        key = "animation-" + std::to_string(serial);
    // Any running animation under this key stops with finished false before the new one is added.
    removeAnimation(key);
    running.key = key;
    // The timer does not keep the layer alive. For a layer not owned by a `shared_ptr`, the weak
    // pointer is empty and the callback does nothing.
    std::weak_ptr<Layer> weak = weak_from_this();
    running.timer = RunLoop::main().addTimer(copy.duration, false, [weak, serial] {
        if (auto layer = weak.lock())
            layer->animationReachedEnd(serial);
    });
    // Appended last, so `presentationValue`'s reverse search finds it first.
    m_animations.emplace_back(serial, std::move(running));
}

void Layer::animationReachedEnd(uint64_t serial)
{
    auto it = std::find_if(m_animations.begin(), m_animations.end(),
        [serial](const auto& entry) { return entry.first == serial; });
    if (it == m_animations.end())
        return;
    // Being marked finished makes a later removal skip `onStop`, so the handler runs once.
    it->second.finished = true;
    it->second.timer = 0;
    // Keep what the handler needs: it may add the next animation under the same key.
    BasicAnimation animation = it->second.animation;
    if (animation.removedOnCompletion)
        m_animations.erase(it);
    // Keeps the layer alive in case the handler drops the last owner.
    auto self = shared_from_this();
    if (animation.onStop)
        animation.onStop(animation, true);
}

void Layer::stopRunning(Running running, bool finished)
{
    RunLoop::main().cancelTimer(running.timer);
    // An animation that already reported its end has nothing more to say.
    if (running.finished || !running.animation.onStop)
        return;
    // A `shared_ptr` keeps the moved animation in a copyable lambda. The handler runs later from
    // the run loop, not inside the remove call.
    auto animation = std::make_shared<BasicAnimation>(std::move(running.animation));
    RunLoop::main().post([animation, finished] { animation->onStop(*animation, finished); });
}

void Layer::removeAnimation(std::string_view key)
{
    auto it = std::find_if(m_animations.begin(), m_animations.end(),
        [key](const auto& entry) { return entry.second.key == key; });
    if (it == m_animations.end())
        return;
    Running running = std::move(it->second);
    m_animations.erase(it);
    stopRunning(std::move(running), false);
}

void Layer::removeAllAnimations()
{
    // The list is emptied before any stop is handled, and `clear` leaves the moved-from vector
    // empty.
    auto animations = std::move(m_animations);
    m_animations.clear();
    for (auto& [serial, running] : animations)
        stopRunning(std::move(running), false);
}

const BasicAnimation* Layer::animationForKey(std::string_view key) const
{
    for (const auto& [serial, running] : m_animations) {
        // Keys are unique, because `addAnimation` removes any animation already under the same
        // key.
        if (running.key == key)
            return &running.animation;
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (const auto& [serial, running] : m_animations)
        keys.push_back(running.key);
    return keys;
}

} // namespace platform
