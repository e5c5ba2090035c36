// The Deltacast receiver on the test boards, stepped as the program steps devices: frames from
// the board through the device's texture, the latency ring's delay constant from frame to
// frame, the SDI timecode, a failed open's lines and switch-off, the stream's loss and return
// logged once each, the device JSON, the settings view in real ImGui frames, and the genlock
// choice dropped with the device.
#include "devices/cameras/CameraDeviceWorld.h"
#include "devices/video/deltacast/DeltacastDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/DeviceMakers.h"
#include "devices/DevicesRegistration.h"
#include "platform/sdk/deltacast/DeltacastTestSdk.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "timeline/TimecodeSource.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <set>

namespace deltacastdevice
{
using cameratest::ReadBack;

constexpr uint32_t kSdiBoard = 0, kHdmiBoard = 1;

class DeltacastDevice : public cameratest::CameraDeviceWorld
{
protected:
    void SetUp() override
    {
        CameraDeviceWorld::SetUp();
        sdk.SetManualClock(true);
        // The card hands a frame only when the test says so; a wait for the next one that gives up
        // marks the stream timed out, and a frame the program's next step finds then is not taken.
        // The wait outlasts a slow machine's gap between two test steps, and is short enough that
        // switching the device off (which waits for it) stays quick.
        sdk.SetSlotTimeoutMs(250);
        // A 220-pixel-wide HDMI input: its ramp's first column counts the frames one level each.
        vxdc::TestInput& in = sdk.Input(kHdmiBoard, 0);
        in.width = 220;
        in.height = 4;
        vxdc::SetDeltacastSdk(&sdk);
        RegisterDeviceMaker(DeviceType_DeltacastReceiver, &MakeDeltacastReceiver);
    }
    void TearDown() override
    {
        CameraDeviceWorld::TearDown();
        vxdc::SetDeltacastSdk(nullptr);
    }
    DeltacastDeviceNode* AddReceiver(const std::string& reader, int latency = 0, int encoding = 1)
    {
        auto* device = AddCamera<DeltacastDeviceNode>(DeviceType_DeltacastReceiver);
        if (!device) return nullptr;
        device->Name.SetSilently("Deltacast 0");
        rapidjson::Document doc;
        doc.Parse((R"({"Reader": )" + reader + R"(, "Latency": )" + std::to_string(latency) + R"(, "Encoding": )" +
                   std::to_string(encoding) + R"(, "EnableIDOverride": false, "OverrideRes": [320, 180], "FreeRun": true})")
                      .c_str());
        device->ReadDeviceJson(doc);
        device->controller->waits.pollMs = 1;
        device->controller->waits.hdmiSettleMs = 0;
        return device;
    }
    static std::string Reader(const std::string& model, const std::string& serial, const std::string& label)
    {
        return R"({"Model": ")" + model + R"(", "Serial": ")" + serial + R"(", "Label": ")" + label + R"(", "Index": 0})";
    }
    std::string HdmiReader() { return Reader("DELTA-hc-elp-d 2c (test)", "0x000000000000000000000202", "RX0=HDMI"); }
    std::string SdiReader() { return Reader("DELTA-3G-elp-d 4c (test)", "0x000000000000000000000101", "RX0=3G-SDI"); }
    // Switches the device on and steps frames until its stream runs.
    bool Start(DeltacastDeviceNode& device)
    {
        Switch(device, true);
        return FramesUntil([&] { return device.controller->IsRunning(); });
    }
    // One card frame, then program frames until the device has taken it.
    bool CardFrame(DeltacastDeviceNode& device, int board)
    {
        const uint32_t before = device.controller->FrameCounter();
        sdk.DeliverFrames(1, board);
        if (!vxtest::StepUntil([&] { return device.controller->FrameCounter() != before; }, [] {}, std::chrono::seconds(20)))
            return false;
        Frame();
        return true;
    }

    // A receiver on the SDI input, whose card starts at 09:59:59:23, started and its first
    // card frame taken; tc holds the timecode it read.
    void ReadSdiAtNine(DeltacastDeviceNode*& device, TimecodeReading& tc)
    {
        vxdc::TestInput& in = sdk.Input(kSdiBoard, 0);
        in.startHours = 9, in.startMinutes = 59, in.startSeconds = 59, in.startFrames = 23;
        device = AddReceiver(SdiReader(), 0, 0);
        ASSERT_TRUE(device);
        ASSERT_TRUE(Start(*device)) << log.Text();
        ASSERT_TRUE(CardFrame(*device, int(kSdiBoard)));
        ASSERT_TRUE(device->GetTimecode(tc));
    }

