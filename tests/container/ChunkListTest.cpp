// Chunk lists: the stored form against the format table, reading back from
// clean, dirty, truncated and malformed data, the finders, Clear and the
// exact text of Dump.
#include "container/TVEChunkList.h"

#include "ContainerFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace fixtures;

namespace {

// A list with one chunk of every kind, each with a payload.
std::unique_ptr<TVEChunkList> ListWithEveryKind()
{
    // TXT, RTF and BMP chunks are built through ChunkOf; the other kinds come from their own
    // fixture helpers, which take the kind's extra fields (file name, width, height and components
    // for an image; position for a camera) before the payload.
    auto* txt = ChunkOf<TVEChunkTxt>("notes", Text("plain text"));
    auto* rtf = ChunkOf<TVEChunkRtf>("rich", Text("{\\rtf1 x}"));
    auto* bmp = ChunkOf<TVEChunkBmp>("bitmap", Pattern(40, 2));
    // ListOf takes the name, Id, list Type, the chunks in order and the UserId; the every-kind
    // test reads these back as "everything", 42, 1 and 77.
    return std::unique_ptr<TVEChunkList>(ListOf(
        "everything", 42, 1,
        {WavChunk("default", Pattern(100, 1)), ImageChunk("VEIMAGE_000000", "tex/a.png", 4, 2, 3, Pattern(24, 3)),
         SceneTextChunk("scene", Text("#Inventor V2.1 ascii\n\nSeparator {}")), bmp,
         AviChunk("movie", Pattern(33, 4)), CameraChunk("cam", 1, 2, 3, Pattern(12, 5)), txt, rtf},
        77));
}

// Reads only the first `length` bytes of `stored`, so a test can cut the data anywhere;
// ReadFromMemory's result (bytes consumed, or 0 when it stops early) goes to *consumed while the
// list keeps whatever chunks it finished.
std::unique_ptr<TVEChunkList> ReadList(const Bytes& stored, int64_t length, int64_t* consumed)
{
    std::unique_ptr<TVEChunkList> list(new TVEChunkList);
    const ExactBuffer exact(stored.data(), length);
    *consumed = list->ReadFromMemory(exact.data(), length);
    return list;
}

std::unique_ptr<TVEChunkList> ReadList(const Bytes& stored, int64_t* consumed)
{
    return ReadList(stored, static_cast<int64_t>(stored.size()), consumed);
}

// Collects each chunk's type code in list order, so one comparison checks both which kinds were
// rebuilt and their order.
std::vector<uint32_t> TypesOf(const TVEChunkList& list)
{
    std::vector<uint32_t> types;
    for (int i = 0; i < list.GetCount(); ++i)
        types.push_back(list.GetChunk(i)->Type);
    return types;
}

// A raw WAV record: type code 8 with its 276-byte kind block and Size equal to the payload length,
// so 532 bytes come before the payload.
Bytes WavRecord(const std::string& name, const Bytes& payload)
{
    return RawChunkRecord(8, 276, static_cast<int32_t>(payload.size()), name, payload);
}

}  // namespace

// A fresh list has no chunks, Type 0 and Id -1, and its stored form is only the 512-byte list
// record.
TEST(ChunkList, NewListIsEmptyAndStoresAs512Bytes)
{
    TVEChunkList list;
    EXPECT_STREQ(list.Tag, "CHUNKLIST");
    EXPECT_STREQ(list.Name, "");
    EXPECT_EQ(list.Id, -1);
    EXPECT_EQ(list.GetType(), 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetTotalSize(), 512);

    // The buffer is 8 bytes longer and filled with 0xCD, so any byte written past 512 shows in the
    // guard check.
    Bytes b(520, 0xCD);
    EXPECT_EQ(list.WriteToMemory(b.data()), 512);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 512), RawListRecord("", -1, list.UserId, 0, 0));
    EXPECT_TRUE(AllBytesAre(b.data(), 512, 520, 0xCD));

    // Reading the bare record back consumes exactly its 512 bytes and yields no chunks.
    int64_t consumed = 0;
    auto back = ReadList(Bytes(b.begin(), b.begin() + 512), &consumed);
    EXPECT_EQ(consumed, 512);
    EXPECT_EQ(back->GetCount(), 0);
}

