// The OptiTrack Prime cameras: the process-wide discovery that keeps the known cameras and the
// Prime entries of the device-source list, and the reader that streams one camera on a capture
// thread of its own, applies the camera settings there, keeps the detected markers and drives
// the camera's status ring (highlight and the identify blink).
#pragma once

#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulReader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct DeviceSource;

namespace vxprime
{
class Camera;
}

// A detected marker in undistorted image pixels; label 0 for an object without an active label.
struct PrimeMarker
{
    float x = 0.0f;
    float y = 0.0f;
    int label = 0;
};

// The camera settings the device hands to the capture thread. Each value has its own pending
// bit; the thread takes the raised ones with their values and applies them in a fixed order.
struct PrimeCameraSettings
{
    enum Pending : unsigned
    {
        Pending_VideoType = 1u << 0,
        Pending_Led = 1u << 1,
        Pending_TextOverlay = 1u << 2,
        Pending_ObjectColour = 1u << 3,
        Pending_MjpegQuality = 1u << 4,
        Pending_IrFilter = 1u << 5,
        Pending_Threshold = 1u << 6,
        Pending_Exposure = 1u << 7,
        Pending_Gain = 1u << 8,
    };
    int VideoType = 1;
    bool Led = true;
    bool TextOverlay = false;
    bool IrFilter = true;
    int Red = 255, Green = 255, Blue = 0;
    int MjpegQuality = 25;
    int Threshold = 0;
    int Exposure = 250;
    int Gain = 0;
    // Read by the capture thread every frame, without a pending bit.
    bool MarkerOverlay = true;
    float AreaMin = 4.0f, AreaMax = 1000000.0f;
    float AspectMin = 0.9f;
    float RoundMin = 0.6f, RoundMax = 1.0f;
};

// The packed object colour the camera takes: (blue << 16) | (green << 8) | red, low bytes.
int PackPrimeObjectColour(int red, int green, int blue);
// Whether an object passes the object filter (bounds included); objects with flag 4 never do.
bool PrimeObjectPasses(const PrimeCameraSettings& filter, float area, float aspect, float roundness, unsigned flags);
// The identify blink at `remainingMs` of `durationMs`: phase 1..4 (1 and 3 lit), 0 once over.
int PrimeIdentifyPhase(float remainingMs, float durationMs);

class PrimeReader : public OkulReader
{
public:
    PrimeReader();
    ~PrimeReader() override;

    int FindFeature(const std::string& name) override { (void)name; return 0; }
    void SelectCamera(PrimeCameraRecord* camera) override;
    glm::ivec2 GetResolution() override;
    void ReselectCamera() override;
    bool StartStream() override;
    bool StopStream() override;
    // With KeepsSelection (an Okul camera's reader) the chosen camera's serial as "Selected";
    // otherwise (the Prime camera device, which chooses by its source) an empty object.
    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& value) override;
    bool KeepsSelection = false;

    // The settings as the device last set them; the raised bits are applied by the capture
    // thread (by StartStream's set-up for all of them). ChangeSettings takes every setting but
    // the video type, which only SetVideoType changes.
    PrimeCameraSettings Settings();
    void ChangeSettings(const PrimeCameraSettings& settings, unsigned pending);
    // The video type: stored and pending; with a camera selected the image size follows the
    // camera's window (halved for MJPEG at 4096 pixels wide and more).
    void SetVideoType(int type);
    // The LED mode (0 off, 1 identify, 3 highlight) and the identify blink, for the capture
    // thread to show on the status ring.
    void SetLedMode(int mode);
    void StartIdentify(int durationMs);
    int LedMode() const { return ledMode.load(); }
    int IdentifyPhase() const { return identifyPhase.load(); }
    bool Identifying() const { return identifyDuration.load() != -1; }

    // The markers of the last frame, copied under the frame mutex.
    std::vector<PrimeMarker> CopyMarkers();
    size_t MarkerCount();
    void ClearMarkers();
    bool CaptureThreadRunning() const { return capture.joinable(); }

private:
    void CaptureLoop(std::shared_ptr<vxprime::Camera> camera);
    void StopCapture();
    // The image size for the video type: the camera's window, halved for wide MJPEG.
    void ApplyImageSize(vxprime::Camera& camera, int type);
    void ApplyLedMode(vxprime::Camera& camera);
    static void SetStatusColour(vxprime::Camera& camera, float r, float g, float b);

    PrimeCameraRecord* selected = nullptr;
    std::thread capture;
    std::shared_ptr<vxprime::Camera> streamed;  // the camera the capture thread runs
    std::mutex settingsMutex;
    PrimeCameraSettings settings;
    unsigned pendingBits = 0;
    std::atomic<bool> ledRefresh{false};
    std::atomic<int> ledMode{0};
    std::atomic<int> identifyDuration{-1};
    std::atomic<int64_t> identifyEnd{0};
    std::atomic<int> identifyPhase{1};
    std::atomic<int> width{1280}, height{1024};
    std::vector<PrimeMarker> markers;  // guarded by FrameMutex
};

// The process-wide Prime camera discovery. A discovery runs on a thread of its own and only
// collects the serial texts; the main thread's per-frame Collect takes them once the thread has
// ended and reconciles the camera list, the readers and the source list there, so that no
// reader or device is touched from the discovery thread.
class PrimeCameraSystem
{
public:
    static PrimeCameraSystem& Get();

    // Starts a discovery filling `sources` (the Prime family's list) when it is reconciled;
    // false while one is still held.
    bool StartDiscovery(std::vector<DeviceSource>* sources);
    // Whether a discovery thread is held (running, or ended and not yet collected).
    bool DiscoveryHeld() const { return discovery.joinable(); }
    // Whether the held discovery has collected its list (its thread is ending).
    bool DiscoveryEnded() const { return ended.load(); }
    // Main thread, every frame: joins an ended discovery and reconciles its result.
    void Collect();
    // Waits for a running discovery and reconciles it (tests and the shut-down).
    void Finish();
    // The reconciliation of a serial list: "Error" alone means the cameras did not come up.
    void OnCameraList(const std::vector<std::string>& texts);
    // Shut-down: the discovery joined, every reader let go of its camera, every entry freed.
    void Shutdown();

    PrimeCameraRecord* FindBySerial(const std::string& serial) const;
    const std::vector<std::unique_ptr<PrimeCameraRecord>>& Cameras() const { return cameras; }
    // -1 idle, 0 the last discovery was reconciled, 2 the cameras were not initialised.
    int Status() const { return status; }

private:
    void Discover();

    std::thread discovery;
    std::atomic<bool> ended{false};
    std::mutex resultMutex;
    std::vector<std::string> result;
    std::vector<DeviceSource>* target = nullptr;
    std::vector<std::unique_ptr<PrimeCameraRecord>> cameras;
    int status = -1;
};
