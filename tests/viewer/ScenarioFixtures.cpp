/*
 * Builds in-memory test scenarios: synthetic PCM WAV files, a textured main model and flat
 * coloured maps as Inventor scene graphs, and chunk lists that carry them. Sounds are deflated
 * into WAV chunks by SoundsList, and scenes are packed by PackedSceneList. ContainerOf then writes
 * any set of lists into one container image held as bytes. UseScenario keeps those bytes in a
 * static vector and publishes them as the resource IDR_USERDATA, so the registered pointer stays
 * valid until the next call.
 */
#include "tests/viewer/ScenarioFixtures.h"

#include "container/TVESerializer.h"
#include "container/Tzlib.h"
#include "platform/Resources.h"
#include "scene/ScenePacking.h"

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTexture2.h>
#include <Inventor/nodes/SoTranslation.h>

#include <cstring>
#include <memory>

namespace fixtures {

namespace {

// Appends the low `count` bytes of `value`, least significant first; for value 0x1234 and count 2
// it pushes 0x34 then 0x12.
void PutLe(Bytes& bytes, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// Copies exactly four characters and writes no terminating NUL, so every tag passed must be at
// least four characters long.
void PutTag(Bytes& bytes, const char* tag)
{
    bytes.insert(bytes.end(), tag, tag + 4);
}

}  // namespace

Bytes WavFile(int samples, int16_t level)
{
    // Two bytes per 16-bit mono sample: 800 samples give a data size of 1600.
    const uint32_t dataSize = uint32_t(samples) * 2;
    Bytes wav;
    PutTag(wav, "RIFF");
    // The RIFF size counts everything after this field: the 4-byte "WAVE" tag, the 24-byte fmt
    // chunk and the 8-byte data header make 36, plus the sample bytes.
    PutLe(wav, 36 + dataSize, 4);
    PutTag(wav, "WAVE");
    PutTag(wav, "fmt ");
    // Length of the fmt chunk body that follows: six fields totalling 16 bytes.
    PutLe(wav, 16, 4);
    PutLe(wav, 1, 2);         // PCM
    PutLe(wav, 1, 2);         // mono
    PutLe(wav, 8000, 4);      // sample rate
    // Byte rate is sample rate times block align: 8000 × 2 = 16000.
    PutLe(wav, 16000, 4);     // byte rate
    PutLe(wav, 2, 2);         // block align
    PutLe(wav, 16, 2);        // bits per sample
    PutTag(wav, "data");
    PutLe(wav, dataSize, 4);
    // Samples alternate between -level at even indices and +level at odd ones, so the data holds a
    // square wave of that amplitude; the cast to uint16_t keeps the two's-complement bits of the
    // negative value.
    for (int i = 0; i < samples; ++i)
        PutLe(wav, uint16_t(i % 2 ? level : -level), 2);
    return wav;
}

// The list and each chunk are allocated here and returned to the caller, who passes them on, for
// example to ContainerOf.
TVEChunkList* SoundsList(const std::vector<TWavEntry>& entries, const char* listName)
{
    auto* list = new TVEChunkList;
    list->SetName(listName);
    list->SetId(200);
    for (const TWavEntry& entry : entries) {
        auto* chunk = new TVEChunkWav;
        chunk->SetName(entry.Name.c_str());
        // `size` is the uncompressed WAV length, and it is what SetData receives together with the
        // deflated buffer; the unique_ptr releases that buffer at the end of each iteration.
        int size = int(entry.Wav.size());
        std::unique_ptr<uint8_t[]> packed(DeflateBuffer(entry.Wav.data(), size));
        chunk->SetData(packed.get(), size);
        list->AddChunk(chunk);
    }
    return list;
}

std::vector<TWavEntry> FiveSounds()
{
    // Each sound has its own length and level, so every image differs byte for byte and tests can
    // tell which entry an image came from.
    return {
        {"default", WavFile(800, 1000)}, {"sound_A", WavFile(400, 2000)},
        {"sound_B", WavFile(410, 3000)}, {"sound_C", WavFile(420, 4000)},
        {"sound_D", WavFile(430, 5000)},
    };
}

SoNode* TexturedTheatre(const char* name)
{
    // Each builder initialises the database itself, so either one can be called first, before any
    // viewer exists.
    SoDB::init();
    auto* root = new SoSeparator;
    root->setName(name);
    // Upright in the viewer: model (x, y, z) shows at (x, -z, y).
    auto* place = new SoTranslation;
    // By the mapping above, model (0, 4, -11) shows at (0, 11, 4), the point the header gives as
    // the viewpoints' target.
    place->translation.setValue(0, 4, -11);
    root->addChild(place);

    // A 16 x 16 checker of saturated colours.
    const int side = 16;
    std::vector<uint8_t> pixels(side * side * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* p = &pixels[(y * side + x) * 3];
            // Pixels are grouped in pairs, so the checker squares are 2 × 2 pixels: x = 3, y = 0
            // gives (1 + 0) % 2 = 1, an odd square.
            bool odd = ((x / 2) + (y / 2)) % 2;
            p[0] = odd ? 230 : 20;
            p[1] = odd ? 40 : 200;
            // Blue ramps along x from 0 to 225 (x = 15 gives 225).
            p[2] = uint8_t(x * 15);
        }
    }
    auto* texture = new SoTexture2;
    // Three components per pixel, in rows of 16 in the order filled above.
    texture->image.setValue(SbVec2s(side, side), 3, pixels.data());
    root->addChild(texture);

