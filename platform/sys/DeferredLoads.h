#pragma once

#include <chrono>

namespace platform {

// Library loads that can wait at start-up. The dynamic loader lets one thread at a time load a
// library, start a thread or set up a thread's storage: while the GL driver loads (many
// libraries, a dozen milliseconds) every other thread that does any of these waits for it, and a
// load beside it delays the driver in turn. A start-up that knows such a load is coming holds
// the loads that can wait (the network library's) until it is done, so that the loads the first
// frame needs go first, one after another.
//
// Holds count: each holdDeferrableLoads() is matched by one releaseDeferrableLoads().
void holdDeferrableLoads();
void releaseDeferrableLoads();

// Called before a load that can wait: returns when no hold is on, or after `limit` at most (a
// hold that is never released must not keep a library from loading). Any thread.
void waitForDeferrableLoads(std::chrono::milliseconds limit = std::chrono::milliseconds(1000));

} // namespace platform
