# The app shell (vesko_app: the application delegate, its view controller, the game's bridge,
# the account login screen, the shell's settings) and the vesko executable, its entry point.
# The executable's --serve option serves a page folder on a loopback port with cpp-httplib.
if(NOT TARGET PkgConfig::HTTPLIB)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

vesko_add_library(vesko_app
  SOURCES
    app/AppDelegate.cpp
    app/AppDelegateBridge.cpp
    app/AppShellSettings.cpp
    app/DesktopWindow.cpp
    app/RunReport.cpp
    app/ApplicationMain.cpp
    app/Login.cpp
    app/ViewController.cpp
  DEPS
    vesko_pavilion
    vesko_giftstore
    vesko_sdk
    vesko_runtime
    vesko_platform_channel
    vesko_platform_ui
    vesko_platform)

add_executable(vesko app/main.cpp)
target_link_libraries(vesko PRIVATE vesko_options vesko_app PkgConfig::HTTPLIB Threads::Threads)

# The shell in process (against the fake maker server, the channel stand-in and pages on a
# local server), and the runner run as a program.
vesko_add_tests(vesko_app_tests
  SOURCES
    tests/app/AppDelegateTest.cpp
    tests/app/AppShellFixture.cpp
    tests/app/BridgeTest.cpp
    tests/app/LoginTest.cpp
    tests/app/RunnerTest.cpp
    tests/app/WindowTest.cpp
  DEPS
    vesko_app
    vesko_test_sdk
    vesko_test_ui
    vesko_test_net
    vesko_test_media)
if(TARGET vesko_app_tests)
  add_dependencies(vesko_app_tests vesko)
  target_compile_definitions(vesko_app_tests PRIVATE VESKO_RUNNER_PATH="$<TARGET_FILE:vesko>")
endif()
