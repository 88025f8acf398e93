// tallivor-scenario dump FILE: prints the serializer's report of a container.
// Exit 0 when every list the header counts was read, 1 when the file cannot
// be read, is not a container, or a list ends early or is damaged (the report
// of the lists read before it is still printed), 2 for a wrong command line.
#include "authoring/CliSupport.h"
#include "authoring/Commands.h"

#include "container/ByteOrder.h"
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

    // ListCount in the header block against the lists actually read.
    const int32_t listCount = byteorder::GetI32(bytes.data() + VESERIALIZER_OFS_LISTCOUNT);
    if (listCount < 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "tallivor-scenario: '%s' is damaged: its header counts %d lists\n", path,
                     static_cast<int>(listCount));
        return 1;
    }
    if (serializer.GetCount() < listCount) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "tallivor-scenario: '%s' is damaged or cut short: list %d of the %d its header counts "
                     "ends early; the report shows the %d read before it\n",
                     path, serializer.GetCount() + 1, static_cast<int>(listCount), serializer.GetCount());
        return 1;
    }
    return 0;
}
