// The OAK camera device and its reader, in process: the simulator through the device (frames
// flipped and inverted into the frame slot, the preview, the mask handed to the reader), the
// depth stream of the DepthAI test library (range clip and probe on raw disparity, an
// interrupted stream), and the device's retries with a camera that cannot be opened.
#include "devices/cameras/oak/DepthAICameraReceiverDeviceNode.h"

#include "devices/DeviceTestKit.h"
#include "core/util/NodeTexture.h"
#include "devices/DeviceSourceList.h"
#include "devices/tracking/InspectorPanelText.h"
#include "core/util/LogMessage.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform/sdk/depthai/DepthAiLibrary.h"
#include "support/StepUntil.h"
#include "ui/CapturedLog.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>
#include <string>

namespace
{
TEST(OakMxIdFromSource, TakesTheTextBetweenTheFirstParentheses)
{
    struct Case
    {
        const char* source;
        bool found;
        const char* mxId;
    };
    for (const Case& c : {Case{"OAK-D (14442C10D13EABCE00)", true, "14442C10D13EABCE00"}, Case{"OAK-D", false, ""},
                          Case{"OAK-D ()", false, ""}, Case{"OAK (a) (b)", true, "a"}, Case{"OAK (open", false, ""},
                          Case{"", false, ""}})
    {
        std::string mxId;
        EXPECT_EQ(OakMxIdFromSource(c.source, mxId), c.found) << c.source;
        if (c.found)
        {
            EXPECT_EQ(mxId, c.mxId) << c.source;
        }
    }
}

// Raw disparity 0 .. 95 from left to right; with a focal length of 440 px and a baseline of
// 7.5 cm, 500 mm is disparity 66 and 2500 mm disparity 13.2.
TEST(OakDisparity, TheRangeIsClippedAndStretchedInRawDisparity)
{
    cv::Mat raw(1, 96, CV_8UC1);
    for (int x = 0; x < 96; ++x) raw.at<uint8_t>(0, x) = static_cast<uint8_t>(x);
    const float nearDisparity = DisparityAtRange(440.0f, 7.5f, 500);
    const float farDisparity = DisparityAtRange(440.0f, 7.5f, 2500);
    EXPECT_FLOAT_EQ(nearDisparity, 66.0f);
    EXPECT_FLOAT_EQ(farDisparity, 13.2f);
    const cv::Mat shaped = ShapeDisparity(raw, nearDisparity, farDisparity, -1);
    ASSERT_EQ(shaped.type(), CV_8UC3);
    struct Case
    {
        int disparity;
        int grey;
    };
    // Outside the range black; inside stretched over 0..255.
    for (const Case& c : {Case{0, 0}, Case{13, 0}, Case{14, 4}, Case{40, 129}, Case{66, 255}, Case{67, 0}, Case{95, 0}})
        EXPECT_EQ(shaped.at<cv::Vec3b>(0, c.disparity)[0], c.grey) << c.disparity;
    // The probe's depth: 3300 / disparity cm, none for disparity 0.
    EXPECT_FLOAT_EQ(DepthCmOfDisparity(440.0f, 7.5f, 66.0f), 50.0f);
    EXPECT_EQ(DepthCmOfDisparity(440.0f, 7.5f, 0.0f), 0.0f);
}

class OakReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = std::make_shared<vxdepthai::TestLibrary>();
        vxdepthai::SetLibrary(library);
    }
    void TearDown() override { vxdepthai::SetLibrary(nullptr); }
    std::shared_ptr<vxdepthai::TestLibrary> library;
};

// The depth stream of a reader set for 500 .. 2500 mm, its probe on the ramp's disparity of
// 40 px on a row far from the disc.
void SetRampRangeAndProbe(OAKReader& reader)
{
    reader.minRangeMm = 500;
    reader.maxRangeMm = 2500;
    reader.probeX = 639 * 40 / 95;
    reader.probeY = 10;
}

// What such a reader makes of the test camera's ramp: black beyond either end of the range,
// the inside stretched, and the probe's depth of 3300 / 40 cm.
void ExpectRampClippedToTheRange(const cv::Mat& image, const OAKReader& reader)
{
    EXPECT_EQ(image.size(), cv::Size(640, 400));
    EXPECT_EQ(image.at<cv::Vec3b>(10, 0)[0], 0);               // disparity 0: beyond the far end
    EXPECT_EQ(image.at<cv::Vec3b>(10, 639)[0], 0);             // 95 px: nearer than 500 mm
    EXPECT_NEAR(image.at<cv::Vec3b>(10, 269)[0], 129, 3);      // 40 px
    EXPECT_NEAR(reader.probeDepthCm.load(), 3300.0f / 40.0f, 1.0f);
}

TEST_F(OakReaderTest, TheDepthStreamClipsOnRawDisparityAndReportsAnInterruption)
{
    OAKReader reader;
    SetRampRangeAndProbe(reader);
    library->frameBudget = 3;
    EXPECT_FALSE(reader.Start("NOSUCHCAMERA"));
    EXPECT_EQ(reader.status.load(), -1);
    ASSERT_TRUE(reader.Start(vxdepthai::TestLibrary::kMxId));

    cv::Mat image;
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.TakeImage(image); }, [&] { reader.frameRequested = true; }));
    // The stream was opened on the reader's thread; its first picture says it is done.
    EXPECT_FALSE(library->lastConfig.color);
    EXPECT_EQ(library->lastConfig.minRangeMm, 500);
    ExpectRampClippedToTheRange(image, reader);
    // The same picture is not handed out twice.
    EXPECT_FALSE(reader.TakeImage(image));

    // The camera gives no more frames: after its time-out the stream reports and ends.
    std::vector<std::pair<int, std::string>> reports;
    ASSERT_TRUE(vxtest::StepUntil(
        [&] { return reader.finished.load(); },
        [&] {
            reader.frameRequested = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }));
    for (const auto& r : reader.TakeReports()) reports.push_back(r);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::pair<int, std::string>{0, "DEPTH started."}));
    EXPECT_EQ(reports[1], (std::pair<int, std::string>{16, "Stream interrupted."}));
    reader.Reap();
    EXPECT_FALSE(reader.HasWorker());
    EXPECT_EQ(reader.status.load(), -1);
}

