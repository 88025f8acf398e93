// Safe reading of container scene text: no file access, bounded depth,
// bounded image fields, bounded traversal.
#include "scene/SafeSceneRead.h"

#include "scene/MipmappedTexture.h"

#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/Tzlib.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoType.h>
#include <Inventor/VRMLnodes/SoVRMLAudioClip.h>
#include <Inventor/VRMLnodes/SoVRMLBackground.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/VRMLnodes/SoVRMLMovieTexture.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldContainer.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoMFString.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoBumpMap.h>
#include <Inventor/nodes/SoFile.h>
#include <Inventor/nodes/SoFragmentShader.h>
#include <Inventor/nodes/SoGeometryShader.h>
#include <Inventor/nodes/SoImage.h>
#include <Inventor/nodes/SoTexture2.h>
#include <Inventor/nodes/SoTexture3.h>
#include <Inventor/nodes/SoTextureCubeMap.h>
#include <Inventor/nodes/SoVertexShader.h>
#include <Inventor/nodes/SoWWWInline.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// ---------------------------------------------------------------------------
// Stand-ins for the node types that load named content.

// A string field (file name, URL, shader source) as Coin declares them.
bool IsStringField(const SoField* field)
{
    const SoType type = field->getTypeId();
    return type.isDerivedFrom(SoSFString::getClassTypeId()) ||
           type.isDerivedFrom(SoMFString::getClassTypeId());
}

// A node of type `Node` that reads its fields as any node does and never
// loads what they name: its own reading step (which loads) is skipped, and
// its string fields notify nobody, so the sensors that load on a change of
// file name or URL never fire, during the read or after it. The stand-in
// declares no type of its own: it is a `Node` to Coin and to the program.
template <class Node>
class TInert : public Node {
public:
    TInert()
    {
        SoFieldList fields;
        const int count = this->getFields(fields);
        for (int i = 0; i < count; ++i)
            if (IsStringField(fields[i]))
                fields[i]->enableNotify(FALSE);
    }
    static void* Create() { return new TInert; }

protected:
    SbBool readInstance(SoInput* in, unsigned short flags) override
    {
        return SoNode::readInstance(in, flags);
    }
};

// VRML textures fetch their URL when first drawn or traversed: the stand-in
// applies no texture at all.
template <class Node>
class TInertVrmlTexture : public TInert<Node> {
public:
    static void* Create() { return new TInertVrmlTexture; }
    void doAction(SoAction*) override {}
    void GLRender(SoGLRenderAction*) override {}
    void callback(SoCallbackAction*) override {}
    void rayPick(SoRayPickAction*) override {}
};

// A shader object whose source is a file name reads that file when first
// drawn: the stand-in draws only shaders whose source is in the text.
template <class Node>
class TInertShader : public TInert<Node> {
public:
    static void* Create() { return new TInertShader; }
    void GLRender(SoGLRenderAction* action) override
    {
        if (this->sourceType.getValue() != SoShaderObject::FILENAME)
            TInert<Node>::GLRender(action);
    }
};

struct TStandIn {
    SoType Type;
    SoType::instantiationMethod Create;
};

// Coin's node types that load named content, each with its stand-in.
std::vector<TStandIn> StandIns()
{
    return {
        {SoTexture2::getClassTypeId(), TInert<TMipmappedTexture2>::Create},
        {SoTexture3::getClassTypeId(), TInert<SoTexture3>::Create},
        {SoTextureCubeMap::getClassTypeId(), TInert<SoTextureCubeMap>::Create},
        {SoImage::getClassTypeId(), TInert<SoImage>::Create},
        {SoBumpMap::getClassTypeId(), TInert<SoBumpMap>::Create},
        {SoFile::getClassTypeId(), TInert<SoFile>::Create},
        {SoWWWInline::getClassTypeId(), TInert<SoWWWInline>::Create},
        {SoVRMLInline::getClassTypeId(), TInert<SoVRMLInline>::Create},
        {SoVRMLAudioClip::getClassTypeId(), TInert<SoVRMLAudioClip>::Create},
        {SoVRMLBackground::getClassTypeId(), TInert<SoVRMLBackground>::Create},
        {SoVRMLImageTexture::getClassTypeId(), TInertVrmlTexture<SoVRMLImageTexture>::Create},
        {SoVRMLMovieTexture::getClassTypeId(), TInertVrmlTexture<SoVRMLMovieTexture>::Create},
        {SoVertexShader::getClassTypeId(), TInertShader<SoVertexShader>::Create},
        {SoFragmentShader::getClassTypeId(), TInertShader<SoFragmentShader>::Create},
        {SoGeometryShader::getClassTypeId(), TInertShader<SoGeometryShader>::Create},
    };
}

