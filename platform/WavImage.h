// WAV file images in memory: the one check that a caller who cannot vouch
// for an image makes before handing it to playback. No dependency.
#pragma once

#include <cstdint>

namespace platform {

// True when the `length` bytes at `image` hold a whole RIFF file: its
// 12-byte header and as many bytes as the header's size field announces.
// Playback takes the length from that header, so only such an image may be
// handed to sndPlaySound by a caller that cannot vouch for it. False for a
// null image.
bool IsWholeRiffImage(const uint8_t* image, uint64_t length);

// The bytes of the RIFF file whose first `length` bytes are at `header`: its
// size field plus the 8 bytes up to it. 0 when fewer than 8 bytes are given
// or they do not begin with "RIFF".
uint64_t AnnouncedRiffLength(const uint8_t* header, uint64_t length);

}  // namespace platform
