// std::random_device, which reads the page's crypto.getRandomValues: a thousand values drawn and
// checked for spread, and a seeded engine whose output does not depend on them. What is printed
// and drawn is the same every run.
#include <GLES2/gl2.h>
#include <random>
#include <set>

#include "common.h"

static int width, height;
static bool drawn, spread;
static unsigned seededSum;

static void tick()
{
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.15f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    fillRect(60, 200, 280, 280, height, drawn ? 0.2f : 0.8f, drawn ? 0.8f : 0.2f, 0.2f);
    fillRect(410, 200, 280, 280, height, spread ? 0.2f : 0.8f, spread ? 0.8f : 0.2f, 0.2f);
    // A seeded engine's bars: the same in every browser.
    for (int i = 0; i < 8; ++i)
        fillRect(60 + i * 80, 600, 60, 40 + (seededSum >> (i * 4) & 15) * 30, height, 0.3f, 0.5f, 0.9f);
}

int main()
{
    int width0 = 0, height0 = 0;
    canvasSize(&width0, &height0);
    width = width0;
    height = height0;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    emscripten_webgl_make_context_current(emscripten_webgl_create_context("#canvas", &attributes));

    std::random_device device;
    std::set<unsigned> values;
    int count = 0;
    for (; count < 1000; ++count)
        values.insert(device());
    drawn = count == 1000;
    // A thousand 32-bit values with fewer than 990 distinct ones is not a random source.
    spread = values.size() >= 990;
    CHECK_LINE("random drawn %d, distinct at least 990: %s", count, spread ? "yes" : "no");

    std::mt19937 seeded(12345);
    for (int i = 0; i < 100; ++i)
        seededSum += seeded();
    CHECK_LINE("random seeded sum %u", seededSum);
    emscripten_set_main_loop(tick, 0, 0);
    return 0;
}
