// Playing WAV images from memory: the stand-in for the multimedia call that
// plays a whole WAV file image (RIFF header included) held in memory.
//
//  - WAV images in 8, 16, 24 or 32-bit PCM or 32 or 64-bit float, mono or
//    stereo, 1000 to 384000 Hz, are played; SND_SYNC without
//    SND_LOOP returns when the sound has been played (a loop always returns
//    at once);
//  - with SND_NOSTOP nothing happens while a sound plays (false);
//  - an image that cannot be played, and a request without SND_MEMORY,
//    stops playback and returns false;
//  - the audio driver is the one SDL_AUDIODRIVER names, if set;
//  - one sound at a time: every request replaces the sound that plays;
//  - a request with a null image stops playback (nothing happens when
//    nothing plays);
//  - with SND_ASYNC the call returns at once; with SND_LOOP the sound repeats
//    until stopped or replaced;
//  - the image is read in place while it plays: the caller keeps it alive;
//  - the length is read from the RIFF header, never past it; an image that
//    cannot be played is silent, never a crash; without an audio device
//    everything is silent (and a request to play returns false).
#pragma once

#include "platform/WavImage.h"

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

// IsWholeRiffImage (platform/WavImage.h) tells whether an image may be
// handed to sndPlaySound by a caller that cannot vouch for it.

// The format the layer plays in: every image is converted to 32-bit float
// samples, stereo, at this rate.
constexpr int SoundOutputRate = 44100;
constexpr int SoundOutputChannels = 2;

// True while a sound is playing (a loop, or a single run not yet ended).
bool SoundPlaying();

// Stops playback and closes the audio device. The next request opens it
// again, reading SDL_AUDIODRIVER afresh. Called at exit; tests use it to end
// one recording of the `disk` driver and start the next.
void ShutdownSound();

// Observer called with every request before it is carried out; tests use it
// to see the calls a command makes. An empty function removes it.
void SetSoundObserver(std::function<void(const uint8_t* image, unsigned flags)> observer);

}  // namespace platform
