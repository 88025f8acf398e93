// The serializer: the container's header block and its lists, written to
// memory or a file and rebuilt from memory.
#include "container/TVESerializer.h"

#include "container/ByteOrder.h"
#include "container/FixedText.h"
#include "platform/ReplaceFile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace byteorder;

TVESerializer::~TVESerializer()
{
    for (TVEChunkList* list : Lists)
        delete list;
}

void TVESerializer::AddList(TVEChunkList* list)
{
    if (list)
        Lists.push_back(list);
}

TVEChunkList* TVESerializer::GetList(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return Lists[static_cast<size_t>(index)];
}

TVEChunkList* TVESerializer::FindList(const char* name) const
{
    for (TVEChunkList* list : Lists)
        if (fixedtext::EqualsIgnoringCase(list->Name, name))
            return list;
    return nullptr;
}

int64_t TVESerializer::GetTotalSize() const
{
    int64_t total = VESERIALIZER_HEADER_SIZE;
    for (TVEChunkList* list : Lists)
        total += list->GetTotalSize();
    return total;
}

int64_t TVESerializer::WriteToMemory(uint8_t*& image, int64_t& size) const
{
    size = GetTotalSize();
    image = new uint8_t[static_cast<size_t>(size)];
    // Header block: the signature at 0, ListCount at 320, zeros elsewhere.
    std::memset(image, 0, VESERIALIZER_HEADER_SIZE);
    std::memcpy(image, VESERIALIZER_SIGNATURE, std::strlen(VESERIALIZER_SIGNATURE));
    PutI32(image + VESERIALIZER_OFS_LISTCOUNT, GetCount());
    int64_t position = VESERIALIZER_HEADER_SIZE;
    for (TVEChunkList* list : Lists)
        position += list->WriteToMemory(image + position);
    return position;
}

bool TVESerializer::WriteToFile(const char* path) const
{
    if (!path || !*path)
        return false;
    uint8_t* image = nullptr;
    int64_t size = 0;
    const int64_t written = WriteToMemory(image, size);
    std::unique_ptr<uint8_t[]> release(image);
    // A chunk that could not be written: no file at all.
    if (written != size)
        return false;

    // Written whole or not at all: a failed or interrupted write never
    // leaves a truncated container where one stood.
    return platform::WriteFileReplacing(path, image, static_cast<size_t>(size));
}

int64_t TVESerializer::ReadFromMemory(const uint8_t* data, int64_t length)
{
    // Header block: 65,536 bytes.
    if (!data || length < VESERIALIZER_HEADER_SIZE)
        return 0;
    // Signature: the whole NUL-terminated text, ASCII case ignored.
    char signature[256];
    fixedtext::Take(signature, sizeof signature, data);
    if (strnlen(reinterpret_cast<const char*>(data), sizeof signature) >= sizeof signature ||
        !fixedtext::EqualsIgnoringCase(signature, VESERIALIZER_SIGNATURE))
        return 0;
    // ListCount: taken as it stands; nothing is reserved from it.
    const int32_t listCount = GetI32(data + VESERIALIZER_OFS_LISTCOUNT);

    int64_t position = VESERIALIZER_HEADER_SIZE;
    for (int32_t i = 0; i < listCount; ++i) {
        auto list = std::make_unique<TVEChunkList>();
        const int64_t consumed = list->ReadFromMemory(data + position, length - position);
        // A list cut short ends the reading; the lists before it stay.
        if (consumed == 0)
            break;
        position += consumed;
        Lists.push_back(list.release());
    }
    return position;
}

void TVESerializer::Dump(std::string& text) const
{
    char line[64];
    text += "\n ** Serializer **";
    std::snprintf(line, sizeof line, "\n  Items: %d", GetCount());
    text += line;
    for (TVEChunkList* list : Lists)
        list->Dump(text);
}
