// Chunk records: the shared record code of the base and the eight kinds.
#include "container/TVEChunk.h"

#include "container/ByteOrder.h"
#include "container/FixedText.h"
#include "container/Tzlib.h"
#include "platform/TMemoryStream.h"

#include <cstring>
#include <memory>

using namespace byteorder;

// Maps a chunk type to the length of its kind block, which also fixes where the payload starts.
// Txt, Rtf, Avi and VrmlShape share one length, and Wav and Bmp share another. Any other type
// gives 0.
int KindBlockLength(uint32_t type)
{
    switch (type) {
    case VECHUNK_TXT:
    case VECHUNK_RTF:
    case VECHUNK_AVI:
    case VECHUNK_VRML_SHAPE:
        return VECHUNK_KB_LEN_PLAIN;
    case VECHUNK_WAV:
    case VECHUNK_BMP:
        return VECHUNK_KB_LEN_WAV;
    case VECHUNK_IMAGE_RAW_RGBA:
        return VECHUNK_KB_LEN_IMAGE;
    case VECHUNK_CAMERA:
        return VECHUNK_KB_LEN_CAMERA;
    default:
        return 0;
    }
}

// Copies the whole header into `header` even when the tag does not match, so the caller sees the
// bytes either way. Returns the header length on a match and 0 otherwise.
int ReadChunkHeader(const uint8_t* source, uint8_t* header)
{
    std::memcpy(header, source, VECHUNK_HEADER_SIZE);
    // Tag: the whole NUL-terminated text must be "VECHUNK", in any case.
    char tag[VECHUNK_TAG_SIZE];
    // Take cuts the tag at its first NUL, so junk in the reserved tail does not affect the
    // comparison.
    fixedtext::Take(tag, sizeof tag, header + VECHUNK_OFS_TAG);
    return fixedtext::EqualsIgnoringCase(tag, VECHUNK_TAG) ? VECHUNK_HEADER_SIZE : 0;
}

