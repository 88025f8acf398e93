// Off-screen pictures of the committed theatre: each listening position sees
// a textured scene that fills the picture, and the first sound map shows in
// colour from position 4.
#include "tools/render_views/OffscreenRenderer.h"
#include "tools/render_views/ViewerScene.h"

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoSeparator.h>

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct PictureFigures {
    double BlackShare = 0;    // pixels that are (almost) background
    double LumaSpread = 0;    // standard deviation of brightness: texture and shading
    double ColourfulShare = 0; // pixels with strongly saturated colour
};

PictureFigures Measure(const tallivor::RgbaImage& img)
{
    PictureFigures f;
    double sum = 0, sum2 = 0;
    // n is the pixel count, which every share and mean is divided by.
    size_t n = size_t(img.Width) * img.Height, black = 0, colourful = 0;
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            const uint8_t* p = img.At(x, y);
            // The weights are the Rec. 601 luma weights, so pure green (0,255,0) gives about 150
            // and pure blue (0,0,255) about 29.
            double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            sum += luma;
            sum2 += luma * luma;
            // A pixel counts as black only when all three channels are below 8.
            black += p[0] < 8 && p[1] < 8 && p[2] < 8;
            int hi = std::max(p[0], std::max(p[1], p[2])), lo = std::min(p[0], std::min(p[1], p[2]));
            // Saturation is measured as the spread between the highest and lowest channel. For
            // example, (200,100,50) has a spread of 150, which exceeds 90, so the pixel counts as
            // colourful.
            colourful += hi - lo > 90;
        }
    f.BlackShare = double(black) / n;
    double mean = sum / n;
    // The variance is the mean of the squares minus the square of the mean. It is clamped at 0
    // because rounding can push it slightly negative for a flat picture.
    f.LumaSpread = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
    f.ColourfulShare = double(colourful) / n;
    return f;
}

class RenderViews : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // These are static because the application object keeps references to argc and argv for as
        // long as it lives.
        static int argc = 1;
        static char name[] = "test_render_views";
        static char* argv[] = {name, nullptr};
        App = new QGuiApplication(argc, argv);
        SoDB::init();
        const std::string res = TALLIVOR_RESOURCES_DIR;
        Model = tallivor::ReadSceneFile(res + "/models/tallivor.iv");
        Map = tallivor::ReadSceneFile(res + "/soundmaps/map_01.iv");
        if (Model) {
            Model->ref();
            tallivor::ShareTextureNodes(Model);
        }
        if (Map)
            Map->ref();
    }

    tallivor::RgbaImage Render(int position, int map)
    {
        // The aspect ratio w / h is handed to the camera, so the picture is not stretched.
        const int w = 320, h = 232;
        tallivor::OffscreenRenderer renderer(w, h);
        EXPECT_TRUE(renderer.IsValid());
        const tallivor::ViewerPosition& p = tallivor::ViewerPositions()[position];
        // Index -1 shows no map and 0 shows the only map passed in. The up vector is +z.
        SoSeparator* root = tallivor::MakeCameraRoot(tallivor::AssembleViewerScene(Model, {Map}, map), p.Eye,
                                                     p.Target, SbVec3f(0, 0, 1), float(w) / h);
        // The reference keeps the assembled scene alive during rendering. The unref then releases
        // it.
        root->ref();
        tallivor::RgbaImage picture;
        EXPECT_TRUE(renderer.Render(root, picture));
        root->unref();
        return picture;
    }

    static QGuiApplication* App;
    static SoNode* Model;
    static SoNode* Map;
};
QGuiApplication* RenderViews::App = nullptr;
SoNode* RenderViews::Model = nullptr;
SoNode* RenderViews::Map = nullptr;

} // namespace

TEST_F(RenderViews, EachPositionShowsATexturedSceneFillingThePicture)
{
    ASSERT_NE(Model, nullptr);
    for (int position = 0; position < 4; ++position) {
        SCOPED_TRACE("position " + std::to_string(position + 1));
        tallivor::RgbaImage picture = Render(position, -1);
        ASSERT_EQ(picture.Width, 320);
        ASSERT_EQ(picture.Height, 232);
        PictureFigures f = Measure(picture);
        EXPECT_LT(f.BlackShare, 0.01) << "background shows through";
        EXPECT_GT(f.LumaSpread, 12.0) << "the picture is flat: textures or lighting missing";
        // The stage's centre (the target) sits in the middle of the picture
        // and is lit stone, neither black nor sky blue.
        const uint8_t* c = picture.At(160, 116);
        EXPECT_GT(c[0], 60);
        // Red must be at least blue minus 10, so a bluish sky colour fails the check.
        EXPECT_GE(c[0] + 10, c[2]) << "the middle of the picture is not stone";
    }
}

TEST_F(RenderViews, TheFirstMapShowsInColourFromPosition4)
{
    ASSERT_NE(Model, nullptr);
    ASSERT_NE(Map, nullptr);
    // Index 3 is listening position 4.
    PictureFigures without = Measure(Render(3, -1));
    PictureFigures with = Measure(Render(3, 0));
    // The map must add more than 8 percentage points of colourful pixels.
    EXPECT_GT(with.ColourfulShare, without.ColourfulShare + 0.08)
        << "the map adds too little colour: " << without.ColourfulShare << " -> " << with.ColourfulShare;
}

TEST_F(RenderViews, AnEmptySizeIsNotValidAndRendersNothing)
{
    // A size of 0 x 0 gives an invalid renderer, whose Render returns false and leaves Pixels
    // empty.
    tallivor::OffscreenRenderer renderer(0, 0);
    EXPECT_FALSE(renderer.IsValid());
    tallivor::RgbaImage picture;
    SoSeparator* root = new SoSeparator;
    root->ref();
    EXPECT_FALSE(renderer.Render(root, picture));
    EXPECT_TRUE(picture.Pixels.empty());
    root->unref();
}
