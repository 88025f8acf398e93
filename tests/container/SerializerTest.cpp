// The serializer: the header block and the container layout, the signature
// check, reading clean, dirty, repeated and broken containers, finding lists,
// and writing a file only when the whole container can be written.
#include "container/TVESerializer.h"

#include "ContainerFixtures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace fixtures;

namespace {

// Lists shaped like the scenario's: sounds, one map and the main scene.
std::unique_ptr<TVESerializer> SmallScenario()
{
    // Builds three lists in a fixed order: sounds (type 0, two wav chunks), map_01 (type 1, an
    // image and a scene text) and mainscene (type 1, five chunks). The tests below reach them by
    // index 0, 1 and 2. The byte offsets they check depend on sounds coming first and on its first
    // payload being Pattern(300, 1). The lists are handed to AddList and are not freed here.
    std::unique_ptr<TVESerializer> s(new TVESerializer);
    s->AddList(ListOf("sounds", 200, 0,
                      {WavChunk("default", Pattern(300, 1)), WavChunk("sound_A", Pattern(120, 2))}));
    s->AddList(ListOf("map_01", 1100, 1,
                      {ImageChunk("VEIMAGE_000000", "maps/map01.png", 4, 4, 4, Pattern(64, 3)),
                       SceneTextChunk("scene", Text("#Inventor V2.1 ascii\n"))}));
    s->AddList(ListOf("mainscene", 100, 1,
                      {ImageChunk("VEIMAGE_000000", "tex/a.png", 2, 2, 3, Pattern(12, 4)),
                       ImageChunk("VEIMAGE_000001", "tex/b.png", 1, 1, 4, Pattern(4, 5)),
                       CameraChunk("cam", 1, 2, 3), AviChunk("movie"),
                       SceneTextChunk("scene", Text("#Inventor V2.1 ascii\nSeparator {}\n"))}));
    return s;
}

// The same length goes to the ExactBuffer and to ReadFromMemory, so the reader gets only that
// prefix of the container. A length shorter than the container stands for a file cut short, and
// the bytes past the cut are not there to be read by mistake.
int64_t Read(TVESerializer& s, const Bytes& container, int64_t length)
{
    const ExactBuffer exact(container.data(), length);
    return s.ReadFromMemory(exact.data(), length);
}

int64_t Read(TVESerializer& s, const Bytes& container)
{
    return Read(s, container, static_cast<int64_t>(container.size()));
}

// Dump appends to the string it is given (see the "x" kept at the start in
// DumpReportsTheItemsThenEachList). Starting from an empty string gives the dump alone, so two
// dumps can be compared to show that two serializers hold the same lists.
std::string DumpOf(const TVESerializer& s)
{
    std::string text;
    s.Dump(text);
    return text;
}

// Makes a fresh directory under /tmp and removes it with everything in it when the test ends.
struct TempDir {
    std::string Path;
    TempDir()
    {
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array. Path
        // copies the result before the array goes out of scope.
        char name[] = "/tmp/tallivor-ser-XXXXXX";
        Path = mkdtemp(name);
    }
    // Write permission is restored before rm -rf because one test makes the directory 0555.
    // Without that, its files could not be removed.
    ~TempDir() { std::system(("chmod -R u+w '" + Path + "' && rm -rf '" + Path + "'").c_str()); }
    std::string File(const char* name) const { return Path + "/" + name; }
};

// Reads the whole file; a file that cannot be opened gives an empty result.
Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const Bytes& b)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

TEST(Serializer, EmptySerializerWritesOnlyTheHeaderBlock)
{
    TVESerializer s;
    // The header block alone is 65536 bytes; every container is at least this long before any
    // list.
    EXPECT_EQ(s.GetTotalSize(), 65536);
    uint8_t* image = nullptr;
    int64_t size = -1;
    // WriteToMemory allocates the image itself (freed below with delete[]), sets size to the whole
    // length, and returns the number of bytes it wrote.
    EXPECT_EQ(s.WriteToMemory(image, size), 65536);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(size, 65536);
    const Bytes b(image, image + size);
    delete[] image;
    EXPECT_EQ(b, RawHeaderBlock("VESERIALIZER 1.0", 0)) << "signature, ListCount 0, zeros elsewhere";

    TVESerializer back;
    // A container holding only its header block is read whole, all 65536 bytes, and adds no list.
    EXPECT_EQ(Read(back, b), 65536);
    EXPECT_EQ(back.GetCount(), 0);
}

