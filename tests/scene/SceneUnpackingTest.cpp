// Scene unpacking from hand-made lists: restoring by name, the shared node
// instances, and image chunks that must not be applied.
#include "SceneTestSupport.h"

#include "scene/SceneUnpacking.h"

#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/nodekits/SoBaseKit.h>
#include <Inventor/nodekits/SoNodeKit.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTexture2.h>
#include <gtest/gtest.h>

#include <climits>

using namespace scenetest;

namespace {

// A 4 x 3 image of 3 components, so 36 pixel bytes; Blue is 2 x 5 x 4, 40 bytes. With different
// seeds and shapes the two never compare equal, so a test can tell which chunk a node got.
const Image Red = PatternImage(4, 3, 3, 1);
const Image Blue = PatternImage(2, 5, 4, 2);
// All fields zero and no pixels: the tests expect ImageOf to report this for a texture node that
// received no image.
const Image Empty{};

// A packed scene text whose body names image chunks.
TVEChunkVrmlShape* Scene(const std::string& body)
{
    // Prefixes the Inventor header so that the body reads as a whole file once the chunk is
    // unpacked.
    return SceneTextChunk(InventorText(body));
}

TEST(UnpackScene, NodesSharingANameGetItsImageAndBecomeOneInstance)
{
    // One image chunk and three texture nodes that share its name and have equal fields. The first
    // node is a direct child of the root and the other two sit in nested separators.
    auto list = ListOf({ImageChunk("VEIMAGE_000000", Red),
                        Scene("Separator {\n"
                              "  DEF VEIMAGE_000000 Texture2 { filename \"\" }\n"
                              "  Cube {}\n"
                              "  Separator { DEF VEIMAGE_000000 Texture2 { filename \"\" } Sphere {} }\n"
                              "  Separator { DEF VEIMAGE_000000 Texture2 { filename \"\" } Cone {} }\n"
                              "}")});
    // UnpackScene returns the scene unreferenced, so NodeRef takes the reference that keeps it
    // alive until the end of the test.
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    const std::vector<SoTexture2*> nodes = TextureNodes(scene.Node);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(TextureImages(scene.Node), std::vector<Image>(3, Red));
    // Restoring leaves no duplicate nodes: the later nodes are replaced by the first one in their
    // parents.
    EXPECT_EQ(nodes[1], nodes[0]) << "equal texture nodes of one image are one shared instance";
    EXPECT_EQ(nodes[2], nodes[0]);
    EXPECT_STREQ(nodes[0]->getName().getString(), "VEIMAGE_000000");
    // The other children keep their places.
    auto* root = static_cast<SoGroup*>(scene.Node);
    // The root still has four children: the texture, the cube and the two separators. Replacing a
    // texture node must not move or drop its siblings.
    ASSERT_EQ(root->getNumChildren(), 4);
    EXPECT_TRUE(root->getChild(1)->isOfType(SoCube::getClassTypeId()));
    auto* second = static_cast<SoGroup*>(root->getChild(2));
    ASSERT_EQ(second->getNumChildren(), 2);
    // The nested separator's first child is now the shared node itself, not a copy of it.
    EXPECT_EQ(second->getChild(0), nodes[0]);
    EXPECT_TRUE(second->getChild(1)->isOfType(SoSphere::getClassTypeId()));
}

// Four nodes with one name, where only the first and third have equal fields. Only those two
// merge, and every node still gets the image.
TEST(UnpackScene, NodesWhoseOtherFieldsDifferKeepTheirOwnNodeWithTheSameImage)
{
    auto list = ListOf({ImageChunk("VEIMAGE_000000", Red),
                        Scene("Separator {\n"
                              "  DEF VEIMAGE_000000 Texture2 { filename \"\" }\n"
                              "  DEF VEIMAGE_000000 Texture2 { filename \"\" wrapS CLAMP }\n"
                              "  DEF VEIMAGE_000000 Texture2 { filename \"\" }\n"
                              "  DEF VEIMAGE_000000 Texture2 { filename \"\" model DECAL }\n"
                              "}")});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    const std::vector<SoTexture2*> nodes = TextureNodes(scene.Node);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(TextureImages(scene.Node), std::vector<Image>(4, Red));
    EXPECT_EQ(nodes[2], nodes[0]);
    EXPECT_NE(nodes[1], nodes[0]);
    EXPECT_NE(nodes[3], nodes[0]);
    EXPECT_NE(nodes[3], nodes[1]);
    // The nodes that stay separate keep their own field values after the image is set.
    EXPECT_EQ(nodes[1]->wrapS.getValue(), SoTexture2::CLAMP);
    EXPECT_EQ(nodes[3]->model.getValue(), SoTexture2::DECAL);
}

// Each node is compared against the earlier nodes in scene order and becomes the first equal one.
// If no earlier node is equal, it stays itself.
TEST(UnpackScene, EachNodeIsSharedWithTheFirstEarlierNodeOfEqualFields)
{
    // Node i of the scene, and the node it must become (its own index when
    // it stays itself).
    struct Case {
        const char* Fields;
        // The case index of the expected node. Nodes are shifted by one in `nodes` because SOURCE
        // comes first.
        size_t SharedWith;
    };
    // Case 3, whose blend colour is -0, merges with case 0 because the values compare as numbers.
    // Case 7 repeats case 5's inline image and becomes 5. Case 6 stays distinct from 5 although
    // both end with Red, so equality is judged on the fields as read, not on the restored image.
    // Cases 11 and 12 are connected to SOURCE and never merge, not even with each other.
    const Case cases[] = {
        {"", 0},
        {"wrapS CLAMP", 1},
        {"blendColor 0 0 0", 0},   // the default value written out
        {"blendColor -0 0 0", 0},  // -0 equals 0
        {"wrapS CLAMP", 1},
        {"image 1 1 3 0xff0000", 5},
        {"image 1 1 3 0x00ff00", 6},
        {"image 1 1 3 0xff0000", 5},
        {"blendColor 0.5 0 0", 8},
        {"wrapS CLAMP wrapT CLAMP", 9},
        {"blendColor 0.5 0 0", 8},
        {"wrapT = USE SOURCE.wrapT", 11},  // connected: stays itself
        {"wrapT = USE SOURCE.wrapT", 12},
        {"", 0},
    };
    // SOURCE has no image name, so it is never restored or merged. It exists only as the other end
    // of the field connections in cases 11 and 12.
    std::string body = "Separator {\n  DEF SOURCE Texture2 { wrapT CLAMP }\n";
    for (const Case& c : cases)
        body += std::string("  DEF VEIMAGE_000000 Texture2 { filename \"\" ") + c.Fields + " }\n";
    body += "}";
    auto list = ListOf({ImageChunk("VEIMAGE_000000", Red), Scene(body)});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    const std::vector<SoTexture2*> nodes = TextureNodes(scene.Node);
    const size_t count = sizeof cases / sizeof cases[0];
    // SOURCE is the first texture node in depth-first order, which is why the index of case i is i
    // + 1.
    ASSERT_EQ(nodes.size(), count + 1);  // SOURCE first
    for (size_t i = 0; i < count; ++i) {
        SoTexture2* node = nodes[i + 1];
        EXPECT_EQ(node, nodes[cases[i].SharedWith + 1])
            << "texture node " << i << " {" << cases[i].Fields << "} should be node " << cases[i].SharedWith;
        // Every node gets the chunk's image, including the nodes that carried an inline image of
        // their own.
        EXPECT_EQ(ImageOf(node), Red) << "texture node " << i;
    }
}

// WING appears twice in the scene, so its texture node is reached by two paths. Replacing it once
// inside WING serves both paths.
TEST(UnpackScene, SharingReachesIntoInstancedGroups)
{
    // The group holding the second texture node is used twice; the node is
    // still replaced by the first, once for both paths.
    auto list = ListOf({ImageChunk("VEIMAGE_000000", Red),
                        Scene("Separator {\n"
                              "  DEF VEIMAGE_000000 Texture2 { filename \"\" }\n"
                              "  DEF WING Separator { DEF VEIMAGE_000000 Texture2 { filename \"\" } Cube {} }\n"
                              "  Translation { translation 5 0 0 }\n"
                              "  USE WING\n"
                              "}")});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    const std::vector<SoTexture2*> nodes = TextureNodes(scene.Node);
    // Three paths lead to texture nodes, and all of them end at the first node.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1], nodes[0]);
    EXPECT_EQ(nodes[2], nodes[0]);
    EXPECT_EQ(TextureImages(scene.Node), std::vector<Image>(3, Red));
}

// Each level doubles the number of paths: L20 reaches the L0 texture node by 2^20 = 1,048,576
// paths. A restore that walks every path would cost that many visits, while one that visits each
// group once costs about 21.
TEST(UnpackScene, GroupsInstancedWithinGroupsCostTheirSizeNotTheirPaths)
{
    // Level i holds level i - 1 twice: 2^20 paths lead to the one texture
    // node, which still gets its image and stays at its one place. (Four
    // levels more and a traversal of the scene would pass the reader's
    // bound on node visits: the text would not be read at all.)
    std::string body = "Separator {\n  DEF L0 Group { DEF VEIMAGE_000000 Texture2 { filename \"\" } Cube {} }\n";
    // Each level Li instances L(i-1) twice, from L1 to L20.
    for (int i = 1; i <= 20; ++i)
        body += "  DEF L" + std::to_string(i) + " Group { USE L" + std::to_string(i - 1) + " USE L" +
                std::to_string(i - 1) + " }\n";
    body += "}";
    auto list = ListOf({ImageChunk("VEIMAGE_000000", Red), Scene(body)});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    // The first child of the root is L0, the only group that holds the texture node directly.
    auto* level0 = static_cast<SoGroup*>(static_cast<SoGroup*>(scene.Node)->getChild(0));
    ASSERT_EQ(level0->getNumChildren(), 2);
    // Only the first place of the node is checked: the texture is still the first child of L0 and
    // carries Red.
    ASSERT_TRUE(level0->getChild(0)->isOfType(SoTexture2::getClassTypeId()));
    EXPECT_EQ(ImageOf(static_cast<SoTexture2*>(level0->getChild(0))), Red);
}

// A ShapeKit's texture part has the same name as a plain texture node beside it.
TEST(UnpackScene, TextureNodesInsideNodeKitPartsAreNotSearched)
{
    // Node kits keep their parts to themselves: a texture node in a kit's
    // part is not restored, and the equal node outside is. (The viewer's
    // window binding initialises the kits; here it is done by hand.)
    SoNodeKit::init();
    auto list = ListOf({ImageChunk("VEIMAGE_000000", Red),
                        Scene("Separator {\n"
                              "  DEF VEIMAGE_000000 Texture2 { filename \"\" }\n"
                              "  ShapeKit { appearance AppearanceKit {\n"
                              "    texture2 DEF VEIMAGE_000000 Texture2 { filename \"\" } } }\n"
                              "}")});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    auto* root = static_cast<SoGroup*>(scene.Node);
    ASSERT_EQ(root->getNumChildren(), 2);
    EXPECT_EQ(ImageOf(static_cast<SoTexture2*>(root->getChild(0))), Red);
    ASSERT_TRUE(root->getChild(1)->isOfType(SoBaseKit::getClassTypeId()));
    // FALSE asks only for an existing part, so nothing is created when the part is missing and the
    // assertion that follows holds.
    SoNode* part = static_cast<SoBaseKit*>(root->getChild(1))->getPart("appearance.texture2", FALSE);
    ASSERT_TRUE(part && part->isOfType(SoTexture2::getClassTypeId()));
    EXPECT_NE(part, root->getChild(0));
    // The kit's part keeps the empty image it was read with, and it is not merged with the outside
    // node.
    EXPECT_EQ(ImageOf(static_cast<SoTexture2*>(part)), Empty);
}

// Only texture nodes are restored. A chunk whose name belongs to another kind of node, or to no
// node at all, is ignored. A texture node that names no chunk keeps no image.
TEST(UnpackScene, RestoresByNameOnlyIntoTextureNodes)
{
    // Chunk 0 serves two nodes, chunk 1 one node below a switch that shows
    // nothing; chunk 2 is named by a separator only; chunk 3 by no node; one
    // texture node names no chunk.
    auto list = ListOf({ImageChunk("VEIMAGE_000000", Red), ImageChunk("VEIMAGE_000001", Blue),
                        ImageChunk("VEIMAGE_000002", Red), ImageChunk("VEIMAGE_000003", Blue),
                        Scene("Separator {\n"
                              "  DEF VEIMAGE_000000 Texture2 { filename \"\" }\n"
                              "  Switch { whichChild -1\n"
                              "    DEF VEIMAGE_000001 Texture2 { filename \"\" wrapT CLAMP }\n"
                              "  }\n"
                              "  DEF VEIMAGE_000002 Separator { Cube {} Sphere {} }\n"
                              "  DEF VEIMAGE_000009 Texture2 { filename \"\" }\n"
                              "  DEF VEIMAGE_000000 Texture2 { filename \"\" }\n"
                              "}")});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    // In depth-first order: the first node, the hidden switch child (hidden children are still
    // reached), the node named 000009 and the last node, which shares chunk 0.
    EXPECT_EQ(TextureImages(scene.Node), (std::vector<Image>{Red, Blue, Empty, Red}));
    auto* root = static_cast<SoGroup*>(scene.Node);
    // The root still has five children: texture, switch, separator, texture, texture.
    ASSERT_EQ(root->getNumChildren(), 5);
    SoNode* separator = root->getChild(2);
    ASSERT_TRUE(separator->isOfType(SoSeparator::getClassTypeId()));
    // The separator keeps its name and its two children, so chunk 2 did not alter a node that is
    // not a texture.
    EXPECT_STREQ(separator->getName().getString(), "VEIMAGE_000002");
    EXPECT_EQ(static_cast<SoGroup*>(separator)->getNumChildren(), 2);
    // whichChild stays at -1, so restoring the hidden texture does not change which child the
    // switch shows.
    EXPECT_EQ(static_cast<SoSwitch*>(root->getChild(1))->whichChild.getValue(), -1);
}

// Chunk order in the list decides the winner, even when the later chunk comes after the scene
// text. A later chunk that cannot be applied falls back to the earlier one.
TEST(UnpackScene, TheLaterChunkOfTwoWithOneNameWinsUnlessItCannotBeApplied)
{
    const std::string body = "Separator { DEF VEIMAGE_000000 Texture2 { filename \"\" } }";
    {
        auto list = ListOf({ImageChunk("VEIMAGE_000000", Red), Scene(body), ImageChunk("VEIMAGE_000000", Blue)});
        NodeRef scene(UnpackScene(list.get()));
        ASSERT_TRUE(scene.Node);
        EXPECT_EQ(TextureImages(scene.Node), std::vector<Image>{Blue});
    }
    {
        // This chunk claims 64 x 64 x 3 = 12,288 bytes but holds only the 9 bytes of the text, so
        // the earlier Red is used.
        auto list = ListOf({ImageChunk("VEIMAGE_000000", Red), Scene(body),
                            RawImageChunk("VEIMAGE_000000", 64, 64, 3, "too short")});
        NodeRef scene(UnpackScene(list.get()));
        ASSERT_TRUE(scene.Node);
        EXPECT_EQ(TextureImages(scene.Node), std::vector<Image>{Red});
    }
    {
        // 2 x 2 x 3 = 12 bytes are claimed and 13 are given. The extra byte is enough to reject
        // the chunk.
        auto list = ListOf({ImageChunk("VEIMAGE_000000", Red), Scene(body),
                            RawImageChunk("VEIMAGE_000000", 2, 2, 3, std::string(13, 'x'))});
        NodeRef scene(UnpackScene(list.get()));
        ASSERT_TRUE(scene.Node);
        EXPECT_EQ(TextureImages(scene.Node), std::vector<Image>{Red}) << "a later chunk one byte too long";
    }
}

// Many names each collect several chunks, and every name must get the image of its last good
// chunk.
TEST(UnpackScene, ManyNamesEachGetTheirLastChunkThatCanBeApplied)
{
    // Names inflated side by side, each with its own sequence of chunks:
    // "good" chunks hold a whole image of their own, "bad" ones a stream
    // that is too short, too long or no stream. The expected image is the
    // last good chunk's, or none.
    struct Case {
        std::vector<const char*> Chunks;
        // The position in Chunks of the chunk whose image is expected. When it is -1 the node
        // keeps no image.
        int Expected;  // index of the chunk whose image the node gets, -1: none
    };
    const Case cases[] = {
        {{"good"}, 0},
        {{"good", "good"}, 1},
        {{"good", "short"}, 0},
        {{"good", "long"}, 0},
        {{"good", "garbage", "long"}, 0},
        {{"good", "good", "short"}, 1},
        {{"short"}, -1},
        {{"long", "garbage"}, -1},
        {{"short", "good"}, 1},
    };
    std::vector<TVEChunk*> chunks;
    std::vector<Image> expected;
    std::string body = "Separator {\n";
    int seed = 10;
    // Four rounds of nine cases give 36 names with 60 chunks in one list.
    const int rounds = 4;  // every case several times, so that many names are in flight
    for (int round = 0; round < rounds; ++round)
        for (const Case& c : cases) {
            // The suffix counts the chunks made so far. Every case adds at least one chunk, so
            // each case gets a name of its own.
            const std::string name = "VEIMAGE_" + std::to_string(100 + chunks.size());
            Image wanted = Empty;
            for (size_t i = 0; i < c.Chunks.size(); ++i) {
                const std::string kind = c.Chunks[i];
                // The seed changes the shape as well: seed 10 gives 8 x 6 x 3 = 144 bytes and seed
                // 11 gives 9 x 6 x 4 = 216. No two chunks have the same pixels.
                const Image image = PatternImage(8 + seed % 5, 6, 1 + seed % 4, seed);
                ++seed;
                const int w = image.Width, h = image.Height, n = image.Components;
                // A good chunk is compressed whole. A short chunk drops the first pixel byte, and
                // a long chunk adds one byte. Any other kind stores text that is no zlib stream,
                // uncompressed.
                if (kind == "good")
                    chunks.push_back(ImageChunk(name, image));
                else if (kind == "short")
                    chunks.push_back(RawImageChunk(name, w, h, n, image.Pixels.substr(1)));
                else if (kind == "long")
                    chunks.push_back(RawImageChunk(name, w, h, n, image.Pixels + "x"));
                else
                    chunks.push_back(RawImageChunk(name, w, h, n, "no zlib stream", false));
                // Expected points at the last good chunk of the case, so this match happens at
                // most once and `wanted` holds that chunk's image.
                if (int(i) == c.Expected)
                    wanted = image;
            }
            // Texture nodes are written in the same order as the cases, so expected[i] belongs to
            // texture node i.
            expected.push_back(wanted);
            body += "  DEF " + name + " Texture2 { filename \"\" }\n";
        }
    body += "}";
    // The scene text comes after all the image chunks.
    chunks.push_back(Scene(body));
    auto list = ListOf(chunks);
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    const std::vector<Image> images = TextureImages(scene.Node);
    ASSERT_EQ(images.size(), expected.size());
    for (size_t i = 0; i < images.size(); ++i)
        EXPECT_EQ(images[i], expected[i]) << "texture node " << i << " (case " << i % (sizeof cases / sizeof cases[0])
                                          << ")";
}

// 24 images of 64 x 64 x 3 = 12,288 bytes each are unpacked alongside a scene text that cannot be
// read.
TEST(UnpackScene, ImagesInFlightWhenTheSceneTextDoesNotReadAreDroppedAndTheListStaysUsable)
{
    // Many images inflating while the scene text fails to read: null. The
    // same list with a readable scene text added afterwards gives every image.
    std::vector<TVEChunk*> chunks;
    std::vector<Image> images;
    std::string body = "Separator {\n";
    for (int i = 0; i < 24; ++i) {
        const std::string name = "VEIMAGE_" + std::to_string(i);
        // Names here are not zero-padded (VEIMAGE_0 to VEIMAGE_23). Matching goes by the whole
        // name.
        images.push_back(PatternImage(64, 64, 3, i));
        chunks.push_back(ImageChunk(name, images.back()));
        body += "  DEF " + name + " Texture2 { filename \"\" }\n";
    }
    body += "}";
    // The width field of the cube has no value, so reading fails and no scene is returned.
    chunks.push_back(SceneTextChunk("#Inventor V2.1 ascii\n\nSeparator { Cube { width } "));
    auto list = ListOf(chunks);
    EXPECT_EQ(UnpackScene(list.get()), nullptr);
    // The messages are taken here so that they do not reach later checks.
    EXPECT_FALSE(TakeCoinMessages().empty()) << "Coin reports the syntax error";

    // The failed call must leave the list as it was: the same image chunks are unpacked again with
    // the scene that is now last.
    list->AddChunk(Scene(body));
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    EXPECT_EQ(TextureImages(scene.Node), images);
}

// Each name has a small good chunk followed by a chunk that claims 16384 x 16384 x 1 = 268,435,456
// bytes over 300,000 bytes of raw text.
TEST(UnpackScene, NamesThatClaimMorePixelsThanAreInflatedAheadStillGetTheirImage)
{
    // Each name's last chunk claims 16384 x 16384 x 1 bytes (256 MB, more
    // than is inflated before the scene is known) over a payload that could
    // hold them but is no zlib stream; the earlier chunk holds a small image.
    // Borne names get the small image whether or not the scene was read
    // before their turn; the unborne one is left alone.
    const std::string garbage(300000, 'g');
    std::vector<TVEChunk*> chunks;
    std::vector<Image> expected;
    std::string body = "Separator {\n";
    for (int i = 0; i < 3; ++i) {
        const std::string name = "VEIMAGE_" + std::to_string(i);
        expected.push_back(PatternImage(5, 7, 3, 40 + i));
        chunks.push_back(ImageChunk(name, expected.back()));
        // The payload is stored uncompressed and is not a zlib stream, so this later chunk can
        // never be applied and the earlier small image must win.
        chunks.push_back(RawImageChunk(name, 16384, 16384, 1, garbage, false));
        // Name 1 is given chunks but no texture node. Its small image is removed from expected
        // below.
        if (i != 1)
            body += "  DEF " + name + " Texture2 { filename \"\" }\n";
    }
    body += "}";
    expected.erase(expected.begin() + 1);
    chunks.push_back(Scene(body));
    auto list = ListOf(chunks);
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    EXPECT_EQ(TextureImages(scene.Node), expected);
}

// Image chunks that must not be applied: the node keeps an empty image and
// nothing past the inflated bytes is read.
struct BadImage {
    // The label that operator<< prints for this case when a parameterised test fails.
    const char* What;
    int Width, Height, Components;
    std::string Payload;
    bool Compress;
};

// Lets gtest print the case by its label instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const BadImage& c)
{
    return out << c.What;
}

class UnappliedImage : public ::testing::TestWithParam<BadImage> {};

// Two nodes share the bad chunk's name. Each must end up with no image, and the scene must still
// be returned.
TEST_P(UnappliedImage, LeavesTheNodeWithoutImage)
{
    const BadImage& c = GetParam();
    auto list = ListOf({RawImageChunk("VEIMAGE_000000", c.Width, c.Height, c.Components, c.Payload, c.Compress),
                        Scene("Separator {\n"
                              "  DEF VEIMAGE_000000 Texture2 { filename \"\" }\n"
                              "  DEF VEIMAGE_000000 Texture2 { filename \"\" }\n"
                              "}")});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node) << "the scene still comes back";
    // The two nodes are equal, so they may be one shared node; they are still two paths, and each
    // reports an empty image.
    EXPECT_EQ(TextureImages(scene.Node), std::vector<Image>(2, Empty));
}

