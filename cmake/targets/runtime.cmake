# The runtime spine: native context, options, ExternalInterface, the player, host API, frame
# ticker and views; plus minimal versions of the systems whose own libraries do not exist
# yet (each system's library takes its files over when it is built).
vesko_add_library(vesko_runtime
  SOURCES
    rt2/core/runtime/ExternalInterface.cpp
    rt2/core/runtime/NativeContext.cpp
    rt2/core/runtime/RuntimeOptions.cpp
    rt2/iOS/EAGLContextScope.cpp
    rt2/iOS/InputScript.cpp
    rt2/iOS/InputScriptReader.cpp
    rt2/iOS/RuntimeHooks.cpp
    rt2/iOS/RuntimeScriptHost.cpp
    rt2/iOS/ScreenAdapter.cpp
    rt2/iOS/VeskoEAGLView.cpp
    rt2/iOS/VeskoNativeIOS.cpp
    rt2/iOS/VeskoNativePlayer_ios.cpp
    rt2/iOS/VeskoRTRootView.cpp
    rt2/iOS/VeskoRenderTicker.cpp
    rt2/iOS/VideoOverlay.cpp
    rt2/iOS/VideoViewHolder.cpp
    rt2/iOS/VeskoWebSocketIOS.cpp
    rt2/iOS/iOSNativeContext.cpp
    # Minimal systems.
    rt2/script/runtime/ChildFrame.cpp
    rt2/script/runtime/GameLauncher.cpp
    rt2/script/runtime/HtmlLoader.cpp
    rt2/script/runtime/PackageLoaders.cpp
  DEPS
    vesko_input
    vesko_socket
    vesko_worker
    vesko_nr
    vesko_storage
    vesko_media
    vesko_text
    vesko_glbatch
    vesko_canvas2d
    vesko_native_bindings
    vesko_webgl
    vesko_builtin
    vesko_page
    vesko_graphics
    vesko_periphery
    vesko_script
    vesko_net
    vesko_gl
    vesko_platform_websocket
    vesko_platform_ui
    vesko_core)

if(VESKO_BUILD_TESTS)
  # A whole runtime for tests: a host with a window, a page loaded, frames pumped.
  add_library(vesko_test_runtime STATIC
    tests/support/runtime/HeadlessRuntime.cpp)
  target_link_libraries(vesko_test_runtime PUBLIC vesko_options vesko_runtime vesko_test_script vesko_test_support
                        GTest::gtest)
endif()

vesko_add_tests(vesko_runtime_tests
  SOURCES
    tests/rt2/core/runtime/ExternalInterfaceTest.cpp
    tests/rt2/core/runtime/NativeContextTest.cpp
    tests/rt2/core/runtime/RuntimeOptionsTest.cpp
    tests/rt2/iOS/CanvasLifetimeTest.cpp
    tests/rt2/iOS/CanvasOnScreenTest.cpp
    tests/rt2/iOS/DocumentCanvasPageTest.cpp
    tests/rt2/iOS/DocumentLayoutTest.cpp
    tests/rt2/iOS/EAGLContextScopeTest.cpp
    tests/rt2/iOS/HostApiTest.cpp
    tests/rt2/iOS/HostilePageTest.cpp
    tests/rt2/iOS/IFramePageTest.cpp
    tests/rt2/iOS/InputPageTest.cpp
    tests/rt2/iOS/InputScriptTest.cpp
    tests/rt2/iOS/PageScriptsTest.cpp
    tests/rt2/iOS/PlayerTest.cpp
    tests/rt2/iOS/RenderTickerTest.cpp
    tests/rt2/iOS/RootViewTest.cpp
    tests/rt2/iOS/RuntimeLoadTest.cpp
    tests/rt2/iOS/WebGLMainCanvasTest.cpp
    tests/rt2/core/FileTestSupport.cpp
    tests/rt2/script/runtime/PackageLoadersTest.cpp
    tests/rt2/socket/WebSocketPageTest.cpp
  DEPS
    PkgConfig::MINIZIP
    vesko_runtime
    vesko_test_runtime
    vesko_test_script
    vesko_test_net
    vesko_test_ui
    vesko_test_websocket
    vesko_test_gl)

# localStorage, sessionStorage and indexedDB driven by pages; a later launch of the app is a
# separate process (the storage child) on the same home.
if(VESKO_BUILD_TESTS)
  add_executable(vesko_storage_child
    tests/rt2/storage/StorageChild.cpp
    tests/support/SanitizerDefaults.cpp)
  target_link_libraries(vesko_storage_child PRIVATE vesko_options vesko_test_runtime)
endif()
vesko_add_tests(vesko_storage_page_tests
  SOURCES
    tests/rt2/storage/StoragePageTest.cpp
  DEPS
    vesko_runtime
    vesko_test_runtime
    vesko_test_net
    PkgConfig::SQLITE)
if(TARGET vesko_storage_page_tests)
  add_dependencies(vesko_storage_page_tests vesko_storage_child)
  target_compile_definitions(vesko_storage_page_tests PRIVATE
    VESKO_STORAGE_CHILD="$<TARGET_FILE:vesko_storage_child>")
endif()

vesko_add_bench(vesko_runtime_bench
  SOURCES
    bench/runtime_bench.cpp
  DEPS
    vesko_runtime
    vesko_test_net)

# Loading a game: script and XHR bodies, script-to-script latency and start-up, each against a
# reference measured in the same run (libcurl, JavaScriptCore, the runner process).
vesko_add_bench(vesko_loading_bench
  SOURCES
    bench/loading_bench.cpp
  DEPS
    vesko_runtime
    vesko_test_net
    PkgConfig::CURL)
