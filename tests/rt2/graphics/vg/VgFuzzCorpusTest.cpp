#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vesko {
namespace {

// Replays the path fuzzer's corpus under the sanitizers, so that every input it ever found
// keeps being checked where no fuzzing engine runs.
TEST(VgFuzzCorpusTest, ReplaysThePathCorpus)
{
    std::filesystem::path corpus = std::filesystem::path(VESKO_SOURCE_DIR) / "tests/fuzz/vg_paths/corpus";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << entry.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
} // namespace vesko
