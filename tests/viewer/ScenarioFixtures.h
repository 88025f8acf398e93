// Small scenario containers for the viewer's tests, built with the container
// API and the scene packer, and registered as the resource IDR_USERDATA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SoNode;
class TVEChunkList;

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A whole PCM WAV file (RIFF header included): mono, 8 kHz, 16-bit,
// `samples` samples of the value `level`.
Bytes WavFile(int samples, int16_t level);

// A list "sounds" (Type 0) with one compressed WAV chunk per entry.
struct TWavEntry {
    std::string Name;
    Bytes Wav;
};
TVEChunkList* SoundsList(const std::vector<TWavEntry>& entries, const char* listName = "sounds");

// The five sounds of a complete scenario, each a different image.
std::vector<TWavEntry> FiveSounds();

// A textured test model: a large box with a colourful checker texture (an
// inline image), standing where the four viewpoints look once the viewer has
// turned it upright (target (0, 11, 4)). Its top separator is named `name`.
SoNode* TexturedTheatre(const char* name = "TestTheatre");
// A small flat box of one colour, named `name`, for a sound map.
SoNode* ColouredMap(const char* name, float r, float g, float b);

// `root` packed into a new list called `listName` of the given Type.
TVEChunkList* PackedSceneList(const char* listName, SoNode* root, uint8_t type = 1);

// The container holding `lists` (which it destroys), as bytes.
Bytes ContainerOf(const std::vector<TVEChunkList*>& lists);

// A complete test scenario: "sounds" (five), "map_01".."map_03" (maps named
// "Map1".."Map3") and "mainscene" (the textured theatre).
Bytes CompleteScenario();

// Makes `bytes` the resource IDR_USERDATA (kept alive here until replaced);
// an empty vector removes the resource.
void UseScenario(Bytes bytes);

}  // namespace fixtures