    vxtest::LogCapture log;
    vxdc::DeltacastTestSdk sdk;
};

TEST_F(DeltacastDevice, FramesReachTheTextureAndTheRingDelaysThemByTheSameCountEachFrame)
{
    struct Row
    {
        int latency, delay;
    };
    for (const Row& r : {Row{0, 0}, Row{1, 0}, Row{3, 2}})
    {
        DeltacastDeviceNode* device = AddReceiver(HdmiReader(), r.latency);
        ASSERT_TRUE(device);
        ASSERT_TRUE(Start(*device)) << log.Text();
        std::vector<int> delays;
        for (int n = 0; n < 8; ++n)
        {
            ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
            const auto texture = device->GetTexture();
            if (n < r.delay)
            {
                EXPECT_FALSE(texture) << "latency " << r.latency << ": entry not filled yet";
                continue;
            }
            ASSERT_TRUE(texture) << "latency " << r.latency << " frame " << n;
            ASSERT_EQ(texture->GetWidth(), 220);
            // The first column of frame k (0-based) is grey 16 + k. The first buffer of a
            // stream only makes the converter's targets, so frame 0 shows opaque black.
            const int level = int(ReadBack(*texture).At(0, 0)[0]);
            if (n - r.delay == 0)
            {
                EXPECT_EQ(level, 0) << "latency " << r.latency;
                continue;
            }
            delays.push_back(n - (level - 16));
        }
        for (int d : delays) EXPECT_EQ(d, r.delay) << "latency " << r.latency;
        EXPECT_EQ(device->RingSize(), r.latency);
        Switch(*device, false);
        ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));
        EXPECT_TRUE(log.Contains("\"Deltacast 0\" disabled")) << log.Text();
        controller->Clear();
        log.Reset();
    }
}

TEST_F(DeltacastDevice, TheRingIsMadeAgainWhenTheStreamReopens)
{
    DeltacastDeviceNode* device = AddReceiver(HdmiReader(), 3);
    ASSERT_TRUE(device);
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(Start(*device)) << "round " << round;
        for (int n = 0; n < 4; ++n) ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
        EXPECT_EQ(device->RingSize(), 3) << "round " << round;
        const auto texture = device->GetTexture();
        ASSERT_TRUE(texture) << "round " << round;
        // The fourth frame of the stream shown two frames late: the second.
        EXPECT_EQ(int(ReadBack(*texture).At(0, 0)[0]) - 16, 1) << "round " << round;
        Switch(*device, false);
        ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));
        EXPECT_EQ(device->RingSize(), 0);
    }
}

TEST_F(DeltacastDevice, AnSdiInputGivesItsTimecodeToTheTimelines)
{
    vxdc::TestInput& in = sdk.Input(kSdiBoard, 0);
    in.startHours = 9, in.startMinutes = 59, in.startSeconds = 59, in.startFrames = 23;
    DeltacastDeviceNode* device = AddReceiver(SdiReader(), 0, 0);
    ASSERT_TRUE(device);
    TimecodeReading tc;
    ASSERT_TRUE(Start(*device)) << log.Text();
    // 09:59:59:23, :24, then the hour.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(CardFrame(*device, int(kSdiBoard)));
    ASSERT_TRUE(device->GetTimecode(tc));
    EXPECT_EQ((std::vector<int>{tc.hours, tc.minutes, tc.seconds, tc.frames}), (std::vector<int>{10, 0, 0, 0}));
    EXPECT_EQ(tc.rateNumerator, 25);
    Switch(*device, false);
    EXPECT_FALSE(device->GetTimecode(tc));
}

// A stream gives only its own timecode: the same device switched over to an input that carries
// none (HDMI) reads zeros, not the last time the SDI input gave, which would hold a timeline
// that chases it at that time.
TEST_F(DeltacastDevice, AStreamWithoutTimecodeReadsZerosAfterOneThatHadIt)
{
    DeltacastDeviceNode* device = nullptr;
    TimecodeReading tc;
    ASSERT_NO_FATAL_FAILURE(ReadSdiAtNine(device, tc));
    EXPECT_EQ(tc.hours, 9);
    Switch(*device, false);
    ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));
    const auto& hdmi = device->controller->Boards().at(kHdmiBoard);
    device->controller->Select(hdmi, hdmi->receiveChannels.at(0));
    ASSERT_TRUE(Start(*device)) << log.Text();
    ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
    ASSERT_TRUE(device->GetTimecode(tc));
    EXPECT_EQ((std::vector<int>{tc.hours, tc.minutes, tc.seconds, tc.frames}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(device->controller->TimecodeValid());
}

// A stream opened anew that has not delivered (no signal on the new input, or the frames before
// its first picture) has no time to give: a timeline chasing the device must not go on reading
// the time of the stream before.
TEST_F(DeltacastDevice, ANewStreamWithoutFramesReadsZerosNotTheTimeOfTheStreamBefore)
{
    DeltacastDeviceNode* device = nullptr;
    TimecodeReading tc;
    ASSERT_NO_FATAL_FAILURE(ReadSdiAtNine(device, tc));
    ASSERT_EQ(tc.hours, 9);
    Switch(*device, false);
    ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));

    // The card delivers nothing on the new input: its slot waits end in time-outs.
    const auto& hdmi = device->controller->Boards().at(kHdmiBoard);
    device->controller->Select(hdmi, hdmi->receiveChannels.at(0));
    Switch(*device, true);
    // From the switch on, through the open, to the stream's loss of its (absent) signal.
    std::vector<int> stale;
    ASSERT_TRUE(FramesUntil([&] {
        if (device->GetTimecode(tc) && stale.empty() && (tc.hours || tc.minutes || tc.seconds || tc.frames))
            stale = {tc.hours, tc.minutes, tc.seconds, tc.frames};
        return device->controller->IsRunning() && device->controller->TimedOut();
    })) << log.Text();
    EXPECT_EQ(stale, std::vector<int>{}) << "read while the new stream gave nothing";
    Frame();
    ASSERT_TRUE(device->GetTimecode(tc));
    EXPECT_EQ((std::vector<int>{tc.hours, tc.minutes, tc.seconds, tc.frames}), (std::vector<int>{0, 0, 0, 0}));
}

