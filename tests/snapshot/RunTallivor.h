// Runs the real `tallivor` executable as a user would, and gives back what it
// said and how it ended.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct TRun {
    int Status = -1;     // the exit status; -1 when it did not exit normally
    std::string Out;     // what it wrote to stdout
    std::string Err;     // what it wrote to stderr
};

// Runs tallivor with `arguments`; `environment` entries "NAME=value" are set
// for it ("NAME=" with nothing after it removes NAME).
inline TRun RunTallivor(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
{
    const std::string base = "/tmp/tallivor_run_" + std::to_string(getpid());
    const std::string outPath = base + ".out", errPath = base + ".err";
    TRun run;
    pid_t child = fork();
    if (child == 0) {
        for (const std::string& entry : environment) {
            size_t equals = entry.find('=');
            std::string name = entry.substr(0, equals), value = entry.substr(equals + 1);
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr))
            _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(TALLIVOR_EXECUTABLE));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(TALLIVOR_EXECUTABLE, argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.Status = WEXITSTATUS(status);
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    run.Out = slurp(outPath);
    run.Err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}
