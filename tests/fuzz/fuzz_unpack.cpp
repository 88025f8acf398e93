// libFuzzer target: any bytes as a scenario container, then every packed
// list (Type 1) in it unpacked as a scene, and the sounds loaded as the
// viewer loads them. Nothing may read out of bounds, crash or leak, whatever
// the chunk fields, payloads and scene texts hold.
#include "container/TVESerializer.h"
#include "scene/SceneUnpacking.h"
#include "viewer/Scenario.h"

#include "FuzzCoin.h"

#include <Inventor/nodes/SoNode.h>

#include <cstddef>
#include <cstdint>

// Coin allocates a few objects once for the process at initialisation; they
// are not leaks of the unpacker.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libCoin.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialised = fuzzcoin::Initialise(false);
    (void)initialised;

    TVESerializer serializer;
    serializer.ReadFromMemory(data, static_cast<int64_t>(size));
    for (int i = 0; i < serializer.GetCount(); ++i) {
        TVEChunkList* list = serializer.GetList(i);
        if (list->GetType() != 1)
            continue;
        SoNode* scene = UnpackScene(list);
        if (scene) {
            scene->ref();
            scene->unref();
        }
    }
    uint8_t* sounds[scenario::SoundCount] = {};
    scenario::LoadSounds(serializer, sounds);
    for (uint8_t* sound : sounds)
        delete[] sound;
    return 0;
}
