// The program's start as the command line asks: the window over the
// embedded scenario or a container file, or a picture with no display.
#pragma once

#include "app/CommandLine.h"

#include <cstdint>
#include <string>
#include <vector>

class TVESerializer;

// Reads the lists of the container file `path` into `serializer` (the
// file's bytes are let go once the lists hold their copies). Returns false
// with a one-line message naming the file in `error` when it cannot be read
// or is not a scenario container (not one list reads).
bool ReadScenarioFile(const std::string& path, TVESerializer& serializer, std::string& error);

// True when a window system can be reached: QT_QPA_PLATFORM names a
// platform, or the X display DISPLAY names opens. Otherwise false, with the
// reason in `why`.
bool DisplayAvailable(std::string& why);

// `message` on stderr after the program's name, and, when `errorBox`, in the
// application's error box (a QApplication must exist). Returns 1, the exit
// status of a start that failed.
int ReportStartFailure(const std::string& message, bool errorBox);

// The window as `line` asks (a QApplication exists). The scenario file, when
// one is named, is read first: one that cannot be used is reported on stderr
// and in the error box, and 1 is returned before any window is made.
// Otherwise runs the window until the program ends and returns the event
// loop's exit status.
int RunWindow(const TCommandLine& line);

// The picture `line` asks for (--snapshot), with no display and no Qt
// application object: the scenario (the file named, or the embedded one) is
// read once and assembled, drawn off-screen from the position with the map,
// and written as PNG. Returns 0, or 1 after a message on stderr when the
// file cannot be used, no OpenGL context can be made or the PNG cannot be
// written.
int RunSnapshot(const TCommandLine& line);
