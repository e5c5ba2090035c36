#include "platform/sdk/depthai/DepthAiLibrary.h"

#include <chrono>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vxdepthai
{
namespace
{
std::mutex gLock;
std::shared_ptr<Library> gLibrary;

std::shared_ptr<Library> ChooseByVariable()
{
    const char* value = std::getenv(kDepthAiVariable);
    if (value && std::strcmp(value, "test") == 0) return std::make_shared<TestLibrary>();
    return std::make_shared<Library>();
}

class TestDevice : public Device
{
public:
    TestDevice(const StreamConfig& config, int budget, float maxDisparity, float baseline, float focal)
        : config(config), budget(budget), maxDisparity(maxDisparity), baseline(baseline), focal(focal)
    {
    }
    bool TryNextFrame(Frame& out) override
    {
        if (budget == 0) return false;
        if (budget > 0) --budget;
        const int w = config.color ? config.previewWidth : 640;
        const int h = config.color ? config.previewHeight : 400;
        out.width = w;
        out.height = h;
        out.channels = config.color ? 3 : 1;
        const bool subpixel = !config.color && config.subpixel;
        out.bytesPerValue = subpixel ? 2 : 1;
        out.data.assign(static_cast<size_t>(w) * h * out.channels * out.bytesPerValue, 0);
        // A ramp of disparity and a near disc that moves one step per frame.
        const int cx = 40 + (step * 8) % (w - 80), cy = h / 2, r = 30;
        ++step;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                float d = maxDisparity * static_cast<float>(x) / static_cast<float>(w - 1);
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) d = maxDisparity;
                if (subpixel)
                {
                    const uint16_t raw = static_cast<uint16_t>(std::lround(d * DisparityStepsPerPixel()));
                    std::memcpy(&out.data[(static_cast<size_t>(y) * w + x) * 2], &raw, sizeof raw);
                    continue;
                }
                const uint8_t v = static_cast<uint8_t>(std::lround(d));
                for (int c = 0; c < out.channels; ++c)
                    out.data[(static_cast<size_t>(y) * w + x) * out.channels + c] = config.color ? static_cast<uint8_t>(x * 255 / (w - 1)) : v;
            }
        return true;
    }
    float MaxDisparity() const override { return maxDisparity * DisparityStepsPerPixel(); }
    float DisparityStepsPerPixel() const override { return !config.color && config.subpixel ? 8.0f : 1.0f; }
    float BaselineCm() const override { return baseline; }
    float FocalPx() const override { return focal; }

private:
    StreamConfig config;
    int budget;
    float maxDisparity, baseline, focal;
    int step = 0;
};
}  // namespace

Library& GetLibrary() { return *ShareLibrary(); }

std::shared_ptr<Library> ShareLibrary()
{
    std::lock_guard<std::mutex> lock(gLock);
    if (!gLibrary) gLibrary = ChooseByVariable();
    return gLibrary;
}

void SetLibrary(std::shared_ptr<Library> library)
{
    std::lock_guard<std::mutex> lock(gLock);
    gLibrary = std::move(library);
}

std::vector<DeviceInfo> TestLibrary::Devices() const { return {{kMxId, "OAK-D"}}; }

bool TestLibrary::FindDevice(const std::string& mxId, DeviceInfo& out) const
{
    if (mxId != kMxId) return false;
    out = {kMxId, "OAK-D"};
    return true;
}

void TestLibrary::ReleaseOpens()
{
    {
        std::lock_guard<std::mutex> lock(openMutex);
        holdOpens = false;
    }
    openGo.notify_all();
}

std::unique_ptr<Device> TestLibrary::Open(const std::string& mxId, const StreamConfig& config, std::string& error)
{
    lastConfig = config;
    {
        std::unique_lock<std::mutex> lock(openMutex);
        if (holdOpens.load())
        {
            ++opensWaiting;
            if (!openGo.wait_for(lock, std::chrono::seconds(3), [this] { return !holdOpens.load(); }))
                ++opensThatTimedOut;
            --opensWaiting;
        }
    }
    if (mxId != kMxId || failOpen)
    {
        error = "Failed to connect to device, error message: X_LINK_DEVICE_NOT_FOUND";
        return nullptr;
    }
    return std::make_unique<TestDevice>(config, frameBudget, maxDisparity, baselineCm, focalPx);
}
}  // namespace vxdepthai
