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
    rt2/core/periphery/FPSLog.cpp
    rt2/core/periphery/FpsCounter.cpp
    rt2/core/periphery/MemoryUsageInfo.cpp
    rt2/core/periphery/Performance.cpp
    rt2/iOS/periphery/Alerts.cpp
    rt2/iOS/periphery/FPSBoardIos.cpp
    rt2/iOS/periphery/JSConsoleLog.cpp
    rt2/iOS/periphery/Localization.cpp
    rt2/net/periphery/NetworkStateListener.cpp
  DEPS
    vesko_platform
    vesko_platform_ui
    vesko_platform_reachability
    vesko_gl)

vesko_add_tests(vesko_periphery_tests
  SOURCES
    tests/platform/reachability/ReachabilityTest.cpp
    tests/rt2/iOS/periphery/AlertsTest.cpp
    tests/rt2/iOS/periphery/FPSBoardTest.cpp
    tests/rt2/core/periphery/FpsCounterTest.cpp
    tests/rt2/core/periphery/MemoryUsageInfoTest.cpp
    tests/rt2/net/periphery/NetworkStateListenerTest.cpp
  DEPS
    vesko_periphery)
