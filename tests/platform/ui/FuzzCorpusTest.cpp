#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Replays the image and colour fuzz target's corpus, so that every input it has collected
// stays harmless in the ordinary test run.
TEST(UiImageFuzzCorpus, EveryInputIsHandled)
{
    std::filesystem::path corpus = std::filesystem::path(VESKO_SOURCE_DIR) / "tests/fuzz/ui_image/corpus";
    size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes { std::istreambuf_iterator<char>(in), {} };
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
            << entry.path();
        ++inputs;
    }
    EXPECT_GT(inputs, 0u);
}

} // namespace
