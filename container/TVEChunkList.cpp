// Chunk lists: the list record, the chunk records that follow it, searches
// and the text report.
#include "container/TVEChunkList.h"

#include "container/ByteOrder.h"
#include "container/FixedText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace byteorder;

// A new list has Id -1, Type 0 and an all-NUL Name; ReadFromMemory later overwrites Tag with
// whatever text the stored record holds.
TVEChunkList::TVEChunkList() : Id(-1), UserId(0), Type(0)
{
    fixedtext::Set(Tag, sizeof Tag, VELIST_TAG);
    std::memset(Name, 0, sizeof Name);
}

TVEChunkList::~TVEChunkList()
{
    // The list owns its chunks, so destroying it deletes every chunk added by AddChunk or
    // ReadFromMemory.
    Clear();
}

void TVEChunkList::SetName(const char* name)
{
    fixedtext::Set(Name, sizeof Name, name);
}

void TVEChunkList::AddChunk(TVEChunk* chunk)
{
    if (chunk)
        Chunks.push_back(chunk);
}

void TVEChunkList::Clear()
{
    for (TVEChunk* chunk : Chunks)
        delete chunk;
    Chunks.clear();
    Type = 0;
}

TVEChunk* TVEChunkList::GetChunk(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return Chunks[static_cast<size_t>(index)];
}

int64_t TVEChunkList::GetTotalSize() const
{
    // Each chunk counts its header, kind block and positive Size; for example, a Txt chunk with
    // Size 10 is 256 + 272 + 10 = 538, so a list holding only it totals 1050.
    int64_t total = VELIST_RECORD_SIZE;
    for (TVEChunk* chunk : Chunks)
        total += chunk->GetRecordSize();
    return total;
}

TVEChunk* TVEChunkList::FindChunk(int8_t kind, const char* name) const
{
    // Only image, BMP, WAV, AVI and scene-text chunks are searched.
    switch (kind) {
    case VECHUNK_IMAGE_RAW_RGBA:
    case VECHUNK_BMP:
    case VECHUNK_WAV:
    case VECHUNK_AVI:
    case VECHUNK_VRML_SHAPE:
        break;
    // TXT, RTF and camera chunks are never found here, even when one with that name is present.
    default:
        return nullptr;
    }
    // Every kind accepted above is positive, so casting `kind` back to uint32_t compares it with
    // Type unchanged.
    for (TVEChunk* chunk : Chunks)
        if (chunk->Type == static_cast<uint32_t>(kind) && fixedtext::EqualsIgnoringCase(chunk->Name, name))
            return chunk;
    return nullptr;
}

TVEChunkImageRawRgba* TVEChunkList::FindImage(const char* fileName) const
{
    // A null name is searched as the empty string.
    if (!fileName)
        fileName = "";
    for (TVEChunk* chunk : Chunks) {
        if (chunk->Type != VECHUNK_IMAGE_RAW_RGBA)
            continue;
        auto* image = static_cast<TVEChunkImageRawRgba*>(chunk);
        // Only the first 255 characters are compared, so the length test makes a `fileName` of 256
        // or more characters never match.
        if (std::strncmp(image->FileName, fileName, sizeof image->FileName - 1) == 0 &&
            std::strlen(fileName) < sizeof image->FileName)
            return image;
    }
    return nullptr;
}

bool TVEChunkList::IsNewImage(const char* fileName) const
{
    return FindImage(fileName) == nullptr;
}

int64_t TVEChunkList::WriteToMemory(uint8_t* target) const
{
    // List record: Tag, Name, Id, UserId, Type, ChunkCount; reserved bytes zero.
    std::memset(target, 0, VELIST_RECORD_SIZE);
    std::memcpy(target + VELIST_OFS_TAG, Tag, strnlen(Tag, sizeof Tag - 1));
    std::memcpy(target + VELIST_OFS_NAME, Name, strnlen(Name, sizeof Name - 1));
    PutI32(target + VELIST_OFS_ID, Id);
    PutI32(target + VELIST_OFS_USERID, UserId);
    // Type fills the single byte at 328; bytes 329 to 331 stay zero.
    target[VELIST_OFS_TYPE] = Type;
    PutI32(target + VELIST_OFS_CHUNKCOUNT, GetCount());

    int64_t position = VELIST_RECORD_SIZE;
    for (TVEChunk* chunk : Chunks)
        position += chunk->CopyToMemory(target + position);
    return position;
}

