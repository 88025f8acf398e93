/*
 * Helpers for the scenario tool's subcommands: one reads a whole file into a byte vector and
 * reports errno's text on failure, the other is a Coin error callback that keeps each message's
 * first line.
 */
#include "authoring/CliSupport.h"

#include <Inventor/errors/SoError.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Appends to bytes without clearing it first, so a failed read leaves the blocks read before the
// error in it.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, std::string& reason)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    // A directory opens but cannot be read.
    const bool failed = std::ferror(file) != 0;
    if (failed)
        reason = std::strerror(errno);
    std::fclose(file);
    return !failed;
}

void CollectCoinMessage(const SoError* error, void* data)
{
    std::string text(error->getDebugString().getString());
    const size_t end = text.find('\n');
    if (end != std::string::npos)
        text.erase(end);
    static_cast<std::vector<std::string>*>(data)->push_back(text);
}
