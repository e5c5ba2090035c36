// The Allied Vision Vimba camera API as the lens calibrator's frame sources use it: the system
// (start-up, shut-down, the camera list, opening a camera by id), a camera's continuous
// acquisition with a frame observer, and the frames it hands back for re-queueing.
//
// The program carries no Vimba transport of its own: until a back end is installed the system
// does not start ("not available") and no camera is found. A back end (a driver binding, or a
// test's camera) supplies the cameras and pushes filled frames through VimbaCamera::Deliver.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vxvimba
{
enum VimbaResult : int
{
    Vimba_Success = 0,
    Vimba_NotAvailable = -1,  // no back end: the API is not installed on this machine
    Vimba_NotStarted = -2,
    Vimba_NotFound = -3,
    Vimba_Busy = -4,
    Vimba_Failed = -5,
};

enum VimbaFrameStatus : int
{
    VimbaFrame_Complete = 0,
    VimbaFrame_Incomplete = -1,
    VimbaFrame_TooSmall = -2,
    VimbaFrame_Invalid = -3,
};

enum VimbaAccessMode : int
{
    VimbaAccess_Read = 2,
    VimbaAccess_Full = 4,
};

// One frame buffer: the receive status, the image size and the 8-bit monochrome pixels.
struct VimbaFrame
{
    int receiveStatus = VimbaFrame_Complete;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> buffer;
};
using VimbaFramePtr = std::shared_ptr<VimbaFrame>;

class IVimbaFrameObserver
{
public:
    virtual ~IVimbaFrameObserver() = default;
    // On the API's frame thread, for every filled buffer; the observer hands the buffer back
    // with VimbaCamera::QueueFrame so that acquisition continues.
    virtual void FrameReceived(const VimbaFramePtr& frame) = 0;
};

struct VimbaCameraInfo
{
    std::string id;
    std::string name;
};

class VimbaCamera
{
public:
    explicit VimbaCamera(VimbaCameraInfo info) : mInfo(std::move(info)) {}
    const std::string& Id() const { return mInfo.id; }
    const std::string& Name() const { return mInfo.name; }

    // Starts delivering to the observer with bufferCount buffers in the queue.
    VimbaResult StartContinuousImageAcquisition(int bufferCount, const std::shared_ptr<IVimbaFrameObserver>& observer);
    VimbaResult StopContinuousImageAcquisition();
    // A delivered buffer goes back into the queue.
    VimbaResult QueueFrame(const VimbaFramePtr& frame);

    // The back end's side: a filled buffer goes to the observer when acquisition runs and a
    // queued buffer is free to take it; false (dropped) otherwise.
    bool Deliver(int receiveStatus, uint32_t width, uint32_t height, const uint8_t* pixels);
    bool Acquiring() const { return mAcquiring.load(); }
    int QueuedBuffers();

private:
    VimbaCameraInfo mInfo;
    std::mutex mMutex;
    std::shared_ptr<IVimbaFrameObserver> mObserver;
    std::vector<VimbaFramePtr> mQueue;
    std::atomic<bool> mAcquiring{false};
};
using VimbaCameraPtr = std::shared_ptr<VimbaCamera>;

// What a transport supplies.
class VimbaBackend
{
public:
    virtual ~VimbaBackend() = default;
    virtual bool Startup() = 0;
    virtual void Shutdown() = 0;
    virtual std::vector<VimbaCameraPtr> Cameras() = 0;
    // The camera may refuse the access (already open elsewhere).
    virtual bool Open(const VimbaCameraPtr& camera, int accessMode) = 0;
};

class VimbaSystem
{
public:
    static VimbaSystem& GetInstance();
    VimbaResult Startup();
    VimbaResult Shutdown();
    bool Started() const { return mStarted; }
    VimbaResult GetCameras(std::vector<VimbaCameraPtr>& cameras);
    VimbaResult OpenCameraByID(const std::string& id, int accessMode, VimbaCameraPtr& camera);

    // Not owned; null (the default) makes the API unavailable. Set it while the system is down.
    void SetBackend(VimbaBackend* backend);

private:
    VimbaBackend* mBackend = nullptr;
    bool mStarted = false;
};
}  // namespace vxvimba
