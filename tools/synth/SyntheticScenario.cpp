// Full-scale synthetic scenarios: packed scenes and a whole container with
// the sizes and structure of the shipped scenario.
#include "tools/synth/SyntheticScenario.h"

#include "container/TVEChunk.h"
#include "container/TVESerializer.h"
#include "container/Tzlib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// xorshift64*: fast, deterministic pseudo-random numbers.
struct Random {
    // Must not be zero: the three shifts leave a zero state at zero forever.
    uint64_t State;
    // The seed is spread by a multiply and an add; the multiplier is odd, so distinct seeds always
    // give distinct states.
    explicit Random(uint64_t seed) : State(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint64_t Next()
    {
        State ^= State >> 12;
        State ^= State << 25;
        State ^= State >> 27;
        // The multiply scrambles only the output; State itself stays as the three shifts left it.
        return State * 0x2545F4914F6CDD1Dull;
    }
};

struct ImageSize {
    // Components is bytes per pixel, 1 to 4 here.
    int Width, Height, Components;
};

// The 58 images of the main scene at full scale: about 77 MB of pixels.
std::vector<ImageSize> MainSceneImages(int divisor)
{
    std::vector<ImageSize> images;
    auto add = [&](int count, int width, int height, int components) {
        // max keeps every side at least 1 however large the divisor; divisor 4 turns 2048 into 512
        // and 256 into 64.
        for (int i = 0; i < count; ++i)
            images.push_back({std::max(1, width / divisor), std::max(1, height / divisor), components});
    };
    add(1, 2048, 2048, 3);
    add(1, 2048, 1024, 3);
    add(4, 1024, 1024, 4);
    add(8, 1024, 1024, 3);
    add(10, 512, 512, 3);
    add(2, 512, 512, 4);
    add(2, 512, 512, 1);
    add(29, 256, 256, 3);
    add(1, 256, 256, 2);
    // Interleave sizes as a modeller's files would come: big ones not first.
    Random random(58);
    // A Fisher-Yates shuffle with a fixed seed, so every run yields the same order.
    for (size_t i = images.size() - 1; i > 0; --i)
        std::swap(images[i], images[random.Next() % (i + 1)]);
    return images;
}

// Pixels that compress about as photographed textures do (about 1.4 : 1):
// smooth shading and structure, a grain of 4 bits every two pixels, and one
// row in five repeating the row below it.
std::vector<uint8_t> TexturePixels(const ImageSize& size, int seed)
{
    // size_t keeps Width x Components x Height from overflowing int for the largest images.
    const size_t rowBytes = size_t(size.Width) * size.Components;
    std::vector<uint8_t> pixels(rowBytes * size.Height);
    Random random(uint64_t(seed) + 1);
    uint8_t wave[256];
    // Values lie within 36 to 156, with 1 to 3 periods over the table set by seed % 3; seed 4
    // gives 2.
    for (int i = 0; i < 256; ++i)
        wave[i] = uint8_t(96 + 60 * std::sin(i * 6.2831853 / 256 * (1 + seed % 3)));
    for (int y = 0; y < size.Height; ++y) {
        uint8_t* row = pixels.data() + rowBytes * size_t(y);
        // Row 0 is always drawn fresh; about one later row in five copies the row just above it (y
        // - 1) unchanged.
        if (y > 0 && random.Next() % 5 == 0) {
            std::copy(row - rowBytes, row, row);
            continue;
        }
        uint64_t grain = 0;
        size_t at = 0;
        for (int x = 0; x < size.Width; ++x) {
            // One draw serves a pair of pixels: bits restarts from grain at each pixel, so both
            // pixels of the pair get the same grain.
            if (x % 2 == 0)
                grain = random.Next();
            uint64_t bits = grain;
            for (int c = 0; c < size.Components; ++c) {
                // A slow gradient plus the wave table; the uint8_t cast below wraps sums over 255,
                // which turns the gradient into repeating bands. At x 32, y 16, c 0 the gradient
                // term is (96 + 80) >> 4 = 11.
                const int base = ((x * (3 + c) + y * (5 - c)) >> 4) + wave[(x / 3 + y / 5 + c * 40 + seed) & 255];
                row[at++] = uint8_t(base + int(bits & 0xF));
                // Each component takes 4 bits at a 5-bit stride: bits 0-3, 5-8, 10-13, 15-18.
                bits >>= 5;
            }
        }
    }
    return pixels;
}

// Compresses `bytes` into the chunk's payload.
void SetPayload(TVEChunk& chunk, const uint8_t* bytes, int64_t length)
{
    int size = static_cast<int>(length);
    chunk.Data = DeflateBuffer(bytes, size);
    chunk.Size = size;
}

TVEChunkImageRawRgba* ImageChunk(const ImageSize& size, int seed, const char* name, const char* fileName)
{
    const std::vector<uint8_t> pixels = TexturePixels(size, seed);
    auto* chunk = new TVEChunkImageRawRgba;
    chunk->SetName(name);
    chunk->SetFileName(fileName);
    chunk->Width = size.Width;
    chunk->Height = size.Height;
    chunk->Components = size.Components;
    SetPayload(*chunk, pixels.data(), int64_t(pixels.size()));
    return chunk;
}

void Append(std::string& text, const char* format, double a, double b, double c = 0)
{
    char line[96];
    const int n = std::snprintf(line, sizeof line, format, a, b, c);
    // snprintf returns the length it wanted; clamping to 95 appends only what fits when a line was
    // cut.
    text.append(line, size_t(std::min(n, int(sizeof line) - 1)));
}

// One textured patch: a gently curved grid of `side` x `side` vertices at
// patch position `index`, written as Coin writes Inventor text.
void AppendPatch(std::string& text, int index, int side, const std::string& textureName, bool decal)
{
    // 35 patches per row on a 4-unit pitch from -70: index 36 sits at column 1, row 1, origin
    // (-66, -66). Patches 3.6 wide leave 0.4 gaps.
    const double originX = (index % 35) * 4.0 - 70.0;
    const double originY = (index / 35) * 4.0 - 70.0;
    text += "  Separator {\n\n    DEF " + textureName + " Texture2 {\n      filename \"\"\n";
    if (decal)
        text += "      model DECAL\n";
    text += "\n    }\n    Coordinate3 {\n      point [ ";
    for (int v = 0; v < side * side; ++v) {
        // u and w run from 0 to 1 across the grid; side must be at least 2 so side - 1 is not
        // zero.
        const double u = double(v % side) / (side - 1);
        const double w = double(v / side) / (side - 1);
        Append(text, "%.3f %.3f %.3f", originX + 3.6 * u, originY + 3.6 * w,
               0.35 * std::sin(3.1 * u + index) * std::cos(2.3 * w + index * 0.7));
        text += v + 1 < side * side ? ",\n        " : " ]\n\n    }\n";
    }
    text += "    TextureCoordinate2 {\n      point [ ";
    for (int v = 0; v < side * side; ++v) {
        Append(text, "%.2f %.2f", double(v % side) / (side - 1), double(v / side) / (side - 1));
        text += v + 1 < side * side ? ",\n        " : " ]\n\n    }\n";
    }
    text += "    IndexedFaceSet {\n      coordIndex [ ";
    std::string indices;
    // Each grid cell becomes one quad: four indices and the -1 that ends a face.
    for (int row = 0; row + 1 < side; ++row)
        for (int col = 0; col + 1 < side; ++col) {
            const int a = row * side + col;
            indices += std::to_string(a) + ", " + std::to_string(a + 1) + ", " + std::to_string(a + side + 1) +
                       ", " + std::to_string(a + side) + ", -1,\n        ";
        }
    // Ten characters: the comma, the newline and eight spaces. side is at least 2, so there is
    // always one quad to trim.
    indices.erase(indices.size() - 10);  // the last ",\n        "
    // Texture coordinates follow the vertices one for one, so the same index list serves both.
    text += indices + " ]\n      textureCoordIndex [ " + indices + " ]\n\n    }\n  }\n";
}

}  // namespace

