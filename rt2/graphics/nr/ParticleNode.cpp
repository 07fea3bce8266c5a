/*
 * Runs particle systems drawn as display nodes. ParticleNodeBase keeps live particles and a pool
 * of retired ones: spawn takes from the pool (or creates) and hands the particle to initParticle,
 * and recycle resets it and returns it to the pool. start registers a per-frame callback that
 * drives update, which emits on an interval accumulator, advances or retires each particle,
 * invalidates the cached drawing, and on running out invokes the owner's "oncomplete".
 * ParticleEmitterNode reads key/value configuration into m_config and derives the emitter
 * position, interval and limits from it; its initParticle randomises each particle and its
 * advanceParticle integrates motion.
 */
#include "rt2/graphics/nr/ParticleNode.h"

#include <algorithm>
#include <cmath>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/script/bindings/nr/NrBindings.h"

namespace vesko::nr {

namespace {

constexpr double kPi = 3.14159265358979323846;
// rnd maps a draw r in 0..kRandomMax onto m-v..m+v: r=0 gives m-v, r=kRandomMax gives m+v, and
// half of it gives about m.
constexpr double kRandomMax = 2147483647.0;

// m plus or minus up to v, one draw of the shared random source.
float rnd(float m, float v)
{
    double r = ParticleRandom::shared().next();
    return static_cast<float>(m + v * (2.0 * r / kRandomMax - 1.0));
}

// The integer part of a configured value, within 0 .. limit (NaN gives 0).
int countFrom(float value, int limit)
{
    // NaN, zero and negatives fail the test and give 0; 3.9 gives 3, 12.7 with limit 10 gives 10,
    // and infinity gives the limit.
    return value > 0 ? static_cast<int>(std::min(value, static_cast<float>(limit))) : 0;
}

} // namespace

ParticleRandom& ParticleRandom::shared()
{
    // One engine, seeded once on first use, serves every particle node.
    static ParticleRandom instance;
    return instance;
}

ParticleRandom::ParticleRandom()
    : m_engine(std::random_device {}())
{
}

// ---- ParticleNodeBase ----

ParticleNodeBase::ParticleNodeBase()
    : DisplayNode(RenderType::Particle)
{
}

ParticleNodeBase::~ParticleNodeBase()
{
    // Unregisters the callback so that its lambda, which captures this, cannot run on a destroyed
    // node.
    NativeRender::removeFrameCallback(this);
}

void ParticleNodeBase::setBitmapData(int dataId)
{
    DisplayList* list = NativeRender::displayList();
    // An id of 0, no display list or an unknown id all leave the node with an empty reference.
    BitmapDataRecord* record = list && dataId != 0 ? list->bitmapData(dataId) : nullptr;
    m_bitmapData = record ? BitmapDataRef(record->handle()) : BitmapDataRef();
}

void ParticleNodeBase::setMaxParticles(float value)
{
    m_maxParticles = countFrom(value, kParticleLimit);
}

void ParticleNodeBase::spawn()
{
    std::unique_ptr<Particle> particle;
    if (!m_pool.empty()) {
        particle = std::move(m_pool.back());
        m_pool.pop_back();
        // Pooled particles are reset before initParticle fills them, so nothing from their
        // previous life carries over.
        particle->reset();
    } else {
        particle = createParticle();
    }
    initParticle(*particle);
    m_live.push_back(std::move(particle));
}

void ParticleNodeBase::recycle(size_t index)
{
    std::unique_ptr<Particle> particle = std::move(m_live[index]);
    // Erasing shifts later particles down one place, so update's loop does not advance i after a
    // recycle.
    m_live.erase(m_live.begin() + static_cast<std::ptrdiff_t>(index));
    particle->reset();
    m_pool.push_back(std::move(particle));
}

void ParticleNodeBase::start()
{
    // Starting twice is ignored, and so is an interval that is zero, negative or NaN.
    if (m_running || !(m_interval > 0))
        return;
    m_running = true;
    NativeRender::addFrameCallback(this, [this](float dt) { update(dt); });
}

void ParticleNodeBase::stop(bool clear)
{
    m_durationLeft = 0;
    if (clear) {
        m_live.clear();
        m_pool.clear();
        // Clearing also drops the pool and empties the mask rectangle.
        setMaskRect({ 0, 0, 0, 0 });
    }
    NativeRender::removeFrameCallback(this);
    m_running = false;
}

void ParticleNodeBase::update(float dt)
{
    if (!m_running || !std::isfinite(dt))
        return;

    // Emission happens only while there is no duration or some of it remains.
    if (!m_hasDuration || m_durationLeft > 0) {
        m_accumulator += dt;
        if (!(m_interval > 0) || !std::isfinite(m_interval)) {
            // Nothing to emit at this rate; nothing is owed later either.
            m_accumulator = 0;
        } else if (m_accumulator > 0) {
            // One spawn per interval the accumulator holds, as long as there is room: counted,
            // not subtracted one interval at a time (a tiny interval would take forever).
            const double steps = std::max(1.0, std::ceil(double(m_accumulator) / m_interval));
            // With a maximum of 10 and 8 live particles, room is 2.
            const double room = std::max(0, m_maxParticles - particleCount());
            const int spawns = static_cast<int>(std::min(steps, room));
            for (int k = 0; k < spawns; ++k)
                spawn();
            // Because steps rounds up, the remainder is never positive. With accumulator 35 and
            // interval 10, steps is 4 and the accumulator becomes -5, owing 5 before the next
            // spawn; steps skipped for lack of room are not owed later.
            m_accumulator = static_cast<float>(std::min(0.0, m_accumulator - steps * m_interval));
        }
        if (m_durationLeft > 0) {
            m_durationLeft -= dt;
            if (m_durationLeft < 0)
                m_durationLeft = 0;
        }
    }

    for (size_t i = 0; i < m_live.size();) {
        Particle& particle = *m_live[i];
        if (particle.age < particle.lifespan) {
            advanceParticle(particle, dt);
            particle.age += dt;
            ++i;
        } else {
            // An expired particle is recycled in place; i stays put because the next one has moved
            // into its slot.
            recycle(i);
        }
    }
    // The particles moved: a cached drawing that holds them is stale.
    invalidate(true);

    // The run ends once no particle is live and the remaining duration is zero within rounding.
    if (m_live.empty() && std::fabs(m_durationLeft) <= 1e-7f) {
        NativeRender::removeFrameCallback(this);
        m_running = false;
        // Last: the script may delete this node (or start it again) from its callback.
        if (NrNode* owner = this->owner()) {
            // The reference keeps the owner alive while the script runs.
            ObjectRef<NrNode> keep(owner);
            keep->invoke("oncomplete");
        }
    }
}

void ParticleNodeBase::measureContentBounds(Rect& r)
{
    // Emitter bounds from the configuration take precedence over measuring particles.
    if (m_emitterBounds.width > 0 && m_emitterBounds.height > 0) {
        r = m_emitterBounds;
        return;
    }
    if (!m_live.empty() && bitmapData()) {
        const int w = countFrom(std::ceil(m_frame.bitmapWidth), 1 << 24);
        const int h = countFrom(std::ceil(m_frame.bitmapHeight), 1 << 24);
        // Integer halves: a 5-pixel-wide frame anchors at x 2.
        const float ax = static_cast<float>(w / 2);
        const float ay = static_cast<float>(h / 2);
        float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const auto& particle : m_live) {
            const float s = particle->scale;
            float cosR = 1, sinR = 0;
            // A rotation whose integer part is a multiple of 360 (including 0.5 or 360.4) is drawn
            // unrotated and skips the trigonometry.
            if (std::fmod(std::trunc(particle->rotation), 360.0f) != 0) {
                const double radians = particle->rotation * kPi / 180;
                cosR = static_cast<float>(std::cos(radians));
                sinR = static_cast<float>(std::sin(radians));
            }
            Matrix m { cosR * s, sinR * s, -sinR * s, cosR * s, 0, 0 };
            // The translation puts the anchor (ax, ay) at the particle's position, so the frame
            // scales and turns about its middle.
            m.tx = particle->x - (ax * m.a + ay * m.c);
            m.ty = particle->y - (ax * m.b + ay * m.d);
            const float xs[2] = { 0, static_cast<float>(w) };
            const float ys[2] = { 0, static_cast<float>(h) };
            for (float cx : xs) {
                for (float cy : ys) {
                    float px, py;
                    // Each of the four frame corners is transformed, and their extremes make the
                    // box.
                    m.apply(cx, cy, px, py);
                    minX = std::fmin(minX, px);
                    minY = std::fmin(minY, py);
                    maxX = std::fmax(maxX, px);
                    maxY = std::fmax(maxY, py);
                }
            }
        }
        r = { minX, minY, maxX - minX, maxY - minY };
        m_lastBounds = r;
        return;
    }
    if (m_lastBounds.width > 0 && m_lastBounds.height > 0) {
        // Reported once more after the last particle is gone, so the area it left is redrawn.
        r = m_lastBounds;
        m_lastBounds = {};
        return;
    }
    r = {};
}

