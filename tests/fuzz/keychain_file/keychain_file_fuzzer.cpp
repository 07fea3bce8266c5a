// Reads an arbitrary item file through the secure item store: a damaged or hostile file must
// give an error or nothing, never a crash, and must never be rewritten by a read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/foundation/FileIO.h"
#include "platform/keychain/Keychain.h"
#include "platform/sys/SystemLog.h"
#include "tests/fuzz/FuzzWorkFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        platform::setSystemLogSink([](std::string_view) {});
        const std::string dir = vesko::fuzz::makeWorkFolder("vesko-keychain-fuzz");
        platform::Keychain::setDirectory(dir);
        return dir;
    }();
    std::string_view contents(reinterpret_cast<const char*>(data), size);
    if (!platform::writeFileAtomically(
            platform::Keychain::filePath(), contents, 0600, platform::FileSync::No))
        return 0;
    platform::Keychain::copy("svc", "acct");
    platform::Keychain::copy("com.example.game01", "com.example.game01");
    return 0;
}
