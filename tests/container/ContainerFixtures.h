// Small builders for container tests: chunks, lists and whole containers made
// through the public API, raw records written byte by byte from the format's
// own table (so the reader is checked against the format, not against the
// writer), and little-endian probes into written bytes.
#pragma once

#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// ---- little-endian probes, independent of the library's own helpers ----

inline uint32_t U32At(const uint8_t* p, size_t ofs)
{
    return uint32_t(p[ofs]) | uint32_t(p[ofs + 1]) << 8 | uint32_t(p[ofs + 2]) << 16 |
           uint32_t(p[ofs + 3]) << 24;
}
inline int32_t I32At(const uint8_t* p, size_t ofs) { return static_cast<int32_t>(U32At(p, ofs)); }
inline uint32_t U32At(const Bytes& b, size_t ofs) { return U32At(b.data(), ofs); }
inline int32_t I32At(const Bytes& b, size_t ofs) { return I32At(b.data(), ofs); }

inline double F64At(const uint8_t* p, size_t ofs)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[ofs + i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline void PutI32(Bytes& b, size_t ofs, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[ofs + i] = uint8_t(u >> (8 * i));
}

inline void PutF64(Bytes& b, size_t ofs, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        b[ofs + i] = uint8_t(bits >> (8 * i));
}

inline void PutText(Bytes& b, size_t ofs, const std::string& text)
{
    if (!text.empty())
        std::memcpy(b.data() + ofs, text.data(), text.size());
}

// True when every byte of [from, to) is `value`.
inline bool AllBytesAre(const uint8_t* p, size_t from, size_t to, uint8_t value)
{
    for (size_t i = from; i < to; ++i)
        if (p[i] != value)
            return false;
    return true;
}
inline bool AllZero(const Bytes& b, size_t from, size_t to) { return AllBytesAre(b.data(), from, to, 0); }

// Bytes that do not repeat within a payload, so that a shifted copy shows.
inline Bytes Pattern(size_t n, uint32_t seed = 1)
{
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = uint8_t(x);
    }
    return b;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A heap copy of exactly `n` bytes of `b`, so that the sanitizer sees any
// read at or beyond `n`.
struct ExactBuffer {
    std::unique_ptr<uint8_t[]> Ptr;
    int64_t Length;
    ExactBuffer(const uint8_t* src, int64_t n) : Ptr(new uint8_t[n > 0 ? n : 1]), Length(n)
    {
        if (n > 0)
            std::memcpy(Ptr.get(), src, static_cast<size_t>(n));
    }
    explicit ExactBuffer(const Bytes& b) : ExactBuffer(b.data(), static_cast<int64_t>(b.size())) {}
    const uint8_t* data() const { return Ptr.get(); }
};

// ---- chunks made through the public fields, as creators fill them ----

inline void GivePayload(TVEChunk* chunk, const Bytes& payload)
{
    delete[] chunk->Data;
    chunk->Data = nullptr;
    chunk->Size = static_cast<int32_t>(payload.size());
    if (!payload.empty()) {
        chunk->Data = new uint8_t[payload.size()];
        std::memcpy(chunk->Data, payload.data(), payload.size());
    }
}

template <class Kind>
inline Kind* ChunkOf(const char* name, const Bytes& payload, int32_t id = -1, int32_t userId = 0)
{
    Kind* c = new Kind;
    c->SetName(name);
    c->Id = id;
    c->UserId = userId;
    GivePayload(c, payload);
    return c;
}

inline TVEChunkWav* WavChunk(const char* name, const Bytes& payload = Text("RIFF-wave"))
{
    return ChunkOf<TVEChunkWav>(name, payload);
}

inline TVEChunkAvi* AviChunk(const char* name, const Bytes& payload = Text("avi-bytes"))
{
    return ChunkOf<TVEChunkAvi>(name, payload);
}

inline TVEChunkVrmlShape* SceneTextChunk(const char* name, const Bytes& payload = Text("#Inventor V2.1 ascii"))
{
    return ChunkOf<TVEChunkVrmlShape>(name, payload);
}

inline TVEChunkImageRawRgba* ImageChunk(const char* name, const char* fileName, int32_t width, int32_t height,
                                        int32_t components, const Bytes& payload = Text("pixels"))
{
    TVEChunkImageRawRgba* c = ChunkOf<TVEChunkImageRawRgba>(name, payload);
    c->Width = width;
    c->Height = height;
    c->Components = components;
    c->SetFileName(fileName);
    return c;
}

// A camera chunk whose camera data is a recognisable pattern with `Pos` set.
inline TVEChunkCamera* CameraChunk(const char* name, double x, double y, double z, const Bytes& payload = {})
{
    TVEChunkCamera* c = ChunkOf<TVEChunkCamera>(name, payload);
    const Bytes data = Pattern(TVEChunkCamera::CameraDataSize, 77);
    std::memcpy(c->CameraData, data.data(), data.size());
    const double pos[3] = {x, y, z};
    c->SetPos(pos);
    return c;
}

inline TVEChunkList* ListOf(const char* name, int32_t id, uint8_t type, std::initializer_list<TVEChunk*> chunks,
                            int32_t userId = 0)
{
    TVEChunkList* list = new TVEChunkList;
    list->SetName(name);
    list->SetId(id);
    list->SetUserId(userId);
    list->SetType(type);
    for (TVEChunk* c : chunks)
        list->AddChunk(c);
    return list;
}

// The stored form of one list, as its WriteToMemory writes it.
inline Bytes StoredList(const TVEChunkList& list)
{
    Bytes b(static_cast<size_t>(list.GetTotalSize()));
    const int64_t n = list.WriteToMemory(b.data());
    b.resize(static_cast<size_t>(n));
    return b;
}

// The container bytes of a serializer, as its WriteToMemory writes them.
inline Bytes ContainerBytes(const TVESerializer& s)
{
    uint8_t* image = nullptr;
    int64_t size = 0;
    const int64_t n = s.WriteToMemory(image, size);
    Bytes b(image, image + (n > 0 ? n : 0));
    delete[] image;
    return b;
}

inline Bytes ContainerWith(std::initializer_list<TVEChunkList*> lists)
{
    TVESerializer s;
    for (TVEChunkList* l : lists)
        s.AddList(l);
    return ContainerBytes(s);
}

// ---- raw records written from the format table ----

// A chunk record: header (tag, type), kind block of `kindBlockLength` bytes
// with Size, Name, Id, UserId and then `kindFields` at record offset 524,
// and the payload after it. Everything else is zero.
inline Bytes RawChunkRecord(uint32_t type, int kindBlockLength, int32_t size, const std::string& name,
                            const Bytes& payload, const Bytes& kindFields = {}, const std::string& tag = "VECHUNK",
                            int32_t id = -1, int32_t userId = 0)
{
    Bytes r(256 + static_cast<size_t>(kindBlockLength), 0);
    PutText(r, 0, tag);
    PutI32(r, 64, static_cast<int32_t>(type));
    PutI32(r, 256, size);
    PutText(r, 260, name);
    PutI32(r, 516, id);
    PutI32(r, 520, userId);
    if (!kindFields.empty())
        std::memcpy(r.data() + 524, kindFields.data(), kindFields.size());
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

// A list record (512 bytes) with the given fields.
inline Bytes RawListRecord(const std::string& name, int32_t id, int32_t userId, uint8_t type, int32_t chunkCount,
                           const std::string& tag = "CHUNKLIST")
{
    Bytes r(512, 0);
    PutText(r, 0, tag);
    PutText(r, 64, name);
    PutI32(r, 320, id);
    PutI32(r, 324, userId);
    r[328] = type;
    PutI32(r, 332, chunkCount);
    return r;
}

// A header block (65,536 bytes) with the given signature text and ListCount.
inline Bytes RawHeaderBlock(const std::string& signature, int32_t listCount)
{
    Bytes r(65536, 0);
    PutText(r, 0, signature);
    PutI32(r, 320, listCount);
    return r;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace fixtures
