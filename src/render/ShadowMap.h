// The depth target of one projection-study projector: a square depth texture that a depth pass
// renders from the projector's point of view and that the study program samples through a
// comparison sampler, plus the framebuffer that holds it. Main thread only.
#pragma once

#include <memory>

class ShadowMap
{
public:
    ShadowMap() = default;
    ~ShadowMap() { Release(); }
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    // Makes the depth texture and then the framebuffer at size x size, dropping any previous
    // ones. The framebuffer also gets an RGBA8 colour texture of the same size (the default
    // framebuffer layout) and no depth renderbuffer.
    void Reset(int size);
    // Drops the depth texture and then the framebuffer.
    void Release();

    bool Held() const { return mFramebuffer != 0; }
    int Size() const { return mSize; }
    unsigned Framebuffer() const { return mFramebuffer; }
    unsigned DepthTexture() const { return mDepthTexture; }
    unsigned ColourTexture() const { return mColourTexture; }

private:
    int mSize = 0;
    unsigned mFramebuffer = 0, mDepthTexture = 0, mColourTexture = 0;
};

using ShadowMapRef = std::shared_ptr<ShadowMap>;
