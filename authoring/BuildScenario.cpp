// The Build Scenario command: five WAV files and four Inventor scenes packed
// into one scenario container file.
#include "authoring/BuildScenario.h"

#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"
#include "scene/ScenePacking.h"

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoNode.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <vector>

const char* const ScenarioOutputPath = "../resources/tallivor.bin";

namespace {

// The list "sounds" and its WAV chunks, in list order.
constexpr const char* SoundsListName = "sounds";
constexpr int SoundsListId = 200;

struct TWavSource {
    const char* ChunkName;
    const char* Path;
};

const TWavSource WavSources[] = {
    {"default", "../resources/sounds/Default.wav"},
    {"sound_A", "../resources/sounds/Pos_01.wav"},
    {"sound_B", "../resources/sounds/Pos_02.wav"},
    {"sound_C", "../resources/sounds/Pos_03.wav"},
    {"sound_D", "../resources/sounds/Pos_04.wav"},
};

// The packed scenes, in container order after "sounds".
struct TSceneSource {
    const char* ListName;
    int Id;
    const char* Path;
};

const TSceneSource SceneSources[] = {
    {"map_01", 1100, "../resources/soundmaps/map_01.iv"},
    {"map_02", 1200, "../resources/soundmaps/map_02.iv"},
    {"map_03", 1300, "../resources/soundmaps/map_03.iv"},
    {"mainscene", 100, "../resources/models/tallivor.iv"},
};

// Type of a list that holds a packed scene.
constexpr uint8_t PackedSceneType = 1;

void SetError(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
}

}  // namespace

bool PrepareCoinForTextureFiles()
{
    static bool available = [] {
        // Coin opens the image library itself, by the name in
        // COIN_SIMAGE_LIBNAME or else as "libsimage.so", which only the
        // development package provides. Point it at a copy that loads.
        std::vector<std::string> names;
        if (const char* configured = std::getenv("COIN_SIMAGE_LIBNAME"))
            names.push_back(configured);
        names.insert(names.end(), {"libsimage.so", "libsimage.so.20", "libsimage.so.1"});
        for (const std::string& name : names) {
            if (dlopen(name.c_str(), RTLD_LAZY)) {
                setenv("COIN_SIMAGE_LIBNAME", name.c_str(), 1);
                return true;
            }
        }
        return false;
    }();
    SoDB::init();
    return available;
}

bool BuildScenarioFile(std::string* error)
{
    if (!PrepareCoinForTextureFiles()) {
        SetError(error, "the image library simage cannot be loaded, so texture files would read as empty images");
        return false;
    }

    // The container; destroying it destroys its lists and their chunks, on
    // every path out of here (an open error included).
    TVESerializer container;

    auto sounds = std::make_unique<TVEChunkList>();
    sounds->SetName(SoundsListName);
    sounds->SetId(SoundsListId);
    sounds->SetUserId(0);
    for (const TWavSource& source : WavSources) {
        auto chunk = std::make_unique<TVEChunkWav>();
        // Throws EFOpenError, naming the file, when it cannot be opened.
        if (!chunk->LoadFromFile(source.Path)) {
            SetError(error, std::string("cannot compress \"") + source.Path + "\"");
            return false;
        }
        chunk->SetName(source.ChunkName);
        sounds->AddChunk(chunk.release());
    }
    container.AddList(sounds.release());

    for (const TSceneSource& source : SceneSources) {
        auto list = std::make_unique<TVEChunkList>();
        // A scene that cannot be read adds no chunks; the list stays, empty.
        if (SoNode* scene = PackSceneFile(list.get(), source.Path)) {
            // The rebuilt scene is not used.
            scene->ref();
            scene->unref();
        }
        // Name and id only once the list is filled.
        list->SetType(PackedSceneType);
        list->SetName(source.ListName);
        list->SetId(source.Id);
        list->SetUserId(0);
        container.AddList(list.release());
    }

    if (!container.WriteToFile(ScenarioOutputPath)) {
        SetError(error, std::string("cannot write \"") + ScenarioOutputPath + "\"");
        return false;
    }
    return true;
}
