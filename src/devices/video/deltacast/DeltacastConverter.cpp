#include "devices/video/deltacast/DeltacastConverter.h"

#include "devices/video/deltacast/DeltacastController.h"
#include "devices/video/deltacast/DeltacastFrameConversion.h"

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

bool DeltacastConverter::Upload(const std::vector<uint8_t>& rgba, int width, int height)
{
    const size_t row = size_t(width) * 4;
    if (width <= 0 || height <= 0 || rgba.size() < row * size_t(height)) return false;
    if (!mTexture || mTexture->GetWidth() != width || mTexture->GetHeight() != height)
    {
        mTexture = NodeTexture::Create(width, height, GL_RGBA8);
        if (!mTexture) return false;
    }
    // The card's top row first becomes GL's top row last.
    mFlipped.resize(row * size_t(height));
    for (int y = 0; y < height; ++y) std::memcpy(&mFlipped[size_t(height - 1 - y) * row], &rgba[size_t(y) * row], row);
    glBindTexture(GL_TEXTURE_2D, mTexture->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, mFlipped.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool DeltacastConverter::ReadBack(const NodeTexture& texture, std::vector<uint8_t>& rgba)
{
    const int width = texture.GetWidth(), height = texture.GetHeight();
    if (width <= 0 || height <= 0 || texture.GetId() == 0) return false;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.GetId(), 0);
    const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> raw(row * size_t(height));
    if (complete)
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fbo);
    if (!complete) return false;
    rgba.resize(raw.size());
    for (int y = 0; y < height; ++y) std::memcpy(&rgba[size_t(y) * row], &raw[size_t(height - 1 - y) * row], row);
    return true;
}

void DeltacastConverter::Reset()
{
    mTexture.reset();
    sentTexture.reset();
}
}  // namespace deltacast
