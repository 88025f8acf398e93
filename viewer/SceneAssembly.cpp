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

void TFormMain::CreateSceneRoot()
{
    SceneRoot = new SoSeparator;
    // The window holds the root for its whole life.
    SceneRoot->ref();
}

void TFormMain::ReadScenario(TVESerializer& serializer) const
{
    if (ScenarioFile.empty())
        scenario::ReadEmbeddedContainer(serializer);
    else
        scenario::ReadContainer(serializer, ScenarioFileBytes.data(), ScenarioFileBytes.size());
}

void TFormMain::LoadScenario()
{
    TVESerializer serializer;
    ReadScenario(serializer);

    SceneRoot->addChild(scenario::NewScenarioGroup(scenario::LoadMainScene(serializer)));

    SoSeparator* maps = scenario::NewMapsGroup(scenario::LoadSoundMaps(serializer), MapsSwitch);
    SelectMap(SO_SWITCH_NONE);
    SceneRoot->addChild(maps);

    uint8_t* images[scenario::SoundCount] = {SoundDefault, SoundA, SoundB, SoundC, SoundD};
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
