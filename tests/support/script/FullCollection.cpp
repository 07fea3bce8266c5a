#include "tests/support/script/FullCollection.h"

// Exported by the engine's library without a public declaration: a full collection followed by
// a synchronous sweep, which is what runs the finalizers.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace vesko::test {

void collectGarbageNow(JSContextRef context)
{
    if (context)
        JSSynchronousGarbageCollectForDebugging(context);
}

} // namespace vesko::test
