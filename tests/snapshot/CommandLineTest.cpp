// What `tallivor` answers on its command line when there is no display:
// help, version, bad arguments, files it cannot use, and no window at all.
#include "tests/snapshot/RunTallivor.h"
#include "tests/viewer/ScenarioFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace fixtures;

namespace {

// The process id in the name keeps test binaries that run at the same time from sharing files.
std::string Temp(const std::string& name)
{
    return "/tmp/tallivor_cli_" + std::to_string(getpid()) + "_" + name;
}

// Binary mode writes the bytes unchanged.
void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// stat succeeds for any kind of entry, so a directory also counts as existing.
bool Exists(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// Qt's own words when it gives up on a display, which must never be heard.
void ExpectNoQtAbort(const TRun& run)
{
    EXPECT_EQ(run.Err.find("could not connect to display"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("This application failed to start"), std::string::npos) << run.Err;
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerOnStdout)
{
    TRun help = RunTallivor({"--help"});
    EXPECT_EQ(help.Status, 0);
    // rfind with position 0 only matches at the start, so this checks that stdout begins with the
    // usage line.
    EXPECT_EQ(help.Out.rfind("Usage: tallivor", 0), 0u) << help.Out;
    for (const char* option : {"--snapshot", "--position", "--map", "--size", "--fullscreen", "--no-autoplay",
                               "--mute", "--version"})
        EXPECT_NE(help.Out.find(option), std::string::npos) << option << " is not explained";
    // Help is a normal answer, so stderr must stay empty.
    EXPECT_EQ(help.Err, "");

    TRun version = RunTallivor({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out.rfind("tallivor ", 0), 0u) << version.Out;
    // The first newline must be the last character, so the output is exactly one line; e.g. for
    // "tallivor 1\n" find gives 10 and the size is 11.
    EXPECT_EQ(version.Out.find('\n'), version.Out.size() - 1) << "not one line: " << version.Out;
}

// Every malformed command line must end with status 2, name the problem and repeat the usage, all
// on stderr.
TEST(CommandLine, BadArgumentsGiveTheUsageOnStderrAndStatus2)
{
    const struct {
        std::vector<std::string> Arguments;
        const char* Says;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--position"}, "--position needs a value"},
        {{"--position", "5"}, "--position takes a number from 1 to 4"},
        {{"--position=0"}, "--position takes a number from 1 to 4"},
        {{"--position", "two"}, "--position takes a number from 1 to 4"},
        {{"--snapshot", "x.png", "--map", "4"}, "--map takes a number from 1 to 3"},
        {{"--snapshot", "x.png", "--size", "0x10"}, "--size takes WIDTHxHEIGHT"},
        {{"--snapshot", "x.png", "--size", "640"}, "--size takes WIDTHxHEIGHT"},
        {{"--snapshot", "x.png", "--size", "8193x10"}, "--size takes WIDTHxHEIGHT, each from 1 to 8192"},
        {{"--snapshot"}, "--snapshot needs a value"},
        {{"--snapshot", "x.png", "--fullscreen"}, "--fullscreen is an option of the window"},
        {{"--snapshot", "x.png", "--mute"}, "--mute is an option of the window"},
        {{"--map", "2"}, "--map goes with --snapshot"},
        {{"--size", "100x100"}, "--size goes with --snapshot"},
        {{"--mute=yes"}, "--mute takes no value"},
        {{"one.bin", "two.bin"}, "only one scenario file"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& argument : c.Arguments)
            shown += argument + " ";
        // Each failure message then shows the arguments of the case that failed.
        SCOPED_TRACE(shown);
        TRun run = RunTallivor(c.Arguments);
        EXPECT_EQ(run.Status, 2);
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("Usage: tallivor"), std::string::npos) << "no usage text: " << run.Err;
        EXPECT_EQ(run.Out, "");
        // The path is relative, and the child inherits the working directory, so this looks where
        // tallivor itself would have written the picture.
        EXPECT_FALSE(Exists("x.png")) << "a picture was written after a bad command line";
    }
}

// Every unusable input ends with status 1, and the error message must be the very first thing on
// stderr.
TEST(CommandLine, AFileThatCannotBeUsedIsNamedAndEndsWithStatus1)
{
    const std::string text = Temp("text.bin"), headerOnly = Temp("header_only.bin"), missing = Temp("missing.bin"),
                      out = Temp("never.png");
    // A hundred letters cannot be read as a container.
    WriteFile(text, Bytes(100, 'a'));
    // The container's header with no list after it: no list reads.
    Bytes header = ContainerOf({});
    WriteFile(headerOnly, header);
    const struct {
        std::vector<std::string> Arguments;
        std::string Says;
    } cases[] = {
        {{missing}, "tallivor: cannot open " + missing + ": No such file or directory"},
        {{text}, "tallivor: " + text + " is not a scenario container"},
        {{headerOnly}, "tallivor: " + headerOnly + " is not a scenario container"},
        {{"/tmp"}, "tallivor: cannot read /tmp: not a regular file"},
        {{"--snapshot", out, missing}, "tallivor: cannot open " + missing},
        {{"--snapshot", out, "--position", "2", text}, "tallivor: " + text + " is not a scenario container"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        TRun run = RunTallivor(c.Arguments);
        EXPECT_EQ(run.Status, 1);
        // The message must start at the first byte of stderr, with nothing printed before it.
        EXPECT_EQ(run.Err.rfind(c.Says, 0), 0u) << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_FALSE(Exists(out)) << "a picture was written for a file that cannot be used";
        // Even the window cases must fail before Qt tries to reach a display.
        ExpectNoQtAbort(run);
    }
    // Only the two files that were written are removed; `missing` and `out` are never created.
    std::remove(text.c_str());
    std::remove(headerOnly.c_str());
}

TEST(CommandLine, APictureThatCannotBeWrittenEndsWithStatus1)
{
    // No scenario file is given, so the run goes as far as writing the picture and fails there.
    TRun run = RunTallivor({"--snapshot", "/nonexistent-folder/p.png", "--size", "64x48"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("tallivor: cannot write /nonexistent-folder/p.png"), std::string::npos) << run.Err;
}

TEST(CommandLine, WithoutADisplayTheWindowSaysSoInOneLineAndEndsWithStatus1)
{
    const std::string good = Temp("good.bin");
    // A container holding only a sounds list is enough for the window case to get past reading the
    // file.
    WriteFile(good, ContainerOf({SoundsList(FiveSounds())}));
    const struct {
        std::vector<std::string> Arguments;
        std::vector<std::string> Environment;
        const char* Says;
    } cases[] = {
        {{}, {}, "tallivor: no display: DISPLAY is not set"},
        {{"--fullscreen", "--no-autoplay", "--mute", "--position", "3", good}, {}, "tallivor: no display: "},
        {{}, {"DISPLAY=:97"}, "tallivor: no display: cannot open the X display :97"},
        {{}, {"WAYLAND_DISPLAY=wayland-97"}, "tallivor: no display: DISPLAY is not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        // With no environment entries the child inherits the test's own environment, so the first
        // case expects DISPLAY to be unset there; the Wayland case expects the same message, since
        // only DISPLAY is asked for.
        TRun run = RunTallivor(c.Arguments, c.Environment);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err.rfind(c.Says, 0), 0u) << run.Err;
        // A single newline in all of stderr: the message is one line and nothing else follows it.
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << "more than one line: " << run.Err;
        ExpectNoQtAbort(run);
    }
    std::remove(good.c_str());
}
