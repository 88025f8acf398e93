/*
 * Paints seamless procedural textures into Image buffers and saves them as PNG files. Each painter
 * walks every pixel once, turns it into u, v in [0, 1) and layers colour from TileNoise samples
 * and Rng draws created with fixed seeds, mostly through Scale and Mix. Courses holds a random
 * layout of blocks in rows that Ashlar and MakeTravertine query per pixel. WriteTextures pairs
 * each tex path with a size and painter and stops at the first file that cannot be written.
 */
#include "Textures.h"

#include "Image.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace gen {

namespace tex {
// Paths relative to the models directory, which WriteTextures prefixes.
const char* const Ashlar = "textures/stone_ashlar.png";
const char* const Limestone = "textures/limestone_weathered.png";
const char* const Marble = "textures/marble_white.png";
const char* const Pavement = "textures/marble_pavement.png";
const char* const Ground = "textures/ground_earth.png";
const char* const Wood = "textures/wood_planks.png";
const char* const RoofTiles = "textures/roof_tiles.png";
const char* const Travertine = "textures/travertine_paving.png";
const char* const Sky = "textures/sky.png";
const char* const Door = "textures/door_wood.png";
const char* const WallStone = "textures/stone_wall.png";
}

namespace {

const double kPi = 3.14159265358979323846;

// Blocks in courses: each course is cut into blocks of random length that
// wrap around the tile's width, so the pattern tiles.
struct Courses {
    int courseHeight;
    std::vector<std::vector<int>> cuts;  // per course: block starts, ascending, first 0
    std::vector<int> offsets;            // per course: horizontal shift
    // One brightness factor per block, parallel to cuts.
    std::vector<std::vector<double>> tints;

    Courses(int width, int height, int courseHeight_, int minLen, int maxLen, uint64_t seed)
        : courseHeight(courseHeight_)
    {
        Rng rng(seed);
        // Rows past the last whole course have no entry, so Locate needs a height that is a
        // multiple of courseHeight.
        for (int c = 0; c < height / courseHeight; ++c) {
            std::vector<int> starts;
            int x = 0;
            // Blocks are laid until one passes the width and the last is cut there: width 512 with
            // lengths of 200 gives starts 0, 200, 400 and a last block 112 wide.
            while (x < width) {
                starts.push_back(x);
                x += rng.Int(minLen, maxLen);
            }
            // The last block must not be a sliver: merge it into its neighbour.
            if (starts.size() > 1 && width - starts.back() < minLen / 2)
                starts.pop_back();
            cuts.push_back(starts);
            // A random shift per course keeps the vertical joints of neighbouring courses apart;
            // Locate applies it modulo the width, so blocks cross the tile edge and wrap.
            offsets.push_back(rng.Int(0, width - 1));
            std::vector<double> t;
            for (size_t i = 0; i < starts.size(); ++i)
                t.push_back(rng.Range(0.86, 1.08));
            tints.push_back(t);
        }
    }

