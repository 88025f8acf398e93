// Scene packing: the chunk order, names and fields of packed lists made from
// the fixture scenes, the form of the packed scene text, and the round trip
// through unpacking.
#include "SceneTestSupport.h"

#include "container/TVEChunkList.h"
#include "scene/ScenePacking.h"
#include "scene/SceneUnpacking.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/lists/SbStringList.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTexture2.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <regex>

using namespace scenetest;

namespace {

// What one image chunk of a packed list must hold.
struct ExpectedImage {
    // Name of the chunk, VEIMAGE_ followed by six digits.
    std::string Name;
    // Filename as written in the scene, compared as written; it is empty for inline images.
    std::string FileName;
    // Bytes per pixel, from 1 to 4. A texture that did not load is expected as 0, 0, 0.
    int Width, Height, Components;
};

// A fixture path relative to the fixture directory, and the image chunks its packed list must
// begin with, in order.
struct FixtureCase {
    const char* Scene;
    std::vector<ExpectedImage> Images;
};

// Lets gtest print a failing parameter as its scene path.
std::ostream& operator<<(std::ostream& out, const FixtureCase& c)
{
    return out << c.Scene;
}

// File names count as different when their text differs: "Brick.png" and "brick.png", or "rgb.png"
// and "./rgb.png", each get their own chunk. The numbers are not a running count; in
// shared_file.iv the third image is 000014, and the scene text test below finds fifteen texture
// definitions there.
const FixtureCase FixtureCases[] = {
    {"no_textures.iv", {}},
    {"shared_file.iv",
     {{"VEIMAGE_000000", "rgb.png", 6, 5, 3},
      {"VEIMAGE_000001", "gray.png", 5, 4, 1},
      {"VEIMAGE_000014", "rgba.png", 3, 7, 4}}},
    {"case_names.iv",
     {{"VEIMAGE_000000", "Brick.png", 4, 2, 3},
      {"VEIMAGE_000001", "brick.png", 4, 2, 3},
      {"VEIMAGE_000002", "rgb.png", 6, 5, 3},
      {"VEIMAGE_000003", "./rgb.png", 6, 5, 3}}},
    {"hidden_switch.iv",
     {{"VEIMAGE_000000", "stone.rgb", 8, 8, 3}, {"VEIMAGE_000001", "mask.rgb", 4, 3, 1}}},
    {"missing_texture.iv",
     {{"VEIMAGE_000000", "does_not_exist.png", 0, 0, 0}, {"VEIMAGE_000001", "rgb.png", 6, 5, 3}}},
    {"components.iv",
     {{"VEIMAGE_000000", "gray.png", 5, 4, 1},
      {"VEIMAGE_000001", "graya.png", 4, 4, 2},
      {"VEIMAGE_000002", "rgb.png", 6, 5, 3},
      {"VEIMAGE_000003", "rgba.png", 3, 7, 4},
      {"VEIMAGE_000004", "stone.rgb", 8, 8, 3},
      {"VEIMAGE_000005", "mask.rgb", 4, 3, 1}}},
    // One node on three paths is packed once; the second node naming the
    // same file shares its chunk.
    {"instanced.iv", {{"VEIMAGE_000000", "Brick.png", 4, 2, 3}}},
    // Inline images: one chunk each, never another node's pixels.
    {"inline_images.iv",
     {{"VEIMAGE_000000", "", 2, 2, 3}, {"VEIMAGE_000001", "", 1, 3, 1}, {"VEIMAGE_000002", "", 2, 1, 4}}},
    {"relative/scene.iv", {{"VEIMAGE_000000", "textures/rel.png", 3, 3, 3}}},
};

class PackFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(PackFixture, ListHoldsImagesInOrderThenSceneText)
{
    const FixtureCase& c = GetParam();
    // The source scene's images, per texture path, before packing strips them.
    NodeRef source(ReadSceneFile(Fixture(c.Scene)));
    ASSERT_TRUE(source.Node) << "fixture " << c.Scene << " does not read";
    const std::vector<Image> sourceImages = TextureImages(source.Node);
    // For every fixture except the one with a missing texture, a zero width means the image
    // library did not decode a fixture file. This assertion tells that apart from a packing fault.
    for (const Image& image : sourceImages)
        if (std::string(c.Scene) != "missing_texture.iv") {
            ASSERT_GT(image.Width, 0) << "a fixture texture did not load (is simage available?)";
        }