// ---- ParticleEmitterNode ----

void ParticleEmitterNode::setConfig(const float* values, size_t count)
{
    // Values come in key/value pairs; a trailing unpaired value is ignored, and keys that are out
    // of range or NaN are skipped.
    for (size_t i = 0; i + 1 < count; i += 2) {
        const float keyValue = values[i];
        if (!(keyValue >= 0 && keyValue < kConfigKeys))
            continue;
        const int key = static_cast<int>(keyValue);
        float value = values[i + 1];
        if (key == 2) {
            m_durationLeft = value;
            // A duration of -1 means no duration: the emitter keeps emitting until stopped.
            m_hasDuration = std::fabs(value + 1) > 1e-7f;
        } else if (key == 30) {
            // Key 30 is the blend mode: NaN becomes 0, and other values are clamped and truncated
            // to an integer.
            value = value == value ? std::trunc(std::clamp(value, -1e9f, 1e9f)) : 0;
        }
        m_config[static_cast<size_t>(key)] = value;
    }
    m_emitterX = m_config[0];
    m_emitterY = m_config[1];
    // Lifespan over maximum count; for example 1000 / 50 gives one spawn per 20. A maximum of 0
    // yields infinity or NaN, which start or update treat as nothing to emit.
    m_interval = m_config[10] / m_config[3];
    setMaxParticles(m_config[3]);
    // Bounds need positive width and height; otherwise the earlier bounds and mask stay.
    if (m_config[33] > 0 && m_config[34] > 0) {
        m_emitterBounds = { m_config[31], m_config[32], m_config[33], m_config[34] };
        setMaskRect(m_emitterBounds);
    }
    if (m_config[35] > 0) {
        // Key 35 spawns a burst at once, capped by the particle limit and the maximum.
        const int atOnce = countFrom(m_config[35], kParticleLimit);
        while (particleCount() < atOnce && particleCount() < maxParticles())
            spawn();
    }
}

