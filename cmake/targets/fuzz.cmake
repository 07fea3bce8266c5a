# Fuzz targets of the game boundary: one libFuzzer entry point per decoder or reader, under
# tests/fuzz/<name>/ with a committed seed corpus (corpus/) and the inputs of past findings
# (regressions/).
#
# -DVESKO_FUZZ=ON (with clang) builds vesko_fuzz_<name> for libFuzzer; scripts/fuzz.sh drives
# them. With any compiler, the test run replays every corpus and regression input through each
# target once (vesko_fuzz_<name>_replay), so the sanitizer build keeps them all exercised.
option(VESKO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(VESKO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VESKO_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Coverage for every library the targets reach. rapidjson's stack offsets its null pointer
  # before the first allocation, which clang's pointer-overflow check stops at in every parse.
  target_compile_options(vesko_options INTERFACE -fsanitize=fuzzer-no-link -fno-sanitize=pointer-overflow)
  # Optimised, assertions kept: unoptimised, every inlined accessor of the standard library is
  # a call with its own coverage hooks, and the targets run several times slower.
  # The script engine's objects pass through the standard library's shared functions (a
  # reference count released when it tears a VM down), which the vptr check of the copy linked
  # into a target then takes for objects of a wrong type.
  target_compile_options(vesko_options INTERFACE -fno-sanitize=vptr)
  target_compile_options(vesko_options INTERFACE -O2
                         -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/coverage-ignorelist.txt)
endif()

# vesko_add_fuzz_target(name SOURCE file [EXTRA_SOURCES ...] DEPS ... [REPLAYED_BY_TESTS])
# REPLAYED_BY_TESTS: the library's own tests already replay the corpus, so no replay is added.
function(vesko_add_fuzz_target name)
  cmake_parse_arguments(A "REPLAYED_BY_TESTS" "SOURCE" "EXTRA_SOURCES;DEPS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/tests/fuzz/${name})
  if(VESKO_FUZZ)
    add_executable(vesko_fuzz_${name} ${dir}/${A_SOURCE} ${A_EXTRA_SOURCES})
    target_link_libraries(vesko_fuzz_${name} PRIVATE vesko_options ${A_DEPS})
    target_link_options(vesko_fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endif()
  if(VESKO_BUILD_TESTS AND NOT A_REPLAYED_BY_TESTS)
    add_executable(vesko_fuzz_${name}_replay ${dir}/${A_SOURCE} ${A_EXTRA_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp
                   ${PROJECT_SOURCE_DIR}/tests/support/SanitizerDefaults.cpp)
    target_link_libraries(vesko_fuzz_${name}_replay PRIVATE vesko_options vesko_test_options ${A_DEPS})
    # Git keeps no empty folder: a target without findings has no regressions/ in a fresh clone.
    set(inputs ${dir}/corpus)
    if(EXISTS ${dir}/regressions)
      list(APPEND inputs ${dir}/regressions)
    endif()
    add_test(NAME fuzz_replay.${name} COMMAND vesko_fuzz_${name}_replay ${inputs})
    set_tests_properties(fuzz_replay.${name} PROPERTIES ENVIRONMENT "${VESKO_TEST_ENV}" TIMEOUT 300)
  endif()
endfunction()

vesko_add_fuzz_target(html SOURCE HtmlFuzzer.cpp DEPS vesko_html)
vesko_add_fuzz_target(json SOURCE JsonFuzzer.cpp DEPS vesko_platform)
vesko_add_fuzz_target(canvas_filter SOURCE CanvasFilterFuzzer.cpp DEPS vesko_canvas2d)
vesko_add_fuzz_target(url SOURCE UrlFuzzer.cpp DEPS vesko_core)
vesko_add_fuzz_target(text SOURCE TextFuzzer.cpp DEPS vesko_core)
vesko_add_fuzz_target(zip SOURCE ZipFuzzer.cpp DEPS vesko_core)
# The unzip name check with the archive reader: the storage library would bring the script
# engine's link options (see the codec below), so its paths file is compiled in alone.
vesko_add_fuzz_target(fs_unzip SOURCE FsUnzipFuzzer.cpp EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/rt2/storage/FileSystem.cpp
                      DEPS vesko_core)
# The codec alone: the graphics library brings the script engine's link options, whose
# --exclude-libs hides clang's static ASan allocator from the decoder libraries.
vesko_add_fuzz_target(image SOURCE ImageFuzzer.cpp EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/rt2/graphics/ImageCodec.cpp
                      ${PROJECT_SOURCE_DIR}/rt2/graphics/SvgImage.cpp
                      DEPS vesko_core vesko_stb PkgConfig::PNG PkgConfig::ZLIB)
# The SVG reader and rasteriser alone, as the codec takes it.
vesko_add_fuzz_target(svg_image SOURCE SvgImageFuzzer.cpp EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/rt2/graphics/SvgImage.cpp
                      ${PROJECT_SOURCE_DIR}/rt2/graphics/ImageCodec.cpp
                      DEPS vesko_core vesko_stb PkgConfig::PNG PkgConfig::ZLIB)
vesko_add_fuzz_target(cache_header SOURCE CacheHeaderFuzzer.cpp DEPS vesko_net)
vesko_add_fuzz_target(preload_scanner SOURCE preload_scanner_fuzz.cpp DEPS vesko_page)
vesko_add_fuzz_target(vg_paths SOURCE vg_paths_fuzzer.cpp DEPS vesko_vg REPLAYED_BY_TESTS)
vesko_add_fuzz_target(vg_raster SOURCE vg_raster_fuzzer.cpp DEPS vesko_vg)
vesko_add_fuzz_target(ui_image SOURCE ui_image_fuzz.cpp DEPS vesko_platform_ui REPLAYED_BY_TESTS)
vesko_add_fuzz_target(sdk_text SOURCE sdk_text_fuzzer.cpp DEPS vesko_sdk)
vesko_add_fuzz_target(gift_rows SOURCE GiftRowsFuzzer.cpp DEPS vesko_giftstore)
vesko_add_fuzz_target(gift_replies SOURCE GiftRepliesFuzzer.cpp DEPS vesko_giftstore)
vesko_add_fuzz_target(keychain_file SOURCE keychain_file_fuzzer.cpp DEPS vesko_platform_keychain)
vesko_add_fuzz_target(input_events SOURCE input_events_fuzzer.cpp
                      EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/rt2/iOS/InputScriptReader.cpp
                      DEPS vesko_platform)
vesko_add_fuzz_target(text_input SOURCE text_input_fuzzer.cpp
                      EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/rt2/input/TextInputConfig.cpp
                      DEPS vesko_platform_ui vesko_core)
vesko_add_fuzz_target(audio_file SOURCE audio_file_fuzzer.cpp DEPS vesko_platform_media)
vesko_add_fuzz_target(webaudio_decode SOURCE webaudio_decode_fuzzer.cpp DEPS vesko_media)
vesko_add_fuzz_target(video_file SOURCE video_file_fuzzer.cpp DEPS vesko_platform_media)
vesko_add_fuzz_target(text_layout SOURCE text_layout_fuzzer.cpp EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/fonts/PinnedFonts.cpp DEPS vesko_platform_text)
vesko_add_fuzz_target(nr_stream SOURCE nr_stream_fuzzer.cpp DEPS vesko_nr)
vesko_add_fuzz_target(formats SOURCE FormatsFuzzer.cpp DEPS vesko_platform)
# The GLBatch stream decoder on real GL, with a small device's size limits.
vesko_add_fuzz_target(glbatch SOURCE glbatch_fuzzer.cpp DEPS vesko_glbatch)
vesko_add_fuzz_target(webgl_shader SOURCE webgl_shader_fuzzer.cpp DEPS vesko_webgl)
# The file-system API's path resolution, on disk with links that lead out of a root; compiled
# in alone for the reason given for fs_unzip.
vesko_add_fuzz_target(fs_paths SOURCE fs_paths_fuzzer.cpp EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/rt2/storage/FileSystem.cpp
                      DEPS vesko_core)
vesko_add_fuzz_target(cache_path SOURCE cache_path_fuzzer.cpp DEPS vesko_net)
vesko_add_fuzz_target(game_files SOURCE game_files_fuzzer.cpp DEPS vesko_core)
vesko_add_fuzz_target(font_file SOURCE font_file_fuzzer.cpp EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/fonts/PinnedFonts.cpp DEPS vesko_platform_text)
vesko_add_fuzz_target(settings_files SOURCE settings_files_fuzzer.cpp DEPS vesko_sdk)
vesko_add_fuzz_target(pavilion_replies SOURCE pavilion_replies_fuzzer.cpp DEPS vesko_pavilion)
# indexedDB's names as SQL identifiers, and the SQLite localStorage store: their files compiled
# in alone (the storage library brings the script engine's link options, see the codec above).
vesko_add_fuzz_target(sqlite_names SOURCE sqlite_names_fuzzer.cpp
                      EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/rt2/storage/SqliteHelper.cpp ${PROJECT_SOURCE_DIR}/rt2/storage/SqliteStatements.cpp
                                    ${PROJECT_SOURCE_DIR}/rt2/storage/SqliteStorage.cpp ${PROJECT_SOURCE_DIR}/rt2/storage/SqliteLibrary.cpp
                      DEPS vesko_core PkgConfig::SQLITE)
vesko_add_fuzz_target(ws_url SOURCE ws_url_fuzzer.cpp DEPS vesko_platform_websocket)
vesko_add_fuzz_target(response_head SOURCE response_head_fuzzer.cpp DEPS vesko_platform_net)
# The built-in script's readers of page text (module rewriter, URL, search parameters) in a bare
# script engine over the stand-ins of the native functions.
vesko_add_fuzz_target(page_text SOURCE page_text_fuzzer.cpp
                      EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/builtin/FakeNative.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/support/script/EngineStatics.cpp
                      DEPS vesko_builtin vesko_script)
# The built-in script's CSS colour reader (canvas styles, gradients, shadows), in a bare script
# engine over the stand-ins of the native functions.
vesko_add_fuzz_target(css_colour SOURCE css_colour_fuzzer.cpp
                      EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/builtin/FakeNative.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/support/script/EngineStatics.cpp
                      DEPS vesko_builtin vesko_script)
# innerHTML's markup reader and the selector reader of the built-in script, in a bare script
# engine over the stand-ins of the native functions.
vesko_add_fuzz_target(markup SOURCE markup_fuzzer.cpp
                      EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/builtin/FakeNative.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/support/script/EngineStatics.cpp
                      DEPS vesko_builtin vesko_script)
# Script values at the entry points of the WebGL, 2D, GLBatch, native renderer and file-system
# bindings, through the script engine on real GL.
vesko_add_fuzz_target(binding_values SOURCE binding_values_fuzzer.cpp
                      EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/script/EngineStatics.cpp
                      DEPS vesko_nr vesko_glbatch vesko_storage)
# WebSocket reports as they reach a script socket, through the script engine.
vesko_add_fuzz_target(ws_frames SOURCE ws_frames_fuzzer.cpp
                      EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/script/EngineStatics.cpp
                      DEPS vesko_socket)
# The package descriptor as the player reads it when it mounts a package: its loader and the
# options store compiled in alone (the runtime library would bring every system of the runtime).
vesko_add_fuzz_target(game_json SOURCE game_json_fuzzer.cpp
                      EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/rt2/script/runtime/PackageLoaders.cpp
                                    ${PROJECT_SOURCE_DIR}/rt2/core/runtime/RuntimeOptions.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/rt2/core/FileTestSupport.cpp
                      DEPS vesko_script vesko_platform_ui vesko_core PkgConfig::MINIZIP)
# The maker server's replies through the SDK's network client and the facade's handlers, served
# raw on 127.0.0.1.
vesko_add_fuzz_target(sdk_replies SOURCE sdk_replies_fuzzer.cpp DEPS vesko_sdk)
# The game's values at the app shell's bridge ("pay", "reportRole", "initSdk", "sendToNative"),
# through the delegate and the SDK facade to a server on 127.0.0.1.
vesko_add_fuzz_target(app_bridge SOURCE app_bridge_fuzzer.cpp DEPS vesko_app)
# indexedDB's record layer under a sequence of store, record, cursor and transaction calls,
# checked against a model of its stores.
vesko_add_fuzz_target(indexeddb_ops SOURCE indexeddb_ops_fuzzer.cpp DEPS vesko_storage)
# The native packing of a value's clone bytes from the header and parts a script hands over;
# compiled in alone, as the storage library would bring the script engine's link options.
vesko_add_fuzz_target(clone_pack SOURCE clone_pack_fuzzer.cpp
                      EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/rt2/storage/ClonePacking.cpp DEPS vesko_core)
# The script audio objects' event state machine on the loopback output device, through the
# script engine.
vesko_add_fuzz_target(media_events SOURCE media_events_fuzzer.cpp
                      EXTRA_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/script/EngineStatics.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/support/media/MediaFixtures.cpp
                      DEPS vesko_media PkgConfig::FFMPEG)
# The structured-clone reader of the messages between a page and its workers, on a worker's
# thread.
vesko_add_fuzz_target(structured_clone SOURCE structured_clone_fuzzer.cpp DEPS vesko_worker)
