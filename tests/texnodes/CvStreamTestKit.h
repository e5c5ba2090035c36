// What the tests of the stream nodes among the OpenCV image nodes share: a layer that can stop,
// a test-made camera, frames of a moving disc, and frames in which the worker finishes its job.
// Waiting for a worker is a wait for its idle flag, never a timed wait.
#pragma once

#include "TextureTestKit.h"
#include "graph/GraphLinks.h"
#include "texnodes/cv/CvWorkerNode.h"

#include <opencv2/imgproc.hpp>

#include <thread>

namespace cvstreamtest
{
using namespace texturetest;

struct SwitchableLayer : LayerState
{
    bool IsActive() const override { return active; }
    bool IsPlaying() const override { return active; }
    bool active = true;
};

struct StreamWindow : LayerNodeWindow
{
    LayerState* OwnerLayer() override { return &layer; }
    void RemoveConnectionOfPin(VNodeInputOutput*) override {}
    SwitchableLayer layer;
};

// A camera: one OpenCV image output, a new picture (and counter) whenever the test shows one.
class CameraNode : public VLayerNode
{
public:
    CameraNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    }
    void Show(const cv::Mat& image) { StoreImageClone(*output, image); }
    VCVMatOutput* output;
};

// Frame `frame` of a stream: a bright, shaded disc on a dark textured ground, moving `step`
// pixels a frame to the right (or down), BGR.
inline cv::Mat DiscFrame(int frame, int step, bool down = false, cv::Size size = {96, 72})
{
    cv::Mat image(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(20 + (x * 7 + y * 3) % 11), 25, 30);
    const int cx = size.width / 3 + (down ? 0 : frame * step);
    const int cy = size.height / 2 + (down ? frame * step : 0);
    for (int r = 12; r > 0; --r)
        cv::circle(image, {cx, cy}, r, cv::Scalar(120 + 10 * r, 140 + 8 * r, 160 + 6 * r), -1, cv::LINE_AA);
    return image;
}

inline bool SameImage(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0);
}

class CvStreamNodeTest : public TextureNodeTest
{
protected:
    template <class T>
    T* MakeFed(int type)
    {
        T* node = Make<T>(type);
        if (!node) return nullptr;
        node->window = &window;
        camera = CreateObjectWithNewId<CameraNode>(glm::vec2(0.0f));
        Wire(camera->output, node->inputPin);
        return node;
    }
    static void WaitForWorker(VCVWorkerNode* node)
    {
        while (node->IsWorkerRunning() && !node->IsWorkerIdle()) std::this_thread::yield();
    }
    // A frame in which the worker finishes what it was handed.
    static void Frame(VCVWorkerNode* node)
    {
        Run(node);
        WaitForWorker(node);
    }
    StreamWindow window;
    CameraNode* camera = nullptr;
};
} // namespace cvstreamtest
