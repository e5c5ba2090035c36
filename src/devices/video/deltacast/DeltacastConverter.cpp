#include "devices/video/deltacast/DeltacastConverter.h"

#include "devices/video/deltacast/DeltacastController.h"
#include "devices/video/deltacast/DeltacastFrameConversion.h"

#include "core/util/LogMessage.h"
#include "platform/GlContextRelease.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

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

glm::ivec2 DeltacastConverter::BgrByteTextureSize(int width, int height)
{
    if (width < 1 || height < 1) return {0, 0};
    return {width, (3 * height + 3) / 4};
}

namespace
{
// The BGR programs, built once per GL context from the embedded sources with the library's
// two-component quad stage (neither uses its texture coordinate: both work from the fragment's
// position).
enum BgrProgram
{
    Program_BgrBytesToRgb,
    Program_RgbToBgrBytes,             // a picture of another size, sampled
    Program_RgbToBgrBytesWholeTexels,  // a picture of the card's size, texel for texel
    kBgrProgramCount,
};
struct BgrProgramSource
{
    const char* file;
    const char* defines;
};
// A software rasteriser runs both sides of a branch on a uniform: a picture of the card's size
// (fetched texel for texel) and one of another size (sampled) have a program each.
constexpr BgrProgramSource kBgrPrograms[kBgrProgramCount] = {
    {"BgrBytesToRgb.frag", ""},
    {"RgbToBgrBytes.frag", ""},
    {"RgbToBgrBytes.frag", "#define VX_VARIANT 1\n"},
};

// Never destroyed, like the library's programs: the context's release step empties it.
std::array<GlProgramRef, kBgrProgramCount>& gBgrPrograms = *new std::array<GlProgramRef, kBgrProgramCount>();

void ReleaseBgrPrograms()
{
    for (GlProgramRef& p : gBgrPrograms) p.reset();
}

// Null (with one log line under "OpenGL") when it cannot be built; the next call tries again.
GlProgramRef UseBgrProgram(BgrProgram which)
{
    GlProgramRef& entry = gBgrPrograms[size_t(which)];
    if (entry) return entry;
    const std::optional<std::string> vertex = FindShaderSource("Quad2.vert");
    const BgrProgramSource& source = kBgrPrograms[which];
    const std::optional<std::string> fragment = FindShaderSource(source.file);
    if (!vertex || !fragment)
    {
        LogMessage("OpenGL", LogLevel_Error, "Deltacast: source \"%s\" not found", source.file);
        return nullptr;
    }
    GlProgramSources sources;
    sources.vertex = "#version 150\n" + *vertex;
    sources.fragment = "#version 150\n" + std::string(source.defines) + *fragment;
    std::string error;
    entry = GlProgram::Build(sources, &error);
    if (!entry)
    {
        LogMessage("OpenGL", LogLevel_Error, "Deltacast: %s failed to build: %s", source.file, error.c_str());
        return nullptr;
    }
    vxplatform::AddGlContextReleaseStep(&ReleaseBgrPrograms);
    return entry;
}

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

// The YUV programs' "uLumaWeights": (Kr, Kb) of the matrix a picture of this size takes, the
// same for the pack and the unpack.
glm::vec2 LumaWeightsUniform(int width, int height)
{
    const vxvideo::LumaWeights w = vxvideo::WeightsForPicture(width, height);
    return {float(w.kr), float(w.kb)};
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

// Replaces rows firstRow.. of level 0 of a texture from tightly packed rows.
void ReplaceLevel0(GLuint texture, int firstRow, int width, int height, GLenum format, const uint8_t* bytes)
{
    GLint alignment = 4, rowLength = 0, unpackBuffer = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, width, height, format, GL_UNSIGNED_BYTE, bytes);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpackBuffer));
}
}  // namespace

void DeltacastConverter::SetOutput(GlFboRef fbo, Output holds)
{
    mOutput = std::move(fbo);
    mOutputHolds = mOutput ? holds : Output::None;
    mOutputTexture = NodeTexture::OfFramebuffer(mOutput);
}

