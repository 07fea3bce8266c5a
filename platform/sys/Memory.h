#pragma once

#include <cstdint>

namespace platform {

// Resident set size of this process in bytes (from /proc), 0 when unknown.
uint64_t residentMemoryBytes();
// Installed physical memory in bytes (from sysconf), 0 when unknown.
uint64_t physicalMemoryBytes();

// Makes the C heap keep what a frame frees for the next frame, rather than hand it back to the
// system and fault it in again: the heap is never trimmed, blocks up to 32 MB come from the
// heap rather than from maps of their own, and it grows 16 MB ahead of need, which
// populateHeapGrowth then makes resident. Called once, before the threads that allocate start;
// the process's peak, not its steady state, sets its size.
void keepFreedHeapMemory();

// Gives every page of the C heap's main arena its memory now, once the first time and then as
// the heap grows; cheap when it has not grown. Kept heap memory alone does not make a steady
// state free of page faults: a page is faulted in when it is first written, and blocks taken
// but not all written (GL's software rasteriser reserves far more than it fills), split and
// merged again, reach pages no one wrote for thousands of frames. Called by the main thread
// after each frame; does nothing where the system cannot populate a range.
void populateHeapGrowth();

// A kept heap does not stay the size of its peak when its free blocks are scattered: a frame
// navigated again and again frees a document's blocks between ones that live on, a later block
// too large for any hole takes the heap's top further, and each such move made 16 MB more
// resident for good (populateHeapGrowth), some 17 MB per 50 navigations on a loaded machine.
// askHeapTrim notes that much was just let go of (a frame's document torn down); the runner's
// next trimHeapWhenAsked, half a second later at least (the collection that frees the old
// document's objects has run by then, most often) and a second after the last trim, hands the
// whole free pages in the heap back, leaving the top's 16 MB. A page that navigates nothing is
// never trimmed. Any thread may ask; trimHeapWhenAsked returns whether it trimmed.
void askHeapTrim();
bool trimHeapWhenAsked();

} // namespace platform