    auto* box = new SoCube;
    box->width = 30;
    box->height = 16;
    box->depth = 30;
    root->addChild(box);
    return root;
}

SoNode* ColouredMap(const char* name, float r, float g, float b)
{
    SoDB::init();
    auto* root = new SoSeparator;
    root->setName(name);
    auto* colour = new SoBaseColor;
    colour->rgb.setValue(r, g, b);
    root->addChild(colour);
    auto* slab = new SoCube;
    slab->width = 10;
    slab->height = 0.2f;
    slab->depth = 10;
    root->addChild(slab);
    return root;
}

TVEChunkList* PackedSceneList(const char* listName, SoNode* root, uint8_t type)
{
    // The root is referenced while it is packed, and the unref afterwards destroys a root that
    // nothing else holds. The returned list is then the only form of the scene left.
    root->ref();
    auto* list = new TVEChunkList;
    PackScene(list, root);
    root->unref();
    // The name and type are set after packing.
    list->SetName(listName);
    list->SetType(type);
    return list;
}

Bytes ContainerOf(const std::vector<TVEChunkList*>& lists)
{
    // Every list goes to the serializer, which writes the whole container into a buffer it
    // allocates; the bytes are copied into the returned vector and the buffer is freed with
    // delete[].
    TVESerializer serializer;
    for (TVEChunkList* list : lists)
        serializer.AddList(list);
    uint8_t* image = nullptr;
    int64_t size = 0;
    serializer.WriteToMemory(image, size);
    Bytes bytes(image, image + size);
    delete[] image;
    return bytes;
}

Bytes CompleteScenario()
{
    // List order: sounds, the three maps, then the main scene.
    return ContainerOf({
        SoundsList(FiveSounds()),
        PackedSceneList("map_01", ColouredMap("Map1", 1, 0, 0)),
        PackedSceneList("map_02", ColouredMap("Map2", 0, 1, 0)),
        PackedSceneList("map_03", ColouredMap("Map3", 0, 0, 1)),
        PackedSceneList("mainscene", TexturedTheatre()),
    });
}

void UseScenario(Bytes bytes)
{
    // Static so that the registered pointer refers to storage that outlives this call.
    static Bytes current;
    // An empty vector unregisters the resource instead of registering a zero-length one.
    if (bytes.empty()) {
        platform::UnregisterResource("IDR_USERDATA");
        current.clear();
        return;
    }
    current = std::move(bytes);
    platform::RegisterResource("IDR_USERDATA", current.data(), current.size());
}

}  // namespace fixtures
