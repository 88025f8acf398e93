// Scene unpacking: a packed chunk list becomes a live scene with its texture
// images restored by name.
#include "scene/SceneUnpacking.h"

#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/Tzlib.h"
#include "scene/SafeSceneRead.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLParent.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFColor.h>
#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFImage.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodekits/SoBaseKit.h>
#include <Inventor/nodes/SoFile.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoTexture2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The scene of the last readable scene-text chunk, read safely; referenced,
// or null.
SoNode* ReadSceneText(const TVEChunkList& list)
{
    return ReadLastSceneText(list);
}

// The pixels of an image chunk are Width x Height x Components bytes, set
// aside only when Width and Height are within 1..32767 (an SoSFImage size is
// 16-bit), Components within 1..4, and the payload could inflate that far.
// Returns that length, or 0: the chunk cannot be applied.
int64_t ImageReservation(const TVEChunkImageRawRgba& image)
{
    if (image.Width < 1 || image.Width > 32767 || image.Height < 1 || image.Height > 32767 ||
        image.Components < 1 || image.Components > 4 || !image.Data || image.Size <= 0)
        return 0;
    const int64_t needed = int64_t(image.Width) * image.Height * image.Components;
    return needed / DeflateMostBytesPerByte > image.Size ? 0 : needed;
}

// The image chunk's pixels, inflated, when its payload is a whole zlib stream
// of exactly the length above. Otherwise null: the chunk is not applied, and
// no more than that length was ever set aside for it.
uint8_t* InflateImage(const TVEChunkImageRawRgba& image)
{
    const int64_t needed = ImageReservation(image);
    return needed > 0 ? InflateExact(image.Data, image.Size, needed) : nullptr;
}

// The image chunks of one name, in list order, and the pixels its texture
// nodes take: those of the last chunk that can be applied.
struct NamedImage {
    std::vector<const TVEChunkImageRawRgba*> Chunks;
    const TVEChunkImageRawRgba* Applied = nullptr;  // null: no chunk can be applied
    std::unique_ptr<uint8_t[]> Pixels;              // Width x Height x Components bytes of Applied
};

using NamedImages = std::unordered_map<std::string, NamedImage>;

// The image chunks of the list, by name.
NamedImages CollectImages(const TVEChunkList& list)
{
    NamedImages images;
    for (int i = 0; i < list.GetCount(); ++i) {
        TVEChunk* chunk = list.GetChunk(i);
        if (!chunk || chunk->Type != VECHUNK_IMAGE_RAW_RGBA)
            continue;
        auto* image = static_cast<TVEChunkImageRawRgba*>(chunk);
        images[std::string(image->Name, strnlen(image->Name, sizeof image->Name))].Chunks.push_back(image);
    }
    return images;
}

// Inflates the last chunk of the name that can be applied, trying the
// earlier ones in turn when a later one cannot: each chunk at most once.
void InflateNamedImage(NamedImage& image)
{
    for (auto it = image.Chunks.rbegin(); it != image.Chunks.rend(); ++it) {
        uint8_t* pixels = InflateImage(**it);
        if (pixels) {
            image.Applied = *it;
            image.Pixels.reset(pixels);
            return;
        }
    }
}

// Pixels inflated before the scene says which names its texture nodes bear:
// three times the 77 MB of the specified scale. The images of a list that
// claims more wait for the scene, and a name that no node bears is then
// never inflated.
constexpr int64_t InflatedAheadOfSceneBytes = int64_t(256) << 20;

