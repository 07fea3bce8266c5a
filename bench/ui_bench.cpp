// The view tree at the size of a busy store screen and beyond: the store screens rebuild
// trees of a few hundred views on every tab switch, so building, laying out and dumping 5,000
// views, and hit-testing 100,000 points in them, must stay far below a frame.
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <vector>

#include "platform/ui/ViewDump.h"
#include "platform/ui/layout/LayoutPass.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"

using namespace platform;

namespace {

// Sections of rows, as a store screen's tables hold them: 50 sections of 25 rows of four views
// (5,000 views, plus one per section).
constexpr int kSections = 50;
constexpr int kRowsPerSection = 25;
constexpr int kRows = kSections * kRowsPerSection;

// A row that places its parts itself, like the screens' cells: icon, name, count, button.
class Row : public View {
public:
    explicit Row(int index)
        : View(Rect { 0, (index % kRowsPerSection) * 60.0, 375, 60 })
    {
        icon = std::make_shared<ImageView>();
        icon->setImage(s_icon);
        name = std::make_shared<Label>();
        name->setText("Gift " + std::to_string(index));
        count = std::make_shared<Label>();
        count->setText("x" + std::to_string(index % 99));
        buy = std::make_shared<Button>();
        buy->setTitle("Buy");
        addSubview(icon);
        addSubview(name);
        addSubview(count);
        addSubview(buy);
    }

    void layoutSubviews() override
    {
        double w = bounds().width();
        icon->setFrame({ 5, 5, 50, 50 });
        name->setFrame({ 60, 5, w - 170, 20 });
        count->setFrame({ 60, 30, w - 170, 20 });
        buy->setFrame({ w - 100, 10, 90, 40 });
    }

    static inline std::shared_ptr<Image> s_icon = Image::filled(50, 50, 0xF0D090FF, "gm_store_prop_bg");
    std::shared_ptr<ImageView> icon;
    std::shared_ptr<Label> name;
    std::shared_ptr<Label> count;
    std::shared_ptr<Button> buy;
};

std::shared_ptr<View> buildTree()
{
    auto content = std::make_shared<View>(Rect { 0, 0, 375, kRows * 60.0 });
    for (int s = 0; s < kSections; ++s) {
        auto section
            = std::make_shared<View>(Rect { 0, s * kRowsPerSection * 60.0, 375, kRowsPerSection * 60.0 });
        for (int r = 0; r < kRowsPerSection; ++r)
            section->addSubview(std::make_shared<Row>(s * kRowsPerSection + r));
        content->addSubview(section);
    }
    return content;
}

void BM_BuildLayOutAndDump5000Views(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        auto tree = buildTree();
        tree->layoutIfNeeded();
        std::string text = dumpViewTree(*tree);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
        runLayoutPass();
        runDisplayPass();
    }
    state.counters["dump_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildLayOutAndDump5000Views)->Unit(benchmark::kMillisecond);

void BM_Build5000Views(benchmark::State& state)
{
    for (auto _ : state) {
        auto tree = buildTree();
        benchmark::DoNotOptimize(tree.get());
        // Each pass would drop the marks of views that are gone; run one, as the run loop does.
        runLayoutPass();
        runDisplayPass();
    }
}
BENCHMARK(BM_Build5000Views)->Unit(benchmark::kMillisecond);

void BM_Dump5000Views(benchmark::State& state)
{
    auto tree = buildTree();
    tree->layoutIfNeeded();
    for (auto _ : state) {
        std::string text = dumpViewTree(*tree);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Dump5000Views)->Unit(benchmark::kMillisecond);

void BM_LayOut5000Views(benchmark::State& state)
{
    auto tree = buildTree();
    for (auto _ : state) {
        for (auto& section : tree->subviews()) {
            for (auto& row : section->subviews())
                row->setNeedsLayout();
        }
        tree->layoutIfNeeded();
    }
}
BENCHMARK(BM_LayOut5000Views)->Unit(benchmark::kMillisecond);

void BM_HitTest100000Points(benchmark::State& state)
{
    auto window = Window::create({ 0, 0, 375, kRows * 60.0 });
    window->setHidden(false);
    window->addSubview(buildTree());
    window->layoutIfNeeded();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, 375), y(0, kRows * 60.0);
    std::vector<Point> points(100000);
    for (auto& point : points)
        point = { x(random), y(random) };
    size_t buttons = 0;
    for (auto _ : state) {
        buttons = 0;
        for (const Point& point : points) {
            auto hit = window->hitTest(point);
            buttons += dynamic_cast<Button*>(hit.get()) != nullptr;
        }
        benchmark::DoNotOptimize(buttons);
    }
    state.counters["button_hits"] = static_cast<double>(buttons);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_HitTest100000Points)->Unit(benchmark::kMillisecond);

} // namespace
