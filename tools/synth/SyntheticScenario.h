// Generators of full-scale test scenarios, made by this project for
// benchmarks: content with the sizes and the structure of the shipped
// scenario, pixels and sounds that compress about as real ones do, and scene
// text that Coin reads. Deterministic: the same call gives the same bytes.
#pragma once

#include "container/TVEChunkList.h"

#include <cstdint>

// What a generated packed scene holds.
struct SyntheticSceneStats {
    int Images = 0;             // image chunks
    int TextureNodes = 0;       // Texture2 nodes in the scene text
    int64_t PixelBytes = 0;     // Width x Height x Components over the images
    int64_t TextBytes = 0;      // scene text, inflated
    int64_t CompressedBytes = 0;  // payloads as stored
};

// The shape of a generated main scene; FullScale() is the shipped one.
struct SyntheticSceneShape {
    int ImageDivisor = 1;      // every image side divided by this (>= 1)
    int TextureNodes = 1226;
    int GridSide = 7;          // vertices per side of each textured patch
    static SyntheticSceneShape FullScale() { return SyntheticSceneShape(); }
    // Same structure, 1/16 of the pixels, a tenth of the nodes: for tests.
    static SyntheticSceneShape Small() { return SyntheticSceneShape{4, 120, 3}; }
};

// Fills `list` (cleared first; Name, Id and UserId stay) with a packed main
// scene: 58 image chunks "VEIMAGE_%06d" (the largest 2048 x 2048 x 3, about
// 77 MB of pixels, 1 to 4 components), then one scene-text chunk of about
// 5.5 MB holding 1226 Texture2 nodes that name them; Type 1.
SyntheticSceneStats MakeMainScene(TVEChunkList& list, const SyntheticSceneShape& shape);
SyntheticSceneStats MakeFullScaleMainScene(TVEChunkList& list);

// A packed sound map: one image chunk "VEIMAGE_000000" of `side` x `side` x 3
// and the scene text of a textured quad above the model; Type 1.
void MakeSoundMap(TVEChunkList& list, int side, int seed);

// A whole WAV file (RIFF header, 16-bit stereo PCM at 44100 Hz) of about
// `bytes` bytes whose samples compress about as recorded sound does.
void MakeWavFile(int64_t bytes, int seed, uint8_t*& data, int64_t& size);

// A full-scale container (about 85 MB) shaped like the shipped scenario, five
// lists in this order: "sounds" (Id 200, five WAV chunks "default", "sound_A"
// to "sound_D", the first with a payload of about 18 MB), "map_01" to
// "map_03" (Id 1100, 1200, 1300; one image and one scene text each) and
// "mainscene" (Id 100, MakeFullScaleMainScene). Returns a new array (array
// new, the caller's) and sets `size` to its length.
uint8_t* MakeFullScaleContainer(int64_t& size);
