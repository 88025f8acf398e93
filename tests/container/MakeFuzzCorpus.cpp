// Writes the seed corpus of the container fuzz target into the directory
// given as the only argument: small whole containers with every chunk kind,
// and stored lists for the list reader. Run by hand when the format's seeds
// need renewing:  container_make_corpus tests/fuzz/corpus/fuzz_container
#include "container/Tzlib.h"

#include "ContainerFixtures.h"

#include <cstdio>
#include <string>

using namespace fixtures;

namespace {

bool Save(const std::string& dir, const char* name, const Bytes& b)
{
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

Bytes Deflated(const Bytes& b)
{
    int size = static_cast<int>(b.size());
    uint8_t* out = DeflateBuffer(b.data(), size);
    Bytes result(out, out + size);
    delete[] out;
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: container_make_corpus DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    ok &= Save(dir, "empty_container.bin", ContainerWith({}));
    ok &= Save(dir, "sounds.bin",
               ContainerWith({ListOf("sounds", 200, 0,
                                     {WavChunk("default", Deflated(Text("RIFF\x24\0\0\0WAVEfmt "))),
                                      WavChunk("sound_A", Deflated(Pattern(40)))})}));
    ok &= Save(dir, "scene.bin",
               ContainerWith({ListOf("map_01", 1100, 1,
                                     {ImageChunk("VEIMAGE_000000", "maps/map01.png", 2, 2, 4, Deflated(Pattern(16))),
                                      SceneTextChunk("scene", Deflated(Text("#Inventor V2.1 ascii\n\nSeparator {\n"
                                                                            "  Texture2 { filename \"\" }\n}\n")))})}));
    ok &= Save(dir, "every_kind.bin",
               ContainerWith({ListOf("sounds", 200, 0, {WavChunk("default", Pattern(20))}),
                              ListOf("everything", 7, 1,
                                     {ChunkOf<TVEChunkTxt>("txt", Text("text")), ChunkOf<TVEChunkRtf>("rtf", Text("{\\rtf1}")),
                                      ImageChunk("img", "a.png", 1, 1, 3, Pattern(3)),
                                      ChunkOf<TVEChunkBmp>("bmp", Pattern(6)), AviChunk("avi", Pattern(5)),
                                      SceneTextChunk("scene", Text("#Inventor")), CameraChunk("cam", 1, 2, 3),
                                      CameraChunk("cam2", -1, 0, 5, Pattern(9))}),
                              ListOf("empty", -1, 0, {})}));

    // Stored lists alone, for the list reader and (behind the fuzz target's
    // own header block) for the serializer.
    std::unique_ptr<TVEChunkList> list(ListOf("mainscene", 100, 1,
                                              {ImageChunk("VEIMAGE_000000", "t.png", 1, 1, 4, Pattern(4)),
                                               CameraChunk("cam", 0.5, 0.25, 2), SceneTextChunk("scene", Text("#I"))}));
    ok &= Save(dir, "list_mainscene.bin", StoredList(*list));
    std::unique_ptr<TVEChunkList> plain(ListOf("plain", 3, 0,
                                               {ChunkOf<TVEChunkTxt>("t", Text("x")), ChunkOf<TVEChunkRtf>("r", Text("y")),
                                                ChunkOf<TVEChunkBmp>("b", Text("z")), AviChunk("a", Text("w")),
                                                WavChunk("s", Text("v"))}));
    // The first byte doubles as the list count of the fuzz target's header.
    Bytes two = Concat({StoredList(*plain), StoredList(*list)});
    ok &= Save(dir, "lists_two.bin", two);

    if (!ok) {
        std::fprintf(stderr, "container_make_corpus: cannot write the corpus into '%s'\n", dir.c_str());
        return 1;
    }
    return 0;
}
