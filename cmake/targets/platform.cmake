# Our stand-ins for the operating system's frameworks.
vesko_add_library(vesko_platform
  SOURCES
    platform/sys/SystemLog.cpp
  DEPS
    Threads::Threads)

vesko_add_tests(vesko_platform_tests
  SOURCES
    tests/platform/SystemLogTest.cpp
  DEPS
    vesko_platform)