TEST(Serializer, ContainerIsTheHeaderBlockThenTheStoredLists)
{
    auto s = SmallScenario();
    const Bytes b = ContainerBytes(*s);
    ASSERT_EQ(static_cast<int64_t>(b.size()), s->GetTotalSize());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 65536), RawHeaderBlock("VESERIALIZER 1.0", 3));
    // The stored lists follow the header block back to back, each exactly as StoredList writes it
    // alone.
    int64_t pos = 65536;
    for (int i = 0; i < s->GetCount(); ++i) {
        const Bytes stored = StoredList(*s->GetList(i));
        EXPECT_EQ(Bytes(b.begin() + pos, b.begin() + pos + stored.size()), stored) << "list " << i;
        pos += static_cast<int64_t>(stored.size());
    }
    EXPECT_EQ(pos, static_cast<int64_t>(b.size())) << "no trailer";

    // As in the scenario: the first chunk record at 66,048, its payload at 66,580.
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 65536 + 64), "sounds");
    // The sounds list record is 512 bytes, so its first chunk record starts at 65536 + 512 =
    // 66048. Within a chunk record the magic is at 0, the payload size at 256 and the name at 260.
    // The payload starts 532 bytes in, at 66048 + 532 = 66580.
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 66048), "VECHUNK");
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 66048 + 260), "default");
    EXPECT_EQ(I32At(b, 66048 + 256), 300);
    EXPECT_EQ(Bytes(b.begin() + 66580, b.begin() + 66580 + 300), Pattern(300, 1));
}

TEST(Serializer, WriteReadWriteGivesTheSameBytesAndTheSameLists)
{
    auto s = SmallScenario();
    const Bytes first = ContainerBytes(*s);
    TVESerializer back;
    EXPECT_EQ(Read(back, first), static_cast<int64_t>(first.size()));
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetList(0)->GetCount(), 2);
    EXPECT_EQ(back.GetList(1)->GetCount(), 2);
    EXPECT_EQ(back.GetList(2)->GetCount(), 5);
    EXPECT_EQ(back.GetList(1)->GetType(), 1);
    EXPECT_EQ(DumpOf(back), DumpOf(*s));
    // Writing the lists that were read back gives the first bytes exactly, so nothing is lost or
    // reordered on the way.
    EXPECT_EQ(ContainerBytes(back), first);
}

TEST(Serializer, GarbageInEveryReservedPlaceReadsTheSame)
{
    auto s = SmallScenario();
    const Bytes clean = ContainerBytes(*s);
    Bytes dirty = clean;
    // Header block: after the signature's NUL up to ListCount, and after it.
    for (int i = 17; i < 320; ++i) dirty[i] = uint8_t(i * 7);
    for (int i = 324; i < 65536; ++i) dirty[i] = uint8_t(i ^ 0x3C);
    // The first list record's reserved tail and the first chunk's header
    // reserved bytes and payload slot.
    for (int i = 65536 + 336; i < 65536 + 512; ++i) dirty[i] = 0xEE;
    // The chunk header's reserved bytes lie between 68 and 256, and the 8 bytes from 524 to 531
    // come just before the payload at 532.
    for (int i = 66048 + 68; i < 66048 + 256; ++i) dirty[i] = 0xDD;
    for (int i = 66048 + 524; i < 66048 + 532; ++i) dirty[i] = 0xCC;

    TVESerializer fromDirty;
    EXPECT_EQ(Read(fromDirty, dirty), static_cast<int64_t>(dirty.size()));
    EXPECT_EQ(DumpOf(fromDirty), DumpOf(*s));
    EXPECT_EQ(ContainerBytes(fromDirty), clean) << "reserved bytes must come out as zeros";
}

