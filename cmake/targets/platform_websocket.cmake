# The WebSocket client stand-in over Boost.Beast and Asio (ws and wss), and its serial queue.
find_package(Boost 1.74 REQUIRED)
vesko_add_library(vesko_platform_websocket
  SOURCES
    platform/websocket/WebSocketClient.cpp
    platform/websocket/WebSocketUrl.cpp
  DEPS
    vesko_platform
    Boost::boost
    PkgConfig::OPENSSL
    Threads::Threads)

# A Beast WebSocket server for tests and benchmarks: echo and close paths, ws and wss.
if(VESKO_BUILD_TESTS OR VESKO_BUILD_BENCH)
  add_library(vesko_test_websocket STATIC
    tests/support/websocket/WebSocketTestServer.cpp)
  target_link_libraries(vesko_test_websocket PUBLIC vesko_options vesko_test_net Boost::boost PkgConfig::OPENSSL
                        Threads::Threads)
endif()

vesko_add_tests(vesko_platform_websocket_tests
  SOURCES
    tests/platform/websocket/WebSocketClientTest.cpp
  DEPS
    vesko_platform_websocket
    vesko_test_websocket)