// A slot whose picture the card cannot hand over still carries the card's time for its frame:
// the timelines read that time, not the time of the frame before it (nor, on a stream's first
// slot, zeros given out as the stream's own time). No picture comes of it, and the next whole
// frame goes on from there.
TEST_F(DeltacastDevice, ASlotWhosePictureCannotBeFetchedStillGivesItsOwnTimecode)
{
    struct Row
    {
        const char* name;
        int wholeFramesBefore;
        std::vector<int> failed, next;  // hh mm ss ff read after the failed slot, after the next
    };
    for (const Row& r : {Row{"the stream's first slot", 0, {9, 59, 59, 23}, {9, 59, 59, 24}},
                         Row{"a slot after a whole frame", 1, {9, 59, 59, 24}, {10, 0, 0, 0}}})
    {
        SCOPED_TRACE(r.name);
        vxdc::TestInput& in = sdk.Input(kSdiBoard, 0);
        in.startHours = 9, in.startMinutes = 59, in.startSeconds = 59, in.startFrames = 23;
        DeltacastDeviceNode* device = AddReceiver(SdiReader(), 0, 0);
        ASSERT_TRUE(device);
        ASSERT_TRUE(Start(*device)) << log.Text();
        for (int i = 0; i < r.wholeFramesBefore; ++i) ASSERT_TRUE(CardFrame(*device, int(kSdiBoard)));

        const uint32_t pictures = device->controller->FrameCounter();
        const int handedBack = sdk.SlotsHandedBack(kSdiBoard, 0);
        sdk.FailBufferFetches(kSdiBoard, 0, 1);
        sdk.DeliverFrames(1, int(kSdiBoard));
        ASSERT_TRUE(vxtest::StepUntil([&] { return sdk.SlotsHandedBack(kSdiBoard, 0) != handedBack; }, [] {},
                                      std::chrono::seconds(20)));
        Frame();
        EXPECT_EQ(device->controller->FrameCounter(), pictures) << "a slot without its picture is no new frame";
        EXPECT_FALSE(device->controller->TimedOut());
        TimecodeReading tc;
        ASSERT_TRUE(device->GetTimecode(tc));
        EXPECT_EQ((std::vector<int>{tc.hours, tc.minutes, tc.seconds, tc.frames}), r.failed);

        ASSERT_TRUE(CardFrame(*device, int(kSdiBoard)));
        ASSERT_TRUE(device->GetTimecode(tc));
        EXPECT_EQ((std::vector<int>{tc.hours, tc.minutes, tc.seconds, tc.frames}), r.next);
        Switch(*device, false);
        ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));
        controller->Clear();
    }
}

// A timecode counts pictures, not fields: an interlaced input's timecode runs at half its field
// rate, and the SD standards, which the stream facts show without a rate, count 25 (PAL) or 30
// (NTSC) frames a second. The timelines turn the frames field into seconds by the rate given.
TEST_F(DeltacastDevice, AnSdiInputsTimecodeCarriesTheRateItsFramesCount)
{
    struct Row
    {
        uint32_t standard;
        int width, height, framesPerSecond;
    };
    const Row rows[] = {
        {6, 720, 576, 25},     // PAL
        {7, 720, 487, 30},     // NTSC
        {37, 720, 480, 30},    // NTSC-480
        {2, 1920, 1080, 25},   // 1080i, 50 fields a second
        {3, 1920, 1080, 30},   // 1080i, 60 fields a second
        {12, 1920, 1080, 25},  // 1080psf at 25
        {15, 1280, 720, 25},   // 720p at 25
        {10, 1920, 1080, 50},  // 1080p at 50
    };
    for (const Row& r : rows)
    {
        vxdc::TestInput& in = sdk.Input(kSdiBoard, 0);
        in.standard = r.standard;
        in.width = r.width, in.height = r.height, in.rate = r.framesPerSecond;
        // The last frame of a second, then the next second's first.
        in.startHours = 1, in.startMinutes = 2, in.startSeconds = 3, in.startFrames = uint8_t(r.framesPerSecond - 1);
        DeltacastDeviceNode* device = AddReceiver(SdiReader(), 0, 0);
        ASSERT_TRUE(device);
        ASSERT_TRUE(Start(*device)) << "standard " << r.standard << ": " << log.Text();
        std::vector<std::vector<int>> read;
        for (int i = 0; i < 2; ++i)
        {
            ASSERT_TRUE(CardFrame(*device, int(kSdiBoard))) << "standard " << r.standard;
            TimecodeReading tc;
            ASSERT_TRUE(device->GetTimecode(tc)) << "standard " << r.standard;
            EXPECT_EQ(tc.rateNumerator, r.framesPerSecond) << "standard " << r.standard;
            EXPECT_EQ(tc.rateDenominator, 1) << "standard " << r.standard;
            read.push_back({tc.hours, tc.minutes, tc.seconds, tc.frames});
        }
        EXPECT_EQ(read, (std::vector<std::vector<int>>{{1, 2, 3, r.framesPerSecond - 1}, {1, 2, 4, 0}}))
            << "standard " << r.standard;
        Switch(*device, false);
        ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));
        controller->Clear();
        log.Reset();
    }
}

