// The camera readers of the two calibration-camera families, over the families' camera
// libraries (src/platform/sdk/vimba, src/platform/sdk/daheng), and the families' back ends for
// the camera search. On a machine without a library the reader still exists: it finds no
// camera and never streams, but keeps and writes back the settings it was read with.
//
// Both readers take their images on a capture thread of their own, one per request, so that
// the library's image wait never holds the main thread.
#pragma once

#include "calibration/cameras/OkulReader.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vxvimba
{
class VimbaSystem;
}

// StartStream opens the camera and starts the capture thread, which sets the camera up (packet
// size, 8-bit grey, the features read and the pending preset written) and then takes one image
// per RequestFrame, stores it undistorted under the frame mutex and raises the frame counter.
// StopStream ends and joins the thread before it closes the camera. The features are shared
// with the thread under a lock of their own; the thread never calls back into the device.
class VimbaReader : public OkulReader
{
public:
    VimbaReader();
    ~VimbaReader() override;

    std::string GetErrorText() override;
    void BindFeatures() override;
    void ReadFeatures() override;
    bool WriteFeatures() override;
    bool ApplyPreset() override;
    void SelectCamera(VimbaCameraRecord* camera) override;
    glm::ivec2 GetResolution() override;
    void DrawSettings() override;
    bool StartStream() override;
    bool StopStream() override;
    // Asks the capture thread for one image. A request made while an image is being taken is
    // kept for the next one, so that it is answered by an image taken after it.
    void RequestFrame() override;
    // No lens members: the family's settings never held them (they are still read).
    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& value) override;

    // Whether the capture thread runs (from StartStream until StopStream has joined it).
    bool CaptureThreadRunning() const { return capture.joinable(); }

    std::atomic<int> LastError{0};
    // Counted by the capture thread: images stored, and requests that gave no image.
    std::atomic<int> ImagesTaken{0};
    std::atomic<int> ImagesFailed{0};
    // Set by the capture thread once the camera is set up, cleared by StopStream.
    std::atomic<bool> CameraReady{false};

private:
    void CaptureLoop();
    vxvimba::VimbaSystem& Library();

    std::atomic<bool> requested{false};
    std::thread capture;
    std::mutex wakeMutex;
    std::condition_variable wake;
    // Guards the features, presets and pending flag between the capture thread's set-up and
    // the main thread's settings, JSON and presets. Recursive: reading the settings applies
    // the preset.
    std::recursive_mutex featureMutex;
    // The camera opened by StartStream and the library it was opened with, kept until the
    // thread has ended and the camera is closed.
    std::string openId;
    std::shared_ptr<vxvimba::VimbaSystem> library;
};

// StartStream opens the camera and sets it up (features read, the pending preset written) on
// the main thread, then starts the capture thread, which takes one image per RequestFrame and
// stores it under the frame mutex; the counter runs 0 to 128 and starts again. The reader log
// tells each capture's steps. StopStream joins the thread before it closes the camera. Camera
// calls of the two threads (the image, the features) take turns under one lock; the features
// and presets themselves are used on the main thread only.
class DahengReader : public OkulReader
{
public:
    DahengReader();
    ~DahengReader() override;

    std::string GetErrorText() override;
    void BindFeatures() override;
    void ReadFeatures() override;
    bool WriteFeatures() override;
    bool ApplyPreset() override;
    void SelectCamera(DahengCameraRecord* camera) override;
    glm::ivec2 GetResolution() override;
    void DrawSettings() override;
    bool StartStream() override;
    bool StopStream() override;
    // Asks the capture thread for one image; a request made while one is taken waits for the
    // next image.
    void RequestFrame() override;
    void WriteJson(JsonWriter& writer) override;
    void ReadJson(const JsonValue& value) override;

    bool CaptureThreadRunning() const { return capture.joinable(); }
    std::atomic<int> ImagesTaken{0};
    std::atomic<int> ImagesFailed{0};

private:
    void CaptureLoop();
    // The camera opened exclusively and set up as the calibration takes its pictures: 8-bit
    // grey, a 3 s heartbeat, stream 0 grabbing single frames. A failed step closes it again.
    bool OpenCamera(const std::string& serial, std::string& error);
    // Grabbing stopped, the stream and the device closed; the first failure is the result.
    bool CloseCamera(const std::string& serial, std::string& error);

    std::mutex errorMutex;
    std::string lastError;
    void SetError(const std::string& error);
    std::string openSerial;
    std::atomic<bool> requested{false};
    // Set by the capture thread while it takes an image (the panel says so).
    std::atomic<bool> capturing{false};
    std::thread capture;
    std::mutex wakeMutex;
    std::condition_variable wake;
    // The camera's calls of the two threads take turns under it; the main thread also holds it
    // over the features and presets it writes to the camera. Recursive: applying a preset
    // writes the features.
    std::recursive_mutex cameraMutex;
};

// A new reader of the family (Vimba or Daheng); null for other kinds.
std::shared_ptr<OkulReader> MakeOkulReaderOfKind(OkulCameraKind kind);
// The camera search of both families through their libraries (OkulCameraDiscovery's back ends).
void InstallOkulCameraLibraryBackEnds();