    // The name, id and user id set here must survive packing, which sets the type to 1.
    TVEChunkList list;
    list.SetName("fixture");
    list.SetId(1100);
    list.SetUserId(7);
    // PackSceneFile returns the scene rebuilt from the packed list, not the graph it read.
    NodeRef unpacked(PackSceneFile(&list, Fixture(c.Scene).c_str()));
    ASSERT_TRUE(unpacked.Node);
    // Drops messages from packing, such as the read error for the missing texture, so they do not
    // reach later checks.
    TakeCoinMessages();

    EXPECT_EQ(list.GetType(), 1);
    EXPECT_STREQ(list.Name, "fixture");
    EXPECT_EQ(list.Id, 1100);
    EXPECT_EQ(list.UserId, 7);
    // The list holds the images first, in order, then exactly one scene-text chunk, so the count
    // is images + 1.
    ASSERT_EQ(list.GetCount(), int(c.Images.size()) + 1);
    for (size_t i = 0; i < c.Images.size(); ++i) {
        SCOPED_TRACE("image chunk " + std::to_string(i));
        TVEChunk* chunk = list.GetChunk(int(i));
        // The type is checked before the static_cast below relies on it.
        ASSERT_EQ(chunk->Type, uint32_t(VECHUNK_IMAGE_RAW_RGBA));
        auto* image = static_cast<TVEChunkImageRawRgba*>(chunk);
        const ExpectedImage& expected = c.Images[i];
        EXPECT_STREQ(image->Name, expected.Name.c_str());
        EXPECT_STREQ(image->FileName, expected.FileName.c_str());
        EXPECT_EQ(image->Width, expected.Width);
        EXPECT_EQ(image->Height, expected.Height);
        EXPECT_EQ(image->Components, expected.Components);
        // Every image chunk carries fixed header values: ReservedInt 0, Id -1, UserId 0.
        EXPECT_EQ(image->ReservedInt, 0);
        EXPECT_EQ(image->Id, -1);
        EXPECT_EQ(image->UserId, 0);
        const std::string pixels = Inflated(*image);
        // The inflated size must equal width × height × components. For example, rgb.png gives 6 ×
        // 5 × 3 = 90 bytes, and the missing texture gives 0.
        EXPECT_EQ(pixels.size(), size_t(expected.Width * expected.Height * expected.Components));
        if (expected.Width == 0) {
            EXPECT_EQ(image->Size, 8) << "an empty image is the 8-byte zlib stream of no bytes";
        }
    }
    TVEChunk* text = list.GetChunk(list.GetCount() - 1);
    // The scene-text chunk is last, with an empty name and Id -1.
    ASSERT_EQ(text->Type, uint32_t(VECHUNK_VRML_SHAPE));
    EXPECT_STREQ(text->Name, "");
    EXPECT_EQ(text->Id, -1);

