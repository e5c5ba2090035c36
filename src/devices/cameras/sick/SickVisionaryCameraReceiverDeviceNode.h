// The SICK Visionary-T Mini time-of-flight camera as a device: it picks a camera among the SICK
// sources, runs the stream session on its own thread, turns each depth frame into an 8-bit
// grey picture (near is bright; a depth range, inversion, radial-to-planar correction), masks
// it, shows a preview and offers the picture to the vision nodes and the people-tracking
// sensors. Failures show on the node ("No connection to the device") and in the log.
//
// Threads: the main thread runs everything here but the frame conversion, which the session
// thread runs. The frame and preview slots change only under the device mutex; the settings
// the conversion reads reach it as one copy under that mutex.
#pragma once

#include "core/util/CvMatSlot.h"
#include "devices/cameras/CVDevice.h"
#include "devices/cameras/sick/SickDepthImage.h"
#include "devices/cameras/sick/SickStreamSession.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

inline constexpr uint32_t kSickRangeMinPropertyId = 221;
inline constexpr uint32_t kSickRangeMaxPropertyId = 228;
inline constexpr uint32_t kSickInvertPropertyId = 222;
inline constexpr uint32_t kSickCircularPropertyId = 223;
inline constexpr uint32_t kSickHFovPropertyId = 224;
inline constexpr uint32_t kSickVFovPropertyId = 225;
inline constexpr uint32_t kSickCxPropertyId = 226;
inline constexpr uint32_t kSickCyPropertyId = 227;

// The camera's factory service password, the default of every device's own setting.
inline constexpr const char* kSickDefaultServicePassword = "MOLA_TRIX";

class SickSessionRun;

class SickVisionaryCameraReceiverDeviceNode : public CVDevice, public SickSessionHost
{
public:
    SickVisionaryCameraReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~SickVisionaryCameraReceiverDeviceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    void DrawReceiveToggle() override;
    void BeginRelease() override;
    bool IsReleased() override { return closed; }
    bool IsRunning() override { return SessionState() == SickSession_Running; }
    void Disable() override;
    std::string GetInfoText() override { return std::string(); }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    // SickSessionHost
    bool SessionKeepsRunning() const override { return running.load(); }
    void ConsumeDepthFrame(const sick::DepthFrame& frame) override;
    void ReleaseConversion() override { correction.release(); }
    uint16_t BlobPort() const override { return blobPort; }
    std::string BlobTransport() const override { return transportProtocol; }
    std::string ServicePassword() const override;

    // The newest picture (shared pixels) and its change counter, for the vision nodes and the
    // depth sensors. Any thread.
    CvMatSlot LatestFrame() const;
    // The service password of this device. Kept out of the project file, the log and the
    // cluster: it is a credential.
    void SetServicePassword(const std::string& password);
    // This computer's own record of the camera's password (the user's preferences, by the
    // address of the camera the device is chosen to run on): the inspector keeps an edit there;
    // reading the device from a project and opening a camera look it up. False when no camera
    // is chosen or none is kept.
    bool RememberServicePassword() const;
    bool RecallServicePassword();
    bool RecallServicePassword(const std::string& camera);
    // The address of the camera the run-on choice names (this machine's first); "" for none.
    std::string ChosenCamera() const;

    // The selected source's halves and what the inspector shows.
    const std::string& CameraId() const { return cameraId; }
    const std::string& ReceiverName() const { return receiverName; }
    bool SessionThreadExists() const { return static_cast<bool>(run); }
    bool IsClosing() const { return closing; }
    bool FirstOpenPending() const { return firstOpenPending; }

    VXProperty<int32_t> RangeMin;  // 221, mm
    VXProperty<int32_t> RangeMax;  // 228, mm
    VXProperty<bool> Invert;       // 222
    VXProperty<bool> Circular;     // 223: radial distance -> planar depth
    VXProperty<float> HFov;        // 224, degrees
    VXProperty<float> VFov;        // 225, degrees
    VXProperty<float> CX;          // 226, of the width
    VXProperty<float> CY;          // 227, of the height

    std::string transportProtocol = "TCP";
    uint16_t blobPort = 2114;

private:
    bool Open();
    void StartSession(const std::string& host);
    void StopSession();
    void JoinSession();
    void PublishDepthSettings();
    void RunningOffSilently();
    // The state of the session in flight, else the device's own record of the last one.
    int32_t SessionState() const;
    // The session's counts, as the device shows them.
    void MirrorSession();

    std::atomic<bool> running{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> parametersChanged{true};
    bool firstOpenPending = true;
    bool heldForRequest = false;  // stopped for a project request still under way
    // The session in flight: its thread, and the state and counts it writes.
    std::unique_ptr<SickSessionRun> run;
    std::string cameraId;
    std::string receiverName;

    mutable std::mutex deviceMutex;  // frame and preview slots, depth settings, password
    CvMatSlot frameSlot;
    CvMatSlot previewSlot;
    int previewCounter = -1;
    SickDepthSettings depthSettings;
    std::string servicePassword = kSickDefaultServicePassword;
    cv::Mat correction;  // session thread only
};
