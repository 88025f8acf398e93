/*
 * Helpers shared by the scene tests: they locate fixtures, read Inventor scenes from a file or
 * from memory, pull the image of each Texture2 in a graph out for comparison, build image and
 * scene-text chunks with zlib payloads, and collect Coin's messages. Reading a file first puts
 * that file's directory at the front of Coin's search list, so relative texture names resolve from
 * any working directory. The scene readers return the root with one reference held, which the
 * caller must release. Coin read and debug messages gather in one process-wide list once
 * InstallCoinMessageCollector has run, and TakeCoinMessages hands that list over and empties it.
 */
#include "SceneTestSupport.h"

#include "container/Tzlib.h"
#include "scene/ScenePacking.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoInput.h>
#include <Inventor/SbImage.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTexture2.h>

namespace scenetest {

// Joins the fixture directory and the name with "/", so Fixture("") is the directory path ending
// in '/'.
std::string Fixture(const std::string& name)
{
    return std::string(TALLIVOR_SCENE_FIXTURES) + "/" + name;
}

std::ostream& operator<<(std::ostream& out, const Image& image)
{
    return out << image.Width << "x" << image.Height << "x" << image.Components << " (" << image.Pixels.size()
               << " bytes)";
}

// A texture without an image gives 0×0 and no pixels. The component count is copied straight from
// the field.
Image ImageOf(SoTexture2* texture)
{
    Image image;
    SbVec2s size(0, 0);
    const unsigned char* pixels = texture->image.getValue(size, image.Components);
    image.Width = size[0];
    image.Height = size[1];
    if (pixels)
        image.Pixels.assign(reinterpret_cast<const char*>(pixels),
                            size_t(image.Width) * size_t(image.Height) * size_t(image.Components));
    return image;
}

// Byte i is seed*53 + 7i + i/5, cut to a char. With seed 1, byte 0 is 53 and byte 5 is 53 + 35 + 1
// = 89. A different seed shifts every byte, so the images differ.
Image PatternImage(int width, int height, int components, int seed)
{
    Image image{width, height, components, std::string()};
    for (int i = 0; i < width * height * components; ++i)
        image.Pixels.push_back(char(seed * 53 + i * 7 + i / 5));
    return image;
}

std::vector<SoTexture2*> TextureNodes(SoNode* root)
{
    // Searches every child, including those a switch hides, matches derived types too, and keeps
    // all paths. A node reached on several paths is listed once per path.
    SoSearchAction search;
    search.setSearchingAll(TRUE);
    search.setInterest(SoSearchAction::ALL);
    search.setType(SoTexture2::getClassTypeId(), TRUE);
    search.apply(root);
    std::vector<SoTexture2*> nodes;
    const SoPathList& paths = search.getPaths();
    for (int i = 0; i < paths.getLength(); ++i)
        nodes.push_back(static_cast<SoTexture2*>(paths[i]->getTail()));
    return nodes;
}

std::vector<Image> TextureImages(SoNode* root)
{
    std::vector<Image> images;
    for (SoTexture2* texture : TextureNodes(root))
        images.push_back(ImageOf(texture));
    return images;
}

SoNode* ReadSceneFile(const std::string& path)
{
    // Adds the scene's directory before opening, so relative texture names resolve. The directory
    // stays in the list after this returns.
    SoInput::addDirectoryFirst(SceneDirectory(path.c_str()).getString());
    SoInput input;
    if (!input.openFile(path.c_str()))
        return nullptr;
    // readAll gives a Separator root, or null if parsing fails. The root is ref'd so it outlives
    // this function.
    SoSeparator* root = SoDB::readAll(&input);
    if (root)
        root->ref();
    return root;
}

SoNode* ReadSceneText(const std::string& text)
{
    SoInput input;
    // The buffer points into the caller's string, which stays alive until reading ends here.
    input.setBuffer(text.data(), text.size());
    SoSeparator* root = SoDB::readAll(&input);
    if (root)
        root->ref();
    return root;
}

std::string Inflated(const TVEChunk& chunk)
{
    // size goes in as the chunk's stored size and, as used here, comes back as the inflated
    // length. The returned array is new[]'d and freed below.
    int size = chunk.Size;
    uint8_t* bytes = InflateBuffer(chunk.Data, size);
    std::string result(reinterpret_cast<const char*>(bytes), size_t(size));
    delete[] bytes;
    return result;
}

// With compress false, the payload is stored as is; otherwise DeflateBuffer replaces size with the
// compressed length. Either way Size records the stored byte count.
TVEChunkImageRawRgba* RawImageChunk(const std::string& name, int width, int height, int components,
                                    const std::string& payload, bool compress)
{
    auto* chunk = new TVEChunkImageRawRgba;
    chunk->SetName(name.c_str());
    chunk->Width = width;
    chunk->Height = height;
    chunk->Components = components;
    int size = int(payload.size());
    if (compress) {
        chunk->Data = DeflateBuffer(reinterpret_cast<const uint8_t*>(payload.data()), size);
    } else {
        chunk->Data = new uint8_t[payload.size()];
        std::copy(payload.begin(), payload.end(), chunk->Data);
    }
    chunk->Size = size;
    return chunk;
}

TVEChunkImageRawRgba* ImageChunk(const std::string& name, const Image& image)
{
    return RawImageChunk(name, image.Width, image.Height, image.Components, image.Pixels);
}

TVEChunkVrmlShape* SceneTextChunk(const std::string& text)
{
    auto* chunk = new TVEChunkVrmlShape;
    int size = int(text.size());
    chunk->Data = DeflateBuffer(reinterpret_cast<const uint8_t*>(text.data()), size);
    chunk->Size = size;
    return chunk;
}

// Takes every chunk in order, then marks the list type 1, as the packing tests expect of a scene
// list.
std::unique_ptr<TVEChunkList> ListOf(std::vector<TVEChunk*> chunks)
{
    auto list = std::make_unique<TVEChunkList>();
    for (TVEChunk* chunk : chunks)
        list->AddChunk(chunk);
    list->SetType(1);
    return list;
}

std::string InventorText(const std::string& body)
{
    // Header, blank line, body, then a trailing newline.
    return "#Inventor V2.1 ascii\n\n" + body + "\n";
}

// Reads a one-node VRML ImageTexture that names rgb.png. It reports true only if the image already
// has a positive width straight after reading, meaning the URL was fetched during the read.
bool VrmlImageTextureLoadsWhileRead()
{
    const std::string text = "#VRML V2.0 utf8\nDEF PROBE ImageTexture { url \"" + Fixture("rgb.png") + "\" }\n";
    SoInput input;
    input.setBuffer(text.data(), text.size());
    SoNode* node = nullptr;
    if (!SoDB::read(&input, node) || !node)
        return false;
    node->ref();
    bool loaded = false;
    if (node->isOfType(SoVRMLImageTexture::getClassTypeId())) {
        const SbImage* image = static_cast<SoVRMLImageTexture*>(node)->getImage();
        SbVec2s size(0, 0);
        int components = 0;
        loaded = image && image->getValue(size, components) && size[0] > 0;
    }
    node->unref();
    return loaded;
}

namespace {
// One list for the whole process; nothing synchronises access to it.
std::vector<std::string> CoinMessages;
void CollectCoinMessage(const SoError* error, void*)
{
    CoinMessages.push_back(error->getDebugString().getString());
}
}  // namespace

// The swap leaves the shared list empty after each call.
std::vector<std::string> TakeCoinMessages()
{
    std::vector<std::string> messages;
    messages.swap(CoinMessages);
    return messages;
}

// Sends read errors and debug errors to the same list, replacing any handlers set before.
void InstallCoinMessageCollector()
{
    SoReadError::setHandlerCallback(CollectCoinMessage, nullptr);
    SoDebugError::setHandlerCallback(CollectCoinMessage, nullptr);
}

}  // namespace scenetest
