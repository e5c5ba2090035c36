#include "devices/video/deltacast/DeltacastFrameRing.h"

#include "core/util/FramebufferHelpers.h"

#include <epoxy/gl.h>

namespace deltacast
{
float PictureMegabytes(const NodeTextureRef& picture)
{
    if (!picture) return 0.0f;
    const bool mipmapped = picture->Framebuffer() && picture->Framebuffer()->IsColourMipmapped();
    return TextureMemorySize(picture->GetInternalFormat(), picture->GetWidth(), picture->GetHeight(), mipmapped) /
           float(1 << 20);
}

bool FrameRing::Rebuild(int count, int width, int height)
{
    if (width <= 0 || height <= 0) return false;
    Clear();
    for (int i = 0; i < count; ++i)
    {
        Entry entry;
        EnsureFbo(width, height, entry.framebuffer, 0);
        mEntries.push_back(std::move(entry));
    }
    return true;
}

void FrameRing::Clear()
{
    mEntries.clear();
    mWriteIndex = 0;
}

void FrameRing::Push(const NodeTexture& source)
{
    if (mEntries.empty() || source.GetId() == 0) return;
    Entry& entry = mEntries[size_t(mWriteIndex)];
    if (!entry.framebuffer) return;
    GLint previousRead = 0, previousDraw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    GLuint read = 0;
    glGenFramebuffers(1, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.GetId(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, entry.framebuffer->GetId());
    glBlitFramebuffer(0, 0, source.GetWidth(), source.GetHeight(), 0, 0, entry.framebuffer->GetWidth(),
                      entry.framebuffer->GetHeight(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
    glDeleteFramebuffers(1, &read);
    entry.framebuffer->MarkWritten();
    entry.filled = true;
    mWriteIndex = (mWriteIndex + 1) % int(mEntries.size());
}

NodeTextureRef FrameRing::Oldest() const
{
    if (mEntries.empty()) return nullptr;
    // The entry the next push overwrites.
    const Entry& entry = mEntries[size_t(mWriteIndex) % mEntries.size()];
    return entry.filled && entry.framebuffer ? NodeTexture::OfFramebuffer(entry.framebuffer) : nullptr;
}

int FrameRing::Width() const
{
    return mEntries.empty() || !mEntries.front().framebuffer ? 0 : mEntries.front().framebuffer->GetWidth();
}

int FrameRing::Height() const
{
    return mEntries.empty() || !mEntries.front().framebuffer ? 0 : mEntries.front().framebuffer->GetHeight();
}

float FrameRing::Megabytes() const
{
    float total = 0.0f;
    for (const Entry& entry : mEntries) total += FboMemoryMegabytes(entry.framebuffer.get());
    return total;
}
}  // namespace deltacast
