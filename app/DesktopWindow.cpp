#include "app/DesktopWindow.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <vector>

#include "app/DesktopWindowX11.h"
#include "platform/foundation/AppState.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Keyboard.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"

// The SDL functions the window uses, looked up in the library when a window is opened: SDL's
// header gives their types, nothing links against it.
struct DesktopWindow::Library {
    void* handle { nullptr };
#define VESKO_SDL_FUNCTIONS(X)                                                                               \
    X(SDL_Init)                                                                                              \
    X(SDL_Quit)                                                                                              \
    X(SDL_GetError)                                                                                          \
    X(SDL_SetHint)                                                                                           \
    X(SDL_CreateWindow)                                                                                      \
    X(SDL_DestroyWindow)                                                                                     \
    X(SDL_CreateRenderer)                                                                                    \
    X(SDL_DestroyRenderer)                                                                                   \
    X(SDL_RenderSetLogicalSize)                                                                              \
    X(SDL_SetRenderDrawColor)                                                                                \
    X(SDL_RenderClear)                                                                                       \
    X(SDL_RenderCopyEx)                                                                                      \
    X(SDL_RenderPresent)                                                                                     \
    X(SDL_CreateTexture)                                                                                     \
    X(SDL_DestroyTexture)                                                                                    \
    X(SDL_UpdateTexture)                                                                                     \
    X(SDL_PollEvent)                                                                                         \
    X(SDL_StartTextInput)                                                                                    \
    X(SDL_GetModState)                                                                                       \
    X(SDL_SetWindowTitle)                                                                                    \
    X(SDL_SetRelativeMouseMode)                                                                              \
    X(SDL_SetWindowFullscreen)                                                                               \
    X(SDL_SetWindowSize)                                                                                     \
    X(SDL_GetCurrentVideoDriver)
#define VESKO_SDL_MEMBER(name) decltype(&::name) name { nullptr };
    VESKO_SDL_FUNCTIONS(VESKO_SDL_MEMBER)
#undef VESKO_SDL_MEMBER
    // Its type comes with SDL's window-manager header, which is read apart (DesktopWindowX11).
    void* SDL_GetWindowWMInfo { nullptr };

