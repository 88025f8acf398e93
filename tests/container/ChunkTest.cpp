// Chunk records: the byte layout of every kind against the format table,
// reading back (also from records whose reserved bytes hold garbage), the
// refusal to write a chunk without payload, SetData, the stream operations and
// loading a WAV file.
#include "container/TVEChunk.h"
#include "container/Tzlib.h"
#include "platform/PlatformErrors.h"

#include "ContainerFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace fixtures;

namespace {

using Range = std::pair<int, int>;  // [from, to) record offsets

// One row per chunk kind: type code, length of the kind block after the 256-byte header, the
// record offset where the payload starts (256 + KindBlock, e.g. 256 + 276 = 532 for WAV), a
// factory for an empty chunk, and whether SetData replaces the payload.
struct KindCase {
    const char* What;
    uint32_t Type;
    int KindBlock;
    int PayloadOffset;
    std::function<TVEChunk*()> Make;
    bool AcceptsSetData;
    // Reserved integers and payload slots of the kind, after offset 524.
    std::vector<Range> KindReserved;
};

const std::vector<KindCase>& Kinds()
{
    // Image and VRML shape refuse SetData; the camera's 632-byte block holds its 356 bytes of
    // camera data from 524 to 880 and 8 reserved bytes up to 888.
    static const std::vector<KindCase> kinds = {
        {"Txt", 1, 272, 528, [] { return new TVEChunkTxt; }, true, {{524, 528}}},
        {"Rtf", 2, 272, 528, [] { return new TVEChunkRtf; }, true, {{524, 528}}},
        {"ImageRawRgba", 4, 544, 800, [] { return new TVEChunkImageRawRgba; }, false, {{532, 536}, {796, 800}}},
        {"Bmp", 5, 276, 532, [] { return new TVEChunkBmp; }, true, {{524, 532}}},
        {"Wav", 8, 276, 532, [] { return new TVEChunkWav; }, true, {{524, 532}}},
        {"Avi", 10, 272, 528, [] { return new TVEChunkAvi; }, true, {{524, 528}}},
        {"VrmlShape", 14, 272, 528, [] { return new TVEChunkVrmlShape; }, false, {{524, 528}}},
        {"Camera", 15, 632, 888, [] { return new TVEChunkCamera; }, true, {{880, 888}}},
    };
    return kinds;
}

// Lets gtest print a case by its kind name.
void PrintTo(const KindCase& k, std::ostream* os) { *os << k.What; }

// Names each instance after the kind, so a failure reads e.g.
// EveryKind/ChunkKind.NewChunkHasTheConstructorValues/Wav.
std::string CaseName(const ::testing::TestParamInfo<KindCase>& info) { return info.param.What; }

// Used both to fill chunks in FilledChunk and to build and locate the expected bytes in
// ExpectedRecord and Dirty.
const char* const kChunkName = "chunk-name";
const char* const kFileName = "textures/wood_Floor.png";
const double kPos[3] = {1.5, -2.25, 1.0e6};

// The kind fields (record offset 524 up to the payload slot) of the chunk
// that FilledChunk makes, written from the format table.
Bytes ExpectedKindFields(uint32_t type)
{
    // Offsets into `f` are relative to record offset 524.
    if (type == VECHUNK_IMAGE_RAW_RGBA) {
        Bytes f(272, 0);  // 524 .. 796
        PutI32(f, 0, 3);        // Width     524
        PutI32(f, 4, 5);        // Height    528
        PutI32(f, 8, 0);        // reserved  532
        PutI32(f, 12, 4);       // Components 536
        PutText(f, 16, kFileName);  // FileName 540
        return f;
    }
    // 356 bytes of pattern 77 with the three doubles written at data offsets 276, 284 and 292
    // (record offsets 800, 808, 816), as FilledChunk's SetPos leaves them.
    if (type == VECHUNK_CAMERA) {
        Bytes f = Pattern(TVEChunkCamera::CameraDataSize, 77);  // 524 .. 880
        PutF64(f, 276, kPos[0]);
        PutF64(f, 284, kPos[1]);
        PutF64(f, 292, kPos[2]);
        return f;
    }
    // Other kinds have only reserved bytes and the payload slot here, which the expected record
    // holds as zero.
    return {};
}

// A chunk of the case's kind with every field set and a 37-byte payload.
TVEChunk* FilledChunk(const KindCase& k, const Bytes& payload)
{
    // Id 7 and UserId -9 match ExpectedRecord; kind fields are set only when the dynamic_cast
    // finds that kind.
    TVEChunk* c = k.Make();
    c->SetName(kChunkName);
    c->Id = 7;
    c->UserId = -9;
    GivePayload(c, payload);
    if (auto* img = dynamic_cast<TVEChunkImageRawRgba*>(c)) {
        img->Width = 3;
        img->Height = 5;
        img->Components = 4;
        img->SetFileName(kFileName);
    }
    // CameraData is filled first and SetPos afterwards, so the position overwrites its slice of
    // the pattern.
    if (auto* cam = dynamic_cast<TVEChunkCamera*>(c)) {
        const Bytes data = Pattern(TVEChunkCamera::CameraDataSize, 77);
        std::memcpy(cam->CameraData, data.data(), data.size());
        cam->SetPos(kPos);
    }
    return c;
}

Bytes ExpectedRecord(const KindCase& k, const Bytes& payload)
{
    return RawChunkRecord(k.Type, k.KindBlock, static_cast<int32_t>(payload.size()), kChunkName, payload,
                          ExpectedKindFields(k.Type), "VECHUNK", 7, -9);
}

// Writes `c` into a buffer of its record size plus a guard filled with 0xCD.
Bytes WriteRecord(TVEChunk* c, int64_t* written, size_t guard = 16)
{
    // The guard defaults to 16 bytes of 0xCD; callers comparing whole records pass 0 so the buffer
    // is exactly the record.
    Bytes b(static_cast<size_t>(c->GetRecordSize()) + guard, 0xCD);
    *written = c->CopyToMemory(b.data());
    return b;
}

// Reads a record as the list reader does: header, a new chunk of the kind,
// the kind block and payload.
std::unique_ptr<TVEChunk> ReadRecord(const KindCase& k, const Bytes& record, int64_t* consumed)
{
    // ReadChunkHeader takes the first 256 bytes and returns 256 for a valid tag; the type code at
    // header offset 64 must name the case's kind, and CopyFromMemory starts at record offset 256
    // and returns the kind block plus payload bytes consumed.
    uint8_t header[256];
    EXPECT_EQ(ReadChunkHeader(record.data(), header), 256);
    EXPECT_EQ(U32At(header, 64), k.Type);
    std::unique_ptr<TVEChunk> c(k.Make());
    const ExactBuffer exact(record);
    *consumed = c->CopyFromMemory(exact.data() + 256);
    return c;
}

void ExpectSameChunk(const TVEChunk& a, const TVEChunk& b)
{
    EXPECT_STREQ(a.Tag, b.Tag);
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(a.Size, b.Size);
    EXPECT_STREQ(a.Name, b.Name);
    EXPECT_EQ(a.Id, b.Id);
    EXPECT_EQ(a.UserId, b.UserId);
    // Both chunks must agree on having a payload; contents are compared only for a positive Size.
    ASSERT_EQ(a.Data == nullptr, b.Data == nullptr);
    if (a.Data && a.Size > 0) {
        EXPECT_EQ(0, std::memcmp(a.Data, b.Data, static_cast<size_t>(a.Size)));
    }
    // Kind fields are compared only when both chunks are of that kind.
    auto* ia = dynamic_cast<const TVEChunkImageRawRgba*>(&a);
    auto* ib = dynamic_cast<const TVEChunkImageRawRgba*>(&b);
    if (ia && ib) {
        EXPECT_EQ(ia->Width, ib->Width);
        EXPECT_EQ(ia->Height, ib->Height);
        EXPECT_EQ(ia->Components, ib->Components);
        EXPECT_STREQ(ia->FileName, ib->FileName);
    }
    auto* ca = dynamic_cast<const TVEChunkCamera*>(&a);
    auto* cb = dynamic_cast<const TVEChunkCamera*>(&b);
    if (ca && cb) {
        EXPECT_EQ(0, std::memcmp(ca->CameraData, cb->CameraData, TVEChunkCamera::CameraDataSize));
    }
}

class ChunkKind : public ::testing::TestWithParam<KindCase> {};

}  // namespace