// Each case claims width x height x components bytes. For 4 x 3 x 3 that is 36, so 35, 37, 72 and
// 0 bytes are all wrong sizes. Zero or negative sizes, 0 or 5 components, a width over 65535, and
// a height of 65537 (which is 1 in 16 bits) are rejected whatever the payload is.
const BadImage BadImages[] = {
    {"pixels one byte short", 4, 3, 3, std::string(35, 'x'), true},
    {"pixels one byte too many", 4, 3, 3, std::string(37, 'x'), true},
    {"pixels for twice the image", 4, 3, 3, std::string(72, 'x'), true},
    {"no pixels at all", 4, 3, 3, "", true},
    {"payload that is no zlib stream", 2, 2, 1, "not a zlib stream", false},
    {"empty payload", 64, 64, 3, std::string(), false},
    {"width 0", 0, 3, 3, std::string(12, 'x'), true},
    {"negative height", 4, -3, 3, std::string(36, 'x'), true},
    {"0 components", 4, 3, 0, std::string(36, 'x'), true},
    {"5 components", 2, 2, 5, std::string(20, 'x'), true},
    {"width beyond 16 bits", 40000, 1, 1, std::string(40000, 'x'), true},
    {"height wrapping to 16-bit 1", 1, 65537, 1, std::string(8, 'x'), true},
};

