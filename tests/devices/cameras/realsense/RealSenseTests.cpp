// The RealSense reader and camera device over the test depth-camera library: the reader's
// pictures (channels swapped, rows flipped), time-outs and the scan; the device's stream
// settings and inspector remapping, its frames through the capture thread into an upright
// texture, failed and doubled starts, and the default library of a machine without one.
#include "devices/cameras/CameraDeviceWorld.h"
#include "devices/tracking/InspectorPanelText.h"

#include "core/util/ClusterLink.h"
#include "core/util/CvMatSlot.h"
#include "core/util/LogCapture.h"
#include "devices/cameras/realsense/RealSenseReceiverDeviceNode.h"
#include "devices/cameras/realsense/RealSenseReader.h"
#include "devices/DeviceRunOn.h"
#include "platform/sdk/realsense/RealSenseTestSdk.h"
#include "support/StandInMachineEntry.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"

#include <opencv2/core.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
using vxrs::RealSenseTestSdk;
const std::string kRealSenseSource = std::string(vxrs::kTestCameraName) + " (" + vxrs::kTestCameraSerial + ")";

TEST(RealSenseReader, PicturesAreSwappedToBgrAndFlippedAndAFailedWaitKeepsThem)
{
    RealSenseTestSdk sdk;
    RealSenseReader reader;
    reader.serial = vxrs::kTestCameraSerial;
    reader.colorStream.width = 640;
    reader.colorStream.height = 480;
    reader.depthStream.width = 424;
    reader.depthStream.height = 240;
    reader.SetColorScheme(2.0f);  // black to white
    reader.SetDistanceRange(0.5f, 4.5f);
    ASSERT_TRUE(reader.Start()) << reader.lastError;
    reader.running = true;
    EXPECT_EQ(sdk.lastDepth.width, 424);
    EXPECT_EQ(sdk.lastColour.height, 480);
    reader.Update(true, true);
    const cv::Mat& colour = *reader.colorImage;
    ASSERT_EQ(colour.rows, 480);
    ASSERT_EQ(colour.cols, 640);
    // The frame's top half is red, its bottom half blue: after the flip the first row is the
    // frame's last (blue), and red stands in BGR order.
    EXPECT_EQ(colour.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(colour.at<cv::Vec3b>(479, 10), cv::Vec3b(0, 0, 255));
    const cv::Mat& depth = *reader.depthImage;
    ASSERT_EQ(depth.rows, 240);
    ASSERT_EQ(depth.cols, 424);
    // Near at the left is dark, far at the right bright; no depth stays black (column 0, and
    // the frame's top quarter, now the last rows).
    EXPECT_EQ(depth.at<cv::Vec3b>(10, 0), cv::Vec3b(0, 0, 0));
    EXPECT_LT(depth.at<cv::Vec3b>(10, 5)[0], 10);
    EXPECT_GT(depth.at<cv::Vec3b>(10, 423)[0], 245);
    EXPECT_EQ(depth.at<cv::Vec3b>(239, 200), cv::Vec3b(0, 0, 0));

    // A time-out and a set without its colour frame: the pictures stay as they were.
    const cv::Mat before = depth.clone();
    sdk.timeOut = true;
    reader.Update(true, true);
    EXPECT_EQ(cv::norm(*reader.depthImage, before, cv::NORM_INF), 0.0);
    sdk.timeOut = false;
    sdk.noColor = true;
    reader.colorImage->release();
    reader.Update(true, true);
    EXPECT_TRUE(reader.colorImage->empty());
    reader.Stop();
    EXPECT_TRUE(reader.depthImage->empty());
    EXPECT_TRUE(reader.serial.empty());
    EXPECT_FALSE(reader.HasPipeline());
    reader.Update(true, true);  // without a pipeline: returns at once
}

// Each update waits for one frame set, and refreshes only the pictures it was asked for.
TEST(RealSenseReader, AnUpdateWaitsForOneSetAndRefreshesOnlyTheWantedPictures)
{
    const struct
    {
        bool wantColor, wantDepth;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.wantColor) + std::to_string(c.wantDepth));
        RealSenseTestSdk sdk;
        RealSenseReader reader;
        reader.serial = vxrs::kTestCameraSerial;
        ASSERT_TRUE(reader.Start()) << reader.lastError;
        reader.running = true;
        reader.Update(c.wantColor, c.wantDepth);
        EXPECT_EQ(sdk.waits.load(), 1);
        EXPECT_EQ(reader.colorImage->empty(), !c.wantColor);
        EXPECT_EQ(reader.depthImage->empty(), !c.wantDepth);
        reader.Stop();
    }
}

// The coloured depth picture is the colorizer's, at the size it made, whatever the depth
// frame's size.
TEST(RealSenseReader, TheDepthPictureTakesTheSizeTheColorizerMade)
{
    RealSenseTestSdk sdk;
    sdk.colorizedShrink = 40;
    RealSenseReader reader;
    reader.serial = vxrs::kTestCameraSerial;
    reader.depthStream.width = 424;
    reader.depthStream.height = 240;
    ASSERT_TRUE(reader.Start()) << reader.lastError;
    reader.running = true;
    reader.Update(false, true);
    const cv::Mat& depth = *reader.depthImage;
    EXPECT_EQ(depth.rows, 200);
    EXPECT_EQ(depth.cols, 384);
    reader.Stop();
}

