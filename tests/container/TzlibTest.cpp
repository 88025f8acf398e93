// The memory stream and the deflate module: stream positions and growth, the
// exact empty zlib stream, every result code the callers rely on, and round
// trips across the 16384-byte window boundaries.
#include "container/Tzlib.h"
#include "platform/PlatformErrors.h"
#include "platform/TMemoryStream.h"

#include "ContainerFixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using fixtures::Bytes;
using fixtures::Pattern;

namespace {

// The two-byte zlib header at the default level, an empty final block, then the Adler-32 of no
// data, which is 1.
const Bytes EmptyZlibStream = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};

// The position is left at the end of the written bytes, not at 0.
TMemoryStream StreamOf(const Bytes& b)
{
    TMemoryStream s;
    s.Write(b.data(), static_cast<int64_t>(b.size()));
    return s;
}

// Copies the whole content, whatever the current position.
Bytes ContentOf(const TMemoryStream& s)
{
    return Bytes(s.Memory(), s.Memory() + s.GetSize());
}

// Bytes that compress well but not trivially: a slow wave with a little noise.
Bytes Compressible(size_t n, uint32_t seed = 3)
{
    // The base value changes every 64 bytes and cycles every 200 * 64 = 12800 bytes. The noise
    // adds 0 to 3 from the low two bits of Pattern. For i = 130: 130 / 64 = 2, so the byte is
    // between 2 and 5.
    Bytes noise = Pattern(n, seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(((i / 64) % 200) + (noise[i] & 3));
    return b;
}

// DeflateBuffer takes the input length in size and leaves the output length there. It returns an
// array that is freed with delete[].
Bytes Deflated(const Bytes& b)
{
    int size = static_cast<int>(b.size());
    uint8_t* out = DeflateBuffer(b.data(), size);
    Bytes result(out, out + size);
    delete[] out;
    return result;
}

// Same in-out use of size as Deflated, here for InflateBuffer.
Bytes Inflated(const Bytes& b)
{
    int size = static_cast<int>(b.size());
    uint8_t* out = InflateBuffer(b.data(), size);
    Bytes result(out, out + size);
    delete[] out;
    return result;
}

}  // namespace

// ---------------------------------------------------------------- TMemoryStream

TEST(MemoryStream, WritesGrowReadsStopAtTheEndAndPositionsClamp)
{
    TMemoryStream s;
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.Write("abcdef", 6), 6);
    EXPECT_EQ(s.GetPosition(), 6);
    EXPECT_EQ(s.GetSize(), 6);

    // Writing inside the stream overwrites and grows only past the end.
    s.SetPosition(4);
    // At position 4 of "abcdef", XYZ overwrites e and f and adds one byte, so the size goes from 6
    // to 7.
    EXPECT_EQ(s.Write("XYZ", 3), 3);
    EXPECT_EQ(s.GetSize(), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 7), "abcdXYZ");

    char buf[16] = {};
    s.SetPosition(5);
    EXPECT_EQ(s.Read(buf, 16), 2) << "a read returns only the bytes left";
    EXPECT_EQ(std::string(buf, 2), "YZ");
    EXPECT_EQ(s.Read(buf, 16), 0) << "a read at the end returns 0";
    EXPECT_EQ(s.Read(buf, 0), 0);
    EXPECT_EQ(s.Write("q", 0), 0);
    // A zero or negative count writes nothing and leaves the size at 7.
    EXPECT_EQ(s.Write("q", -5), 0);
    EXPECT_EQ(s.GetSize(), 7);

    // Positions are clamped to the range from 0 to the size: -3 becomes 0 and 100 becomes 7.
    s.SetPosition(-3);
    EXPECT_EQ(s.GetPosition(), 0);
    s.SetPosition(100);
    EXPECT_EQ(s.GetPosition(), 7);
    // Shrinking the stream below the position pulls the position back to the new end, 3.
    s.SetSize(3);
    EXPECT_EQ(s.GetPosition(), 3);
    EXPECT_EQ(s.GetSize(), 3);
}

