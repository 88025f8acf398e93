// The program's entry: the command line is read before any window system is
// touched; then either a picture is drawn with no display, or the
// application object, the main window and the event loop run. An exception
// that escapes start-up or reaches the event loop is shown in the
// application's error box, never lost.
#include "app/CommandLine.h"
#include "app/Startup.h"

#include "container/TVESerializer.h"
#include "platform/Dialogs.h"
#include "platform/LargePageHeap.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

// The application object: every event is delivered inside a handler that
// shows an escaping exception in the error box, and the loop goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            platform::ShowException(e.what());
        } catch (...) {
            platform::ShowException("");
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    TCommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, line, error)) {
        std::fprintf(stderr, "tallivor: %s\n\n%s", error.c_str(), UsageText());
        return 2;
    }
    if (line.Help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (line.Version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    // Loading a scenario is much faster with the allocator's large-page
    // settings, which take effect only from the program's start.
    RestartWithLargePageHeap(argv);
    if (line.Snapshot())
        return RunSnapshot(line);

    std::string why;
    if (!DisplayAvailable(why)) {
        // A scenario file that cannot be used is the first thing to say.
        if (!line.ScenarioFile.empty()) {
            TVESerializer check;
            if (!ReadScenarioFile(line.ScenarioFile, check, error))
                return ReportStartFailure(error, false);
        }
        std::fprintf(stderr, "tallivor: no display: %s\n", why.c_str());
        return 1;
    }
    // Silence is the dummy audio driver: sounds are played to nowhere.
    if (line.Mute)
        setenv("SDL_AUDIODRIVER", "dummy", 1);

    // Qt sees only the program's name: every argument has been read above.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    TApplication application(qtArgc, qtArgv);
    application.setApplicationName(QStringLiteral("Tallivor VR"));
    try {
        return RunWindow(line);
    } catch (const std::exception& e) {
        platform::ShowException(e.what());
    } catch (...) {
        platform::ShowException("");
    }
    return 0;
}
