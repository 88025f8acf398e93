// tallivor-scenario verify FILE: checks a container as the viewer will use it
// and prints one line per finding. Exit 0 when the viewer would get
// everything, 1 otherwise or when the file cannot be read.
#include "authoring/CliSupport.h"
#include "authoring/Commands.h"
#include "authoring/VerifyScenario.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int CmdVerify(int argc, char** argv)
{
    if (argc != 1) {
        std::fprintf(stderr, "Usage: tallivor-scenario verify FILE\n");
        return 2;
    }
    const char* path = argv[0];
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(path, bytes, reason)) {
        std::fprintf(stderr, "tallivor-scenario: cannot read '%s': %s\n", path, reason.c_str());
        return 1;
    }
    std::vector<std::string> findings;
    const bool complete = VerifyScenario(bytes.data(), static_cast<int64_t>(bytes.size()), findings);
    for (const std::string& finding : findings)
        std::printf("%s: %s\n", path, finding.c_str());
    if (complete)
        std::printf("%s: complete: the viewer gets the main scene, three sound maps and five sounds\n", path);
    return complete ? 0 : 1;
}
