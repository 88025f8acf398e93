// The sound layer through real SDL2 audio: each test records what the `disk`
// driver would have played and checks it sample by sample. The layer plays
// 32-bit float stereo at 44100 Hz, so 16-bit, 8-bit, 24-bit and float images
// at 44100 Hz come out exactly; other rates are checked by length and pitch.
#include "platform/Sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Both play asynchronously from memory; only PlayLoop repeats until stopped.
constexpr unsigned PlayLoop = SND_ASYNC | SND_MEMORY | SND_LOOP;  // 0x000D
constexpr unsigned PlayOnce = SND_ASYNC | SND_MEMORY;             // 0x0005
// Lengths are derived from the output rate: Rate / 10 frames is 0.1 s, Rate / 20 is 0.05 s.
constexpr int Rate = SoundOutputRate;

// The tests rely on these real-time waits to let the device write before they stop or check.
void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- WAV images --------------------------------------------------------------

void Put16(std::vector<uint8_t>& out, unsigned v)
{
    // Little-endian, low byte first: 0x1234 becomes 34 12.
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    // Two 16-bit halves, low half first, give the 4 little-endian bytes; 0x00010002 becomes 02 00
    // 01 00.
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// The defaults are 16-bit mono PCM at 44100 Hz, which `{}` in the tests stands for.
struct TWavFormat {
    uint16_t Tag = 1;  // 1 PCM, 3 float
    int Channels = 1;
    int Rate = 44100;
    int Bits = 16;
    bool Extensible = false;
};

// A chunk: tag, size, body, pad byte after an odd body.
void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body)
{
    // The size written excludes the pad byte, so a 5-byte body writes size 5 followed by 6 bytes,
    // keeping the next chunk on an even offset.
    PutTag(out, tag);
    Put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}

std::vector<uint8_t> FmtBody(const TWavFormat& f)
{
    std::vector<uint8_t> fmt;
    // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4, so the byte rate is 44100 * 4 = 176400.
    const int blockAlign = f.Channels * f.Bits / 8;
    // An extensible format writes 0xFFFE here and its real tag inside the sub-format below.
    Put16(fmt, f.Extensible ? 0xFFFE : f.Tag);
    Put16(fmt, unsigned(f.Channels));
    Put32(fmt, uint32_t(f.Rate));
    Put32(fmt, uint32_t(f.Rate * blockAlign));
    Put16(fmt, unsigned(blockAlign));
    Put16(fmt, unsigned(f.Bits));
    if (f.Extensible) {
        // 22 = 2 bytes of valid bits, 4 of channel mask and 16 of sub-format GUID, making the
        // whole body 16 + 2 + 22 = 40 bytes.
        Put16(fmt, 22);               // extension size
        Put16(fmt, unsigned(f.Bits)); // valid bits
        // Speaker bits of the extensible format: 3 for front left and right, 4 for front center.
        Put32(fmt, f.Channels == 2 ? 3 : 4);  // channel mask
        Put16(fmt, f.Tag);            // sub-format GUID: tag, then the fixed tail
        const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                  0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), tail, tail + 14);
    }
    return fmt;
}

