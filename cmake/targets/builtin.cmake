# The built-in script bundle: our own JavaScript under rt2/script/builtin/, deflated at build time
# into a generated source that the launch inflates.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VESKO_BUILTIN_DIR ${PROJECT_SOURCE_DIR}/rt2/script/builtin)
set(VESKO_BUILTIN_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated/rt2/script/builtin)
set(VESKO_BUILTIN_DATA_CPP ${VESKO_BUILTIN_OUT}/BuiltinBundleData.cpp)
# WebGame.js and WAGame.js are assembled from the part files listed in webgame/PARTS and
# wagame/PARTS; parts that later work adds appear in the folders, so they are globbed again at
# every build.
file(GLOB VESKO_WEBGAME_PARTS CONFIGURE_DEPENDS ${VESKO_BUILTIN_DIR}/webgame/*.js)
file(GLOB VESKO_WAGAME_PARTS CONFIGURE_DEPENDS ${VESKO_BUILTIN_DIR}/wagame/*.js)

# The nr command table gives both the native renderer's command ids (a header of vesko_nr) and
# the writer's constants (a generated part of WebGame.js).
set(VESKO_NR_COMMANDS_TABLE ${PROJECT_SOURCE_DIR}/rt2/graphics/nr/NrCommands.table)
set(VESKO_NR_COMMANDS_H ${CMAKE_CURRENT_BINARY_DIR}/generated/rt2/graphics/nr/NrCommandTable.h)
set(VESKO_NR_COMMANDS_JS ${VESKO_BUILTIN_OUT}/nrcommands.js)
add_custom_command(
  OUTPUT ${VESKO_NR_COMMANDS_H} ${VESKO_NR_COMMANDS_JS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated/rt2/graphics/nr
          ${VESKO_BUILTIN_OUT}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_nr_commands.py ${VESKO_NR_COMMANDS_TABLE}
          --header ${VESKO_NR_COMMANDS_H} --script ${VESKO_NR_COMMANDS_JS}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_nr_commands.py ${PROJECT_SOURCE_DIR}/tools/command_table.py ${VESKO_NR_COMMANDS_TABLE}
  COMMENT "Generating the nr command table"
  VERBATIM)
add_custom_target(vesko_nr_commands DEPENDS ${VESKO_NR_COMMANDS_H} ${VESKO_NR_COMMANDS_JS})

# The GLBatch command table likewise gives the decoder's opcodes (a header of vesko_glbatch) and
# the stream writer's constants.
set(VESKO_GLBATCH_COMMANDS_TABLE ${PROJECT_SOURCE_DIR}/rt2/graphics/glbatch/GLBatchCommands.table)
set(VESKO_GLBATCH_COMMANDS_H ${CMAKE_CURRENT_BINARY_DIR}/generated/rt2/graphics/glbatch/GLBatchCommandTable.h)
set(VESKO_GLBATCH_COMMANDS_JS ${VESKO_BUILTIN_OUT}/glbatchcommands.js)
add_custom_command(
  OUTPUT ${VESKO_GLBATCH_COMMANDS_H} ${VESKO_GLBATCH_COMMANDS_JS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated/rt2/graphics/glbatch
          ${VESKO_BUILTIN_OUT}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_glbatch_commands.py ${VESKO_GLBATCH_COMMANDS_TABLE}
          --header ${VESKO_GLBATCH_COMMANDS_H} --script ${VESKO_GLBATCH_COMMANDS_JS}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_glbatch_commands.py ${PROJECT_SOURCE_DIR}/tools/command_table.py ${VESKO_GLBATCH_COMMANDS_TABLE}
  COMMENT "Generating the GLBatch command table"
  VERBATIM)
add_custom_target(vesko_glbatch_commands DEPENDS ${VESKO_GLBATCH_COMMANDS_H} ${VESKO_GLBATCH_COMMANDS_JS})

add_custom_command(
  OUTPUT ${VESKO_BUILTIN_DATA_CPP} ${VESKO_BUILTIN_OUT}/WebGame.js ${VESKO_BUILTIN_OUT}/WAGame.js
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_builtin_bundle.py
          --qxml ${VESKO_BUILTIN_DIR}/QXMLParser.js
          --wagame-dir ${VESKO_BUILTIN_DIR}/wagame
          --webgame-dir ${VESKO_BUILTIN_DIR}/webgame
          --output ${VESKO_BUILTIN_DATA_CPP}
          --webgame-out ${VESKO_BUILTIN_OUT}/WebGame.js
          --wagame-out ${VESKO_BUILTIN_OUT}/WAGame.js
          --generated-part ${VESKO_NR_COMMANDS_JS}
          --generated-part ${VESKO_GLBATCH_COMMANDS_JS}
  DEPENDS ${VESKO_NR_COMMANDS_JS} ${VESKO_GLBATCH_COMMANDS_JS} ${PROJECT_SOURCE_DIR}/tools/make_builtin_bundle.py
          ${VESKO_BUILTIN_DIR}/QXMLParser.js
          ${VESKO_BUILTIN_DIR}/wagame/PARTS
          ${VESKO_WAGAME_PARTS}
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
    tests/rt2/script/builtin/BoundaryPageTest.cpp
    tests/rt2/script/builtin/BrowserApiPageTest.cpp
    tests/rt2/script/builtin/ChromiumPagesTest.cpp
    tests/rt2/script/builtin/CompiledPagesTest.cpp
    tests/rt2/script/builtin/DomPageTest.cpp
    tests/rt2/script/builtin/DomTreePageTest.cpp
    tests/rt2/script/builtin/FirstUsePageTest.cpp
    tests/rt2/script/builtin/GLBatchPageTest.cpp
    tests/rt2/script/builtin/ImageBitmapPageTest.cpp
    tests/rt2/script/builtin/MediaPageTest.cpp
    tests/rt2/script/builtin/StylePageTest.cpp
    tests/rt2/script/builtin/NetPageTest.cpp
    tests/rt2/script/builtin/MessagingPageTest.cpp
    tests/rt2/script/builtin/WebAudioPageTest.cpp
    tests/rt2/script/builtin/WebGamePageTest.cpp
    tests/rt2/script/builtin/WebGLDrawingBufferPageTest.cpp
    tests/rt2/script/builtin/WebGLHostilePageTest.cpp
    tests/rt2/script/builtin/WebGLPixelsPageTest.cpp
    tests/support/builtin/PageHarness.cpp
  DEPS
    vesko_runtime
    vesko_test_media
    vesko_test_runtime
    vesko_test_net
    vesko_test_websocket
    PkgConfig::RAPIDJSON)
# The network pages and the WebGL 2 upload page, with the values headless Chromium gives for them.
if(TARGET vesko_builtin_page_tests)
  target_compile_definitions(vesko_builtin_page_tests PRIVATE
    VESKO_NET_PAGES_DIR="${PROJECT_SOURCE_DIR}/tests/rt2/script/builtin/net"
    VESKO_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
endif()

# WAGame.js in the whole runtime: packaged games started in run mode 1, with host functions
# answering host objects and a local server for requests and sub-packages.
vesko_add_tests(vesko_wagame_tests
  SOURCES
    tests/rt2/script/builtin/WAGameTest.cpp
    tests/rt2/core/FileTestSupport.cpp
  DEPS
    PkgConfig::MINIZIP
    vesko_runtime
    vesko_test_media
    vesko_test_runtime
    vesko_test_net
    PkgConfig::RAPIDJSON)
