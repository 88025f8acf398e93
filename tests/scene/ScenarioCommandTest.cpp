// tallivor-scenario pack and unpack, run as a user would: pack a fixture,
// unpack it, and read the written Inventor file back with the same images.
#include "SceneTestSupport.h"

#include "container/TVESerializer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace scenetest;

#ifdef TALLIVOR_SCENARIO_TOOL

namespace {

// Result of one tool run: the exit code, plus everything the tool wrote to stdout and to stderr,
// read back from files after it finished.
struct ToolRun {
    int ExitCode;
    std::string Out, Err;
};

// Gives each test its own fresh directory under /tmp. The tool's outputs and captured streams all
// go there, and the whole directory is removed after the test.
class ScenarioCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the six X's in place, so the pattern must be a writable array. It
        // returns null on failure, which stops SetUp.
        char pattern[] = "/tmp/tallivor-scene-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        Dir = pattern;
    }
    void TearDown() override
    {
        // Removes the directory and everything in it through the shell. The single quotes make the
        // shell take the path as one word.
        std::system(("rm -rf '" + Dir + "'").c_str());
    }

    std::string Path(const std::string& name) const { return Dir + "/" + name; }

    // Reads the file as raw bytes. A missing file gives an empty string, because an unopened
    // stream supplies no characters; nothing is thrown.
    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs the tool through the shell and appends the arguments verbatim, so callers quote their
    // own paths. stdout and stderr go to out.txt and err.txt, which each run overwrites. If the
    // tool did not exit normally, for example because a signal killed it, the exit code is
    // reported as -1.
    ToolRun Tool(const std::string& arguments) const
    {
        const std::string command = std::string("'") + TALLIVOR_SCENARIO_TOOL + "' " + arguments + " >'" +
                                    Path("out.txt") + "' 2>'" + Path("err.txt") + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(Path("out.txt")), ReadText(Path("err.txt"))};
    }

    // Uses access with F_OK, so it checks only that the path exists, not any permission.
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    // Counts newline characters. "error\n" counts as one line, and a message without a trailing
    // newline counts as zero.
    static size_t Lines(const std::string& text)
    {
        size_t lines = 0;
        for (char c : text)
            lines += c == '\n';
        return lines;
    }

    std::string Dir;
};

// Each fixture is packed into a container and checked through TVESerializer. It is then unpacked
// to an Inventor file, whose texture images must equal those read from the fixture itself.
TEST_F(ScenarioCommand, PackThenUnpackGivesAnInventorFileWithTheSameImages)
{
    for (const char* fixture : {"components.iv", "shared_file.iv", "instanced.iv", "inline_images.iv"}) {
        SCOPED_TRACE(fixture);
        const ToolRun pack = Tool("pack '" + Fixture(fixture) + "' '" + Path("packed.bin") + "'");
        ASSERT_EQ(pack.ExitCode, 0) << pack.Err;

        // One list of Type 1, named after the file's stem.
        {
            const std::string bytes = ReadText(Path("packed.bin"));
            TVESerializer serializer;
            // ReadFromMemory must consume exactly the file's byte count. Both a short read and
            // trailing bytes fail this.
            ASSERT_EQ(serializer.ReadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size())),
                      int64_t(bytes.size()));
            ASSERT_EQ(serializer.GetCount(), 1);
            std::string stem(fixture);
            // Cuts at the first dot, so "shared_file.iv" gives "shared_file".
            stem.erase(stem.find('.'));
            EXPECT_STREQ(serializer.GetList(0)->Name, stem.c_str());
            EXPECT_EQ(serializer.GetList(0)->GetType(), 1);
        }

        std::string stem(fixture);
        stem.erase(stem.find('.'));
        // The list is looked up by the same stem that pack used as its name.
        const ToolRun unpack = Tool("unpack '" + Path("packed.bin") + "' '" + stem + "' '" + Path("scene.iv") + "'");
        ASSERT_EQ(unpack.ExitCode, 0) << unpack.Err;

        // The written file reads on its own, from anywhere, with every image.
        const std::string text = ReadText(Path("scene.iv"));
        // rfind starting at position 0 only tests whether the text begins with the header.
        EXPECT_EQ(text.rfind("#Inventor V2.1 ascii", 0), 0u);
        EXPECT_EQ(text.find("filename"), std::string::npos) << "images are inline, no file is named";
        // The text is read from memory, not from its path, so no search directory can supply the
        // images; matching images can only have come from the file itself.
        NodeRef written(ReadSceneText(text));
        ASSERT_TRUE(written.Node);
        NodeRef source(ReadSceneFile(Fixture(fixture)));
        EXPECT_EQ(TextureImages(written.Node), TextureImages(source.Node));
        // TakeCoinMessages also clears the list, so messages from one fixture do not carry over to
        // the next.
        EXPECT_TRUE(TakeCoinMessages().empty());
    }
}