// Which frame of a set becomes the colour picture: the colour frame, else an infrared frame in
// RGB8; an infrared frame of another format gives none, and neither does a result that is not
// a frame set, which counts as empty.
TEST(RealSenseReader, TheColourPictureFallsBackToAnRgbInfraredFrameOnly)
{
    struct Case
    {
        const char* what;
        int infraredFormat;
        bool composite;
        bool pictured;
    };
    const Case cases[] = {
        {"a colour frame", 0, true, true},
        {"an RGB8 infrared frame", vxrs::Format_RGB8, true, true},
        {"a BGR8 infrared frame", vxrs::Format_BGR8, true, false},
        {"single frames, no set", 0, false, false},
    };
    for (const Case& c : cases)
    {
        RealSenseTestSdk sdk;
        sdk.colorAsInfrared = c.infraredFormat;
        sdk.notComposite = !c.composite;
        RealSenseReader reader;
        reader.serial = vxrs::kTestCameraSerial;
        reader.colorStream.width = 64;
        reader.colorStream.height = 48;
        ASSERT_TRUE(reader.Start()) << reader.lastError;
        reader.running = true;
        reader.Update(true, true);
        ASSERT_EQ(!reader.colorImage->empty(), c.pictured) << c.what;
        if (c.pictured)
        {
            // Swapped to BGR and flipped as a colour frame is: the frame's blue bottom row first.
            EXPECT_EQ(reader.colorImage->at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0)) << c.what;
            EXPECT_FALSE(reader.depthImage->empty()) << c.what;
        }
        else
        {
            // The update ended at the missing picture: no depth picture either.
            EXPECT_TRUE(reader.depthImage->empty()) << c.what;
        }
        reader.Stop();
    }
}

TEST(RealSenseReader, ColorizerOptionsOutOfRangeAreKept)
{
    RealSenseReader reader;
    EXPECT_EQ(reader.ColorizerOption(vxrs::Option_ColorScheme), 9.0f);
    EXPECT_EQ(reader.ColorizerOption(vxrs::Option_MaxDistance), 6.0f);
    reader.SetColorScheme(14.0f);
    EXPECT_EQ(reader.ColorizerOption(vxrs::Option_ColorScheme), 9.0f);
    // A refused minimum skips the maximum.
    reader.SetDistanceRange(-1.0f, 3.0f);
    EXPECT_EQ(reader.ColorizerOption(vxrs::Option_MinDistance), 0.2f);
    EXPECT_EQ(reader.ColorizerOption(vxrs::Option_MaxDistance), 6.0f);
    reader.SetDistanceRange(1.0f, 3.0f);
    EXPECT_EQ(reader.ColorizerOption(vxrs::Option_MaxDistance), 3.0f);
}

TEST(RealSenseScan, ListsCamerasWithSerialsAndKeepsThoseFoundBeforeAFailure)
{
    std::vector<std::pair<std::string, std::string>> out{{"x", "y"}};
    RealSenseScan scan;
    scan.Run(out);  // the absent library: nothing
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(scan.state, 0);
    RealSenseTestSdk sdk;
    sdk.cameras = {{"D435", "111", true}, {"D415", "", false}, {"D455", "333", true}};
    scan.Run(out);
    EXPECT_EQ(out, (std::vector<std::pair<std::string, std::string>>{{"111", "D435"}, {"333", "D455"}}));
    sdk.failQuery = true;
    scan.Run(out);
    EXPECT_EQ(out, (std::vector<std::pair<std::string, std::string>>{{"111", "D435"}}));
}

TEST(RealSenseOptionLists, VariantsFillTheirListsAndUnknownOnesLeaveThem)
{
    std::vector<std::string> list{"keep"};
    FillDepthFrameRateNames(list, 1);
    EXPECT_EQ(list, std::vector<std::string>{"keep"});
    FillDepthFrameRateNames(list, 2);
    EXPECT_EQ(list, (std::vector<std::string>{"6", "15", "30"}));
    FillColorFrameRateNames(list, 1);
    EXPECT_EQ(list, (std::vector<std::string>{"6", "30", "60"}));
    FillColorFrameRateNames(list, 7);
    EXPECT_EQ(list, (std::vector<std::string>{"6", "30", "60"}));
    std::vector<std::string> colour, depth;
    FillResolutionNames(colour, depth);
    EXPECT_EQ(colour.size(), 9u);
    EXPECT_EQ(depth.back(), "1280x720");
}

class RealSenseDeviceTest : public cameratest::CameraDeviceWorld
{
protected:
    void SetUp() override
    {
        CameraDeviceWorld::SetUp();
        RegisterDeviceMaker(DeviceType_RealSenseReceiver, &MakeDevice<RealSenseReceiverDeviceNode>);
    }
    RealSenseReceiverDeviceNode* AddRealSense(const std::string& source)
    {
        auto* d = AddCamera<RealSenseReceiverDeviceNode>(DeviceType_RealSenseReceiver);
        if (!d) return nullptr;
        OfferAndSelect(*d, DeviceFamily_RealSense, source);
        Switch(*d, true);
        return d;
    }
    // A device on the test camera with its settings read from `json`, once it streams.
    RealSenseReceiverDeviceNode* Streaming(const char* json)
    {
        RealSenseReceiverDeviceNode* d = AddRealSense(kRealSenseSource);
        if (!d) return nullptr;
        rapidjson::Document doc;
        doc.Parse(json);
        d->ReadDeviceJson(doc);
        if (!FramesUntil([&] { return d->IsRunning() || !d->Running.Value(); }) || !d->IsRunning()) return nullptr;
        return d;
    }
    // Program frames with the device controller's status step, until no capture is left
    // that a device let go of.
    bool UntilCapturesEnded()
    {
        return FramesUntil([&] {
            controller->UpdateStatus();
            return controller->LingeringWorkCount() == 0;
        });
    }
    // Made by a test; outlives the devices, which the world's tear-down removes first.
    RealSenseTestSdk& Sdk()
    {
        if (!sdk) sdk = std::make_unique<RealSenseTestSdk>();
        return *sdk;
    }
    std::unique_ptr<RealSenseTestSdk> sdk;
    vxtest::LogCapture log;
};

