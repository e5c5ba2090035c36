// The RealSense camera device: streams one camera through its RealSenseReader on a capture
// thread of its own, hands each frame pair to the main thread through a one-pair hand-over,
// and keeps the colour picture and the colourised depth picture in image slots for the node
// graph (the Read RealSense node reads them) and the depth picture as its texture.
#pragma once

#include "core/util/CvMatSlot.h"
#include "devices/VDeviceNode.h"
#include "devices/cameras/realsense/RealSenseReader.h"
#include "render/shaders/GlTexture.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct RealSenseStreamConfig
{
    int32_t width = 848;
    int32_t height = 480;
    int32_t fps = 30;
};

class RealSenseReceiverDeviceNode : public VDeviceNode
{
public:
    RealSenseReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~RealSenseReceiverDeviceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool IsRunning() override;
    void DrawReceiveToggle() override;
    void DrawNodeControls() override { DrawReceiveToggle(); }
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override;
    std::string GetInfoText() override { return sourceName; }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    // The stream sizes and rates of the current indices.
    void ApplyStreamSettings();
    // A new colour or stereo resolution from the inspector: the frame-rate index follows the
    // rate it names into the new list; one undo step with the resolution.
    void ChooseColorResolution(uint32_t index);
    void ChooseStereoResolution(uint32_t index);
    // "Reset to default" of the colorizer block, one undo step.
    void ResetColorizer();
    // The distances after an edit: minimum 0..maximum, maximum minimum..16.
    void OrderDistances();
    // Ends a distance drag whose field went while the button was held (the equaliser switched
    // on meanwhile): committed and ordered as the one undo step its release would have made.
    void EndDistanceDragCutShort();

    const RealSenseStreamConfig& ColorConfig() const { return colorConfig; }
    const RealSenseStreamConfig& StereoConfig() const { return stereoConfig; }
    const RealSenseReader& Reader() const { return *reader; }
    bool Opened() const { return opened; }
    const std::string& SourceName() const { return sourceName; }
    // The slots nodes read (main thread).
    const CvMatSlot& DepthImage() const { return depthImage; }
    const CvMatSlot& ColorImage() const { return colorImage; }

    VXProperty<uint32_t> RgbResolution;      // 221
    VXProperty<uint32_t> StereoResolution;   // 222
    VXProperty<uint32_t> RgbFps;             // 223
    VXProperty<uint32_t> StereoFps;          // 224
    VXProperty<uint32_t> StereoColorScheme;  // 225
    VXProperty<bool> StereoHistogramEqual;   // 226
    VXProperty<float> StereoMaxDistance;     // 227
    VXProperty<float> StereoMinDistance;     // 228

private:
    // One capture: its thread, the reader the thread waits on and the pair it hands over.
    class CaptureRun;

    bool Open();
    void StartCapture();
    void StopCapture();
    void Stop();
    void TakeFrames();
    void DrawTexturePreview();

    std::shared_ptr<RealSenseReader> reader;
    RealSenseStreamConfig colorConfig;
    RealSenseStreamConfig stereoConfig;
    bool opened = false;
    VXProperty<float>* distanceDrag = nullptr;  // the distance whose field is being dragged
    std::string sourceName;
    // While a camera streams. A switch-off lets go of it at once: a capture whose thread still
    // waits for frames goes to the device controller, which keeps it until the wait has ended.
    std::unique_ptr<CaptureRun> capture;
    CvMatSlot depthImage;
    CvMatSlot colorImage;
    GlTextureRef depthTexture;

    std::vector<std::string> colorSchemes;
    std::vector<std::string> colorResolutions;
    std::vector<std::string> stereoResolutions;
};

// The frame-rate list of a colour resolution: 0 "6 15 30 60", 1 low "6 30 60", 2 high "6 15 30".
int RealSenseColorRateVariant(uint32_t resolutionIndex);
// Of a stereo resolution: 0 "6 15 30 60 90", 2 "6 15 30" (1280x720).
int RealSenseStereoRateVariant(uint32_t resolutionIndex);
// The frame-rate index in the list of toVariant that keeps the rate the index names in the list
// of fromVariant (the inspector's remapping table).
uint32_t RemapRealSenseColorRate(uint32_t index, int fromVariant, int toVariant);

// The RealSense sources of this computer: each connected camera as its name and its serial in
// parentheses.
std::vector<std::string> RealSenseCameraSources();
