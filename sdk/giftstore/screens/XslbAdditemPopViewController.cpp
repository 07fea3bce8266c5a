#include "sdk/giftstore/screens/XslbAdditemPopViewController.h"

#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"

using platform::Rect;

namespace {

// The screen-height classes the store logs, tested in this order.
const char* heightClassName(double height)
{
    static constexpr struct {
        double height;
        const char* name;
    } kClasses[] = { { 480, "ONESCREEN" }, { 568, "TWOSCREEN" }, { 667, "THREESCREEN" },
        { 1104, "FOURSCREEN" }, { 960, "FOURSCREENt1" }, { 1136, "FOURSCREENt2" }, { 1134, "FOURSCREEN3" },
        { 1920, "FOURSCREEN4" }, { 926, "FOURSCREEN5" }, { 844, "FOURSCREEN6" }, { 812, "FOURSCREEN7" },
        { 896, "FOURSCREEN8" }, { 736, "FOURSCREEN9" } };
    for (const auto& entry : kClasses) {
        if (entry.height == height)
            return entry.name;
    }
    return "FOURSCREEN10";
}

} // namespace

void XslbAdditemPopViewController::viewDidLoad()
{
    addView();
    getAddData();
}

void XslbAdditemPopViewController::addView()
{
    Rect screen = platform::Screen::main().bounds();
    double width = screen.width();
    double height = screen.height();
    // The panel's geometry in single precision, as the store has always computed it.
    float panelWidth = static_cast<float>(width) - 40;
    float panelHeight = static_cast<float>(height) / 2 - 120;
    float panelX = static_cast<float>(width) / 2 - panelWidth / 2;
    float panelY = static_cast<float>(height) / 2 - panelHeight / 2;

    readFirstCandidate();

    // The frames of the 812-point screens, and of the 667-point ones, which every other height
    // uses too: a picker must show its panel, close mark, title and grid on any screen.
    const bool tall = height == 812;
    Frames frames;
    frames.panel = { panelX, panelY, panelWidth, height / 2 - (tall ? 120 : 100) };
    frames.close = { panelWidth - 10.0, panelY - 10.0, 40, 40 };
    frames.title = { panelX, panelY + (tall ? 7.0 : 5.0), panelWidth, 20 };
    frames.grid = { panelX + 10.0, panelY + 40.0, panelWidth - 20.0, height / 2 - (tall ? 212 : 190) };
    platform::systemLog(heightClassName(height));

    // Three items to a line: the grid's width less its insets and spacings, in thirds.
    makeViews(frames, { (panelWidth - 20 - 12) / 3, 80 });

    auto root = view();
    root->addSubview(root_view());
    root->addSubview(root_back_img());
    root->addSubview(root_title());
    root->addSubview(collectionView());
}

void XslbAdditemPopViewController::getAddData()
{
    narrowCandidates();
}

void XslbAdditemPopViewController::tellDelegate(const std::shared_ptr<GroupModel>& model)
{
    if (auto delegate = m_delegate.lock())
        delegate->transferData(model, m_index);
}
