// A growable byte stream held in memory: the stand-in for the component
// library's memory stream. Reads and writes work at the current position;
// writing past the end grows the stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TMemoryStream {
public:
    TMemoryStream() = default;

    // Copies up to `count` bytes from the position into `buffer`, advances the
    // position and returns the number of bytes copied (0 at the end or for a
    // count that is not positive).
    int64_t Read(void* buffer, int64_t count);

    // Stores `count` bytes at the position, growing the stream as needed,
    // advances the position and returns the number of bytes stored (0 for a
    // count that is not positive). Throws std::bad_alloc when it cannot grow.
    // A stream with a size limit stores only what fits below the limit.
    int64_t Write(const void* buffer, int64_t count);

    // Makes room for at least `capacity` bytes without changing the size, the
    // position or the content, so that writes up to that size do not move
    // the bytes. A hint: a request that memory cannot meet is ignored and the
    // stream grows as it is written.
    void Reserve(int64_t capacity);

    // Limits the size the stream may grow to (no limit by default).
    void SetSizeLimit(int64_t limit) { SizeLimit = limit; }

    int64_t GetPosition() const { return Position; }
    // Sets the position, clamped to 0 .. size.
    void SetPosition(int64_t position);
    int64_t GetSize() const { return static_cast<int64_t>(Bytes.size()); }
    // Sets the size; the position is clamped to the new size.
    void SetSize(int64_t size);
    void Clear();

    const uint8_t* Memory() const { return Bytes.data(); }
    uint8_t* Memory() { return Bytes.data(); }

    // Replaces the content with the whole file `path` and sets the position
    // to 0. A file that cannot be opened or read throws EFOpenError, whose
    // message names the file; the content is then unchanged.
    void LoadFromFile(const std::string& path);

private:
    std::vector<uint8_t> Bytes;
    int64_t Position = 0;
    int64_t SizeLimit = INT64_MAX;
};
