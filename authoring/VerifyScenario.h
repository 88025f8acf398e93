// Checks a scenario container as the viewer will use it: the content that the
// viewer looks up, found the way the viewer finds it.
//
//   - the block reads as a container, every list of its ListCount included;
//   - lists "mainscene", "map_01", "map_02", "map_03" exist with Type 1, each
//     unpacks to a scene, every Texture2 node of that scene holds a
//     non-empty image, and no node of a type that loads named content
//     (Texture2, File, VRMLInline, ...) names a file or URL outside the
//     container (one finding for each, naming the node);
//   - list "sounds" exists and holds WAV chunks "default", "sound_A" ..
//     "sound_D", each inflating completely to a RIFF/WAVE image with a "fmt "
//     and a "data" chunk inside the RIFF length.
//
// Lines that begin with "note: " report what the viewer does not depend on
// (bytes after the last list, a list order, id or chunk order other than the
// shipped scenario's); they do not make the check fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends one line per finding to `findings` and returns true when the viewer
// would get everything from the container at `data` (`length` bytes), false
// otherwise (at least one finding that is not a note). Initialises Coin
// (SoDB) when needed. A null `data` or a negative `length` is a finding.
bool VerifyScenario(const uint8_t* data, int64_t length, std::vector<std::string>& findings);
