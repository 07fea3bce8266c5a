/*
 * Holds the factory that setFactory installs; make calls it for each canvas and falls back to
 * NullCanvasText when none is set or it returns null.
 */
#include "rt2/graphics/canvas2d/CanvasText.h"

namespace vesko {

namespace {

CanvasText::Factory s_factory = nullptr;

} // namespace

void CanvasText::setFactory(Factory factory)
{
    s_factory = factory;
}

std::unique_ptr<CanvasText> CanvasText::make()
{
    if (s_factory) {
        if (auto text = s_factory())
            return text;
    }
    return std::make_unique<NullCanvasText>();
}

} // namespace vesko
