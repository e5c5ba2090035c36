// The Unreal Engine 5 side of texture sharing: two process-wide farms (one for nDisplay
// viewports, one for named shares), each with one render device and one GL-side client that
// holds the SDK object, the requested resources and, per resource, the GL texture the received
// frame shows in and the frame markers it carried. The receiver devices' Unreal Engine 5
// clients (UETextureShare.h) add and remove their resources here; once a frame the application
// updates and locks both farms before the receivers draw and unlocks them after.
#pragma once

#include "platform/sdk/textureshare/TextureShareSdk.h"
#include "render/interop/GlDxInterop.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vxts
{
// The two texels at the start of the first row of `source`, as packed RGB10A2 values, read
// through the 2 x 1 staging texture; false without either texture.
bool ReadMarkerTexels(const D3DTargetTexture& staging, unsigned source, std::array<uint32_t, 2>& out);

class IGLTextureShareClient
{
public:
    virtual ~IGLTextureShareClient() = default;
    virtual void RemoveResource(const std::string& name) { (void)name; }
    virtual bool AddResource(const std::string& name, const std::string& resourceName, unsigned glTextureName)
    {
        (void)name, (void)resourceName, (void)glTextureName;
        return false;
    }
    // The resource's size and GL texture; false without entry or before a frame arrived.
    virtual bool GetResourceTexture(const std::string& name, int& width, int& height, unsigned& glTextureName)
    {
        (void)name, (void)width, (void)height, (void)glTextureName;
        return false;
    }
    virtual bool GetResourceTimecodeText(const std::string& name, std::string& text)
    {
        (void)name, (void)text;
        return false;
    }
    virtual bool GetResourcePixelTimecode(const std::string& name, int32_t& frameValue, uint8_t bytes[4])
    {
        (void)name, (void)frameValue, (void)bytes;
        return false;
    }
    // Once a frame for every resource: receive, show in GL, read the markers.
    virtual bool UpdateFrame() { return false; }
    virtual void LockAll() {}
    virtual void UnlockAll() {}
    virtual std::string GetObjectName() { return std::string(); }
};

// The client of named shares: resources asked for by view ("DefaultView") and name.
class GLTextureShareClient : public IGLTextureShareClient
{
public:
    // Opens the interop device on the farm's device and takes the SDK object of that name
    // ("DefaultShareName" when empty) when no one else holds it; without the object every later
    // call fails.
    GLTextureShareClient(const NotchD3DDevice& device, const std::string& objectName);
    ~GLTextureShareClient() override;
    GLTextureShareClient(const GLTextureShareClient&) = delete;
    GLTextureShareClient& operator=(const GLTextureShareClient&) = delete;

    void RemoveResource(const std::string& name) override;
    bool AddResource(const std::string& name, const std::string& resourceName, unsigned glTextureName) override;
    bool GetResourceTexture(const std::string& name, int& width, int& height, unsigned& glTextureName) override;
    bool GetResourceTimecodeText(const std::string& name, std::string& text) override;
    bool GetResourcePixelTimecode(const std::string& name, int32_t& frameValue, uint8_t bytes[4]) override;
    bool UpdateFrame() override;
    void LockAll() override;
    void UnlockAll() override;
    std::string GetObjectName() override;

    bool HasObject() const { return static_cast<bool>(m_object); }
    bool IsLocked() const { return m_locked; }
    // The resource type code of a named share's resource name.
    static int NamedResourceType(const std::string& name);
    // The resource type code of an nDisplay viewport's resource name.
    static int ViewportResourceType(const std::string& resourceName);

protected:
    // How this client asks for a resource.
    virtual ResourceDesc Describe(const std::string& name, const std::string& resourceName) const;

private:
    struct Entry
    {
        ResourceDesc desc;
        SharedTexture holder;     // what the engine sent this frame
        bool received = false;    // in the last frame synchronisation
        int width = 0;
        int height = 0;
        int format = 0;           // the shared format the GL side was made for
        unsigned glTexture = 0;   // the GL side, named by the receiver's client
        std::string timecodeText;
        int32_t frameValue = 0;
        uint8_t bytes[4] = {0, 0, 0, 0};
        bool registered = false;  // the GL side shows the resource
    };
    // The resource into its GL side (storage of the resource's size and format).
    static bool Register(Entry& entry);
    void ReadMarkers(Entry& entry);

    const NotchD3DDevice& m_device;
    GlDxInterop m_interop;
    std::unique_ptr<TextureShareObject> m_object;
    std::map<std::string, Entry> m_entries;
    D3DTargetTexture m_staging;  // 2 x 1, shared by the entries
    bool m_locked = false;
};

// The client of nDisplay viewports: a viewport's resource.
class GLnDisplayShareClient final : public GLTextureShareClient
{
public:
    using GLTextureShareClient::GLTextureShareClient;

protected:
    ResourceDesc Describe(const std::string& name, const std::string& resourceName) const override;
};

class TextureShareFarm
{
public:
    // mode 0: nDisplay viewports; 1: named shares.
    explicit TextureShareFarm(int mode) : m_mode(mode) {}
    ~TextureShareFarm();
    TextureShareFarm(const TextureShareFarm&) = delete;
    TextureShareFarm& operator=(const TextureShareFarm&) = delete;

    // Registers a resource of a receiver: false when the resource name is taken, the device
    // cannot be made, or the client refuses the resource. The first share makes the device and
    // the client.
    bool AddShare(const std::string& objectName, const std::string& resourceName, unsigned glTextureName);
    // The share of that name (the last one for an empty name); the last share takes the client
    // and the device with it.
    bool RemoveShare(const std::string& resourceName);
    // The "Timecode" text of the resource as four bytes and a value; true whenever a client
    // exists, even when no text was read.
    bool ReadTimecodeText(const std::string& resourceName, int32_t& value, uint8_t bytes[4]);

    int Mode() const { return m_mode; }
    IGLTextureShareClient* Client() const { return m_client.get(); }
    size_t ShareCount() const { return m_shares.size(); }

private:
    struct Share
    {
        std::string resourceName;
        unsigned glTexture = 0;
    };
    void ReleaseClient();

    int m_mode;
    NotchD3DDevice m_device;
    std::unique_ptr<IGLTextureShareClient> m_client;
    std::vector<Share> m_shares;
};

// The two farms: index 0 the nDisplay farm, 1 the named-share farm (null for other indexes).
// Made on first use; the Unreal Engine bridge makes them at start-up.
TextureShareFarm* GetTextureShareFarm(int index);
void CreateTextureShareFarms();
// Both farms go (with a current GL context: their clients' textures go with them).
void ReleaseTextureShareFarms();
}  // namespace vxts
