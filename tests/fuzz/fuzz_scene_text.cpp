// libFuzzer target: any bytes as the scene text of a packed list (deflated
// into its scene-text chunk, beside one small image chunk), unpacked into a
// scene. Whatever the text, unpacking must not crash, hang, read out of
// bounds, leak, touch a file or take memory out of proportion to the text.
// Run with the Inventor dictionary (tests/fuzz/inventor.dict).
#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/Tzlib.h"
#include "scene/SceneUnpacking.h"

#include "FuzzCoin.h"

#include <Inventor/nodes/SoNode.h>

#include <cstddef>
#include <cstdint>

namespace {

// A 2 x 2 RGB image chunk named "VEIMAGE_000000", as scene packing writes.
TVEChunkImageRawRgba* SmallImageChunk()
{
    static const uint8_t pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    auto* chunk = new TVEChunkImageRawRgba;
    chunk->SetName("VEIMAGE_000000");
    chunk->Width = 2;
    chunk->Height = 2;
    chunk->Components = 3;
    int size = sizeof pixels;
    chunk->Data = DeflateBuffer(pixels, size);
    chunk->Size = size;
    return chunk;
}

}  // namespace

// Coin allocates a few objects once for the process at initialisation; they
// are not leaks of the unpacker.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libCoin.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Node kits, draggers and manipulators too, as the viewer has them.
    static const bool initialised = fuzzcoin::Initialise(true);
    (void)initialised;
    if (size > (1 << 20))
        return 0;

    TVEChunkList list;
    list.SetType(1);
    list.AddChunk(SmallImageChunk());
    auto* text = new TVEChunkVrmlShape;
    int length = static_cast<int>(size);
    text->Data = DeflateBuffer(data, length);
    text->Size = length;
    list.AddChunk(text);

    SoNode* scene = UnpackScene(&list);
    if (scene) {
        scene->ref();
        scene->unref();
    }
    return 0;
}
