// Placeholder until the 'build' command is built.
#include "authoring/Commands.h"

#include <cstdio>

int CmdBuild(int, char**)
{
    std::fprintf(stderr, "tallivor-scenario: 'build' is not available in this build\n");
    return 1;
}