// A whole WAV file image: RIFF header, "fmt ", the chunks of `before`, "data".
std::vector<uint8_t> WavImage(const TWavFormat& f, const std::vector<uint8_t>& samples,
                              const std::function<void(std::vector<uint8_t>&)>& before = nullptr)
{
    // The RIFF size counts every byte after its own field, starting with the form type "WAVE".
    std::vector<uint8_t> body;
    PutTag(body, "WAVE");
    PutChunk(body, "fmt ", FmtBody(f));
    if (before)
        before(body);
    PutChunk(body, "data", samples);
    std::vector<uint8_t> image;
    PutTag(image, "RIFF");
    // For 400 default samples: 4 + (8 + 16) + (8 + 800) = 836.
    Put32(image, uint32_t(body.size()));
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

// A heap copy of exactly the image's bytes, so that ASan sees any read past it.
std::unique_ptr<uint8_t[]> ExactCopy(const std::vector<uint8_t>& image)
{
    // A vector's capacity may be larger than its size, which would hide a read just past the
    // image; new[] of the exact size does not.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[image.size()]);
    std::memcpy(copy.get(), image.data(), image.size());
    return copy;
}

// Sample data of a 16-bit mono image with `frames` distinct non-zero samples,
// all positive or all negative.
std::vector<int16_t> Pattern16(int frames, int sign)
{
    std::vector<int16_t> s(frames);
    for (int i = 0; i < frames; ++i)
        s[i] = int16_t(sign * (100 + (i * 7919) % 30000));
    return s;
}

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> out;
    for (int16_t v : s)
        Put16(out, uint16_t(v));
    return out;
}

// What the device receives for 16-bit mono samples: both channels v / 32768.
std::vector<float> Heard16(const std::vector<int16_t>& s)
{
    std::vector<float> out;
    for (int16_t v : s) {
        // Mono is copied to both channels and scaled by 1/32768, so 100 becomes 0.0030517578.
        out.push_back(v / 32768.0f);
        out.push_back(v / 32768.0f);
    }
    return out;
}

// ---- Recording through the disk driver -------------------------------------

// While it lives, the sound layer plays into a file of the `disk` driver.
class TRecording {
public:
    // The process id keeps recordings of parallel runs apart.
    explicit TRecording(const std::string& name)
        : Path(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tallivor-sound-" +
               name + "-" + std::to_string(getpid()) + ".raw")
    {
        // Closes any open device, so that the next sound opens one under the settings below.
        ShutdownSound();
        // Drops a file left by an earlier run, so Finish reads only this recording.
        std::remove(Path.c_str());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", Path.c_str(), 1);
    }
    ~TRecording()
    {
        ShutdownSound();
        std::remove(Path.c_str());
    }

