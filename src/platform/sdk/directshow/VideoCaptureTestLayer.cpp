/*
 * Serves painted pictures through the capture interface and counts what callers ask of it. Create
 * hands out streams that keep a reference to the layer, read its switches and bump its counters,
 * so the layer must outlive them. Pictures are painted on demand inside TakeSurface, without a
 * thread. Only when readsWait is set at Start does a stream own a thread, which delivers nothing
 * and blocks until EndWaitingReads.
 */
#include "platform/sdk/directshow/VideoCaptureTestLayer.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace vxcapture
{
CaptureSurface TestCapturePattern(int width, int height, uint32_t frameNumber)
{
    (void)frameNumber;
    CaptureSurface s;
    s.width = width;
    s.height = height;
    s.rgb.assign(size_t(width) * size_t(height) * 3, 0);
    // At least one row, so small pictures still show the bar: height 480 gives 60 rows, height 4
    // gives 1 instead of 0.
    const int bar = std::max(1, height / 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &s.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            if (y < bar)
            {
                p[0] = p[1] = p[2] = 255;
                continue;
            }
            const bool left = x < width / 2;
            p[0] = left ? 255 : 0;
            p[1] = left ? 0 : 255;
            p[2] = 0;
        }
    return s;
}

namespace
{
class TestStream final : public CaptureStream
{
public:
    TestStream(VideoCaptureTestLayer& layer, int width, int height) : mLayer(layer), mWidth(width), mHeight(height)
    {
        ++mLayer.streamsAlive;
    }
    ~TestStream() override
    {
        Stop();
        --mLayer.streamsAlive;
    }
    bool Start(std::string& error) override
    {
        if (mLayer.failStart)
        {
            error = "the test device refuses to start";
            return false;
        }
        ++mLayer.started;
        mRunning = true;
        if (mLayer.readsWait.load()) mReader = std::thread([this] { WaitingRead(); });
        return true;
    }
    void Stop() override
    {
        BeginStop();
        if (!mReader.joinable()) return;
        // A reader still blocked here is counted, then released, or the join below would not
        // return. The release is layer-wide: it ends the waits of other streams too.
        if (!mReaderEnded.load())
        {
            ++mLayer.stopsThatWaited;
            mLayer.EndWaitingReads();
        }
        mReader.join();
    }
    void BeginStop() override
    {
        // Counts only the change from running to stopped, so BeginStop followed by Stop and the
        // destructor adds one, not three.
        if (mRunning) ++mLayer.stopped;
        mRunning = false;
    }
    bool Ended() const override { return !mReader.joinable() || mReaderEnded.load(); }
    // Every poll finds a new picture while frames flow.
    bool CheckNewFrame() override { return mRunning && mLayer.framesFlow && !mReader.joinable(); }
    bool TakeSurface(CaptureSurface& out) override
    {
        if (!mRunning || !mLayer.framesFlow || mReader.joinable()) return false;
        out = mLayer.painter ? mLayer.painter(mWidth, mHeight, mFrame) : TestCapturePattern(mWidth, mHeight, mFrame);
        ++mFrame;
        // A painter's surface with too few bytes for its size is refused, yet out is already
        // overwritten and the frame number has advanced.
        return out.width > 0 && out.height > 0 && out.rgb.size() >= size_t(out.width) * size_t(out.height) * 3;
    }

private:
    void WaitingRead()
    {
        std::unique_lock<std::mutex> lock(mLayer.readMutex);
        mLayer.readEnded.wait(lock, [this] { return mLayer.readsEnd; });
        lock.unlock();
        // Counted before the flag goes up, so whoever sees the flag through Ended also finds this
        // reader in the count.
        ++mLayer.readersEnded;
        mReaderEnded = true;
    }

    VideoCaptureTestLayer& mLayer;
    int mWidth;
    int mHeight;
    uint32_t mFrame = 0;
    std::atomic<bool> mRunning{false};
    std::thread mReader;
    std::atomic<bool> mReaderEnded{false};
};
}  // namespace

VideoCaptureTestLayer::VideoCaptureTestLayer() { SetVideoCaptureLayer(this); }

void VideoCaptureTestLayer::EndWaitingReads()
{
    {
        // Set under the mutex so that a reader between testing the flag and going to sleep cannot
        // miss the wake-up.
        std::lock_guard<std::mutex> lock(readMutex);
        readsEnd = true;
    }
    readEnded.notify_all();
}

VideoCaptureTestLayer::~VideoCaptureTestLayer()
{
    // A layer installed after this one stays in place.
    if (&GetVideoCaptureLayer() == this) SetVideoCaptureLayer(nullptr);
}

std::vector<CaptureDeviceInfo> VideoCaptureTestLayer::Devices(bool forceRefresh)
{
    (void)forceRefresh;
    std::vector<CaptureDeviceInfo> list;
    for (const std::string& name : deviceNames) list.push_back({name, "test:" + name});
    return list;
}

std::unique_ptr<CaptureStream> VideoCaptureTestLayer::Create(int width, int height, const CaptureDeviceInfo& device,
                                                             std::string& error)
{
    (void)device;
    lastRequestedWidth = width;
    lastRequestedHeight = height;
    if (failCreate)
    {
        error = "the test device cannot be opened";
        return nullptr;
    }
    ++created;
    // Each axis is settled on its own: nativeWidth 1920, nativeHeight 0 and a request of 640x480
    // give 1920x480.
    const int w = nativeWidth > 0 ? nativeWidth : std::max(1, width);
    const int h = nativeHeight > 0 ? nativeHeight : std::max(1, height);
    return std::make_unique<TestStream>(*this, w, h);
}

std::string VideoCaptureTestLayer::Description()
{
    return "test layer (device \"" + std::string(kTestCaptureDeviceName) + "\")";
}
}  // namespace vxcapture
