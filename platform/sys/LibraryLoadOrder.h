#pragma once

namespace platform {

// Library loads at start-up in the order the start-up needs them. Loading a library holds the
// dynamic loader's lock, which every other load, thread start and first use of a loaded
// library's thread-local storage waits for: two threads that load at once take turns, and a load
// that nothing waits for yet can take the lock from one the start-up waits for. So a thread whose
// loads come first (the GL bring-up's worker, which loads the GL driver) holds the later ones
// back: from holdLaterLibraryLoads() to releaseLaterLibraryLoads(), a load that can wait (libcurl's
// by the network thread) waits in waitForEarlierLibraryLoads().
//
// Holds nest: later loads wait until every hold is released. A hold and its release may be made
// on different threads (the thread that starts a worker holds, the worker releases at its end).
void holdLaterLibraryLoads();
void releaseLaterLibraryLoads();

// Returns once no hold is open; at once when none is. Called before a load that can wait, on a
// thread that nothing on the start-up's path waits for meanwhile.
void waitForEarlierLibraryLoads();

} // namespace platform
