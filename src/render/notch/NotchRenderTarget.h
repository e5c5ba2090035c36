// The texture a Notch player's block renders into, and the texture through which the rest of
// the renderer sees the frame. Here both are GL textures of the main context (the shared-texture
// lock has no work to do); the block draws into the target's framebuffer and the frame is copied
// into the player's destination on the GPU.
#pragma once

#include "core/util/GlFbo.h"
#include "platform/sdk/notch/NotchBlockInterface.h"
#include "render/notch/GpuTimerRing.h"

#include <memory>

class NotchHost;
class NotchInstancePlayer;

class NotchRenderTarget
{
public:
    // Each side of a render target lies in this range; larger asks are cut to it.
    static constexpr int kMaxSide = 61440;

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
    void Render(const GlFbo* destination);

    NotchInstancePlayer* instance = nullptr;
    std::unique_ptr<GpuTimerRing> timer;
    double frameDuration = 1.0 / 60.0;
    double time = 0.0;
    bool copyOut = true;
    bool loaded = false;

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    const GlFbo* Target() const { return mTarget.get(); }
    // The shared texture as GL sees it; rows run top-down, as the block wrote them.
    const GlFbo* Shared() const { return mShared.get(); }
    bool TopDown() const { return true; }

private:
    NotchHost* mHost;
    int mWidth = 0, mHeight = 0;
    GlFboRef mTarget, mShared;
    NotchTargetTexture mTexture{};
    NotchTargetView mView{};
};
