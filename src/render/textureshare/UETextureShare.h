// The texture-share clients a receiver device holds: one share of Unreal Engine 4 (its own
// render device, a session on the share name, the "SceneColor" and "BackBuffer" textures copied
// each frame) or one resource of Unreal Engine 5 (through a farm of TextureShareFarm.h). Each
// hands the received picture over as a GL texture, with the frame markers of its first two
// texels and, for Unreal Engine 5, the "Timecode" text. Main thread, with the GL context current.
#pragma once

#include "platform/sdk/textureshare/TextureShareSdk.h"
#include "render/interop/GlDxInterop.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace vxts
{
// The received picture as GL sees it; the name belongs to the client.
struct ShareTexture
{
    unsigned id = 0;
    int width = 0;
    int height = 0;
    unsigned internalFormat = 0;
    bool topDown = true;   // row 0 is the picture's top
    bool mipmaps = false;
};

class CinderUETextureShare
{
public:
    // handleName: the share's name; resourceName: the texture or viewport to receive. A name
    // that is no valid UTF-8 leaves the client unregistered.
    CinderUETextureShare(const std::string& handleName, const std::string& resourceName);
    virtual ~CinderUETextureShare() = default;
    CinderUETextureShare(const CinderUETextureShare&) = delete;
    CinderUETextureShare& operator=(const CinderUETextureShare&) = delete;

    virtual void ReadViewData() {}
    // True when this frame brought the picture.
    virtual bool ReceiveFrame() { return false; }
    virtual bool IsSender() { return false; }
    virtual void LockTexture() {}
    virtual void UnlockTexture() {}
    // The timecode bytes of the first texel (byte 0 always 0) and the frame value of the second.
    virtual bool GetPixelTimecode(uint8_t bytes[4], int32_t& frameValue)
    {
        (void)bytes, (void)frameValue;
        return false;
    }
    // The "Timecode" text's bytes and value (Unreal Engine 5).
    virtual bool GetDataTimecode(uint8_t bytes[4], int32_t& value)
    {
        (void)bytes, (void)value;
        return false;
    }
    // The frame number and two groups of three view values; `third` is left as it is.
    virtual bool GetViewData(uint32_t& frameNumber, glm::vec3& vectorA, float& third, glm::vec3& vectorB)
    {
        (void)frameNumber, (void)vectorA, (void)third, (void)vectorB;
        return false;
    }

    // The frame markers under the names the receiver device reads them by.
    bool GetFrameMarker(uint8_t bytes[4], int32_t& frameValue) { return GetPixelTimecode(bytes, frameValue); }
    bool GetObjectFrameMarker(uint8_t bytes[4], int32_t& value) { return GetDataTimecode(bytes, value); }

    // Empty (id 0) before the first frame.
    const ShareTexture& Texture() const { return texture; }
    bool HasTexture() const { return texture.id != 0; }
    bool IsRegistered() const { return registered; }
    const std::wstring& HandleName() const { return handleName; }
    const std::wstring& ResourceName() const { return resourceName; }

protected:
    uint8_t viewData[36] = {};
    uint8_t pixelTimecode[4] = {0, 0, 0, 0};
    int32_t pixelFrameValue = 0;
    ShareTexture texture;
    std::wstring handleName;
    bool registered = false;
    std::wstring resourceName;
    bool namesValid = false;
};

class CinderUE4TexShare final : public CinderUETextureShare
{
public:
    // Creates the share (client process, sync policy {1, frameSync, textureSync}), registers its
    // two textures for reading and begins the session; unregistered on any failure.
    CinderUE4TexShare(const std::string& shareName, uint8_t frameSync, uint8_t textureSync);
    ~CinderUE4TexShare() override;

    void ReadViewData() override;
    bool ReceiveFrame() override;
    void LockTexture() override;
    void UnlockTexture() override;
    bool GetPixelTimecode(uint8_t bytes[4], int32_t& frameValue) override;
    bool GetViewData(uint32_t& frameNumber, glm::vec3& vectorA, float& third, glm::vec3& vectorB) override;

    bool IsTextureLocked() const { return m_locked; }
    const SyncPolicy& Policy() const { return m_policy; }

private:
    static constexpr int kTextureCount = 2;
    NotchD3DDevice m_device;
    GlDxInterop m_interop;
    bool m_interopRegistered = false;
    bool m_locked = false;
    bool m_sessionBegun = false;
    SyncPolicy m_policy;
    std::wstring m_shareName;
    std::wstring m_textureNames[kTextureCount] = {L"SceneColor", L"BackBuffer"};
    D3DTargetTexture m_copies[kTextureCount];
    D3DTargetTexture m_staging;
    uint32_t m_viewFrameNumber = 0;
    bool m_hasViewData = false;
};

class CinderUE5TexShare final : public CinderUETextureShare
{
public:
    // farmSelector 0: the nDisplay farm, 1: the named-share farm; any other registers nothing.
    CinderUE5TexShare(const std::string& handleName, const std::string& resourceName, int farmSelector);
    ~CinderUE5TexShare() override;

    bool ReceiveFrame() override;
    bool GetPixelTimecode(uint8_t bytes[4], int32_t& frameValue) override;
    bool GetDataTimecode(uint8_t bytes[4], int32_t& value) override;

    int FarmSelector() const { return m_farmSelector; }
    unsigned GlTextureName() const { return m_glTexture; }

private:
    int m_farmSelector;
    unsigned m_glTexture = 0;
    std::string m_resourceUtf8;
    std::string m_handleUtf8;
    uint8_t m_dataTimecode[4] = {0, 0, 0, 0};
    int32_t m_dataValue = 0;
};
}  // namespace vxts
