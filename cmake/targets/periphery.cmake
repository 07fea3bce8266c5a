# The runtime's periphery: frame-rate counters and the FPS board, the memory monitor, alerts
# and localisation, the script console hand-over, and the reachability listener over its
# platform stand-in.
vesko_add_library(vesko_platform_reachability
  SOURCES
    platform/reachability/Reachability.cpp
  DEPS
    vesko_platform)

vesko_add_library(vesko_periphery
  SOURCES
    rt2/core/FPSLog.cpp
    rt2/core/FpsCounter.cpp
    rt2/core/MemoryUsageInfo.cpp
    rt2/core/Performance.cpp
    rt2/iOS/Alerts.cpp
    rt2/iOS/FPSBoardIos.cpp
    rt2/iOS/JSConsoleLog.cpp
    rt2/iOS/Localization.cpp
    rt2/net/NetworkStateListener.cpp
  DEPS
    vesko_platform
    vesko_platform_ui
    vesko_platform_reachability
    vesko_gl)

vesko_add_tests(vesko_periphery_tests
  SOURCES
    tests/platform/reachability/ReachabilityTest.cpp
    tests/rt2/periphery/AlertsTest.cpp
    tests/rt2/periphery/FPSBoardTest.cpp
    tests/rt2/periphery/FpsCounterTest.cpp
    tests/rt2/periphery/MemoryUsageInfoTest.cpp
    tests/rt2/periphery/NetworkStateListenerTest.cpp
  DEPS
    vesko_periphery)
