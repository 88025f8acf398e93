// The command line of `tallivor`, read before any window system is touched.
//
//   tallivor [--position N] [--fullscreen] [--no-autoplay] [--mute] [SCENARIO]
//   tallivor --snapshot OUT.png [--position N] [--map N] [--size WxH] [SCENARIO]
//   tallivor --help | --version
//
// No Qt here: the command line decides whether a display is needed at all.
#pragma once

#include <string>

struct TCommandLine {
    bool Help = false;
    bool Version = false;
    // A container file to show instead of the embedded scenario; empty: the
    // embedded one.
    std::string ScenarioFile;
    // Listening position, 0..3 (the command line counts 1..4).
    int Position = 0;
    // The window's options for unattended screens.
    bool FullScreen = false;
    bool AutoPlay = true;
    bool Mute = false;
    // A picture instead of the window: its file, the map shown (-1: none,
    // else 0..2) and its size.
    std::string SnapshotFile;
    int Map = -1;
    int Width = 1024;
    int Height = 742;

    bool Snapshot() const { return !SnapshotFile.empty(); }
};

// Reads `argv[1..argc-1]` into `line`. Returns false, with a one-line reason
// in `error`, for an unknown option, a missing or malformed value, a value
// out of range, a second scenario file, or options that do not go together
// (window options with --snapshot, picture options without it).
bool ParseCommandLine(int argc, const char* const* argv, TCommandLine& line, std::string& error);

// The usage text (several lines, ending with a newline).
const char* UsageText();

// The program's name and version, one line with its newline.
std::string VersionText();