TEST_F(DeltacastDevice, AFailedOpenLogsItsReasonAndSwitchesTheDeviceOff)
{
    sdk.Input(kHdmiBoard, 0).modeReadsBeforeReady = 1000;
    DeltacastDeviceNode* device = AddReceiver(HdmiReader());
    ASSERT_TRUE(device);
    device->controller->waits.hdmiModePolls = 3;
    Switch(*device, true);
    ASSERT_TRUE(FramesUntil([&] { return !device->Running.Value(); }));
    EXPECT_TRUE(log.Contains("Failed to initialise device: ERROR : Cannot detect if incoming mode is HDMI. Result = 2"))
        << log.Text();
    EXPECT_NE(device->DataLog()->Text().find("Error: ERROR : Cannot detect if incoming mode is HDMI"), std::string::npos);
    EXPECT_FALSE(device->controller->IsRunning());
}

TEST_F(DeltacastDevice, TheStreamsLossAndReturnAreLoggedOnceEach)
{
    DeltacastDeviceNode* device = AddReceiver(HdmiReader());
    ASSERT_TRUE(device);
    ASSERT_TRUE(Start(*device));
    ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
    sdk.SetSignal(kHdmiBoard, 0, false);
    ASSERT_TRUE(FramesUntil([&] { return !device->StreamAlive(); }));
    Frame();
    sdk.SetSignal(kHdmiBoard, 0, true);
    // A returned input sends a frame every period, not one: a single frame is read and the next
    // wait times out again before a busy main thread may have looked.
    ASSERT_TRUE(FramesUntil([&] {
        sdk.DeliverFrames(1, int(kHdmiBoard));
        return device->StreamAlive();
    }));
    const std::string text = log.Text();
    EXPECT_EQ(text.find("Stream timedout ..."), text.rfind("Stream timedout ...")) << text;
    EXPECT_NE(text.find("We're back ..."), std::string::npos) << text;
}

TEST_F(DeltacastDevice, TheDeviceJsonKeepsItsChoiceAndSettings)
{
    DeltacastDeviceNode* device = AddReceiver(SdiReader(), 4, 0);
    ASSERT_TRUE(device);
    std::string json;
    JsonWriter w(json);
    device->WriteDeviceJson(w);
    EXPECT_EQ(json, R"j({"Reader": {"Model": "DELTA-3G-elp-d 4c (test)","Serial": "0x000000000000000000000101",)j"
                    R"j("Label": "RX0=3G-SDI","Index": 0},"Latency": 4,"Encoding": 0,"EnableIDOverride": false,)j"
                    R"j("OverrideRes": [320, 180],"FreeRun": true})j");
}

TEST_F(DeltacastDevice, ForcedDviDIsWrittenAndUsedOnlyInRemoteSupportModeOnAnHdmiInput)
{
    DeltacastDeviceNode* device = AddReceiver(HdmiReader());
    ASSERT_TRUE(device);
    device->ForceDviD.SetSilently(true);
    const auto written = [&] {
        std::string json;
        JsonWriter w(json);
        device->WriteDeviceJson(w);
        return json;
    };
    EXPECT_EQ(written().find("DVI_D"), std::string::npos);
    SetRemoteSupportMode(true);
    const std::string json = written();
    SetRemoteSupportMode(false);
    EXPECT_NE(json.find(R"("DVI_D": true)"), std::string::npos) << json;
    // Outside remote-support mode the saved choice is kept; the input opens and delivers.
    ASSERT_TRUE(Start(*device)) << log.Text();
    ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
    EXPECT_TRUE(device->GetTexture());
}

// The box says whether the stream runs, in the palette's colours of an active state (3) and
// an inactive one (6), as every device's box does.
TEST_F(DeltacastDevice, TheBoxShowsWhetherItReceives)
{
    DeltacastDeviceNode* device = AddReceiver(HdmiReader());
    ASSERT_TRUE(device);
    HeadlessImGui ui;
    InitUiStyle(1.0f);  // the palette, as the start-up sets it
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    std::set<ImU32> colours;
    const auto boxText = [&] {
        std::string text;
        ui.Frame([&] {
            ImGui::Begin("Devices");
            text = TextDrawnBy([&] { device->DrawReceiveToggle(); });
            ImGui::End();
        });
        colours = LetterColoursInWindow(ImGui::FindWindowByName("Devices"));
        return text;
    };
    boxText();  // a new window draws nothing in its first frame
    EXPECT_NE(boxText().find("Inactive"), std::string::npos);
    EXPECT_TRUE(colours.count(PaletteColorU32(6))) << "Inactive in palette colour 6";
    ASSERT_TRUE(Start(*device));
    const std::string text = boxText();
    EXPECT_NE(text.find("Receive"), std::string::npos) << text;
    EXPECT_NE(text.find("Receiving"), std::string::npos) << text;
    EXPECT_TRUE(colours.count(PaletteColorU32(3))) << "Receiving in palette colour 3";
}

