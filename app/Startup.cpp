// The program's start: the window, or a picture with no display.
#include "app/Startup.h"

#include "app/TFormMain.h"
#include "container/TVESerializer.h"
#include "platform/Dialogs.h"
#include "viewer/Scenario.h"
#include "viewer/Snapshot.h"

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <QApplication>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

bool ReadScenarioFile(const std::string& path, TVESerializer& serializer, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!scenario::ReadFileBytes(path, bytes, error))
        return false;
    // A result of 0 from ReadContainer counts as no list read, so a readable file that is not a
    // container fails here with a message naming the path.
    if (scenario::ReadContainer(serializer, bytes.data(), bytes.size()) == 0) {
        error = path + " is not a scenario container";
        return false;
    }
    return true;
}

bool DisplayAvailable(std::string& why)
{
    // A variable that is set but empty counts as unset.
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // A platform named by the user is the user's choice.
    if (set("QT_QPA_PLATFORM"))
        return true;
    // Otherwise Qt opens the X display, and aborts the program when it
    // cannot: that is checked here first.
    if (!set("DISPLAY")) {
        why = set("WAYLAND_DISPLAY")
                  ? "DISPLAY is not set (without XWayland, QT_QPA_PLATFORM=wayland selects Wayland)"
                  : "DISPLAY is not set (use --snapshot for a picture without a display)";
        return false;
    }
    // The connection is only a probe and is closed at once.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        // Reaching this line means DISPLAY is set and not empty, so getenv does not return null
        // here.
        why = std::string("cannot open the X display ") + std::getenv("DISPLAY");
        return false;
    }
    XCloseDisplay(display);
    return true;
}

int ReportStartFailure(const std::string& message, bool errorBox)
{
    std::fprintf(stderr, "tallivor: %s\n", message.c_str());
    // Only RunWindow asks for the box; RunSnapshot has no QApplication and writes to stderr only.
    if (errorBox)
        platform::ShowException(message);
    return 1;
}

int RunWindow(const TCommandLine& line)
{
    TViewerStart start;
    if (!line.ScenarioFile.empty()) {
        std::string error;
        // The lists read here tell that the file is a container, and the
        // window builds its first scene from them.
        start.ScenarioLists = std::make_unique<TVESerializer>();
        if (!ReadScenarioFile(line.ScenarioFile, *start.ScenarioLists, error))
            return ReportStartFailure(error, true);
        start.ScenarioFile = line.ScenarioFile;
    }
    start.Position = line.Position;
    start.AutoPlay = line.AutoPlay;
    start.FullScreen = line.FullScreen;

    // FormMain points at the form only while the event loop runs and is cleared before the form is
    // destroyed at the end of this function.
    TFormMain form(nullptr, std::move(start));
    FormMain = &form;
    form.show();
    int result = QApplication::exec();
    FormMain = nullptr;
    return result;
}

int RunSnapshot(const TCommandLine& line)
{
    // SoDB::init must run before any node is made, because this path starts neither Qt nor SoQt.
    SoDB::init();
    SoSwitch* maps = nullptr;
    SoSeparator* scene = nullptr;
    {
        // The container's payloads go before the picture is drawn: the
        // textures take their place.
        TVESerializer serializer;
        if (line.ScenarioFile.empty()) {
            scenario::ReadEmbeddedContainer(serializer);
        } else {
            std::string error;
            if (!ReadScenarioFile(line.ScenarioFile, serializer, error))
                return ReportStartFailure(error, false);
        }
        scene = scenario::AssembleScene(serializer, maps);
        // The reference keeps the scene alive after the serializer leaves scope at the closing
        // brace, until the unref at the end.
        scene->ref();
    }
    // A map of -1 selects no child of the switch, so no map is drawn; 0 to 2 select one.
    maps->whichChild.setValue(line.Map);

    int status = 0;
    {
        // The renderer and root live in their own block, so both are released before the scene's
        // last reference is dropped.
        snapshot::TRenderer renderer(line.Width, line.Height);
        SoSeparator* root = snapshot::NewViewerRoot(scene, scenario::PositionEye(line.Position),
                                                    scenario::PositionTarget(line.Position), line.Width,
                                                    line.Height);
        root->ref();
        snapshot::TPicture picture;
        std::string error;
        // The failures are checked in order and the first one sets status to 1; the PNG is written
        // only after the renderer is valid and the render has succeeded.
        if (!renderer.IsValid())
            status = ReportStartFailure("no OpenGL without a display: " + renderer.Error(), false);
        else if (!renderer.Render(root, picture))
            status = ReportStartFailure("the picture could not be drawn (not enough memory)", false);
        else if (!snapshot::WritePng(picture, line.SnapshotFile, error))
            status = ReportStartFailure(error, false);
        root->unref();
    }
    scene->unref();
    return status;
}
