// Frame sources of the lens calibrator: the Vimba kind.
#include "calibration/cameras/CameraDeviceOwner.h"

#include <opencv2/imgproc.hpp>

#include <cstring>

void BGRAFrameObserver::FrameReceived(const vxvimba::FramePtr& frame)
{
    if (!frame) return;
    if (frame->receiveStatus == vxvimba::VimbaFrame_Complete && frame->width > 0 && frame->height > 0 &&
        frame->buffer.size() >= static_cast<std::size_t>(frame->width) * frame->height)
    {
        // The camera delivers 8-bit monochrome.
        cv::Mat grey(static_cast<int>(frame->height), static_cast<int>(frame->width), CV_8UC1, frame->buffer.data());
        cv::Mat bgra;
        cv::cvtColor(grey, bgra, cv::COLOR_GRAY2BGRA);
        if (mCallback) mCallback(bgra);
    }
    mLibrary.QueueFrame(mCameraId, frame);
}

VimbaDeviceOwner::~VimbaDeviceOwner()
{
    // Frames must not reach an owner that is gone.
    if (acquiring && library) library->StopContinuousImageAcquisition(id);
}

bool VimbaDeviceOwner::Start()
{
    if (!library) library = vxvimba::ShareVimbaSystem();
    if (!observer)
        observer = std::make_shared<BGRAFrameObserver>(*library, id, [this](cv::Mat& image) { OnFrame(image); });
    acquiring = library->StartContinuousImageAcquisition(id, 1, observer) == vxvimba::Vimba_Success;
    return acquiring;
}

bool VimbaDeviceOwner::Stop()
{
    if (library) library->StopContinuousImageAcquisition(id);
    acquiring = false;
    return true;
}

void VimbaDeviceOwner::OnFrame(cv::Mat& image)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (image.empty()) return;
    const std::size_t bytes = image.total() * image.elemSize();
    if (frameBuffer.size() != bytes || frame.rows != image.rows || frame.cols != image.cols || frame.type() != image.type())
    {
        frameBuffer.resize(bytes);
        frame = cv::Mat(image.rows, image.cols, image.type(), frameBuffer.data());
    }
    if (image.isContinuous())
        std::memcpy(frameBuffer.data(), image.data, bytes);
    else
        image.copyTo(frame);
    newFrame = true;
}
