// The scenario core: reading a container once, the three loaders working on
// the serializer they are given, scene assembly, the viewpoint table and the
// flight arithmetic.
#include "viewer/Scenario.h"

#include "container/TVESerializer.h"
#include "container/Tzlib.h"
#include "platform/Resources.h"
#include "platform/WavImage.h"
#include "scene/SceneUnpacking.h"

#include <Inventor/nodes/SoEnvironment.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTransform.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace scenario {

namespace {

// The quarter turn about +X that stands the packed scenes upright.
constexpr float QuarterTurn = 1.5707964f;

// A flight divides its segment into 29 intervals.
constexpr float FlightIntervals = 29.0f;

// The packed scene of the list `name`, or null when there is no such list,
// it is not a packed scene (Type 1) or it unpacks to nothing.
SoNode* UnpackSceneList(const TVESerializer& serializer, const char* name)
{
    TVEChunkList* list = serializer.FindList(name);
    if (!list || list->GetType() != 1)
        return nullptr;
    return UnpackScene(list);
}

// Closes a file on every path.
struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

const char* const SoundNames[SoundCount] = {"default", "sound_A", "sound_B", "sound_C", "sound_D"};
const SbVec3f Up(0, 0, 1);

int ReadContainer(TVESerializer& serializer, const uint8_t* data, uint64_t size)
{
    if (!data || size == 0 || size > uint64_t(std::numeric_limits<int64_t>::max()))
        return 0;
    serializer.ReadFromMemory(data, int64_t(size));
    return serializer.GetCount();
}

bool ReadEmbeddedContainer(TVESerializer& serializer)
{
    // The blob is found, sized, loaded and locked; a missing blob, a null
    // handle or pointer, or a length of 0 gives up without reading.
    platform::HRSRC resource = platform::FindResource("IDR_USERDATA", platform::RT_RCDATA);
    if (!resource)
        return false;
    uint32_t length = platform::SizeofResource(resource);
    platform::HGLOBAL loaded = platform::LoadResource(resource);
    if (!loaded)
        return false;
    const void* bytes = platform::LockResource(loaded);
    if (!bytes || length == 0)
        return false;
    ReadContainer(serializer, static_cast<const uint8_t*>(bytes), length);
    platform::FreeResource(loaded);
    return true;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (fstat(fileno(file.get()), &status) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "cannot read " + path + ": not a regular file";
        return false;
    }
    // The size known when the file was opened bounds the read: one buffer,
    // filled once; a file that shrinks meanwhile is reported, one that grows
    // is read up to that size.
    const uint64_t size = uint64_t(status.st_size);
    try {
        bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        error = "cannot read " + path + ": not enough memory for " + std::to_string(size) + " bytes";
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        size_t got = std::fread(bytes.data() + done, 1, bytes.size() - done, file.get());
        if (got == 0)
            break;
        done += got;
    }
    if (done != bytes.size()) {
        error = "cannot read " + path + ": " +
                (std::ferror(file.get()) ? std::string(std::strerror(errno)) : std::string("the file was cut short"));
        bytes.clear();
        return false;
    }
    return true;
}

SoNode* LoadMainScene(const TVESerializer& serializer)
{
    return UnpackSceneList(serializer, "mainscene");
}

std::vector<SoNode*> LoadSoundMaps(const TVESerializer& serializer)
{
    std::vector<SoNode*> maps;
    for (const char* name : {"map_01", "map_02", "map_03"}) {
        if (SoNode* map = UnpackSceneList(serializer, name))
            maps.push_back(map);
    }
    return maps;
}

namespace {

// The WAV image of a sound chunk, and its length in `size`. The RIFF header
// says how long the file is: the image is inflated in one go to exactly that
// length (libdeflate) where the stream does; otherwise (a stream that is not
// a RIFF file, or longer or shorter than its header says) as it comes.
uint8_t* InflateSound(const TVEChunk& chunk, int& size)
{
    constexpr int HeaderBytes = 8;  // "RIFF" and the length of what follows
    int headerSize = chunk.Size;
    int result = 0;
    const std::unique_ptr<uint8_t[]> header(InflateBufferAtMost(chunk.Data, headerSize, HeaderBytes, result));
    const uint64_t length = platform::AnnouncedRiffLength(header.get(), uint64_t(std::max(headerSize, 0)));
    if (length > 0 && length <= uint64_t(std::numeric_limits<int>::max()))
        if (uint8_t* image = InflateExact(chunk.Data, chunk.Size, int64_t(length))) {
            size = int(length);
            return image;
        }
    size = chunk.Size;
    return InflateBuffer(chunk.Data, size);
}

}  // namespace

void LoadSounds(const TVESerializer& serializer, uint8_t* images[SoundCount])
{
    TVEChunkList* sounds = serializer.FindList("sounds");
    if (!sounds)
        return;
    for (int i = 0; i < SoundCount; ++i) {
        TVEChunk* chunk = sounds->FindChunk(VECHUNK_WAV, SoundNames[i]);
        if (!chunk || !chunk->Data || chunk->Size <= 0)
            continue;
        int size = 0;
        uint8_t* image = InflateSound(*chunk, size);
        // Playback reads the length from the RIFF header: an image shorter
        // than its header says is not kept.
        if (platform::IsWholeRiffImage(image, size > 0 ? uint64_t(size) : 0))
            images[i] = image;  // a replaced image is not freed: it may still play
        else
            delete[] image;
    }
}

SoSeparator* NewScenarioGroup(SoNode* mainScene)
{
    auto* scenario = new SoSeparator;

    auto* environment = new SoEnvironment;
    environment->ambientColor.setValue(1, 1, 1);
    environment->ambientIntensity.setValue(1.0f);
    environment->setOverride(TRUE);
    scenario->addChild(environment);

    auto* rotation = new SoTransform;
    rotation->rotation.setValue(SbVec3f(1, 0, 0), QuarterTurn);
    scenario->addChild(rotation);

    if (mainScene)
        scenario->addChild(mainScene);
    return scenario;
}

SoSeparator* NewMapsGroup(const std::vector<SoNode*>& maps, SoSwitch*& mapsSwitch)
{
    auto* group = new SoSeparator;
    mapsSwitch = new SoSwitch;

    auto* material = new SoMaterial;
    material->transparency.setValue(0.5f);
    material->setOverride(TRUE);
    group->addChild(material);

    auto* lightModel = new SoLightModel;
    lightModel->model.setValue(SoLightModel::BASE_COLOR);
    lightModel->setOverride(TRUE);
    group->addChild(lightModel);

    auto* transform = new SoTransform;
    transform->rotation.setValue(SbVec3f(1, 0, 0), QuarterTurn);
    transform->translation.setValue(0, 0, 1.6f);
    group->addChild(transform);

    group->addChild(mapsSwitch);
    for (SoNode* map : maps) {
        if (map)
            mapsSwitch->addChild(map);
    }
    mapsSwitch->whichChild.setValue(SO_SWITCH_NONE);
    return group;
}

SoSeparator* AssembleScene(const TVESerializer& serializer, SoSwitch*& mapsSwitch)
{
    auto* root = new SoSeparator;
    root->addChild(NewScenarioGroup(LoadMainScene(serializer)));
    root->addChild(NewMapsGroup(LoadSoundMaps(serializer), mapsSwitch));
    return root;
}

namespace {

// The viewpoint table. All four targets are the same point.
struct TViewpoint {
    SbVec3f Eye;
    SbVec3f Target;
};
const TViewpoint Viewpoints[PositionCount] = {
    {SbVec3f(0.676f, 60.364f, 3.0f), SbVec3f(0.0f, 11.0f, 4.0f)},   // position 1
    {SbVec3f(-3.176f, 29.795f, 1.5f), SbVec3f(0.0f, 11.0f, 4.0f)},  // position 2
    {SbVec3f(3.491f, 31.999f, 1.5f), SbVec3f(0.0f, 11.0f, 4.0f)},   // position 3
    {SbVec3f(4.025f, 36.601f, 9.5f), SbVec3f(0.0f, 11.0f, 4.0f)},   // position 4
};

const TViewpoint& Viewpoint(int index)
{
    return Viewpoints[index >= 0 && index < PositionCount ? index : 0];
}

}  // namespace

void InitViewpoints(SbVec3f viewpoints[2 * PositionCount])
{
    for (int i = 0; i < PositionCount; ++i) {
        viewpoints[2 * i] = Viewpoints[i].Eye;
        viewpoints[2 * i + 1] = Viewpoints[i].Target;
    }
}

SbVec3f PositionEye(int index) { return Viewpoint(index).Eye; }
SbVec3f PositionTarget(int index) { return Viewpoint(index).Target; }

SbVec3f FlightPlacement(const SbVec3f& from, const SbVec3f& to, int32_t step)
{
    // Difference, divided by 29, times the step, plus the start: in this
    // order, in single precision.
    return from + ((to - from) / FlightIntervals) * float(step);
}

}  // namespace scenario