SyntheticSceneStats MakeMainScene(TVEChunkList& list, const SyntheticSceneShape& shape)
{
    SyntheticSceneStats stats;
    list.Clear();
    // Divisors of 0 or below fall back to full size.
    const std::vector<ImageSize> images = MainSceneImages(std::max(1, shape.ImageDivisor));
    // At least one node per image, so each image can be brought in.
    const int nodes = std::max<int>(shape.TextureNodes, int(images.size()));
    const int side = std::max(2, shape.GridSide);

    // Node i brings in a new image every `every` nodes; the others reuse an
    // image brought in before, as a model reuses its materials.
    const int every = std::max(1, nodes / int(images.size()));
    Random random(1226);
    std::vector<std::string> names;
    std::vector<int> repeats;
    std::string text = "#Inventor V2.1 ascii\n\n\nSeparator {\n\n";
    for (int i = 0; i < nodes; ++i) {
        int image;
        // Node 0 always brings in an image, so names is never empty when the else branch draws
        // from it.
        if (i % every == 0 && names.size() < images.size()) {
            image = int(names.size());
            char name[32];
            std::snprintf(name, sizeof name, "VEIMAGE_%06d", i);
            names.push_back(name);
            repeats.push_back(0);
            char fileName[64];
            std::snprintf(fileName, sizeof fileName, "textures/surface_%02d.png", image);
            const ImageSize& size = images[size_t(image)];
            list.AddChunk(ImageChunk(size, image, name, fileName));
            stats.PixelBytes += int64_t(size.Width) * size.Height * size.Components;
        } else {
            image = int(random.Next() % names.size());
        }
        // Coin's writer marks a repeated definition of a name with "+n".
        std::string defined = names[size_t(image)];
        // The first use writes the plain name, the second "+0", the third "+1"; repeats counts
        // uses so far.
        if (repeats[size_t(image)]++ > 0)
            defined += "+" + std::to_string(repeats[size_t(image)] - 2);
        // Every 200th node (199, 399, ...) is a decal, but only when its image is of the smallest
        // width class, 256 divided by the divisor.
        const bool decal = i % 200 == 199 && images[size_t(image)].Width <= 256 / std::max(1, shape.ImageDivisor);
        AppendPatch(text, i, side, defined, decal);
    }
    text += "}\n";

    auto* sceneText = new TVEChunkVrmlShape;
    SetPayload(*sceneText, reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()));
    list.AddChunk(sceneText);
    // Type 1 is the type render_views checks before unpacking a list.
    list.SetType(1);

    stats.Images = int(names.size());
    stats.TextureNodes = nodes;
    stats.TextBytes = int64_t(text.size());
    for (int i = 0; i < list.GetCount(); ++i)
        stats.CompressedBytes += list.GetChunk(i)->Size;
    return stats;
}