// The base types whose every creatable descendant loads named content.
std::vector<SoType> LoadingTypes()
{
    std::vector<SoType> types;
    for (const TStandIn& standIn : StandIns())
        types.push_back(standIn.Type);
    types.push_back(SoShaderObject::getClassTypeId());
    return types;
}

bool LoadsNamedContent(SoType type)
{
    for (SoType loading : LoadingTypes())
        if (type.isDerivedFrom(loading))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Node creation while a text is read: every creatable node and engine type
// goes through a counting slot, which creates the stand-in where the type loads named
// content and weighs every node created. A type derived from a loader
// without a stand-in, or nodes that weigh more than the read's budget, make
// the read fail: Coin cannot take a refused creation everywhere it creates
// nodes (node-kit parts, copies), so the node is created and the input
// refuses every read from then on, and the read gives null.

// The heap bytes in use, as the C library counts them (0 where it does not,
// as under AddressSanitizer).
int64_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// A node's weight: the heap its creation took (node-kit parts included),
// measured on the first two creations of its type while reading in this
// process, within these bounds.
constexpr int64_t LightestNode = 256;
constexpr int64_t HeaviestNode = 64 << 10;

struct TCreation {
    SoType::instantiationMethod Create = nullptr;  // original or stand-in
    bool Allowed = true;                           // false: the read fails
    int TypeKey = 0;
};

constexpr int CreationSlots = 1024;
TCreation Creations[CreationSlots];
struct TWeight {
    int64_t Bytes = 0;
    int Samples = 0;  // creations measured
};
std::unordered_map<int, TWeight> Weights;  // by type key
// The read in progress.
int64_t Budget = 0;
int64_t Spent = 0;
int Depth = 0;         // creations under way, one inside another
bool Refused = false;  // the read must fail

void* CreateCounted(int slot)
{
    const TCreation& creation = Creations[slot];
    if (!creation.Allowed)
        Refused = true;
    ++Depth;
    TWeight& known = Weights[creation.TypeKey];
    void* node;
    if (known.Samples >= 2) {
        node = creation.Create();
    } else {
        // The first creation of a type may also set up what every instance
        // shares: the lighter of the first two is the type's weight.
        const int64_t before = HeapInUse();
        node = creation.Create();
        const int64_t measured = std::min(std::max(HeapInUse() - before, LightestNode), HeaviestNode);
        known.Bytes = known.Samples == 0 ? measured : std::min(known.Bytes, measured);
        ++known.Samples;
    }
    --Depth;
    // A node created inside another's creation is part of that one's weight.
    if (Depth == 0) {
        Spent += known.Bytes;
        if (Spent > Budget)
            Refused = true;
    }
    return node;
}

template <int Slot>
void* CreateInSlot()
{
    return CreateCounted(Slot);
}

template <int... Slot>
std::vector<SoType::instantiationMethod> SlotMethods(std::integer_sequence<int, Slot...>)
{
    return {&CreateInSlot<Slot>...};
}

// Installs counted creation in Coin's type system for its lifetime, with a
// budget of `budget` bytes of nodes.
class TCreationScope {
public:
    explicit TCreationScope(int64_t budget)
    {
        Budget = budget;
        Spent = 0;
        Depth = 0;
        Refused = false;
        static const std::vector<SoType::instantiationMethod> slots =
            SlotMethods(std::make_integer_sequence<int, CreationSlots>());
        const std::vector<TStandIn> standIns = StandIns();
        const std::vector<SoType> loading = LoadingTypes();
        SoTypeList types;
        SoType::getAllDerivedFrom(SoFieldContainer::getClassTypeId(), types);  // nodes and engines
        for (int i = 0; i < types.getLength(); ++i) {
            const SoType type = types[i];
            if (!type.canCreateInstance())
                continue;
            SoType::instantiationMethod original = type.getInstantiationMethod();
            SoType::instantiationMethod create = original;
            bool allowed = true;
            for (SoType base : loading)
                if (type.isDerivedFrom(base))
                    allowed = false;
            for (const TStandIn& standIn : standIns)
                if (standIn.Type == type) {
                    create = standIn.Create;
                    allowed = true;
                }
            // More node types than slots (far more than Coin has): the
            // read fails rather than create a node uncounted.
            if (Saved.size() >= slots.size()) {
                Refused = true;
                break;
            }
            Creations[Saved.size()] = {create, allowed, type.getKey()};
            SoType::overrideType(type, slots[Saved.size()]);
            Saved.emplace_back(type, original);
        }
    }
    ~TCreationScope()
    {
        for (auto it = Saved.rbegin(); it != Saved.rend(); ++it)
            SoType::overrideType(it->first, it->second);
    }
    TCreationScope(const TCreationScope&) = delete;
    TCreationScope& operator=(const TCreationScope&) = delete;

private:
    std::vector<std::pair<SoType, SoType::instantiationMethod>> Saved;
};

// ---------------------------------------------------------------------------
// The input: a memory buffer that opens no file, refuses image fields larger
// than the text could fill and field declarations, and refuses every read
// once the read must fail.

// An image field is read as two (three for a 3D image) shorts, width and
// height (and depth), followed at once by an int, the components; nothing
// else Coin reads as shorts is followed at once by an int. Coin reserves
// width x height x components bytes before it reads a pixel, and every pixel
// takes at least two characters of the text, so a larger image can never be
// read whole: its components read fails instead, before the room is
// reserved.
class TSafeInput : public SoInput {
public:
    explicit TSafeInput(size_t length) : Length(length) {}

    SbBool openFile(const char*, SbBool) override { return FALSE; }
    SbBool pushFile(const char*) override { return FALSE; }

    SbBool get(char& c) override { return !Refused && SoInput::get(c); }
    SbBool read(short& s) override
    {
        if (Refused)
            return FALSE;
        const SbBool ok = SoInput::read(s);
        if (ok) {
            Pixels = Shorts == 0 ? s : Saturated(Pixels * s);
            ++Shorts;
        } else {
            Shorts = 0;
        }
        return ok;
    }
    SbBool read(int& i) override
    {
        const bool components = Shorts >= 2;
        const int64_t pixels = Pixels;
        Shorts = 0;
        if (Refused)
            return FALSE;
        if (components && pixels > 0 && pixels > int64_t(Length / 2))
            return FALSE;
        const SbBool ok = SoInput::read(i);
        if (ok && components && (i < 0 || i > 4))
            return FALSE;
        return ok;
    }
    SbBool readHex(uint32_t& l) override { return !Refused && Reset(SoInput::readHex(l)); }
    SbBool read(char& c) override { return !Refused && Punctuation(c, Reset(SoInput::read(c))); }
    SbBool read(char& c, SbBool skip) override
    {
        return !Refused && Punctuation(c, Reset(SoInput::read(c, skip)));
    }

    // Coin looks ahead by reading a character and putting it back.
    void putBack(const char c) override
    {
        if (c == '{' && Braces > 0) {
            --Braces;
        } else if (c == '}') {
            ++Braces;
            Defining.insert(Defining.end(), Closed.rbegin(), Closed.rend());
            Closed.clear();
        }
        SoInput::putBack(c);
    }

    // A node defined with DEF is being read until the brace that closes its
    // body; a USE of it (or a route to it) inside that body would make the
    // scene contain itself, and Coin's own clean-up after a later error then
    // frees it while it is held. Such a reference is refused.
    void addReference(const SbName& name, SoBase* base, SbBool addToGlobalDict) override
    {
        Defining.emplace_back(base, Braces);
        SoInput::addReference(name, base, addToGlobalDict);
    }
    SoBase* findReference(const SbName& name) const override
    {
        SoBase* base = SoInput::findReference(name);
        for (const auto& defining : Defining)
            if (base && defining.first == base) {
                Refused = true;
                return nullptr;
            }
        return base;
    }
    SbBool read(SbString& s) override { return !Refused && Reset(SoInput::read(s)); }
    SbBool read(SbName& n, SbBool validIdent) override
    {
        if (Refused || !Reset(SoInput::read(n, validIdent)))
            return FALSE;
        if (n == "ROUTE")
            Charge(ConnectionWeight);
        // A field declaration, "fields [ ... ]": Coin applies one to a node
        // type it knows as if the type had those fields, and reads and writes
        // them at offsets outside the node. Refused for every node.
        if (n == "fields") {
            char next = 0;
            if (SoInput::read(next)) {
                SoInput::putBack(next);
                if (next == '[') {
                    Refused = true;
                    return FALSE;
                }
            }
        }
        return TRUE;
    }
    SbBool read(unsigned int& i) override { return !Refused && Reset(SoInput::read(i)); }
    SbBool read(unsigned short& s) override { return !Refused && Reset(SoInput::read(s)); }
    SbBool read(float& f) override { return !Refused && Reset(SoInput::read(f)); }
    SbBool read(double& d) override { return !Refused && Reset(SoInput::read(d)); }
    SbBool readByte(int8_t& b) override { return !Refused && Reset(SoInput::readByte(b)); }
    SbBool readByte(uint8_t& b) override { return !Refused && Reset(SoInput::readByte(b)); }

private:
    // A field connection ("= engine.output") or a route costs about this
    // much heap beyond the nodes it joins; it counts against the budget.
    static constexpr int64_t ConnectionWeight = 4 << 10;
    static void Charge(int64_t bytes)
    {
        Spent += bytes;
        if (Spent > Budget)
            Refused = true;
    }
    // Braces open and close node bodies; "=" connects a field.
    SbBool Punctuation(char c, SbBool ok)
    {
        if (!ok)
            return FALSE;
        if (c == '{') {
            ++Braces;
        } else if (c == '}' && Braces > 0) {
            --Braces;
            // The nodes whose bodies this brace closes are read.
            Closed.clear();
            while (!Defining.empty() && Defining.back().second > Braces) {
                Closed.push_back(Defining.back());
                Defining.pop_back();
            }
        } else if (c == '=') {
            Charge(ConnectionWeight);
        }
        return !Refused;
    }
    SbBool Reset(SbBool ok)
    {
        Shorts = 0;
        return ok;
    }
    static int64_t Saturated(int64_t value)
    {
        return std::max<int64_t>(-(int64_t(1) << 40), std::min<int64_t>(value, int64_t(1) << 40));
    }

    size_t Length;
    int Braces = 0;  // node bodies open
    // Nodes defined and not read to the end, with the braces open when they
    // were defined (Coin defines a node once its body's brace is read).
    std::vector<std::pair<SoBase*, int>> Defining;
    std::vector<std::pair<SoBase*, int>> Closed;  // by the last closing brace
    int Shorts = 0;      // shorts read one after the other, just now
    int64_t Pixels = 0;  // their product
};

// ---------------------------------------------------------------------------
// Checks on the text before Coin sees it.

// True when the text begins with a header line that Coin reads as text:
// "#Inventor V<version> ascii", "#VRML V1.0 ascii" or "#VRML V2.0 utf8".
bool HasTextHeader(const char* text, size_t length)
{
    const char* end = static_cast<const char*>(std::memchr(text, '\n', std::min<size_t>(length, 256)));
    const std::string line(text, end ? size_t(end - text) : std::min<size_t>(length, 256));
    auto startsWith = [&line](const char* prefix) { return line.compare(0, std::strlen(prefix), prefix) == 0; };
    if (startsWith("#Inventor V"))
        return line.find(" ascii") != std::string::npos && line.find("binary") == std::string::npos;
    return startsWith("#VRML V1.0 ascii") || startsWith("#VRML V2.0 utf8");
}

// The deepest nesting of braces outside strings and comments, stopping as
// soon as it passes `limit`.
int NestingDepth(const char* text, size_t length, int limit)
{
    int depth = 0;
    int deepest = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '#') {
            while (i < length && text[i] != '\n' && text[i] != '\r')
                ++i;
        } else if (c == '"') {
            for (++i; i < length && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        } else if (c == '}' && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// ---------------------------------------------------------------------------
// Walking a scene read: children, node-kit parts and node fields.

// The nodes a traversal reaches from `node` directly: its children (groups,
// node kits, VRML parents) and the nodes held in its node fields.
std::vector<SoNode*> Below(SoNode* node)
{
    std::vector<SoNode*> below;
    if (SoChildList* children = node->getChildren())
        for (int i = 0; i < children->getLength(); ++i)
            if ((*children)[i])
                below.push_back((*children)[i]);
    SoFieldList fields;
    const int count = node->getFields(fields);
    for (int i = 0; i < count; ++i) {
        const SoType type = fields[i]->getTypeId();
        if (type.isDerivedFrom(SoSFNode::getClassTypeId())) {
            if (SoNode* held = static_cast<SoSFNode*>(fields[i])->getValue())
                below.push_back(held);
        } else if (type.isDerivedFrom(SoMFNode::getClassTypeId())) {
            auto* list = static_cast<SoMFNode*>(fields[i]);
            for (int j = 0; j < list->getNum(); ++j)
                if (SoNode* held = (*list)[j])
                    below.push_back(held);
        }
    }
    return below;
}

// The number of node visits a traversal of `scene` makes, each shared node
// counted once per place, saturating just above `limit` (and above it for a
// scene that holds itself). Iterative, so that any depth is fine.
int64_t TraversalSize(SoNode* scene, int64_t limit)
{
    struct TStep {
        SoNode* Node;
        std::vector<SoNode*> Below;
        size_t Next = 0;  // the next of Below to visit
    };
    std::unordered_map<SoNode*, int64_t> size;  // finished nodes
    std::unordered_set<SoNode*> open;           // nodes on the current path
    std::vector<TStep> stack;
    stack.push_back({scene, Below(scene)});
    open.insert(scene);
    while (!stack.empty()) {
        TStep& top = stack.back();
        if (top.Next < top.Below.size()) {
            SoNode* next = top.Below[top.Next++];
            if (open.count(next))
                return limit + 1;  // a scene that holds itself: no traversal ends
            if (size.count(next))
                continue;
            open.insert(next);
            stack.push_back({next, Below(next)});
            continue;
        }
        int64_t total = 1;
        for (SoNode* below : top.Below) {
            auto known = size.find(below);
            total = std::min(total + (known != size.end() ? known->second : 1), limit + 1);
        }
        size[top.Node] = total;
        open.erase(top.Node);
        stack.pop_back();
    }
    return size[scene];
}

// The heap the nodes of a text of `length` bytes may take.
int64_t NodeBudget(size_t length)
{
    return NodeBytesPerTextByte * int64_t(length) + NodeBytesAllowance;
}

}  // namespace

SoNode* ReadSceneTextSafely(const char* text, size_t length)
{
    if (!text || length == 0 || length > size_t(MaxSceneTextBytes))
        return nullptr;
    if (!HasTextHeader(text, length) || NestingDepth(text, length, MaxSceneNesting) > MaxSceneNesting)
        return nullptr;

    SoNode* node = nullptr;
    SbBool read = FALSE;
    {
        const TCreationScope creation(NodeBudget(length));
        TSafeInput input(length);
        input.setBuffer(text, length);
        read = SoDB::read(&input, node);
    }
    if (node)
        node->ref();
    // Refused on the way (a type that loads without a stand-in, or nodes over
    // the budget): the read fails whatever Coin made of the rest.
    if (!read || !node || Refused) {
        if (node)
            node->unref();
        return nullptr;
    }
    if (TraversalSize(node, MaxSceneTraversal) > MaxSceneTraversal) {
        node->unref();
        return nullptr;
    }
    return node;
}

SoNode* ReadPackedSceneText(const uint8_t* data, int size)
{
    int result = 0;
    uint8_t* text = InflateBufferAtMost(data, size, MaxSceneTextBytes, result);
    // A text longer than the cap is not read; one cut short is read as far
    // as it goes.
    SoNode* node = nullptr;
    if (result != -5 /* Z_BUF_ERROR: longer than the cap */)
        node = ReadSceneTextSafely(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    delete[] text;
    return node;
}

SoNode* ReadLastSceneText(const TVEChunkList& list)
{
    SoNode* scene = nullptr;
    for (int i = 0; i < list.GetCount(); ++i) {
        TVEChunk* chunk = list.GetChunk(i);
        if (!chunk || chunk->Type != VECHUNK_VRML_SHAPE)
            continue;
        if (SoNode* node = ReadPackedSceneText(chunk->Data, chunk->Size)) {
            if (scene)
                scene->unref();
            scene = node;
        }
    }
    return scene;
}

std::vector<TExternalReference> FindExternalReferences(SoNode* scene)
{
    std::vector<TExternalReference> found;
    if (!scene)
        return found;
    std::unordered_set<SoNode*> seen{scene};
    std::vector<SoNode*> stack{scene};
    while (!stack.empty()) {
        SoNode* node = stack.back();
        stack.pop_back();
        if (LoadsNamedContent(node->getTypeId())) {
            SoFieldList fields;
            const int count = node->getFields(fields);
            for (int i = 0; i < count; ++i) {
                SoField* field = fields[i];
                std::string value;
                if (field->isOfType(SoSFString::getClassTypeId())) {
                    value = static_cast<SoSFString*>(field)->getValue().getString();
                } else if (field->isOfType(SoMFString::getClassTypeId())) {
                    auto* list = static_cast<SoMFString*>(field);
                    for (int j = 0; j < list->getNum() && value.empty(); ++j)
                        value = (*list)[j].getString();
                } else {
                    continue;
                }
                // A shader's source in the text itself is no reference.
                if (value.empty() || (node->isOfType(SoShaderObject::getClassTypeId()) &&
                                      static_cast<SoShaderObject*>(node)->sourceType.getValue() !=
                                          SoShaderObject::FILENAME))
                    continue;
                // A VRML node's description is no reference.
                SbName fieldName;
                node->getFieldName(field, fieldName);
                if (fieldName == "description")
                    continue;
                found.push_back({node->getTypeId().getName().getString(), node->getName().getString(),
                                 fieldName.getString(), value});
            }
        }
        const std::vector<SoNode*> below = Below(node);
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            if (seen.insert(*it).second)
                stack.push_back(*it);
    }
    return found;
}
