#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/graphics/nr/NrRecords.h"

namespace vesko::nr {

class OpenGLRenderer;

// The random source of every emitter: values 0 .. 2147483647. Process-wide and never seeded by a
// node; tests seed it to replay a run.
class ParticleRandom {
public:
    static ParticleRandom& shared();
    void seed(uint32_t value) { m_engine.seed(value); }
    uint32_t next() { return static_cast<uint32_t>(m_engine() & 0x7FFFFFFFu); }

private:
    ParticleRandom();
    std::mt19937 m_engine;
};

struct Particle {
    float x { 0 }, y { 0 };
    float scale { 1 };
    float rotation { 0 }; // degrees
    float alpha { 1 };
    float age { 0 }; // milliseconds
    float lifespan { 1000 }; // milliseconds
    float blendMode { 0 };
    // Filled by the renderer when it draws the particle.
    std::array<float, 6> matrix { 1, 0, 0, 1, 0, 0 };

    virtual ~Particle() = default;
    virtual void reset()
    {
        x = y = 0;
        scale = 1;
        rotation = 0;
        alpha = 1;
        age = 0;
        lifespan = 1000;
        blendMode = 0;
        matrix = { 1, 0, 0, 1, 0, 0 };
    }
};

struct EmitterParticle final : Particle {
    float startX { 0 }, startY { 0 };
    float velocityX { 0 }, velocityY { 0 };
    float radialAcceleration { 0 }, tangentialAcceleration { 0 };
    // Per millisecond.
    float rotationDelta { 0 }, scaleDelta { 0 }, alphaDelta { 0 };

    void reset() override
    {
        Particle::reset();
        startX = startY = velocityX = velocityY = 0;
        radialAcceleration = tangentialAcceleration = 0;
        rotationDelta = scaleDelta = alphaDelta = 0;
    }
};

// An emitter: spawns, moves and retires its particles itself on every frame tick while it runs;
// when a finite emission is over and its last particle is gone, calls "oncomplete" on its script
// object. The renderer draws each live particle as a quad of the node's bitmap data.
class ParticleNodeBase : public DisplayNode {
public:
    // More particles than this are never kept, whatever the configuration asks for.
    static constexpr int kParticleLimit = 10000;

    ParticleNodeBase();
    ~ParticleNodeBase() override;

    // (key, value) pairs as command 901 sends them.
    virtual void setConfig(const float* values, size_t count) = 0;
    virtual void advanceParticle(Particle& particle, float dt) = 0;
    virtual void initParticle(Particle& particle) = 0;
    virtual std::unique_ptr<Particle> createParticle() = 0;
    void measureContentBounds(Rect& r) override;
    // Each live particle as a quad of the node's bitmap data.
    int drawContent(OpenGLRenderer& renderer, float x, float y) override;

    // Starts the per-frame updates (command 904 after its configuration): nothing when already
    // running or when the emission interval is not positive.
    void start();
    // Command 903: ends the emission; with `clear`, every particle goes at once.
    void stop(bool clear);
    // One frame of `dt` milliseconds: spawn, move, retire, complete.
    void update(float dt);

    void setBitmapData(int id);
    BitmapDataRecord* bitmapData() const { return m_bitmapData.record(); }
    TextureFrame& textureFrame() { return m_frame; }
    const std::vector<std::unique_ptr<Particle>>& particles() const { return m_live; }
    int particleCount() const { return static_cast<int>(m_live.size()); }
    int maxParticles() const { return m_maxParticles; }
    float emissionInterval() const { return m_interval; }
    float durationLeft() const { return m_durationLeft; }
    bool running() const { return m_running; }
    size_t pooledCount() const { return m_pool.size(); }

protected:
    void spawn();
    // Sets the maximum from a configured value: its integer part, 0 .. the limit.
    void setMaxParticles(float value);

    float m_accumulator { 0 };
    float m_interval { 0 };
    float m_emitterX { 0 }, m_emitterY { 0 };
    float m_durationLeft { -1 };
    bool m_hasDuration { false };
    Rect m_emitterBounds;
    Rect m_lastBounds;

private:
    void recycle(size_t index);

    TextureFrame m_frame;
    int m_maxParticles { 200 };
    bool m_running { false };
    BitmapDataRef m_bitmapData;
    std::vector<std::unique_ptr<Particle>> m_pool;
    std::vector<std::unique_ptr<Particle>> m_live;
};

// The particle emitter of script type 10: 36 configuration values by key.
class ParticleEmitterNode final : public ParticleNodeBase {
public:
    static constexpr int kConfigKeys = 36;

    void setConfig(const float* values, size_t count) override;
    void advanceParticle(Particle& particle, float dt) override;
    void initParticle(Particle& particle) override;
    std::unique_ptr<Particle> createParticle() override { return std::make_unique<EmitterParticle>(); }

    float config(int key) const { return m_config[static_cast<size_t>(key)]; }

private:
    std::array<float, kConfigKeys> m_config {};
};

} // namespace vesko::nr