# The floor the runner's start-up is compared with: the same EGL context, first renderbuffer and
# one line of script, with nothing else linked.
if(VESKO_BUILD_BENCH)
  add_executable(vesko_startup_floor bench/startup_floor.cpp)
  target_link_libraries(vesko_startup_floor PRIVATE vesko_options PkgConfig::EGL PkgConfig::GLESV2
                        PkgConfig::JSC)
  add_dependencies(vesko_loading_bench vesko_startup_floor)
  target_compile_definitions(vesko_loading_bench
                             PRIVATE VESKO_STARTUP_FLOOR="$<TARGET_FILE:vesko_startup_floor>")
endif()
function(vesko_link_loading_bench)
  if(TARGET vesko_loading_bench AND TARGET vesko)
    add_dependencies(vesko_loading_bench vesko)
    target_compile_definitions(vesko_loading_bench PRIVATE VESKO_RUNNER="$<TARGET_FILE:vesko>")
  endif()
endfunction()
cmake_language(DEFER CALL vesko_link_loading_bench)

# Storage from pages, beside plain SQLite. The bench drives a headless runtime like the tests, so
# it is built where the test fixtures are.
if(VESKO_BUILD_TESTS)
  vesko_add_bench(vesko_storage_bench
    SOURCES
      bench/storage_bench.cpp
    DEPS
      vesko_runtime
      vesko_test_runtime
      vesko_test_net
      PkgConfig::SQLITE)
endif()

# The 2D canvas driven by pages in a whole runtime: the built-in adapter over the native
# context, with pixels read back from canvases, from WebGL and from the screen.
vesko_add_tests(vesko_canvas2d_page_tests
  SOURCES
    tests/rt2/script/bindings/canvas2d/Canvas2DPageTest.cpp
    tests/rt2/script/bindings/canvas2d/Canvas2DFilterPixelsTest.cpp
    tests/rt2/script/bindings/canvas2d/Canvas2DStandardTest.cpp
  DEPS
    vesko_runtime
    vesko_test_runtime
    vesko_test_net)

# Canvas text driven by pages in a whole runtime: measuring through the built-in adapter, and
# labels drawn on offscreen canvases and uploaded into WebGL.
vesko_add_tests(vesko_text_page_tests
  SOURCES
    tests/rt2/graphics/text/CanvasTextPageTest.cpp
  DEPS
    vesko_runtime
    vesko_test_runtime
    vesko_test_net
    vesko_test_fonts)

vesko_add_tests(vesko_nr_page_tests
  SOURCES
    tests/rt2/graphics/nr/NrPageTest.cpp
  DEPS
    vesko_runtime
    vesko_test_runtime
    vesko_test_net)

# Sprites drawn with the 2D canvas beside the same scene in raw WebGL, in one run.
if(TARGET vesko_test_runtime)
  vesko_add_bench(vesko_canvas2d_bench
    SOURCES
      bench/canvas2d_bench.cpp
    DEPS
      vesko_runtime
      vesko_test_runtime
      vesko_test_net)
endif()

# A large DOM built by script beside the same DOM parsed from markup, in one run (each page in
# a runner process).
vesko_add_bench(vesko_dom_bench
  SOURCES
    bench/dom_bench.cpp)
if(TARGET vesko_dom_bench)
  add_dependencies(vesko_dom_bench vesko)
  target_compile_definitions(vesko_dom_bench PRIVATE VESKO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()

# A WebGL main canvas drawn straight onto the screen beside a half-size one shown scaled, in one run.
if(TARGET vesko_test_runtime)
  vesko_add_bench(vesko_canvas_buffer_bench
    SOURCES
      bench/canvas_buffer_bench.cpp
    DEPS
      vesko_runtime
      vesko_test_runtime
      vesko_test_net)
endif()

# Moving bitmaps through the native renderer beside the same scene in raw WebGL, in one run.
if(TARGET vesko_test_runtime)
  vesko_add_bench(vesko_nr_bench
    SOURCES
      bench/nr_bench.cpp
    DEPS
      vesko_runtime
      vesko_test_runtime
      vesko_test_net
      vesko_test_gl)
endif()

# WebSocket from script beside a plain Beast client against the same echo server.
if(VESKO_BUILD_TESTS)
  vesko_add_bench(vesko_socket_bench
    SOURCES
      bench/socket_bench.cpp
    DEPS
      vesko_runtime
      vesko_test_runtime
      vesko_test_net
      vesko_test_websocket)
endif()

# Compiled C in wasm (the runner's, Chromium's) against the same C built natively, in one run.
vesko_add_bench(vesko_wasm_bench
  SOURCES
    bench/wasm_bench.cpp
    bench/wasm/kernels.c)
if(TARGET vesko_wasm_bench)
  add_dependencies(vesko_wasm_bench vesko)
  target_compile_definitions(vesko_wasm_bench PRIVATE VESKO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The native side is built as the goal states it, whatever the preset's optimisation.
  set_source_files_properties(bench/wasm/kernels.c PROPERTIES COMPILE_OPTIONS "-O2;-fno-math-errno")
endif()

# A 30 MB wasm module and a 100 MB package loaded with a progress bar, the runner against Chromium.
vesko_add_bench(vesko_wasm_load_bench
  SOURCES
    bench/wasm_load_bench.cpp)
if(TARGET vesko_wasm_load_bench)
  add_dependencies(vesko_wasm_load_bench vesko)
  target_compile_definitions(vesko_wasm_load_bench PRIVATE VESKO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