// Runs LeavesTheNodeWithoutImage once for each entry of BadImages.
INSTANTIATE_TEST_SUITE_P(Malformed, UnappliedImage, ::testing::ValuesIn(BadImages));

TEST(UnpackScene, ZlibStreamCutShortIsNotApplied)
{
    // A whole image compressed, then cut in the middle of its stream.
    const Image big = PatternImage(64, 64, 3, 5);
    TVEChunkImageRawRgba* chunk = ImageChunk("VEIMAGE_000000", big);
    // Halving Size makes the chunk cover only the first half of its compressed bytes, so the
    // stream ends before the 12,288 pixel bytes are complete.
    chunk->Size /= 2;
    auto list = ListOf({chunk, Scene("Separator { DEF VEIMAGE_000000 Texture2 { filename \"\" } }")});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    EXPECT_EQ(TextureImages(scene.Node), std::vector<Image>{Empty});
}

TEST(UnpackScene, ChunkWithoutPayloadIsNotApplied)
{
    auto* chunk = new TVEChunkImageRawRgba;
    chunk->SetName("VEIMAGE_000000");
    chunk->Width = 2;
    chunk->Height = 2;
    chunk->Components = 3;
    // The claimed size matches 2 x 2 x 3 = 12, but there are no bytes to read.
    chunk->Size = 12;  // no Data
    auto list = ListOf({chunk, Scene("Separator { DEF VEIMAGE_000000 Texture2 { filename \"\" } }")});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    EXPECT_EQ(TextureImages(scene.Node), std::vector<Image>{Empty});
}

