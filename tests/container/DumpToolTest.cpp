// `tallivor-scenario dump FILE` as a user runs it: the report on standard
// output for a good container, one line naming the file on standard error and
// exit 1 for a file that is missing, unreadable, too short or not a container,
// and exit 1 with the report of the lists read for one whose lists end early.
#include "container/TVESerializer.h"

#include "ContainerFixtures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#ifndef TALLIVOR_SCENARIO_EXE
#error "TALLIVOR_SCENARIO_EXE must name the built tallivor-scenario executable"
#endif

using namespace fixtures;

namespace {

// Exit stays -1 unless the shell ended normally, so a crash or signal never matches an expected
// exit code.
struct RunResult {
    int Exit = -1;
    std::string Out;
    std::string Err;
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, which the
// tests read as no output.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Wraps text in single quotes for the shell, turning each embedded quote into '\'' (close, escaped
// quote, reopen); for example a'b becomes 'a'\''b'.
std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Each test gets its own fresh temporary directory, which holds the files it writes and the
// captured stdout and stderr.
class DumpTool : public ::testing::Test {
protected:
    std::string Dir;

    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char name[] = "/tmp/tallivor-dump-XXXXXX";
        Dir = mkdtemp(name);
    }
    // Removes the directory and everything written into it; the path is quoted so the shell takes
    // it as one word.
    void TearDown() override { std::system(("rm -rf " + Quoted(Dir)).c_str()); }

    // Writing the same name again truncates the earlier file, so the loops below can reuse one
    // name for each case.
    std::string WriteFile(const char* name, const Bytes& b)
    {
        const std::string path = Dir + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return path;
    }

    // The arguments are pasted into the command unquoted, so callers must quote paths themselves;
    // both streams go to files so they can be compared whole.
    RunResult Run(const std::string& args)
    {
        const std::string out = Dir + "/stdout", err = Dir + "/stderr";
        const std::string cmd =
            Quoted(TALLIVOR_SCENARIO_EXE) + " " + args + " >" + Quoted(out) + " 2>" + Quoted(err);
        const int status = std::system(cmd.c_str());
        RunResult r;
        r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.Out = Slurp(out);
        r.Err = Slurp(err);
        return r;
    }

    // Checks the error contract: exit 1, nothing on stdout, and a stderr that ends in a newline,
    // holds no other newline and contains the path.
    void ExpectOneLineErrorNaming(const RunResult& r, const std::string& path)
    {
        EXPECT_EQ(r.Exit, 1);
        EXPECT_EQ(r.Out, "");
        ASSERT_FALSE(r.Err.empty());
        EXPECT_EQ(r.Err.back(), '\n');
        EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << "more than one line: " << r.Err;
        EXPECT_NE(r.Err.find(path), std::string::npos) << "the error does not name the file: " << r.Err;
    }
};

}  // namespace

// The expected report has no entry for chunk 1 of 'sounds' (the AVI chunk), yet Total chunks is
// still 3. Each Size is the payload plus a fixed amount for the kind: 532 + 100 = 632 and 532 + 7
// = 539 for the two wav chunks.
TEST_F(DumpTool, PrintsTheReportOfAContainer)
{
    TVEChunk* img = ImageChunk("VEIMAGE_000000", "tex/wood.png", 2, 2, 3, Pattern(12));
    const Bytes container = ContainerWith(
        {ListOf("sounds", 200, 0, {WavChunk("default", Pattern(100)), AviChunk("clip", Pattern(5)),
                                   WavChunk("sound_A", Pattern(7))}),
         ListOf("mainscene", 100, 1, {img, CameraChunk("view", 12.5, -3.125, 1.75), SceneTextChunk("scene", Pattern(40))})});
    const std::string path = WriteFile("scenario.bin", container);

    const RunResult r = Run("dump " + Quoted(path));
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out,
              "\n ** Serializer **\n  Items: 2"
              "\n\nChunk List:\n    Name: 'sounds'\n    Id: 200\n    UserId: 0\n    Type: 0\n    Total chunks: 3"
              "\n\n      Chunk : [ 0 ]\n      Type: 8  [ wav sound ]\n      Size: 632\n      Name: default"
              "\n      Id: -1\n      UserId: 0"
              "\n\n      Chunk : [ 2 ]\n      Type: 8  [ wav sound ]\n      Size: 539\n      Name: sound_A"
              "\n      Id: -1\n      UserId: 0"
              "\n\nChunk List:\n    Name: 'mainscene'\n    Id: 100\n    UserId: 0\n    Type: 1\n    Total chunks: 3"
              "\n\n      Chunk : [ 0 ]\n      Type: 4  [ raw rgba ]\n      Size: 812\n      Name: VEIMAGE_000000"
              "\n      Id: -1\n      UserId: 0"
              "\n\n      Chunk : [ 1 ]\n      Type: 15  [ camera ]\n      Size: 888\n      Name: view"
              "\n      Id: -1\n      UserId: 0\n      Pos: 12.500, -3.125,  1.750"
              "\n\n      Chunk : [ 2 ]\n      Type: 14  [ vrml shape ]\n      Size: 568\n      Name: scene"
              "\n      Id: -1\n      UserId: 0"
              "\n");
}

