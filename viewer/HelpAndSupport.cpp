// Help > About, and the hidden Support menu's Build Scenario command.
#include "app/TFormMain.h"

#include "authoring/BuildScenario.h"
#include "platform/Dialogs.h"
#include "platform/PlatformErrors.h"
#include "platform/Resources.h"
#include "platform/Sound.h"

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

// Auto-play is switched off first; then the ABOUT_WAV resource, if present, starts playing
// asynchronously from memory, the task-modal box is shown, and StopSound runs only after the box
// has been dismissed.
void TFormMain::HelpAboutClick()
{
    SetAutoPlay(false);

    // The optional sound of the About box, played once.
    if (platform::HRSRC resource = platform::FindResource("ABOUT_WAV", platform::RT_RCDATA)) {
        uint32_t length = platform::SizeofResource(resource);
        if (platform::HGLOBAL loaded = platform::LoadResource(resource)) {
            auto* bytes = static_cast<const uint8_t*>(platform::LockResource(loaded));
            // Only a resource that holds its whole RIFF image is handed to the player, which reads
            // from the locked resource memory while the box is up.
            if (platform::IsWholeRiffImage(bytes, length))
                platform::sndPlaySound(bytes, platform::SND_ASYNC | platform::SND_MEMORY);
        }
    }

    platform::MessageBox(this, AboutText, AboutCaption,
                         platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_TASKMODAL);
    StopSound();
}

// An EFOpenError from the build is shown and ends the command; a false result shows the builder's
// error text; only a successful build beeps and confirms.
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
