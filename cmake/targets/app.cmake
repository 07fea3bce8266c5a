# The vesko executable: a headless host that drives the runtime through its host API. Its
# --serve option serves a page folder on a loopback port with cpp-httplib.
if(NOT TARGET PkgConfig::HTTPLIB)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
add_executable(vesko app/main.cpp)
target_link_libraries(vesko PRIVATE vesko_options vesko_runtime PkgConfig::HTTPLIB Threads::Threads)

# The runner run as a program, against pages on a local server.
vesko_add_tests(vesko_app_tests
  SOURCES
    tests/app/RunnerTest.cpp
  DEPS
    vesko_test_net)
if(TARGET vesko_app_tests)
  add_dependencies(vesko_app_tests vesko)
  target_compile_definitions(vesko_app_tests PRIVATE VESKO_RUNNER_PATH="$<TARGET_FILE:vesko>")
endif()