// The chunk claims 9 x 9 x 3 = 243 bytes and holds the 5 bytes of "short", so it is not applied.
TEST(UnpackScene, NodesWithDifferentInlineImagesAreNotMergedWhenNoChunkApplies)
{
    auto list = ListOf({RawImageChunk("VEIMAGE_000000", 9, 9, 3, "short"),
                        Scene("Separator {\n"
                              "  DEF VEIMAGE_000000 Texture2 { image 1 1 3 0xff0000 }\n"
                              "  DEF VEIMAGE_000000 Texture2 { image 1 1 3 0x00ff00 }\n"
                              "}")});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    // The two nodes differ only in their inline images and stay distinct, each keeping its own.
    const std::vector<Image> images = TextureImages(scene.Node);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].Pixels, std::string("\xff\x00\x00", 3));
    EXPECT_EQ(images[1].Pixels, std::string("\x00\xff\x00", 3));
}

TEST(UnpackScene, ListsWithoutReadableSceneTextGiveNull)
{
    // A null list, an empty list and a list of images only all give null. The same holds when
    // every scene text fails to read or when the scene chunk has no payload.
    EXPECT_EQ(UnpackScene(nullptr), nullptr);
    auto empty = ListOf({});
    EXPECT_EQ(UnpackScene(empty.get()), nullptr);
    auto imagesOnly = ListOf({ImageChunk("VEIMAGE_000000", Red)});
    EXPECT_EQ(UnpackScene(imagesOnly.get()), nullptr);
    // One text has broken syntax and the other lacks the Inventor header, so neither gives a
    // scene.
    auto unreadable = ListOf({Scene("Separator { this is not { Inventor"), SceneTextChunk("no header")});
    EXPECT_EQ(UnpackScene(unreadable.get()), nullptr);
    EXPECT_FALSE(TakeCoinMessages().empty()) << "Coin reports the syntax error";
    auto noPayload = ListOf({new TVEChunkVrmlShape});
    EXPECT_EQ(UnpackScene(noPayload.get()), nullptr);
    // Clears any messages from the cases above so that later tests start with none.
    TakeCoinMessages();
}