TEST(ChunkList, StoredFormIsTheListRecordThenTheChunkRecords)
{
    std::unique_ptr<TVEChunkList> list(
        ListOf("map_01", 1100, 1,
               {ImageChunk("VEIMAGE_000000", "maps/map01.png", 2, 2, 4, Pattern(16, 8)),
                SceneTextChunk("scene", Text("#Inventor"))},
               5));
    // The image kind fields start at record offset 524: width at 0, height at 4, the reserved
    // integer at 8 left zero, components at 12 and the file name from 16; the 272 bytes end at
    // 796.
    Bytes image = RawChunkRecord(4, 544, 16, "VEIMAGE_000000", Pattern(16, 8), [] {
        Bytes f(272, 0);
        PutI32(f, 0, 2);
        PutI32(f, 4, 2);
        PutI32(f, 12, 4);
        PutText(f, 16, "maps/map01.png");
        return f;
    }());
    // RawListRecord's last three arguments here are UserId 5, list Type 1 and chunk count 2; the
    // scene record is 256 header bytes, a 272-byte kind block and 9 payload bytes.
    const Bytes expected = Concat({RawListRecord("map_01", 1100, 5, 1, 2), image,
                                   RawChunkRecord(14, 272, 9, "scene", Text("#Inventor"))});
    ASSERT_EQ(list->GetTotalSize(), static_cast<int64_t>(expected.size()));
    Bytes b(expected.size() + 8, 0xCD);
    EXPECT_EQ(list->WriteToMemory(b.data()), static_cast<int64_t>(expected.size()));
    // Comparing byte by byte makes a failure name the first differing offset.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(b[i], expected[i]) << "stored list byte " << i;
    EXPECT_TRUE(AllBytesAre(b.data(), expected.size(), b.size(), 0xCD)) << "wrote past the stored form";
}

TEST(ChunkList, EveryKindReadsBackAndRewritesToTheSameBytes)
{
    auto list = ListWithEveryKind();
    const Bytes stored = StoredList(*list);
    ASSERT_EQ(static_cast<int64_t>(stored.size()), list->GetTotalSize());

    int64_t consumed = 0;
    auto back = ReadList(stored, &consumed);
    EXPECT_EQ(consumed, static_cast<int64_t>(stored.size()));
    EXPECT_STREQ(back->Name, "everything");
    EXPECT_EQ(back->Id, 42);
    EXPECT_EQ(back->UserId, 77);
    EXPECT_EQ(back->GetType(), 1);
    // Chunks come back in stored order: WAV 8, raw RGBA image 4, VRML shape 14, BMP 5, AVI 10,
    // camera 15, TXT 1 and RTF 2.
    EXPECT_EQ(TypesOf(*back), (std::vector<uint32_t>{8, 4, 14, 5, 10, 15, 1, 2}));
    for (int i = 0; i < back->GetCount(); ++i) {
        EXPECT_STREQ(back->GetChunk(i)->Name, list->GetChunk(i)->Name);
        EXPECT_EQ(back->GetChunk(i)->Size, list->GetChunk(i)->Size);
    }
    // Writing the read-back list again must reproduce every stored byte.
    EXPECT_EQ(StoredList(*back), stored);
}