TEST_P(ChunkKind, NewChunkHasTheConstructorValues)
{
    const KindCase& k = GetParam();
    std::unique_ptr<TVEChunk> c(k.Make());
    EXPECT_STREQ(c->Tag, "VECHUNK");
    EXPECT_EQ(c->Type, k.Type);
    EXPECT_EQ(c->Size, 0);
    EXPECT_STREQ(c->Name, "");
    EXPECT_EQ(c->Id, -1);
    EXPECT_EQ(c->UserId, 0);
    EXPECT_EQ(c->Data, nullptr);
    EXPECT_TRUE(AllBytesAre(c->Reserved, 0, sizeof c->Reserved, 0));
    EXPECT_EQ(c->KindBlockLength(), k.KindBlock);
    EXPECT_EQ(c->PayloadOffset(), k.PayloadOffset);
    // With no payload the record size equals the payload offset, e.g. 532 for WAV and 888 for a
    // camera.
    EXPECT_EQ(c->GetRecordSize(), k.PayloadOffset);
    EXPECT_EQ(KindBlockLength(k.Type), k.KindBlock);

    // CreateChunk must build the same dynamic type as the case's factory.
    std::unique_ptr<TVEChunk> made(CreateChunk(k.Type));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Type, k.Type);
    EXPECT_EQ(typeid(*made), typeid(*c)) << "CreateChunk makes the kind its code names";
}

