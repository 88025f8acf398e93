// Playing WAV images from memory through SDL2 audio.
//
// The audio device is opened on the first request that needs it and plays
// 32-bit float stereo at 44100 Hz. One playback at a time: it reads its WAV
// image in place and converts it, frame by frame inside the audio callback,
// into the device's format. A loop wraps around inside the callback, so
// there is no gap and no click at the seam.
//
// The audio callback runs on SDL's audio thread; the current playback is
// swapped only while the device is locked, and a replaced playback is freed
// after the lock is released.
#include "platform/Sound.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// ---- WAV image ------------------------------------------------------------

constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Offsets in the RIFF header and in a chunk header.
constexpr uint64_t RiffIdOffset = 0;      // "RIFF"
constexpr uint64_t RiffSizeOffset = 4;    // bytes that follow this field
constexpr uint64_t RiffFormOffset = 8;    // "WAVE"
constexpr uint64_t RiffFirstChunk = 12;
constexpr uint64_t ChunkHeaderSize = 8;   // id, size

// Offsets in the "fmt " chunk body.
constexpr uint64_t FmtFormatTag = 0;
constexpr uint64_t FmtChannels = 2;
constexpr uint64_t FmtSamplesPerSec = 4;
constexpr uint64_t FmtBlockAlign = 12;
constexpr uint64_t FmtBitsPerSample = 14;
constexpr uint64_t FmtBaseSize = 16;
constexpr uint64_t FmtSubFormat = 24;     // WAVE_FORMAT_EXTENSIBLE: GUID, first two bytes = tag
constexpr uint64_t FmtExtensibleSize = 40;

constexpr int MaxChannels = 2;
constexpr uint32_t MinRate = 1000;
constexpr uint32_t MaxRate = 384000;

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// How one sample is stored in the image.
enum class TEncoding { U8, S16, S24, S32, F32, F64 };

struct TWavImage {
    const uint8_t* Data = nullptr;  // first sample frame
    uint64_t Frames = 0;            // whole frames in the data chunk
    int Channels = 0;
    int Rate = 0;
    int BlockAlign = 0;
    TEncoding Encoding = TEncoding::S16;
};

// Reads the format of a "fmt " chunk body of `size` bytes.
bool ReadFormat(const uint8_t* body, uint64_t size, TWavImage& wav)
{
    // fmt: the base record of 16 bytes
    if (size < FmtBaseSize)
        return false;
    uint16_t tag = ReadU16(body + FmtFormatTag);
    int channels = ReadU16(body + FmtChannels);
    uint32_t rate = ReadU32(body + FmtSamplesPerSec);
    int blockAlign = ReadU16(body + FmtBlockAlign);
    int bits = ReadU16(body + FmtBitsPerSample);
    // fmt: WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        if (size < FmtExtensibleSize)
            return false;
        tag = ReadU16(body + FmtSubFormat);
    }
    // channels and rate within what a listener may throw at us
    if (channels < 1 || channels > MaxChannels || rate < MinRate || rate > MaxRate)
        return false;
    // the block holds one sample of every channel, nothing more
    if (bits % 8 != 0 || blockAlign != channels * (bits / 8))
        return false;

    if (tag == WAVE_FORMAT_PCM && bits == 8)
        wav.Encoding = TEncoding::U8;
    else if (tag == WAVE_FORMAT_PCM && bits == 16)
        wav.Encoding = TEncoding::S16;
    else if (tag == WAVE_FORMAT_PCM && bits == 24)
        wav.Encoding = TEncoding::S24;
    else if (tag == WAVE_FORMAT_PCM && bits == 32)
        wav.Encoding = TEncoding::S32;
    else if (tag == WAVE_FORMAT_IEEE_FLOAT && bits == 32)
        wav.Encoding = TEncoding::F32;
    else if (tag == WAVE_FORMAT_IEEE_FLOAT && bits == 64)
        wav.Encoding = TEncoding::F64;
    else
        return false;
    wav.Channels = channels;
    wav.Rate = int(rate);
    wav.BlockAlign = blockAlign;
    return true;
}

