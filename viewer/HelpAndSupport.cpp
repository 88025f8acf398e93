// Help > About, and the hidden Support menu's Build Scenario command.
#include "app/TFormMain.h"

#include "authoring/BuildScenario.h"
#include "platform/Dialogs.h"
#include "platform/PlatformErrors.h"
#include "platform/Resources.h"
#include "platform/Sound.h"

#include <cstring>
#include <string>

const char* const TFormMain::AboutCaption = " About  Tallivor VR";
const char* const TFormMain::AboutText =
    "\n"
    "     Tallivor VR    \n"
    "\n"
    "2025-2026\n"
    "The Tallivor VR team\n"
    "\n"
    "tallivor-vr@example.org\n"
    "\n";

namespace {

// True when the `length` bytes at `bytes` hold a whole RIFF file, as many
// bytes as its header announces: playback reads that length from the header.
bool HoldsWholeRiffImage(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < 12 || std::memcmp(bytes, "RIFF", 4) != 0)
        return false;
    uint32_t riffSize = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 |
                        uint32_t(bytes[7]) << 24;
    return uint64_t(riffSize) + 8 <= length;
}

}  // namespace

void TFormMain::HelpAboutClick()
{
    SetAutoPlay(false);

    // The optional sound of the About box, played once.
    if (platform::HRSRC resource = platform::FindResource("ABOUT_WAV", platform::RT_RCDATA)) {
        uint32_t length = platform::SizeofResource(resource);
        if (platform::HGLOBAL loaded = platform::LoadResource(resource)) {
            auto* bytes = static_cast<const uint8_t*>(platform::LockResource(loaded));
            if (HoldsWholeRiffImage(bytes, length))
                platform::sndPlaySound(bytes, platform::SND_ASYNC | platform::SND_MEMORY);
        }
    }

    platform::MessageBox(this, AboutText, AboutCaption,
                         platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_TASKMODAL);
    StopSound();
}

void TFormMain::SupportBuildScenarioClick()
{
    // Builds ../resources/tallivor.bin from the source files; the running
    // viewer keeps the scenario it has.
    std::string error;
    bool built = false;
    try {
        built = BuildScenarioFile(&error);
    } catch (const EFOpenError& e) {
        platform::ShowException(e.what());
        return;
    }
    if (!built) {
        platform::ShowException("The scenario was not serialized: " + error);
        return;
    }
    platform::MessageBeep(0xFFFFFFFF);
    platform::ShowMessage("Scenario serialized!");
}
