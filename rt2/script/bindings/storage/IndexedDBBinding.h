#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// The script class "indexedDB" (vesko_native.indexedDB): open databases, made only by native
// code (constructing one throws "TypeError: function is not a constructor"). The constructor
// object carries open(name, version, request), deleteDatabase(name) and cmp(a, b); instances
// carry the db_, trans_ and store_ functions the built-in script's indexedDB is made of.
JSClassRef indexedDBClass();
void registerIndexedDBBinding(JSContextRef context, JSObjectRef target);
// Adds registerIndexedDBBinding to the engine's start (indexedDB slot).
void addIndexedDBBindingHook();

} // namespace vesko
