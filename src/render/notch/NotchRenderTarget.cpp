#include "render/notch/NotchRenderTarget.h"

#include "render/NotchHost.h"
#include "render/notch/NotchBlockLibrary.h"

#include <epoxy/gl.h>

#include <algorithm>

int NotchRenderTarget::Create(int width, int height)
{
    if (!mHost->Init()) return -1;
    mWidth = std::clamp(width, 1, kMaxSide);
    mHeight = std::clamp(height, 1, kMaxSide);
    Release();
    GlFbo::Format format;
    format.colourInternalFormat = mHost->GlInternalFormat();
    mTarget = GlFbo::Create(mWidth, mHeight, format);
    mShared = mTarget ? GlFbo::Create(mWidth, mHeight, format) : nullptr;
    if (!mTarget || !mShared)
    {
        Release();
        return -1;
    }
    mTexture = {sizeof(NotchTargetTexture), mTarget->GetColourTexture(), mWidth, mHeight, mHost->Format()};
    mView = {sizeof(NotchTargetView), mTarget->GetId(), &mTexture};
    if (instance) instance->Library().PurgeVideoMemory();
    return 0;
}

void NotchRenderTarget::Release()
{
    mTarget.reset();
    mShared.reset();
    mTexture = {};
    mView = {};
}

void NotchRenderTarget::Render(const GlFbo* destination)
{
    if (!instance || !mHost->IsInitialised() || !mTarget) return;
    GLint drawBinding = 0, readBinding = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);

    const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glBindFramebuffer(GL_FRAMEBUFFER, mTarget->GetId());
    glClearBufferfv(GL_COLOR, 0, clear);
    if (timer) timer->Mark();
    instance->SetTime(time, frameDuration);
    instance->RenderFrame(&mTexture, &mView);
    if (timer)
    {
        timer->Mark();
        timer->Update();
    }
    if (copyOut && destination)
    {
        const int w = std::min(mWidth, destination->GetWidth());
        const int h = std::min(mHeight, destination->GetHeight());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mTarget->GetId());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination->GetId());
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
}
