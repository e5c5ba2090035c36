// The Deltacast sender on the test boards, stepped as the program steps devices: pictures
// given by SetFrame reach the card's transmit slots, frames given while it is off are dropped,
// the preview ring hands on what was sent the same number of frames late every frame and
// follows a new picture size, a failed open's lines and switch-off, the device JSON, and the
// settings view and box in real ImGui frames.
#include "devices/cameras/CameraDeviceWorld.h"
#include "devices/video/deltacast/DeltacastSenderDeviceNode.h"

#include "core/object/vocabulary/VocabularyTables.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "devices/DeviceMakers.h"
#include "platform/sdk/deltacast/DeltacastTestSdk.h"
#include "timeline/TimecodeSource.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <rapidjson/document.h>

namespace deltacastsender
{
using cameratest::ReadBack;

constexpr uint32_t kHdmiBoard = 1;

// A picture of one grey level.
NodeTextureRef Grey(int level, int width = 32, int height = 16)
{
    NodeTextureRef t = NodeTexture::Create(width, height, GL_RGBA8);
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4, uint8_t(level));
    glBindTexture(GL_TEXTURE_2D, t->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

class DeltacastSender : public cameratest::CameraDeviceWorld
{
protected:
    void SetUp() override
    {
        CameraDeviceWorld::SetUp();
        sdk.SetManualClock(true);
        sdk.SetSlotTimeoutMs(20);
        vxdc::SetDeltacastSdk(&sdk);
        RegisterDeviceMaker(DeviceType_DeltacastSender, &MakeDeltacastSender);
    }
    void TearDown() override
    {
        CameraDeviceWorld::TearDown();
        vxdc::SetDeltacastSdk(nullptr);
    }
    // The HDMI board's output at 720p 25 (standard 15).
    DeltacastSenderDeviceNode* AddSender(int latency = 0, const std::string& alpha = "false")
    {
        auto* device = AddCamera<DeltacastSenderDeviceNode>(DeviceType_DeltacastSender);
        if (!device) return nullptr;
        // On the manual clock a card frame waits for the picture being read back, however slow
        // the machine.
        device->controller->waits.sendReadMs = 20000;
        device->Name.SetSilently("Deltacast out");
        rapidjson::Document doc;
        doc.Parse((R"j({"Reader": {"Model": "DELTA-hc-elp-d 2c (test)", "Serial": "0x000000000000000000000202",)j"
                   R"( "Label": "TX0=HDMI", "Index": 0}, "Latency": )" +
                   std::to_string(latency) + R"(, "UseAlpha": )" + alpha + R"(, "TX": 15})")
                      .c_str());
        device->ReadDeviceJson(doc);
        return device;
    }
    bool Start(DeltacastSenderDeviceNode& device)
    {
        Switch(device, true);
        return FramesUntil([&] { return device.controller->IsRunning(); });
    }
    // One free slot of the card, filled with what was sent last.
    bool CardFrame()
    {
        const uint32_t before = sdk.SentFrames(kHdmiBoard, 0);
        sdk.DeliverFrames(1, int(kHdmiBoard));
        return vxtest::StepUntil([&] { return sdk.SentFrames(kHdmiBoard, 0) > before; }, [] {},
                                 std::chrono::seconds(20));
    }

    vxtest::LogCapture log;
    vxdc::DeltacastTestSdk sdk;
};

TEST_F(DeltacastSender, PicturesGivenBySetFrameReachTheCardAndFramesWhileOffAreDropped)
{
    DeltacastSenderDeviceNode* device = AddSender();
    ASSERT_TRUE(device);
    device->SetFrame(Grey(200));
    EXPECT_FALSE(device->GetTexture()) << "nothing is taken while the stream is off";
    ASSERT_TRUE(Start(*device)) << log.Text();
    EXPECT_EQ(device->controller->Width(), 1280);
    EXPECT_TRUE(device->IsSender);
    for (int level : {40, 120, 250})
    {
        // One program frame: the Set texture step hands the picture over and its conversion is
        // under way; the devices' late step, after the interface, completes the send, so the
        // card's next frame carries the picture of this program frame.
        device->SetFrame(Grey(level));
        EXPECT_TRUE(device->controller->SendPending());
        controller->FinishSends();
        EXPECT_FALSE(device->controller->SendPending());
        ASSERT_TRUE(CardFrame());
        const std::vector<uint8_t> slot = sdk.LastSent(kHdmiBoard, 0);
        ASSERT_EQ(slot.size(), size_t(1280) * 720 * 3);
        // The small picture fills the card's frame (BGR), to the bottom right corner.
        EXPECT_EQ(int(slot[0]), level);
        EXPECT_EQ(int(slot[2]), level);
        EXPECT_EQ(int(slot[(size_t(719) * 1280 + 1279) * 3]), level);
    }
    // The card repeats the last picture until a new one comes.
    ASSERT_TRUE(CardFrame());
    EXPECT_EQ(int(sdk.LastSent(kHdmiBoard, 0)[0]), 250);
    Switch(*device, false);
    ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));
    EXPECT_TRUE(log.Contains("\"Deltacast out\" disabled")) << log.Text();
}

