// The viewer's allocator settings: the probe program runs itself again with
// them, keeps the user's own settings of the same names, and then takes a
// large block from the heap instead of a mapping of its own.
#include "platform/LargePageHeap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct ProbeResult {
    std::string Tunables;
    std::string Block;
};

// Runs the probe with GLIBC_TUNABLES set to `tunables` (unset when null).
ProbeResult RunProbe(const char* tunables)
{
    std::string command = tunables ? "env GLIBC_TUNABLES='" + std::string(tunables) + "' " : "env -u GLIBC_TUNABLES ";
    command += LARGE_PAGE_HEAP_PROBE;
    ProbeResult result;
    FILE* output = popen(command.c_str(), "r");
    if (!output)
        return result;
    char line[512];
    if (std::fgets(line, sizeof line, output))
        result.Tunables = std::string(line).substr(0, std::string(line).find('\n'));
    if (std::fgets(line, sizeof line, output))
        result.Block = std::string(line).substr(0, std::string(line).find('\n'));
    pclose(output);
    return result;
}

TEST(LargePageHeap, TheProgramRunsAgainWithTheSettingsAndLargeBlocksComeFromTheHeap)
{
    const ProbeResult plain = RunProbe(nullptr);
    EXPECT_EQ(plain.Tunables, LargePageHeapTunables) << "the program was not run again with the settings";
    EXPECT_EQ(plain.Block, "heap") << "a 20 MB block was mapped on its own: the settings are not in force";
}

TEST(LargePageHeap, OtherSettingsOfTheUserAreKeptAndTheUsersOwnChoiceStands)
{
    const struct {
        const char* User;
        std::string Expected;
        const char* Block;
    } cases[] = {
        {"glibc.rtld.optional_static_tls=1024", std::string("glibc.rtld.optional_static_tls=1024:") + LargePageHeapTunables,
         "heap"},
        {"glibc.malloc.mmap_threshold=1048576", "glibc.malloc.mmap_threshold=1048576", "mapped"},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0", "mapped"},
    };
    for (const auto& c : cases) {
        const ProbeResult result = RunProbe(c.User);
        EXPECT_EQ(result.Tunables, c.Expected) << "with GLIBC_TUNABLES=" << c.User;
        EXPECT_EQ(result.Block, c.Block) << "with GLIBC_TUNABLES=" << c.User;
    }
}

}  // namespace