// Inflates the images of a list on a small pool of threads while the caller
// goes on reading the scene text: each name is one piece of work, the
// largest first. Only the chunks and InflateExact are used here, never Coin.
// Until the scene is known, a name is taken only while its pixels fit the
// budget above; Finish() gives the names the scene bears, has the calling
// thread take its share of what is left, waits for the pool, then inflates
// the borne names that were put off. The destructor stops the pool taking
// more and waits for it.
class ImageInflation {
public:
    explicit ImageInflation(NamedImages& images)
    {
        for (auto& named : images) {
            Work item{&named.first, &named.second, 0, false};
            for (const TVEChunkImageRawRgba* chunk : named.second.Chunks)
                item.Reservation = std::max(item.Reservation, ImageReservation(*chunk));
            if (item.Reservation > 0)
                work_.push_back(item);
        }
        std::sort(work_.begin(), work_.end(),
                  [](const Work& a, const Work& b) { return a.Reservation > b.Reservation; });
        putOff_.reserve(work_.size());  // no allocation on the pool's threads
        // The calling thread takes its share once the scene text is read.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const size_t threads = std::min<size_t>(std::max(1u, cores - 1), work_.size());
        try {
            for (size_t i = 0; i < threads; ++i)
                threads_.emplace_back([this] { TakeWork(); });
        } catch (...) {
            // Fewer threads: the calling thread does the rest in Finish().
        }
    }

    ~ImageInflation()
    {
        stopped_ = true;
        Join();
    }

    ImageInflation(const ImageInflation&) = delete;
    ImageInflation& operator=(const ImageInflation&) = delete;

    // `borne` tells whether a texture node of the scene bears a name.
    template <typename Borne>
    void Finish(Borne borne)
    {
        for (Work& item : work_)
            item.Borne = borne(*item.Name);
        sceneKnown_.store(true, std::memory_order_release);
        TakeWork();
        Join();
        for (size_t i : putOff_)
            if (work_[i].Borne)
                Inflate(work_[i]);
    }

private:
    struct Work {
        const std::string* Name;
        NamedImage* Image;
        int64_t Reservation;  // the most one chunk of the name sets aside
        bool Borne;           // set before sceneKnown_
    };

    static void Inflate(Work& item)
    {
        try {
            InflateNamedImage(*item.Image);
        } catch (...) {
            // Out of memory: the name's images are not applied.
            item.Image->Applied = nullptr;
            item.Image->Pixels.reset();
        }
    }

    void TakeWork()
    {
        for (;;) {
            if (stopped_)
                return;
            const size_t i = next_++;
            if (i >= work_.size())
                return;
            Work& item = work_[i];
            if (sceneKnown_.load(std::memory_order_acquire)) {
                if (item.Borne)
                    Inflate(item);
                continue;
            }
            if (aheadBudget_.fetch_sub(item.Reservation) < item.Reservation) {
                aheadBudget_ += item.Reservation;
                std::lock_guard<std::mutex> lock(putOffLock_);
                putOff_.push_back(i);
                continue;
            }
            Inflate(item);
        }
    }

