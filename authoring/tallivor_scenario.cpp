// tallivor-scenario: the command-line tool for scenario container files.
#include "authoring/Commands.h"

#include <cstdio>
#include <cstring>

namespace {

// One entry of the command table: the name matched against the first argument, the usage and
// summary shown in the help, and the function that runs the command.
struct Subcommand {
    const char* Name;
    const char* Usage;
    const char* Summary;
    int (*Run)(int argc, char** argv);
};

// Help lists the commands in this order, and main runs the first entry whose name matches exactly,
// so a repeated name would never run.
const Subcommand Subcommands[] = {
    {"dump", "dump FILE", "print the container's report of its lists and chunks", CmdDump},
    {"pack", "pack SCENE.iv OUT.bin [--name NAME]",
     "pack an Inventor scene and its textures into a container with one list", CmdPack},
    {"unpack", "unpack FILE.bin LIST OUT.iv",
     "rebuild the scene of a packed list as Inventor text with inline images", CmdUnpack},
    {"build", "build",
     "build ../resources/tallivor.bin from the scenario's source files", CmdBuild},
    {"verify", "verify FILE", "check a container as the viewer will use it", CmdVerify},
};

void PrintHelp(std::FILE* out)
{
    std::fprintf(out, "Usage: tallivor-scenario COMMAND [ARGS]\n\nCommands:\n");
    // Each usage is padded to 38 columns so that the summaries line up.
    for (const Subcommand& c : Subcommands)
        std::fprintf(out, "  %-38s %s\n", c.Usage, c.Summary);
}

}  // namespace

int main(int argc, char** argv)
{
    // With no command, help goes to stderr with status 2, the same as an unknown command. Asking
    // for help prints to stdout and exits 0.
    if (argc < 2) {
        PrintHelp(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        PrintHelp(stdout);
        return 0;
    }
    // The program and command names are dropped, so "verify FILE" becomes Run(1, {"FILE"}).
    for (const Subcommand& c : Subcommands)
        if (!std::strcmp(argv[1], c.Name))
            return c.Run(argc - 2, argv + 2);
    std::fprintf(stderr, "tallivor-scenario: unknown command '%s'\n", argv[1]);
    PrintHelp(stderr);
    return 2;
}
