// The reader base: presets, the reader settings JSON and its lens members, frames.
#include "calibration/cameras/OkulCameraTestReader.h"
#include "calibration/cameras/OkulLensData.h"
#include "core/util/LogCapture.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <thread>

namespace
{
using vxtest::ReadReader;
using vxtest::TestFamilyReader;
using vxtest::WriteReader;

TEST(OkulReaderTest, BareReaderStandsInWithNothing)
{
    OkulReader reader;
    EXPECT_EQ(WriteReader(reader), "{}");
    EXPECT_EQ(reader.GetResolution(), glm::ivec2(0, 0));
    EXPECT_FALSE(reader.StartStream());
    cv::Mat frame;
    EXPECT_FALSE(reader.GetFrame(frame));
    EXPECT_EQ(reader.CameraKind, OkulCameraKind_None);
    EXPECT_EQ(reader.FindFeature("Gain"), -1);
    // Reading settings into the bare reader changes nothing.
    ReadReader(reader, R"({"Settings":[],"Settings.Index":5,"Lens":3})");
    ASSERT_EQ(reader.Presets.size(), 2u);
    EXPECT_EQ(reader.PresetIndex, 0);
    EXPECT_EQ(reader.LensId, 0);
}

TEST(OkulReaderTest, StartsWithTheTwoPresets)
{
    TestFamilyReader reader;
    ASSERT_EQ(reader.Presets.size(), 2u);
    EXPECT_EQ(reader.Presets[0].Name, "3DCal");
    EXPECT_EQ(reader.Presets[0].Exposure, 30000.0f);
    EXPECT_EQ(reader.Presets[0].Gain, 0.0f);
    EXPECT_EQ(reader.Presets[1].Name, "Projector calibration");
    EXPECT_EQ(reader.Presets[1].Exposure, 800.0f);
    EXPECT_EQ(reader.Presets[1].Gain, 8.0f);
    EXPECT_EQ(reader.Presets[1].Gamma, 1.0f);
    EXPECT_EQ(reader.PresetIndex, 0);
    EXPECT_EQ(reader.FindFeature("Gain"), 3);
}

TEST(OkulReaderTest, SettingsRoundTrip)
{
    TestFamilyReader first;
    first.Presets.push_back({"Dim", true, false, 120.5f, 2.0f, 0.8f});
    first.PresetIndex = 2;
    first.LensId = 2;
    first.Undistort = true;
    first.CameraMatrix = (cv::Mat_<double>(3, 3) << 1000, 0, 640.5, 0, 1001, 480.25, 0, 0, 1);
    first.Distortion = (cv::Mat_<double>(1, 5) << -0.1, 0.05, 0.001, -0.002, 0);
    first.Features[2].Min = 10.0f;
    first.Features[2].Max = 5000.0f;
    const std::string text = WriteReader(first);

    TestFamilyReader second;
    ReadReader(second, text);
    EXPECT_EQ(WriteReader(second), text);
    EXPECT_TRUE(second.SettingsPending);
    EXPECT_EQ(second.applied, 1);
    ASSERT_EQ(second.Presets.size(), 3u);
    EXPECT_EQ(second.Presets[2].Name, "Dim");
    EXPECT_TRUE(second.Presets[2].FlipX);
    EXPECT_EQ(cv::norm(second.CameraMatrix, first.CameraMatrix), 0.0);
    EXPECT_EQ(second.Distortion.cols, 5);
    // The preset reached the features, inside the limits read.
    EXPECT_TRUE(second.Features[0].On);
    EXPECT_FLOAT_EQ(second.Features[2].Value, 120.5f);
    EXPECT_EQ(second.Features[2].Min, 10.0f);
}

TEST(OkulReaderTest, ReadingTheSettingsKeepsTheReaderWhole)
{
    struct Case
    {
        const char* name;
        const char* json;
        size_t presets;
        int index;
        const char* firstName;
        float exposureMin, exposureMax;  // the limits after reading
        const char* logged;              // a line that must be logged, or ""
    };
    const Case cases[] = {
        {"no Settings keeps the defaults", R"({"Settings.Index":1})", 2, 1, "3DCal", 20, 1000000, ""},
        {"empty Settings restores the defaults", R"({"Settings":[],"Settings.Index":1})", 2, 1, "3DCal", 20,
         1000000, "no capture presets"},
        {"elements start from Default", R"({"Settings":[{"Gain":3},{"Name":"B"}]})", 2, 0, "Default", 20, 1000000,
         ""},
        {"index past the end is clamped", R"({"Settings":[{"Name":"A"}],"Settings.Index":7})", 1, 0, "A", 20,
         1000000, "preset 7 does not exist"},
        {"negative index is clamped", R"({"Settings.Index":-3})", 2, 0, "3DCal", 20, 1000000, "preset -3"},
        {"limits are read in pairs", R"({"Settings.Limits":[50,900,0,12]})", 2, 0, "3DCal", 50, 900, ""},
        {"short limits are refused", R"({"Settings.Limits":[50]})", 2, 0, "3DCal", 20, 1000000,
         "\"Settings.Limits\" holds 1 values"},
        {"long limits are refused", R"({"Settings.Limits":[1,2,3,4,5,6]})", 2, 0, "3DCal", 20, 1000000,
         "holds 6 values"},
        {"limits that are not numbers are refused", R"({"Settings.Limits":[1,"2",3,4]})", 2, 0, "3DCal", 20,
         1000000, "Settings.Limits"},
        {"a minimum above its maximum is refused", R"({"Settings.Limits":[900,50,0,12]})", 2, 0, "3DCal", 20,
         1000000, "Settings.Limits"},
        {"limits no float holds are refused", R"({"Settings.Limits":[0,1e39,0,12]})", 2, 0, "3DCal", 20, 1000000,
         "Settings.Limits"},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        TestFamilyReader reader;
        ReadReader(reader, c.json);
        ASSERT_EQ(reader.Presets.size(), c.presets) << c.name;
        EXPECT_EQ(reader.PresetIndex, c.index) << c.name;
        EXPECT_EQ(reader.Presets[0].Name, c.firstName) << c.name;
        EXPECT_EQ(reader.ClampedPresetIndex(), reader.PresetIndex) << c.name;
        EXPECT_EQ(reader.Features[2].Min, c.exposureMin) << c.name;
        EXPECT_EQ(reader.Features[2].Max, c.exposureMax) << c.name;
        EXPECT_EQ(reader.applied, 1) << c.name;
        if (*c.logged) { EXPECT_TRUE(log.Contains(c.logged)) << c.name << "\n" << log.Text(); }
    }
}

TEST(OkulReaderTest, DefaultPresetElementValues)
{
    TestFamilyReader reader;
    ReadReader(reader, R"({"Settings":[{"Gain":3}]})");
    ASSERT_EQ(reader.Presets.size(), 1u);
    EXPECT_EQ(reader.Presets[0].Name, "Default");
    EXPECT_EQ(reader.Presets[0].Exposure, 15000.0f);
    EXPECT_EQ(reader.Presets[0].Gain, 3.0f);
    EXPECT_EQ(reader.Presets[0].Gamma, 1.0f);
    EXPECT_FALSE(reader.Presets[0].FlipX);
}

TEST(OkulReaderTest, APresetNumberNoFloatHoldsKeepsItsValueThroughASave)
{
    vxtest::LogCapture log;
    TestFamilyReader reader;
    ReadReader(reader, R"({"Settings":[{"Name":"Far","Exposure":1e39,"Gain":-1e300,"Gamma":2}]})");
    ASSERT_EQ(reader.Presets.size(), 1u);
    EXPECT_EQ(reader.Presets[0].Exposure, 15000.0f);
    EXPECT_EQ(reader.Presets[0].Gain, 0.0f);
    EXPECT_EQ(reader.Presets[0].Gamma, 2.0f);
    EXPECT_EQ(reader.Features[2].Value, 15000.0f);

    // What is saved reads back as the same presets and limits.
    TestFamilyReader second;
    ReadReader(second, WriteReader(reader));
    EXPECT_EQ(second.Presets[0].Exposure, 15000.0f);
    EXPECT_EQ(second.Features[2].Max, 1000000.0f);
}

TEST(OkulReaderTest, PresetsAreClampedToTheFeatureLimits)
{
    TestFamilyReader reader;
    reader.Presets[0].Exposure = 5.0f;
    reader.Presets[0].Gain = 99.0f;
    ASSERT_TRUE(reader.CopyPresetToFeatures());
    EXPECT_EQ(reader.Features[2].Value, 20.0f);
    EXPECT_EQ(reader.Features[3].Value, 24.0f);
    // An index a caller left out of range picks the last preset, never a preset past the end.
    reader.PresetIndex = 9;
    ASSERT_TRUE(reader.CopyPresetToFeatures());
    EXPECT_EQ(reader.PresetIndex, 1);
    EXPECT_EQ(reader.Features[2].Value, 800.0f);
}

TEST(OkulReaderTest, LensMembersAreReadWhenPresent)
{
    struct Case
    {
        const char* json;
        int lens;
        bool undistort;
        int matrixRows;  // rows of the camera matrix after reading
    };
    const Case cases[] = {
        {R"({})", 3, true, 3},
        {R"({"Lens":5})", 5, true, 3},
        {R"({"Undistort":"true"})", 3, false, 3},
        {R"({"Undistort":1})", 3, false, 3},
        {R"({"Undistort":true})", 3, true, 3},
        {R"({"Intrinsics":{"Rows":1,"Columns":2,"Data":[1,2]}})", 3, true, 1},
        {R"({"Intrinsics":[1,2,3]})", 3, true, 3},
        {R"({"Intrinsics":{"Rows":3,"Columns":3,"Data":[1,2]}})", 3, true, 3},
    };
    for (const Case& c : cases)
    {
        OkulReader reader;
        reader.LensId = 3;
        reader.Undistort = true;
        reader.CameraMatrix = cv::Mat::eye(3, 3, CV_64F);
        rapidjson::Document doc;
        doc.Parse(c.json);
        OkulReader::ReadLensJson(reader, doc);
        EXPECT_EQ(reader.LensId, c.lens) << c.json;
        EXPECT_EQ(reader.Undistort.load(), c.undistort) << c.json;
        EXPECT_EQ(reader.CameraMatrix.rows, c.matrixRows) << c.json;
    }
}

TEST(OkulReaderTest, StoredFramesAreUndistortedOnlyWhenAsked)
{
    TestFamilyReader reader;
    reader.LensId = 1;
    reader.CameraMatrix = (cv::Mat_<double>(3, 3) << 40, 0, 31.5, 0, 40, 23.5, 0, 0, 1);
    reader.Distortion = (cv::Mat_<double>(1, 5) << -0.3, 0.1, 0, 0, 0);
    cv::Mat frame(48, 64, CV_8UC1);
    cv::randu(frame, 0, 255);

    reader.StoreFrame(frame);
    cv::Mat got;
    ASSERT_TRUE(reader.GetFrame(got));
    EXPECT_EQ(cv::norm(got, frame, cv::NORM_INF), 0.0);
    EXPECT_TRUE(reader.UndistortMap1.empty());
    EXPECT_EQ(reader.FrameCounter, 1);

    reader.Undistort = true;
    reader.StoreFrame(frame);
    ASSERT_TRUE(reader.GetFrame(got));
    EXPECT_GT(cv::norm(got, frame, cv::NORM_INF), 0.0);
    EXPECT_FALSE(reader.UndistortMap1.empty());
    EXPECT_EQ(reader.FrameCounter, 2);

    // While the Okul v2 capture collects pictures they are stored as taken.
    OkulV2CaptureInProgress() = true;
    reader.StoreFrame(frame);
    OkulV2CaptureInProgress() = false;
    ASSERT_TRUE(reader.GetFrame(got));
    EXPECT_EQ(cv::norm(got, frame, cv::NORM_INF), 0.0);
    EXPECT_EQ(reader.FrameCounter, 3);

    reader.ReleaseLens();
    EXPECT_TRUE(reader.UndistortMap1.empty());
    EXPECT_TRUE(reader.CameraMatrix.empty());
    reader.StoreFrame(frame);
    ASSERT_TRUE(reader.GetFrame(got));
    EXPECT_EQ(cv::norm(got, frame, cv::NORM_INF), 0.0);
}
}

