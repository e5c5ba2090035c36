#include "platform/sdk/realsense/RealSenseTestSdk.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace vxrs
{
VideoFrame TestColorFrame(int width, int height, uint32_t frameNumber)
{
    (void)frameNumber;
    VideoFrame f;
    f.stream = Stream_Color;
    f.format = Format_RGB8;
    f.width = width;
    f.height = height;
    f.data.assign(size_t(width) * size_t(height) * 3, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &f.data[(size_t(y) * size_t(width) + size_t(x)) * 3];
            if (y < height / 2) p[0] = 255;  // red in the camera's RGB order
            else p[2] = 255;
        }
    return f;
}

VideoFrame TestDepthFrame(int width, int height, uint32_t frameNumber)
{
    (void)frameNumber;
    VideoFrame f;
    f.stream = Stream_Depth;
    f.format = Format_Z16;
    f.width = width;
    f.height = height;
    f.isDepth = true;
    f.depthUnits = 0.001f;
    f.data.assign(size_t(width) * size_t(height) * 2, 0);
    for (int y = height / 4; y < height; ++y)
        for (int x = 1; x < width; ++x)
        {
            const uint16_t mm = static_cast<uint16_t>(500 + (width > 1 ? 4000 * x / (width - 1) : 0));
            std::memcpy(&f.data[(size_t(y) * size_t(width) + size_t(x)) * 2], &mm, 2);
        }
    return f;
}

namespace
{
class TestPipeline final : public Pipeline
{
public:
    explicit TestPipeline(RealSenseTestSdk& sdk) : mSdk(sdk) {}
    bool Start(const std::string& serial, const StreamRequest& depth, const StreamRequest& colour,
               std::string& error) override
    {
        {
            std::lock_guard<std::mutex> lock(mSdk.mutex);
            mSdk.lastSerial = serial;
            mSdk.lastDepth = depth;
            mSdk.lastColour = colour;
        }
        if (mSdk.failStart)
        {
            error = "failed to start the pipeline";
            return false;
        }
        const bool known = std::any_of(mSdk.cameras.begin(), mSdk.cameras.end(),
                                       [&](const CameraInfo& c) { return c.serial == serial; });
        if (!known)
        {
            error = "No device connected with serial " + serial;
            return false;
        }
        mDepth = depth;
        mColour = colour;
        mRunning = true;
        ++mSdk.starts;
        return true;
    }
    void Stop() override
    {
        if (mInWait.load()) ++mSdk.stopsDuringWait;
        if (mRunning) ++mSdk.stops;
        mRunning = false;
    }
    bool WaitForFrames(FrameSet& out, int timeoutMs, std::string& error) override
    {
        struct InWait
        {
            std::atomic<bool>& flag;
            std::atomic<int>& count;
            InWait(std::atomic<bool>& f, std::atomic<int>& c) : flag(f), count(c)
            {
                flag = true;
                ++count;
            }
            ~InWait()
            {
                flag = false;
                --count;
            }
        } inWait(mInWait, mSdk.waitsInProgress);
        ++mSdk.waits;
        out = FrameSet{};
        if (!mRunning)
        {
            error = "pipeline not started";
            return false;
        }
        if (mSdk.frameIntervalMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(mSdk.frameIntervalMs));
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (mSdk.holdFrames.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (mSdk.holdFrames.load())
        {
            error = "Frame didn't arrive within " + std::to_string(timeoutMs);
            return false;
        }
        if (mSdk.timeOut)
        {
            error = "Frame didn't arrive within " + std::to_string(timeoutMs);
            return false;
        }
        out.composite = !mSdk.notComposite;
        out.frames.push_back(TestDepthFrame(mDepth.width, mDepth.height, mFrame));
        if (!mSdk.noColor)
        {
            VideoFrame colour = TestColorFrame(mColour.width, mColour.height, mFrame);
            if (const int format = mSdk.colorAsInfrared.load(); format != 0)
            {
                colour.stream = Stream_Infrared;
                colour.format = format;
            }
            out.frames.push_back(std::move(colour));
        }
        ++mFrame;
        return true;
    }

private:
    RealSenseTestSdk& mSdk;
    StreamRequest mDepth;
    StreamRequest mColour;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mInWait{false};
    uint32_t mFrame = 0;
};
}  // namespace

RealSenseTestSdk::RealSenseTestSdk() { SetRealSenseSdk(this); }

RealSenseTestSdk::~RealSenseTestSdk()
{
    if (&GetRealSenseSdk() == this) SetRealSenseSdk(nullptr);
}

bool RealSenseTestSdk::QueryDevices(std::vector<CameraInfo>& out, std::string& error)
{
    out.clear();
    for (const CameraInfo& camera : cameras)
    {
        out.push_back(camera);
        if (failQuery)
        {
            error = "the device list broke off";
            return false;
        }
    }
    return true;
}

std::unique_ptr<Pipeline> RealSenseTestSdk::CreatePipeline() { return std::make_unique<TestPipeline>(*this); }

namespace
{
// The library's colorizer with its pictures cut at the bottom and right.
class ShrinkingColorizer final : public Colorizer
{
public:
    explicit ShrinkingColorizer(int shrink) : mShrink(shrink) {}
    bool SetOption(int option, float value) override { return mInner->SetOption(option, value); }
    float GetOption(int option) const override { return mInner->GetOption(option); }
    bool Colorize(const VideoFrame& depth, VideoFrame& out) override
    {
        VideoFrame full;
        if (!mInner->Colorize(depth, full)) return false;
        out = full;
        out.width = std::max(full.width - mShrink, 1);
        out.height = std::max(full.height - mShrink, 1);
        out.data.resize(size_t(out.width) * size_t(out.height) * 3);
        for (int row = 0; row < out.height; ++row)
            std::memcpy(out.data.data() + size_t(row) * size_t(out.width) * 3,
                        full.data.data() + size_t(row) * size_t(full.width) * 3, size_t(out.width) * 3);
        out.data.shrink_to_fit();
        return true;
    }

private:
    int mShrink;
    std::unique_ptr<Colorizer> mInner = MakeBuiltinColorizer();
};
}  // namespace

std::unique_ptr<Colorizer> RealSenseTestSdk::CreateColorizer()
{
    if (colorizedShrink > 0) return std::make_unique<ShrinkingColorizer>(colorizedShrink);
    return MakeBuiltinColorizer();
}

std::string RealSenseTestSdk::Description()
{
    return "test library (camera \"" + std::string(kTestCameraName) + "\", serial " + kTestCameraSerial + ")";
}
}  // namespace vxrs
