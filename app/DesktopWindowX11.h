#pragma once

// The X11 id of an SDL window, read through SDL's window-manager info, given the library's
// SDL_GetWindowWMInfo (looked up with dlsym) and the window; 0 when the window is not on X11.
// Apart from DesktopWindow.cpp because SDL's window-manager header brings in Xlib's macros
// (None, Bool, Status), which clash with names of the project's own headers.
unsigned long desktopX11Window(void* getWindowWMInfo, void* window);