    // Every texture path of the rebuilt scene has the source's image, byte
    // for byte.
    EXPECT_EQ(TextureImages(unpacked.Node), sourceImages);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PackFixture, ::testing::ValuesIn(FixtureCases));

TEST(PackScene, SceneTextNamesEveryTextureAndHoldsNoPixelsOrFileNames)
{
    TVEChunkList list;
    NodeRef unpacked(PackSceneFile(&list, Fixture("shared_file.iv").c_str()));
    ASSERT_TRUE(unpacked.Node);
    const std::string text = Inflated(*list.GetChunk(list.GetCount() - 1));

    EXPECT_EQ(text.rfind("#Inventor V2.1 ascii", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(text.find('\0'), std::string::npos) << "the text has no terminating NUL";
    // find is case-sensitive, so the uppercase VEIMAGE_ names do not trip this check.
    EXPECT_EQ(text.find("image"), std::string::npos) << "no pixel data in the text";
    // A filename followed by a quote and then any character other than a quote would be a
    // non-empty name.
    EXPECT_FALSE(std::regex_search(text, std::regex("filename\\s+\"[^\"]"))) << "every filename is empty";

    // Fifteen texture definitions, each with an empty filename and the name
    // of its image chunk (Coin may mark repeated definitions "+n").
    const std::regex definition("DEF (VEIMAGE_0000(00|01|14))(\\+[0-9]+)? Texture2 \\{\\s*filename \"\"");
    const auto count = std::distance(std::sregex_iterator(text.begin(), text.end(), definition),
                                     std::sregex_iterator());
    EXPECT_EQ(count, 15) << text;
    EXPECT_NE(text.find("DEF VEIMAGE_000000 Texture2"), std::string::npos);
    EXPECT_NE(text.find("DEF VEIMAGE_000014 Texture2"), std::string::npos);
}

// PackScene changes the graph it is given. Afterwards the four textures of case_names.iv, in
// search order, are named VEIMAGE_000000 to 000003 and have empty filenames.
TEST(PackScene, PackingRenamesTheSourceTexturesAndEmptiesTheirFileNames)
{
    NodeRef source(ReadSceneFile(Fixture("case_names.iv")));
    ASSERT_TRUE(source.Node);
    TVEChunkList list;
    PackScene(&list, source.Node);
    const std::vector<SoTexture2*> nodes = TextureNodes(source.Node);
    ASSERT_EQ(nodes.size(), 4u);
    for (size_t i = 0; i < nodes.size(); ++i) {
        char name[32];
        // %06d zero-pads: i = 3 gives "VEIMAGE_000003".
        std::snprintf(name, sizeof name, "VEIMAGE_%06d", int(i));
        EXPECT_STREQ(nodes[i]->getName().getString(), name);
        EXPECT_EQ(nodes[i]->filename.getValue(), SbString(""));
    }
}

// components.iv gives 6 images plus the text, which is 7 chunks. Packing no_textures.iv into the
// same list leaves only its text chunk, while the name, id and user id stay.
TEST(PackScene, PackingIntoAFilledListReplacesItsChunksAndKeepsItsName)
{
    TVEChunkList list;
    list.SetName("map_01");
    list.SetId(1100);
    list.SetUserId(3);
    NodeRef first(PackSceneFile(&list, Fixture("components.iv").c_str()));
    ASSERT_EQ(list.GetCount(), 7);
    NodeRef second(PackSceneFile(&list, Fixture("no_textures.iv").c_str()));
    ASSERT_TRUE(second.Node);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetChunk(0)->Type, uint32_t(VECHUNK_VRML_SHAPE));
    EXPECT_EQ(list.GetType(), 1);
    EXPECT_STREQ(list.Name, "map_01");
    EXPECT_EQ(list.Id, 1100);
    EXPECT_EQ(list.UserId, 3);
}

TEST(PackSceneFile, PathsThatGiveNoSceneReturnNullAndLeaveTheListAlone)
{
    TVEChunkList list;
    list.AddChunk(SceneTextChunk("kept"));
    list.SetType(1);
    // The three paths are a non-Inventor file, a missing file, and the fixture directory itself,
    // since Fixture("") ends in '/'. Each must return null and leave the earlier chunk and type 1
    // as they were.
    for (const std::string& path : {Fixture("not_inventor.iv"), Fixture("no_such_scene.iv"), Fixture("")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(PackSceneFile(&list, path.c_str()), nullptr);
        EXPECT_FALSE(TakeCoinMessages().empty()) << "Coin reports the cause";
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(Inflated(*list.GetChunk(0)), "kept");
        EXPECT_EQ(list.GetType(), 1);
    }
    // For a null path, only the return value and the list are checked, not Coin messages.
    EXPECT_EQ(PackSceneFile(&list, nullptr), nullptr);
    EXPECT_EQ(list.GetCount(), 1);
}

// Coin's search directories without any that would find the relative
// fixture's textures by themselves (earlier packing adds directories).
std::vector<std::string> DirectoriesWithoutRelativeFixture()
{
    std::vector<std::string> kept;
    const SbStringList& directories = SoInput::getDirectories();
    for (int i = 0; i < directories.getLength(); ++i) {
        const std::string directory(directories[i]->getString());
        // Keeps every directory, in order, except those containing "relative" and the exact "../"
        // that the third case's path "../scene.iv" yields as its scene directory.
        if (directory.find("relative") == std::string::npos && directory != "../")
            kept.push_back(directory);
    }
    return kept;
}

// Replaces Coin's whole search list with the given directories, in the given order.
void SetDirectories(const std::vector<std::string>& directories)
{
    SoInput::clearDirectories();
    for (const std::string& directory : directories)
        SoInput::addDirectoryLast(directory.c_str());
}

// Reaches the same scene three ways: an absolute path from "/", a relative path from the fixture
// directory, and "../scene.iv" from its textures directory. With no helpful search directory,
// finding textures/rel.png means the packer resolved it against the scene's own directory.
TEST(PackSceneFile, FindsTexturesRelativeToTheSceneFromAnyCurrentDirectory)
{
    char previous[PATH_MAX];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    const std::string fixtures = Fixture("");
    const std::vector<std::string> directories = DirectoriesWithoutRelativeFixture();

    struct Case {
        std::string Cwd, Path;
    };
    std::vector<std::vector<Image>> results;
    for (const Case& c : {Case{"/", Fixture("relative/scene.iv")}, Case{fixtures, "relative/scene.iv"},
                          Case{fixtures + "relative/textures", "../scene.iv"}}) {
        SCOPED_TRACE(c.Cwd + " : " + c.Path);
        // Resetting before each case drops directories that an earlier case added, so each case
        // stands on its own.
        SetDirectories(directories);
        ASSERT_EQ(chdir(c.Cwd.c_str()), 0);
        TVEChunkList list;
        NodeRef unpacked(PackSceneFile(&list, c.Path.c_str()));
        // Changes back before asserting on the result, so a failure does not leave the process in
        // another directory.
        ASSERT_EQ(chdir(previous), 0);
        ASSERT_TRUE(unpacked.Node);
        EXPECT_TRUE(TakeCoinMessages().empty()) << "the texture file was found";
        results.push_back(TextureImages(unpacked.Node));
    }
    // Leaves the search list as it was found for later tests.
    SetDirectories(directories);

    NodeRef source(ReadSceneFile(Fixture("relative/scene.iv")));
    const std::vector<Image> expected = TextureImages(source.Node);
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_EQ(expected[0].Width, 3);
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

TEST(PackSceneFile, LeavesDelayedFetchingOnAndTheSceneDirectoryFirst)
{
    // Turns delayed fetching off first and checks that the probe then loads during the read. The
    // check after packing then shows that PackSceneFile turned it back on.
    SoVRMLImageTexture::setDelayFetchURL(FALSE);
    ASSERT_TRUE(VrmlImageTextureLoadsWhileRead());
    TVEChunkList list;
    NodeRef unpacked(PackSceneFile(&list, Fixture("hidden_switch.iv").c_str()));
    ASSERT_TRUE(unpacked.Node);
    EXPECT_FALSE(VrmlImageTextureLoadsWhileRead()) << "delayed fetching is on";
    const SbStringList& directories = SoInput::getDirectories();
    ASSERT_GT(directories.getLength(), 0);
    // After packing, the scene's own directory comes first in Coin's search list.
    EXPECT_EQ(*directories[0], SceneDirectory(Fixture("hidden_switch.iv").c_str()));
}

TEST(PackSceneFile, ReturnsTheRebuiltSceneWithReferenceCountZero)
{
    TVEChunkList list;
    SoNode* scene = PackSceneFile(&list, Fixture("components.iv").c_str());
    ASSERT_TRUE(scene);
    // A count of zero leaves ownership with the caller; the ref then unref below frees the scene.
    EXPECT_EQ(scene->getRefCount(), 0);
    EXPECT_TRUE(scene->isOfType(SoSeparator::getClassTypeId()));
    scene->ref();
    scene->unref();
}

// Both names share their first 255 characters. Two separate chunks show the full names were
// compared, yet each stored FileName keeps only those 255 'a's. The third texture repeats the
// first name, so it takes the name VEIMAGE_000000 and shares that chunk.
TEST(PackScene, FileNamesLongerThan255AreComparedInFullAndStoredCut)
{
    const std::string common(255, 'a');
    const std::string nameA = common + "/first.png";
    const std::string nameB = common + "/second.png";
    NodeRef source(ReadSceneText(InventorText("Separator {\n"
                                              "  Texture2 { filename \"" + nameA + "\" }\n"
                                              "  Texture2 { filename \"" + nameB + "\" }\n"
                                              "  Texture2 { filename \"" + nameA + "\" }\n"
                                              "}")));
    ASSERT_TRUE(source.Node);
    TakeCoinMessages();  // the files do not exist
    TVEChunkList list;
    PackScene(&list, source.Node);
    ASSERT_EQ(list.GetCount(), 3) << "two images and the scene text";
    auto* first = static_cast<TVEChunkImageRawRgba*>(list.GetChunk(0));
    auto* second = static_cast<TVEChunkImageRawRgba*>(list.GetChunk(1));
    EXPECT_STREQ(first->Name, "VEIMAGE_000000");
    EXPECT_STREQ(second->Name, "VEIMAGE_000001");
    EXPECT_EQ(std::string(first->FileName), common);
    EXPECT_EQ(std::string(second->FileName), common);
    const std::vector<SoTexture2*> nodes = TextureNodes(source.Node);
    EXPECT_STREQ(nodes[2]->getName().getString(), "VEIMAGE_000000");
}

// Four in-memory textures with 1 to 4 components, sized 7×4 up to 7×7, each with its own pattern.
// Packing gives 4 images plus the text, which is 5 chunks, and unpacking must return the exact
// pixels.
TEST(PackScene, SceneInMemoryRoundTripsWithEveryComponentCount)
{
    SoSeparator* root = new SoSeparator;
    NodeRef hold(root);
    std::vector<Image> images;
    for (int components = 1; components <= 4; ++components) {
        images.push_back(PatternImage(7, 3 + components, components, components));
        auto* texture = new SoTexture2;
        texture->image.setValue(SbVec2s(7, short(3 + components)), components,
                                reinterpret_cast<const unsigned char*>(images.back().Pixels.data()));
        root->addChild(texture);
    }
    TVEChunkList list;
    PackScene(&list, root);
    ASSERT_EQ(list.GetCount(), 5);
    NodeRef unpacked(UnpackScene(&list));
    ASSERT_TRUE(unpacked.Node);
    EXPECT_EQ(TextureImages(unpacked.Node), images);
}

// A null scene clears the chunks and sets the type to 0. A null list with a null scene must simply
// return.
TEST(PackScene, NullSceneLeavesAnEmptyList)
{
    TVEChunkList list;
    list.AddChunk(SceneTextChunk("old"));
    list.SetType(1);
    PackScene(&list, nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetType(), 0);
    PackScene(nullptr, nullptr);
}

// 2000 DEF nodes push the text past 60000 bytes. Reading that output and writing it again must
// reproduce it exactly.
TEST(WriteSceneText, WritesInventorAsciiOfAnySizeThroughTheGrowingBuffer)
{
    // Far beyond the first 1024 bytes: the buffer grows as Coin asks.
    std::string body = "Separator {\n";
    for (int i = 0; i < 2000; ++i)
        body += "  DEF N" + std::to_string(i) + " Translation { translation " + std::to_string(i) + " 0 0 }\n";
    body += "}";
    NodeRef scene(ReadSceneText(InventorText(body)));
    ASSERT_TRUE(scene.Node);
    const SbString text = WriteSceneText(scene.Node);
    const std::string written(text.getString());
    EXPECT_GT(written.size(), 60000u);
    EXPECT_EQ(written.rfind("#Inventor V2.1 ascii\n", 0), 0u);
    EXPECT_NE(written.find("DEF N1999 Translation"), std::string::npos);
    // What was written reads back to the same text.
    NodeRef again(ReadSceneText(written));
    ASSERT_TRUE(again.Node);
    EXPECT_EQ(std::string(WriteSceneText(again.Node).getString()), written);
}

// Keeps everything up to and including the last '/' or '\\', or a drive's colon when no separator
// follows it: "C:scene.iv" gives "C:". A bare name, an empty string and null all give "".
TEST(SceneDirectory, KeepsDriveAndDirectory)
{
    struct Case {
        const char* Path;
        const char* Directory;
    };
    const Case cases[] = {
        {"../resources/soundmaps/map_01.iv", "../resources/soundmaps/"},
        {"/abs/dir/scene.iv", "/abs/dir/"},
        {"C:\\models\\tallivor.iv", "C:\\models\\"},
        {"C:scene.iv", "C:"},
        {"mixed/dir\\scene.iv", "mixed/dir\\"},
        {"scene.iv", ""},
        {"", ""},
        {"dir/", "dir/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(SceneDirectory(c.Path).getString()), c.Directory) << c.Path;
    EXPECT_EQ(std::string(SceneDirectory(nullptr).getString()), "");
}

}  // namespace
