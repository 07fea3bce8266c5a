// What the leak checker sees of objects made from scripts, under the suppression list that ctest
// passes: a native object that a script made and nothing frees is reported, although its
// allocation stack passes through the engine; the engine's own once-per-process allocations are
// not.

#include <cstdint>
#include <gtest/gtest.h>

#include "rt2/core/object/CoreObject.h"
#include "tests/support/script/ScriptTestEngine.h"
#include "tests/support/script/TestBindings.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vesko {
namespace {

using test::TestWidget;

// The address kept where the leak checker does not recognise it as a pointer.
constexpr uintptr_t kMask = 0x5a5a5a5a5a5a5a5a;

class LeakReportTest : public test::ScriptTestEngine {
protected:
    void SetUp() override
    {
#if !defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "built without the leak checker";
#endif
        test::addTestBindingHook();
        start();
    }

    // Runs a page that makes a widget and ends the engine with the widget still referenced, by a
    // masked address only. Out of line, so that no copy of the address stays in the caller's frame.
    [[gnu::noinline]] uintptr_t leakWidgetMadeByScript()
    {
        eval("var made = new vesko_native.TestWidget(); made.size = 7;");
        CoreObject* widget = CoreObject::fromScript(context(), evalValue("made"));
        stop();
        return reinterpret_cast<uintptr_t>(widget) ^ kMask;
    }
};

TEST_F(LeakReportTest, AnObjectMadeByAScriptAndNeverFreedIsReported)
{
#if defined(__SANITIZE_ADDRESS__)
    const int before = TestWidget::s_live;
    const uintptr_t masked = leakWidgetMadeByScript();
    ASSERT_EQ(TestWidget::s_live, before + 1);
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0) << "a widget made by a script leaked unreported";
    // Freed before the exit's leak check.
    reinterpret_cast<CoreObject*>(masked ^ kMask)->release();
    EXPECT_EQ(TestWidget::s_live, before);
#endif
}

TEST_F(LeakReportTest, LocaleAwareScriptsLeaveNothingToReport)
{
#if defined(__SANITIZE_ADDRESS__)
    checkScript("assertEqual(new Intl.NumberFormat('en').format(1234.5), '1,234.5');"
                "assert((1.5).toLocaleString().length > 0, 'number');"
                "assert(new Date(0).toLocaleDateString().length > 0, 'date');"
                "assert('a'.localeCompare('b') < 0, 'compare');"
                "assert(new Intl.Collator('de').compare('a', 'b') < 0, 'collator');");
    stop();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

} // namespace
} // namespace vesko