    // Finds the block under pixel (x, y): its tint and the distance to its edge.
    void Locate(int width, int x, int y, double& tint, int& edge, int& block) const
    {
        int c = y / courseHeight;
        int ly = y - c * courseHeight;
        int sx = (x + offsets[c]) % width;
        const std::vector<int>& s = cuts[c];
        size_t b = 0;
        // Linear search for the last start not past sx; cuts always begin with 0, so one is found.
        while (b + 1 < s.size() && s[b + 1] <= sx)
            ++b;
        int start = s[b];
        // The last block of a course ends at the width.
        int end = b + 1 < s.size() ? s[b + 1] : width;
        tint = tints[c][b];
        // Edge is the distance in pixels to the nearest of the block's four sides, 0 on its
        // outline; with courseHeight 128, row ly = 3 of a wide block gives 3.
        edge = std::min(std::min(sx - start, end - 1 - sx), std::min(ly, courseHeight - 1 - ly));
        block = int(c * 1000 + b);
    }
};

// Courses of dressed blocks; `scale` is the number of pixels per 1/16 of a
// 2048-pixel tile, so smaller images keep the same pattern per metre.
void Ashlar(Image& img, int courseHeight, int minLen, int maxLen, uint64_t seed, const Rgb& stone)
{
    const int w = img.Width(), h = img.Height();
    Courses courses(w, h, courseHeight, minLen, maxLen, seed);
    TileNoise n(seed + 1), dirt(seed + 2), fine(seed + 3);
    const Rgb mortar = {0.55, 0.51, 0.45}, soot = {0.36, 0.34, 0.30};
    // Bevel and joint widths in pixels: courseHeight 128 gives px = 1, and 32 gives 0.25.
    const double px = courseHeight / 128.0;  // bevel and joints scale with the blocks
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;
            double tint;
            int edge, block;
            courses.Locate(w, x, y, tint, edge, block);
            double grain = n.Fbm(u, v, 16, 4);
            double speck = fine.Value(u * 256, v * 256, 256);
            Rgb c = Scale(stone, tint * (0.86 + 0.28 * grain) * (0.97 + 0.06 * speck));
            // Bevelled edges and mortar joints.
            if (edge < 4 * px)
                c = Scale(mortar, 0.9 + 0.2 * grain);
            else if (edge < 14 * px)
                c = Scale(c, 0.82 + 0.18 * (edge - 4 * px) / (10.0 * px));
            // Weathering: dark patches that run down the wall.
            double d = dirt.Fbm(u, v, 4, 4);
            // Soot covers up to 45 percent where the dirt noise rises from 0.55 to 0.8.
            c = Mix(c, soot, 0.45 * SmoothStep(0.55, 0.8, d));
            img.Set(x, y, c);
        }
    }
}

void MakeAshlar(Image& img)
{
    // 128-pixel courses in the 2048 tile give 16 courses of blocks 170 to 330 pixels long.
    Ashlar(img, 128, 170, 330, 101, {0.80, 0.73, 0.60});
}

void MakeWallStone(Image& img)
{
    // 32-pixel courses in a 512 tile also give 16 courses; px = 0.25 leaves mortar only where edge
    // is 0.
    Ashlar(img, 32, 40, 90, 111, {0.74, 0.70, 0.62});
}

void MakeLimestone(Image& img)
{
    const int w = img.Width(), h = img.Height();
    TileNoise base(21), lichen(22), pits(23), cracks(24);
    const Rgb stone = {0.79, 0.76, 0.68}, moss = {0.48, 0.52, 0.40}, dark = {0.42, 0.40, 0.36};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;
            double b = base.Fbm(u, v, 4, 6);
            Rgb c = Scale(stone, 0.78 + 0.36 * b);
            c = Mix(c, moss, 0.55 * SmoothStep(0.60, 0.72, lichen.Fbm(u, v, 8, 4)));
            c = Mix(c, dark, 0.5 * SmoothStep(0.72, 0.82, pits.Value(u * 96, v * 96, 96)));
            double r = std::fabs(cracks.Fbm(u, v, 3, 5) - 0.5);
            // Cracks follow where the crack noise is near 0.5: within 0.004 they are fully dark,
            // fading out by 0.012, which gives thin lines.
            c = Mix(c, dark, 0.7 * (1.0 - SmoothStep(0.004, 0.012, r)));
            img.Set(x, y, c);
        }
    }
}

// Veins of marble: a sine across the tile disturbed by noise.
double Vein(const TileNoise& n, double u, double v, int ku, int kv, double turbulence)
{
    double t = n.Fbm(u, v, 4, 5);
    // Whole numbers ku and kv give the sine whole periods across the tile, so the veins wrap.
    double s = std::sin(2 * kPi * (ku * u + kv * v) + turbulence * t);
    // The tenth power turns the peaks of 1 - |s| into thin lines: s = 0 gives 1, |s| = 0.5 gives
    // about 0.001.
    return std::pow(1.0 - std::fabs(s), 10.0);
}