void DeltacastConverter::UploadUyvy(const uint8_t* buffer, size_t bytes, int width, int height)
{
    if (!buffer || width < 2 || height < 1 || width % 2 != 0) return;
    if (mTexture)
    {
        if (width != mWidth || height != mHeight || bytes < UyvyFrameBytes(width, height) || mOutputHolds != Output::Picture)
            return;
        ReplaceLevel0(mTexture->GetId(), 0, width / 2, height, GL_RGBA, buffer);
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
    SetOutput(GlFbo::Create(width, height, GlFbo::Format{}), Output::Picture);
    if (mOutput) ClearNew(*mOutput);
}

void DeltacastConverter::UploadBgr(const uint8_t* buffer, size_t bytes, int width, int height)
{
    if (!buffer || width < 1 || height < 1 || bytes < BgrFrameBytes(width, height)) return;
    if (mTexture)
    {
        if (width != mWidth || height != mHeight || mOutputHolds != Output::Picture) return;
        UploadBgrBytes(buffer);
        DrawBgrBytesToRgb();
        return;
    }
    mWidth = width;
    mHeight = height;
    // The bytes as they came, four a texel: an upload the driver copies without converting.
    const glm::ivec2 size = BgrByteTextureSize(width, height);
    mTexture = NodeTexture::Create(size.x, size.y, GL_RGBA8);
    if (!mTexture) return;
    glBindTexture(GL_TEXTURE_2D, mTexture->GetId());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    UploadBgrBytes(buffer);
    GlFbo::Format format;
    format.colourInternalFormat = GL_RGB8;
    format.depthRenderbuffer = true;
    SetOutput(GlFbo::Create(width, height, format), Output::Picture);
    if (mOutput) ClearNew(*mOutput);
}

void DeltacastConverter::UploadBgrBytes(const uint8_t* buffer)
{
    // Whole texel rows straight from the buffer; a buffer that ends inside the last row (3 ×
    // height no multiple of 4) gives that row through a copy padded to its full width.
    const size_t rowBytes = size_t(mWidth) * 4, total = BgrFrameBytes(mWidth, mHeight);
    const int wholeRows = int(total / rowBytes);
    if (wholeRows > 0) ReplaceLevel0(mTexture->GetId(), 0, mWidth, wholeRows, GL_RGBA, buffer);
    if (const size_t tail = total - size_t(wholeRows) * rowBytes)
    {
        mTailRow.assign(rowBytes, 0);
        std::memcpy(mTailRow.data(), buffer + size_t(wholeRows) * rowBytes, tail);
        ReplaceLevel0(mTexture->GetId(), wholeRows, mWidth, 1, GL_RGBA, mTailRow.data());
    }
}

bool DeltacastConverter::UseSendTarget(int target, int width, int height, Output holds)
{
    target = std::clamp(target, 0, kSendTargets - 1);
    GlFboRef& fbo = mSendTargets[target];
    if (fbo && (mSendHolds[target] != holds || fbo->GetWidth() != width || fbo->GetHeight() != height)) fbo.reset();
    if (!fbo)
    {
        fbo = GlFbo::Create(width, height, GlFbo::Format{});
        if (!fbo)
        {
            SetOutput(nullptr, Output::None);
            return false;
        }
        mSendHolds[target] = holds;
        SetSampling(*fbo, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
        ClearNew(*fbo);
    }
    if (mOutput != fbo) SetOutput(fbo, holds);
    return true;
}

void DeltacastConverter::PackForSdi(const NodeTextureRef& texture, int width, int height, int target)
{
    mWidth = width;
    mHeight = height;
    if (width < 2 || height < 1 || !UseSendTarget(target, width / 2, height, Output::Uyvy)) return;
    if (!texture) return;
    mTexture = texture;
    DrawRgbToUyvy();
}

void DeltacastConverter::PrepareRgbOutput(const NodeTextureRef& texture, int width, int height, int target)
{
    mWidth = width;
    mHeight = height;
    if (width < 1 || height < 1) return;
    const glm::ivec2 size = BgrByteTextureSize(width, height);
    if (!UseSendTarget(target, size.x, size.y, Output::BgrBytes)) return;
    if (!texture) return;
    mTexture = texture;
    DrawRgbToBgrBytes();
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
    program->Uniform("uLumaWeights", LumaWeightsUniform(mWidth, mHeight));
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w), float(h)});
    mOutput->MarkOpaque();
}

