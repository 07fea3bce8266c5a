# Our stand-ins for the platform's media frameworks: the sound file decoder and the video player
# over libavformat/libavcodec, the OpenAL device choice, the audio session and the device's
# media volume.
vesko_add_library(vesko_platform_media
  SOURCES
    platform/media/AudioFile.cpp
    platform/media/AudioOutput.cpp
    platform/media/AudioSession.cpp
    platform/media/LibavInput.cpp
    platform/media/VideoPlayer.cpp
  DEPS
    vesko_platform_ui
    vesko_platform
    PkgConfig::FFMPEG
    PkgConfig::OPENAL)