    bool load(std::string& error)
    {
        handle = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = "the window library (SDL2) is not installed: " + std::string(::dlerror());
            return false;
        }
#define VESKO_SDL_LOOKUP(name)                                                                               \
    name = reinterpret_cast<decltype(name)>(::dlsym(handle, #name));                                         \
    if (!name) {                                                                                             \
        error = "the window library has no " #name;                                                          \
        return false;                                                                                        \
    }
        VESKO_SDL_FUNCTIONS(VESKO_SDL_LOOKUP)
#undef VESKO_SDL_LOOKUP
        SDL_GetWindowWMInfo = ::dlsym(handle, "SDL_GetWindowWMInfo");
        return true;
    }

    ~Library()
    {
        if (handle)
            ::dlclose(handle);
    }
};

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Backs out of a presented screen as a device's back gesture would. An alert is answered with
// its cancel action (or its only one), so that whoever waits for the answer hears it: a page's
// alert queue shows its next message then.
void backOut(const std::shared_ptr<platform::ViewController>& screen)
{
    if (auto* alert = dynamic_cast<platform::AlertController*>(screen.get())) {
        const auto& actions = alert->actions();
        for (size_t i = 0; i < actions.size(); ++i) {
            if (actions[i]->style() == platform::AlertActionStyle::Cancel && alert->pressAction(i))
                return;
        }
        if (actions.size() == 1 && alert->pressAction(0))
            return;
    }
    screen->dismissViewController(false);
}

// The display the environment names ("DISPLAY=:1"), or empty.
std::string namedDisplay()
{
    std::string named;
    for (const char* variable : { "DISPLAY", "WAYLAND_DISPLAY" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            named += (named.empty() ? "" : ", ") + std::string(variable) + "=" + value;
    }
    return named;
}

} // namespace

// How long, from its first failure, a named display has to take a connection. An X server drops
// the connections that arrive while it resets (which it does each time its last client leaves),
// and refuses them while it is still starting: either passes in moments, so the window library
// is asked again until then, a little less often each time. A first try the server held for long
// before it dropped it still gets its second.
constexpr int kDisplayPatienceSeconds = 2;

bool DesktopWindow::initVideo(Library& sdl, std::string& error)
{
    const std::string named = namedDisplay();
    double deadline = 0;
    double pause = 0.01;
    for (int attempts = 1;; ++attempts) {
        // A desktop's display only: without one, the library would settle for a window nobody
        // sees.
        sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
        if (sdl.SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0)
            return true;
        // What a failed start leaves (its D-Bus connection, its hints) goes before the library
        // is unloaded or asked again.
        const std::string reason = sdl.SDL_GetError();
        sdl.SDL_Quit();
        if (attempts == 1)
            deadline = now() + kDisplayPatienceSeconds;
        if (named.empty()) {
            error = "no display for a window (neither DISPLAY nor WAYLAND_DISPLAY is set): " + reason;
            return false;
        }
        if (now() + pause > deadline) {
            error = "no display for a window: " + named + " took no connection in "
                + std::to_string(kDisplayPatienceSeconds) + " s (" + std::to_string(attempts)
                + " tries): " + reason;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(pause));
        pause = std::min(pause * 2, 0.25);
    }
}

std::unique_ptr<DesktopWindow> DesktopWindow::open(
    int width, int height, const std::string& title, std::string& error)
{
    std::unique_ptr<DesktopWindow> window(new DesktopWindow);
    window->m_sdl = std::make_unique<Library>();
    Library& sdl = *window->m_sdl;
    if (!sdl.load(error))
        return nullptr;
    if (!initVideo(sdl, error))
        return nullptr;
    const char* driver = sdl.SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        error = std::string("no display for a window (the window library chose ") + (driver ? driver : "none")
            + ")";
        sdl.SDL_Quit();
        return nullptr;
    }
    sdl.SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    sdl.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* handle = sdl.SDL_CreateWindow(
        title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_RESIZABLE);
    if (!handle) {
        error = std::string("cannot open a window: ") + sdl.SDL_GetError();
        sdl.SDL_Quit();
        return nullptr;
    }
    window->m_window = handle;
    window->m_width = width;
    window->m_height = height;
    sdl.SDL_StartTextInput();
    return window;
}

unsigned long DesktopWindow::x11Window() const
{
    return desktopX11Window(m_sdl->SDL_GetWindowWMInfo, m_window);
}

bool DesktopWindow::makeRenderer()
{
    if (m_renderer)
        return true;
    // SDL's software renderer: an accelerated one would make a GL context of its own current on
    // this thread, under the runtime's. The frame is one scaled copy.
    SDL_Renderer* renderer
        = m_sdl->SDL_CreateRenderer(static_cast<SDL_Window*>(m_window), -1, SDL_RENDERER_SOFTWARE);
    if (!renderer)
        return false;
    m_renderer = renderer;
    // The window shows the screen in points, whatever its size: the picture keeps its aspect.
    m_sdl->SDL_RenderSetLogicalSize(renderer, m_width, m_height);
    return true;
}

DesktopWindow::~DesktopWindow()
{
    if (!m_sdl || !m_sdl->handle)
        return;
    if (m_texture)
        m_sdl->SDL_DestroyTexture(static_cast<SDL_Texture*>(m_texture));
    if (m_renderer)
        m_sdl->SDL_DestroyRenderer(static_cast<SDL_Renderer*>(m_renderer));
    if (m_window) {
        m_sdl->SDL_DestroyWindow(static_cast<SDL_Window*>(m_window));
        m_sdl->SDL_Quit();
    }
}

