// The Sounds and Maps menus. A play command loops its WAV image, replacing
// whatever plays; a missing image says "No Sound". The maps switch shows one
// sound map, or none; while cycling is on, the maps timer shows the next map
// every 500 ms, from an index shared by every cycle of the program.
#include "app/TFormMain.h"

#include "platform/Dialogs.h"
#include "platform/Sound.h"

#include <Inventor/nodes/SoSwitch.h>

void TFormMain::PlayLooping(const uint8_t* image)
{
    if (image)
        platform::sndPlaySound(image, platform::SND_ASYNC | platform::SND_MEMORY | platform::SND_LOOP);
    else
        platform::ShowMessage("No Sound");
}

void TFormMain::PlaySoundAClick() { PlayLooping(SoundA); }
void TFormMain::PlaySoundBClick() { PlayLooping(SoundB); }
void TFormMain::PlaySoundCClick() { PlayLooping(SoundC); }
void TFormMain::PlaySoundDClick() { PlayLooping(SoundD); }
void TFormMain::SoundBackgroundClick() { PlayLooping(SoundDefault); }

void TFormMain::SoundStopClick()
{
    StopSound();
}

void TFormMain::SelectMap(int index)
{
    MapsSwitch->whichChild.setValue(index);
}

void TFormMain::MapsMap1Click() { SelectMap(0); }
void TFormMain::MapsMap2Click() { SelectMap(1); }
void TFormMain::MapsMap3Click() { SelectMap(2); }

void TFormMain::MapsAnimateClick()
{
    MapsAnimating = !MapsAnimating;
}

void TFormMain::MapsOffClick()
{
    MapsAnimating = false;
    SelectMap(SO_SWITCH_NONE);
}

void TFormMain::TimerAnimateMapsTimer()
{
    if (MapsAnimating)
        NextMap();
}

void TFormMain::NextMap()
{
    // The next map of the cycle, once for the program.
    static int32_t NextMapIndex = 0;

    SelectMap(NextMapIndex);
    ++NextMapIndex;
    if (NextMapIndex >= 3)
        NextMapIndex = 0;
}
