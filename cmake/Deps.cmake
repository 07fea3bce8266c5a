# Every dependency is a Debian package found through pkg-config (or its CMake package).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libswscale libavutil)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(RAPIDJSON REQUIRED IMPORTED_TARGET RapidJSON)
# glslang's GLSL ES front end validates WebGL shaders: its static libraries, its default
# limits first (they build on the front end).
pkg_check_modules(GLSLANG REQUIRED IMPORTED_TARGET glslang)
find_library(GLSLANG_RESOURCE_LIMITS_LIBRARY glslang-default-resource-limits REQUIRED)
add_library(vesko_glslang INTERFACE)
target_link_libraries(vesko_glslang INTERFACE ${GLSLANG_RESOURCE_LIMITS_LIBRARY} PkgConfig::GLSLANG)

# Debian's compiled stb: headers under /usr/include/stb, code in libstb.so. The runtime uses the
# headers alone and opens the library on first use (platform/ui/images/StbLibrary); tests and
# tools that call it directly link it (vesko_stb).
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
find_library(STB_LIBRARY stb REQUIRED)
add_library(vesko_stb_headers INTERFACE)
target_include_directories(vesko_stb_headers SYSTEM INTERFACE ${STB_INCLUDE_DIR})
add_library(vesko_stb INTERFACE)
target_link_libraries(vesko_stb INTERFACE vesko_stb_headers ${STB_LIBRARY})

if(VESKO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
endif()
if(VESKO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
