// RGB images, a fixed-seed random source and tileable value noise: the
// building blocks of the procedural textures. Everything here is
// deterministic: the same calls give the same bytes on every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

// A small fixed-seed generator (splitmix64), so that no library's random
// engine decides the output.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    double Uniform();                       // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    int Int(int lo, int hi);                // [lo, hi]
private:
    uint64_t state_;
};

struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb Mix(const Rgb& a, const Rgb& b, double t);
Rgb Scale(const Rgb& a, double s);

// An 8-bit RGB picture, rows top-down as in PNG files.
class Image {
public:
    Image(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Set(int x, int y, const Rgb& c);   // components in 0..1, clamped
    void Set8(int x, int y, uint8_t r, uint8_t g, uint8_t b);
    const uint8_t* Pixel(int x, int y) const { return &pixels_[(size_t(y) * width_ + x) * 3]; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    // Writes a PNG file (8-bit RGB, zlib at its default level). False when the
    // file cannot be written.
    bool WritePng(const std::string& path) const;
private:
    int width_, height_;
    std::vector<uint8_t> pixels_;
};

// Value noise on a lattice that repeats every `period` cells, so textures
// made from it tile without seams. Values in [0, 1).
class TileNoise {
public:
    explicit TileNoise(uint64_t seed) : seed_(seed) {}
    // (u, v) in lattice cells; the lattice repeats every `period` cells.
    double Value(double u, double v, int period) const { return Value(u, v, period, period); }
    // The same with separate periods along u and v (stretched noise).
    double Value(double u, double v, int periodU, int periodV) const;
    // Sum of `octaves` octaves starting at `period` cells per tile, each one
    // twice as fine and `gain` times as strong; result in [0, 1).
    double Fbm(double x, double y, int period, int octaves, double gain = 0.5) const
    {
        return Fbm(x, y, period, period, octaves, gain);
    }
    double Fbm(double x, double y, int periodU, int periodV, int octaves, double gain = 0.5) const;
private:
    double Lattice(int i, int j, int periodU, int periodV) const;
    uint64_t seed_;
};

double Clamp01(double v);
double SmoothStep(double e0, double e1, double x);

} // namespace gen
