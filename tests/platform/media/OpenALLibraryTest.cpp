#include "platform/media/OpenALLibrary.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/media/AudioOutput.h"

namespace {

// The library opens on the first call and plays through the entry points: a loopback device
// mixes a source's buffer. In a process of its own (the library opens once per process); exit
// code 0 when all held.
int openAndMix()
{
    platform::AudioOutput::useLoopback(44100, 1);
    ALCdevice* device = platform::AudioOutput::openDevice();
    if (!platform::openALAvailable() || !device)
        return 2;
    ALCcontext* context = platform::AudioOutput::createContext(device);
    if (!context || !alcMakeContextCurrent(context) || alcGetCurrentContext() != context)
        return 3;
    short samples[64];
    for (int i = 0; i < 64; ++i)
        samples[i] = static_cast<short>(i % 2 ? 16000 : -16000);
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples, sizeof samples, 44100);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(source);
    if (alGetError() != AL_NO_ERROR)
        return 4;
    float mixed[32] = {};
    if (!platform::AudioOutput::render(mixed, 32))
        return 5;
    float loudest = 0;
    for (float sample : mixed)
        loudest = std::max(loudest, std::abs(sample));
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    platform::AudioOutput::closeDevice(device);
    return loudest > 0.1f ? 0 : 6;
}

// Without the library nothing opens and nothing crashes: the calls answer as a system without a
// device would.
int missingLibrary()
{
    platform::setOpenALLibraryNameForTesting("libvesko-no-such-openal.so");
    if (platform::openALAvailable())
        return 2;
    if (platform::AudioOutput::openDevice() != nullptr || alcOpenDevice(nullptr) != nullptr)
        return 3;
    if (alGetError() != AL_INVALID_OPERATION || alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return 4;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alDeleteBuffers(1, &buffer);
    return buffer == 0 ? 0 : 5;
}

TEST(OpenALLibraryTest, TheLibraryOpensOnFirstUseAndMixes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(openAndMix()), ::testing::ExitedWithCode(0), "");
}

TEST(OpenALLibraryTest, WithoutTheLibraryNoDeviceOpens)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(missingLibrary()), ::testing::ExitedWithCode(0), "");
}

} // namespace