// The settings window in real Dear ImGui frames: the text it shows, and a click on an item
// found by moving the pointer over the window until that item is hovered.
struct SettingsUi
{
    explicit SettingsUi(VDeviceNode& d) : device(d) {}
    std::string Frame()
    {
        std::string text;
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 900));
            ImGui::Begin("Settings");
            text = TextDrawnBy([&] { device.DrawSettings(); });
            ImGui::End();
        });
        return text;
    }
    // Rests the pointer on the item of that label; false when no place hovers it.
    bool Hover(const char* label)
    {
        Frame();
        ImGuiWindow* window = ImGui::FindWindowByName("Settings");
        if (!window) return false;
        const ImGuiID wanted = ImHashStr(label, 0, window->ID);
        for (float y = 1.0f; y < 900.0f; y += 2.0f)
        {
            ui.Mouse(ImVec2(20.0f, y), false);
            Frame();
            if (GImGui->HoveredId == wanted) return true;
        }
        return false;
    }
    bool Click(const char* label)
    {
        return ClickId([label](ImGuiID window) { return ImHashStr(label, 0, window); }, {20.0f, 120.0f});
    }
    // A step button ("-" or "+") of a stepper, whose ids hang under the stepper's own, right of
    // its value.
    bool ClickStep(const char* stepper, const char* sign)
    {
        std::vector<float> columns;
        for (float x = 250.0f; x < 450.0f; x += 8.0f) columns.push_back(x);
        return ClickId([=](ImGuiID window) { return ImHashStr(sign, 0, ImHashStr(stepper, 0, window)); }, columns);
    }
    template <typename IdOf>
    bool ClickId(IdOf idOf, const std::vector<float>& columns)
    {
        Frame();
        ImGuiWindow* window = ImGui::FindWindowByName("Settings");
        if (!window) return false;
        const ImGuiID wanted = idOf(window->ID);
        for (float y = 1.0f; y < 900.0f; y += 2.0f)
            for (float x : columns)
            {
                ui.Mouse(ImVec2(x, y), false);
                Frame();
                if (GImGui->HoveredId != wanted) continue;
                ui.Mouse(ImVec2(x, y), true);
                Frame();
                ui.Mouse(ImVec2(x, y), false);
                Frame();
                return true;
            }
        return false;
    }
    VDeviceNode& device;
    HeadlessImGui ui;
};

TEST_F(DeltacastDevice, TheSettingsShowTheChoiceAndTheStreamAndSetTheGenlockWhichGoesWithTheDevice)
{
    DeltacastDeviceNode* device = AddReceiver(R"({})");
    ASSERT_TRUE(device);
    SettingsUi settings(*device);
    std::string text = settings.Frame();
    EXPECT_NE(text.find("None"), std::string::npos) << text;
    EXPECT_EQ(text.find("Use as a genlock"), std::string::npos) << "no channel chosen yet";
    const auto& board = device->controller->Boards().at(kHdmiBoard);
    device->controller->Select(board, board->receiveChannels.at(0));
    text = settings.Frame();
    EXPECT_NE(text.find("DELTA-hc-elp-d 2c (test)"), std::string::npos) << text;
    EXPECT_NE(text.find("RX0=HDMI"), std::string::npos) << text;
    EXPECT_NE(text.find("VHD_BUFPACK_VIDEO_RGB_24"), std::string::npos) << text;
    ASSERT_TRUE(settings.Click("Use as a genlock")) << text;
    EXPECT_EQ(controller->genlockDeviceId, device->VXId());

    ASSERT_TRUE(Start(*device)) << log.Text();
    text = settings.Frame();
    EXPECT_NE(text.find("DELTA-hc-elp-d 2c (test) > RX0=HDMI"), std::string::npos) << text;
    EXPECT_NE(text.find("Size: 220 x 4 px"), std::string::npos) << text;
    EXPECT_NE(text.find("Refresh rate: 25 fps"), std::string::npos) << text;
    EXPECT_NE(text.find("Progressive"), std::string::npos) << text;

    controller->Clear();
    EXPECT_EQ(controller->genlockDeviceId, 0u) << "the genlock went with its device";
}
}  // namespace deltacastdevice

