// `tallivor --snapshot` draws the scene with no display at all, as the window
// would show it, into a PNG: compared with committed pictures within a
// tolerance. The README's pictures of the sample scenario (docs/views) are
// the baselines of the embedded scenario.
#include "tests/snapshot/PictureComparison.h"
#include "tests/snapshot/RunTallivor.h"
#include "tests/viewer/ScenarioFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace fixtures;

namespace {

const picture::TTolerance Tolerance{24, 0.01};

std::string Temp(const std::string& name)
{
    return "/tmp/tallivor_snapshot_" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Draws with `arguments` into a temporary PNG and compares it with
// `baseline`; a failure leaves the difference picture in the working folder.
void ExpectSnapshot(std::vector<std::string> arguments, const std::string& baseline, const std::string& name)
{
    const std::string out = Temp(name);
    arguments.insert(arguments.begin(), {"--snapshot", out});
    TRun run = RunTallivor(arguments);
    ASSERT_EQ(run.Status, 0) << run.Err;
    snapshot::TPicture drawn, expected;
    ASSERT_TRUE(snapshot::ReadPng(out, drawn)) << "no PNG was written";
    std::remove(out.c_str());
    if (!snapshot::ReadPng(baseline, expected)) {
        std::string error;
        snapshot::WritePng(drawn, name + ".actual.png", error);
        FAIL() << "the baseline " << baseline << " does not read; the picture drawn is " << name << ".actual.png";
    }
    EXPECT_TRUE(picture::Agree(drawn, expected, Tolerance, name + ".difference.png"));
}

}  // namespace

TEST(Snapshot, TheEmbeddedScenarioFromEachPositionAndWithAMap)
{
    const struct {
        std::vector<std::string> Arguments;
        const char* Baseline;
    } cases[] = {
        {{}, "position-1.png"},
        {{"--position", "2"}, "position-2.png"},
        {{"--position", "3"}, "position-3.png"},
        {{"--position", "4"}, "position-4.png"},
        {{"--position", "4", "--map", "1", "--size", "1024x742"}, "maps-position-4.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Baseline);
        ExpectSnapshot(c.Arguments, std::string(TALLIVOR_VIEWS_DIR) + "/" + c.Baseline, c.Baseline);
    }
}

TEST(Snapshot, AContainerFileIsDrawnInsteadOfTheEmbeddedScenario)
{
    // The packed sample scenario as a file gives the embedded scenario's
    // picture; a small test scenario gives its own (a checkered box), and a
    // scenario of maps only the map chosen (a slab, half transparent over
    // black, in the maps group's material).
    const std::string small = Temp("small.bin"), mapsOnly = Temp("maps_only.bin");
    WriteFile(small, CompleteScenario());
    WriteFile(mapsOnly, ContainerOf({PackedSceneList("map_01", ColouredMap("Map1", 1, 0, 0)),
                                     PackedSceneList("map_02", ColouredMap("Map2", 0, 1, 0)),
                                     PackedSceneList("map_03", ColouredMap("Map3", 0, 0, 1))}));
    const struct {
        std::vector<std::string> Arguments;
        std::string Baseline;
    } cases[] = {
        {{"--position", "3", TALLIVOR_SCENARIO_FILE}, std::string(TALLIVOR_VIEWS_DIR) + "/position-3.png"},
        {{"--size", "320x232", small}, std::string(TALLIVOR_BASELINES_DIR) + "/test-scenario.png"},
        {{"--size", "320x232", "--map", "2", "--position", "4", mapsOnly},
         std::string(TALLIVOR_BASELINES_DIR) + "/test-maps-map-2-position-4.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Baseline);
        ExpectSnapshot(c.Arguments, c.Baseline, c.Baseline.substr(c.Baseline.rfind('/') + 1));
    }
    std::remove(small.c_str());
    std::remove(mapsOnly.c_str());
}

TEST(Snapshot, AScenarioWithoutScenesIsBlackAndTheSizeIsTheOneAskedFor)
{
    const std::string soundsOnly = Temp("sounds_only.bin");
    WriteFile(soundsOnly, ContainerOf({SoundsList(FiveSounds())}));
    const std::string out = Temp("black.png");
    TRun run = RunTallivor({"--snapshot", out, "--size", "200x100", soundsOnly});
    ASSERT_EQ(run.Status, 0) << run.Err;
    snapshot::TPicture drawn;
    ASSERT_TRUE(snapshot::ReadPng(out, drawn));
    EXPECT_EQ(drawn.Width, 200);
    EXPECT_EQ(drawn.Height, 100);
    size_t lit = 0;
    for (size_t i = 0; i < drawn.Pixels.size(); i += 4)
        lit += drawn.Pixels[i] + drawn.Pixels[i + 1] + drawn.Pixels[i + 2] > 0 ? 1 : 0;
    EXPECT_EQ(lit, 0u) << "a scenario without scenes drew something";
    std::remove(out.c_str());
    std::remove(soundsOnly.c_str());
}
