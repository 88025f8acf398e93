// The window over a container file, the start options for unattended screens,
// a file that cannot be used, and the picture `tallivor --snapshot` draws
// against the window's own frame.
#include "tests/viewer/FormFixture.h"

#include "app/Startup.h"
#include "container/TVESerializer.h"
#include "tests/snapshot/PictureComparison.h"
#include "viewer/Scenario.h"

#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <QDir>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace fixtures;

namespace {

// A file in the temporary folder, removed with this object.
struct TTempFile {
    explicit TTempFile(const std::string& name)
        : Path(QDir::temp().filePath(QString::fromStdString("tallivor_" + std::to_string(getpid()) + "_" + name))
                   .toStdString())
    {
    }
    ~TTempFile() { std::remove(Path.c_str()); }
    void Write(const Bytes& bytes) const
    {
        std::ofstream out(Path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string Path;
};

// A scenario whose main scene is named `name` and that has no maps or sounds.
Bytes ScenarioWithOnlyTheatre(const char* name)
{
    return ContainerOf({PackedSceneList("mainscene", TexturedTheatre(name))});
}

// The window's start over the container file `path`, read as the command
// line reads it.
TViewerStart StartWithFile(const std::string& path)
{
    TViewerStart start;
    start.ScenarioLists = std::make_unique<TVESerializer>();
    std::string error;
    EXPECT_TRUE(ReadScenarioFile(path, *start.ScenarioLists, error)) << error;
    start.ScenarioFile = path;
    return start;
}

bool MainWindowExists()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<TFormMain*>(widget))
            return true;
    }
    return false;
}

}  // namespace

TEST_F(FormTest, AContainerFileIsShownInsteadOfTheEmbeddedScenarioAndNamedInTheCaption)
{
    TTempFile file("complete.bin");
    file.Write(CompleteScenario());
    OpenWith(StartWithFile(file.Path), ScenarioWithOnlyTheatre("EmbeddedTheatre"));

    EXPECT_EQ(Form->windowTitle().toStdString(), " Tallivor in Brenmark VR - " + file.Path);
    EXPECT_TRUE(HasNodeNamed(State->SceneRoot(), "TestTheatre")) << "the file's main scene is not shown";
    EXPECT_FALSE(HasNodeNamed(State->SceneRoot(), "EmbeddedTheatre")) << "the embedded scene is shown";
    EXPECT_EQ(State->MapsSwitch()->getNumChildren(), 3) << "the file's three maps are not behind the switch";
    uint8_t* images[5];
    for (uint8_t* image : std::vector<uint8_t*>(State->Sounds(images), State->Sounds(images) + 5))
        EXPECT_NE(image, nullptr) << "a sound of the file was not loaded";

    // Load Scenario reads the file again, as it is now.
    file.Write(ScenarioWithOnlyTheatre("RebuiltTheatre"));
    State->Item("SupportLoadScenario")->trigger();
    ASSERT_EQ(State->SceneRoot()->getNumChildren(), 4);
    EXPECT_TRUE(HasNodeNamed(State->SceneRoot()->getChild(2), "RebuiltTheatre"));
}

TEST_F(FormTest, AFileWithPartsMissingLeavesOutOnlyThoseParts)
{
    TTempFile file("maps_only.bin");
    file.Write(ContainerOf({PackedSceneList("map_02", ColouredMap("Map2", 0, 1, 0)),
                            SoundsList({{"sound_C", WavFile(420, 4000)}})}));
    OpenWith(StartWithFile(file.Path), CompleteScenario());

    EXPECT_FALSE(HasNodeNamed(State->SceneRoot(), "TestTheatre"));
    ASSERT_EQ(State->MapsSwitch()->getNumChildren(), 1);
    EXPECT_TRUE(HasNodeNamed(State->MapsSwitch()->getChild(0), "Map2"));
    EXPECT_NE(State->SoundC(), nullptr);
    EXPECT_EQ(State->SoundDefault(), nullptr);
    EXPECT_EQ(State->SoundA(), nullptr);
}

