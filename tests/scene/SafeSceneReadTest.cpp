// Unpacking untrusted scene text: no file access (traced by the preloaded
// file access trace), no crash or hang (each hostile case runs in a child
// process under an alarm), memory within generous bounds (the child's peak
// resident size), and the scene or null as expected.
#include "SceneTestSupport.h"

#include "container/Tzlib.h"
#include "scene/SafeSceneRead.h"
#include "scene/SceneUnpacking.h"

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/SoInteraction.h>
#include <Inventor/nodes/SoFile.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSubNode.h>
#include <Inventor/nodes/SoTexture2.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace scenetest;

namespace {

// ---------------------------------------------------------------------------
// The file access trace, found in the preloaded library.

struct FileAccessTrace {
    // Each pointer is null when the preloaded library does not export its symbol. Begin starts
    // recording, End stops recording and returns how many accesses it saw, and Path(i) gives the
    // i-th recorded path or null.
    void (*Begin)() = nullptr;
    int (*End)() = nullptr;
    const char* (*Path)(int) = nullptr;
};

const FileAccessTrace& Trace()
{
    // The symbols are looked up once, on the first call, through RTLD_DEFAULT. They are taken from
    // whatever is already loaded in the process, that is the library given by LD_PRELOAD, and no
    // library is opened by name.
    static const FileAccessTrace trace = [] {
        FileAccessTrace t;
        t.Begin = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "FileAccessTraceBegin"));
        t.End = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "FileAccessTraceEnd"));
        t.Path = reinterpret_cast<const char* (*)(int)>(dlsym(RTLD_DEFAULT, "FileAccessTracePath"));
        return t;
    }();
    return trace;
}

bool TraceLoaded()
{
    // Traced calls all three pointers without checking them, so every test that traces asserts
    // this first.
    return Trace().Begin && Trace().End && Trace().Path;
}

// The file accesses `work` makes, as "count: first paths".
struct Accesses {
    int Count = 0;
    std::string Paths;
};

// Begin and End bracket only `work`, so whatever the caller does while building its input is not
// counted. Paths stops at the first null path and can therefore list fewer paths than Count.
Accesses Traced(const std::function<void()>& work)
{
    Trace().Begin();
    work();
    Accesses result;
    result.Count = Trace().End();
    for (int i = 0; i < result.Count && Trace().Path(i); ++i)
        result.Paths += std::string(" ") + Trace().Path(i);
    return result;
}

// The actions that make a node use what it names: bounding box (fonts,
// images), callback (textures, shapes) and search.
void Exercise(SoNode* scene)
{
    SoGetBoundingBoxAction box(SbViewportRegion(640, 480));
    box.apply(scene);
    SoCallbackAction callback;
    callback.apply(scene);
    // With setSearchingAll the search also enters children that ordinary traversal skips, such as
    // switch children that are turned off. Every node in the scene is therefore visited.
    SoSearchAction search;
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.setType(SoNode::getClassTypeId());
    search.apply(scene);
}

// A packed list holding `body` as scene text after the Inventor header.
std::unique_ptr<TVEChunkList> PackedScene(const std::string& body)
{
    // Compare PackedBytes below, which puts its bytes into the chunk with no header added.
    return ListOf({SceneTextChunk(InventorText(body))});
}

// The string fields of a node of `type`, by name.
std::vector<std::string> StringFieldNames(SoType type)
{
    std::vector<std::string> names;
    // A null instance yields an empty list. A node's reference count starts at zero, so the ref
    // keeps the node alive during the field look-up, and the unref at the end frees it.
    auto* node = static_cast<SoNode*>(type.createInstance());
    if (!node)
        return names;
    node->ref();
    SoFieldList fields;
    const int count = node->getFields(fields);
    for (int i = 0; i < count; ++i) {
        const SoType fieldType = fields[i]->getTypeId();
        // Both single and multiple string fields count. Texture3's filenames and VRML url fields
        // are therefore included alongside Texture2's filename.
        if (fieldType.isDerivedFrom(SoSFString::getClassTypeId()) ||
            fieldType.isDerivedFrom(SoMFString::getClassTypeId())) {
            SbName name;
            node->getFieldName(fields[i], name);
            names.push_back(name.getString());
        }
    }
    node->unref();
    return names;
}

}  // namespace

