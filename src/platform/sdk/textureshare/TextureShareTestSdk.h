// An Unreal Engine of our own, inside the process, for tests and for runs without the engine:
// it publishes pictures into named shares (Unreal Engine 4) and objects (Unreal Engine 5) and
// answers the clients' calls as the engine's side would: a share or object exists once the
// engine publishes to it, a frame begins only while the engine is there, a resource arrives only
// while it is requested. Pictures are 32-bit RGB10A2 texels, rows top first, uploaded into GL
// textures of the current context when a client takes them (main thread).
#pragma once

#include "platform/sdk/textureshare/TextureShareSdk.h"

#include <map>
#include <mutex>

namespace vxts
{
// A picture as the engine renders it.
struct TestFrame
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> texels;  // width x height, rows top first, in the frame's format
    // kFormatRgb10A2, or kFormatRgba8 (bytes red, green, blue, alpha from the lowest).
    int format = kFormatRgb10A2;
    // Unreal Engine 5: the custom data that travels with the resource ("Timecode" ...).
    std::vector<std::pair<std::string, std::string>> customData;
    // Unreal Engine 4: the side data of the share's frame.
    AdditionalData additional;
};

// An RGB10A2 texel whose channels carry the three bytes in their top eight bits, as the engine
// writes its frame markers (alpha full).
uint32_t MarkerTexel(uint8_t red, uint8_t green, uint8_t blue);
// A texel of 10-bit channel values (alpha full).
uint32_t Texel10(int red, int green, int blue);
// The test picture: four vertical bars, red, green, blue and white from the left, with the frame
// markers in its first two texels: the timecode (minutes in red, seconds in green, frames in
// blue) and the frame number (its three low bytes: red the highest).
TestFrame MakeTestFrame(int width, int height, uint32_t frameNumber, uint8_t minutes, uint8_t seconds, uint8_t frames);

class TextureShareTestSdk final : public TextureShareSdk
{
public:
    // Installs itself; the destructor restores the absent library. Needs no GL context until a
    // client takes a texture; the destructor deletes its textures when a context is current.
    TextureShareTestSdk();
    ~TextureShareTestSdk() override;
    TextureShareTestSdk(const TextureShareTestSdk&) = delete;
    TextureShareTestSdk& operator=(const TextureShareTestSdk&) = delete;

    // ---- the engine's side ----
    // Unreal Engine 4: the share's texture ("SceneColor", "BackBuffer") for the next frames.
    void PublishShareTexture(const std::string& share, const std::string& texture, TestFrame frame);
    // Unreal Engine 5: the object's resource (by the request's view or viewport name and
    // resource name) for the next frames.
    void PublishObjectResource(const std::string& object, const std::string& viewName,
                               const std::string& resourceName, TestFrame frame);
    // The engine stops (false): frames no longer begin, nothing arrives.
    void SetEngineRunning(bool running) { engineRunning_ = running; }
    // Publishes the test picture each FrameTick into every share a client created and every
    // resource a client requests (the program's runs with the switch).
    void SetAutoPublish(bool on) { autoPublish_ = on; }
    // The requests of an object the clients made, as the engine sees them.
    std::vector<ResourceRequest> RequestsOf(const std::string& object) const;
    // Shares (Unreal Engine 4) whose session runs.
    std::vector<std::string> OpenSessions() const;
    int FramesPublished() const { return framesPublished_; }
    // Leaves its textures to the GL context, which is going (the program's shut-down).
    void ForgetTextures();

    // ---- TextureShareSdk ----
    bool Available() const override { return true; }
    bool CreateTextureShare(const std::wstring& name, int process, const SyncPolicy& policy, int device,
                            float syncWaitSeconds) override;
    bool ReleaseTextureShare(const std::wstring& name) override;
    bool RegisterTexture(const std::wstring& name, const std::wstring& texture, int width, int height, int format,
                         int usage, int operation) override;
    bool BeginSession(const std::wstring& name) override;
    bool EndSession(const std::wstring& name) override;
    bool IsValid(const std::wstring& name) override;
    bool BeginFrame_RenderThread(const std::wstring& name) override;
    bool EndFrame_RenderThread(const std::wstring& name) override;
    bool LockTextureD3D11_RenderThread(const std::wstring& name, const std::wstring& texture,
                                       SharedTexture& out) override;
    bool UnlockTexture_RenderThread(const std::wstring& name, const std::wstring& texture) override;
    bool GetRemoteAdditionalData(const std::wstring& name, AdditionalData& out) override;
    bool IsObjectExist(const std::wstring& name) override;
    std::unique_ptr<TextureShareObject> GetOrCreateObject(const std::wstring& name) override;
    void FrameTick() override;

    // The last sync policy a share was created with.
    SyncPolicy lastPolicy;

private:
    friend class TestObject;
    struct Published
    {
        TestFrame frame;
        bool uploaded = false;
        unsigned glTexture = 0;
        int glWidth = 0, glHeight = 0;
        int glFormat = 0;
    };
    struct Share
    {
        std::vector<std::string> textures;  // registered names
        bool session = false;
        bool inFrame = false;
        std::map<std::string, Published> published;  // by texture name
        AdditionalData additional;
        bool hasAdditional = false;
    };
    struct Object
    {
        bool held = false;  // a client holds it
        std::vector<ResourceRequest> requests;
        std::map<std::pair<std::string, std::string>, Published> published;  // (view, resource)
    };
    // Uploads the picture into its texture when it changed; false for an empty picture.
    static bool Upload(Published& p, SharedTexture& out);
    void AutoPublish();

    mutable std::mutex mutex_;
    std::map<std::string, Share> shares_;
    std::map<std::string, Object> objects_;
    bool engineRunning_ = true;
    bool autoPublish_ = false;
    uint32_t autoFrame_ = 0;
    int framesPublished_ = 0;
};
}  // namespace vxts
