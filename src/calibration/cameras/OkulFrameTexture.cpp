// Upload of camera frames into textures.
#include "calibration/cameras/OkulFrameTexture.h"

#include <epoxy/gl.h>
#include <opencv2/core.hpp>

bool UploadMatToTexture(const std::shared_ptr<cv::Mat>& frame, std::shared_ptr<GlTexture>& texture)
{
    if (!frame || frame->empty())
    {
        texture.reset();
        return false;
    }
    // Textures hold bytes: deeper frames are scaled into 0..255, and frames of two or more than
    // four channels show their first one.
    cv::Mat pixels = *frame;
    if (pixels.depth() != CV_8U)
    {
        const double scale = pixels.depth() == CV_16U ? 1.0 / 257.0
                             : (pixels.depth() == CV_32F || pixels.depth() == CV_64F) ? 255.0
                                                                                         : 1.0;
        cv::Mat bytes;
        pixels.convertTo(bytes, CV_8U, scale);
        pixels = bytes;
    }
    const int channels = pixels.channels();
    if (channels != 1 && channels != 3 && channels != 4)
    {
        cv::Mat first;
        cv::extractChannel(pixels, first, 0);
        pixels = first;
    }
    // Rows are handed over tightly packed.
    if (!pixels.isContinuous()) pixels = pixels.clone();

    if (texture && (texture->GetWidth() != pixels.cols || texture->GetHeight() != pixels.rows)) texture.reset();
    if (!texture)
    {
        GlTexture::Format format;
        format.internalFormat = GL_RGBA8;
        texture = GlTexture::Create2D(pixels.cols, pixels.rows, nullptr, format);
        if (!texture) return false;
    }

    GLenum dataFormat = GL_RED;
    if (pixels.channels() == 4) dataFormat = GL_BGRA;
    if (pixels.channels() == 3) dataFormat = GL_BGR;
    texture->Bind(0);
    // One grey channel is read as red and shown in all three colours; the texture may have
    // held colour frames before, so its swizzle is set on every upload.
    const GLint grey[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
    const GLint colour[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, dataFormat == GL_RED ? grey : colour);
    // Rows of 1- and 3-channel frames need not be a multiple of 4 bytes long.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    GLint rowLength = 0;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.cols, pixels.rows, dataFormat, GL_UNSIGNED_BYTE, pixels.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    return true;
}