TEST(MemoryStream, ManySmallWritesKeepEveryByte)
{
    TMemoryStream s;
    const Bytes expected = Pattern(100000);
    // 100000 = 14285 * 7 + 5, so the last write is 5 bytes. The min keeps that last write from
    // going past the end of the data.
    for (size_t i = 0; i < expected.size(); i += 7)
        s.Write(expected.data() + i, static_cast<int64_t>(std::min<size_t>(7, expected.size() - i)));
    EXPECT_EQ(ContentOf(s), expected);
}

TEST(MemoryStream, LoadFromFileOfAMissingFileThrowsNamingItAndKeepsTheContent)
{
    TMemoryStream s = StreamOf(fixtures::Text("kept"));
    const std::string path = "/nonexistent-dir/missing-sound.wav";
    try {
        // The error is EFOpenError, its message holds the path, and the stream keeps its earlier
        // content.
        s.LoadFromFile(path);
        FAIL() << "no error for a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(ContentOf(s), fixtures::Text("kept"));
}

// ---------------------------------------------------------------- Tzlib

TEST(Tzlib, DeflateOfNothingIsTheEightByteEmptyStream)
{
    int size = 0;
    uint8_t dummy = 0;
    // A size of 0 means no input byte is read; the one-byte dummy only gives a real pointer to
    // pass.
    uint8_t* out = DeflateBuffer(&dummy, size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(out, out + size), EmptyZlibStream);
    delete[] out;

    // The empty stream inflates to nothing, with result 0.
    TMemoryStream src = StreamOf(EmptyZlibStream), dst;
    // 0 is Z_OK: the empty stream is complete and valid.
    EXPECT_EQ(InflateStream(src, dst), 0);
    EXPECT_EQ(dst.GetSize(), 0);
    EXPECT_EQ(Inflated(EmptyZlibStream).size(), 0u);
}

TEST(Tzlib, EmptySourceIsADataErrorAndWritesNothing)
{
    TMemoryStream src, dst;
    // With no bytes there is not even a zlib header, so the result is a data error and not success
    // with nothing.
    EXPECT_EQ(InflateStream(src, dst), Z_DATA_ERROR);
    EXPECT_EQ(dst.GetSize(), 0);

    int size = 0;
    uint8_t dummy = 0;
    // Unlike InflateStream's error, InflateBuffer of zero bytes still returns an array, one of
    // length 0.
    uint8_t* out = InflateBuffer(&dummy, size);
    ASSERT_NE(out, nullptr) << "an array of length 0, not null";
    EXPECT_EQ(size, 0);
    delete[] out;
}

TEST(Tzlib, InvalidDataIsADataError)
{
    TMemoryStream src = StreamOf(fixtures::Text("this is not a zlib stream at all")), dst;
    EXPECT_EQ(InflateStream(src, dst), Z_DATA_ERROR);
}

TEST(Tzlib, CutShortStreamKeepsWhatWasInflatedWithPositionAtZero)
{
    const Bytes original = Compressible(200000);
    const Bytes whole = Deflated(original);
    const Bytes cut(whole.begin(), whole.begin() + whole.size() / 2);

    TMemoryStream src = StreamOf(cut), dst;
    // The stream stops at the cut with a data error. The bytes inflated before the cut are kept,
    // and the position is rewound to 0.
    EXPECT_EQ(InflateStream(src, dst), Z_DATA_ERROR);
    EXPECT_EQ(dst.GetPosition(), 0);
    const Bytes got = ContentOf(dst);
    ASSERT_GT(got.size(), 0u) << "the bytes inflated before the cut are lost";
    ASSERT_LT(got.size(), original.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), original.begin())) << "the kept bytes are not a prefix";

    EXPECT_EQ(Inflated(cut), got) << "InflateBuffer returns the bytes inflated before the cut";

    // Cut inside the two-byte trailer: all data, still an error.
    TMemoryStream src2 = StreamOf(Bytes(whole.begin(), whole.end() - 2)), dst2;
    EXPECT_EQ(InflateStream(src2, dst2), Z_DATA_ERROR);
}

