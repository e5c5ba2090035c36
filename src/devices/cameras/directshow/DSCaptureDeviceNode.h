// The video capture device: a webcam or capture card chosen in the source list, captured at
// a desired size; each new picture is drawn into a framebuffer of its size, whose colour
// texture nodes and widgets get. Instead of the camera it can show the identification card at
// a resolution of its own. Everything runs on the main thread; the capture layer delivers
// pictures on its own and is polled once per frame.
#pragma once

#include "core/util/GlFbo.h"
#include "devices/VDeviceNode.h"
#include "platform/sdk/directshow/VideoCapture.h"
#include "render/shaders/GlTexture.h"

#include <glm/vec2.hpp>
#include <memory>
#include <string>

class ContentOverride;

class DSCaptureDeviceNode : public VDeviceNode
{
public:
    DSCaptureDeviceNode(uint32_t id, const glm::vec2& position);
    ~DSCaptureDeviceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool IsRunning() override { return Running.Value(); }
    void DrawReceiveToggle() override;
    void DrawNodeControls() override { DrawReceiveToggle(); }
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override;
    void UpdateVramUsage() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    bool Started() const { return started; }
    const std::string& SelectedSource() const { return selectedSource; }
    int64_t RefreshRate() const { return refreshRate; }
    // The steady clock in nanoseconds; tests step their own.
    int64_t (*Clock)() = nullptr;

    VXProperty<glm::ivec2> Res;               // 222: desired capture size
    VXProperty<bool> EnableIDOverride;        // 223
    VXProperty<glm::ivec2> OverrideRes;       // 224

private:
    bool Open();
    // Draws the capture's new picture, if one came; true when one was drawn.
    bool DrawNewCapture();
    void DrawCaptureTexture();
    int64_t Now() const;

    int64_t secondStart = 0;
    int64_t framesThisSecond = 0;
    std::shared_ptr<ContentOverride> contentOverride;
    int64_t refreshRate = 0;
    std::unique_ptr<vxcapture::CaptureStream> capture;
    std::string selectedSource;
    GlFboRef framebuffer;
    GlTextureRef captureTexture;
    bool started = false;
};

// The capture devices of this computer by name, as the source list offers them.
std::vector<std::string> VideoCaptureSources();
