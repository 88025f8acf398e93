// Scene assembly in the main window: LoadScenario reads the window's
// scenario (the embedded one, or the container file it was opened with)
// once, and hands the serializer to the scenario core's loaders. The
// serializer is destroyed before LoadScenario returns. Every failure is
// silent and leaves out only what it concerns.
#include "app/TFormMain.h"

#include "container/TVESerializer.h"
#include "viewer/Scenario.h"

#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>

#include <future>
#include <system_error>

void TFormMain::CreateSceneRoot()
{
    SceneRoot = new SoSeparator;
    // The window holds the root for its whole life.
    SceneRoot->ref();
}

std::unique_ptr<TVESerializer> TFormMain::ReadScenario()
{
    // The file's lists read at start-up serve the first load and are then
    // let go; a later load reads the file again, as it is now. A file that
    // can no longer be read gives no lists.
    if (ScenarioFileLists)
        return std::move(ScenarioFileLists);
    auto serializer = std::make_unique<TVESerializer>();
    if (ScenarioFile.empty()) {
        scenario::ReadEmbeddedContainer(*serializer);
        return serializer;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (scenario::ReadFileBytes(ScenarioFile, bytes, error))
        scenario::ReadContainer(*serializer, bytes.data(), bytes.size());
    return serializer;
}

void TFormMain::LoadScenario()
{
    const std::unique_ptr<TVESerializer> read = ReadScenario();
    const TVESerializer& serializer = *read;

    // The sounds touch no scene node: they are inflated on a thread of their
    // own while the scenes are unpacked (both only read the serializer).
    uint8_t* images[scenario::SoundCount] = {SoundDefault, SoundA, SoundB, SoundC, SoundD};
    std::future<void> sounds;
    try {
        sounds = std::async(std::launch::async, [&serializer, &images] { scenario::LoadSounds(serializer, images); });
    } catch (const std::system_error&) {
        // No thread to be had: the sounds are loaded after the scenes.
    }

    SceneRoot->addChild(scenario::NewScenarioGroup(scenario::LoadMainScene(serializer)));

    SoSeparator* maps = scenario::NewMapsGroup(scenario::LoadSoundMaps(serializer), MapsSwitch);
    SelectMap(SO_SWITCH_NONE);
    SceneRoot->addChild(maps);

    if (sounds.valid())
        sounds.get();
    else
        scenario::LoadSounds(serializer, images);
    SoundDefault = images[0];
    SoundA = images[1];
    SoundB = images[2];
    SoundC = images[3];
    SoundD = images[4];
}

void TFormMain::SupportLoadScenarioClick()
{
    LoadScenario();
}
