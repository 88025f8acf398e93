/*
 * Builds the theatre scene as Open Inventor text through IvWriter: each piece is a Mesh filled
 * with faces, then written as its own Separator with a texture file from tex. Geometry is computed
 * for the right (east) half and mirrored with a side factor of -1, and face corners are reversed
 * so mirrored faces still wind counter-clockwise. The seating follows the Tiers() table, built
 * once on first call, and Span angle limits cut each tier into wedges around the stairways and the
 * central passage. WriteTheatre emits the header nodes, then landscape, floors, auditorium and
 * stage in that order, and writes the text to one file.
 */
#include "Theatre.h"

#include "Image.h"
#include "Mesh.h"
#include "Textures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gen {

using namespace layout;

namespace {

const double kPi = 3.14159265358979323846;
double Rad(double deg) { return deg * kPi / 180.0; }

// Angles (degrees from +x) of the two stairways that cut each half of the
// auditorium into three wedges, and the stairways' half-width in metres.
const double kStairAngles[2] = {20.0, 40.0};
// Divided by the radius to become an angle, so a stairway keeps the same width in metres on every
// row: 0.55 m at r = 11 is 0.05 rad.
const double kStairHalfWidth = 0.55;
const double kParapet = 1.1;         // wall along the top of the auditorium
const double kRoofTop = 10.4;        // top of the stage building's walls
// Column centres stand 0.75 m in front of the facade plane y = 11.
const double kColumnY = 11.75;
// Column x positions for the east half, 3.2 m apart; the west half uses their negatives.
const double kColumnX[6] = {1.8, 5.0, 8.2, 11.4, 14.6, 17.8};

// A point at radius r and angle theta about the orchestra's centre, on the
// right (side = +1) or left (side = -1) half.
V3 Arc(double r, double theta, double z, int side)
{
    // theta = 0 lies on the line y = kCentreY, the stage line where each half ends, and theta
    // grows toward +y, into the auditorium; side flips only x, so one theta gives mirror-image
    // points.
    return {kCentreX + side * r * std::cos(theta), kCentreY + r * std::sin(theta), z};
}

// A face given counter-clockwise for the right half: the left half is its
// mirror image, so its corners run the other way.
void SidedFace(Mesh& m, std::vector<int> corners, int side)
{
    if (side < 0)
        std::reverse(corners.begin(), corners.end());
    m.Face(corners);
}

// The PlanarQuad counterpart of SidedFace: a, d, c, b is the same quad traversed the other way for
// the mirrored half.
void SidedQuad(Mesh& m, const V3& a, const V3& b, const V3& c, const V3& d, double tile, int side)
{
    if (side < 0)
        m.PlanarQuad(a, d, c, b, tile);
    else
        m.PlanarQuad(a, b, c, d, tile);
}

// Angular limits of one piece of a tier as functions of the radius.
struct Span {
    // lo and hi name the limits that bound the piece; {1, 2}, for example, is the wedge between
    // the two stairways.
    int lo, hi;  // 0: the auditorium's end at the stage line; 1, 2: stairway k-1's lower / upper
                 // side; 3: the passage
    double Angle(int which, double r) const
    {
        switch (which) {
        case 0: return 0.0;
        // The half-width is added when the piece starts at this stairway and subtracted when it
        // ends there, which leaves a gap 2 * kStairHalfWidth wide for Stairway to fill.
        case 1: return Rad(kStairAngles[0]) + (lo == which ? kStairHalfWidth / r : -kStairHalfWidth / r);
        case 2: return Rad(kStairAngles[1]) + (lo == which ? kStairHalfWidth / r : -kStairHalfWidth / r);
        // Any other value (3 in use) is the passage edge, which moves with r because the passage
        // widens.
        default: return PassageAngle(r);
        }
    }
    double Lo(double r) const { return Angle(lo, r); }
    double Hi(double r) const { return Angle(hi, r); }
};

int Segments(double angle) { return std::max(1, int(std::ceil(angle / Rad(2.5)))); }

// Tread, riser and end faces of one piece of a tier.
// The end at the passage goes into `passageWall`, laid in ashlar like a wall.
void TierPiece(Mesh& m, Mesh& passageWall, const Tier& t, double zBelow, const Span& span, int side)
{
    const double tile = 2.0;
    // n comes from the span at the outer radius and is shared by both arcs, so inner and outer
    // points with the same index pair up into quads even though the limits differ between R0 and
    // R1.
    int n = Segments(span.Hi(t.R1) - span.Lo(t.R1));
    std::vector<V3> inner, outer;
    for (int i = 0; i <= n; ++i) {
        double f = double(i) / n;
        // Angles are interpolated separately at R0 and R1 because the stairway and passage limits
        // depend on the radius.
        double a0 = span.Lo(t.R0) + f * (span.Hi(t.R0) - span.Lo(t.R0));
        double a1 = span.Lo(t.R1) + f * (span.Hi(t.R1) - span.Lo(t.R1));
        inner.push_back(Arc(t.R0, a0, t.Z, side));
        outer.push_back(Arc(t.R1, a1, t.Z, side));
    }
    V3 up = {0, 0, 1};
    for (int i = 0; i < n; ++i) {
        // Tread.
        SidedFace(m, {m.Vertex(inner[i], PlanarUv(inner[i], up, tile)),
                      m.Vertex(outer[i], PlanarUv(outer[i], up, tile)),
                      m.Vertex(outer[i + 1], PlanarUv(outer[i + 1], up, tile)),
                      m.Vertex(inner[i + 1], PlanarUv(inner[i + 1], up, tile))},
                  side);
        // Riser, facing the orchestra; texture wrapped along the arc.
        double a0 = span.Lo(t.R0) + double(i) / n * (span.Hi(t.R0) - span.Lo(t.R0));
        double a1 = span.Lo(t.R0) + double(i + 1) / n * (span.Hi(t.R0) - span.Lo(t.R0));
        V3 b0 = inner[i], b1 = inner[i + 1];
        // The riser runs from the tread below (zBelow: the previous tier's Z, or 0 for the first
        // tier) up to this tread.
        b0.z = b1.z = zBelow;
        // u is arc length over tile, so the stone keeps its scale along the curve; v is height
        // over tile.
        double u0 = t.R0 * a0 / tile, u1 = t.R0 * a1 / tile;
        SidedFace(m, {m.Vertex(b0, {u0, zBelow / tile}), m.Vertex(inner[i], {u0, t.Z / tile}),
                      m.Vertex(inner[i + 1], {u1, t.Z / tile}), m.Vertex(b1, {u1, zBelow / tile})},
                  side);
    }
    // End faces: down to the floor at the stage line and at the passage,
    // one rise down beside a stairway.
    double zLo = span.lo == 0 ? 0.0 : t.Z - kRowRise;
    double zHi = span.hi == 3 ? 0.0 : t.Z - kRowRise;
    V3 a = Arc(t.R0, span.Lo(t.R0), zLo, side), b = Arc(t.R1, span.Lo(t.R1), zLo, side);
    SidedQuad(m, a, b, {b.x, b.y, t.Z}, {a.x, a.y, t.Z}, tile, side);
    a = Arc(t.R0, span.Hi(t.R0), zHi, side);
    b = Arc(t.R1, span.Hi(t.R1), zHi, side);
    // The hi end lists its corners in the opposite order to the lo end, so the two ends face away
    // from each other; the passage end uses the 4 m wall tile.
    SidedQuad(span.hi == 3 ? passageWall : m, a, {a.x, a.y, t.Z}, {b.x, b.y, t.Z}, b,
              span.hi == 3 ? 4.0 : tile, side);
}

// A stairway: two steps for each tier, between the wedges.
void Stairway(Mesh& m, double angle, int side)
{
    const double tile = 2.0;
    double zBelow = 0.0;
    V3 up = {0, 0, 1};
    for (const Tier& t : Tiers()) {
        // The walkway has no stairs; it only raises the base of the next tier's first riser.
        if (t.Walkway) {
            zBelow = t.Z;
            continue;
        }
        double rm = (t.R0 + t.R1) / 2;
        // Each tier gets two steps, each half its depth and half its rise: the inner one at Z -
        // kRowRise/2 and the outer at Z. For a tier at Z = 0.8 they sit at 0.6 and 0.8, each
        // rising 0.2 m.
        double steps[2][3] = {{t.R0, rm, t.Z - kRowRise / 2}, {rm, t.R1, t.Z}};
        double zb = zBelow;
        for (auto& s : steps) {
            double r0 = s[0], r1 = s[1], z = s[2];
            // Edges at angle ± half-width/r match the Span limits of the neighbouring wedges, so
            // the steps fill the gap between them exactly.
            V3 p[4] = {Arc(r0, Rad(angle) - kStairHalfWidth / r0, z, side),
                       Arc(r1, Rad(angle) - kStairHalfWidth / r1, z, side),
                       Arc(r1, Rad(angle) + kStairHalfWidth / r1, z, side),
                       Arc(r0, Rad(angle) + kStairHalfWidth / r0, z, side)};
            SidedFace(m, {m.Vertex(p[0], PlanarUv(p[0], up, tile)), m.Vertex(p[1], PlanarUv(p[1], up, tile)),
                          m.Vertex(p[2], PlanarUv(p[2], up, tile)), m.Vertex(p[3], PlanarUv(p[3], up, tile))},
                      side);
            V3 b0 = p[0], b3 = p[3];
            b0.z = b3.z = zb;
            // Riser at the step's inner edge, from the previous step or tier up to this one; zb
            // then advances, so the outer step's riser starts at the inner step's height.
            SidedQuad(m, b0, p[0], p[3], b3, tile, side);
            zb = z;
        }
        zBelow = t.Z;
    }
}

// The wall round the back of the auditorium with its parapet, for one piece.
void OuterWall(Mesh& m, const Span& span, int side)
{
    const double tile = 4.0;
    // The wall is 0.5 m thick and lies against the last tier; with the 27 tiers that is r from
    // 29.9 to 30.4 m.
    const double r1 = OuterRadius(), r0 = r1 - 0.5;
    // Parapet top: last tread (27 * 0.4 = 10.8) plus 1.1, so 11.9 m.
    const double top = Tiers().back().Z + kParapet;
    int n = Segments(span.Hi(r1) - span.Lo(r1));
    for (int i = 0; i < n; ++i) {
        double f0 = double(i) / n, f1 = double(i + 1) / n;
        double o0 = span.Lo(r1) + f0 * (span.Hi(r1) - span.Lo(r1));
        double o1 = span.Lo(r1) + f1 * (span.Hi(r1) - span.Lo(r1));
        // Inner angles are interpolated at r0, where the Span limits differ from those at r1.
        double i0 = span.Lo(r0) + f0 * (span.Hi(r0) - span.Lo(r0));
        double i1 = span.Lo(r0) + f1 * (span.Hi(r0) - span.Lo(r0));
        double u0 = r1 * o0 / tile, u1 = r1 * o1 / tile;
        // Outer face, facing away from the orchestra.
        V3 a = Arc(r1, o0, 0, side), b = Arc(r1, o1, 0, side);
        SidedFace(m, {m.Vertex(a, {u0, 0}), m.Vertex(b, {u1, 0}),
                      m.Vertex({b.x, b.y, top}, {u1, top / tile}), m.Vertex({a.x, a.y, top}, {u0, top / tile})},
                  side);
        // Top and inner face of the parapet.
        V3 c = Arc(r0, i0, top, side), d = Arc(r0, i1, top, side);
        SidedQuad(m, {a.x, a.y, top}, {b.x, b.y, top}, d, c, tile, side);
        double z = Tiers().back().Z;
        // The inner face rises only from the last tread to the top, because the seating fills the
        // space below it.
        SidedFace(m, {m.Vertex({c.x, c.y, z}, {r0 * i0 / tile, z / tile}), m.Vertex(c, {r0 * i0 / tile, top / tile}),
                      m.Vertex(d, {r0 * i1 / tile, top / tile}), m.Vertex({d.x, d.y, z}, {r0 * i1 / tile, z / tile})},
                  side);
    }
    // Ends of the wall at the stage line and at the passage.
    for (int end = 0; end < 2; ++end) {
        double ao = end == 0 ? span.Lo(r1) : span.Hi(r1), ai = end == 0 ? span.Lo(r0) : span.Hi(r0);
        V3 a = Arc(r0, ai, 0, side), b = Arc(r1, ao, 0, side);
        // The two ends take opposite corner orders so each faces outward from the piece.
        if (end == 0)
            SidedQuad(m, a, b, {b.x, b.y, top}, {a.x, a.y, top}, tile, side);
        else
            SidedQuad(m, a, {a.x, a.y, top}, {b.x, b.y, top}, b, tile, side);
    }
}

// Builds node names such as Name("SeatsEast", 3, 1) -> "SeatsEast_3_01" or Name("Door", 2) ->
// "Door_02"; a negative b or c drops that part, and snprintf cuts anything past 63 characters.
std::string Name(const char* stem, int a, int b = -1, int c = -1)
{
    char buf[64];
    if (c >= 0)
        std::snprintf(buf, sizeof buf, "%s_%d_%02d_%d", stem, a, b, c);
    else if (b >= 0)
        std::snprintf(buf, sizeof buf, "%s_%d_%02d", stem, a, b);
    else
        std::snprintf(buf, sizeof buf, "%s_%02d", stem, a);
    return buf;
}

const char* SideName(int side) { return side > 0 ? "East" : "West"; }

// Each piece is its own Separator, so its texture stays with its own shape.
void Piece(IvWriter& w, const std::string& name, const char* texture, const Mesh& m)
{
    w.Open("Separator", name);
    w.Texture(texture);
    w.Shape(m);
    w.Close();
}

void WriteAuditorium(IvWriter& w)
{
    w.Open("Separator", "Auditorium");
    const std::vector<Tier>& tiers = Tiers();
    // East half first, then the mirrored west half, each under its own Cavea separator.
    for (int side : {1, -1}) {
        w.Open("Separator", std::string("Cavea") + SideName(side));
        double zBelow = 0.0;
        for (size_t k = 0; k < tiers.size(); ++k) {
            const Tier& t = tiers[k];
            // The walkway tier is a single span from the stage line to the passage; ordinary tiers
            // are three wedges cut by the two stairways.
            const std::vector<Span> spans =
                t.Walkway ? std::vector<Span>{{0, 3}} : std::vector<Span>{{0, 1}, {1, 2}, {2, 3}};
            // Collects the passage end of the tier's last span (hi = 3), written once per tier as
            // a wall-stone piece.
            Mesh passageWall;
            for (size_t s = 0; s < spans.size(); ++s) {
                Mesh m;
                TierPiece(m, passageWall, t, zBelow, spans[s], side);
                // The walkway and every fourth row are laid in travertine.
                const char* texture = t.Walkway || k % 4 == 3 ? tex::Travertine : tex::Limestone;
                std::string name = std::string(t.Walkway ? "Walkway" : "Seats") + SideName(side);
                Piece(w, Name(name.c_str(), int(k), int(s)), texture, m);
            }
            Piece(w, Name((std::string("PassageWall") + SideName(side)).c_str(), int(k)), tex::WallStone, passageWall);
            // The next tier's risers start on this tread.
            zBelow = t.Z;
        }
        for (int s = 0; s < 2; ++s) {
            Mesh m;
            Stairway(m, kStairAngles[s], side);
            Piece(w, Name((std::string("Stairway") + SideName(side)).c_str(), s), tex::Travertine, m);
        }
        const Span wall[3] = {{0, 1}, {1, 2}, {2, 3}};
        for (int s = 0; s < 3; ++s) {
            Mesh m;
            OuterWall(m, wall[s], side);
            Piece(w, Name((std::string("OuterWall") + SideName(side)).c_str(), s), tex::WallStone, m);
        }
        w.Close();
    }
    w.Close();
}

void WriteFloors(IvWriter& w)
{
    // The orchestra: a circle cut by the front of the stage, paved in marble.
    {
        Mesh m;
        // phi0 is where the circle meets the stage front: asin((15.5 - 18) / 8) is about -18
        // degrees, so the arc runs from there through the auditorium side to about 198 degrees,
        // and the face's closing edge lies along the stage front.
        double phi0 = std::asin((kStageFrontY - kCentreY) / kOrchestraRadius);
        double phi1 = kPi - phi0;
        std::vector<int> face;
        int n = 64;
        V3 up = {0, 0, 1};
        for (int i = 0; i <= n; ++i) {
            double phi = phi0 + (phi1 - phi0) * i / n;
            // Raised 2 cm, above the parodos (1 cm) and the ground near the theatre (-5 cm).
            V3 p = {kCentreX + kOrchestraRadius * std::cos(phi), kCentreY + kOrchestraRadius * std::sin(phi), 0.02};
            // UVs take 6 m per texture unit, with 0.5 at the orchestra's centre.
            face.push_back(m.Vertex(p, {p.x / 6.0 + 0.5, (p.y - kCentreY) / 6.0 + 0.5}));
        }
        (void)up;
        m.Face(face);
        Piece(w, "Orchestra", tex::Pavement, m);
    }
    // The entrance passage on the axis, from the orchestra out beyond the
    // back of the auditorium.
    {
        Mesh m;
        std::vector<double> radii;
        for (const Tier& t : Tiers())
            radii.push_back(t.R0);
        radii.push_back(OuterRadius());
        std::vector<V3> left, right;
        for (double r : radii) {
            double a = PassageAngle(r);
            right.push_back(Arc(r, a, 0.0, 1));
            left.push_back(Arc(r, a, 0.0, -1));
        }
        double grow = 0.4;
        V3 lastR = right.back(), lastL = left.back();
        // Past the wall the passage runs on to y = 60 and y = 75, widening by 0.4 m per metre of y
        // on each side; both times dx is measured from the last wall point.
        for (double y : {60.0, 75.0}) {
            double dx = (y - lastR.y) * grow;
            right.push_back({lastR.x + dx, y, 0.0});
            left.push_back({lastL.x - dx, y, 0.0});
        }
        // Corners go left edge, right edge, then one step further out, so each quad winds
        // counter-clockwise seen from above.
        for (size_t i = 0; i + 1 < right.size(); ++i)
            m.PlanarQuad(left[i], right[i], right[i + 1], left[i + 1], 2.0);
        Piece(w, "Passage", tex::Travertine, m);
    }
    // Paved ways between the stage and the ends of the auditorium.
    for (int side : {1, -1}) {
        Mesh m;
        // A strip from |x| = 7 m to 3 m past the outer wall, between the stage front and the stage
        // line y = kCentreY, 1 cm above z = 0.
        double x0 = 7.0, x1 = OuterRadius() + 3.0;
        SidedQuad(m, {side * x0, kStageFrontY, 0.01}, {side * x1, kStageFrontY, 0.01},
                  {side * x1, kCentreY, 0.01}, {side * x0, kCentreY, 0.01}, 2.0, side);
        Piece(w, std::string("Parodos") + SideName(side), tex::Travertine, m);
    }
}

void WriteStage(IvWriter& w)
{
    w.Open("Separator", "StageBuilding");
    // The stage platform: a plank floor on a stone front.
    {
        Mesh floor;
        // The floor spans the full 40 m width from the facade to the stage front, at stage height.
        floor.PlanarQuad({-20, kFacadeY, kStageHeight}, {20, kFacadeY, kStageHeight},
                         {20, kStageFrontY, kStageHeight}, {-20, kStageFrontY, kStageHeight}, 3.0);
        Piece(w, "StageFloor", tex::Wood, floor);
        Mesh front;
        front.PlanarQuad({-20, kStageFrontY, 0}, {20, kStageFrontY, 0}, {20, kStageFrontY, kStageHeight},
                         {-20, kStageFrontY, kStageHeight}, 2.0);
        Piece(w, "StageFront", tex::Travertine, front);
    }
    // The facade: wall bays between the columns, two storeys.
    std::vector<double> xs = {-20.0};
    // xs runs -20, -17.8 ... -1.8, 1.8 ... 17.8, 20: 14 edges and 13 bays, including the gap
    // between the two central columns.
    for (int i = 5; i >= 0; --i)
        xs.push_back(-kColumnX[i]);
    for (int i = 0; i < 6; ++i)
        xs.push_back(kColumnX[i]);
    xs.push_back(20.0);
    // Storey limits: the stage floor, the lower capitals' top (5.75) and the top of the walls.
    const double storeys[3] = {kStageHeight, 5.75, kRoofTop};
    // The large ashlar image goes on few nodes: each node that names a file
    // holds its own copy of the pixels until the scene is packed.
    for (int s = 0; s < 2; ++s) {
        Mesh m;
        for (size_t b = 0; b + 1 < xs.size(); ++b)
            m.PlanarQuad({xs[b], kFacadeY, storeys[s]}, {xs[b + 1], kFacadeY, storeys[s]},
                         {xs[b + 1], kFacadeY, storeys[s + 1]}, {xs[b], kFacadeY, storeys[s + 1]}, 8.0);
        Piece(w, Name("ScaenaeFrons", s + 1), tex::Ashlar, m);
    }
    // Doors: the royal door in the middle and one on either side.
    const double doors[3][3] = {{0.0, 2.8, 3.5}, {-9.8, 2.0, 3.1}, {9.8, 2.0, 3.1}};
    for (int d = 0; d < 3; ++d) {
        Mesh m;
        double x = doors[d][0], half = doors[d][1] / 2, top = doors[d][2];
        // Doors sit 3 cm in front of the facade plane so they don't coincide with the wall quad;
        // each shows the whole door image (UV 0 to 1).
        V3 a = {x - half, kFacadeY + 0.03, kStageHeight}, b = {x + half, kFacadeY + 0.03, kStageHeight};
        m.Face({m.Vertex(a, {0, 0}), m.Vertex(b, {1, 0}), m.Vertex({b.x, b.y, top}, {1, 1}),
                m.Vertex({a.x, a.y, top}, {0, 1})});
        Piece(w, Name("Door", d), tex::Door, m);
    }
    // Columns with pedestals, capitals and entablatures.
    const double level[2][6] = {
        // pedestal bottom, shaft bottom, shaft top, capital top, radius, pedestal half-width
        {kStageHeight, 1.9, 5.4, 5.75, 0.30, 0.45},
        {6.5, 7.0, 9.1, 9.35, 0.24, 0.36},
    };
    // Columns are numbered 0..23 straight through both storeys and sides, so upper-storey east
    // column i becomes Column_2_(18 + i).
    int column = 0;
    for (int s = 0; s < 2; ++s) {
        const double* L = level[s];
        for (int side : {-1, 1}) {
            for (int i = 0; i < 6; ++i) {
                double x = side * kColumnX[i];
                w.Open("Separator", Name("Column", s + 1, column++));
                // A texture node inside the separator applies to the shapes after it: travertine
                // for the pedestal, marble for the capital and the shaft cylinder.
                w.Texture(tex::Travertine);
                Mesh base;
                base.Box(x - L[5], x + L[5], kColumnY - L[5], kColumnY + L[5], L[0], L[1], 1.0);
                w.Shape(base);
                w.Texture(tex::Marble);
                Mesh capital;
                // The capital is 92% of the pedestal's half-width and runs from the shaft top to
                // the capital top.
                double c = L[5] * 0.92;
                capital.Box(x - c, x + c, kColumnY - c, kColumnY + c, L[2], L[3], 1.0);
                w.Shape(capital);
                // The shaft starts at the shaft bottom and reaches the shaft top: 3.5 m tall
                // below, 2.1 m above.
                w.Cylinder({x, kColumnY, L[1]}, L[4], L[2] - L[1]);
                w.Close();
            }
        }
        Mesh beam;
        // The lower entablature ends at 6.5 m, where the upper pedestals begin.
        double top = s == 0 ? 6.5 : 9.95;
        // It reaches from the facade to 0.1 m past the front of the pedestals.
        beam.Box(-18.5, 18.5, kFacadeY, kColumnY + L[5] + 0.1, L[3], top, 2.0);
        Piece(w, Name("Entablature", s + 1), tex::Marble, beam);
    }
    // The body of the stage building behind the facade, its roof and the
    // canopy over the stage.
    {
        Mesh body;
        // Back wall at y = 4; the building's body runs from y = 4 to the facade at y = 11.
        body.PlanarQuad({20, 4, 0}, {-20, 4, 0}, {-20, 4, kRoofTop}, {20, 4, kRoofTop}, 4.0);
        for (int side : {-1, 1}) {
            V3 a = {side * 20.0, 4, 0}, b = {side * 20.0, kFacadeY, 0};
            V3 c = {side * 20.0, kFacadeY, kRoofTop}, d = {side * 20.0, 4, kRoofTop};
            // The two side walls take opposite corner orders so each faces outward.
            if (side > 0)
                body.PlanarQuad(a, d, c, b, 4.0);
            else
                body.PlanarQuad(a, b, c, d, 4.0);
            // Gable ends.
            V3 ridge = {side * 20.0, 7.5, 12.4};
            if (side > 0)
                body.Face({body.Vertex(d, PlanarUv(d, {1, 0, 0}, 4.0)), body.Vertex(ridge, PlanarUv(ridge, {1, 0, 0}, 4.0)),
                           body.Vertex(c, PlanarUv(c, {1, 0, 0}, 4.0))});
            else
                body.Face({body.Vertex(c, PlanarUv(c, {1, 0, 0}, 4.0)), body.Vertex(ridge, PlanarUv(ridge, {1, 0, 0}, 4.0)),
                           body.Vertex(d, PlanarUv(d, {1, 0, 0}, 4.0))});
        }
        Piece(w, "StageBody", tex::WallStone, body);
        Mesh roof;
        // Two roof slopes run from eaves 0.2 m below the wall top, overhanging by 0.3 m, up to the
        // ridge.
        roof.PlanarQuad({-20.3, kFacadeY + 0.3, kRoofTop - 0.2}, {20.3, kFacadeY + 0.3, kRoofTop - 0.2},
                        {20.3, 7.5, 12.4}, {-20.3, 7.5, 12.4}, 3.0);
        roof.PlanarQuad({20.3, 3.7, kRoofTop - 0.2}, {-20.3, 3.7, kRoofTop - 0.2}, {-20.3, 7.5, 12.4},
                        {20.3, 7.5, 12.4}, 3.0);
        Piece(w, "StageRoof", tex::RoofTiles, roof);
        Mesh canopyTop, canopyUnder;
        // The canopy slopes from the wall top at the facade down to 10 m at y = 15.2, just short
        // of the stage front at 15.5.
        double y0 = kFacadeY, y1 = 15.2, z0 = kRoofTop, z1 = 10.0;
        canopyTop.PlanarQuad({-20.3, y0, z0}, {-20.3, y1, z1}, {20.3, y1, z1}, {20.3, y0, z0}, 3.0);
        // The ceiling is a second surface 0.25 m lower, wound the other way from the canopy's top,
        // plus a strip that closes the front edge.
        canopyUnder.PlanarQuad({-20.3, y0, z0 - 0.25}, {20.3, y0, z0 - 0.25}, {20.3, y1, z1 - 0.25},
                               {-20.3, y1, z1 - 0.25}, 3.0);
        canopyUnder.PlanarQuad({-20.3, y1, z1 - 0.25}, {20.3, y1, z1 - 0.25}, {20.3, y1, z1}, {-20.3, y1, z1}, 3.0);
        Piece(w, "CanopyRoof", tex::RoofTiles, canopyTop);
        Piece(w, "CanopyCeiling", tex::Wood, canopyUnder);
    }
    // The wings that close the stage on either side.
    for (int side : {-1, 1}) {
        Mesh wing;
        // Wings are boxes 4 m wide outside x = ±20, from the back wall to the stage front, 0.6 m
        // taller than the walls.
        double x0 = side > 0 ? 20.0 : -24.0, x1 = side > 0 ? 24.0 : -20.0;
        wing.Box(x0, x1, 4.0, kStageFrontY, 0.0, kRoofTop + 0.6, 4.0);
        Piece(w, std::string("Wing") + SideName(side), tex::WallStone, wing);
        Mesh top;
        top.Box(x0 - 0.2, x1 + 0.2, 3.8, kStageFrontY + 0.2, kRoofTop + 0.6, kRoofTop + 0.9, 3.0);
        Piece(w, std::string("WingCornice") + SideName(side), tex::Travertine, top);
    }
    w.Close();
}

// Hills around the site: heights along the horizon from tileable noise.
double HillHeight(const TileNoise& n, double r, double theta)
{
    // ring rises from 0 to 1 between 90 and 320 m, so near the theatre the ground stays 5 cm below
    // z = 0 and only the far rings form hills.
    double ring = SmoothStep(90.0, 320.0, r);
    // Noise is sampled at theta / 2pi, which goes from 0 to 1 once round the horizon, so a
    // tileable noise joins up where theta wraps.
    double h = 8.0 + 38.0 * n.Fbm(theta / (2 * kPi), 0.5, 6, 4);
    return -0.05 + ring * h;
}

void WriteLandscape(IvWriter& w)
{
    TileNoise hills(7);
    const double cx = 0.0, cy = 20.0;
    {
        Mesh m;
        // Ring radii widen outward: fine rings near the theatre, coarse ones out to 430 m; ring 0
        // puts all its points at the centre.
        const double rings[] = {0, 12, 25, 40, 60, 80, 100, 130, 160, 200, 250, 300, 360, 430};
        const int nr = int(sizeof rings / sizeof rings[0]), na = 96;
        std::vector<std::vector<int>> idx(nr, std::vector<int>(na + 1));
        for (int i = 0; i < nr; ++i) {
            for (int j = 0; j <= na; ++j) {
                // j % na makes the last column reuse angle 0, closing each ring with a duplicate
                // vertex.
                double theta = 2 * kPi * (j % na) / na;
                double r = rings[i];
                V3 p = {cx + r * std::cos(theta), cy + r * std::sin(theta), HillHeight(hills, r, theta)};
                idx[i][j] = m.Vertex(p, {p.x / 16.0, p.y / 16.0});
            }
        }
        for (int i = 0; i + 1 < nr; ++i)
            for (int j = 0; j < na; ++j)
                m.Face({idx[i][j], idx[i + 1][j], idx[i + 1][j + 1], idx[i][j + 1]});
        Piece(w, "Ground", tex::Ground, m);
    }
    {
        // The sky: a dome lit by nothing but itself.
        w.Open("Separator", "Sky");
        // BASE_COLOR skips lighting, and a white diffuse colour leaves the texture's colours as
        // they are.
        w.Line("LightModel { model BASE_COLOR }");
        w.Line("Material { diffuseColor 1 1 1 }");
        w.Texture(tex::Sky);
        Mesh m;
        const double radius = 460.0, zc = -20.0;
        const int na = 48;
        const double elevations[] = {-6, 0, 3, 6, 10, 15, 22, 30, 40, 52, 65, 78, 89.9};
        const int ne = int(sizeof elevations / sizeof elevations[0]);
        std::vector<std::vector<int>> idx(ne, std::vector<int>(na + 1));
        for (int i = 0; i < ne; ++i) {
            double e = Rad(elevations[i]);
            for (int j = 0; j <= na; ++j) {
                double a = 2 * kPi * j / na;
                V3 p = {cx + radius * std::cos(e) * std::cos(a), cy + radius * std::cos(e) * std::sin(a),
                        zc + radius * std::sin(e)};
                // v maps elevation to image height (45 degrees gives 0.5), kept 0.004 inside the
                // image's edges; -6 degrees clamps to 0.004.
                double v = std::max(0.004, std::min(0.996, elevations[i] / 90.0));
                // u runs from 0 to 3 around the dome, so the sky image repeats three times; the
                // last column gets u = 3 rather than column 0's u, so the texture doesn't jump
                // back across the closing strip.
                idx[i][j] = m.Vertex(p, {3.0 * j / na, v});
            }
        }
        // Faces turned toward the inside of the dome.
        for (int i = 0; i + 1 < ne; ++i)
            for (int j = 0; j < na; ++j)
                m.Face({idx[i][j], idx[i + 1][j], idx[i + 1][j + 1], idx[i][j + 1]});
        w.Shape(m);
        w.Close();
    }
}

} // namespace