void ParticleEmitterNode::initParticle(Particle& base)
{
    auto& p = static_cast<EmitterParticle&>(base);
    const float lifespan = rnd(m_config[10], m_config[11]);
    p.age = 0;
    p.lifespan = std::max(lifespan, 0.0f);
    // A non-positive lifespan leaves the particle with lifespan 0, and the next update recycles
    // it.
    if (!(lifespan > 0))
        return;

    p.x = rnd(m_emitterX, m_config[4]);
    p.y = rnd(m_emitterY, m_config[5]);
    p.startX = m_emitterX;
    p.startY = m_emitterY;

    const float angle = rnd(m_config[12], m_config[13]);
    const float speed = rnd(m_config[8], m_config[9]);
    p.velocityX = static_cast<float>(std::cos(angle * kPi / 180)) * speed;
    p.velocityY = static_cast<float>(std::sin(angle * kPi / 180)) * speed;

    p.radialAcceleration = rnd(m_config[22], m_config[23]);
    p.tangentialAcceleration = rnd(m_config[24], m_config[25]);

    const float startSize = std::max(rnd(m_config[14], m_config[15]), 0.1f);
    const float endSize = std::max(rnd(m_config[16], m_config[17]), 0.1f);
    // Sizes are in pixels, the scale is relative to the texture (a node without one counts 1).
    const float textureWidth = textureFrame().textureWidth > 0 ? textureFrame().textureWidth : 1.0f;
    // A 32-pixel start size on a 64-wide texture gives scale 0.5.
    p.scale = startSize / textureWidth;
    // The deltas are per unit of lifespan; advanceParticle multiplies them back by 1000.
    p.scaleDelta = (endSize - startSize) / lifespan / textureWidth;

    const float startRotation = rnd(m_config[18], m_config[19]);
    const float endRotation = rnd(m_config[20], m_config[21]);
    p.rotation = startRotation;
    p.rotationDelta = (endRotation - startRotation) / lifespan;

    const float startAlpha = rnd(m_config[26], m_config[27]);
    const float endAlpha = rnd(m_config[28], m_config[29]);
    p.alpha = startAlpha;
    p.alphaDelta = (endAlpha - startAlpha) / lifespan;

    p.blendMode = m_config[30];
    // The node's blend mode follows the configured one and is set only when it differs.
    if (blendMode() != static_cast<int>(m_config[30]))
        setBlendMode(static_cast<int>(m_config[30]));
}

void ParticleEmitterNode::advanceParticle(Particle& base, float dt)
{
    auto& p = static_cast<EmitterParticle&>(base);
    // dt is divided by 1000 for motion; the scale, rotation and alpha changes below multiply by
    // 1000 again, so they change by delta times dt.
    float t = dt / 1000;
    p.age += t;
    t = std::min(t, p.lifespan - p.age);

    const float dx = p.x - p.startX;
    const float dy = p.y - p.startY;
    // The distance is floored at 0.01, so a particle sitting on its start point does not divide by
    // zero.
    const float d = std::max(std::sqrt(dx * dx + dy * dy), 0.01f);
    const float nx = dx / d;
    const float ny = dy / d;

    // Gravity from keys 6 and 7, plus radial acceleration along the direction away from the start
    // and tangential acceleration along its perpendicular (-ny, nx).
    const float ax = m_config[6] + p.radialAcceleration * nx - p.tangentialAcceleration * ny;
    const float ay = m_config[7] + p.radialAcceleration * ny + p.tangentialAcceleration * nx;
    p.velocityX += t * ax;
    p.velocityY += t * ay;
    p.x += t * p.velocityX;
    p.y += t * p.velocityY;

    // The scale is kept from going below zero.
    p.scale = std::max(0.0f, p.scale + t * p.scaleDelta * 1000);
    p.rotation += t * p.rotationDelta * 1000;
    p.alpha += t * p.alphaDelta * 1000;
}

} // namespace vesko::nr
