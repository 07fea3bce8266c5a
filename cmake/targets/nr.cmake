# The native display-list renderer: its entry points, display-list nodes, the nr command stream,
# its script classes and the GL renderer that draws the display list through a WebGL context of
# its own. The command table is generated with the built-in scripts
# (builtin.cmake), so the writer and the interpreter share one list.
vesko_add_library(vesko_nr
  SOURCES
    rt2/graphics/nr/BitmapNodes.cpp
    rt2/graphics/nr/ContentDrawing.cpp
    rt2/graphics/nr/ContentNodes.cpp
    rt2/graphics/nr/DisplayList.cpp
    rt2/graphics/nr/DisplayListDrawing.cpp
    rt2/graphics/nr/DisplayNode.cpp
    rt2/graphics/nr/GraphicsNode.cpp
    rt2/graphics/nr/NativeRender.cpp
    rt2/graphics/nr/NrEntryPoints.cpp
    rt2/graphics/nr/NrRecords.cpp
    rt2/graphics/nr/NrStream.cpp
    rt2/graphics/nr/OpenGLRenderer.cpp
    rt2/graphics/nr/ParticleNode.cpp
    rt2/graphics/nr/RenderBufferTarget.cpp
    rt2/graphics/nr/RenderCommandBuffer.cpp
    rt2/graphics/nr/Renderer.cpp
    rt2/graphics/nr/ShaderPrograms.cpp
    rt2/graphics/nr/TextMeasure.cpp
    rt2/graphics/nr/TextNode.cpp
    rt2/script/bindings/nr/NrBindings.cpp
    ${VESKO_NR_COMMANDS_H}
  DEPS
    vesko_canvas2d
    vesko_webgl
    vesko_native_bindings
    vesko_periphery
    vesko_script
    vesko_gl
    vesko_core
    vesko_platform_text)
target_include_directories(vesko_nr PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
add_dependencies(vesko_nr vesko_nr_commands)

vesko_add_tests(vesko_nr_tests
  SOURCES
    tests/rt2/graphics/nr/NrTestSupport.cpp
    tests/rt2/graphics/nr/ContentDrawingTest.cpp
    tests/rt2/graphics/nr/DisplayNodeTest.cpp
    tests/rt2/graphics/nr/GraphicsNodeTest.cpp
    tests/rt2/graphics/nr/NrStreamTest.cpp
    tests/rt2/graphics/nr/NativeRenderTest.cpp
    tests/rt2/graphics/nr/NrGLTestSupport.cpp
    tests/rt2/graphics/nr/DisplayListDrawingTest.cpp
    tests/rt2/graphics/nr/OpenGLRendererTest.cpp
    tests/rt2/graphics/nr/ParticleNodeTest.cpp
    tests/rt2/graphics/nr/TextNodeTest.cpp
    tests/rt2/script/bindings/nr/NrScriptTest.cpp
  DEPS
    vesko_nr
    vesko_text
    vesko_test_fonts
    vesko_test_gl
    vesko_test_script)

if(TARGET vesko_nr_tests)
  # The script tests evaluate the generated command constants and the writer from the build.
  target_compile_definitions(vesko_nr_tests PRIVATE VESKO_SOURCE_ROOT="${PROJECT_SOURCE_DIR}"
                                                    VESKO_GENERATED_ROOT="${CMAKE_CURRENT_BINARY_DIR}/generated")
endif()
