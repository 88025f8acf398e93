/*
 * Implements the in-memory stream as a byte vector, a read/write position and a size limit. Read
 * and Write copy at the position and advance it, Write growing the vector up to the limit;
 * SetPosition and SetSize keep the position within 0 .. size, and LoadFromFile replaces the whole
 * content.
 */
#include "platform/TMemoryStream.h"

#include "platform/PlatformErrors.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <new>
#include <stdexcept>

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || Position >= GetSize())
        return 0;
    // Copies only what is left before the end: size 10, position 7, count 5 copies 3 bytes.
    const int64_t n = std::min(count, GetSize() - Position);
    std::memcpy(buffer, Bytes.data() + Position, static_cast<size_t>(n));
    Position += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    // Clamped to the limit first, so a position at or past the limit stores nothing.
    count = std::min(count, SizeLimit - Position);
    if (count <= 0)
        return 0;
    const int64_t end = Position + count;
    if (end > GetSize()) {
        // Grow geometrically so that many small writes stay linear overall.
        if (static_cast<size_t>(end) > Bytes.capacity())
            Bytes.reserve(std::max(static_cast<size_t>(end), Bytes.capacity() * 2));
        Bytes.resize(static_cast<size_t>(end));
    }
    std::memcpy(Bytes.data() + Position, buffer, static_cast<size_t>(count));
    Position = end;
    return count;
}

void TMemoryStream::Reserve(int64_t capacity)
{
    capacity = std::min(capacity, SizeLimit);
    // Nothing to do when the limit leaves no room or the capacity already covers the request.
    if (capacity <= 0 || static_cast<uint64_t>(capacity) <= Bytes.capacity())
        return;
    // Failures are swallowed because Reserve is only a hint.
    try {
        Bytes.reserve(static_cast<size_t>(capacity));
    } catch (const std::bad_alloc&) {
        // Growing as the stream is written is left to Write.
    } catch (const std::length_error&) {
    }
}

void TMemoryStream::SetPosition(int64_t position)
{
    Position = std::clamp<int64_t>(position, 0, GetSize());
}

void TMemoryStream::SetSize(int64_t size)
{
    Bytes.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    // Shrinking pulls the position back: position 8 with new size 3 becomes 3.
    Position = std::min(Position, GetSize());
}

void TMemoryStream::Clear()
{
    Bytes.clear();
    // Asks the vector to give back its memory as well as its bytes.
    Bytes.shrink_to_fit();
    Position = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw EFOpenError(path);
    // Filled apart and swapped in only on success, so a failed read leaves the content unchanged.
    std::vector<uint8_t> content;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        content.insert(content.end(), chunk, chunk + n);
    // A directory opens but cannot be read: that is an open error too.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        throw EFOpenError(path);
    Bytes.swap(content);
    Position = 0;
}