namespace
{
TEST(OkulReaderLensTest, LensChangesReachFramesStoredOnACaptureThread)
{
    ASSERT_TRUE(OkulCameraLibrary::Get().LoadLensTable(OkulCameraLibrary::DefaultLensFile()));
    vxtest::TestFamilyReader reader;
    reader.Undistort = true;
    ASSERT_TRUE(reader.SetLens(2));
    EXPECT_EQ(reader.LensId, 2);
    EXPECT_EQ(reader.CameraMatrix.size(), cv::Size(3, 3));
    EXPECT_FALSE(reader.SetLens(42));
    EXPECT_TRUE(reader.CameraMatrix.empty());

    // The capture thread stores frames while the main thread switches lenses: every frame is
    // whole and of the camera's size.
    cv::Mat frame(120, 192, CV_8UC1, cv::Scalar(90));
    std::atomic<bool> done{false};
    std::thread capture([&] {
        for (int i = 0; i < 200; ++i) reader.StoreFrame(frame);
        done = true;
    });
    int lens = 0;
    cv::Mat got;
    while (!done)
    {
        reader.SetLens(lens);
        lens = (lens + 1) % 5;
        if (reader.GetFrame(got)) { ASSERT_EQ(got.size(), frame.size()); }
    }
    capture.join();
    EXPECT_EQ(reader.FrameCounter, 200);
}
}
