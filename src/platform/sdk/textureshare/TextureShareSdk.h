// The Unreal Engine texture-sharing calls the texture-share clients make, for both engine
// generations: the flat, name-keyed calls of Unreal Engine 4 (a share with a session, frames
// begun and ended, textures locked one at a time) and the object interface of Unreal Engine 5
// (an object per share name, resource requests, a frame synchronisation per frame, custom data
// sent along). A shared texture is a GL texture of the one GL context, the way the interop layer
// (render/interop/GlDxInterop.h) stands in for a shared Direct3D texture. The default library
// reports the SDK as absent; the in-process engine (TextureShareTestSdk.h) runs the logic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vxts
{
// Format numbers of shared textures (the sharing formats of the interop layer).
inline constexpr int kFormatRgb10A2 = 24;  // three 10-bit colour channels: red in bits 0-9
inline constexpr int kFormatRgba8 = 28;

// One texture the engine shares: a GL texture name of the shared context, its size and format.
struct SharedTexture
{
    unsigned glTexture = 0;
    int width = 0;
    int height = 0;
    int format = 0;
};

// ---- Unreal Engine 4: the flat calls ----------------------------------------------------------

inline constexpr int kProcessClient = 1;
inline constexpr int kDeviceD3D11 = 1;
inline constexpr int kOperationRead = 1;

struct SyncPolicy
{
    uint8_t connection = 1;
    uint8_t frame = 0;
    uint8_t texture = 0;
};

// The side data the engine sends with each frame: its frame number and 36 bytes of view data
// (view location, view rotation, and three values of the projection), as floats.
struct AdditionalData
{
    uint32_t frameNumber = 0;
    float viewData[9] = {};
};

// ---- Unreal Engine 5: objects, resources and requests ----------------------------------------

// What one resource request names. A named share asks by view and resource name; an nDisplay
// share asks for a viewport's resource.
struct ResourceDesc
{
    bool viewport = false;      // an nDisplay viewport resource
    std::string viewName;       // the view ("DefaultView") or the viewport's name
    std::string resourceName;   // "FinalColor", "Backbuffer", ...
    int typeCode = 15;
    int operationCode = 2;
    bool operator==(const ResourceDesc& other) const
    {
        return viewport == other.viewport && viewName == other.viewName && resourceName == other.resourceName &&
               typeCode == other.typeCode && operationCode == other.operationCode;
    }
};

// One request of the object's request list: the engine sends a resource only while a request
// for it is in the list.
struct ResourceRequest
{
    ResourceDesc desc;
    int gpuIndex = -1;
};

// Data the engine sent with one of its resources this frame: key and value texts.
struct ObjectData
{
    ResourceDesc desc;
    std::vector<std::pair<std::string, std::string>> customData;
};

class TextureShareObject
{
public:
    virtual ~TextureShareObject() = default;
    virtual const std::string& Name() const = 0;
    // The requests the engine answers; the client adds and removes its own.
    virtual std::vector<ResourceRequest>& Requests() = 0;
    // Begins this frame's synchronisation with the engine; false when the engine is not there.
    virtual bool BeginFrameSync() = 0;
    // The engine's texture for a requested resource, this frame; false when none was sent.
    virtual bool ReceiveResource(const ResourceDesc& desc, SharedTexture& out) = 0;
    // The data the engine sent this frame, one record per resource it came with.
    virtual std::vector<ObjectData> ReceivedObjectData() = 0;
    virtual bool EndFrameSync() = 0;
};

class TextureShareSdk
{
public:
    virtual ~TextureShareSdk() = default;
    virtual bool Available() const = 0;

    // Unreal Engine 4; every call names the share.
    virtual bool CreateTextureShare(const std::wstring& name, int process, const SyncPolicy& policy, int device,
                                    float syncWaitSeconds) = 0;
    virtual bool ReleaseTextureShare(const std::wstring& name) = 0;
    virtual bool RegisterTexture(const std::wstring& name, const std::wstring& texture, int width, int height,
                                 int format, int usage, int operation) = 0;
    virtual bool BeginSession(const std::wstring& name) = 0;
    virtual bool EndSession(const std::wstring& name) = 0;
    virtual bool IsValid(const std::wstring& name) = 0;
    virtual bool BeginFrame_RenderThread(const std::wstring& name) = 0;
    virtual bool EndFrame_RenderThread(const std::wstring& name) = 0;
    // True when the lock was taken; `out` stays empty (glTexture 0) when the engine shares no
    // texture of that name this frame.
    virtual bool LockTextureD3D11_RenderThread(const std::wstring& name, const std::wstring& texture,
                                               SharedTexture& out) = 0;
    virtual bool UnlockTexture_RenderThread(const std::wstring& name, const std::wstring& texture) = 0;
    virtual bool GetRemoteAdditionalData(const std::wstring& name, AdditionalData& out) = 0;

    // Unreal Engine 5.
    virtual bool IsObjectExist(const std::wstring& name) = 0;
    // Null when the object cannot be had (always, when the SDK is absent).
    virtual std::unique_ptr<TextureShareObject> GetOrCreateObject(const std::wstring& name) = 0;

    // Once a frame, before the receivers: an engine that runs inside this process publishes.
    virtual void FrameTick() {}
};

// The library the clients use: the absent one unless another was installed.
TextureShareSdk& GetTextureShareSdk();
// Installs `sdk` (not owned; null restores the absent one).
void SetTextureShareSdk(TextureShareSdk* sdk);
inline constexpr const char* kTextureShareNotAvailable = "TextureShare not available";

// The start-up switch: VOREXA_TEXTURESHARE=test installs the in-process engine, which
// publishes a test picture to every share a receiver asks for. Returns the line the program logs.
inline constexpr const char* kTextureShareVariable = "VOREXA_TEXTURESHARE";
std::string SelectTextureShareSdkFromEnvironment();
// Drops the engine the switch installed.
void ReleaseEnvironmentTextureShareSdk();

}  // namespace vxts
