// Placeholder until the 'pack' command is built.
#include "authoring/Commands.h"

#include <cstdio>

int CmdPack(int, char**)
{
    std::fprintf(stderr, "tallivor-scenario: 'pack' is not available in this build\n");
    return 1;
}
