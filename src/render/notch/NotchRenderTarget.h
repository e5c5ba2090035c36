// The texture a Notch player's block renders into, with the shared texture through which the
// rest of the renderer sees the frame. The block draws into the target through its framebuffer
// (the render-target view); each frame is copied on the GPU into the player's destination,
// normally the shared texture's copy target.
#pragma once

#include "platform/sdk/notch/NotchBlockInterface.h"
#include "render/interop/GlDxInterop.h"
#include "core/util/GpuTimerRing.h"

#include <memory>

class NotchHost;
class NotchInstancePlayer;

class NotchRenderTarget
{
public:
    // Each side of a render target lies in this range; larger or smaller asks are cut to it.
    static constexpr int kMaxSide = kMaxSharedTextureSide;

    explicit NotchRenderTarget(NotchHost& host) : mHost(&host) {}
    ~NotchRenderTarget() { Release(); }
    NotchRenderTarget(const NotchRenderTarget&) = delete;
    NotchRenderTarget& operator=(const NotchRenderTarget&) = delete;

    // 0 on success; -1 when the host cannot be initialised or a texture cannot be made (the
    // target is then empty).
    int Create(int width, int height);
    void Release();
    // One frame of the attached instance, copied into destination's top-left (clipped to its
    // size) while copy-out is on.
    void Render(const D3DTargetTexture& destination);

    NotchInstancePlayer* instance = nullptr;
    GpuTimerRing* timer = nullptr;  // the owner's, or none
    double frameDuration = 1.0 / 60.0;
    double time = 0.0;
    bool copyOut = true;
    bool loaded = false;

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    const D3DTargetTexture& Target() const { return mTarget; }
    // The shared texture as GL sees it (null while the target is empty); rows run top-down,
    // as the block wrote them.
    InteropTexture* Shared() const { return mShared.get(); }
    bool TopDown() const { return true; }

private:
    NotchHost* mHost;
    int mWidth = 0, mHeight = 0;
    D3DTargetTexture mTarget;
    unsigned mTargetFramebuffer = 0, mCopyFramebuffer = 0;
    std::unique_ptr<InteropTexture> mShared;
    NotchTargetTexture mTexture{};
    NotchTargetView mView{};
};
