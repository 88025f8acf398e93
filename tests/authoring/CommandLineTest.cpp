// `tallivor-scenario build` and `tallivor-scenario verify` as a user runs them.
#include "Fixtures.h"

#include "container/TVESerializer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

using namespace fixtures;

namespace {

struct TRun {
    int ExitCode;
    // The tool's standard error is merged into its standard output, so messages from both end up
    // here.
    std::string Output;  // standard output and standard error
};

// Runs tallivor-scenario with `arguments` in the folder `directory`.
TRun RunTool(const std::string& directory, const std::string& arguments)
{
    // The tool runs in `directory` so that its relative paths such as ../resources resolve there;
    // TALLIVOR_SCENARIO_EXE is a string literal joined to the command at compile time.
    const std::string command =
        "cd '" + directory + "' && '" TALLIVOR_SCENARIO_EXE "' " + arguments + " 2>&1";
    // ExitCode stays -1 when popen fails or when the tool did not exit normally.
    TRun run{-1, {}};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char block[4096];
    size_t n;
    // Reads until end of stream, that is until the tool closes its output.
    while ((n = std::fread(block, 1, sizeof block, pipe)) > 0)
        run.Output.append(block, n);
    // pclose waits for the tool and gives its wait status, decoded by the macros below.
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(CommandLine, BuildWritesTheContainerThatVerifyAccepts)
{
    TSourceTree tree;
    const TRun build = RunTool(tree.Work(), "build");
    EXPECT_EQ(build.ExitCode, 0) << build.Output;
    ASSERT_TRUE(FileExists(tree.Output()));
    const TRun verify = RunTool(tree.Work(), "verify ../resources/tallivor.bin");
    EXPECT_EQ(verify.ExitCode, 0) << verify.Output;
    // verify must report a complete container in its output, not only exit with 0.
    EXPECT_NE(verify.Output.find("complete"), std::string::npos) << verify.Output;
}

TEST(CommandLine, BuildWithoutSourcesNamesTheMissingFileAndFails)
{
    TSourceTree tree;
    std::filesystem::remove(tree.Resources() + "/sounds/Pos_02.wav");
    const TRun build = RunTool(tree.Work(), "build");
    // A missing source gives exit code 1, and the output is not created.
    EXPECT_EQ(build.ExitCode, 1);
    EXPECT_NE(build.Output.find("../resources/sounds/Pos_02.wav"), std::string::npos) << build.Output;
    EXPECT_FALSE(FileExists(tree.Output()));
    // An unexpected extra argument gives exit code 2, apart from the 1 of a failed build.
    EXPECT_EQ(RunTool(tree.Work(), "build extra").ExitCode, 2);
}

TEST(CommandLine, VerifyPrintsOneLinePerFindingAndFailsOnADamagedContainer)
{
    TSourceTree tree;
    auto container = GoodContainer();
    // Two separate damages, each expected on its own line, prefixed with the file name as it was
    // given.
    container->FindList("map_03")->SetType(0);
    container->FindList("sounds")->SetName("noises");
    WriteFile(tree.Root + "/damaged.bin", ContainerBytes(*container));
    const TRun verify = RunTool(tree.Root, "verify damaged.bin");
    EXPECT_EQ(verify.ExitCode, 1);
    EXPECT_NE(verify.Output.find("damaged.bin: list \"map_03\": Type 0"), std::string::npos) << verify.Output;
    EXPECT_NE(verify.Output.find("damaged.bin: list \"sounds\": missing"), std::string::npos) << verify.Output;
}

TEST(CommandLine, VerifyOfAMissingFileNamesItAndFails)
{
    TSourceTree tree;
    const TRun verify = RunTool(tree.Root, "verify no-such.bin");
    EXPECT_EQ(verify.ExitCode, 1);
    EXPECT_NE(verify.Output.find("'no-such.bin'"), std::string::npos) << verify.Output;
    // A file that cannot be opened gives exactly one line of output.
    EXPECT_EQ(std::count(verify.Output.begin(), verify.Output.end(), '\n'), 1) << verify.Output;
}

}  // namespace
