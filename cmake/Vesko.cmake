# Shared build settings and the helpers every library file uses.

add_library(vesko_options INTERFACE)
target_compile_options(vesko_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_include_directories(vesko_options INTERFACE ${PROJECT_SOURCE_DIR})
if(VESKO_WERROR)
  target_compile_options(vesko_options INTERFACE -Werror)
  # GCC 12 reports these three on correct code (inlined standard containers and string
  # operations at -O2 and with sanitizers); other compilers keep them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(vesko_options INTERFACE -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow)
  endif()
endif()
target_compile_definitions(vesko_options INTERFACE VESKO_VERSION="${PROJECT_VERSION}")
# Only test code reads the source folder (fixtures, corpora, suppressions): library objects stay
# the same in every checkout, so a compiler cache shared by several checkouts serves them all.
add_library(vesko_test_options INTERFACE)
target_compile_definitions(vesko_test_options INTERFACE VESKO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

if(VESKO_SANITIZE)
  # UndefinedBehaviorSanitizer without its null and alignment checks: those two are made at every
  # pointer use and brought three quarters of the checks' data and a third of the code (over
  # 100 MB per test program); a null dereference still stops the program with AddressSanitizer's
  # report and its stack.
  target_compile_options(vesko_options INTERFACE -fsanitize=address,undefined -fno-sanitize=null,alignment
                         -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vesko_options INTERFACE -fsanitize=address,undefined)
  # The sanitizers' per-check data holds millions of pointers. In a position-independent
  # executable each is a relocation that the loader applies, dirtying every page of that data,
  # before main() in every test process (a large share of a second in the tests of the whole
  # runtime); linked at a fixed address they cost nothing until read. Only the sanitizer build's
  # executables are linked so; release builds stay position independent.
  target_link_options(vesko_options INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
if(VESKO_TSAN)
  target_compile_options(vesko_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vesko_options INTERFACE -fsanitize=thread)
endif()

# Debug builds keep line tables and function names only (enough for every sanitizer report and
# backtrace to name its file and line): with full debug information each of the hundred-odd test,
# bench and fuzz executables of the sanitizer build is over 300 MB, and a clean build needed more
# disk than some CI machines had free. Turn this on to see locals and types in a debugger.
option(VESKO_FULL_DEBUG_INFO "Full debug information in Debug builds" OFF)
if(NOT VESKO_FULL_DEBUG_INFO)
  target_compile_options(vesko_options INTERFACE $<$<CONFIG:Debug>:-g1>)
endif()

# lld links the executables, each several hundred megabytes of debug information with the
# sanitizers, in a third of the time of the default linker.
option(VESKO_USE_LLD "Link with lld when it is installed" ON)
if(VESKO_USE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VESKO_HAVE_LLD)
  if(VESKO_HAVE_LLD)
    target_link_options(vesko_options INTERFACE -fuse-ld=lld)
  endif()
endif()

# Environment for every test and the programs it starts (the runner, the storage child): leak
# suppressions for third-party libraries only, and the leak checker left off the calls that find
# dynamically loaded libraries' thread-local blocks (intercept_tls_get_addr=0). With them followed,
# it sometimes recorded a bogus block for a thread here and its own thread crashed scanning it at
# exit ("Tracer caught signal 11"), failing a test that had passed; those blocks are ordinary heap
# blocks reached from each thread's own thread-local area, so they are still scanned. (Every ctest
# entry gets it as its environment; the other sanitizer defaults are compiled into the test
# executables, see tests/support/SanitizerDefaults.cpp.)
set(VESKO_TEST_ENV
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0")
# Suites whose process ends, now and then, with the script engine reporting one small allocation of
# its own on one of its threads (no frame of ours in the stack; it came in about one run of eight
# of a threaded compiled program before transfers and engine gates made it more frequent): their
# leak check is off, every other suite keeps it. Their code paths are leak-checked by other suites.
set(VESKO_LEAK_UNCHECKED_SUITES "SharedMemoryThreadedPrograms")

# vesko_add_library(name SOURCES ... [DEPS ...])
function(vesko_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC vesko_options ${A_DEPS})
endfunction()

# vesko_add_tests(name SOURCES ... [DEPS ...]): one GoogleTest executable per library.
function(vesko_add_tests name)
  if(NOT VESKO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/SanitizerDefaults.cpp)
  target_link_libraries(${name} PRIVATE vesko_options vesko_test_options ${A_DEPS} vesko_test_support GTest::gtest
                        GTest::gmock GTest::gtest_main)
  # The tests are listed right after the link, which spreads that work over the build's jobs
  # (listed before the tests run instead, ctest would list every program one after the other), and
  # each suite becomes one ctest entry (see AddTestSuites.cmake). Run one test alone with the
  # program's --gtest_filter.
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
                     BYPRODUCTS "${tests_file}"
                     COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>"
                             -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
                             -D "TEST_ENVIRONMENT=${VESKO_TEST_ENV}" -D "TEST_TIMEOUT=1200"
                             -D "LEAK_UNCHECKED_SUITES=${VESKO_LEAK_UNCHECKED_SUITES}"
                             -D "CTEST_FILE=${tests_file}" -P "${PROJECT_SOURCE_DIR}/cmake/AddTestSuites.cmake"
                     VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}"
       "if(EXISTS \"${tests_file}\")\n  include(\"${tests_file}\")\nelse()\n"
       "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# vesko_add_bench(name SOURCES ... [DEPS ...]): a Google Benchmark executable.
function(vesko_add_bench name)
  if(NOT VESKO_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE vesko_options ${A_DEPS} benchmark::benchmark
                        benchmark::benchmark_main)
  # Benchmarks are measured in release builds; a Debug tree only proves they build and link.
  target_link_options(${name} PRIVATE $<$<CONFIG:Debug>:-Wl,--strip-debug>)
endfunction()