void DesktopWindow::present(const platform::EAGLFrame& frame)
{
    if (frame.width <= 0 || frame.height <= 0
        || frame.rgba.size() < static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4)
        return;
    Library& sdl = *m_sdl;
    if (!makeRenderer())
        return;
    auto* renderer = static_cast<SDL_Renderer*>(m_renderer);
    if (!m_texture || m_textureWidth != frame.width || m_textureHeight != frame.height) {
        if (m_texture)
            sdl.SDL_DestroyTexture(static_cast<SDL_Texture*>(m_texture));
        // Bytes R, G, B, A in memory whatever the machine's byte order.
        m_texture = sdl.SDL_CreateTexture(
            renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        m_textureWidth = frame.width;
        m_textureHeight = frame.height;
        if (!m_texture)
            return;
    }
    auto* texture = static_cast<SDL_Texture*>(m_texture);
    sdl.SDL_UpdateTexture(texture, nullptr, frame.rgba.data(), frame.width * 4);
    sdl.SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    sdl.SDL_RenderClear(renderer);
    // GL rows come bottom first.
    sdl.SDL_RenderCopyEx(renderer, texture, nullptr, nullptr, 0, nullptr, SDL_FLIP_VERTICAL);
    sdl.SDL_RenderPresent(renderer);
}

void DesktopWindow::setTitle(const std::string& title)
{
    if (title == m_title || !m_window)
        return;
    m_title = title;
    m_sdl->SDL_SetWindowTitle(static_cast<SDL_Window*>(m_window), title.c_str());
}

void DesktopWindow::setPointerCapture(bool locked, bool fullScreen)
{
    if (!m_window)
        return;
    if (locked != m_pointerLocked) {
        m_pointerLocked = locked;
        m_sdl->SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
    }
    if (fullScreen != m_fullScreen) {
        m_fullScreen = fullScreen;
        auto* window = static_cast<SDL_Window*>(m_window);
        // The desktop's own size: the screen's size follows through the window's resize. Without
        // a window manager nothing gives the window its size back afterwards, so it is asked for.
        if (fullScreen) {
            m_windowedWidth = m_width;
            m_windowedHeight = m_height;
        }
        m_sdl->SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!fullScreen && m_windowedWidth > 0)
            m_sdl->SDL_SetWindowSize(window, m_windowedWidth, m_windowedHeight);
    }
}

void DesktopWindow::sendTouches(int phase, std::vector<Finger> fingers)
{
    std::shared_ptr<platform::Window> window = platform::keyWindow();
    if (!window || fingers.empty())
        return;
    std::vector<platform::TouchInput> inputs;
    for (const Finger& finger : fingers)
        inputs.push_back({ finger.finger + 1, { finger.x, finger.y } });
    window->sendTouches(static_cast<platform::TouchPhase>(phase), inputs, now());
}

std::vector<DesktopWindow::Finger> DesktopWindow::leftFingers(double x, double y) const
{
    if (m_left != LeftButton::Pinch)
        return { { 0, x, y } };
    // The first finger starts right of the press point and follows the pointer; the second is
    // its mirror image about the press point.
    const double dx = x - m_pressX + kPinchStart / 2, dy = y - m_pressY;
    return { { 0, m_pressX + dx, m_pressY + dy }, { 1, m_pressX - dx, m_pressY - dy } };
}