// A subpixel stream hands its disparity in eighths of a pixel (the library's three fractional
// bits, 16 bits a value): the range and the probe mean the same distances as without it.
TEST_F(OakReaderTest, ASubpixelStreamIsClippedAndProbedInPixelsOfDisparity)
{
    OAKReader reader;
    SetRampRangeAndProbe(reader);
    reader.subpixel = true;
    ASSERT_TRUE(reader.Start(vxdepthai::TestLibrary::kMxId));
    cv::Mat image;
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.TakeImage(image); }, [&] { reader.frameRequested = true; }));
    EXPECT_TRUE(library->lastConfig.subpixel);
    ExpectRampClippedToTheRange(image, reader);
    reader.Stop();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.finished.load(); }, [] {}));
    reader.Reap();
}

// A camera library that hands frames whose buffer is shorter than their size says, as a
// damaged transfer could, after a number of whole ones.
class ShortFrameLibrary : public vxdepthai::TestLibrary
{
public:
    class ShortDevice : public vxdepthai::Device
    {
    public:
        ShortDevice(std::unique_ptr<vxdepthai::Device> inner, ShortFrameLibrary& owner)
            : inner(std::move(inner)), owner(owner)
        {
        }
        bool TryNextFrame(vxdepthai::Frame& out) override
        {
            if (!inner->TryNextFrame(out)) return false;
            if (owner.wholeFrames.load() > 0)
                --owner.wholeFrames;
            else
                out.data.resize(out.data.size() / 4);
            ++owner.framesHanded;
            return true;
        }
        float MaxDisparity() const override { return inner->MaxDisparity(); }
        float BaselineCm() const override { return inner->BaselineCm(); }
        float FocalPx() const override { return inner->FocalPx(); }

    private:
        std::unique_ptr<vxdepthai::Device> inner;
        ShortFrameLibrary& owner;
    };
    std::unique_ptr<vxdepthai::Device> Open(const std::string& mxId, const vxdepthai::StreamConfig& config,
                                            std::string& error) override
    {
        std::unique_ptr<vxdepthai::Device> device = TestLibrary::Open(mxId, config, error);
        if (!device) return nullptr;
        return std::make_unique<ShortDevice>(std::move(device), *this);
    }
    std::atomic<int> wholeFrames{0};
    std::atomic<int> framesHanded{0};
};

// A frame whose buffer holds less than its width, height and channels say is refused, never
// read past its end; whole frames before and after it are taken as ever.
TEST(OakShortFrames, AFrameShorterThanItsSizeIsRefused)
{
    for (bool colour : {true, false})
    {
        SCOPED_TRACE(colour ? "colour" : "depth");
        auto library = std::make_shared<ShortFrameLibrary>();
        library->wholeFrames = 1;
        vxdepthai::SetLibrary(library);
        OAKReader reader;
        reader.useColorStream = colour;
        CapturedLog log;
        ASSERT_TRUE(reader.Start(vxdepthai::TestLibrary::kMxId));
        cv::Mat image;
        ASSERT_TRUE(vxtest::StepUntil([&] { return reader.TakeImage(image); }, [&] { reader.frameRequested = true; }));
        EXPECT_FALSE(image.empty());
        // Several short frames later none of them was handed on.
        ASSERT_TRUE(vxtest::StepUntil([&] { return library->framesHanded.load() >= 4; },
                                      [&] { reader.frameRequested = true; }));
        EXPECT_FALSE(reader.TakeImage(image));
        EXPECT_TRUE(log.Has("OAK", "frame"));
        reader.Stop();
        ASSERT_TRUE(vxtest::StepUntil([&] { return reader.finished.load(); }, [] {}));
        reader.Reap();
        vxdepthai::SetLibrary(nullptr);
    }
}

TEST_F(OakReaderTest, TheSimulatorDrawsItsDiscsAndMasksFromTheSecondFrame)
{
    OAKReader reader;
    reader.simFramePauseMs = 0;
    reader.SetMask(true, false, {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {0.0f, 1.0f}});
    reader.StartSimulator();
    cv::Mat first, second;
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.TakeImage(first); }, [&] { reader.frameRequested = true; }));
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.TakeImage(second); }, [&] { reader.frameRequested = true; }));
    ASSERT_EQ(first.type(), CV_8UC1);
    EXPECT_EQ(first.size(), cv::Size(640, 400));
    // One disc of grey 128 around the middle; the first frame is unmasked, the second keeps
    // only the left half (columns 0 .. 320).
    EXPECT_GT(cv::countNonZero(first == 128), 1000);
    EXPECT_GT(cv::countNonZero(first(cv::Rect(321, 0, 319, 400))), 0);
    EXPECT_EQ(cv::countNonZero(second(cv::Rect(321, 0, 319, 400))), 0);
    EXPECT_EQ(reader.TakeReports().front().second, "Simulator started.");
    reader.Stop();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.finished.load(); }, [] {}));
    EXPECT_TRUE(reader.Entities().empty());
}

// Every stream starts with its own report and masks alike: an inverted mask over the whole
// picture (the default unit square) leaves the first frame as it came, since that frame only
// makes the mask, and blacks out every frame after it, the colour preview's three channels too.
TEST_F(OakReaderTest, EveryStreamReportsItsStartAndAnInvertedWholeMaskBlacksOutFromTheSecondFrame)
{
    struct Case
    {
        const char* name;
        bool colour;
        bool simulator;
        const char* started;
        int type;
    };
    const Case cases[] = {{"colour", true, false, "RGB started.", CV_8UC3},
                          {"depth", false, false, "DEPTH started.", CV_8UC3},
                          {"simulator", false, true, "Simulator started.", CV_8UC1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OAKReader reader;
        reader.simFramePauseMs = 0;
        reader.useColorStream = c.colour;
        reader.SetMask(true, true, {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}});
        if (c.simulator)
            reader.StartSimulator();
        else
            ASSERT_TRUE(reader.Start(vxdepthai::TestLibrary::kMxId));
        cv::Mat first, second;
        ASSERT_TRUE(vxtest::StepUntil([&] { return reader.TakeImage(first); }, [&] { reader.frameRequested = true; }));
        ASSERT_TRUE(vxtest::StepUntil([&] { return reader.TakeImage(second); }, [&] { reader.frameRequested = true; }));
        EXPECT_EQ(first.type(), c.type);
        EXPECT_EQ(first.size(), cv::Size(640, 400));
        EXPECT_GT(cv::countNonZero(first.reshape(1)), 0);
        EXPECT_EQ(second.size(), first.size());
        EXPECT_EQ(cv::countNonZero(second.reshape(1)), 0);
        const auto reports = reader.TakeReports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front(), (std::pair<int, std::string>{0, c.started}));
        reader.Stop();
        ASSERT_TRUE(vxtest::StepUntil([&] { return reader.finished.load(); }, [] {}));
        reader.Reap();
    }
}

