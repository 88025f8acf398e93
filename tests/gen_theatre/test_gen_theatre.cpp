// gen_theatre writes exactly the committed models and sound maps, and they
// are what the viewer relies on.
#include "viewer/Scenario.h"

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTexture2.h>
#include <Inventor/SoPath.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kResources = TALLIVOR_RESOURCES_DIR;

// Reads an Inventor file, looking for the files it names (textures) beside
// it. Returns the top node with a reference count of 0, or null.
SoNode* ReadSceneFile(const std::string& path)
{
    // SoInput searches the directories it is given for files the scene names. The model's own
    // folder goes first, so relative texture names resolve beside it. A path with no slash adds no
    // directory.
    SoInput in;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        in.addDirectoryFirst(path.substr(0, slash + 1).c_str());
    if (!in.openFile(path.c_str()))
        return nullptr;
    // readAll wraps everything in the file under one separator and returns null when the text does
    // not parse. Nothing refs it here, so the caller must ref the result before applying any
    // action to it.
    SoSeparator* top = SoDB::readAll(&in);
    in.closeFile();
    return top;
}

// The scene as the viewer assembles it, over the committed model and maps,
// showing map `whichMap` (-1: none).
SoSeparator* ViewerScene(SoNode* model, const std::vector<SoNode*>& maps, int whichMap)
{
    // The root and its groups start with a reference count of 0, so the caller refs the returned
    // root and unrefs it when done.
    auto* root = new SoSeparator;
    root->addChild(scenario::NewScenarioGroup(model));
    SoSwitch* mapsSwitch = nullptr;
    root->addChild(scenario::NewMapsGroup(maps, mapsSwitch));
    // NewMapsGroup must set mapsSwitch through its reference parameter, because it is dereferenced
    // here. A whichMap of -1 shows no map, and 0 shows the first map in `maps`.
    mapsSwitch->whichChild.setValue(whichMap);
    return root;
}

std::vector<char> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every regular file below root/models and root/soundmaps, by relative path.
std::set<std::string> ContentFiles(const fs::path& root)
{
    // A sorted set has no duplicates, so comparing two of these sets compares file names
    // regardless of the order the directories are walked in.
    std::set<std::string> files;
    for (const char* dir : {"models", "soundmaps"}) {
        // A missing folder is skipped rather than iterated. A generator that writes none of it
        // then shows up as a mismatch of the sets, not as an exception from the iterator.
        if (!fs::exists(root / dir))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / dir))
            if (entry.is_regular_file())
                files.insert(fs::relative(entry.path(), root).generic_string());
    }
    return files;
}

std::vector<SoTexture2*> TextureNodes(SoNode* root)
{
    SoSearchAction search;
    // Searching all children reaches nodes under switches that show nothing. Passing TRUE to
    // setType also finds types derived from SoTexture2, and ALL keeps one path per node found.
    search.setSearchingAll(TRUE);
    search.setInterest(SoSearchAction::ALL);
    search.setType(SoTexture2::getClassTypeId(), TRUE);
    search.apply(root);
    std::vector<SoTexture2*> nodes;
    for (int i = 0; i < search.getPaths().getLength(); ++i)
        nodes.push_back(static_cast<SoTexture2*>(static_cast<SoFullPath*>(search.getPaths()[i])->getTail()));
    return nodes;
}

// The nearest surface along a ray, in world coordinates of `root`; the names
// of the nodes on its path are put in `names`. False when nothing is hit.
bool FirstHit(SoNode* root, const SbVec3f& from, const SbVec3f& direction, SbVec3f& point,
              std::string* names = nullptr)
{
    SoRayPickAction pick(SbViewportRegion(1024, 742));
    SbVec3f d = direction;
    // The direction is normalised, so the pick length of 2000 is measured in scene units from
    // `from`.
    d.normalize();
    pick.setRay(from, d, 0.0f, 2000.0f);
    // Only the nearest hit is kept, which is what "the first thing seen" means in the tests.
    pick.setPickAll(FALSE);
    pick.apply(root);
    const SoPickedPoint* hit = pick.getPickedPoint();
    if (!hit)
        return false;
    point = hit->getPoint();
    if (names) {
        names->clear();
        const SoFullPath* path = static_cast<const SoFullPath*>(hit->getPath());
        // Each node's name is followed by a blank, and unnamed nodes add only the blank. The tests
        // search this string for a substring, so any node on the path may carry the name.
        for (int i = 0; i < path->getLength(); ++i)
            *names += std::string(path->getNode(i)->getName().getString()) + " ";
    }
    return true;
}