TEST(SafeSceneRead, TheTraceSeesTheFilesAnOrdinaryReadLoads)
{
    // Without the trace, every zero access count below would hold trivially, so each test that
    // relies on it stops here.
    ASSERT_TRUE(TraceLoaded()) << "run with the file access trace preloaded (LD_PRELOAD)";
    // The packer's reading of a scene file loads its textures from disk: the
    // trace must see that, or its silence below proves nothing.
    SoNode* scene = nullptr;
    const Accesses accesses = Traced([&] { scene = ReadSceneFile(Fixture("shared_file.iv")); });
    // shared_file.iv names rgb.png.
    ASSERT_TRUE(scene);
    scene->unref();
    EXPECT_GT(accesses.Count, 0);
    // Finding this path shows that the trace records the texture the scene names, not only the
    // scene file that the reader opens itself.
    EXPECT_NE(accesses.Paths.find("rgb.png"), std::string::npos) << accesses.Paths;
}

TEST(SafeSceneRead, NoNodeTypeThatNamesAFileOrUrlMakesUnpackingTouchIt)
{
    ASSERT_TRUE(TraceLoaded()) << "run with the file access trace preloaded (LD_PRELOAD)";
    // Initialising the interaction classes registers their node types before getAllDerivedFrom
    // lists them below. A type registered later would not be checked by this loop.
    SoInteraction::init();  // node kits, draggers and manipulators, as the viewer has them
    TakeCoinMessages();
    // Every node type Coin can create, with each of its string fields naming
    // an existing file (an image for most, a scene for File), is unpacked,
    // traversed by the actions that use what a node names, and its names set
    // again afterwards: nothing may touch the disk.
    const std::string image = Fixture("brick.png");
    const std::string scene = Fixture("no_textures.iv");
    SoTypeList types;
    // The list includes SoNode itself and abstract types; the canCreateInstance check drops the
    // ones that cannot be made.
    SoType::getAllDerivedFrom(SoNode::getClassTypeId(), types);
    int checked = 0;
    std::vector<std::string> unread;
    for (int i = 0; i < types.getLength(); ++i) {
        const SoType type = types[i];
        if (!type.canCreateInstance())
            continue;
        const std::vector<std::string> fields = StringFieldNames(type);
        if (fields.empty())
            continue;
        const std::string typeName = type.getName().getString();
        // For example, Texture2 gives `Texture2 { filename "…/brick.png" }`, and a type with two
        // string fields names the same path in both of them.
        const std::string path = type.isDerivedFrom(SoFile::getClassTypeId()) ? scene : image;
        std::string body = typeName + " {";
        for (const std::string& field : fields)
            body += " " + field + " \"" + path + "\"";
        body += " }";
        auto list = PackedScene("Separator { " + body + " }");

        SoNode* root = nullptr;
        // Unpacking, traversal and the second setting of fields all happen inside the trace. A
        // load that waits until a field changes or until an action needs the data is therefore
        // still counted.
        const Accesses accesses = Traced([&] {
            root = UnpackScene(list.get());
            if (!root)
                return;
            root->ref();
            Exercise(root);
            // Set every string field again, as an application might.
            SoSearchAction search;
            search.setType(type);
            search.setInterest(SoSearchAction::FIRST);
            search.apply(root);
            if (SoPath* found = search.getPath()) {
                SoNode* node = found->getTail();
                for (const std::string& field : fields)
                    if (SoField* f = node->getField(field.c_str()))
                        f->set(("\"" + path + "\"").c_str());
                Exercise(root);
            }
        });
        // A type that read to null still gets this check, because its attempt at unpacking was
        // traced too.
        EXPECT_EQ(accesses.Count, 0) << typeName << " touched:" << accesses.Paths;
        if (root) {
            ++checked;
            root->unref();
        } else {
            unread.push_back(typeName);
        }
    }
    TakeCoinMessages();
    // Null results are allowed type by type, but at least 40 types must read. The loop below then
    // requires each named loader to be among those that read, so refusing all of them cannot pass.
    EXPECT_GE(checked, 40) << "most node types with string fields read as scenes";
    // Types read as scenes, whatever their names: the loaders included.
    for (const char* loader : {"Texture2", "File", "Image", "Texture3", "TextureCubeMap", "BumpMap",
                               "VRMLInline", "VRMLImageTexture", "VRMLAudioClip", "VRMLBackground",
                               "VertexShader", "WWWInline"})
        EXPECT_EQ(std::find(unread.begin(), unread.end(), loader), unread.end())
            << loader << " did not read as a scene";
}

