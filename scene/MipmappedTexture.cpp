// Texture2 with mipmap levels made on the CPU: the node, its GL image, and
// the halving of images.
#include "scene/MipmappedTexture.h"

#include <Inventor/C/glue/gl.h>
#include <Inventor/SbImage.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoCacheElement.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/elements/SoGLDisplayList.h>
#include <Inventor/elements/SoGLMultiTextureEnabledElement.h>
#include <Inventor/elements/SoGLMultiTextureImageElement.h>
#include <Inventor/elements/SoInt32Element.h>
#include <Inventor/elements/SoMultiTextureEnabledElement.h>
#include <Inventor/elements/SoTextureOverrideElement.h>
#include <Inventor/elements/SoTextureQualityElement.h>
#include <Inventor/elements/SoTextureUnitElement.h>
#include <Inventor/misc/SoContextHandler.h>
#include <Inventor/misc/SoGLDriverDatabase.h>
#include <Inventor/misc/SoGLImage.h>
#include <Inventor/misc/SoNotification.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoTextureScalePolicy.h>
#include <Inventor/system/gl.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace mipmaps {

namespace {

bool PowerOfTwo(int side) { return side >= 1 && side <= 32768 && (side & (side - 1)) == 0; }

}  // namespace

bool Halvable(int width, int height, int components)
{
    return PowerOfTwo(width) && PowerOfTwo(height) && components >= 1 && components <= 4;
}

size_t ChainBytes(int width, int height, int components)
{
    if (!Halvable(width, height, components))
        return 0;
    size_t bytes = 0;
    while (width > 1 || height > 1) {
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        bytes += size_t(width) * size_t(height) * size_t(components);
    }
    return bytes;
}

namespace {

// One level from the level above it (`width` x `height`, not both 1), for
// images of `Components` bytes a texel.
template <int Components>
void HalveTexels(const uint8_t* above, int width, int height, uint8_t* level)
{
    if (width == 1 || height == 1) {
        const int count = std::max(width, height) / 2;
        for (int i = 0; i < count; ++i, above += 2 * Components, level += Components)
            for (int c = 0; c < Components; ++c)
                level[c] = uint8_t((above[c] + above[c + Components]) >> 1);
        return;
    }
    const size_t row = size_t(width) * Components;
    for (int y = 0; y < height / 2; ++y) {
        const uint8_t* top = above + size_t(2 * y) * row;
        const uint8_t* bottom = top + row;
        for (int x = 0; x < width / 2; ++x, top += 2 * Components, bottom += 2 * Components, level += Components)
            for (int c = 0; c < Components; ++c)
                level[c] = uint8_t((top[c] + top[c + Components] + bottom[c] + bottom[c + Components] + 2) >> 2);
    }
}

void Halve(const uint8_t* above, int width, int height, int components, uint8_t* level)
{
    switch (components) {
    case 1: HalveTexels<1>(above, width, height, level); break;
    case 2: HalveTexels<2>(above, width, height, level); break;
    case 3: HalveTexels<3>(above, width, height, level); break;
    default: HalveTexels<4>(above, width, height, level); break;
    }
}

}  // namespace

void BuildChain(const uint8_t* pixels, int width, int height, int components, uint8_t* chain)
{
    if (!Halvable(width, height, components))
        return;
    const uint8_t* above = pixels;
    while (width > 1 || height > 1) {
        Halve(above, width, height, components, chain);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        above = chain;
        chain += size_t(width) * size_t(height) * size_t(components);
    }
}

}  // namespace mipmaps