TEST(Tzlib, BytesAfterTheStreamAreIgnored)
{
    const Bytes original = Compressible(50000);
    Bytes stream = Deflated(original);
    // 40000 trailing bytes span more than two 16384-byte input windows, so the inflater must stop
    // at the stream's end and not read on.
    const Bytes tail = Pattern(40000, 9);  // more than one input window of trailing bytes
    stream.insert(stream.end(), tail.begin(), tail.end());

    TMemoryStream src = StreamOf(stream), dst;
    EXPECT_EQ(InflateStream(src, dst), Z_OK);
    EXPECT_EQ(ContentOf(dst), original);
}

TEST(Tzlib, PresetDictionaryStreamIsADataError)
{
    const Bytes original = fixtures::Text("hello hello hello dictionary");
    const char dict[] = "hello dictionary";
    // Zero initialization leaves zalloc, zfree and opaque null, so zlib uses its default
    // allocators. sizeof dict - 1 leaves out the terminating NUL.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict), sizeof dict - 1), Z_OK);
    Bytes out(256);
    z.next_in = const_cast<Bytef*>(original.data());
    z.avail_in = static_cast<uInt>(original.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // 256 output bytes are enough for this short text, so a single call with Z_FINISH completes
    // the stream.
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);

    TMemoryStream src = StreamOf(out), dst;
    // A stream that needs a preset dictionary is reported as a data error, because InflateStream
    // has no dictionary to supply.
    EXPECT_EQ(InflateStream(src, dst), Z_DATA_ERROR);
}

TEST(Tzlib, BadLevelReturnsStreamErrorAndLeavesTheDestinationUnchanged)
{
    TMemoryStream src = StreamOf(Compressible(1000));
    TMemoryStream dst = StreamOf(fixtures::Text("existing"));
    dst.SetPosition(3);
    // Valid levels run from -1 to 9. Both 10 and -2 are refused before anything is written, and
    // the destination's bytes and its position 3 stay as they were.
    EXPECT_EQ(DeflateStream(src, dst, 10), Z_STREAM_ERROR);
    EXPECT_EQ(ContentOf(dst), fixtures::Text("existing"));
    EXPECT_EQ(dst.GetPosition(), 3);
    EXPECT_EQ(DeflateStream(src, dst, -2), Z_STREAM_ERROR);
    EXPECT_EQ(ContentOf(dst), fixtures::Text("existing"));
}

TEST(Tzlib, DeflateStreamReadsTheWholeSourceAndWritesAtTheDestinationPosition)
{
    const Bytes original = Compressible(40000);
    TMemoryStream src = StreamOf(original);  // position at the end: must still read from the start
    TMemoryStream dst = StreamOf(fixtures::Text("head"));
    // Level -1 is zlib's default. The source is read from its start even though its position was
    // at the end. The output is written at the destination's position, after "head", and that
    // position is then rewound to 0.
    ASSERT_EQ(DeflateStream(src, dst, -1), Z_OK);
    EXPECT_EQ(dst.GetPosition(), 0);
    EXPECT_EQ(src.GetPosition(), src.GetSize());
    const Bytes all = ContentOf(dst);
    ASSERT_GT(all.size(), 6u);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 4), fixtures::Text("head"));
    EXPECT_EQ(all[4], 0x78);
    EXPECT_EQ(all[5], 0x9C) << "the default level gives the header 78 9C";
    // zlib's own reader agrees.
    Bytes back(original.size());
    uLongf backLen = static_cast<uLongf>(back.size());
    // Offset 4 skips "head". uncompress checks the whole stream, trailer included.
    ASSERT_EQ(uncompress(back.data(), &backLen, all.data() + 4, static_cast<uLong>(all.size() - 4)), Z_OK);
    EXPECT_EQ(back, original);
}

