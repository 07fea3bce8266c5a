#include "rt2/iOS/EAGLContextScope.h"

#include <gtest/gtest.h>

#include "platform/gl/EAGLContext.h"
#include "platform/gl/GLPlatform.h"

namespace {

using platform::EAGLContext;
using platform::EAGLRenderingAPI;

class EAGLContextScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!platform::glAvailable())
            GTEST_SKIP() << "no EGL display";
    }
    void TearDown() override { EAGLContext::setCurrent(nullptr); }
};

TEST_F(EAGLContextScopeTest, RestoresTheHostContextAroundEveryEntry)
{
    EAGLContext host(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(EAGLContext::setCurrent(&host));
    EAGLContextScope scope;
    EXPECT_EQ(scope.otherContext(), &host);

    // The first entry has no runtime context yet; the runtime makes its own current inside.
    scope.enterNativeContext();
    EXPECT_EQ(EAGLContext::current(), nullptr);
    EAGLContext runtime(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(EAGLContext::setCurrent(&runtime));
    scope.exitNativeContext();
    EXPECT_EQ(EAGLContext::current(), &host);
    EXPECT_EQ(scope.myContext(), &runtime);

    // The host switches to another context between entries: that one comes back.
    EAGLContext otherHost(EAGLRenderingAPI::OpenGLES2);
    ASSERT_TRUE(EAGLContext::setCurrent(&otherHost));
    scope.enterNativeContext();
    EXPECT_EQ(EAGLContext::current(), &runtime);
    scope.exitNativeContext();
    EXPECT_EQ(EAGLContext::current(), &otherHost);

    // Without a host context the runtime's is released on exit.
    EAGLContext::setCurrent(nullptr);
    scope.enterNativeContext();
    EXPECT_EQ(EAGLContext::current(), &runtime);
    scope.exitNativeContext();
    EXPECT_EQ(EAGLContext::current(), nullptr);
}

} // namespace