// Finds the format and the samples of a WAV image. Everything is read within
// the length that the RIFF header gives; a chunk that claims more than that
// makes the image unplayable.
bool ParseWav(const uint8_t* image, TWavImage& wav)
{
    // RIFF: the tag, then the length of what follows
    if (std::memcmp(image + RiffIdOffset, "RIFF", 4) != 0)
        return false;
    const uint64_t end = RiffFormOffset + uint64_t(ReadU32(image + RiffSizeOffset));
    // RIFF: the form type "WAVE"
    if (end < RiffFirstChunk || std::memcmp(image + RiffFormOffset, "WAVE", 4) != 0)
        return false;

    bool haveFormat = false;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    uint64_t pos = RiffFirstChunk;
    while (pos + ChunkHeaderSize <= end && !(haveFormat && data)) {
        const uint8_t* header = image + pos;
        const uint64_t size = ReadU32(header + 4);
        const uint64_t body = pos + ChunkHeaderSize;
        // chunk: its body lies within the RIFF length
        if (size > end - body)
            return false;
        if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            if (!ReadFormat(image + body, size, wav))
                return false;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !data) {
            data = image + body;
            dataSize = size;
        }
        // chunk: bodies of odd length are followed by a pad byte
        pos = body + size + (size & 1);
    }
    if (!haveFormat || !data)
        return false;
    wav.Data = data;
    wav.Frames = dataSize / uint64_t(wav.BlockAlign);
    return wav.Frames > 0;
}

// ---- Playback ----------------------------------------------------------------