// A reader stopped and started again at once (the device's stop and its next open in one
// step, before the frame's reap) hands out no picture of the run before: the first image
// taken after the start is the new run's own.
TEST_F(OakReaderTest, AQuickStopAndStartHandsOutNoPictureOfTheRunBefore)
{
    struct Case
    {
        const char* name;
        std::function<bool(OAKReader&)> start;
    };
    const Case cases[] = {{"simulator", [](OAKReader& r) { r.StartSimulator(); return true; }},
                          {"camera", [](OAKReader& r) { return r.Start(vxdepthai::TestLibrary::kMxId); }}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OAKReader reader;
        reader.simFramePauseMs = 0;
        ASSERT_TRUE(c.start(reader));
        // The first run publishes the one frame asked for, which nobody takes.
        ASSERT_TRUE(vxtest::StepUntil([&] { return reader.FrameCounter() >= 1 && !reader.frameRequested.load(); }, [] {}));
        reader.Stop();
        ASSERT_TRUE(c.start(reader));
        cv::Mat image;
        EXPECT_FALSE(reader.TakeImage(image)) << "a picture of the stopped run was handed out";
        reader.frameRequested = true;
        EXPECT_TRUE(vxtest::StepUntil([&] { return reader.TakeImage(image); }, [] {}));
        reader.Stop();
        ASSERT_TRUE(vxtest::StepUntil([&] { return reader.finished.load(); }, [] {}));
    }
}

// The panel's drags have no limits: whatever an operator types draws a picture at once, and
// the main thread, which edits the entities every frame, never waits for a drawing.
TEST_F(OakReaderTest, AnyRadiusOrPositionTypedIntoThePanelDrawsItsDiscAtOnce)
{
    OAKReader reader;
    reader.simFramePauseMs = 0;
    reader.StartSimulator();
    const int all = 640 * 400;
    struct Case
    {
        float x, y;
        int radius;
        int lit;  // pixels of grey 128; -1: some, but not all
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{320.0f, 200.0f, std::numeric_limits<int>::max(), all},
                          Case{320.0f, 200.0f, 1 << 30, all},
                          Case{-1.0e9f, 200.0f, std::numeric_limits<int>::max(), all},
                          Case{1.0e9f, 200.0f, 30, 0},
                          Case{-1.0e30f, -1.0e30f, std::numeric_limits<int>::max(), 0},
                          Case{nan, 200.0f, 30, 0},
                          Case{320.0f, 200.0f, std::numeric_limits<int>::min(), 1},
                          Case{100630.0f, 200.0f, 100000, -1}})
    {
        SimulatedEntity e;
        e.steadyPosition = true;
        e.x = c.x;
        e.y = c.y;
        e.radius = c.radius;
        ASSERT_TRUE(reader.SetEntity(0, e));
        // The second picture taken after the edit is surely drawn from it.
        cv::Mat image;
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(vxtest::StepUntil([&] { return reader.TakeImage(image); }, [&] { reader.frameRequested = true; },
                                          std::chrono::seconds(20)))
                << c.x << " " << c.radius;
        const int lit = cv::countNonZero(image == 128);
        if (c.lit >= 0)
            EXPECT_EQ(lit, c.lit) << c.x << ", " << c.y << " r " << c.radius;
        else
        {
            // A disc reaching 10 pixels into the right edge.
            EXPECT_GT(lit, 0) << c.radius;
            EXPECT_LT(lit, all / 10) << c.radius;
            EXPECT_EQ(cv::countNonZero(image.colRange(0, 600)), 0);
        }
    }
    reader.Stop();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.finished.load(); }, [] {}));
}

// A pulsing radius or cycling grey goes back into its band from any value the panel can hold:
// past 64 the radius starts again at 30, past 255 the grey at 0.
TEST_F(OakReaderTest, APulsingDiscTypedAtTheLargestNumberStartsItsCycleAgain)
{
    OAKReader reader;
    reader.simFramePauseMs = 0;
    reader.StartSimulator();
    struct Case
    {
        int radius, range;
    };
    for (const Case& c : {Case{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}, Case{64, 255},
                          Case{100, 300}})
    {
        SimulatedEntity e;
        e.steadyPosition = true;
        e.steadyRadius = false;
        e.steadyRange = false;
        e.radius = c.radius;
        e.range = c.range;
        ASSERT_TRUE(reader.SetEntity(0, e));
        cv::Mat image;
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(vxtest::StepUntil([&] { return reader.TakeImage(image); }, [&] { reader.frameRequested = true; }));
        // A few steps past the edit: each one adds 1 after the restart.
        const SimulatedEntity now = reader.Entities().at(0);
        EXPECT_GE(now.radius, 30) << c.radius;
        EXPECT_LE(now.radius, 40) << c.radius;
        EXPECT_GE(now.range, 0) << c.range;
        EXPECT_LE(now.range, 10) << c.range;
    }
    reader.Stop();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.finished.load(); }, [] {}));
}

