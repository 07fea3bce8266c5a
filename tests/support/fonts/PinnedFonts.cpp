/*
 * Sets the shared font collection's directories to the three pinned folders, on the first call
 * only.
 */
#include "tests/support/fonts/PinnedFonts.h"

#include "platform/text/FontCollection.h"

namespace vesko::test {

void pinFonts()
{
    // Later calls return early and do not reset the directories.
    static bool pinned = false;
    if (pinned)
        return;
    pinned = true;
    platform::FontCollection::shared().setFontDirectories(
        { kDejaVuFolder, kLiberationFolder, kNotoCjkFolder });
}

} // namespace vesko::test
