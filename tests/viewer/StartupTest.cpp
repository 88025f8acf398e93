// Start-up: the main window's form, its state right after construction, the
// scene graph built from the embedded scenario and the scenario variants.
#include "tests/viewer/FormFixture.h"

#include "app/TFormDebug.h"
#include "container/TVESerializer.h"
#include "container/Tzlib.h"

#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoEnvironment.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <cstring>
#include <functional>

using namespace fixtures;

namespace {

// Returns the float's bit pattern, so comparisons are exact with no tolerance and tell apart
// values that compare equal as floats, such as 0 and -0.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The angle between the camera's view direction and the direction to `target`.
float AimError(SoCamera* camera, const SbVec3f& target)
{
    // The camera looks along its local -Z axis; rotating that vector by the orientation gives the
    // view direction.
    SbVec3f direction;
    camera->orientation.getValue().multVec(SbVec3f(0, 0, -1), direction);
    SbVec3f wanted = target - camera->position.getValue();
    wanted.normalize();
    // The dot product is clamped at 1 because rounding can push it slightly above, where acos
    // would return NaN; a result of 0 means aimed exactly.
    return std::acos(std::min(1.0f, direction.dot(wanted)));
}

}  // namespace

TEST_F(FormTest, FormDescriptionGivesCaptionSizeLabelAndMenu)
{
    // Checks the window's title, minimum size and loading label, then the whole menu structure by
    // object names and captions.
    OpenComplete();
    EXPECT_EQ(Form->windowTitle(), QString(" Tallivor in Brenmark VR"));
    EXPECT_EQ(Form->minimumSize(), QSize(400, 300));

    auto* label = Form->findChild<QLabel*>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString("Loading scenario,  please wait ..."));
    EXPECT_EQ(label->geometry(), QRect(40, 88, 300, 22));
    EXPECT_EQ(label->font().family(), QString("Arial"));
    EXPECT_TRUE(label->font().bold());

    // Menu bar order and captions, then every item with its object name.
    auto* bar = Form->findChild<QMenuBar*>("MainMenu");
    ASSERT_NE(bar, nullptr);
    // Pairs of menu object name and caption; the last entry, Support, is not on the bar.
    const std::vector<std::pair<const char*, const char*>> menus = {
        {"File1", "&File"}, {"Positions1", "&Positions"}, {"Souncs1", "&Sounds"}, {"Maps1", "&Maps"},
        {"View1", "&View"}, {"Help1", "&Help"},           {"Support", "&Support"}};
    // The hidden Support menu is the window's, off the bar: it claims no Alt key.
    ASSERT_EQ(bar->actions().size(), int(menus.size()) - 1);
    for (size_t i = 0; i < menus.size(); ++i) {
        auto* menu = Form->findChild<QMenu*>(menus[i].first);
        ASSERT_NE(menu, nullptr) << menus[i].first;
        // Order is checked only for menus that are on the bar.
        if (i + 1 < menus.size()) {
            EXPECT_EQ(bar->actions()[int(i)], menu->menuAction()) << menus[i].first << " out of order";
        }
        EXPECT_EQ(menu->title(), QString(menus[i].second));
    }
    EXPECT_FALSE(Form->findChild<QMenu*>("Support")->menuAction()->isVisible())
        << "the Support menu must stay hidden";
    EXPECT_FALSE(bar->actions().contains(Form->findChild<QMenu*>("Support")->menuAction()))
        << "the hidden Support menu must not hold an Alt key on the menu bar";

    // Each row is a menu name followed by (object name, caption) pairs, where a caption of "-"
    // marks a separator.
    const std::vector<std::vector<const char*>> items = {
        {"File1", "FileExit", "&Exit"},
        {"Positions1", "PositionsPos1", "Position &1", "PositionsPos2", "Position &2", "PositionsPos3",
         "Position &3", "PositionsPos4", "Position &4"},
        {"Souncs1", "PlaySoundA", "Sound &1", "PlaySoundB", "Sound &2", "PlaySoundC", "Sound &3",
         "PlaySoundD", "Sound &4", "N2", "-", "SoundBackground", "&Background", "N3", "-", "SoundStop",
         "&Stop"},
        {"Maps1", "MapsMap1", "Map &1", "MapsMap2", "Map &2", "MapsMap3", "Map &3", "N4", "-",
         "MapsAnimate", "&Animate", "N5", "-", "MapsOff", "&Off"},
        {"View1", "ViewHeadlight", "&Headlight", "ViewFullScreen", "&Full Screen", "N1", "-",
         "ViewAutoPlay", "&AutoPlay"},
        {"Help1", "HelpAbout", "&About ..."},
        {"Support", "SupportBuildScenario", "&Build Scenario", "SupportLoadScenario", "&Load Scenario"},
    };
    for (const auto& row : items) {
        QList<QAction*> actions = Form->findChild<QMenu*>(row[0])->actions();
        // The File row has 3 entries, so its menu must hold (3 − 1) / 2 = 1 action.
        ASSERT_EQ(actions.size(), int(row.size() - 1) / 2) << row[0];
        for (size_t i = 1; i + 1 < row.size(); i += 2) {
            // The pair starting at row index i maps to action (i − 1) / 2: i = 3 gives action 1.
            QAction* action = actions[int(i - 1) / 2];
            EXPECT_EQ(action->objectName(), QString(row[i]));
            if (std::strcmp(row[i + 1], "-") == 0) {
                // A separator item, known by its own name.
                EXPECT_TRUE(action->isSeparator()) << row[i];
                continue;
            }
            EXPECT_FALSE(action->isSeparator()) << row[i];
            EXPECT_EQ(action->text(), QString(row[i + 1]));
            // No item carries a keyboard shortcut.
            EXPECT_TRUE(action->shortcut().isEmpty()) << row[i];
            // ViewAutoPlay is skipped here because auto play is on after start-up.
            if (action != State->Item("ViewAutoPlay")) {
                EXPECT_FALSE(action->isChecked()) << row[i] << " checked after start-up";
            }
        }
    }
    // Headlight is a plain command, not a checkable item.
    EXPECT_FALSE(State->Item("ViewHeadlight")->isCheckable());
}

