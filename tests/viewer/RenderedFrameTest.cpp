// Frames rendered by the viewer's GL widget and read back: the start-up frame
// shows the textured model, and a flight to position 4 changes the picture.
#include "tests/viewer/FormFixture.h"

#include <QDir>
#include <QImage>

#include <cstdlib>

namespace {

struct TFrameStats {
    double Lit = 0;      // share of pixels that are not black
    double Reddish = 0;  // share of pixels of the checker's red squares
    double Greenish = 0; // share of pixels of the checker's green squares
};

TFrameStats Stats(const QImage& image)
{
    TFrameStats stats;
    const double count = double(image.width()) * image.height();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            if (r + g + b > 30)
                stats.Lit += 1;
            if (r > g + 80)
                stats.Reddish += 1;
            if (g > r + 80)
                stats.Greenish += 1;
        }
    }
    stats.Lit /= count;
    stats.Reddish /= count;
    stats.Greenish /= count;
    return stats;
}

double MeanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(la[x]) - qRed(lb[x])) + std::abs(qGreen(la[x]) - qGreen(lb[x])) +
                   std::abs(qBlue(la[x]) - qBlue(lb[x]));
    }
    return sum / (3.0 * a.width() * a.height());
}

// Keeps a frame beside the test program so that a failure can be looked at.
void Keep(const QImage& image, const char* name)
{
    image.save(QDir::current().filePath(QString::fromLatin1(name)));
}

}  // namespace

TEST_F(FormTest, StartUpFrameShowsTheTexturedModelAndAFlightChangesIt)
{
    OpenComplete();
    QImage start = RenderedFrame(State->Viewer());
    ASSERT_FALSE(start.isNull());
    EXPECT_EQ(start.size(), State->Viewer()->getGLWidget()->size());
    TFrameStats first = Stats(start);
    if (first.Lit < 0.2 || first.Reddish < 0.01 || first.Greenish < 0.01)
        Keep(start, "viewer-start-frame.png");
    EXPECT_GT(first.Lit, 0.2) << "the start-up frame is mostly black";
    EXPECT_GT(first.Reddish, 0.01) << "no texture colours in the start-up frame";
    EXPECT_GT(first.Greenish, 0.01) << "no texture colours in the start-up frame";

    State->Item("PositionsPos4")->trigger();
    State->FinishFlight();
    QImage there = RenderedFrame(State->Viewer());
    TFrameStats second = Stats(there);
    double difference = MeanDifference(start, there);
    if (difference < 10 || second.Lit < 0.2) {
        Keep(start, "viewer-start-frame.png");
        Keep(there, "viewer-position4-frame.png");
    }
    EXPECT_GT(second.Lit, 0.2) << "the frame at position 4 is mostly black";
    EXPECT_GT(difference, 10.0) << "the frame at position 4 looks like the start-up frame";
}
