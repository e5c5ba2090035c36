#include "core/util/FramebufferHelpers.h"

#include "core/util/ColourDepth.h"

#include <epoxy/gl.h>

#include <atomic>

namespace
{
std::atomic<bool> g_pickingFormat{false};
}

void SetPickingBufferFormat(bool on)
{
    g_pickingFormat = on;
}

bool IsPickingBufferFormat()
{
    return g_pickingFormat;
}

unsigned FboColourInternalFormat()
{
    const bool eightBit = ColourDepthInForce() == 8;
    if (g_pickingFormat)
        return eightBit ? GL_RGB8 : GL_RGB16;
    return eightBit ? GL_RGBA8 : GL_RGBA16;
}

bool CreateFbo(int width, int height, GlFboRef& fbo, int samples)
{
    GlFbo::Format format;
    format.colourInternalFormat = FboColourInternalFormat();
    format.samples = samples;
    GlFboRef made = GlFbo::Create(width, height, format);
    if (!made)
        return false;
    fbo = std::move(made);
    return true;
}

bool EnsureFbo(int width, int height, GlFboRef& fbo, int samples)
{
    if (width <= 0 || height <= 0)
        return false;
    int fallbackW = 1920, fallbackH = 1080;
    if (fbo)
    {
        fallbackW = fbo->GetWidth();
        fallbackH = fbo->GetHeight();
        if (fallbackW == width && fallbackH == height)
            return false;
        // Owners ask every frame: each try would log the refusal again and make the stand-in
        // anew, losing what was drawn into it.
        if (fbo->StandsInFor(width, height))
            return false;
    }
    fbo.reset();
    if (CreateFbo(width, height, fbo, samples))
        return true;
    if (CreateFbo(fallbackW, fallbackH, fbo, samples))
        fbo->SetStandsInFor(width, height);
    return false;
}

bool FboServesSize(const GlFboRef& fbo, int width, int height)
{
    return fbo && ((fbo->GetWidth() == width && fbo->GetHeight() == height) || fbo->StandsInFor(width, height));
}

DoubleFramebufferRef MakeDoubleFramebuffer()
{
    return std::make_shared<DoubleFramebuffer>();
}

bool EnsureDoubleFramebuffer(int width, int height, DoubleFramebufferRef& ref)
{
    if (!ref)
        ref = MakeDoubleFramebuffer();
    // Owners ask every frame: a size the GPU refused is not asked again (each refusal is a log
    // line, and each try lets the first framebuffer go and makes it again) until it changes.
    const bool refusedBefore = ref->fbos[0] && ref->refusedSize[0] == width && ref->refusedSize[1] == height;
    if (refusedBefore)
        return false;
    const bool differs = !ref->fbos[0] || ref->fbos[0]->GetWidth() != width || ref->fbos[0]->GetHeight() != height;
    if (!EnsureFbo(width, height, ref->fbos[0], 0))
    {
        if (differs && width > 0 && height > 0)
            ref->refusedSize = {width, height};
        // The second target stands beside the first at its size: a pair first asked for at a
        // refused size (or one that lost its second) would otherwise never draw at all.
        if (const GlFboRef& first = ref->fbos[0])
            EnsureFbo(first->GetWidth(), first->GetHeight(), ref->fbos[1], 0);
        return false;
    }
    ref->refusedSize = {0, 0};
    return EnsureFbo(width, height, ref->fbos[1], 0);
}

bool DoubleFramebuffer::Clear(const std::shared_ptr<DoubleFramebuffer>& ref, glm::vec4 colour)
{
    if (!ref || !ref->fbos[0])
        return false;
    if (ref->fbos[1] && colour == ref->mClearedColour)
    {
        bool still = true;
        for (int i = 0; i < 2; ++i)
            still &= ref->mCleared[i] == ref->fbos[i].get() && ref->fbos[i]->Generation() == ref->mClearedGeneration[i];
        if (still)
            return true;
    }
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    bool both = false;
    for (int i = 0; i < 2; ++i)
    {
        if (!ref->fbos[i])
            break;
        glBindFramebuffer(GL_FRAMEBUFFER, ref->fbos[i]->GetId());
        ref->fbos[i]->MarkWritten();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ref->mCleared[i] = ref->fbos[i].get();
        ref->mClearedGeneration[i] = ref->fbos[i]->Generation();
        both = i == 1;
    }
    ref->mClearedColour = colour;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return both;
}

int BytesPerPixelOfFormat(unsigned internalFormat)
{
    switch (internalFormat)
    {
    case GL_R8: return 1;
    case GL_DEPTH_COMPONENT16:
    case GL_R16:
    case GL_RG8:
    case GL_R16F: return 2;
    case GL_RGB8:
    case GL_DEPTH_COMPONENT24: return 3;
    case GL_DEPTH32F_STENCIL8: return 5;
    case GL_RGB16:
    case GL_RGB16F: return 6;
    case GL_RGBA16:
    case GL_RG32F:
    case GL_RGBA16F: return 8;
    case GL_RGB32F: return 12;
    case GL_RGBA32F: return 16;
    default: return 4;
    }
}

float TextureMemorySize(unsigned internalFormat, int width, int height, bool mipmapped)
{
    const long long bytes = static_cast<long long>(BytesPerPixelOfFormat(internalFormat)) * width * height;
    return static_cast<float>(bytes + (mipmapped ? bytes / 3 : 0));
}

float TextureMemorySize(const GlFbo* fbo)
{
    if (!fbo)
        return 0.0f;
    return TextureMemorySize(fbo->GetFormat().colourInternalFormat, fbo->GetWidth(), fbo->GetHeight(),
                             fbo->IsColourMipmapped());
}

float FboMemoryMegabytes(const GlFbo* fbo)
{
    if (!fbo)
        return 0.0f;
    const double s = fbo->GetSamples() > 0 ? fbo->GetSamples() : 1;
    const double area = static_cast<double>(fbo->GetWidth()) * fbo->GetHeight();
    double bytes = TextureMemorySize(fbo) * s;
    if (fbo->HasDepthRenderbuffer())
        bytes += area * s * 3;
    if (fbo->HasStencilRenderbuffer())
        bytes += area * s * 1;
    return static_cast<float>(bytes / 1048576.0);
}