// A texture node type of an application, derived from Texture2, for which
// the safe reading has no stand-in.
class TDerivedTexture : public SoTexture2 {
    // The class is registered under its own name, so scene text must say TDerivedTexture for Coin
    // to create this type rather than a plain Texture2.
    SO_NODE_HEADER(TDerivedTexture);

public:
    // This must run before the text is unpacked, or the reader does not know the name.
    static void initClass() { SO_NODE_INIT_CLASS(TDerivedTexture, SoTexture2, "Texture2"); }
    TDerivedTexture() { SO_NODE_CONSTRUCTOR(TDerivedTexture); }

protected:
    // Because the destructor is protected, instances can only be freed through unref.
    ~TDerivedTexture() override = default;
};

SO_NODE_SOURCE(TDerivedTexture);

TEST(SafeSceneRead, ANodeTypeDerivedFromALoaderWithoutAStandInMakesTheTextUnreadable)
{
    ASSERT_TRUE(TraceLoaded()) << "run with the file access trace preloaded (LD_PRELOAD)";
    // The type is registered in the test that uses it. When the earlier test runs first, this type
    // is therefore not in the list of types it walks.
    TDerivedTexture::initClass();
    TakeCoinMessages();
    auto derived = PackedScene("Separator { TDerivedTexture { filename \"" + Fixture("brick.png") + "\" } Cube {} }");
    SoNode* scene = nullptr;
    const Accesses accesses = Traced([&] { scene = UnpackScene(derived.get()); });
    // The refusal comes from the type alone: the file name and the Cube are ordinary, and the same
    // text with Texture2, below, does read.
    EXPECT_EQ(scene, nullptr) << "a type that may load what it names is refused by its type";
    EXPECT_EQ(accesses.Count, 0) << accesses.Paths;
    // The same text with the type Coin knows reads, with a stand-in.
    NodeRef plain(UnpackScene(PackedScene("Separator { Texture2 { filename \"" + Fixture("brick.png") + "\" } Cube {} }").get()));
    EXPECT_TRUE(plain.Node);
    TakeCoinMessages();
}

TEST(SafeSceneRead, AStandInKeepsItsTypeAndFieldsAndTheNamedTextureIsRestored)
{
    // The image chunk's name matches the DEF name of the first texture, whose filename is empty.
    // PatternImage(2, 2, 3, 4) is compared later with the image that texture gets back.
    auto list = ListOf({ImageChunk("VEIMAGE_000000", PatternImage(2, 2, 3, 4)),
                        SceneTextChunk(InventorText("Separator {\n"
                                                    "  DEF VEIMAGE_000000 Texture2 { filename \"\" }\n"
                                                    "  DEF outside Texture2 { filename \"" +
                                                    Fixture("brick.png") + "\" wrapS CLAMP }\n"
                                                    "  File { name \"" + Fixture("no_textures.iv") + "\" }\n"
                                                    "}"))});
    NodeRef scene(UnpackScene(list.get()));
    ASSERT_TRUE(scene.Node);
    auto* root = static_cast<SoGroup*>(scene.Node);
    // The three children are the two textures and the File node, in text order. The getChild
    // indices below rely on that order.
    ASSERT_EQ(root->getNumChildren(), 3);
    const std::vector<Image> images = TextureImages(scene.Node);
    // The first texture gets the packed pattern back through its name. The second keeps an empty
    // image, because its filename is kept but never read.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0], PatternImage(2, 2, 3, 4)) << "the restore by name works on the stand-ins";
    EXPECT_EQ(images[1], Image()) << "a texture file is never loaded";
    auto* outside = static_cast<SoTexture2*>(root->getChild(1));
    EXPECT_EQ(outside->getTypeId(), SoTexture2::getClassTypeId());
    EXPECT_EQ(std::string(outside->filename.getValue().getString()), Fixture("brick.png"));
    EXPECT_EQ(outside->wrapS.getValue(), SoTexture2::CLAMP);
    auto* file = static_cast<SoFile*>(root->getChild(2));
    EXPECT_EQ(file->getTypeId(), SoFile::getClassTypeId());
    // An empty child list shows that the File node's name was kept but the scene it names was not
    // read.
    EXPECT_EQ(file->getChildren()->getLength(), 0) << "a File node reads no children";

    const std::vector<TExternalReference> references = FindExternalReferences(scene.Node);
    // There are two references, the outside texture and then the File node. The first texture,
    // with its empty filename, is not among them.
    ASSERT_EQ(references.size(), 2u);
    EXPECT_EQ(references[0].NodeType, "Texture2");
    EXPECT_EQ(references[0].NodeName, "outside");
    EXPECT_EQ(references[0].Field, "filename");
    EXPECT_EQ(references[0].Value, Fixture("brick.png"));
    EXPECT_EQ(references[1].NodeType, "File");
    EXPECT_EQ(references[1].Field, "name");
}

