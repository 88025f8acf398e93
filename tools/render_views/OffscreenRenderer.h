// Off-screen pictures of a Coin scene graph, drawn into an OpenGL
// framebuffer object through Qt (a QOffscreenSurface with a QOpenGLContext),
// because Coin's own off-screen renderer gets no GL context under Xvfb.
// Needs a QGuiApplication (or QApplication) and an X display; under Xvfb set
// LIBGL_ALWAYS_SOFTWARE=1. Coin must be initialised (SoDB::init or
// SoQt::init). GUI thread only.
#pragma once
#include <Inventor/SbColor.h>
#include <Inventor/SbLinear.h>
#include <Inventor/actions/SoGLRenderAction.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SoNode;
class SoSeparator;
class SoPerspectiveCamera;

namespace tallivor {

// An RGBA picture with 8 bits per component; rows top-down.
struct RgbaImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;  // Width * Height * 4 bytes

    const uint8_t* At(int x, int y) const { return &Pixels[(size_t(y) * Width + x) * 4]; }
    // Writes a PNG file; false when it cannot be written.
    bool WritePng(const std::string& path) const;
};

class OffscreenRenderer {
public:
    // A renderer of pictures of the given size. IsValid() tells whether a GL
    // context and a framebuffer with a depth buffer could be made.
    OffscreenRenderer(int width, int height);
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    bool IsValid() const;
    int Width() const;
    int Height() const;

    void SetBackgroundColor(const SbColor& colour);           // black by default
    void SetTransparencyType(SoGLRenderAction::TransparencyType type);  // BLEND by default

    // Clears to the background colour and draws `root` (which brings its own
    // camera and lights). Returns false, leaving `out` empty, when the
    // renderer is not valid.
    bool Render(SoNode* root, RgbaImage& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A scene to look at: a perspective camera at `eye` aimed at `target` with
// `up` as its up direction, a headlight that follows it (as the examiner
// viewer's does: a directional light along (1, -1, -10) in camera space),
// then `scene`. Near and far planes are set from the scene's bounding box.
// Returns a new separator with a reference count of 0; `camera`, when not
// null, receives its camera.
SoSeparator* MakeCameraRoot(SoNode* scene, const SbVec3f& eye, const SbVec3f& target, const SbVec3f& up,
                            float aspect, bool headlight = true, SoPerspectiveCamera** camera = nullptr);

} // namespace tallivor
