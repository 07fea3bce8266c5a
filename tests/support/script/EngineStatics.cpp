#include "tests/support/script/EngineStatics.h"

#include <JavaScriptCore/JavaScript.h>
#include <mutex>

#include "rt2/script/EngineRunLoop.h"

// GCC says so by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define VESKO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESKO_LEAK_CHECKED 1
#endif
#endif

#if defined(VESKO_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace vesko::test {

void makeEngineStatics()
{
#if defined(VESKO_LEAK_CHECKED)
    static std::once_flag once;
    std::call_once(once, [] {
        // Only this thread's allocations are ignored, and only the engine runs here.
        __lsan::ScopedDisabler disabler;
        EngineRunLoop::adoptMainThread();
        JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
        JSStringRef code = JSStringCreateWithUTF8CString(
            "new Intl.NumberFormat('en').format(1.5); new Intl.Collator('en').compare('a', 'b');");
        JSEvaluateScript(context, code, nullptr, nullptr, 0, nullptr);
        JSStringRelease(code);
        JSGlobalContextRelease(context);
    });
#endif
}

} // namespace vesko::test
