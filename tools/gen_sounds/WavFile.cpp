/*
 * Builds a whole stereo 16-bit WAV file in memory and then writes it in one call. Small helpers
 * append little-endian fields and four-byte tags, and ToPcm16 clamps and rounds each sample.
 * WriteWav16 checks that the data fits the 32-bit RIFF size fields, emits the 44-byte header and
 * the interleaved samples, and reports open, write or close failures through `error`.
 */
#include "WavFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace gensounds {
namespace {

// Only the low 16 bits of v are written, low byte first.
void PutU16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void PutU32(std::vector<unsigned char>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

void PutTag(std::vector<unsigned char>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(tag[i]));
}

// Rounds half up after scaling by 32767: 0.5 gives floor(16383.5 + 0.5) = 16384, and -1 gives
// -32767, so -32768 is never produced.
std::int16_t ToPcm16(double s) {
  const double v = std::floor(Clamp(s, -1.0, 1.0) * 32767.0 + 0.5);
  return static_cast<std::int16_t>(v);
}

}  // namespace

bool WriteWav16(const std::string& path, const TStereo& signal, std::string& error) {
  const std::uint32_t channels = 2;
  const std::uint32_t bytesPerSample = 2;
  const std::uint32_t blockAlign = channels * bytesPerSample;
  const std::uint64_t dataBytes = static_cast<std::uint64_t>(signal.Size()) * blockAlign;
  // The RIFF size field holds 36 + dataBytes, so the data must leave room for those 36 bytes
  // within 32 bits.
  if (dataBytes > 0xFFFFFFFFull - 36) {
    error = path + ": signal too long for a WAV file";
    return false;
  }

  std::vector<unsigned char> bytes;
  // 44 header bytes: 12 for RIFF/WAVE, 24 for the fmt chunk and 8 for the data chunk header.
  bytes.reserve(44 + static_cast<std::size_t>(dataBytes));
  // RIFF header: the size counts everything after these 8 bytes.
  PutTag(bytes, "RIFF");
  PutU32(bytes, static_cast<std::uint32_t>(36 + dataBytes));
  PutTag(bytes, "WAVE");
  // fmt chunk: PCM (format 1), channels, rate, byte rate, block align, bits.
  PutTag(bytes, "fmt ");
  PutU32(bytes, 16);
  PutU16(bytes, 1);
  PutU16(bytes, channels);
  PutU32(bytes, kSampleRate);
  PutU32(bytes, kSampleRate * blockAlign);
  PutU16(bytes, blockAlign);
  PutU16(bytes, bytesPerSample * 8);
  // data chunk: interleaved little-endian samples, left first.
  PutTag(bytes, "data");
  PutU32(bytes, static_cast<std::uint32_t>(dataBytes));
  for (std::size_t i = 0; i < signal.Size(); ++i) {
    PutU16(bytes, static_cast<std::uint16_t>(ToPcm16(signal.L[i])));
    PutU16(bytes, static_cast<std::uint16_t>(ToPcm16(signal.R[i])));
  }

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = path + ": cannot create the file";
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close result is checked too, because buffered bytes may only fail when they are flushed.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error = path + ": cannot write the file";
    return false;
  }
  return true;
}

}  // namespace gensounds
