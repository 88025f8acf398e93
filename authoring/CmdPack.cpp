// tallivor-scenario pack SCENE.iv OUT.bin [--name NAME]: packs one Inventor
// scene and the texture images it names into a container holding one packed
// list (Type 1) named NAME, by default the scene file's stem.
#include "authoring/BuildScenario.h"
#include "authoring/CliSupport.h"
#include "authoring/Commands.h"

#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"
#include "scene/ScenePacking.h"

#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoNode.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints the usage line and returns 2, the exit code for a wrong command line, so callers return
// its result directly.
int PackUsage()
{
    std::fprintf(stderr, "Usage: tallivor-scenario pack SCENE.iv OUT.bin [--name NAME]\n");
    return 2;
}

// The file name of `path` without its directory and extension.
std::string Stem(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // The condition dot > 0 keeps a name that starts with its only dot whole: "dir/.hidden" stays
    // ".hidden", while "dir/map_01.iv" gives slash 3, name "map_01.iv", dot 6, and so "map_01".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}


}  // namespace

int CmdPack(int argc, char** argv)
{
    std::vector<std::string> positional;
    std::string name;
    bool named = false;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--name")) {
            // A second --name, or --name as the last argument with no value after it, is a usage
            // error.
            if (i + 1 >= argc || named)
                return PackUsage();
            name = argv[++i];
            named = true;
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return PackUsage();
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2)
        return PackUsage();
    const std::string& scenePath = positional[0];
    const std::string& outPath = positional[1];
    if (!named)
        name = Stem(scenePath);
    // Empty when --name was given an empty string, or when the stem is empty, as for a scene path
    // ending in a slash.
    if (name.empty()) {
        std::fprintf(stderr, "tallivor-scenario: the list needs a name: use --name NAME\n");
        return 2;
    }
    // Over 255 characters is only a warning here; packing goes on.
    if (name.size() > 255)
        std::fprintf(stderr, "tallivor-scenario: warning: list name cut to its first 255 characters\n");

    // Texture files are read through the image library; an installed system
    // may have it only under its versioned name.
    if (!PrepareCoinForTextureFiles())
        std::fprintf(stderr, "tallivor-scenario: warning: the image library simage cannot be loaded, so texture "
                             "files read as empty images\n");
    std::vector<std::string> messages;
    // Read and debug errors are collected instead of going to Coin's default handlers: the first
    // explains a failed read, and all are shown as warnings after a successful one.
    SoReadError::setHandlerCallback(CollectCoinMessage, &messages);
    SoDebugError::setHandlerCallback(CollectCoinMessage, &messages);

    auto* list = new TVEChunkList;
    list->SetName(name.c_str());
    list->SetUserId(0);
    SoNode* scene = PackSceneFile(list, scenePath.c_str());
    if (!scene) {
        // No serializer owns the list yet, so it must be deleted here.
        delete list;
        std::fprintf(stderr, "tallivor-scenario: cannot read an Inventor scene from '%s'%s%s\n",
                     scenePath.c_str(), messages.empty() ? "" : ": ", messages.empty() ? "" : messages[0].c_str());
        return 1;
    }
    // Referencing and releasing the rebuilt scene frees it; only the chunks the packing added to
    // the list are kept.
    scene->ref();
    scene->unref();
    for (const std::string& message : messages)
        std::fprintf(stderr, "tallivor-scenario: warning: %s\n", message.c_str());

    // Counts the raw RGBA image chunks for the summary line; the scene text chunk is not counted.
    int images = 0;
    for (int i = 0; i < list->GetCount(); ++i)
        images += list->GetChunk(i)->Type == VECHUNK_IMAGE_RAW_RGBA;

    TVESerializer serializer;
    // From here the serializer owns the list and destroys it with itself; list stays valid for the
    // summary because the serializer lives until return.
    serializer.AddList(list);
    if (!serializer.WriteToFile(outPath.c_str())) {
        std::fprintf(stderr, "tallivor-scenario: cannot write '%s'\n", outPath.c_str());
        return 1;
    }
    // Prints list->Name, the name as the list stores it, rather than the name given on the command
    // line.
    std::printf("Packed '%s' into '%s': list '%s' with %d image%s and the scene text\n", scenePath.c_str(),
                outPath.c_str(), list->Name, images, images == 1 ? "" : "s");
    return 0;
}
