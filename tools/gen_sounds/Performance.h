// The performance on stage, and how it sounds at the four listening positions.
#pragma once

#include "Dsp.h"

namespace gensounds {

constexpr double kPerformanceSeconds = 13.0;

struct TVec {
  double X, Y, Z;
};

// Where the performer stands, in world metres (z up): the middle of the stage
// facade.
constexpr TVec kStageSource = {0.0, 11.0, 4.0};

// A listening position and the parts of the theatre around it that reflect
// sound back to it.
struct TListeningPosition {
  const char* FileName;
  TVec Ear;                     // eye point of the viewpoint, metres
  double FloorReflection;       // pressure reflection off the orchestra floor
  double RowsBehindDistance;    // metres from the ear to the first riser behind it
  int RowsBehind;               // risers that return an echo
  double RowReflection;         // reflection of the first riser (later ones weaker)
  double ReverbSeconds;         // decay time of the late tail (60 dB)
  double ReverbScale;           // size of the late tail's delay network
};

// The four positions, in the order of the files Pos_01 ... Pos_04.
extern const TListeningPosition kListeningPositions[4];

// The performance as it leaves the stage: a lyre and a singing voice, dry,
// kPerformanceSeconds long, peak 1.
TMono MakePerformance();

// The performance as heard at `position`, not yet scaled: each sound path
// (direct, floor, stage facade, stage wings, the risers behind the listener)
// delayed by its length at 343 m/s, attenuated as 1/r, damped in the highs by
// distance and panned from its direction; plus a late tail whose level grows
// with distance. Ears 18 cm apart, facing the stage building (-y).
TStereo HearAt(const TMono& performance, const TListeningPosition& position);

// The four positions' recordings on one common scale (the loudest peaks at
// -1 dBFS), each faded to silence at the end so that it loops without a click.
void MakePositionRecordings(TStereo out[4]);

}  // namespace gensounds
