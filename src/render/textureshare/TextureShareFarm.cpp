/*
 * Keeps the shares of two farms and moves received frames into the receivers' GL textures. A farm
 * makes its device and client with its first share, passes resources on to that client and drops
 * both when the last share goes. The client turns a resource into requests on the SDK object;
 * UpdateFrame then receives the textures, copies them on the GPU and stores markers and timecode
 * text in the entries. The getters read those stored entries, so their answers are as fresh as the
 * last UpdateFrame.
 */
#include "render/textureshare/TextureShareFarm.h"

#include "core/util/ConsolePrint.h"
#include "render/textureshare/FrameMarkers.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace vxts
{
namespace
{
std::wstring WideShareName(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool EqualsNoCaseAscii(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is defined for unsigned char values and EOF, so a plain char that may be
               // negative is cast first.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

// Gets the texels by a GPU copy into the staging texture and a read-back of that texture, so the
// source itself is never bound or downloaded. glCopyImageSubData converts nothing, so the staging
// texture must have a format compatible with the source, and the source must be at least two
// texels wide.
bool ReadMarkerTexels(const D3DTargetTexture& staging, unsigned source, std::array<uint32_t, 2>& out)
{
    if (!staging.texture || !source) return false;
    glCopyImageSubData(source, GL_TEXTURE_2D, 0, 0, 0, 0, staging.texture, GL_TEXTURE_2D, 0, 0, 0, 0, 2, 1, 1);
    glBindTexture(GL_TEXTURE_2D, staging.texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // This packing puts red in the lowest ten bits, which is the layout DecodeMarkerTexel takes
    // apart. Two texels of four bytes fill `out` exactly, so the staging texture must be no larger
    // than 2 x 1.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// ---- the clients ----------------------------------------------------------------------------

GLTextureShareClient::GLTextureShareClient(const NotchD3DDevice& device, const std::string& objectName)
    : m_device(device)
{
    if (!LoadInteropEntryPoints(m_interop)) return;
    m_interop.deviceOpen = true;
    const std::wstring name = WideShareName(objectName.empty() ? std::string("DefaultShareName") : objectName);
    TextureShareSdk& sdk = GetTextureShareSdk();
    // An object name already in use leaves m_object null. AddResource then refuses, and a farm
    // without shares drops this client, so a later share can try the name again.
    if (!sdk.IsObjectExist(name)) m_object = sdk.GetOrCreateObject(name);
}

GLTextureShareClient::~GLTextureShareClient()
{
    // The entries with their received textures go first, then the object, then the staging
    // texture, while the interop device still counts as open.
    m_entries.clear();
    m_object.reset();
    m_staging.Release();
    m_interop.deviceOpen = false;
}

// Names are compared with case: "SceneColor" gives 13, "Backbuffer" 23, and "scenecolor" falls
// through to 15 like any unlisted name.
int GLTextureShareClient::NamedResourceType(const std::string& name)
{
    static const char* const kSceneTextures[] = {"SceneColor", "SceneDepth", "SmallDepthZ", "GBufferA", "GBufferB",
                                                 "GBufferC",   "GBufferD",   "GBufferE",    "GBufferF", "FinalColor"};
    for (const char* t : kSceneTextures)
        if (name == t) return 13;
    return name == "Backbuffer" ? 23 : 15;
}

// Unlike NamedResourceType, this gives "FinalColor", the resource name the farm passes, no code of
// its own: it ends at 15.
int GLTextureShareClient::ViewportResourceType(const std::string& resourceName)
{
    if (resourceName == "FrameBackbuffer" || resourceName == "FrameBackbufferTemp") return 21;
    if (resourceName == "ViewportInput" || resourceName == "ViewportMips") return 17;
    if (resourceName == "ViewportWarpBlend") return 19;
    return resourceName == "Backbuffer" ? 23 : 15;
}

// The second argument is unused, because a named share is identified by its share name alone.
// AddResource("SceneDepth", "FinalColor", ...) therefore asks for resource "SceneDepth" of view
// "DefaultView" with type 13.
ResourceDesc GLTextureShareClient::Describe(const std::string& name, const std::string&) const
{
    ResourceDesc d;
    d.viewport = false;
    d.viewName = "DefaultView";
    d.resourceName = name;
    d.typeCode = NamedResourceType(name);
    d.operationCode = 2;
    return d;
}

// Here the share name is the view and the resource name stays separate: share "VP1" with
// "FinalColor" asks for resource "FinalColor" of view "VP1", type 15. As the name is part of the
// description in both clients, two entries never have equal descriptions, which RemoveResource and
// the timecode matching rely on.
ResourceDesc GLnDisplayShareClient::Describe(const std::string& name, const std::string& resourceName) const
{
    ResourceDesc d;
    d.viewport = true;
    d.viewName = name;
    d.resourceName = resourceName;
    d.typeCode = ViewportResourceType(resourceName);
    d.operationCode = 2;
    return d;
}

bool GLTextureShareClient::AddResource(const std::string& name, const std::string& resourceName, unsigned glTextureName)
{
    // A second entry of the same name is refused before a request is pushed; otherwise the list
    // would hold requests with no entry behind them.
    if (!m_object || m_entries.count(name)) return false;
    Entry entry;
    entry.desc = Describe(name, resourceName);
    entry.glTexture = glTextureName;
    // Two requests tell the engine to send the resource: one for any GPU, one for the first.
    std::vector<ResourceRequest>& requests = m_object->Requests();
    requests.push_back({entry.desc, -1});
    requests.push_back({entry.desc, 0});
    m_entries.emplace(name, std::move(entry));
    return true;
}

// Erases both requests that AddResource pushed, since they carry the same description and differ
// in the GPU index alone. The GL texture is not deleted here, as it belongs to the receiver's
// client. An unknown name changes nothing.
void GLTextureShareClient::RemoveResource(const std::string& name)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end()) return;
    // The entry's own requests, found by what they ask for: the map is ordered by name, so an
    // entry's place in it says nothing about where its requests stand in the list.
    if (m_object)
    {
        std::vector<ResourceRequest>& requests = m_object->Requests();
        const ResourceDesc desc = it->second.desc;
        requests.erase(std::remove_if(requests.begin(), requests.end(),
                                      [&](const ResourceRequest& r) { return r.desc == desc; }),
                       requests.end());
    }
    m_entries.erase(it);
}

bool GLTextureShareClient::GetResourceTexture(const std::string& name, int& width, int& height, unsigned& glTextureName)
{
    auto it = m_entries.find(name);
    // Both flags matter: `registered` says the GL texture has storage for the resource, `received`
    // that the last synchronisation brought it. An entry can be registered and yet have no new
    // frame. On false the outputs stay untouched.
    if (it == m_entries.end() || !it->second.registered || !it->second.received) return false;
    width = it->second.width;
    height = it->second.height;
    glTextureName = it->second.glTexture;
    return true;
}

// True means that the entry exists; the text is still empty until a "Timecode" has arrived, so
// callers must check for that.
bool GLTextureShareClient::GetResourceTimecodeText(const std::string& name, std::string& text)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end()) return false;
    text = it->second.timecodeText;
    return true;
}

// Gives the markers last read, zeros before the first read. A true result does not mean that the
// last frame carried them.
bool GLTextureShareClient::GetResourcePixelTimecode(const std::string& name, int32_t& frameValue, uint8_t bytes[4])
{
    auto it = m_entries.find(name);
    if (it == m_entries.end()) return false;
    frameValue = it->second.frameValue;
    std::copy(it->second.bytes, it->second.bytes + 4, bytes);
    return true;
}

// Gives the receiver's texture new storage without pixels; the caller copies the frame in
// afterwards. The texture name stays the same through a size change, so the receiver can keep
// using it.
bool GLTextureShareClient::Register(Entry& entry)
{
    const unsigned internalFormat = GlFormatOfSharedFormat(entry.holder.format);
    // A width of two is the least that holds both marker texels. A zero format, size or texture
    // name also ends here, leaving the entry unregistered.
    if (!entry.glTexture || internalFormat == 0 || entry.holder.width < 2 || entry.holder.height < 1) return false;
    glBindTexture(GL_TEXTURE_2D, entry.glTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), entry.holder.width, entry.holder.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    entry.width = entry.holder.width;
    entry.height = entry.holder.height;
    entry.format = entry.holder.format;
    entry.registered = true;
    return true;
}

// Reads from the received texture, not from the receiver's copy. When the read fails, the earlier
// markers stay.
void GLTextureShareClient::ReadMarkers(Entry& entry)
{
    std::array<uint32_t, 2> texels{};
    if (!ReadMarkerTexels(m_staging, entry.holder.glTexture, texels)) return;
    const MarkerBytes first = DecodeMarkerTexel(texels[0]);
    // The first texel carries three bytes, so byte 0 is fixed at zero and red, green and blue
    // follow: red 1, green 2, blue 3 gives {0, 1, 2, 3}.
    entry.bytes[0] = 0;
    entry.bytes[1] = first.red;
    entry.bytes[2] = first.green;
    entry.bytes[3] = first.blue;
    entry.frameValue = FrameValueOfTexel(texels[1]);
}

// Works in three passes between BeginFrameSync and EndFrameSync: receive the resources, copy those
// that arrived, then hand out the timecode texts. EndFrameSync is reached only after a successful
// begin, and its result is the return value.
bool GLTextureShareClient::UpdateFrame()
{
    if (!m_object || !m_object->BeginFrameSync())
    {
        // Without a synchronisation no entry may still pass for received, or GetResourceTexture
        // would offer an old picture as new.
        for (auto& kv : m_entries) kv.second.received = false;
        return false;
    }
    for (auto& kv : m_entries)
    {
        Entry& entry = kv.second;
        entry.received = m_object->ReceiveResource(entry.desc, entry.holder) && entry.holder.glTexture != 0;
    }
    for (auto& kv : m_entries)
    {
        Entry& entry = kv.second;
        if (!entry.received) continue;
        // A resource of another size or format is a new resource: registered again. Copied into
        // the old format, its bits would be read as that format's.
        if (entry.registered && (entry.width != entry.holder.width || entry.height != entry.holder.height ||
                                 entry.format != entry.holder.format))
            entry.registered = false;
        // The first frame of a resource, or one of a new size, takes the other branch: it is
        // registered and copied, and its markers are read from the next frame on. A missing
        // staging texture leads there too, so its creation is tried again.
        if (entry.registered && m_staging.texture)
        {
            glCopyImageSubData(entry.holder.glTexture, GL_TEXTURE_2D, 0, 0, 0, 0, entry.glTexture, GL_TEXTURE_2D, 0, 0,
                               0, 0, entry.width, entry.height, 1);
            // The staging copy needs the resource's own format; resources of several formats
            // share it one after another.
            if (m_staging.format != entry.holder.format)
                m_device.CreateTargetTexture(m_staging, 2, 1, entry.holder.format);
            ReadMarkers(entry);
        }
        else if (Register(entry))
        {
            // Register has just taken the size from the holder, so this copy covers the whole
            // texture on both sides.
            glCopyImageSubData(entry.holder.glTexture, GL_TEXTURE_2D, 0, 0, 0, 0, entry.glTexture, GL_TEXTURE_2D, 0, 0,
                               0, 0, entry.width, entry.height, 1);
            if (!m_staging.texture) m_device.CreateTargetTexture(m_staging, 2, 1, entry.holder.format);
        }
    }
    for (const ObjectData& data : m_object->ReceivedObjectData())
    {
        // Just the first custom pair of a data block is looked at, and its key may be in any case.
        if (data.customData.empty() || !EqualsNoCaseAscii(data.customData.front().first, "Timecode")) continue;
        for (auto& kv : m_entries)
            if (kv.second.desc == data.desc)
            {
                kv.second.timecodeText = data.customData.front().second;
                break;
            }
    }
    return m_object->EndFrameSync();
}

void GLTextureShareClient::LockAll() { m_locked = true; }
void GLTextureShareClient::UnlockAll() { m_locked = false; }

std::string GLTextureShareClient::GetObjectName() { return m_object ? m_object->Name() : std::string(); }

// ---- the farm -------------------------------------------------------------------------------

TextureShareFarm::~TextureShareFarm() { ReleaseClient(); }

// The client must go before the device is replaced, because it holds a reference to m_device.
void TextureShareFarm::ReleaseClient()
{
    m_client.reset();
    m_device = NotchD3DDevice();
}

// The object name counts only for the share that makes the client; later shares join that client
// whatever name they bring. In mode 0 it is not used, since the object is always "nDisplay". A
// share is listed only after the client has accepted it.
bool TextureShareFarm::AddShare(const std::string& objectName, const std::string& resourceName, unsigned glTextureName)
{
    for (const Share& s : m_shares)
        if (s.resourceName == resourceName) return false;
    if (!m_client)
    {
        ConsolePrint("Creating TextureShare farm");
        if (!m_device.Create())
        {
            ConsolePrint("Error @ D3D11CreateDevice");
            return false;
        }
        if (m_mode == 0) m_client = std::make_unique<GLnDisplayShareClient>(m_device, "nDisplay");
        else m_client = std::make_unique<GLTextureShareClient>(m_device, objectName);
        ConsolePrint("new GLnDisplayShareClient : TEXT(nDisplay)");
    }
    if (!m_client->AddResource(resourceName, "FinalColor", glTextureName))
    {
        // A client that holds nothing would keep its (perhaps missing) object for good: the
        // next share tries afresh.
        if (m_shares.empty()) ReleaseClient();
        return false;
    }
    m_shares.push_back({resourceName, glTextureName});
    return true;
}

bool TextureShareFarm::RemoveShare(const std::string& resourceName)
{
    if (m_shares.empty()) return false;
    // The share of that name; an empty name with no share of its own stands for the last one.
    // A share asked for under the empty name is its own entry: taking the last one instead
    // would take another receiver's share and leave the empty one held for good.
    auto it = std::find_if(m_shares.begin(), m_shares.end(), [&](const Share& s) { return s.resourceName == resourceName; });
    if (it == m_shares.end())
    {
        if (!resourceName.empty()) return false;
        it = m_shares.end() - 1;
    }
    // Must come before the erase, since the name passed is the one stored in the share.
    if (m_client) m_client->RemoveResource(it->resourceName);
    m_shares.erase(it);
    if (m_shares.empty()) ReleaseClient();
    return true;
}

// Text that does not parse leaves `value` and `bytes` as they were, so a caller that passes the
// same variables every frame keeps the last good timecode.
bool TextureShareFarm::ReadTimecodeText(const std::string& resourceName, int32_t& value, uint8_t bytes[4])
{
    if (!m_client) return false;
    std::string text;
    if (m_client->GetResourceTimecodeText(resourceName, text) && !text.empty()) ParseTimecodeText(text, bytes, value);
    return true;
}

namespace
{
std::array<std::unique_ptr<TextureShareFarm>, 2>& Farms()
{
    static std::array<std::unique_ptr<TextureShareFarm>, 2> farms;
    return farms;
}
}  // namespace

void CreateTextureShareFarms()
{
    // The index is also the farm's mode. Farms that exist are left alone, so repeated calls are
    // harmless to their shares.
    for (int i = 0; i < 2; ++i)
        if (!Farms()[size_t(i)]) Farms()[size_t(i)] = std::make_unique<TextureShareFarm>(i);
}

// Creates missing farms on demand, even after ReleaseTextureShareFarms. A receiver destroyed later
// then finds a new, empty farm, whose RemoveShare returns false.
TextureShareFarm* GetTextureShareFarm(int index)
{
    if (index < 0 || index > 1) return nullptr;
    CreateTextureShareFarms();
    return Farms()[size_t(index)].get();
}

void ReleaseTextureShareFarms()
{
    for (auto& farm : Farms()) farm.reset();
}
}  // namespace vxts