// The RGB_32 choice is kept, but an HDMI output goes out in the card's 24-bit layout all the
// same: the same picture, three bytes a pixel, whichever packing is chosen.
TEST_F(DeltacastSender, AnHdmiOutputSendsThreeBytesAPixelWhicheverPackingIsChosen)
{
    for (const char* alpha : {"true", "false"})
    {
        DeltacastSenderDeviceNode* device = AddSender(0, alpha);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->UseAlpha.Value(), std::string(alpha) == "true");
        ASSERT_TRUE(Start(*device)) << alpha << log.Text();
        device->SetFrame(Grey(90));
        controller->FinishSends();
        ASSERT_TRUE(CardFrame()) << alpha;
        const std::vector<uint8_t> slot = sdk.LastSent(kHdmiBoard, 0);
        ASSERT_EQ(slot.size(), size_t(1280) * 720 * 3) << alpha;
        EXPECT_EQ(int(slot[0]), 90) << alpha;
        EXPECT_EQ(int(slot[(size_t(719) * 1280 + 1279) * 3 + 2]), 90) << alpha;
        Switch(*device, false);
        ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); })) << alpha;
    }
}

// The preview is the oldest picture of the ring: latency n shows what was sent n - 1 frames
// before, the same count every frame (latency 0: what was sent last).
TEST_F(DeltacastSender, ThePreviewIsTheSentPictureTheSameNumberOfFramesLateEachFrame)
{
    struct Row
    {
        int latency, delay;
    };
    for (const Row& r : {Row{0, 0}, Row{1, 0}, Row{2, 1}, Row{4, 3}})
    {
        DeltacastSenderDeviceNode* device = AddSender(r.latency);
        ASSERT_TRUE(device);
        ASSERT_TRUE(Start(*device));
        for (int n = 0; n < 10; ++n)
        {
            device->SetFrame(Grey(10 + n));
            Frame();
            const NodeTextureRef preview = device->GetTexture();
            if (n < r.delay)
            {
                EXPECT_FALSE(preview) << "latency " << r.latency << ": entry not filled yet";
                continue;
            }
            ASSERT_TRUE(preview) << "latency " << r.latency << " frame " << n;
            EXPECT_EQ(int(ReadBack(*preview).At(0, 0)[0]) - 10, n - r.delay) << "latency " << r.latency << " frame " << n;
        }
        EXPECT_EQ(device->RingSize(), r.latency);
        Switch(*device, false);
        ASSERT_TRUE(FramesUntil([&] { return !device->controller->IsRunning(); }));
        EXPECT_EQ(device->RingSize(), 0) << "no preview of a stopped stream";
        controller->Clear();
    }
}

TEST_F(DeltacastSender, TheRingFollowsANewPictureSizeOneRefreshLater)
{
    DeltacastSenderDeviceNode* device = AddSender(2);
    ASSERT_TRUE(device);
    ASSERT_TRUE(Start(*device));
    Frame();
    EXPECT_EQ(device->RingSize(), 0) << "nothing sent yet: the ring waits for a picture's size";
    device->SetFrame(Grey(30, 32, 16));
    Frame();
    EXPECT_EQ(device->RingWidth(), 32);
    device->SetFrame(Grey(60, 64, 8));
    Frame();
    EXPECT_TRUE(device->RingRebuildPending());
    EXPECT_EQ(device->RingWidth(), 32);
    Frame();
    EXPECT_EQ(device->RingWidth(), 64);
    EXPECT_EQ(device->RingHeight(), 8);
    EXPECT_FALSE(device->RingRebuildPending());
    EXPECT_GT(device->vramMB, 0.0f);
}

