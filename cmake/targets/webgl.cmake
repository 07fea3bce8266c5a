# WebGL: the WebGL 1.0 and 2.0 contexts over OpenGL ES 3.0, their objects and extensions, and
# their script classes.
vesko_add_library(vesko_webgl
  SOURCES
    rt2/graphics/webgl/WebGL2Buffers.cpp
    rt2/graphics/webgl/WebGL2Framebuffers.cpp
    rt2/graphics/webgl/WebGL2Objects.cpp
    rt2/graphics/webgl/WebGL2Queries.cpp
    rt2/graphics/webgl/WebGL2RenderingContext.cpp
    rt2/graphics/webgl/WebGL2TextureSources.cpp
    rt2/graphics/webgl/WebGL2Textures.cpp
    rt2/graphics/webgl/WebGLDrawBufferBlend.cpp
    rt2/graphics/webgl/WebGLExtensionRegistry.cpp
    rt2/graphics/webgl/WebGLHost.cpp
    rt2/graphics/webgl/WebGLMultiDraw.cpp
    rt2/graphics/webgl/WebGLObject.cpp
    rt2/graphics/webgl/WebGLRenderingContext.cpp
    rt2/graphics/webgl/WebGLRenderingContextBase.cpp
    rt2/graphics/webgl/WebGLRenderingContextPixels.cpp
    rt2/graphics/webgl/WebGLRenderingContextQueries.cpp
    rt2/graphics/webgl/WebGLRenderingContextTextures.cpp
    rt2/graphics/webgl/WebGLShaderValidation.cpp
    rt2/graphics/webgl/WebGLShaderValidator.cpp
    rt2/graphics/webgl/ShaderMacroBound.cpp
    rt2/graphics/webgl/ShaderRewrite.cpp
    rt2/graphics/webgl/ShaderStack.cpp
    rt2/graphics/webgl/TexturePixels.cpp
    rt2/graphics/webgl/WebGLTextureBindings.cpp
    rt2/script/bindings/webgl/WebGL2Bindings.cpp
    rt2/script/bindings/webgl/WebGLBindings.cpp
  DEPS
    vesko_graphics
    vesko_script
    vesko_gl
    vesko_core
    vesko_glslang)

vesko_add_tests(vesko_webgl_tests
  SOURCES
    tests/rt2/graphics/webgl/WebGL2RenderingContextTest.cpp
    tests/rt2/graphics/webgl/WebGLRenderingContextTest.cpp
    tests/rt2/graphics/webgl/TexturePixelsTest.cpp
    tests/rt2/graphics/webgl/WebGLShaderValidatorTest.cpp
    tests/rt2/script/bindings/webgl/WebGLBindingsTest.cpp
  DEPS
    vesko_webgl
    vesko_test_gl
    vesko_test_script)

if(TARGET vesko_webgl_tests)
  # The tests evaluate the built-in WebGL adapter from the source tree.
  target_compile_definitions(vesko_webgl_tests PRIVATE VESKO_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
endif()

vesko_add_bench(vesko_webgl_bench
  SOURCES
    bench/webgl_bench.cpp
  DEPS
    vesko_webgl)
if(TARGET vesko_webgl_bench)
  target_compile_definitions(vesko_webgl_bench PRIVATE VESKO_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
endif()

vesko_add_bench(vesko_texture_pixels_bench
  SOURCES
    bench/texture_pixels_bench.cpp
  DEPS
    vesko_webgl)

vesko_add_bench(vesko_webgl2_bench
  SOURCES
    bench/webgl2_bench.cpp
  DEPS
    vesko_webgl)
if(TARGET vesko_webgl2_bench)
  target_compile_definitions(vesko_webgl2_bench PRIVATE VESKO_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
endif()
vesko_add_bench(vesko_webgl_shader_bench
  SOURCES
    bench/webgl_shader_bench.cpp
  DEPS
    vesko_webgl)