TEST_F(RealSenseDeviceTest, StreamSettingsFollowTheIndicesWithTheirFallbacks)
{
    auto* d = AddCamera<RealSenseReceiverDeviceNode>(DeviceType_RealSenseReceiver);
    ASSERT_NE(d, nullptr);
    d->ApplyStreamSettings();
    struct Config
    {
        int w, h, fps;
    };
    const auto same = [](const RealSenseStreamConfig& c, Config e) { return c.width == e.w && c.height == e.h && c.fps == e.fps; };
    EXPECT_TRUE(same(d->ColorConfig(), {848, 480, 30}));
    EXPECT_TRUE(same(d->StereoConfig(), {848, 480, 30}));
    struct Case
    {
        const char* json;
        Config colour;
        Config stereo;
    } cases[] = {
        {R"({"rgb_resolution": 8, "rgb_fps": 3})", {1920, 1080, 30}, {848, 480, 30}},   // index past "6 15 30"
        {R"({"rgb_resolution": 1, "rgb_fps": 2})", {320, 240, 60}, {848, 480, 30}},
        {R"({"rgb_resolution": 42, "rgb_fps": 0})", {848, 480, 6}, {848, 480, 30}},     // outside the list
        {R"({"stereo_resolution": 5, "stereo_fps": 4})", {848, 480, 6}, {1280, 720, 30}},
        {R"({"stereo_resolution": 0, "stereo_fps": 4})", {848, 480, 6}, {424, 240, 90}},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document doc;
        doc.Parse(c.json);
        d->ReadDeviceJson(doc);
        EXPECT_TRUE(same(d->ColorConfig(), c.colour)) << c.json << " " << d->ColorConfig().width << "x"
                                                       << d->ColorConfig().height << "@" << d->ColorConfig().fps;
        EXPECT_TRUE(same(d->StereoConfig(), c.stereo)) << c.json << " " << d->StereoConfig().fps;
    }
}

TEST_F(RealSenseDeviceTest, ANewResolutionRemapsTheFrameRateInOneUndoStep)
{
    struct Case
    {
        uint32_t fromResolution, fromFps, toResolution, expectedFps;
    } cases[] = {
        {4, 3, 7, 2},  // 640x480 at 60 to 1280x720: 30
        {1, 2, 0, 2},  // 320x240 at 60 to 320x180: the same list keeps 60
        {1, 1, 8, 2},  // low 30 to high: 30
        {0, 0, 7, 0},  // 6 stays
        {7, 1, 0, 1},  // high 15 to low: 30
        {1, 2, 4, 3},  // low 60 to the four rates: 60
        {7, 1, 4, 1},  // high to the four rates: the index stays
        {4, 1, 1, 1},  // 15 to low: 30
    };
    auto* d = AddCamera<RealSenseReceiverDeviceNode>(DeviceType_RealSenseReceiver);
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases)
    {
        d->RgbResolution.SetSilently(c.fromResolution);
        d->RgbFps.SetSilently(c.fromFps);
        d->ChooseColorResolution(c.toResolution);
        EXPECT_EQ(d->RgbResolution.Value(), c.toResolution);
        EXPECT_EQ(d->RgbFps.Value(), c.expectedFps) << c.fromResolution << " " << c.fromFps << " " << c.toResolution;
    }
    d->RgbResolution.SetSilently(4);
    d->RgbFps.SetSilently(3);
    const size_t before = undo->History().size();
    d->ChooseColorResolution(7);
    EXPECT_EQ(undo->History().size(), before + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(d->RgbResolution.Value(), 4u);
    EXPECT_EQ(d->RgbFps.Value(), 3u);
    // Stereo 1280x720 takes at most "30".
    d->StereoFps.SetSilently(4);
    d->ChooseStereoResolution(5);
    EXPECT_EQ(d->StereoFps.Value(), 2u);
    // Distances brought back into order when an edit ends.
    d->StereoMinDistance.SetSilently(9.0f);
    d->OrderDistances();
    EXPECT_EQ(d->StereoMinDistance.Value(), 6.0f);
    EXPECT_EQ(d->StereoMaxDistance.Value(), 6.0f);
    EXPECT_EQ(d->Reader().ColorizerOption(vxrs::Option_MinDistance), 6.0f);
}

// The colorizer block of the inspector in real frames: "Reset to default" puts the four
// colorizer settings back in one undo step and hands them to the colorizer; "Depth equalizer"
// hides the distance fields, which mean nothing while it is on.
class RealSensePanelTest : public uitest::PanelHarness<RealSenseDeviceTest>
{
protected:
    void Redraw() override { PanelFrame(kSize, [this] { device->DrawSettings(); }); }
    float Find(const char* label) { return FindItem(label, kSize, 12.0f, kSize.y); }
    const ImVec2 kSize{420.0f, 900.0f};
    HeadlessImGui imgui{ImVec2(1280, 900)};
    RealSenseReceiverDeviceNode* device = nullptr;
};