TEST_F(FormTest, StartUpStateWithACompleteScenario)
{
    // Start-up with the complete scenario: auto play on with its timers running, the camera at the
    // first eye facing its target, the viewer configured and the window maximised.
    OpenComplete();

    // Auto play on, with the background sound looping.
    EXPECT_TRUE(State->AutoPlayOn());
    EXPECT_TRUE(State->Item("ViewAutoPlay")->isChecked());
    EXPECT_TRUE(State->TimerAutoPlay()->isActive());
    // 20000 ms between auto-play steps; the camera animation ticks every 50 ms and the maps every
    // 500 ms.
    EXPECT_EQ(State->TimerAutoPlay()->interval(), 20000);
    EXPECT_EQ(State->TimerAutoPlay()->timerType(), Qt::PreciseTimer) << "a coarse timer fires up to 1 s off";
    EXPECT_TRUE(State->TimerAnimateCamera()->isActive());
    EXPECT_EQ(State->TimerAnimateCamera()->interval(), 50);
    EXPECT_TRUE(State->TimerAnimateMaps()->isActive());
    EXPECT_EQ(State->TimerAnimateMaps()->interval(), 500);
    ASSERT_FALSE(SoundCalls.empty());
    // The last start-up sound call plays the background image with the same flags value the play
    // commands use.
    EXPECT_EQ(SoundCalls.back().Image, State->SoundDefault());
    EXPECT_EQ(SoundCalls.back().Flags, 0x000Du);

    // At position 1, aimed at its target, with no position checked.
    EXPECT_EQ(State->CurrentPosition(), 0);
    // Viewpoints alternate eye and target: entry 0 is position 1's eye and entry 1 its target. An
    // AimError below 1e-3 rad therefore means the camera faces that target.
    EXPECT_EQ(State->CameraPosition(), State->Viewpoints()[0]);
    EXPECT_LT(AimError(State->Camera(), State->Viewpoints()[1]), 1e-3f);
    for (const char* item : {"PositionsPos1", "PositionsPos2", "PositionsPos3", "PositionsPos4"})
        EXPECT_FALSE(State->Item(item)->isChecked()) << item;
    EXPECT_FALSE(State->FlightActive());
    EXPECT_FALSE(State->MapsAnimating());
    EXPECT_EQ(State->MapsSwitch()->whichChild.getValue(), SO_SWITCH_NONE);

    // The viewer as configured, shown over the window's face.
    SoQtExaminerViewer* viewer = State->Viewer();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->isHeadlight());
    // The viewer is not in viewing mode, and it has no decorations or popup menu.
    EXPECT_FALSE(viewer->isViewing());
    EXPECT_FALSE(viewer->isDecoration());
    EXPECT_FALSE(viewer->isPopupMenuEnabled());
    EXPECT_EQ(viewer->getTransparencyType(), SoGLRenderAction::BLEND);
    EXPECT_EQ(viewer->getBackgroundColor(), SbColor(0, 0, 0));
    EXPECT_EQ(viewer->getDrawStyle(SoQtViewer::STILL), SoQtViewer::VIEW_AS_IS);
    // Still frames draw the scene as is; interactive frames draw bounding boxes.
    EXPECT_EQ(viewer->getDrawStyle(SoQtViewer::INTERACTIVE), SoQtViewer::VIEW_BBOX);
    EXPECT_EQ(viewer->getSceneGraph(), State->SceneRoot());

    // The window: placed at (0, 0) and maximised; the debug window hidden.
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Form->pos(), QPoint(0, 0));
    ASSERT_NE(FormDebug, nullptr);
    // FormDebug is a child of the main form and stays hidden.
    EXPECT_EQ(FormDebug->parent(), Form.get());
    EXPECT_FALSE(FormDebug->isVisible());
    EXPECT_TRUE(Dialogs.empty()) << "start-up shows no message";
}