namespace deltacastdevice
{
// The "Free run" explanation waits the tooltip delay like the program's other tooltips: a
// pointer passing over the checkbox shows nothing.
TEST_F(DeltacastDevice, TheFreeRunTooltipWaitsItsDelay)
{
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    DeltacastDeviceNode* device = AddReceiver(HdmiReader());
    ASSERT_TRUE(device);
    SettingsUi settings(*device);
    ASSERT_TRUE(settings.Hover("Free run"));
    settings.Frame();
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    EXPECT_FALSE(tip && tip->Active) << "shown at once";
    now += kTooltipDelayNs;
    settings.Frame();
    settings.Frame();
    tip = ImGui::FindWindowByName("##Tooltip_00");
    SetTooltipClock(nullptr);
    EXPECT_TRUE(tip && tip->Active) << "not shown after the delay";
}

// The stopped panel's own switches, clicked: the picture encoding, "Free run", and "Refresh",
// which lists the boards again (a board put in since) and keeps the choice; "Refresh" cannot be
// pressed while the stream runs.
TEST_F(DeltacastDevice, ThePanelsSwitchesSetTheDeviceAndRefreshListsTheBoardsAgainOnlyWhileStopped)
{
    DeltacastDeviceNode* device = AddReceiver(HdmiReader(), 0, 1);
    ASSERT_TRUE(device);
    SettingsUi settings(*device);
    struct Click
    {
        const char* label;
        int encoding;
        bool freeRun;
    };
    for (const Click& c : {Click{"VHD_BUFPACK_VIDEO_YUV422_8", 0, true}, Click{"Free run", 0, false},
                           Click{"VHD_BUFPACK_VIDEO_RGB_24", 1, false}, Click{"Free run", 1, true}})
    {
        ASSERT_TRUE(settings.Click(c.label)) << c.label;
        EXPECT_EQ(device->Encoding.Value(), c.encoding) << c.label;
        EXPECT_EQ(device->FreeRun.Value(), c.freeRun) << c.label;
    }

    vxdc::TestBoard added = sdk.Boards()[kHdmiBoard];
    added.serial[0] = 0x00000404;
    sdk.Boards().push_back(added);
    ASSERT_EQ(device->controller->Boards().size(), 3u);
    ASSERT_TRUE(settings.Click("Refresh"));
    EXPECT_EQ(device->controller->Boards().size(), 4u);
    EXPECT_TRUE(log.Contains("Refreshing deltacast device list...")) << log.Text();
    EXPECT_TRUE(log.Contains("Deltacast device list refreshed. Found 4 boards.")) << log.Text();
    // The choice is the same board and channel, found again by model, serial and label.
    ASSERT_TRUE(device->controller->SelectedBoard());
    EXPECT_EQ(device->controller->SelectedBoard()->serial, "0x000000000000000000000202");
    ASSERT_TRUE(device->controller->SelectedChannel());
    EXPECT_EQ(device->controller->SelectedChannel()->label, "RX0=HDMI");

    ASSERT_TRUE(Start(*device)) << log.Text();
    log.Reset();
    added.serial[0] = 0x00000505;
    sdk.Boards().push_back(added);
    settings.Click("Refresh");
    EXPECT_FALSE(log.Contains("Refreshing deltacast device list...")) << log.Text();
    EXPECT_EQ(device->controller->Boards().size(), 4u) << "refreshed while the stream runs";
    EXPECT_TRUE(device->controller->IsRunning());
}
}  // namespace deltacastdevice

namespace deltacastdevice
{
// "Use as a genlock" is offered only for a receive channel on the Primary; a receiver that opens
// a transmit channel (a project naming one) lets the genlock go and sends what it is given.
TEST_F(DeltacastDevice, TheGenlockIsOfferedForAnInputOnThePrimaryAndLetGoByAReceiverThatTransmits)
{
    DeltacastDeviceNode* device = AddReceiver(HdmiReader());
    ASSERT_TRUE(device);
    SettingsUi settings(*device);
    const auto& board = device->controller->Boards().at(kHdmiBoard);
    struct Row
    {
        bool receive;
        int32_t role;
        bool offered;
    };
    for (const Row& r : {Row{true, MachineRole_Primary, true}, Row{true, MachineRole_Secondary, false},
                         Row{false, MachineRole_Primary, false}})
    {
        local->SetRole(r.role);
        device->controller->Select(board, r.receive ? board->receiveChannels.at(0) : board->transmitChannels.at(0));
        const std::string text = settings.Frame();
        EXPECT_EQ(text.find("Use as a genlock") != std::string::npos, r.offered)
            << (r.receive ? "input" : "output") << ", role " << r.role << ": " << text;
    }
    local->SetRole(MachineRole_Primary);

    // Chosen while an input, then the project's channel is the board's output.
    controller->genlockDeviceId = device->VXId();
    ASSERT_TRUE(Start(*device)) << log.Text();
    EXPECT_EQ(controller->genlockDeviceId, 0u) << "a transmitting receiver kept the genlock";
    EXPECT_FALSE(device->controller->SelectedChannel()->receive);
    EXPECT_TRUE(device->controller->IsRunning());
}
}  // namespace deltacastdevice

namespace deltacastdevice
{
// The Latency stepper, stepped with its buttons while the stream runs: the ring takes the new
// count at the next refresh and the picture handed on is that many frames, less one, late.
TEST_F(DeltacastDevice, SteppingLatencyInThePanelRemakesTheRingAtTheNextRefresh)
{
    DeltacastDeviceNode* device = AddReceiver(HdmiReader());
    ASSERT_TRUE(device);
    ASSERT_TRUE(Start(*device)) << log.Text();
    SettingsUi settings(*device);
    struct Step
    {
        const char* sign;
        int presses, latency;
    };
    for (const Step& step : {Step{"+", 3, 3}, Step{"-", 1, 2}, Step{"-", 2, 0}})
    {
        for (int i = 0; i < step.presses; ++i) ASSERT_TRUE(settings.ClickStep("Latency", step.sign)) << step.sign;
        EXPECT_EQ(device->Latency.Value(), step.latency) << step.sign;
        // Enough frames to fill the ring, each one column further on.
        for (int n = 0; n < 5; ++n) ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
        EXPECT_EQ(device->RingSize(), step.latency) << "latency " << step.latency;
        const auto texture = device->GetTexture();
        ASSERT_TRUE(texture) << "latency " << step.latency;
        const int newest = device->controller->FrameCounter() - 1;  // the ramp's frame, 0-based
        const int shown = int(ReadBack(*texture).At(0, 0)[0]) - 16;
        EXPECT_EQ(newest - shown, std::max(0, step.latency - 1)) << "latency " << step.latency;
    }
}
}  // namespace deltacastdevice