    // Closes the device and returns the interleaved stereo samples written.
    std::vector<float> Finish()
    {
        // Closing the device first makes the file complete before it is read.
        ShutdownSound();
        std::ifstream in(Path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A trailing partial float is dropped; memcpy moves the bytes into floats without aliasing
        // them.
        std::vector<float> samples(bytes.size() / sizeof(float));
        if (!samples.empty())
            std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

    std::string Path;
};

// One frame is one left-right pair.
size_t Frames(const std::vector<float>& out) { return out.size() / 2; }

bool Silent(const std::vector<float>& out, size_t frame)
{
    return out[2 * frame] == 0.0f && out[2 * frame + 1] == 0.0f;
}

// The first frame that is not silent, or the number of frames.
size_t FirstSound(const std::vector<float>& out, size_t from = 0)
{
    size_t f = from;
    // When every frame from `from` on is silent, the result is Frames(out), which SilentFrom tests
    // for.
    while (f < Frames(out) && Silent(out, f))
        ++f;
    return f;
}

bool SilentFrom(const std::vector<float>& out, size_t from)
{
    return FirstSound(out, from) == Frames(out);
}

// How many frames from `from` on match `expected` (interleaved stereo)
// repeated from its frame `phase` on.
size_t MatchRepeated(const std::vector<float>& out, size_t from, const std::vector<float>& expected,
                     size_t phase = 0)
{
    const size_t n = expected.size() / 2;
    size_t f = from;
    for (; f < Frames(out); ++f) {
        // The expected frame wraps around: with n = 4410 and phase 0, frame from + 4411 is
        // compared with expected frame 1.
        size_t e = (phase + f - from) % n;
        if (std::fabs(out[2 * f] - expected[2 * e]) > 1e-6f ||
            std::fabs(out[2 * f + 1] - expected[2 * e + 1]) > 1e-6f)
            break;
    }
    // Counts frames up to the first mismatch beyond 1e-6, or to the end of the recording.
    return f - from;
}

// ---- Playback semantics ------------------------------------------------------

TEST(Sound, LoopRepeatsTheImageWithoutGapUntilStopped)
{
    TRecording recording("loop");
    const auto samples = Pattern16(Rate / 10, +1);  // 0.1 s
    const auto image = ExactCopy(WavImage({}, Bytes16(samples)));
    const auto heard = Heard16(samples);

    // The image stays alive to the end of the test, past the stop.
    ASSERT_TRUE(sndPlaySound(image.get(), PlayLoop));
    EXPECT_TRUE(SoundPlaying());
    // 350 ms is three and a half passes of the 0.1 s loop.
    Wait(350);
    EXPECT_TRUE(SoundPlaying()) << "a loop must go on until it is stopped";
    // A null image is the stop request, and with SND_SYNC it returns true.
    ASSERT_TRUE(sndPlaySound(nullptr, SND_SYNC));
    EXPECT_FALSE(SoundPlaying());
    // Lets the device write silence after the stop, which the last check needs.
    Wait(80);
    const auto out = recording.Finish();

    const size_t start = FirstSound(out);
    ASSERT_LT(start, Frames(out)) << "nothing was heard";
    const size_t run = MatchRepeated(out, start, heard);
    // Two whole passes matched sample for sample means the seam from the last sample back to the
    // first has no gap.
    EXPECT_GE(run, 2 * samples.size()) << "the loop must repeat the image sample for sample";
    EXPECT_TRUE(SilentFrom(out, start + run)) << "after Stop only silence may follow";
    EXPECT_GT(Frames(out), start + run) << "the recording should go on past the stop";
}

TEST(Sound, NewRequestReplacesThePlayingLoop)
{
    TRecording recording("replace");
    // 2205 and 2756 frames, positive against negative: no frame of one can match the other.
    const auto a = Pattern16(Rate / 20, +1);  // background, positive samples
    const auto b = Pattern16(Rate / 16, -1);  // sound 2, negative samples
    const auto imageA = ExactCopy(WavImage({}, Bytes16(a)));
    const auto imageB = ExactCopy(WavImage({}, Bytes16(b)));

    ASSERT_TRUE(sndPlaySound(imageA.get(), PlayLoop));
    Wait(200);
    // Arrives while the first loop is at any phase, so runA ends where the second loop takes over.
    ASSERT_TRUE(sndPlaySound(imageB.get(), PlayLoop));
    Wait(250);
    sndPlaySound(nullptr, SND_SYNC);
    Wait(50);
    const auto out = recording.Finish();

    const size_t start = FirstSound(out);
    const size_t runA = MatchRepeated(out, start, Heard16(a));
    ASSERT_GT(runA, 0u) << "the first loop was not heard";
    // Matched from its phase 0: the second loop must start from its first sample right after the
    // first loop's last matched frame.
    const size_t runB = MatchRepeated(out, start + runA, Heard16(b));
    EXPECT_GE(runB, 2 * b.size()) << "the second loop must start from its beginning right after the first";
    EXPECT_TRUE(SilentFrom(out, start + runA + runB));
}

TEST(Sound, StopWhenNothingPlaysDoesNothing)
{
    TRecording recording("idle-stop");
    // A stop with nothing playing still reports success.
    EXPECT_TRUE(sndPlaySound(nullptr, SND_SYNC));
    EXPECT_FALSE(SoundPlaying());

    const auto samples = Pattern16(Rate / 20, +1);
    const auto image = ExactCopy(WavImage({}, Bytes16(samples)));
    ASSERT_TRUE(sndPlaySound(image.get(), PlayOnce));
    // 150 ms is three times the 50 ms of sound.
    Wait(150);
    EXPECT_FALSE(SoundPlaying()) << "a single run ends by itself";
    EXPECT_TRUE(sndPlaySound(nullptr, SND_SYNC));
    Wait(50);
    const auto out = recording.Finish();

    const size_t start = FirstSound(out);
    // Exactly samples.size() frames: the image is played once, and silence follows.
    EXPECT_EQ(MatchRepeated(out, start, Heard16(samples)), samples.size())
        << "a single run plays the image once, whole";
    EXPECT_TRUE(SilentFrom(out, start + samples.size()));
}

TEST(Sound, SyncPlayReturnsWhenTheSoundHasPlayed)
{
    TRecording recording("sync");
    const auto samples = Pattern16(Rate / 5, +1);  // 0.2 s
    const auto image = ExactCopy(WavImage({}, Bytes16(samples)));

    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(sndPlaySound(image.get(), SND_SYNC | SND_MEMORY));
    const auto elapsed = std::chrono::steady_clock::now() - before;
    EXPECT_FALSE(SoundPlaying());
    // The bound is half the 0.2 s of sound.
    EXPECT_GE(elapsed, std::chrono::milliseconds(100)) << "SND_SYNC returned before the sound had played";
    Wait(80);
    const auto out = recording.Finish();
    const size_t start = FirstSound(out);
    EXPECT_EQ(MatchRepeated(out, start, Heard16(samples)), samples.size());
}

TEST(Sound, NoStopLeavesThePlayingSoundAlone)
{
    TRecording recording("nostop");
    const auto a = Pattern16(Rate / 20, +1);
    const auto b = Pattern16(Rate / 20, -1);
    const auto imageA = ExactCopy(WavImage({}, Bytes16(a)));
    const auto imageB = ExactCopy(WavImage({}, Bytes16(b)));
    std::vector<unsigned> observed;
    // The observer gets the flags of every request, refused ones too, in order.
    SetSoundObserver([&](const uint8_t*, unsigned flags) { observed.push_back(flags); });

    ASSERT_TRUE(sndPlaySound(imageA.get(), PlayLoop));
    Wait(100);
    // SND_NOSTOP while a sound plays is refused and returns false.
    EXPECT_FALSE(sndPlaySound(imageB.get(), PlayLoop | SND_NOSTOP));
    Wait(150);
    sndPlaySound(nullptr, SND_SYNC);
    SetSoundObserver(nullptr);
    const auto out = recording.Finish();

    const size_t start = FirstSound(out);
    const size_t run = MatchRepeated(out, start, Heard16(a));
    // 250 ms of playing is about five 50 ms passes; at least three must match.
    EXPECT_GE(run, 3 * a.size()) << "the first loop must go on undisturbed";
    EXPECT_TRUE(SilentFrom(out, start + run));
    EXPECT_EQ(observed, (std::vector<unsigned>{PlayLoop, PlayLoop | SND_NOSTOP, SND_SYNC}));
}

TEST(Sound, NoAudioDeviceIsSilent)
{
    // Shuts down before naming a driver that does not exist, so the next play must open a device
    // and fails.
    ShutdownSound();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const auto image = ExactCopy(WavImage({}, Bytes16(Pattern16(100, +1))));
    EXPECT_FALSE(sndPlaySound(image.get(), PlayLoop));
    EXPECT_FALSE(SoundPlaying());
    EXPECT_TRUE(sndPlaySound(nullptr, SND_SYNC));
    // Leaves no device open for the next test.
    ShutdownSound();
}

TEST(Sound, ResampledLoopHasNoClickAtTheSeam)
{
    TRecording recording("seam");
    // 24 whole periods of 480 Hz at 48 kHz, starting at the crest: the loop
    // is one continuous tone, and a gap at the seam would drop from the crest
    std::vector<int16_t> samples(2400);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::lround(16000 * std::cos(2 * M_PI * double(i) / 100)));
    TWavFormat format;
    format.Rate = 48000;
    // 48 kHz must be resampled to 44100; one pass is 2400 * 44100 / 48000 = 2205 frames.
    const auto image = ExactCopy(WavImage(format, Bytes16(samples)));
    ASSERT_TRUE(sndPlaySound(image.get(), PlayLoop));
    Wait(250);
    sndPlaySound(nullptr, SND_SYNC);
    const auto out = recording.Finish();

    size_t end = Frames(out);
    // Trims the silence after the stop.
    while (end > 0 && Silent(out, end - 1))
        --end;
    // 4 * 2400 * 44100 / 48000 = 8820 frames, four passes.
    ASSERT_GT(end, 4 * samples.size() * Rate / 48000) << "the loop should have run several times";
    // what is heard is the tone itself, through every seam, to within the
    // interpolation and 16-bit rounding
    const size_t start = FirstSound(out);
    float largest = 0;
    size_t worst = start;
    for (size_t f = start; f < end; ++f) {
        // The tone expected at the output rate, amplitude 16000/32768 ≈ 0.488, phase zero at the
        // first sound; only the left channel is compared.
        const double tone = 16000.0 / 32768 * std::cos(2 * M_PI * 480 * double(f - start) / Rate);
        const float error = std::fabs(out[2 * f] - float(tone));
        if (error > largest) {
            largest = error;
            worst = f;
        }
    }
    EXPECT_LT(largest, 2e-3f) << "the tone breaks at frame " << worst - start << " (a loop pass is "
                              << samples.size() * Rate / 48000 << " frames)";
}

// ---- Formats -----------------------------------------------------------------

struct TFormatCase {
    const char* Name;
    TWavFormat Format;
    std::vector<uint8_t> Data;
    std::vector<float> Heard;  // exact output (stereo); empty: checked by length and pitch
    std::function<void(std::vector<uint8_t>&)> Before;
};

// `frames` frames of a function of (frame, channel) in [-1, 1), stored with
// `store` and heard as `heard`.
TFormatCase Case(const char* name, TWavFormat format, int frames,
                 const std::function<void(std::vector<uint8_t>&, int frame, int channel)>& store,
                 const std::function<float(int frame, int channel)>& heard)
{
    // Mono cases repeat channel 0 as the right channel of Heard.
    TFormatCase c{name, format, {}, {}, nullptr};
    for (int i = 0; i < frames; ++i) {
        for (int ch = 0; ch < format.Channels; ++ch)
            store(c.Data, i, ch);
        c.Heard.push_back(heard(i, 0));
        c.Heard.push_back(heard(i, format.Channels > 1 ? 1 : 0));
    }
    return c;
}

// A 441 Hz sine of `seconds` at `rate` in 16-bit mono.
TFormatCase Sine(const char* name, int rate, int channels, double seconds)
{
    TWavFormat f;
    f.Rate = rate;
    f.Channels = channels;
    TFormatCase c{name, f, {}, {}, nullptr};
    // 48000 * 0.2 = 9600 frames, 22050 * 0.2 = 4410; the half-sample offset keeps the first sample
    // off zero, 16000 * sin(π * 441 / 48000) ≈ 462 at 48 kHz.
    const int frames = int(rate * seconds);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            Put16(c.Data, uint16_t(int16_t(std::lround(16000 * std::sin(2 * M_PI * 441 * (i + 0.5) / rate)))));
    return c;
}

std::vector<TFormatCase> FormatCases()
{
    // 2205 frames at 44100 Hz.
    const int n = Rate / 20;  // 0.05 s
    std::vector<TFormatCase> cases;
    // Unsigned 8-bit with 128 as zero: values 1 to 255, heard as v / 128 - 1, so 1 becomes
    // -0.9921875.
    cases.push_back(Case("8-bit mono", {1, 1, 44100, 8}, n,
                         [](auto& d, int i, int) { d.push_back(uint8_t(1 + (i * 37) % 255)); },
                         [](int i, int) { return (1 + (i * 37) % 255) / 128.0f - 1.0f; }));
    cases.push_back(Case("24-bit mono", {1, 1, 44100, 24}, n,
                         [](auto& d, int i, int) {
                             // i * 104729 for i < 2205 stays below about 231 million, within int;
                             // values lie within ±4000000, inside the 24-bit range of ±8388608,
                             // and are stored as their three low bytes.
                             int32_t v = (i * 104729) % 8000000 - 4000000;
                             if (v == 0) v = 1;
                             d.push_back(uint8_t(v)); d.push_back(uint8_t(v >> 8)); d.push_back(uint8_t(v >> 16));
                         },
                         [](int i, int) {
                             int32_t v = (i * 104729) % 8000000 - 4000000;
                             if (v == 0) v = 1;
                             return float(v) / 8388608.0f;
                         }));
    // Up to 2205 * 40000 = 88200000 before scaling by 2^31 in double, then narrowed to float.
    cases.push_back(Case("32-bit PCM stereo", {1, 2, 44100, 32}, n,
                         [](auto& d, int i, int ch) { Put32(d, uint32_t((ch ? -1 : 1) * (i + 1) * 40000)); },
                         [](int i, int ch) { return float(((ch ? -1 : 1) * (i + 1) * 40000) / 2147483648.0); }));
    // Stored and expected with the same expression, so float data must pass unchanged.
    cases.push_back(Case("float stereo", {3, 2, 44100, 32}, n,
                         [](auto& d, int i, int ch) {
                             float v = (ch ? -0.5f : 0.25f) * float(1 + i % 97) / 97.0f;
                             uint32_t bits; std::memcpy(&bits, &v, 4); Put32(d, bits);
                         },
                         [](int i, int ch) { return (ch ? -0.5f : 0.25f) * float(1 + i % 97) / 97.0f; }));
    // Stored as the double's two 32-bit halves, low first; heard after narrowing to float.
    cases.push_back(Case("64-bit float mono", {3, 1, 44100, 64}, n,
                         [](auto& d, int i, int) {
                             double v = 0.001 * (1 + i % 500);
                             uint64_t bits; std::memcpy(&bits, &v, 8);
                             Put32(d, uint32_t(bits)); Put32(d, uint32_t(bits >> 32));
                         },
                         [](int i, int) { return float(0.001 * (1 + i % 500)); }));
    // Tag 0xFFFE in the format, with PCM given in the sub-format.
    TWavFormat extensible{1, 2, 44100, 16, true};
    cases.push_back(Case("extensible 16-bit stereo", extensible, n,
                         [](auto& d, int i, int ch) { Put16(d, uint16_t(int16_t(ch ? -(i + 1) : i + 1))); },
                         [](int i, int ch) { return (ch ? -(i + 1) : i + 1) / 32768.0f; }));
    TFormatCase odd = Case("odd-sized chunk before the data", {1, 1, 44100, 16}, n,
                           [](auto& d, int i, int) { Put16(d, uint16_t(i + 1)); },
                           [](int i, int) { return (i + 1) / 32768.0f; });
    // A 5-byte LIST body takes a pad byte, so the data starts 5 + 1 bytes after the body starts.
    odd.Before = [](std::vector<uint8_t>& out) { PutChunk(out, "LIST", {'I', 'N', 'F', 'O', 'x'}); };
    cases.push_back(odd);
    // Sine cases have no Heard and are checked by length and pitch.
    cases.push_back(Sine("48 kHz mono", 48000, 1, 0.2));
    cases.push_back(Sine("22050 Hz stereo", 22050, 2, 0.2));
    return cases;
}

TEST(Sound, PlaysTheCommonWavFormats)
{
    for (const TFormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.Name);
        TRecording recording("format");
        const auto image = ExactCopy(WavImage(c.Format, c.Data, c.Before));
        ASSERT_TRUE(sndPlaySound(image.get(), PlayOnce));
        // 330 ms for the 0.2 s resampled tones, 150 ms for the 0.05 s exact cases.
        Wait(c.Heard.empty() ? 330 : 150);
        EXPECT_FALSE(SoundPlaying());
        const auto out = recording.Finish();
        const size_t start = FirstSound(out);
        ASSERT_LT(start, Frames(out)) << "nothing was heard";

        if (!c.Heard.empty()) {
            EXPECT_EQ(MatchRepeated(out, start, c.Heard), c.Heard.size() / 2)
                << "the samples must reach the device unchanged";
            EXPECT_TRUE(SilentFrom(out, start + c.Heard.size() / 2));
            continue;
        }
        // Resampled: 0.2 s of a 441 Hz tone, within a few frames of filter delay.
        size_t end = Frames(out);
        // Trims the filter's fading tail from the end, down to where the left channel reaches
        // 1e-3.
        while (end > start && std::fabs(out[2 * (end - 1)]) < 1e-3f)
            --end;
        const double seconds = double(end - start) / Rate;
        EXPECT_NEAR(seconds, 0.2, 0.01);
        int crossings = 0;
        // Counts sign changes of the left channel; a 441 Hz tone crosses zero twice a cycle, so
        // 0.2 s gives about 176.
        for (size_t f = start + 1; f < end; ++f)
            crossings += (out[2 * f - 2] < 0) != (out[2 * f] < 0);
        EXPECT_NEAR(crossings / (2 * seconds), 441.0, 10.0) << "the pitch must survive the conversion";
        for (size_t f = start; f < end; ++f)
            ASSERT_FLOAT_EQ(out[2 * f], out[2 * f + 1]) << "both channels carry the same tone";
    }
}