// Each case puts the signature into an otherwise valid header block with ListCount 1, followed by
// one stored list. The signature must match the whole text without regard to case: a trailing
// space, an extra character or a cut version is refused. A refused header reads 0 bytes and adds
// no list.
TEST(Serializer, SignatureIsTheWholeTextIgnoringCase)
{
    struct Case {
        const char* Signature;
        bool Accepted;
    };
    const Case cases[] = {
        {"VESERIALIZER 1.0", true},  {"veserializer 1.0", true},  {"VeSerializer 1.0", true},
        {"VESERIALIZER 1.1", false}, {"VESERIALIZER 2.0", false}, {"VESERIALIZER 1.0x", false},
        {"VESERIALIZER 1.0 ", false}, {"VESERIALIZER 1.", false}, {"", false},
        {"CHUNKLIST", false},
    };
    std::unique_ptr<TVEChunkList> list(ListOf("sounds", 200, 0, {WavChunk("default")}));
    const Bytes stored = StoredList(*list);
    for (const Case& c : cases) {
        Bytes header = RawHeaderBlock(c.Signature, 1);
        const Bytes container = Concat({header, stored});
        TVESerializer s;
        const int64_t r = Read(s, container);
        if (c.Accepted) {
            EXPECT_EQ(r, static_cast<int64_t>(container.size())) << "'" << c.Signature << "'";
            EXPECT_EQ(s.GetCount(), 1) << "'" << c.Signature << "'";
        } else {
            EXPECT_EQ(r, 0) << "'" << c.Signature << "'";
            EXPECT_EQ(s.GetCount(), 0) << "'" << c.Signature << "'";
        }
    }
    // A header block with no NUL at all: refused without reading past it.
    TVESerializer s;
    // Every byte of the block is 'V', so the signature text never ends inside the block.
    EXPECT_EQ(Read(s, Bytes(65536, 'V')), 0);
    EXPECT_EQ(s.GetCount(), 0);
}

TEST(Serializer, BlockShorterThanTheHeaderBlockIsRefused)
{
    const Bytes whole = ContainerBytes(*SmallScenario());
    // 17 ends just after the signature's NUL byte and 324 just after ListCount. Even 65535, one
    // byte short of a header block, is refused with 0.
    for (int64_t length : {int64_t(0), int64_t(17), int64_t(324), int64_t(65535)}) {
        TVESerializer s;
        EXPECT_EQ(Read(s, whole, length), 0) << "length " << length;
        EXPECT_EQ(s.GetCount(), 0) << "length " << length;
    }
}

TEST(Serializer, AListThatEndsEarlyStopsTheReadingAndKeepsTheListsBefore)
{
    auto s = SmallScenario();
    const Bytes whole = ContainerBytes(*s);
    // secondStart is where map_01 begins. 512 bytes later its first chunk record starts, and 300
    // bytes into that record lies inside its header, which is at least 532 bytes long.
    const int64_t secondStart = 65536 + s->GetList(0)->GetTotalSize();
    // Cut inside the second list's image record.
    const int64_t cut = secondStart + 512 + 300;

    TVESerializer back;
    // A list cut short counts for nothing: only the 65536 header bytes plus the whole sounds list
    // are reported as read.
    EXPECT_EQ(Read(back, whole, cut), secondStart) << "the bytes consumed are those of the whole lists";
    ASSERT_EQ(back.GetCount(), 1) << "only the lists read whole stay";
    EXPECT_STREQ(back.GetList(0)->Name, "sounds");
    EXPECT_EQ(back.GetList(0)->GetCount(), 2);
    EXPECT_EQ(back.FindList("mainscene"), nullptr);

    // A broken list in the middle of whole data: the lists after it are not
    // read from the wrong place.
    Bytes broken = whole;
    // This overwrites the chunk magic at the start of map_01's first chunk record, secondStart +
    // 512. The rest of the data is still whole, yet nothing after the broken list is read.
    PutText(broken, static_cast<size_t>(secondStart + 512), "NOTACHNK");
    TVESerializer fromBroken;
    EXPECT_EQ(Read(fromBroken, broken), secondStart);
    ASSERT_EQ(fromBroken.GetCount(), 1);
    EXPECT_EQ(fromBroken.FindList("map_01"), nullptr);
    EXPECT_EQ(fromBroken.FindList("mainscene"), nullptr);
}