void MakeMarble(Image& img)
{
    const int w = img.Width(), h = img.Height();
    TileNoise veins(31), cloud(32);
    const Rgb white = {0.93, 0.92, 0.89}, grey = {0.56, 0.57, 0.62};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;
            Rgb c = Scale(white, 0.9 + 0.1 * cloud.Fbm(u, v, 4, 4));
            c = Mix(c, grey, 0.75 * Vein(veins, u, v, 2, 3, 9.0));
            img.Set(x, y, c);
        }
    }
}

void MakePavement(Image& img)
{
    const int w = img.Width(), h = img.Height();
    // An 8 by 8 grid of square cells, each with an inset disc.
    const int cell = w / 8;
    TileNoise veins(41), wear(42);
    const Rgb marbles[4] = {
        {0.86, 0.84, 0.79},  // white
        {0.78, 0.68, 0.50},  // yellow
        {0.42, 0.50, 0.44},  // green serpentine
        {0.56, 0.34, 0.30},  // red porphyry
    };
    const Rgb joint = {0.35, 0.33, 0.30}, dust = {0.62, 0.55, 0.45};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;
            int i = x / cell, j = y / cell;
            // Offsets from the cell centre measured at pixel centres; with cell 128, x = 64 gives
            // lx = 0.5.
            double lx = x - i * cell - cell / 2.0 + 0.5, ly = y - j * cell - cell / 2.0 + 0.5;
            double radius = std::sqrt(lx * lx + ly * ly);
            // White and yellow alternate like a chessboard, while discs of radius 0.36 cell
            // alternate serpentine and porphyry by column.
            Rgb c = marbles[(i + j) % 2];
            double ring = std::fabs(radius - cell * 0.36);
            if (radius < cell * 0.36)
                c = marbles[2 + (i % 2)];
            double vein = Vein(veins, u, v, 8, 5, 12.0);
            c = Mix(c, Scale(c, 0.6), 0.6 * vein);
            int edge = std::min(std::min(x - i * cell, (i + 1) * cell - 1 - x),
                                std::min(y - j * cell, (j + 1) * cell - 1 - y));
            // Joints are the outer two pixels of each cell and a ring about 2.4 pixels wide around
            // the disc.
            if (edge < 2 || ring < 1.2)
                c = joint;
            double wr = wear.Fbm(u, v, 4, 5);
            c = Mix(c, dust, 0.55 * SmoothStep(0.45, 0.75, wr));
            img.Set(x, y, c);
        }
    }
}

void MakeGround(Image& img)
{
    const int w = img.Width(), h = img.Height();
    TileNoise patches(51), tone(52), stones(53);
    const Rgb earth = {0.55, 0.45, 0.33}, dry = {0.60, 0.58, 0.36}, green = {0.34, 0.44, 0.22},
              pebble = {0.72, 0.69, 0.62};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;
            double grass = SmoothStep(0.42, 0.62, patches.Fbm(u, v, 4, 6));
            Rgb vegetation = Mix(dry, green, SmoothStep(0.3, 0.7, tone.Fbm(u, v, 2, 4)));
            Rgb c = Mix(earth, vegetation, grass);
            c = Scale(c, 0.85 + 0.3 * tone.Fbm(u, v, 32, 3));
            // Pebbles show only on bare earth, scaled by 1 - grass.
            c = Mix(c, pebble, 0.7 * SmoothStep(0.80, 0.86, stones.Value(u * 160, v * 160, 160)) * (1 - grass));
            img.Set(x, y, c);
        }
    }
}

