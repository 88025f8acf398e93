// write_full_scale_files DIR: writes the generated full-scale scenario as
// DIR/full-scale.bin (the container), and its main scene as
// DIR/full-scale.iv with the textures in DIR/textures/*.png, named by the
// image chunks' file names, so that a viewer reading scene files and image
// files loads the same scene from the disk.
#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"
#include "container/Tzlib.h"
#include "tools/synth/SyntheticScenario.h"

#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

// The image chunk's pixels as a picture: rows are stored bottom-up.
QImage Picture(const TVEChunkImageRawRgba& chunk, const uint8_t* pixels)
{
    QImage image(chunk.Width, chunk.Height, QImage::Format_RGBA8888);
    for (int y = 0; y < chunk.Height; ++y) {
        const uint8_t* row = pixels + size_t(chunk.Height - 1 - y) * chunk.Width * chunk.Components;
        uint8_t* out = image.scanLine(y);
        for (int x = 0; x < chunk.Width; ++x, row += chunk.Components, out += 4) {
            const bool grey = chunk.Components < 3;
            out[0] = row[0];
            out[1] = grey ? row[0] : row[1];
            out[2] = grey ? row[0] : row[2];
            out[3] = chunk.Components == 2 ? row[1] : chunk.Components == 4 ? row[3] : 255;
        }
    }
    if (chunk.Components == 1)
        return image.convertToFormat(QImage::Format_Grayscale8);
    if (chunk.Components == 3)
        return image.convertToFormat(QImage::Format_RGB888);
    return image;
}

// The scene text with each texture node's empty file name replaced by the
// file name of the image chunk it is named after, under an older header
// that readers of Inventor files of every age accept.
std::string SceneWithFiles(std::string text, const std::map<std::string, std::string>& files)
{
    const std::string header = "#Inventor V2.1 ascii";
    if (text.compare(0, header.size(), header) == 0)
        text.replace(0, header.size(), "#Inventor V1.0 ascii");
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t def = text.find("DEF ", at);
        if (def == std::string::npos)
            break;
        const size_t nameEnd = text.find(' ', def + 4);
        const size_t empty = text.find("filename \"\"", nameEnd);
        // A repeated definition's "+n" is Coin's own mark: dropped, a plain
        // repeated DEF means the same to every reader.
        std::string name = text.substr(def + 4, nameEnd - def - 4);
        name = name.substr(0, name.find('+'));
        auto file = files.find(name);
        if (file == files.end() || empty == std::string::npos) {
            out.append(text, at, def + 4 - at);
            at = def + 4;
            continue;
        }
        out.append(text, at, def + 4 - at);
        out += name;
        out.append(text, nameEnd, empty - nameEnd);
        out += "filename \"" + file->second + "\"";
        at = empty + std::strlen("filename \"\"");
    }
    out.append(text, at, std::string::npos);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_full_scale_files DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (!QDir().mkpath(QString::fromStdString(dir + "/textures"))) {
        std::fprintf(stderr, "cannot create %s/textures\n", dir.c_str());
        return 1;
    }

    int64_t size = 0;
    std::unique_ptr<uint8_t[]> container(MakeFullScaleContainer(size));
    std::ofstream(dir + "/full-scale.bin", std::ios::binary).write(reinterpret_cast<const char*>(container.get()), size);

    TVESerializer serializer;
    serializer.ReadFromMemory(container.get(), size);
    TVEChunkList* scene = serializer.FindList("mainscene");
    if (!scene) {
        std::fprintf(stderr, "the generated container has no main scene\n");
        return 1;
    }
    std::map<std::string, std::string> files;
    std::string text;
    for (int i = 0; i < scene->GetCount(); ++i) {
        TVEChunk* chunk = scene->GetChunk(i);
        int length = int(chunk->Size);
        std::unique_ptr<uint8_t[]> bytes(InflateBuffer(chunk->Data, length));
        if (chunk->Type == VECHUNK_VRML_SHAPE) {
            text.assign(reinterpret_cast<const char*>(bytes.get()), size_t(length));
        } else if (chunk->Type == VECHUNK_IMAGE_RAW_RGBA) {
            auto* image = static_cast<TVEChunkImageRawRgba*>(chunk);
            if (int64_t(length) < int64_t(image->Width) * image->Height * image->Components)
                continue;
            const std::string file = image->FileName;
            if (!Picture(*image, bytes.get()).save(QString::fromStdString(dir + "/" + file), "PNG")) {
                std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), file.c_str());
                return 1;
            }
            files[image->Name] = file;
        }
    }
    std::ofstream(dir + "/full-scale.iv") << SceneWithFiles(text, files);
    std::printf("%s/full-scale.bin, %s/full-scale.iv and %zu textures\n", dir.c_str(), dir.c_str(), files.size());
    return 0;
}
