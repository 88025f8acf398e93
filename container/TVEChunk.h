// Chunk records: one typed, named payload of bytes with a fixed set of
// descriptive fields, in eight kinds. Record layout (little-endian, no
// padding; offsets from the start of the record):
//
//   chunk header (256 bytes):
//     0    64  Tag "VECHUNK", NUL-terminated
//     64    4  Type
//     68  188  reserved
//   kind block (272, 276, 544 or 632 bytes, by kind):
//     256   4  Size
//     260 256  Name, NUL-terminated
//     516   4  Id
//     520   4  UserId
//     524 ...  the kind's own fields, then a 4-byte payload slot
//   payload: Size bytes
//
// Writers zero every reserved byte and the payload slot; readers ignore them.
#pragma once

#include <cstdint>
#include <cstdio>

// Type codes.
enum : uint32_t {
    VECHUNK_TXT = 1,
    VECHUNK_RTF = 2,
    VECHUNK_IMAGE_RAW_RGBA = 4,
    VECHUNK_BMP = 5,
    VECHUNK_WAV = 8,
    VECHUNK_AVI = 10,
    VECHUNK_VRML_SHAPE = 14,
    VECHUNK_CAMERA = 15,
};

constexpr int VECHUNK_HEADER_SIZE = 256;
constexpr int VECHUNK_TAG_SIZE = 64;
constexpr int VECHUNK_NAME_SIZE = 256;
constexpr const char* VECHUNK_TAG = "VECHUNK";

// Header offsets.
constexpr int VECHUNK_OFS_TAG = 0;
constexpr int VECHUNK_OFS_TYPE = 64;
constexpr int VECHUNK_OFS_RESERVED = 68;
constexpr int VECHUNK_RESERVED_SIZE = 188;

// Kind block offsets, from the start of the kind block (record offset 256).
constexpr int VECHUNK_KB_SIZE = 0;      // record 256
constexpr int VECHUNK_KB_NAME = 4;      // record 260
constexpr int VECHUNK_KB_ID = 260;      // record 516
constexpr int VECHUNK_KB_USERID = 264;  // record 520
constexpr int VECHUNK_KB_KIND = 268;    // record 524: the kind's own fields

// Kind block lengths.
constexpr int VECHUNK_KB_LEN_PLAIN = 272;  // Txt, Rtf, Avi, VrmlShape
constexpr int VECHUNK_KB_LEN_WAV = 276;    // Wav, Bmp
constexpr int VECHUNK_KB_LEN_IMAGE = 544;
constexpr int VECHUNK_KB_LEN_CAMERA = 632;

// The kind block length of a type code, or 0 for a code that no kind uses.
int KindBlockLength(uint32_t type);

// Copies the 256-byte chunk header at `source` into `header` and returns 256
// when its NUL-terminated tag equals "VECHUNK" ignoring case, else 0. The
// caller takes the type code from offset 64 of the copy.
int ReadChunkHeader(const uint8_t* source, uint8_t* header);

class TVEChunk {
public:
    // Chunk header.
    char Tag[VECHUNK_TAG_SIZE];
    uint32_t Type;
    uint8_t Reserved[VECHUNK_RESERVED_SIZE];
    // Opening of every kind block.
    int32_t Size;
    char Name[VECHUNK_NAME_SIZE];
    int32_t Id;
    int32_t UserId;
    // The payload: `Size` bytes from array new, owned; null without payload.
    uint8_t* Data;

    virtual ~TVEChunk();

    // The record's length: the kind's payload offset plus `Size` (a negative
    // `Size` counts as no payload). Does not look at `Data`.
    virtual int64_t GetRecordSize() = 0;
    // Reads the kind block, then a positive `Size` of payload, from a binary
    // stream standing just after the chunk header. 1 when every read was
    // complete, else 0; a short kind block allocates nothing.
    virtual int ReadFromStream(std::FILE* stream) = 0;
    // Writes the whole record to `stream` when it can be built whole.
    virtual void WriteToStream(std::FILE* stream) = 0;
    // Copies the kind block at `source` (just after the chunk header) and the
    // positive `Size` of payload that follows it. The caller guarantees that
    // both lie within its data. Returns the bytes consumed. Tag and Type keep
    // the constructor's values. Called on new chunks only.
    virtual int64_t CopyFromMemory(const uint8_t* source) = 0;
    // Writes the whole record at `target` (room for GetRecordSize() bytes)
    // and returns its length; writes nothing and returns 0 for a null target
    // or a chunk without payload (the kinds differ, see each).
    virtual int64_t CopyToMemory(uint8_t* target) = 0;
    // Replaces the payload with a copy of `length` bytes and returns `length`;
    // null `bytes` or a `length` not positive change nothing and return 0.
    // The base version changes nothing and returns 0.
    virtual int SetData(const uint8_t* bytes, int length);

    // The kind block length of this kind.
    int KindBlockLength() const;
    // The kind's payload offset: 256 plus the kind block length.
    int PayloadOffset() const { return VECHUNK_HEADER_SIZE + KindBlockLength(); }
    // Sets `Name`: at most 255 characters, the rest NUL.
    void SetName(const char* name);