SyntheticSceneStats MakeFullScaleMainScene(TVEChunkList& list)
{
    return MakeMainScene(list, SyntheticSceneShape::FullScale());
}

void MakeSoundMap(TVEChunkList& list, int side, int seed)
{
    list.Clear();
    // Adding 100 to the seed keeps map pixels apart from the main scene's image seeds, 0 to 57.
    list.AddChunk(ImageChunk({side, side, 3}, 100 + seed, "VEIMAGE_000000", "soundmap.png"));
    // The quad spans -70 to 70, as the main scene's patch grid does, at height 2.5.
    std::string text =
        "#Inventor V2.1 ascii\n\n\nSeparator {\n\n  DEF VEIMAGE_000000 Texture2 {\n      filename \"\"\n\n  }\n"
        "  Material {\n    diffuseColor 1 1 1\n    transparency 0.4\n\n  }\n"
        "  Coordinate3 {\n    point [ -70 -70 2.5,\n        70 -70 2.5,\n        70 70 2.5,\n        -70 70 2.5 ]\n\n  }\n"
        "  TextureCoordinate2 {\n    point [ 0 0,\n        1 0,\n        1 1,\n        0 1 ]\n\n  }\n"
        "  IndexedFaceSet {\n    coordIndex [ 0, 1, 2, 3, -1 ]\n    textureCoordIndex [ 0, 1, 2, 3, -1 ]\n\n  }\n}\n";
    auto* sceneText = new TVEChunkVrmlShape;
    SetPayload(*sceneText, reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()));
    list.AddChunk(sceneText);
    list.SetType(1);
}

