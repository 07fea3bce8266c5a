#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// Script calls into native code (binding functions, constructors, property setters) run inside
// a guard. When the engine throws while the call reads a script value (a valueOf, toString or
// getter that throws, or the engine's RangeError when a re-entrant valueOf overflows the stack),
// the call ends there, nothing after the read runs, and the guard hands the exception to the
// engine as the call's own, as Web IDL's argument conversion does
// (https://webidl.spec.whatwg.org/#es-overloads: "ReturnIfAbrupt" on every conversion).
//
// The value layer (ValueRef) reports such a throw through scriptReadThrew(); inside a guard that
// unwinds the native frames up to the guard (RAII releases what they hold), outside one it
// returns and the reader goes on with its default, as before. Every callback the binding
// utilities register is guarded, so the unwinding never crosses the engine's own frames.

// The guarded form of each kind of callback: a callback of its own that runs `callback` inside a
// guard. The same callback gives the same guarded callback. Null stays null. The number of
// distinct callbacks is bounded (a few thousand of each kind); running out is a broken
// invariant that aborts at registration.
JSObjectCallAsFunctionCallback guardedFunction(JSObjectCallAsFunctionCallback callback);
JSObjectCallAsConstructorCallback guardedConstructor(JSObjectCallAsConstructorCallback callback);
JSObjectSetPropertyCallback guardedSetter(JSObjectSetPropertyCallback callback);
JSObjectGetPropertyCallback guardedGetter(JSObjectGetPropertyCallback callback);

// Guarded copies of a class's static tables (each ends with an empty entry), kept for the
// process; null stays null.
const JSStaticFunction* guardedStaticFunctions(const JSStaticFunction* table);
const JSStaticValue* guardedStaticValues(const JSStaticValue* table);

// A script function made with a guarded callback.
JSObjectRef makeGuardedFunction(
    JSContextRef context, JSStringRef name, JSObjectCallAsFunctionCallback callback);

// Whether a guarded call runs on this thread.
bool insideGuardedCall();

// Called by the value layer when the engine threw `exception` while a script value was read.
// Inside a guarded call this does not return: the call ends and the exception becomes its own.
// Outside one it returns, and the reader goes on with its default.
void scriptReadThrew(JSContextRef context, JSValueRef exception);

} // namespace vesko