TEST_F(RealSensePanelTest, ResetToDefaultIsOneUndoStepAndTheEqualizerHidesTheDistances)
{
    device = AddCamera<RealSenseReceiverDeviceNode>(DeviceType_RealSenseReceiver);
    ASSERT_NE(device, nullptr);
    device->StereoMinDistance.SetSilently(1.5f);
    device->StereoMaxDistance.SetSilently(9.0f);
    device->StereoColorScheme.SetSilently(3u);
    Redraw();
    const float reset = Find("Reset to default");
    ASSERT_GE(reset, 0.0f);
    const size_t before = undo->History().size();
    Click(12.0f, reset + 2.0f);
    EXPECT_FLOAT_EQ(device->StereoMinDistance.Value(), 0.2f);
    EXPECT_FLOAT_EQ(device->StereoMaxDistance.Value(), 6.0f);
    EXPECT_EQ(device->StereoColorScheme.Value(), 9u);
    EXPECT_FALSE(device->StereoHistogramEqual.Value());
    struct
    {
        int option;
        float value;
    } colorizer[] = {{vxrs::Option_MinDistance, 0.2f},
                     {vxrs::Option_MaxDistance, 6.0f},
                     {vxrs::Option_ColorScheme, 9.0f},
                     {vxrs::Option_HistogramEqualization, 0.0f}};
    for (const auto& c : colorizer) EXPECT_FLOAT_EQ(device->Reader().ColorizerOption(c.option), c.value) << c.option;
    EXPECT_EQ(undo->History().size(), before + 1) << "one step for the four settings";
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(device->StereoMinDistance.Value(), 1.5f);
    EXPECT_FLOAT_EQ(device->StereoMaxDistance.Value(), 9.0f);
    EXPECT_EQ(device->StereoColorScheme.Value(), 3u);

    ASSERT_GE(Find("Min depth [m]"), 0.0f);
    const float equalizer = Find("Depth equalizer");
    ASSERT_GE(equalizer, 0.0f);
    LetASecondPass();
    Click(12.0f, equalizer + 2.0f);
    Redraw();
    EXPECT_TRUE(device->StereoHistogramEqual.Value());
    EXPECT_FLOAT_EQ(device->Reader().ColorizerOption(vxrs::Option_HistogramEqualization), 1.0f);
    EXPECT_LT(Find("Min depth [m]"), 0.0f);
    EXPECT_LT(Find("Max depth [m]"), 0.0f);
}

// The stream combos as an operator uses them: a colour resolution picked from its list
// remaps the rate in the same undo step, and the rate list then offered is the new
// resolution's.
TEST_F(RealSensePanelTest, APickedResolutionRemapsTheRateAndOffersItsOwnRates)
{
    device = AddCamera<RealSenseReceiverDeviceNode>(DeviceType_RealSenseReceiver);
    ASSERT_NE(device, nullptr);
    device->RgbResolution.SetSilently(4);  // "640x480"
    device->RgbFps.SetSilently(3);         // "60"
    Redraw();
    const float resolution = Find("Resolution##rgb");
    ASSERT_GE(resolution, 0.0f);
    // Opens the combo at y; its entries from top to bottom.
    const auto open = [&](float y) {
        LetASecondPass();
        Click(200.0f, y + 2.0f);
        Redraw();
        ImGuiWindow* list = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
        if (!list) return std::vector<std::pair<ImGuiID, float>>{};
        return PopupEntriesDown(list->Pos.x + 20.0f, list->Pos.y, list->Pos.y + list->Size.y);
    };
    const auto entries = open(resolution);
    ASSERT_GE(entries.size(), 8u);
    undo->ClearHistory();
    Click(20.0f + GImGui->OpenPopupStack.back().Window->Pos.x, entries[7].second + 2.0f);  // "1280x720"
    Redraw();
    EXPECT_EQ(device->RgbResolution.Value(), 7u);
    EXPECT_EQ(device->RgbFps.Value(), 2u) << "60 is not offered there: 30";
    EXPECT_EQ(device->ColorConfig().width, 1280);
    EXPECT_EQ(device->ColorConfig().fps, 30);
    EXPECT_EQ(undo->History().size(), 1u) << "the resolution and its rate are one step";

    const float rate = Find("FPS##rgb");
    ASSERT_GE(rate, 0.0f);
    EXPECT_EQ(open(rate).size(), 3u) << "6, 15 and 30 at 1280x720";
    EXPECT_EQ(LettersOfTopPopup(), "61530");
}

