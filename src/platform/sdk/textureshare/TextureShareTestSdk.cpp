/*
 * Plays the engine's side of texture sharing inside the process. Publishing stores a picture in
 * CPU memory under a share or object name, and the picture becomes a GL texture only when a client
 * takes it through a lock or a receive. Both kinds of client work frame by frame: a share must be
 * created, its textures registered and a session begun before a frame can begin, while an object
 * is held, given requests and then synced. One mutex guards the two name maps, and it is not
 * recursive, so code that holds it must not call a method that locks again.
 */
#include "platform/sdk/textureshare/TextureShareTestSdk.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

namespace vxts
{
namespace
{
// Turns the clients' wide names into map keys. A character outside ASCII becomes '?', so two names
// that differ only in such characters end up as the same key.
std::string NarrowShareName(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) s.push_back(c < 0x80 ? char(c) : '?');
    return s;
}

// The program's runs publish this size.
constexpr int kAutoShareWidth = 320;
// Together with the width and rate this describes the automatic picture. The rate only splits the
// frame counter into a timecode; the actual pace is that of the FrameTick calls.
constexpr int kAutoShareHeight = 180;
constexpr int kAutoShareRate = 60;
}  // namespace

// Red sits in the lowest ten bits, then green, blue and two alpha bits, the layout
// GL_UNSIGNED_INT_2_10_10_10_REV reads in Upload. Each channel is masked, so a value above 1023
// wraps instead of spilling into its neighbour: 1024 gives 0.
uint32_t Texel10(int red, int green, int blue)
{
    return uint32_t(red & 0x3FF) | (uint32_t(green & 0x3FF) << 10) | (uint32_t(blue & 0x3FF) << 20) | (3u << 30);
}

// Shifting by two puts a byte into the top eight of ten bits: 255 becomes 1020, and 1020 >> 2
// gives 255 back.
uint32_t MarkerTexel(uint8_t red, uint8_t green, uint8_t blue) { return Texel10(red << 2, green << 2, blue << 2); }

// Returns at least a 2 x 1 picture, because the two marker texels are written whatever size is
// asked for.
TestFrame MakeTestFrame(int width, int height, uint32_t frameNumber, uint8_t minutes, uint8_t seconds, uint8_t frames)
{
    TestFrame f;
    f.width = std::max(width, 2);
    f.height = std::max(height, 1);
    f.texels.resize(size_t(f.width) * size_t(f.height));
    const uint32_t bars[4] = {Texel10(1023, 0, 0), Texel10(0, 1023, 0), Texel10(0, 0, 1023), Texel10(1023, 1023, 1023)};
    // The bar is x * 4 / width: at width 320, x = 79 gives bar 0 (red) and x = 80 gives bar 1
    // (green). The quotient stays below 4, since x stays below the width.
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) f.texels[size_t(y) * size_t(f.width) + size_t(x)] = bars[x * 4 / f.width];
    // The markers go in after the bars, which would otherwise overwrite them.
    f.texels[0] = MarkerTexel(minutes, seconds, frames);
    // The casts keep the low 24 bits: frame 0x010203 is stored as red 1, green 2, blue 3, and the
    // number wraps after 0xFFFFFF.
    f.texels[1] = MarkerTexel(uint8_t(frameNumber >> 16), uint8_t(frameNumber >> 8), uint8_t(frameNumber));
    char text[64];
    // Minutes 1, seconds 2, frames 5 and frame number 3725 give "0:1:2:5:3725". The largest values
    // make 24 characters, well inside the buffer.
    std::snprintf(text, sizeof text, "0:%u:%u:%u:%u", unsigned(minutes), unsigned(seconds), unsigned(frames),
                  unsigned(frameNumber));
    f.customData = {{"Timecode", text}};
    f.additional.frameNumber = frameNumber;
    for (int i = 0; i < 9; ++i) f.additional.viewData[i] = float(i + 1);
    return f;
}

// ---- the Unreal Engine 5 object a client holds ----------------------------------------------