namespace deltacastdevice
{
// A Latency brought back by an undo (or set by a peer's edit) takes effect with the panel
// closed: the ring follows the property at the next refresh, both ways.
TEST_F(DeltacastDevice, ALatencyUndoneWithThePanelClosedRemakesTheRing)
{
    UndoController undo;
    SetUndoController(&undo);
    DeltacastDeviceNode* device = AddReceiver(HdmiReader());
    ASSERT_TRUE(device);
    ASSERT_TRUE(Start(*device)) << log.Text();
    for (int n = 0; n < 2; ++n) ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
    ASSERT_EQ(device->RingSize(), 0);
    device->Latency.Set(3);  // one undo step, as the panel's stepper makes
    ASSERT_TRUE(undo.Undo());
    ASSERT_EQ(device->Latency.Value(), 0);
    ASSERT_TRUE(undo.Redo());
    ASSERT_EQ(device->Latency.Value(), 3);
    struct Row
    {
        const char* step;
        int latency;
    };
    for (const Row& r : {Row{"redo", 3}, Row{"undo", 0}})
    {
        if (std::string(r.step) == "undo")
        {
            ASSERT_TRUE(undo.Undo());
        }
        for (int n = 0; n < 5; ++n) ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
        EXPECT_EQ(device->RingSize(), r.latency) << r.step;
        const auto texture = device->GetTexture();
        ASSERT_TRUE(texture) << r.step;
        const int newest = int(device->controller->FrameCounter()) - 1;
        const int shown = int(ReadBack(*texture).At(0, 0)[0]) - 16;
        EXPECT_EQ(newest - shown, std::max(0, r.latency - 1)) << r.step;
    }
    Switch(*device, false);
    ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));
    SetUndoController(nullptr);
}

// The memory figure counts the stream's picture and each latency entry at the bytes a texel of
// the picture's own format: four for the RGBA picture of a YUV 4:2:2 stream, three for the 8-bit
// RGB picture of an RGB 24 stream.
TEST_F(DeltacastDevice, TheMemoryFigureCountsThePictureAtItsFormatsBytesATexel)
{
    struct Row
    {
        int encoding;
        double bytesPerTexel;
    };
    for (const Row& r : {Row{0, 4.0}, Row{1, 3.0}})
    {
        DeltacastDeviceNode* device = AddReceiver(HdmiReader(), 2, r.encoding);
        ASSERT_TRUE(device);
        ASSERT_TRUE(Start(*device)) << log.Text();
        for (int n = 0; n < 3; ++n) ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
        const auto picture = device->controller->CurrentTexture();
        ASSERT_TRUE(picture) << r.encoding;
        ASSERT_EQ(device->RingSize(), 2);
        const double t = r.bytesPerTexel * picture->GetWidth() * picture->GetHeight() / (1024.0 * 1024.0);
        EXPECT_FLOAT_EQ(device->vramMB, float(t + 2 * t)) << "encoding " << r.encoding;
        Switch(*device, false);
        ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));
        controller->Clear();
        log.Reset();
    }
}

// With "Enable ID override" on, the device hands on the identification card at its
// "OverrideRes" instead of the stream, counts the card's memory, and follows a new size; off
// again, the stream's picture comes back and the card's framebuffer goes.
TEST_F(DeltacastDevice, TheIdOverrideHandsOnTheCardAtItsResolutionInPlaceOfTheStream)
{
    DeltacastDeviceNode* device = AddReceiver(HdmiReader());
    ASSERT_TRUE(device);
    ASSERT_TRUE(Start(*device)) << log.Text();
    ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
    ASSERT_TRUE(device->GetTexture());
    EXPECT_EQ(device->GetTexture()->GetWidth(), 220);
    const float streamMegabytes = device->vramMB;

    struct Row
    {
        glm::ivec2 size;
    };
    device->EnableIDOverride.Set(true);
    for (const Row& r : {Row{{320, 180}}, Row{{640, 360}}})
    {
        device->OverrideRes.Set(r.size);
        ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
        const auto card = device->GetTexture();
        ASSERT_TRUE(card) << r.size.x;
        EXPECT_EQ(glm::ivec2(card->GetWidth(), card->GetHeight()), r.size);
        EXPECT_GT(device->vramMB, streamMegabytes) << r.size.x;
    }
    device->EnableIDOverride.Set(false);
    ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
    const auto back = device->GetTexture();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetWidth(), 220);
    EXPECT_FLOAT_EQ(device->vramMB, streamMegabytes);
}
}  // namespace deltacastdevice