TEST_F(FormTest, StartOptionsPlaceTheCameraAndLeaveAutoPlayOffAndFullScreenOn)
{
    TViewerStart start;
    start.Position = 2;
    start.AutoPlay = false;
    start.FullScreen = true;
    OpenWith(std::move(start), CompleteScenario());

    const SbVec3f* viewpoints = State->Viewpoints();
    EXPECT_EQ(State->CurrentPosition(), 2);
    EXPECT_EQ(State->CameraPosition(), viewpoints[4]) << "the camera is not at position 3";
    EXPECT_FALSE(State->AutoPlayOn());
    EXPECT_FALSE(State->TimerAutoPlay()->isActive());
    EXPECT_FALSE(State->Item("ViewAutoPlay")->isChecked());
    for (const TSoundCall& call : SoundCalls)
        EXPECT_EQ(call.Image, nullptr) << "a sound was started although auto play is off";
    EXPECT_TRUE(State->Viewer()->isFullScreen());
    EXPECT_TRUE(Form->isFullScreen());

    // A change of the window's size puts the camera back at the start
    // position, and auto play, switched on, continues after it.
    State->Camera()->position.setValue(0, 0, 50);
    Form->showNormal();
    QApplication::processEvents();
    Form->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(State->CameraPosition(), viewpoints[4]);
    State->Item("ViewAutoPlay")->trigger();
    Form->TimerAutoPlayTimer();
    EXPECT_EQ(State->CurrentPosition(), 3);
}

TEST_F(FormTest, AFileThatCannotBeUsedIsReportedInTheErrorBoxAndNoWindowIsMade)
{
    TTempFile notContainer("not_a_container.bin");
    notContainer.Write(Bytes(70000, 'x'));
    TTempFile missing("missing.bin");
    const struct {
        std::string Path;
        std::string Says;
    } cases[] = {
        {missing.Path, "cannot open " + missing.Path},
        {notContainer.Path, notContainer.Path + " is not a scenario container"},
        {QDir::tempPath().toStdString(), "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        Dialogs.clear();
        TCommandLine line;
        line.ScenarioFile = c.Path;
        EXPECT_EQ(RunWindow(line), 1);
        ASSERT_EQ(Dialogs.size(), 1u) << "no error box";
        EXPECT_EQ(Dialogs[0].Kind, platform::TDialogEvent::Exception);
        EXPECT_NE(Dialogs[0].Text.find(c.Says), std::string::npos) << Dialogs[0].Text;
        EXPECT_FALSE(MainWindowExists()) << "a window was left behind";
    }
}

// The picture that `tallivor --snapshot` draws with no display agrees with
// the frame the window shows, for the packed sample scenario: the same
// software renderer draws both, so at most 0.1 % of the pixels may differ
// (by more than 16 in a component).
TEST_F(FormTest, TheSnapshotAgreesWithTheWindowsFrame)
{
    const struct {
        int Position;  // 0..3
        int Map;       // -1: none
    } cases[] = {{2, -1}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.Position + 1) + ", map " + std::to_string(c.Map + 1));
        TViewerStart start = StartWithFile(TALLIVOR_SCENARIO_FILE);
        start.Position = c.Position;
        start.AutoPlay = false;
        OpenWith(std::move(start));
        if (c.Map >= 0)
            State->Item(("MapsMap" + std::to_string(c.Map + 1)).c_str())->trigger();
        snapshot::TPicture frame = snapshot::PictureOf(RenderedFrame(State->Viewer()));
        ASSERT_GT(frame.Width, 100);

        TTempFile picture("snapshot.png");
        std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY \"") + TALLIVOR_EXECUTABLE +
                              "\" --snapshot \"" + picture.Path + "\" --size " + std::to_string(frame.Width) + "x" +
                              std::to_string(frame.Height) + " --position " + std::to_string(c.Position + 1) +
                              (c.Map >= 0 ? " --map " + std::to_string(c.Map + 1) : std::string()) + " \"" +
                              TALLIVOR_SCENARIO_FILE + "\" 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        snapshot::TPicture drawn;
        ASSERT_TRUE(snapshot::ReadPng(picture.Path, drawn));
        const std::string difference =
            QDir::current().filePath(QString::fromStdString("snapshot-vs-window-" + std::to_string(c.Position + 1) +
                                                            ".png")).toStdString();
        EXPECT_TRUE(picture::Agree(drawn, frame, picture::TTolerance{16, 0.001}, difference));
        State.reset();
        Form.reset();
    }
}
