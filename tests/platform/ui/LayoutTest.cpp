/*
 * Tests the deferred layout pass using NamedView, which appends its name to a shared journal every
 * time layoutSubviews runs, so the order and number of layout calls can be compared as a list of
 * names. SteppedRunLoop's step drives the pass as the run loop would, while runLayoutPass and
 * hasPendingLayout reach it directly. The cases cover parent-before-child order, views waiting
 * outside a window, marks made during layout, the 32-round cap on a view that keeps marking
 * itself, immediate layout with layoutIfNeeded, sizeToFit, and marked views destroyed before the
 * pass.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/layout/LayoutPass.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"

using namespace platform;

namespace {

class NamedView : public View {
public:
    NamedView(std::string name, std::vector<std::string>& journal, const Rect& frame = { 0, 0, 10, 10 })
        : View(frame)
        , m_name(std::move(name))
        , m_journal(journal)
    {
    }

    void layoutSubviews() override
    {
        m_journal.push_back(m_name);
        if (onLayout)
            onLayout();
    }

    std::function<void()> onLayout;

private:
    std::string m_name;
    // Held by reference, so the fixture's journal must outlive every NamedView that writes to it.
    std::vector<std::string>& m_journal;
};

class Layout : public vesko::test::UiTest {
protected:
    vesko::test::SteppedRunLoop loop;
    std::vector<std::string> journal;
};

TEST_F(Layout, TheRunLoopLaysOutMarkedViewsOuterFirst)
{
    auto window = Window::create({ 0, 0, 100, 100 });
    auto outer = std::make_shared<NamedView>("outer", journal);
    auto inner = std::make_shared<NamedView>("inner", journal);
    outer->addSubview(inner);
    window->addSubview(outer);
    // The inner view asks first; its parent still goes first.
    inner->setNeedsLayout();
    outer->setNeedsLayout();
    EXPECT_TRUE(journal.empty());

    loop.step();
    EXPECT_EQ(journal, (std::vector<std::string> { "outer", "inner" }));
    EXPECT_FALSE(hasPendingLayout());

    // Nothing marked, nothing laid out; a new size marks the view again.
    loop.step();
    EXPECT_EQ(journal.size(), 2u);
    // A change of size marks the view, so the next step adds one more "inner"; the following move
    // keeps the size and adds nothing.
    inner->setFrame({ 0, 0, 20, 20 });
    inner->setFrame({ 5, 5, 20, 20 }); // a move alone does not mark
    loop.step();
    EXPECT_EQ(journal, (std::vector<std::string> { "outer", "inner", "inner" }));
}

TEST_F(Layout, ViewsOutsideAWindowWaitUntilTheyJoinOne)
{
    auto window = Window::create({ 0, 0, 100, 100 });
    auto view = std::make_shared<NamedView>("view", journal);
    view->setNeedsLayout();
    loop.step();
    EXPECT_TRUE(journal.empty());
    // A step skips a view outside any window and leaves its mark in place, so joining the window
    // is enough to queue it.
    EXPECT_TRUE(view->needsLayout());

    window->addSubview(view);
    EXPECT_TRUE(hasPendingLayout());
    runLayoutPass();
    EXPECT_EQ(journal, std::vector<std::string> { "view" });
}

TEST_F(Layout, MarksMadeDuringLayoutAreHonouredInTheSamePass)
{
    auto window = Window::create({ 0, 0, 100, 100 });
    auto parent = std::make_shared<NamedView>("parent", journal);
    auto child = std::make_shared<NamedView>("child", journal);
    parent->addSubview(child);
    window->addSubview(parent);
    runLayoutPass();
    journal.clear();

    // The parent resizes its child, which lays the child out in the same pass.
    parent->onLayout = [&] { child->setFrame({ 0, 0, 50, 50 }); };
    parent->setNeedsLayout();
    runLayoutPass();
    EXPECT_EQ(journal, (std::vector<std::string> { "parent", "child" }));
    EXPECT_EQ(child->frame().size, (Size { 50, 50 }));
}

TEST_F(Layout, AViewThatAlwaysMarksItselfDoesNotHangThePass)
{
    vesko::test::LogCapture log;
    auto window = Window::create({ 0, 0, 100, 100 });
    auto restless = std::make_shared<NamedView>("restless", journal);
    window->addSubview(restless);
    restless->onLayout = [&] { restless->setNeedsLayout(); };
    runLayoutPass();
    // Each round the view marks itself again, so the pass runs it exactly 32 times before stopping
    // and logging.
    EXPECT_EQ(journal.size(), 32u);
    EXPECT_TRUE(log.contains("layout pass stopped after 32 rounds"));
    restless->onLayout = nullptr;
    runLayoutPass();
    EXPECT_FALSE(hasPendingLayout());
}

TEST_F(Layout, LayoutIfNeededRunsAtOnceAndSizeToFitUsesSizeThatFits)
{
    auto view = std::make_shared<NamedView>("view", journal);
    view->setNeedsLayout();
    view->layoutIfNeeded();
    view->layoutIfNeeded();
    // layoutIfNeeded works without a window and clears the mark, so the second call lays out
    // nothing.
    EXPECT_EQ(journal, std::vector<std::string> { "view" });

    class Fitting : public View {
    public:
        Size sizeThatFits(Size) const override { return { 42, 7 }; }
    };
    auto fitting = std::make_shared<Fitting>();
    fitting->setFrame({ 3, 4, 1, 1 });
    fitting->sizeToFit();
    // sizeToFit keeps the origin 3,4 and takes the 42x7 that sizeThatFits returns.
    EXPECT_EQ(fitting->frame(), (Rect { 3, 4, 42, 7 }));
}

TEST_F(Layout, ADestroyedMarkedViewIsForgotten)
{
    auto window = Window::create({ 0, 0, 100, 100 });
    {
        // Joining the window marks the view; it is then removed and destroyed when this scope
        // ends, so the pass has nothing to lay out and nothing stays pending.
        auto view = std::make_shared<NamedView>("gone", journal);
        window->addSubview(view);
        view->removeFromSuperview();
    }
    runLayoutPass();
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(hasPendingLayout());
}

} // namespace
