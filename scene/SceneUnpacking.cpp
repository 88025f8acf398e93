// Scene unpacking: a packed chunk list becomes a live scene with its texture
// images restored by name.
#include "scene/SceneUnpacking.h"

#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/Tzlib.h"
#include "scene/SafeSceneRead.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLParent.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/nodekits/SoBaseKit.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoTexture2.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The scene of the last readable scene-text chunk, read safely; referenced,
// or null.
SoNode* ReadSceneText(const TVEChunkList& list)
{
    return ReadLastSceneText(list);
}

// The image chunk's pixels, inflated, when the chunk describes an image that
// its payload holds whole: Width and Height within 1..32767 (an SoSFImage
// size is 16-bit), Components within 1..4, and at least Width x Height x
// Components inflated bytes. Otherwise null: the chunk is not applied.
uint8_t* InflateImage(const TVEChunkImageRawRgba& image)
{
    if (image.Width < 1 || image.Width > 32767 || image.Height < 1 || image.Height > 32767 ||
        image.Components < 1 || image.Components > 4)
        return nullptr;
    const int64_t needed = int64_t(image.Width) * image.Height * image.Components;
    int size = image.Size;
    uint8_t* pixels = InflateBuffer(image.Data, size);
    if (int64_t(size) < needed) {
        delete[] pixels;
        return nullptr;
    }
    return pixels;
}

// One place where a texture node stands in the scene.
struct Occurrence {
    SoGroup* Parent;  // null when the place is not a plain group's child
    int Index;
};

struct TextureNode {
    SoTexture2* Node;
    std::vector<Occurrence> Places;
    // Every place is a plain group's child, so another node can take them.
    bool Replaceable = true;
};

// The texture nodes that bear one name, in the order the search met them.
struct NameGroup {
    std::vector<TextureNode> Nodes;
};

// True when `a` and `b` are interchangeable: the same type, equal field values
// (their images included, which packed scene text leaves empty) and ignore
// flags, and no field connected either
// way (sharing one of them would drop a connection).
bool SameTexture(SoTexture2* a, SoTexture2* b)
{
    if (a->getTypeId() != b->getTypeId())
        return false;
    SoFieldList fieldsA;
    SoFieldList fieldsB;
    const int count = a->getFields(fieldsA);
    if (b->getFields(fieldsB) != count)
        return false;
    SoFieldList connections;
    for (int i = 0; i < count; ++i) {
        SoField* x = fieldsA[i];
        SoField* y = fieldsB[i];
        if (x->isConnected() || y->isConnected())
            return false;
        if (x->getForwardConnections(connections) > 0 || y->getForwardConnections(connections) > 0)
            return false;
        if (x->isIgnored() != y->isIgnored())
            return false;
        if (!x->isSame(*y))
            return false;
    }
    return true;
}

// The place of a path's tail: its parent and index, when the parent is a
// plain Inventor group outside any node kit, so that replaceChild keeps the
// scene consistent.
Occurrence PlaceOf(SoPath* path)
{
    const int length = path->getLength();
    if (length < 2)
        return {nullptr, 0};
    for (int i = 0; i < length - 1; ++i)
        if (path->getNode(i)->isOfType(SoBaseKit::getClassTypeId()))
            return {nullptr, 0};
    SoNode* parent = path->getNodeFromTail(1);
    if (!parent->isOfType(SoGroup::getClassTypeId()) ||
        parent->isOfType(SoVRMLParent::getClassTypeId()))
        return {nullptr, 0};
    return {static_cast<SoGroup*>(parent), path->getIndexFromTail(0)};
}

// Every texture node of the scene that bears the name of an image chunk,
// grouped by name, each node once with all its places.
std::unordered_map<std::string, NameGroup> FindNamedTextures(
    SoNode* scene, const std::unordered_map<std::string, std::vector<TVEChunkImageRawRgba*>>& images,
    std::vector<std::string>& order)
{
    SoSearchAction search;
    search.setSearchingAll(TRUE);
    search.setInterest(SoSearchAction::ALL);
    search.setType(SoTexture2::getClassTypeId(), TRUE);
    search.apply(scene);
    SoPathList paths(search.getPaths());
    search.reset();

    std::unordered_map<std::string, NameGroup> groups;
    std::unordered_map<SoNode*, std::pair<NameGroup*, size_t>> seen;
    for (int i = 0; i < paths.getLength(); ++i) {
        SoPath* path = paths[i];
        if (!path)
            continue;
        SoNode* tail = path->getTail();
        if (!tail || !tail->isOfType(SoTexture2::getClassTypeId()))
            continue;
        const Occurrence place = PlaceOf(path);
        auto known = seen.find(tail);
        if (known != seen.end()) {
            // A place met again through an instanced group is one place.
            TextureNode& node = known->second.first->Nodes[known->second.second];
            bool met = false;
            for (const Occurrence& other : node.Places)
                met = met || (other.Parent == place.Parent && other.Index == place.Index && place.Parent);
            if (!met)
                node.Places.push_back(place);
            node.Replaceable = node.Replaceable && place.Parent;
            continue;
        }
        const std::string name(tail->getName().getString());
        if (images.find(name) == images.end())
            continue;
        auto inserted = groups.emplace(name, NameGroup());
        if (inserted.second)
            order.push_back(name);
        NameGroup& group = inserted.first->second;
        TextureNode node;
        node.Node = static_cast<SoTexture2*>(tail);
        node.Places.push_back(place);
        node.Replaceable = place.Parent != nullptr;
        group.Nodes.push_back(node);
        seen.emplace(tail, std::make_pair(&group, group.Nodes.size() - 1));
    }
    return groups;
}