namespace {

// Coin's texture quality limits (its defaults): linear filtering from 0.2,
// mipmaps from 0.5, linear filtering between levels from 0.8, anisotropic
// filtering above 0.85.
constexpr float MipmapLimit = 0.5f;
constexpr float LinearMipmapLimit = 0.8f;
constexpr float AnisotropicLimit = 0.85f;

// Coin's environment variables that change how it makes textures; with any
// of them set, Coin makes every texture itself.
bool CoinTextureSettingsChanged()
{
    static const bool changed = [] {
        for (const char* name : {"COIN_TEX2_LINEAR_LIMIT", "COIN_TEX2_MIPMAP_LIMIT", "COIN_TEX2_LINEAR_MIPMAP_LIMIT",
                                 "COIN_TEX2_SCALEUP_LIMIT", "COIN_TEX2_ANISOTROPIC_LIMIT",
                                 "COIN_TEX2_USE_GLTEXSUBIMAGE", "COIN_ENABLE_CONFORMANT_GL_CLAMP",
                                 "COIN_MAXIMUM_TEXTURE2_SIZE"})
            if (std::getenv(name))
                return true;
        return false;
    }();
    return changed;
}

// The internal and pixel formats Coin gives a texture of `components`
// components.
GLint InternalFormat(int components)
{
    static const GLint formats[] = {GL_LUMINANCE8, GL_LUMINANCE8_ALPHA8, GL_RGB8, GL_RGBA8};
    return formats[components - 1];
}
GLenum PixelFormat(int components)
{
    static const GLenum formats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    return formats[components - 1];
}

}  // namespace

// Coin's GL image, except that mipmapped textures of Halvable images are made
// here with every level given. Coin's own textures (everything else) stay in
// its lists; the ones made here are kept per cache context, aged and let go
// as Coin ages its own.
class TMipmappedTexture2::TImage : public SoGLImage {
public:
    TImage() { SoContextHandler::addContextDestructionCallback(ContextDestroyed, this); }

    SoGLDisplayList* getGLDisplayList(SoState* state) override
    {
        const int context = SoGLCacheContextElement::get(state);
        for (size_t i = 0; i < Made.size(); ++i) {
            if (Made[i].List->getContext() != context)
                continue;
            if (Made[i].ImageId == getGLImageId()) {
                Made[i].Age = 0;
                return Made[i].List;
            }
            // Made from earlier data.
            Made[i].List->unref(state);
            Made.erase(Made.begin() + long(i));
            break;
        }
        if (!MadeHere(state))
            return SoGLImage::getGLDisplayList(state);
        std::vector<uint8_t> levels;
        try {
            levels = Halvings();
            Made.reserve(Made.size() + 1);
        } catch (const std::bad_alloc&) {
            return SoGLImage::getGLDisplayList(state);  // no room for the levels here: Coin's way
        }
        SoGLDisplayList* list = Make(state, levels.data());
        Made.push_back({list, getGLImageId(), 0});
        return list;
    }

protected:
    ~TImage() override
    {
        SoContextHandler::removeContextDestructionCallback(ContextDestroyed, this);
        for (TMade& made : Made)
            made.List->unref(nullptr);
    }

    void unrefOldDL(SoState* state, const uint32_t maxage) override
    {
        SoGLImage::unrefOldDL(state, maxage);
        for (size_t i = 0; i < Made.size();) {
            if (Made[i].Age >= maxage) {
                Made[i].List->unref(state);
                Made.erase(Made.begin() + long(i));
            } else {
                ++Made[i].Age;
                ++i;
            }
        }
    }

private:
    struct TMade {
        SoGLDisplayList* List;
        uint32_t ImageId;  // the data it was made from (getGLImageId)
        uint32_t Age;      // frames since it was last used
    };
    std::vector<TMade> Made;

    static void ContextDestroyed(uint32_t context, void* closure)
    {
        auto* image = static_cast<TImage*>(closure);
        auto& made = image->Made;
        for (size_t i = 0; i < made.size();) {
            if (uint32_t(made[i].List->getContext()) == context) {
                made[i].List->unref(nullptr);
                made.erase(made.begin() + long(i));
            } else {
                ++i;
            }
        }
    }