    TVEChunk(const TVEChunk&) = delete;
    TVEChunk& operator=(const TVEChunk&) = delete;

protected:
    explicit TVEChunk(uint32_t type);

    // The shared record code; each kind passes its own kind fields.
    int64_t RecordSize() const;
    int64_t ReadKindBlock(const uint8_t* source, uint8_t* kindFields, int kindFieldsLength);
    int64_t WriteRecord(uint8_t* target, const uint8_t* kindFields, int kindFieldsLength,
                        bool withPayload);
    int ReadStream(std::FILE* stream, uint8_t* kindFields, int kindFieldsLength);
    void WriteStream(std::FILE* stream);
    int ReplaceData(const uint8_t* bytes, int length);
};

// Kinds whose kind block holds nothing after `UserId` but the payload slot
// (Txt, Rtf, Avi, VrmlShape). Shared code only: each kind derives from it as
// a class of its own.
template <uint32_t KindType, bool AcceptsSetData>
class TVEChunkPlainKind : public TVEChunk {
public:
    int64_t GetRecordSize() override;
    int ReadFromStream(std::FILE* stream) override;
    void WriteToStream(std::FILE* stream) override;
    int64_t CopyFromMemory(const uint8_t* source) override;
    int64_t CopyToMemory(uint8_t* target) override;
    int SetData(const uint8_t* bytes, int length) override;
protected:
    TVEChunkPlainKind() : TVEChunk(KindType) {}
};

class TVEChunkTxt : public TVEChunkPlainKind<VECHUNK_TXT, true> {};
class TVEChunkRtf : public TVEChunkPlainKind<VECHUNK_RTF, true> {};
class TVEChunkAvi : public TVEChunkPlainKind<VECHUNK_AVI, true> {};
// Scene text; keeps the base SetData (nothing calls it on scene text).
class TVEChunkVrmlShape : public TVEChunkPlainKind<VECHUNK_VRML_SHAPE, false> {};

// Kinds whose kind block holds one reserved integer (Wav, Bmp).
template <uint32_t KindType>
class TVEChunkReservedIntKind : public TVEChunk {
public:
    int32_t ReservedInt = 0;

    int64_t GetRecordSize() override;
    int ReadFromStream(std::FILE* stream) override;
    void WriteToStream(std::FILE* stream) override;
    int64_t CopyFromMemory(const uint8_t* source) override;
    int64_t CopyToMemory(uint8_t* target) override;
    int SetData(const uint8_t* bytes, int length) override;
protected:
    TVEChunkReservedIntKind() : TVEChunk(KindType) {}
};

// A whole WAV file (RIFF header included), compressed.
class TVEChunkWav : public TVEChunkReservedIntKind<VECHUNK_WAV> {
public:
    // Makes the payload from the whole file `path`, compressed at zlib's
    // default level. A file that cannot be opened throws EFOpenError naming
    // it. An empty compressed result returns false and keeps the payload.
    // `Name` is not touched.
    bool LoadFromFile(const char* path);
};

class TVEChunkBmp : public TVEChunkReservedIntKind<VECHUNK_BMP> {};

// Raw pixels, Width x Height x Components bytes in SoSFImage order, compressed.
class TVEChunkImageRawRgba : public TVEChunk {
public:
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t ReservedInt = 0;
    int32_t Components = 0;
    char FileName[VECHUNK_NAME_SIZE];

    TVEChunkImageRawRgba();
    int64_t GetRecordSize() override;
    int ReadFromStream(std::FILE* stream) override;
    void WriteToStream(std::FILE* stream) override;
    int64_t CopyFromMemory(const uint8_t* source) override;
    // Refuses only a null `Data` or a negative `Size`.
    int64_t CopyToMemory(uint8_t* target) override;
    // Keeps the base SetData.

    // Sets `FileName`: at most 255 characters, the rest NUL.
    void SetFileName(const char* fileName);
};

// 356 bytes of camera data carried as read, with `Pos` at offset 276.
class TVEChunkCamera : public TVEChunk {
public:
    static constexpr int CameraDataSize = 356;
    static constexpr int PosOffset = 276;
    uint8_t CameraData[CameraDataSize];

    TVEChunkCamera();
    int64_t GetRecordSize() override;
    int ReadFromStream(std::FILE* stream) override;
    void WriteToStream(std::FILE* stream) override;
    int64_t CopyFromMemory(const uint8_t* source) override;
    // Always writes header and kind block (888 bytes), then the payload when
    // `Data` is non-null and `Size` positive.
    int64_t CopyToMemory(uint8_t* target) override;
    int SetData(const uint8_t* bytes, int length) override;

    // The camera position `Pos` (x, y, z) inside the camera data.
    void GetPos(double pos[3]) const;
    void SetPos(const double pos[3]);
};

// A new chunk of the kind that `type` names, or null for a code that no kind
// uses.
TVEChunk* CreateChunk(uint32_t type);
