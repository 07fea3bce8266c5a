# GLBatch: the command stream that carries a page's WebGL and 2D canvas calls in one buffer per
# frame, its decoder over the WebGL and 2D contexts, and its script classes. The command table is
# generated with the built-in scripts (builtin.cmake), so the writer and the decoder share it.
vesko_add_library(vesko_glbatch
  SOURCES
    rt2/graphics/glbatch/GLBatch.cpp
    rt2/graphics/glbatch/GLBatchDecoder.cpp
    rt2/script/bindings/glbatch/GLBatchBindings.cpp
    ${VESKO_GLBATCH_COMMANDS_H}
  DEPS
    vesko_canvas2d
    vesko_webgl
    vesko_graphics
    vesko_page
    vesko_script
    vesko_gl
    vesko_core)
target_include_directories(vesko_glbatch PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
add_dependencies(vesko_glbatch vesko_glbatch_commands)

vesko_add_tests(vesko_glbatch_tests
  SOURCES
    tests/rt2/graphics/glbatch/GLBatchDecoderTest.cpp
  DEPS
    vesko_glbatch
    vesko_test_gl)

# Script calls through the stream writer against direct WebGL calls and a plain GL loop.
vesko_add_bench(vesko_glbatch_bench
  SOURCES
    bench/glbatch_bench.cpp
  DEPS
    vesko_glbatch)
if(TARGET vesko_glbatch_bench)
  # The plain program the per-call figures are also compared with: GL calls and nothing of ours.
  add_executable(vesko_plain_gl_calls bench/plain_gl_calls.cpp)
  # Its heap is kept by the runner's own calls (platform/sys/Memory.h), and nothing else of ours.
  target_link_libraries(vesko_plain_gl_calls PRIVATE vesko_options vesko_platform PkgConfig::EGL PkgConfig::GLESV2)
  add_dependencies(vesko_glbatch_bench vesko_builtin vesko_plain_gl_calls)
  target_compile_definitions(vesko_glbatch_bench PRIVATE VESKO_PLAIN_GL_CALLS="$<TARGET_FILE:vesko_plain_gl_calls>")
  target_compile_definitions(vesko_glbatch_bench PRIVATE VESKO_SOURCE_ROOT="${PROJECT_SOURCE_DIR}"
                                                         VESKO_GENERATED_ROOT="${CMAKE_CURRENT_BINARY_DIR}/generated")
  # The WebGL 2 bench sets its uniform-block frames beside the same program's "block" mode.
  if(TARGET vesko_webgl2_bench)
    add_dependencies(vesko_webgl2_bench vesko_plain_gl_calls)
    target_compile_definitions(vesko_webgl2_bench PRIVATE VESKO_PLAIN_GL_CALLS="$<TARGET_FILE:vesko_plain_gl_calls>")
  endif()
endif()