// Each frame moves a disc by four times its velocity and turns it back on an axis where the
// moved centre left the band its radius leaves inside the picture (a disc taller than the
// picture turns every frame); the frame counter runs 1 .. 512, starts again at 1, and the
// owner takes every picture across the wrap.
TEST_F(OakReaderTest, SimulatedDiscsTurnBackAtTheirBandAndTheCounterWrapsAfter512)
{
    struct Case
    {
        const char* name;
        float velocityX, velocityY;
        int radius, frames, leastTurnsX, leastTurnsY;
    };
    for (const Case& c : {Case{"a disc crossing the picture", 2.0f, 1.0f, 30, 600, 2, 2},
                          Case{"a disc taller than the picture", 0.5f, 1.0f, 250, 20, 0, 20}})
    {
        OAKReader reader;
        reader.simFramePauseMs = 0;
        reader.StartSimulator();
        // The first frame, asked for from the start, comes before the disc is set.
        ASSERT_TRUE(vxtest::StepUntil([&] { return reader.FrameCounter() >= 1 && !reader.frameRequested.load(); }, [] {}));
        cv::Mat image;
        ASSERT_TRUE(reader.TakeImage(image)) << c.name;
        SimulatedEntity disc;
        disc.velocityX = c.velocityX;
        disc.velocityY = c.velocityY;
        disc.radius = c.radius;
        ASSERT_TRUE(reader.SetEntity(0, disc));
        int counter = reader.FrameCounter(), turnsX = 0, turnsY = 0;
        for (int i = 0; i < c.frames; ++i)
        {
            const SimulatedEntity before = reader.Entities().at(0);
            reader.frameRequested = true;
            ASSERT_TRUE(vxtest::StepUntil([&] { return !reader.frameRequested.load(); }, [] {}));
            ASSERT_TRUE(reader.TakeImage(image)) << c.name << ", frame " << i;
            const int expected = counter == 512 ? 1 : counter + 1;
            ASSERT_EQ(reader.FrameCounter(), expected) << c.name;
            counter = expected;
            const SimulatedEntity now = reader.Entities().at(0);
            EXPECT_FLOAT_EQ(now.x, before.x + before.velocityX * 4.0f) << c.name;
            EXPECT_FLOAT_EQ(now.y, before.y + before.velocityY * 4.0f) << c.name;
            const float r = float(c.radius);
            const bool outX = now.x < r || now.x > 640.0f - r, outY = now.y < r || now.y > 400.0f - r;
            EXPECT_EQ(now.velocityX, outX ? -before.velocityX : before.velocityX) << c.name << ", frame " << i;
            EXPECT_EQ(now.velocityY, outY ? -before.velocityY : before.velocityY) << c.name << ", frame " << i;
            turnsX += outX;
            turnsY += outY;
            EXPECT_GE(now.x, r - 8.0f) << c.name;
            EXPECT_LE(now.x, 640.0f - r + 8.0f) << c.name;
        }
        EXPECT_GE(turnsX, c.leastTurnsX) << c.name;
        EXPECT_GE(turnsY, c.leastTurnsY) << c.name;
        reader.Stop();
        ASSERT_TRUE(vxtest::StepUntil([&] { return reader.finished.load(); }, [] {}));
    }
}

// The simulator's panel: "Add entity" puts one more person into the picture with the values a
// fresh person starts with, and the panel lists every person with its fields.
TEST_F(OakReaderTest, TheSimulatorPanelsButtonAddsAPersonWithTheStartingValues)
{
    OAKReader reader;
    reader.AddEntity();
    HeadlessImGui imgui;
    ImRect button;
    const auto frame = [&](ImVec2 mouse, bool down) {
        imgui.Mouse(mouse, down);
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 900));
            ImGui::Begin("Simulator");
            reader.DrawSimulatorSettings();
            button = ImGui::GetCurrentContext()->LastItemData.Rect;
            ImGui::End();
        });
    };
    frame(ImVec2(-1, -1), false);
    const ImVec2 centre((button.Min.x + button.Max.x) * 0.5f, (button.Min.y + button.Max.y) * 0.5f);
    frame(centre, false);
    frame(centre, true);
    frame(centre, false);

    const std::vector<SimulatedEntity> people = reader.Entities();
    ASSERT_EQ(people.size(), 2u) << "one click, one more person";
    const SimulatedEntity& added = people.back();
    EXPECT_EQ(added.x, 320.0f);
    EXPECT_EQ(added.y, 200.0f);
    EXPECT_EQ(added.radius, 30);
    EXPECT_EQ(added.range, 128);
    EXPECT_FALSE(added.steadyPosition);
    EXPECT_TRUE(added.steadyRadius);
    EXPECT_TRUE(added.steadyRange);
    for (float v : {added.velocityX, added.velocityY})
    {
        EXPECT_GE(v, 0.01f);
        EXPECT_LE(v, 2.0f + 1e-6f);
    }

    std::string text;
    imgui.Frame([&] {
        ImGui::Begin("Simulator");
        text = TextDrawnBy([&] { reader.DrawSimulatorSettings(); });
        ImGui::End();
    });
    for (const char* piece : {"640 x 400", "PERSON0", "PERSON1", "Steady pos", "Vel", "Radius", "Range (0-255)"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
}

// The device in a device world: its source list, its undo records and its steps.
class OakDeviceTest : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        devtest::DeviceWorld::SetUp();
        library = std::make_shared<vxdepthai::TestLibrary>();
        vxdepthai::SetLibrary(library);
        GetDeviceSourceScanners().attachedCameras = [this](int family) {
            std::vector<DeviceSource> found;
            if (family == DeviceFamily_Oak)
                for (const auto& d : library->Devices()) found.push_back({"", d.name + " (" + d.mxId + ")", LocalDataAddress()});
            return found;
        };
        controller->sources.Refresh(DeviceFamily_Oak);
        device = CreateObjectWithNewId<DepthAICameraReceiverDeviceNode>(glm::vec2(0.0f));
        device->Reader().simFramePauseMs = 0;
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        GetDeviceSourceScanners().attachedCameras = nullptr;
        vxdepthai::SetLibrary(nullptr);
        devtest::DeviceWorld::TearDown();
    }
    void SelectTheCamera()
    {
        const std::vector<DeviceSource>* sources = GetMachineSources(GetLocalMachine(), DeviceFamily_Oak);
        ASSERT_TRUE(sources && !sources->empty());
        device->WorkOn.AppendSilently(RunOnKey(sources->front(), DeviceFamily_Oak, GetLocalMachine()->DataAddr()));
    }
    // One frame of the program as the device sees it.
    void Step()
    {
        device->FrameTick();
        device->RefreshStatus();
        device->Update(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    vxapp::EglHeadlessContext gl;
    std::shared_ptr<vxdepthai::TestLibrary> library;
    DepthAICameraReceiverDeviceNode* device = nullptr;
};

TEST_F(OakDeviceTest, InDebugModeTheSimulatorFeedsTheFrameSlotFlippedAndThePreviewUpright)
{
    CapturedLog log;
    device->debug = true;
    device->Invert.SetSilently(true);
    device->Running.Set(true);
    const int before = device->FrameSlot().GetChangeCounter();
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->FrameSlot().GetChangeCounter() != before; }, [&] { Step(); }));
    EXPECT_EQ(device->SelectedSource(), "Simulator");
    EXPECT_TRUE(log.Has("OAK", "Starting simulator.")) << log.Text();
    ASSERT_TRUE(vxtest::StepUntil([&] { return log.Has("OAK", "Simulator started."); }, [&] { Step(); }));
    EXPECT_EQ(device->Retries(), 1);
    EXPECT_TRUE(device->IsRunning());

    // Inverted: the black background is white, the disc (grey 128) 127.
    const cv::Mat& frame = device->FrameSlot().GetImage();
    ASSERT_EQ(frame.size(), cv::Size(640, 400));
    EXPECT_EQ(frame.at<uint8_t>(0, 0), 255);
    EXPECT_GT(cv::countNonZero(frame == 127), 1000);
    ASSERT_NE(device->GetTexture(), nullptr);
    EXPECT_EQ(device->GetTexture()->GetWidth(), 640);

    // A disc held near the top shows at the top of the preview and at the bottom of the slot.
    device->Invert.SetSilently(false);
    SimulatedEntity held;
    held.steadyPosition = true;
    held.x = 320.0f;
    held.y = 40.0f;
    ASSERT_TRUE(device->Reader().SetEntity(0, held));
    const int seen = device->FrameSlot().GetChangeCounter();
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->FrameSlot().GetChangeCounter() != seen; }, [&] { Step(); }));
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->FrameSlot().GetImage().at<uint8_t>(359, 320) == 128; },
                                  [&] { Step(); }));
    EXPECT_EQ(device->FrameSlot().GetImage().at<uint8_t>(40, 320), 0);
    ASSERT_TRUE(device->PickTexel({0.5f, 0.1f}));
    EXPECT_EQ(device->PickedColour()[0], 128);
    ASSERT_TRUE(device->PickTexel({0.5f, 0.9f}));
    EXPECT_EQ(device->PickedColour()[0], 0);

    device->Running.Set(false);
    ASSERT_TRUE(vxtest::StepUntil([&] { return !device->Reader().HasWorker(); }, [&] { Step(); }));
    EXPECT_FALSE(device->Started());
    EXPECT_EQ(device->GetTexture(), nullptr);
}

