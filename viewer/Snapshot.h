// Pictures of a scene as the main window's viewer shows it, drawn with no
// display at all: OpenGL through EGL on Mesa's surfaceless platform, into a
// framebuffer object, read back and written as PNG.
//
// Coin must be initialised (SoDB::init). No Qt application object is needed
// (none is created here). GUI thread only; one renderer at a time.
#pragma once

#include <Inventor/SbVec3f.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;
class SoNode;
class SoSeparator;

namespace snapshot {

// An RGBA picture with 8 bits per component; rows top-down; opaque.
struct TPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;  // Width * Height * 4 bytes

    const uint8_t* At(int x, int y) const { return &Pixels[(size_t(y) * size_t(Width) + size_t(x)) * 4]; }
};

// Writes `picture` as a PNG file. Returns false, with a sentence naming the
// file in `error`, when the picture is empty or the file cannot be written.
bool WritePng(const TPicture& picture, const std::string& path, std::string& error);
// The picture held by `image`, made opaque; empty for a null image.
TPicture PictureOf(const QImage& image);
// Reads a PNG file into `picture` (made opaque). Returns false, leaving it
// empty, when the file cannot be read as a picture.
bool ReadPng(const std::string& path, TPicture& picture);

// The largest width and height of a picture.
constexpr int MaxSide = 8192;

// The depth buffer's bits of the renderer's framebuffer (and of the
// window's GL widget on the machines we run on).
constexpr int DepthBits = 24;

// The viewer's view of `scene` from `eye`, aimed at `target` with +Z up, as
// the examiner viewer renders it in a `width` x `height` area: its default
// perspective camera (height angle pi/4, the viewport's aspect), its
// headlight (a directional light along (1, -1, -10) in camera space), and
// near and far planes placed around the scene's bounding box as the viewer
// places them for a depth buffer of `depthBits`. Returns a new separator
// with a reference count of 0; null for a null scene.
SoSeparator* NewViewerRoot(SoNode* scene, const SbVec3f& eye, const SbVec3f& target, int width, int height,
                           int depthBits = DepthBits);

// An off-screen OpenGL context with a framebuffer of `width` x `height`
// pixels (colour and depth; each side 1..MaxSide), made through EGL without
// a display. A thread
// holds the contexts of one window system at a time: a thread with a GLX
// context current must let it go first, or the renderer is not valid.
class TRenderer {
public:
    TRenderer(int width, int height);
    ~TRenderer();
    TRenderer(const TRenderer&) = delete;
    TRenderer& operator=(const TRenderer&) = delete;

    // False when no context or framebuffer could be made; Error() then says
    // which step failed.
    bool IsValid() const;
    const std::string& Error() const;

    // Clears to black and draws `root` (which brings its camera and lights)
    // with blended transparency, as the viewer does. Returns false, leaving
    // `picture` empty, when the renderer is not valid, `root` is null or
    // there is no memory for the picture.
    bool Render(SoNode* root, TPicture& picture);

private:
    struct TState;
    std::unique_ptr<TState> State;
};

}  // namespace snapshot
