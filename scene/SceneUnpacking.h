// Scene unpacking: a chunk list made by scene packing becomes a live Coin
// scene again, with every texture image restored into the Texture2 nodes that
// bear its image chunk's name. Nothing outside the list is read.
//
// Coin must be initialised (SoDB::init) first. GUI thread only: Coin is used
// on the calling thread alone; the image payloads are inflated on a small
// pool of threads (one fewer than the cores, at least one) while the scene
// text is read, and the pool is done before the call returns.
#pragma once

class SoNode;
class TVEChunkList;

// Reads the scene from the last readable scene-text chunk of `list` and puts
// each image chunk's pixels into the Texture2 nodes named after it. Returns
// the scene's top node with a reference count of 0 (the caller adopts it), or
// null when the list holds no readable scene text.
//
// Each image chunk is inflated at most once, into at most Width x Height x
// Components bytes, and only when no later chunk of its name can be
// applied. An image chunk whose Width or Height is not within 1..32767, whose
// Components is not within 1..4, or whose payload is not a whole zlib stream
// of exactly Width x Height x Components bytes (fewer or more) is not applied
// (its nodes keep what an earlier chunk of the same name gave, or an empty
// image). Images are inflated while the scene text is read, up to 256 MB of
// pixels; the rest only once the scene shows that a texture node bears their
// name. The pixels of a name that no node bears are released before the call
// returns.
// Texture nodes that bear the same image chunk's name and whose other fields
// are equal become one shared node instance, so the renderer holds one
// texture per image; nodes whose fields differ keep their own node with a
// copy of the pixels.
//
// Leaves delayed fetching of VRML image textures on, and the nodes read carry
// their names in Coin's name dictionary.
SoNode* UnpackScene(TVEChunkList* list);