TEST_F(FormTest, ViewpointsHoldTheExactSinglePrecisionValues)
{
    OpenComplete();
    // Even entries are eyes and odd entries are targets. Eye coordinates are compared bit for bit
    // with the stored patterns, so any change in how they are computed or rounded is caught.
    const SbVec3f* v = State->Viewpoints();
    const uint32_t eyes[4][3] = {
        {0x3F2D0E56, 0x427174BC, Bits(3.0f)},
        {0xC04B4396, 0x41EE5C29, Bits(1.5f)},
        {0x405F6C8B, 0x41FFFDF4, Bits(1.5f)},
        {0x4080CCCD, 0x4212676D, Bits(9.5f)},
    };
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Bits(v[2 * i][c]), eyes[i][c]) << "eye of position " << i + 1 << ", axis " << c;
        // All four targets are the same point, (0, 11, 4).
        EXPECT_EQ(v[2 * i + 1], SbVec3f(0, 11, 4)) << "target of position " << i + 1;
    }
}

TEST_F(FormTest, SceneGraphLayoutAfterLoading)
{
    OpenComplete();
    SoSeparator* root = State->SceneRoot();
    // The root holds the scenario group first and the maps group second.
    ASSERT_EQ(root->getNumChildren(), 2);

    // Scenario group: environment, upright rotation, main scene.
    auto* scenario = dynamic_cast<SoSeparator*>(root->getChild(0));
    ASSERT_NE(scenario, nullptr);
    ASSERT_EQ(scenario->getNumChildren(), 3);
    auto* environment = dynamic_cast<SoEnvironment*>(scenario->getChild(0));
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->ambientIntensity.getValue(), 1.0f);
    EXPECT_EQ(environment->ambientColor.getValue(), SbColor(1, 1, 1));
    // The override flag makes the full white ambient light apply over the scene's own environment
    // settings.
    EXPECT_TRUE(environment->isOverride());
    auto* upright = dynamic_cast<SoTransform*>(scenario->getChild(1));
    ASSERT_NE(upright, nullptr);
    // A rotation of π/2 (1.5707964) about X turns the model upright, mapping (x, y, z) to (x, -z,
    // y); it is compared with tolerance 1e-7.
    EXPECT_TRUE(upright->rotation.getValue().equals(SbRotation(SbVec3f(1, 0, 0), 1.5707964f), 1e-7f));
    EXPECT_EQ(upright->translation.getValue(), SbVec3f(0, 0, 0));
    EXPECT_TRUE(HasNodeNamed(scenario->getChild(2), "TestTheatre"));

    // Maps group: material, light model, transform, switch with three maps.
    auto* maps = dynamic_cast<SoSeparator*>(root->getChild(1));
    ASSERT_NE(maps, nullptr);
    ASSERT_EQ(maps->getNumChildren(), 4);
    auto* material = dynamic_cast<SoMaterial*>(maps->getChild(0));
    ASSERT_NE(material, nullptr);
    // A single transparency value of 0.5 is forced onto every map by the override.
    ASSERT_EQ(material->transparency.getNum(), 1);
    EXPECT_EQ(material->transparency[0], 0.5f);
    EXPECT_TRUE(material->isOverride());
    auto* lightModel = dynamic_cast<SoLightModel*>(maps->getChild(1));
    ASSERT_NE(lightModel, nullptr);
    // Maps are drawn in their base colours without lighting, also forced by an override.
    EXPECT_EQ(lightModel->model.getValue(), int(SoLightModel::BASE_COLOR));
    EXPECT_TRUE(lightModel->isOverride());
    auto* lift = dynamic_cast<SoTransform*>(maps->getChild(2));
    ASSERT_NE(lift, nullptr);
    EXPECT_TRUE(lift->rotation.getValue().equals(SbRotation(SbVec3f(1, 0, 0), 1.5707964f), 1e-7f));
    // Maps share the upright rotation and are translated 1.6 along Z.
    EXPECT_EQ(lift->translation.getValue(), SbVec3f(0, 0, 1.6f));
    EXPECT_EQ(maps->getChild(3), State->MapsSwitch());
    ASSERT_EQ(State->MapsSwitch()->getNumChildren(), 3);
    // Switch children follow the order of the lists map_01 to map_03.
    const char* names[] = {"Map1", "Map2", "Map3"};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(HasNodeNamed(State->MapsSwitch()->getChild(i), names[i])) << "map at index " << i;

    // The five WAV images: whole inflated WAV files, each its own array.
    uint8_t* images[5];
    // Each image must begin with the exact bytes of its source WAV, so inflation restores the
    // whole file.
    State->Sounds(images);
    std::vector<TWavEntry> sounds = FiveSounds();
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(images[i], nullptr) << sounds[i].Name;
        EXPECT_EQ(std::memcmp(images[i], sounds[i].Wav.data(), sounds[i].Wav.size()), 0)
            << sounds[i].Name << " differs from its source";
    }
}