TEST_F(OakDeviceTest, ACameraThatCannotBeOpenedIsTriedTwiceAndAFreshSwitchStartsAFreshCount)
{
    CapturedLog log;
    SelectTheCamera();
    library->failOpen = true;
    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return log.Has("Oak", "Out of retrys. Stopping."); }, [&] { Step(); }));
    EXPECT_TRUE(log.Has("Oak", "Retrying #2")) << log.Text();
    EXPECT_FALSE(log.Has("Oak", "Retrying #3"));
    EXPECT_TRUE(log.Has("OAK", "X_LINK_DEVICE_NOT_FOUND"));
    EXPECT_FALSE(device->Running.Value());
    EXPECT_NE(device->DataLogText().find("MXID: TESTMXID0001"), std::string::npos) << device->DataLogText();

    // The camera is back; the user switches Receive on again and the device opens it.
    library->failOpen = false;
    for (int i = 0; i < 3; ++i) Step();
    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return log.Has("OAK", "DEPTH started."); }, [&] { Step(); }));
    EXPECT_TRUE(device->Started());
    const int seen = device->FrameSlot().GetChangeCounter();
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->FrameSlot().GetChangeCounter() != seen; }, [&] { Step(); }));
    EXPECT_EQ(device->FrameSlot().GetImage().type(), CV_8UC3);
    device->Running.Set(false);
    ASSERT_TRUE(vxtest::StepUntil([&] { return !device->Reader().HasWorker(); }, [&] { Step(); }));
}

TEST_F(OakDeviceTest, ASourceWithoutMxIdIsInvalidAndSwitchesTheDeviceOff)
{
    CapturedLog log;
    GetDeviceSourceScanners().attachedCameras = [](int) {
        return std::vector<DeviceSource>{{"", "OAK-D", "x"}};
    };
    controller->sources.Refresh(DeviceFamily_Oak);
    SelectTheCamera();
    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return log.Has("OAK", "is invalid"); }, [&] { Step(); }));
    EXPECT_TRUE(log.Has("OAK", "Selected OAK device \"OAK-D\" is invalid."));
    for (int i = 0; i < 2; ++i) Step();
    EXPECT_FALSE(device->Running.Value());
    EXPECT_FALSE(device->Started());
}