TEST(UnpackScene, TheLastReadableSceneTextGivesTheScene)
{
    // The last text is broken and the second is readable, so the result is the two spheres, not
    // the cube.
    auto list = ListOf({Scene("Separator { Cube {} }"), Scene("Separator { Sphere {} Sphere {} }"),
                        Scene("Separator { broken")});
    NodeRef scene(UnpackScene(list.get()));
    // Clears the syntax error of the broken text whether or not an assertion below fails.
    TakeCoinMessages();
    ASSERT_TRUE(scene.Node);
    auto* root = static_cast<SoGroup*>(scene.Node);
    ASSERT_EQ(root->getNumChildren(), 2);
    EXPECT_TRUE(root->getChild(0)->isOfType(SoSphere::getClassTypeId()));
}

TEST(UnpackScene, ReturnsReferenceCountZeroAndLeavesDelayedFetchingOn)
{
    // Turning delayed fetching off first means the check after UnpackScene can only pass if
    // UnpackScene turned it back on.
    SoVRMLImageTexture::setDelayFetchURL(FALSE);
    ASSERT_TRUE(VrmlImageTextureLoadsWhileRead());
    auto list = ListOf({ImageChunk("VEIMAGE_000000", Red),
                        Scene("Separator { DEF VEIMAGE_000000 Texture2 { filename \"\" } }")});
    SoNode* scene = UnpackScene(list.get());
    ASSERT_TRUE(scene);
    // The caller owns the first reference: adding the scene to a group raises the count to 1, and
    // unref of the group frees both.
    EXPECT_EQ(scene->getRefCount(), 0);
    EXPECT_FALSE(VrmlImageTextureLoadsWhileRead()) << "delayed fetching is on";
    SoGroup* group = new SoGroup;
    group->ref();
    group->addChild(scene);
    EXPECT_EQ(scene->getRefCount(), 1);
    group->unref();
}

