#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// The natives under crypto.getRandomValues and crypto.subtle.digest (WebGame.js part
// crypto.js), for the page's vesko_native and a worker's hidden native object alike:
//   cryptoFillRandom(uint8Array)        fills the array from the kernel's random source
//   cryptoDigest(name, uint8Array)      the digest as a new ArrayBuffer ("SHA-256", ...)
//   cryptoDigestLater(name, uint8Array, callback)  (page only) copies the bytes at once, hashes
//       them on a task worker and calls back with the ArrayBuffer on the page's thread; false
//       when no worker can take it, and the script hashes them itself.
// The script part checks every argument as a browser does; these check again what they rely on.
enum class CryptoDigestThreads { CallingThreadOnly, TaskWorkers };

void installCryptoFunctions(JSContextRef context, JSObjectRef target, CryptoDigestThreads threads);

// Registers the page's functions on vesko_native, and the teardown that drops the callbacks of
// digests still running when the page's context goes.
void addCryptoBindingHook();

} // namespace vesko
