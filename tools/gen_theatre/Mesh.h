// Polygon meshes in world coordinates (metres, +Z up) and the writer of the
// Inventor text that holds them. Scenes are written Y-up: world point
// (x, y, z) becomes model point (x, z - lift, -y), which the viewer's +90
// degree turn about X (and, for the sound maps, its lift of 1.6 m) brings
// back to (x, y, z).
#pragma once
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace gen {

struct V3 {
    double x = 0, y = 0, z = 0;
};
struct V2 {
    double u = 0, v = 0;
};

V3 operator+(const V3& a, const V3& b);
V3 operator-(const V3& a, const V3& b);
V3 operator*(const V3& a, double s);
V3 Cross(const V3& a, const V3& b);
double Dot(const V3& a, const V3& b);
double Length(const V3& a);

class Mesh {
public:
    // A vertex with its texture coordinate; equal vertices are shared.
    int Vertex(const V3& p, const V2& t);
    // A face through vertices in counter-clockwise order seen from its front.
    void Face(const std::vector<int>& corners);
    // A planar quad (a, b, c, d counter-clockwise from the front) whose
    // texture is projected along the dominant axis of its normal, `tile`
    // metres per repeat.
    void PlanarQuad(const V3& a, const V3& b, const V3& c, const V3& d, double tile);
    // An axis-aligned box with all six faces, planar texture mapping.
    void Box(double x0, double x1, double y0, double y1, double z0, double z1, double tile);

    bool Empty() const { return faces_.empty(); }
    const std::vector<V3>& Points() const { return points_; }
    const std::vector<V2>& TexCoords() const { return texCoords_; }
    const std::vector<std::vector<int>>& Faces() const { return faces_; }

private:
    std::vector<V3> points_;
    std::vector<V2> texCoords_;
    std::vector<std::vector<int>> faces_;
    std::map<std::tuple<long, long, long, long, long>, int> index_;
};

V2 PlanarUv(const V3& p, const V3& normal, double tile);

// Builds Inventor ASCII text.
class IvWriter {
public:
    explicit IvWriter(double lift = 0.0);
    void Open(const std::string& node, const std::string& defName = "");  // "DEF name Node {"
    void Close();
    void Line(const std::string& text);
    void Texture(const char* file);
    // The mesh as Coordinate3 + TextureCoordinate2 + IndexedFaceSet.
    void Shape(const Mesh& mesh);
    // A vertical cylinder (world axis +Z) standing on `base`.
    void Cylinder(const V3& base, double radius, double height);
    std::string Text() const { return text_; }

    static std::string Num(double v);
    std::string ModelPoint(const V3& world) const;

private:
    std::string text_;
    int depth_ = 0;
    double lift_;
};

bool WriteFile(const std::string& path, const std::string& text);

} // namespace gen
