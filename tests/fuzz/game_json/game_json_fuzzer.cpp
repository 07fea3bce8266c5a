// A game package's descriptor "game.json", as the player reads it when it mounts the package: the
// orientation it names and the subpackage address it fills into the packages' host template
// (with the game id from the input). Any bytes, in a package written per input; nothing may
// crash, and the filled template grows at most linearly with what fills it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rt2/core/FileUtils.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/script/runtime/PackageLoaders.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzWorkFolder.h"
#include "tests/rt2/core/FileTestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vesko;
    static const std::string package = fuzz::makeWorkFolder("vesko-fuzz-game-json") + "/game.zip";
    fuzz::FuzzInput input(data, size);
    const uint8_t control = input.byte();
    const std::string gameId(input.take(input.byte() % 32));
    const std::string descriptor(input.rest());
    if (!test::writeZip(package, { { "game.json", descriptor, (control & 1) != 0 } }))
        return 0;

    RuntimeOptions::clear();
    RuntimeOptions::set("Entry", package);
    RuntimeOptions::set("defaultOrientation", (control & 2) ? "1" : "0");
    const std::string host = "https://packs.example/{{JSON_SUBPACK_URL}}/{{GAME_ID}}/{{JSON_SUBPACK_URL}}";
    RuntimeOptions::set("wx.packHost", host);
    if (control & 4)
        RuntimeOptions::set("wx.gameId", gameId);
    loadGamePackage();
    const std::string filled = RuntimeOptions::get("wx.packHost");
    // Each placeholder is filled once: the address grows at most linearly.
    VESKO_FUZZ_CHECK(filled.size() <= (host.size() + 2 * descriptor.size()) * (1 + gameId.size()));
    FileUtils::getInstance().removeAllPackages();
    RuntimeOptions::clear();
    return 0;
}