TEST_F(DumpTool, EmptyContainerReportsNoItems)
{
    const std::string path = WriteFile("empty.bin", ContainerWith({}));
    const RunResult r = Run("dump " + Quoted(path));
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "\n ** Serializer **\n  Items: 0\n");
}

TEST_F(DumpTool, MissingFileIsAOneLineError)
{
    const std::string path = Dir + "/no-such-file.bin";
    ExpectOneLineErrorNaming(Run("dump " + Quoted(path)), path);
}

TEST_F(DumpTool, UnreadableFileIsAOneLineError)
{
    // A directory opens on Linux but cannot be read.
    ExpectOneLineErrorNaming(Run("dump " + Quoted(Dir)), Dir);
}

// 65535 is one byte short of the 65,536-byte header block; 0 and 100 cover an empty file and a
// partial one.
TEST_F(DumpTool, FileShorterThanTheHeaderBlockIsAOneLineError)
{
    const Bytes whole = ContainerWith({});
    for (size_t length : {size_t(0), size_t(100), size_t(65535)}) {
        const std::string path = WriteFile("short.bin", Bytes(whole.begin(), whole.begin() + length));
        SCOPED_TRACE(length);
        ExpectOneLineErrorNaming(Run("dump " + Quoted(path)), path);
    }
}

// Only the leading bytes of the signature are overwritten; the rest of the header and the list
// stay valid, so only the signature check can reject the file.
TEST_F(DumpTool, FileWithoutTheSignatureIsAOneLineError)
{
    Bytes b = ContainerWith({ListOf("sounds", 200, 0, {WavChunk("default")})});
    PutText(b, 0, "VESERIALIZER 1.1");
    const std::string path = WriteFile("other.bin", b);
    ExpectOneLineErrorNaming(Run("dump " + Quoted(path)), path);
}

// Containers whose header counts more lists than the file holds whole: the
// report of the lists read before, then one line on standard error, exit 1.
TEST_F(DumpTool, ListsThatEndEarlyAreReportedAsFarAsReadAndFail)
{
    const Bytes whole = ContainerWith({ListOf("sounds", 200, 0, {WavChunk("default", Pattern(100))}),
                                       ListOf("mainscene", 100, 1, {SceneTextChunk("scene", Pattern(40))})});
    // The first list ends after the header block plus its stored size, measured on an identical
    // list built again.
    const size_t firstListEnd = 65536 + StoredList(*ListOf("sounds", 200, 0, {WavChunk("default", Pattern(100))})).size();
    Bytes badTag = whole;
    // A list record is 512 bytes, so this offset is the tag at the start of the second list's
    // first chunk record.
    PutText(badTag, firstListEnd + 512, "NOCHUNK");  // the second list's first chunk record
    Bytes moreLists = whole;
    // Offset 320 of the header block holds ListCount, as RawHeaderBlock writes it.
    PutI32(moreLists, 320, 3);
    Bytes negative = whole;
    PutI32(negative, 320, -1);
    struct Case {
        const char* What;
        Bytes File;
        int ListsRead;
        const char* Message;
    };
    // 65536 + 600 ends past the first list's 512-byte record but inside its chunk record, so no
    // list is read whole.
    const Case cases[] = {
        {"cut inside the second list", Bytes(whole.begin(), whole.end() - 10), 1, "list 2 of the 2"},
        {"cut right after the first list", Bytes(whole.begin(), whole.begin() + firstListEnd), 1, "list 2 of the 2"},
        {"a chunk record without its tag", badTag, 1, "list 2 of the 2"},
        {"a header that counts a list more", moreLists, 2, "list 3 of the 3"},
        {"cut inside the first list", Bytes(whole.begin(), whole.begin() + 65536 + 600), 0, "list 1 of the 2"},
        {"a negative list count", negative, 0, "counts -1 lists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string path = WriteFile("damaged.bin", c.File);
        const RunResult r = Run("dump " + Quoted(path));
        EXPECT_EQ(r.Exit, 1);
        // rfind with position 0 can only match at the start, so this checks that the output begins
        // with the header line and its list count.
        EXPECT_EQ(r.Out.rfind("\n ** Serializer **\n  Items: " + std::to_string(c.ListsRead), 0), 0u) << r.Out;
        // The name of the first list is required only when at least one list was read before the
        // failure.
        if (c.ListsRead > 0)
            EXPECT_NE(r.Out.find("Name: 'sounds'"), std::string::npos) << "the lists read are reported";
        ASSERT_FALSE(r.Err.empty());
        EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << "more than one line: " << r.Err;
        EXPECT_NE(r.Err.find(path), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    }
}

// --help must exit 0 and name the dump subcommand with its FILE argument.
TEST_F(DumpTool, HelpListsTheSubcommands)
{
    const RunResult r = Run("--help");
    EXPECT_EQ(r.Exit, 0);
    EXPECT_NE(r.Out.find("dump FILE"), std::string::npos) << r.Out;
}
