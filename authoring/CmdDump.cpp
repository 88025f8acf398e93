// tallivor-scenario dump FILE: prints the serializer's report of a container.
#include "authoring/CliSupport.h"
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
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(path, bytes, reason)) {
        std::fprintf(stderr, "tallivor-scenario: cannot read '%s': %s\n", path, reason.c_str());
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