TEST_F(OakDeviceTest, JsonKeepsItsKeysAndTheMaskReachesTheReader)
{
    device->DepthRange.SetSilently(glm::ivec2(600, 4000));
    device->ColorMap.SetSilently(2);
    device->UseMask.SetSilently(true);
    device->MaskNodes.items = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.5f, 0.9f}};
    std::string text;
    JsonWriter writer(text, JsonWriter::CompactStyle());
    device->WriteDeviceJson(writer);
    EXPECT_EQ(text.find("showAdv"), std::string::npos);
    EXPECT_EQ(text.find("debug"), std::string::npos);
    EXPECT_NE(text.find("\"depthRange\":[600,4000]"), std::string::npos) << text;

    auto* copy = CreateObjectWithNewId<DepthAICameraReceiverDeviceNode>(glm::vec2(0.0f));
    copy->LaserDotMa.SetSilently(100.0f);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    copy->ReadDeviceJson(doc);
    std::string again;
    JsonWriter writer2(again, JsonWriter::CompactStyle());
    copy->WriteDeviceJson(writer2);
    EXPECT_EQ(again, text);
    // "showAdv" is read though not written.
    doc.Parse(R"({"showAdv":true,"debug":true})");
    copy->ReadDeviceJson(doc);
    EXPECT_TRUE(copy->showAdvanced);
    EXPECT_TRUE(copy->debug);

    // The reader masks with what was read: a disc held below the triangle never shows.
    copy->debug = true;
    copy->Reader().simFramePauseMs = 0;
    copy->Running.Set(true);
    auto step = [&] {
        copy->FrameTick();
        copy->RefreshStatus();
        copy->Update(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    ASSERT_TRUE(vxtest::StepUntil([&] { return !copy->Reader().Entities().empty(); }, step));
    SimulatedEntity held;
    held.steadyPosition = true;
    held.x = 320.0f;
    held.y = 395.0f;
    ASSERT_TRUE(copy->Reader().SetEntity(0, held));
    int frames = 0, lit = 0;
    int seen = copy->FrameSlot().GetChangeCounter();
    ASSERT_TRUE(vxtest::StepUntil([&] { return frames >= 4; }, [&] {
        step();
        if (copy->FrameSlot().GetChangeCounter() == seen) return;
        seen = copy->FrameSlot().GetChangeCounter();
        ++frames;
        if (frames > 2) lit += cv::countNonZero(copy->FrameSlot().GetImage());
    }));
    EXPECT_EQ(lit, 0);
    // Without the mask it shows.
    copy->UseMask.Set(false);
    ASSERT_TRUE(vxtest::StepUntil([&] { return cv::countNonZero(copy->FrameSlot().GetImage()) > 0; }, step));
    copy->Running.Set(false);
    ASSERT_TRUE(vxtest::StepUntil([&] { return !copy->Reader().HasWorker(); }, step));
}
TEST_F(OakDeviceTest, ARemovalWaitsForTheReaderToStop)
{
    // Stopped: ready at once.
    device->BeginRelease();
    EXPECT_TRUE(device->IsReleased());

    auto* running = CreateObjectWithNewId<DepthAICameraReceiverDeviceNode>(glm::vec2(0.0f));
    running->debug = true;
    running->Reader().simFramePauseMs = 0;
    running->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return running->Reader().status.load() == 0; }, [&] {
        running->FrameTick();
        running->RefreshStatus();
        running->Update(nullptr);
    }));
    running->BeginRelease();
    EXPECT_FALSE(running->Reader().running.load());
    // Polled alone, as the removal step does, until the worker has ended.
    ASSERT_TRUE(vxtest::StepUntil([&] { return running->IsReleased(); },
                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }));
    EXPECT_FALSE(running->Reader().HasWorker());
}

// A project request stops the depth cameras before its reset takes them. While the request
// runs the stopped camera stays stopped; a request refused at its reset (replaced meanwhile by
// one whose file does not parse) leaves the camera in the show, and it streams again as its
// Running says.
TEST_F(OakDeviceTest, ACameraStoppedForAProjectThatDidNotComeInStreamsAgain)
{
    device->debug = true;
    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->Reader().status.load() == 0; }, [&] { Step(); }));
    bool requestRuns = true;
    GetDeviceControllerHooks().projectCommandPending = [&] { return requestRuns; };
    controller->QueueStopForProjectRequest(device);
    ASSERT_TRUE(vxtest::StepUntil([&] { return !controller->ReleasesUnderWay(); }, [&] {
        Step();
        controller->ProcessPendingRemovals();
    }));
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_FALSE(device->Reader().HasWorker()) << "a camera opened while the reset is due";
    EXPECT_FALSE(device->IsRunning());

    requestRuns = false;
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->IsRunning(); }, [&] { Step(); }));
    EXPECT_TRUE(device->Running.Value());
    const int seen = device->FrameSlot().GetChangeCounter();
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->FrameSlot().GetChangeCounter() != seen; }, [&] { Step(); }));
    device->Running.Set(false);
    ASSERT_TRUE(vxtest::StepUntil([&] { return !device->Reader().HasWorker(); }, [&] { Step(); }));
}

// A camera still booting holds the library's open on the reader's worker: switching the device
// off and on again meanwhile, or deleting it, returns without waiting for the boot, and the
// device streams once the camera is there.
TEST_F(OakDeviceTest, SwitchingOffAndOnOrDeletingWhileTheCameraBootsDoesNotWaitForTheBoot)
{
    CapturedLog log;
    SelectTheCamera();
    library->holdOpens = true;
    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return library->opensWaiting.load() == 1; }, [&] { Step(); }));
    device->Running.Set(false);
    Step();
    Step();
    EXPECT_FALSE(device->Started());
    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil(
        [&] { return library->opensWaiting.load() == 2 || library->opensThatTimedOut.load() > 0; }, [&] { Step(); }));
    EXPECT_EQ(library->opensThatTimedOut.load(), 0) << "the main thread waited for the camera's boot";
    EXPECT_EQ(library->opensWaiting.load(), 2) << "the first boot goes on beside the second";
    library->ReleaseOpens();
    const int seen = device->FrameSlot().GetChangeCounter();
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->FrameSlot().GetChangeCounter() != seen; }, [&] {
        Step();
        controller->UpdateStatus();
    })) << log.Text();
    EXPECT_TRUE(device->Started());

    // Deleted while the camera boots.
    device->Running.Set(false);
    ASSERT_TRUE(vxtest::StepUntil([&] { return !device->Reader().HasWorker(); }, [&] { Step(); }));
    library->holdOpens = true;
    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return library->opensWaiting.load() == 1; }, [&] { Step(); }));
    RemoveObject(device);
    device = nullptr;
    EXPECT_EQ(library->opensWaiting.load(), 1) << "the main thread waited for the camera's boot";
    library->ReleaseOpens();
    EXPECT_TRUE(vxtest::StepUntil([&] { return library->opensWaiting.load() == 0; }, [&] { controller->UpdateStatus(); }));
    EXPECT_EQ(library->opensThatTimedOut.load(), 0);
}