TEST(ChunkList, GarbageInTheListRecordsReservedBytesReadsTheSame)
{
    std::unique_ptr<TVEChunkList> list(ListOf("sounds", 200, 0, {WavChunk("default")}));
    const Bytes clean = StoredList(*list);
    // "CHUNKLIST" ends with its NUL at 9, the name field starts at 64 and "sounds" has its NUL at
    // 70; the bytes from 320 up to 329 and the chunk count at 332 stay untouched.
    Bytes dirty = clean;
    for (int i = 10; i < 64; ++i) dirty[i] = 0xA5;                    // after the tag's NUL
    for (int i = 64 + 7; i < 320; ++i) dirty[i] = uint8_t(i);         // after the name's NUL
    for (int i = 329; i < 332; ++i) dirty[i] = 0xFF;                  // reserved after Type
    for (int i = 336; i < 512; ++i) dirty[i] = uint8_t(0x5A ^ i);     // reserved tail

    int64_t consumed = 0;
    auto back = ReadList(dirty, &consumed);
    EXPECT_EQ(consumed, static_cast<int64_t>(dirty.size()));
    EXPECT_STREQ(back->Name, "sounds");
    EXPECT_EQ(back->GetType(), 0);
    EXPECT_EQ(back->GetCount(), 1);
    // Rewriting yields the clean bytes, so the reader carries none of the garbage into the list.
    EXPECT_EQ(StoredList(*back), clean);
}

TEST(ChunkList, TheTagIsTakenAsItStandsWithoutComparison)
{
    // The list record's tag is "NOTALIST"; the reader still reads the WAV record and keeps the tag
    // as found.
    const Bytes stored = Concat({RawListRecord("odd", 1, 0, 0, 1, "NOTALIST"), WavRecord("w", Text("abc"))});
    int64_t consumed = 0;
    auto back = ReadList(stored, &consumed);
    EXPECT_EQ(consumed, static_cast<int64_t>(stored.size()));
    EXPECT_STREQ(back->Tag, "NOTALIST");
    EXPECT_EQ(back->GetCount(), 1);
}

// Each record's end offset: the list record is 512 bytes, the WAV record 256 + 276 + 50 = 582, the
// image record 256 + 544 + 20 = 820 and the scene record 256 + 272 + 30 = 558, so the three chunks
// end at 1094, 1914 and 2472.
TEST(ChunkList, DataEndingEarlyReturnsZeroAndKeepsTheChunksReadBefore)
{
    std::unique_ptr<TVEChunkList> list(
        ListOf("three", 3, 0,
               {WavChunk("a", Pattern(50)), ImageChunk("b", "b.png", 1, 1, 4, Pattern(20)),
                SceneTextChunk("c", Pattern(30))}));
    const Bytes stored = StoredList(*list);
    const int64_t ends[3] = {512 + 532 + 50, 512 + 532 + 50 + 800 + 20, static_cast<int64_t>(stored.size())};
    ASSERT_EQ(ends[2], 512 + 582 + 820 + 558);

    // Every length short of the whole: 0, with exactly the records that fit.
    for (int64_t length = 0; length < ends[2]; ++length) {
        int64_t consumed = -1;
        auto back = ReadList(stored, length, &consumed);
        // Counts the records that end within `length`; at length 1500, for example, only the first
        // (ending at 1094) fits, so one chunk is kept, and any length under 1094 keeps none.
        int complete = 0;
        while (complete < 3 && ends[complete] <= length)
            ++complete;
        ASSERT_EQ(consumed, 0) << "length " << length;
        ASSERT_EQ(back->GetCount(), complete) << "length " << length;
    }
}

TEST(ChunkList, ChunkCountBeyondTheRecordsReturnsZeroAndKeepsThem)
{
    // Each count exceeds the two records present, up to INT32_MAX; reading stops at the end of the
    // data with 0 and both chunks kept.
    for (int32_t count : {3, 1000, INT32_MAX}) {
        const Bytes stored = Concat({RawListRecord("l", 1, 0, 0, count), WavRecord("a", Text("x")),
                                     WavRecord("b", Text("yy"))});
        int64_t consumed = -1;
        auto back = ReadList(stored, &consumed);
        EXPECT_EQ(consumed, 0) << "ChunkCount " << count;
        EXPECT_EQ(back->GetCount(), 2) << "ChunkCount " << count;
    }
}

TEST(ChunkList, NegativeChunkCountReadsNoChunk)
{
    // A count of -5 reads as an empty list: only the 512-byte list record is consumed and the WAV
    // record after it is left alone.
    const Bytes stored = Concat({RawListRecord("l", 1, 0, 0, -5), WavRecord("a", Text("x"))});
    int64_t consumed = -1;
    auto back = ReadList(stored, &consumed);
    EXPECT_EQ(consumed, 512);
    EXPECT_EQ(back->GetCount(), 0);
}

