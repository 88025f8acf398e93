/*
 * Turns the program's arguments into a TCommandLine and supplies the usage and version texts.
 * ParseCommandLine walks the arguments once, splitting each option into a name and a value, and
 * passes numeric values to ParseChoice and ParseSize, which both rely on ParseNumber's digit-only
 * range check. Whether window options and picture options are mixed is judged only after the loop,
 * from flags set along the way. The first failure stops parsing and leaves a one-line reason in
 * the error string.
 */
#include "app/CommandLine.h"

#include "viewer/Snapshot.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef TALLIVOR_VERSION
// A build that defines TALLIVOR_VERSION replaces this default, which VersionText prints after the
// program's name.
#define TALLIVOR_VERSION "1.0.0"
#endif

namespace {

// A whole decimal number within [low, high]; false for anything else.
bool ParseNumber(const std::string& text, int low, int high, int& value)
{
    // At most nine digits keeps the number below one thousand million, so strtol cannot overflow
    // and the int conversion at the end is exact.
    if (text.empty() || text.size() > 9)
        return false;
    // Only ASCII digits pass, so "+3", "-1", " 3" and "3 " are refused, although strtol alone
    // would accept some of them.
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    long number = std::strtol(text.c_str(), nullptr, 10);
    if (number < low || number > high)
        return false;
    value = int(number);
    return true;
}

// Option `name` counts from 1 to `count`: `index` receives value - 1.
bool ParseChoice(const std::string& name, const std::string& value, int count, int& index, std::string& error)
{
    int number = 0;
    if (!ParseNumber(value, 1, count, number)) {
        error = name + " takes a number from 1 to " + std::to_string(count) + ", not \"" + value + "\"";
        return false;
    }
    // For example "--position 3" with count 4 gives index 2, while "5" fails with a message naming
    // the range 1 to 4.
    index = number - 1;
    return true;
}

// "WxH" with both within 1..snapshot::MaxSide.
bool ParseSize(const std::string& text, int& width, int& height)
{
    // Splits at the first x or X: "800x600" gives width 800 and height 600, while "800x600x2"
    // leaves "600x2" for the height, which the digit check rejects.
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    return ParseNumber(text.substr(0, x), 1, snapshot::MaxSide, width) &&
           ParseNumber(text.substr(x + 1), 1, snapshot::MaxSide, height);
}

}  // namespace

const char* UsageText()
{
    return "Usage: tallivor [OPTION]... [SCENARIO]\n"
           "       tallivor --snapshot OUT.png [--position N] [--map N] [--size WxH] [SCENARIO]\n"
           "\n"
           "Shows the scenario built into the program, or the scenario container file\n"
           "SCENARIO (as made by `tallivor-scenario build`).\n"
           "\n"
           "Window options:\n"
           "  --position N        start at listening position N (1 to 4; default 1)\n"
           "  --fullscreen        start in full screen (Escape leaves it)\n"
           "  --no-autoplay       start with auto play off\n"
           "  --mute              play no sound\n"
           "\n"
           "A picture without a display:\n"
           "  --snapshot OUT.png  draw the scene as the window shows it into the PNG file\n"
           "                      OUT.png, then exit; needs no display\n"
           "  --position N        from listening position N (1 to 4; default 1)\n"
           "  --map N             with sound map N (1 to 3) laid over the seats (default none)\n"
           "  --size WxH          the picture's size in pixels (default 1024x742)\n"
           "\n"
           "  --help              show this text and exit\n"
           "  --version           show the version and exit\n"
           "\n"
           "Exit status: 0 on success; 1 when the scenario file cannot be used, the\n"
           "picture cannot be made or there is no display; 2 for a bad command line.\n";
}

std::string VersionText()
{
    return std::string("tallivor ") + TALLIVOR_VERSION + "\n";
}

bool ParseCommandLine(int argc, const char* const* argv, TCommandLine& line, std::string& error)
{
    // Resets every field to its default, so a reused TCommandLine keeps nothing from an earlier
    // parse, even when parsing fails.
    line = TCommandLine();
    bool mapGiven = false, sizeGiven = false, optionsEnded = false;
    // The last option given that only the window knows, if any.
    std::string windowOptionName;

    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i] ? argv[i] : "";
        // An argument that does not start with '-', a lone "-", an empty argument, and anything
        // after "--" are all taken as the scenario file; a second such argument or an empty one is
        // an error.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            if (!line.ScenarioFile.empty()) {
                error = "only one scenario file can be given (" + line.ScenarioFile + ", " + argument + ")";
                return false;
            }
            if (argument.empty()) {
                error = "the scenario file name is empty";
                return false;
            }
            line.ScenarioFile = argument;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" or "--name value".
        std::string name = argument, value;
        bool inlineValue = false;
        size_t equals = argument.find('=');
        // Only long options split at '=', so "-h=1" stays whole as its name and is reported as
        // unknown.
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            inlineValue = true;
        }
        const bool takesValue = name == "--snapshot" || name == "--position" || name == "--map" || name == "--size";
        // Without '=', the next argument becomes the value even when it starts with '-', so
        // "--snapshot --mute" names a PNG file "--mute".
        if (takesValue && !inlineValue) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
        } else if (!takesValue && inlineValue) {
            error = name + " takes no value";
            return false;
        }

        // --help and --version only set flags and parsing continues, so a bad option later on the
        // line still fails.
        if (name == "--help" || name == "-h") {
            line.Help = true;
        } else if (name == "--version") {
            line.Version = true;
        } else if (name == "--snapshot") {
            if (value.empty()) {
                error = "--snapshot needs the name of the PNG file to write";
                return false;
            }
            line.SnapshotFile = value;
        } else if (name == "--position") {
            if (!ParseChoice(name, value, 4, line.Position, error))
                return false;
        } else if (name == "--map") {
            if (!ParseChoice(name, value, 3, line.Map, error))
                return false;
            mapGiven = true;
        } else if (name == "--size") {
            if (!ParseSize(value, line.Width, line.Height)) {
                error = "--size takes WIDTHxHEIGHT, each from 1 to " + std::to_string(snapshot::MaxSide) +
                        ", not \"" + value + "\"";
                return false;
            }
            sizeGiven = true;
        } else if (name == "--fullscreen" || name == "--no-autoplay" || name == "--mute") {
            // These flags only accumulate: repeating an option changes nothing, and none of them
            // turns a setting back. The name of the last one is kept for the error message.
            line.FullScreen = line.FullScreen || name == "--fullscreen";
            line.AutoPlay = line.AutoPlay && name != "--no-autoplay";
            line.Mute = line.Mute || name == "--mute";
            windowOptionName = name;
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    // Checked after the loop, so the order does not matter: both "--mute --snapshot a.png" and
    // "--snapshot a.png --mute" fail. --position belongs to both modes and is never refused here.
    if (line.Snapshot() && !windowOptionName.empty()) {
        error = windowOptionName + " is an option of the window, not of --snapshot";
        return false;
    }
    // When both --map and --size are given without --snapshot, the message names --map.
    if (!line.Snapshot() && (mapGiven || sizeGiven)) {
        error = std::string(mapGiven ? "--map" : "--size") + " goes with --snapshot";
        return false;
    }
    return true;
}
