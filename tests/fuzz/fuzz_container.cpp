// Fuzz target for the container reader: arbitrary bytes go to the serializer
// (as they stand, and behind a clean header block so that short inputs reach
// the list reader through it) and to the chunk-list reader directly. Whatever
// is read is dumped and written back; a container that writes back whole must
// read again to the same report and write again to the same bytes.
#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_container: %s\n", what);
    std::abort();
}

// Reads, dumps and writes back; checks that a whole write reads back the same.
void Exercise(const uint8_t* data, size_t size)
{
    TVESerializer serializer;
    const int64_t consumed = serializer.ReadFromMemory(data, static_cast<int64_t>(size));
    if (consumed < 0 || consumed > static_cast<int64_t>(size))
        Fail("the serializer consumed more than it was given");
    std::string text;
    serializer.Dump(text);

    uint8_t* image = nullptr;
    int64_t imageSize = 0;
    const int64_t written = serializer.WriteToMemory(image, imageSize);
    if (imageSize != serializer.GetTotalSize() || written > imageSize)
        Fail("WriteToMemory wrote more than the size it reports");
    if (written == imageSize) {
        TVESerializer again;
        if (again.ReadFromMemory(image, imageSize) != imageSize)
            Fail("a container written whole does not read back whole");
        std::string againText;
        again.Dump(againText);
        if (againText != text)
            Fail("a container read back gives another report");
        uint8_t* image2 = nullptr;
        int64_t imageSize2 = 0;
        if (again.WriteToMemory(image2, imageSize2) != imageSize || imageSize2 != imageSize ||
            std::memcmp(image, image2, static_cast<size_t>(imageSize)) != 0)
            Fail("write, read, write gives other bytes");
        delete[] image2;
    }
    delete[] image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // 1. The bytes as a whole container.
    Exercise(data, size);

    // 2. The bytes as the stored form of one list.
    {
        TVEChunkList list;
        const int64_t consumed = list.ReadFromMemory(data, static_cast<int64_t>(size));
        if (consumed < 0 || consumed > static_cast<int64_t>(size))
            Fail("the list reader consumed more than it was given");
        std::string text;
        list.Dump(text);
        std::vector<uint8_t> out(static_cast<size_t>(list.GetTotalSize()));
        if (list.WriteToMemory(out.data()) > list.GetTotalSize())
            Fail("the list wrote more than its total size");
    }

    // 3. The bytes as the lists of a container with a clean header block;
    //    the list count comes from the first input byte.
    if (size > 0 && size < (1u << 20)) {
        std::vector<uint8_t> container(VESERIALIZER_HEADER_SIZE + size - 1, 0);
        std::memcpy(container.data(), VESERIALIZER_SIGNATURE, std::strlen(VESERIALIZER_SIGNATURE));
        container[VESERIALIZER_OFS_LISTCOUNT] = static_cast<uint8_t>(data[0] % 8);
        std::memcpy(container.data() + VESERIALIZER_HEADER_SIZE, data + 1, size - 1);
        Exercise(container.data(), container.size());
    }
    return 0;
}
