// Playing WAV images from memory: the stand-in for the multimedia call that
// plays a whole WAV file image (RIFF header included) held in memory.
//
//  - one sound at a time: every request replaces the sound that plays;
//  - a request with a null image stops playback (nothing happens when
//    nothing plays);
//  - with SND_ASYNC the call returns at once; with SND_LOOP the sound repeats
//    until stopped or replaced;
//  - the image is read in place while it plays: the caller keeps it alive;
//  - the length is read from the RIFF header, never past it; an image that
//    cannot be played is silent, never a crash; without an audio device
//    everything is silent.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

constexpr unsigned SND_SYNC = 0x0000;
constexpr unsigned SND_ASYNC = 0x0001;
constexpr unsigned SND_NODEFAULT = 0x0002;
constexpr unsigned SND_MEMORY = 0x0004;
constexpr unsigned SND_LOOP = 0x0008;
constexpr unsigned SND_NOSTOP = 0x0010;

// Plays `image` (a WAV file image in memory when SND_MEMORY is given) with
// `flags`, or stops playback for a null image. Returns true when the request
// was carried out (playback started or stopped), false for an image that
// cannot be played.
bool sndPlaySound(const uint8_t* image, unsigned flags);

// Observer called with every request before it is carried out; tests use it
// to see the calls a command makes. An empty function removes it.
void SetSoundObserver(std::function<void(const uint8_t* image, unsigned flags)> observer);

}  // namespace platform
