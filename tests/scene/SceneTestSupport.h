// Helpers of the scene tests: fixture paths, the texture images of a scene in
// search order, and hand-made packed lists.
#pragma once

#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"

#include <Inventor/nodes/SoNode.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class SoTexture2;

namespace scenetest {

// The absolute path of a file in tests/scene/fixtures.
std::string Fixture(const std::string& name);

// A texture image as the node's `image` field holds it.
struct Image {
    int Width = 0;
    int Height = 0;
    int Components = 0;
    std::string Pixels;
    bool operator==(const Image& other) const
    {
        return Width == other.Width && Height == other.Height && Components == other.Components &&
               Pixels == other.Pixels;
    }
};
std::ostream& operator<<(std::ostream& out, const Image& image);
Image ImageOf(SoTexture2* texture);
// Width x Height x Components bytes of a pattern of its own for each seed.
Image PatternImage(int width, int height, int components, int seed);

// Every texture node of the scene, hidden switch children included, one per
// path in Coin's depth-first order (a shared node appears once per path).
std::vector<SoTexture2*> TextureNodes(SoNode* root);
std::vector<Image> TextureImages(SoNode* root);

// Reads an Inventor file as the packer does (its directory first in the
// search list); the result is referenced, or null.
SoNode* ReadSceneFile(const std::string& path);
// Reads Inventor text; the result is referenced, or null.
SoNode* ReadSceneText(const std::string& text);

// The inflated payload of a chunk.
std::string Inflated(const TVEChunk& chunk);

// Hand-made chunks: an image chunk holding `pixels` compressed (or any
// payload bytes), and a scene-text chunk holding `text` compressed.
TVEChunkImageRawRgba* ImageChunk(const std::string& name, const Image& image);
TVEChunkImageRawRgba* RawImageChunk(const std::string& name, int width, int height, int components,
                                    const std::string& payload, bool compress = true);
TVEChunkVrmlShape* SceneTextChunk(const std::string& text);
std::unique_ptr<TVEChunkList> ListOf(std::vector<TVEChunk*> chunks);

// "#Inventor V2.1 ascii" followed by `body`.
std::string InventorText(const std::string& body);

// True when a VRML ImageTexture read now loads its image file at once, that
// is when delayed fetching of VRML image textures is off.
bool VrmlImageTextureLoadsWhileRead();

// Coin's read errors and warnings since the last call, collected instead of
// printed (installed by the test program's main).
std::vector<std::string> TakeCoinMessages();
void InstallCoinMessageCollector();

// Holds a reference on a node for the scope.
struct NodeRef {
    explicit NodeRef(SoNode* node) : Node(node) { if (Node) Node->ref(); }
    ~NodeRef() { if (Node) Node->unref(); }
    NodeRef(const NodeRef&) = delete;
    NodeRef& operator=(const NodeRef&) = delete;
    SoNode* Node;
};

}  // namespace scenetest
