// Frame sources of the lens calibrator: one place holding a camera's newest frame as an 8-bit
// BGRA image, guarded by a mutex and marked by a new-frame flag, so that the calibrator reads
// every kind of camera the same way. The consumer locks the mutex, uses the frame while the
// flag is set and clears the flag.
#pragma once

#include "platform/sdk/vimba/VimbaSystem.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CameraDeviceOwner
{
public:
    CameraDeviceOwner() = default;
    CameraDeviceOwner(std::string cameraId, std::string cameraName) : id(std::move(cameraId)), name(std::move(cameraName)) {}
    virtual ~CameraDeviceOwner() = default;
    CameraDeviceOwner(const CameraDeviceOwner&) = delete;
    CameraDeviceOwner& operator=(const CameraDeviceOwner&) = delete;

    virtual bool Start() { return false; }
    virtual bool Stop() { return false; }

    std::string id;
    std::string name;
    cv::Mat frame;  // newest frame, 8-bit BGRA
    std::vector<uint8_t> frameBuffer;
    bool newFrame = false;
    std::mutex mutex;
};

// Hands each complete monochrome Vimba frame to its callback as a BGRA image, and every frame,
// complete or not, back to the camera so that acquisition goes on.
class BGRAFrameObserver : public vxvimba::IFrameObserver
{
public:
    // The frames go back to the library that hands them over (it calls the observer, so it
    // outlives every call).
    BGRAFrameObserver(vxvimba::VimbaSystem& library, std::string cameraId, std::function<void(cv::Mat&)> callback)
        : mLibrary(library), mCameraId(std::move(cameraId)), mCallback(std::move(callback))
    {
    }
    void FrameReceived(const vxvimba::FramePtr& frame) override;

private:
    vxvimba::VimbaSystem& mLibrary;
    std::string mCameraId;
    std::function<void(cv::Mat&)> mCallback;
};

// An Allied Vision camera driven directly, by its id: the calibrator opens the camera, then
// Start runs continuous acquisition with one buffer; frames arrive on the library's thread.
class VimbaDeviceOwner : public CameraDeviceOwner
{
public:
    using CameraDeviceOwner::CameraDeviceOwner;
    ~VimbaDeviceOwner() override;
    bool Start() override;
    bool Stop() override;
    // Stores one frame: the buffer is reused while the size stays, the flag is raised.
    void OnFrame(cv::Mat& image);

    std::shared_ptr<BGRAFrameObserver> observer;
    bool acquiring = false;
    // The library acquisition runs on, kept until it is stopped (another may be installed
    // meanwhile).
    std::shared_ptr<vxvimba::VimbaSystem> library;
};