TEST_P(ChunkKind, RecordHasTheExactLayoutWithReservedBytesAndPayloadSlotZero)
{
    const KindCase& k = GetParam();
    const Bytes payload = Pattern(37);
    std::unique_ptr<TVEChunk> c(FilledChunk(k, payload));
    // 37 payload bytes past the payload offset, e.g. 532 + 37 = 569 for WAV.
    EXPECT_EQ(c->GetRecordSize(), k.PayloadOffset + 37);

    int64_t written = 0;
    const Bytes b = WriteRecord(c.get(), &written);
    ASSERT_EQ(written, k.PayloadOffset + 37);
    const Bytes expected = ExpectedRecord(k, payload);
    ASSERT_EQ(expected.size(), static_cast<size_t>(written));
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(b[i], expected[i]) << "record byte " << i << " of a " << k.What << " chunk";
    EXPECT_TRUE(AllBytesAre(b.data(), expected.size(), b.size(), 0xCD)) << "wrote past the record";

    // A few fields by their table offsets, read back as stored numbers.
    EXPECT_EQ(U32At(b, 64), k.Type);
    // Size sits at 256, Id at 516 and UserId at 520 for every kind; the camera and image fields
    // are where ExpectedKindFields placed them.
    EXPECT_EQ(I32At(b, 256), 37);
    EXPECT_EQ(I32At(b, 516), 7);
    EXPECT_EQ(I32At(b, 520), -9);
    if (k.Type == VECHUNK_CAMERA) {
        EXPECT_EQ(F64At(b.data(), 800), kPos[0]);
        EXPECT_EQ(F64At(b.data(), 808), kPos[1]);
        EXPECT_EQ(F64At(b.data(), 816), kPos[2]);
    }
    if (k.Type == VECHUNK_IMAGE_RAW_RGBA) {
        EXPECT_EQ(I32At(b, 524), 3);
        EXPECT_EQ(I32At(b, 528), 5);
        EXPECT_EQ(I32At(b, 536), 4);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 540), kFileName);
    }
}

TEST_P(ChunkKind, RecordReadsBackIntoANewChunkOfTheSameKind)
{
    const KindCase& k = GetParam();
    const Bytes payload = Pattern(37);
    std::unique_ptr<TVEChunk> original(FilledChunk(k, payload));
    int64_t written = 0;
    Bytes record = WriteRecord(original.get(), &written, 0);
    ASSERT_EQ(written, static_cast<int64_t>(record.size()));

    int64_t consumed = 0;
    std::unique_ptr<TVEChunk> back = ReadRecord(k, record, &consumed);
    // Everything after the header is consumed: the kind block plus 37 payload bytes, e.g. 276 + 37
    // = 313 for WAV.
    EXPECT_EQ(consumed, k.KindBlock + 37);
    ExpectSameChunk(*back, *original);
    // The read-back payload is a separate array from the original chunk's.
    EXPECT_NE(back->Data, original->Data);
}