class TestObject final : public TextureShareObject
{
public:
    // Keeps a reference to the engine and a name, with no data of its own beyond the frame flag.
    // The engine must therefore outlive the object, whose destructor still locks the engine's
    // mutex.
    TestObject(TextureShareTestSdk& sdk, std::string name) : m_sdk(sdk), m_name(std::move(name)) {}
    ~TestObject() override
    {
        std::lock_guard<std::mutex> lock(m_sdk.mutex_);
        auto it = m_sdk.objects_.find(m_name);
        if (it != m_sdk.objects_.end())
        {
            // Frees the name for the next GetOrCreateObject and drops the requests, so AutoPublish
            // stops feeding them. The published pictures and their GL textures stay with the
            // engine.
            it->second.held = false;
            it->second.requests.clear();
        }
    }
    const std::string& Name() const override { return m_name; }
    std::vector<ResourceRequest>& Requests() override
    {
        std::lock_guard<std::mutex> lock(m_sdk.mutex_);
        return m_sdk.objects_[m_name].requests;
    }
    bool BeginFrameSync() override
    {
        // The engine's state is sampled here, and the receiving calls look at this flag alone. A
        // frame begun before the engine stopped can still be completed.
        m_inFrame = m_sdk.engineRunning_;
        return m_inFrame;
    }
    bool ReceiveResource(const ResourceDesc& desc, SharedTexture& out) override
    {
        out = SharedTexture{};
        if (!m_inFrame) return false;
        std::lock_guard<std::mutex> lock(m_sdk.mutex_);
        TextureShareTestSdk::Object& object = m_sdk.objects_[m_name];
        // The request must equal the whole description, while the lookup below goes by view and
        // resource name only.
        const bool requested = std::any_of(object.requests.begin(), object.requests.end(),
                                           [&](const ResourceRequest& r) { return r.desc == desc; });
        if (!requested) return false;
        auto it = object.published.find({desc.viewName, desc.resourceName});
        return it != object.published.end() && TextureShareTestSdk::Upload(it->second, out);
    }
    std::vector<ObjectData> ReceivedObjectData() override
    {
        std::vector<ObjectData> data;
        if (!m_inFrame) return data;
        std::lock_guard<std::mutex> lock(m_sdk.mutex_);
        TextureShareTestSdk::Object& object = m_sdk.objects_[m_name];
        for (const ResourceRequest& r : object.requests)
        {
            auto it = object.published.find({r.desc.viewName, r.desc.resourceName});
            if (it == object.published.end() || it->second.frame.customData.empty()) continue;
            // The same resource may be requested more than once; its data is reported once, at the
            // place of the first request.
            if (std::any_of(data.begin(), data.end(), [&](const ObjectData& d) { return d.desc == r.desc; })) continue;
            data.push_back({r.desc, it->second.frame.customData});
        }
        return data;
    }
    bool EndFrameSync() override
    {
        // Returns whether a frame was open, so a second call without a new BeginFrameSync returns
        // false.
        const bool was = m_inFrame;
        m_inFrame = false;
        return was;
    }

private:
    TextureShareTestSdk& m_sdk;
    std::string m_name;
    bool m_inFrame = false;
};

// ---- the engine -----------------------------------------------------------------------------

TextureShareTestSdk::TextureShareTestSdk() { SetTextureShareSdk(this); }

TextureShareTestSdk::~TextureShareTestSdk()
{
    // Uninstalls only itself: another engine installed in the meantime stays in place.
    if (&GetTextureShareSdk() == this) SetTextureShareSdk(nullptr);
    // The textures were made in the context that is current while the engine goes (its owner
    // drops it before the context).
    auto drop = [](Published& p) {
        // A picture no client ever took has no texture, so an engine used without GL makes no GL
        // call here.
        if (p.glTexture) glDeleteTextures(1, &p.glTexture);
        p.glTexture = 0;
    };
    for (auto& share : shares_)
        for (auto& p : share.second.published) drop(p.second);
    for (auto& object : objects_)
        for (auto& p : object.second.published) drop(p.second);
}

// Zeroes the texture names without any GL call. The destructor then finds nothing to delete, which
// lets it run after the context is gone.
void TextureShareTestSdk::ForgetTextures()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& share : shares_)
        for (auto& p : share.second.published) p.second.glTexture = 0;
    for (auto& object : objects_)
        for (auto& p : object.second.published) p.second.glTexture = 0;
}