// Scenario variants: what the scene and the WAV images hold afterwards.
struct TScenarioCase {
    // Used as the instance name by INSTANTIATE_TEST_SUITE_P.
    const char* Description;
    // Called inside the test, so each case builds its container afresh.
    std::function<Bytes()> Scenario;
    // Whether the scenario group holds the main scene as its third child.
    bool MainScene;
    // Expected map names in switch order; missing or skipped lists shorten it, and later maps move
    // down.
    std::vector<const char*> Maps;
    const char* Sounds;  // one letter per image, default, A, B, C, D: 1 set, 0 null
};

// Runs the FormTest fixture once per entry of ScenarioCases.
class ScenarioVariantTest : public FormTest, public ::testing::WithParamInterface<TScenarioCase> {};

TEST_P(ScenarioVariantTest, BuildsWhatTheContainerGives)
{
    const TScenarioCase& c = GetParam();
    Open(c.Scenario());

    SoSeparator* root = State->SceneRoot();
    ASSERT_EQ(root->getNumChildren(), 2) << "one scenario group and one maps group";
    auto* scenario = static_cast<SoSeparator*>(root->getChild(0));
    // Without a usable main scene the scenario group keeps only its environment and rotation: 2
    // children instead of 3.
    EXPECT_EQ(scenario->getNumChildren(), c.MainScene ? 3 : 2);
    EXPECT_EQ(HasNodeNamed(scenario, "TestTheatre"), c.MainScene);
    auto* maps = static_cast<SoSeparator*>(root->getChild(1));
    EXPECT_EQ(maps->getNumChildren(), 4) << "the maps group is always complete";
    ASSERT_EQ(State->MapsSwitch()->getNumChildren(), int(c.Maps.size()));
    for (size_t i = 0; i < c.Maps.size(); ++i)
        EXPECT_TRUE(HasNodeNamed(State->MapsSwitch()->getChild(int(i)), c.Maps[i])) << "index " << i;
    EXPECT_EQ(State->MapsSwitch()->whichChild.getValue(), SO_SWITCH_NONE);

    uint8_t* images[5];
    State->Sounds(images);
    // Sounds "10111" means images 0, 2, 3 and 4 are set and image 1 (sound A) is null.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(images[i] != nullptr, c.Sounds[i] == '1') << "WAV image " << i;

    // Loading is silent; start-up still ends with auto play on.
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_TRUE(State->AutoPlayOn());
    EXPECT_EQ(State->Viewer()->getBackgroundColor(), SbColor(0, 0, 0));
    // Without a default image, the background play at start-up must make no call with a non-null
    // image.
    if (!images[0]) {
        for (const TSoundCall& call : SoundCalls)
            EXPECT_EQ(call.Image, nullptr) << "nothing plays without a background sound";
    }
}

