// The frame source over a calibration camera's device node.
#include "calibration/cameras/PrimeDeviceOwner.h"

#include "calibration/cameras/OkulDeviceItem.h"

#include <opencv2/imgproc.hpp>

Signal<void()>& LensFrameSignal()
{
    static Signal<void()> signal;
    return signal;
}

PrimeDeviceOwner::PrimeDeviceOwner(OkulDeviceItem* cameraNode) : node(cameraNode)
{
    if (node) id = name = node->Name.Value();
}

bool PrimeDeviceOwner::Start()
{
    if (!node) return false;
    if (!node->Running.Value() && !node->SetRunning(true)) return false;
    connection = LensFrameSignal().connect([this] { OnUpdate(); });
    return true;
}

bool PrimeDeviceOwner::Stop()
{
    lastFrameCounter = -1;
    connection.disconnect();
    return true;
}

void PrimeDeviceOwner::OnUpdate()
{
    if (!node) return;
    const int counter = node->GetFrameCounter();
    std::lock_guard<std::mutex> lock(mutex);
    if (counter == lastFrameCounter || newFrame) return;
    const cv::Mat grey = node->Frame.clone();
    if (grey.empty()) return;
    cv::Mat plane = grey;
    if (grey.channels() == 3) cv::cvtColor(grey, plane, cv::COLOR_BGR2GRAY);
    else if (grey.channels() == 4) cv::cvtColor(grey, plane, cv::COLOR_BGRA2GRAY);
    if (plane.depth() != CV_8U) plane.convertTo(plane, CV_8U);
    if (frame.empty() || frame.rows != plane.rows || frame.cols != plane.cols || frame.type() != CV_8UC4)
        frame.create(plane.rows, plane.cols, CV_8UC4);
    std::vector<cv::Mat> planes;
    cv::split(frame, planes);
    plane.copyTo(planes[0]);
    plane.copyTo(planes[1]);
    plane.copyTo(planes[2]);
    planes[3].setTo(255);
    cv::merge(planes, frame);
    newFrame = true;
    lastFrameCounter = counter;
}

std::shared_ptr<CameraDeviceOwner> MakePrimeDeviceOwner(VDeviceNode* node)
{
    auto* camera = dynamic_cast<OkulDeviceItem*>(node);
    if (!camera) return nullptr;
    return std::make_shared<PrimeDeviceOwner>(camera);
}