// Callers hold mutex_ and have a GL context current. The texture handed out still belongs to the
// engine, so clients must not delete it.
bool TextureShareTestSdk::Upload(Published& p, SharedTexture& out)
{
    const TestFrame& f = p.frame;
    // Checks that there are enough texels for the size, since glTexSubImage2D would otherwise read
    // past the end of the vector.
    if (f.width <= 0 || f.height <= 0 || f.texels.size() < size_t(f.width) * size_t(f.height)) return false;
    if (!p.uploaded)
    {
        const bool bytes = f.format == kFormatRgba8;
        // glTexStorage2D makes storage that cannot be resized, so a new size or format needs a new
        // texture. Otherwise the existing one is refilled and keeps its name.
        if (!p.glTexture || p.glWidth != f.width || p.glHeight != f.height || p.glFormat != f.format)
        {
            if (p.glTexture) glDeleteTextures(1, &p.glTexture);
            glGenTextures(1, &p.glTexture);
            glBindTexture(GL_TEXTURE_2D, p.glTexture);
            glTexStorage2D(GL_TEXTURE_2D, 1, bytes ? GL_RGBA8 : GL_RGB10_A2, f.width, f.height);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            p.glWidth = f.width;
            p.glHeight = f.height;
            p.glFormat = f.format;
        }
        glBindTexture(GL_TEXTURE_2D, p.glTexture);
        // Unpack state belongs to the context and may be left over from other code; another row
        // length would skew the picture.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, f.width, f.height, GL_RGBA,
                        bytes ? GL_UNSIGNED_BYTE : GL_UNSIGNED_INT_2_10_10_10_REV, f.texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // Further takes of the same picture skip the upload until a publish clears this flag.
        p.uploaded = true;
    }
    out = SharedTexture{p.glTexture, p.glWidth, p.glHeight, p.glFormat};
    return true;
}

void TextureShareTestSdk::PublishShareTexture(const std::string& share, const std::string& texture, TestFrame frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Share& s = shares_[share];
    Published& p = s.published[texture];
    // Side data belongs to the share, not to the texture, so the last texture published decides
    // it. It has to be copied before the frame is moved away below.
    s.additional = frame.additional;
    s.hasAdditional = true;
    p.frame = std::move(frame);
    p.uploaded = false;
    ++framesPublished_;
}

void TextureShareTestSdk::PublishObjectResource(const std::string& object, const std::string& viewName,
                                                const std::string& resourceName, TestFrame frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Creates the object's entry when it is new, but leaves it unheld, and works without any
    // request for the resource.
    Published& p = objects_[object].published[{viewName, resourceName}];
    p.frame = std::move(frame);
    p.uploaded = false;
    ++framesPublished_;
}

std::vector<ResourceRequest> TextureShareTestSdk::RequestsOf(const std::string& object) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Uses find rather than the index operator, so that asking about an unknown object does not
    // create it.
    auto it = objects_.find(object);
    return it == objects_.end() ? std::vector<ResourceRequest>{} : it->second.requests;
}

std::vector<std::string> TextureShareTestSdk::OpenSessions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (const auto& s : shares_)
        if (s.second.session) names.push_back(s.first);
    return names;
}

bool TextureShareTestSdk::CreateTextureShare(const std::wstring& name, int process, const SyncPolicy& policy, int device,
                                             float)
{
    // Accepts only a client on Direct3D 11 with a name. A refused call leaves lastPolicy as it
    // was.
    if (process != kProcessClient || device != kDeviceD3D11 || name.empty()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    lastPolicy = policy;
    // Indexing creates the share when it is absent; one that exists keeps its session,
    // registrations and pictures.
    shares_[NarrowShareName(name)];
    return true;
}

bool TextureShareTestSdk::ReleaseTextureShare(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = shares_.find(NarrowShareName(name));
    if (it == shares_.end()) return false;
    // The entry and its published pictures remain, so after a release the name can be created and
    // registered again and finds them.
    it->second.textures.clear();
    it->second.session = false;
    return true;
}

bool TextureShareTestSdk::RegisterTexture(const std::wstring& name, const std::wstring& texture, int, int, int, int,
                                          int operation)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = shares_.find(NarrowShareName(name));
    if (it == shares_.end() || operation != kOperationRead) return false;
    // LockTextureD3D11_RenderThread and AutoPublish both go by this list, so a texture must be
    // registered before it can be locked or filled automatically.
    it->second.textures.push_back(NarrowShareName(texture));
    return true;
}

bool TextureShareTestSdk::BeginSession(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = shares_.find(NarrowShareName(name));
    if (it == shares_.end()) return false;
    it->second.session = true;
    return true;
}

bool TextureShareTestSdk::EndSession(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = shares_.find(NarrowShareName(name));
    if (it == shares_.end() || !it->second.session) return false;
    it->second.session = false;
    return true;
}

