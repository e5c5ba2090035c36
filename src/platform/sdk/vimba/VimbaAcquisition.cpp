// The Vimba API's system and camera acquisition over an installed back end.
#include "platform/sdk/vimba/VimbaAcquisition.h"

namespace vxvimba
{
VimbaResult VimbaCamera::StartContinuousImageAcquisition(int bufferCount,
                                                         const std::shared_ptr<IVimbaFrameObserver>& observer)
{
    if (!observer || bufferCount < 1) return Vimba_Failed;
    std::lock_guard<std::mutex> lock(mMutex);
    if (mAcquiring.load()) return Vimba_Busy;
    mObserver = observer;
    mQueue.clear();
    for (int i = 0; i < bufferCount; ++i) mQueue.push_back(std::make_shared<VimbaFrame>());
    mAcquiring.store(true);
    return Vimba_Success;
}

VimbaResult VimbaCamera::StopContinuousImageAcquisition()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAcquiring.store(false);
    mObserver.reset();
    mQueue.clear();
    return Vimba_Success;
}

VimbaResult VimbaCamera::QueueFrame(const VimbaFramePtr& frame)
{
    if (!frame) return Vimba_Failed;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mAcquiring.load()) return Vimba_NotStarted;
    mQueue.push_back(frame);
    return Vimba_Success;
}

int VimbaCamera::QueuedBuffers()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mQueue.size());
}

bool VimbaCamera::Deliver(int receiveStatus, uint32_t width, uint32_t height, const uint8_t* pixels)
{
    VimbaFramePtr frame;
    std::shared_ptr<IVimbaFrameObserver> observer;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mAcquiring.load() || mQueue.empty() || !mObserver) return false;
        frame = mQueue.front();
        mQueue.erase(mQueue.begin());
        observer = mObserver;
    }
    frame->receiveStatus = receiveStatus;
    frame->width = width;
    frame->height = height;
    const std::size_t bytes = static_cast<std::size_t>(width) * height;
    if (pixels)
        frame->buffer.assign(pixels, pixels + bytes);
    else
        frame->buffer.assign(bytes, 0);
    // Outside the lock: the observer queues the buffer again from inside the call.
    observer->FrameReceived(frame);
    return true;
}

VimbaSystem& VimbaSystem::GetInstance()
{
    static VimbaSystem system;
    return system;
}

VimbaResult VimbaSystem::Startup()
{
    if (mStarted) return Vimba_Success;
    if (!mBackend) return Vimba_NotAvailable;
    if (!mBackend->Startup()) return Vimba_Failed;
    mStarted = true;
    return Vimba_Success;
}

VimbaResult VimbaSystem::Shutdown()
{
    if (!mStarted) return Vimba_NotStarted;
    if (mBackend) mBackend->Shutdown();
    mStarted = false;
    return Vimba_Success;
}

VimbaResult VimbaSystem::GetCameras(std::vector<VimbaCameraPtr>& cameras)
{
    cameras.clear();
    if (!mBackend) return Vimba_NotAvailable;
    if (!mStarted) return Vimba_NotStarted;
    cameras = mBackend->Cameras();
    return Vimba_Success;
}

VimbaResult VimbaSystem::OpenCameraByID(const std::string& id, int accessMode, VimbaCameraPtr& camera)
{
    camera.reset();
    if (!mBackend) return Vimba_NotAvailable;
    if (!mStarted) return Vimba_NotStarted;
    for (const VimbaCameraPtr& c : mBackend->Cameras())
        if (c && c->Id() == id)
        {
            if (!mBackend->Open(c, accessMode)) return Vimba_Busy;
            camera = c;
            return Vimba_Success;
        }
    return Vimba_NotFound;
}

void VimbaSystem::SetBackend(VimbaBackend* backend)
{
    mBackend = backend;
    if (!backend) mStarted = false;
}
}  // namespace vxvimba