// Makes equal texture nodes of one name one shared node: each node that can
// be replaced everywhere and equals an earlier kept node gives its places to
// that node. Returns the kept nodes, in search order.
std::vector<SoTexture2*> ShareEqualNodes(NameGroup& group)
{
    std::vector<SoTexture2*> kept;
    std::vector<std::pair<TextureNode*, SoTexture2*>> replacements;
    for (TextureNode& node : group.Nodes) {
        // A node held anywhere else than by the groups found (a field, the
        // caller) stays itself.
        if (node.Node->getRefCount() != int(node.Places.size()))
            node.Replaceable = false;
        SoTexture2* target = nullptr;
        if (node.Replaceable)
            for (SoTexture2* candidate : kept)
                if (SameTexture(candidate, node.Node)) {
                    target = candidate;
                    break;
                }
        if (target)
            replacements.emplace_back(&node, target);
        else
            kept.push_back(node.Node);
    }
    for (auto& replacement : replacements) {
        TextureNode& node = *replacement.first;
        node.Node->ref();  // alive until its last place is taken
        for (const Occurrence& place : node.Places)
            if (place.Parent && place.Index < place.Parent->getNumChildren() &&
                place.Parent->getChild(place.Index) == node.Node)
                place.Parent->replaceChild(place.Index, replacement.second);
        node.Node->unref();
    }
    return kept;
}

// Restores every image chunk's pixels into the texture nodes named after it.
void RestoreTextures(const TVEChunkList& list, SoNode* scene)
{
    // Image chunks by name, in list order: the later chunk of a name wins.
    std::unordered_map<std::string, std::vector<TVEChunkImageRawRgba*>> images;
    for (int i = 0; i < list.GetCount(); ++i) {
        TVEChunk* chunk = list.GetChunk(i);
        if (!chunk || chunk->Type != VECHUNK_IMAGE_RAW_RGBA)
            continue;
        auto* image = static_cast<TVEChunkImageRawRgba*>(chunk);
        images[std::string(image->Name, strnlen(image->Name, sizeof image->Name))].push_back(image);
    }
    if (images.empty())
        return;

    std::vector<std::string> order;
    auto groups = FindNamedTextures(scene, images, order);
    for (const std::string& name : order) {
        NameGroup& group = groups[name];
        const std::vector<SoTexture2*> kept = ShareEqualNodes(group);

        // The last chunk of the name that holds a whole image, each chunk
        // inflated at most once.
        const std::vector<TVEChunkImageRawRgba*>& chunks = images[name];
        TVEChunkImageRawRgba* image = nullptr;
        uint8_t* pixels = nullptr;
        for (auto it = chunks.rbegin(); it != chunks.rend() && !pixels; ++it) {
            pixels = InflateImage(**it);
            image = *it;
        }
        if (!pixels)
            continue;
        if (kept.empty()) {
            delete[] pixels;
            continue;
        }

        // The first kept node takes the inflated array itself; nodes whose
        // other fields differ get a copy.
        const SbVec2s size(static_cast<short>(image->Width), static_cast<short>(image->Height));
        for (size_t i = 0; i < kept.size(); ++i) {
            if (i == 0)
                kept[i]->image.setValue(size, image->Components, pixels, SoSFImage::NO_COPY_AND_DELETE);
            else
                kept[i]->image.setValue(size, image->Components, pixels, SoSFImage::COPY);
        }
    }
}

}  // namespace

SoNode* UnpackScene(TVEChunkList* list)
{
    // A VRML ImageTexture read from now on does not load its file.
    SoVRMLImageTexture::setDelayFetchURL(TRUE);
    if (!list)
        return nullptr;

    SoNode* scene = ReadSceneText(*list);
    if (!scene)
        return nullptr;
    RestoreTextures(*list, scene);
    scene->unrefNoDelete();
    return scene;
}
