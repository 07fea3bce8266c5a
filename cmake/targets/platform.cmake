# Our stand-ins for the operating system's frameworks.
vesko_add_library(vesko_platform
  SOURCES
    platform/foundation/AppState.cpp
    platform/foundation/Bundle.cpp
    platform/foundation/Calendar.cpp
    platform/foundation/DateFormatter.cpp
    platform/foundation/DispatchTimer.cpp
    platform/foundation/FileIO.cpp
    platform/foundation/Json.cpp
    platform/foundation/NotificationCenter.cpp
    platform/foundation/NumberFormatter.cpp
    platform/foundation/Paths.cpp
    platform/foundation/RunLoop.cpp
    platform/foundation/SerialQueue.cpp
    platform/foundation/Timer.cpp
    platform/foundation/UserDefaults.cpp
    platform/foundation/Uuid.cpp
    platform/foundation/WallClock.cpp
    platform/sys/DeviceInfo.cpp
    platform/sys/FrameTrace.cpp
    platform/sys/LazyLibrary.cpp
    platform/sys/Memory.cpp
    platform/sys/ProcFile.cpp
    platform/sys/StartupSteps.cpp
    platform/sys/SystemLog.cpp
    platform/sys/SystemRandom.cpp
    platform/sys/Thread.cpp
    platform/sys/Verify.cpp
  DEPS
    PkgConfig::RAPIDJSON
    Threads::Threads
    ${CMAKE_DL_LIBS})

vesko_add_tests(vesko_platform_tests
  SOURCES
    tests/platform/sys/SystemLogTest.cpp
    tests/platform/foundation/FormatterTest.cpp
    tests/platform/foundation/JsonTest.cpp
    tests/platform/foundation/NotificationCenterTest.cpp
    tests/platform/foundation/RunLoopTest.cpp
    tests/platform/foundation/SerialQueueTest.cpp
    tests/platform/foundation/StorageTest.cpp
    tests/platform/foundation/TimerTest.cpp
    tests/platform/sys/DeviceInfoTest.cpp
    tests/platform/sys/LazyLibraryTest.cpp
    tests/platform/sys/SystemTest.cpp
    tests/platform/sys/VerifyTest.cpp
  DEPS
    vesko_platform)
if(TARGET vesko_platform_tests)
  # A library whose load waits for the test that opens it, at descriptors both are given.
  add_library(vesko_test_held_load MODULE tests/platform/sys/HeldLoadModule.cpp)
  set(held_load_fds VESKO_HELD_LOAD_INSIDE_FD=1001 VESKO_HELD_LOAD_RELEASE_FD=1000)
  target_compile_definitions(vesko_test_held_load PRIVATE ${held_load_fds})
  target_compile_definitions(vesko_platform_tests PRIVATE ${held_load_fds}
                             VESKO_HELD_LOAD_MODULE="$<TARGET_FILE:vesko_test_held_load>")
  add_dependencies(vesko_platform_tests vesko_test_held_load)
endif()
