/*
 * Renders an Open Inventor scene graph into RGBA pixels without a window, using a Qt offscreen
 * surface, an OpenGL context and a framebuffer object kept in Impl. The constructor creates all
 * three and marks the renderer valid only if each step succeeds. Render makes the context current,
 * draws the scene into the framebuffer with an SoGLRenderAction and reads the pixels back.
 * MakeCameraRoot prepares a root for it, holding a camera, an optional headlight and the scene,
 * with near and far planes fitted to the scene's bounds.
 */
#include "OffscreenRenderer.h"

#include <Inventor/SbBox.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoRotation.h>
#include <Inventor/nodes/SoSeparator.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>

namespace tallivor {

bool RgbaImage::WritePng(const std::string& path) const
{
    // Rejects an empty image, or one whose buffer doesn't hold exactly 4 bytes per pixel.
    if (Width <= 0 || Height <= 0 || Pixels.size() != size_t(Width) * Height * 4)
        return false;
    // QImage wraps the existing buffer without copying it, with rows Width * 4 bytes apart.
    QImage img(Pixels.data(), Width, Height, Width * 4, QImage::Format_RGBA8888);
    return img.save(QString::fromStdString(path), "PNG");
}

struct OffscreenRenderer::Impl {
    int width, height;
    QSurfaceFormat format;
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    // Coin's cache context id for this renderer's GL context, fetched once so every Render passes
    // the same id.
    uint32_t cacheContext = 0;
    SbColor background = SbColor(0, 0, 0);
    SoGLRenderAction::TransparencyType transparency = SoGLRenderAction::BLEND;
    bool valid = false;
};

OffscreenRenderer::OffscreenRenderer(int width, int height) : impl_(new Impl)
{
    Impl& d = *impl_;
    d.width = width;
    d.height = height;
    // A 24-bit depth buffer and the compatibility profile, which Inventor's fixed-function drawing
    // uses.
    d.format.setDepthBufferSize(24);
    d.format.setRenderableType(QSurfaceFormat::OpenGL);
    d.format.setProfile(QSurfaceFormat::CompatibilityProfile);
    d.surface.setFormat(d.format);
    d.surface.create();
    d.context.setFormat(d.format);
    // Any failure returns early and leaves valid false, so Render refuses to draw.
    if (width <= 0 || height <= 0 || !d.surface.isValid() || !d.context.create() ||
        !d.context.makeCurrent(&d.surface))
        return;
    d.fbo.reset(new QOpenGLFramebufferObject(width, height, QOpenGLFramebufferObject::Depth));
    d.cacheContext = SoGLCacheContextElement::getUniqueCacheContext();
    d.valid = d.fbo->isValid();
    // The context is released here, and Render makes it current again on each call.
    d.context.doneCurrent();
}

OffscreenRenderer::~OffscreenRenderer()
{
    Impl& d = *impl_;
    // The FBO is deleted while its context is current, since its GL objects belong to that
    // context.
    if (d.context.isValid() && d.context.makeCurrent(&d.surface)) {
        d.fbo.reset();
        d.context.doneCurrent();
    }
}

bool OffscreenRenderer::IsValid() const { return impl_->valid; }
int OffscreenRenderer::Width() const { return impl_->width; }
int OffscreenRenderer::Height() const { return impl_->height; }
void OffscreenRenderer::SetBackgroundColor(const SbColor& colour) { impl_->background = colour; }
void OffscreenRenderer::SetTransparencyType(SoGLRenderAction::TransparencyType type) { impl_->transparency = type; }

bool OffscreenRenderer::Render(SoNode* root, RgbaImage& out)
{
    Impl& d = *impl_;
    // Cleared first so a failed render leaves an empty image.
    out = RgbaImage();
    if (!d.valid || !root || !d.context.makeCurrent(&d.surface))
        return false;
    d.fbo->bind();
    QOpenGLFunctions* gl = d.context.functions();
    gl->glViewport(0, 0, d.width, d.height);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glClearColor(d.background[0], d.background[1], d.background[2], 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    SbViewportRegion viewport(short(d.width), short(d.height));
    SoGLRenderAction action(viewport);
    action.setCacheContext(d.cacheContext);
    action.setTransparencyType(d.transparency);
    action.apply(root);
    // Waits for drawing to finish before the framebuffer is read.
    gl->glFinish();

    QImage picture = d.fbo->toImage().convertToFormat(QImage::Format_RGBA8888);
    d.fbo->release();
    d.context.doneCurrent();

    out.Width = picture.width();
    out.Height = picture.height();
    out.Pixels.resize(size_t(out.Width) * out.Height * 4);
    // Copied one scanline at a time through constScanLine, so QImage's row stride is respected.
    for (int y = 0; y < out.Height; ++y)
        std::copy_n(picture.constScanLine(y), size_t(out.Width) * 4, &out.Pixels[size_t(y) * out.Width * 4]);
    // The framebuffer's alpha says nothing about the picture: make it opaque.
    for (size_t i = 3; i < out.Pixels.size(); i += 4)
        out.Pixels[i] = 255;
    return true;
}

SoSeparator* MakeCameraRoot(SoNode* scene, const SbVec3f& eye, const SbVec3f& target, const SbVec3f& up,
                            float aspect, bool headlight, SoPerspectiveCamera** cameraOut)
{
    SoSeparator* root = new SoSeparator;
    SoPerspectiveCamera* camera = new SoPerspectiveCamera;
    camera->position.setValue(eye);
    camera->pointAt(target, up);
    camera->aspectRatio = aspect;
    root->addChild(camera);
    if (headlight) {
        SoSeparator* light = new SoSeparator;  // keeps the rotation to the light
        SoRotation* turn = new SoRotation;
        // The light turns with the camera, so its direction (1, -1, -10) is in the camera's frame:
        // mostly along the view, a little to the right and down.
        turn->rotation.setValue(camera->orientation.getValue());
        SoDirectionalLight* lamp = new SoDirectionalLight;
        lamp->direction.setValue(1, -1, -10);
        light->addChild(turn);
        light->addChild(lamp);
        root->addChild(light);
    }
    if (scene)
        root->addChild(scene);

    // Near and far planes around the scene's bounding box, the near plane
    // close to the eye when the eye is inside the box.
    float nearPlane = 0.1f, farPlane = 1000.0f;
    if (scene) {
        SoGetBoundingBoxAction bbox(SbViewportRegion(1024, 742));
        bbox.apply(scene);
        SbBox3f box = bbox.getBoundingBox();
        if (!box.isEmpty()) {
            SbVec3f lo = box.getMin(), hi = box.getMax();
            float farthest = 0;
            for (int i = 0; i < 8; ++i) {
                SbVec3f corner(i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]);
                farthest = std::max(farthest, (corner - eye).length());
            }
            // The far plane sits just past the farthest box corner from the eye, and near is far /
            // 8000 (at least 0.05) to bound the depth ratio: a far plane of 1000 gives a near
            // plane of 0.125.
            farPlane = farthest * 1.01f + 1.0f;
            nearPlane = std::max(0.05f, farPlane / 8000.0f);
        }
    }
    camera->nearDistance = nearPlane;
    camera->farDistance = farPlane;
    if (cameraOut)
        *cameraOut = camera;
    return root;
}

} // namespace tallivor
