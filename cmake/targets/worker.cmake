# Dedicated workers: each a script context of its own on a thread of its own, with the global
# that our worker script makes (WorkerGlobal.js, assembled from rt2/script/worker/PARTS, some
# parts shared with WebGame.js), and the page's side of them on vesko_native.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VESKO_WORKER_DIR ${PROJECT_SOURCE_DIR}/rt2/script/worker)
set(VESKO_WORKER_SCRIPT_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/rt2/script/worker/WorkerScriptData.cpp)
file(GLOB VESKO_WORKER_PARTS CONFIGURE_DEPENDS ${VESKO_WORKER_DIR}/*.js)
add_custom_command(
  OUTPUT ${VESKO_WORKER_SCRIPT_CPP}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_worker_script.py
          --parts ${VESKO_WORKER_DIR}/PARTS
          --webgame-dir ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame
          --output ${VESKO_WORKER_SCRIPT_CPP}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_worker_script.py
          ${VESKO_WORKER_DIR}/PARTS
          ${VESKO_WORKER_PARTS}
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/00-core.js
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/05-domexception.js
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/47-geometry.js
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/45-url.js
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/crypto.js
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/clone.js
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/modules.js
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/imagebitmap-options.js
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/blob.js
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/fetch-types.js
  COMMENT "Assembling the worker's global script"
  VERBATIM)

vesko_add_library(vesko_worker
  SOURCES
    rt2/script/bindings/worker/WorkerBindings.cpp
    rt2/script/worker/MovedBuffers.cpp
    rt2/script/worker/SharedMemory.cpp
    rt2/script/worker/WorkerNatives.cpp
    rt2/script/worker/WorkerThread.cpp
    ${VESKO_WORKER_SCRIPT_CPP}
  DEPS
    vesko_script
    vesko_core
    vesko_platform
    vesko_stb_headers)

# Workers in the whole runtime: pages served by a local server that make workers, talk to them
# and end them.
vesko_add_tests(vesko_worker_tests
  SOURCES
    tests/rt2/script/worker/SharedMemoryPageTest.cpp
    tests/rt2/script/worker/MovedBuffersTest.cpp
    tests/rt2/script/worker/SharedMemoryTest.cpp
    tests/rt2/script/worker/WorkerPageTest.cpp
    tests/support/builtin/PageHarness.cpp
  DEPS
    vesko_worker
    vesko_runtime
    vesko_test_runtime
    vesko_test_net
    PkgConfig::RAPIDJSON)

# 10,000 messages of 1 KB each way between a page and its worker, transfers of 1 MB to 1 GB, and
# the worker load pages through the release runner, against headless Chromium on the same
# machine. It drives a headless runtime like the tests, so it is built where the test fixtures are.
if(VESKO_BUILD_TESTS)
  vesko_add_bench(vesko_worker_bench
    SOURCES
      bench/worker_bench.cpp
    DEPS
      vesko_runtime
      vesko_test_runtime
      vesko_test_net)
  # The load pages run through the runner as a user runs it.
  if(TARGET vesko_worker_bench)
    add_dependencies(vesko_worker_bench vesko)
    target_compile_definitions(vesko_worker_bench PRIVATE VESKO_RUNNER_PATH="$<TARGET_FILE:vesko>"
      VESKO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endif()
endif()
