// Video4Linux capture through OpenCV's video input: every /dev/video* node the kernel offers,
// named as its driver names it, read on a thread of its own so that a poll never waits.
#include "platform/sdk/directshow/VideoCapture.h"
#include "platform/sdk/directshow/VideoCaptureTestLayer.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace vxcapture
{
namespace
{
class V4l2Stream final : public CaptureStream
{
public:
    V4l2Stream(std::string path, int width, int height) : mPath(std::move(path)), mWidth(width), mHeight(height) {}
    ~V4l2Stream() override { Stop(); }

    bool Start(std::string& error) override
    {
        if (mThread.joinable()) return true;
        try
        {
            if (!mCapture.open(mPath, cv::CAP_V4L2))
            {
                error = "cannot open " + mPath;
                return false;
            }
            mCapture.set(cv::CAP_PROP_FRAME_WIDTH, mWidth);
            mCapture.set(cv::CAP_PROP_FRAME_HEIGHT, mHeight);
        }
        catch (const cv::Exception& e)
        {
            error = e.what();
            return false;
        }
        mRunning = true;
        mThread = std::thread([this] { Read(); });
        return true;
    }

    void Stop() override
    {
        mRunning = false;
        if (mThread.joinable()) mThread.join();
        if (mCapture.isOpened()) mCapture.release();
    }

    void BeginStop() override { mRunning = false; }

    bool Ended() const override { return !mThread.joinable() || mEnded.load(); }

    bool CheckNewFrame() override { return mNew.load(); }

    bool TakeSurface(CaptureSurface& out) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mLatest.rgb.empty()) return false;
        out = mLatest;
        mNew = false;
        return true;
    }

private:
    void Read()
    {
        cv::Mat frame, rgb;
        while (mRunning)
        {
            bool got = false;
            try
            {
                got = mCapture.read(frame);
            }
            catch (const cv::Exception&)
            {
                got = false;
            }
            if (!got || frame.empty() || frame.type() != CV_8UC3)
            {
                // A device that stops delivering is polled again a little later.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
            std::lock_guard<std::mutex> lock(mMutex);
            mLatest.width = rgb.cols;
            mLatest.height = rgb.rows;
            mLatest.rgb.assign(rgb.data, rgb.data + rgb.total() * 3);
            mNew = true;
        }
        // The device goes with the reader's last read, not with the stream that let go of it.
        mCapture.release();
        mEnded = true;
    }

    std::string mPath;
    int mWidth;
    int mHeight;
    cv::VideoCapture mCapture;
    std::thread mThread;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mNew{false};
    std::atomic<bool> mEnded{false};
    std::mutex mMutex;
    CaptureSurface mLatest;
};

class V4l2Layer final : public VideoCaptureLayer
{
public:
    std::vector<CaptureDeviceInfo> Devices(bool forceRefresh) override
    {
        if (!forceRefresh && mLooked) return mDevices;
        mDevices = ListVideo4LinuxDevices("/sys/class/video4linux");
        mLooked = true;
        return mDevices;
    }

    std::unique_ptr<CaptureStream> Create(int width, int height, const CaptureDeviceInfo& device,
                                          std::string& error) override
    {
        if (device.path.empty())
        {
            error = "no device node";
            return nullptr;
        }
        return std::make_unique<V4l2Stream>(device.path, width, height);
    }

    std::string Description() override { return "Video4Linux"; }

private:
    bool mLooked = false;
    std::vector<CaptureDeviceInfo> mDevices;
};

// The number after "video" in a node's name; -1 when there is none.
long NodeNumber(const std::string& node)
{
    if (node.size() <= 5) return -1;
    long n = 0;
    for (size_t i = 5; i < node.size(); ++i)
    {
        if (node[i] < '0' || node[i] > '9' || n > 100000000) return -1;
        n = n * 10 + (node[i] - '0');
    }
    return n;
}

V4l2Layer& DefaultLayer()
{
    static V4l2Layer layer;
    return layer;
}

VideoCaptureLayer*& InstalledLayer()
{
    static VideoCaptureLayer* layer = nullptr;
    return layer;
}
}  // namespace

std::vector<CaptureDeviceInfo> ListVideo4LinuxDevices(const std::string& classFolder)
{
    struct Node
    {
        long number;
        std::string file;
        CaptureDeviceInfo info;
    };
    std::vector<Node> nodes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(classFolder, ec))
    {
        const std::string node = entry.path().filename().string();
        if (node.rfind("video", 0) != 0) continue;
        std::ifstream nameFile(entry.path() / "name");
        std::string name;
        std::getline(nameFile, name);
        if (name.empty()) name = node;
        nodes.push_back({NodeNumber(node), node, {name, "/dev/" + node}});
    }
    // By number, as the kernel counts its nodes; a name without a number after the numbered ones.
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
        const bool an = a.number >= 0, bn = b.number >= 0;
        if (an != bn) return an;
        if (a.number != b.number) return a.number < b.number;
        return a.file < b.file;
    });
    std::vector<CaptureDeviceInfo> devices;
    devices.reserve(nodes.size());
    for (Node& n : nodes) devices.push_back(std::move(n.info));
    return devices;
}

VideoCaptureLayer& GetVideoCaptureLayer()
{
    VideoCaptureLayer* layer = InstalledLayer();
    return layer ? *layer : DefaultLayer();
}

void SetVideoCaptureLayer(VideoCaptureLayer* layer) { InstalledLayer() = layer; }

std::string SelectVideoCaptureLayerFromEnvironment()
{
    const char* value = std::getenv(kVideoCaptureVariable);
    const std::string choice = value ? value : "";
    static std::unique_ptr<VideoCaptureTestLayer> testLayer;
    if (choice == "test" && !testLayer) testLayer = std::make_unique<VideoCaptureTestLayer>();
    std::string line = "Video capture: " + GetVideoCaptureLayer().Description();
    if (!choice.empty() && choice != "test")
        line += "; " + std::string(kVideoCaptureVariable) + " value \"" + choice + "\" not known";
    return line;
}
}  // namespace vxcapture
