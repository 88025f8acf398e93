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

bool IsWholeRiffImage(const uint8_t* image, uint64_t length)
{
    if (!image || length < RiffFirstChunk || std::memcmp(image + RiffIdOffset, "RIFF", 4) != 0)
        return false;
    return uint64_t(ReadU32(image + RiffSizeOffset)) + RiffFormOffset <= length;
}

}  // namespace platform
