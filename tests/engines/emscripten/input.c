// html5.h input: touches on the canvas, the mouse events a tap makes, and keys on the document,
// each printed as it comes and drawn as a mark where it happened.
#include <string.h>

#include "common.h"

static int width, height;
// Holds at most 32 marks; the kind is always 0.
static int marks[32][3]; // x, y in canvas pixels, kind
static int markCount;
// Counts keydown events only; tick draws at most 16 bars for them.
static int keyCount;

static void mark(int x, int y, int kind)
{
    // Marks past the 32nd are dropped.
    if (markCount < 32) {
        marks[markCount][0] = x;
        marks[markCount][1] = y;
        marks[markCount][2] = kind;
        ++markCount;
    }
}

static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* event, void* data)
{
    (void)data;
    const char* name = type == EMSCRIPTEN_EVENT_TOUCHSTART ? "touchstart" : "touchend";
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint* t = &event->touches[i];
        // Only points that changed in this event are reported, so fingers that were held and did
        // not move are skipped.
        if (!t->isChanged)
            continue;
        CHECK_LINE("%s %d touches, changed at %ld,%ld on the canvas %ld,%ld", name, event->numTouches,
            t->clientX, t->clientY, t->targetX, t->targetY);
        // Only touchstart leaves a mark; targetX and targetY are doubled to give the mark's
        // position.
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART)
            mark((int)t->targetX * 2, (int)t->targetY * 2, 0);
    }
    // Returning 0 does not cancel the event, so the browser still makes the mouse events a tap
    // produces.
    return 0;
}

static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* event, void* data)
{
    (void)data;
    const char* name = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? "mousedown" : "mouseup";
    CHECK_LINE("%s button %d at %ld,%ld", name, event->button, event->clientX, event->clientY);
    return 0;
}

static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* event, void* data)
{
    (void)data;
    CHECK_LINE("%s key %s code %s keyCode %lu", type == EMSCRIPTEN_EVENT_KEYDOWN ? "keydown" : "keyup",
        event->key, event->code, event->keyCode);
    if (type == EMSCRIPTEN_EVENT_KEYDOWN)
        ++keyCount;
    return 0;
}

static void tick(void)
{
    glViewport(0, 0, width, height);
    glClearColor(0.12f, 0.1f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < markCount; ++i)
        fillRect(marks[i][0] - 40, marks[i][1] - 40, 80, 80, height, 0.3f, 0.9f, 0.4f);
    // Key bars are 44 px apart along y 1200.
    for (int i = 0; i < keyCount && i < 16; ++i)
        fillRect(40 + i * 44, 1200, 36, 80, height, 0.9f, 0.8f, 0.2f);
}

int main(void)
{
    canvasSize(&width, &height);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    emscripten_webgl_make_context_current(emscripten_webgl_create_context("#canvas", &attributes));
    emscripten_set_touchstart_callback("#canvas", NULL, 1, onTouch);
    emscripten_set_touchend_callback("#canvas", NULL, 1, onTouch);
    emscripten_set_mousedown_callback("#canvas", NULL, 1, onMouse);
    emscripten_set_mouseup_callback("#canvas", NULL, 1, onMouse);
    // Keys are taken on the document, so they arrive even when the canvas lacks focus.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, NULL, 1, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, NULL, 1, onKey);
    CHECK_LINE("input ready");
    emscripten_set_main_loop(tick, 0, 0);
    return 0;
}
