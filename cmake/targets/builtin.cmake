# The built-in script bundle: our own JavaScript under rt2/script/builtin/, deflated at build time
# into a generated source that the launch inflates.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VESKO_BUILTIN_DIR ${PROJECT_SOURCE_DIR}/rt2/script/builtin)
set(VESKO_BUILTIN_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated/rt2/script/builtin)
set(VESKO_BUILTIN_DATA_CPP ${VESKO_BUILTIN_OUT}/BuiltinBundleData.cpp)
# WebGame.js is assembled from the part files listed in webgame/PARTS; parts that later work adds
# appear in the folder, so the folder is globbed again at every build.
file(GLOB VESKO_WEBGAME_PARTS CONFIGURE_DEPENDS ${VESKO_BUILTIN_DIR}/webgame/*.js)

add_custom_command(
  OUTPUT ${VESKO_BUILTIN_DATA_CPP} ${VESKO_BUILTIN_OUT}/WebGame.js
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_builtin_bundle.py
          --qxml ${VESKO_BUILTIN_DIR}/QXMLParser.js
          --wagame ${VESKO_BUILTIN_DIR}/WAGame.js
          --webgame-dir ${VESKO_BUILTIN_DIR}/webgame
          --output ${VESKO_BUILTIN_DATA_CPP}
          --webgame-out ${VESKO_BUILTIN_OUT}/WebGame.js
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_builtin_bundle.py
          ${VESKO_BUILTIN_DIR}/QXMLParser.js
          ${VESKO_BUILTIN_DIR}/WAGame.js
          ${VESKO_BUILTIN_DIR}/webgame/PARTS
          ${VESKO_WEBGAME_PARTS}
  COMMENT "Deflating the built-in script bundle"
  VERBATIM)

vesko_add_library(vesko_builtin
  SOURCES
    rt2/script/builtin/BuiltinBundle.cpp
    ${VESKO_BUILTIN_DATA_CPP}
  DEPS
    vesko_script
    vesko_core
    PkgConfig::ZLIB)

vesko_add_tests(vesko_builtin_tests
  SOURCES
    tests/rt2/script/builtin/BuiltinBundleTest.cpp
    tests/support/builtin/FakeNative.cpp
  DEPS
    vesko_builtin
    vesko_test_script)

# The built-in scripts in the whole runtime: test pages served by a local server, run headless.
# A separate executable, since it links every library up to the runtime.
vesko_add_tests(vesko_builtin_page_tests
  SOURCES
    tests/rt2/script/builtin/MediaPageTest.cpp
    tests/rt2/script/builtin/WebGamePageTest.cpp
    tests/support/builtin/PageHarness.cpp
  DEPS
    vesko_runtime
    vesko_test_media
    vesko_test_runtime
    vesko_test_net
    PkgConfig::RAPIDJSON)
