// The Build Scenario command on small source trees made in a temporary folder.
#include "Fixtures.h"

#include "authoring/BuildScenario.h"
#include "authoring/VerifyScenario.h"
#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"
#include "container/Tzlib.h"
#include "platform/PlatformErrors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>

using namespace fixtures;

namespace {

// One expected list of the written container: its name, its id and its type, in file order.
struct TListLayout {
    const char* Name;
    int32_t Id;
    uint8_t Type;
};

// The sound list is the only list of Type 0; the map and main scene lists are Type 1.
const TListLayout ShippedLayout[] = {
    {"sounds", 200, 0}, {"map_01", 1100, 1}, {"map_02", 1200, 1}, {"map_03", 1300, 1}, {"mainscene", 100, 1},
};
// Chunk i is expected to hold the source file WavImage(i), which TSourceTree wrote for it.
const char* const SoundChunkNames[] = {"default", "sound_A", "sound_B", "sound_C", "sound_D"};

// Reads the container file written by the build.
std::unique_ptr<TVESerializer> ReadContainer(const std::string& path, Bytes* bytes = nullptr)
{
    // EXPECT rather than ASSERT, so a container that reads back short still goes on to the
    // caller's checks; `bytes` gets the file when a caller wants it.
    Bytes file = ReadFile(path);
    auto container = std::make_unique<TVESerializer>();
    EXPECT_EQ(container->ReadFromMemory(file.data(), static_cast<int64_t>(file.size())),
              static_cast<int64_t>(file.size()))
        << "the written container does not read back whole";
    if (bytes)
        *bytes = std::move(file);
    return container;
}

Bytes Inflated(const TVEChunk* chunk)
{
    // `size` starts as the packed size and is taken after InflateBuffer as the inflated length.
    int size = chunk->Size;
    std::unique_ptr<uint8_t[]> image(InflateBuffer(chunk->Data, size));
    return Bytes(image.get(), image.get() + size);
}

class BuildScenarioTest : public ::testing::Test {
protected:
    // Tree comes first among the members, so it exists before Cwd moves into its work folder; at
    // teardown Cwd restores the directory before Tree removes the folder.
    TSourceTree Tree;
    TCurrentDirectory Cwd{Tree.Work()};
};

TEST_F(BuildScenarioTest, WritesFiveListsInTheShippedOrderWithTheSourceContent)
{
    std::string error;
    // With an error string the build reports failure through its result; the text is shown only
    // when the assertion fails.
    ASSERT_TRUE(BuildScenarioFile(&error)) << error;
    auto container = ReadContainer(Tree.Output());
    ASSERT_EQ(container->GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const TVEChunkList* list = container->GetList(i);
        EXPECT_STREQ(list->Name, ShippedLayout[i].Name) << "list " << i;
        EXPECT_EQ(list->Id, ShippedLayout[i].Id) << list->Name;
        EXPECT_EQ(list->UserId, 0) << list->Name;
        EXPECT_EQ(list->GetType(), ShippedLayout[i].Type) << list->Name;
    }

    // "sounds": the five WAV chunks in order, each the whole source file.
    const TVEChunkWav fresh;
    const TVEChunkList* sounds = container->GetList(0);
    ASSERT_EQ(sounds->GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const TVEChunk* chunk = sounds->GetChunk(i);
        EXPECT_EQ(chunk->Type, VECHUNK_WAV);
        EXPECT_STREQ(chunk->Name, SoundChunkNames[i]);
        // A WAV chunk is expected to keep the Id and UserId that a new TVEChunkWav gets.
        EXPECT_EQ(chunk->Id, fresh.Id) << "a WAV chunk keeps the id of a new chunk";
        EXPECT_EQ(chunk->UserId, fresh.UserId);
        EXPECT_EQ(Inflated(chunk), WavImage(i)) << SoundChunkNames[i] << " does not hold its source file";
    }

    // Maps: one image and one scene text each. Main model: its two image
    // files (one named twice) read through the image library, then the text.
    for (int i = 1; i <= 3; ++i) {
        const TVEChunkList* map = container->GetList(i);
        ASSERT_EQ(map->GetCount(), 2) << map->Name;
        EXPECT_EQ(map->GetChunk(0)->Type, VECHUNK_IMAGE_RAW_RGBA);
        EXPECT_EQ(map->GetChunk(1)->Type, VECHUNK_VRML_SHAPE);
    }
    const TVEChunkList* main = container->GetList(4);
    ASSERT_EQ(main->GetCount(), 3);
    for (int i = 0; i < 2; ++i) {
        // stone.png (8 x 4) and wood.png (4 x 4) must each become an image chunk; the file named
        // twice in the scene gives only one.
        auto* image = dynamic_cast<const TVEChunkImageRawRgba*>(main->GetChunk(i));
        ASSERT_NE(image, nullptr) << "chunk " << i << " of mainscene is not an image";
        EXPECT_GT(image->Width * image->Height, 0) << "texture file " << image->FileName
                                                   << " read as empty: is the image library loaded?";
    }
    EXPECT_EQ(main->GetChunk(2)->Type, VECHUNK_VRML_SHAPE);

    // Nothing but the container appeared beside the sources.
    EXPECT_EQ(FolderEntries(Tree.Resources()),
              (std::vector<std::string>{"models", "soundmaps", "sounds", "tallivor.bin"}));

    std::vector<std::string> findings;
    const Bytes bytes = ReadFile(Tree.Output());
    EXPECT_TRUE(VerifyScenario(bytes.data(), static_cast<int64_t>(bytes.size()), findings));
    // The message is built only when the expectation fails, so front() is reached only when there
    // is at least one finding.
    EXPECT_TRUE(findings.empty()) << findings.front();
}

TEST_F(BuildScenarioTest, AMissingWavSourceThrowsAnOpenErrorNamingItAndWritesNothing)
{
    // Each source is removed in turn and put back at the end of its pass, so every pass starts
    // from a full tree with only that file missing.
    const char* sources[] = {"Default.wav", "Pos_01.wav", "Pos_02.wav", "Pos_03.wav", "Pos_04.wav"};
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        const std::string path = std::string("../resources/sounds/") + source;
        const Bytes kept = ReadFile(path);
        std::filesystem::remove(path);
        try {
            // Called without an error string, the build is expected to throw on a missing source
            // rather than return.
            BuildScenarioFile();
            ADD_FAILURE() << "the build went on without " << path;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.FileName, path);
            // The exception's message itself must name the path, not only its FileName field.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        // No tallivor.bin may appear, so the build must fail before opening the output.
        EXPECT_EQ(FolderEntries(Tree.Resources()), (std::vector<std::string>{"models", "soundmaps", "sounds"}))
            << "something was written although a WAV source was missing";
        WriteFile(path, kept);
    }
}

