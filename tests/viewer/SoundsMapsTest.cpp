// The Sounds and Maps menus, Help > About and Support > Build Scenario, with
// sound and dialog calls recorded instead of played or shown.
#include "tests/viewer/FormFixture.h"

#include "platform/Resources.h"

#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace fixtures;

// Each play command must make exactly one sound call, with its own WAV image and the same flags
// value, and must not turn auto play off. Stop, triggered twice, makes one call each time with a
// null image and zero flags.
TEST_F(FormTest, PlayCommandsLoopTheirImagesAndStopSilences)
{
    OpenComplete();
    // Pairs each menu item's object name with the image accessor it is expected to play.
    const std::vector<std::pair<const char*, uint8_t*>> commands = {
        {"PlaySoundA", State->SoundA()}, {"PlaySoundB", State->SoundB()}, {"PlaySoundC", State->SoundC()},
        {"PlaySoundD", State->SoundD()}, {"SoundBackground", State->SoundDefault()}};
    for (const auto& command : commands) {
        // Cleared for each command, so only this trigger's calls are counted.
        SoundCalls.clear();
        State->Item(command.first)->trigger();
        ASSERT_EQ(SoundCalls.size(), 1u) << command.first;
        EXPECT_EQ(SoundCalls[0].Image, command.second) << command.first;
        EXPECT_EQ(SoundCalls[0].Flags, 0x000Du) << command.first;
        EXPECT_TRUE(State->AutoPlayOn()) << command.first << " leaves auto play as it was";
    }
    SoundCalls.clear();
    State->Item("SoundStop")->trigger();
    // The second Stop still reaches the sound API, so a stop while already silent is not skipped.
    State->Item("SoundStop")->trigger();
    ASSERT_EQ(SoundCalls.size(), 2u);
    for (const TSoundCall& call : SoundCalls) {
        EXPECT_EQ(call.Image, nullptr);
        EXPECT_EQ(call.Flags, 0u);
    }
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_TRUE(State->AutoPlayOn()) << "Stop leaves auto play as it was";
}

// With only a main scene in the container every image is null, so each play command shows one "No
// Sound" message and no sound call is made.
TEST_F(FormTest, ScenarioWithoutSoundsSaysNoSoundForEachPlayCommand)
{
    Open(ContainerOf({PackedSceneList("mainscene", TexturedTheatre())}));
    // Start-up sound calls are discarded, so the final check covers only the commands.
    SoundCalls.clear();
    for (const char* command : {"PlaySoundA", "PlaySoundB", "PlaySoundC", "PlaySoundD", "SoundBackground"}) {
        Dialogs.clear();
        State->Item(command)->trigger();
        ASSERT_EQ(Dialogs.size(), 1u) << command;
        EXPECT_EQ(Dialogs[0].Kind, platform::TDialogEvent::Message);
        EXPECT_EQ(Dialogs[0].Text, "No Sound");
    }
    EXPECT_TRUE(SoundCalls.empty()) << "nothing is played or stopped";
}

// The map the switch shows after each of a series of steps.
TEST_F(FormTest, MapsCycleFromOneProgramWideIndex)
{
    // The cycle index lives across Animate sessions. After the first tick shows map `first`, each
    // later tick advances it by one modulo 3, even across Off, a resumed Animate and a direct Map
    // 2 choice. That is why every expected map is computed from `first`.
    OpenComplete();
    SoSwitch* maps = State->MapsSwitch();
    auto shown = [&] { return maps->whichChild.getValue(); };

    // Off until Animate: the timer's handler does nothing.
    Form->TimerAnimateMapsTimer();
    EXPECT_EQ(shown(), SO_SWITCH_NONE);

    // Animate: no change at the click; each tick shows the next map.
    State->Item("MapsAnimate")->trigger();
    EXPECT_TRUE(State->MapsAnimating());
    EXPECT_FALSE(State->Item("MapsAnimate")->isChecked());
    EXPECT_EQ(shown(), SO_SWITCH_NONE);
    Form->TimerAnimateMapsTimer();
    // The starting map is not fixed, so the test only requires it to be one of the three indices.
    const int first = shown();
    ASSERT_GE(first, 0);
    ASSERT_LE(first, 2);
    Form->TimerAnimateMapsTimer();
    EXPECT_EQ(shown(), (first + 1) % 3);

    // Off hides the maps and stops; Animate again resumes with the next map.
    State->Item("MapsOff")->trigger();
    EXPECT_FALSE(State->MapsAnimating());
    EXPECT_EQ(shown(), SO_SWITCH_NONE);
    Form->TimerAnimateMapsTimer();
    EXPECT_EQ(shown(), SO_SWITCH_NONE);
    State->Item("MapsAnimate")->trigger();
    Form->TimerAnimateMapsTimer();
    // Off did not reset the index: with first = 1 the ticks so far show 1, 2, and now 0.
    EXPECT_EQ(shown(), (first + 2) % 3);

    // Map 2 during the cycle shows until the next tick, which follows the cycle.
    State->Item("MapsMap2")->trigger();
    EXPECT_EQ(shown(), 1);
    EXPECT_TRUE(State->MapsAnimating());
    Form->TimerAnimateMapsTimer();
    // The manual Map 2 choice left the cycle index alone: this tick shows (first + 3) % 3, which
    // is `first` again.
    EXPECT_EQ(shown(), (first + 3) % 3);

    // Animate twice: the cycle stops and its last map stays.
    State->Item("MapsAnimate")->trigger();
    EXPECT_FALSE(State->MapsAnimating());
    Form->TimerAnimateMapsTimer();
    EXPECT_EQ(shown(), first);

    // Map commands outside the cycle.
    State->Item("MapsMap1")->trigger();
    EXPECT_EQ(shown(), 0);
    State->Item("MapsMap3")->trigger();
    EXPECT_EQ(shown(), 2);
    State->Item("MapsOff")->trigger();
    EXPECT_EQ(shown(), SO_SWITCH_NONE);
    EXPECT_TRUE(Dialogs.empty());
}