TEST(SafeSceneRead, ReadingFilesOutsideUnpackingStillLoadsWhatTheyName)
{
    // The stand-ins live only while container text is read: the packer's
    // reading of a scene file still loads its textures.
    NodeRef packed(UnpackScene(PackedScene("Texture2 { filename \"" + Fixture("brick.png") + "\" }").get()));
    ASSERT_TRUE(packed.Node);
    SoNode* file = ReadSceneFile(Fixture("shared_file.iv"));
    ASSERT_TRUE(file);
    const std::vector<Image> images = TextureImages(file);
    file->unref();
    ASSERT_FALSE(images.empty());
    // shared_file.iv names rgb.png, so a width above zero means that its image was loaded from
    // disk.
    EXPECT_GT(images[0].Width, 0) << "a scene file read after unpacking no longer loads its textures";
}

// ---------------------------------------------------------------------------
// Hostile scenes, each unpacked in a child process.

namespace {

// Repeats `text` `count` times.
std::string Times(const std::string& text, int count)
{
    std::string out;
    // Reserving the full size once avoids repeated regrowth for counts such as 300000.
    out.reserve(text.size() * size_t(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// `depth` groups, each inside the one before.
std::string Nested(int depth)
{
    // Nested(2) is "Group { Group { Cube {} } }": depth counts the groups, and the Cube is the
    // innermost node.
    return Times("Group { ", depth) + "Cube {}" + Times(" }", depth);
}

// Groups that each hold the one before twice: 2^levels paths through a few
// kilobytes of text.
std::string Doubling(int levels)
{
    // Doubling(2) gives L0 as the cube, L1 as a group using L0 twice and L2 as a group using L1
    // twice. That makes four paths to one cube, while the text grows by only one line per level.
    std::string text = "DEF L0 Cube {}\n";
    for (int i = 1; i <= levels; ++i)
        text += "DEF L" + std::to_string(i) + " Group { USE L" + std::to_string(i - 1) + " USE L" +
                std::to_string(i - 1) + " }\n";
    return "Separator { " + text + " }";
}

// A list whose scene-text chunk holds `bytes` as they are (no header added).
std::unique_ptr<TVEChunkList> PackedBytes(const std::string& bytes)
{
    // This is used where the header must be absent or different, as for VRML text, gzip, binary
    // and fuzzing inputs.
    return ListOf({SceneTextChunk(bytes)});
}

std::string GzipOf(const std::string& text)
{
    // A gzip member: header, raw deflate, CRC and length.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    int size = static_cast<int>(text.size());
    // DeflateBuffer takes `size` by reference, and the code afterwards uses it as the output
    // length. The buffer it returns is freed with delete[].
    uint8_t* zlib = DeflateBuffer(reinterpret_cast<const uint8_t*>(text.data()), size);
    // Skipping two bytes at the front and four at the end leaves the deflate data without the zlib
    // header and Adler-32 checksum, neither of which a gzip member carries.
    out.append(reinterpret_cast<const char*>(zlib) + 2, size_t(size - 6));
    delete[] zlib;
    // This is a bitwise CRC-32 over the uncompressed text, as the gzip trailer requires: it starts
    // from all ones and is inverted at the end. The mask 0u - (crc & 1u) is all ones when the low
    // bit is set and zero otherwise, so the polynomial is XORed in only in that case.
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : text) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    const uint32_t length = static_cast<uint32_t>(text.size());
    // The CRC and then the uncompressed length are appended as four bytes each, low byte first.
    for (uint32_t value : {crc, length})
        for (int k = 0; k < 4; ++k)
            out.push_back(static_cast<char>((value >> (8 * k)) & 0xff));
    return out;
}

// Null means UnpackScene must refuse the text; Scene means it must return a root.
enum class Outcome { Null, Scene };

// List builds the chunk list on demand in the parent, before the fork. The child then reads the
// list from its copy of the parent's memory.
struct HostileCase {
    const char* What;
    std::function<std::unique_ptr<TVEChunkList>()> List;
    Outcome Expected;
};

std::vector<HostileCase> HostileCases()
{
    // The fixture path is computed once and captured by value in the lambdas that name it.
    const std::string image = Fixture("brick.png");
    return {
        {"a texture file name", [=] { return PackedScene("Separator { Texture2 { filename \"" + image + "\" } Cube {} }"); }, Outcome::Scene},
        {"a File node naming an endless device", [] { return PackedScene("Separator { File { name \"/dev/zero\" } }"); }, Outcome::Scene},
        {"a File node naming standard input", [] { return PackedScene("Separator { File { name \"/dev/stdin\" } }"); }, Outcome::Scene},
        {"a VRML Inline naming a device", [] { return PackedScene("Separator { VRMLInline { url \"/dev/zero\" } }"); }, Outcome::Scene},
        {"an Image, a 3D and a cube-map texture naming files", [=] { return PackedScene("Separator { Image { filename \"" + image + "\" } Texture3 { filenames \"" + image + "\" } TextureCubeMap { filenames \"" + image + "\" } }"); }, Outcome::Scene},
        {"VRML image, movie, audio and background URLs", [=] { return PackedScene("Separator { VRMLImageTexture { url \"" + image + "\" } VRMLMovieTexture { url \"/dev/zero\" } VRMLAudioClip { url \"/dev/zero\" } VRMLBackground { frontUrl \"" + image + "\" } }"); }, Outcome::Scene},
        {"a shader source file", [] { return PackedScene("Separator { ShaderProgram { shaderObject [ VertexShader { sourceProgram \"/dev/zero\" } ] } }"); }, Outcome::Scene},
        {"an inline image whose size overflows", [] { return PackedScene("Separator { Texture2 { image 32767 32767 4 0 } }"); }, Outcome::Null},
        {"an inline image of 1.6 GB declared in a few bytes", [] { return PackedScene("Separator { Texture2 { image 20000 20000 4 0 0 0 } }"); }, Outcome::Null},
        {"a 3D image of 4 GB declared in a few bytes", [] { return PackedScene("Separator { Texture3 { images 1024 1024 1024 4 0 } }"); }, Outcome::Null},
        {"an image field of a node Coin does not know", [] { return PackedScene("Separator { Pixels { fields [ SFImage img ] img 30000 30000 3 0 } }"); }, Outcome::Null},
        {"a field declaration on a node type Coin knows", [] { return PackedScene("Separator { Group { fields [ SFFloat a, SFNode b ] a 1 b Cube {} } }"); }, Outcome::Null},
        {"a node named fields is no declaration", [] { return PackedScene("Separator { DEF fields Cube {} USE fields }"); }, Outcome::Scene},
        {"an inline image the text holds whole", [] { return PackedScene("Separator { Texture2 { image 2 2 3 0xff0000 0x00ff00 0x0000ff 0xffffff } }"); }, Outcome::Scene},
        {"tens of thousands of nested groups", [] { return PackedScene(Nested(50000)); }, Outcome::Null},
        {"nesting just past the bound", [] { return PackedScene(Nested(MaxSceneNesting)); }, Outcome::Null},
        {"nesting within the bound", [] { return PackedScene(Nested(MaxSceneNesting - 2)); }, Outcome::Scene},
        {"braces in strings and comments do not count as nesting", [] { return PackedScene("Separator { Info { string \"" + Times("{", 5000) + "\" }\n# " + Times("{", 5000) + "\n}"); }, Outcome::Scene},
        {"shared groups doubling 60 times", [] { return PackedScene(Doubling(60)); }, Outcome::Null},
        {"shared groups doubling 10 times", [] { return PackedScene(Doubling(10)); }, Outcome::Scene},
        {"megabytes of node kits, kilobytes of nodes for every few bytes", [] { return PackedScene("Separator { " + Times("ShapeKit {} ", 300000) + "}"); }, Outcome::Null},
        {"megabytes of ordinary shapes within the node budget", [] { return PackedScene("Separator {\n" + Times("Separator { Material { diffuseColor 1 0 0 } Transform { translation 1 2 3 } Cube {} }\n", 20000) + "}"); }, Outcome::Scene},
        {"an EXTERNPROTO naming a file", [=] { return PackedBytes("#VRML V2.0 utf8\nEXTERNPROTO X [] \"" + Fixture("no_textures.iv") + "#X\"\nGroup { children [ X {} ] }\n"); }, Outcome::Null},
        {"PROTOs whose bodies instantiate the one before twice, 22 deep", [] {
             // P1 holds two P0, P2 holds two P1 and so on, so fully expanded P22 would contain
             // 2^22 copies of P0. This case still expects a scene.
             std::string text = "#VRML V2.0 utf8\nPROTO P0 [] { Group { } }\n";
             for (int i = 1; i <= 22; ++i)
                 text += "PROTO P" + std::to_string(i) + " [] { Group { children [ P" + std::to_string(i - 1) + " {} P" + std::to_string(i - 1) + " {} ] } }\n";
             return PackedBytes(text + "Group { children [ P22 {} ] }\n");
         }, Outcome::Scene},
        {"megabytes of engines connected to fields", [] { return PackedScene("Separator { " + Times("Cube { width 1 = ElapsedTime {}.timeOut }\n", 200000) + "}"); }, Outcome::Null},
        {"a group that holds itself", [] { return PackedScene("Separator { DEF A Group { Cube {} USE A } }"); }, Outcome::Null},
        {"a group that holds itself, then an error", [] { return PackedScene("Separator { DEF A Group { Cube {} DEF B Group { USE A Unknown } } }"); }, Outcome::Null},
        {"a node used after its definition, beside and below it", [] { return PackedScene("Separator { DEF A Group { Cube {} } Group { USE A Group { USE A } } USE A }"); }, Outcome::Scene},
        {"a node used inside a VRML group after its definition", [] { return PackedBytes("#VRML V2.0 utf8\nDEF A Transform { children [ Shape { geometry Box {} } ] }\nTransform { children [ USE A ] }\n"); }, Outcome::Scene},
        {"a gzip-compressed scene text", [] { return PackedBytes(GzipOf(InventorText("Separator { Cube {} }"))); }, Outcome::Null},
        {"a binary scene text", [] { return PackedBytes("#Inventor V2.1 binary\n" + std::string(64, '\xff')); }, Outcome::Null},
        {"a text without a header", [] { return PackedBytes("Separator { Cube {} }"); }, Outcome::Null},
        {"a text longer than the cap", [] { return PackedScene("Separator { Cube {} }\n#" + std::string(size_t(MaxSceneTextBytes), ' ')); }, Outcome::Null},
        {"a text just within the cap", [] { return PackedScene("Separator { Cube {} }\n#" + std::string(size_t(MaxSceneTextBytes) - 64, ' ')); }, Outcome::Scene},
    };
}

// What a child process reports through its exit status.
constexpr int GotScene = 1;
// The two bits combine: exit code 3 means a scene was read and a file was touched. The parent
// tests each bit on its own.
constexpr int TouchedFiles = 2;
constexpr int SecondsAllowed = 120;        // an alarm far beyond any honest read
constexpr long PeakKilobytesAllowed = 1L << 20;  // 1 GB: naive reads take many

// Status is the raw wait status, decoded with the W macros. PeakKilobytes is the child's
// ru_maxrss, which Linux reports in kilobytes. Paths holds what the child wrote: a space before
// each path and a newline at the end.
struct ChildResult {
    int Status = 0;
    long PeakKilobytes = 0;
    std::string Paths;
};

ChildResult UnpackInChild(TVEChunkList* list)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // No handler for the alarm is installed here, so a read that runs past SecondsAllowed
        // kills the child with SIGALRM, which the tests report as a hang.
        alarm(SecondsAllowed);
        SoNode* scene = nullptr;
        const Accesses accesses = Traced([&] {
            scene = UnpackScene(list);
            if (scene) {
                scene->ref();
                Exercise(scene);
            }
        });
        const std::string paths = accesses.Paths + "\n";
        // The paths are written before exit so the parent can name them. _exit skips destructors
        // and atexit handlers, so nothing else runs in the forked copy.
        if (write(pipeEnds[1], paths.data(), paths.size()) < 0)
            _exit(100);
        // For example, a scene read with no file access exits with 1, and null with an access
        // exits with 2.
        _exit((scene ? GotScene : 0) | (accesses.Count ? TouchedFiles : 0));
    }
    // Closing the parent's write end lets read return end-of-file once the child exits. The pipe
    // is drained before waiting, so a child writing many paths is not blocked by a full pipe while
    // the parent waits.
    close(pipeEnds[1]);
    ChildResult result;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.Paths.append(buffer, size_t(got));
    close(pipeEnds[0]);
    struct rusage usage {};
    // wait4 returns both the exit status and the child's resource usage, which is the source of
    // the peak resident size.
    wait4(child, &result.Status, 0, &usage);
    result.PeakKilobytes = usage.ru_maxrss;
    return result;
}

}  // namespace