// pack names the list map_01, but unpack asks for MAP_01, so this passes only if list lookup
// ignores case.
TEST_F(ScenarioCommand, PackTakesTheListNameFromTheOption)
{
    const ToolRun pack = Tool("pack '" + Fixture("hidden_switch.iv") + "' '" + Path("map.bin") + "' --name map_01");
    ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
    const ToolRun unpack = Tool("unpack '" + Path("map.bin") + "' MAP_01 '" + Path("map.iv") + "'");
    EXPECT_EQ(unpack.ExitCode, 0) << "lists are found ignoring case: " << unpack.Err;
}

TEST_F(ScenarioCommand, FailuresGiveOneLineAndExitCodeOne)
{
    // A scene that cannot be read: no file written.
    for (const std::string& scene : {Fixture("not_inventor.iv"), Path("missing.iv")}) {
        const ToolRun run = Tool("pack '" + scene + "' '" + Path("never.bin") + "'");
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(Lines(run.Err), 1u) << run.Err;
        // The single error line must name the path that failed.
        EXPECT_NE(run.Err.find(scene), std::string::npos) << run.Err;
        EXPECT_FALSE(Exists(Path("never.bin")));
    }

    // A list that is missing, and one that yields no scene.
    {
        // Writes a container with two lists: "sounds", with no type and no chunks, and "broken",
        // of type 1, whose text ends inside a Separator. Together with the absent "mainscene",
        // this covers a missing list, a list that is not a scene, and scene text that does not
        // parse.
        TVESerializer serializer;
        auto* sounds = new TVEChunkList;
        sounds->SetName("sounds");
        serializer.AddList(sounds);
        auto* broken = new TVEChunkList;
        broken->SetName("broken");
        broken->SetType(1);
        broken->AddChunk(SceneTextChunk("#Inventor V2.1 ascii\nSeparator { oops"));
        serializer.AddList(broken);
        ASSERT_TRUE(serializer.WriteToFile(Path("lists.bin").c_str()));
    }
    for (const char* list : {"mainscene", "sounds", "broken"}) {
        SCOPED_TRACE(list);
        const ToolRun run = Tool("unpack '" + Path("lists.bin") + "' " + list + " '" + Path("never.iv") + "'");
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(Lines(run.Err), 1u) << run.Err;
        EXPECT_NE(run.Err.find(list), std::string::npos) << run.Err;
        EXPECT_FALSE(Exists(Path("never.iv")));
    }

    // Not a container at all.
    const ToolRun run = Tool("unpack '" + Fixture("no_textures.iv") + "' mainscene '" + Path("never.iv") + "'");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(Lines(run.Err), 1u) << run.Err;
}

// A texture whose file is absent does not fail the pack; it still exits 0, and stderr names the
// missing file.
TEST_F(ScenarioCommand, MissingTextureIsPackedEmptyWithAWarning)
{
    const ToolRun pack = Tool("pack '" + Fixture("missing_texture.iv") + "' '" + Path("m.bin") + "'");
    ASSERT_EQ(pack.ExitCode, 0) << pack.Err;
    EXPECT_NE(pack.Err.find("does_not_exist.png"), std::string::npos) << pack.Err;
}

// None of these files exist, so exit code 2 rather than 1 means argument checking happens before
// any file is opened. The cases are: too few arguments, --name without a value, an unknown option,
// and unpack without its output path.
TEST_F(ScenarioCommand, WrongUsageExitsWithTwo)
{
    EXPECT_EQ(Tool("pack only_one_argument.iv").ExitCode, 2);
    EXPECT_EQ(Tool("pack a.iv b.bin --name").ExitCode, 2);
    EXPECT_EQ(Tool("pack a.iv b.bin --colour red").ExitCode, 2);
    EXPECT_EQ(Tool("unpack a.bin list").ExitCode, 2);
}

}  // namespace

#endif
