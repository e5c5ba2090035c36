#include "devices/video/deltacast/DeltacastConverter.h"

#include "devices/video/deltacast/DeltacastController.h"
#include "devices/video/deltacast/DeltacastFrameConversion.h"

#include "render/shaders/GlDraw.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace deltacast
{
bool DeltacastConverter::Unpack(const uint8_t* buffer, size_t bytes, int width, int height, int encoding,
                                std::vector<uint8_t>& rgba)
{
    const size_t need = RgbaFrameBytes(width, height);
    if (need == 0) return false;
    std::vector<uint8_t> out(need);
    const bool ok = encoding == Encoding_Rgb24
                        ? BgrToRgba(buffer, bytes, width, height, out.data(), out.size())
                        : UyvyToRgba(buffer, bytes, width, height, MatrixForPicture(width, height), out.data(), out.size());
    if (ok) rgba.swap(out);
    return ok;
}

bool DeltacastConverter::Pack(const uint8_t* rgba, size_t bytes, int pictureWidth, int pictureHeight, int width,
                              int height, bool packedYuv, std::vector<uint8_t>& out)
{
    const size_t need = RgbaFrameBytes(width, height);
    if (!rgba || need == 0 || pictureWidth <= 0 || pictureHeight <= 0 ||
        bytes < RgbaFrameBytes(pictureWidth, pictureHeight))
        return false;
    const uint8_t* source = rgba;
    std::vector<uint8_t> fitted;
    if (pictureWidth != width || pictureHeight != height)
    {
        fitted.assign(need, 0);
        for (size_t i = 3; i < need; i += 4) fitted[i] = 255;
        const int rows = std::min(height, pictureHeight), columns = std::min(width, pictureWidth);
        for (int y = 0; y < rows; ++y)
            std::memcpy(&fitted[size_t(y) * size_t(width) * 4], rgba + size_t(y) * size_t(pictureWidth) * 4,
                        size_t(columns) * 4);
        source = fitted.data();
    }
    std::vector<uint8_t> packed(packedYuv ? UyvyFrameBytes(width, height) : BgrFrameBytes(width, height));
    const bool ok = packedYuv ? RgbaToUyvy(source, need, width, height, MatrixForPicture(width, height), packed.data(),
                                           packed.size())
                              : RgbaToBgr(source, need, width, height, packed.data(), packed.size());
    if (ok) out.swap(packed);
    return ok;
}

namespace
{
// Colour texture parameters of an output framebuffer, set once after it is made.
void SetSampling(const GlFbo& fbo, GLint minFilter, GLint magFilter, GLint wrap)
{
    glBindTexture(GL_TEXTURE_2D, fbo.GetColourTexture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// A fresh framebuffer holds opaque black until its first picture is drawn.
void ClearNew(const GlFbo& fbo)
{
    ScopedGlDrawState state;
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    fbo.Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | (fbo.HasDepthRenderbuffer() ? GL_DEPTH_BUFFER_BIT : 0));
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
}

// Replaces level 0 of a texture from tightly packed rows.
void ReplaceLevel0(GLuint texture, int width, int height, GLenum format, const uint8_t* bytes)
{
    GLint alignment = 4, rowLength = 0, unpackBuffer = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, bytes);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpackBuffer));
}
}  // namespace

void DeltacastConverter::SetOutput(GlFboRef fbo)
{
    mOutput = std::move(fbo);
    mOutputTexture = NodeTexture::OfFramebuffer(mOutput);
}

void DeltacastConverter::UploadUyvy(const uint8_t* buffer, size_t bytes, int width, int height)
{
    if (!buffer || width < 2 || height < 1 || width % 2 != 0) return;
    if (mTexture)
    {
        if (width != mWidth || height != mHeight || bytes < UyvyFrameBytes(width, height) || !mOutput) return;
        ReplaceLevel0(mTexture->GetId(), width / 2, height, GL_RGBA, buffer);
        DrawUyvyToRgb();
        return;
    }
    mWidth = width;
    mHeight = height;
    // One texel a UYVY pair, sampled whole: neighbouring pairs never blend into each other.
    mTexture = NodeTexture::Create(width / 2, height, GL_RGBA8);
    if (!mTexture) return;
    glBindTexture(GL_TEXTURE_2D, mTexture->GetId());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    SetOutput(GlFbo::Create(width, height, GlFbo::Format{}));
    if (mOutput) ClearNew(*mOutput);
}