TEST_F(BuildScenarioTest, AMissingWavSourceLeavesAnExistingContainerAsItWas)
{
    ASSERT_TRUE(BuildScenarioFile());
    const Bytes good = ReadFile(Tree.Output());
    // Only the last WAV is removed, so the build reads the other sources before it fails.
    std::filesystem::remove("../resources/sounds/Pos_04.wav");
    EXPECT_THROW(BuildScenarioFile(), EFOpenError);
    EXPECT_EQ(ReadFile(Tree.Output()), good);
}

TEST(BuildScenarioWithoutResources, ReportsTheFirstWavSource)
{
    // A working directory whose parent has no "resources" folder.
    TSourceTree tree;
    // With no resources folder at all, the first source the build looks for is the one reported.
    std::filesystem::remove_all(tree.Resources());
    TCurrentDirectory cwd(tree.Work());
    try {
        BuildScenarioFile();
        FAIL() << "the build went on without any source";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.FileName, "../resources/sounds/Default.wav");
    }
    // Root must still hold only the work folder, so the build created no resources folder while
    // failing.
    EXPECT_EQ(FolderEntries(tree.Root), (std::vector<std::string>{"work"}));
}

TEST_F(BuildScenarioTest, AnUnreadableSceneGivesAnEmptyListOfType1InItsPlace)
{
    struct TCase {
        const char* Path;
        // Each case either removes a scene source or overwrites it with text that does not read as
        // a scene; Index is the list that must come out empty.
        bool Remove;  // else the file holds text that is not a scene
        int Index;
    };
    const TCase cases[] = {
        {"../resources/soundmaps/map_01.iv", true, 1},
        {"../resources/soundmaps/map_02.iv", true, 2},
        {"../resources/soundmaps/map_03.iv", false, 3},
        {"../resources/models/tallivor.iv", true, 4},
        {"../resources/models/tallivor.iv", false, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + (c.Remove ? " removed" : " not a scene"));
        const Bytes kept = ReadFile(c.Path);
        if (c.Remove)
            std::filesystem::remove(c.Path);
        else
            WriteFile(c.Path, std::string("this is not an Inventor file\n"));

        std::string error;
        // An unreadable scene is not an error: the build still succeeds and writes all five lists.
        ASSERT_TRUE(BuildScenarioFile(&error)) << error;
        auto container = ReadContainer(Tree.Output());
        ASSERT_EQ(container->GetCount(), 5);
        for (int i = 0; i < 5; ++i) {
            const TVEChunkList* list = container->GetList(i);
            EXPECT_STREQ(list->Name, ShippedLayout[i].Name);
            EXPECT_EQ(list->Id, ShippedLayout[i].Id);
            EXPECT_EQ(list->GetType(), ShippedLayout[i].Type);
            // The list keeps its name, id and Type 1 but holds no chunks, while every other list
            // is filled.
            if (i == c.Index)
                EXPECT_EQ(list->GetCount(), 0) << list->Name << " should be empty";
            else
                EXPECT_GT(list->GetCount(), 0) << list->Name << " should be filled";
        }
        WriteFile(c.Path, kept);
    }
}

