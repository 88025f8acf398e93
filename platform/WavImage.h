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

}  // namespace platform
