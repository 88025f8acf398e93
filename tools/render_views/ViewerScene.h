// The scene as the viewer assembles it, for pictures made outside the viewer:
// the main scene under a fixed environment and a +90 degree turn about X,
// and the sound maps under their own material, light model and transform
// behind a switch. Coin only; no Qt.
#pragma once
#include <Inventor/SbLinear.h>

#include <string>
#include <vector>

class SoNode;
class SoSeparator;
class SoSwitch;

namespace tallivor {

// The four listening positions: eye points and the common target, +Z up.
struct ViewerPosition {
    SbVec3f Eye;
    SbVec3f Target;
};
const std::vector<ViewerPosition>& ViewerPositions();

// Builds the viewer's scene root: a scenario group (environment, rotation,
// `mainScene` when not null) and a maps group whose switch holds `maps`, in
// order, showing child `whichMap` (-1: none). Returns the root with a
// reference count of 0; `mapsSwitch`, when not null, receives the switch.
SoSeparator* AssembleViewerScene(SoNode* mainScene, const std::vector<SoNode*>& maps, int whichMap,
                                 SoSwitch** mapsSwitch = nullptr);

// Reads an Inventor file, looking for the files it names (textures) beside
// it. Returns the top node with a reference count of 0, or null.
SoNode* ReadSceneFile(const std::string& path);

// Makes Texture2 nodes that name the same file and agree in every other
// field one shared node, as unpacking does, so that a renderer holds one
// texture per image. Returns the number of nodes replaced.
int ShareTextureNodes(SoNode* root);

} // namespace tallivor