void DesktopWindow::pollEvents(Events& events)
{
    Library& sdl = *m_sdl;
    SDL_Event event;
    constexpr int kBegan = static_cast<int>(platform::TouchPhase::Began);
    constexpr int kMoved = static_cast<int>(platform::TouchPhase::Moved);
    constexpr int kEnded = static_cast<int>(platform::TouchPhase::Ended);
    while (sdl.SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            events.closed = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const double x = event.button.x, y = event.button.y;
            m_pointerX = x;
            m_pointerY = y;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (event.button.button == SDL_BUTTON_RIGHT) {
                // The second finger, unless a pinch holds it.
                if (down == m_rightDown || m_left == LeftButton::Pinch)
                    break;
                m_rightDown = down;
                sendTouches(down ? kBegan : kEnded, { { 1, x, y } });
            } else if (event.button.button == SDL_BUTTON_LEFT) {
                if (down && m_left == LeftButton::Up) {
                    // Ctrl as the events had it when the button went down: the library's own
                    // state is already that of the last event it read.
                    const bool ctrl = m_ctrl || (sdl.SDL_GetModState() & KMOD_CTRL);
                    const bool pinch = ctrl && !m_rightDown;
                    m_left = pinch ? LeftButton::Pinch : LeftButton::Finger;
                    m_pressX = x;
                    m_pressY = y;
                    sendTouches(kBegan, leftFingers(x, y));
                } else if (!down && m_left != LeftButton::Up) {
                    // Whatever the press put down comes up, whether Ctrl is still held or not.
                    sendTouches(kEnded, leftFingers(x, y));
                    m_left = LeftButton::Up;
                }
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            const double x = event.motion.x, y = event.motion.y;
            m_pointerX = x;
            m_pointerY = y;
            if (m_pointerLocked && (event.motion.xrel != 0 || event.motion.yrel != 0))
                events.motions.push_back({ double(event.motion.xrel), double(event.motion.yrel) });
            if (m_left != LeftButton::Up)
                sendTouches(kMoved, leftFingers(x, y));
            if (m_rightDown)
                sendTouches(kMoved, { { 1, x, y } });
            break;
        }
        case SDL_MOUSEWHEEL: {
            // Turning the wheel away from the user scrolls up: a negative deltaY.
            const double sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            const double deltaX = event.wheel.preciseX * sign * kWheelNotch;
            const double deltaY = -event.wheel.preciseY * sign * kWheelNotch;
            if (deltaX != 0 || deltaY != 0)
                events.wheels.push_back({ m_pointerX, m_pointerY, deltaX, deltaY });
            break;
        }
        case SDL_TEXTINPUT:
            if (platform::Keyboard::shared().firstResponder())
                platform::Keyboard::shared().type(event.text.text);
            break;
        case SDL_KEYUP:
            if (event.key.keysym.sym == SDLK_LCTRL || event.key.keysym.sym == SDLK_RCTRL)
                m_ctrl = false;
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_LCTRL || event.key.keysym.sym == SDLK_RCTRL)
                m_ctrl = true;
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
                if (platform::Keyboard::shared().firstResponder())
                    platform::Keyboard::shared().pressReturn();
            } else if (event.key.keysym.sym == SDLK_BACKSPACE) {
                if (platform::Keyboard::shared().firstResponder())
                    platform::Keyboard::shared().backspace();
            } else if (event.key.keysym.sym == SDLK_ESCAPE && (m_pointerLocked || m_fullScreen)) {
                events.escape = true;
            } else if (event.key.keysym.sym == SDLK_ESCAPE) {
                // Backs out of the screen presented last, as a device's back gesture would.
                std::shared_ptr<platform::Window> window = platform::keyWindow();
                std::shared_ptr<platform::ViewController> root
                    = window ? window->rootViewController() : nullptr;
                if (root && root->presentedViewController())
                    backOut(root->topmostPresentedViewController());
            }
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_MINIMIZED && !m_minimised) {
                m_minimised = true;
                platform::Application::shared().enterBackground();
            } else if (event.window.event == SDL_WINDOWEVENT_RESTORED && m_minimised) {
                m_minimised = false;
                platform::Application::shared().enterForeground();
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                const double width = event.window.data1, height = event.window.data2;
                platform::Screen& screen = platform::Screen::main();
                if (platform::isLandscape(screen.orientation()))
                    screen.setPortraitSize({ height, width });
                else
                    screen.setPortraitSize({ width, height });
                m_width = event.window.data1;
                m_height = event.window.data2;
                if (m_renderer)
                    sdl.SDL_RenderSetLogicalSize(static_cast<SDL_Renderer*>(m_renderer), m_width, m_height);
            }
            break;
        default:
            break;
        }
    }
}