const std::vector<Tier>& Tiers()
{
    // Built once, on first call: 27 tiers, each 0.4 m higher than the last; tier 13 is the 1.6 m
    // walkway and the rest are 0.8 m rows. Tier 0 spans r 8 to 8.8 at Z 0.4, and the last ends at
    // r 30.4, Z 10.8.
    static const std::vector<Tier> tiers = [] {
        std::vector<Tier> t;
        double r = kOrchestraRadius, z = 0.0;
        for (int k = 0; k < 27; ++k) {
            bool walkway = k == 13;
            double depth = walkway ? 1.6 : kRowDepth;
            z += kRowRise;
            t.push_back({r, r + depth, z, walkway});
            r += depth;
        }
        return t;
    }();
    return tiers;
}

double OuterRadius()
{
    return Tiers().back().R1;
}

double PassageHalfWidth(double r)
{
    // Grows 0.4 m per metre of radius: 4.4 m at r = 8, 13.36 m at r = 30.4.
    return 4.4 + 0.4 * (r - kOrchestraRadius);
}

double PassageAngle(double r)
{
    // Since x = r cos(angle), this is where the arc meets x = half-width; at r = 8 it is
    // acos(0.55), about 57 degrees.
    return std::acos(PassageHalfWidth(r) / r);
}

