#pragma once

#include <cstddef>

typedef struct ALCdevice_struct ALCdevice;
typedef struct ALCcontext_struct ALCcontext;

namespace platform {

// Where the audio engine's OpenAL device comes from. A host plays through the system's device
// (openal-soft's null backend unless ALSOFT_DRIVERS names another: the runtime is headless by
// default). Tests use a loopback device instead, which mixes only when the test renders, so
// nothing plays in real time; or make the device unavailable, as on a machine without sound.
//
// The mode is read when the engine opens its device; set it before the runtime starts.
class AudioOutput {
public:
    enum class Mode { System, Loopback, Unavailable };

    static void useSystemDevice();
    // Stereo or mono float samples at `sampleRate`, rendered by render().
    static void useLoopback(int sampleRate, int channels = 2);
    static void makeUnavailable();
    static Mode mode();

    // The engine's device: null when none can be opened. Close it with closeDevice.
    // Sets the headless default backend in the environment (unless the host named one): a
    // program calls this before it starts any thread, as the device opens much later, when
    // libraries may be reading the environment on threads of their own.
    static void prepareEnvironment();
    static ALCdevice* openDevice();
    static void closeDevice(ALCdevice* device);
    // The engine's context on `device`, with the attributes the device needs; null when it
    // cannot be made. A loopback device renders from then on (before it, it has no format).
    static ALCcontext* createContext(ALCdevice* device);

    // Loopback only: mixes the next `frames` frames of the open device into `out` (frames ×
    // channels floats) and returns true; false without an open loopback device that has a
    // context (the engine may still be making it on its own thread).
    static bool render(float* out, size_t frames);
    static int loopbackSampleRate();
    static int loopbackChannels();
};

} // namespace platform
