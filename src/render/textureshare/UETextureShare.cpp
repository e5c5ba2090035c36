/*
 * Receives an Unreal Engine picture as a GL texture with its frame markers, in one of two ways.
 * The Unreal Engine 4 client runs its own SDK session and copies the shared textures inside
 * ReceiveFrame. The Unreal Engine 5 client registers its GL texture with a farm and reads back
 * what the farm's client stored, so the farm must have been updated before ReceiveFrame. In both,
 * `registered` decides whether ReceiveFrame does anything, and the getters return values kept from
 * earlier frames.
 */
#include "render/textureshare/UETextureShare.h"

#include "core/util/ConsolePrint.h"
#include "core/util/TextConversion.h"
#include "render/textureshare/FrameMarkers.h"
#include "render/textureshare/TextureShareFarm.h"

#include <epoxy/gl.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace vxts
{
CinderUETextureShare::CinderUETextureShare(const std::string& handle, const std::string& resource)
{
    // The exception is caught here so that a bad name still gives a usable object; derived
    // constructors test namesValid before they touch the SDK or a farm.
    try
    {
        handleName = Utf8ToWide(handle);
        resourceName = Utf8ToWide(resource);
        namesValid = true;
    }
    catch (const std::range_error&)
    {
        // A name that is no text cannot name a share: the client stays unregistered.
        ConsolePrint("Texture share name is not valid UTF-8");
        // Both names are cleared, since the first may have converted before the second failed.
        handleName.clear();
        resourceName.clear();
    }
}

// ---- Unreal Engine 4 ------------------------------------------------------------------------

CinderUE4TexShare::CinderUE4TexShare(const std::string& shareName, uint8_t frameSync, uint8_t textureSync)
    : CinderUETextureShare("nDisplay", shareName)
{
    // Each early return from here on leaves `registered` false, so ReceiveFrame does nothing and
    // the destructor makes no SDK call for this share.
    if (!namesValid) return;
    if (!m_device.Create()) return;
    if (!LoadInteropEntryPoints(m_interop)) return;
    m_interop.deviceOpen = true;
    m_shareName = resourceName;
    m_policy = SyncPolicy{1, frameSync, textureSync};
    TextureShareSdk& sdk = GetTextureShareSdk();
    if (!sdk.CreateTextureShare(m_shareName, kProcessClient, m_policy, kDeviceD3D11, 0.03f)) return;
    for (const std::wstring& t : m_textureNames) sdk.RegisterTexture(m_shareName, t, 0, 0, 0, 0, kOperationRead);
    m_sessionBegun = sdk.BeginSession(m_shareName);
    registered = true;
}

CinderUE4TexShare::~CinderUE4TexShare()
{
    if (registered)
    {
        TextureShareSdk& sdk = GetTextureShareSdk();
        // The session on the share ends before the share itself is released.
        sdk.EndSession(m_shareName);
        sdk.ReleaseTextureShare(m_shareName);
    }
    m_interopRegistered = false;
    m_interop.deviceOpen = false;
    for (D3DTargetTexture& copy : m_copies) copy.Release();
    m_staging.Release();
}

// Runs inside ReceiveFrame, between the SDK's begin and end of the frame. When the other side has
// no data, the previous values stay, and m_hasViewData stays true once set.
void CinderUE4TexShare::ReadViewData()
{
    AdditionalData data;
    if (!GetTextureShareSdk().GetRemoteAdditionalData(m_shareName, data)) return;
    m_viewFrameNumber = data.frameNumber;
    static_assert(sizeof data.viewData == sizeof viewData, "the view data is 36 bytes");
    std::memcpy(viewData, data.viewData, sizeof viewData);
    m_hasViewData = true;
}

// Copies both textures while they are locked, so the picture handed out is this client's own and
// stays readable after the engine takes its texture back. The result depends on the back buffer,
// the second texture: scene colour alone is not enough.
bool CinderUE4TexShare::ReceiveFrame()
{
    if (!registered) return false;
    TextureShareSdk& sdk = GetTextureShareSdk();
    if (!sdk.BeginFrame_RenderThread(m_shareName)) return false;
    bool received = false;
    bool newCopy[kTextureCount] = {false, false};
    for (int i = 0; i < kTextureCount; ++i)
    {
        if (!sdk.IsValid(m_shareName)) continue;
        SharedTexture shared;
        D3DTargetTexture& copy = m_copies[i];
        if (sdk.LockTextureD3D11_RenderThread(m_shareName, m_textureNames[i], shared) && shared.glTexture)
        {
            // glCopyImageSubData neither scales nor converts, so a copy of another size or format
            // is made anew first.
            if (!copy.texture || copy.width != shared.width || copy.height != shared.height || copy.format != shared.format)
            {
                newCopy[i] = m_device.CreateTargetTexture(copy, shared.width, shared.height, shared.format);
                // A failed creation must not leave a texture behind, or the copy below would use
                // it with the wrong size.
                if (!newCopy[i]) copy.Release();
            }
            if (copy.texture)
            {
                glCopyImageSubData(shared.glTexture, GL_TEXTURE_2D, 0, 0, 0, 0, copy.texture, GL_TEXTURE_2D, 0, 0, 0, 0,
                                   copy.width, copy.height, 1);
                received = true;
            }
            sdk.UnlockTexture_RenderThread(m_shareName, m_textureNames[i]);
        }
        else
            copy.Release();
    }
    ReadViewData();
    sdk.EndFrame_RenderThread(m_shareName);
    D3DTargetTexture& back = m_copies[1];
    if (!back.texture)
    {
        // The picture went with its copy.
        texture = ShareTexture{};
        // Clearing the flag also makes LockTexture do nothing until a new back buffer copy exists.
        m_interopRegistered = false;
    }
    if (!received || !back.texture) return false;
    // The description changes only with a new copy; on other frames the same GL texture simply has
    // new contents. The staging texture follows the back buffer's format, which the marker copy
    // needs.
    if (newCopy[1])
    {
        texture = ShareTexture{back.texture, back.width, back.height, GlFormatOfSharedFormat(back.format), true, false};
        m_interopRegistered = true;
        if (!m_staging.texture || m_staging.format != back.format) m_device.CreateTargetTexture(m_staging, 2, 1, back.format);
    }
    std::array<uint32_t, 2> texels{};
    // A picture one texel wide has no second marker, so the earlier markers stay.
    if (back.width >= 2 && ReadMarkerTexels(m_staging, back.texture, texels))
    {
        const MarkerBytes first = DecodeMarkerTexel(texels[0]);
        pixelTimecode[0] = 0;
        // The order is the reverse of the Unreal Engine 5 client's: a first texel with red 1,
        // green 2 and blue 3 gives {0, 3, 2, 1} here and {0, 1, 2, 3} there.
        pixelTimecode[1] = first.blue;
        pixelTimecode[2] = first.green;
        pixelTimecode[3] = first.red;
        pixelFrameValue = FrameValueOfTexel(texels[1]);
    }
    return true;
}

void CinderUE4TexShare::LockTexture()
{
    if (m_interopRegistered) m_locked = true;
}

void CinderUE4TexShare::UnlockTexture()
{
    if (m_interopRegistered) m_locked = false;
}

// Succeeds as soon as the device exists, so before the first markers are read it returns zeros.
bool CinderUE4TexShare::GetPixelTimecode(uint8_t bytes[4], int32_t& frameValue)
{
    if (!m_device.IsCreated()) return false;
    std::memcpy(bytes, pixelTimecode, 4);
    frameValue = pixelFrameValue;
    return true;
}

bool CinderUE4TexShare::GetViewData(uint32_t& frameNumber, glm::vec3& vectorA, float& third, glm::vec3& vectorB)
{
    (void)third;
    if (!m_hasViewData) return false;
    float values[9];
    // The 36 bytes are nine floats; values 0 to 2 form vectorA, 3 to 5 vectorB, and the last three
    // are not handed out. Copying the bytes avoids reading a byte array through a float pointer.
    std::memcpy(values, viewData, sizeof values);
    frameNumber = m_viewFrameNumber;
    vectorA = glm::vec3(values[0], values[1], values[2]);
    vectorB = glm::vec3(values[3], values[4], values[5]);
    return true;
}

// ---- Unreal Engine 5 ------------------------------------------------------------------------

CinderUE5TexShare::CinderUE5TexShare(const std::string& handle, const std::string& resource, int farmSelector)
    : CinderUETextureShare(handle, resource), m_farmSelector(farmSelector), m_resourceUtf8(resource), m_handleUtf8(handle)
{
    // The texture comes first because its name is passed to AddShare. It has no storage yet; the
    // farm's client allocates that when a frame arrives.
    glGenTextures(1, &m_glTexture);
    glBindTexture(GL_TEXTURE_2D, m_glTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // GL's default minification filter expects mipmaps, and without them the texture would be
    // incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    ConsolePrint("Adding UE5.TextureShareHandleName=%s", m_handleUtf8.c_str());
    if (!namesValid) return;
    TextureShareFarm* farm = GetTextureShareFarm(farmSelector);
    if (!farm) return;
    // False when the farm already has a share of this resource name, so of two receivers asking
    // for the same one, the second stays unregistered.
    registered = farm->AddShare(m_handleUtf8, m_resourceUtf8, m_glTexture);
}

CinderUE5TexShare::~CinderUE5TexShare()
{
    ConsolePrint("Removing UE5.TextureShareHandleName=%s", m_handleUtf8.c_str());
    // Only a registered client owns its share: another device's share of the same name stays.
    if (registered)
        if (TextureShareFarm* farm = GetTextureShareFarm(m_farmSelector)) farm->RemoveShare(m_resourceUtf8);
    // Deleted after the share is removed, so the farm's client no longer holds the name as a copy
    // target.
    if (m_glTexture) glDeleteTextures(1, &m_glTexture);
}

// Copies no pixels: the farm's client has already written into m_glTexture, and this call picks up
// size, markers and timecode.
bool CinderUE5TexShare::ReceiveFrame()
{
    if (!registered) return false;
    TextureShareFarm* farm = GetTextureShareFarm(m_farmSelector);
    IGLTextureShareClient* client = farm ? farm->Client() : nullptr;
    if (!client) return false;
    int width = 0, height = 0;
    unsigned name = 0;
    // Nothing this frame (the engine is not there or sent nothing): not received.
    if (!client->GetResourceTexture(m_resourceUtf8, width, height, name)) return false;
    if (!texture.id || texture.width != width || texture.height != height)
    {
        GLint internalFormat = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        // The client reports size and name but no format, so GL is asked for it.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
        glBindTexture(GL_TEXTURE_2D, 0);
        texture = ShareTexture{name, width, height, unsigned(internalFormat), true, false};
    }
    client->GetResourcePixelTimecode(m_resourceUtf8, pixelFrameValue, pixelTimecode);
    // The result is not needed: without new valid text the members keep the last timecode, zeros
    // at first.
    farm->ReadTimecodeText(m_resourceUtf8, m_dataValue, m_dataTimecode);
    return true;
}

bool CinderUE5TexShare::GetPixelTimecode(uint8_t bytes[4], int32_t& frameValue)
{
    if (!registered) return false;
    std::memcpy(bytes, pixelTimecode, 4);
    frameValue = pixelFrameValue;
    return true;
}

// True for any registered client, even if no "Timecode" text has been parsed yet; the values are
// then zero.
bool CinderUE5TexShare::GetDataTimecode(uint8_t bytes[4], int32_t& value)
{
    if (!registered) return false;
    std::memcpy(bytes, m_dataTimecode, 4);
    value = m_dataValue;
    return true;
}
}  // namespace vxts