// `clean` with arbitrary bytes in every reserved place and payload slot.
static Bytes Dirty(const KindCase& k, const Bytes& clean)
{
    Bytes dirty = clean;
    // "chunk-name" has 10 characters, so its NUL is at 270 and the name's garbage runs from 271 to
    // 516.
    std::vector<Range> reserved = {
        {8, 64},                                          // after the tag's NUL
        {68, 256},                                        // header reserved
        {260 + int(std::strlen(kChunkName)) + 1, 516},    // after the name's NUL
    };
    reserved.insert(reserved.end(), k.KindReserved.begin(), k.KindReserved.end());
    // The file name has 23 characters, so its NUL is at 563 and garbage fills 564 to 796.
    if (k.Type == VECHUNK_IMAGE_RAW_RGBA)
        reserved.push_back({540 + int(std::strlen(kFileName)) + 1, 796});  // after the file name's NUL
    for (const Range& r : reserved)
        for (int i = r.first; i < r.second; ++i)
            dirty[i] = uint8_t(0xE0 + (i & 0x0F));
    return dirty;
}

TEST_P(ChunkKind, GarbageInReservedBytesAndPayloadSlotReadsTheSame)
{
    const KindCase& k = GetParam();
    const Bytes payload = Pattern(37);
    const Bytes clean = ExpectedRecord(k, payload);
    const Bytes dirty = Dirty(k, clean);

    int64_t consumed = 0;
    std::unique_ptr<TVEChunk> fromDirty = ReadRecord(k, dirty, &consumed);
    EXPECT_EQ(consumed, k.KindBlock + 37);
    // The chunk read from the clean record is the reference, so ExpectSameChunk shows any field
    // the garbage reached.
    std::unique_ptr<TVEChunk> fromClean = ReadRecord(k, clean, &consumed);
    ExpectSameChunk(*fromDirty, *fromClean);

    int64_t written = 0;
    const Bytes rewritten = WriteRecord(fromDirty.get(), &written, 0);
    // Rewriting the chunk read from dirty bytes must give the clean record, so no reserved byte or
    // payload slot is carried from the input.
    EXPECT_EQ(rewritten, clean) << "a rewritten " << k.What << " record carries the garbage on";
}

TEST_P(ChunkKind, RecordWithSizeZeroOrNegativeHasNoPayload)
{
    const KindCase& k = GetParam();
    for (int32_t size : {0, -1, -100000, INT32_MIN}) {
        // The bytes after the kind block belong to the next record: a negative
        // Size must not make the reader take or skip any of them.
        Bytes record = RawChunkRecord(k.Type, k.KindBlock, size, "nothing", Pattern(64));
        // For each Size the reader consumes exactly the kind block, allocates no payload, and the
        // record size is the bare payload offset.
        int64_t consumed = 0;
        std::unique_ptr<TVEChunk> c = ReadRecord(k, record, &consumed);
        EXPECT_EQ(consumed, k.KindBlock) << "Size " << size;
        EXPECT_EQ(c->Data, nullptr) << "Size " << size;
        EXPECT_EQ(c->GetRecordSize(), k.PayloadOffset) << "Size " << size;
        EXPECT_STREQ(c->Name, "nothing");
    }
}

TEST_P(ChunkKind, NameWithoutNulKeepsItsFirst255Characters)
{
    const KindCase& k = GetParam();
    // A 256-character name leaves no NUL in the name field; the image kind gets the same for its
    // file name at 540.
    Bytes record = RawChunkRecord(k.Type, k.KindBlock, 0, std::string(256, 'N'), {});
    if (k.Type == VECHUNK_IMAGE_RAW_RGBA)
        PutText(record, 540, std::string(256, 'F'));
    int64_t consumed = 0;
    std::unique_ptr<TVEChunk> c = ReadRecord(k, record, &consumed);
    EXPECT_EQ(std::string(c->Name, strnlen(c->Name, sizeof c->Name)), std::string(255, 'N'));
    EXPECT_EQ(c->Name[255], '\0');
    if (auto* img = dynamic_cast<TVEChunkImageRawRgba*>(c.get())) {
        EXPECT_EQ(std::string(img->FileName, strnlen(img->FileName, sizeof img->FileName)), std::string(255, 'F'));
        EXPECT_EQ(img->FileName[255], '\0');
    }
}

