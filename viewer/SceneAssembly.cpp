// Scene assembly: the scene graph under SceneRoot built from the scenario
// embedded as IDR_USERDATA, and the five WAV images. LoadScenario reads the
// whole container once, into one serializer that its three loaders share and
// that is destroyed before LoadScenario returns; a loader called on its own
// reads the container into a serializer of its own. Every failure is silent
// and leaves out only what it concerns.
#include "app/TFormMain.h"

#include "container/TVESerializer.h"
#include "container/Tzlib.h"
#include "platform/Resources.h"
#include "platform/Sound.h"
#include "scene/SceneUnpacking.h"

#include <Inventor/nodes/SoEnvironment.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>

#include <memory>

namespace {

// The quarter turn about +X that stands the packed scenes upright.
constexpr float QuarterTurn = 1.5707964f;

// Reads the embedded scenario into `serializer`: the resource IDR_USERDATA
// of type RT_RCDATA is found, sized, loaded and locked; a missing resource,
// a null handle or pointer, or a length of 0 gives up (false) without
// reading. The serializer's result is not examined: a block without the
// container's header yields no lists.
bool ReadEmbeddedScenario(TVESerializer& serializer)
{
    platform::HRSRC resource = platform::FindResource("IDR_USERDATA", platform::RT_RCDATA);
    if (!resource)
        return false;
    uint32_t length = platform::SizeofResource(resource);
    platform::HGLOBAL loaded = platform::LoadResource(resource);
    if (!loaded)
        return false;
    const void* bytes = platform::LockResource(loaded);
    if (!bytes)
        return false;
    if (length == 0)
        return false;
    serializer.ReadFromMemory(static_cast<const uint8_t*>(bytes), length);
    platform::FreeResource(loaded);
    return true;
}

// The embedded container as one LoadScenario sees it: read on first use, at
// most once, and destroyed with this object.
class TScenarioRead {
public:
    // The serializer holding the container's lists, or null when reaching the
    // container gave up.
    const TVESerializer* Serializer()
    {
        if (!Attempted) {
            Attempted = true;
            auto serializer = std::make_unique<TVESerializer>();
            if (ReadEmbeddedScenario(*serializer))
                Read = std::move(serializer);
        }
        return Read.get();
    }

private:
    bool Attempted = false;
    std::unique_ptr<TVESerializer> Read;
};

// The read of the LoadScenario in progress, shared by its three loaders;
// null outside LoadScenario. There is one GUI thread and LoadScenario does
// not nest.
TScenarioRead* ScenarioInProgress = nullptr;

// Marks `read` as the shared read of the LoadScenario in progress for as long
// as it lives, also when a loader throws (out of memory).
class TScenarioInProgress {
public:
    explicit TScenarioInProgress(TScenarioRead& read) { ScenarioInProgress = &read; }
    ~TScenarioInProgress() { ScenarioInProgress = nullptr; }
    TScenarioInProgress(const TScenarioInProgress&) = delete;
    TScenarioInProgress& operator=(const TScenarioInProgress&) = delete;
};

// The container as one loader reaches it: the read that the LoadScenario in
// progress shares, or, for a loader called on its own, a read of its own that
// is destroyed with this object.
class TLoaderScenario {
public:
    const TVESerializer* Serializer()
    {
        return ScenarioInProgress ? ScenarioInProgress->Serializer() : Own.Serializer();
    }

private:
    TScenarioRead Own;
};

// The packed scene of the list `name` in `serializer`, or null when there is
// no such list, it is not a packed scene (Type 1) or it unpacks to nothing.
SoNode* UnpackSceneList(const TVESerializer& serializer, const char* name)
{
    TVEChunkList* list = serializer.FindList(name);
    if (!list || list->GetType() != 1)
        return nullptr;
    return UnpackScene(list);
}

}  // namespace

void TFormMain::CreateSceneRoot()
{
    SceneRoot = new SoSeparator;
    // The window holds the root for its whole life.
    SceneRoot->ref();
}

void TFormMain::LoadScenario()
{
    // The container is read once, when the first loader needs it, and the
    // serializer goes when this call returns.
    TScenarioRead read;
    TScenarioInProgress inProgress(read);

    auto* scenario = new SoSeparator;

    auto* environment = new SoEnvironment;
    environment->ambientColor.setValue(1, 1, 1);
    environment->ambientIntensity.setValue(1.0f);
    environment->setOverride(TRUE);
    scenario->addChild(environment);

    auto* rotation = new SoTransform;
    rotation->rotation.setValue(SbVec3f(1, 0, 0), QuarterTurn);
    scenario->addChild(rotation);

    if (SoNode* mainScene = LoadMainScene())
        scenario->addChild(mainScene);

    SceneRoot->addChild(scenario);
    LoadSoundMaps();
    LoadSounds();
}

SoNode* TFormMain::LoadMainScene()
{
    TLoaderScenario container;
    const TVESerializer* serializer = container.Serializer();
    if (!serializer)
        return nullptr;
    return UnpackSceneList(*serializer, "mainscene");
}

void TFormMain::LoadSoundMaps()
{
    auto* maps = new SoSeparator;
    MapsSwitch = new SoSwitch;

    auto* material = new SoMaterial;
    material->transparency.setValue(0.5f);
    material->setOverride(TRUE);
    maps->addChild(material);

    auto* lightModel = new SoLightModel;
    lightModel->model.setValue(SoLightModel::BASE_COLOR);
    lightModel->setOverride(TRUE);
    maps->addChild(lightModel);

    auto* transform = new SoTransform;
    transform->rotation.setValue(SbVec3f(1, 0, 0), QuarterTurn);
    transform->translation.setValue(0, 0, 1.6f);
    maps->addChild(transform);

    maps->addChild(MapsSwitch);

    {
        TLoaderScenario container;
        if (const TVESerializer* serializer = container.Serializer()) {
            for (const char* name : {"map_01", "map_02", "map_03"}) {
                if (SoNode* map = UnpackSceneList(*serializer, name))
                    MapsSwitch->addChild(map);
            }
        }
    }

    SelectMap(SO_SWITCH_NONE);
    SceneRoot->addChild(maps);
}

void TFormMain::LoadSounds()
{
    TLoaderScenario container;
    const TVESerializer* serializer = container.Serializer();
    if (!serializer)
        return;
    TVEChunkList* sounds = serializer->FindList("sounds");
    if (!sounds)
        return;

    const struct {
        const char* Name;
        uint8_t*& Image;
    } table[] = {
        {"default", SoundDefault}, {"sound_A", SoundA}, {"sound_B", SoundB},
        {"sound_C", SoundC},       {"sound_D", SoundD},
    };
    for (const auto& entry : table) {
        TVEChunk* chunk = sounds->FindChunk(VECHUNK_WAV, entry.Name);
        if (!chunk)
            continue;
        if (!chunk->Data || chunk->Size <= 0)
            continue;
        int size = chunk->Size;  // a copy: the chunk keeps its own Size
        uint8_t* image = InflateBuffer(chunk->Data, size);
        // Playback reads the length from the RIFF header: an image shorter
        // than its header says is not kept.
        if (platform::IsWholeRiffImage(image, size > 0 ? uint64_t(size) : 0)) {
            // A replaced image is not freed: it may still be playing.
            entry.Image = image;
        } else {
            delete[] image;
        }
    }
}

void TFormMain::SupportLoadScenarioClick()
{
    LoadScenario();
}
