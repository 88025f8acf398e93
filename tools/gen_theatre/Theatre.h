// The open-air theatre: its layout in world coordinates (metres, +Z up; the
// stage facade stands in the plane y = 11, the auditorium rises toward +y)
// and the writer of models/tallivor.iv.
#pragma once
#include <string>
#include <vector>

namespace gen {

namespace layout {
const double kCentreX = 0.0, kCentreY = 18.0;  // centre of the orchestra and of the seating arcs
const double kOrchestraRadius = 8.0;           // the first row starts here
const double kRowDepth = 0.8, kRowRise = 0.4;
const double kFacadeY = 11.0, kStageFrontY = 15.5, kStageHeight = 1.0;
}

// One tier of the auditorium: a ring from radius R0 to R1 whose tread lies
// at height Z. The walkway half-way up is one tier without stairs.
struct Tier {
    double R0, R1, Z;
    bool Walkway;
};
const std::vector<Tier>& Tiers();
double OuterRadius();

// Half-width of the central entrance passage at radius r: the seating lies
// where |x| is larger. The passage widens toward the back.
double PassageHalfWidth(double r);
// Angle (radians, from +x about the centre) where the right half's tiers end
// at the passage, at radius r.
double PassageAngle(double r);
// Height of the seats' treads at radius r (a smooth fit through the tiers).
double SeatHeight(double r);

// Writes models/tallivor.iv under `modelsDir`; the textures are written
// separately (Textures.h). Returns false when the file cannot be written.
bool WriteTheatre(const std::string& modelsDir);

} // namespace gen