TEST_P(ChunkKind, WritesNothingWithoutATargetOrWithoutPayload)
{
    const KindCase& k = GetParam();
    std::unique_ptr<TVEChunk> c(FilledChunk(k, Pattern(10)));
    // A null target gives 0 even for a chunk with payload.
    EXPECT_EQ(c->CopyToMemory(nullptr), 0);

    // A new chunk: only the camera writes its 888 bytes.
    std::unique_ptr<TVEChunk> fresh(k.Make());
    int64_t written = -1;
    Bytes b = WriteRecord(fresh.get(), &written);
    if (k.Type == VECHUNK_CAMERA) {
        EXPECT_EQ(written, 888);
        // The camera record is 256 + 632 = 888 bytes with an empty name and Size 0.
        const Bytes expected = RawChunkRecord(15, 632, 0, "", {});
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 888), expected);
    } else {
        // Every other kind refuses and leaves the whole guarded buffer at 0xCD.
        EXPECT_EQ(written, 0);
        EXPECT_TRUE(AllBytesAre(b.data(), 0, b.size(), 0xCD)) << "a refused " << k.What << " chunk wrote bytes";
    }

    // A payload array with Size 0: only the image chunk writes (800 bytes).
    std::unique_ptr<TVEChunk> zeroSize(FilledChunk(k, {}));
    // The array is set by hand so Data is non-null while Size stays 0.
    zeroSize->Data = new uint8_t[1]{42};
    b = WriteRecord(zeroSize.get(), &written);
    // Image and camera write their bare record (800 and 888 bytes) with Size 0 stored at 256; the
    // other six kinds write nothing.
    if (k.Type == VECHUNK_IMAGE_RAW_RGBA || k.Type == VECHUNK_CAMERA) {
        EXPECT_EQ(written, k.PayloadOffset);
        EXPECT_EQ(I32At(b, 256), 0);
    } else {
        EXPECT_EQ(written, 0);
    }

    // A positive Size without an array: nothing but the camera's block.
    std::unique_ptr<TVEChunk> noArray(FilledChunk(k, {}));
    noArray->Size = 10;
    // GetRecordSize goes by Size alone, e.g. 532 + 10 = 542 for WAV although no payload bytes
    // exist.
    EXPECT_EQ(noArray->GetRecordSize(), k.PayloadOffset + 10) << "the record size does not look at Data";
    b = WriteRecord(noArray.get(), &written);
    if (k.Type == VECHUNK_CAMERA) {
        EXPECT_NE(written, noArray->GetRecordSize()) << "a camera without its payload array must fall short";
    } else {
        EXPECT_EQ(written, 0);
    }
}

TEST_P(ChunkKind, SetDataCopiesOrChangesNothing)
{
    const KindCase& k = GetParam();
    std::unique_ptr<TVEChunk> c(FilledChunk(k, Text("old")));
    const uint8_t* oldData = c->Data;
    const Bytes fresh = Pattern(9);

    // Refusals keep the payload.
    EXPECT_EQ(c->SetData(nullptr, 5), 0);
    EXPECT_EQ(c->SetData(fresh.data(), 0), 0);
    EXPECT_EQ(c->SetData(fresh.data(), -4), 0);
    EXPECT_EQ(c->Data, oldData);
    EXPECT_EQ(c->Size, 3);

    // Accepting kinds replace the 3-byte "old" payload with a copy of the 9 bytes; image and VRML
    // shape return 0 and keep it.
    const int r = c->SetData(fresh.data(), 9);
    if (k.AcceptsSetData) {
        EXPECT_EQ(r, 9);
        ASSERT_EQ(c->Size, 9);
        ASSERT_NE(c->Data, nullptr);
        EXPECT_NE(c->Data, fresh.data()) << "SetData keeps a copy, not the caller's bytes";
        EXPECT_EQ(Bytes(c->Data, c->Data + 9), fresh);
    } else {
        EXPECT_EQ(r, 0);
        EXPECT_EQ(c->Size, 3);
        EXPECT_EQ(Bytes(c->Data, c->Data + 3), Text("old"));
    }
}

