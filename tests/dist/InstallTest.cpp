// The installed application as a desktop and a package manager see it:
// `cmake --install` into a fresh prefix, then the desktop's own checkers
// (desktop-file-validate, appstreamcli, update-mime-database with xdg-mime,
// man), and the Debian package made by CPack, checked by lintian and by a
// simulated apt-get install.
#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

const std::string BuildDir = TALLIVOR_BUILD_DIR;
const std::string CMake = TALLIVOR_CMAKE;
const std::string CPack = TALLIVOR_CPACK;
const std::string Version = TALLIVOR_VERSION;
// The application id names the installed desktop entry and metainfo file, and is what xdg-mime
// must print back as the default handler.
const std::string AppId = "org.example.TallivorVR";
const std::string ScenarioType = "application/x-tallivor-scenario";

// A path that cannot be opened yields an empty string, which the PNG checks below rely on to fail
// through a size or signature mismatch instead of throwing.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True for any file-system entry, directories included, since only stat's success is tested.
bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Single-quotes text for /bin/sh, turning each embedded quote into '\'' (close, escaped quote,
// reopen): it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A folder of its own for the test program, removed at the end.
class TWorkDir {
public:
    TWorkDir()
    {
        char name[] = "/tmp/tallivor-install-XXXXXX";
        // mkdtemp rewrites the XXXXXX in name itself, so name then holds the created folder; on
        // failure Path stays empty.
        Path = mkdtemp(name) ? name : "";
    }
    ~TWorkDir()
    {
        // An empty Path means mkdtemp failed, so nothing is removed.
        if (!Path.empty())
            std::system(("rm -rf " + Quote(Path)).c_str());
    }
    std::string Path;
};

// What a command said and how it ended.
struct TRun {
    int Status = -1;  // the exit status; -1 when it did not exit normally
    // The whole text the command wrote to standard output and to standard error.
    std::string Out, Err;
};

// Runs `command` with /bin/sh, its output and errors caught apart.
TRun RunShell(const std::string& command, const std::string& scratch)
{
    // Every call in one scratch folder overwrites the same run.out and run.err, so calls sharing a
    // folder must not overlap; stdin from /dev/null keeps a prompting tool from waiting.
    const std::string out = scratch + "/run.out", err = scratch + "/run.err";
    const int status = std::system((command + " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null").c_str());
    TRun run;
    // std::system returns a wait status; WEXITSTATUS is only meaningful when the command exited,
    // so a signal death is reported as -1.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = ReadAll(out);
    run.Err = ReadAll(err);
    return run;
}

std::string Describe(const TRun& run)
{
    // The failure text printed by the assertions, e.g. exit 1 followed by both captured streams.
    return "exit " + std::to_string(run.Status) + "\n--- output:\n" + run.Out + "\n--- errors:\n" + run.Err;
}

// The value of `key` in the [Desktop Entry] group of a desktop entry.
std::string DesktopValue(const std::string& entry, const std::string& key)
{
    std::smatch match;
    // Cuts the entry at the first line that opens another group, so keys of later groups such as
    // desktop actions cannot match; with no other group the whole text is kept.
    const std::string group = entry.substr(0, entry.find("\n[", 1));
    // The key must begin a line and be followed directly by '=', so localized keys like Name[de]=
    // never match, and the first match wins; Name=Tallivor VR gives Tallivor VR.
    if (std::regex_search(group, match, std::regex("(^|\n)" + key + "=([^\n]*)")))
        return match[2];
    // A missing key reads as the empty string.
    return "";
}

// A small scenario container: one list with one text chunk.
void WriteContainer(const std::string& path)
{
    auto* chunk = new TVEChunkTxt;
    chunk->SetName("note");
    const char text[] = "a scenario of one note";
    // sizeof includes the terminating NUL, so 23 bytes are stored for the 22 visible characters.
    chunk->SetData(reinterpret_cast<const uint8_t*>(text), int(sizeof text));
    auto* list = new TVEChunkList;
    list->SetName("notes");
    list->AddChunk(chunk);
    TVESerializer container;
    container.AddList(list);
    // ASSERT_TRUE in a void helper returns only from the helper; the calling test goes on, with
    // the failure recorded.
    ASSERT_TRUE(container.WriteToFile(path.c_str())) << path;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream writes every byte of the std::string, embedded NULs included, and
    // closes at the end of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

// ---- cmake --install into a fresh prefix, once for the tests below ----

class Installed : public ::testing::Test {
protected:
    // The install runs once for every Installed test; its result is kept, not asserted, so each
    // test reports it through SetUp.
    static void SetUpTestSuite()
    {
        Work = new TWorkDir;
        Prefix = Work->Path + "/prefix";
        InstallRun = new TRun(RunShell(Quote(CMake) + " --install " + Quote(BuildDir) + " --prefix " + Quote(Prefix),
                                  Work->Path));
    }
    static void TearDownTestSuite()
    {
        delete InstallRun;
        // Deleting the work folder removes the prefix with it.
        delete Work;
    }
    // A failed install stops every test here with the full output of cmake --install.
    void SetUp() override { ASSERT_EQ(InstallRun->Status, 0) << "cmake --install failed: " << Describe(*InstallRun); }

    static std::string Share(const std::string& path) { return Prefix + "/share/" + path; }
    static TRun RunHere(const std::string& command) { return RunShell(command, Work->Path); }
    // A command with the desktop of a plain X session (no desktop
    // environment), seeing only the prefix's data and the system's.
    static std::string AsDesktop(const std::string& command)
    {
        // The XDG home folders point inside the work folder, where nothing is created, so the
        // user's own data and associations cannot answer; the prefix's share is searched before
        // /usr/share.
        return "env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID"
               " XDG_DATA_HOME=" + Quote(Work->Path + "/home-data") +
               " XDG_CONFIG_HOME=" + Quote(Work->Path + "/home-config") +
               " XDG_DATA_DIRS=" + Quote(Prefix + "/share") + ":/usr/share " + command;
    }

    // Shared by every test of the suite; null and empty until SetUpTestSuite runs.
    static TWorkDir* Work;
    static std::string Prefix;
    static TRun* InstallRun;
};

TWorkDir* Installed::Work = nullptr;
std::string Installed::Prefix;
TRun* Installed::InstallRun = nullptr;

TEST_F(Installed, BothProgramsLandInBinAndTheToolRuns)
{
    for (const char* program : {"tallivor", "tallivor-scenario"}) {
        struct stat st {};
        ASSERT_EQ(stat((Prefix + "/bin/" + program).c_str(), &st), 0) << program << " is not installed";
        // S_IXOTH is the execute bit for others, required so any user can run the installed
        // programs.
        EXPECT_TRUE(st.st_mode & S_IXOTH) << program << " is not executable by everyone";
    }
    const TRun help = RunHere(Quote(Prefix + "/bin/tallivor-scenario") + " --help");
    EXPECT_EQ(help.Status, 0) << Describe(help);
    // The usage line is expected on standard output, not on errors.
    EXPECT_NE(help.Out.find("Usage: tallivor-scenario"), std::string::npos) << help.Out;
}

TEST_F(Installed, DesktopEntryIsValidAndOpensScenarioFiles)
{
    const std::string path = Share("applications/" + AppId + ".desktop");
    ASSERT_TRUE(Exists(path));
    const TRun check = RunHere("desktop-file-validate " + Quote(path));
    EXPECT_EQ(check.Status, 0) << Describe(check);
    // Any remark fails the test, hints included, not only a non-zero exit.
    EXPECT_EQ(check.Out + check.Err, "") << "desktop-file-validate has remarks";

    const std::string entry = ReadAll(path);
    EXPECT_EQ(DesktopValue(entry, "Type"), "Application");
    EXPECT_EQ(DesktopValue(entry, "Name"), "Tallivor VR");
    EXPECT_EQ(DesktopValue(entry, "Exec"), "tallivor %f") << "a file opened from the desktop reaches the viewer";
    // The MimeType list must end with ';', as desktop-entry lists do.
    EXPECT_EQ(DesktopValue(entry, "MimeType"), ScenarioType + ";");
    // TryExec is looked up in the prefix's bin, where the programs were installed.
    EXPECT_TRUE(Exists(Prefix + "/bin/" + DesktopValue(entry, "TryExec"))) << "TryExec names no installed program";
    EXPECT_TRUE(Exists(Share("icons/hicolor/48x48/apps/" + DesktopValue(entry, "Icon") + ".png")))
        << "the entry's icon is not installed";

    // With the prefix's databases built, the desktop opens the type with it.
    ASSERT_EQ(RunHere("update-desktop-database " + Quote(Share("applications"))).Status, 0);
    // xdg-mime prints the desktop file id and a newline, hence the newline in the expected text.
    const TRun handler = RunHere(AsDesktop("xdg-mime query default " + ScenarioType));
    EXPECT_EQ(handler.Status, 0) << Describe(handler);
    EXPECT_EQ(handler.Out, AppId + ".desktop\n") << Describe(handler);
}

TEST_F(Installed, AppStreamMetadataIsValidAndNamesTheEntry)
{
    const std::string path = Share("metainfo/" + AppId + ".metainfo.xml");
    ASSERT_TRUE(Exists(path));
    // --no-net keeps the validator from fetching URLs; lines beginning E: or W: fail the test,
    // other severities pass.
    const TRun check = RunHere("appstreamcli validate --no-net " + Quote(path));
    EXPECT_EQ(check.Status, 0) << Describe(check);
    EXPECT_EQ(std::regex_search(check.Out + check.Err, std::regex("(^|\n)[EW]: ")), false)
        << "appstreamcli has errors or warnings:\n" << Describe(check);

    const std::string metainfo = ReadAll(path);
    EXPECT_NE(metainfo.find("<id>" + AppId + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + AppId + ".desktop</launchable>"), std::string::npos);
    // Only the start of the release element is matched, so further attributes may follow the
    // version.
    EXPECT_NE(metainfo.find("<release version=\"" + Version + "\""), std::string::npos)
        << "the metadata's release is not the program's version " << Version;
    // The default screenshot must begin with a caption and then an image whose https URL ends in
    // .png, with only whitespace between them.
    EXPECT_TRUE(std::regex_search(metainfo, std::regex("<screenshot type=\"default\">\\s*<caption>[^<]+</caption>"
                                                       "\\s*<image[^>]*>https://[^<]+\\.png</image>")))
        << "no default screenshot with a caption and an https picture";
}

TEST_F(Installed, ScenarioFilesAreKnownByTheirSignatureWhateverTheirName)
{
    ASSERT_TRUE(Exists(Share("mime/packages/tallivor.xml")));
    // Compiles the package file into the prefix's MIME cache, which AsDesktop exposes to xdg-mime
    // through XDG_DATA_DIRS.
    const TRun update = RunHere("update-mime-database " + Quote(Share("mime")));
    ASSERT_EQ(update.Status, 0) << Describe(update);

    const std::string files = Work->Path + "/files";
    ASSERT_EQ(mkdir(files.c_str(), 0755), 0);
    // The same container under three names, one with no extension, so the type can only come from
    // the content.
    WriteContainer(files + "/scenario.bin");
    WriteContainer(files + "/theatre.dat");
    WriteContainer(files + "/no-extension");
    // A PNG signature followed by text, 8 plus 20 bytes, which must get some other type.
    WriteBytes(files + "/other.bin", std::string("\x89PNG\r\n\x1a\n and then some bytes", 28));
    // Two files that begin with the same words as the container's opening text, one padded with
    // 100 zero bytes and one a plain text line; neither may be typed as a scenario.
    WriteBytes(files + "/longer-signature.bin", std::string("VESERIALIZER 1.01\0", 18) + std::string(100, '\0'));
    WriteBytes(files + "/text.bin", "VESERIALIZER 1.0 is how a scenario container begins\n");

    const struct {
        const char* File;
        bool Scenario;
    } cases[] = {
        {"scenario.bin", true},        {"theatre.dat", true},           {"no-extension", true},
        {"other.bin", false},          {"longer-signature.bin", false}, {"text.bin", false},
    };
    for (const auto& c : cases) {
        const TRun query = RunHere(AsDesktop("xdg-mime query filetype " + Quote(files + "/" + c.File)));
        EXPECT_EQ(query.Status, 0) << c.File << ": " << Describe(query);
        // A non-scenario file passes with any other type; the message adds the expected type only
        // when a scenario was missed.
        EXPECT_EQ(query.Out == ScenarioType + "\n", c.Scenario)
            << c.File << " is typed " << query.Out << (c.Scenario ? " instead of " + ScenarioType : "");
    }

    // Without the installed type nothing knows the file: the check above is the type's doing.
    const TRun bare = RunShell("env -u XDG_CURRENT_DESKTOP XDG_DATA_HOME=" + Quote(Work->Path + "/none") +
                              " XDG_DATA_DIRS=/usr/share xdg-mime query filetype " + Quote(files + "/scenario.bin"),
                          Work->Path);
    EXPECT_NE(bare.Out, ScenarioType + "\n");
}

TEST_F(Installed, ManualPagesRenderWithoutWarnings)
{
    const struct {
        const char* Page;
        const char* Name;
        std::vector<const char*> Mentions;
    } pages[] = {
        {"tallivor", "tallivor",
         {"--snapshot", "--position", "--map", "--size", "--fullscreen", "--no-autoplay", "--mute", "--help",
          "--version", "EXIT STATUS", "application/x-tallivor-scenario"}},
        {"tallivor-scenario", "tallivor-scenario", {"dump", "pack", "unpack", "build", "verify", "EXIT STATUS"}},
    };
    for (const auto& p : pages) {
        // Pages are installed gzipped under man1.
        const std::string path = Share(std::string("man/man1/") + p.Page + ".1.gz");
        ASSERT_TRUE(Exists(path)) << path;
        // MANWIDTH fixes the layout the NAME pattern expects; -l reads the file itself and
        // --warnings sends formatter warnings to errors, which must stay empty.
        const TRun page = RunHere("MANWIDTH=80 man --warnings -l " + Quote(path));
        EXPECT_EQ(page.Status, 0) << Describe(page);
        EXPECT_EQ(page.Err, "") << p.Page << ": man warns";
        // Matches a NAME heading followed by an indented line reading the program name, spaces and
        // a dash.
        EXPECT_TRUE(std::regex_search(page.Out, std::regex(std::string("\nNAME\n +") + p.Name + " +- ")))
            << p.Page << ": no NAME line\n" << page.Out;
        EXPECT_NE(page.Out.find("Tallivor VR " + Version), std::string::npos) << p.Page << ": no version";
        for (const char* mention : p.Mentions)
            EXPECT_NE(page.Out.find(mention), std::string::npos) << p.Page << " does not mention " << mention;
        // groff -ww turns on all warnings and -z discards the output, so only the warnings remain
        // to check.
        const TRun groff = RunHere("zcat " + Quote(path) + " | groff -ww -z -man");
        EXPECT_EQ(groff.Status, 0) << Describe(groff);
        EXPECT_EQ(groff.Err, "") << p.Page << ": groff warns";

        // `man NAME` finds it in the prefix's manual.
        const TRun byName = RunHere("MANPATH=" + Quote(Share("man")) + " man -w " + p.Page);
        EXPECT_EQ(byName.Out, path + "\n") << Describe(byName);
    }
}

TEST_F(Installed, IconInEveryHicolorSizeAndScalable)
{
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string path = Share("icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                                       "/apps/tallivor.png");
        const std::string png = ReadAll(path);
        // 24 bytes hold the 8-byte signature, the IHDR length and type (8), then width and height
        // (4 each), read at offsets 16 and 20.
        ASSERT_GE(png.size(), 24u) << path << " is missing or not a PNG";
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
        // Reads big-endian, casting each char to uint8_t first so bytes above 0x7F do not
        // sign-extend; 00 00 01 00 gives 256.
        auto be32 = [&](size_t at) {
            return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                   uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
        };
        EXPECT_EQ(be32(16), uint32_t(size)) << path << ": width";
        EXPECT_EQ(be32(20), uint32_t(size)) << path << ": height";
    }
    const std::string svg = ReadAll(Share("icons/hicolor/scalable/apps/tallivor.svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos) << "no scalable icon";
    const std::string drawn = Work->Path + "/drawn.png";
    // Drawing the SVG at 512 pixels proves it renders; if no file is made, ReadAll gives an empty
    // string and the signature check fails.
    const TRun draw = RunHere("rsvg-convert --width 512 --height 512 --output " + Quote(drawn) + " " +
                              Quote(Share("icons/hicolor/scalable/apps/tallivor.svg")));
    EXPECT_EQ(draw.Status, 0) << Describe(draw);
    EXPECT_EQ(ReadAll(drawn).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "the scalable icon does not draw";
}

// ---- the Debian package ----

class DebianPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Work = new TWorkDir;
        // cpack runs from inside the work folder so its scratch files land there, and -B puts the
        // package in out; the result is checked in SetUp.
        PackRun = new TRun(RunShell("cd " + Quote(Work->Path) + " && " + Quote(CPack) + " --config " +
                                   Quote(BuildDir + "/CPackConfig.cmake") + " -B " + Quote(Work->Path + "/out"),
                               Work->Path));
        // The expected file name follows CPack's Debian naming of package, version and
        // architecture, so Version must match what CPack was configured with.
        Deb = Work->Path + "/out/tallivor_" + Version + "_amd64.deb";
    }
    static void TearDownTestSuite()
    {
        delete PackRun;
        delete Work;
    }
    void SetUp() override
    {
        ASSERT_EQ(PackRun->Status, 0) << "cpack failed: " << Describe(*PackRun);
        ASSERT_TRUE(Exists(Deb)) << "no " << Deb << "\n" << Describe(*PackRun);
    }
    static TRun RunHere(const std::string& command) { return RunShell(command, Work->Path); }
    static std::string Field(const std::string& name)
    {
        TRun run = RunHere("dpkg-deb --field " + Quote(Deb) + " " + name);
        // dpkg-deb ends the value with a newline, which is dropped; a multi-line field keeps its
        // inner newlines, which the Description check relies on, and a missing field gives the
        // empty string.
        return run.Out.empty() ? "" : run.Out.substr(0, run.Out.size() - 1);
    }

    static TWorkDir* Work;
    static TRun* PackRun;
    static std::string Deb;
};

TWorkDir* DebianPackage::Work = nullptr;
TRun* DebianPackage::PackRun = nullptr;
std::string DebianPackage::Deb;

TEST_F(DebianPackage, ControlFieldsAndDependenciesFromTheBinaries)
{
    EXPECT_EQ(Field("Package"), "tallivor");
    EXPECT_EQ(Field("Version"), Version);
    EXPECT_EQ(Field("Architecture"), "amd64");
    EXPECT_EQ(Field("Section"), "graphics");
    EXPECT_NE(Field("Maintainer"), "");
    const std::string description = Field("Description");
    EXPECT_NE(description.find('\n'), std::string::npos) << "no long description:\n" << description;
    // dpkg-shlibdeps found the libraries the programs link.
    const std::string depends = Field("Depends");
    for (const char* library : {"libc6", "libcoin80c", "libsoqt520", "libqt5widgets5", "libsdl2-2.0-0", "zlib1g"})
        EXPECT_NE(depends.find(library), std::string::npos) << "Depends lacks " << library << ": " << depends;

    const TRun contents = RunHere("dpkg-deb --contents " + Quote(Deb));
    for (const std::string& file : std::vector<std::string>
         {"./usr/bin/tallivor", "./usr/bin/tallivor-scenario", "./usr/share/applications/" + AppId + ".desktop",
          "./usr/share/metainfo/" + AppId + ".metainfo.xml", "./usr/share/mime/packages/tallivor.xml",
          "./usr/share/man/man1/tallivor.1.gz", "./usr/share/doc/tallivor/copyright",
          "./usr/share/doc/tallivor/changelog.gz", "./usr/share/icons/hicolor/256x256/apps/tallivor.png"})
        EXPECT_NE(contents.Out.find(" " + file + "\n"), std::string::npos) << file << " is not in the package";
}

TEST_F(DebianPackage, LintianFindsNoErrors)
{
    const TRun lint = RunHere("lintian --no-tag-display-limit " + Quote(Deb));
    // Only error tags fail the test; warnings and informational tags pass, and the exit status is
    // checked separately.
    EXPECT_FALSE(std::regex_search(lint.Out, std::regex("(^|\n)E: "))) << Describe(lint);
    EXPECT_EQ(lint.Status, 0) << Describe(lint);
}

TEST_F(DebianPackage, AptResolvesItsDependencies)
{
    // Simulated: nothing is installed.
    const TRun apt = RunHere("apt-get install --simulate --no-install-recommends " + Quote(Deb));
    EXPECT_EQ(apt.Status, 0) << Describe(apt);
    // apt's simulation lists each planned install as Inst, the package name and a parenthesis
    // opening with the version.
    EXPECT_TRUE(std::regex_search(apt.Out, std::regex("(^|\n)Inst tallivor \\(" + Version)))
        << "apt does not plan to install the package:\n" << Describe(apt);
}

}  // namespace
