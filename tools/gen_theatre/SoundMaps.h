// The three sound maps: sound pressure level over the seating, at three
// octave bands, from a simple model of a voice on the stage. Each map is one
// textured shape (the seating surface, lifted by the viewer to ear height,
// and a legend board above the stage) naming one image.
#pragma once
#include <string>

namespace gen {

// Writes soundmaps/map_01.iv .. map_03.iv and map_01.png .. map_03.png under
// `soundmapsDir`. Returns false when a file cannot be written.
bool WriteSoundMaps(const std::string& soundmapsDir);

} // namespace gen