// A distance typed past the other is brought back into order as it is taken, and the edit is
// one undo step back to the value it started from: undone, no minimum is left above the maximum.
TEST_F(RealSensePanelTest, ATypedDistanceIsOrderedAndOneUndoStep)
{
    device = AddCamera<RealSenseReceiverDeviceNode>(DeviceType_RealSenseReceiver);
    ASSERT_NE(device, nullptr);
    device->StereoMinDistance.SetSilently(1.5f);
    device->StereoMaxDistance.SetSilently(6.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    io.KeyMap[ImGuiKey_A] = 'A';
    Redraw();
    struct Case
    {
        const char* field;
        const char* typed;
        float min, max;
    };
    // The rules in their order: a minimum above the maximum becomes the maximum, and so a
    // maximum typed below the minimum takes the minimum down with it.
    const Case cases[] = {{"Min depth [m]", "9", 6.0f, 6.0f},
                          {"Max depth [m]", "0.5", 0.5f, 0.5f},
                          {"Max depth [m]", "40", 1.5f, 16.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        device->StereoMinDistance.SetSilently(1.5f);
        device->StereoMaxDistance.SetSilently(6.0f);
        device->OnPropertyChanged(227);
        const float y = Find(c.field);
        ASSERT_GE(y, 0.0f);
        undo->ClearHistory();
        RetypeAt(200.0f, y + 2.0f, c.typed);
        EXPECT_FLOAT_EQ(device->StereoMinDistance.Value(), c.min);
        EXPECT_FLOAT_EQ(device->StereoMaxDistance.Value(), c.max);
        EXPECT_FLOAT_EQ(device->Reader().ColorizerOption(vxrs::Option_MinDistance), c.min);
        EXPECT_FLOAT_EQ(device->Reader().ColorizerOption(vxrs::Option_MaxDistance), c.max);
        EXPECT_EQ(undo->History().size(), 1u) << "one edit, one step";
        ASSERT_TRUE(undo->Undo());
        EXPECT_FLOAT_EQ(device->StereoMinDistance.Value(), 1.5f);
        EXPECT_FLOAT_EQ(device->StereoMaxDistance.Value(), 6.0f);
    }
}

// A distance drag whose field goes while the button is held (the equaliser switched on by a peer
// or an undo) still ends as its one undo step, brought into order, when the field goes.
TEST_F(RealSensePanelTest, ADistanceDragCutShortIsStillOneUndoStep)
{
    device = AddCamera<RealSenseReceiverDeviceNode>(DeviceType_RealSenseReceiver);
    ASSERT_NE(device, nullptr);
    Redraw();
    const float y = Find("Max depth [m]");
    ASSERT_GE(y, 0.0f);
    undo->ClearHistory();
    Mouse(200.0f, y + 2.0f, false);
    Redraw();
    Mouse(200.0f, y + 2.0f, true);
    Redraw();
    for (int i = 1; i <= 6; ++i)
    {
        Mouse(200.0f + 10.0f * i, y + 2.0f, true);
        Redraw();
    }
    const float dragged = device->StereoMaxDistance.Value();
    ASSERT_GT(dragged, 6.0f) << "the drag moves the maximum";
    device->StereoHistogramEqual.SetSilently(true);
    Redraw();
    Mouse(260.0f, y + 2.0f, false);
    Redraw();
    EXPECT_EQ(undo->History().size(), 1u) << "the drag is one step";
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(device->StereoMaxDistance.Value(), 6.0f);
    EXPECT_FLOAT_EQ(device->StereoMinDistance.Value(), 0.2f) << "the minimum was not edited";
}

TEST_F(RealSenseDeviceTest, FramesReachTheSlotsAndAnUprightDepthTexture)
{
    RealSenseTestSdk& sdk = Sdk();
    RealSenseReceiverDeviceNode* d = AddRealSense(kRealSenseSource);
    ASSERT_NE(d, nullptr);
    rapidjson::Document doc;
    doc.Parse(R"({"rgb_resolution": 4, "rgb_fps": 2, "stereo_resolution": 0, "stereo_color_scheme": 2,
                  "stereo_min_distance": 0.5, "stereo_max_distance": 4.5})");
    d->ReadDeviceJson(doc);
    ASSERT_TRUE(FramesUntil([&] { return d->IsRunning() || !d->Running.Value(); })) << log.Text();
    ASSERT_TRUE(d->IsRunning()) << log.Text();
    EXPECT_EQ(sdk.lastSerial, vxrs::kTestCameraSerial);
    EXPECT_EQ(sdk.lastColour.width, 640);
    EXPECT_EQ(sdk.lastColour.fps, 30);
    EXPECT_EQ(sdk.lastDepth.width, 424);
    EXPECT_EQ(d->GetInfoText(), kRealSenseSource);
    EXPECT_EQ(d->ColorImage().GetImage().rows, 480);
    EXPECT_EQ(d->ColorImage().GetImage().at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));  // as the reader gives it
    EXPECT_EQ(d->DepthImage().GetImage().cols, 424);
    const cameratest::Pixels p = cameratest::ReadBack(*d->GetTexture());
    ASSERT_EQ(p.width, 424);
    ASSERT_EQ(p.height, 240);
    // The camera's top quarter has no depth: black at the top of the texture; far is bright.
    EXPECT_EQ(p.At(200, 5), (cameratest::Rgba8{0, 0, 0, 255}));
    EXPECT_GT(p.At(420, 230)[0], 240);
    EXPECT_LT(p.At(3, 230)[0], 15);
    const int counter = d->DepthImage().GetChangeCounter();
    ASSERT_TRUE(FramesUntil([&] { return d->DepthImage().GetChangeCounter() != counter; }));

    std::vector<int> syncFrames;
    GetDeviceControllerHooks().sendSyncControlFrame = [&](uint8_t type) { syncFrames.push_back(type); };
    d->Running.Set(false);
    Frame();
    Frame();
    EXPECT_EQ(syncFrames, (std::vector<int>{7, 6}));  // busy while it stops, then ready
    EXPECT_FALSE(d->Opened());
    EXPECT_FALSE(d->GetTexture());
    EXPECT_TRUE(d->ColorImage().IsEmpty());
    // The capture ends by itself, and its pipeline with it.
    ASSERT_TRUE(UntilCapturesEnded());
    EXPECT_EQ(sdk.stops.load(), 1);
    EXPECT_TRUE(log.Contains("\"" + d->NameText() + "\" disabled")) << log.Text();
}

