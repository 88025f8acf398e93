// Tzlib: whole payloads through zlib, with fixed 16384-byte windows, and
// through libdeflate in one call where the inflated length is known.
#include "container/Tzlib.h"

#include "platform/TMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <zlib.h>

namespace {

constexpr int WindowSize = 16384;  // input and output windows, per call

// zlib is initialised as its deflateInit/inflateInit macros do, naming the
// 1.2 line's "1.2.3" (zlib accepts any "1.x" version string).
constexpr const char* ZlibVersion = "1.2.3";

// Room made in advance for an inflated payload: four times its compressed
// length (images and sounds inflate to less, scene text to more), at most
// 64 MB. An estimate only: the stream grows past it as needed, and room that
// is never written is never touched.
constexpr int64_t InflateEstimateFactor = 4;
constexpr int64_t InflateEstimateLimit = int64_t(64) << 20;

uint8_t* CopyOut(TMemoryStream& stream, int& size)
{
    size = static_cast<int>(stream.GetSize());
    uint8_t* array = new uint8_t[size > 0 ? size : 0];
    if (size > 0)
        std::memcpy(array, stream.Memory(), static_cast<size_t>(size));
    return array;
}

}  // namespace

int DeflateStream(TMemoryStream& source, TMemoryStream& destination, int level)
{
    uint8_t in[WindowSize];
    uint8_t out[WindowSize];
    z_stream z;
    std::memset(&z, 0, sizeof z);  // zalloc, zfree, opaque null: zlib's allocator

    source.SetPosition(0);
    const int init = deflateInit_(&z, level, ZlibVersion, static_cast<int>(sizeof(z_stream)));
    if (init != Z_OK)
        return init;

    int flush;
    do {
        const int64_t got = source.Read(in, WindowSize);
        z.avail_in = static_cast<uInt>(got);
        z.next_in = in;
        // The source is finished by one further pass with no input.
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.avail_out = WindowSize;
            z.next_out = out;
            deflate(&z, flush);
            destination.Write(out, WindowSize - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);

    deflateEnd(&z);
    destination.SetPosition(0);
    return Z_OK;
}

int InflateStream(TMemoryStream& source, TMemoryStream& destination)
{
    uint8_t in[WindowSize];
    uint8_t out[WindowSize];
    z_stream z;
    std::memset(&z, 0, sizeof z);  // next_in null, avail_in 0 before initialisation

    const int init = inflateInit_(&z, ZlibVersion, static_cast<int>(sizeof(z_stream)));
    if (init != Z_OK)
        return init;
    source.SetPosition(0);

    int r = Z_OK;
    do {
        const int64_t got = source.Read(in, WindowSize);
        if (got == 0)
            break;
        z.avail_in = static_cast<uInt>(got);
        z.next_in = in;
        do {
            z.avail_out = WindowSize;
            z.next_out = out;
            r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_NEED_DICT)
                r = Z_DATA_ERROR;
            if (r == Z_DATA_ERROR || r == Z_MEM_ERROR) {
                inflateEnd(&z);
                return r;
            }
            const int64_t produced = WindowSize - z.avail_out;
            if (destination.Write(out, produced) != produced) {
                inflateEnd(&z);
                return Z_ERRNO;
            }
            // After the end of the stream, input that follows is ignored.
        } while (z.avail_out == 0 && r != Z_STREAM_END);
    } while (r != Z_STREAM_END);

    inflateEnd(&z);
    destination.SetPosition(0);
    return r == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

namespace {

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

uint8_t* InflateExact(const uint8_t* data, int64_t size, int64_t outSize)
{
    // A zlib stream is a 2-byte header, deflate data and a 4-byte trailer.
    if (!data || size < 6 || outSize < 0)
        return nullptr;
    // No stream of `size` bytes reaches `outSize`: nothing to set aside.
    if (outSize / DeflateMostBytesPerByte > size)
        return nullptr;
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        return nullptr;
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[static_cast<size_t>(outSize)]);
    if (!out)
        return nullptr;
    // No actual length asked for: libdeflate then takes exactly `outSize`
    // bytes as the only success, and stops at the end of the zlib stream.
    const libdeflate_result r = libdeflate_zlib_decompress(decompressor.get(), data, static_cast<size_t>(size),
                                                           out.get(), static_cast<size_t>(outSize), nullptr);
    if (r != LIBDEFLATE_SUCCESS)
        return nullptr;
    return out.release();
}

uint8_t* DeflateBuffer(const uint8_t* data, int& size)
{
    TMemoryStream source;
    TMemoryStream destination;
    if (data && size > 0)
        source.Write(data, size);
    DeflateStream(source, destination, Z_DEFAULT_COMPRESSION);
    return CopyOut(destination, size);
}

uint8_t* InflateBuffer(const uint8_t* data, int& size)
{
    TMemoryStream source;
    TMemoryStream destination;
    // The result's length must fit `size`: a stream that inflates to more
    // stops there, as a destination that stores fewer bytes than given.
    destination.SetSizeLimit(INT32_MAX);
    if (data && size > 0) {
        source.Write(data, size);
        destination.Reserve(std::min(int64_t(size) * InflateEstimateFactor, InflateEstimateLimit));
    }
    InflateStream(source, destination);
    return CopyOut(destination, size);
}

uint8_t* InflateBufferAtMost(const uint8_t* data, int& size, int limit, int& result)
{
    const int64_t available = (data && size > 0) ? size : 0;
    const int64_t cap = limit > 0 ? limit : 0;
    // Inflated straight into the result, which starts at the usual estimate
    // and at most doubles when full; one byte past the limit tells a longer
    // stream from one that ends exactly there.
    int64_t room = std::min(std::max<int64_t>(available * InflateEstimateFactor, WindowSize), cap + 1);
    uint8_t* out = new uint8_t[room];
    int64_t produced = 0;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    result = inflateInit_(&z, ZlibVersion, static_cast<int>(sizeof(z_stream)));
    if (result == Z_OK) {
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = static_cast<uInt>(available);
        int r = Z_OK;
        while (r == Z_OK) {
            if (produced == room) {
                if (room > cap)
                    break;  // a byte past the limit: longer than the limit
                const int64_t larger = std::min(room * 2, cap + 1);
                uint8_t* grown = new uint8_t[larger];
                std::memcpy(grown, out, static_cast<size_t>(produced));
                delete[] out;
                out = grown;
                room = larger;
            }
            const int64_t window = std::min<int64_t>(room - produced, INT32_MAX);
            z.next_out = out + produced;
            z.avail_out = static_cast<uInt>(window);
            r = inflate(&z, Z_NO_FLUSH);
            produced += window - z.avail_out;
            // No progress for want of input: the stream is cut short.
            if (r == Z_BUF_ERROR || (r == Z_OK && z.avail_in == 0 && z.avail_out > 0))
                r = Z_DATA_ERROR;
        }
        if (r == Z_NEED_DICT)
            r = Z_DATA_ERROR;
        inflateEnd(&z);
        if (produced > cap) {
            r = Z_BUF_ERROR;  // more than the limit
            produced = cap;
        }
        result = r == Z_STREAM_END ? Z_OK : r;
    }
    size = static_cast<int>(produced);
    return out;
}
