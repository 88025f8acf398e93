// tallivor-scenario dump FILE: prints the serializer's report of a container.
#include "authoring/Commands.h"

#include "container/TVESerializer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int CmdDump(int argc, char** argv)
{
    if (argc != 1) {
        std::fprintf(stderr, "Usage: tallivor-scenario dump FILE\n");
        return 2;
    }
    const char* path = argv[0];
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "tallivor-scenario: cannot open '%s': %s\n", path, std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        std::fprintf(stderr, "tallivor-scenario: cannot read '%s'\n", path);
        return 1;
    }
    if (bytes.size() < static_cast<size_t>(VESERIALIZER_HEADER_SIZE)) {
        std::fprintf(stderr, "tallivor-scenario: '%s' is not a scenario container (%zu bytes, shorter than the %d-byte header block)\n",
                     path, bytes.size(), VESERIALIZER_HEADER_SIZE);
        return 1;
    }
    TVESerializer serializer;
    if (serializer.ReadFromMemory(bytes.data(), static_cast<int64_t>(bytes.size())) == 0) {
        std::fprintf(stderr, "tallivor-scenario: '%s' is not a scenario container (no \"%s\" signature)\n",
                     path, VESERIALIZER_SIGNATURE);
        return 1;
    }
    std::string text;
    serializer.Dump(text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
