// Scene packing: an Inventor scene with the texture image files it names
// becomes one self-contained chunk list. Every distinct texture image becomes
// a raw RGBA image chunk "VEIMAGE_%06d" (its pixels compressed), then the
// scene becomes one scene-text chunk: the Inventor ASCII text of the scene,
// compressed, in which each Texture2 node bears the name of its image chunk
// and an empty `filename`. The list's Type becomes 1.
//
// Coin must be initialised (SoDB::init) first. GUI thread only: the text
// buffer lives in module-level storage and the operations change Coin's
// global state (search directories, delayed fetching, node names).
#pragma once

#include <Inventor/SbString.h>

class SoNode;
class TVEChunkList;

// Reads the Inventor file `path` (textures named relative to its directory
// are found whatever the current directory), packs it into `list` and returns
// the scene that UnpackScene rebuilds from the packed list, with a reference
// count of 0. Returns null when the file cannot be opened or read as a scene
// (Coin reports the cause through its read-error handler); `list` is then
// untouched. Leaves the file's directory first in Coin's search directories
// and delayed fetching of VRML image textures on. The source scene read from
// the file is destroyed once packed.
SoNode* PackSceneFile(TVEChunkList* list, const char* path);

// Replaces the content of `list` with the packed form of the scene below
// `root` (Name, Id and UserId of the list stay). Changes the scene: every
// texture node gets its image chunk's name and an empty `filename`, and loses
// its pixels. A texture node reached by several paths is packed once; nodes
// with an inline image (empty `filename`) each get an image chunk of their
// own; file names are compared in full and stored cut to 255 characters.
void PackScene(TVEChunkList* list, SoNode* root);

// The Inventor ASCII text ("#Inventor V2.1 ascii" header) of the scene below
// `root`, as Coin's write action makes it with default settings.
SbString WriteSceneText(SoNode* root);

// The drive and directory part of `path` (everything up to and including the
// last slash or backslash, after an optional "X:" drive), or the empty string
// when the path has neither.
SbString SceneDirectory(const char* path);