TEST(ChunkList, ChunkHeaderWithoutTheTagStopsWithZero)
{
    // The tags are a misspelling, an empty tag, a longer tag beginning with "VECHUNK", and the
    // list's own tag; the second chunk is refused and the first kept.
    for (const char* tag : {"VECHUNX", "", "VECHUNK2", "CHUNKLIST"}) {
        const Bytes stored =
            Concat({RawListRecord("l", 1, 0, 0, 2), WavRecord("good", Text("x")),
                    RawChunkRecord(8, 276, 1, "bad", Text("y"), {}, tag)});
        int64_t consumed = -1;
        auto back = ReadList(stored, &consumed);
        EXPECT_EQ(consumed, 0) << "tag '" << tag << "'";
        ASSERT_EQ(back->GetCount(), 1) << "tag '" << tag << "'";
        EXPECT_STREQ(back->GetChunk(0)->Name, "good");
    }
    // The tag is compared ignoring case.
    const Bytes lower = Concat({RawListRecord("l", 1, 0, 0, 1), RawChunkRecord(8, 276, 1, "w", Text("y"), {}, "vechunk")});
    int64_t consumed = -1;
    auto back = ReadList(lower, &consumed);
    EXPECT_EQ(consumed, static_cast<int64_t>(lower.size()));
    EXPECT_EQ(back->GetCount(), 1);
}

TEST(ChunkList, TxtAndRtfRecordsAreRebuiltWithTheirKindBlock)
{
    // The TXT record has 5 payload bytes, the RTF record Size 0 and the last TXT record Size -3;
    // the WAV record in between is found only if the empty RTF chunk took exactly its 272-byte
    // kind block and nothing more.
    const Bytes stored = Concat({RawListRecord("l", 1, 0, 0, 4), RawChunkRecord(1, 272, 5, "txt", Text("hello")),
                                 RawChunkRecord(2, 272, 0, "rtf", {}), WavRecord("after", Text("wave")),
                                 RawChunkRecord(1, 272, -3, "txt2", {})});
    int64_t consumed = -1;
    auto back = ReadList(stored, &consumed);
    EXPECT_EQ(consumed, static_cast<int64_t>(stored.size()));
    ASSERT_EQ(TypesOf(*back), (std::vector<uint32_t>{1, 2, 8, 1}));
    EXPECT_EQ(Bytes(back->GetChunk(0)->Data, back->GetChunk(0)->Data + 5), Text("hello"));
    EXPECT_EQ(back->GetChunk(1)->Data, nullptr);
    EXPECT_STREQ(back->GetChunk(2)->Name, "after");
    EXPECT_EQ(Bytes(back->GetChunk(2)->Data, back->GetChunk(2)->Data + 4), Text("wave"));
}

TEST(ChunkList, UnknownTypeCodeStopsWithZeroAndKeepsTheChunksBefore)
{
    // Codes 0, 3 and 99 name no kind, 0x80000008 has WAV's low byte but high bits set, and
    // 0xFFFFFFFF is all ones; each stops the read at the second record.
    for (uint32_t code : {0u, 3u, 99u, 0x80000008u, 0xFFFFFFFFu}) {
        const Bytes stored =
            Concat({RawListRecord("l", 1, 0, 0, 3), WavRecord("first", Text("x")),
                    RawChunkRecord(code, 272, 0, "odd", {}), WavRecord("third", Text("z"))});
        int64_t consumed = -1;
        auto back = ReadList(stored, &consumed);
        EXPECT_EQ(consumed, 0) << "type code " << code;
        ASSERT_EQ(back->GetCount(), 1) << "type code " << code;
        EXPECT_STREQ(back->GetChunk(0)->Name, "first");
    }
}

