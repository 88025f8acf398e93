// gen_sounds: writes the scenario's five sounds into a directory.
//
//   gen_sounds DIR
//
// Default.wav is the theatre's ambience at dusk, a seamless loop; Pos_01.wav
// ... Pos_04.wav are one performance on stage as heard at the four listening
// positions. The output is the same, byte for byte, on every run.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Ambience.h"
#include "Performance.h"
#include "WavFile.h"

using namespace gensounds;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_sounds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "gen_sounds: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }

  std::string error;
  if (!WriteWav16((dir / "Default.wav").string(), MakeAmbience(), error)) {
    std::fprintf(stderr, "gen_sounds: %s\n", error.c_str());
    return 1;
  }
  TStereo positions[4];
  MakePositionRecordings(positions);
  for (int k = 0; k < 4; ++k) {
    if (!WriteWav16((dir / kListeningPositions[k].FileName).string(), positions[k], error)) {
      std::fprintf(stderr, "gen_sounds: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
