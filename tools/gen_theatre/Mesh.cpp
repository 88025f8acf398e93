/*
 * Builds indexed polygon meshes whose vertices are shared when position and texture coordinate
 * match after rounding, and writes them as indented Inventor ASCII text. Box makes six PlanarQuad
 * calls, each creating its corners through Vertex and passing their indices to Face, so points_
 * and texCoords_ stay parallel. IvWriter appends every line to one string at the current depth, so
 * each Open needs a later Close.
 */
#include "Mesh.h"

#include <cmath>
#include <cstdio>

namespace gen {

V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(const V3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
V3 Cross(const V3& a, const V3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const V3& a) { return std::sqrt(Dot(a, a)); }

// Rounds to thousandths: 1.2344 and 1.2341 both give 1234.
static long Key(double v) { return std::lround(v * 1000.0); }

int Mesh::Vertex(const V3& p, const V2& t)
{
    // Texture coordinates are rounded to 1/10000; equal points with different coordinates stay
    // separate vertices.
    auto key = std::make_tuple(Key(p.x), Key(p.y), Key(p.z), Key(t.u * 10.0), Key(t.v * 10.0));
    auto it = index_.find(key);
    if (it != index_.end())
        return it->second;
    int i = int(points_.size());
    points_.push_back(p);
    texCoords_.push_back(t);
    index_.emplace(key, i);
    return i;
}

void Mesh::Face(const std::vector<int>& corners)
{
    // Drop repeated corners (degenerate edges); skip what is left of no area.
    std::vector<int> f;
    // A corner equal to the last kept one or to the first is dropped: {3, 3, 5, 7, 3} becomes {3,
    // 5, 7}.
    for (int c : corners)
        if (f.empty() || (f.back() != c && f.front() != c))
            f.push_back(c);
    if (f.size() >= 3)
        faces_.push_back(f);
}

V2 PlanarUv(const V3& p, const V3& n, double tile)
{
    // Drops the axis of the normal's largest component, ties going to z then y: n = (0, -2, 0)
    // gives (x / tile, z / tile); tile must be nonzero.
    double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (az >= ax && az >= ay)
        return {p.x / tile, p.y / tile};
    if (ay >= ax)
        return {p.x / tile, p.z / tile};
    return {p.y / tile, p.z / tile};
}

void Mesh::PlanarQuad(const V3& a, const V3& b, const V3& c, const V3& d, double tile)
{
    // If a, b, c are collinear, the triangle a, c, d supplies the normal.
    V3 n = Cross(b - a, c - a);
    if (Length(n) < 1e-9)
        n = Cross(c - a, d - a);
    Face({Vertex(a, PlanarUv(a, n, tile)), Vertex(b, PlanarUv(b, n, tile)),
          Vertex(c, PlanarUv(c, n, tile)), Vertex(d, PlanarUv(d, n, tile))});
}

void Mesh::Box(double x0, double x1, double y0, double y1, double z0, double z1, double tile)
{
    V3 p[8];
    // Bit 0 of i picks x1, bit 1 y1, bit 2 z1: i = 6 gives (x0, y1, z1).
    for (int i = 0; i < 8; ++i)
        p[i] = {i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0};
    // Each corner order gives an outward normal; here Cross(p2 - p0, p3 - p0) = (0, 0, -dx dy).
    PlanarQuad(p[0], p[2], p[3], p[1], tile);  // bottom (-z)
    PlanarQuad(p[4], p[5], p[7], p[6], tile);  // top (+z)
    PlanarQuad(p[0], p[1], p[5], p[4], tile);  // front (-y)
    PlanarQuad(p[2], p[6], p[7], p[3], tile);  // back (+y)
    PlanarQuad(p[0], p[4], p[6], p[2], tile);  // -x
    PlanarQuad(p[1], p[3], p[7], p[5], tile);  // +x
}

IvWriter::IvWriter(double lift) : lift_(lift)
{
    text_ = "#Inventor V2.1 ascii\n\n";
}

// A number with at most `decimals` decimals, without trailing zeros and
// without a negative zero, so that the text is short and reproducible.
static std::string Fixed(double v, int decimals)
{
    char buf[32];
    // 2.5 prints as 2.500 and becomes 2.5; in 100.000 the dot stops the stripping, giving 100;
    // -0.0004 ends as 0.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    if (s == "-0")
        s = "0";
    return s;
}

std::string IvWriter::Num(double v)
{
    return Fixed(v, 3);
}

std::string IvWriter::ModelPoint(const V3& w) const
{
    // World (1, 2, 3) with lift 1.6 gives 1 1.4 -2.
    return Num(w.x) + " " + Num(w.z - lift_) + " " + Num(-w.y);
}

void IvWriter::Line(const std::string& text)
{
    text_.append(size_t(depth_) * 2, ' ');
    text_ += text;
    text_ += '\n';
}

void IvWriter::Open(const std::string& node, const std::string& defName)
{
    // Depth rises after this line and Close lowers it first, so contents indent and braces line
    // up.
    Line((defName.empty() ? "" : "DEF " + defName + " ") + node + " {");
    ++depth_;
}

void IvWriter::Close()
{
    --depth_;
    Line("}");
}

void IvWriter::Texture(const char* file)
{
    Line(std::string("Texture2 { filename \"") + file + "\" }");
}

void IvWriter::Shape(const Mesh& mesh)
{
    if (mesh.Empty())
        return;
    Open("Coordinate3");
    Line("point [");
    for (const V3& p : mesh.Points())
        Line("  " + ModelPoint(p) + ",");
    Line("]");
    Close();
    Open("TextureCoordinate2");
    Line("point [");
    for (const V2& t : mesh.TexCoords())
        Line("  " + Fixed(t.u, 4) + " " + Fixed(t.v, 4) + ",");
    Line("]");
    Close();
    Open("IndexedFaceSet");
    Line("coordIndex [");
    for (const std::vector<int>& f : mesh.Faces()) {
        std::string s = " ";
        for (int i : f)
            s += " " + std::to_string(i) + ",";
        // -1 ends each face's index list.
        Line(s + " -1,");
    }
    Line("]");
    Close();
}

void IvWriter::Cylinder(const V3& base, double radius, double height)
{
    // Inventor centres a Cylinder on its origin along model Y (world +Z), hence the shift to
    // mid-height.
    V3 centre = {base.x, base.y, base.z + height / 2};
    Line("Transform { translation " + ModelPoint(centre) + " }");
    Line("Cylinder { radius " + Num(radius) + " height " + Num(height) + " }");
}

bool WriteFile(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "gen_theatre: cannot write %s\n", path.c_str());
        return false;
    }
    // fclose runs even after a short write; either failure reports and returns false.
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "gen_theatre: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace gen
