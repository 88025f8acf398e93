// Placeholder until the 'unpack' command is built.
#include "authoring/Commands.h"

#include <cstdio>

int CmdUnpack(int, char**)
{
    std::fprintf(stderr, "tallivor-scenario: 'unpack' is not available in this build\n");
    return 1;
}
