// The synthetic scenarios used by the benchmarks: their packed scenes unpack
// with every texture, and their WAV files are well-formed. Small shapes only;
// the full-scale figures are printed by bench_unpack.
#include "SceneTestSupport.h"

#include "scene/SceneUnpacking.h"
#include "tools/synth/SyntheticScenario.h"

#include <Inventor/nodes/SoTexture2.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace scenetest;

namespace {

// The small main scene has 58 image chunks and one scene text chunk, which makes 59 chunks. The
// image chunks come first.
TEST(SyntheticScenario, SmallMainSceneUnpacksWithEveryImage)
{
    TVEChunkList list;
    list.SetName("mainscene");
    const SyntheticSceneStats stats = MakeMainScene(list, SyntheticSceneShape::Small());
    EXPECT_EQ(stats.Images, 58);
    EXPECT_EQ(stats.TextureNodes, 120);
    ASSERT_EQ(list.GetCount(), 59);
    EXPECT_EQ(list.GetType(), 1);
    EXPECT_STREQ(list.Name, "mainscene");

    int64_t pixels = 0;
    std::set<int> components;
    for (int i = 0; i < 58; ++i) {
        auto* image = static_cast<TVEChunkImageRawRgba*>(list.GetChunk(i));
        ASSERT_EQ(image->Type, uint32_t(VECHUNK_IMAGE_RAW_RGBA));
        // Widened to 64 bits before multiplying, so the total is summed in int64_t and must equal
        // the PixelBytes the generator reports.
        pixels += int64_t(image->Width) * image->Height * image->Components;
        components.insert(image->Components);
        EXPECT_EQ(std::strncmp(image->Name, "VEIMAGE_", 8), 0);
    }
    EXPECT_EQ(pixels, stats.PixelBytes);
    EXPECT_EQ(components, (std::set<int>{1, 2, 3, 4}));

    NodeRef scene(UnpackScene(&list));
    ASSERT_TRUE(scene.Node);
    // Reading the generated text raises no Coin warnings.
    EXPECT_TRUE(TakeCoinMessages().empty());
    const std::vector<SoTexture2*> nodes = TextureNodes(scene.Node);
    ASSERT_EQ(nodes.size(), 120u);
    std::set<SoTexture2*> distinct(nodes.begin(), nodes.end());
    for (SoTexture2* node : nodes)
        EXPECT_GT(ImageOf(node).Width, 0) << node->getName().getString();
    // One shared node per image, and a few with other fields of their own.
    EXPECT_GE(distinct.size(), 58u);
    EXPECT_LT(distinct.size(), 64u);
}

// The WAV header is checked at fixed byte offsets: "RIFF" at 0, "WAVEfmt " at 8, "data" at 36, and
// the little-endian data length at 40 to 43.
TEST(SyntheticScenario, WavFileIsWholeAndSoundMapHasOneImage)
{
    uint8_t* wav = nullptr;
    int64_t size = 0;
    MakeWavFile(100000, 3, wav, size);
    ASSERT_TRUE(wav);
    EXPECT_GE(size, 99000);
    EXPECT_EQ(std::memcmp(wav, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(wav + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(std::memcmp(wav + 36, "data", 4), 0);
    const uint32_t dataBytes = wav[40] | wav[41] << 8 | wav[42] << 16 | uint32_t(wav[43]) << 24;
    // The data length plus the 44-byte header must equal the whole size.
    EXPECT_EQ(int64_t(dataBytes) + 44, size);
    // The buffer belongs to the caller and is released with delete[].
    delete[] wav;

    TVEChunkList map;
    MakeSoundMap(map, 64, 1);
    // The sound map holds two chunks, an image and its scene text. Unpacking it gives one texture
    // node, 64 wide with 3 components.
    ASSERT_EQ(map.GetCount(), 2);
    NodeRef scene(UnpackScene(&map));
    ASSERT_TRUE(scene.Node);
    const std::vector<Image> images = TextureImages(scene.Node);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Width, 64);
    EXPECT_EQ(images[0].Components, 3);
}

}  // namespace
