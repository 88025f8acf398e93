// Headless pictures: an EGL display on Mesa's surfaceless platform, a desktop
// OpenGL context made current without a surface, a framebuffer object with
// colour and depth renderbuffers, Coin's render action with a cache context
// of its own, and glReadPixels.
#include "viewer/Snapshot.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <Inventor/SbBox.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SbXfBox3f.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoRotation.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTransformSeparator.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace snapshot {

// A picture is written only when both sides are positive and Pixels holds exactly Width*Height*4
// bytes; for example, a 2 x 3 picture needs 24 bytes, and 23 or 25 are refused as empty.
bool WritePng(const TPicture& picture, const std::string& path, std::string& error)
{
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Pixels.size() != size_t(picture.Width) * size_t(picture.Height) * 4) {
        error = "cannot write " + path + ": the picture is empty";
        return false;
    }
    // The picture is opaque: written without its alpha channel, and at
    // zlib's fastest level (Qt's quality 80), which costs a tenth of the
    // default level's time for a file a fifth larger.
    const QImage image =
        QImage(picture.Pixels.data(), picture.Width, picture.Height, picture.Width * 4, QImage::Format_RGBA8888)
            .convertToFormat(QImage::Format_RGB888);
    if (!image.save(QString::fromStdString(path), "PNG", 80)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// A null image gives a default-constructed picture; any other is converted to RGBA8888 and copied
// one scan line at a time, Width*4 bytes per line, into the tightly packed Pixels.
TPicture PictureOf(const QImage& image)
{
    TPicture picture;
    if (image.isNull())
        return picture;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    picture.Width = rgba.width();
    picture.Height = rgba.height();
    picture.Pixels.resize(size_t(picture.Width) * size_t(picture.Height) * 4);
    for (int y = 0; y < picture.Height; ++y)
        std::memcpy(&picture.Pixels[size_t(y) * size_t(picture.Width) * 4], rgba.constScanLine(y),
                    size_t(picture.Width) * 4);
    // Every fourth byte, starting at index 3 (3, 7, 11, ...), is alpha and is set to 255, so a
    // read picture is opaque like the ones Render makes.
    for (size_t i = 3; i < picture.Pixels.size(); i += 4)
        picture.Pixels[i] = 255;
    return picture;
}

// A failed load resets `picture` to a default TPicture; success is judged by the resulting width
// being positive.
bool ReadPng(const std::string& path, TPicture& picture)
{
    QImage image;
    picture = image.load(QString::fromStdString(path), "PNG") ? PictureOf(image) : TPicture();
    return picture.Width > 0;
}

namespace {

// The viewer's automatic near and far planes: the scene's bounding box in
// camera space gives the far plane; the near plane comes as close as the
// box allows, but no closer than the far plane over 2^(40 % of the depth
// bits), and both get a slack of 0.1 %.
void PlaceClippingPlanes(SoPerspectiveCamera* camera, SoNode* scene, const SbViewportRegion& viewport,
                         int depthBits)
{
    SoGetBoundingBoxAction boxAction(viewport);
    boxAction.apply(scene);
    SbXfBox3f box = boxAction.getXfBoundingBox();
    // With nothing to bound, the camera keeps the clipping planes it had.
    if (box.isEmpty())
        return;

    // The box is moved into camera space: first shifted by minus the eye position, then turned by
    // the inverse of the camera orientation, so the camera looks down -Z.
    SbMatrix toEye;
    toEye.setTranslate(-camera->position.getValue());
    box.transform(toEye);
    SbMatrix turn;
    camera->orientation.getValue().inverse().getValue(turn);
    box.transform(turn);
    SbBox3f inEye = box.project();

    // Looking down -Z, the nearest point has the largest z, so near is minus the box's maximum z
    // and far is minus its minimum z.
    float nearValue = -inEye.getMax()[2];
    float farValue = -inEye.getMin()[2];
    // A box lying entirely behind the eye leaves the planes untouched.
    if (farValue <= 0.0f)
        return;
    // With 24 depth bits: 24 * 0.4 = 9.6, truncated to 9, so nearLimit = far / 512; a far plane of
    // 100 gives a near limit of about 0.195.
    const int usedBits = int(float(depthBits) * (1.0f - 0.6f));
    float nearLimit = farValue / float(std::pow(2.0, double(usedBits)));
    // nearLimit reaches far only when usedBits is 0 or less (depthBits of 2 or less gives 2^0 =
    // 1); far / 5000 is then used instead.
    if (nearLimit >= farValue)
        nearLimit = farValue / 5000.0f;
    // A box that reaches behind or up to the eye gives a near value of zero or less, which is
    // raised to the limit here.
    if (nearValue < nearLimit)
        nearValue = nearLimit;
    const float slack = 0.001f;
    // Near shrinks and far grows by 0.1 %, so the box's extremes are not clipped; a far of 100
    // becomes 100.1.
    camera->nearDistance = nearValue * (1.0f - slack);
    camera->farDistance = farValue * (1.0f + slack);
}

}  // namespace

// A null scene gives null; otherwise a new separator with reference count 0, holding the camera,
// then the headlight, then the scene, with planes fitted to the scene's bounds alone.
SoSeparator* NewViewerRoot(SoNode* scene, const SbVec3f& eye, const SbVec3f& target, int width, int height,
                           int depthBits)
{
    if (!scene)
        return nullptr;
    auto* root = new SoSeparator;

    // The viewer's own camera: a default perspective camera, placed and
    // aimed as the window places it.
    auto* camera = new SoPerspectiveCamera;
    camera->position.setValue(eye);
    // The up vector is +Z, the same axis as scenario::Up.
    camera->pointAt(target, SbVec3f(0, 0, 1));

    // The headlight follows the camera's orientation: after the camera, its
    // direction is (1, -1, -10) in camera space. A transform separator keeps
    // the turn to the light but lets the light reach the scene (a plain
    // separator would end the light with it).
    auto* headlight = new SoTransformSeparator;
    auto* turn = new SoRotation;
    // The orientation is copied as it is now: turning the camera later leaves the light's turn
    // unchanged.
    turn->rotation.setValue(camera->orientation.getValue());
    auto* lamp = new SoDirectionalLight;
    lamp->direction.setValue(1, -1, -10);
    headlight->addChild(turn);
    headlight->addChild(lamp);

    root->addChild(camera);
    root->addChild(headlight);
    root->addChild(scene);
    // The viewport here serves only the bounding-box action that fits the planes.
    PlaceClippingPlanes(camera, scene, SbViewportRegion(short(width), short(height)), depthBits);
    return root;
}

namespace {

// Coin looks for a GLX context when it first meets an OpenGL context, and
// warns that it found none: true here, and harmless, since the context is
// EGL's. That one warning is dropped while a renderer lives; every other
// message goes where it went before.
struct TGlxWarningFilter {
    // The handler in force when the filter was made, and its data, which are restored on
    // destruction and receive every message that is not dropped.
    SoErrorCB* Previous = nullptr;
    void* PreviousData = nullptr;

    TGlxWarningFilter() : Previous(SoDebugError::getHandlerCallback()), PreviousData(SoDebugError::getHandlerData())
    {
        SoDebugError::setHandlerCallback(&Handle, this);
    }
    ~TGlxWarningFilter() { SoDebugError::setHandlerCallback(Previous, PreviousData); }
    // Copying is deleted because the installed handler data is this object's address, and each
    // restore must happen once.
    TGlxWarningFilter(const TGlxWarningFilter&) = delete;
    TGlxWarningFilter& operator=(const TGlxWarningFilter&) = delete;

    static void Handle(const SoError* error, void* data)
    {
        const SbString& text = error->getDebugString();
        // SbString::find gives -1 when the text is absent, so only messages containing both
        // phrases are dropped.
        if (text.find("glxglue") >= 0 && text.find("GLX context") >= 0)
            return;
        auto* filter = static_cast<TGlxWarningFilter*>(data);
        if (filter->Previous)
            filter->Previous(error, filter->PreviousData);
        else
            std::fprintf(stderr, "%s\n", text.getString());
    }
};

}  // namespace

// All EGL and GL state of one renderer; Open fills it in order, and Close undoes whatever part of
// it was made.
struct TRenderer::TState {
    // As the first member, the filter is installed before any context exists and removed last.
    TGlxWarningFilter Filter;
    int Width = 0;
    int Height = 0;
    std::string Error;
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLContext Context = EGL_NO_CONTEXT;
    GLuint Framebuffer = 0;
    GLuint Colour = 0;
    GLuint Depth = 0;
    // A cache context of its own, so Coin's GL caches built here are kept apart from those of any
    // other context.
    uint32_t CacheContext = 0;
    bool Valid = false;

    // Framebuffer-object entry points, fetched through eglGetProcAddress once the context is
    // current.
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;

    // Records the failed step for Error() and returns false, so Open can end with return
    // Fail(...).
    bool Fail(const std::string& step)
    {
        Error = step;
        return false;
    }

    // Binds the context with no draw or read surface; all drawing goes into the framebuffer
    // object.
    bool MakeCurrent() const { return eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, Context) == EGL_TRUE; }

    bool Open()
    {
        // Each side must lie in 1..MaxSide.
        if (Width <= 0 || Height <= 0 || Width > MaxSide || Height > MaxSide)
            return Fail("the picture size is out of range");
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return Fail("EGL offers no platform displays (eglGetPlatformDisplayEXT)");
        Display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (Display == EGL_NO_DISPLAY)
            return Fail("no EGL display on the surfaceless platform");
        EGLint major = 0, minor = 0;
        if (!eglInitialize(Display, &major, &minor)) {
            // Reset so that Close returns at once and never terminates a display that did not
            // initialise; later failures leave Display set, so Close tears it down.
            Display = EGL_NO_DISPLAY;
            return Fail("the surfaceless EGL display does not initialise");
        }
        if (!eglBindAPI(EGL_OPENGL_API))
            return Fail("EGL does not offer desktop OpenGL");

        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        if (!eglChooseConfig(Display, configAttributes, &config, 1, &configs) || configs < 1)
            config = nullptr;  // a context without a config, where EGL allows it
        const EGLint contextAttributes[] = {EGL_NONE};
        Context = eglCreateContext(Display, config, EGL_NO_CONTEXT, contextAttributes);
        if (Context == EGL_NO_CONTEXT)
            return Fail("no OpenGL context without a surface");
        if (!MakeCurrent())
            return Fail("the OpenGL context cannot be made current without a surface");

        GenFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
        BindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
        DeleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(eglGetProcAddress("glDeleteFramebuffers"));
        GenRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eglGetProcAddress("glGenRenderbuffers"));
        BindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eglGetProcAddress("glBindRenderbuffer"));
        DeleteRenderbuffers =
            reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(eglGetProcAddress("glDeleteRenderbuffers"));
        RenderbufferStorage =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(eglGetProcAddress("glRenderbufferStorage"));
        FramebufferRenderbuffer =
            reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(eglGetProcAddress("glFramebufferRenderbuffer"));
        CheckFramebufferStatus =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(eglGetProcAddress("glCheckFramebufferStatus"));
        if (!GenFramebuffers || !BindFramebuffer || !DeleteFramebuffers || !GenRenderbuffers || !BindRenderbuffer ||
            !DeleteRenderbuffers || !RenderbufferStorage || !FramebufferRenderbuffer || !CheckFramebufferStatus)
            return Fail("the OpenGL context has no framebuffer objects");

        // One framebuffer with an RGBA8 colour renderbuffer and a 24-bit depth renderbuffer, both
        // at the renderer's size.
        GenFramebuffers(1, &Framebuffer);
        BindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
        GenRenderbuffers(1, &Colour);
        BindRenderbuffer(GL_RENDERBUFFER, Colour);
        RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Width, Height);
        FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, Colour);
        GenRenderbuffers(1, &Depth);
        BindRenderbuffer(GL_RENDERBUFFER, Depth);
        RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, Width, Height);
        FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, Depth);
        // On an incomplete framebuffer, the constructor's Close deletes the objects made so far.
        if (CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return Fail("the framebuffer object is incomplete");
        // Taken only after every earlier step has succeeded.
        CacheContext = SoGLCacheContextElement::getUniqueCacheContext();
        return true;
    }

    void Close()
    {
        if (Display == EGL_NO_DISPLAY)
            return;
        // GL objects are deleted only when the context can still be made current; the context and
        // display are released in any case.
        if (Context != EGL_NO_CONTEXT && MakeCurrent()) {
            if (Framebuffer && DeleteFramebuffers)
                DeleteFramebuffers(1, &Framebuffer);
            if (DeleteRenderbuffers) {
                if (Colour)
                    DeleteRenderbuffers(1, &Colour);
                if (Depth)
                    DeleteRenderbuffers(1, &Depth);
            }
        }
        eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (Context != EGL_NO_CONTEXT)
            eglDestroyContext(Display, Context);
        eglTerminate(Display);
        // Both handles are reset, so a second Close, from the destructor after a failed
        // constructor, returns at the first test.
        Display = EGL_NO_DISPLAY;
        Context = EGL_NO_CONTEXT;
    }
};