    void Join()
    {
        for (std::thread& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

    std::vector<Work> work_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> sceneKnown_{false};
    std::atomic<int64_t> aheadBudget_{InflatedAheadOfSceneBytes};
    std::mutex putOffLock_;
    std::vector<size_t> putOff_;  // taken before the scene was known, over the budget
    std::vector<std::thread> threads_;
};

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

// Whether the search for texture nodes goes below `node`, as Coin's search
// action with searching all on does: below every node with children, except
// node kits and File nodes while Coin searches neither.
bool SearchedBelow(SoNode* node)
{
    if (node->isOfType(SoBaseKit::getClassTypeId()))
        return SoBaseKit::isSearchingChildren();
    if (node->isOfType(SoFile::getClassTypeId()))
        return SoFile::getSearchOK() && node->getChildren();
    return node->getChildren() != nullptr;
}

// Every texture node of the scene that bears the name of an image chunk,
// grouped by name, each node once with all its places, in the order a
// depth-first search with searching all meets them (children of switches
// that show none included). The children of each node are walked once,
// however many paths lead to it, so a scene that instances groups within
// groups costs its size, not its number of paths. A place can be taken by
// another node when its parent is a plain Inventor group and no node kit
// stands above it, so that replaceChild keeps the scene consistent.
std::unordered_map<std::string, NameGroup> FindNamedTextures(SoNode* scene, const NamedImages& images,
                                                             std::vector<std::string>& order)
{
    std::unordered_map<std::string, NameGroup> groups;
    std::unordered_map<SoNode*, std::pair<NameGroup*, size_t>> seen;
    auto meet = [&](SoNode* node, const Occurrence& place) {
        auto known = seen.find(node);
        if (known != seen.end()) {
            TextureNode& texture = known->second.first->Nodes[known->second.second];
            texture.Places.push_back(place);
            texture.Replaceable = texture.Replaceable && place.Parent;
            return;
        }
        const std::string name(node->getName().getString());
        if (images.find(name) == images.end())
            return;
        auto inserted = groups.emplace(name, NameGroup());
        if (inserted.second)
            order.push_back(name);
        NameGroup& group = inserted.first->second;
        TextureNode texture;
        texture.Node = static_cast<SoTexture2*>(node);
        texture.Places.push_back(place);
        texture.Replaceable = place.Parent != nullptr;
        group.Nodes.push_back(texture);
        seen.emplace(node, std::make_pair(&group, group.Nodes.size() - 1));
    };

    // The nodes whose children are being walked, outermost first.
    struct Walk {
        SoNode* Node;
        SoChildList* Children;
        int Next;
        bool UnderKit;  // a node kit stands at or above this node
    };
    std::vector<Walk> walks;
    std::unordered_set<SoNode*> walked;
    auto enter = [&](SoNode* node, const Occurrence& place, bool underKit) {
        if (node->isOfType(SoTexture2::getClassTypeId()))
            meet(node, place);
        else if (SearchedBelow(node) && walked.insert(node).second)
            walks.push_back({node, node->getChildren(), 0,
                             underKit || node->isOfType(SoBaseKit::getClassTypeId())});
    };
    enter(scene, {nullptr, 0}, false);
    while (!walks.empty()) {
        Walk& walk = walks.back();
        if (!walk.Children || walk.Next >= walk.Children->getLength()) {
            walks.pop_back();
            continue;
        }
        const int index = walk.Next++;
        SoNode* child = (*walk.Children)[index];
        if (!child)
            continue;
        SoNode* parent = walk.Node;
        const bool plain = !walk.UnderKit && parent->isOfType(SoGroup::getClassTypeId()) &&
                           !parent->isOfType(SoVRMLParent::getClassTypeId());
        const Occurrence place{plain ? static_cast<SoGroup*>(parent) : nullptr, index};
        enter(child, place, walk.UnderKit);  // may grow `walks`: `walk` is not used after this
    }
    return groups;
}

// True when no field of the node is connected either way: such a node can
// share and be shared (SameTexture holds for no other).
bool Unconnected(SoTexture2* node)
{
    SoFieldList fields;
    SoFieldList connections;
    const int count = node->getFields(fields);
    for (int i = 0; i < count; ++i)
        if (fields[i]->isConnected() || fields[i]->getForwardConnections(connections) > 0)
            return false;
    return true;
}

// A hash of what SameTexture compares, so that equal nodes hash alike: the
// node's type, and each field's type, ignore flag and value. The values of
// the field types a Texture2 has are hashed (floats with -0 taken as 0, since
// they compare equal); a field of another type adds only its type.
size_t TextureHash(SoTexture2* node)
{
    size_t hash = 14695981039346656037ull;
    auto mix = [&hash](const void* bytes, size_t length) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < length; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
    };
    auto mixValue = [&mix](auto value) { mix(&value, sizeof value); };
    auto mixFloat = [&mixValue](float value) { mixValue(value + 0.0f); };

    mixValue(node->getTypeId().getKey());
    SoFieldList fields;
    const int count = node->getFields(fields);
    for (int i = 0; i < count; ++i) {
        SoField* field = fields[i];
        mixValue(field->getTypeId().getKey());
        mixValue(field->isIgnored() ? 1 : 0);
        if (field->isOfType(SoSFImage::getClassTypeId())) {
            SbVec2s size;
            int components = 0;
            const unsigned char* pixels = static_cast<SoSFImage*>(field)->getValue(size, components);
            mixValue(size[0]);
            mixValue(size[1]);
            mixValue(components);
            if (pixels && size[0] > 0 && size[1] > 0 && components > 0)
                mix(pixels, size_t(size[0]) * size_t(size[1]) * size_t(components));
        } else if (field->isOfType(SoSFString::getClassTypeId())) {
            const SbString& text = static_cast<SoSFString*>(field)->getValue();
            mix(text.getString(), size_t(text.getLength()));
        } else if (field->isOfType(SoSFEnum::getClassTypeId())) {
            mixValue(static_cast<SoSFEnum*>(field)->getValue());
        } else if (field->isOfType(SoSFBool::getClassTypeId())) {
            mixValue(static_cast<SoSFBool*>(field)->getValue() ? 1 : 0);
        } else if (field->isOfType(SoSFColor::getClassTypeId())) {
            const SbColor& color = static_cast<SoSFColor*>(field)->getValue();
            mixFloat(color[0]);
            mixFloat(color[1]);
            mixFloat(color[2]);
        } else if (field->isOfType(SoSFFloat::getClassTypeId())) {
            mixFloat(static_cast<SoSFFloat*>(field)->getValue());
        }
    }
    return hash;
}

// Makes equal texture nodes of one name one shared node: each node that can
// be replaced everywhere and equals an earlier kept node gives its places to
// the first such node. Nodes are compared only with kept nodes of the same
// hash. Returns the kept nodes, in search order.
std::vector<SoTexture2*> ShareEqualNodes(NameGroup& group)
{
    std::vector<SoTexture2*> kept;
    // Kept nodes that can be shared, by hash, each bucket in search order.
    std::unordered_map<size_t, std::vector<SoTexture2*>> candidates;
    std::vector<std::pair<TextureNode*, SoTexture2*>> replacements;
    for (TextureNode& node : group.Nodes) {
        // A node held anywhere else than by the groups found (a field, the
        // caller) stays itself.
        if (node.Node->getRefCount() != int(node.Places.size()))
            node.Replaceable = false;
        if (!Unconnected(node.Node)) {
            kept.push_back(node.Node);
            continue;
        }
        std::vector<SoTexture2*>& bucket = candidates[TextureHash(node.Node)];
        SoTexture2* target = nullptr;
        if (node.Replaceable)
            for (SoTexture2* candidate : bucket)
                if (SameTexture(candidate, node.Node)) {
                    target = candidate;
                    break;
                }
        if (target) {
            replacements.emplace_back(&node, target);
        } else {
            kept.push_back(node.Node);
            bucket.push_back(node.Node);
        }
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

// Puts each name's inflated pixels into the texture nodes that bear the name,
// in the order the search met the names.
void RestoreTextures(const std::vector<std::string>& order, std::unordered_map<std::string, NameGroup>& groups,
                     NamedImages& images)
{
    for (const std::string& name : order) {
        NameGroup& group = groups[name];
        const std::vector<SoTexture2*> kept = ShareEqualNodes(group);

        NamedImage& image = images[name];
        if (!image.Pixels || kept.empty())
            continue;

        // The first kept node takes the inflated array itself; nodes whose
        // other fields differ get a copy.
        const TVEChunkImageRawRgba& chunk = *image.Applied;
        const SbVec2s size(static_cast<short>(chunk.Width), static_cast<short>(chunk.Height));
        const unsigned char* pixels = image.Pixels.get();
        kept[0]->image.setValue(size, chunk.Components, image.Pixels.release(), SoSFImage::NO_COPY_AND_DELETE);
        for (size_t i = 1; i < kept.size(); ++i)
            kept[i]->image.setValue(size, chunk.Components, pixels, SoSFImage::COPY);
    }
}

}  // namespace

SoNode* UnpackScene(TVEChunkList* list)
{
    // A VRML ImageTexture read from now on does not load its file.
    SoVRMLImageTexture::setDelayFetchURL(TRUE);
    if (!list)
        return nullptr;

    // The image payloads inflate on the other cores while the scene text is
    // read here; the images are then restored by name.
    NamedImages images = CollectImages(*list);
    ImageInflation inflation(images);
    SoNode* scene = ReadSceneText(*list);
    if (!scene)
        return nullptr;
    if (!images.empty()) {
        std::vector<std::string> order;
        auto groups = FindNamedTextures(scene, images, order);
        inflation.Finish([&groups](const std::string& name) { return groups.count(name) > 0; });
        RestoreTextures(order, groups, images);
    }
    scene->unrefNoDelete();
    return scene;
}
