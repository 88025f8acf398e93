// Small fixtures for the authoring tests: WAV images, PNG files, Inventor
// scenes, source trees laid out as the build command reads them, and
// containers built in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TVEChunkList;
class TVESerializer;

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A 16-bit PCM mono WAV image of `samples` samples whose values follow from
// `seed`, so that every seed gives different bytes.
Bytes WavImage(int seed, int samples = 400);
// A WAV image whose RIFF length claims `extra` bytes more than it holds.
Bytes WavImageWithLongRiffLength(int extra);
// A RIFF/WAVE image with a "fmt " chunk but no "data" chunk.
Bytes WavImageWithoutData();
// An 8-bit RGB PNG file of `width` x `height` pixels of one colour.
Bytes PngFile(int width, int height, uint8_t red, uint8_t green, uint8_t blue);

// A map scene: one inline-textured face set.
std::string MapSceneText(int seed);
// A main model: three Texture2 nodes naming two image files, one of them
// twice, below the model's folder ("textures/stone.png", "wood.png").
std::string MainSceneText();

void WriteFile(const std::string& path, const Bytes& bytes);
void WriteFile(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names in the folder `path`, sorted.
std::vector<std::string> FolderEntries(const std::string& path);

// A temporary folder laid out as the build command expects around its
// working directory, removed on destruction:
//   Root/work                              the working directory
//   Root/resources/sounds/Default.wav, Pos_01.wav .. Pos_04.wav
//   Root/resources/soundmaps/map_01.iv .. map_03.iv
//   Root/resources/models/tallivor.iv, wood.png, textures/stone.png
// The source WAV of chunk i (0 "default" .. 4 "sound_D") is WavImage(i).
class TSourceTree {
public:
    TSourceTree();
    ~TSourceTree();
    TSourceTree(const TSourceTree&) = delete;
    TSourceTree& operator=(const TSourceTree&) = delete;

    std::string Root;
    std::string Work() const { return Root + "/work"; }
    std::string Resources() const { return Root + "/resources"; }
    std::string Output() const { return Root + "/resources/tallivor.bin"; }
};

// Changes the current directory for its lifetime.
class TCurrentDirectory {
public:
    explicit TCurrentDirectory(const std::string& path);
    ~TCurrentDirectory();
private:
    std::string Previous;
};

// A WAV chunk named `name` holding `image` compressed, as the build makes it.
std::unique_ptr<TVEChunkList> SoundsList(const std::vector<std::pair<std::string, Bytes>>& wavs);
// A list named `name` (Type 1) holding the packed scene read from `text`.
std::unique_ptr<TVEChunkList> SceneList(const char* name, int id, const std::string& text);
// The shipped layout with fixture content: "sounds" (five WavImage chunks),
// "map_01".."map_03" (MapSceneText), "mainscene" (inline-textured scene with
// a shared texture).
std::unique_ptr<TVESerializer> GoodContainer();
// The container's bytes as WriteToMemory gives them.
Bytes ContainerBytes(const TVESerializer& container);

}  // namespace fixtures
