#include "rt2/iOS/ScreenAdapter.h"

#include "platform/ui/AppWindows.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

struct CutoutRecord {
    bool screenRecorded { false };
    double portraitWidth { 0 };
    double portraitHeight { 0 };
    bool hasCutout { false };
    double cutoutHeight { 0 };
};

CutoutRecord& record()
{
    static CutoutRecord instance;
    return instance;
}

} // namespace

ScreenAdapter::ScreenAdapter()
    : m_safeRect(platform::Screen::main().bounds())
{
}

bool ScreenAdapter::updateSafeRect(bool useCutout)
{
    platform::Screen& screen = platform::Screen::main();
    platform::Rect rect = screen.bounds();
    platform::InterfaceOrientation orientation = screen.orientation();
    bool portrait = orientation == platform::InterfaceOrientation::Portrait
        || orientation == platform::InterfaceOrientation::PortraitUpsideDown;

    CutoutRecord& cutout = record();
    if (!cutout.screenRecorded) {
        cutout.screenRecorded = true;
        cutout.portraitWidth = portrait ? rect.width() : rect.height();
        cutout.portraitHeight = portrait ? rect.height() : rect.width();
    }

    platform::EdgeInsets insets;
    if (std::shared_ptr<platform::Window> window = platform::firstWindow())
        insets = window->safeAreaInsets();
    // A bottom inset (the home indicator) is what marks a device with a cutout.
    if (insets.bottom > 0) {
        double inset = 0;
        bool known = true;
        if (portrait)
            inset = insets.top;
        else if (orientation == platform::InterfaceOrientation::LandscapeRight)
            inset = insets.left;
        else if (orientation == platform::InterfaceOrientation::LandscapeLeft)
            inset = insets.right;
        else
            known = false;
        if (known) {
            if (useCutout) {
                cutout.hasCutout = true;
                cutout.cutoutHeight = inset;
            } else if (portrait) {
                rect.origin.y += inset;
                rect.size.height -= inset;
            } else if (orientation == platform::InterfaceOrientation::LandscapeRight) {
                rect.origin.x += inset;
                rect.size.width -= inset;
            } else {
                rect.size.width -= inset;
            }
        }
    }

    if (rect == m_safeRect)
        return false;
    m_safeRect = rect;
    return true;
}

platform::Rect ScreenAdapter::intersect(const platform::Rect& rect) const
{
    if (!m_safeRect.intersects(rect))
        return rect;
    return m_safeRect.intersection(rect);
}

bool ScreenAdapter::hasCutout()
{
    return record().hasCutout;
}

double ScreenAdapter::getCutoutHeight()
{
    return record().cutoutHeight;
}

double ScreenAdapter::getPhysicalScreenWidth()
{
    return record().portraitWidth;
}

double ScreenAdapter::getPhysicalScreenHeight()
{
    return record().portraitHeight;
}

void ScreenAdapter::resetRecord()
{
    record() = CutoutRecord();
}