TEST(Serializer, ListCountBeyondTheListsOrNegativeReadsOnlyWhatIsThere)
{
    std::unique_ptr<TVEChunkList> list(ListOf("only", 1, 0, {WavChunk("w")}));
    const Bytes stored = StoredList(*list);
    // A ListCount larger than the number of stored lists stops at the end of the data, with all
    // the data counted as read. Even INT32_MAX is handled this way.
    for (int32_t count : {2, 1000000, INT32_MAX}) {
        TVESerializer s;
        const Bytes container = Concat({RawHeaderBlock("VESERIALIZER 1.0", count), stored});
        EXPECT_EQ(Read(s, container), static_cast<int64_t>(container.size())) << "ListCount " << count;
        ASSERT_EQ(s.GetCount(), 1) << "ListCount " << count;
        EXPECT_STREQ(s.GetList(0)->Name, "only");
    }
    TVESerializer negative;
    // With a negative ListCount no list is read: only the 65536 header bytes are counted, and the
    // stored list after them is ignored.
    EXPECT_EQ(Read(negative, Concat({RawHeaderBlock("VESERIALIZER 1.0", -1), stored})), 65536);
    EXPECT_EQ(negative.GetCount(), 0);
}

TEST(Serializer, FindListIgnoresCaseAndReturnsTheFirstOfEqualNames)
{
    TVESerializer s;
    TVEChunkList* main1 = ListOf("mainscene", 100, 1, {});
    TVEChunkList* main2 = ListOf("MainScene", 101, 1, {});
    s.AddList(ListOf("sounds", 200, 0, {}));
    s.AddList(main1);
    s.AddList(main2);
    // A null list is not added, so the count stays 3. GetTotalSize below is then 65536 plus one
    // 512-byte record for each of the three empty lists.
    s.AddList(nullptr);
    EXPECT_EQ(s.GetCount(), 3);
    // The names match without regard to case, and of the two equal names the one added first is
    // returned. A prefix or a longer name does not match.
    EXPECT_EQ(s.FindList("MAINSCENE"), main1);
    EXPECT_EQ(s.FindList("mainscene"), main1);
    EXPECT_EQ(s.FindList("mainscen"), nullptr);
    EXPECT_EQ(s.FindList("mainscene2"), nullptr);
    EXPECT_EQ(s.FindList("map_01"), nullptr);
    EXPECT_EQ(s.GetList(-1), nullptr);
    EXPECT_EQ(s.GetList(3), nullptr);
    EXPECT_EQ(s.GetList(2), main2);
    EXPECT_EQ(s.GetTotalSize(), 65536 + 3 * 512);
}

TEST(Serializer, ReadingTheSameContainerTwiceAppendsEveryListTwice)
{
    const Bytes b = ContainerBytes(*SmallScenario());
    TVESerializer s;
    EXPECT_EQ(Read(s, b), static_cast<int64_t>(b.size()));
    // A second read appends the same three lists again instead of replacing them, so the count is
    // 6. FindList still returns the first copy of each.
    EXPECT_EQ(Read(s, b), static_cast<int64_t>(b.size()));
    ASSERT_EQ(s.GetCount(), 6);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(s.GetList(i)->Name, s.GetList(i + 3)->Name);
    EXPECT_EQ(s.FindList("SOUNDS"), s.GetList(0));
    EXPECT_EQ(s.FindList("mainscene"), s.GetList(2));
}

TEST(Serializer, ReadCopiesEveryPayload)
{
    const Bytes b = ContainerBytes(*SmallScenario());
    TVESerializer s;
    {
        ExactBuffer exact(b);
        // The ExactBuffer is destroyed at the end of this block. The payload checked below must
        // therefore be a copy owned by the chunk.
        ASSERT_EQ(s.ReadFromMemory(exact.data(), exact.Length), static_cast<int64_t>(b.size()));
    }  // the data is released here; the lists must not point into it
    // Chunk type 8 is the wav sound kind, as the dump test shows.
    TVEChunk* wav = s.FindList("sounds")->FindChunk(8, "default");
    ASSERT_NE(wav, nullptr);
    ASSERT_EQ(wav->Size, 300);
    EXPECT_EQ(Bytes(wav->Data, wav->Data + 300), Pattern(300, 1));
}

TEST(Serializer, DumpReportsTheItemsThenEachList)
{
    TVESerializer s;
    s.AddList(ListOf("sounds", 200, 0, {WavChunk("default", Pattern(10))}));
    s.AddList(ListOf("empty", 7, 1, {}));
    std::string text = "x";
    s.Dump(text);
    // The size a chunk reports includes its 532-byte record header: a wav chunk with 10 payload
    // bytes shows 532 + 10 = 542.
    EXPECT_EQ(text,
              "x\n ** Serializer **\n  Items: 2"
              "\n\nChunk List:\n    Name: 'sounds'\n    Id: 200\n    UserId: 0\n    Type: 0\n    Total chunks: 1"
              "\n\n      Chunk : [ 0 ]\n      Type: 8  [ wav sound ]\n      Size: 542\n      Name: default"
              "\n      Id: -1\n      UserId: 0"
              "\n\nChunk List:\n    Name: 'empty'\n    Id: 7\n    UserId: 0\n    Type: 1\n    Total chunks: 0");
}

