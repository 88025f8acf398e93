// Texture2 nodes read from a container make their mipmap levels on the CPU:
// the levels are rounded means, and a minified texture looks as Coin's own
// Texture2 draws it (where the driver makes the levels), for every format,
// wrap and quality, and where the node leaves the making to Coin.
#include "scene/MipmappedTexture.h"
#include "tests/snapshot/PictureComparison.h"
#include "viewer/Snapshot.h"

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoComplexity.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTextureCoordinate2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

TEST(Mipmaps, EachLevelIsTheRoundedMeanOfTheLevelAbove)
{
    // 4 x 4, one component: level 1 is the 2 x 2 means rounded half up,
    // level 2 their mean.
    std::vector<uint8_t> square(16);
    for (int i = 0; i < 16; ++i)
        square[size_t(i)] = uint8_t(i);
    // 4 x 1, two components: a line halves by pairs, rounded down.
    const std::vector<uint8_t> line = {10, 200, 20, 201, 30, 0, 41, 255};
    // 1 x 2, three components.
    const std::vector<uint8_t> column = {7, 0, 255, 8, 1, 254};
    // 2 x 2, four components: the alpha is averaged like the colours.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0};
    const struct {
        const char* What;
        const std::vector<uint8_t>* Pixels;
        int Width, Height, Components;
        std::vector<uint8_t> Chain;
    } cases[] = {
        {"4 x 4 grey", &square, 4, 4, 1, {3, 5, 11, 13, 8}},
        {"4 x 1 grey and alpha", &line, 4, 1, 2, {15, 200, 35, 127, 25, 163}},
        {"1 x 2 colour", &column, 1, 2, 3, {7, 0, 254}},
        {"2 x 2 colour and alpha", &rgba, 2, 2, 4, {128, 0, 128, 128}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(mipmaps::ChainBytes(c.Width, c.Height, c.Components), c.Chain.size()) << c.What;
        std::vector<uint8_t> chain(c.Chain.size());
        mipmaps::BuildChain(c.Pixels->data(), c.Width, c.Height, c.Components, chain.data());
        EXPECT_EQ(chain, c.Chain) << c.What;
    }
}

TEST(Mipmaps, OnlyPowerOfTwoSidesAndOneToFourComponentsAreHalved)
{
    EXPECT_EQ(mipmaps::ChainBytes(2048, 1024, 3), size_t(3) * (1024 * 512 + 512 * 256 + 256 * 128 + 128 * 64 +
                                                                64 * 32 + 32 * 16 + 16 * 8 + 8 * 4 + 4 * 2 + 2 + 1));
    EXPECT_EQ(mipmaps::ChainBytes(1, 1, 4), 0u) << "a single texel has no further level";
    EXPECT_TRUE(mipmaps::Halvable(1, 1, 4));
    const struct {
        int Width, Height, Components;
    } refused[] = {{60, 64, 3}, {64, 96, 3}, {0, 64, 3}, {64, -64, 3}, {65536, 1, 1}, {64, 64, 0}, {64, 64, 5}};
    for (const auto& r : refused) {
        EXPECT_FALSE(mipmaps::Halvable(r.Width, r.Height, r.Components))
            << r.Width << " x " << r.Height << " x " << r.Components;
        EXPECT_EQ(mipmaps::ChainBytes(r.Width, r.Height, r.Components), 0u);
    }
}

// ---------------------------------------------------------------------------
// Pictures: a square textured with one-texel stripes, shown at an eighth of
// its texture's size in a 64 x 64 picture, over a green square (so that
// transparency shows), unlit.

constexpr int Side = 64;

// Stripes of one texel: red and blue columns for colour, black and white for
// grey; the alpha (where there is one) alternates 255 and 0 by rows.
std::vector<uint8_t> Stripes(int width, int height, int components)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(components));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* texel = &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(components)];
            const bool odd = x % 2 == 1;
            if (components >= 3) {
                texel[0] = odd ? 0 : 255;
                texel[1] = 0;
                texel[2] = odd ? 255 : 0;
            } else {
                texel[0] = odd ? 0 : 255;
            }
            if (components == 2 || components == 4)
                texel[components - 1] = y % 2 == 0 ? 255 : 0;
        }
    return pixels;
}

