// The background sound: the theatre's ambience at dusk, as a seamless loop.
#pragma once

#include "Dsp.h"

namespace gensounds {

constexpr double kAmbienceSeconds = 24.0;

// Soft gusting wind, a murmuring audience, crickets, a distant cicada, swifts
// and a blackbird, kAmbienceSeconds long, whose last sample runs on into the
// first: continuous parts are rendered past the end and cross-faded into the
// start; crickets repeat with periods that divide the loop; single calls that
// run past the end continue at the start.
TStereo MakeAmbience();

}  // namespace gensounds