TEST_F(FormTest, MapsOfAScenarioWithoutMapsShowNothing)
{
    // An empty byte vector gives a scenario with no maps, so the switch has no children and map
    // commands must not pick one.
    Open(Bytes());
    State->Item("MapsMap3")->trigger();
    EXPECT_EQ(State->MapsSwitch()->getNumChildren(), 0);
    State->Item("MapsAnimate")->trigger();
    // Several ticks while animating with no maps must still leave nothing selected.
    for (int i = 0; i < 4; ++i)
        Form->TimerAnimateMapsTimer();
    State->Item("MapsOff")->trigger();
    EXPECT_EQ(State->MapsSwitch()->whichChild.getValue(), SO_SWITCH_NONE);
}

TEST_F(FormTest, AboutWhileAutoPlayStopsEverythingAndShowsTheBox)
{
    // About must turn auto play off (item unchecked, timer stopped) and show one box, with sound
    // stopped before and after it.
    OpenComplete();
    ASSERT_TRUE(State->AutoPlayOn());
    SoundCalls.clear();
    // SoundCallsAtDialog is read as the number of sound calls made by the time each dialog
    // appeared.
    SoundCallsAtDialog.clear();

    State->Item("HelpAbout")->trigger();

    EXPECT_FALSE(State->AutoPlayOn());
    EXPECT_FALSE(State->Item("ViewAutoPlay")->isChecked());
    EXPECT_FALSE(State->TimerAutoPlay()->isActive());
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Kind, platform::TDialogEvent::Box);
    // The caption, with its leading space and doubled spaces, and the text are compared exactly.
    EXPECT_EQ(Dialogs[0].Caption, " About  Tallivor VR");
    EXPECT_EQ(Dialogs[0].Style, 0x2040u);
    EXPECT_EQ(Dialogs[0].Text,
              "\n     Tallivor VR    \n\n2025-2026\nThe Tallivor VR team\n\ntallivor-vr@example.org\n\n");
    // Without ABOUT_WAV: silence before the box, a stop after it.
    ASSERT_EQ(SoundCallsAtDialog[0], 1u) << "only auto play's stop before the box";
    ASSERT_EQ(SoundCalls.size(), 2u);
    EXPECT_EQ(SoundCalls[0].Image, nullptr);
    EXPECT_EQ(SoundCalls[1].Image, nullptr);
    EXPECT_EQ(SoundCalls[1].Flags, 0u);

    // Nothing comes back on afterwards.
    Form->TimerAutoPlayTimer();
    EXPECT_FALSE(State->FlightActive());
    EXPECT_EQ(SoundCalls.size(), 2u);
}

