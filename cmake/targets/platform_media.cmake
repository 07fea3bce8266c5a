# Our stand-ins for the platform's media frameworks: the sound file decoder and the video player
# over libavformat/libavcodec (wave files of plain samples read natively), the OpenAL device choice, the audio session and the device's
# media volume. libav and OpenAL are opened with dlopen on first use (LibavLibrary,
# OpenALLibrary), not linked: only their headers are used here, so that the runner starts without
# them and their many dependencies.
vesko_add_library(vesko_platform_media
  SOURCES
    platform/media/AudioFile.cpp
    platform/media/AudioOutput.cpp
    platform/media/AudioSession.cpp
    platform/media/LibavInput.cpp
    platform/media/LibavLibrary.cpp
    platform/media/MediaTypes.cpp
    platform/media/OpenALLibrary.cpp
    platform/media/VideoDecoder.cpp
    platform/media/VideoPlayer.cpp
    platform/media/WavReader.cpp
  DEPS
    vesko_platform_ui
    vesko_platform
    ${CMAKE_DL_LIBS})
target_include_directories(vesko_platform_media SYSTEM PUBLIC ${OPENAL_INCLUDE_DIRS})
target_include_directories(vesko_platform_media SYSTEM PUBLIC ${FFMPEG_INCLUDE_DIRS})
target_compile_options(vesko_platform_media PUBLIC ${FFMPEG_CFLAGS_OTHER})

if(VESKO_BUILD_TESTS)
  # Sound and video files for tests and benchmarks, made with libav's encoders.
  add_library(vesko_test_media STATIC
    tests/support/media/MediaFixtures.cpp)
  target_link_libraries(vesko_test_media PUBLIC vesko_options PkgConfig::FFMPEG)
endif()

vesko_add_tests(vesko_platform_media_tests
  SOURCES
    tests/platform/media/AudioFileTest.cpp
    tests/platform/media/MediaTypesTest.cpp
    tests/platform/media/OpenALLibraryTest.cpp
    tests/platform/media/VideoPlayerTest.cpp
  DEPS
    vesko_platform_media
    vesko_test_media)
