// Reading saved rich text back with unrtf, a real RTF reader (Debian package
// `unrtf`, installed by scripts/install-deps).
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace testing_rtf {

// Runs `unrtf <mode> path` and returns its output; `ok` tells whether it ran.
inline std::string RunUnrtf(const std::string& mode, const std::string& path, bool& ok)
{
    std::string output;
    const std::string command = "unrtf " + mode + " '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ok = pipe != nullptr;
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    ok = pclose(pipe) == 0;
    return output;
}

// The text unrtf reads from the RTF file: what follows its header line of
// dashes, without the line break that ends the last paragraph.
inline std::string UnrtfText(const std::string& path, bool& ok)
{
    std::string out = RunUnrtf("--text", path, ok);
    const std::string rule = "-----------------\n";
    const size_t at = out.find(rule);
    if (at == std::string::npos) {
        ok = false;
        return out;
    }
    out = out.substr(at + rule.size());
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The body of unrtf's HTML rendering, line breaks removed.
inline std::string UnrtfHtmlBody(const std::string& path, bool& ok)
{
    std::string out = RunUnrtf("--html", path, ok);
    std::string flat;
    for (char c : out)
        if (c != '\n')
            flat += c;
    const size_t begin = flat.find("<body>");
    const size_t end = flat.find("</body>");
    if (begin == std::string::npos || end == std::string::npos) {
        ok = false;
        return flat;
    }
    return flat.substr(begin + 6, end - begin - 6);
}

inline std::string WriteTempFile(const std::string& name, const std::string& bytes)
{
    const std::string path = "/tmp/tallivor-" + name + "-" + std::to_string(getpid()) + ".rtf";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace testing_rtf