// A camera whose boot ends after it was stopped (here for a removal, which keeps the same
// reader) was never started for anyone: an open that comes through is closed quietly, with no
// "started" line, one that fails is no failure of a running device (no warning, no retry), and
// the reader stays stopped either way.
TEST_F(OakDeviceTest, ACameraWhoseOpenEndsAfterItWasStoppedIsClosedQuietly)
{
    for (const bool openFails : {false, true})
    {
        SCOPED_TRACE(openFails ? "the open fails" : "the open comes through");
        CapturedLog log;
        if (openFails)
        {
            device = CreateObjectWithNewId<DepthAICameraReceiverDeviceNode>(glm::vec2(0.0f));
            device->Reader().simFramePauseMs = 0;
        }
        SelectTheCamera();
        library->failOpen = openFails;
        library->holdOpens = true;
        device->Running.Set(true);
        ASSERT_TRUE(vxtest::StepUntil([&] { return library->opensWaiting.load() == 1; }, [&] { Step(); }));
        device->BeginRelease();
        EXPECT_FALSE(device->IsReleased());
        library->ReleaseOpens();
        ASSERT_TRUE(vxtest::StepUntil([&] { return device->Reader().finished.load(); }, [] {}));
        EXPECT_EQ(device->Reader().status.load(), -1);
        device->RefreshStatus();
        EXPECT_TRUE(device->IsReleased());
        EXPECT_FALSE(log.Has("OAK", "DEPTH started.")) << log.Text();
        EXPECT_FALSE(log.Has("OAK", "X_LINK_DEVICE_NOT_FOUND")) << log.Text();
        EXPECT_EQ(device->DataLogText().find("X_LINK_DEVICE_NOT_FOUND"), std::string::npos) << device->DataLogText();
        EXPECT_FALSE(device->Started());
    }
    library->failOpen = false;
}

// The settings panel and the node box in real Dear ImGui frames: what a user reads with the
// depth stream and with the colour stream chosen, with the advanced depth settings shown, and
// while the simulator streams (with the remote-support extras).
TEST_F(OakDeviceTest, ThePanelShowsTheSettingsOfTheChosenStreamAndTheReaderWhileItRuns)
{
    HeadlessImGui imgui;
    const auto panel = [&] { return trackertest::InspectorPanelText(imgui, *device); };
    const auto box = [&] {
        std::string text;
        imgui.Frame([&] {
            ImGui::Begin("Devices");
            text = TextDrawnBy([&] { device->DrawNodeControls(); });
            ImGui::End();
        });
        return text;
    };
    struct Case
    {
        const char* what;
        bool colour, advanced;
        std::vector<const char*> shown, hidden;
    } cases[] = {
        {"depth",
         false,
         false,
         {"Stream", "Refresh", "Stream depth", "Stream color camera", "No preview", "Device settings", "Depth",
          "Range [mm]", "500", "2500", "Show advanced settings", "Invert", "Color map", "Default"},
         {"Reader: ", "Eye(L&R) resolution", "IR Laser Dot Projector [mA]", "Color camera", "Preview resolution"}},
        {"depth, advanced",
         false,
         true,
         {"Range [mm]", "Eye(L&R) resolution", "640 x 400", "Preset", "HIGH_ACCURACY", "Median", "KERNEL_7x7",
          "Left Right Check", "Extended disparity", "Subpixel", "IR Laser Dot Projector [mA]", "765.000",
          "IR Flood Illuminator [mA]", "1250.000", "Invert", "Color map"},
         {"Color camera", "Interleaved"}},
        {"colour",
         true,
         true,
         {"Stream depth", "Stream color camera", "Color camera", "Preview resolution", "1920 x 1080",
          "Sensor resolution", "1280 x 720", "Channel order", "BGR", "Interleaved"},
         {"Range [mm]", "Eye(L&R) resolution", "IR Laser Dot Projector [mA]", "Color map", "Invert"}},
    };
    for (const Case& c : cases)
    {
        device->UseRgbStream.SetSilently(c.colour);
        device->showAdvanced = c.advanced;
        const std::string text = panel();
        for (const char* piece : c.shown) EXPECT_NE(text.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << text;
        for (const char* piece : c.hidden) EXPECT_EQ(text.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << text;
    }
    EXPECT_NE(box().find("Inactive"), std::string::npos) << box();
    EXPECT_EQ(box().find("Debug"), std::string::npos) << "the debug switch is for remote support only";

    // Streaming the simulator with remote support on: the reader's state, the colour map in use,
    // the depth probe and the simulator's panel; the settings of a stopped device are gone.
    SetRemoteSupportMode(true);
    device->UseRgbStream.SetSilently(false);
    device->ColorMap.SetSilently(2);
    device->debug = true;
    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetTexture() != nullptr; }, [&] { Step(); }));
    std::string text = panel();
    SetRemoteSupportMode(false);
    for (const char* piece : {"Reader: Simulator", "Status: Connected", "Framerate: ", "Frames: ",
                              "Color map: COLORMAP_JET", "Depth.PixelXY:", "Depth.CM = ", "Simulator"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    EXPECT_EQ(text.find("No preview"), std::string::npos) << "the mask editor takes its place\n" << text;
    EXPECT_EQ(text.find("Refresh"), std::string::npos) << text;
    EXPECT_NE(box().find("Receiving"), std::string::npos) << box();

    device->Running.Set(false);
    ASSERT_TRUE(vxtest::StepUntil([&] { return !device->Reader().HasWorker(); }, [&] { Step(); }));
    text = panel();
    EXPECT_NE(text.find("Refresh"), std::string::npos) << text;
    EXPECT_NE(text.find("No preview"), std::string::npos) << text;
}

// With its Thumbnail on, the node box shows the preview as the devices' texture thumbnail: the
// picture upright, as wide as the node's size times the font size / 12, with its size caption
// under it (and the thumbnail's Export on a right click), not as a bare picture.
TEST_F(OakDeviceTest, TheNodeBoxShowsThePreviewAsACaptionedThumbnail)
{
    HeadlessImGui imgui;
    InitUiStyle(1.0f);  // the palette, as the start-up sets it
    unsigned char* pixels = nullptr;
    int atlasWidth = 0, atlasHeight = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
    device->debug = true;
    device->Thumbnail = true;
    device->Size.Store(glm::vec3(120.0f, 80.0f, 0.0f));
    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetTexture() != nullptr; }, [&] { Step(); }));
    const std::shared_ptr<NodeTexture> preview = device->GetTexture();
    char caption[32];
    std::snprintf(caption, sizeof caption, "%dx%dpx", preview->GetWidth(), preview->GetHeight());
    float width = 0.0f;
    const auto frame = [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(800.0f, 700.0f));
        ImGui::Begin("Devices");
        device->DrawNodeControls();
        width = 120.0f * ImGui::GetFontSize() / 12.0f;
        ImGui::End();
    };
    imgui.Frame(frame);
    imgui.Frame(frame);
    const ImGuiWindow* box = ImGui::FindWindowByName("Devices");
    ASSERT_NE(box, nullptr);
    const std::string letters = LettersDrawnInWindow(box);
    EXPECT_NE(letters.find(caption), std::string::npos) << caption << " in " << letters;
    EXPECT_NE(letters.find("Aspect:"), std::string::npos) << letters;
    // The picture: its first row at the top, at the node's width.
    bool found = false;
    for (const ImDrawCmd& cmd : box->DrawList->CmdBuffer)
    {
        if (cmd.TextureId != (ImTextureID)(uintptr_t)preview->GetId() || cmd.ElemCount < 6) continue;
        const ImDrawVert& topLeft = box->DrawList->VtxBuffer[cmd.VtxOffset + box->DrawList->IdxBuffer[cmd.IdxOffset]];
        const ImDrawVert& bottomRight = box->DrawList->VtxBuffer[cmd.VtxOffset + box->DrawList->IdxBuffer[cmd.IdxOffset + 2]];
        found = true;
        EXPECT_EQ(topLeft.uv.y, 0.0f) << "the picture stands upright";
        EXPECT_NEAR(bottomRight.pos.x - topLeft.pos.x, width, 0.5f);
    }
    EXPECT_TRUE(found) << "the preview is drawn";
    device->Running.Set(false);
    ASSERT_TRUE(vxtest::StepUntil([&] { return !device->Reader().HasWorker(); }, [&] { Step(); }));
}