bool TextureShareTestSdk::IsValid(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = shares_.find(NarrowShareName(name));
    return it != shares_.end() && it->second.session && engineRunning_;
}

bool TextureShareTestSdk::BeginFrame_RenderThread(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = shares_.find(NarrowShareName(name));
    if (it == shares_.end() || !it->second.session || !engineRunning_) return false;
    // Locking textures and reading the side data both require this flag.
    it->second.inFrame = true;
    return true;
}

bool TextureShareTestSdk::EndFrame_RenderThread(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = shares_.find(NarrowShareName(name));
    // Asks neither for a session nor for a running engine, so a frame that was open when the
    // engine stopped can still be ended.
    if (it == shares_.end() || !it->second.inFrame) return false;
    it->second.inFrame = false;
    return true;
}

bool TextureShareTestSdk::LockTextureD3D11_RenderThread(const std::wstring& name, const std::wstring& texture,
                                                        SharedTexture& out)
{
    out = SharedTexture{};
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = shares_.find(NarrowShareName(name));
    if (it == shares_.end() || !it->second.inFrame) return false;
    Share& s = it->second;
    const std::string textureName = NarrowShareName(texture);
    if (std::find(s.textures.begin(), s.textures.end(), textureName) == s.textures.end()) return false;
    auto p = s.published.find(textureName);
    // Locked, but the engine shares nothing of that name yet.
    if (p == s.published.end()) return true;
    // The result is left aside: an empty picture counts as locked too, and out stays empty as
    // reset above.
    Upload(p->second, out);
    return true;
}

bool TextureShareTestSdk::UnlockTexture_RenderThread(const std::wstring& name, const std::wstring&)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return shares_.count(NarrowShareName(name)) != 0;
}

bool TextureShareTestSdk::GetRemoteAdditionalData(const std::wstring& name, AdditionalData& out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = shares_.find(NarrowShareName(name));
    if (it == shares_.end() || !it->second.inFrame || !it->second.hasAdditional) return false;
    out = it->second.additional;
    return true;
}

bool TextureShareTestSdk::IsObjectExist(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(NarrowShareName(name));
    // An entry made by publishing alone answers false; it takes a client that holds the object.
    return it != objects_.end() && it->second.held;
}

std::unique_ptr<TextureShareObject> TextureShareTestSdk::GetOrCreateObject(const std::wstring& name)
{
    const std::string narrow = NarrowShareName(name);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Object& object = objects_[narrow];
        // One holder at a time: a second caller gets null until the first object is destroyed.
        if (object.held) return nullptr;
        object.held = true;
    }
    return std::make_unique<TestObject>(*this, narrow);
}

void TextureShareTestSdk::FrameTick()
{
    if (autoPublish_ && engineRunning_) AutoPublish();
}

void TextureShareTestSdk::AutoPublish()
{
    const uint32_t n = autoFrame_++;
    const uint32_t totalFrames = n;
    // At 60 frames a second, n = 3725 gives frames 5, seconds 62 % 60 = 2 and minutes 3725 / 3600
    // = 1. Minutes wrap after an hour, while n itself goes on.
    const uint8_t frames = uint8_t(totalFrames % kAutoShareRate);
    const uint8_t seconds = uint8_t((totalFrames / kAutoShareRate) % 60);
    const uint8_t minutes = uint8_t((totalFrames / (kAutoShareRate * 60)) % 60);
    std::vector<std::pair<std::string, std::string>> shareTextures;
    std::vector<std::pair<std::string, ResourceDesc>> objectResources;
    {
        // The targets are copied under the lock and published after it, because both publish
        // methods take the same mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& s : shares_)
            if (s.second.session)
                for (const std::string& t : s.second.textures) shareTextures.push_back({s.first, t});
        for (const auto& o : objects_)
            for (const ResourceRequest& r : o.second.requests) objectResources.push_back({o.first, r.desc});
    }
    for (const auto& [share, texture] : shareTextures)
        PublishShareTexture(share, texture, MakeTestFrame(kAutoShareWidth, kAutoShareHeight, n, minutes, seconds, frames));
    for (const auto& [object, desc] : objectResources)
        PublishObjectResource(object, desc.viewName, desc.resourceName,
                              MakeTestFrame(kAutoShareWidth, kAutoShareHeight, n, minutes, seconds, frames));
}
}  // namespace vxts
