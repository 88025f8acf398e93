// The theatre's texture images: procedural stone, marble, ground, wood, roof
// tiles and sky, each written as a PNG file that tiles without seams.
#pragma once
#include <string>

namespace gen {

// File names, relative to the models folder, as the scene names them.
namespace tex {
extern const char* const Ashlar;       // 2048 x 2048, courses of limestone blocks, 8 m per tile
extern const char* const Limestone;    // weathered limestone of the seats, 2 m per tile
extern const char* const Marble;       // veined white marble of the columns
extern const char* const Pavement;     // coloured marble pavement of the orchestra, 8 m per tile
extern const char* const Ground;       // dry earth and grass, 16 m per tile
extern const char* const Wood;         // planks of the stage floor, 3 m per tile
extern const char* const RoofTiles;    // terracotta roof tiles, 3 m per tile
extern const char* const Travertine;   // paving and steps, 2 m per tile
extern const char* const Sky;          // sky with clouds, wrapped around the dome
extern const char* const Door;         // a wooden door with bronze studs
extern const char* const WallStone;    // greyer blocks of the auditorium's walls, 4 m per tile
}

// Writes every texture image into `modelsDir`/textures/. Returns false (and
// prints the file's name) when one cannot be written.
bool WriteTextures(const std::string& modelsDir);

} // namespace gen
