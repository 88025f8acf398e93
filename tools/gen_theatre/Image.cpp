/*
 * Implements the deterministic helpers: a splitmix-style generator, colour arithmetic, an RGB
 * buffer with bounds-checked writes, a PNG encoder built on zlib, and periodic value noise.
 * WritePng filters each row adaptively, deflates all rows at once with compress2, and wraps the
 * result in IHDR, IDAT and IEND chunks that carry CRCs. TileNoise hashes wrapped lattice corners
 * and blends them with smoothstep weights. Fbm sums octaves whose periods double, so every octave
 * still tiles over the same unit square.
 */
#include "Image.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gen {

uint64_t Rng::Next()
{
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits and scales them by 2^-53, so every result is an exact double in [0, 1).
double Rng::Uniform()
{
    return double(Next() >> 11) * (1.0 / 9007199254740992.0);
}

// Folds the draw onto hi - lo + 1 values by remainder, so hi must not be below lo. For example,
// Int(1, 6) takes Next() % 6, which is 0..5, and adds 1.
int Rng::Int(int lo, int hi)
{
    return lo + int(Next() % uint64_t(hi - lo + 1));
}

Rgb Mix(const Rgb& a, const Rgb& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(const Rgb& a, double s)
{
    return {a.r * s, a.g * s, a.b * s};
}

double Clamp01(double v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

double SmoothStep(double e0, double e1, double x)
{
    // The position of x between e0 and e1 is clamped to 0..1 and then eased as 3t² - 2t³. A point
    // halfway gives 0.5, and the slope is zero at both ends.
    double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

Image::Image(int width, int height)
    : width_(width), height_(height), pixels_(size_t(width) * height * 3, 0)
{
}

static uint8_t To8(double v)
{
    // Rounds to the nearest level: 0.5 scales to 127.5, which becomes 128.
    return uint8_t(std::lround(Clamp01(v) * 255.0));
}

void Image::Set(int x, int y, const Rgb& c)
{
    Set8(x, y, To8(c.r), To8(c.g), To8(c.b));
}

void Image::Set8(int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    // Writes outside the image are dropped, so shapes may be drawn partly off the edge.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

// --- PNG writing -----------------------------------------------------------

static void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The length counts only the data, while the CRC covers the type and the data that were just
// appended, not the length.
static void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    Put32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &out[start], uInt(out.size() - start));
    Put32(out, uint32_t(crc));
}

static int Paeth(int a, int b, int c)
{
    int p = a + b - c;
    // Picks whichever of left, above and upper-left lies closest to a + b - c; ties go to a, then
    // to b.
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

bool Image::WritePng(const std::string& path) const
{
    // Filter each row with the filter whose output has the smallest sum of
    // absolute values (the usual heuristic), then deflate the whole.
    const size_t stride = size_t(width_) * 3;
    std::vector<uint8_t> filtered;
    filtered.reserve((stride + 1) * height_);
    std::vector<uint8_t> zero(stride, 0), candidate(stride), best(stride);
    for (int y = 0; y < height_; ++y) {
        const uint8_t* row = &pixels_[stride * y];
        // The first row predicts from a row of zeros, which stands for the row above the image.
        const uint8_t* up = y > 0 ? &pixels_[stride * (y - 1)] : zero.data();
        long bestScore = -1;
        int bestFilter = 0;
        for (int f = 0; f < 5; ++f) {
            long score = 0;
            for (size_t i = 0; i < stride; ++i) {
                // An offset of 3 bytes reaches the same channel of the previous pixel.
                int a = i >= 3 ? row[i - 3] : 0;
                int b = up[i];
                int c = i >= 3 ? up[i - 3] : 0;
                int pred = 0;
                switch (f) {
                case 1: pred = a; break;
                case 2: pred = b; break;
                case 3: pred = (a + b) / 2; break;
                case 4: pred = Paeth(a, b, c); break;
                default: break;
                }
                // The residual wraps modulo 256, which a decoder undoes by adding the prediction
                // back.
                uint8_t v = uint8_t(row[i] - pred);
                candidate[i] = v;
                // Scores each byte as a signed magnitude, so 255 counts as 1 and small negative
                // residuals stay cheap.
                score += v < 128 ? v : 256 - v;
            }
            // A strict comparison keeps the lowest filter number when scores tie.
            if (bestScore < 0 || score < bestScore) {
                bestScore = score;
                bestFilter = f;
                best = candidate;
            }
        }
        filtered.push_back(uint8_t(bestFilter));
        filtered.insert(filtered.end(), best.begin(), best.end());
    }
    // compressBound gives the worst-case size, so compress2 cannot run out of room; it then sets
    // packedSize to the real length.
    uLongf packedSize = compressBound(uLong(filtered.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, filtered.data(), uLong(filtered.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, uint32_t(width_));
    Put32(header, uint32_t(height_));
    header.push_back(8);  // bit depth
    header.push_back(2);  // colour type: RGB
    header.push_back(0);  // deflate
    header.push_back(0);  // adaptive filtering
    header.push_back(0);  // no interlace
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // The file is closed even after a failed write, and both the write and the close must succeed.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// --- Noise -------------------------------------------------------------------

// i modulo period, in 0..period-1 (a mask when the period is a power of two).
static inline int Wrap(int i, int period)
{
    // A power of two takes the mask path, so Wrap(-1, 8) is 7. Other periods use the double
    // modulo, so Wrap(-1, 6) is 5.
    if ((period & (period - 1)) == 0)
        return i & (period - 1);
    return ((i % period) + period) % period;
}

// The seed, both coordinates and both periods are mixed into one value before the final
// scrambling. The same corner under different periods therefore hashes from different inputs.
double TileNoise::Lattice(int i, int j, int periodU, int periodV) const
{
    // i and j are already wrapped into their periods.
    uint64_t h = (seed_ * 0x9E3779B97F4A7C15ull) ^ (uint64_t(uint32_t(i)) << 32 | uint32_t(j)) ^
                 (uint64_t(periodU) * 0xD6E8FEB86659FD93ull) ^ (uint64_t(periodV) << 20);
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    return double(h >> 11) * (1.0 / 9007199254740992.0);
}

double TileNoise::Value(double u, double v, int periodU, int periodV) const
{
    double fu = std::floor(u), fv = std::floor(v);
    int i = int(fu), j = int(fv);
    double tu = u - fu, tv = v - fv;
    tu = tu * tu * (3 - 2 * tu);
    tv = tv * tv * (3 - 2 * tv);
    // Wrapping i + 1 means the last cell blends toward column 0. For example, with period 4 and u
    // = 3.5, i0 is 3 and i1 is 0, so the tile edge matches the start.
    int i0 = Wrap(i, periodU), i1 = Wrap(i + 1, periodU);
    int j0 = Wrap(j, periodV), j1 = Wrap(j + 1, periodV);
    double a = Lattice(i0, j0, periodU, periodV), b = Lattice(i1, j0, periodU, periodV);
    double c = Lattice(i0, j1, periodU, periodV), d = Lattice(i1, j1, periodU, periodV);
    double top = a + (b - a) * tu, bottom = c + (d - c) * tu;
    return top + (bottom - top) * tv;
}

double TileNoise::Fbm(double x, double y, int periodU, int periodV, int octaves, double gain) const
{
    double sum = 0, amplitude = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // x and y are in tile units, so multiplying by the period turns them into lattice cells.
        // As x goes from 0 to 1, every octave spans exactly one whole tile.
        sum += amplitude * Value(x * periodU, y * periodV, periodU, periodV);
        norm += amplitude;
        amplitude *= gain;
        periodU *= 2;
        periodV *= 2;
    }
    // Dividing by the sum of the amplitudes keeps the result in [0, 1). With 3 octaves and a gain
    // of 0.5, norm is 1 + 0.5 + 0.25 = 1.75.
    return sum / norm;
}

} // namespace gen