// The video memory the sender shows counts the picture it was last given at the bytes of that
// picture's format (a half-float layer's eight a pixel), and the preview ring's frames as they are.
TEST_F(DeltacastSender, ItsVideoMemoryCountsTheSentPictureAtItsFormatsBytes)
{
    DeltacastSenderDeviceNode* device = AddSender(1);
    ASSERT_TRUE(device);
    ASSERT_TRUE(Start(*device));
    NodeTextureRef layer = NodeTexture::Create(32, 16, GL_RGBA16F);
    ASSERT_TRUE(layer);
    device->SetFrame(layer);
    controller->FinishSends();
    Frame();
    ASSERT_EQ(device->RingSize(), 1);
    device->UpdateVramUsage();
    const double mib = 1024.0 * 1024.0;
    EXPECT_NEAR(device->vramMB, 32.0 * 16.0 * 8.0 / mib + 32.0 * 16.0 * 4.0 / mib, 1e-7);
}

TEST_F(DeltacastSender, AFailedOpenLogsItsReasonAndSwitchesTheDeviceOff)
{
    DeltacastSenderDeviceNode* device = AddSender();
    ASSERT_TRUE(device);
    // The board was listed, then cannot be opened.
    sdk.Boards().at(kHdmiBoard).failsToOpen = true;
    Switch(*device, true);
    ASSERT_TRUE(FramesUntil([&] { return !device->Running.Value(); }));
    EXPECT_TRUE(log.Contains("Failed to initialise device: Cannot open DELTA board1handle. Result = ")) << log.Text();
    EXPECT_NE(device->DataLog()->Text().find("Error: Cannot open DELTA board1handle"), std::string::npos);
    EXPECT_FALSE(device->controller->IsRunning());
    TimecodeReading tc;
    EXPECT_FALSE(device->GetTimecode(tc));
}

TEST_F(DeltacastSender, TheDeviceJsonKeepsItsChoiceAndSettings)
{
    struct Row
    {
        const char* alpha;
        bool read;
    };
    for (const Row& r : {Row{"true", true}, Row{"false", false}, Row{"1", false}})
    {
        DeltacastSenderDeviceNode* device = AddSender(5, r.alpha);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->UseAlpha.Value(), r.read) << r.alpha;
        EXPECT_TRUE(device->RingRebuildPending());
        std::string json;
        JsonWriter w(json);
        device->WriteDeviceJson(w);
        EXPECT_EQ(json, std::string(R"j({"Reader": {"Model": "DELTA-hc-elp-d 2c (test)","Serial": "0x000000000000000000000202",)j"
                                    R"j("Label": "TX0=HDMI","Index": 0},"Latency": 5,"UseAlpha": )j") +
                            (r.read ? "true" : "false") + R"j(,"TX": 15})j");
        controller->Clear();
    }
}

TEST_F(DeltacastSender, TheSettingsAndTheBoxShowTheChoiceAndTheStream)
{
    DeltacastSenderDeviceNode* device = AddSender();
    ASSERT_TRUE(device);
    HeadlessImGui ui;
    const auto drawn = [&](bool box) {
        std::string text;
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 900));
            ImGui::Begin("Settings");
            text = TextDrawnBy([&] { box ? device->DrawReceiveToggle() : device->DrawSettings(); });
            ImGui::End();
        });
        return text;
    };
    BuildVocabularyTables();  // as the start-up does
    std::string text = drawn(false);
    EXPECT_NE(text.find("DELTA-hc-elp-d 2c (test)"), std::string::npos) << text;
    // The "Standard" combo shows the library's name of the chosen standard (15).
    EXPECT_NE(text.find("VHD_VIDEOSTD_S296M_720p_25Hz"), std::string::npos) << text;
    EXPECT_NE(text.find("TX0=HDMI"), std::string::npos) << text;
    EXPECT_NE(text.find("VHD_BUFPACK_VIDEO_RGB_32"), std::string::npos) << text;
    EXPECT_NE(text.find("VHD_BUFPACK_VIDEO_RGB_24"), std::string::npos) << text;
    EXPECT_NE(text.find("Latency"), std::string::npos) << text;
    text = drawn(true);
    EXPECT_NE(text.find("Send"), std::string::npos) << text;
    EXPECT_NE(text.find("Inactive"), std::string::npos) << text;

    ASSERT_TRUE(Start(*device)) << log.Text();
    text = drawn(false);
    EXPECT_NE(text.find("DELTA-hc-elp-d 2c (test) > TX0=HDMI"), std::string::npos) << text;
    EXPECT_NE(text.find("Size: 1280 x 720 px"), std::string::npos) << text;
    EXPECT_NE(text.find("Refresh rate: 25 fps"), std::string::npos) << text;
    EXPECT_NE(text.find("No texture"), std::string::npos) << text;
    EXPECT_NE(drawn(true).find("Sending"), std::string::npos);
}
}  // namespace deltacastsender