TEST(ChunkList, NegativeSizeMeansNoPayloadAndTheNextRecordFollowsTheKindBlock)
{
    // Sizes -7 and INT32_MIN give no payload, so the next record starts right after each kind
    // block: at 512 + 532 = 1044, then 1044 + 800 = 1844.
    const Bytes stored = Concat({RawListRecord("l", 1, 0, 0, 3), RawChunkRecord(8, 276, -7, "silent", {}),
                                 RawChunkRecord(4, 544, INT32_MIN, "img", {}),
                                 RawChunkRecord(14, 272, 6, "scene", Text("#scene"))});
    int64_t consumed = -1;
    auto back = ReadList(stored, &consumed);
    EXPECT_EQ(consumed, static_cast<int64_t>(stored.size()));
    ASSERT_EQ(back->GetCount(), 3);
    EXPECT_EQ(back->GetChunk(0)->Data, nullptr);
    EXPECT_EQ(back->GetChunk(1)->Data, nullptr);
    EXPECT_EQ(Bytes(back->GetChunk(2)->Data, back->GetChunk(2)->Data + 6), Text("#scene"));
}

TEST(ChunkList, SizeBeyondTheDataReturnsZero)
{
    // Each Size exceeds the one payload byte present; the reader returns 0 and keeps only the
    // chunk before.
    for (int32_t size : {2, 1000, INT32_MAX}) {
        const Bytes stored =
            Concat({RawListRecord("l", 1, 0, 0, 2), WavRecord("ok", Text("x")), RawChunkRecord(8, 276, size, "big", Text("a"))});
        int64_t consumed = -1;
        auto back = ReadList(stored, &consumed);
        EXPECT_EQ(consumed, 0) << "Size " << size;
        EXPECT_EQ(back->GetCount(), 1) << "Size " << size;
    }
}

TEST(ChunkList, NamesWithoutNulKeepTheirFirst255Characters)
{
    Bytes record = RawListRecord("", 1, 0, 0, 0);
    // 256 'L's fill the whole name field from offset 64 to 320, leaving no NUL inside it.
    PutText(record, 64, std::string(256, 'L'));
    int64_t consumed = -1;
    auto back = ReadList(record, &consumed);
    EXPECT_EQ(consumed, 512);
    // strnlen bounded by the field size keeps the check inside the array; the reader keeps 255
    // characters and puts the NUL at 255.
    EXPECT_EQ(std::string(back->Name, strnlen(back->Name, sizeof back->Name)), std::string(255, 'L'));
    EXPECT_EQ(back->Name[255], '\0');
    // Dump and FindChunk stay inside the field.
    std::string text;
    back->Dump(text);
    EXPECT_NE(text.find("Name: '" + std::string(255, 'L') + "'"), std::string::npos);

    // SetName cuts a longer name the same way, to 255 characters.
    TVEChunkList named;
    named.SetName((std::string(255, 'n') + "tail").c_str());
    EXPECT_EQ(std::string(named.Name), std::string(255, 'n'));
}

TEST(ChunkList, FindChunkMatchesKindAndNameIgnoringAsciiCase)
{
    // The name "shared" appears on a camera, a WAV and an image chunk, and the last two WAV names
    // differ from earlier ones only in case, so each search shows both the kind filter and which
    // match wins.
    std::unique_ptr<TVEChunkList> list(ListOf(
        "l", 1, 0,
        {CameraChunk("shared", 0, 0, 0), WavChunk("default"), WavChunk("shared"),
         ImageChunk("shared", "x.png", 1, 1, 4), SceneTextChunk("Scene"), ChunkOf<TVEChunkBmp>("bmp", Text("b")),
         AviChunk("movie"), ChunkOf<TVEChunkTxt>("notes", Text("t")), ChunkOf<TVEChunkRtf>("rich", Text("r")),
         WavChunk("\xE4nder"), WavChunk("DEFAULT")}));
    // Kind -8 is not taken as WAV code 8 and finds nothing.
    struct Case {
        int8_t Kind;
        const char* Name;
        int ExpectedIndex;  // -1 for none
    };
    const Case cases[] = {
        {8, "DEFAULT", 1},   // case ignored, first of two matches
        {8, "default", 1},   {8, "Shared", 2},   {4, "SHARED", 3}, {14, "scene", 4},
        {5, "BMP", 5},       {10, "Movie", 6},
        {15, "shared", -1},  // camera chunks are not searched
        {1, "notes", -1},    {2, "rich", -1},    // nor TXT and RTF
        {4, "default", -1},  // an image search never returns a WAV chunk
        {8, "defaul", -1},   {8, "default ", -1}, {8, "", -1},
        {8, "\xC4nder", -1},  // only ASCII letters ignore case
        {8, "\xE4NDER", 9},
        {-8, "default", -1},
    };
    // Comparing pointers checks that the chunk at the expected index is returned; "DEFAULT" at
    // index 10 never wins because "default" at index 1 comes first.
    for (const Case& c : cases) {
        TVEChunk* found = list->FindChunk(c.Kind, c.Name);
        TVEChunk* expected = c.ExpectedIndex < 0 ? nullptr : list->GetChunk(c.ExpectedIndex);
        EXPECT_EQ(found, expected) << "FindChunk(" << int(c.Kind) << ", \"" << c.Name << "\")";
    }
}

