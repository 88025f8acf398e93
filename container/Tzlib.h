// Tzlib: whole payloads compressed and inflated in memory as zlib streams
// (RFC 1950 around RFC 1951 data, window bits 15, memory level 8, default
// strategy), through two fixed 16384-byte windows. No state between calls.
#pragma once

#include <cstdint>

class TMemoryStream;

// Compresses the whole of `source` (read from its start) into `destination`
// (written from its position) at zlib level `level` (-1 default, 0..9).
// Returns 0 (Z_OK), or the failed initialisation's result (Z_STREAM_ERROR -2
// for a bad level, Z_MEM_ERROR -4, Z_VERSION_ERROR -6) with nothing written.
// On success the destination's position is set to 0.
int DeflateStream(TMemoryStream& source, TMemoryStream& destination, int level);

// Inflates the zlib stream at the start of `source` into `destination`
// (written from its position). Returns 0 when the stream ended properly;
// -3 (Z_DATA_ERROR) for invalid data, a preset dictionary, or a source that
// ends early (an empty one included); -4 (Z_MEM_ERROR); -1 (Z_ERRNO) when the
// destination stores fewer bytes than given; or the failed initialisation's
// result. Bytes inflated before a failure stay in the destination. Input after
// the end of the stream is ignored.
int InflateStream(TMemoryStream& source, TMemoryStream& destination);

// Compresses `size` bytes at `data` at the default level. Returns a new array
// (array new; the caller releases it with array delete) and sets `size` to its
// length. A failed initialisation gives an array of length 0.
uint8_t* DeflateBuffer(const uint8_t* data, int& size);

// Inflates the zlib stream in the `size` bytes at `data`. Returns a new array
// (array new; the caller releases it) holding the inflated bytes and sets
// `size` to their number. A failed inflation gives the bytes inflated before
// the failure, possibly none (an array of length 0, `size` 0).
uint8_t* InflateBuffer(const uint8_t* data, int& size);

// Inflates the zlib stream in the `size` bytes at `data`, producing at most
// `limit` bytes. Returns a new array (array new; the caller releases it)
// holding the inflated bytes and sets `size` to their number, and sets
// `result` to 0 (Z_OK) when the stream ended within the limit, -5
// (Z_BUF_ERROR) when it inflates to more than `limit` bytes (the array then
// holds the first `limit` bytes), or the zlib failure (-3 Z_DATA_ERROR for
// invalid data or a stream cut short, -4 Z_MEM_ERROR, or a failed
// initialisation's result) with the bytes inflated before it. Its memory
// grows with the bytes inflated (at most doubling), never with what the
// stream claims; the array may be longer than `size`.
uint8_t* InflateBufferAtMost(const uint8_t* data, int& size, int limit, int& result);
