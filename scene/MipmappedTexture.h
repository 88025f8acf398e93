// A Texture2 node that builds its texture's mipmaps itself, on the CPU, and
// hands OpenGL every level ready made.
//
// Coin leaves the mipmaps of a texture to the OpenGL driver when the driver
// offers to make them. A software renderer (Mesa's llvmpipe) makes them by
// drawing each level from the one above, compiling drawing programs for each
// texture format first: at full scale that is half a second of the first
// frame. Halving the image on the CPU (each texel the rounded mean of the 2 x
// 2 texels above it, as Coin itself halves images when it builds mipmaps)
// costs about a millisecond for each 3 MB of texture (3 GB/s).
//
// The node is a Texture2 to Coin and to the program (it declares no type of
// its own) and draws exactly as Texture2 does, with the same texture format,
// wrapping and filters for the current texture quality; only where the
// mipmap levels come from differs. Textures it cannot make that way (a side
// that is not a power of two, larger than OpenGL takes, a texture quality
// below Coin's mipmap limit, Coin's texture settings changed by its
// environment variables, compressed or 3D textures) are made by Coin as
// before.
#pragma once

#include <Inventor/nodes/SoTexture2.h>

#include <cstddef>
#include <cstdint>

namespace mipmaps {

// True when the image's sides are powers of two within 1..32768 and it has
// 1 to 4 components: the images whose mipmap levels are made here.
bool Halvable(int width, int height, int components);

// The bytes of mipmap levels 1, 2, ... of a `width` x `height` image (level
// 0) down to 1 x 1, one after another. 0 when the image is not Halvable.
size_t ChainBytes(int width, int height, int components);

// Writes levels 1, 2, ... of the Halvable image `pixels` (rows of `width`
// texels of `components` bytes, no padding) to `chain` (ChainBytes long):
// each texel is the mean of the 2 x 2 texels above it, rounded half up
// ((a + b + c + d + 2) / 4), and where one side has reached 1, of the 2
// texels above it, rounded down ((a + b) / 2).
void BuildChain(const uint8_t* pixels, int width, int height, int components, uint8_t* chain);

}  // namespace mipmaps

class TMipmappedTexture2 : public SoTexture2 {
public:
    TMipmappedTexture2();

    void GLRender(SoGLRenderAction* action) override;

protected:
    ~TMipmappedTexture2() override;
    void notify(SoNotList* list) override;

private:
    class TImage;
    TImage* Image = nullptr;  // owned (SoGLImage has its own unref)
    bool ImageValid = false;  // Image holds the current field values
};
