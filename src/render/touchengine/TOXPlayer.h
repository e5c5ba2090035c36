// One TouchDesigner component running in the component runtime: the player loads and
// configures an instance, follows the events the runtime sends from its own threads, lists the
// component's input and output links for the player node's pins, sets and reads link values
// and keeps the renderer that exchanges textures with the instance.
//
// The runtime's callbacks only set flags, keep the configure result and note changed texture
// outputs, under the player's lock; everything else runs on the main thread, which takes the
// lock only to copy and clear what the callbacks left.
#pragma once

#include "platform/sdk/touchengine/TouchEngine.h"
#include "render/touchengine/ToxRenderer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One link as the player node makes a pin of it: the identifier, the pin data type (1 Float,
// 2 Integer, 3 Boolean, 4 String, 6 Color, 7 Texture, 11 Vec2, 13 Vec3, 21 Resolution,
// 22 Group name, 81 Transform) and whether its values come as a float buffer.
struct ToxLinkEntry
{
    std::string identifier;
    int32_t dataType = 0;
    int32_t bufferFlag = 0;
};

class TOXPlayer
{
public:
    TOXPlayer() = default;
    ~TOXPlayer();
    TOXPlayer(const TOXPlayer&) = delete;
    TOXPlayer& operator=(const TOXPlayer&) = delete;

    bool EnsureRenderer();
    // Starts an instance on the component file; true when every step of the start returned
    // success (the runtime's events then tell how the configure and load went).
    bool Load(const std::filesystem::path& path);
    bool ReleaseInstance();
    // Takes in what the runtime reported since the last call; true when the player node may
    // set inputs, read outputs and start a frame.
    bool Update();
    // The links of a scope (0 inputs, 1 outputs), group headers first in each group, in the
    // runtime's order; false when the runtime cannot list them.
    bool GetLinks(int scope, std::vector<ToxLinkEntry>& entries);
    bool SetDoubleValues(const std::string& identifier, const float* values, int count);
    bool GetFloatBufferValue(const std::string& identifier, std::vector<float>& out, vxte::TELinkValue which,
                             int expectedCount);
    bool GetObjectValue(const std::string& identifier, std::string& out, vxte::TELinkValue which);
    // Starts the next frame at the time since the first started frame; a failure clears the
    // frame-pending mark so that the next frame tries again.
    vxte::TEResult StartFrame();

    vxte::TEInstance* Instance() const { return instance; }
    OpenGLRenderer* Renderer() const { return renderer.get(); }
    bool IsLoaded();
    bool ConfigureFailed();
    // The text of a configure failure; empty while none.
    std::string ConfigureError();

    // The runtime's callbacks (public so that the runtime's C callbacks can reach them).
    void OnEvent(vxte::TEEvent event, vxte::TEResult result);
    void OnLinkEvent(vxte::TEInstance* source, vxte::TELinkEvent event, const char* identifier);

    std::vector<ToxLinkEntry> inputs;
    std::vector<ToxLinkEntry> outputs;
    // Seconds of frames started, 1/480 each: the player node's figure of the component's time.
    double frameTime = 0.0;

private:
    void RebuildImages();

    vxte::TEInstance* instance = nullptr;
    std::unique_ptr<OpenGLRenderer> renderer;
    int64_t firstFrameCounter = -1;
    int64_t counterFrequency = 0;

    std::mutex lock;
    bool configureFailed = false;
    bool configureEvent = false;
    bool loaded = false;
    bool framePending = false;
    bool linksChanged = false;
    vxte::TEResult configureResult = vxte::TEResultSuccess;
    vxte::TEResult startResult = vxte::TEResultSuccess;
    std::string configureError;
    std::map<std::string, size_t> outputTextureIndex;
    std::vector<std::string> changedTextureOutputs;
};