class TheatreContent : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SoDB::init();
        Model = ReadSceneFile(kResources + "/models/tallivor.iv");
        if (Model)
            Model->ref();
        // Maps always gets three entries, with null for a map that does not read. Maps[i] can
        // therefore be indexed for 0..2, and the test reports the unreadable map.
        for (int i = 1; i <= 3; ++i) {
            SoNode* map = ReadSceneFile(kResources + "/soundmaps/map_0" + std::to_string(i) + ".iv");
            if (map)
                map->ref();
            Maps.push_back(map);
        }
    }
    static SoNode* Model;
    static std::vector<SoNode*> Maps;
};
SoNode* TheatreContent::Model = nullptr;
std::vector<SoNode*> TheatreContent::Maps;

} // namespace

TEST(GenTheatre, ReproducesTheCommittedContentByteForByte)
{
    // The process id keeps parallel runs apart. remove_all clears output left by an earlier run,
    // so files the generator no longer writes cannot pass unnoticed.
    fs::path out = fs::temp_directory_path() / ("tallivor_gen_theatre_" + std::to_string(getpid()));
    fs::remove_all(out);
    std::string command = std::string("\"") + TALLIVOR_GEN_THEATRE + "\" \"" + out.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // The sets are compared first, then the bytes of each committed file the generator also wrote.
    // Skipping files absent from the output avoids a second failure for a file already reported.
    std::set<std::string> committed = ContentFiles(kResources), generated = ContentFiles(out);
    ASSERT_FALSE(committed.empty()) << "no committed content under " << kResources;
    EXPECT_EQ(generated, committed) << "the generator writes other files than those committed";
    for (const std::string& file : committed) {
        if (!generated.count(file))
            continue;
        EXPECT_TRUE(ReadBytes(out / file) == ReadBytes(fs::path(kResources) / file))
            << file << " differs from what gen_theatre writes: regenerate and commit it";
    }
    fs::remove_all(out);
}

