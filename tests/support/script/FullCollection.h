#pragma once

#include <JavaScriptCore/JSBase.h>

namespace vesko::test {

// Collects every unreachable object of the context's heap now and runs their finalizers before
// it returns. The engine's public collector call only hints (it may collect nothing at all), so
// a test that claims something survives or dies in a collection uses this one. Values still on
// the machine stack count as reachable: the collector scans it conservatively.
void collectGarbageNow(JSContextRef context);

} // namespace vesko::test
