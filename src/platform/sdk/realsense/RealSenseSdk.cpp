// The depth-camera library as this build has it: absent, since librealsense has no package
// here; and the colorizer this system brings for it.
#include "platform/sdk/realsense/RealSenseSdk.h"
#include "platform/sdk/realsense/RealSenseTestSdk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vxrs
{
namespace
{
class AbsentPipeline final : public Pipeline
{
public:
    bool Start(const std::string&, const StreamRequest&, const StreamRequest&, std::string& error) override
    {
        error = kRealSenseNotAvailable;
        return false;
    }
    void Stop() override {}
    bool WaitForFrames(FrameSet& out, int, std::string& error) override
    {
        out = FrameSet{};
        error = kRealSenseNotAvailable;
        return false;
    }
};

class AbsentSdk final : public RealSenseSdk
{
public:
    bool QueryDevices(std::vector<CameraInfo>& out, std::string&) override
    {
        out.clear();
        return true;
    }
    std::unique_ptr<Pipeline> CreatePipeline() override { return std::make_unique<AbsentPipeline>(); }
    std::unique_ptr<Colorizer> CreateColorizer() override { return MakeBuiltinColorizer(); }
    std::string Description() override { return kRealSenseNotAvailable; }
};

// The colour of a position 0..1 along a scheme.
std::array<uint8_t, 3> SchemeColour(int scheme, float t)
{
    const auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    switch (scheme)
    {
    case 2: return {byte(t), byte(t), byte(t)};                       // black to white
    case 3: return {byte(1.0f - t), byte(1.0f - t), byte(1.0f - t)};  // white to black
    case 1:                                                           // classic: blue to white to red
        return t < 0.5f ? std::array<uint8_t, 3>{byte(2 * t), byte(2 * t), 255}
                        : std::array<uint8_t, 3>{255, byte(2 - 2 * t), byte(2 - 2 * t)};
    case 9:  // hue: red through the hues to magenta
    {
        const float h = t * 5.0f;
        const float f = h - std::floor(h);
        switch (static_cast<int>(h))
        {
        case 0: return {255, byte(f), 0};
        case 1: return {byte(1 - f), 255, 0};
        case 2: return {0, 255, byte(f)};
        case 3: return {0, byte(1 - f), 255};
        default: return {byte(f), 0, 255};
        }
    }
    default:  // jet and the rest: blue, cyan, yellow, red
        return {byte(1.5f - std::fabs(4 * t - 3)), byte(1.5f - std::fabs(4 * t - 2)), byte(1.5f - std::fabs(4 * t - 1))};
    }
}

class BuiltinColorizer final : public Colorizer
{
public:
    // The options are set on the main thread (the camera's panel) while the capture thread
    // colours frames with them: both sides hold the lock, and a frame is coloured with one
    // consistent set of options taken at its start.
    bool SetOption(int option, float value) override
    {
        if (!std::isfinite(value)) return false;
        std::lock_guard<std::mutex> lock(mMutex);
        switch (option)
        {
        case Option_ColorScheme:
            if (value < 0.0f || value > 9.0f) return false;
            mScheme = static_cast<int>(value);
            return true;
        case Option_HistogramEqualization: mEqualise = value != 0.0f; return true;
        case Option_MinDistance:
            if (value < 0.0f || value > 16.0f) return false;
            mMin = value;
            return true;
        case Option_MaxDistance:
            if (value < 0.0f || value > 16.0f) return false;
            mMax = value;
            return true;
        default: return false;
        }
    }
    float GetOption(int option) const override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        switch (option)
        {
        case Option_ColorScheme: return float(mScheme);
        case Option_HistogramEqualization: return mEqualise ? 1.0f : 0.0f;
        case Option_MinDistance: return mMin;
        case Option_MaxDistance: return mMax;
        default: return 0.0f;
        }
    }
    bool Colorize(const VideoFrame& depth, VideoFrame& out) override
    {
        if (depth.format != Format_Z16 || depth.width <= 0 || depth.height <= 0) return false;
        const size_t count = size_t(depth.width) * size_t(depth.height);
        if (depth.data.size() < count * 2) return false;
        std::vector<uint16_t> values(count);
        std::memcpy(values.data(), depth.data.data(), count * 2);
        int scheme = 9;
        bool equalise = false;
        float minimum = 0.0f, maximum = 0.0f;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            scheme = mScheme;
            equalise = mEqualise;
            minimum = mMin;
            maximum = mMax;
        }
        // With equalisation the position of a depth is its share of the non-zero depths below it.
        std::vector<float> cumulative;
        if (equalise)
        {
            cumulative.assign(65536, 0.0f);
            size_t nonZero = 0;
            for (uint16_t v : values)
                if (v)
                {
                    cumulative[v] += 1.0f;
                    ++nonZero;
                }
            float sum = 0.0f;
            for (float& c : cumulative)
            {
                sum += c;
                c = nonZero ? sum / float(nonZero) : 0.0f;
            }
        }
        out = VideoFrame{};
        out.stream = Stream_Depth;
        out.format = Format_RGB8;
        out.width = depth.width;
        out.height = depth.height;
        out.data.assign(count * 3, 0);
        const float span = maximum - minimum;
        for (size_t i = 0; i < count; ++i)
        {
            if (!values[i]) continue;  // no depth stays black
            float t = 0.0f;
            if (equalise) t = cumulative[values[i]];
            else if (span > 0.0f) t = (float(values[i]) * depth.depthUnits - minimum) / span;
            const std::array<uint8_t, 3> c = SchemeColour(scheme, std::clamp(t, 0.0f, 1.0f));
            std::memcpy(&out.data[i * 3], c.data(), 3);
        }
        return true;
    }

private:
    mutable std::mutex mMutex;
    int mScheme = 9;
    bool mEqualise = false;
    float mMin = 0.2f;
    float mMax = 6.0f;
};

AbsentSdk& Absent()
{
    static AbsentSdk sdk;
    return sdk;
}

RealSenseSdk*& Installed()
{
    static RealSenseSdk* sdk = nullptr;
    return sdk;
}
}  // namespace

std::unique_ptr<Colorizer> MakeBuiltinColorizer() { return std::make_unique<BuiltinColorizer>(); }

RealSenseSdk& GetRealSenseSdk()
{
    RealSenseSdk* sdk = Installed();
    return sdk ? *sdk : Absent();
}

void SetRealSenseSdk(RealSenseSdk* sdk) { Installed() = sdk; }

std::string SelectRealSenseSdkFromEnvironment()
{
    const char* value = std::getenv(kRealSenseVariable);
    const std::string choice = value ? value : "";
    static std::unique_ptr<RealSenseTestSdk> testSdk;
    if (choice == "test" && !testSdk)
    {
        testSdk = std::make_unique<RealSenseTestSdk>();
        testSdk->frameIntervalMs = 33;  // a camera's pace, so the capture thread does not spin
    }
    std::string line = "RealSense: " + GetRealSenseSdk().Description();
    if (!choice.empty() && choice != "test")
        line += "; " + std::string(kRealSenseVariable) + " value \"" + choice + "\" not known";
    return line;
}
}  // namespace vxrs
