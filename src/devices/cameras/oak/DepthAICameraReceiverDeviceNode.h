// The OAK depth camera of the Devices window (device 10036, source family 11): one OAKReader
// that streams the camera chosen by its MXID, or in debug mode a simulator of moving discs.
// The device copies its settings into the reader when it starts, reopens it after a failure
// (twice for a camera that cannot be opened), takes each new frame on the main thread, keeps
// it flipped (and maybe inverted) in its frame slot for the read nodes, shows it as the preview
// and hands its mask polygon to the reader, which masks the frames itself.
//
// The reader's reports arrive on its thread and are queued there; the device acts on them in
// RefreshStatus on the main thread, so property edits (Running off) stay on the main thread.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/cameras/CVDevice.h"
#include "devices/cameras/oak/OAKReader.h"

#include <glm/vec2.hpp>

#include <atomic>
#include <memory>
#include <string>

// The MXID between the first "(" and the ")" after it; false when there is none or it is empty.
bool OakMxIdFromSource(const std::string& source, std::string& mxId);

class DepthAICameraReceiverDeviceNode : public CVDevice
{
public:
    static constexpr int kRetryLimit = 2;

    DepthAICameraReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~DepthAICameraReceiverDeviceNode() override;

    // ---- device slots ----
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    void BeginRelease() override;
    // True once the reader's worker has ended and been joined.
    bool IsReleased() override;
    bool IsRunning() override { return reader->running.load(); }
    void DrawNodeControls() override;
    void FrameTick() override;
    void Disable() override;
    std::string GetInfoText() override { return selectedSource; }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }

    // Copies the mask polygon and switches into the reader.
    void PushMaskToReader();
    void OnMaskSettingsChanged() override { PushMaskToReader(); }
    // Starts the reader (or the simulator in debug mode); false when it could not.
    bool Open();

    OAKReader& Reader() { return *reader; }
    const CvMatSlot& FrameSlot() const { return frameSlot; }
    const std::string& SelectedSource() const { return selectedSource; }
    bool Started() const { return started.load(); }
    int Retries() const { return retries.load(); }
    std::string DataLogText() const { return dataLog.Text(); }

    // ---- properties, after CVDevice's ----
    VXProperty<bool> Invert;                 // 253
    VXProperty<bool> UseRgbStream;           // 237
    VXProperty<int32_t> PreviewResolution;   // 220
    VXProperty<int32_t> SensorResolution;    // 221
    VXProperty<int32_t> ChannelOrder;        // 222
    VXProperty<bool> Interleaved;            // 223
    VXProperty<int32_t> EyeResolution;       // 224
    VXProperty<int32_t> DepthPreset;         // 225
    VXProperty<int32_t> Median;              // 226
    VXProperty<glm::ivec2> DepthRange;       // 227, mm
    VXProperty<bool> LeftRightCheck;         // 228
    VXProperty<bool> ExtendedDisparity;      // 229
    VXProperty<bool> Subpixel;               // 230
    VXProperty<int32_t> ColorMap;            // 231, OpenCV id or -1
    VXProperty<float> LaserDotMa;            // 232, not saved
    VXProperty<float> FloodLightMa;          // 233, not saved

    bool debug = false;         // the simulator instead of a camera
    bool showAdvanced = false;

private:
    void HandleReports();
    // A pending removal ends once the worker has: true when it has.
    bool FinishRemoval();
    // Hands a reader whose worker still runs to the device controller and takes a new one.
    void LetGoOfBusyReader();
    void Stop();

    std::atomic<bool> started{false};
    ScrollingLog dataLog;
    std::shared_ptr<OAKReader> reader;
    CvMatSlot frameSlot;
    bool removalPending = false;
    bool readyForRemoval = false;
    bool released = false;  // stopped by a removal that may yet not come
    std::atomic<int> retries{-1};
    std::string selectedSource;
    bool lastRunning = false;  // the Running value RefreshStatus last acted on
};
