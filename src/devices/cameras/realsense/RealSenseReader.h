// One RealSense camera: a pipeline with one colour and one depth stream, and on each update a
// colour picture (BGR) and a colourised depth picture, both flipped vertically (the first row
// is the frame's last), for the camera device that owns it and calls the update from its own
// thread. The scan lists the connected cameras for the source discovery, and four functions
// fill the option lists the device offers.
#pragma once

#include "platform/sdk/realsense/RealSenseSdk.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cv
{
class Mat;
}

struct RealSenseStream
{
    int32_t kind = 0;
    int32_t width = 848;
    int32_t height = 480;
    int32_t fps = 30;
    int32_t enabled = 1;
};

class RealSenseReader
{
public:
    RealSenseReader();
    ~RealSenseReader();
    RealSenseReader(const RealSenseReader&) = delete;
    RealSenseReader& operator=(const RealSenseReader&) = delete;

    // Opens the camera `serial` with the two configured streams; false (and the library's
    // reason in lastError) when the library refuses. The owner stores the result in running.
    bool Start();
    // Waits for one frame set and refreshes the wanted pictures. Returns at once unless running
    // and started. A failed wait or a missing frame keeps the pictures as they were.
    void Update(bool wantColor, bool wantDepth);
    // Stops and drops the pipeline, releases both pictures and clears serial.
    void Stop();

    // The colorizer's options; a value the library refuses leaves the option as it was.
    void SetColorScheme(float value);
    void SetHistogramEqualization(float value);
    // Minimum first; a refused minimum skips the maximum.
    void SetDistanceRange(float minimum, float maximum);
    float ColorizerOption(int option) const;

    std::string serial;
    RealSenseStream colorStream{0, 848, 480, 30, 1};
    RealSenseStream depthStream{1, 848, 480, 30, 1};
    // 8-bit, three channels each; never null.
    std::unique_ptr<cv::Mat> colorImage;
    std::unique_ptr<cv::Mat> depthImage;
    bool running = false;
    std::string lastError;
    bool HasPipeline() const { return static_cast<bool>(pipeline); }

private:
    std::unique_ptr<vxrs::Pipeline> pipeline;
    std::unique_ptr<vxrs::Colorizer> colorizer;
};

// The connected cameras as (serial, name) pairs. Run blocks its caller (a discovery thread)
// while a worker of its own asks the library; a camera that cannot tell its serial is left
// out, and a failing list keeps the cameras found before the failure.
struct RealSenseScan
{
    void Run(std::vector<std::pair<std::string, std::string>>& out);

    std::unique_ptr<std::thread> scanThread;
    int32_t state = 0;  // 0 idle, 1 scanning, 2 done
    std::vector<std::pair<std::string, std::string>> found;
    std::atomic<bool> done{false};

private:
    void Worker();
};

// The option lists; each replaces the list it is given (variants the device picks by the
// selected resolution; an unknown variant leaves the list as it was).
void FillColorSchemeNames(std::vector<std::string>& list);
void FillResolutionNames(std::vector<std::string>& colorList, std::vector<std::string>& depthList);
void FillColorFrameRateNames(std::vector<std::string>& list, int variant);
void FillDepthFrameRateNames(std::vector<std::string>& list, int variant);