    // The texture is made here when Coin would make it mipmapped, in the
    // plain way, from an image whose levels are halvings.
    bool MadeHere(SoState* state) const
    {
        const SbImage* image = getImage();
        if (!image || CoinTextureSettingsChanged() || getFlags() != USE_QUALITY_VALUE ||
            Quality(state) < MipmapLimit ||
            SoMultiTextureEnabledElement::getMode(state) == SoMultiTextureEnabledElement::TEXTURE3D)
            return false;
        SbVec3s size;
        int components = 0;
        if (!image->getValue(size, components) || size[2] != 0 ||
            !mipmaps::Halvable(size[0], size[1], components))
            return false;
        // Within what OpenGL takes for this texture (Coin would shrink it).
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, InternalFormat(components), size[0], size[1], 0,
                     PixelFormat(components), GL_UNSIGNED_BYTE, nullptr);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        return width == size[0];
    }

    // The quality the texture is made for: the one its data was set with,
    // or, where that was below the mipmap limit, the current one (Coin makes
    // such a texture again, mipmapped, once the quality reaches the limit).
    float Quality(SoState* state) const
    {
        return getQuality() >= MipmapLimit ? getQuality() : SoTextureQualityElement::get(state);
    }

    GLenum GlWrap(SoState* state, SoGLImage::Wrap wrap) const
    {
        if (wrap == REPEAT)
            return GL_REPEAT;
        if (wrap == CLAMP_TO_BORDER)
            return GL_CLAMP_TO_BORDER;
        const cc_glglue* glue = cc_glglue_instance(SoGLCacheContextElement::get(state));
        return SoGLDriverDatabase::isSupported(glue, SO_GL_TEXTURE_EDGE_CLAMP) ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    }

    // Levels 1, 2, ... of the image: a third of its pixels more, for a moment.
    std::vector<uint8_t> Halvings() const
    {
        SbVec3s size;
        int components = 0;
        const unsigned char* pixels = getImage()->getValue(size, components);
        std::vector<uint8_t> levels(mipmaps::ChainBytes(size[0], size[1], components));
        mipmaps::BuildChain(pixels, size[0], size[1], components, levels.data());
        return levels;
    }

    // A texture object with every level (`levels` after the image's own), as
    // Coin makes a mipmapped texture.
    SoGLDisplayList* Make(SoState* state, const uint8_t* levels)
    {
        SbVec3s size;
        int components = 0;
        const unsigned char* pixels = getImage()->getValue(size, components);
        const int width = size[0], height = size[1];

        // No render cache may hold the making of a texture object.
        SoCacheElement::setInvalid(TRUE);
        if (state->isCacheOpen())
            SoCacheElement::invalidate(state);
        auto* list = new SoGLDisplayList(state, SoGLDisplayList::TEXTURE_OBJECT, 1, TRUE);
        list->ref();
        list->setTextureTarget(GL_TEXTURE_2D);
        list->open(state);
        const cc_glglue* glue = cc_glglue_instance(SoGLCacheContextElement::get(state));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(GlWrap(state, getWrapS())));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(GlWrap(state, getWrapT())));
        const float quality = Quality(state);
        if (quality > AnisotropicLimit && SoGLDriverDatabase::isSupported(glue, SO_GL_ANISOTROPIC_FILTERING))
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, cc_glglue_get_max_anisotropy(glue));
        const GLint internal = InternalFormat(components);
        const GLenum format = PixelFormat(components);
        // Storage for every level at once where OpenGL offers it: the driver
        // need not guess how many levels will come.
        auto storage = reinterpret_cast<void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei)>(
            cc_glglue_glext_supported(glue, "GL_ARB_texture_storage")
                ? cc_glglue_getprocaddress(glue, "glTexStorage2D")
                : nullptr);
        int count = 1;
        for (int w = width, h = height; w > 1 || h > 1; w = std::max(w / 2, 1), h = std::max(h / 2, 1))
            ++count;
        if (storage)
            storage(GL_TEXTURE_2D, count, GLenum(internal), width, height);
        int w = width, h = height;
        for (int level = 0; level < count; ++level) {
            const uint8_t* data = level == 0 ? pixels : levels;
            if (storage)
                glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, format, GL_UNSIGNED_BYTE, data);
            else
                glTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, format, GL_UNSIGNED_BYTE, data);
            if (level > 0)
                levels += size_t(w) * size_t(h) * size_t(components);
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        quality < LinearMipmapLimit ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        list->close(state);
        return list;
    }
};

