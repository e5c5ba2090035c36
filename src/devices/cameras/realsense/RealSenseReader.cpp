#include "devices/cameras/realsense/RealSenseReader.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <thread>

namespace
{
constexpr int kWaitTimeoutMs = 15000;

// The set's first frame of the stream kind (and format, unless any).
const vxrs::VideoFrame* FirstFrame(const vxrs::FrameSet& set, int stream, int format)
{
    for (const vxrs::VideoFrame& f : set.frames)
        if (f.stream == stream && (format == vxrs::Format_Any || f.format == format)) return &f;
    return nullptr;
}

bool HoldsPixels(const vxrs::VideoFrame& f, size_t bytesPerPixel)
{
    return f.width > 0 && f.height > 0 && f.data.size() >= size_t(f.width) * size_t(f.height) * bytesPerPixel;
}
}  // namespace

RealSenseReader::RealSenseReader()
    : colorImage(std::make_unique<cv::Mat>()), depthImage(std::make_unique<cv::Mat>()),
      colorizer(vxrs::GetRealSenseSdk().CreateColorizer())
{
    // The colorizer's starting options, until the owner applies its own.
    SetHistogramEqualization(0.0f);
    SetDistanceRange(0.2f, 6.0f);
    SetColorScheme(9.0f);
}

RealSenseReader::~RealSenseReader()
{
    // A running reader is only marked stopped: its owner has already ended the thread that
    // used the pipeline, and the pipeline goes with the reader.
    if (!running) Stop();
    else running = false;
}

bool RealSenseReader::Start()
{
    pipeline = vxrs::GetRealSenseSdk().CreatePipeline();
    lastError.clear();
    if (!pipeline)
    {
        lastError = vxrs::kRealSenseNotAvailable;
        return false;
    }
    const vxrs::StreamRequest depth{depthStream.width, depthStream.height, depthStream.fps};
    const vxrs::StreamRequest colour{colorStream.width, colorStream.height, colorStream.fps};
    return pipeline->Start(serial, depth, colour, lastError);
}

void RealSenseReader::Update(bool wantColor, bool wantDepth)
{
    if (!running || !pipeline) return;
    vxrs::FrameSet set;
    std::string error;
    if (!pipeline->WaitForFrames(set, kWaitTimeoutMs, error)) return;
    if (!set.composite) set.frames.clear();
    if (wantColor)
    {
        const vxrs::VideoFrame* frame = FirstFrame(set, vxrs::Stream_Color, vxrs::Format_Any);
        if (!frame) frame = FirstFrame(set, vxrs::Stream_Infrared, vxrs::Format_RGB8);
        if (!frame || !HoldsPixels(*frame, 3)) return;
        const cv::Mat wrapped(frame->height, frame->width, CV_8UC3, const_cast<uint8_t*>(frame->data.data()));
        cv::cvtColor(wrapped, *colorImage, cv::COLOR_BGR2RGB);
        cv::flip(*colorImage, *colorImage, 0);
    }
    if (wantDepth)
    {
        const vxrs::VideoFrame* frame = FirstFrame(set, vxrs::Stream_Depth, vxrs::Format_Z16);
        if (!frame || !HoldsPixels(*frame, 2) || !colorizer) return;
        vxrs::VideoFrame coloured;
        if (!colorizer->Colorize(*frame, coloured) || !HoldsPixels(coloured, 3)) return;
        // Wrapped at the size the colorizer made, which its pixels were checked against. The
        // colorizer gives red, green, blue; the picture goes on in OpenCV's blue, green, red
        // like the colour one, which is how the nodes and the people tracker read it.
        const cv::Mat wrapped(coloured.height, coloured.width, CV_8UC3, coloured.data.data());
        cv::cvtColor(wrapped, *depthImage, cv::COLOR_RGB2BGR);
        cv::flip(*depthImage, *depthImage, 0);
    }
}

void RealSenseReader::Stop()
{
    if (pipeline)
    {
        pipeline->Stop();
        pipeline.reset();
    }
    colorImage->release();
    depthImage->release();
    serial.clear();
}

void RealSenseReader::SetColorScheme(float value)
{
    if (colorizer) colorizer->SetOption(vxrs::Option_ColorScheme, value);
}

void RealSenseReader::SetHistogramEqualization(float value)
{
    if (colorizer) colorizer->SetOption(vxrs::Option_HistogramEqualization, value);
}

void RealSenseReader::SetDistanceRange(float minimum, float maximum)
{
    if (!colorizer) return;
    if (!colorizer->SetOption(vxrs::Option_MinDistance, minimum)) return;
    colorizer->SetOption(vxrs::Option_MaxDistance, maximum);
}

float RealSenseReader::ColorizerOption(int option) const { return colorizer ? colorizer->GetOption(option) : 0.0f; }

// ---- the scan -------------------------------------------------------------------------------

void RealSenseScan::Run(std::vector<std::pair<std::string, std::string>>& out)
{
    state = 1;
    done = false;
    found.clear();
    scanThread = std::make_unique<std::thread>([this] { Worker(); });
    // The worker ends in a bounded time (one list query); joining it is the wait.
    scanThread->join();
    out = found;
    scanThread.reset();
    state = 0;
}

void RealSenseScan::Worker()
{
    std::vector<vxrs::CameraInfo> cameras;
    std::string error;
    vxrs::GetRealSenseSdk().QueryDevices(cameras, error);  // on failure: the cameras listed so far
    for (const vxrs::CameraInfo& camera : cameras)
        if (camera.supportsSerial) found.emplace_back(camera.serial, camera.name);
    state = 2;
    done = true;
}

// ---- the option lists -------------------------------------------------------------------------

void FillColorSchemeNames(std::vector<std::string>& list)
{
    list = {"Jet", "Classic", "Black to white", "White to black", "Bio", "Warm", "Cold", "Quantized", "Pattern", "Hue"};
}

void FillResolutionNames(std::vector<std::string>& colorList, std::vector<std::string>& depthList)
{
    colorList = {"320x180", "320x240", "424x240", "640x360", "640x480", "848x480", "960x540", "1280x720", "1920x1080"};
    depthList = {"424x240", "480x270", "640x360", "640x480", "848x480", "1280x720"};
}

void FillColorFrameRateNames(std::vector<std::string>& list, int variant)
{
    switch (variant)
    {
    case 0: list = {"6", "15", "30", "60"}; break;
    case 1: list = {"6", "30", "60"}; break;
    case 2: list = {"6", "15", "30"}; break;
    default: break;
    }
}

void FillDepthFrameRateNames(std::vector<std::string>& list, int variant)
{
    switch (variant)
    {
    case 0: list = {"6", "15", "30", "60", "90"}; break;
    case 2: list = {"6", "15", "30"}; break;
    default: break;
    }
}
