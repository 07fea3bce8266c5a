/*
 * Two tests that compare a keyboard frame with the main screen's bounds.
 */
#include "rt2/iOS/input/KeyboardFrame.h"

#include "platform/ui/layout/Screen.h"

bool isKeyboardFrameVisible(const platform::Rect& frame)
{
    platform::Rect screen = platform::Screen::main().bounds();
    // The sizes are truncated to int, so a frame 0.5 points high counts as hidden. The frame's top
    // must also lie above the screen's bottom edge.
    return static_cast<int>(frame.width()) >= 1 && static_cast<int>(frame.height()) >= 1
        && frame.y() < screen.y() + screen.height();
}

bool isKeyboardFrameFloating(const platform::Rect& frame)
{
    platform::Rect screen = platform::Screen::main().bounds();
    // A left gap, a right gap or a bottom edge above the screen's bottom makes the keyboard
    // floating. For example, x = 0 and width 375 on a 375-wide screen, ending at the bottom,
    // counts as docked.
    return static_cast<int>(frame.x()) != 0
        || static_cast<int>((screen.x() + screen.width()) - (frame.x() + frame.width())) != 0
        || frame.y() + frame.height() < screen.y() + screen.height();
}