TEST_F(BuildScenarioTest, ASecondRunRebuildsTheFileFromScratch)
{
    // A broken file already at the output must be replaced rather than read, or the build would
    // fail here.
    WriteFile(Tree.Output(), std::string("an old, broken container"));
    ASSERT_TRUE(BuildScenarioFile());
    const Bytes first = ReadFile(Tree.Output());
    EXPECT_EQ(ReadContainer(Tree.Output())->GetCount(), 5);
    ASSERT_TRUE(BuildScenarioFile());
    // Two builds from the same sources must give identical bytes.
    EXPECT_EQ(ReadFile(Tree.Output()), first) << "the build is not deterministic";
}

TEST_F(BuildScenarioTest, AnOutputThatCannotBeCreatedIsReported)
{
    // A folder stands where the container goes.
    std::filesystem::create_directories(Tree.Output() + "/in-the-way");
    std::string error;
    EXPECT_FALSE(BuildScenarioFile(&error));
    // The failure report must name the output path as the build sees it, relative to the working
    // directory.
    EXPECT_NE(error.find("../resources/tallivor.bin"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(Tree.Output() + "/in-the-way"));
    EXPECT_EQ(FolderEntries(Tree.Resources()),
              (std::vector<std::string>{"models", "soundmaps", "sounds", "tallivor.bin"}));
}

// Limits the size of files the process may write, for its lifetime.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        // The old limit is saved first so the destructor can restore it.
        getrlimit(RLIMIT_FSIZE, &Previous);
        // The default action of SIGXFSZ ends the process; ignored, a write past the limit fails
        // with an error the build can report.
        PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = Previous;
        // Only the soft limit is lowered; the hard limit stays, so the destructor may raise the
        // soft limit again.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~TFileSizeLimit()
    {
        // The limit is restored before the signal action, so no write between the two runs under
        // the lowered limit with the default action.
        setrlimit(RLIMIT_FSIZE, &Previous);
        std::signal(SIGXFSZ, PreviousHandler);
    }
private:
    rlimit Previous;
    void (*PreviousHandler)(int);
};

TEST_F(BuildScenarioTest, AWriteThatFailsHalfwayKeepsTheGoodContainer)
{
    ASSERT_TRUE(BuildScenarioFile());
    const Bytes good = ReadFile(Tree.Output());
    // The same container again, but the file system takes only half of it.
    std::string error;
    {
        // The limit lets the new file reach only half the size of the good container, so the write
        // fails partway; it ends at the scope's close, before the file is read back.
        TFileSizeLimit limit(good.size() / 2);
        EXPECT_FALSE(BuildScenarioFile(&error));
    }
    EXPECT_NE(error.find("../resources/tallivor.bin"), std::string::npos) << error;
    // The good container must survive byte for byte, and no partial file may remain beside it.
    EXPECT_EQ(ReadFile(Tree.Output()), good) << "the good container was damaged";
    EXPECT_EQ(FolderEntries(Tree.Resources()),
              (std::vector<std::string>{"models", "soundmaps", "sounds", "tallivor.bin"}))
        << "a partial file was left behind";
}

}  // namespace