TEST(Tzlib, EveryLevelRoundTripsThroughTheStreams)
{
    const Bytes original = Compressible(70000, 5);
    // Runs every level from -1 (the default) to 9, each through a compress and an inflate.
    for (int level = -1; level <= 9; ++level) {
        TMemoryStream src = StreamOf(original), packed, unpacked;
        ASSERT_EQ(DeflateStream(src, packed, level), Z_OK) << "level " << level;
        EXPECT_EQ(InflateStream(packed, unpacked), Z_OK) << "level " << level;
        EXPECT_EQ(ContentOf(unpacked), original) << "level " << level;
    }
}

TEST(Tzlib, InflateWritesAtTheDestinationPositionAndRewindsIt)
{
    const Bytes original = Compressible(20000);
    TMemoryStream src = StreamOf(Deflated(original));
    TMemoryStream dst = StreamOf(fixtures::Text("pre"));
    ASSERT_EQ(InflateStream(src, dst), Z_OK);
    // The output follows "pre" at the old position, 3, and the position is then rewound to 0.
    EXPECT_EQ(dst.GetPosition(), 0);
    Bytes expected = fixtures::Text("pre");
    expected.insert(expected.end(), original.begin(), original.end());
    EXPECT_EQ(ContentOf(dst), expected);
}

struct RoundTripCase {
    const char* What;
    size_t Length;
    bool Random;
};

class TzlibRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TzlibRoundTrip, InflateOfDeflateGivesBackTheSameBytes)
{
    const RoundTripCase& c = GetParam();
    // Random bytes barely compress and give streams longer than their input. Compressible bytes
    // make one input window inflate to several output windows.
    const Bytes original = c.Random ? Pattern(c.Length, 11) : Compressible(c.Length, 13);
    const Bytes packed = Deflated(original);
    EXPECT_EQ(Inflated(packed), original);

    // Through the streams too, so that the result code is seen.
    TMemoryStream src = StreamOf(packed), dst;
    EXPECT_EQ(InflateStream(src, dst), Z_OK);
    EXPECT_EQ(dst.GetSize(), static_cast<int64_t>(original.size()));
}

// The lengths sit on and around the 16384-byte window, and include exact multiples of it. The
// generator uses each case's What as the test name.
INSTANTIATE_TEST_SUITE_P(
    Lengths, TzlibRoundTrip,
    ::testing::Values(RoundTripCase{"Empty", 0, false}, RoundTripCase{"OneByte", 1, true},
                      RoundTripCase{"OneWindowLessOne", 16383, true}, RoundTripCase{"OneWindow", 16384, true},
                      RoundTripCase{"OneWindowPlusOne", 16385, true},
                      // Inflated output an exact multiple of the output window.
                      RoundTripCase{"FiveWindowsCompressible", 5 * 16384, false},
                      RoundTripCase{"TwoWindowsCompressible", 2 * 16384, false},
                      RoundTripCase{"RandomLarge", 300001, true},
                      RoundTripCase{"CompressibleLarge", 1000003, false}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.What); });

// ---------------------------------------------------------------- InflateExact

namespace {

// The result of InflateExact as bytes, or "null" when it gave no array.
struct ExactResult {
    bool Null;
    Bytes Out;
};

// A null result is recorded as such. Otherwise outSize bytes are copied out and the array is
// freed.
ExactResult Exact(const Bytes& stream, int64_t outSize)
{
    uint8_t* out = InflateExact(stream.data(), static_cast<int64_t>(stream.size()), outSize);
    if (!out)
        return {true, {}};
    ExactResult r{false, Bytes(out, out + outSize)};
    delete[] out;
    return r;
}

// A stream made by deflate, then changed by `edit`.
struct ExactCase {
    const char* What;
    size_t Length;                  // bytes deflated
    int64_t OutSizeChange;          // outSize = Length + this
    void (*Edit)(Bytes& stream);    // null: the stream as made
    bool Inflates;                  // true: the array holds the original bytes
};

void CutInHalf(Bytes& s) { s.resize(s.size() / 2); }
void CutLastTrailerByte(Bytes& s) { s.pop_back(); }
// 40000 bytes is more than two input windows after the stream's end.
void AppendTrailingBytes(Bytes& s)
{
    const Bytes tail = Pattern(40000, 9);
    s.insert(s.end(), tail.begin(), tail.end());
}
void FlipMiddleByte(Bytes& s) { s[s.size() / 2] ^= 0x55; }
// The last byte of the stream is the low byte of the big-endian Adler-32. Flipping one of its bits
// leaves the data whole but the checksum wrong.
void FlipTrailerByte(Bytes& s) { s.back() ^= 1; }
void MakeEmpty(Bytes& s) { s.clear(); }

class TzlibInflateExact : public ::testing::TestWithParam<ExactCase> {};

}  // namespace