// The whole scene is one texture node. It is restored even though it has no parent to be replaced
// in.
TEST(UnpackScene, TextureNodeAtTheTopGetsItsImage)
{
    auto list = ListOf({ImageChunk("VEIMAGE_000000", Blue),
                        Scene("DEF VEIMAGE_000000 Texture2 { filename \"\" }")});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    ASSERT_TRUE(scene.Node->isOfType(SoTexture2::getClassTypeId()));
    EXPECT_EQ(ImageOf(static_cast<SoTexture2*>(scene.Node)), Blue);
}

// Both lists use the same name with different images. Each call gets its own image, so nothing
// carries over from one unpacking to the next.
TEST(UnpackScene, ListsUnpackedSeparatelyMayReuseImageNames)
{
    auto first = ListOf({ImageChunk("VEIMAGE_000000", Red),
                         Scene("Separator { DEF VEIMAGE_000000 Texture2 { filename \"\" } }")});
    auto second = ListOf({ImageChunk("VEIMAGE_000000", Blue),
                          Scene("Separator { DEF VEIMAGE_000000 Texture2 { filename \"\" } }")});
    NodeRef a(UnpackScene(first.get()));
    NodeRef b(UnpackScene(second.get()));
    EXPECT_EQ(TextureImages(a.Node), std::vector<Image>{Red});
    EXPECT_EQ(TextureImages(b.Node), std::vector<Image>{Blue});
}

}  // namespace
