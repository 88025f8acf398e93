// tallivor-scenario build: builds ../resources/tallivor.bin from the
// scenario's source files, relative to the current directory.
#include "authoring/BuildScenario.h"
#include "authoring/Commands.h"

#include <cstdio>
#include <exception>
#include <string>

int CmdBuild(int argc, char**)
{
    if (argc != 0) {
        std::fprintf(stderr, "Usage: tallivor-scenario build   (no arguments; run it where ../resources is)\n");
        return 2;
    }
    std::string error;
    try {
        if (!BuildScenarioFile(&error)) {
            std::fprintf(stderr, "tallivor-scenario: build failed: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        // A WAV source that cannot be opened: the message names the file.
        std::fprintf(stderr, "tallivor-scenario: build failed: %s\n", e.what());
        return 1;
    }
    std::printf("Scenario serialized! %s\n", ScenarioOutputPath);
    return 0;
}