void DeltacastConverter::DrawRgbToUyvy()
{
    if (!mOutput || !mTexture) return;
    // A picture of the card's size takes the program's variant that fetches texels whole.
    const bool wholeTexels = mTexture->GetWidth() == mWidth && mTexture->GetHeight() == mHeight;
    const GlProgramRef program =
        wholeTexels ? UseBuiltinShaderVariant(Shader_RgbToUyvy, 1) : UseBuiltinShader(Shader_RgbToUyvy);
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
    // The card's picture size decides the matrix, whatever the size of the texture sent.
    program->Uniform("uLumaWeights", LumaWeightsUniform(mWidth, mHeight));
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w), float(h)});
}

void DeltacastConverter::DrawBgrBytesToRgb()
{
    if (!mOutput || !mTexture) return;
    const GlProgramRef program = UseBgrProgram(Program_BgrBytesToRgb);
    if (!program) return;
    ScopedGlDrawState state;
    glmat::ScopedMatrices matrices;
    mOutput->Bind();
    const int w = mOutput->GetWidth(), h = mOutput->GetHeight();
    glViewport(0, 0, w, h);
    glmat::SetMatricesWindow(w, h);
    glDisable(GL_BLEND);
    program->Bind();
    program->Uniform("uBytes", 0);
    program->Uniform("uPictureSize", glm::ivec2(mWidth, mHeight));
    program->Uniform("uByteRows", mTexture->GetHeight());
    program->Uniform("uConvert", mode);
    glBindTexture(GL_TEXTURE_2D, mTexture->GetId());
    // Every pixel is written: nothing to clear first.
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w), float(h)});
    mOutput->MarkOpaque();
}

void DeltacastConverter::DrawRgbToBgrBytes()
{
    if (!mOutput || !mTexture) return;
    const bool wholeTexels = mTexture->GetWidth() == mWidth && mTexture->GetHeight() == mHeight;
    const GlProgramRef program = UseBgrProgram(wholeTexels ? Program_RgbToBgrBytesWholeTexels : Program_RgbToBgrBytes);
    if (!program) return;
    ScopedGlDrawState state;
    glmat::ScopedMatrices matrices;
    mOutput->Bind();
    const int w = mOutput->GetWidth(), h = mOutput->GetHeight();
    glViewport(0, 0, w, h);
    glmat::SetMatricesWindow(w, h);
    glDisable(GL_BLEND);
    program->Bind();
    program->Uniform("uTex0", 0);
    program->Uniform("uPictureSize", glm::ivec2(mWidth, mHeight));
    program->Uniform("uConvert", mode);
    glBindTexture(GL_TEXTURE_2D, mTexture->GetId());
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

bool DeltacastConverter::ReadCardBuffer(std::vector<uint8_t>& out) const
{
    // The byte framebuffer's last texel row may run past the buffer's end.
    const size_t bytes = CardBufferBytes();
    if (!bytes || !ReadOutput(out, true)) return false;
    out.resize(bytes);
    return true;
}

size_t DeltacastConverter::CardBufferBytes() const
{
    if (mOutputHolds == Output::Uyvy) return size_t(mOutput->GetWidth()) * size_t(mOutput->GetHeight()) * 4;
    if (mOutputHolds == Output::BgrBytes) return BgrFrameBytes(mWidth, mHeight);
    return 0;
}

void DeltacastConverter::Reset()
{
    mTexture.reset();
    for (int i = 0; i < kSendTargets; ++i)
    {
        mSendTargets[i].reset();
        mSendHolds[i] = Output::None;
    }
    SetOutput(nullptr, Output::None);
    mWidth = mHeight = 0;
}
}  // namespace deltacast
