# The runtime spine: native context, options, ExternalInterface, the player, host API, frame
# ticker and views; plus minimal versions of the systems whose own libraries do not exist
# yet (each system's library takes its files over when it is built).
vesko_add_library(vesko_runtime
  SOURCES
    rt2/core/runtime/ExternalInterface.cpp
    rt2/core/runtime/NativeContext.cpp
    rt2/core/runtime/RuntimeOptions.cpp
    rt2/iOS/EAGLContextScope.cpp
    rt2/iOS/RuntimeHooks.cpp
    rt2/iOS/RuntimeScriptHost.cpp
    rt2/iOS/ScreenAdapter.cpp
    rt2/iOS/VeskoEAGLView.cpp
    rt2/iOS/VeskoNativeIOS.cpp
    rt2/iOS/VeskoNativePlayer_ios.cpp
    rt2/iOS/VeskoRTRootView.cpp
    rt2/iOS/VeskoRenderTicker.cpp
    rt2/iOS/iOSNativeContext.cpp
    # Minimal systems.
    rt2/input/Sensors.cpp
    rt2/input/TextInput.cpp
    rt2/input/TouchSystem.cpp
    rt2/media/NativeAudio.cpp
    rt2/media/NativeVideo.cpp
    rt2/script/runtime/GameLauncher.cpp
    rt2/script/runtime/HtmlLoader.cpp
    rt2/socket/WebSocket.cpp
    rt2/storage/FileSystem.cpp
    rt2/storage/IndexedDB.cpp
    rt2/storage/StorageManager.cpp
  DEPS
    vesko_native_bindings
    vesko_webgl
    vesko_builtin
    vesko_page
    vesko_graphics
    vesko_periphery
    vesko_script
    vesko_net
    vesko_gl
    vesko_platform_ui
    vesko_core)

if(VESKO_BUILD_TESTS)
  # A whole runtime for tests: a host with a window, a page loaded, frames pumped.
  add_library(vesko_test_runtime STATIC
    tests/support/runtime/HeadlessRuntime.cpp)
  target_link_libraries(vesko_test_runtime PUBLIC vesko_options vesko_runtime vesko_test_support GTest::gtest)
endif()

vesko_add_tests(vesko_runtime_tests
  SOURCES
    tests/rt2/core/runtime/ExternalInterfaceTest.cpp
    tests/rt2/core/runtime/NativeContextTest.cpp
    tests/rt2/core/runtime/RuntimeOptionsTest.cpp
    tests/rt2/iOS/EAGLContextScopeTest.cpp
    tests/rt2/iOS/HostApiTest.cpp
    tests/rt2/iOS/PlayerTest.cpp
    tests/rt2/iOS/RenderTickerTest.cpp
    tests/rt2/iOS/RootViewTest.cpp
    tests/rt2/iOS/RuntimeLoadTest.cpp
    tests/rt2/iOS/WebGLMainCanvasTest.cpp
  DEPS
    vesko_runtime
    vesko_test_runtime
    vesko_test_script
    vesko_test_net)

vesko_add_bench(vesko_runtime_bench
  SOURCES
    bench/runtime_bench.cpp
  DEPS
    vesko_runtime
    vesko_test_net)
