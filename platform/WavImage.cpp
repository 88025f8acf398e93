/*
 * Reads a WAV image's RIFF header: the announced length is the little-endian size field plus 8,
 * and an image is whole when it has at least 12 bytes and the announced length.
 */
#include "platform/WavImage.h"

#include <cstring>

namespace platform {

namespace {

// Offsets in the RIFF header.
constexpr uint64_t RiffIdOffset = 0;    // "RIFF"
constexpr uint64_t RiffSizeOffset = 4;  // bytes that follow this field
constexpr uint64_t RiffFormOffset = 8;  // "WAVE"
constexpr uint64_t RiffFirstChunk = 12;

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint64_t AnnouncedRiffLength(const uint8_t* header, uint64_t length)
{
    if (!header || length < RiffFormOffset || std::memcmp(header + RiffIdOffset, "RIFF", 4) != 0)
        return 0;
    // A size field of 36 announces 44 bytes.
    return uint64_t(ReadU32(header + RiffSizeOffset)) + RiffFormOffset;
}

bool IsWholeRiffImage(const uint8_t* image, uint64_t length)
{
    const uint64_t announced = AnnouncedRiffLength(image, length);
    return length >= RiffFirstChunk && announced > 0 && announced <= length;
}

}  // namespace platform
