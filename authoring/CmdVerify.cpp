// Placeholder until the 'verify' command is built.
#include "authoring/Commands.h"

#include <cstdio>

int CmdVerify(int, char**)
{
    std::fprintf(stderr, "tallivor-scenario: 'verify' is not available in this build\n");
    return 1;
}
