// OpenAL: a device and context, a buffer of a generated 440 Hz tone, a source that plays it to
// its end, and the queries a game makes on the way; each step shows as a square that turns green.
#include <AL/al.h>
#include <AL/alc.h>
#include <math.h>
#include <stdlib.h>

#include "common.h"

// kFrames is 22050 / 4 = 5512 samples, about a quarter of a second.
enum { kRate = 22050, kFrames = kRate / 4 };
// startedFrame and endedFrame stay -1 until their event is seen, so each event is handled once.
static int width, height, frame, startedFrame = -1, endedFrame = -1;
// 1 is success (green), -1 is failure (red), 0 is not yet reached (grey).
static int steps[6]; // device, context, buffer, playing, ended, playing again
static ALuint source, buffer;

static void drawSteps(void)
{
    glViewport(0, 0, width, height);
    glClearColor(0.13f, 0.13f, 0.13f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < 6; ++i) {
        float r = steps[i] > 0 ? 0.2f : steps[i] < 0 ? 0.8f : 0.4f;
        float g = steps[i] > 0 ? 0.8f : steps[i] < 0 ? 0.2f : 0.4f;
        // The squares are laid out in two rows of three, 200 px wide and 230 px apart.
        fillRect(40 + (i % 3) * 230, 80 + (i / 3) * 230, 200, 200, height, r, g, steps[i] ? 0.2f : 0.4f);
    }
}

static void tick(void)
{
    ++frame;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING && startedFrame < 0) {
        startedFrame = frame;
        steps[3] = 1;
        CHECK_LINE("openal playing");
    }
    // A stop counts only after playing was seen, so a source that never started does not count as
    // ended.
    if (state == AL_STOPPED && startedFrame >= 0 && endedFrame < 0) {
        endedFrame = frame;
        steps[4] = 1;
        CHECK_LINE("openal stopped, error %d", alGetError());
        // A stopped source plays again from its start.
        alSourcePlay(source);
        // The state is read right after alSourcePlay to check that the restart took effect.
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        steps[5] = state == AL_PLAYING ? 1 : -1;
        CHECK_LINE("openal playing again %d", steps[5]);
    }
    drawSteps();
}

int main(void)
{
    canvasSize(&width, &height);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    emscripten_webgl_make_context_current(emscripten_webgl_create_context("#canvas", &attributes));

    ALCdevice* device = alcOpenDevice(NULL);
    steps[0] = device ? 1 : -1;
    ALCcontext* context = device ? alcCreateContext(device, NULL) : NULL;
    steps[1] = context && alcMakeContextCurrent(context) ? 1 : -1;
    CHECK_LINE("openal device %d context %d", steps[0], steps[1]);
    // Without a context the loop still draws the steps, so the failure shows in red.
    if (steps[1] < 0) {
        emscripten_set_main_loop(drawSteps, 0, 0);
        return 0;
    }
    short* samples = malloc(kFrames * sizeof *samples);
    for (int i = 0; i < kFrames; ++i)
        samples[i] = (short)(12000 * sin(2 * M_PI * 440 * i / kRate));
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples, kFrames * sizeof *samples, kRate);
    free(samples);
    ALint size = 0, frequency = 0, bits = 0, channels = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    // A mono 16-bit buffer of 5512 frames should hold 11024 bytes at 22050 Hz.
    steps[2] = size == kFrames * 2 && frequency == kRate ? 1 : -1;
    CHECK_LINE("openal buffer %d bytes %d Hz %d bits %d channels", size, frequency, bits, channels);

    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, (ALint)buffer);
    // The gain is read back to check that the value set can be queried.
    alSourcef(source, AL_GAIN, 0.5f);
    float gain = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    CHECK_LINE("openal gain %.2f error %d", gain, alGetError());
    alSourcePlay(source);
    emscripten_set_main_loop(tick, 0, 0);
    return 0;
}
