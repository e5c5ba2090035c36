// The device and shared textures of the outside renderers. On this platform the renderers'
// device is the main GL context itself: the "device" records the chosen adapter, a target
// texture is a plain GL texture, and a shared texture needs no registration or copy, so locking
// it succeeds without work. The formats follow the renderer's colour depth as the sharing
// formats do elsewhere (8 bits: RGBA8, otherwise half-float RGBA).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Texture formats by their sharing-format numbers.
constexpr int kDxgiFormatRgba8Unorm = 28;
constexpr int kDxgiFormatRgba16Float = 10;
constexpr int kDxgiFormatRgb10A2Unorm = 24;  // what Unreal Engine shares its frames in
// 8 bits per channel: RGBA8 (28); any other depth: RGBA16F (10).
int NotchTextureFormat(int colourDepthBits);
// The GL internal format of a sharing format; 0 for one that is not supported.
unsigned GlFormatOfSharedFormat(int dxgiFormat);

// The largest side of a render target shared with an outside renderer.
constexpr int kMaxSharedTextureSide = 61440;

struct D3DTargetTexture
{
    unsigned texture = 0;  // GL texture name (the render target and shader-resource view in one)
    int width = 0;
    int height = 0;
    int format = 0;
    ~D3DTargetTexture();
    void Release();
};

class NotchD3DDevice
{
public:
    // Chooses the adapter from the platform's list (the GL renderer string when none is given)
    // and takes the current GL context (which must be there) as the device. False with no
    // adapter; the record then stays empty.
    bool Create(const std::vector<std::string>& adapterDescriptions = {});
    bool IsCreated() const { return m_created; }
    const std::string& AdapterDescription() const { return m_adapter; }
    int AdapterIndex() const { return m_adapterIndex; }
    // A texture of that size and format; false for sizes outside 1..61440, an unsupported
    // format, or when GL refuses it (the record is then left empty).
    bool CreateTargetTexture(D3DTargetTexture& target, int width, int height, int dxgiFormat) const;

private:
    bool m_created = false;
    std::string m_adapter;
    int m_adapterIndex = -1;
};

struct GlDxInterop
{
    bool entryPointsLoaded = false;
    bool deviceOpen = false;
    unsigned framebuffer = 0;  // made with the entry points, kept as a capability check
    ~GlDxInterop();
};

// Checks the framebuffer and blit entry points the bridge relies on and makes one framebuffer
// name. Needs a current GL context; false (nothing logged) when any is missing.
bool LoadInteropEntryPoints(GlDxInterop& interop);

class InteropTexture
{
public:
    ~InteropTexture();
    InteropTexture(const InteropTexture&) = delete;
    InteropTexture& operator=(const InteropTexture&) = delete;

    // The GL name that both sides use.
    unsigned GlTexture() const { return m_copyTarget.texture; }
    const D3DTargetTexture& CopyTarget() const { return m_copyTarget; }
    std::uintptr_t ShareHandle() const { return m_shareHandle; }
    int Width() const { return m_copyTarget.width; }
    int Height() const { return m_copyTarget.height; }
    // 1 when GL may use the texture now (always, here: both sides are the same context).
    int Lock();
    void Unlock();
    bool IsLocked() const { return m_locked; }
    void Release();

private:
    friend std::unique_ptr<InteropTexture> CreateInteropTexture(GlDxInterop&, int, int, int, const NotchD3DDevice&);
    InteropTexture() = default;
    D3DTargetTexture m_copyTarget;
    std::uintptr_t m_shareHandle = 0;
    bool m_locked = false;
};

// Null when the entry points were not loaded, the device is not created, or the texture
// cannot be made.
std::unique_ptr<InteropTexture> CreateInteropTexture(GlDxInterop& interop, int width, int height, int dxgiFormat,
                                                     const NotchD3DDevice& device);
