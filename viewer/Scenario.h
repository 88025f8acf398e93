// The scenario core: what the viewer shows and plays, without a window.
//
// A scenario container (the blob IDR_USERDATA linked into the executable, or
// the bytes of a container file) is read once into a serializer, and the
// serializer is handed to each loader: the main scene, the sound maps, the
// sounds. The assembled scene graph, the viewpoint table and the flight
// arithmetic are the same for the main window, the headless snapshot and the
// benchmarks.
//
// Coin only (with the container and scene libraries): no Qt, no SoQt, no
// sound device. Coin must be initialised (SoDB::init) before anything here
// makes a node. GUI thread only.
//
// Loading is silent: a missing container, list or chunk leaves out only what
// it concerns.
#pragma once

#include <Inventor/SbVec3f.h>

#include <cstdint>
#include <string>
#include <vector>

class SoNode;
class SoSeparator;
class SoSwitch;
class TVESerializer;

namespace scenario {

// ---- Reading a container ---------------------------------------------------

// Reads the container of which `size` bytes are at `data` into `serializer`,
// appending its lists. Returns the number of lists the serializer holds
// afterwards: 0 when the bytes are not a scenario container (too short, no
// signature, or not one list readable). Every payload is copied: the bytes
// are not needed afterwards.
int ReadContainer(TVESerializer& serializer, const uint8_t* data, uint64_t size);

// Reads the scenario linked into the executable (the blob IDR_USERDATA) into
// `serializer`. Returns false, reading nothing, when there is no such blob or
// it is empty; otherwise true, whatever the blob holds (a blob that is not a
// container yields no lists).
bool ReadEmbeddedContainer(TVESerializer& serializer);

// Reads the whole file `path` into `bytes` with reads bounded by the file's
// size. Returns false, with `bytes` empty and a sentence naming the file and
// the cause in `error`, when the file cannot be opened or read whole, or is
// not a regular file.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// ---- The loaders -----------------------------------------------------------

// The packed scene of the list "mainscene", or null when there is no such
// list, it is not a packed scene (Type 1) or it unpacks to nothing. A new
// node with a reference count of 0.
SoNode* LoadMainScene(const TVESerializer& serializer);

// The packed scenes of the lists "map_01", "map_02", "map_03", in this order,
// each left out when missing, not a packed scene or not unpackable: 0 to 3
// new nodes with a reference count of 0.
std::vector<SoNode*> LoadSoundMaps(const TVESerializer& serializer);

// The five sounds, in this order: "default", "sound_A" to "sound_D".
constexpr int SoundCount = 5;
extern const char* const SoundNames[SoundCount];

// Fills `images` from the WAV chunks of the list "sounds": each sound whose
// chunk inflates to a whole WAV file image gets a new array (array new; the
// caller owns it). A sound without a usable chunk keeps the pointer it had;
// without the list nothing changes. Replaced pointers are not freed.
void LoadSounds(const TVESerializer& serializer, uint8_t* images[SoundCount]);

// ---- Scene assembly --------------------------------------------------------

// The scenario group: an environment (ambient white at intensity 1, override
// on), a quarter turn about +X that stands the scene upright, then
// `mainScene` when it is not null. A new separator with a reference count
// of 0.
SoSeparator* NewScenarioGroup(SoNode* mainScene);

// The maps group: a material with transparency 0.5, a BASE_COLOR light
// model (both override on), the quarter turn lifted by 1.6 along +Z, then a
// new switch holding `maps` in order (null entries are left out) and showing
// none. `mapsSwitch` receives the switch. A new separator with a reference
// count of 0.
SoSeparator* NewMapsGroup(const std::vector<SoNode*>& maps, SoSwitch*& mapsSwitch);

// The whole scene of one container, as the main window holds it under its
// root: the scenario group, then the maps group. `mapsSwitch` receives the
// maps switch, showing none. A new separator with a reference count of 0;
// with no lists in `serializer`, the environment and the turn only, and an
// empty switch.
SoSeparator* AssembleScene(const TVESerializer& serializer, SoSwitch*& mapsSwitch);

// ---- Viewpoints and flights ------------------------------------------------

// The scene's up axis: every aim uses +Z.
extern const SbVec3f Up;

// The listening positions: four (eye, target) pairs, position 1 first.
constexpr int PositionCount = 4;
// Writes the table into `viewpoints` in the order eye 1, target 1, eye 2,
// target 2, and so on.
void InitViewpoints(SbVec3f viewpoints[2 * PositionCount]);
// The eye and target of position `index` (0..3) of the table; index 0 for an
// index out of range.
SbVec3f PositionEye(int index);
SbVec3f PositionTarget(int index);

// A flight makes 30 placements on the segment from where the camera stood
// to the destination's eye point: step 0 at `from`, step 29 at `to`.
constexpr int32_t FlightPlacements = 30;
// The placement of `step`: from + ((to - from) / 29) * step, in this order
// and in single precision.
SbVec3f FlightPlacement(const SbVec3f& from, const SbVec3f& to, int32_t step);

}  // namespace scenario
