#include "SoundMaps.h"

#include "Image.h"
#include "Mesh.h"
#include "Theatre.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>

namespace gen {

using namespace layout;

namespace {

const double kPi = 3.14159265358979323846;

// The image: the map in its upper part, the legend in the lower quarter.
const int kImageSize = 512;
const int kLegendRows = 128;
// World rectangle that the map part of the image covers.
const double kMapX0 = -33.0, kMapX1 = 33.0, kMapY0 = 15.0, kMapY1 = 51.0;
// Legend board: world position above the stage building, facing the audience.
const double kBoardX0 = -5.0, kBoardX1 = 5.0, kBoardY = 10.0, kBoardZ0 = 11.6, kBoardZ1 = 14.1;
// The viewer lifts the maps by this much.
const double kLift = 1.6;

// Levels shown, in steps of kStep dB from kLowest.
const double kLowest = 50.0, kStep = 2.0;
const int kSteps = 10;

struct Band {
    const char* title;  // legend caption
    double frequency;   // Hz
    double air;         // air absorption, dB per metre
    double facade;      // energy reflected by the stage facade (0..1)
    double seatDip;     // extra loss at grazing incidence over the rows, dB
    double directivity; // loss behind the speaker's shoulders, dB
};

const Band kBands[3] = {
    {"SOUND LEVEL 250 HZ", 250.0, 0.001, 0.92, 7.0, 0.0},
    {"SOUND LEVEL 1 KHZ", 1000.0, 0.005, 0.85, 3.5, 2.5},
    {"SOUND LEVEL 4 KHZ", 4000.0, 0.025, 0.70, 1.5, 6.0},
};

// Level (dB) at a listener's ear above the seat at (x, y).
double Level(const Band& b, double x, double y)
{
    const double sx = 0.0, sy = 13.5, sz = 1.0 + 1.7;  // a voice on the stage
    const double power = 96.0;
    double r = std::hypot(x - kCentreX, y - kCentreY);
    double lz = SeatHeight(r) + 1.2;
    double dx = x - sx, dy = y - sy;
    double d = std::sqrt(dx * dx + dy * dy + (lz - sz) * (lz - sz));
    // Direct sound and the floor's reflection add coherently (interference in
    // the low band), the facade's reflection adds as energy.
    double k = 2 * kPi * b.frequency / 343.0;
    double dFloor = std::sqrt(dx * dx + dy * dy + (lz + sz) * (lz + sz));
    std::complex<double> p = std::polar(1.0 / d, k * d) + std::polar(0.6 / dFloor, k * dFloor);
    double coherent = std::norm(p);
    if (b.frequency > 500.0)
        coherent = 1.0 / (d * d) + 0.36 / (dFloor * dFloor);
    double imageY = 2 * kFacadeY - sy;
    double dFacade = std::sqrt(dx * dx + (y - imageY) * (y - imageY) + (lz - sz) * (lz - sz));
    double energy = coherent + b.facade / (dFacade * dFacade);
    double level = power - 11.0 + 10.0 * std::log10(energy) - b.air * d;
    // Grazing sound over the rows in front loses energy.
    double elevation = std::atan2(lz - sz, std::hypot(dx, dy)) * 180.0 / kPi;
    level -= b.seatDip * std::exp(-std::max(0.0, elevation) / 8.0);
    // The speaker faces the middle of the auditorium.
    double facing = dy / std::hypot(dx, dy);
    level -= b.directivity * (1.0 - facing) * 0.5;
    return level;
}

Rgb Palette(double t)
{
    static const Rgb stops[] = {
        {0.10, 0.15, 0.65}, {0.10, 0.45, 0.95}, {0.10, 0.80, 0.85}, {0.20, 0.80, 0.30},
        {0.85, 0.90, 0.15}, {1.00, 0.60, 0.10}, {0.90, 0.15, 0.10},
    };
    const int n = int(sizeof stops / sizeof stops[0]);
    t = Clamp01(t) * (n - 1);
    int i = std::min(n - 2, int(t));
    return Mix(stops[i], stops[i + 1], t - i);
}

Rgb StepColour(int step)
{
    return Palette(double(step) / (kSteps - 1));
}

// A 5 x 7 pixel font for the legend's captions.
const char* Glyph(char c)
{
    static const struct {
        char c;
        const char* rows;
    } font[] = {
        {'0', "01110100011001110101110011000101110"}, {'1', "00100011000010000100001000010001110"},
        {'2', "01110100010000100010001000100011111"}, {'3', "11111000100010000010000011000101110"},
        {'4', "00010001100101010010111110001000010"}, {'5', "11111100001111000001000011000101110"},
        {'6', "00110010001000011110100011000101110"}, {'7', "11111000010001000100010000100001000"},
        {'8', "01110100011000101110100011000101110"}, {'9', "01110100011000101111000010001001100"},
        {'S', "01111100001000001110000010000111110"}, {'O', "01110100011000110001100011000101110"},
        {'U', "10001100011000110001100011000101110"}, {'N', "10001100011100110101100111000110001"},
        {'D', "11100100101000110001100011001011100"}, {'L', "10000100001000010000100001000011111"},
        {'E', "11111100001000011110100001000011111"}, {'V', "10001100011000110001100010101000100"},
        {'H', "10001100011000111111100011000110001"}, {'Z', "11111000010001000100010001000011111"},
        {'K', "10001100101010011000101001001010001"}, {'B', "11110100011000111110100011000111110"},
        {'d', "00001000010110110011100011000101111"}, {'-', "00000000000000011111000000000000000"},
    };
    for (const auto& g : font)
        if (g.c == c)
            return g.rows;
    return nullptr;
}

void DrawText(Image& img, int x, int y, const char* text, int scale, const Rgb& colour)
{
    for (const char* p = text; *p; ++p, x += 6 * scale) {
        const char* g = Glyph(*p);
        if (!g)
            continue;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g[row * 5 + col] == '1')
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx)
                            img.Set(x + col * scale + sx, y + row * scale + sy, colour);
    }
}