// The depth colours are set from the panel on the main thread while the capture thread colours
// every frame with them: each frame takes one whole set of options, and the last one set is
// the one the pictures show. (The thread checker of scripts/sanitize reports the two threads
// meeting on the colorizer's options when they are not guarded.)
// The colourised depth picture is an OpenCV picture like the colour one, its channels in
// blue, green, red order, as the nodes and the people tracker read it; the device's texture
// shows the same colours. "Classic" colours near blue: the near pixels of the slot are blue
// read as BGR, and those of the texture blue read as RGB.
TEST_F(RealSenseDeviceTest, TheDepthPictureKeepsItsColoursInBgrOrder)
{
    Sdk();
    RealSenseReceiverDeviceNode* d = Streaming(R"({"stereo_resolution": 0, "stereo_color_scheme": 1,
                                                  "stereo_min_distance": 0.5, "stereo_max_distance": 4.5})");
    ASSERT_NE(d, nullptr) << log.Text();
    const cv::Mat depth = d->DepthImage().GetImage().clone();
    const cameratest::Pixels p = cameratest::ReadBack(*d->GetTexture());
    ASSERT_EQ(depth.cols, p.width);
    ASSERT_EQ(depth.rows, p.height);
    // Near is at the left: column 3, in every row that has a depth.
    int slotRows = 0, textureRows = 0;
    for (int y = 0; y < depth.rows; ++y)
    {
        const cv::Vec3b bgr = depth.at<cv::Vec3b>(y, 3);
        if (bgr != cv::Vec3b(0, 0, 0))
        {
            ++slotRows;
            EXPECT_GT(bgr[0], 200) << "slot row " << y << ": blue";
            EXPECT_LT(bgr[2], 60) << "slot row " << y << ": red";
        }
        const cameratest::Rgba8 rgba = p.At(3, y);
        if (rgba[0] != 0 || rgba[1] != 0 || rgba[2] != 0)
        {
            ++textureRows;
            EXPECT_GT(rgba[2], 200) << "texture row " << y << ": blue";
            EXPECT_LT(rgba[0], 60) << "texture row " << y << ": red";
        }
    }
    EXPECT_GT(slotRows, 0);
    EXPECT_EQ(slotRows, textureRows);
}

TEST_F(RealSenseDeviceTest, DepthColoursChangedWhileStreamingReachTheNextPictures)
{
    RealSenseTestSdk& sdk = Sdk();
    RealSenseReceiverDeviceNode* d = Streaming(R"({"stereo_resolution": 0, "stereo_color_scheme": 2,
                                                  "stereo_min_distance": 0.5, "stereo_max_distance": 4.5})");
    ASSERT_NE(d, nullptr) << log.Text();
    // Black to white and back, edited as the panel edits them, while the thread goes on
    // colouring frames: a few hundred edits over a dozen frame sets.
    auto edit = [d](int i) {
        d->StereoColorScheme.Set(i % 2 ? 2u : 3u);
        d->OnPropertyChanged(225);
        d->StereoMinDistance.Set(i % 2 ? 0.5f : 0.6f);
        d->OnPropertyChanged(228);
    };
    const int waitsBefore = sdk.waits.load();
    int edits = 0;
    ASSERT_TRUE(vxtest::StepUntil([&] { return sdk.waits.load() >= waitsBefore + 12; }, [&] {
        for (int k = 0; k < 20; ++k) edit(edits++);
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    EXPECT_GT(edits, 200);
    edit(0);  // white to black from 0.6 m: far is dark now
    d->StereoMinDistance.Set(0.5f);
    d->OnPropertyChanged(228);
    EXPECT_EQ(d->Reader().ColorizerOption(vxrs::Option_ColorScheme), 3.0f);
    EXPECT_EQ(d->Reader().ColorizerOption(vxrs::Option_MinDistance), 0.5f);
    // A frame set waited for after the last edit is coloured with it: far (right) dark, near
    // (left) bright, in the picture's bottom row (the camera's top row after the flip has no
    // depth, so a lower row of the camera is read).
    const int waitsAfter = sdk.waits.load();
    ASSERT_TRUE(FramesUntil([&] { return sdk.waits.load() >= waitsAfter + 3; }));
    const int counter = d->DepthImage().GetChangeCounter();
    ASSERT_TRUE(FramesUntil([&] { return d->DepthImage().GetChangeCounter() != counter; }));
    const cv::Mat depth = d->DepthImage().GetImage().clone();
    ASSERT_EQ(depth.cols, 424);
    ASSERT_EQ(depth.rows, 240);
    EXPECT_LT(depth.at<cv::Vec3b>(10, 420)[0], 15);
    EXPECT_GT(depth.at<cv::Vec3b>(10, 3)[0], 240);
}

// The capture thread waits on the pipeline for up to 15 s; a stop that dropped the pipeline
// before the thread had left that wait would pull it out from under the thread.
TEST_F(RealSenseDeviceTest, AStopEndsTheCaptureThreadBeforeThePipelineGoes)
{
    RealSenseTestSdk& sdk = Sdk();
    sdk.frameIntervalMs = 100;  // each wait lasts a while: the stop comes during one
    RealSenseReceiverDeviceNode* d = AddRealSense(kRealSenseSource);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return d->IsRunning() || !d->Running.Value(); })) << log.Text();
    ASSERT_TRUE(d->IsRunning());
    // The pair was taken: the thread is back in its wait.
    ASSERT_TRUE(vxtest::StepUntil([&] { return sdk.waits.load() >= 2; }, [] {}));
    d->Running.Set(false);
    Frame();
    Frame();
    EXPECT_FALSE(d->Opened());
    ASSERT_TRUE(UntilCapturesEnded());
    EXPECT_EQ(sdk.stops.load(), 1);
    EXPECT_EQ(sdk.stopsDuringWait.load(), 0);
}

