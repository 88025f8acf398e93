// The Build Scenario command: builds the scenario container file from the
// scenario's source files, at fixed paths relative to the current directory.
//
//   list "sounds"    Id  200, Type 0: WAV chunks "default", "sound_A" .. "sound_D"
//                    from ../resources/sounds/Default.wav, Pos_01.wav .. Pos_04.wav
//   list "map_01"    Id 1100, Type 1: packed ../resources/soundmaps/map_01.iv
//   list "map_02"    Id 1200, Type 1: packed ../resources/soundmaps/map_02.iv
//   list "map_03"    Id 1300, Type 1: packed ../resources/soundmaps/map_03.iv
//   list "mainscene" Id  100, Type 1: packed ../resources/models/tallivor.iv
//
// Output: ../resources/tallivor.bin, written beside itself under a temporary
// name and renamed into place, so a failed write never leaves a truncated
// container where a good one stood.
#pragma once

#include <string>

// The output path of the build, relative to the current directory.
extern const char* const ScenarioOutputPath;

// Builds the scenario container file (see above). Initialises Coin (SoDB)
// and makes the image library available to it for texture files.
//
// A WAV source that cannot be opened throws EFOpenError naming the file; no
// file is then written and an existing one is left as it was. A scene source
// that cannot be read gives its list with no chunks and Type 1, and the build
// goes on. Returns false, with a one-line message in *error (when given), when
// a WAV source could not be compressed or the container could not be written
// (an existing file then keeps its content); true when the file was written.
bool BuildScenarioFile(std::string* error = nullptr);

// Makes the image library (simage), through which Coin reads texture files,
// loadable by Coin, and initialises Coin. Returns false when no copy of the
// library can be loaded: texture files would then read as empty images.
bool PrepareCoinForTextureFiles();
