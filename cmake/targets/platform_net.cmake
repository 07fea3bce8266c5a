# The URL-session stand-in over libcurl, and the synchronous fetch of small resources. libcurl is
# opened with dlopen on the first request (CurlLibrary), not linked: only its header is used here,
# so that the runner starts without it and its many dependencies.
vesko_add_library(vesko_platform_net
  SOURCES
    platform/net/CurlLibrary.cpp
    platform/net/DataFetch.cpp
    platform/net/ResponseHead.cpp
    platform/net/UrlSession.cpp
  DEPS
    vesko_platform
    PkgConfig::OPENSSL
    Threads::Threads
    ${CMAKE_DL_LIBS})
target_include_directories(vesko_platform_net SYSTEM PUBLIC ${CURL_INCLUDE_DIRS})
target_compile_options(vesko_platform_net PUBLIC ${CURL_CFLAGS_OTHER})

# Shared network fixtures: a local HTTP(S) server and TLS certificates made at run time, for the
# tests and the benchmarks.
if(VESKO_BUILD_TESTS OR VESKO_BUILD_BENCH)
  # Debian builds cpp-httplib as a shared library (with OpenSSL, zlib and brotli).
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(vesko_test_net STATIC
    tests/support/net/LocalHttpServer.cpp
    tests/support/net/TestCertificates.cpp)
  target_link_libraries(vesko_test_net PUBLIC vesko_options PkgConfig::HTTPLIB PkgConfig::OPENSSL
                        Threads::Threads)
endif()

vesko_add_tests(vesko_platform_net_tests
  SOURCES
    tests/platform/net/UrlSessionTest.cpp
  DEPS
    vesko_platform_net
    vesko_test_net)
