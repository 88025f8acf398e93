// Safe reading of scene text that comes from a scenario container. Every
// container is untrusted, its scene text included: reading it must not open,
// stat or load any file, URL or device, must not crash or hang, and must keep
// memory within a small multiple of the text.
//
// How:
//   - Node types that load named content (texture, image and bump-map file
//     names, File, WWWInline, VRML Inline, VRML image and movie textures,
//     audio clips, backgrounds, shader sources) are read as stand-ins of the
//     same type that keep every field, the file name or URL included, but
//     never load it, neither while the text is read nor afterwards. A node
//     type derived from one of those for which there is no stand-in makes the
//     text unreadable. Other node types are read as Coin reads them.
//   - The text is read only when it begins with an ASCII Inventor or VRML
//     header line (binary and compressed texts are not read), is at most
//     MaxSceneTextBytes long, and nests nodes at most MaxSceneNesting deep.
//   - An image field whose width x height exceeds what the text could hold
//     fails to read before Coin reserves room for it.
//   - Field declarations ("fields [ SFFloat a ]") are refused: Coin applies
//     them to node types it knows, reading and writing outside the node; the
//     node types that need them are unknown to Coin and show nothing anyway.
//   - The nodes and engines created while the text is read may take at most
//     NodeBytesPerTextByte heap bytes per byte of text (plus
//     NodeBytesAllowance): each node type weighs what its first creations
//     took (node kits take kilobytes for a few bytes of text), each field
//     connection and route 4 kB.
//   - A reference (USE, ROUTE) to a node inside that node's own definition
//     is refused, and so is a scene that holds itself: no traversal of it
//     would end, and Coin frees such a node while it is held when a later
//     error ends the read.
//   - A scene whose tree, with every shared node counted once per place,
//     exceeds MaxSceneTraversal nodes is refused (a few kilobytes of shared
//     groups could otherwise make every traversal run for ever).
// A text refused for any of these reasons reads as null, exactly like an
// unreadable one; Coin's read-error handler may report why.
//
// Coin must be initialised (SoDB::init). Not thread-safe: the stand-ins are
// installed in Coin's type system for the duration of one read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SoNode;
class TVEChunkList;

// The longest scene text read, inflated (about three times a full-scale main
// scene's 5.6 MB).
constexpr int MaxSceneTextBytes = 16 << 20;
// The deepest nesting of nodes ("{" within "{") read.
constexpr int MaxSceneNesting = 1000;
// The heap that the nodes of a text may take, per byte of text and in all.
constexpr int64_t NodeBytesPerTextByte = 32;
constexpr int64_t NodeBytesAllowance = int64_t(16) << 20;
// The most node visits one traversal of a scene read may make.
constexpr int64_t MaxSceneTraversal = int64_t(1) << 26;

// Reads one node from `length` bytes of Inventor text at `text`, safely as
// described above. Returns it referenced (the caller unrefs it), or null.
SoNode* ReadSceneTextSafely(const char* text, size_t length);

// Inflates the zlib stream of a scene-text payload (at most
// MaxSceneTextBytes; a longer text is not read) and reads it safely. A stream
// cut short is read as far as it inflated. Returns the node referenced, or
// null.
SoNode* ReadPackedSceneText(const uint8_t* data, int size);

// Reads one node from each scene-text chunk of `list` in list order; the last
// readable one is the scene. Returns it referenced, or null.
SoNode* ReadLastSceneText(const TVEChunkList& list);

// A file name or URL left in a node of a type that would load it.
struct TExternalReference {
    std::string NodeType;  // "Texture2", "File", "VRMLInline", ...
    std::string NodeName;  // the node's name, possibly empty
    std::string Field;     // "filename", "url", ...
    std::string Value;     // the name or URL, the first non-empty of a list
};

// Every node of `scene` (hidden switch children, node-kit parts and node
// fields included, each node once) of a type that loads named content and
// whose name or URL field is not empty, in depth-first order.
std::vector<TExternalReference> FindExternalReferences(SoNode* scene);