void MakeWood(Image& img)
{
    const int w = img.Width(), h = img.Height();
    const int plank = w / 8;
    Rng rng(61);
    std::vector<double> tint, joint;
    for (int i = 0; i < 8; ++i) {
        tint.push_back(rng.Range(0.85, 1.1));
        // Each of the eight planks has one butt joint at a random row.
        joint.push_back(rng.Range(0, h));
    }
    TileNoise grain(62), weather(63);
    const Rgb wood = {0.56, 0.40, 0.25}, grey = {0.52, 0.48, 0.42}, gap = {0.16, 0.12, 0.08};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;
            int i = x / plank;
            double lx = double(x - i * plank) / plank;
            // Three grain stripes across each plank, bent by noise.
            double g = std::sin(2 * kPi * (3 * lx) + 10.0 * grain.Fbm(u, v, 16, 2, 4));
            Rgb c = Scale(wood, tint[i] * (0.85 + 0.12 * g));
            c = Mix(c, grey, 0.5 * weather.Fbm(u, v, 4, 4));
            double dj = std::fabs(double(y) - joint[i]);
            // A 2-pixel gap runs down each plank's left side and about 3 rows around its joint; dj
            // > h - 1.5 catches a joint near the other edge of the tile, so the gap wraps.
            if (x - i * plank < 2 || dj < 1.5 || dj > h - 1.5)
                c = gap;
            img.Set(x, y, c);
        }
    }
}

void MakeRoofTiles(Image& img)
{
    const int w = img.Width(), h = img.Height();
    const int tw = w / 16, th = h / 16;
    Rng rng(71);
    std::vector<double> tint(16 * 16);
    for (double& t : tint)
        t = rng.Range(0.82, 1.1);
    TileNoise n(72);
    const Rgb clay = {0.72, 0.38, 0.24}, shadow = {0.25, 0.13, 0.09};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;
            int row = y / th;
            // Odd rows shift by half a tile and wrap, giving a staggered bond.
            int sx = (x + (row % 2) * tw / 2) % w;
            int col = sx / tw;
            double lx = double(sx - col * tw) / tw, ly = double(y - row * th) / th;
            // Brightest at mid-tile (1.0), and 0.62 at its sides.
            double profile = 0.62 + 0.38 * std::sin(kPi * lx);
            Rgb c = Scale(clay, tint[row * 16 + col] * profile * (0.9 + 0.2 * n.Fbm(u, v, 8, 4)));
            // The lowest 15 percent of each tile darkens linearly toward the shadow colour, up to
            // 80 percent.
            if (ly > 0.85)
                c = Mix(c, shadow, (ly - 0.85) / 0.15 * 0.8);
            img.Set(x, y, c);
        }
    }
}

void MakeTravertine(Image& img)
{
    const int w = img.Width(), h = img.Height();
    // Four courses of slabs a quarter to half the tile wide.
    Courses slabs(w, h, h / 4, w / 4, w / 2, 81);
    TileNoise bands(82), holes(83);
    const Rgb stone = {0.80, 0.74, 0.61}, hole = {0.45, 0.40, 0.32}, joint = {0.40, 0.37, 0.32};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;
            double tint;
            int edge, block;
            slabs.Locate(w, x, y, tint, edge, block);
            // Six bands down the tile, warped by noise.
            double band = std::sin(2 * kPi * (6 * v) + 4.0 * bands.Fbm(u, v, 4, 4));
            Rgb c = Scale(stone, tint * (0.92 + 0.06 * band));
            c = Mix(c, hole, 0.8 * SmoothStep(0.78, 0.84, holes.Value(u * 80, v * 40, 80, 40)));
            // 3-pixel joints, then a 5-pixel bevel rising from 0.85 to full brightness.
            if (edge < 3)
                c = joint;
            else if (edge < 8)
                c = Scale(c, 0.85 + 0.15 * (edge - 3) / 5.0);
            img.Set(x, y, c);
        }
    }
}