TEST_P(TzlibInflateExact, GivesTheBytesOnlyForAWholeStreamOfExactlyTheLength)
{
    const ExactCase& c = GetParam();
    const Bytes original = Compressible(c.Length, 21);
    Bytes stream = Deflated(original);
    if (c.Edit)
        c.Edit(stream);
    // outSize is Length + OutSizeChange. A positive change asks for more bytes than the stream
    // holds, a negative one for fewer. Both must give null, because only the exact length is
    // accepted.
    const ExactResult r = Exact(stream, static_cast<int64_t>(c.Length) + c.OutSizeChange);
    if (c.Inflates) {
        ASSERT_FALSE(r.Null) << "a whole stream of the expected length gives an array";
        EXPECT_EQ(r.Out, original);
    } else {
        EXPECT_TRUE(r.Null) << "the stream must give no array";
    }
}

// In StreamFarLongerThanExpected, 100000 bytes are inflated against an outSize of 10000. The
// output must be refused rather than cut down to 10000.
INSTANTIATE_TEST_SUITE_P(
    Streams, TzlibInflateExact,
    ::testing::Values(ExactCase{"Exact", 100000, 0, nullptr, true},
                      ExactCase{"ExactOneByte", 1, 0, nullptr, true},
                      ExactCase{"ExactOneWindow", 16384, 0, nullptr, true},
                      ExactCase{"TrailingBytesAfterTheStream", 50000, 0, AppendTrailingBytes, true},
                      ExactCase{"StreamShorterThanExpected", 100000, 1, nullptr, false},
                      ExactCase{"StreamLongerThanExpected", 100000, -1, nullptr, false},
                      ExactCase{"StreamFarLongerThanExpected", 100000, -90000, nullptr, false},
                      ExactCase{"CutInHalf", 100000, 0, CutInHalf, false},
                      ExactCase{"TrailerCutShort", 100000, 0, CutLastTrailerByte, false},
                      ExactCase{"CorruptData", 100000, 0, FlipMiddleByte, false},
                      ExactCase{"WrongAdler32", 100000, 0, FlipTrailerByte, false},
                      ExactCase{"NoBytesAtAll", 100000, 0, MakeEmpty, false}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.What); });

TEST(TzlibInflateExact, TheEmptyStreamGivesAnArrayOfLengthZeroOnly)
{
    EXPECT_FALSE(Exact(EmptyZlibStream, 0).Null);
    // The empty stream inflates to 0 bytes, so asking for 1 is a length mismatch.
    EXPECT_TRUE(Exact(EmptyZlibStream, 1).Null);
}

TEST(TzlibInflateExact, PresetDictionaryInvalidDataAndBadArgumentsGiveNull)
{
    // A zlib header with the preset-dictionary flag (78 BB), a dictionary id,
    // then an empty deflate block and its trailer.
    const Bytes dictionary = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    // Flag byte BB asks for a preset dictionary, which InflateExact cannot supply.
    EXPECT_TRUE(Exact(dictionary, 0).Null);
    EXPECT_TRUE(Exact(fixtures::Text("not a zlib stream at all"), 4).Null);

    const Bytes stream = Deflated(Compressible(1000, 4));
    // Null data and a negative length, of either the input or the output, all give null.
    EXPECT_EQ(InflateExact(nullptr, 100, 1000), nullptr);
    EXPECT_EQ(InflateExact(stream.data(), -1, 1000), nullptr);
    EXPECT_EQ(InflateExact(stream.data(), static_cast<int64_t>(stream.size()), -1), nullptr);
}

