// An executable linked with tallivor_userdata carries the scenario container
// built from resources/ as IDR_USERDATA, and the viewer gets everything from it.
#include "authoring/VerifyScenario.h"
#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(EmbeddedUserData, IsFoundAndGivesTheViewerEverythingInTheShippedLayout)
{
    // The steps the viewer's loaders take.
    platform::HRSRC resource = platform::FindResource("IDR_USERDATA", platform::RT_RCDATA);
    ASSERT_NE(resource, nullptr) << "IDR_USERDATA is not linked in";
    const uint32_t length = platform::SizeofResource(resource);
    platform::HGLOBAL loaded = platform::LoadResource(resource);
    ASSERT_NE(loaded, nullptr);
    const auto* data = static_cast<const uint8_t*>(platform::LockResource(loaded));
    ASSERT_NE(data, nullptr);
    // Data no longer than the header size cannot hold a single list, so the check stops before
    // verifying.
    ASSERT_GT(length, static_cast<uint32_t>(VESERIALIZER_HEADER_SIZE));

    std::vector<std::string> findings;
    // Every finding is listed on its own line if the expectation fails.
    EXPECT_TRUE(VerifyScenario(data, length, findings));
    std::string lines;
    for (const std::string& line : findings)
        lines += "\n  " + line;
    EXPECT_TRUE(findings.empty()) << lines;

    TVESerializer container;
    EXPECT_EQ(container.ReadFromMemory(data, length), static_cast<int64_t>(length));
    // The resource is freed only after ReadFromMemory has gone through all `length` bytes.
    platform::FreeResource(loaded);

    const struct {
        const char* Name;
        int32_t Id;
        uint8_t Type;
    } layout[] = {{"sounds", 200, 0}, {"map_01", 1100, 1}, {"map_02", 1200, 1}, {"map_03", 1300, 1}, {"mainscene", 100, 1}};
    ASSERT_EQ(container.GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(container.GetList(i)->Name, layout[i].Name);
        EXPECT_EQ(container.GetList(i)->Id, layout[i].Id);
        EXPECT_EQ(container.GetList(i)->GetType(), layout[i].Type);
    }
    const char* sounds[] = {"default", "sound_A", "sound_B", "sound_C", "sound_D"};
    ASSERT_EQ(container.GetList(0)->GetCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(container.GetList(0)->GetChunk(i)->Name, sounds[i]);
    // Each map: one image and one scene text.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(container.GetList(i)->GetCount(), 2) << container.GetList(i)->Name;
}

}  // namespace
