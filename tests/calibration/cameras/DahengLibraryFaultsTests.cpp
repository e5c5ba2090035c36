// The Daheng reader over a camera library that throws, as the Galaxy library reports its
// failures: a feature write that throws fails the write (and the preset's application says
// why in the reader log), an image that throws is no frame, and the reader goes on.
#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulCameraReaders.h"
#include "platform/sdk/daheng/GalaxySystem.h"
#include "support/StepUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace
{
class ThrowingGalaxy final : public vxdaheng::GalaxySystem
{
public:
    bool Available() const override { return true; }
    bool Init(std::string&) override { return true; }
    bool UpdateDeviceList(int, std::vector<vxdaheng::DeviceInfo>& out, std::string&) override
    {
        out = {{"FCS-1", "MER2-230", "GEV-1"}};
        return true;
    }
    bool OpenDevice(const std::string&, std::string&) override { return true; }
    bool CloseDevice(const std::string&, std::string&) override { return true; }
    bool OpenStream(const std::string&, std::string&) override { return true; }
    bool StartGrabbing(const std::string&, std::string&) override { return true; }
    bool SetEnum(const std::string&, const std::string&, const std::string&, std::string&) override { return true; }
    bool SetInt(const std::string&, const std::string&, int64_t, std::string&) override { return true; }
    bool ExecuteCommand(const std::string&, const std::string&, std::string&) override { return true; }
    bool FeatureNames(const std::string&, std::vector<std::string>& names, std::string&) override
    {
        names = {"ExposureTime", "Gain"};
        return true;
    }
    bool GetFloat(const std::string&, const std::string&, double& value, double& minimum, double& maximum,
                  std::string&) override
    {
        value = 1.0;
        minimum = 0.0;
        maximum = 100000.0;
        return true;
    }
    bool SetFloat(const std::string&, const std::string& feature, double, std::string&) override
    {
        if (feature == "Gain") throw std::runtime_error("feature Gain is locked");
        return true;
    }
    bool CaptureImage(const std::string&, int, vxdaheng::Image& out, std::string&) override
    {
        if (++captures == 1) throw std::runtime_error("stream lost");
        out.width = 4;
        out.height = 2;
        out.pixels.assign(8, 0);  // a black image
        return true;
    }
    std::atomic<int> captures{0};
};

TEST(DahengLibraryFaults, ThrownFailuresFailTheCallAndTheReaderGoesOn)
{
    auto owned = std::make_unique<ThrowingGalaxy>();
    ThrowingGalaxy& library = *owned;
    vxdaheng::SetGalaxySystem(std::move(owned));
    InstallOkulCameraLibraryBackEnds();
    ASSERT_EQ(SearchOkulCameraFamily(OkulCameraKind_Daheng), 1);
    DahengReader reader;
    reader.SelectCamera(static_cast<DahengCameraRecord*>(FindDiscoveredCamera(OkulCameraKind_Daheng, "FCS-1")));
    ASSERT_TRUE(reader.StartStream());

    EXPECT_FALSE(reader.WriteFeatures());
    EXPECT_EQ(reader.GetErrorText(), "feature Gain is locked");
    reader.Log.Clear();
    EXPECT_TRUE(reader.ApplyPreset());
    EXPECT_NE(reader.Log.Text().find("feature Gain is locked"), std::string::npos) << reader.Log.Text();

    // The first image throws: no frame, the request is answered; the next one is a frame.
    reader.RequestFrame();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.ImagesFailed.load() == 1; }, [] {}));
    EXPECT_EQ(reader.FrameCounter.load(), 0);
    EXPECT_NE(reader.Log.Text().find("Error receiving image: stream lost"), std::string::npos) << reader.Log.Text();
    reader.RequestFrame();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.FrameCounter.load() == 1; }, [] {}));
    cv::Mat frame;
    ASSERT_TRUE(reader.GetFrame(frame));
    EXPECT_EQ(frame.size(), cv::Size(4, 2));
    EXPECT_EQ(library.captures.load(), 2);

    EXPECT_TRUE(reader.StopStream());
    EXPECT_FALSE(reader.CaptureThreadRunning());
    ResetOkulCameraBackEnds();
    vxdaheng::SetGalaxySystem(nullptr);
}
}  // namespace
