// The ZED stereo camera device: opens the camera chosen in the source list (its serial is part
// of the source text) through the ZED wrapper library, runs a grab thread that fetches a depth
// and a colour picture per frame and hands each pair to the main thread through a one-slot
// handshake, shows the depth picture as its texture and keeps both pictures in image slots for
// the node graph.
#pragma once

#include "core/util/CvMatSlot.h"
#include "devices/ScrollingLog.h"
#include "devices/VDeviceNode.h"
#include "platform/sdk/zed/ZedExports.h"
#include "render/shaders/GlTexture.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The library objects of one device and what its grab thread last fetched.
struct ZedCameraRecord
{
    ZedCameraRecord();
    ~ZedCameraRecord();
    vxzed::ZedCamera camera = nullptr;
    vxzed::ZedParameters parameters = nullptr;
    std::unique_ptr<cv::Mat> depthImage;
    std::unique_ptr<cv::Mat> auxiliary;
    std::unique_ptr<cv::Mat> colourImage;
    std::atomic<int> lastError{0};  // written by the grab thread, read by the main thread
};

// One camera's grab: the record it opens, the slots its thread fills and the handshake with the
// main thread. The thread works on this alone, never on the device, so that a grab let go of
// while its thread still waits in the library (a camera that takes seconds to open) ends by
// itself.
struct ZedGrab
{
    ZedGrab();
    ~ZedGrab();
    std::unique_ptr<ZedCameraRecord> record;
    CvMatSlot depth;
    CvMatSlot colour;
    std::atomic<bool> running{false};     // the thread should go on
    std::atomic<bool> frameReady{false};  // the slots hold a frame the main thread has not taken
    std::atomic<bool> invert{false};      // Invert as the thread reads it
    std::atomic<bool> ended{false};       // the thread has closed the camera and returned
    std::thread thread;
};

class ZEDReceiverDeviceNode : public VDeviceNode
{
public:
    ZEDReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~ZEDReceiverDeviceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool IsRunning() override;
    void DrawReceiveToggle() override;
    void DrawNodeControls() override { DrawReceiveToggle(); }
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override;
    std::string GetInfoText() override { return selectedSource; }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }

    bool Started() const { return started; }
    bool LibraryLoaded() const { return libraryLoaded; }
    const std::string& SelectedSource() const { return selectedSource; }
    const CvMatSlot& DepthImage() const { return depthSlot; }
    const CvMatSlot& ColourImage() const { return colourSlot; }
    std::string DataLogText() const { return dataLog.Text(); }
    // The opened camera's source text ("model (serial)"); empty while none is open.
    std::string OpenedCameraSource() const;

    VXProperty<uint32_t> CameraSerial;  // 221
    VXProperty<float> DistanceMin;      // 222, metres
    VXProperty<float> DistanceMax;      // 223, metres
    VXProperty<int32_t> Resolution;     // 224, the library's value
    VXProperty<int32_t> FPS;            // 225, 0: the library's default
    VXProperty<bool> Invert;            // 226

private:
    bool Open();
    void StartGrab();
    void TakeFrame();
    void Stop();
    void ReportStart(const char* plainFailure);
    void ApplySettings();
    ZedCameraRecord& Record() const { return *grab->record; }

    std::shared_ptr<ZedGrab> grab;
    bool libraryLoaded = false;
    std::string selectedSource;
    ScrollingLog dataLog;
    bool started = false;
    bool initialised = false;
    bool reportPending = false;
    CvMatSlot depthSlot;
    CvMatSlot colourSlot;
    GlTextureRef texture;
    std::string serialText;
};

// The ZED sources of this computer: each camera of the library's list as its name and its
// serial in parentheses, then each opened ZED device's camera the same way.
std::vector<std::string> ZedCameraSources(const std::vector<VDeviceNode*>& zedDevices);
// The serial of a source text: the number inside its last parentheses, else the whole text
// read as a number (0 when it does not start with digits).
unsigned ZedSerialOfSource(const std::string& source);
