// A library whose load waits for the test that opens it (SystemTest.cpp): its constructor runs
// while the dynamic loader holds its lock, says so with a byte on one descriptor and waits for a
// byte on another. The test puts pipe ends at both numbers (the build gives them to both) before
// it opens the library.

#include <unistd.h>

namespace {

__attribute__((constructor)) void holdTheLoad()
{
    const char inside = 1;
    if (::write(VESKO_HELD_LOAD_INSIDE_FD, &inside, 1) != 1)
        return;
    char release = 0;
    if (::read(VESKO_HELD_LOAD_RELEASE_FD, &release, 1) != 1)
        return;
}

} // namespace