#include <imgui_internal.h>

namespace deltacastsender
{
// The "Standard" combo, used as an operator does: the row picked (the list's first, 1080p at
// 25) is the output's standard from the next open on, and it is saved.
TEST_F(DeltacastSender, AStandardPickedInTheComboIsTheOutputsFromTheNextOpen)
{
    DeltacastSenderDeviceNode* device = AddSender();
    ASSERT_TRUE(device);
    BuildVocabularyTables();  // as the start-up does
    HeadlessImGui ui;
    const auto draw = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 900));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            device->DrawSettings();
            ImGui::End();
        });
    };
    const auto click = [&](ImVec2 at) {
        for (bool down : {false, true, false})
        {
            ui.Mouse(at, down);
            draw();
        }
        draw();
    };
    draw();
    ImGuiWindow* window = ImGui::FindWindowByName("Settings");
    ASSERT_TRUE(window);
    const ImGuiID combo = ImHashStr("Standard", 0, window->ID);
    bool found = false;
    for (float y = 2.0f; y < 900.0f && !found; y += 3.0f)
    {
        ui.Mouse(ImVec2(100.0f, y), false);
        draw();
        if (GImGui->HoveredId == combo)
        {
            click(ImVec2(100.0f, y));
            found = true;
        }
    }
    ASSERT_TRUE(found) << "no Standard combo";
    ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_TRUE(list && list->Active);
    const ImGuiStyle& style = ImGui::GetStyle();
    click(ImVec2(list->Pos.x + 40.0f, list->Pos.y + style.WindowPadding.y + 0.5f * ImGui::GetFontSize()));
    EXPECT_EQ(device->transmitStandard, 0u);

    ASSERT_TRUE(Start(*device)) << log.Text();
    EXPECT_EQ(device->controller->Width(), 1920);
    EXPECT_EQ(device->controller->Height(), 1080);
    EXPECT_EQ(device->controller->FrameRate(), 25);
    std::string json;
    JsonWriter w(json);
    device->WriteDeviceJson(w);
    EXPECT_NE(json.find(R"("TX": 0)"), std::string::npos) << json;
}
}  // namespace deltacastsender

namespace deltacastsender
{
// The Latency stepper, stepped with its buttons while the output runs: the preview ring takes
// the new count and the preview is the sent picture that many frames, less one, late.
TEST_F(DeltacastSender, SteppingLatencyInThePanelRemakesThePreviewRing)
{
    DeltacastSenderDeviceNode* device = AddSender();
    ASSERT_TRUE(device);
    ASSERT_TRUE(Start(*device)) << log.Text();
    HeadlessImGui ui;
    const auto draw = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 900));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            device->DrawSettings();
            ImGui::End();
        });
    };
    // The step button under the stepper's own id, right of its value.
    const auto press = [&](const char* sign) {
        draw();
        ImGuiWindow* window = ImGui::FindWindowByName("Settings");
        if (!window) return false;
        const ImGuiID wanted = ImHashStr(sign, 0, ImHashStr("Latency", 0, window->ID));
        for (float y = 2.0f; y < 900.0f; y += 3.0f)
            for (float x = 250.0f; x < 450.0f; x += 8.0f)
            {
                ui.Mouse(ImVec2(x, y), false);
                draw();
                if (GImGui->HoveredId != wanted) continue;
                for (bool down : {true, false})
                {
                    ui.Mouse(ImVec2(x, y), down);
                    draw();
                }
                return true;
            }
        return false;
    };
    int level = 10;
    struct Step
    {
        const char* sign;
        int presses, latency;
    };
    for (const Step& step : {Step{"+", 3, 3}, Step{"-", 1, 2}, Step{"-", 2, 0}})
    {
        for (int i = 0; i < step.presses; ++i) ASSERT_TRUE(press(step.sign)) << step.sign;
        EXPECT_EQ(device->latency, step.latency) << step.sign;
        for (int n = 0; n < 5; ++n)
        {
            device->SetFrame(Grey(++level));
            Frame();
        }
        EXPECT_EQ(device->RingSize(), step.latency) << "latency " << step.latency;
        const NodeTextureRef preview = device->GetTexture();
        ASSERT_TRUE(preview) << "latency " << step.latency;
        EXPECT_EQ(level - int(ReadBack(*preview).At(0, 0)[0]), std::max(0, step.latency - 1)) << "latency " << step.latency;
    }
}
}  // namespace deltacastsender