void MakeSky(Image& img)
{
    const int w = img.Width(), h = img.Height();
    TileNoise clouds(91);
    const Rgb zenith = {0.22, 0.42, 0.74}, horizon = {0.74, 0.82, 0.90}, white = {0.97, 0.97, 0.98};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;  // v 0 at the zenith, 1 at the horizon
            // The 1.6 power keeps the zenith colour longer: halfway down, the horizon colour makes
            // up about 33 percent.
            Rgb c = Mix(zenith, horizon, std::pow(v, 1.6));
            double cl = clouds.Fbm(u, v, 8, 6);
            // Clouds are thinner overhead, at 0.35 of their full amount at v = 0, rising to 1 at
            // the horizon.
            double amount = SmoothStep(0.52, 0.72, cl) * (0.35 + 0.65 * v);
            c = Mix(c, Scale(white, 0.88 + 0.12 * cl), amount);
            img.Set(x, y, c);
        }
    }
}

void MakeDoor(Image& img)
{
    const int w = img.Width(), h = img.Height();
    TileNoise grain(101);
    const Rgb wood = {0.36, 0.22, 0.12}, bronze = {0.70, 0.55, 0.30}, frame = {0.22, 0.14, 0.08};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;
            Rgb c = Scale(wood, 0.85 + 0.3 * grain.Fbm(u, v, 16, 2, 4));
            // Two leaves of four raised panels each.
            int leaf = x < w / 2 ? 0 : 1;
            // lx runs from 0 to 1 across each leaf and py splits the height into four panels; the
            // horizontal distance counts double and the vertical 1.2 times.
            double lx = (x - leaf * w / 2) / (w / 2.0), ly = v;
            double px = std::fmod(lx, 1.0), py = std::fmod(ly * 4, 1.0);
            double edge = std::min(std::min(px, 1 - px) * 2, std::min(py, 1 - py) * 1.2);
            // A dark groove nearest the panel edge, then a light raised lip.
            if (edge < 0.12)
                c = Scale(c, 0.7);
            else if (edge < 0.18)
                c = Scale(c, 1.15);
            // A 6-pixel outer frame and a 5-pixel centre stile between the leaves.
            if (x < 6 || x >= w - 6 || y < 6 || y >= h - 6 || std::abs(x - w / 2) < 3)
                c = frame;
            // Bronze studs along the panel borders.
            double sx = std::fmod(lx * 6, 1.0) - 0.5, sy = std::fmod(ly * 24, 1.0) - 0.5;
            if (edge < 0.12 && sx * sx + sy * sy < 0.08)
                c = Scale(bronze, 0.9 + 0.2 * (0.5 - sy));
            img.Set(x, y, c);
        }
    }
}

struct TextureSpec {
    const char* file;
    int width, height;
    // Paints an Image already sized width by height.
    void (*make)(Image&);
};

} // namespace

bool WriteTextures(const std::string& modelsDir)
{
    const TextureSpec specs[] = {
        {tex::Ashlar, 2048, 2048, MakeAshlar},
        {tex::Limestone, 512, 512, MakeLimestone},
        {tex::Marble, 512, 512, MakeMarble},
        {tex::Pavement, 1024, 1024, MakePavement},
        {tex::Ground, 1024, 1024, MakeGround},
        {tex::Wood, 512, 512, MakeWood},
        {tex::RoofTiles, 512, 512, MakeRoofTiles},
        {tex::Travertine, 512, 512, MakeTravertine},
        {tex::Sky, 1024, 512, MakeSky},
        {tex::Door, 256, 512, MakeDoor},
        {tex::WallStone, 512, 512, MakeWallStone},
    };
    // Files written before a failure remain.
    for (const TextureSpec& s : specs) {
        Image img(s.width, s.height);
        s.make(img);
        std::string path = modelsDir + "/" + s.file;
        if (!img.WritePng(path)) {
            std::fprintf(stderr, "gen_theatre: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

} // namespace gen