TEST_F(FormTest, AboutPlaysAnAboutWavOnceWhileTheBoxIsOpen)
{
    OpenComplete();
    // Static so that the registered bytes stay valid until they are unregistered.
    static const Bytes aboutWav = WavFile(300, 700);
    platform::RegisterResource("ABOUT_WAV", aboutWav.data(), aboutWav.size());
    SoundCalls.clear();
    SoundCallsAtDialog.clear();

    State->Item("HelpAbout")->trigger();
    platform::UnregisterResource("ABOUT_WAV");

    // Three calls: auto play's stop, the About sound played straight from the registered bytes,
    // and the stop after the box.
    ASSERT_EQ(SoundCalls.size(), 3u);
    EXPECT_EQ(SoundCalls[1].Image, aboutWav.data());
    EXPECT_EQ(SoundCalls[1].Flags, 0x0005u);
    ASSERT_EQ(SoundCallsAtDialog.size(), 1u);
    EXPECT_EQ(SoundCallsAtDialog[0], 2u) << "the About sound starts before the box";
    EXPECT_EQ(SoundCalls[2].Image, nullptr) << "and ends when it closes";

    // An ABOUT_WAV cut short of its header's length is not played.
    static const Bytes cut(aboutWav.begin(), aboutWav.begin() + 100);
    platform::RegisterResource("ABOUT_WAV", cut.data(), cut.size());
    SoundCalls.clear();
    State->Item("HelpAbout")->trigger();
    platform::UnregisterResource("ABOUT_WAV");
    for (const TSoundCall& call : SoundCalls)
        EXPECT_EQ(call.Image, nullptr);
}

namespace {

// Runs `body` with the current directory set to `directory`.
template <typename Body>
void InDirectory(const std::filesystem::path& directory, Body body)
{
    // The previous directory is captured first so it can be restored once `body` has run.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    body();
    std::filesystem::current_path(previous);
}

std::filesystem::path FreshDirectory(const char* name)
{
    // The process id in the path keeps concurrent test processes apart. The directory is emptied
    // first, so files from an earlier run cannot pass as sources.
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("tallivor-viewer-" + std::to_string(getpid())) / name;
    std::filesystem::remove_all(root);
    // Only `work` is created; the build runs there, and tests put sources in the sibling
    // `resources` directory, where the output tallivor.bin is expected.
    std::filesystem::create_directories(root / "work");
    return root;
}

}  // namespace

// With no source files the build must report one exception naming Default.wav and write no output.
// The loaded scene and the image pointers must stay as they were.
TEST_F(FormTest, BuildScenarioWithoutSourcesShowsTheFileThatFailed)
{
    OpenComplete();
    const std::filesystem::path root = FreshDirectory("no-sources");
    const int children = State->SceneRoot()->getNumChildren();
    // Image pointers are compared, so "unchanged" means the very same arrays.
    uint8_t* before[5];
    State->Sounds(before);

    InDirectory(root / "work", [&] { State->Item("SupportBuildScenario")->trigger(); });

    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Kind, platform::TDialogEvent::Exception);
    EXPECT_NE(Dialogs[0].Text.find("Default.wav"), std::string::npos) << Dialogs[0].Text;
    EXPECT_FALSE(std::filesystem::exists(root / "resources" / "tallivor.bin"));
    EXPECT_EQ(State->SceneRoot()->getNumChildren(), children) << "the running viewer is unchanged";
    uint8_t* after[5];
    State->Sounds(after);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(after[i], before[i]);
    // Removes the whole per-process directory, not just this test's subdirectory.
    std::filesystem::remove_all(root.parent_path());
}

// Five WAV sources and no scene files are enough for the build to beep, report success and write
// resources/tallivor.bin.
TEST_F(FormTest, BuildScenarioBeepsThenSaysSerialized)
{
    OpenComplete();
    const std::filesystem::path root = FreshDirectory("sounds-only");
    std::filesystem::create_directories(root / "resources" / "sounds");
    for (const char* name : {"Default.wav", "Pos_01.wav", "Pos_02.wav", "Pos_03.wav", "Pos_04.wav"}) {
        // A small 64-sample WAV is enough for each source.
        Bytes wav = WavFile(64, 100);
        std::ofstream(root / "resources" / "sounds" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
    const int children = State->SceneRoot()->getNumChildren();

    InDirectory(root / "work", [&] { State->Item("SupportBuildScenario")->trigger(); });

    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[0].Kind, platform::TDialogEvent::Beep);
    EXPECT_EQ(Dialogs[0].Style, 0xFFFFFFFFu);
    EXPECT_EQ(Dialogs[1].Kind, platform::TDialogEvent::Message);
    EXPECT_EQ(Dialogs[1].Text, "Scenario serialized!");
    EXPECT_TRUE(std::filesystem::exists(root / "resources" / "tallivor.bin"));
    EXPECT_EQ(State->SceneRoot()->getNumChildren(), children) << "the running viewer is unchanged";
    std::filesystem::remove_all(root.parent_path());
}
