// The scenario core on its own, with no window and no display: a container
// read once from bytes or a file, the scene and sounds built from it.
#include "container/TVESerializer.h"
#include "tests/viewer/ScenarioFixtures.h"
#include "viewer/Scenario.h"

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

using namespace fixtures;

TEST(ScenarioCore, ReadContainerCountsTheListsOfAContainerAndNothingElse)
{
    const Bytes complete = CompleteScenario();
    const Bytes headerOnly = ContainerOf({});
    Bytes cut = complete;
    // Keeps the header and the first 100 bytes of the first list, so that list cannot be read to
    // its end.
    cut.resize(headerOnly.size() + 100);  // the first list's record cut short
    const Bytes text(70000, 'a');
    const struct {
        const char* What;
        const Bytes* Data;
        int Lists;
    } cases[] = {
        {"a complete scenario", &complete, 5},
        {"the header without lists", &headerOnly, 0},
        {"a container cut inside its first list", &cut, 0},
        {"text", &text, 0},
    };
    for (const auto& c : cases) {
        TVESerializer serializer;
        // A fresh serializer for each case, so lists counted in one case do not carry over to the
        // next.
        EXPECT_EQ(scenario::ReadContainer(serializer, c.Data->data(), c.Data->size()), c.Lists) << c.What;
    }
    TVESerializer serializer;
    // No pointer and no length must count as zero lists, not fail.
    EXPECT_EQ(scenario::ReadContainer(serializer, nullptr, 0), 0) << "no bytes";
}

TEST(ScenarioCore, AFileIsReadWholeOrNamedInTheError)
{
    const std::string path = "/tmp/tallivor_core_" + std::to_string(getpid()) + ".bin";
    const Bytes complete = CompleteScenario();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(complete.data()), std::streamsize(complete.size()));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    // The whole file must come back byte for byte, not just a prefix of it.
    ASSERT_TRUE(scenario::ReadFileBytes(path, bytes, error)) << error;
    EXPECT_TRUE(bytes == complete) << "the bytes read are not the file's";
    std::remove(path.c_str());

    // The file has just been removed, so opening it fails.
    EXPECT_FALSE(scenario::ReadFileBytes(path, bytes, error));
    // The vector still held the whole file from the first read; a failed read must leave it empty.
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find("cannot open " + path), std::string::npos) << error;
}

TEST(ScenarioCore, ASoundIsKeptWhenItsImageHoldsAWholeRiffFile)
{
    const Bytes wav = FiveSounds()[0].Wav;
    // The RIFF size field only sets a lower bound: bytes after the announced end do not stop the
    // sound being kept.
    Bytes trailing = wav;  // more bytes than the header announces: still whole
    trailing.insert(trailing.end(), {1, 2, 3, 4});
    const Bytes cut(wav.begin(), wav.end() - 10);  // fewer than it announces
    Bytes claimsMore = wav;  // a header that announces 1 MB more
    // Byte 6 is the third byte of the little-endian size at offset 4, so adding 16 there adds 16 ×
    // 65536 = 1,048,576.
    claimsMore[6] = uint8_t(claimsMore[6] + 16);
    const Bytes notRiff = {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const Bytes header(wav.begin(), wav.begin() + 8);  // the size field alone
    const struct {
        const char* What;
        const Bytes* Image;
        bool Kept;
    } cases[] = {
        {"a WAV file", &wav, true},
        {"a WAV file and trailing bytes", &trailing, true},
        {"a WAV file cut short", &cut, false},
        {"a header announcing more than there is", &claimsMore, false},
        {"not a RIFF file", &notRiff, false},
        {"a RIFF header alone", &header, false},
    };
    for (const auto& c : cases) {
        // Each image is put in a container under the name sound_A, and the test expects that sound
        // at index 1.
        const Bytes bytes = ContainerOf({SoundsList({{"sound_A", *c.Image}})});
        TVESerializer serializer;
        ASSERT_EQ(scenario::ReadContainer(serializer, bytes.data(), bytes.size()), 1) << c.What;
        uint8_t* images[scenario::SoundCount] = {};
        scenario::LoadSounds(serializer, images);
        if (c.Kept) {
            ASSERT_NE(images[1], nullptr) << c.What;
            // The kept image must start with every byte given, trailing bytes included.
            EXPECT_EQ(std::memcmp(images[1], c.Image->data(), c.Image->size()), 0) << c.What;
        } else {
            EXPECT_EQ(images[1], nullptr) << c.What;
        }
        // The images that were kept were allocated with new[], and delete[] on a null pointer does
        // nothing.
        for (uint8_t* image : images)
            delete[] image;
    }
}

TEST(ScenarioCore, TheSceneAndTheSoundsComeFromWhatTheContainerHolds)
{
    // Coin must be initialised before any node is built or read.
    SoDB::init();
    std::vector<TWavEntry> sounds = FiveSounds();
    // Removes the fourth of the five sounds, the one the test calls sound_C.
    sounds.erase(sounds.begin() + 3);  // no "sound_C"
    const Bytes bytes = ContainerOf({SoundsList(sounds), PackedSceneList("map_03", ColouredMap("Map3", 0, 0, 1)),
                                     PackedSceneList("mainscene", TexturedTheatre())});
    TVESerializer serializer;
    ASSERT_EQ(scenario::ReadContainer(serializer, bytes.data(), bytes.size()), 3);

    SoSwitch* maps = nullptr;
    // The maps switch comes back through `maps` and also sits as the root's second child.
    SoSeparator* root = scenario::AssembleScene(serializer, maps);
    root->ref();
    ASSERT_EQ(root->getNumChildren(), 2) << "the scenario group and the maps group";
    auto* scenarioGroup = static_cast<SoSeparator*>(root->getChild(0));
    ASSERT_EQ(scenarioGroup->getNumChildren(), 3) << "environment, turn and main scene";
    EXPECT_EQ(scenarioGroup->getChild(2)->getName(), SbName("TestTheatre"));
    ASSERT_NE(maps, nullptr);
    ASSERT_EQ(maps->getNumChildren(), 1) << "only map_03 is there";
    EXPECT_EQ(maps->getChild(0)->getName(), SbName("Map3"));
    // At first no map is shown.
    EXPECT_EQ(maps->whichChild.getValue(), SO_SWITCH_NONE);
    root->unref();

    // A sound the container lacks keeps what it had.
    uint8_t kept = 0;
    // Index 3 points at a local byte, so the test can check that it is left untouched and must
    // never delete it.
    uint8_t* images[scenario::SoundCount] = {nullptr, nullptr, nullptr, &kept, nullptr};
    scenario::LoadSounds(serializer, images);
    EXPECT_EQ(images[3], &kept) << "sound_C was replaced although the container has none";
    const std::vector<TWavEntry> expected = FiveSounds();
    for (int i : {0, 1, 2, 4}) {
        const Bytes& wav = expected[size_t(i)].Wav;
        ASSERT_NE(images[i], nullptr) << scenario::SoundNames[i];
        EXPECT_EQ(std::memcmp(images[i], wav.data(), wav.size()), 0) << scenario::SoundNames[i];
        // Only the images loaded from the container are freed; index 3 is the local byte and is
        // skipped.
        delete[] images[i];
    }
}
