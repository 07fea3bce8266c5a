# The page parser and the DOM: the resumable parse of the start page with its scripts and
# document.write, the native DOM node classes (with the canvas element) and their script classes.
vesko_add_library(vesko_page
  SOURCES
    rt2/script/page/HTMLCanvasElement.cpp
    rt2/script/page/DomNode.cpp
    rt2/script/page/DomParser.cpp
    rt2/script/page/DomParserState.cpp
    rt2/script/bindings/page/DomBindings.cpp
  DEPS
    vesko_script
    vesko_html
    vesko_net
    vesko_gl
    vesko_core)

vesko_add_tests(vesko_page_tests
  SOURCES
    tests/rt2/script/page/DomParserTest.cpp
    tests/rt2/script/page/DomTest.cpp
  DEPS
    vesko_page
    vesko_graphics
    vesko_test_script)

# The launcher and the page loader belong to the runtime (they act on the native context): their
# tests run a whole headless runtime, and the vesko runner on a page of ours.
vesko_add_tests(vesko_launcher_tests
  SOURCES
    tests/rt2/script/runtime/LauncherTest.cpp
  DEPS
    vesko_runtime
    vesko_test_runtime
    vesko_test_net)
function(vesko_link_launcher_tests)
  if(TARGET vesko_launcher_tests AND TARGET vesko)
    add_dependencies(vesko_launcher_tests vesko)
    target_compile_definitions(vesko_launcher_tests PRIVATE VESKO_RUNNER="$<TARGET_FILE:vesko>"
      VESKO_PAGES_DIR="${PROJECT_SOURCE_DIR}/tests/rt2/script/runtime/pages")
  endif()
endfunction()
cmake_language(DEFER CALL vesko_link_launcher_tests)