void MakeWavFile(int64_t bytes, int seed, uint8_t*& data, int64_t& size)
{
    // A 44-byte header, then frames of 4 bytes (two 16-bit samples); the rest is rounded down. So
    // bytes = 50 gives one frame and size 48, and anything below 48 gives no frames.
    const int64_t frames = std::max<int64_t>(0, (bytes - 44) / 4);
    size = 44 + frames * 4;
    // Allocated with array new; the caller frees it with delete[].
    data = new uint8_t[size_t(size)];
    auto put32 = [&](int64_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&](int64_t at, uint16_t v) {
        data[at] = uint8_t(v);
        data[at + 1] = uint8_t(v >> 8);
    };
    std::copy_n("RIFF", 4, data);
    // The RIFF size counts everything after its own 8 bytes.
    put32(4, uint32_t(size - 8));
    std::copy_n("WAVEfmt ", 8, data + 8);
    put32(16, 16);
    put16(20, 1);       // PCM
    put16(22, 2);       // stereo
    put32(24, 44100);   // frames per second
    // Bytes per second: 44100 frames of 4 bytes.
    put32(28, 44100 * 4);
    put16(32, 4);       // bytes per frame
    put16(34, 16);      // bits per sample
    std::copy_n("data", 4, data + 36);
    put32(40, uint32_t(frames * 4));

    // A slowly changing chord with room noise: about as compressible as a
    // recorded ambience.
    Random random(uint64_t(seed) + 7);
    // With t = f x 2π / 44100, sin(220 t) is a 220 Hz tone, sin(331 t) one at 331 Hz, and sin(0.5
    // t) a slow envelope on it.
    const double step = 6.2831853 / 44100;
    for (int64_t f = 0; f < frames; ++f) {
        const double t = double(f) * step;
        const double tone = 5000 * std::sin(220 * t + seed) + 3000 * std::sin(331 * t) * std::sin(0.5 * t);
        const uint64_t noise = random.Next();
        // Noise takes 13 bits centred on zero, -4096 to 4095. With the tone at most 8000 in size,
        // both channels stay within 16 bits.
        const int left = int(tone) + int(noise & 0x1FFF) - 0x1000;
        const int right = int(tone * 0.8) + int((noise >> 16) & 0x1FFF) - 0x1000;
        // The int16 then uint16 casts keep the two's complement bits, which put16 writes
        // little-endian.
        put16(44 + f * 4, uint16_t(int16_t(left)));
        put16(46 + f * 4, uint16_t(int16_t(right)));
    }
}

uint8_t* MakeFullScaleContainer(int64_t& size)
{
    TVESerializer serializer;

    auto* sounds = new TVEChunkList;
    sounds->SetName("sounds");
    sounds->SetId(200);
    sounds->SetUserId(0);
    const struct {
        const char* Name;
        int64_t WavBytes;
    } wavs[] = {{"default", 19400000}, {"sound_A", 1300000}, {"sound_B", 1600000}, {"sound_C", 1200000},
                {"sound_D", 1500000}};
    int seed = 0;
    for (const auto& wav : wavs) {
        uint8_t* bytes = nullptr;
        int64_t length = 0;
        MakeWavFile(wav.WavBytes, seed++, bytes, length);
        auto* chunk = new TVEChunkWav;
        chunk->SetName(wav.Name);
        SetPayload(*chunk, bytes, length);
        delete[] bytes;
        sounds->AddChunk(chunk);
    }
    serializer.AddList(sounds);

    for (int map = 1; map <= 3; ++map) {
        auto* list = new TVEChunkList;
        char name[16];
        std::snprintf(name, sizeof name, "map_%02d", map);
        list->SetName(name);
        list->SetId(1000 + 100 * map);
        list->SetUserId(0);
        // 1024 x 1024 images, seeded by the map number.
        MakeSoundMap(*list, 1024, map);
        serializer.AddList(list);
    }

    auto* mainScene = new TVEChunkList;
    mainScene->SetName("mainscene");
    mainScene->SetId(100);
    mainScene->SetUserId(0);
    MakeFullScaleMainScene(*mainScene);
    serializer.AddList(mainScene);

    uint8_t* image = nullptr;
    serializer.WriteToMemory(image, size);
    return image;
}