double SeatHeight(double r)
{
    const std::vector<Tier>& t = Tiers();
    // Linear between tread midpoints, starting from height 0 at the first row's inner edge: r =
    // 8.2 gives 0.2 and r = 8.4 (tier 0's middle) gives 0.4. Past the last midpoint it stays at
    // the last tread's height.
    double prevR = t.front().R0, prevZ = 0.0;
    for (const Tier& tier : t) {
        double mid = (tier.R0 + tier.R1) / 2;
        if (r <= mid)
            return prevZ + (tier.Z - prevZ) * Clamp01((r - prevR) / (mid - prevR));
        prevR = mid;
        prevZ = tier.Z;
    }
    return t.back().Z;
}

bool WriteTheatre(const std::string& modelsDir)
{
    IvWriter w;
    // The header nodes come before the scene so every piece inherits the vertex ordering, the
    // light and the default material.
    w.Open("Separator", "Tallivor");
    w.Line("# An open-air theatre in stone. Metres, Y up; the stage faces +Z.");
    w.Line("ShapeHints { vertexOrdering COUNTERCLOCKWISE shapeType UNKNOWN_SHAPE_TYPE creaseAngle 0.5 }");
    w.Line("Complexity { value 0.6 }");
    w.Line("DEF Sun DirectionalLight { intensity 0.55 direction -0.45 -0.75 0.48 }");
    w.Line("Material { ambientColor 0.42 0.42 0.42 diffuseColor 0.6 0.6 0.6 specularColor 0 0 0 }");
    WriteLandscape(w);
    WriteFloors(w);
    WriteAuditorium(w);
    WriteStage(w);
    w.Close();
    // The result is WriteFile's; the textures are written separately.
    return WriteFile(modelsDir + "/tallivor.iv", w.Text());
}

} // namespace gen