namespace {

std::vector<TWavEntry> WithoutSound(const char* name)
{
    // Removes only the first entry with that name; an unknown name leaves all five.
    std::vector<TWavEntry> sounds = FiveSounds();
    for (auto it = sounds.begin(); it != sounds.end(); ++it) {
        if (it->Name == name) {
            sounds.erase(it);
            break;
        }
    }
    return sounds;
}

// Appends the three standard maps after the lists passed in, then serializes them all into one
// container.
Bytes Maps(std::vector<TVEChunkList*> lists)
{
    lists.push_back(PackedSceneList("map_01", ColouredMap("Map1", 1, 0, 0)));
    lists.push_back(PackedSceneList("map_02", ColouredMap("Map2", 0, 1, 0)));
    lists.push_back(PackedSceneList("map_03", ColouredMap("Map3", 0, 0, 1)));
    return ContainerOf(lists);
}

// The "sounds" list whose "sound_A" payload stops halfway through.
TVEChunkList* SoundsWithTruncatedA()
{
    // Keeps only the first half of sound_A's bytes, as its Size reports them. That image is
    // expected to stay null while the other four load.
    TVEChunkList* list = SoundsList(FiveSounds());
    TVEChunk* chunk = list->FindChunk(VECHUNK_WAV, "sound_A");
    std::vector<uint8_t> half(chunk->Data, chunk->Data + chunk->Size / 2);
    chunk->SetData(half.data(), int(half.size()));
    return list;
}

// Covers no resource, non-container bytes, missing or mistyped lists, names in capitals, a missing
// sound and a truncated payload. Each case lists what must survive loading.
const TScenarioCase ScenarioCases[] = {
    {"NoResource", [] { return Bytes(); }, false, {}, "00000"},
    {"NotAContainer", [] { return Bytes(70000, 'x'); }, false, {}, "00000"},
    {"Complete", [] { return CompleteScenario(); }, true, {"Map1", "Map2", "Map3"}, "11111"},
    {"WithoutMap01",
     [] {
         // map_01 is absent, so Map2 moves to switch index 0 and Map3 to index 1.
         return ContainerOf({SoundsList(FiveSounds()), PackedSceneList("map_02", ColouredMap("Map2", 0, 1, 0)),
                             PackedSceneList("map_03", ColouredMap("Map3", 0, 0, 1)),
                             PackedSceneList("mainscene", TexturedTheatre())});
     },
     true, {"Map2", "Map3"}, "11111"},
    {"MainSceneOfType0",
     [] { return Maps({PackedSceneList("mainscene", TexturedTheatre(), 0), SoundsList(FiveSounds())}); },
     false, {"Map1", "Map2", "Map3"}, "11111"},
    {"MapOfType0",
     [] {
         // map_01 has Type 0 and is skipped, while map_03 keeps the default Type 1; there is no
         // sounds list, so every image is null.
         return ContainerOf({PackedSceneList("map_01", ColouredMap("Map1", 1, 0, 0), 0),
                             PackedSceneList("map_03", ColouredMap("Map3", 0, 0, 1))});
     },
     false, {"Map3"}, "00000"},
    {"NamesInCapitals",
     [] {
         std::vector<TWavEntry> sounds = FiveSounds();
         // List and chunk names in capitals are still matched: all five images, Map2 and the main
         // scene load.
         sounds[2].Name = "SOUND_B";
         return ContainerOf({SoundsList(sounds, "SOUNDS"), PackedSceneList("MAP_02", ColouredMap("Map2", 0, 1, 0)),
                             PackedSceneList("MainScene", TexturedTheatre())});
     },
     true, {"Map2"}, "11111"},
    {"SoundsWithoutSoundC", [] { return Maps({SoundsList(WithoutSound("sound_C"))}); }, false,
     {"Map1", "Map2", "Map3"}, "11101"},
    {"NoSoundsList", [] { return Maps({PackedSceneList("mainscene", TexturedTheatre())}); }, true,
     {"Map1", "Map2", "Map3"}, "00000"},
    {"TruncatedWavPayload", [] { return ContainerOf({SoundsWithTruncatedA()}); }, false, {}, "10111"},
};

}  // namespace