// Scene texts that fuzzing found, as found: unpacking each may give a scene
// or null, but must not touch a file, crash, hang or explode.
TEST(SafeSceneRead, ScenesFoundByFuzzingAreUnpackedSafely)
{
    ASSERT_TRUE(TraceLoaded()) << "run with the file access trace preloaded (LD_PRELOAD)";
    SoInteraction::init();
    const std::string folder = Fixture("scene_text_regressions");
    std::vector<std::string> files;
    // Entries starting with a dot are skipped, which drops "." and "..". readdir gives no set
    // order, so the files run in no particular order.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                files.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    ASSERT_FALSE(files.empty()) << "no regression texts in " << folder;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::unique_ptr<TVEChunkList> list = PackedBytes(text);
        // Here only file access, crashes, exiting and memory are checked. The GotScene bit is
        // ignored, so either a scene or null passes.
        const ChildResult child = UnpackInChild(list.get());
        // ASSERT stops the whole test at the first text that dies, so the files after it are not
        // tried.
        ASSERT_FALSE(WIFSIGNALED(child.Status)) << file << ": unpacking died of signal " << WTERMSIG(child.Status);
        ASSERT_TRUE(WIFEXITED(child.Status)) << file;
        EXPECT_EQ(WEXITSTATUS(child.Status) & TouchedFiles, 0) << file << ": unpacking touched" << child.Paths;
        EXPECT_LT(child.PeakKilobytes, PeakKilobytesAllowed) << file << ": peak resident size";
    }
    TakeCoinMessages();
}