TEST(GenTheatre, RefusesAnUnwritableDirectory)
{
    // The generator cannot create a directory under /proc, so it must exit with a non-zero status.
    // Its error message is discarded.
    std::string command = std::string("\"") + TALLIVOR_GEN_THEATRE + "\" /proc/tallivor-not-writable 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

TEST_F(TheatreContent, ModelReusesFewImagesOverManyTextureNodes)
{
    ASSERT_NE(Model, nullptr) << "models/tallivor.iv does not read";
    std::vector<SoTexture2*> nodes = TextureNodes(Model);
    EXPECT_GE(nodes.size(), 200u);
    std::map<std::string, SbVec2s> images;
    for (SoTexture2* node : nodes) {
        SbVec2s size;
        int components = 0;
        node->image.getValue(size, components);
        std::string file = node->filename.getValue().getString();
        // The image field stays 0 x 0 when the file named by the node could not be loaded.
        EXPECT_GT(size[0], 0) << file << " did not load (is simage installed?)";
        EXPECT_EQ(components, 3) << file;
        // The map is keyed by filename, so many nodes naming one file count once. That is why 200
        // or more nodes set against 8 or more images shows that images are shared.
        images[file] = size;
    }
    EXPECT_GE(images.size(), 8u);
    int large = 0;
    for (const auto& image : images)
        large += image.second == SbVec2s(2048, 2048) ? 1 : 0;
    EXPECT_GE(large, 1) << "no 2048 x 2048 texture";
}

TEST_F(TheatreContent, EveryListeningPositionSeesTheStageFacade)
{
    ASSERT_NE(Model, nullptr);
    // The model alone, with no maps and nothing shown under the switch.
    SoSeparator* scene = ViewerScene(Model, {}, -1);
    scene->ref();
    for (int position = 0; position < scenario::PositionCount; ++position) {
        SCOPED_TRACE("position " + std::to_string(position + 1));
        const SbVec3f eye = scenario::PositionEye(position), target = scenario::PositionTarget(position);
        SbVec3f hit;
        std::string names;
        ASSERT_TRUE(FirstHit(scene, eye, target - eye, hit, &names));
        EXPECT_NE(names.find("ScaenaeFrons"), std::string::npos) << "the first thing seen is " << names;
        // The ray is cast from the eye toward the target. A hit more than 0.05 from the target
        // means something nearer blocks the view.
        EXPECT_LT((hit - target).length(), 0.05f) << "something stands between the eye and the target";
        // Not under a roof or inside a wall: straight up there is only sky,
        // straight down there is ground or seats, below the eye.
        ASSERT_TRUE(FirstHit(scene, eye, SbVec3f(0, 0, 1), hit, &names));
        EXPECT_NE(names.find("Sky"), std::string::npos) << "above the eye: " << names;
        ASSERT_TRUE(FirstHit(scene, eye, SbVec3f(0, 0, -1), hit, &names));
        // The scene's up axis is +z, so this is the height of the eye above the first surface
        // straight below it.
        EXPECT_GT(eye[2] - hit[2], 1.0f) << "the eye is less than 1 m above " << names;
    }
    scene->unref();
}

TEST_F(TheatreContent, EachSoundMapIsOneTexturedShapeFloatingAboveTheSeats)
{
    ASSERT_NE(Model, nullptr);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("map_0" + std::to_string(i + 1));
        ASSERT_NE(Maps[i], nullptr) << "the map does not read";
        std::vector<SoTexture2*> textures = TextureNodes(Maps[i]);
        // Exactly one texture node per map.
        ASSERT_EQ(textures.size(), 1u);
        SbVec2s size;
        int components = 0;
        textures[0]->image.getValue(size, components);
        EXPECT_GT(size[0], 0) << "its image did not load";
        SoSearchAction shapes;
        shapes.setInterest(SoSearchAction::ALL);
        shapes.setType(SoIndexedFaceSet::getClassTypeId());
        shapes.apply(Maps[i]);
        EXPECT_EQ(shapes.getPaths().getLength(), 1);

        // Over seats on either side of the passage, and over the orchestra,
        // the map lies 1.6 m (give or take the steps of the rows) above what
        // is beneath it.
        SoSeparator* withMap = ViewerScene(Model, Maps, i);
        // The same model is assembled with the map shown and without it. The difference between
        // the two first hits straight down is the map's height above the ground or seats.
        SoSeparator* without = ViewerScene(Model, Maps, -1);
        withMap->ref();
        without->ref();
        // These points lie high above the seating, at z = 60, so each ray down meets the map
        // before anything else.
        for (SbVec3f spot : {SbVec3f(-12, 24, 60), SbVec3f(15, 30, 60), SbVec3f(1, 20, 60)}) {
            SbVec3f onMap, onGround;
            std::string names;
            ASSERT_TRUE(FirstHit(withMap, spot, SbVec3f(0, 0, -1), onMap, &names));
            EXPECT_NE(names.find("SoundMap"), std::string::npos) << "above " << spot[0] << "," << spot[1] << ": " << names;
            ASSERT_TRUE(FirstHit(without, spot, SbVec3f(0, 0, -1), onGround));
            // For example, a map hit at z 8.3 over a seat hit at z 6.8 gives 1.5, which lies
            // inside 1.6 ± 0.45.
            EXPECT_NEAR(onMap[2] - onGround[2], 1.6f, 0.45f) << "at " << spot[0] << "," << spot[1];
        }
        withMap->unref();
        without->unref();
    }
}
