// A chunk list: a named, numbered, typed sequence of chunks that it owns.
// Stored form: a 512-byte list record, then ChunkCount chunk records.
//
//   0    64  Tag "CHUNKLIST", NUL-terminated
//   64  256  Name, NUL-terminated
//   320   4  Id
//   324   4  UserId
//   328   1  Type (1: a packed scene)
//   329   3  reserved
//   332   4  ChunkCount
//   336 176  reserved
#pragma once

#include "container/TVEChunk.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int VELIST_RECORD_SIZE = 512;
constexpr int VELIST_OFS_TAG = 0;
constexpr int VELIST_OFS_NAME = 64;
constexpr int VELIST_OFS_ID = 320;
constexpr int VELIST_OFS_USERID = 324;
constexpr int VELIST_OFS_TYPE = 328;
constexpr int VELIST_OFS_CHUNKCOUNT = 332;
constexpr const char* VELIST_TAG = "CHUNKLIST";

class TVEChunkList {
public:
    char Tag[VECHUNK_TAG_SIZE];
    char Name[VECHUNK_NAME_SIZE];
    int32_t Id;
    int32_t UserId;
    uint8_t Type;

    TVEChunkList();
    virtual ~TVEChunkList();
    TVEChunkList(const TVEChunkList&) = delete;
    TVEChunkList& operator=(const TVEChunkList&) = delete;

    // Copies at most 255 characters of `name`; the rest of `Name` is NUL.
    void SetName(const char* name);
    void SetId(int32_t id) { Id = id; }
    void SetUserId(int32_t userId) { UserId = userId; }
    void SetType(uint8_t type) { Type = type; }
    uint8_t GetType() const { return Type; }

    // Appends `chunk`, which the list then owns; null is ignored.
    void AddChunk(TVEChunk* chunk);
    // Destroys every chunk and sets `Type` to 0; Name, Id, UserId stay.
    void Clear();
    int GetCount() const { return static_cast<int>(Chunks.size()); }
    // The chunk at `index`, or null out of range.
    TVEChunk* GetChunk(int index) const;
    // 512 plus the record sizes of the chunks.
    int64_t GetTotalSize() const;

    // The first chunk whose Type is `kind` and whose Name equals `name`
    // ignoring ASCII case. Only kinds 4, 5, 8, 10 and 14 are searched; any
    // other kind gives null.
    TVEChunk* FindChunk(int8_t kind, const char* name) const;
    // True when no image chunk has a FileName equal to `fileName` (exact).
    bool IsNewImage(const char* fileName) const;
    // The first image chunk whose FileName equals `fileName` exactly, or null.
    TVEChunkImageRawRgba* FindImage(const char* fileName) const;

    // Writes the stored form at `target` (room for GetTotalSize() bytes) and
    // returns the bytes written; a chunk without payload adds nothing, so the
    // result then falls short of GetTotalSize().
    int64_t WriteToMemory(uint8_t* target) const;
    // Rebuilds the list from a stored form of which `length` bytes are
    // available at `data`, appending the chunks. Returns the bytes consumed,
    // or 0 when the data ends early, a chunk header lacks the "VECHUNK" tag,
    // or a chunk's type code names no kind; chunks rebuilt before stay.
    // Never reads at or beyond `length`.
    int64_t ReadFromMemory(const uint8_t* data, int64_t length);

    // Appends the list's text report to `text`.
    virtual void Dump(std::string& text) const;

private:
    std::vector<TVEChunk*> Chunks;
};
