/*
 * Keeps one process-wide, mutex-guarded record of where the OpenAL device comes from, and hands
 * the engine its device and context to match. The setters only record a mode. openDevice reads
 * that mode; in loopback mode it also looks up the openal-soft entry points and remembers the
 * device it opened. createContext gives that remembered device float samples at the recorded rate
 * and channel count, and render mixes into a caller's buffer only after that succeeds.
 */
#include "platform/media/AudioOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

struct OutputState {
    std::mutex mutex;
    AudioOutput::Mode mode = AudioOutput::Mode::System;
    int sampleRate = 44100;
    int channels = 2;
    ALCdevice* loopbackDevice = nullptr; // the open loopback device, for render()
    bool loopbackHasContext = false; // whether it has a format to render in
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
};

OutputState& state()
{
    // A function-local static is constructed on its first call, whatever order the static
    // initialisers run in.
    static OutputState instance;
    return instance;
}

} // namespace

void AudioOutput::useSystemDevice()
{
    std::lock_guard lock(state().mutex);
    state().mode = Mode::System;
}

void AudioOutput::useLoopback(int sampleRate, int channels)
{
    std::lock_guard lock(state().mutex);
    state().mode = Mode::Loopback;
    state().sampleRate = sampleRate;
    // Any count other than 1 becomes stereo: useLoopback(48000, 6) records 2 channels, one of the
    // only two layouts createContext asks for.
    state().channels = channels == 1 ? 1 : 2;
}

void AudioOutput::makeUnavailable()
{
    std::lock_guard lock(state().mutex);
    state().mode = Mode::Unavailable;
}

AudioOutput::Mode AudioOutput::mode()
{
    std::lock_guard lock(state().mutex);
    return state().mode;
}

void AudioOutput::prepareEnvironment()
{
    // Headless by default: no sound card is assumed. A host that wants sound names a backend
    // in ALSOFT_DRIVERS itself.
    ::setenv("ALSOFT_DRIVERS", "null", 0);
}

ALCdevice* AudioOutput::openDevice()
{
    OutputState& s = state();
    std::lock_guard lock(s.mutex);
    switch (s.mode) {
    case Mode::Unavailable:
        return nullptr;
    case Mode::System:
        prepareEnvironment();
        return alcOpenDevice(nullptr);
    case Mode::Loopback: {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
            return nullptr;
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        // Kept in the shared state, because render calls it later from the thread that renders.
        s.renderSamples
            = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!openLoopback || !s.renderSamples)
            return nullptr;
        ALCdevice* device = openLoopback(nullptr);
        s.loopbackDevice = device;
        // A fresh loopback device has no format until createContext gives it one, and render
        // refuses until then.
        s.loopbackHasContext = false;
        return device;
    }
    }
    return nullptr;
}

void AudioOutput::closeDevice(ALCdevice* device)
{
    if (!device)
        return;
    {
        std::lock_guard lock(state().mutex);
        // Only the loopback device is forgotten, under the lock render holds while mixing, so
        // render never mixes a device that is being closed.
        if (state().loopbackDevice == device) {
            state().loopbackDevice = nullptr;
            state().loopbackHasContext = false;
        }
    }
    alcCloseDevice(device);
}

ALCcontext* AudioOutput::createContext(ALCdevice* device)
{
    if (!device)
        return nullptr;
    OutputState& s = state();
    std::lock_guard lock(s.mutex);
    // Any device but the open loopback one gets OpenAL's default attributes.
    if (device != s.loopbackDevice)
        return alcCreateContext(device, nullptr);
    const ALCint attributes[] = { ALC_FORMAT_CHANNELS_SOFT, s.channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
        ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, s.sampleRate, 0 };
    ALCcontext* context = alcCreateContext(device, attributes);
    s.loopbackHasContext = context != nullptr;
    return context;
}

bool AudioOutput::render(float* out, size_t frames)
{
    std::lock_guard lock(state().mutex);
    // The device, its context flag and the render function must all be set, so this returns false
    // between openDevice and a successful createContext.
    if (!state().loopbackDevice || !state().loopbackHasContext || !state().renderSamples || !out)
        return false;
    state().renderSamples(state().loopbackDevice, out, static_cast<ALCsizei>(frames));
    return true;
}

int AudioOutput::loopbackSampleRate()
{
    std::lock_guard lock(state().mutex);
    return state().sampleRate;
}

int AudioOutput::loopbackChannels()
{
    std::lock_guard lock(state().mutex);
    return state().channels;
}

} // namespace platform