int64_t TVEChunkList::ReadFromMemory(const uint8_t* data, int64_t length)
{
    // List record: 512 bytes.
    if (!data || length < VELIST_RECORD_SIZE)
        return 0;
    fixedtext::Take(Tag, sizeof Tag, data + VELIST_OFS_TAG);
    fixedtext::Take(Name, sizeof Name, data + VELIST_OFS_NAME);
    Id = GetI32(data + VELIST_OFS_ID);
    UserId = GetI32(data + VELIST_OFS_USERID);
    Type = data[VELIST_OFS_TYPE];
    // The count is taken as stored; zero or a negative count reads no chunks and returns 512.
    const int32_t chunkCount = GetI32(data + VELIST_OFS_CHUNKCOUNT);

    int64_t position = VELIST_RECORD_SIZE;
    uint8_t header[VECHUNK_HEADER_SIZE];
    for (int32_t i = 0; i < chunkCount; ++i) {
        // Chunk header: 256 bytes with the "VECHUNK" tag.
        if (length - position < VECHUNK_HEADER_SIZE)
            return 0;
        // The copy is taken only when the tag matches; its Type field is read at 364.
        if (ReadChunkHeader(data + position, header) != VECHUNK_HEADER_SIZE)
            return 0;
        position += VECHUNK_HEADER_SIZE;

        // Type: a code that no kind uses has no known record length.
        const uint32_t type = GetU32(header + VECHUNK_OFS_TYPE);
        const int blockLength = KindBlockLength(type);
        // A type with no kind block length is refused here, before CreateChunk is asked for a
        // kind.
        if (blockLength == 0)
            return 0;
        // Kind block, then the Size payload bytes it announces, within length.
        if (length - position < blockLength)
            return 0;
        const int32_t size = GetI32(data + position + VECHUNK_KB_SIZE);
        // A Size that is not positive announces no payload. The subtractions keep the sum from
        // overflowing: with length 1100 and position 768, a 272-byte block leaves 60 bytes, so a
        // Size of 61 fails and 60 passes.
        if (size > 0 && length - position - blockLength < size)
            return 0;

        TVEChunk* chunk = CreateChunk(type);
        // Consumes the kind block plus any positive Size.
        position += chunk->CopyFromMemory(data + position);
        Chunks.push_back(chunk);
    }
    return position;
}

namespace {

void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Append(std::string& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // `args` is used up by the first vsnprintf; the copy is needed to format a long line a second
    // time.
    va_copy(again, args);
    char line[512];
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // n is the full length needed; a zero or negative n appends nothing.
    if (n > 0 && static_cast<size_t>(n) < sizeof line) {
        text.append(line, static_cast<size_t>(n));
    } else if (n > 0) {
        // A long line (a huge camera position, say) is formatted whole.
        std::string longLine(static_cast<size_t>(n) + 1, '\0');
        // The extra byte holds the NUL that vsnprintf writes.
        std::vsnprintf(&longLine[0], longLine.size(), format, again);
        text.append(longLine.data(), static_cast<size_t>(n));
    }
    va_end(again);
}

const char* TypeLine(uint32_t type)
{
    switch (type) {
    case VECHUNK_IMAGE_RAW_RGBA: return "\n      Type: %d  [ raw rgba ]";
    case VECHUNK_VRML_SHAPE: return "\n      Type: %d  [ vrml shape ]";
    case VECHUNK_BMP: return "\n      Type: %d  [ bmp image ]";
    case VECHUNK_WAV: return "\n      Type: %d  [ wav sound ]";
    case VECHUNK_CAMERA: return "\n      Type: %d  [ camera ]";
    default: return nullptr;  // AVI, TXT, RTF add no text
    }
}

}  // namespace

void TVEChunkList::Dump(std::string& text) const
{
    Append(text, "\n\nChunk List:");
    Append(text, "\n    Name: '%s'\n    Id: %d\n    UserId: %d\n    Type: %d\n    Total chunks: %d",
           Name, Id, UserId, static_cast<int>(Type), GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        TVEChunk* chunk = Chunks[static_cast<size_t>(i)];
        const char* typeLine = TypeLine(chunk->Type);
        // Skipped chunks keep their place in the numbering, so printed indices can have gaps.
        if (!typeLine)
            continue;
        Append(text, "\n\n      Chunk : [ %d ]", i);
        Append(text, typeLine, static_cast<int>(chunk->Type));
        // Reports the whole record's length, not the payload's Size field.
        Append(text, "\n      Size: %lld", static_cast<long long>(chunk->GetRecordSize()));
        Append(text, "\n      Name: %s", chunk->Name);
        Append(text, "\n      Id: %d", chunk->Id);
        Append(text, "\n      UserId: %d", chunk->UserId);
        if (chunk->Type == VECHUNK_CAMERA) {
            double pos[3];
            // A chunk of Type 15 is taken to be a camera chunk.
            static_cast<TVEChunkCamera*>(chunk)->GetPos(pos);
            Append(text, "\n      Pos: %6.3f, %6.3f, %6.3f", pos[0], pos[1], pos[2]);
        }
    }
}