// One sample of the image as a float in [-1, 1).
float ReadSample(const uint8_t* p, TEncoding encoding)
{
    switch (encoding) {
    case TEncoding::U8: return (float(p[0]) - 128.0f) / 128.0f;
    case TEncoding::S16: return float(int16_t(ReadU16(p))) / 32768.0f;
    case TEncoding::S24: return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388608.0f;
    case TEncoding::S32: return float(double(int32_t(ReadU32(p))) / 2147483648.0);
    case TEncoding::F32: {
        uint32_t bits = ReadU32(p);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case TEncoding::F64: {
        uint64_t bits = uint64_t(ReadU32(p)) | uint64_t(ReadU32(p + 4)) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return float(value);
    }
    }
    return 0.0f;
}

// A playback reads its image in place and renders it into the device's
// format: stereo float at SoundOutputRate. Another rate is converted by cubic
// interpolation stepped in exact integer ratios, so the position never
// drifts; a loop interpolates across its seam with the samples of the
// image's start, so the seam is as smooth as any other point.
struct TPlayback {
    TWavImage Wav;
    bool Loop = false;
    uint64_t Frame = 0;      // source frame of the next output frame
    uint64_t Phase = 0;      // its fraction, in units of 1 / SoundOutputRate
    bool Finished = false;   // everything was delivered to the device

    // Both output channels of source frame `i`, -1 <= i <= Frames + 1: a
    // loop wraps around, a single run is silent outside the image.
    void Source(int64_t i, float& left, float& right) const
    {
        const int64_t n = int64_t(Wav.Frames);
        if (i < 0 || i >= n) {
            if (!Loop) {
                left = right = 0.0f;
                return;
            }
            i = (i % n + n) % n;
        }
        const uint8_t* p = Wav.Data + uint64_t(i) * uint64_t(Wav.BlockAlign);
        left = ReadSample(p, Wav.Encoding);
        right = Wav.Channels > 1 ? ReadSample(p + Wav.BlockAlign / 2, Wav.Encoding) : left;
    }

    static float Cubic(float ym1, float y0, float y1, float y2, float t)
    {
        const float c1 = 0.5f * (y1 - ym1);
        const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
        const float y = ((c3 * t + c2) * t + c1) * t + y0;
        return y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
    }

    // Fills `frames` stereo frames; silence once the sound has ended.
    void Render(float* out, int frames)
    {
        const uint64_t rate = uint64_t(Wav.Rate);
        const uint64_t outRate = uint64_t(SoundOutputRate);
        int f = 0;
        for (; f < frames; ++f) {
            if (Frame >= Wav.Frames) {
                if (!Loop) {
                    Finished = true;
                    break;
                }
                Frame %= Wav.Frames;
            }
            float l0, r0;
            Source(int64_t(Frame), l0, r0);
            if (Phase == 0) {
                out[2 * f] = l0;
                out[2 * f + 1] = r0;
            } else {
                float lm1, rm1, l1, r1, l2, r2;
                Source(int64_t(Frame) - 1, lm1, rm1);
                Source(int64_t(Frame) + 1, l1, r1);
                Source(int64_t(Frame) + 2, l2, r2);
                const float t = float(double(Phase) / double(outRate));
                out[2 * f] = Cubic(lm1, l0, l1, l2, t);
                out[2 * f + 1] = Cubic(rm1, r0, r1, r2, t);
            }
            Phase += rate;
            Frame += Phase / outRate;
            Phase %= outRate;
        }
        std::memset(out + 2 * f, 0, size_t(frames - f) * 2 * sizeof(float));
    }
};

// ---- Device ------------------------------------------------------------------

struct TSoundState {
    bool Opened = false;         // an attempt to open the device was made
    SDL_AudioDeviceID Device = 0;
    TPlayback* Current = nullptr;  // touched by the audio thread under the device lock
    std::function<void(const uint8_t*, unsigned)> Observer;
};

// Never destroyed: the audio thread may still run while the program exits.
TSoundState& State()
{
    static TSoundState* state = new TSoundState;
    return *state;
}

void SDLCALL AudioCallback(void*, Uint8* stream, int len)
{
    TPlayback* playback = State().Current;
    if (playback)
        playback->Render(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
    else
        std::memset(stream, 0, size_t(len));
}

void CloseAtExit() { ShutdownSound(); }

// Opens the audio device on first use; false when there is none.
bool OpenDevice()
{
    TSoundState& state = State();
    if (state.Opened)
        return state.Device != 0;
    state.Opened = true;
    // SDL must leave the program's own signal handling alone
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = SoundOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = SoundOutputChannels;
    want.samples = 1024;
    want.callback = AudioCallback;
    SDL_AudioSpec have{};
    state.Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (state.Device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(CloseAtExit);
    }
    SDL_PauseAudioDevice(state.Device, 0);
    return true;
}

// Makes `next` the playback (null: silence) and frees the one it replaces.
void Replace(TPlayback* next)
{
    TSoundState& state = State();
    if (state.Device == 0) {
        delete next;
        return;
    }
    SDL_LockAudioDevice(state.Device);
    TPlayback* old = state.Current;
    state.Current = next;
    SDL_UnlockAudioDevice(state.Device);
    delete old;
}

bool Playing()
{
    TSoundState& state = State();
    if (state.Device == 0)
        return false;
    SDL_LockAudioDevice(state.Device);
    bool playing = state.Current && !state.Current->Finished;
    SDL_UnlockAudioDevice(state.Device);
    return playing;
}

// Waits until `playback`, the current one, has been delivered, has been
// replaced, or the device has stopped.
void WaitFor(TPlayback* playback)
{
    TSoundState& state = State();
    for (;;) {
        SDL_LockAudioDevice(state.Device);
        bool waiting = state.Current == playback && !playback->Finished;
        SDL_UnlockAudioDevice(state.Device);
        if (!waiting || SDL_GetAudioDeviceStatus(state.Device) != SDL_AUDIO_PLAYING)
            return;
        SDL_Delay(5);
    }
}

}  // namespace

bool sndPlaySound(const uint8_t* image, unsigned flags)
{
    TSoundState& state = State();
    if (state.Observer)
        state.Observer(image, flags);

    if (!image) {
        Replace(nullptr);
        return true;
    }
    if ((flags & SND_NOSTOP) && Playing())
        return false;
    TWavImage wav;
    // only images in memory are played: without SND_MEMORY the argument
    // would name a file or a system sound, which this layer does not play
    if (!(flags & SND_MEMORY) || !ParseWav(image, wav)) {
        Replace(nullptr);
        return false;
    }
    if (!OpenDevice())
        return false;

    auto* playback = new TPlayback;
    playback->Wav = wav;
    playback->Loop = (flags & SND_LOOP) != 0;
    Replace(playback);
    // a single run without SND_ASYNC returns when the sound has been played;
    // a loop always returns at once
    if (!(flags & SND_ASYNC) && !playback->Loop)
        WaitFor(playback);
    return true;
}

void SetSoundObserver(std::function<void(const uint8_t*, unsigned)> observer)
{
    State().Observer = std::move(observer);
}

bool SoundPlaying() { return Playing(); }

void ShutdownSound()
{
    TSoundState& state = State();
    if (state.Device != 0) {
        SDL_CloseAudioDevice(state.Device);  // waits for the audio thread
        state.Device = 0;
        delete state.Current;
        state.Current = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    state.Opened = false;
}

}  // namespace platform
