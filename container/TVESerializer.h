// The scenario container: a 65,536-byte header block (the signature text at
// offset 0, ListCount at offset 320, the rest reserved), then the stored forms
// of the lists, one after the other. No trailer, index or checksum.
#pragma once

#include "container/TVEChunkList.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int VESERIALIZER_HEADER_SIZE = 65536;
constexpr int VESERIALIZER_OFS_LISTCOUNT = 320;
constexpr const char* VESERIALIZER_SIGNATURE = "VESERIALIZER 1.0";

class TVESerializer {
public:
    TVESerializer() = default;
    virtual ~TVESerializer();
    TVESerializer(const TVESerializer&) = delete;
    TVESerializer& operator=(const TVESerializer&) = delete;

    // Appends `list`, which the serializer then owns; null is ignored.
    void AddList(TVEChunkList* list);
    int GetCount() const { return static_cast<int>(Lists.size()); }
    // The list at `index`, or null out of range.
    TVEChunkList* GetList(int index) const;
    // The first list whose Name equals `name` ignoring ASCII case, or null.
    TVEChunkList* FindList(const char* name) const;
    // 65,536 plus the stored sizes of the lists.
    int64_t GetTotalSize() const;

    // Builds the whole container in a new array (array new, the caller's):
    // `image` receives it and `size` its length, GetTotalSize(). Returns the
    // bytes actually written, which fall short of `size` when a chunk could
    // not be written.
    int64_t WriteToMemory(uint8_t*& image, int64_t& size) const;
    // Writes the whole container to `path` with one write call. Returns true
    // when the file was written whole; false, with no file created, when a
    // chunk could not be written, and false when the file could not be
    // created or written.
    bool WriteToFile(const char* path) const;
    // Rebuilds lists from the container of which `length` bytes are at
    // `data`, appending them. Returns the bytes consumed, or 0 when the data
    // is shorter than the header block or lacks the signature (no list is
    // then added). Reading stops at the first list whose reader returns 0;
    // the lists read before stay. Every payload is copied.
    int64_t ReadFromMemory(const uint8_t* data, int64_t length);

    // Appends the serializer's text report to `text`.
    virtual void Dump(std::string& text) const;

private:
    std::vector<TVEChunkList*> Lists;
};
