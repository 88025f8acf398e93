// tallivor-scenario unpack FILE.bin LIST OUT.iv: rebuilds the scene of a
// packed list and writes it as Inventor ASCII with every texture image
// inline, so that any Inventor reader opens it without the container.
#include "authoring/CliSupport.h"
#include "authoring/Commands.h"

#include "container/TVESerializer.h"
#include "scene/SceneUnpacking.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoTexture2.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Prepares the texture nodes for a file of their own: each carries its image
// only (no file name), and texture nodes that are distinct instances get
// distinct names, so that no DEF hides another and no reader-specific name
// mangling is needed.
void PrepareTexturesForFile(SoNode* scene)
{
    // Finds every Texture2 node, derived types included, and with searching-all set also those
    // under switches that a normal traversal would skip.
    SoSearchAction search;
    search.setSearchingAll(TRUE);
    search.setInterest(SoSearchAction::ALL);
    search.setType(SoTexture2::getClassTypeId(), TRUE);
    search.apply(scene);
    // The paths are copied before reset, which clears the action's own path list.
    SoPathList paths(search.getPaths());
    search.reset();

    std::set<SoNode*> done;
    std::map<std::string, int> uses;
    for (int i = 0; i < paths.getLength(); ++i) {
        SoNode* tail = paths[i]->getTail();
        // A node reached by several paths is handled once, so its name is counted only once.
        if (!tail->isOfType(SoTexture2::getClassTypeId()) || !done.insert(tail).second)
            continue;
        auto* texture = static_cast<SoTexture2*>(tail);
        SbVec2s size;
        int components = 0;
        // Only a node with an image and an empty file name is changed: its filename field is
        // marked default, so the writer leaves it out and writes the image inline; a node with a
        // file name keeps it.
        if (texture->image.getValue(size, components) && texture->filename.getValue().getLength() == 0)
            texture->filename.setDefault(TRUE);
        const std::string name(tail->getName().getString());
        if (name.empty())
            continue;
        // The first node of a name keeps it and later distinct nodes get a count suffix: three
        // nodes named "wood" become "wood", "wood_1" and "wood_2".
        const int count = uses[name]++;
        if (count > 0)
            tail->setName(SbName((name + "_" + std::to_string(count)).c_str()));
    }
}

}  // namespace

int CmdUnpack(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: tallivor-scenario unpack FILE.bin LIST OUT.iv\n");
        return 2;
    }
    const char* containerPath = argv[0];
    const char* listName = argv[1];
    const char* outPath = argv[2];

    std::vector<uint8_t> bytes;
    std::string error;
    // An unreadable file, a missing signature or a missing list each end with exit 1 before Coin
    // is initialised.
    if (!ReadWholeFile(containerPath, bytes, error)) {
        std::fprintf(stderr, "tallivor-scenario: cannot read '%s': %s\n", containerPath, error.c_str());
        return 1;
    }
    TVESerializer serializer;
    if (serializer.ReadFromMemory(bytes.data(), static_cast<int64_t>(bytes.size())) == 0) {
        std::fprintf(stderr, "tallivor-scenario: '%s' is not a scenario container\n", containerPath);
        return 1;
    }
    bytes.clear();
    bytes.shrink_to_fit();
    TVEChunkList* list = serializer.FindList(listName);
    if (!list) {
        std::fprintf(stderr, "tallivor-scenario: '%s' holds no list named '%s'\n", containerPath, listName);
        return 1;
    }

    // Coin is initialised and the handlers set before unpacking, so read errors during the rebuild
    // are collected and the first can explain a missing scene.
    SoDB::init();
    std::vector<std::string> messages;
    SoReadError::setHandlerCallback(CollectCoinMessage, &messages);
    SoDebugError::setHandlerCallback(CollectCoinMessage, &messages);
    // A null result means no scene was rebuilt from the list's chunks; it is reported with the
    // first collected message when there is one.
    SoNode* scene = UnpackScene(list);
    if (!scene) {
        std::fprintf(stderr, "tallivor-scenario: list '%s' of '%s' yields no scene%s%s\n", listName, containerPath,
                     messages.empty() ? "" : ": ", messages.empty() ? "" : messages[0].c_str());
        return 1;
    }
    // The reference keeps the scene alive through the texture changes and the write; every exit
    // after this point unrefs it.
    scene->ref();
    for (const std::string& message : messages)
        std::fprintf(stderr, "tallivor-scenario: warning: %s\n", message.c_str());
    PrepareTexturesForFile(scene);

    std::FILE* file = std::fopen(outPath, "wb");
    if (!file) {
        std::fprintf(stderr, "tallivor-scenario: cannot create '%s': %s\n", outPath, std::strerror(errno));
        scene->unref();
        return 1;
    }
    {
        // Scoped so the output object and write action are gone before the file is checked and
        // closed; SoOutput does not close a file pointer it was given.
        SoOutput output;
        output.setFilePointer(file);
        SoWriteAction write(&output);
        write.apply(scene);
    }
    scene->unref();
    // An error from any write, or from fclose, counts as a failure.
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        std::fprintf(stderr, "tallivor-scenario: cannot write '%s'\n", outPath);
        // The partial output is removed so no truncated scene file is left behind.
        std::remove(outPath);
        return 1;
    }
    std::printf("Unpacked list '%s' of '%s' into '%s'\n", listName, containerPath, outPath);
    return 0;
}