TEST(SafeSceneRead, HostileScenesNeitherTouchFilesNorCrashNorHangNorExplode)
{
    ASSERT_TRUE(TraceLoaded()) << "run with the file access trace preloaded (LD_PRELOAD)";
    SoInteraction::init();  // node kits, as the viewer has them
    for (const HostileCase& c : HostileCases()) {
        std::unique_ptr<TVEChunkList> list = c.List();
        const ChildResult child = UnpackInChild(list.get());
        // SIGALRM can only come from the child's alarm, so that signal is reported as a hang; any
        // other signal is a crash.
        ASSERT_FALSE(WIFSIGNALED(child.Status))
            << c.What << ": unpacking died of signal " << WTERMSIG(child.Status)
            << (WTERMSIG(child.Status) == SIGALRM ? " (it hung)" : "");
        ASSERT_TRUE(WIFEXITED(child.Status)) << c.What;
        const int code = WEXITSTATUS(child.Status);
        EXPECT_EQ(code & TouchedFiles, 0) << c.What << ": unpacking touched" << child.Paths;
        // The GotScene bit must match the expectation exactly: a scene where null was expected
        // fails just as null fails where a scene was expected.
        EXPECT_EQ((code & GotScene) != 0, c.Expected == Outcome::Scene)
            << c.What << ": expected " << (c.Expected == Outcome::Scene ? "a scene" : "null");
        EXPECT_LT(child.PeakKilobytes, PeakKilobytesAllowed) << c.What << ": peak resident size";
    }
    TakeCoinMessages();
}
