#pragma once

#include <gtest/gtest.h>
#include <memory>

#include "platform/gl/EAGLLayer.h"
#include "rt2/core/gl/ScreenGLContext.h"

namespace vesko::test {

// A headless main-screen GL context for one test: a 64 x 64 layer (scale 1, capture on)
// laid out on a fresh ScreenGLContext, with screen metrics of the same size. The EGL
// display comes up once per process; every test gets its own contexts, so no GL state
// leaks from one test to the next.
class GLTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override;
    void TearDown() override;

    ScreenGLContext& screen() { return *m_screen; }
    const std::shared_ptr<platform::EAGLLayer>& layer() { return m_layer; }

    // Destroys the screen context before the test ends (to test tear-down).
    void destroyScreen() { m_screen.reset(); }

private:
    std::shared_ptr<platform::EAGLLayer> m_layer;
    std::unique_ptr<ScreenGLContext> m_screen;
};

} // namespace vesko::test