namespace deltacastdevice
{
// The video memory the device shows counts its picture at the bytes of the picture's own
// format, once for the picture and once for each frame the ring holds: an RGB input's picture
// takes three bytes a pixel, a 4:2:2 input's (drawn into RGBA) four.
TEST_F(DeltacastDevice, ItsVideoMemoryCountsThePictureAtItsFormatsBytes)
{
    struct Row
    {
        int encoding, latency, bytesPerPixel;
    };
    for (const Row& r : {Row{1, 0, 3}, Row{1, 2, 3}, Row{0, 2, 4}})
    {
        DeltacastDeviceNode* device = AddReceiver(HdmiReader(), r.latency, r.encoding);
        ASSERT_TRUE(device);
        ASSERT_TRUE(Start(*device)) << log.Text();
        for (int n = 0; n < 3; ++n) ASSERT_TRUE(CardFrame(*device, int(kHdmiBoard)));
        ASSERT_EQ(device->RingSize(), r.latency);
        device->UpdateVramUsage();
        // The 220 × 4 input's picture, and as many copies as the ring holds.
        const double picture = 220.0 * 4.0 * r.bytesPerPixel / (1024.0 * 1024.0);
        EXPECT_NEAR(device->vramMB, picture * (1 + r.latency), 1e-7) << "encoding " << r.encoding << " latency " << r.latency;
        Switch(*device, false);
        ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));
        controller->Clear();
    }
}
}  // namespace deltacastdevice

namespace deltacastdevice
{
// An SDI input delivers 4:2:2 whichever packing the panel's radio buttons name: with
// "VHD_BUFPACK_VIDEO_RGB_24" chosen, its buffers are still read as 4:2:2 and the picture comes
// through (white band on top, the ramp rising to the right), not as bytes read for RGB.
TEST_F(DeltacastDevice, AnSdiInputGivesItsPictureWithEitherEncodingChosen)
{
    for (int encoding : {0, 1})
    {
        DeltacastDeviceNode* device = AddReceiver(SdiReader(), 0, encoding);
        ASSERT_TRUE(device);
        ASSERT_TRUE(Start(*device)) << log.Text();
        for (int n = 0; n < 2; ++n) ASSERT_TRUE(CardFrame(*device, int(kSdiBoard))) << encoding;
        const auto texture = device->GetTexture();
        ASSERT_TRUE(texture) << encoding;
        ASSERT_EQ(texture->GetWidth(), 1280) << encoding;
        const cameratest::Pixels upright = ReadBack(*texture);
        EXPECT_EQ(upright.At(640, 0)[0], 255) << encoding;
        EXPECT_LT(upright.At(0, 719)[0], upright.At(640, 719)[0]) << encoding;
        Switch(*device, false);
        ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));
        controller->Clear();
    }
}
}  // namespace deltacastdevice

namespace deltacastdevice
{
// The identification card names its device: renamed in the Properties panel's "Name" field
// while the card shows, the device draws the card again with the new name (the picture a device
// of that name draws from the start); undone and redone, the card follows the name. The devices'
// own start-up binding gives the card the device's name.
TEST_F(DeltacastDevice, ARenamedReceiverDrawsItsCardAgainWithTheNewName)
{
    Registrar registrar;
    registrar.Register(Subsystem_Devices, [](Registrar& r) { RegisterDevices(r); }, UnregisterDevices);
    RegisterDeviceMaker(DeviceType_DeltacastReceiver, &MakeDeltacastReceiver);
    DeltacastDeviceNode* device = AddReceiver(HdmiReader());
    ASSERT_TRUE(device);
    device->EnableIDOverride.Set(true);
    Frame();
    ASSERT_TRUE(device->GetTexture());
    const cameratest::Pixels before = ReadBack(*device->GetTexture());
    EXPECT_EQ(glm::ivec2(before.width, before.height), glm::ivec2(320, 180));
    EXPECT_EQ(before.At(0, 0), (cameratest::Rgba8{255, 0, 255, 255})) << "the frame in full magenta";
    EXPECT_EQ(before.At(20, 20), (cameratest::Rgba8{128, 0, 128, 255})) << "dark magenta inside";

    // Typed at the end of the name, then the field is left.
    HeadlessImGui ui;
    ImVec2 field;
    const auto panel = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 500));
            ImGui::Begin("Devices", nullptr, ImGuiWindowFlags_NoDecoration);
            field = ImGui::GetCursorScreenPos();
            device->DrawProperties();
            ImGui::End();
        });
    };
    const auto click = [&](ImVec2 at) {
        for (const bool down : {false, true, false})
        {
            ui.Mouse(at, down);
            panel();
        }
    };
    panel();
    click(ImVec2(field.x + 250, field.y + ImGui::GetFrameHeightWithSpacing() + ImGui::GetFrameHeight() / 2));
    ImGui::GetIO().AddInputCharactersUTF8(" B");
    panel();
    click(ImVec2(550, 480));
    ASSERT_EQ(device->NameText(), "Deltacast 0 B");
    Frame();
    const cameratest::Pixels renamed = ReadBack(*device->GetTexture());
    EXPECT_NE(renamed.rgba, before.rgba) << "the card still names \"Deltacast 0\"";

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(device->NameText(), "Deltacast 0");
    Frame();
    EXPECT_EQ(ReadBack(*device->GetTexture()).rgba, before.rgba);
    ASSERT_TRUE(undo->Redo());
    Frame();
    EXPECT_EQ(ReadBack(*device->GetTexture()).rgba, renamed.rgba);

    DeltacastDeviceNode* named = AddReceiver(HdmiReader());
    ASSERT_TRUE(named);
    named->Name.SetSilently("Deltacast 0 B");
    named->EnableIDOverride.Set(true);
    Frame();
    ASSERT_TRUE(named->GetTexture());
    EXPECT_EQ(ReadBack(*named->GetTexture()).rgba, renamed.rgba);
}
}  // namespace deltacastdevice