SoSeparator* Square(float half, float depth)
{
    auto* group = new SoSeparator;
    auto* corners = new SoCoordinate3;
    const SbVec3f points[4] = {{-half, -half, depth}, {half, -half, depth}, {half, half, depth}, {-half, half, depth}};
    corners->point.setValues(0, 4, points);
    group->addChild(corners);
    group->addChild(new SoFaceSet);
    return group;
}

// The scene with `texture` on the small square, at texture quality `quality`.
SoSeparator* StripedScene(SoTexture2* texture, float quality, float repeats)
{
    auto* root = new SoSeparator;
    auto* camera = new SoOrthographicCamera;
    camera->position.setValue(0, 0, 5);
    camera->height = 2.0f;
    root->addChild(camera);
    auto* model = new SoLightModel;
    model->model = SoLightModel::BASE_COLOR;
    root->addChild(model);
    auto* complexity = new SoComplexity;
    complexity->textureQuality = quality;
    root->addChild(complexity);
    auto* background = new SoSeparator;
    auto* green = new SoBaseColor;
    green->rgb.setValue(0, 1, 0);
    background->addChild(green);
    background->addChild(Square(1.0f, -1.0f));
    root->addChild(background);
    auto* white = new SoBaseColor;
    white->rgb.setValue(1, 1, 1);
    root->addChild(white);
    root->addChild(texture);
    auto* coordinates = new SoTextureCoordinate2;
    const SbVec2f corners[4] = {{0, 0}, {repeats, 0}, {repeats, repeats}, {0, repeats}};
    coordinates->point.setValues(0, 4, corners);
    root->addChild(coordinates);
    // Covers a quarter of the picture's side: 16 pixels for `repeats` x 128 texels.
    root->addChild(Square(0.25f, 0.0f));
    return root;
}

snapshot::TPicture Draw(SoNode* scene)
{
    snapshot::TRenderer renderer(Side, Side);
    snapshot::TPicture picture;
    EXPECT_TRUE(renderer.Render(scene, picture)) << renderer.Error();
    return picture;
}

class MipmappedTexture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SoDB::init(); }
};

TEST_F(MipmappedTexture, AMinifiedTextureLooksAsCoinsOwnForEveryFormatWrapAndQuality)
{
    const struct {
        const char* What;
        int Width, Height, Components;
        SoTexture2::Wrap Wrap;
        float Quality;
        float Repeats;
        SbColor Centre;  // the colour at the centre: the mean of the stripes
    } cases[] = {
        {"colour", 128, 128, 3, SoTexture2::REPEAT, 0.5f, 1, {128, 0, 128}},
        {"colour, repeated", 128, 128, 3, SoTexture2::REPEAT, 0.5f, 2, {128, 0, 128}},
        {"colour, clamped", 128, 128, 3, SoTexture2::CLAMP, 0.5f, 1, {128, 0, 128}},
        {"colour, 256 x 64", 256, 64, 3, SoTexture2::REPEAT, 0.5f, 1, {128, 0, 128}},
        {"colour at the highest quality", 128, 128, 3, SoTexture2::REPEAT, 1.0f, 1, {128, 0, 128}},
        {"colour with alpha over green", 128, 128, 4, SoTexture2::REPEAT, 0.5f, 1, {64, 128, 64}},
        {"grey", 128, 128, 1, SoTexture2::REPEAT, 0.5f, 1, {128, 128, 128}},
        {"grey with alpha over green", 128, 128, 2, SoTexture2::REPEAT, 0.5f, 1, {64, 191, 64}},
        // Made by Coin, as before: a side that is not a power of two, and a
        // quality below the mipmap limit (no mipmaps: the stripes alias).
        {"colour, 120 x 128", 120, 128, 3, SoTexture2::REPEAT, 0.5f, 1, {-1, -1, -1}},
        {"colour without mipmaps", 128, 128, 3, SoTexture2::REPEAT, 0.3f, 1, {-1, -1, -1}},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> pixels = Stripes(c.Width, c.Height, c.Components);
        snapshot::TPicture pictures[2];
        for (int own = 0; own < 2; ++own) {
            SoTexture2* texture = own ? new TMipmappedTexture2 : new SoTexture2;
            texture->image.setValue(SbVec2s(short(c.Width), short(c.Height)), c.Components, pixels.data());
            texture->wrapS = c.Wrap;
            texture->wrapT = c.Wrap;
            SoSeparator* scene = StripedScene(texture, c.Quality, c.Repeats);
            scene->ref();
            pictures[own] = Draw(scene);
            scene->unref();
        }
        ASSERT_EQ(pictures[1].Width, Side) << c.What;
        const picture::TComparison comparison = picture::Compare(pictures[1], pictures[0], 24);
        EXPECT_EQ(comparison.DifferingShare, 0.0) << c.What << ": largest difference " << comparison.LargestDifference;
        if (c.Centre[0] >= 0) {
            const uint8_t* centre = pictures[1].At(Side / 2, Side / 2);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(centre[k], c.Centre[k], 3) << c.What << ", component " << k;
        }
    }
}