// Each description becomes the instance name, so it must stay a valid test identifier with no
// spaces.
INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioVariantTest, ::testing::ValuesIn(ScenarioCases),
                         [](const auto& info) { return std::string(info.param.Description); });

// Loading again appends a second scenario group and maps group, making 4 root children. Map
// commands then reach only the new switch, and every image pointer is replaced by a new array.
TEST_F(FormTest, SecondLoadScenarioAddsGroupsAndReplacesImages)
{
    OpenComplete();
    SoSwitch* firstSwitch = State->MapsSwitch();
    State->Item("MapsMap2")->trigger();
    uint8_t* before[5];
    State->Sounds(before);

    State->Item("SupportLoadScenario")->trigger();

    // Two groups from the first load plus two from the second.
    EXPECT_EQ(State->SceneRoot()->getNumChildren(), 4);
    ASSERT_NE(State->MapsSwitch(), firstSwitch);
    EXPECT_EQ(State->MapsSwitch()->whichChild.getValue(), SO_SWITCH_NONE);
    EXPECT_EQ(firstSwitch->whichChild.getValue(), 1) << "the old switch keeps its map";
    State->Item("MapsMap3")->trigger();
    EXPECT_EQ(State->MapsSwitch()->whichChild.getValue(), 2);
    EXPECT_EQ(firstSwitch->whichChild.getValue(), 1) << "map commands reach only the new switch";

    uint8_t* after[5];
    State->Sounds(after);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(after[i], before[i]) << "image " << i << " is a fresh copy";
        // The first 44 bytes, the WAV header, must match between the old and new arrays.
        EXPECT_EQ(std::memcmp(after[i], before[i], 44), 0) << "image " << i;
    }
    EXPECT_TRUE(Dialogs.empty());
}
