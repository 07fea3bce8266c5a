#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <string>

#include "rt2/script/ScriptString.h"

namespace vesko::test {

// A script engine with nothing of the runtime in it but the natives a test installs: enough to
// pass memory between two engines as a page and its worker do, without either's start-up.
class BareEngine {
public:
    using Install = void (*)(JSContextRef, JSObjectRef);

    explicit BareEngine(Install install)
        : m_context(JSGlobalContextCreateInGroup(nullptr, nullptr))
    {
        install(m_context, JSContextGetGlobalObject(m_context));
    }
    ~BareEngine() { JSGlobalContextRelease(m_context); }
    BareEngine(const BareEngine&) = delete;
    BareEngine& operator=(const BareEngine&) = delete;

    // The value of `code` as a string ("throws: ..." for an exception).
    std::string run(const std::string& code)
    {
        ScriptString source(code);
        JSValueRef exception = nullptr;
        JSValueRef value = JSEvaluateScript(m_context, source, nullptr, nullptr, 1, &exception);
        JSStringRef text = JSValueToStringCopy(m_context, exception ? exception : value, nullptr);
        return (exception ? "throws: " : "") + ScriptString::adopt(text).utf8();
    }

    JSGlobalContextRef context() const { return m_context; }

private:
    JSGlobalContextRef m_context;
};

} // namespace vesko::test
