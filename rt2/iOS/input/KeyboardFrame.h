#pragma once

#include "platform/ui/layout/Geometry.h"

// Tests on the keyboard's frame (screen points), shared by the edit boxes and the keyboard bar.

// At least one point wide and high, and not below the screen.
bool isKeyboardFrameVisible(const platform::Rect& frame);
// Not docked across the full width at the bottom of the screen (a floating or split keyboard).
bool isKeyboardFrameFloating(const platform::Rect& frame);