// The caller owns the chunk that comes back. An unknown type gives nullptr instead of a base
// chunk.
TVEChunk* CreateChunk(uint32_t type)
{
    switch (type) {
    case VECHUNK_TXT: return new TVEChunkTxt;
    case VECHUNK_RTF: return new TVEChunkRtf;
    case VECHUNK_IMAGE_RAW_RGBA: return new TVEChunkImageRawRgba;
    case VECHUNK_BMP: return new TVEChunkBmp;
    case VECHUNK_WAV: return new TVEChunkWav;
    case VECHUNK_AVI: return new TVEChunkAvi;
    case VECHUNK_VRML_SHAPE: return new TVEChunkVrmlShape;
    case VECHUNK_CAMERA: return new TVEChunkCamera;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- TVEChunk

TVEChunk::TVEChunk(uint32_t type)
    : Type(type), Size(0), Id(-1), UserId(0), Data(nullptr)
{
    // The fields are zeroed here because WriteRecord copies them out as they are. Reserved and the
    // tails of the texts must reach the file as NULs.
    fixedtext::Set(Tag, sizeof Tag, VECHUNK_TAG);
    std::memset(Reserved, 0, sizeof Reserved);
    std::memset(Name, 0, sizeof Name);
}

TVEChunk::~TVEChunk()
{
    // The chunk owns its payload array. Every place that replaces Data frees the old array first.
    delete[] Data;
}

int TVEChunk::SetData(const uint8_t*, int)
{
    // Refuses the payload and leaves Data and Size as they were. Kinds that accept a payload
    // override this.
    return 0;
}

int TVEChunk::KindBlockLength() const
{
    return ::KindBlockLength(Type);
}

void TVEChunk::SetName(const char* name)
{
    fixedtext::Set(Name, sizeof Name, name);
}

int64_t TVEChunk::RecordSize() const
{
    // A zero or negative Size counts as no payload. For example, Size -5 gives just
    // PayloadOffset().
    return PayloadOffset() + (Size > 0 ? int64_t(Size) : 0);
}

// Takes the kind block at `source` into the fields: the common opening, then
// `kindFieldsLength` bytes of the kind's own fields into `kindFields`; the
// payload slot is ignored. Then copies a positive `Size` of payload.
int64_t TVEChunk::ReadKindBlock(const uint8_t* source, uint8_t* kindFields, int kindFieldsLength)
{
    // Size, Name, Id, UserId open every kind block.
    Size = GetI32(source + VECHUNK_KB_SIZE);
    // Take makes sure Name ends with a NUL inside the field.
    fixedtext::Take(Name, sizeof Name, source + VECHUNK_KB_NAME);
    Id = GetI32(source + VECHUNK_KB_ID);
    UserId = GetI32(source + VECHUNK_KB_USERID);
    if (kindFieldsLength > 0)
        std::memcpy(kindFields, source + VECHUNK_KB_KIND, static_cast<size_t>(kindFieldsLength));

    // The payload starts right after the kind block, not at the payload slot. With a block length
    // L and Size 100, the payload is read from source + L and L + 100 is returned.
    const int blockLength = KindBlockLength();
    delete[] Data;
    Data = nullptr;
    // With no payload, Data stays null and only the block is consumed.
    if (Size <= 0)
        return blockLength;
    Data = new uint8_t[Size];
    std::memcpy(Data, source + blockLength, static_cast<size_t>(Size));
    return blockLength + int64_t(Size);
}

// `target` must hold PayloadOffset() bytes, plus Size more when `withPayload` is set. Size is
// written into the block even when the payload is left out.
int64_t TVEChunk::WriteRecord(uint8_t* target, const uint8_t* kindFields, int kindFieldsLength,
                              bool withPayload)
{
    const int blockLength = KindBlockLength();
    const int64_t length = PayloadOffset() + (withPayload ? int64_t(Size) : 0);
    // Clearing the header and kind block first makes every reserved byte and the payload slot come
    // out as zero. The payload bytes are all overwritten anyway.
    std::memset(target, 0, static_cast<size_t>(PayloadOffset()));
    // Chunk header: Tag (its reserved tail zero), Type, reserved zero.
    std::memcpy(target + VECHUNK_OFS_TAG, Tag, strnlen(Tag, sizeof Tag - 1));
    PutU32(target + VECHUNK_OFS_TYPE, Type);
    // Kind block: Size, Name, Id, UserId, the kind's fields, a zero payload slot.
    uint8_t* block = target + VECHUNK_HEADER_SIZE;
    PutI32(block + VECHUNK_KB_SIZE, Size);
    std::memcpy(block + VECHUNK_KB_NAME, Name, strnlen(Name, sizeof Name - 1));
    PutI32(block + VECHUNK_KB_ID, Id);
    PutI32(block + VECHUNK_KB_USERID, UserId);
    if (kindFieldsLength > 0)
        std::memcpy(block + VECHUNK_KB_KIND, kindFields, static_cast<size_t>(kindFieldsLength));
    if (withPayload)
        std::memcpy(block + blockLength, Data, static_cast<size_t>(Size));
    return length;
}

// The caller must already have read the chunk header, since the stream has to stand at the kind
// block. Returns 1 on success and 0 on a short read.
int TVEChunk::ReadStream(std::FILE* stream, uint8_t* kindFields, int kindFieldsLength)
{
    const int blockLength = KindBlockLength();
    std::unique_ptr<uint8_t[]> block(new uint8_t[blockLength]);
    // If the block is cut short, nothing is taken, so callers prefill `kindFields` with their
    // current values.
    if (std::fread(block.get(), 1, blockLength, stream) != static_cast<size_t>(blockLength))
        return 0;
    // Take the block's fields; the payload follows in the stream, not in memory.
    const int32_t size = GetI32(block.get() + VECHUNK_KB_SIZE);
    // Size is zeroed so that ReadKindBlock frees Data and does not copy a payload from past this
    // block buffer. The real Size is restored just after.
    PutI32(block.get() + VECHUNK_KB_SIZE, 0);
    ReadKindBlock(block.get(), kindFields, kindFieldsLength);
    Size = size;
    if (Size <= 0)
        return 1;
    // No count from a file reserves memory before the file is known to hold
    // that many bytes.
    const long here = std::ftell(stream);
    // If the stream cannot tell or seek, this check is skipped and the fread below has the last
    // word. For example, at position 1000 of a 1050-byte file, a Size of 100 is refused before any
    // allocation.
    if (here >= 0 && std::fseek(stream, 0, SEEK_END) == 0) {
        const long end = std::ftell(stream);
        // Returns to the payload so that the fread below starts at the right byte.
        std::fseek(stream, here, SEEK_SET);
        if (end >= 0 && end - here < Size)
            return 0;
    }
    // The buffer frees itself on a short read. Data takes it only once every byte has arrived.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[Size]);
    if (std::fread(payload.get(), 1, static_cast<size_t>(Size), stream) != static_cast<size_t>(Size))
        return 0;
    Data = payload.release();
    return 1;
}

void TVEChunk::WriteStream(std::FILE* stream)
{
    // Builds the whole record in memory through the kind's own GetRecordSize and CopyToMemory. It
    // writes only when CopyToMemory fills every byte, so a plain kind with no payload writes
    // nothing.
    const int64_t length = GetRecordSize();
    std::unique_ptr<uint8_t[]> record(new uint8_t[length]);
    if (CopyToMemory(record.get()) == length)
        std::fwrite(record.get(), 1, static_cast<size_t>(length), stream);
}

int TVEChunk::ReplaceData(const uint8_t* bytes, int length)
{
    // A null or non-positive input leaves Data and Size unchanged and returns 0.
    if (!bytes || length <= 0)
        return 0;
    // The copy is made before the old array is freed, so `bytes` may point into the current Data.
    uint8_t* copy = new uint8_t[length];
    std::memcpy(copy, bytes, static_cast<size_t>(length));
    delete[] Data;
    Data = copy;
    Size = length;
    return length;
}

// ------------------------------------------------- Txt, Rtf, Avi, VrmlShape

template <uint32_t K, bool A>
int64_t TVEChunkPlainKind<K, A>::GetRecordSize() { return RecordSize(); }

template <uint32_t K, bool A>
int TVEChunkPlainKind<K, A>::ReadFromStream(std::FILE* stream) { return ReadStream(stream, nullptr, 0); }

template <uint32_t K, bool A>
void TVEChunkPlainKind<K, A>::WriteToStream(std::FILE* stream) { WriteStream(stream); }

template <uint32_t K, bool A>
int64_t TVEChunkPlainKind<K, A>::CopyFromMemory(const uint8_t* source)
{
    return ReadKindBlock(source, nullptr, 0);
}

template <uint32_t K, bool A>
int64_t TVEChunkPlainKind<K, A>::CopyToMemory(uint8_t* target)
{
    // Plain kinds have no record without a payload, so they return 0 and WriteStream writes
    // nothing.
    if (!target || !Data || Size <= 0)
        return 0;
    return WriteRecord(target, nullptr, 0, true);
}

template <uint32_t K, bool A>
int TVEChunkPlainKind<K, A>::SetData(const uint8_t* bytes, int length)
{
    // `A` decides whether a payload can be set. When it is false, the base refusal applies.
    return A ? ReplaceData(bytes, length) : TVEChunk::SetData(bytes, length);
}

template class TVEChunkPlainKind<VECHUNK_TXT, true>;
template class TVEChunkPlainKind<VECHUNK_RTF, true>;
template class TVEChunkPlainKind<VECHUNK_AVI, true>;
// VrmlShape is the only plain kind whose SetData refuses.
template class TVEChunkPlainKind<VECHUNK_VRML_SHAPE, false>;

// ------------------------------------------------------------- Wav, Bmp

template <uint32_t K>
int64_t TVEChunkReservedIntKind<K>::GetRecordSize() { return RecordSize(); }

template <uint32_t K>
int TVEChunkReservedIntKind<K>::ReadFromStream(std::FILE* stream)
{
    // A kind block cut short is not taken: the field keeps its value.
    uint8_t fields[4];
    // Prefilling with the current value keeps it unchanged when ReadStream fails on a short kind
    // block.
    PutI32(fields, ReservedInt);
    const int ok = ReadStream(stream, fields, sizeof fields);
    ReservedInt = GetI32(fields);
    return ok;
}

template <uint32_t K>
void TVEChunkReservedIntKind<K>::WriteToStream(std::FILE* stream) { WriteStream(stream); }

template <uint32_t K>
int64_t TVEChunkReservedIntKind<K>::CopyFromMemory(const uint8_t* source)
{
    // The reserved integer is not taken: nothing reads it, writers zero it.
    uint8_t fields[4];
    // The reserved integer lands in a local buffer and is dropped, so ReservedInt keeps its value.
    return ReadKindBlock(source, fields, sizeof fields);
}

template <uint32_t K>
int64_t TVEChunkReservedIntKind<K>::CopyToMemory(uint8_t* target)
{
    if (!target || !Data || Size <= 0)
        return 0;
    // The reserved integer is written as zero whatever ReservedInt holds.
    const uint8_t fields[4] = {0, 0, 0, 0};
    return WriteRecord(target, fields, sizeof fields, true);
}

template <uint32_t K>
int TVEChunkReservedIntKind<K>::SetData(const uint8_t* bytes, int length)
{
    return ReplaceData(bytes, length);
}

template class TVEChunkReservedIntKind<VECHUNK_WAV>;
template class TVEChunkReservedIntKind<VECHUNK_BMP>;

bool TVEChunkWav::LoadFromFile(const char* path)
{
    TMemoryStream file;
    // A null path is passed on as an empty path.
    file.LoadFromFile(path ? path : "");  // throws EFOpenError naming the file
    TMemoryStream compressed;
    DeflateStream(file, compressed, -1);
    // Size is a 32-bit count, so empty output or anything above INT32_MAX is refused. Data is left
    // as it was in that case.
    if (compressed.GetSize() == 0 || compressed.GetSize() > INT32_MAX)
        return false;
    uint8_t* payload = new uint8_t[compressed.GetSize()];
    compressed.SetPosition(0);
    compressed.Read(payload, compressed.GetSize());
    delete[] Data;
    Data = payload;
    Size = static_cast<int32_t>(compressed.GetSize());
    return true;
}

// ------------------------------------------------------------ ImageRawRgba

namespace {
// Image kind fields, from record offset 524.
constexpr int IMG_WIDTH = 0;         // 524
constexpr int IMG_HEIGHT = 4;        // 528
constexpr int IMG_RESERVED = 8;      // 532
constexpr int IMG_COMPONENTS = 12;   // 536
constexpr int IMG_FILENAME = 16;     // 540
// The width, height, reserved, components and file-name fields come before the payload slot.
constexpr int IMG_FIELDS = 16 + VECHUNK_NAME_SIZE;  // then the payload slot at 796
}  // namespace

TVEChunkImageRawRgba::TVEChunkImageRawRgba() : TVEChunk(VECHUNK_IMAGE_RAW_RGBA)
{
    std::memset(FileName, 0, sizeof FileName);
}

void TVEChunkImageRawRgba::SetFileName(const char* fileName)
{
    fixedtext::Set(FileName, sizeof FileName, fileName);
}

int64_t TVEChunkImageRawRgba::GetRecordSize() { return RecordSize(); }

int TVEChunkImageRawRgba::ReadFromStream(std::FILE* stream)
{
    // A kind block cut short is not taken: the fields keep their values.
    uint8_t fields[IMG_FIELDS] = {};
    // Prefilled with the current values, so a cut-short block leaves Width, Height, Components and
    // FileName as they were. The reserved field goes in as zero.
    PutI32(fields + IMG_WIDTH, Width);
    PutI32(fields + IMG_HEIGHT, Height);
    PutI32(fields + IMG_COMPONENTS, Components);
    std::memcpy(fields + IMG_FILENAME, FileName, strnlen(FileName, sizeof FileName - 1));
    const int ok = ReadStream(stream, fields, sizeof fields);
    Width = GetI32(fields + IMG_WIDTH);
    Height = GetI32(fields + IMG_HEIGHT);
    Components = GetI32(fields + IMG_COMPONENTS);
    // FileName goes through Take, so it ends with a NUL even if the record has none.
    fixedtext::Take(FileName, sizeof FileName, fields + IMG_FILENAME);
    return ok;
}

void TVEChunkImageRawRgba::WriteToStream(std::FILE* stream) { WriteStream(stream); }

int64_t TVEChunkImageRawRgba::CopyFromMemory(const uint8_t* source)
{
    uint8_t fields[IMG_FIELDS];
    // The reserved field is read into `fields` but never kept.
    const int64_t consumed = ReadKindBlock(source, fields, sizeof fields);
    Width = GetI32(fields + IMG_WIDTH);
    Height = GetI32(fields + IMG_HEIGHT);
    Components = GetI32(fields + IMG_COMPONENTS);
    fixedtext::Take(FileName, sizeof FileName, fields + IMG_FILENAME);
    return consumed;
}

int64_t TVEChunkImageRawRgba::CopyToMemory(uint8_t* target)
{
    // An image with a payload array of 0 bytes still writes its record.
    if (!target || !Data || Size < 0)
        return 0;
    uint8_t fields[IMG_FIELDS] = {};
    PutI32(fields + IMG_WIDTH, Width);
    PutI32(fields + IMG_HEIGHT, Height);
    PutI32(fields + IMG_RESERVED, 0);
    PutI32(fields + IMG_COMPONENTS, Components);
    std::memcpy(fields + IMG_FILENAME, FileName, strnlen(FileName, sizeof FileName - 1));
    // When Size is 0 but Data is set, only the header and kind block are written, which is what
    // GetRecordSize gives for Size 0.
    return WriteRecord(target, fields, sizeof fields, Size > 0);
}

// ------------------------------------------------------------------ Camera

TVEChunkCamera::TVEChunkCamera() : TVEChunk(VECHUNK_CAMERA)
{
    // Zeroed so that a new camera writes a position of 0, 0, 0 and clean fields.
    std::memset(CameraData, 0, sizeof CameraData);
}

int64_t TVEChunkCamera::GetRecordSize() { return RecordSize(); }

int TVEChunkCamera::ReadFromStream(std::FILE* stream)
{
    // The camera fields are raw bytes copied straight into CameraData, so a short block leaves
    // them unchanged.
    return ReadStream(stream, CameraData, CameraDataSize);
}

void TVEChunkCamera::WriteToStream(std::FILE* stream) { WriteStream(stream); }

int64_t TVEChunkCamera::CopyFromMemory(const uint8_t* source)
{
    return ReadKindBlock(source, CameraData, CameraDataSize);
}

int64_t TVEChunkCamera::CopyToMemory(uint8_t* target)
{
    // Header and kind block are always written; the payload when there is one.
    if (!target)
        return 0;
    // Unlike the other kinds, a camera with no Data still gives a record.
    return WriteRecord(target, CameraData, CameraDataSize, Data && Size > 0);
}

int TVEChunkCamera::SetData(const uint8_t* bytes, int length)
{
    return ReplaceData(bytes, length);
}

void TVEChunkCamera::GetPos(double pos[3]) const
{
    // The position is three little-endian doubles, 8 bytes apart, starting at PosOffset inside
    // CameraData.
    for (int i = 0; i < 3; ++i)
        pos[i] = GetF64(CameraData + PosOffset + 8 * i);
}

void TVEChunkCamera::SetPos(const double pos[3])
{
    for (int i = 0; i < 3; ++i)
        PutF64(CameraData + PosOffset + 8 * i, pos[i]);
}
