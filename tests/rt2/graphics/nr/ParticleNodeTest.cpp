/*
 * Tests ParticleEmitterNode through the same command stream the script side writes. send() encodes
 * a configuration as a word count of twice the pair count, followed by the key and value floats,
 * under either the start or the config command. stop() sends the stop command with a clear flag,
 * and frames() steps every registered update callback by dt milliseconds, which is what moves the
 * emitters. The start command leaves an emitter running so frames() spawns over time, while the
 * burst case shows the config command emitting key 35's count at once without starting the
 * emitter.
 */
#include "rt2/graphics/nr/ParticleNode.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/NrCommandTable.h"
#include "rt2/script/bindings/nr/NrBindings.h"
#include "tests/rt2/graphics/nr/NrTestSupport.h"
#include "tests/support/LogCapture.h"

namespace vesko::test {
namespace {

using nr::NrCommand;
using nr::ParticleEmitterNode;

int32_t cmd(NrCommand command)
{
    return static_cast<int32_t>(command);
}

using Config = std::map<int, float>;

class ParticleNodeTest : public NrTest {
protected:
    // Each call makes a new emitter, so the cases share no particle state.
    ParticleEmitterNode* emitter() { return makeAs<ParticleEmitterNode>(10); }

    // Command 904 (or 901) with the pairs of `config`.
    static void send(
        ParticleEmitterNode* node, const Config& config, NrCommand command = NrCommand::SetStartToParticle)
    {
        NrStreamBuilder b;
        // The declared length counts words, two per pair, for example 4 for the two pairs of the
        // first case below.
        b.command(cmd(command), node->id()).i(static_cast<int32_t>(config.size() * 2));
        for (const auto& [key, value] : config)
            b.f(static_cast<float>(key)).f(value);
        b.run();
    }
    static void stop(ParticleEmitterNode* node, bool clear)
    {
        NrStreamBuilder b;
        b.command(cmd(NrCommand::SetStopToParticle), node->id()).i(clear ? 1 : 0);
        b.run();
    }
    static void frames(int n, float dt = 16)
    {
        for (int k = 0; k < n; ++k)
            NativeRender::updateCallbackList(dt);
    }
};

TEST_F(ParticleNodeTest, EmissionCountsFollowTheIntervalAndTheLimit)
{
    // Lifespan 100 over a maximum of 10: one particle every 10 ms. Two frames of 16 ms spawn
    // two each (16, 6, -4; then 12, 2, -8).
    auto* steady = emitter();
    send(steady, { { 10, 100 }, { 3, 10 } });
    EXPECT_TRUE(steady->running());
    EXPECT_FLOAT_EQ(steady->emissionInterval(), 10);
    frames(1);
    EXPECT_EQ(steady->particleCount(), 2);
    frames(1);
    EXPECT_EQ(steady->particleCount(), 4);

    // Key 35 spawns at once, up to the maximum.
    auto* burst = emitter();
    send(burst, { { 10, 100 }, { 3, 3 }, { 35, 5 } }, NrCommand::SetParticleConfig);
    // The burst of 5 is cut to the maximum of 3, and the config command leaves the emitter
    // stopped.
    EXPECT_EQ(burst->particleCount(), 3);
    EXPECT_FALSE(burst->running());

    // A tiny interval fills up to the maximum in one frame and no further (its particles, as
    // short-lived as the interval, are gone the frame after).
    auto* tiny = emitter();
    send(tiny, { { 10, 1e-30f }, { 3, 16 } });
    frames(1);
    // Sixteen is the maximum set under key 3, reached within a single 16 ms frame even though the
    // interval would allow far more.
    EXPECT_EQ(tiny->particleCount(), 16);
    for (int k = 0; k < 3; ++k) {
        frames(1);
        EXPECT_LE(tiny->particleCount(), 16);
    }

    // A maximum beyond reason is capped.
    auto* huge = emitter();
    send(huge, { { 10, 1e9f }, { 3, 1e9f } }, NrCommand::SetParticleConfig);
    // A maximum of 1e9 is reduced to kParticleLimit.
    EXPECT_EQ(huge->maxParticles(), nr::ParticleNodeBase::kParticleLimit);

    // No positive interval: the emitter does not start.
    for (const Config& config : { Config { { 10, 0 }, { 3, 10 } }, Config { { 10, 0 }, { 3, 0 } },
             Config { { 10, 100 }, { 3, -5 } } }) {
        auto* idle = emitter();
        send(idle, config);
        EXPECT_FALSE(idle->running());
        frames(1);
        EXPECT_EQ(idle->particleCount(), 0);
    }

    // A configuration that takes the interval away while running spawns nothing more.
    send(steady, { { 10, 0 } }, NrCommand::SetParticleConfig);
    const int before = steady->particleCount();
    frames(3);
    // From now on only aging can change the count, so it may fall but not rise.
    EXPECT_LE(steady->particleCount(), before);
}

TEST_F(ParticleNodeTest, ParticlesMoveFadeAndScaleByTheFormulas)
{
    auto* node = emitter();
    NrStreamBuilder frame;
    // Gives the node a frame 64 wide, which the scale below is measured against.
    frame.command(cmd(NrCommand::SetValuesToNativeBitmapData), node->id());
    for (float v : { 0.f, 0.f, 64.f, 64.f, 0.f, 0.f, 64.f, 64.f, 64.f, 64.f })
        frame.f(v);
    frame.i(0);
    frame.run();
    // One particle at (100, 50), 100 px/s to the right, gravity 100 down, sizes 32 of a 64 wide
    // texture, alpha from 1 to 0 over its second of life. No variance: no random draw matters.
    send(node,
        { { 0, 100 }, { 1, 50 }, { 3, 1 }, { 7, 100 }, { 8, 100 }, { 10, 1000 }, { 14, 32 }, { 16, 32 },
            { 26, 1 }, { 28, 0 }, { 35, 1 } });
    ASSERT_EQ(node->particleCount(), 1);
    const nr::Particle& p = *node->particles()[0];
    // The scale is size over texture width: 32 / 64 = 0.5.
    EXPECT_FLOAT_EQ(p.scale, 0.5f);

    frames(10);
    ASSERT_EQ(node->particleCount(), 1);
    // 100 px/s over a 0.016 s frame moves the particle 1.6 px per frame, so 16 px after ten
    // frames.
    EXPECT_NEAR(p.x, 100 + 10 * 1.6f, 1e-3);
    // The velocity grows by 1.6 per frame: y = 50 + 0.016 x 1.6 x (1 + 2 + ... + 10).
    EXPECT_NEAR(p.y, 50 + 0.0256f * 55, 1e-3);
    // Alpha falls from 1 to 0 over the 1 s lifespan, which is 0.016 per frame.
    EXPECT_NEAR(p.alpha, 1 - 10 * 0.016f, 1e-4);
    EXPECT_FLOAT_EQ(p.scale, 0.5f);
    // Its age grows by the frame and by the frame in seconds.
    EXPECT_NEAR(p.age, 10 * 16.016f, 1e-3);

    // Sizes of 0 become 0.1.
    auto* small = emitter();
    send(small, { { 3, 1 }, { 10, 1000 }, { 35, 1 } }, NrCommand::SetParticleConfig);
    ASSERT_EQ(small->particleCount(), 1);
    // With no size keys given, the scale comes out as 0.1.
    EXPECT_FLOAT_EQ(small->particles()[0]->scale, 0.1f);
}

TEST_F(ParticleNodeTest, ASeededSourceReplaysTheSameParticles)
{
    const Config config { { 0, 200 }, { 1, 100 }, { 3, 20 }, { 4, 30 }, { 5, 10 }, { 8, 50 }, { 9, 20 },
        { 10, 500 }, { 11, 100 }, { 12, 45 }, { 13, 45 }, { 14, 10 }, { 15, 5 }, { 35, 20 } };
    auto run = [&] {
        // Reseeding the shared source before each run makes both runs draw the same sequence.
        nr::ParticleRandom::shared().seed(1234);
        auto* node = emitter();
        send(node, config, NrCommand::SetParticleConfig);
        std::vector<float> values;
        for (const auto& particle : node->particles()) {
            values.push_back(particle->x);
            values.push_back(particle->y);
            values.push_back(particle->lifespan);
            // x stays within 30 of 200 and the lifespan within 100 of 500, the values under keys 0
            // and 4 and keys 10 and 11.
            EXPECT_GE(particle->x, 170);
            EXPECT_LE(particle->x, 230);
            EXPECT_GE(particle->lifespan, 400);
            EXPECT_LE(particle->lifespan, 600);
        }
        return values;
    };
    std::vector<float> first = run();
    // The burst of 20 particles gives three values each, 60 in all.
    ASSERT_EQ(first.size(), 60u);
    EXPECT_EQ(run(), first);
    // first[0] and first[3] are the x values of the first two particles.
    EXPECT_NE(first[0], first[3]) << "particles differ from each other";
}

TEST_F(ParticleNodeTest, FiniteEmissionEndsAndEndlessOneDoesNot)
{
    // 100 ms of emission, particles of 50 ms.
    auto* finite = emitter();
    auto* endless = emitter();
    send(finite, { { 2, 100 }, { 3, 10 }, { 10, 50 } });
    send(endless, { { 2, -1 }, { 3, 10 }, { 10, 50 } });
    // Seven 16 ms frames make 112 ms, past the 100 ms duration, yet the particles still alive keep
    // the emitter running.
    frames(7);
    EXPECT_FLOAT_EQ(finite->durationLeft(), 0);
    EXPECT_TRUE(finite->running());
    const int emitted = finite->particleCount();
    EXPECT_GT(emitted, 0);
    frames(1);
    EXPECT_LE(finite->particleCount(), emitted) << "no more emission after the duration";
    frames(5);
    // Five more frames (80 ms) outlast the 50 ms lifespan, so every particle is gone, the emitter
    // stops and their objects sit in the pool.
    EXPECT_EQ(finite->particleCount(), 0);
    EXPECT_FALSE(finite->running());
    EXPECT_GT(finite->pooledCount(), 0u);

    // A duration of -1 never runs out.
    frames(100);
    EXPECT_TRUE(endless->running());
    EXPECT_GT(endless->particleCount(), 0);
}

TEST_F(ParticleNodeTest, StopClearsOrFreezesAndEmitterBoundsClip)
{
    auto* cleared = emitter();
    send(cleared, { { 3, 10 }, { 8, 100 }, { 10, 1000 }, { 31, 5 }, { 32, 6 }, { 33, 70 }, { 34, 80 } });
    // Keys 31 to 34 set the mask rectangle, which also becomes the measured content bounds.
    EXPECT_EQ(cleared->maskRect(), (nr::Rect { 5, 6, 70, 80 }));
    nr::Rect bounds;
    cleared->measureContentBounds(bounds);
    EXPECT_EQ(bounds, (nr::Rect { 5, 6, 70, 80 }));
    frames(2);
    ASSERT_GT(cleared->particleCount(), 0);
    stop(cleared, true);
    // Stopping with clear drops the particles and the mask and stops the node.
    EXPECT_EQ(cleared->particleCount(), 0);
    EXPECT_EQ(cleared->maskRect(), (nr::Rect {}));
    EXPECT_FALSE(cleared->running());

    auto* frozen = emitter();
    send(frozen, { { 3, 10 }, { 8, 100 }, { 10, 1000 } });
    frames(2);
    ASSERT_GT(frozen->particleCount(), 0);
    stop(frozen, false);
    const float x = frozen->particles()[0]->x;
    const int count = frozen->particleCount();
    // Stopping without clear keeps the particles, but later frames neither move them nor change
    // their count.
    frames(5);
    EXPECT_EQ(frozen->particleCount(), count);
    EXPECT_FLOAT_EQ(frozen->particles()[0]->x, x);

    // Not a particle node: the interpreter's error line.
    LogCapture log;
    auto* other = container();
    NrStreamBuilder b;
    b.command(cmd(NrCommand::SetStartToParticle), other->id()).i(2).f(3).f(10);
    b.run();
    // The error line names 904, the command number the helper sends.
    EXPECT_TRUE(log.contains("error: cmdbuffer mdIndex = 904 error"));
}

TEST_F(ParticleNodeTest, BoundsCoverTheParticlesAndAreReportedOnceAfterTheLast)
{
    auto data = ObjectRef<NativeBitmapData>::adopt(new NativeBitmapData());
    auto* node = emitter();
    NrStreamBuilder b;
    b.command(cmd(NrCommand::SetValuesToNativeBitmapData), node->id());
    for (float v : { 0.f, 0.f, 64.f, 64.f, 0.f, 0.f, 64.f, 64.f, 64.f, 64.f })
        b.f(v);
    b.i(0);
    // Attaches the bitmap data so the bounds are measured against its 64-wide frame.
    b.command(cmd(NrCommand::SetBitmapDataToParticle), node->id()).i(data->nativeId());
    b.run();
    ASSERT_NE(node->bitmapData(), nullptr);
    send(node, { { 0, 100 }, { 1, 50 }, { 3, 1 }, { 10, 40 }, { 14, 32 }, { 16, 32 }, { 35, 1 } });

    // Scale 0.5 about the texture's centre: 32 x 32 around (100, 50).
    nr::Rect bounds;
    node->measureContentBounds(bounds);
    // 16 on each side of (100, 50): 84 = 100 - 16 and 34 = 50 - 16.
    EXPECT_EQ(bounds, (nr::Rect { 84, 34, 32, 32 }));

    frames(5);
    // A lifespan of 40 ms is shorter than five 16 ms frames.
    ASSERT_EQ(node->particleCount(), 0);
    node->measureContentBounds(bounds);
    // The first measurement after the last particle dies still gives its bounds, and the next one
    // gives an empty rectangle.
    EXPECT_EQ(bounds, (nr::Rect { 84, 34, 32, 32 }));
    node->measureContentBounds(bounds);
    EXPECT_EQ(bounds, (nr::Rect {}));
}

} // namespace
} // namespace vesko::test
