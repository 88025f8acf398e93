// Pictures compared with a tolerance, as a person would judge them: a pixel
// differs when one of its colour components differs by more than a given
// amount, and two pictures agree when the share of differing pixels stays
// under a limit. A failed comparison writes the difference picture (the
// differing pixels in red over a dimmed copy of the expected picture) so
// that it can be looked at.
#pragma once

#include "viewer/Snapshot.h"

#include <gtest/gtest.h>

#include <string>

namespace picture {

struct TTolerance {
    int Component = 24;        // the largest difference of a component that is still "the same"
    double DifferingShare = 0.01;  // the largest share of pixels that may differ
};

struct TComparison {
    bool SameSize = false;
    double DifferingShare = 1.0;  // share of pixels differing beyond the component tolerance
    int LargestDifference = 255;  // over every component of every pixel
};

TComparison Compare(const snapshot::TPicture& actual, const snapshot::TPicture& expected, int componentTolerance);

// The difference picture of `actual` against `expected` (same size).
snapshot::TPicture Difference(const snapshot::TPicture& actual, const snapshot::TPicture& expected,
                              int componentTolerance);

// Success when `actual` agrees with `expected` within `tolerance`; otherwise
// a failure that gives the figures, and the difference picture is written
// to `differencePath`, with `actual` and `expected` beside it
// (".actual.png", ".expected.png").
::testing::AssertionResult Agree(const snapshot::TPicture& actual, const snapshot::TPicture& expected,
                                 const TTolerance& tolerance, const std::string& differencePath);

}  // namespace picture
