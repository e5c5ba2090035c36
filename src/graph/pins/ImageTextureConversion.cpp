#include "graph/pins/ImageTextureConversion.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/GlFbo.h"
#include "graph/pins/TexturePins.h"

#include <epoxy/gl.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

bool ConvertTextureToMat(VTextureInput& input, VCVMatOutput& output)
{
    VTextureOutput* source = input.Source();
    if (!source)
    {
        if (output.image->empty()) return false;
        output.image->release();
        output.changeCounter = AdvanceTextureCounter(output.changeCounter);
        return false;
    }
    input.changeCounter = source->changeCounter;
    const NodeTextureRef& texture = source->texture;
    if (texture && texture->GetId() != 0 && texture->GetWidth() > 0 && texture->GetHeight() > 0)
    {
        cv::Mat& image = *output.image;
        if (image.rows != texture->GetHeight() || image.cols != texture->GetWidth() || image.type() != CV_8UC4)
            image.create(texture->GetHeight(), texture->GetWidth(), CV_8UC4);
        WaitForGlBeforeReadBack();
        // Bound and read, not read by name: an OpenGL 4.3 driver has no direct state access.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, texture->GetId());
        // Other read-backs count on the pack alignment they find: it is put back after this one.
        GLint packAlignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, image.data);
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        // A grey camera frame lives in the red channel and is drawn grey: the image is what is
        // shown. Should GL refuse the swizzle query, the stored channels stand.
        ApplyShownSwizzle(texture->GetId(), image, true);
    }
    else
        output.image->release();
    output.changeCounter = AdvanceTextureCounter(output.changeCounter);
    return true;
}

bool ConvertMatToTexture(VCVMatInput& input, VTextureOutput& output)
{
    if (input.connections.empty())
    {
        output.SetValue(nullptr);
        return false;
    }
    const std::shared_ptr<cv::Mat> image = input.GetValue(&input.changeCounter);
    cv::Mat bgra;
    if (image->empty() || image->depth() != CV_8U) {}
    else if (image->channels() == 4) bgra = *image;
    else if (image->channels() == 3) cv::cvtColor(*image, bgra, cv::COLOR_BGR2BGRA);
    else if (image->channels() == 1) cv::cvtColor(*image, bgra, cv::COLOR_GRAY2BGRA);
    if (bgra.empty())
    {
        output.SetValue(nullptr);
        return true;
    }
    if (!bgra.isContinuous()) bgra = bgra.clone();
    // The node asking for the texture may have its own bound for a draw: it is put back after
    // the upload (and after making a texture, which binds one of its own).
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    NodeTextureRef texture = output.texture;
    if (!texture || texture->GetWidth() != bgra.cols || texture->GetHeight() != bgra.rows || texture->Framebuffer())
        texture = NodeTexture::Create(bgra.cols, bgra.rows, GL_RGBA8);
    if (!texture)
    {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        output.SetValue(nullptr);
        return true;
    }
    glBindTexture(GL_TEXTURE_2D, texture->GetId());
    // Other uploads count on the unpack alignment they find: it is put back after this one.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, bgra.cols, bgra.rows, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    output.SetValue(std::move(texture));
    return true;
}