TEST(Serializer, WavChunkWithoutPayloadMakesTheWriteShortAndWritesNoFile)
{
    TVESerializer s;
    s.AddList(ListOf("sounds", 200, 0, {WavChunk("default"), new TVEChunkWav}));
    uint8_t* image = nullptr;
    int64_t size = 0;
    // Chunks with no payload give a write shorter than the size that WriteToMemory itself reports.
    // WriteToFile treats this as a failure.
    const int64_t written = s.WriteToMemory(image, size);
    delete[] image;
    EXPECT_EQ(size, s.GetTotalSize());
    EXPECT_LT(written, size);

    TempDir dir;
    EXPECT_FALSE(s.WriteToFile(dir.File("new.bin").c_str()));
    EXPECT_FALSE(Exists(dir.File("new.bin"))) << "a container that cannot be written whole leaves no file";

    const Bytes previous = Text("previous container");
    WriteFile(dir.File("old.bin"), previous);
    EXPECT_FALSE(s.WriteToFile(dir.File("old.bin").c_str()));
    EXPECT_EQ(FileBytes(dir.File("old.bin")), previous) << "an existing file was touched";
}

TEST(Serializer, WriteToFileWritesTheContainerBytes)
{
    auto s = SmallScenario();
    TempDir dir;
    // The old file is 200000 bytes, longer than the container, so bytes left over from it would
    // show at the end if the file were overwritten in place.
    WriteFile(dir.File("c.bin"), Pattern(200000));  // longer than the container: must be replaced whole
    ASSERT_TRUE(s->WriteToFile(dir.File("c.bin").c_str()));
    EXPECT_EQ(FileBytes(dir.File("c.bin")), ContainerBytes(*s));
}

TEST(Serializer, WriteToFileThatCannotCreateTheFileReturnsFalse)
{
    auto s = SmallScenario();
    TempDir dir;
    EXPECT_FALSE(s->WriteToFile(dir.File("no/such/dir/c.bin").c_str()));
    // A directory path and an empty path both fail to open as a file.
    EXPECT_FALSE(s->WriteToFile(dir.Path.c_str())) << "the path is a directory";
    EXPECT_FALSE(s->WriteToFile("")) << "empty path";
}

TEST(Serializer, WriteToFileIntoAnUnwritableDirectoryLeavesTheExistingFile)
{
    // Directory permissions do not stop the superuser, so as root the test would check nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "directory permissions do not bind the superuser";
    auto s = SmallScenario();
    TempDir dir;
    const Bytes previous = Text("previous container");
    WriteFile(dir.File("c.bin"), previous);
    // With the directory read-only, no new file can be created in it. The existing file must come
    // through unchanged; TempDir restores write permission before removing it.
    ASSERT_EQ(chmod(dir.Path.c_str(), 0555), 0);
    EXPECT_FALSE(s->WriteToFile(dir.File("c.bin").c_str()));
    EXPECT_EQ(FileBytes(dir.File("c.bin")), previous);
}

TEST(Serializer, WriteToFileThatFailsHalfwayReportsFalseAndLeavesTheExistingFile)
{
    // A file-size limit below the container's length makes the write fail
    // after the file was opened; it binds the superuser too. Run in a child
    // so that the limit stays there.
    auto s = SmallScenario();
    TempDir dir;
    const std::string path = dir.File("c.bin");
    const Bytes previous = Pattern(5000, 9);
    WriteFile(path, previous);
    // Output still buffered in this process is flushed first, so that the child does not write it
    // a second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Once the file-size limit is exceeded the write should fail rather than end the process
        // by signal. The limit of 30000 bytes is below the container's length, which is more than
        // 65536.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {30000, 30000};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips the child's destructors, so the child's copy of TempDir does not remove the
        // directory the parent still checks. The exit codes 10 and 20 carry the result back.
        _exit(s->WriteToFile(path.c_str()) ? 10 : 20);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 20) << "a failed write was reported as written";
    EXPECT_EQ(FileBytes(path), previous) << "the existing container was left half-written";
}