// The colour stream's two resolution combos name what the camera is asked for: the preview
// size the reader opens the stream at, and the colour sensor's mode.
TEST_F(OakDeviceTest, TheResolutionCombosNameWhatTheCameraIsAskedFor)
{
    HeadlessImGui imgui;
    // The text shown in the combo before " <label>" on its line.
    const auto shown = [&](const char* label) {
        const std::string text = trackertest::InspectorPanelText(imgui, *device);
        const size_t at = text.find(std::string("} ") + label);
        const size_t open = at == std::string::npos ? std::string::npos : text.rfind("{ ", at);
        return open == std::string::npos ? std::string() : text.substr(open + 2, at - open - 3);
    };
    SelectTheCamera();
    device->UseRgbStream.SetSilently(true);
    const std::vector<OakOption>& sensorModes = OakColorResolutions();
    for (int row = 0; row < 3; ++row)
    {
        device->PreviewResolution.SetSilently(row);
        device->SensorResolution.SetSilently(row);
        const std::string preview = shown("Preview resolution");
        const std::string sensor = shown("Sensor resolution");
        library->lastConfig = vxdepthai::StreamConfig{};
        device->Running.Set(true);
        ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetTexture() != nullptr; }, [&] { Step(); })) << row;
        EXPECT_EQ(preview, std::to_string(library->lastConfig.previewWidth) + " x " +
                               std::to_string(library->lastConfig.previewHeight))
            << "row " << row;
        const auto mode = std::find_if(sensorModes.begin(), sensorModes.end(),
                                       [&](const OakOption& o) { return o.value == library->lastConfig.colorResolution; });
        ASSERT_NE(mode, sensorModes.end()) << row;
        EXPECT_EQ(sensor, mode->label) << "row " << row;
        device->Running.Set(false);
        ASSERT_TRUE(vxtest::StepUntil([&] { return !device->Reader().HasWorker() && !device->Started(); }, [&] { Step(); }));
    }
}
}  // namespace

// The remote-support depth probe takes any number typed into it: one beyond what a pixel
// index holds stays at the far edge of the frame instead of landing on its first pixel.
TEST_F(OakDeviceTest, AProbePositionTypedFarBeyondTheFrameStaysAtItsFarEdge)
{
    HeadlessImGui imgui;
    SetRemoteSupportMode(true);
    device->UseRgbStream.SetSilently(false);
    device->debug = true;
    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetTexture() != nullptr; }, [&] { Step(); }));
    const auto frame = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 1000));
            ImGui::Begin("Inspector");
            device->DrawSettings();
            ImGui::End();
        });
    };
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
    ASSERT_NE(window, nullptr);
    const ImGuiID drag = ImHashStr("Depth.PixelXY:", 0, window->ID);
    const int first = 0;
    const ImGuiID x = ImHashStr("", 0, ImHashData(&first, sizeof first, drag));
    ImGuiIO& io = ImGui::GetIO();
    bool found = false;
    for (float yy = 1.0f; yy < 1000.0f && !found; yy += 3.0f)
        for (float xx = 10.0f; xx < 700.0f && !found; xx += 20.0f)
        {
            io.MousePos = ImVec2(xx, yy);
            frame();
            found = GImGui->HoveredId == x;
        }
    ASSERT_TRUE(found);
    // Ctrl+click types into the field; the value is taken as it is typed.
    io.KeyCtrl = true;
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    io.KeyCtrl = false;
    frame();
    ASSERT_EQ(GImGui->ActiveId, x);
    io.AddInputCharactersUTF8("1e20");
    frame();
    frame();
    SetRemoteSupportMode(false);
    EXPECT_EQ(device->Reader().probeX.load(), INT_MAX);
}
