/*
 * Sets up and tears down one test's GL world: screen metrics sized to the 64-pixel square, a
 * capturing layer of that size, and a screen context whose renderbuffer storage comes from that
 * layer.
 */
#include "tests/support/gl/GLTest.h"

#include "platform/gl/GLPlatform.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"

namespace vesko::test {

void GLTest::SetUp()
{
    ASSERT_TRUE(platform::glAvailable()) << "OpenGL ES 2 through EGL (Mesa, surfaceless) is not available";
    ScreenMetrics::reset();
    ScreenMetrics::setViewGeometry(kSize, kSize, kSize, kSize, 1.0f);
    m_layer = std::make_shared<platform::EAGLLayer>();
    m_layer->setBounds(kSize, kSize);
    m_layer->setCaptureEnabled(true);
    m_screen = std::make_unique<ScreenGLContext>();
    ASSERT_TRUE(m_screen->renderbufferStorageFromLayer(m_layer));
}

void GLTest::TearDown()
{
    // Context first, then layer, then metrics; afterwards no context may remain current, so a test
    // that leaves one current fails here.
    m_screen.reset();
    m_layer.reset();
    ScreenMetrics::reset();
    EXPECT_EQ(GLContext::current(), nullptr) << "a GL context outlived its test";
}

} // namespace vesko::test