TEST(TzlibInflateExact, ReachesTheDensestStreamsButRefusesLengthsNoStreamOfTheSizeCanHold)
{
    // 16 MB of zeros: zlib's densest output, close to deflate's limit of 1032
    // bytes per byte.
    const Bytes zeros(16 << 20, 0);
    const Bytes packed = Deflated(zeros);
    // This checks that the packed stream is over 1000 times smaller than its input, close to
    // deflate's ratio limit. InflateExact must still accept an outSize this large.
    ASSERT_GT(zeros.size(), packed.size() * 1000);
    const ExactResult r = Exact(packed, static_cast<int64_t>(zeros.size()));
    ASSERT_FALSE(r.Null);
    EXPECT_EQ(r.Out, zeros);

    // Lengths beyond what any stream of that many bytes inflates to: refused
    // without an attempt (no terabyte is set aside).
    const int64_t size = static_cast<int64_t>(packed.size());
    // size * 1032 + 1032 is above the 1032-bytes-per-input-byte bound. So are 1 << 40 and
    // INT64_MAX, and all three are refused before any memory for the output is taken.
    EXPECT_EQ(InflateExact(packed.data(), size, size * 1032 + 1032), nullptr);
    EXPECT_EQ(InflateExact(packed.data(), size, int64_t(1) << 40), nullptr);
    EXPECT_EQ(InflateExact(packed.data(), size, INT64_MAX), nullptr);
}

TEST(Tzlib, HighlyCompressibleDataFillsManyOutputWindowsPerInputWindow)
{
    // 4 MB of zeros deflate to a few kB: inflation produces many full output
    // windows from one input window and must keep them all.
    const Bytes zeros(4 * 1024 * 1024, 0);
    const Bytes packed = Deflated(zeros);
    // Under 16384 bytes, the whole stream fits in one input window, and that window yields 4 MB of
    // output.
    EXPECT_LT(packed.size(), 16384u);
    EXPECT_EQ(Inflated(packed), zeros);
}

TEST(Tzlib, InflatesStreamsMadeByZlibItself)
{
    const Bytes original = Compressible(123457);
    // compressBound gives the largest size compress2 can need. len comes back as the bytes used,
    // and the buffer is cut to that.
    Bytes packed(compressBound(static_cast<uLong>(original.size())));
    uLongf len = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress2(packed.data(), &len, original.data(), static_cast<uLong>(original.size()), 9), Z_OK);
    packed.resize(len);
    EXPECT_EQ(Inflated(packed), original);
}

TEST(Tzlib, DestinationThatStoresFewerBytesGivesErrnoAndKeepsWhatItStored)
{
    const Bytes original = Compressible(100000);
    TMemoryStream src = StreamOf(Deflated(original)), dst;
    // The limit makes the destination store fewer bytes than it is given. InflateStream reports
    // this as Z_ERRNO and keeps the first 40000 bytes it did store.
    dst.SetSizeLimit(40000);
    EXPECT_EQ(InflateStream(src, dst), Z_ERRNO);
    ASSERT_EQ(dst.GetSize(), 40000);
    EXPECT_EQ(ContentOf(dst), Bytes(original.begin(), original.begin() + 40000));

    // The stream itself stores only what fits below its limit.
    TMemoryStream limited;
    limited.SetSizeLimit(10);
    // Of 16 bytes only 10 fit below the limit. A second write finds no room and stores 0.
    EXPECT_EQ(limited.Write(original.data(), 16), 10);
    EXPECT_EQ(limited.Write(original.data(), 16), 0);
    EXPECT_EQ(limited.GetSize(), 10);
}

