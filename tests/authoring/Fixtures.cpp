/*
 * Builds the test inputs in code rather than from checked-in files. WAV and PNG images are
 * assembled byte by byte; PNG data goes through zlib, and Inventor scene texts are formatted from
 * a seed. TSourceTree writes these into a fresh temporary folder in the layout the build command
 * reads. TCurrentDirectory moves the process into that folder's work directory for a scope.
 * SoundsList, SceneList and GoodContainer build the same kind of container in memory, packing
 * scenes through PackScene after Coin is initialised, and ContainerBytes turns it into the bytes
 * VerifyScenario reads.
 */
#include "Fixtures.h"

#include "container/ByteOrder.h"
#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"
#include "container/Tzlib.h"
#include "scene/ScenePacking.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace fixtures {

namespace {

// Copies exactly four bytes, so it suits only four-character tags such as "RIFF" or "fmt "; a
// shorter string would be read past its end.
void Append(Bytes& bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + 4);
}

void AppendU32(Bytes& bytes, uint32_t value)
{
    uint8_t b[4];
    byteorder::PutU32(b, value);
    bytes.insert(bytes.end(), b, b + 4);
}

// Writes the low byte first, whatever byte order PutU32 uses for AppendU32.
void AppendU16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

// PNG stores lengths, sizes and CRCs most significant byte first, so this writes the high byte
// first.
void AppendU32BigEndian(Bytes& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

// "fmt " chunk of 16-bit PCM mono at 8000 Hz.
void AppendFormat(Bytes& bytes)
{
    // The format chunk's body is 16 bytes; with its 8-byte tag and length it takes 24 bytes, which
    // the RIFF lengths below count.
    Append(bytes, "fmt ");
    AppendU32(bytes, 16);
    AppendU16(bytes, 1);         // PCM
    AppendU16(bytes, 1);         // channels
    AppendU32(bytes, 8000);      // sample rate
    AppendU32(bytes, 16000);     // bytes per second
    AppendU16(bytes, 2);         // block align
    AppendU16(bytes, 16);        // bits per sample
}

void AppendPngChunk(Bytes& png, const char* type, const Bytes& data)
{
    AppendU32BigEndian(png, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    // Following the PNG format, the CRC covers the type and data but not the length, which is why
    // `typed` is built apart from `png`.
    AppendU32BigEndian(png, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

}  // namespace

Bytes WavImage(int seed, int samples)
{
    Bytes bytes;
    Append(bytes, "RIFF");
    // The RIFF length counts everything after itself: "WAVE" (4), the format chunk (24), the data
    // header (8) and two bytes per sample; for the default 400 samples that is 4 + 24 + 8 + 800 =
    // 836, in an 844-byte image.
    AppendU32(bytes, 4 + 24 + 8 + 2 * samples);
    Append(bytes, "WAVE");
    AppendFormat(bytes);
    Append(bytes, "data");
    AppendU32(bytes, 2 * samples);
    for (int i = 0; i < samples; ++i)
        AppendU16(bytes, static_cast<uint16_t>((i * (seed + 3) * 97) ^ (seed << 11)));
    return bytes;
}

Bytes WavImageWithLongRiffLength(int extra)
{
    Bytes bytes = WavImage(7);
    // Raises the stored RIFF length in place by `extra`, reading and writing it in the same byte
    // order as AppendU32, while the image itself stays the same size.
    byteorder::PutU32(bytes.data() + 4, byteorder::GetU32(bytes.data() + 4) + extra);
    return bytes;
}

Bytes WavImageWithoutData()
{
    Bytes bytes;
    Append(bytes, "RIFF");
    // The length covers only "WAVE" and the format chunk, since no data chunk follows.
    AppendU32(bytes, 4 + 24);
    Append(bytes, "WAVE");
    AppendFormat(bytes);
    return bytes;
}

Bytes PngFile(int width, int height, uint8_t red, uint8_t green, uint8_t blue)
{
    // The fixed PNG file signature; IHDR must come first after it.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    AppendU32BigEndian(header, width);
    AppendU32BigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    AppendPngChunk(png, "IHDR", header);

    Bytes rows;
    for (int y = 0; y < height; ++y) {
        // Each scanline begins with its filter byte, so an 8 x 4 image gives 4 * (1 + 8 * 3) = 100
        // bytes of rows.
        rows.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x)
            rows.insert(rows.end(), {red, green, blue});
    }
    // compressBound is the largest size compress may need; the buffer is then cut to the length
    // compress reports.
    uLongf packedLength = compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(packedLength);
    if (compress(packed.data(), &packedLength, rows.data(), static_cast<uLong>(rows.size())) != Z_OK)
        throw std::runtime_error("PNG fixture: compress failed");
    packed.resize(packedLength);
    AppendPngChunk(png, "IDAT", packed);
    AppendPngChunk(png, "IEND", {});
    return png;
}

std::string MapSceneText(int seed)
{
    char text[1024];
    // The fourth pixel's colour comes from `seed`; seed 1 gives 40, 90, 20, so the last word reads
    // 0x285a14c0, which makes each map's text differ.
    std::snprintf(text, sizeof text,
                  "#Inventor V2.1 ascii\n\n"
                  "Separator {\n"
                  "  Texture2 { image 2 2 4 0xff0000c0 0x00ff00c0 0x0000ffc0 0x%02x%02x%02xc0 }\n"
                  "  Coordinate3 { point [ -1 0 -1, 1 0 -1, 1 0 1, -1 0 1 ] }\n"
                  "  TextureCoordinate2 { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
                  "  FaceSet { numVertices 4 }\n"
                  "}\n",
                  seed * 40 % 256, seed * 90 % 256, seed * 20 % 256);
    return text;
}

std::string MainSceneText()
{
    // The texture paths are relative to the model's folder, so the build must find
    // resources/models/textures/stone.png and resources/models/wood.png, the files TSourceTree
    // writes.
    return "#Inventor V2.1 ascii\n\n"
           "Separator {\n"
           "  Texture2 { filename \"textures/stone.png\" }\n"
           "  Cube { width 4 height 1 depth 4 }\n"
           "  Separator {\n"
           "    Translation { translation 0 2 0 }\n"
           "    Texture2 { filename \"textures/stone.png\" }\n"
           "    Sphere { radius 0.5 }\n"
           "  }\n"
           "  Translation { translation 3 0 0 }\n"
           "  Texture2 { filename \"wood.png\" }\n"
           "  Cone { }\n"
           "}\n";
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // Creates missing parent folders, so callers can write into folders that do not exist yet,
    // such as a WAV that a test removed and now puts back.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so both a failed open and a failed write throw.
    if (!out)
        throw std::runtime_error("fixture: cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text)
{
    WriteFile(path, Bytes(text.begin(), text.end()));
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Throws rather than returning nothing, so a test that reads a file it expects to exist stops
    // on a missing one.
    if (!in)
        throw std::runtime_error("fixture: cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    // directory_iterator gives no fixed order, so the names are sorted before tests compare them
    // to sorted lists.
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TSourceTree::TSourceTree()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tallivor-authoring-XXXXXX").string();
    // mkdtemp replaces the six X's in place in the string's buffer, so `pattern` holds the created
    // folder's name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("fixture: mkdtemp failed");
    Root = pattern;
    // Only the work folder is made here; WriteFile creates the resource folders as it writes each
    // file.
    std::filesystem::create_directories(Work());
    const char* wavs[] = {"Default.wav", "Pos_01.wav", "Pos_02.wav", "Pos_03.wav", "Pos_04.wav"};
    for (int i = 0; i < 5; ++i)
        WriteFile(Resources() + "/sounds/" + wavs[i], WavImage(i));
    for (int i = 1; i <= 3; ++i)
        WriteFile(Resources() + "/soundmaps/map_0" + std::to_string(i) + ".iv", MapSceneText(i));
    WriteFile(Resources() + "/models/tallivor.iv", MainSceneText());
    WriteFile(Resources() + "/models/textures/stone.png", PngFile(8, 4, 150, 140, 120));
    WriteFile(Resources() + "/models/wood.png", PngFile(4, 4, 120, 80, 40));
}

TSourceTree::~TSourceTree()
{
    std::error_code ignored;
    // Errors are ignored so that a failing removal cannot throw from the destructor.
    std::filesystem::remove_all(Root, ignored);
}

TCurrentDirectory::TCurrentDirectory(const std::string& path)
    : Previous(std::filesystem::current_path().string())
{
    std::filesystem::current_path(path);
}

TCurrentDirectory::~TCurrentDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(Previous, ignored);
}

std::unique_ptr<TVEChunkList> SoundsList(const std::vector<std::pair<std::string, Bytes>>& wavs)
{
    auto list = std::make_unique<TVEChunkList>();
    list->SetName("sounds");
    list->SetId(200);
    for (const auto& [name, image] : wavs) {
        auto chunk = std::make_unique<TVEChunkWav>();
        int size = static_cast<int>(image.size());
        // The code takes `size`, after DeflateBuffer, as the packed length that SetData stores.
        std::unique_ptr<uint8_t[]> packed(DeflateBuffer(image.data(), size));
        chunk->SetData(packed.get(), size);
        chunk->SetName(name.c_str());
        list->AddChunk(chunk.release());
    }
    return list;
}

std::unique_ptr<TVEChunkList> SceneList(const char* name, int id, const std::string& text)
{
    // Coin must be initialised before a scene is read.
    SoDB::init();
    SoInput input;
    input.setBuffer(text.data(), text.size());
    // readAll returns a top separator with a reference count of 0; ref keeps it alive while
    // PackScene walks it, and unref releases it afterwards.
    SoSeparator* root = SoDB::readAll(&input);
    if (!root)
        throw std::runtime_error(std::string("fixture: scene text of ") + name + " does not read");
    root->ref();
    auto list = std::make_unique<TVEChunkList>();
    PackScene(list.get(), root);
    root->unref();
    // The type is set only after PackScene has filled the list.
    list->SetType(1);
    list->SetName(name);
    list->SetId(id);
    return list;
}

std::unique_ptr<TVESerializer> GoodContainer()
{
    auto container = std::make_unique<TVESerializer>();
    container->AddList(SoundsList({{"default", WavImage(0)},
                                   {"sound_A", WavImage(1)},
                                   {"sound_B", WavImage(2)},
                                   {"sound_C", WavImage(3)},
                                   {"sound_D", WavImage(4)}})
                           .release());
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "map_0" + std::to_string(i);
        container->AddList(SceneList(name.c_str(), 1000 + 100 * i, MapSceneText(i)).release());
    }
    // USE Stone places the same node again, so this scene holds two distinct Texture2 nodes with
    // inline images; VerifyScenarioTest counts on those two.
    container->AddList(SceneList("mainscene", 100,
                                 "#Inventor V2.1 ascii\n\n"
                                 "Separator {\n"
                                 "  DEF Stone Texture2 { image 1 2 3 0x807060 0x706050 }\n"
                                 "  Cube { }\n"
                                 "  Translation { translation 3 0 0 }\n"
                                 "  Texture2 { image 2 1 3 0x402010 0x503020 }\n"
                                 "  Sphere { }\n"
                                 "  Translation { translation 3 0 0 }\n"
                                 "  USE Stone\n"
                                 "  Cone { }\n"
                                 "}\n")
                           .release());
    return container;
}

Bytes ContainerBytes(const TVESerializer& container)
{
    uint8_t* image = nullptr;
    int64_t size = 0;
    const int64_t written = container.WriteToMemory(image, size);
    // The unique_ptr takes the buffer WriteToMemory allocated, so it is freed with delete[] even
    // when the length check throws.
    std::unique_ptr<uint8_t[]> release(image);
    if (written != size)
        throw std::runtime_error("fixture: container does not write whole");
    return Bytes(image, image + size);
}

}  // namespace fixtures
