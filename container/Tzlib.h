// Tzlib: whole payloads compressed and inflated in memory as zlib streams
// (RFC 1950 around RFC 1951 data, window bits 15, memory level 8, default
// strategy), through two fixed 16384-byte windows; a payload whose inflated
// length is known is inflated whole with libdeflate (InflateExact). No state
// between calls.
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

// Deflate's densest code is a 258-byte match in 2 bits (a 1-bit length code
// and a 1-bit distance code): no zlib stream inflates to more than 1032 bytes
// per byte it takes.
constexpr int64_t DeflateMostBytesPerByte = 1032;

// Inflates the zlib stream at the start of the `size` bytes at `data` into a
// new array of exactly `outSize` bytes (array new; the caller releases it with
// array delete), for payloads whose inflated length is known in advance.
// Returns null, having kept nothing, when the stream is invalid, asks for a
// preset dictionary, is cut short, fails its Adler-32 check, or inflates to
// fewer or to more than `outSize` bytes; when `data` is null or `size` or
// `outSize` is negative; when `outSize` is more than a stream of `size` bytes
// can hold (DeflateMostBytesPerByte), so no memory is set aside for a length
// that the stream could never reach; and
// when the memory cannot be had. Never reads past `size` bytes and never
// writes past `outSize`; input after the end of the stream is ignored.
// Thread-safe: it keeps no state between calls and throws nothing.
uint8_t* InflateExact(const uint8_t* data, int64_t size, int64_t outSize);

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