// ---- Images that cannot be played ---------------------------------------------

struct TBadImage {
    const char* Name;
    std::vector<uint8_t> Image;
};

std::vector<uint8_t> Patched(std::vector<uint8_t> image, size_t offset, uint32_t value, int bytes)
{
    // Writes `value` little-endian over `bytes` bytes; the image is taken by value, so `good`
    // stays unchanged.
    for (int i = 0; i < bytes; ++i)
        image[offset + i] = uint8_t(value >> (8 * i));
    return image;
}

// Offsets in an image made by WavImage without extra chunks.
constexpr size_t RiffSize = 4, FmtSize = 16, FmtTag = 20, FmtChannels = 22, FmtRate = 24, FmtAlign = 32,
                 FmtBits = 34, DataSize = 40;

std::vector<TBadImage> BadImages()
{
    // 400 frames, 800 bytes of samples.
    const auto good = WavImage({}, Bytes16(Pattern16(400, +1)));
    std::vector<TBadImage> bad;
    std::vector<uint8_t> garbage(64);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 151 + 7);
    bad.push_back({"garbage", garbage});
    bad.push_back({"not WAVE", Patched(good, 8, 0x20495641, 4)});  // "AVI "
    // 8 bytes claiming a size of 0: no room for the form type.
    bad.push_back({"RIFF header only", Patched({good.begin(), good.begin() + 8}, RiffSize, 0, 4)});
    // Size 2 where the form type alone takes 4.
    bad.push_back({"RIFF shorter than its form type", Patched({good.begin(), good.begin() + 10}, RiffSize, 2, 4)});
    {
        // cut inside the samples, the RIFF length telling the cut length
        std::vector<uint8_t> cut(good.begin(), good.begin() + 300);
        // 300 bytes end inside the samples; the RIFF size becomes 292, while the data chunk still
        // claims 800 bytes.
        bad.push_back({"cut in the data", Patched(cut, RiffSize, uint32_t(cut.size() - 8), 4)});
        std::vector<uint8_t> cutFmt(good.begin(), good.begin() + 30);
        // 30 bytes end inside the format body, which runs from 20 to 36.
        bad.push_back({"cut in the format", Patched(cutFmt, RiffSize, uint32_t(cutFmt.size() - 8), 4)});
    }
    // 44 + 0xFFFFFFFF does not fit in 32 bits.
    bad.push_back({"data size beyond 4 GB arithmetic", Patched(good, DataSize, 0xFFFFFFFF, 4)});
    bad.push_back({"format chunk size huge", Patched(good, FmtSize, 0xFFFFFFF0, 4)});
    // 14 bytes end before the bits field at 34.
    bad.push_back({"format chunk too small", Patched(good, FmtSize, 14, 4)});
    bad.push_back({"ADPCM", Patched(good, FmtTag, 2, 2)});
    bad.push_back({"no channels", Patched(good, FmtChannels, 0, 2)});
    bad.push_back({"rate 0", Patched(good, FmtRate, 0, 4)});
    bad.push_back({"12-bit", Patched(good, FmtBits, 12, 2)});
    // 3 disagrees with 1 * 16 / 8 = 2.
    bad.push_back({"block align wrong", Patched(good, FmtAlign, 3, 2)});
    bad.push_back({"no samples", WavImage({}, {})});
    // One byte, less than a 2-byte frame; PutChunk pads it to two.
    bad.push_back({"less than one frame", WavImage({}, {0x12})});
    {
        std::vector<uint8_t> noData;
        PutTag(noData, "RIFF");
        // 28 = "WAVE" + the fmt chunk header + its 16-byte body.
        Put32(noData, 4 + 8 + 16);
        PutTag(noData, "WAVE");
        PutChunk(noData, "fmt ", FmtBody({}));
        bad.push_back({"no data chunk", noData});
        std::vector<uint8_t> noFmt;
        PutTag(noFmt, "RIFF");
        // 16 = "WAVE" + the data chunk header + its 4 bytes.
        Put32(noFmt, 4 + 8 + 4);
        PutTag(noFmt, "WAVE");
        PutChunk(noFmt, "data", {1, 2, 3, 4});
        bad.push_back({"no format chunk", noFmt});
    }
    TWavFormat extensibleShort{1, 1, 44100, 16, true};
    auto ext = WavImage(extensibleShort, Bytes16(Pattern16(100, +1)));
    // Declares 24 of the 40 format bytes: 16 base + 2 + 2 + 4, ending before the sub-format GUID.
    bad.push_back({"extensible format cut short", Patched(ext, FmtSize, 24, 4)});
    return bad;
}

