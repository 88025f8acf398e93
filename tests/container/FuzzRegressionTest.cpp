// Runs the container fuzz target over its committed seed corpus and over the
// inputs that once broke the reader (fuzz_regressions/), and checks that the
// seeds are what they claim: whole containers or whole stored lists.
#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string SeedDir = TALLIVOR_SOURCE_DIR "/tests/fuzz/corpus/fuzz_container";
const std::string RegressionDir = TALLIVOR_SOURCE_DIR "/tests/container/fuzz_regressions";

}  // namespace

TEST(FuzzRegression, EverySeedAndEveryFormerCrashRunsClean)
{
    std::vector<std::string> files = FilesIn(SeedDir);
    ASSERT_FALSE(files.empty()) << "no seed corpus in " << SeedDir;
    const std::vector<std::string> crashes = FilesIn(RegressionDir);
    files.insert(files.end(), crashes.begin(), crashes.end());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        // An exact-size heap copy, as libFuzzer hands it over; the target
        // aborts on a broken round trip.
        const std::vector<uint8_t> bytes = FileBytes(f);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
}

TEST(FuzzRegression, SeedsAreWholeContainersOrWholeLists)
{
    for (const std::string& f : FilesIn(SeedDir)) {
        SCOPED_TRACE(f);
        const std::vector<uint8_t> bytes = FileBytes(f);
        const int64_t length = static_cast<int64_t>(bytes.size());
        if (length >= VESERIALIZER_HEADER_SIZE) {
            TVESerializer s;
            EXPECT_EQ(s.ReadFromMemory(bytes.data(), length), length);
        } else {
            // One stored list after another.
            int64_t pos = 0, lists = 0;
            while (pos < length) {
                TVEChunkList list;
                const int64_t n = list.ReadFromMemory(bytes.data() + pos, length - pos);
                ASSERT_GT(n, 0) << "list " << lists << " at " << pos;
                pos += n;
                ++lists;
            }
            EXPECT_GT(lists, 0);
        }
    }
}