// A camera that stops delivering holds the capture thread in its wait for a frame set, up to
// the reader's time-out of 15 s. Switching the device off, or deleting it, returns all the same
// with that wait still going on: the device controller keeps the capture until the wait is
// over, and only then does the pipeline go. Switched on again, the device streams anew.
TEST_F(RealSenseDeviceTest, SwitchingOffOrDeletingReturnsWhileTheCaptureThreadStillWaits)
{
    RealSenseTestSdk& sdk = Sdk();
    for (const bool deleting : {false, true})
    {
        SCOPED_TRACE(deleting ? "deleted" : "switched off");
        const int stopsBefore = sdk.stops.load();
        RealSenseReceiverDeviceNode* d = AddRealSense(kRealSenseSource);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(FramesUntil([&] { return d->IsRunning() || !d->Running.Value(); })) << log.Text();
        ASSERT_TRUE(d->IsRunning()) << log.Text();
        // From now on no frame set comes; the thread is in a wait begun after that.
        sdk.holdFrames = true;
        const int waitsBefore = sdk.waits.load();
        ASSERT_TRUE(FramesUntil([&] { return sdk.waits.load() > waitsBefore && sdk.waitsInProgress.load() == 1; }));

        if (deleting)
            controller->RemoveDevice(d);
        else
        {
            d->Running.Set(false);
            Frame();
            Frame();
            EXPECT_FALSE(d->Opened());
            EXPECT_FALSE(d->GetTexture());
        }
        EXPECT_EQ(sdk.waitsInProgress.load(), 1) << "the capture thread's wait had ended before the return";
        EXPECT_EQ(sdk.stops.load(), stopsBefore) << "the pipeline stays while its thread waits on it";
        EXPECT_EQ(controller->LingeringWorkCount(), 1u);

        // The camera delivers again: the wait ends, the pipeline goes, the controller lets go.
        sdk.holdFrames = false;
        ASSERT_TRUE(UntilCapturesEnded());
        EXPECT_EQ(sdk.stops.load(), stopsBefore + 1);
        EXPECT_EQ(sdk.stopsDuringWait.load(), 0);
        if (!deleting)
        {
            Switch(*d, true);
            ASSERT_TRUE(FramesUntil([&] { return d->IsRunning() || !d->Running.Value(); })) << log.Text();
            EXPECT_TRUE(d->IsRunning()) << log.Text();
            d->Running.Set(false);
            Frame();
            Frame();
            ASSERT_TRUE(UntilCapturesEnded());
            controller->RemoveDevice(d);
        }
    }
}

// The program quits while a camera still waits for a frame set: the shut-down's switch-off
// leaves the capture to the device controller, the devices go, and the controller's own end
// waits for that last wait; the pipeline is stopped once, after the wait, never under it.
TEST_F(RealSenseDeviceTest, QuittingWhileTheCaptureThreadStillWaitsStopsThePipelineOnceAfterTheWait)
{
    RealSenseTestSdk& sdk = Sdk();
    RealSenseReceiverDeviceNode* d = AddRealSense(kRealSenseSource);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return d->IsRunning() || !d->Running.Value(); })) << log.Text();
    ASSERT_TRUE(d->IsRunning()) << log.Text();
    sdk.holdFrames = true;
    const int waitsBefore = sdk.waits.load();
    ASSERT_TRUE(FramesUntil([&] { return sdk.waits.load() > waitsBefore && sdk.waitsInProgress.load() == 1; }));

    // The shut-down's device steps, then the controller's end as the program's unregistration
    // makes it. The camera delivers again only once that end has begun.
    controller->DisableAll();
    controller->RemoveAllDevices();
    ASSERT_EQ(controller->LingeringWorkCount(), 1u);
    EXPECT_EQ(sdk.stops.load(), 0);
    std::atomic<bool> ending{false};
    std::thread camera([&] {
        while (!ending.load()) std::this_thread::yield();
        sdk.holdFrames = false;
    });
    SetDeviceSources(nullptr);
    SetDeviceController(nullptr);
    ending = true;
    controller.reset();
    camera.join();
    EXPECT_EQ(sdk.waitsInProgress.load(), 0) << "the controller ended before its capture's wait";
    EXPECT_EQ(sdk.stops.load(), 1);
    EXPECT_EQ(sdk.stopsDuringWait.load(), 0);

    // The world's tear-down ends a controller of its own.
    controller = std::make_unique<DeviceController>();
    SetDeviceController(controller.get());
    SetDeviceSources(&controller->sources);
}

TEST_F(RealSenseDeviceTest, AStartThatFailsIsLoggedAndSwitchesRunningOff)
{
    struct Case
    {
        bool withSdk;
        bool failStart;
        const char* source;
        const char* line;
    } cases[] = {
        {false, false, "Intel RealSense D435 (VXRS0001)", "Failed to start \"Intel RealSense D435 (VXRS0001)\": RealSense library not available"},
        {true, true, "Intel RealSense D435 (VXRS0001)", "Failed to start \"Intel RealSense D435 (VXRS0001)\": failed to start the pipeline"},
        {true, false, "Other camera (999)", "Failed to start \"Other camera (999)\": No device connected with serial 999"},
    };
    for (const Case& c : cases)
    {
        if (c.withSdk) Sdk().failStart = c.failStart;
        log.Reset();
        RealSenseReceiverDeviceNode* d = AddRealSense(c.source);
        ASSERT_NE(d, nullptr);
        Frame();
        Frame();
        EXPECT_FALSE(d->Running.Value()) << c.source;
        EXPECT_FALSE(d->Opened()) << c.source;
        EXPECT_FALSE(d->Reader().running);
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        controller->Clear();
        sdk.reset();
    }
}

// The camera is opened by the serial in the source's last parentheses (up to its ")", or to
// the end without one); a source without parentheses is the serial itself.
TEST_F(RealSenseDeviceTest, TheSerialIsTheTextInTheLastParentheses)
{
    RealSenseTestSdk& sdk = Sdk();
    for (const char* source : {"Intel RealSense D435 (VXRS0001)", "VXRS0001", "Bay (left) (VXRS0001)",
                               "Bay (VXRS0001", "Bay (VXRS0001) spare"})
    {
        SCOPED_TRACE(source);
        RealSenseReceiverDeviceNode* d = AddRealSense(source);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(FramesUntil([&] { return d->IsRunning() || !d->Running.Value(); })) << log.Text();
        EXPECT_TRUE(d->IsRunning()) << log.Text();
        EXPECT_EQ(sdk.lastSerial, vxrs::kTestCameraSerial);
        // Closed again, so the next source's device finds the camera free.
        Switch(*d, false);
        ASSERT_TRUE(FramesUntil([&] { return !d->Opened(); }));
    }
}

