// Checks a scenario container the way the viewer reads it.
#include "authoring/VerifyScenario.h"

#include "container/ByteOrder.h"
#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"
#include "container/Tzlib.h"
#include "platform/TMemoryStream.h"
#include "scene/SafeSceneRead.h"
#include "scene/SceneUnpacking.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoPath.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoTexture2.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

using byteorder::GetI32;
using byteorder::GetU32;

namespace {

// The shipped scenario's layout; the viewer depends on names and types only.
struct TExpectedList {
    const char* Name;
    int32_t Id;
    uint8_t Type;
};

// NoteLayout compares the container's lists against this table position by position, matching
// name, Id and Type and expecting a UserId of 0.
const TExpectedList ExpectedLists[] = {
    {"sounds", 200, 0},
    {"map_01", 1100, 1},
    {"map_02", 1200, 1},
    {"map_03", 1300, 1},
    {"mainscene", 100, 1},
};

// The lists VerifyScene checks, in the order their findings are reported.
const char* const SceneListNames[] = {"mainscene", "map_01", "map_02", "map_03"};
// The WAV chunks VerifySounds looks up by name, and the exact order NoteLayout expects them in.
const char* const SoundChunkNames[] = {"default", "sound_A", "sound_B", "sound_C", "sound_D"};

constexpr uint8_t PackedSceneType = 1;
// Findings that begin with this prefix are notes: VerifyScenario returns true when every finding
// it adds has this prefix.
constexpr const char* NotePrefix = "note: ";

// Declared printf-style so each call's format string and arguments are checked against each other
// at build time.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...)
{
    // Results longer than 511 characters are cut, since vsnprintf writes at most the buffer size
    // including the terminator.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// A name from the container as one printable line.
std::string Printable(const char* name)
{
    std::string text(name);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return text;
}

bool SameName(const char* a, const char* b)
{
    // Compares ASCII letters without regard to case and all other bytes exactly; equal only when
    // both strings end together, so "Sounds" matches "sounds" but "sound" does not.
    for (; *a && *b; ++a, ++b) {
        const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        const int lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const int ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (lx != ly)
            return false;
    }
    return *a == *b;
}

bool HasTag(const uint8_t* p, const char* tag)
{
    // Reads four bytes unchecked; every caller has first made sure they lie within the image.
    return std::memcmp(p, tag, 4) == 0;
}

// Checks a whole WAV image as playback from memory reads it: a RIFF header
// whose length lies within the image, of form WAVE, with a "fmt " and a
// "data" chunk inside the RIFF length. Empty string when it is whole.
std::string WavImageProblem(const uint8_t* image, int64_t length)
{
    // RIFF header: "RIFF", the length that follows it, "WAVE".
    if (length < 12 || !HasTag(image, "RIFF") || !HasTag(image + 8, "WAVE"))
        return "does not begin with a RIFF/WAVE header";
    // The RIFF length counts the bytes after its own 8-byte header, so a length of 36 ends the
    // RIFF at byte 44; the 64-bit sum cannot overflow, and bytes after the RIFF end are allowed.
    const int64_t riffEnd = 8 + static_cast<int64_t>(GetU32(image + 4));
    if (riffEnd > length)
        return Format("its RIFF length ends at byte %lld of a %lld-byte image",
                      static_cast<long long>(riffEnd), static_cast<long long>(length));
    bool format = false, samples = false;
    int64_t position = 12;
    // Walks the chunks inside the RIFF length; a trailing piece shorter than a chunk header ends
    // the walk without a finding.
    while (position + 8 <= riffEnd) {
        const uint8_t* header = image + position;
        const int64_t size = GetU32(header + 4);
        if (position + 8 + size > riffEnd)
            return Format("its \"%.4s\" chunk runs past the RIFF length", reinterpret_cast<const char*>(header));
        if (HasTag(header, "fmt ")) {
            // Fewer than 16 bytes cannot hold the fields of a PCM format chunk.
            if (size < 16)
                return "its \"fmt \" chunk is shorter than 16 bytes";
            format = true;
        } else if (HasTag(header, "data")) {
            samples = true;
        }
        // Chunks are padded to an even size: a 5-byte chunk at 12 moves the walk to 12 + 8 + 5 + 1
        // = 26.
        position += 8 + size + (size & 1);
    }
    if (!format)
        return "has no \"fmt \" chunk";
    if (!samples)
        return "has no \"data\" chunk";
    return std::string();
}

void VerifySounds(const TVESerializer& container, std::vector<std::string>& findings)
{
    const TVEChunkList* sounds = container.FindList("sounds");
    if (!sounds) {
        findings.push_back("list \"sounds\": missing, so the viewer has no sounds");
        return;
    }
    for (const char* name : SoundChunkNames) {
        const TVEChunk* chunk = sounds->FindChunk(VECHUNK_WAV, name);
        if (!chunk) {
            findings.push_back(Format("list \"sounds\": WAV chunk \"%s\" is missing", name));
            continue;
        }
        if (!chunk->Data || chunk->Size <= 0) {
            findings.push_back(Format("list \"sounds\": WAV chunk \"%s\" has no payload", name));
            continue;
        }
        // The compressed payload is inflated into a memory image, as playback from memory reads
        // it, with a size limit of INT32_MAX.
        TMemoryStream source, image;
        source.Write(chunk->Data, chunk->Size);
        image.SetSizeLimit(INT32_MAX);
        const int result = InflateStream(source, image);
        // Any nonzero zlib result is reported with how many bytes were inflated before it, and the
        // WAV checks are skipped for that chunk.
        if (result != 0) {
            findings.push_back(Format("list \"sounds\": WAV chunk \"%s\" does not inflate completely (zlib result %d after %lld bytes)",
                                      name, result, static_cast<long long>(image.GetSize())));
            continue;
        }
        const std::string problem = WavImageProblem(image.Memory(), image.GetSize());
        if (!problem.empty())
            findings.push_back(Format("list \"sounds\": WAV chunk \"%s\" inflates to %lld bytes that %s",
                                      name, static_cast<long long>(image.GetSize()), problem.c_str()));
    }
}

void VerifyScene(const TVESerializer& container, const char* name, std::vector<std::string>& findings)
{
    TVEChunkList* list = container.FindList(name);
    if (!list) {
        findings.push_back(Format("list \"%s\": missing", name));
        return;
    }
    // A scene list of any other type is reported without being unpacked.
    if (list->GetType() != PackedSceneType) {
        findings.push_back(Format("list \"%s\": Type %d, not 1 (a packed scene), so the viewer leaves it out",
                                  name, list->GetType()));
        return;
    }
    SoNode* scene = UnpackScene(list);
    if (!scene) {
        findings.push_back(Format("list \"%s\": unpacks to no scene (%d chunks)", name, list->GetCount()));
        return;
    }
    // Held until the end of the function, so the texture search and the reference scan work on a
    // live scene; the unref at the end frees it, and no path returns in between.
    scene->ref();

    SoSearchAction search;
    // Finds Texture2 nodes under switches too; seen counts a node reached by several paths once.
    search.setType(SoTexture2::getClassTypeId());
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.apply(scene);
    const SoPathList& paths = search.getPaths();
    std::set<const SoNode*> seen;
    int empty = 0;
    std::string firstEmpty;
    for (int i = 0; i < paths.getLength(); ++i) {
        auto* texture = static_cast<SoTexture2*>(paths[i]->getTail());
        if (!seen.insert(texture).second)
            continue;
        SbVec2s size;
        int components = 0;
        texture->image.getValue(size, components);
        // A texture counts as empty unless both dimensions and the component count are positive.
        if (size[0] > 0 && size[1] > 0 && components > 0)
            continue;
        // Only the first empty texture is named, by its node name or, when that is empty, by its
        // file name.
        if (empty++ == 0) {
            firstEmpty = Printable(texture->getName().getString());
            if (firstEmpty.empty())
                firstEmpty = Printable(texture->filename.getValue().getString());
        }
    }
    if (empty > 0)
        findings.push_back(Format("list \"%s\": %d of %d Texture2 nodes have no image (the first: \"%s\")",
                                  name, empty, static_cast<int>(seen.size()), firstEmpty.c_str()));

    // The viewer never loads what a scene names outside the container.
    for (const TExternalReference& reference : FindExternalReferences(scene)) {
        // A node is described by its type, with its name added when it has one.
        const std::string node = reference.NodeName.empty()
                                     ? reference.NodeType + " node"
                                     : reference.NodeType + " node \"" + Printable(reference.NodeName.c_str()) + "\"";
        findings.push_back(Format("list \"%s\": %s names \"%s\" in its %s field, outside the container: the "
                                  "viewer never loads it",
                                  name, node.c_str(), Printable(reference.Value.c_str()).c_str(),
                                  reference.Field.c_str()));
    }
    scene->unref();
}

// What the viewer does not depend on, but the shipped scenario has.
void NoteLayout(const TVESerializer& container, std::vector<std::string>& findings)
{
    // The same layout means the same five lists in the same order; on a mismatch the note lists
    // every list actually read, or "none".
    const int expectedCount = static_cast<int>(sizeof ExpectedLists / sizeof ExpectedLists[0]);
    bool sameLayout = container.GetCount() == expectedCount;
    for (int i = 0; sameLayout && i < expectedCount; ++i) {
        const TVEChunkList* list = container.GetList(i);
        sameLayout = std::strcmp(list->Name, ExpectedLists[i].Name) == 0 && list->Id == ExpectedLists[i].Id &&
                     list->GetType() == ExpectedLists[i].Type && list->UserId == 0;
    }
    if (!sameLayout) {
        std::string layout;
        for (int i = 0; i < container.GetCount(); ++i) {
            const TVEChunkList* list = container.GetList(i);
            layout += Format("%s\"%s\" (Id %d, Type %d)", i ? ", " : "", Printable(list->Name).c_str(), list->Id,
                             list->GetType());
        }
        findings.push_back(std::string(NotePrefix) +
                           "the lists differ from the shipped layout \"sounds\" (200, Type 0), \"map_01\" (1100), "
                           "\"map_02\" (1200), \"map_03\" (1300), \"mainscene\" (100): they are " +
                           (layout.empty() ? std::string("none") : layout));
    }
    // Each list is compared with every list before it, ignoring ASCII case; the break notes a list
    // once even when several earlier lists share its name, so lists "a", "A", "a" give notes for
    // lists 1 and 2.
    for (int i = 0; i < container.GetCount(); ++i)
        for (int j = 0; j < i; ++j)
            if (SameName(container.GetList(i)->Name, container.GetList(j)->Name)) {
                findings.push_back(Format("%slist %d, \"%s\", is hidden by the list of the same name before it",
                                          NotePrefix, i, Printable(container.GetList(i)->Name).c_str()));
                break;
            }
    if (const TVEChunkList* sounds = container.FindList("sounds")) {
        // The sounds list must hold exactly the five names of SoundChunkNames, in that order and
        // each of the WAV type; any difference is only a note.
        bool sameOrder = sounds->GetCount() == 5;
        for (int i = 0; sameOrder && i < 5; ++i) {
            const TVEChunk* chunk = sounds->GetChunk(i);
            sameOrder = chunk->Type == VECHUNK_WAV && std::strcmp(chunk->Name, SoundChunkNames[i]) == 0;
        }
        if (!sameOrder)
            findings.push_back(std::string(NotePrefix) +
                               "list \"sounds\" does not hold exactly the WAV chunks \"default\", \"sound_A\", "
                               "\"sound_B\", \"sound_C\", \"sound_D\" in this order");
    }
}

}  // namespace

bool VerifyScenario(const uint8_t* data, int64_t length, std::vector<std::string>& findings)
{
    // Findings already in the vector are left alone; only the ones added from here decide the
    // result.
    const size_t before = findings.size();
    // A negative length, or a null pointer with bytes to read, is rejected; a null pointer with
    // length 0 falls through to the header-size check.
    if (length < 0 || (!data && length > 0)) {
        findings.push_back("no data");
        return false;
    }
    if (length < VESERIALIZER_HEADER_SIZE) {
        findings.push_back(Format("not a scenario container: %lld bytes, shorter than the %d-byte header block",
                                  static_cast<long long>(length), VESERIALIZER_HEADER_SIZE));
        return false;
    }
    TVESerializer container;
    // Signature: the container's header block begins with it.
    const int64_t consumed = container.ReadFromMemory(data, length);
    if (consumed == 0) {
        findings.push_back(Format("not a scenario container: the header block does not begin with the signature \"%s\"",
                                  VESERIALIZER_SIGNATURE));
        return false;
    }
    // ListCount: every list it announces must read whole.
    const int32_t listCount = GetI32(data + VESERIALIZER_OFS_LISTCOUNT);
    // A list count that differs, a negative count included, is an error; only when every list was
    // read are trailing bytes a note.
    if (container.GetCount() != listCount)
        findings.push_back(Format("the header announces %d lists but only %d read whole; the container is cut short "
                                  "or damaged after byte %lld",
                                  listCount, container.GetCount(), static_cast<long long>(consumed)));
    else if (consumed < length)
        findings.push_back(Format("%s%lld bytes follow the last list", NotePrefix,
                                  static_cast<long long>(length - consumed)));

    // Coin must be initialised before any scene is unpacked.
    SoDB::init();
    VerifySounds(container, findings);
    for (const char* name : SceneListNames)
        VerifyScene(container, name, findings);
    // Layout notes come last, and being notes they never make the result false.
    NoteLayout(container, findings);

    // Any added finding without the note prefix, from any check, makes the container incomplete;
    // notes alone leave it complete.
    for (size_t i = before; i < findings.size(); ++i)
        if (findings[i].compare(0, std::strlen(NotePrefix), NotePrefix) != 0)
            return false;
    return true;
}