TMipmappedTexture2::TMipmappedTexture2() = default;

TMipmappedTexture2::~TMipmappedTexture2()
{
    if (Image)
        Image->unref(nullptr);
}

void TMipmappedTexture2::notify(SoNotList* list)
{
    const SoField* field = list->getLastField();
    if (field == &image || field == &wrapS || field == &wrapT)
        ImageValid = false;
    SoTexture2::notify(list);
}

namespace {

// The texture scale policy in force (SoTextureScalePolicy's values), or -1
// where it cannot be told: Coin keeps the element that holds it to itself,
// so it is found by its type's name.
int ScalePolicy(SoState* state)
{
    static const int index = [] {
        for (int i = 0; i < SoElement::getNumStackIndices(); ++i) {
            const SoType type = SoElement::getIdFromStackIndex(i);
            if (type.getName() == "SoTextureScalePolicyElement" &&
                type.isDerivedFrom(SoInt32Element::getClassTypeId()))
                return i;
        }
        return -1;
    }();
    if (index < 0 || !state->isElementEnabled(index))
        return -1;
    return SoInt32Element::get(index, state);
}

}  // namespace

// As Texture2 draws, with this node's GL image.
void TMipmappedTexture2::GLRender(SoGLRenderAction* action)
{
    SoState* state = action->getState();
    const int policy = ScalePolicy(state);
    if ((policy != SoTextureScalePolicy::USE_TEXTURE_QUALITY && policy != SoTextureScalePolicy::SCALE_UP) ||
        enableCompressedTexture.getValue()) {
        // Big (fractured), shrunk or compressed textures: Coin's way.
        SoTexture2::GLRender(action);
        return;
    }
    const int unit = SoTextureUnitElement::get(state);
    if (unit == 0 && SoTextureOverrideElement::getImageOverride(state))
        return;
    const float quality = SoTextureQualityElement::get(state);
    if (!ImageValid) {
        if (!Image)
            Image = new TImage;
        SbVec2s size;
        int components = 0;
        const unsigned char* bytes = image.getValue(size, components);
        if (bytes && size != SbVec2s(0, 0)) {
            const auto wrap = [](int value) { return value == REPEAT ? SoGLImage::REPEAT : SoGLImage::CLAMP; };
            Image->setData(bytes, size, components, wrap(wrapS.getValue()), wrap(wrapT.getValue()), quality);
            ImageValid = true;
            // No render cache may hold the making of a texture object.
            SoCacheElement::setInvalid(TRUE);
            if (state->isCacheOpen())
                SoCacheElement::invalidate(state);
        }
    }
    const cc_glglue* glue = cc_glglue_instance(SoGLCacheContextElement::get(state));
    auto textureModel = SoMultiTextureImageElement::Model(model.getValue());
    if (textureModel == SoMultiTextureImageElement::REPLACE && !cc_glglue_glversion_matches_at_least(glue, 1, 1, 0))
        textureModel = SoMultiTextureImageElement::MODULATE;  // REPLACE needs OpenGL 1.1
    if (unit < cc_glglue_max_texture_units(glue)) {
        SoGLMultiTextureImageElement::set(state, this, unit, ImageValid ? Image : nullptr, textureModel,
                                          blendColor.getValue());
        SoGLMultiTextureEnabledElement::set(state, this, unit, ImageValid && quality > 0.0f);
    }
}