void DeltacastConverter::UploadBgr(const uint8_t* buffer, size_t bytes, int width, int height)
{
    if (!buffer || width < 1 || height < 1 || bytes < BgrFrameBytes(width, height)) return;
    if (mTexture)
    {
        if (width != mWidth || height != mHeight || !mOutput) return;
        ReplaceLevel0(mTexture->GetId(), width, height, GL_BGR, buffer);
        DrawConverted();
        return;
    }
    mWidth = width;
    mHeight = height;
    mTexture = NodeTexture::Create(width, height, GL_RGB8);
    if (!mTexture) return;
    glBindTexture(GL_TEXTURE_2D, mTexture->GetId());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const GLfloat border[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glBindTexture(GL_TEXTURE_2D, 0);
    ReplaceLevel0(mTexture->GetId(), width, height, GL_BGR, buffer);
    GlFbo::Format format;
    format.colourInternalFormat = GL_RGB8;
    format.depthRenderbuffer = true;
    SetOutput(GlFbo::Create(width, height, format));
    if (mOutput) ClearNew(*mOutput);
}

void DeltacastConverter::PackForSdi(const NodeTextureRef& texture, int width, int height)
{
    mWidth = width;
    mHeight = height;
    if (width < 2 || height < 1) return;
    if (mOutput && (mOutput->GetWidth() != width / 2 || mOutput->GetHeight() != height)) SetOutput(nullptr);
    if (!mOutput)
    {
        SetOutput(GlFbo::Create(width / 2, height, GlFbo::Format{}));
        if (!mOutput) return;
        SetSampling(*mOutput, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
        ClearNew(*mOutput);
    }
    if (!texture) return;
    mTexture = texture;
    DrawRgbToUyvy();
}

void DeltacastConverter::PrepareRgbOutput(const NodeTextureRef& texture, int width, int height)
{
    mWidth = width;
    mHeight = height;
    if (width < 1 || height < 1) return;
    if (mOutput && (mOutput->GetWidth() != width || mOutput->GetHeight() != height)) SetOutput(nullptr);
    if (!mOutput)
    {
        GlFbo::Format format;
        format.colourInternalFormat = GL_RGB8;
        SetOutput(GlFbo::Create(width, height, format));
        if (!mOutput) return;
        SetSampling(*mOutput, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER);
        ClearNew(*mOutput);
    }
    if (!texture) return;
    mTexture = texture;
    DrawConverted();
}

void DeltacastConverter::DrawConverted()
{
    if (!mOutput || !mTexture) return;
    const GlProgramRef program = UseBuiltinShader(Shader_ChannelConvert);
    if (!program) return;
    ScopedGlDrawState state;
    glmat::ScopedMatrices matrices;
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    mOutput->Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | (mOutput->HasDepthRenderbuffer() ? GL_DEPTH_BUFFER_BIT : 0));
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    const int w = mOutput->GetWidth(), h = mOutput->GetHeight();
    glViewport(0, 0, w, h);
    glmat::SetMatricesWindow(w, h);
    glDisable(GL_BLEND);
    program->Bind();
    program->Uniform("uTex0", 0);
    program->Uniform("uConvert", mode);
    program->Uniform("uFlipy", true);
    glBindTexture(GL_TEXTURE_2D, mTexture->GetId());
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w), float(h)});
    if (mode == 2 || mode == 3) mOutput->MarkOpaque();
}

void DeltacastConverter::DrawUyvyToRgb()
{
    if (!mOutput || !mTexture) return;
    const GlProgramRef program = UseBuiltinShader(Shader_UyvyToRgb);
    if (!program) return;
    ScopedGlDrawState state;
    glmat::ScopedMatrices matrices;
    mOutput->Bind();
    const int w = mOutput->GetWidth(), h = mOutput->GetHeight();
    glmat::SetMatricesWindow(w, h);
    glViewport(0, 0, w, h);
    program->Bind();
    glBindTexture(GL_TEXTURE_2D, mTexture->GetId());
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program->Uniform("UYVYtex", 0);
    program->Uniform("texSize", glm::ivec2(mTexture->GetWidth(), mTexture->GetHeight()));
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w), float(h)});
    mOutput->MarkOpaque();
}

void DeltacastConverter::DrawRgbToUyvy()
{
    if (!mOutput || !mTexture) return;
    const GlProgramRef program = UseBuiltinShader(Shader_RgbToUyvy);
    if (!program) return;
    ScopedGlDrawState state;
    glmat::ScopedMatrices matrices;
    mOutput->Bind();
    const int w = mOutput->GetWidth(), h = mOutput->GetHeight();
    glmat::SetMatricesWindow(w, h);
    glViewport(0, 0, w, h);
    glDisable(GL_BLEND);
    program->Bind();
    glBindTexture(GL_TEXTURE_2D, mTexture->GetId());
    program->Uniform("rgbTex", 0);
    program->Uniform("rgbTexSize", glm::ivec2(mTexture->GetWidth(), mTexture->GetHeight()));
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w), float(h)});
}

bool DeltacastConverter::ReadOutput(std::vector<uint8_t>& out, bool rgba) const
{
    if (!mOutput) return false;
    const int w = mOutput->GetWidth(), h = mOutput->GetHeight();
    out.resize(size_t(w) * size_t(h) * (rgba ? 4 : 3));
    GLint previous = 0, alignment = 4, packBuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mOutput->GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, rgba ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    return true;
}

void DeltacastConverter::Reset()
{
    mTexture.reset();
    SetOutput(nullptr);
    mWidth = mHeight = 0;
}
}  // namespace deltacast