// InflateBufferAtMost: the limit, the stream's end, and failures, each with
// the bytes it keeps.
namespace {

struct AtMostCase {
    const char* What;
    Bytes Stream;
    int Limit;
    int Result;    // expected result code
    Bytes Output;  // expected bytes kept
};

// A prefix longer than b is cut to b's length.
Bytes Prefix(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + std::min(n, b.size()));
}

std::vector<AtMostCase> AtMostCases()
{
    const Bytes text = Compressible(100000, 5);
    const Bytes stream = Deflated(text);
    Bytes trailing = stream;
    // 500 bytes of 0x55 after the stream, to be ignored.
    trailing.insert(trailing.end(), 500, 0x55);
    return {
        {"ends well within the limit", stream, 1 << 20, Z_OK, text},
        {"ends exactly at the limit", stream, int(text.size()), Z_OK, text},
        {"one byte over the limit", stream, int(text.size()) - 1, Z_BUF_ERROR, Prefix(text, text.size() - 1)},
        {"far over the limit", stream, 1000, Z_BUF_ERROR, Prefix(text, 1000)},
        {"a limit of nothing", stream, 0, Z_BUF_ERROR, Bytes()},
        {"bytes after the stream are ignored", trailing, 1 << 20, Z_OK, text},
        {"the empty stream", EmptyZlibStream, 10, Z_OK, Bytes()},
        {"cut short", Prefix(stream, stream.size() / 2), 1 << 20, Z_DATA_ERROR, Bytes()},
        {"not a zlib stream", fixtures::Text("plain words, no zlib header"), 1 << 20, Z_DATA_ERROR, Bytes()},
        {"no bytes at all", Bytes(), 1 << 20, Z_DATA_ERROR, Bytes()},
    };
}

}  // namespace

TEST(Tzlib, InflateBufferAtMostStopsAtTheLimitAndSaysWhy)
{
    for (const AtMostCase& c : AtMostCases()) {
        // size goes in as the stream length and comes back as the number of bytes kept. result
        // starts at 12345 so that a call that never set it would show.
        int size = static_cast<int>(c.Stream.size());
        int result = 12345;
        // An empty stream is passed as a null pointer with size 0.
        uint8_t* out = InflateBufferAtMost(c.Stream.empty() ? nullptr : c.Stream.data(), size, c.Limit, result);
        const Bytes got(out, out + size);
        delete[] out;
        EXPECT_EQ(result, c.Result) << c.What;
        // Where a cut-short stream stops depends on deflate's block layout. Its expected Output is
        // empty, so the check here is that some bytes were kept, fewer than the text, and that
        // they form its prefix.
        if (c.Result == Z_DATA_ERROR && std::string(c.What) == "cut short") {
            // The bytes inflated before the cut, a prefix of the text.
            const Bytes text = Compressible(100000, 5);
            EXPECT_GT(got.size(), 0u) << c.What;
            EXPECT_LT(got.size(), text.size()) << c.What;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), text.begin())) << c.What;
        } else {
            EXPECT_EQ(got, c.Output) << c.What;
        }
    }
}

TEST(Tzlib, InflateBufferAtMostOfABombKeepsOnlyTheLimit)
{
    // 16 MB of zeros deflate to about 16 kB; a 1 MB limit keeps 1 MB.
    const Bytes zeros(16 << 20, 0);
    const Bytes bomb = Deflated(zeros);
    ASSERT_LT(bomb.size(), 40000u);
    int size = static_cast<int>(bomb.size());
    int result = 0;
    // The limit is 1 << 20 = 1048576 bytes. Inflation stops there with Z_BUF_ERROR, and size
    // returns exactly the limit, not the 16 MB the stream holds.
    uint8_t* out = InflateBufferAtMost(bomb.data(), size, 1 << 20, result);
    delete[] out;
    EXPECT_EQ(result, Z_BUF_ERROR);
    EXPECT_EQ(size, 1 << 20);
}
