# Our HTML tokenizer and tree builder (the page parser drives them token by token).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VESKO_HTML_ENTITIES_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/rt2/script/html/NamedEntities.cpp)
add_custom_command(
  OUTPUT ${VESKO_HTML_ENTITIES_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated/rt2/script/html
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_html_entities.py ${VESKO_HTML_ENTITIES_CPP}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_html_entities.py
  COMMENT "Generating the HTML named character reference table"
  VERBATIM)

vesko_add_library(vesko_html
  SOURCES
    rt2/script/html/ForeignContent.cpp
    rt2/script/html/Node.cpp
    rt2/script/html/Parser.cpp
    rt2/script/html/Tokenizer.cpp
    rt2/script/html/TreeBuilder.cpp
    rt2/script/html/TreeBuilderModes.cpp
    rt2/script/html/TreeBuilderTableModes.cpp
    ${VESKO_HTML_ENTITIES_CPP}
  DEPS
    PkgConfig::GUMBO)

vesko_add_tests(vesko_html_tests
  SOURCES
    tests/rt2/script/html/DifferentialTest.cpp
    tests/rt2/script/html/NodeTest.cpp
    tests/rt2/script/html/ScriptResumeTest.cpp
    tests/rt2/script/html/TokenizerTest.cpp
    tests/rt2/script/html/TreeDump.cpp
  DEPS
    vesko_html)
if(TARGET vesko_html_tests)
  # The differential test reads the pages of its corpus folder from the source tree.
  target_compile_definitions(vesko_html_tests PRIVATE
    VESKO_HTML_CORPUS_DIR="${PROJECT_SOURCE_DIR}/tests/rt2/script/html/corpus")
endif()

vesko_add_bench(vesko_html_bench
  SOURCES
    bench/html_bench.cpp
  DEPS
    vesko_html)