TEST(ChunkList, FindImageAndIsNewImageCompareFileNamesExactly)
{
    // Two image chunks share one file name, and FindImage returns the first; a WAV chunk named
    // like a file is not searched.
    TVEChunkImageRawRgba* first = ImageChunk("VEIMAGE_000000", "textures/Wood.png", 1, 1, 4);
    TVEChunkImageRawRgba* second = ImageChunk("VEIMAGE_000001", "textures/Wood.png", 1, 1, 4);
    std::unique_ptr<TVEChunkList> list(
        ListOf("l", 1, 1, {WavChunk("textures/stone.png"), first, second}));
    // In every case here IsNewImage is true exactly when FindImage returns null.
    EXPECT_EQ(list->FindImage("textures/Wood.png"), first);
    EXPECT_FALSE(list->IsNewImage("textures/Wood.png"));
    EXPECT_EQ(list->FindImage("textures/wood.png"), nullptr);
    EXPECT_TRUE(list->IsNewImage("textures/wood.png"));
    EXPECT_EQ(list->FindImage("textures/stone.png"), nullptr) << "only image chunks are searched";
    EXPECT_TRUE(list->IsNewImage("textures/stone.png"));
    EXPECT_EQ(list->FindImage("textures/Wood.pn"), nullptr);
    EXPECT_EQ(list->FindImage(""), nullptr);
}

TEST(ChunkList, IndexAccessAndAddChunk)
{
    std::unique_ptr<TVEChunkList> list(ListOf("l", 1, 0, {WavChunk("a"), WavChunk("b")}));
    // A null chunk is not added, so the count stays 2.
    list->AddChunk(nullptr);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetChunk(-1), nullptr);
    EXPECT_EQ(list->GetChunk(2), nullptr);
    EXPECT_STREQ(list->GetChunk(1)->Name, "b");
    // Each WAV record counts 532 bytes before its payload plus 9 payload bytes: 512 + 2 * 541 =
    // 1594.
    EXPECT_EQ(list->GetTotalSize(), 512 + 2 * (532 + 9));
}

TEST(ChunkList, ClearEmptiesAndResetsTypeButKeepsTheIdentity)
{
    std::unique_ptr<TVEChunkList> list(
        ListOf("mainscene", 100, 1, {ImageChunk("VEIMAGE_000000", "a.png", 1, 1, 4), SceneTextChunk("s"),
                                     CameraChunk("c", 1, 2, 3), WavChunk("w")},
               9));
    // Clear drops the four chunks and resets Type from 1 to 0 but keeps Name, Id and UserId; the
    // stored size falls back to the bare 512-byte record and the list accepts new chunks
    // afterwards.
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetType(), 0);
    EXPECT_STREQ(list->Name, "mainscene");
    EXPECT_EQ(list->Id, 100);
    EXPECT_EQ(list->UserId, 9);
    EXPECT_EQ(list->GetTotalSize(), 512);
    list->AddChunk(WavChunk("again"));
    EXPECT_EQ(list->GetCount(), 1);
}

