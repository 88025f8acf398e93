/*
 * Compares rendered pictures pixel by pixel with a per-component tolerance. Compare counts the
 * pixels whose largest RGB difference exceeds the tolerance and keeps the largest difference seen.
 * Difference paints those same pixels red over a dimmed, opaque copy of the expected picture.
 * Agree runs Compare, and only when the share of differing pixels is over the limit does it write
 * three PNGs (difference, actual, expected) and return a failure with the figures.
 */
#include "tests/snapshot/PictureComparison.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace picture {

namespace {

// Only the first three components are compared, so alpha never counts; e.g. (10,200,30) against
// (40,190,30) gives 30.
int PixelDifference(const uint8_t* a, const uint8_t* b)
{
    int largest = 0;
    for (int c = 0; c < 3; ++c)
        largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
    return largest;
}

}  // namespace

TComparison Compare(const snapshot::TPicture& actual, const snapshot::TPicture& expected, int componentTolerance)
{
    TComparison result;
    // A size mismatch or an empty picture returns the defaults (SameSize false, share 1.0, largest
    // 255), so such a pair never passes a share limit below 1.
    if (actual.Width != expected.Width || actual.Height != expected.Height || actual.Width <= 0 ||
        actual.Height <= 0)
        return result;
    result.SameSize = true;
    size_t differing = 0;
    int largest = 0;
    for (int y = 0; y < actual.Height; ++y) {
        for (int x = 0; x < actual.Width; ++x) {
            int difference = PixelDifference(actual.At(x, y), expected.At(x, y));
            largest = std::max(largest, difference);
            // Strictly greater: a component off by exactly the tolerance still counts as the same.
            if (difference > componentTolerance)
                ++differing;
        }
    }
    // In a 64 x 64 picture, 41 differing pixels give 41 / 4096, about 0.01.
    result.DifferingShare = double(differing) / (double(actual.Width) * double(actual.Height));
    result.LargestDifference = largest;
    return result;
}

snapshot::TPicture Difference(const snapshot::TPicture& actual, const snapshot::TPicture& expected,
                              int componentTolerance)
{
    // The copy of `expected` sets the size, so `actual` must be at least as large; each pixel is
    // four bytes, RGBA.
    snapshot::TPicture picture = expected;
    for (int y = 0; y < picture.Height; ++y) {
        for (int x = 0; x < picture.Width; ++x) {
            uint8_t* p = &picture.Pixels[(size_t(y) * size_t(picture.Width) + size_t(x)) * 4];
            if (PixelDifference(actual.At(x, y), expected.At(x, y)) > componentTolerance) {
                p[0] = 255;
                p[1] = 0;
                p[2] = 0;
            } else {
                // Dividing the sum by 9 gives a third of the mean, so matching pixels are dimmed;
                // e.g. (90,90,90) becomes 30.
                const uint8_t grey = uint8_t((int(p[0]) + int(p[1]) + int(p[2])) / 9);
                p[0] = p[1] = p[2] = grey;
            }
            // Made opaque so that the red and grey show whatever alpha the expected picture had.
            p[3] = 255;
        }
    }
    return picture;
}

::testing::AssertionResult Agree(const snapshot::TPicture& actual, const snapshot::TPicture& expected,
                                 const TTolerance& tolerance, const std::string& differencePath)
{
    TComparison comparison = Compare(actual, expected, tolerance.Component);
    if (!comparison.SameSize) {
        return ::testing::AssertionFailure() << "the picture is " << actual.Width << " x " << actual.Height
                                             << ", the expected one " << expected.Width << " x "
                                             << expected.Height;
    }
    // The limit is inclusive: a share equal to it passes, and nothing is written.
    if (comparison.DifferingShare <= tolerance.DifferingShare)
        return ::testing::AssertionSuccess();

    std::string error;
    // The same component tolerance is used as in Compare, so the red pixels are exactly the ones
    // counted.
    snapshot::WritePng(Difference(actual, expected, tolerance.Component), differencePath, error);
    snapshot::WritePng(actual, differencePath + ".actual.png", error);
    snapshot::WritePng(expected, differencePath + ".expected.png", error);
    std::ostringstream message;
    // Both shares are printed as percentages, e.g. 0.01 shows as 1.
    message << 100.0 * comparison.DifferingShare << " % of the pixels differ by more than "
            << tolerance.Component << " (at most " << 100.0 * tolerance.DifferingShare
            << " % may); the largest difference is " << comparison.LargestDifference
            << "; the difference picture is " << differencePath;
    return ::testing::AssertionFailure() << message.str();
}

}  // namespace picture
