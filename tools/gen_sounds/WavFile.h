// Writing 16-bit PCM WAV files.
#pragma once

#include <string>

#include "Dsp.h"

namespace gensounds {

// Writes a stereo signal as a 16-bit PCM RIFF/WAVE file at kSampleRate.
// Samples are in [-1, 1]; values beyond are clamped. Returns false, with
// `error` set, when the file cannot be written completely.
bool WriteWav16(const std::string& path, const TStereo& signal, std::string& error);

}  // namespace gensounds