int TextWidth(const char* text, int scale)
{
    return int(std::strlen(text)) * 6 * scale - scale;
}

Image MakeMapImage(const Band& band)
{
    Image img(kImageSize, kImageSize);
    const int mapRows = kImageSize - kLegendRows;
    const Rgb outside = {0.25, 0.25, 0.28};
    for (int py = 0; py < mapRows; ++py) {
        for (int px = 0; px < kImageSize; ++px) {
            // Image rows run top-down; the top row is the far end (largest y).
            double x = kMapX0 + (px + 0.5) / kImageSize * (kMapX1 - kMapX0);
            double y = kMapY1 - (py + 0.5) / mapRows * (kMapY1 - kMapY0);
            double r = std::hypot(x - kCentreX, y - kCentreY);
            if (r > OuterRadius() + 0.5 || y < kStageFrontY - 0.5) {
                img.Set(px, py, outside);
                continue;
            }
            int step = int(std::floor((Level(band, x, y) - kLowest) / kStep));
            step = std::max(0, std::min(kSteps - 1, step));
            img.Set(px, py, StepColour(step));
        }
    }
    // Legend: a caption, the colour steps and their levels in dB.
    const Rgb board = {0.12, 0.12, 0.14}, ink = {0.95, 0.95, 0.95};
    for (int py = mapRows; py < kImageSize; ++py)
        for (int px = 0; px < kImageSize; ++px)
            img.Set(px, py, board);
    DrawText(img, (kImageSize - TextWidth(band.title, 3)) / 2, mapRows + 8, band.title, 3, ink);
    const int barX = 16, barW = (kImageSize - 2 * barX) / kSteps, barY = mapRows + 40, barH = 40;
    for (int s = 0; s < kSteps; ++s)
        for (int py = barY; py < barY + barH; ++py)
            for (int px = barX + s * barW + 1; px < barX + (s + 1) * barW - 1; ++px)
                img.Set(px, py, StepColour(s));
    for (int s = 0; s < kSteps; s += 2) {
        char label[16];
        std::snprintf(label, sizeof label, "%d", int(kLowest + s * kStep));
        int x = barX + s * barW;
        for (int py = barY + barH; py < barY + barH + 6; ++py)
            img.Set(x, py, ink);
        int tx = std::max(0, std::min(kImageSize - TextWidth(label, 3), x - TextWidth(label, 3) / 2));
        DrawText(img, tx, barY + barH + 10, label, 3, ink);
    }
    DrawText(img, kImageSize - TextWidth("dB", 2) - 6, barY + barH + 14, "dB", 2, ink);
    return img;
}

