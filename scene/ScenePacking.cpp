// Scene packing: an Inventor scene file and the texture images it names
// become one self-contained chunk list.
#include "scene/ScenePacking.h"

#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/Tzlib.h"
#include "scene/SceneUnpacking.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/SoPath.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTexture2.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// The buffer that Coin's buffer output writes the scene text into. Coin's
// grow callback receives only the old address and the new size, so the
// current address and size live here, from the start to the end of one
// WriteSceneText; in between calls they are null and 0.
void* SceneTextBuffer = nullptr;
size_t SceneTextBufferSize = 0;

// Coin asks for exactly `newSize` bytes; the buffer grows to that size and no
// more.
void* GrowSceneTextBuffer(void* buffer, size_t newSize)
{
    void* grown = std::realloc(buffer, newSize);
    if (!grown)
        return nullptr;  // Coin then drops the write; the text comes out short
    SceneTextBuffer = grown;
    SceneTextBufferSize = newSize;
    return grown;
}

// A new image chunk holding the texture node's pixels, compressed, named
// after the node's position `index` among all texture nodes found.
TVEChunkImageRawRgba* MakeImageChunk(SoTexture2* texture, const std::string& fileName, int index)
{
    SbVec2s size(0, 0);
    int components = 0;
    const unsigned char* pixels = texture->image.getValue(size, components);
    int64_t count = int64_t(size[0]) * int64_t(size[1]) * int64_t(components);
    if (!pixels || count <= 0 || count > INT_MAX)
        count = 0;

    auto* image = new TVEChunkImageRawRgba;
    image->Width = size[0];
    image->Height = size[1];
    image->ReservedInt = 0;
    image->Components = components;
    int packedSize = static_cast<int>(count);
    image->Data = DeflateBuffer(pixels, packedSize);
    image->Size = packedSize;
    image->SetFileName(fileName.c_str());
    char name[32];
    std::snprintf(name, sizeof name, "VEIMAGE_%06d", index);
    image->SetName(name);
    return image;
}

}  // namespace

SbString SceneDirectory(const char* path)
{
    if (!path)
        return SbString();
    const size_t length = std::strlen(path);
    // Drive: a letter and a colon.
    size_t start = 0;
    if (length >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        start = 2;
    // Directory: everything up to and including the last slash or backslash.
    size_t end = start;
    for (size_t i = start; i < length; ++i)
        if (path[i] == '/' || path[i] == '\\')
            end = i + 1;
    return SbString(std::string(path, end).c_str());
}

SbString WriteSceneText(SoNode* root)
{
    SceneTextBufferSize = 1024;
    SceneTextBuffer = std::malloc(SceneTextBufferSize);
    if (!SceneTextBuffer) {
        SceneTextBufferSize = 0;
        throw std::bad_alloc();
    }

    size_t length = 0;
    {
        SoOutput output;
        output.setBuffer(SceneTextBuffer, SceneTextBufferSize, GrowSceneTextBuffer, 0);
        if (root) {
            SoWriteAction write(&output);
            write.apply(root);
        }
        void* written = nullptr;
        output.getBuffer(written, length);
    }
    // The text ends at its length; Coin leaves room for a NUL after it.
    if (length >= SceneTextBufferSize)
        length = SceneTextBufferSize ? SceneTextBufferSize - 1 : 0;
    static_cast<char*>(SceneTextBuffer)[length] = '\0';
    SbString text(static_cast<const char*>(SceneTextBuffer));

    std::free(SceneTextBuffer);
    SceneTextBuffer = nullptr;
    SceneTextBufferSize = 0;
    return text;
}

void PackScene(TVEChunkList* list, SoNode* root)
{
    if (!list)
        return;
    list->Clear();
    if (!root)
        return;
    root->ref();

    // Every texture node, hidden switch children included, in depth-first order.
    SoSearchAction search;
    search.setSearchingAll(TRUE);
    search.setInterest(SoSearchAction::ALL);
    search.setType(SoTexture2::getClassTypeId(), TRUE);
    search.apply(root);
    SoPathList paths(search.getPaths());
    search.reset();

    // A node reached by several paths is packed on its first path only: the
    // later paths meet it already renamed. File names are compared in full,
    // whatever FileName keeps of them; an empty file name (inline image)
    // always makes a chunk of its own.
    std::unordered_set<SoNode*> packed;
    std::unordered_map<std::string, TVEChunkImageRawRgba*> imageByFileName;
    for (int i = 0; i < paths.getLength(); ++i) {
        // Paths found without entering node kits: the public path is the
        // whole path, and its tail the node found.
        SoPath* path = paths[i];
        if (!path)
            continue;
        SoNode* tail = path->getTail();
        if (!tail || !tail->isOfType(SoTexture2::getClassTypeId()))
            continue;
        if (!packed.insert(tail).second)
            continue;
        SoTexture2* texture = static_cast<SoTexture2*>(tail);
        const std::string fileName(texture->filename.getValue().getString());

        TVEChunkImageRawRgba* image = nullptr;
        if (!fileName.empty()) {
            auto found = imageByFileName.find(fileName);
            if (found != imageByFileName.end())
                image = found->second;
        }
        if (!image) {
            image = MakeImageChunk(texture, fileName, i);
            list->AddChunk(image);
            if (!fileName.empty())
                imageByFileName.emplace(fileName, image);
        }

        // Emptying the file name also drops the node's pixels; the text then
        // carries the node as "DEF VEIMAGE_nnnnnn Texture2 { filename "" }".
        texture->filename.setValue("");
        texture->filename.setDefault(FALSE);
        texture->setName(SbName(image->Name));
    }
    paths.truncate(0);

    // The scene text, without a terminating NUL, compressed.
    const SbString text = WriteSceneText(root);
    auto* sceneText = new TVEChunkVrmlShape;
    int textSize = text.getLength();
    sceneText->Data = DeflateBuffer(reinterpret_cast<const uint8_t*>(text.getString()), textSize);
    sceneText->Size = textSize;
    list->AddChunk(sceneText);
    list->SetType(1);

    root->unrefNoDelete();
}

SoNode* PackSceneFile(TVEChunkList* list, const char* path)
{
    if (!list || !path)
        return nullptr;
    // VRML image textures load their files while the scene is read.
    SoVRMLImageTexture::setDelayFetchURL(FALSE);
    // Texture files named relative to the scene file are found from any
    // current directory. The directory stays in Coin's list.
    SoInput::addDirectoryFirst(SceneDirectory(path).getString());

    // An input whose file did not open would read standard input instead.
    SoSeparator* root = nullptr;
    {
        SoInput input;
        if (!input.openFile(path))
            return nullptr;
        root = SoDB::readAll(&input);
        input.closeFile();
    }
    if (!root)
        return nullptr;

    root->ref();
    PackScene(list, root);
    SoNode* scene = UnpackScene(list);
    // The source scene has served its purpose: its pixels are in the list.
    root->unref();
    return scene;
}
