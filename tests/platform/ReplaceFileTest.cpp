// Writing a file whole or not at all: what the target holds after a write
// that succeeds and after one that fails at each step.
#include "platform/ReplaceFile.h"
#include "tests/platform/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh folder, removed with everything in it at the end.
struct TTempDir {
    // mkdtemp fills in the XXXXXX of `name` in place and returns it, so `name` then holds the made
    // folder; if it fails, Path stays empty and the destructor removes nothing.
    TTempDir()
    {
        char name[] = "/tmp/replace-file-XXXXXX";
        Path = mkdtemp(name) ? name : "";
    }
    ~TTempDir()
    {
        // Only a folder that was made is removed; the path is quoted for the shell, and `rm -rf`
        // takes the folder with whatever a failed test left in it.
        if (!Path.empty())
            std::system(("rm -rf '" + Path + "'").c_str());
    }
    // Joins without checks: File("folder/") keeps its trailing slash, which one refusal case
    // relies on.
    std::string File(const std::string& name) const { return Path + "/" + name; }
    // The names in the folder.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        if (DIR* dir = opendir(Path.c_str())) {
            // readdir also lists "." and "..", which are skipped so that a folder with one file
            // compares equal to a one-name set.
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.insert(name);
            }
            closedir(dir);
        }
        return names;
    }
    std::string Path;
};

std::string ReadAll(const std::string& path)
{
    // Binary mode hands NUL and CR LF back as they were written; a file that cannot be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of the statement, so the file is whole
    // before the next step.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Write(const std::string& path, const std::string& bytes)
{
    // Passes pointer and size, so embedded NUL bytes and the empty string are written as they are.
    return platform::WriteFileReplacing(path, bytes.data(), bytes.size());
}

}  // namespace

TEST(ReplaceFile, CreatesANewFileWithTheBytes)
{
    TTempDir dir;
    // The length argument keeps all 6 bytes, including the NUL that a C-string constructor would
    // stop at.
    const std::string bytes("a\0b\r\nc", 6);
    ASSERT_TRUE(Write(dir.File("new.txt"), bytes));
    EXPECT_EQ(ReadAll(dir.File("new.txt")), bytes);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"new.txt"}) << "a temporary file was left behind";

    ASSERT_TRUE(Write(dir.File("empty.txt"), std::string()));
    EXPECT_EQ(ReadAll(dir.File("empty.txt")), "");
}

TEST(ReplaceFile, ReplacesALongerFileWholeAndKeepsItsPermissions)
{
    TTempDir dir;
    const std::string path = dir.File("old.txt");
    // 100000 bytes against the 5 of "short": any tail of the old file left after the write would
    // show in ReadAll.
    WriteAll(path, std::string(100000, 'x'));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(Write(path, "short"));
    EXPECT_EQ(ReadAll(path), "short");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits of
    // st_mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"old.txt"});
}

TEST(ReplaceFile, AWriteThatFailsHalfwayLeavesTheOldFileAndNoTemporary)
{
    TTempDir dir;
    const std::string path = dir.File("kept.txt");
    const std::string old = "the file as it was before the failed write";
    WriteAll(path, old);
    {
        // 4096 bytes is far below the 100000 written, so the write fails partway; the inner scope
        // lifts the limit before the checks below.
        TFileSizeLimit limit(4096);
        // Without the limit the write would succeed and the test would prove nothing, so it stops
        // here.
        ASSERT_TRUE(limit.Applied);
        EXPECT_FALSE(Write(path, std::string(100000, 'n'))) << "a write past the size limit was reported as done";
    }
    EXPECT_EQ(ReadAll(path), old) << "the failed write reached the file";
    EXPECT_EQ(dir.Names(), std::set<std::string>{"kept.txt"}) << "a temporary file was left behind";
}

TEST(ReplaceFile, TargetsThatCannotBeWrittenAreRefusedUntouched)
{
    TTempDir dir;
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
    WriteAll(dir.File("folder/inside.txt"), "inside");
    const struct {
        const char* Description;
        std::string Path;
    } cases[] = {
        {"empty path", ""},
        {"a folder", dir.File("folder")},
        {"a folder, named with a slash", dir.File("folder/")},
        {"in a folder that does not exist", dir.File("missing/file.txt")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Write(c.Path, "bytes")) << c.Description;
    }
    // The attempts on "folder" and "folder/" must not reach the file inside.
    EXPECT_EQ(ReadAll(dir.File("folder/inside.txt")), "inside");
    // "missing" must not have been made, and no temporary may stay in the top folder.
    EXPECT_EQ(dir.Names(), std::set<std::string>{"folder"});
}