// Valid is true only when Open succeeded; on failure everything is torn down at once, and Error()
// keeps the failed step.
TRenderer::TRenderer(int width, int height) : State(new TState)
{
    State->Width = width;
    State->Height = height;
    State->Valid = State->Open();
    if (!State->Valid)
        State->Close();
}

TRenderer::~TRenderer()
{
    State->Close();
}

bool TRenderer::IsValid() const { return State->Valid; }
const std::string& TRenderer::Error() const { return State->Error; }

bool TRenderer::Render(SoNode* root, TPicture& picture)
{
    TState& s = *State;
    // The picture is reset first, so every false return leaves it empty.
    picture = TPicture();
    if (!s.Valid || !root || !s.MakeCurrent())
        return false;
    // The context and framebuffer are bound again on each call, because another context may have
    // been made current in between.
    s.BindFramebuffer(GL_FRAMEBUFFER, s.Framebuffer);
    glViewport(0, 0, s.Width, s.Height);
    glEnable(GL_DEPTH_TEST);
    // The background is opaque black.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    SoGLRenderAction action(SbViewportRegion(short(s.Width), short(s.Height)));
    action.setCacheContext(s.CacheContext);
    // BLEND lets transparent materials, such as the maps' 0.5, mix with what lies behind them.
    action.setTransparencyType(SoGLRenderAction::BLEND);
    action.apply(root);
    // glFinish makes sure drawing is complete before the pixels are read.
    glFinish();

    // OpenGL's rows run bottom-up; the picture's top-down.
    std::vector<uint8_t> bottomUp;
    try {
        bottomUp.resize(size_t(s.Width) * size_t(s.Height) * 4);
        picture.Pixels.resize(bottomUp.size());
    } catch (const std::bad_alloc&) {
        picture = TPicture();
        return false;
    }
    // Alignment 1 packs the rows exactly Width*4 bytes apart, matching the row arithmetic below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, s.Width, s.Height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    picture.Width = s.Width;
    picture.Height = s.Height;
    const size_t row = size_t(s.Width) * 4;
    // Output row y takes GL row Height-1-y; with a height of 4, row 0 comes from GL row 3.
    for (int y = 0; y < s.Height; ++y)
        std::memcpy(&picture.Pixels[size_t(y) * row], &bottomUp[size_t(s.Height - 1 - y) * row], row);
    // The framebuffer's alpha says nothing about the picture: opaque.
    for (size_t i = 3; i < picture.Pixels.size(); i += 4)
        picture.Pixels[i] = 255;
    return true;
}

}  // namespace snapshot