TEST_F(MipmappedTexture, ANewImageIsDrawnInTheSameAndInANewContext)
{
    const std::vector<uint8_t> stripes = Stripes(128, 128, 3);
    auto* texture = new TMipmappedTexture2;
    texture->image.setValue(SbVec2s(128, 128), 3, stripes.data());
    SoSeparator* scene = StripedScene(texture, 0.5f, 1);
    scene->ref();
    snapshot::TRenderer renderer(Side, Side);
    snapshot::TPicture picture;
    ASSERT_TRUE(renderer.Render(scene, picture)) << renderer.Error();
    EXPECT_NEAR(picture.At(Side / 2, Side / 2)[0], 128, 3);

    std::vector<uint8_t> yellow(size_t(64) * 64 * 3, 255);
    for (size_t i = 2; i < yellow.size(); i += 3)
        yellow[i] = 0;
    texture->image.setValue(SbVec2s(64, 64), 3, yellow.data());
    for (int context = 0; context < 2; ++context) {
        if (context == 0)
            ASSERT_TRUE(renderer.Render(scene, picture));
        else
            picture = Draw(scene);
        const uint8_t* centre = picture.At(Side / 2, Side / 2);
        EXPECT_EQ(int(centre[0]), 255) << "context " << context;
        EXPECT_EQ(int(centre[1]), 255) << "context " << context;
        EXPECT_EQ(int(centre[2]), 0) << "context " << context;
    }
    scene->unref();
}

TEST_F(MipmappedTexture, ATextureFirstDrawnBelowTheMipmapLimitIsMipmappedOnceTheQualityReachesIt)
{
    const std::vector<uint8_t> stripes = Stripes(128, 128, 3);
    snapshot::TPicture pictures[2];
    for (int own = 0; own < 2; ++own) {
        SoTexture2* texture = own ? new TMipmappedTexture2 : new SoTexture2;
        texture->image.setValue(SbVec2s(128, 128), 3, stripes.data());
        SoSeparator* scene = StripedScene(texture, 0.3f, 1);
        scene->ref();
        Draw(scene);
        static_cast<SoComplexity*>(scene->getChild(2))->textureQuality = 0.9f;
        pictures[own] = Draw(scene);
        scene->unref();
    }
    EXPECT_EQ(picture::Compare(pictures[1], pictures[0], 24).DifferingShare, 0.0);
    EXPECT_NEAR(pictures[1].At(Side / 2, Side / 2)[0], 128, 3);
}

}  // namespace