TEST(Sound, AnImageThatCannotBePlayedIsSilent)
{
    TRecording recording("bad");
    for (const TBadImage& b : BadImages()) {
        SCOPED_TRACE(b.Name);
        // An exact copy of each image, so ASan sees any read past its end.
        const auto image = ExactCopy(b.Image);
        EXPECT_FALSE(sndPlaySound(image.get(), PlayOnce));
        EXPECT_FALSE(sndPlaySound(image.get(), PlayLoop));
        EXPECT_FALSE(SoundPlaying());
    }
    const auto out = recording.Finish();
    // No bad image may reach the device with even one frame.
    EXPECT_TRUE(SilentFrom(out, 0));
}

TEST(Sound, AnUnplayableRequestStopsThePlayingSound)
{
    TRecording recording("bad-replaces");
    const auto samples = Pattern16(Rate / 20, +1);
    const auto image = ExactCopy(WavImage({}, Bytes16(samples)));
    // The first bad image, the garbage bytes.
    const auto bad = ExactCopy(BadImages()[0].Image);
    ASSERT_TRUE(sndPlaySound(image.get(), PlayLoop));
    Wait(150);
    // Refused, and it also stops the loop that was playing.
    EXPECT_FALSE(sndPlaySound(bad.get(), PlayLoop));
    EXPECT_FALSE(SoundPlaying());
    Wait(100);
    const auto out = recording.Finish();
    const size_t start = FirstSound(out);
    const size_t run = MatchRepeated(out, start, Heard16(samples));
    EXPECT_GT(run, 0u);
    // After the loop's last matched frame only silence follows.
    EXPECT_TRUE(SilentFrom(out, start + run));
}

}  // namespace