V2 MapUv(const V3& p);

// The seating surface of one half, following the rows, with texture
// coordinates into the map part of the image.
void SeatingSurface(Mesh& m, int side)
{
    std::vector<double> radii;
    for (const Tier& t : Tiers())
        radii.push_back((t.R0 + t.R1) / 2);
    radii.front() = Tiers().front().R0 + 0.1;
    radii.back() = OuterRadius() - 0.6;
    const int na = 32;
    std::vector<std::vector<int>> idx(radii.size(), std::vector<int>(na + 1));
    for (size_t i = 0; i < radii.size(); ++i) {
        double r = radii[i];
        for (int j = 0; j <= na; ++j) {
            double a = (PassageAngle(r) - 0.3 / r) * j / na;
            V3 p = {kCentreX + side * r * std::cos(a), kCentreY + r * std::sin(a), SeatHeight(r) + kLift};
            idx[i][j] = m.Vertex(p, MapUv(p));
        }
    }
    for (size_t i = 0; i + 1 < radii.size(); ++i)
        for (int j = 0; j < na; ++j) {
            std::vector<int> f = {idx[i][j], idx[i + 1][j], idx[i + 1][j + 1], idx[i][j + 1]};
            if (side < 0)
                std::reverse(f.begin(), f.end());
            m.Face(f);
        }
}

V2 MapUv(const V3& p)
{
    const double mapV0 = double(kLegendRows) / kImageSize;
    return {(p.x - kMapX0) / (kMapX1 - kMapX0), mapV0 + (p.y - kMapY0) / (kMapY1 - kMapY0) * (1.0 - mapV0)};
}

// The orchestra floor, where standing listeners hear the stage closest.
void OrchestraSurface(Mesh& m)
{
    double phi0 = std::asin((kStageFrontY - kCentreY) / kOrchestraRadius);
    double phi1 = kPi - phi0;
    const int n = 48;
    std::vector<int> face;
    for (int i = 0; i <= n; ++i) {
        double phi = phi0 + (phi1 - phi0) * i / n;
        V3 p = {kCentreX + kOrchestraRadius * std::cos(phi), kCentreY + kOrchestraRadius * std::sin(phi), kLift};
        face.push_back(m.Vertex(p, MapUv(p)));
    }
    m.Face(face);
}

} // namespace

bool WriteSoundMaps(const std::string& dir)
{
    for (int i = 0; i < 3; ++i) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "map_%02d", i + 1);
        Image img = MakeMapImage(kBands[i]);
        std::string png = dir + "/" + stem + ".png";
        if (!img.WritePng(png)) {
            std::fprintf(stderr, "gen_theatre: cannot write %s\n", png.c_str());
            return false;
        }
        Mesh m;
        SeatingSurface(m, 1);
        SeatingSurface(m, -1);
        OrchestraSurface(m);
        // The legend board, facing the audience (who see +x on their left).
        const double v1 = double(kLegendRows) / kImageSize;
        m.Face({m.Vertex({kBoardX1, kBoardY, kBoardZ0}, {0, 0}), m.Vertex({kBoardX0, kBoardY, kBoardZ0}, {1, 0}),
                m.Vertex({kBoardX0, kBoardY, kBoardZ1}, {1, v1}), m.Vertex({kBoardX1, kBoardY, kBoardZ1}, {0, v1})});

        IvWriter w(kLift);
        w.Open("Separator", std::string("SoundMap_") + std::to_string(i + 1));
        w.Line(std::string("# ") + kBands[i].title + ": sound pressure level over the seats, 1.6 m above them.");
        w.Line("ShapeHints { vertexOrdering COUNTERCLOCKWISE shapeType UNKNOWN_SHAPE_TYPE }");
        w.Line("Material { diffuseColor 1 1 1 }");
        w.Texture((std::string(stem) + ".png").c_str());
        w.Shape(m);
        w.Close();
        if (!WriteFile(dir + "/" + stem + ".iv", w.Text()))
            return false;
    }
    return true;
}

} // namespace gen
