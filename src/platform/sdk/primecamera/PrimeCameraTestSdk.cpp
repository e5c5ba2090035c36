#include "platform/sdk/primecamera/PrimeCameraTestSdk.h"

#include <algorithm>
#include <cmath>

namespace vxprime
{
namespace
{
constexpr float kPi = 3.14159265f;
constexpr uint8_t kBackground = 10;
constexpr uint8_t kMarkerLevel = 250;

class TestFrame final : public Frame
{
public:
    TestFrame(int id, std::vector<TestMarker> markers, int width, int height)
        : id(id), markers(std::move(markers)), width(width), height(height)
    {
    }
    int FrameID() const override { return id; }
    int ObjectCount() const override { return static_cast<int>(markers.size()); }
    FrameObject Object(int index) const override
    {
        FrameObject object;
        if (index < 0 || index >= ObjectCount()) return object;
        const TestMarker& m = markers[static_cast<size_t>(index)];
        object.x = m.x;
        object.y = m.y;
        object.area = kPi * m.radius * m.radius;
        object.aspect = 1.0f;
        object.roundness = m.roundness;
        object.pseudoLabel = m.label;
        object.flags = m.flags;
        return object;
    }
    void Rasterize(int w, int h, uint8_t* pixels) const override
    {
        if (w <= 0 || h <= 0 || !pixels) return;
        std::fill(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h), kBackground);
        // The camera's image scaled onto the buffer.
        const float sx = static_cast<float>(w) / static_cast<float>(std::max(1, width));
        const float sy = static_cast<float>(h) / static_cast<float>(std::max(1, height));
        for (const TestMarker& m : markers)
        {
            const float cx = m.x * sx, cy = m.y * sy, r = m.radius * std::max(sx, sy);
            // A disc off the buffer (or at no number) draws nothing; its bounds would have no int.
            if (!(cx + r >= 0.0f && cy + r >= 0.0f && cx - r < static_cast<float>(w) && cy - r < static_cast<float>(h)))
                continue;
            const int x0 = std::max(0, static_cast<int>(std::floor(cx - r)));
            const int x1 = std::min(w - 1, static_cast<int>(std::ceil(cx + r)));
            const int y0 = std::max(0, static_cast<int>(std::floor(cy - r)));
            const int y1 = std::min(h - 1, static_cast<int>(std::ceil(cy + r)));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                {
                    const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                    if (dx * dx + dy * dy <= r * r) pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + x] = kMarkerLevel;
                }
        }
    }

private:
    int id;
    std::vector<TestMarker> markers;
    int width, height;
};
}  // namespace

TestCamera::TestCamera(int serialIn, std::string nameIn, uint16_t w, uint16_t h)
    : serial(serialIn), name(std::move(nameIn)), width(w), height(h), revision(serialIn % 1000 + 1)
{
}

void TestCamera::SetVideoType(int mode) { Record(videoType, mode); }

void TestCamera::Start()
{
    ++starts;
    started = true;
}

void TestCamera::Stop(bool)
{
    ++stops;
    started = false;
}

std::shared_ptr<Frame> TestCamera::LatestFrame()
{
    if (!started.load()) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    ++framesHanded;
    return std::make_shared<TestFrame>(++frameId, markers, width, height);
}

void TestCamera::SetStatusRingRGB(int r, int g, int b)
{
    std::lock_guard<std::mutex> lock(mutex);
    ring.push_back((r << 16) | (g << 8) | b);
}

void TestCamera::SetMarkers(std::vector<TestMarker> list)
{
    std::lock_guard<std::mutex> lock(mutex);
    markers = std::move(list);
}

std::vector<int> TestCamera::RingColours()
{
    std::lock_guard<std::mutex> lock(mutex);
    return ring;
}

std::vector<std::string> TestCameraManager::CameraSerialTexts()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++listings;
    std::vector<std::string> out;
    for (const auto& camera : cameras) out.push_back("M" + std::to_string(camera->serial));
    return out;
}

std::shared_ptr<Camera> TestCameraManager::GetCameraBySerial(unsigned serial)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& camera : cameras)
        if (static_cast<unsigned>(camera->serial) == serial) return camera;
    return nullptr;
}

std::shared_ptr<TestCamera> TestCameraManager::Add(int serial, const std::string& name, uint16_t width, uint16_t height)
{
    auto camera = std::make_shared<TestCamera>(serial, name, width, height);
    std::lock_guard<std::mutex> lock(mutex);
    cameras.push_back(camera);
    return camera;
}

void TestCameraManager::Remove(int serial)
{
    std::lock_guard<std::mutex> lock(mutex);
    cameras.erase(std::remove_if(cameras.begin(), cameras.end(), [&](const auto& c) { return c->serial == serial; }),
                  cameras.end());
}
}  // namespace vxprime
