/*
 * Asks SDL, through the function pointer handed in, which window system backs an SDL window, and
 * returns its X11 id or 0.
 */
#include "app/DesktopWindowX11.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

unsigned long desktopX11Window(void* getWindowWMInfo, void* window)
{
    auto getInfo = reinterpret_cast<decltype(&SDL_GetWindowWMInfo)>(getWindowWMInfo);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!getInfo || !window || !getInfo(static_cast<SDL_Window*>(window), &info)
        || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}