TEST(ChunkList, ChunkWithoutPayloadMakesTheWriteFallShortButIsCounted)
{
    // The middle WAV chunk has no payload, so it writes nothing while GetTotalSize still counts
    // its 532 bytes; the chunk count at offset 332 still says three.
    std::unique_ptr<TVEChunkList> list(ListOf("l", 1, 0, {WavChunk("a"), new TVEChunkWav, WavChunk("c")}));
    Bytes b(static_cast<size_t>(list->GetTotalSize()), 0);
    const int64_t written = list->WriteToMemory(b.data());
    EXPECT_EQ(written, list->GetTotalSize() - 532);
    EXPECT_EQ(I32At(b, 332), 3) << "ChunkCount counts the chunk that wrote nothing";
}

TEST(ChunkList, DumpReportsWavChunksAroundAnAviChunkUnderTheirIndexes)
{
    std::unique_ptr<TVEChunkList> list(
        ListOf("sounds", 200, 0, {WavChunk("default", Pattern(10)), AviChunk("movie"), WavChunk("sound_A", Pattern(3))}));
    std::string text = "before";
    list->Dump(text);
    EXPECT_EQ(text,
              "before"
              "\n\nChunk List:"
              "\n    Name: 'sounds'\n    Id: 200\n    UserId: 0\n    Type: 0\n    Total chunks: 3"
              "\n\n      Chunk : [ 0 ]"
              "\n      Type: 8  [ wav sound ]"
              "\n      Size: 542"
              "\n      Name: default"
              "\n      Id: -1"
              "\n      UserId: 0"
              "\n\n      Chunk : [ 2 ]"
              "\n      Type: 8  [ wav sound ]"
              "\n      Size: 535"
              "\n      Name: sound_A"
              "\n      Id: -1"
              "\n      UserId: 0");
}

TEST(ChunkList, DumpHasATypeLineForEachReportedKindAndThePosOfCameras)
{
    TVEChunk* img = ImageChunk("VEIMAGE_000000", "a.png", 2, 2, 4, Pattern(16));
    img->Id = 5;
    img->UserId = -2;
    // Reported kinds print a bracketed label after their code, and TXT at index 3 and RTF at 5 are
    // skipped; sizes are 800 + 16 = 816, 528 + 20 = 548, 532 + 4 = 536 and 888 for the camera
    // without payload, whose position prints with three decimals.
    std::unique_ptr<TVEChunkList> list(ListOf(
        "every", -1, 255,
        {img, SceneTextChunk("scene", Pattern(20)), ChunkOf<TVEChunkBmp>("bmp", Pattern(4)),
         ChunkOf<TVEChunkTxt>("txt", Pattern(4)), CameraChunk("cam", 1.5, -2.25, 1000.0),
         ChunkOf<TVEChunkRtf>("rtf", Pattern(4))},
        -3));
    std::string text;
    list->Dump(text);
    EXPECT_EQ(text,
              "\n\nChunk List:"
              "\n    Name: 'every'\n    Id: -1\n    UserId: -3\n    Type: 255\n    Total chunks: 6"
              "\n\n      Chunk : [ 0 ]\n      Type: 4  [ raw rgba ]\n      Size: 816"
              "\n      Name: VEIMAGE_000000\n      Id: 5\n      UserId: -2"
              "\n\n      Chunk : [ 1 ]\n      Type: 14  [ vrml shape ]\n      Size: 548"
              "\n      Name: scene\n      Id: -1\n      UserId: 0"
              "\n\n      Chunk : [ 2 ]\n      Type: 5  [ bmp image ]\n      Size: 536"
              "\n      Name: bmp\n      Id: -1\n      UserId: 0"
              "\n\n      Chunk : [ 4 ]\n      Type: 15  [ camera ]\n      Size: 888"
              "\n      Name: cam\n      Id: -1\n      UserId: 0"
              "\n      Pos:  1.500, -2.250, 1000.000");
}