TEST_P(ChunkKind, StreamWriteAndReadGiveTheSameChunk)
{
    const KindCase& k = GetParam();
    std::unique_ptr<TVEChunk> original(FilledChunk(k, Pattern(300)));
    // tmpfile gives an unnamed file that is removed when closed.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    original->WriteToStream(f);
    // The stream position after writing equals the record size, e.g. 532 + 300 = 832 for WAV.
    EXPECT_EQ(std::ftell(f), original->GetRecordSize());

    // The written bytes are the memory record.
    int64_t written = 0;
    const Bytes record = WriteRecord(original.get(), &written, 0);
    // One byte more than the record is requested, so fread returning exactly record.size() shows
    // the file holds nothing beyond the record; the spare byte is then dropped.
    Bytes onFile(record.size() + 1);
    std::rewind(f);
    ASSERT_EQ(std::fread(onFile.data(), 1, onFile.size(), f), record.size());
    onFile.pop_back();
    EXPECT_EQ(onFile, record);

    std::rewind(f);
    // The header is read separately, as with memory; ReadFromStream takes the kind block and
    // payload and returns 1 on success.
    uint8_t header[256];
    ASSERT_EQ(std::fread(header, 1, 256, f), 256u);
    std::unique_ptr<TVEChunk> back(k.Make());
    EXPECT_EQ(back->ReadFromStream(f), 1);
    ExpectSameChunk(*back, *original);
    std::fclose(f);
}

TEST_P(ChunkKind, StreamReadOfADirtyRecordWritesBackClean)
{
    const KindCase& k = GetParam();
    const Bytes clean = ExpectedRecord(k, Pattern(37));
    const Bytes dirty = Dirty(k, clean);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(dirty.data(), 1, dirty.size(), f);
    // Positions the stream after the header, where ReadFromStream expects the kind block.
    std::fseek(f, 256, SEEK_SET);
    std::unique_ptr<TVEChunk> c(k.Make());
    EXPECT_EQ(c->ReadFromStream(f), 1);
    std::fclose(f);
    int64_t written = 0;
    // The rewritten record equals the clean one, so garbage read from a stream is not kept either.
    EXPECT_EQ(WriteRecord(c.get(), &written, 0), clean) << "reserved bytes read from a stream were written back";
}

TEST_P(ChunkKind, StreamReadOfAShortRecordReturnsZero)
{
    const KindCase& k = GetParam();
    const Bytes record = ExpectedRecord(k, Pattern(300));
    // Cut inside the kind block, then inside the payload.
    for (size_t cut : {size_t(256 + 10), record.size() - 1}) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(record.data(), 1, cut, f);
        std::fseek(f, 256, SEEK_SET);
        std::unique_ptr<TVEChunk> c(k.Make());
        EXPECT_EQ(c->ReadFromStream(f), 0) << "cut at " << cut;
        // Cut 266 lies 10 bytes into the kind block, before every kind's payload offset; the other
        // cut drops only the last payload byte.
        if (cut < size_t(k.PayloadOffset)) {
            EXPECT_EQ(c->Data, nullptr) << "a short kind block allocates nothing";
        }
        std::fclose(f);
    }
}

TEST_P(ChunkKind, StreamReadOfAShortKindBlockLeavesTheChunkAsItWas)
{
    const KindCase& k = GetParam();
    const Bytes record = ExpectedRecord(k, Pattern(37));
    // A whole read first, so that the reader's working storage has held a
    // record's fields before the short read.
    {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(record.data(), 1, record.size(), f);
        std::fseek(f, 256, SEEK_SET);
        std::unique_ptr<TVEChunk> whole(k.Make());
        ASSERT_EQ(whole->ReadFromStream(f), 1);
        std::fclose(f);
    }
    // Fields unlike the record's, so that anything taken from it shows.
    auto prepare = [](TVEChunk* c) {
        c->SetName("before");
        c->Id = 41;
        c->UserId = 42;
        GivePayload(c, Pattern(9, 3));
        if (auto* img = dynamic_cast<TVEChunkImageRawRgba*>(c)) {
            img->Width = 11;
            img->Height = 13;
            img->Components = 2;
            img->SetFileName("before.png");
        }
        // ReservedInt of WAV and BMP is checked separately below because ExpectSameChunk does not
        // compare it.
        if (auto* wav = dynamic_cast<TVEChunkWav*>(c))
            wav->ReservedInt = 5;
        if (auto* bmp = dynamic_cast<TVEChunkBmp*>(c))
            bmp->ReservedInt = 5;
        if (auto* cam = dynamic_cast<TVEChunkCamera*>(c))
            std::memset(cam->CameraData, 0x5A, sizeof cam->CameraData);
    };
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(record.data(), 1, 256 + 10, f);
    std::fseek(f, 256, SEEK_SET);
    std::unique_ptr<TVEChunk> c(k.Make());
    prepare(c.get());
    // The file holds only 10 bytes of the kind block, so the read fails with 0.
    EXPECT_EQ(c->ReadFromStream(f), 0);
    std::fclose(f);

    // A second chunk prepared the same way is the reference: after the failed read every field,
    // the payload and the kind fields must be as prepare set them.
    std::unique_ptr<TVEChunk> expected(k.Make());
    prepare(expected.get());
    ExpectSameChunk(*c, *expected);
    if (auto* wav = dynamic_cast<TVEChunkWav*>(c.get())) {
        EXPECT_EQ(wav->ReservedInt, 5);
    }
    if (auto* bmp = dynamic_cast<TVEChunkBmp*>(c.get())) {
        EXPECT_EQ(bmp->ReservedInt, 5);
    }
}

