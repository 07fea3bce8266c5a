# The simulated channel aggregation SDK: login, logout, payments and role updates, with
# outcomes chosen by a settings block or by tests, and every call recorded.
vesko_add_library(vesko_platform_channel
  SOURCES
    platform/channel/ChannelSDK.cpp
  DEPS
    vesko_platform)

vesko_add_tests(vesko_platform_channel_tests
  SOURCES
    tests/platform/channel/ChannelSDKTest.cpp
  DEPS
    vesko_platform_channel)
