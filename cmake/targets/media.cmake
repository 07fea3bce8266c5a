# Sound and video: the audio engine over OpenAL with its session handling, the script audio and
# video objects and their script classes. Web Audio's worklet scope gets a global of its own
# (AudioWorkletGlobal.js, assembled from rt2/media/webaudio/worklet/PARTS like a worker's).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VESKO_WORKLET_DIR ${PROJECT_SOURCE_DIR}/rt2/media/webaudio/worklet)
set(VESKO_WORKLET_SCRIPT_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/rt2/media/webaudio/AudioWorkletScriptData.cpp)
file(GLOB VESKO_WORKLET_PARTS CONFIGURE_DEPENDS ${VESKO_WORKLET_DIR}/*.js)
add_custom_command(
  OUTPUT ${VESKO_WORKLET_SCRIPT_CPP}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_worker_script.py
          --parts ${VESKO_WORKLET_DIR}/PARTS
          --webgame-dir ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame
          --output ${VESKO_WORKLET_SCRIPT_CPP}
          --header rt2/media/webaudio/AudioWorkletScope.h
          --function webaudio::audioWorkletGlobalScript
          --url vesko://native/AudioWorkletGlobal.js
          --title "AudioWorkletGlobal.js: the global of an audio worklet scope"
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_worker_script.py
          ${VESKO_WORKLET_DIR}/PARTS
          ${VESKO_WORKLET_PARTS}
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/00-core.js
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/05-domexception.js
          ${PROJECT_SOURCE_DIR}/rt2/script/builtin/webgame/clone.js
  COMMENT "Assembling the audio worklet's global script"
  VERBATIM)

vesko_add_library(vesko_media
  SOURCES
    rt2/media/AudioCache.cpp
    rt2/media/AudioPlayer.cpp
    rt2/media/MediaDataFile.cpp
    rt2/media/MediaSystem.cpp
    rt2/media/NativeAudio.cpp
    rt2/media/NativeVideo.cpp
    rt2/media/OpenALAudioEngine.cpp
    rt2/media/VeskoAudioEngineSessionHandler.cpp
    rt2/media/VideoView.cpp
    rt2/media/webaudio/AudioDecoder.cpp
    rt2/media/webaudio/AudioFilters.cpp
    rt2/media/webaudio/AudioGraph.cpp
    rt2/media/webaudio/AudioGraphOutput.cpp
    rt2/media/webaudio/AudioNodes.cpp
    rt2/media/webaudio/AudioParamTimeline.cpp
    rt2/media/webaudio/AudioWorkletScope.cpp
    rt2/media/webaudio/ScriptAudioGraph.cpp
    rt2/media/webaudio/ScriptNodes.cpp
    ${VESKO_WORKLET_SCRIPT_CPP}
    rt2/script/bindings/media/MediaBindings.cpp
    rt2/script/bindings/media/WebAudioBindings.cpp
  DEPS
    vesko_script
    vesko_core
    vesko_platform_media
    vesko_platform)

vesko_add_tests(vesko_media_tests
  SOURCES
    tests/rt2/media/AudioEngineTest.cpp
    tests/rt2/media/MediaDataFileTest.cpp
    tests/rt2/media/MediaTestBase.cpp
    tests/rt2/media/NativeAudioTest.cpp
    tests/rt2/media/webaudio/AudioGraphOutputTest.cpp
    tests/rt2/media/webaudio/AudioGraphTest.cpp
    tests/rt2/media/webaudio/AudioParamTimelineTest.cpp
  DEPS
    vesko_media
    vesko_test_media
    vesko_test_script)

# Decoding against libav alone, and the mixer's load with every source playing. Its sound files
# are made by the test fixtures' encoders.
if(VESKO_BUILD_TESTS)
  vesko_add_bench(vesko_media_bench
    SOURCES
      bench/media_bench.cpp
    DEPS
      vesko_media
      vesko_test_media)
endif()

# Web Audio's render cost: 32 looping voices through gain and panner nodes against a plain
# mixing loop in the same run.
vesko_add_bench(vesko_webaudio_bench
  SOURCES
    bench/webaudio_bench.cpp
  DEPS
    vesko_media)

# Frames of a running page while it loads 40 sounds, against the median frame of the same run
# (it drives a headless runtime like the page tests, so it links the runtime's fixtures).
if(VESKO_BUILD_TESTS)
  vesko_add_bench(vesko_audio_loading_bench
    SOURCES
      bench/audio_loading_bench.cpp
    DEPS
      vesko_runtime
      vesko_test_media
      vesko_test_runtime
      vesko_test_net)
endif()
