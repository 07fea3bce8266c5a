#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "rt2/script/bindings/BindingUtils.h"

namespace vesko {

// Script functions made from native methods: `ForwardMethod<&Class::method, Binding>::call`
// finds the object to call, converts the arguments by the method's parameter types, calls the
// method and converts its result. `Binding` says how, with these static members:
//   Class* target(JSContextRef, JSObjectRef thisObject)   the object; null skips the call
//   template <typename R> JSValueRef withoutTarget(JSContextRef)   the answer when it is null
//   template <typename T> Reader   with `static read(JSContextRef, argc, argv, i)` for type T
//   JSValueRef result(JSContextRef, const R&)   for each result type
// ScriptConversions gives the common readers, results and "no value" without a target.
//
// Arguments are converted only once the target is found, left to right: converting runs
// script (valueOf, toString), so the order is part of what a page can observe.

// Readers of the plain parameter types: missing arguments read as 0, false or "undefined".
template <typename T> struct ScriptArgReader;
template <> struct ScriptArgReader<int> {
    static int read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return argInt(c, argc, argv, i);
    }
};
// The native renderer's and host's float parameters are geometry that takes no NaN: NaN reads
// as 0 (the WebGL bindings read unrestricted floats with their own reader).
template <> struct ScriptArgReader<float> {
    static float read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return static_cast<float>(argNumber(c, argc, argv, i));
    }
};
template <> struct ScriptArgReader<double> {
    static double read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return argNumber(c, argc, argv, i);
    }
};
template <> struct ScriptArgReader<bool> {
    static bool read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return argBool(c, argc, argv, i);
    }
};
// Text parameters get a string that lives until the method returns.
template <> struct ScriptArgReader<std::string_view> {
    static std::string read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return argText(c, argc, argv, i);
    }
};
template <> struct ScriptArgReader<const std::string&> {
    static std::string read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return argText(c, argc, argv, i);
    }
};

struct ScriptConversions {
    template <typename T> using Reader = ScriptArgReader<T>;

    template <typename R> static JSValueRef withoutTarget(JSContextRef) { return noValue(); }

    static JSValueRef result(JSContextRef c, bool value) { return resultBool(c, value); }
    static JSValueRef result(JSContextRef c, double value) { return resultNumber(c, value); }
    static JSValueRef result(JSContextRef c, const std::string& value) { return resultText(c, value); }
};

template <auto Method, typename Binding> struct ForwardMethod;
template <typename R, typename Class, typename... A, R (Class::*Method)(A...), typename Binding>
struct ForwardMethod<Method, Binding> {
    static JSValueRef call(JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc,
        const JSValueRef argv[], JSValueRef*)
    {
        Class* target = Binding::target(c, thisObject);
        if (!target)
            return Binding::template withoutTarget<R>(c);
        return invoke(c, target, argc, argv, std::index_sequence_for<A...> {});
    }

private:
    template <size_t... I>
    static JSValueRef invoke(
        JSContextRef c, Class* target, size_t argc, const JSValueRef argv[], std::index_sequence<I...>)
    {
        // Braced initialisation converts the arguments in order.
        struct Args {
            std::tuple<decltype(Binding::template Reader<A>::read(c, argc, argv, I))...> values;
        } args { { Binding::template Reader<A>::read(c, argc, argv, I)... } };
        if constexpr (std::is_void_v<R>) {
            (target->*Method)(std::get<I>(args.values)...);
            return noValue();
        } else {
            return Binding::result(c, (target->*Method)(std::get<I>(args.values)...));
        }
    }
};

} // namespace vesko