TEST_P(ChunkKind, StreamWriteOfAChunkWithoutPayloadWritesNothing)
{
    const KindCase& k = GetParam();
    if (k.Type == VECHUNK_CAMERA)
        GTEST_SKIP() << "a camera chunk always has a whole record";
    // A new chunk of any other kind has no payload, and WriteToStream leaves the file empty.
    std::unique_ptr<TVEChunk> c(k.Make());
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    c->WriteToStream(f);
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
}

// Runs every ChunkKind test once for each of the eight rows of Kinds().
INSTANTIATE_TEST_SUITE_P(EveryKind, ChunkKind, ::testing::ValuesIn(Kinds()), CaseName);

TEST(Chunk, CreateChunkOfACodeNoKindUsesIsNull)
{
    // Codes between the used ones (3, 6, 7, 9, 11, 13, 16) and far from them each give no chunk
    // and a kind block length of 0.
    for (uint32_t code : {0u, 3u, 6u, 7u, 9u, 11u, 13u, 16u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(CreateChunk(code), nullptr) << "code " << code;
        EXPECT_EQ(KindBlockLength(code), 0) << "code " << code;
    }
}

TEST(Chunk, ReadChunkHeaderComparesTheWholeTagIgnoringCase)
{
    struct Case {
        std::string Tag;
        int Expected;
    };
    // Only the whole tag passes, in any letter case; a longer tag or a prefix fails.
    const Case cases[] = {
        {"VECHUNK", 256}, {"VeChunk", 256}, {"vechunk", 256}, {"VECHUNK2", 0},
        {"VECHUN", 0},    {"", 0},          {"XECHUNK", 0},   {"CHUNKLIST", 0},
    };
    for (const Case& c : cases) {
        // Pattern fills the rest, so the bytes after the tag's NUL are nonzero; the header is
        // copied even when the tag is refused.
        Bytes source = Pattern(256, 5);
        PutText(source, 0, c.Tag);
        source[c.Tag.size()] = 0;
        const ExactBuffer exact(source);
        uint8_t header[256] = {};
        EXPECT_EQ(ReadChunkHeader(exact.data(), header), c.Expected) << "tag '" << c.Tag << "'";
        EXPECT_EQ(0, std::memcmp(header, source.data(), 256)) << "the whole header is copied";
    }
    // A header without any NUL: no read beyond its 256 bytes.
    const ExactBuffer noNul(Bytes(256, 'V'));
    uint8_t header[256];
    EXPECT_EQ(ReadChunkHeader(noNul.data(), header), 0);
}

TEST(Chunk, NamesAreCutTo255Characters)
{
    // The image kind is used because it has both SetName and SetFileName.
    TVEChunkImageRawRgba c;
    const std::string fits(255, 'a');
    c.SetName(fits.c_str());
    EXPECT_EQ(std::string(c.Name), fits);
    // 263 characters, cut to the first 255 by both setters.
    const std::string tooLong = std::string(255, 'b') + "overflow";
    c.SetName(tooLong.c_str());
    EXPECT_EQ(std::string(c.Name), std::string(255, 'b'));
    c.SetFileName(tooLong.c_str());
    EXPECT_EQ(std::string(c.FileName), std::string(255, 'b'));
    c.SetName("short");
    EXPECT_STREQ(c.Name, "short");
    // After "short", bytes 5 to 255 of Name are zero, so nothing of the earlier 255-character name
    // remains.
    EXPECT_TRUE(AllBytesAre(reinterpret_cast<uint8_t*>(c.Name), 5, 256, 0)) << "the old name's tail stays";
}

TEST(Chunk, CameraPosReadsFromTheDataAtOffset276)
{
    // The 356 camera data bytes from record offset 524, with the position doubles at data offsets
    // 276, 284 and 292.
    Bytes fields = Pattern(356, 4);
    PutF64(fields, 276, -0.125);
    PutF64(fields, 284, 42.0);
    PutF64(fields, 292, 7.75);
    const Bytes record = RawChunkRecord(15, 632, 0, "cam", {}, fields);
    TVEChunkCamera cam;
    // With Size 0 the read consumes exactly the 632-byte kind block.
    EXPECT_EQ(cam.CopyFromMemory(ExactBuffer(record).data() + 256), 632);
    double pos[3];
    cam.GetPos(pos);
    EXPECT_EQ(pos[0], -0.125);
    EXPECT_EQ(pos[1], 42.0);
    EXPECT_EQ(pos[2], 7.75);
    EXPECT_EQ(0, std::memcmp(cam.CameraData, fields.data(), 356)) << "the camera data is carried as read";
}

// ---------------------------------------------------------------- LoadFromFile

namespace {

// Writes `content` to a new file made by mkstemp, which picks a unique name, and deletes the file
// when the object goes out of scope.
struct TempFile {
    std::string Path;
    explicit TempFile(const Bytes& content)
    {
        char name[] = "/tmp/tallivor-chunk-XXXXXX";
        const int fd = mkstemp(name);
        Path = name;
        std::FILE* f = fdopen(fd, "wb");
        if (!content.empty())
            std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    ~TempFile() { std::remove(Path.c_str()); }
};

}  // namespace

TEST(ChunkWav, LoadFromFileStoresTheWholeFileCompressed)
{
    const Bytes wave = Concat({Text("RIFF....WAVEfmt "), Pattern(70000)});
    TempFile file(wave);
    TVEChunkWav c;
    c.SetName("sound_A");
    ASSERT_TRUE(c.LoadFromFile(file.Path.c_str()));
    ASSERT_GT(c.Size, 2);
    // 0x78 0x9C is the zlib header for default compression, so the payload holds the whole file as
    // a zlib stream, not its raw bytes.
    EXPECT_EQ(c.Data[0], 0x78);
    EXPECT_EQ(c.Data[1], 0x9C);
    EXPECT_STREQ(c.Name, "sound_A") << "LoadFromFile does not touch the name";
    int size = c.Size;
    // InflateBuffer takes the compressed length in `size` and leaves the inflated length there;
    // the returned array is freed with delete[].
    uint8_t* inflated = InflateBuffer(c.Data, size);
    EXPECT_EQ(Bytes(inflated, inflated + size), wave);
    delete[] inflated;

    // Loading again replaces the payload.
    TempFile other(Text("short"));
    ASSERT_TRUE(c.LoadFromFile(other.Path.c_str()));
    size = c.Size;
    inflated = InflateBuffer(c.Data, size);
    EXPECT_EQ(Bytes(inflated, inflated + size), Text("short"));
    delete[] inflated;
}

TEST(ChunkWav, LoadFromFileOfAnEmptyFileGivesTheEightByteEmptyStream)
{
    TempFile file({});
    TVEChunkWav c;
    EXPECT_TRUE(c.LoadFromFile(file.Path.c_str()));
    // Empty input compresses to 8 bytes: the 2-byte zlib header, 03 00 for an empty final block,
    // and the Adler-32 of no data, which is 1.
    ASSERT_EQ(c.Size, 8);
    EXPECT_EQ(Bytes(c.Data, c.Data + 8), Bytes({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(ChunkWav, LoadFromFileOfAMissingFileThrowsNamingItAndKeepsThePayload)
{
    TVEChunkWav c;
    GivePayload(&c, Text("kept"));
    const std::string path = "/nonexistent-dir/sound_B.wav";
    try {
        // An unopenable path throws EFOpenError whose message contains the path.
        c.LoadFromFile(path.c_str());
        FAIL() << "no error for a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // The failed load leaves the earlier 4-byte payload in place.
    ASSERT_EQ(c.Size, 4);
    EXPECT_EQ(Bytes(c.Data, c.Data + 4), Text("kept"));
}