TEST_F(RealSenseDeviceTest, TheSecondDeviceOnOneCameraFindsItTaken)
{
    RealSenseTestSdk& sdk = Sdk();
    RealSenseReceiverDeviceNode* first = AddRealSense(kRealSenseSource);
    ASSERT_TRUE(FramesUntil([&] { return first->IsRunning(); })) << log.Text();
    // The names compare without case.
    RealSenseReceiverDeviceNode* second = AddCamera<RealSenseReceiverDeviceNode>(DeviceType_RealSenseReceiver);
    OfferAndSelect(*second, DeviceFamily_RealSense, kRealSenseSource);
    Switch(*second, true);
    Frame();
    Frame();
    EXPECT_FALSE(second->Running.Value());
    EXPECT_FALSE(second->Opened());
    EXPECT_TRUE(log.Contains("Device \"" + kRealSenseSource + "\" is taken")) << log.Text();
    EXPECT_TRUE(first->IsRunning());
    EXPECT_EQ(sdk.starts.load(), 1);
}

TEST_F(RealSenseDeviceTest, ItsSettingsGoThroughJson)
{
    auto* d = AddCamera<RealSenseReceiverDeviceNode>(DeviceType_RealSenseReceiver);
    ASSERT_NE(d, nullptr);
    std::string text;
    {
        JsonWriter w(text, JsonWriter::CompactStyle());
        d->WriteDeviceJson(w);
    }
    EXPECT_EQ(text, R"({"rgb_resolution":5,"stereo_resolution":4,"rgb_fps":2,"stereo_fps":2,"stereo_color_scheme":2,)"
                    R"("stereo_histogram_equal":false,"stereo_max_distance":6.0,"stereo_min_distance":0.20000000298023225})");
    rapidjson::Document doc;
    doc.Parse(R"({"stereo_histogram_equal": 1, "stereo_color_scheme": "Jet", "rgb_fps": 1})");
    d->ReadDeviceJson(doc);
    EXPECT_FALSE(d->StereoHistogramEqual.Value());
    EXPECT_EQ(d->StereoColorScheme.Value(), 2u);
    EXPECT_EQ(d->RgbFps.Value(), 1u);
}
}  // namespace

namespace
{
// The inspector's "Stream" section and texture preview tell an operator what the camera does:
// switched off it offers the source choice; streaming here it names the source, says
// "Connected" and describes the picture; connected with no picture yet it says so; running on
// another machine it says the picture is not here.
TEST_F(RealSenseDeviceTest, TheInspectorSaysWhereTheCameraStreamsAndWhatItShows)
{
    const cameratest::PeerOfferingCamera peer(kRealSenseSource, DeviceFamily_RealSense);

    enum class Where { Off, Here, HereNoFrame, Peer };
    struct Case
    {
        Where where;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    } cases[] = {
        {Where::Off, {"Refresh", "Receiver not active"}, {"Sender:", "Status:"}},
        {Where::Here,
         {"Sender: " + kRealSenseSource, "Status: Connected", "424 x 240 px", "Aspect ratio: 1.77", "Depth: 3"},
         {"Refresh", "Receiver not active", "No texture from receiver"}},
        {Where::HereNoFrame, {"Status: Connected", "No texture from receiver"}, {"px", "Receiver not active"}},
        {Where::Peer, {"Sender: " + kRealSenseSource, "Status: Not connected", "Device is not local"},
         {"Refresh", "Receiver not active"}},
    };
    HeadlessImGui imgui;
    for (const Case& c : cases)
    {
        RealSenseTestSdk& camera = Sdk();
        camera.timeOut = c.where == Where::HereNoFrame;
        DefaultClusterLink().enabled = c.where == Where::Peer;
        auto* d = AddCamera<RealSenseReceiverDeviceNode>(DeviceType_RealSenseReceiver);
        ASSERT_NE(d, nullptr);
        rapidjson::Document doc;
        doc.Parse(R"({"stereo_resolution": 0})");
        d->ReadDeviceJson(doc);
        if (c.where == Where::Peer)
            d->WorkOn.AppendSilently(kRealSenseSource + "~10.0.0.9");
        else
            OfferAndSelect(*d, DeviceFamily_RealSense, kRealSenseSource);
        if (c.where != Where::Off)
        {
            Switch(*d, true);
            const bool streams = c.where == Where::Here;
            ASSERT_TRUE(FramesUntil([&] { return (streams ? d->IsRunning() : d->Opened()) || !d->Running.Value(); }))
                << log.Text();
            ASSERT_TRUE(d->Running.Value()) << log.Text();
            // The capture thread has come back from a wait without a picture.
            if (c.where == Where::HereNoFrame)
            {
                ASSERT_TRUE(FramesUntil([&] { return camera.waits.load() >= 2; }));
            }
        }
        const std::string text = trackertest::InspectorPanelText(imgui, *d);
        for (const std::string& piece : c.shown)
            EXPECT_NE(text.find(piece), std::string::npos) << int(c.where) << ": " << piece << "\n" << text;
        for (const std::string& piece : c.notShown)
            EXPECT_EQ(text.find(piece), std::string::npos) << int(c.where) << ": " << piece << "\n" << text;
        controller->Clear();
        ASSERT_TRUE(UntilCapturesEnded());
        sdk.reset();
    }
}
}  // namespace
