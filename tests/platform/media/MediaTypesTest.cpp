#include "platform/media/MediaTypes.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// Every type string headless Chromium was asked about gets Chromium's answer: the decoders
// Chromium has (mp3, aac, vorbis, opus, flac, VP8, VP9, H.264, AV1) are all in the system's
// codec libraries, and the types it refuses (aiff, caf, HEVC, Theora, ...) are refused here too.
TEST(MediaTypesTest, CanPlayTypeAnswersAsChromium)
{
    std::ifstream answers(VESKO_SOURCE_DIR "/tests/platform/media/canplaytype-chromium.txt");
    ASSERT_TRUE(answers);
    std::string line;
    int checked = 0;
    while (std::getline(answers, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::string expected = line.substr(0, tab);
        if (expected == "-")
            expected.clear();
        const std::string type = line.substr(tab + 1);
        EXPECT_EQ(platform::canPlayMediaType(type), expected) << type;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace
