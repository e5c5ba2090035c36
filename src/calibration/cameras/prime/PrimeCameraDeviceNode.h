// The OptiTrack Prime camera of the Devices window (device 10037): picks its camera among the
// Prime sources of the device-source list, streams it through its own reader, shows a grey
// preview with the mask editor, hands the camera settings to the reader's capture thread,
// blinks the camera's ring to identify it and answers marker queries (by id, in a rectangle,
// all of them) for the read nodes and the calibration. Main thread only.
#pragma once

#include "calibration/cameras/OkulDeviceItem.h"
#include "calibration/cameras/prime/PrimeReader.h"
#include "devices/ScrollingLog.h"
#include "render/shaders/GlTexture.h"

#include <glm/vec3.hpp>

#include <memory>
#include <tuple>
#include <vector>

class PrimeCameraReceiverDeviceNode : public OkulDeviceItem
{
public:
    enum PrimePropertyId : uint32_t
    {
        Prop_Led = 220,
        Prop_VideoType = 221,
        Prop_MjpegQuality = 222,
        Prop_Threshold = 223,
        Prop_IrFilter = 224,
        Prop_Exposure = 225,
        Prop_ObjectColor = 226,
        Prop_Gain = 227,
        Prop_TextOverlay = 228,
        Prop_MarkerOverlay = 229,
        Prop_Preview = 230,
        Prop_AreaMin = 231,
        Prop_AreaMax = 232,
        Prop_Aspect = 233,
        Prop_RoundMin = 234,
        Prop_RoundMax = 235,
    };

    PrimeCameraReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~PrimeCameraReceiverDeviceNode() override;

    // ---- device slots ----
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    void BeginRelease() override;
    bool IsReleased() override { return closed; }
    bool IsRunning() override;
    void DrawReceiveToggle() override;
    void DrawNodeControls() override { DrawReceiveToggle(); }
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override;
    std::string GetInfoText() override { return NameText(); }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }

    // ---- what the calibration asks ----
    void RefreshPreview() override;
    void ResetFrameCounter() override;
    bool IsStreaming() override;
    std::shared_ptr<OkulReader> GetReader() override { return reader; }
    glm::ivec2 GetResolution() override { return reader->GetResolution(); }
    int GetFrameCounter() override { return lastFrameId; }
    int GetPreviewCount() override { return previewVersion; }
    bool RequestFrame() override { return true; }
    // The camera's mode for the calibration's capture: 3 (interleaved grey) while it captures,
    // else the mode the device's "Mode" names again; "VideoType" itself is left as it is.
    int SetCaptureMode(bool objects) override;
    // Highlight on: the ring in the highlight colour; off: dark.
    void SetHighlight(bool on);

    // ---- markers (main thread) ----
    // Every labelled marker as (label, x, y), x and y truncated; false when the reader has none.
    bool CollectMarkers(std::vector<std::tuple<int, int, int>>& out);
    // The last marker with the label that passes the mask; false when none does.
    bool FindMarker(int label, glm::vec2& out);
    // The last unlabelled marker inside the rectangle of the two corners (0..1 over the image,
    // either order) that passes the mask; false when none does.
    bool FindMarkerInRect(const glm::vec2& a, const glm::vec2& b, glm::vec2& out);
    // Whether a point passes the mask: no mask, or inside it on a pixel that is not 0.
    bool PassesMask(float x, float y) const;

    // The identify blink of the camera's ring (one second).
    void Identify();
    // Writes the current frame as a grey PNG under the device's name; the path, or empty.
    std::string ExportImage();

    std::shared_ptr<PrimeReader> reader;
    const std::string& SelectedSource() const { return selectedSource; }
    bool Opened() const { return opened; }
    int MarkerCount() const { return markerCount; }
    bool PreviewWanted() const { return previewRefresh; }
    bool RemovalRequested() const { return closing || closed; }

    // ---- properties, in property-list order ----
    VXProperty<bool> Led;                        // 220
    VXProperty<int32_t> VideoType;               // 221: the position in the mode list
    VXProperty<int32_t> MjpegQuality;            // 222
    VXProperty<int32_t> Threshold;               // 223
    VXProperty<bool> IrFilter;                   // 224
    VXProperty<int32_t> Exposure;                // 225
    VXProperty<glm::vec3> ObjectColor;           // 226
    VXProperty<PrimeVideoGainType_> Gain;        // 227
    VXProperty<bool> TextOverlay;                // 228
    VXProperty<bool> MarkerOverlay;              // 229
    VXProperty<float> AreaMin;                   // 231
    VXProperty<float> AreaMax;                   // 232
    VXProperty<float> Aspect;                    // 233
    VXProperty<float> RoundMin;                  // 234
    VXProperty<float> RoundMax;                  // 235
    VXProperty<bool> Preview;                    // 230

private:
    bool Open();
    void Close();
    // The property values as the reader's settings.
    PrimeCameraSettings SettingsFromProperties() const;

    ScrollingLog dataLog;
    std::string selectedSource;
    bool opened = false;
    // An Okul capture holds the camera in its mode (SetCaptureMode(true) until false).
    bool capturing = false;
    static constexpr int kCaptureVideoMode = 3;  // interleaved grey
    int lastFrameId = 0;
    std::shared_ptr<GlTexture> previewTexture;
    int previewVersion = 0;
    bool closing = false;
    bool closed = false;
    bool firstOpenPending = true;
    int markerCount = 0;
    bool previewRefresh = false;
};

// Makes the Prime camera a device of the Devices window (its maker in the device class table).
void RegisterPrimeCameraDevice();
