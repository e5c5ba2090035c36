/*
 * Keeps a block's render texture, the framebuffer around it and the shared texture together, and
 * draws frames into them. Create replaces the whole set or leaves it empty, and Render then clears
 * the target, runs the attached instance and copies the result to the destination. Both put the
 * caller's framebuffer bindings back. A current GL context is needed throughout, also for Release.
 */
#include "render/notch/NotchRenderTarget.h"

#include "render/NotchHost.h"
#include "render/notch/NotchBlockLibrary.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace
{
// The caller's read and draw framebuffers, bound again as they were when it goes; one of the
// target's own (deleted while it is remade) comes back as none.
class FramebufferBindings
{
public:
    FramebufferBindings(GLuint ownA, GLuint ownB)
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mRead);
        for (GLint* binding : {&mDraw, &mRead})
        {
            // OpenGL unbinds a framebuffer when it is deleted, and core profiles refuse to bind
            // the dead name again, hence the change to 0.
            const auto name = static_cast<GLuint>(*binding);
            if (name != 0 && (name == ownA || name == ownB)) *binding = 0;
        }
    }
    ~FramebufferBindings()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(mDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(mRead));
    }
    FramebufferBindings(const FramebufferBindings&) = delete;
    FramebufferBindings& operator=(const FramebufferBindings&) = delete;

private:
    GLint mDraw = 0, mRead = 0;
};
} // namespace

int NotchRenderTarget::Create(int width, int height)
{
    if (!mHost->Init()) return -1;
    // Has to be made before Release, which zeroes the two names it compares against.
    const FramebufferBindings keep(mTargetFramebuffer, mCopyFramebuffer);
    mWidth = std::clamp(width, 1, kMaxSide);
    mHeight = std::clamp(height, 1, kMaxSide);
    Release();
    const NotchD3DDevice& device = mHost->RenderDevice();
    if (!device.CreateTargetTexture(mTarget, mWidth, mHeight, mHost->Format()))
    {
        Release();
        return -1;
    }
    mShared = CreateInteropTexture(*mHost->Interop(), mWidth, mHeight, mHost->Format(), device);
    glGenFramebuffers(1, &mTargetFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mTargetFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTarget.texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!mShared || !complete)
    {
        Release();
        return -1;
    }
    // Nothing is attached yet, because the destination is only known at each Render.
    glGenFramebuffers(1, &mCopyFramebuffer);
    mTexture = {sizeof(NotchTargetTexture), mTarget.texture, mWidth, mHeight, mHost->Format()};
    // The view points at this object's own mTexture, so it is valid only while the target stays at
    // its address; copying is disabled for the class.
    mView = {sizeof(NotchTargetView), mTargetFramebuffer, &mTexture};
    if (instance) instance->Library().PurgeVideoMemory();
    return 0;
}

void NotchRenderTarget::Release()
{
    if (mTargetFramebuffer) glDeleteFramebuffers(1, &mTargetFramebuffer);
    if (mCopyFramebuffer) glDeleteFramebuffers(1, &mCopyFramebuffer);
    // With the names at zero a second Release deletes nothing, which Create and the destructor
    // rely on.
    mTargetFramebuffer = mCopyFramebuffer = 0;
    mTarget.Release();
    mShared.reset();
    mTexture = {};
    mView = {};
}

void NotchRenderTarget::Render(const D3DTargetTexture& destination)
{
    if (!instance || !mHost->IsInitialised() || !mTarget.texture) return;
    GLint drawBinding = 0, readBinding = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);

    const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glBindFramebuffer(GL_FRAMEBUFFER, mTargetFramebuffer);
    // Clears through its own colour argument, so the caller's glClearColor setting survives.
    glClearBufferfv(GL_COLOR, 0, clear);
    // The two marks enclose the block's work alone; the clear and the copy are not timed.
    if (timer) timer->Mark();
    instance->SetTime(time, frameDuration);
    instance->RenderFrame(&mTexture, &mView);
    if (timer)
    {
        timer->Mark();
        timer->Update();
    }
    if (copyOut && destination.texture)
    {
        const int w = std::min(mWidth, destination.width);
        const int h = std::min(mHeight, destination.height);
        // Bound afresh so that the copy does not depend on what the block left bound.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mTargetFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mCopyFramebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destination.texture, 0);
        // Source and destination rectangles are equal, so nothing is scaled: a 1920 x 1080 target
        // and a 1280 x 720 destination copy a 1280 x 720 corner.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Detached so that the framebuffer does not keep the destination's storage alive after its
        // owner deletes it.
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
}
