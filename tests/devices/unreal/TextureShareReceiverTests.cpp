// The Unreal texture-share receiver on the in-process engine, stepped by the real device
// controller in a real headless GL context: pictures of both engine generations in its
// framebuffer (upright, with gamma), the frame markers and their latencies, a taken name, a
// client that cannot be made, the identification override, the device JSON, and the frame
// step's wait for the engine (on a stepped clock: the step's sleeps are recorded, not slept).
#include "devices/DeviceTestKit.h"
#include "render/RenderTestKit.h"
#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"

#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "devices/unreal/TextureShareReceiverDeviceNode.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform/sdk/textureshare/TextureShareTestSdk.h"
#include "render/shaders/ShaderLibrary.h"
#include "render/textureshare/TextureShareFarm.h"
#include "render/textureshare/UETextureShare.h"
#include "stage/objects/VThrower.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kShareW = 16;
constexpr int kShareH = 8;

// Top half `top`, bottom half `bottom` (10-bit channels), markers 00:m:s:f and the frame number.
vxts::TestFrame SharePicture(std::array<int, 3> top, std::array<int, 3> bottom, uint32_t frameNumber, uint8_t m = 3,
                      uint8_t s = 1, uint8_t f = 1)
{
    vxts::TestFrame frame = vxts::MakeTestFrame(kShareW, kShareH, frameNumber, m, s, f);
    for (int y = 0; y < kShareH; ++y)
        for (int x = 0; x < kShareW; ++x)
            if (y > 0 || x > 1)
            {
                const auto& c = y < kShareH / 2 ? top : bottom;
                frame.texels[size_t(y) * kShareW + size_t(x)] = vxts::Texel10(c[0], c[1], c[2]);
            }
    return frame;
}

class TextureShareReceiverTest : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        devtest::DeviceWorld::SetUp();
        RegisterDeviceMaker(DeviceType_TextureShareReceiver, &MakeDevice<TextureShareReceiverDeviceNode>);
        GetAppHooks().applicationFrameNumber = [this] { return appFrame; };
        sdk = std::make_unique<vxts::TextureShareTestSdk>();
    }
    void TearDown() override
    {
        devtest::DeviceWorld::TearDown();
        GetTextureShareReceiverHooks() = TextureShareReceiverHooks();
        GetAppHooks().applicationFrameNumber = nullptr;
        vxts::ReleaseTextureShareFarms();
        sdk.reset();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    TextureShareReceiverDeviceNode* Receiver(const std::string& name = "Texture1", float gamma = 1.0f)
    {
        auto* d = static_cast<TextureShareReceiverDeviceNode*>(CreateDeviceNodeOfType(DeviceType_TextureShareReceiver, {}));
        if (!d || !controller->AddDevice(d)) return nullptr;
        d->TextureName.SetText(name);
        d->Gamma.SetSilently(gamma);
        return d;
    }
    static void SwitchOn(TextureShareReceiverDeviceNode* d)
    {
        d->Running.SetSilently(true);
        d->EnabledState = true;
    }
    // One device frame: the enable step, then the receivers' step.
    void Frame()
    {
        ++appFrame;
        controller->DeviceFrame();
        controller->UpdateReceivers();
    }
    // Row y counted from the picture's top.
    static std::array<int, 4> PixelAt(const TextureShareReceiverDeviceNode& d, int x, int y)
    {
        return vxtest::ReadFbo8(*d.Framebuffer()).AtTop(x, y);
    }

    vxapp::EglHeadlessContext context;
    std::unique_ptr<vxts::TextureShareTestSdk> sdk;
    vxtest::LogCapture log;
    int64_t appFrame = 1000;
};
}  // namespace

TEST_F(TextureShareReceiverTest, UnrealEngine4PictureReachesTheFramebufferUprightWithItsMarkers)
{
    TextureShareReceiverDeviceNode* d = Receiver("VP_0");
    ASSERT_TRUE(d);
    SwitchOn(d);
    sdk->PublishShareTexture("VP_0", "BackBuffer", SharePicture({1023, 0, 0}, {0, 0, 1023}, 990));
    Frame();
    ASSERT_TRUE(d->IsOpen());
    ASSERT_NE(dynamic_cast<vxts::CinderUE4TexShare*>(d->Client()), nullptr) << "engine version 0 is Unreal Engine 4";
    EXPECT_EQ(d->Status(), TextureShareStatus_Receiving);
    ASSERT_TRUE(d->Framebuffer());
    EXPECT_EQ(d->Framebuffer()->GetWidth(), kShareW);
    EXPECT_EQ(d->Framebuffer()->GetHeight(), kShareH);
    ASSERT_TRUE(d->GetTexture());
    const auto top = PixelAt(*d, 8, 1);
    const auto bottom = PixelAt(*d, 8, kShareH - 1);
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(bottom[0], 0);
    EXPECT_EQ(bottom[2], 255);
    EXPECT_EQ(d->frameMarker.frame, 990);
    int tc[4];
    TextureShareTimecodeInDisplayOrder(d->frameMarker.timecode, 0, tc);
    EXPECT_EQ(tc[0], 0);
    EXPECT_EQ(tc[1], 3) << "minutes";
    EXPECT_EQ(tc[2], 1) << "seconds";
    EXPECT_EQ(tc[3], 1) << "frames";
    EXPECT_FALSE(d->frameDataValid) << "no Unreal link";

    // With the link: the frame latency against the program's frame count, and the timecode's.
    GetTextureShareReceiverHooks().linkActive = [] { return true; };
    GetTextureShareReceiverHooks().timecodeLatencyFrames = [](const uint8_t bytes[4], int32_t& frames) {
        frames = 100 - bytes[1];
        return true;
    };
    Frame();
    ASSERT_TRUE(d->frameDataValid);
    EXPECT_EQ(d->frameLatency, int32_t(appFrame - 990));
    EXPECT_TRUE(d->frameTimecodeValid);
    EXPECT_EQ(d->frameTimecodeLatency, 99);

    // The engine goes: the device stays open, the status says it receives nothing.
    sdk->SetEngineRunning(false);
    Frame();
    EXPECT_EQ(d->Status(), TextureShareStatus_Idle);
    EXPECT_TRUE(d->IsOpen());

    d->Running.SetSilently(false);
    d->EnabledState = false;
    Frame();
    EXPECT_FALSE(d->IsOpen());
    EXPECT_EQ(d->Client(), nullptr);
    EXPECT_FALSE(d->Framebuffer());
    EXPECT_TRUE(sdk->OpenSessions().empty()) << "the client ended its session";
    EXPECT_TRUE(log.Contains("\"" + d->NameText() + "\" disabled")) << log.Text();
}

TEST_F(TextureShareReceiverTest, UnrealEngine5PicturesOfBothModesArriveThroughTheFrameStep)
{
    GetTextureShareReceiverHooks().unrealEngineVersion = [] { return 1; };
    TextureShareReceiverDeviceNode* viewport = Receiver("VP_0");
    TextureShareReceiverDeviceNode* custom = Receiver("Texture1");
    custom->Mode.SetSilently(1);
    custom->Handle.SetText("Vorexa");
    EXPECT_EQ(viewport->ShareName(), "nDisplay");
    EXPECT_EQ(custom->ShareName(), "Vorexa");
    SwitchOn(viewport);
    SwitchOn(custom);
    vxts::TestFrame green = SharePicture({0, 1023, 0}, {0, 0, 0}, 77);
    green.customData = {{"Timecode", "1:2:3:4:1000"}};
    sdk->PublishObjectResource("nDisplay", "VP_0", "FinalColor", green);
    sdk->PublishObjectResource("Vorexa", "DefaultView", "Texture1", SharePicture({1023, 1023, 1023}, {0, 0, 0}, 78));
    // The farms register the resources on the first frame and read the markers from the second.
    Frame();
    Frame();
    for (TextureShareReceiverDeviceNode* d : {viewport, custom})
    {
        ASSERT_NE(dynamic_cast<vxts::CinderUE5TexShare*>(d->Client()), nullptr);
        EXPECT_EQ(d->Status(), TextureShareStatus_Receiving);
        ASSERT_TRUE(d->Framebuffer());
    }
    EXPECT_EQ(PixelAt(*viewport, 8, 1)[1], 255);
    EXPECT_EQ(PixelAt(*viewport, 8, 1)[0], 0);
    EXPECT_EQ(PixelAt(*viewport, 8, kShareH - 1)[1], 0);
    EXPECT_EQ(PixelAt(*custom, 8, 1)[0], 255);
    EXPECT_EQ(viewport->frameMarker.frame, 77);
    EXPECT_EQ(custom->frameMarker.frame, 78);
    int tc[4];
    TextureShareTimecodeInDisplayOrder(viewport->frameMarker.timecode, 1, tc);
    EXPECT_EQ(tc[1], 3);
    EXPECT_EQ(tc[3], 1);
    // The farms were locked for the draw and are unlocked after the step.
    for (int i = 0; i < 2; ++i)
    {
        auto* client = dynamic_cast<vxts::GLTextureShareClient*>(vxts::GetTextureShareFarm(i)->Client());
        ASSERT_NE(client, nullptr);
        EXPECT_FALSE(client->IsLocked());
    }

    // The data timecode is read in remote-support mode.
    SetRemoteSupportMode(true);
    Frame();
    SetRemoteSupportMode(false);
    EXPECT_EQ(viewport->objectMarker.frame, 1000);
    EXPECT_EQ(viewport->objectMarker.timecode[3], 4);
}

TEST_F(TextureShareReceiverTest, GammaRaisesMidTonesAndIsKeptAboveZero)
{
    // Top half mid grey, bottom half white.
    struct Case
    {
        const char* json;
        float expectedGrey;  // 0..255
    } cases[] = {
        {R"({"Gamma": 1.0})", 128.0f},
        {R"({"Gamma": 2.2})", 255.0f * std::pow(512.0f / 1023.0f, 1.0f / 2.2f)},
        {R"({"Gamma": 0})", -1.0f},
        {R"({"Gamma": -3})", -1.0f},
    };
    TextureShareReceiverDeviceNode* d = Receiver("Grey");
    SwitchOn(d);
    for (const Case& c : cases)
    {
        rapidjson::Document j;
        j.Parse(c.json);
        d->ReadDeviceJson(j);
        EXPECT_GT(d->Gamma.Value(), 0.0f) << c.json;
        EXPECT_TRUE(std::isfinite(d->DrawnGamma())) << c.json;
        sdk->PublishShareTexture("Grey", "BackBuffer", SharePicture({512, 512, 512}, {1023, 1023, 1023}, 1));
        Frame();
        ASSERT_TRUE(d->Framebuffer()) << c.json;
        // White stays white whatever the gamma; a gamma of 0 would make it NaN, drawn black.
        EXPECT_EQ(PixelAt(*d, 8, kShareH - 1)[0], 255) << c.json;
        if (c.expectedGrey >= 0.0f) { EXPECT_NEAR(PixelAt(*d, 8, 1)[0], c.expectedGrey, 2.0f) << c.json; }
    }
    // A value below zero that reached the property some other way is drawn above zero too.
    d->Gamma.SetSilently(-1.0f);
    EXPECT_GT(d->DrawnGamma(), 0.0f);
    sdk->PublishShareTexture("Grey", "BackBuffer", SharePicture({512, 512, 512}, {1023, 1023, 1023}, 2));
    Frame();
    EXPECT_EQ(PixelAt(*d, 8, kShareH - 1)[0], 255);
}

TEST_F(TextureShareReceiverTest, ATakenNameKeepsTheSecondReceiverOff)
{
    TextureShareReceiverDeviceNode* first = Receiver("VP_0");
    TextureShareReceiverDeviceNode* off = Receiver("VP_0");
    (void)off;  // Running clear: does not count
    SwitchOn(first);
    Frame();
    ASSERT_TRUE(first->IsOpen());
    TextureShareReceiverDeviceNode* second = Receiver("VP_0");
    SwitchOn(second);
    Frame();
    EXPECT_FALSE(second->IsOpen());
    EXPECT_FALSE(second->Running.Value());
    EXPECT_TRUE(log.Contains("Texture share handle name \"VP_0\" is taken.")) << log.Text();
    EXPECT_TRUE(first->IsOpen());
}

// A receiver that runs on another machine holds no share here: it takes no name from one that
// receives on this machine.
TEST_F(TextureShareReceiverTest, AReceiverRunningElsewhereTakesNoNameHere)
{
    // A Secondary of the cluster, listed for this test only (also when an assertion ends it).
    struct ListedPeer
    {
        StandInMachineEntry entry;
        ListedPeer()
        {
            entry.SetAddress("10.0.0.9", "");
            entry.SetRole(MachineRole_Secondary);
            MachineEntryList().push_back(&entry);
        }
        ~ListedPeer()
        {
            auto& machines = MachineEntryList();
            machines.erase(std::remove(machines.begin(), machines.end(), &entry), machines.end());
        }
    } peer;
    DefaultClusterLink().enabled = true;

    TextureShareReceiverDeviceNode* elsewhere = Receiver("VP_0");
    elsewhere->WorkOn.AppendSilently("10.0.0.9");
    SwitchOn(elsewhere);
    Frame();
    ASSERT_TRUE(elsewhere->IsOpen());
    ASSERT_TRUE(elsewhere->RunsElsewhere());

    TextureShareReceiverDeviceNode* here = Receiver("VP_0");
    SwitchOn(here);
    Frame();
    EXPECT_TRUE(here->IsOpen());
    EXPECT_TRUE(here->Running.Value());
    EXPECT_FALSE(here->RunsElsewhere());
    EXPECT_FALSE(log.Contains("is taken.")) << log.Text();
}

TEST_F(TextureShareReceiverTest, AClientThatCannotBeMadeFailsTheOpen)
{
    sdk.reset();  // the SDK is absent
    TextureShareReceiverDeviceNode* d = Receiver("VP_0");
    SwitchOn(d);
    Frame();
    EXPECT_FALSE(d->IsOpen());
    EXPECT_EQ(d->Status(), TextureShareStatus_Failed);
    EXPECT_FALSE(d->Running.Value());
    EXPECT_TRUE(log.Contains("Couldn't create Texture share handle for \"" + d->NameText() + "\"")) << log.Text();
}

TEST_F(TextureShareReceiverTest, TheIdentificationOverrideReplacesThePicture)
{
    TextureShareReceiverDeviceNode* d = Receiver("VP_0");
    d->EnableIDOverride.SetSilently(true);
    d->OverrideRes.SetSilently(glm::ivec2(64, 32));
    Frame();
    ASSERT_TRUE(d->Framebuffer());
    EXPECT_EQ(d->Framebuffer()->GetWidth(), 64);
    EXPECT_TRUE(d->IsRunning()) << "the status reads Receiving while the framebuffer exists";
    EXPECT_TRUE(d->GetTexture());
    // Switched off without a client: the last override picture stays.
    d->EnableIDOverride.SetSilently(false);
    Frame();
    EXPECT_TRUE(d->GetTexture());
}

// While a share streams, the override card stands in its place: the device's card is magenta
// whatever its settings, a one-pixel frame in full magenta around dark magenta (the name is too
// long for a card this small and is left out). Switched off, the share's own picture comes back
// at the share's size, and a share that changes size makes the framebuffer again at the new one.
TEST_F(TextureShareReceiverTest, TheCardStandsInForAStreamingShareAndTheShareComesBackAtItsSize)
{
    TextureShareReceiverDeviceNode* d = Receiver("VP_0");
    SwitchOn(d);
    sdk->PublishShareTexture("VP_0", "BackBuffer", SharePicture({1023, 0, 0}, {0, 0, 1023}, 990));
    Frame();
    ASSERT_TRUE(d->IsOpen());
    ASSERT_EQ(d->Framebuffer()->GetWidth(), kShareW);

    d->OverrideRes.SetSilently(glm::ivec2(64, 32));
    d->EnableIDOverride.Set(true);
    Frame();
    ASSERT_TRUE(d->Framebuffer());
    ASSERT_EQ(d->Framebuffer()->GetWidth(), 64);
    ASSERT_EQ(d->Framebuffer()->GetHeight(), 32);
    EXPECT_TRUE(d->IsOpen()) << "the client stays open under the card";
    const std::array<int, 4> magenta{255, 0, 255, 255}, dark{128, 0, 128, 255};
    for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 31}, std::pair{63, 31}, std::pair{32, 0}})
        EXPECT_EQ(PixelAt(*d, x, y), magenta) << x << "," << y;
    for (auto [x, y] : {std::pair{1, 1}, std::pair{32, 16}, std::pair{62, 30}})
        EXPECT_EQ(PixelAt(*d, x, y), dark) << x << "," << y;

    d->EnableIDOverride.Set(false);
    Frame();
    ASSERT_TRUE(d->Framebuffer());
    EXPECT_EQ(d->Framebuffer()->GetWidth(), kShareW);
    EXPECT_EQ(d->Framebuffer()->GetHeight(), kShareH);
    EXPECT_EQ(PixelAt(*d, 8, 1)[0], 255);

    sdk->PublishShareTexture("VP_0", "BackBuffer", vxts::MakeTestFrame(2 * kShareW, 3 * kShareH, 991, 3, 1, 2));
    Frame();
    ASSERT_TRUE(d->Framebuffer());
    EXPECT_EQ(d->Framebuffer()->GetWidth(), 2 * kShareW);
    EXPECT_EQ(d->Framebuffer()->GetHeight(), 3 * kShareH);
}

// Names longer than the 31 bytes a share name holds are cut before the character that does not
// fit whole, so a file with a longer name gives a name that is still UTF-8.
TEST_F(TextureShareReceiverTest, LongNamesFromAFileAreCutAtACharacter)
{
    const std::string a29(29, 'a'), a30(30, 'a'), a31(31, 'a');
    struct Case
    {
        std::string read;
        std::string kept;
    };
    const Case cases[] = {
        {a31, a31},
        {a31 + "bcdef", a31},
        {a30 + "\xC3\xA9" + "b", a30},          // é would straddle the limit
        {a29 + "\xC3\xA9" + "b", a29 + "\xC3\xA9"},  // é ends at the limit
        {a29 + "\xE2\x82\xAC", a29},           // € would straddle it
        {"VP_0", "VP_0"},
    };
    TextureShareReceiverDeviceNode* d = Receiver("VP_0");
    for (const Case& c : cases)
    {
        rapidjson::Document doc;
        doc.SetObject();
        doc.AddMember("Name", rapidjson::Value(c.read.c_str(), doc.GetAllocator()), doc.GetAllocator());
        doc.AddMember("Handle", rapidjson::Value(c.read.c_str(), doc.GetAllocator()), doc.GetAllocator());
        d->ReadDeviceJson(doc);
        EXPECT_EQ(std::string(d->TextureName.Text()), c.kept) << c.read;
        EXPECT_EQ(std::string(d->Handle.Text()), c.kept) << c.read;
    }
}

TEST_F(TextureShareReceiverTest, DeviceJsonKeepsItsKeysInOrderAndReadsOnlyWellFormedValues)
{
    TextureShareReceiverDeviceNode* d = Receiver("VP_3");
    d->Handle.SetText("Stage");
    d->Mode.SetSilently(1);
    d->SyncFrame.SetSilently(2);
    d->SyncTexture.SetSilently(3);
    d->Gamma.SetSilently(1.5f);
    std::string text;
    JsonWriter w(text, JsonWriter::CompactStyle());
    d->WriteDeviceJson(w);
    EXPECT_EQ(text, R"({"Name":"VP_3","Handle":"Stage","Mode":1,"Sync.Frame":2,"Sync.Texture":3,"Sync.GPU":-1,)"
                    R"("Gamma":1.5,"EnableIDOverride":false,"OverrideRes":[960,540]})");

    TextureShareReceiverDeviceNode* e = Receiver("x");
    rapidjson::Document j;
    j.Parse(text.c_str());
    e->ReadDeviceJson(j);
    EXPECT_STREQ(e->TextureName.Text(), "VP_3");
    EXPECT_STREQ(e->Handle.Text(), "Stage");
    EXPECT_EQ(e->Mode.Value(), 1);
    EXPECT_EQ(e->SyncTexture.Value(), 3);
    EXPECT_FLOAT_EQ(e->Gamma.Value(), 1.5f);

    j.Parse(R"({"Name": "a very long texture name of more than thirty-one characters", "Mode": "x",)"
            R"( "Gamma": "bright", "OverrideRes": [5], "EnableIDOverride": 3})");
    e->ReadDeviceJson(j);
    EXPECT_EQ(std::string(e->TextureName.Text()).size(), 31u);
    EXPECT_EQ(e->Mode.Value(), 1);
    EXPECT_FLOAT_EQ(e->Gamma.Value(), 1.5f);
    EXPECT_EQ(e->OverrideRes.Value(), glm::ivec2(960, 540));
    EXPECT_FALSE(e->EnableIDOverride.Value());
}

// The share mode and the sync policies read from a project are the values the receiver holds:
// the first edit of each in the settings is undone to the value read, not to a new receiver's.
TEST_F(TextureShareReceiverTest, AnEditOfAModeOrSyncPolicyReadFromAProjectIsUndoneToTheReadValue)
{
    TextureShareReceiverDeviceNode* d = Receiver("VP_1");
    rapidjson::Document j;
    j.Parse(R"({"Mode":1,"Sync.Frame":2,"Sync.Texture":3,"Sync.GPU":1})");
    d->ReadDeviceJson(j);
    ASSERT_EQ(d->Mode.Value(), 1);
    ASSERT_EQ(d->SyncFrame.Value(), 2);

    // The settings' combos set the chosen entry as one edit.
    d->Mode.Set(0);
    d->SyncFrame.Set(0);
    d->SyncTexture.Set(1);
    d->SyncGpu.Set(0);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(d->Mode.Value(), 1);
    EXPECT_EQ(d->SyncFrame.Value(), 2);
    EXPECT_EQ(d->SyncTexture.Value(), 3);
    EXPECT_EQ(d->SyncGpu.Value(), 1);

    // A mode of no kind is read as Custom, and held as such.
    j.Parse(R"({"Mode":7})");
    d->ReadDeviceJson(j);
    ASSERT_EQ(d->Mode.Value(), 1);
    d->Mode.Set(0);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(d->Mode.Value(), 1);
}

TEST(TextureShareReceiverText, FrameNumbersShowAllThirtyTwoBitsUnsigned)
{
    EXPECT_EQ(TextureShareFrameNumberText(0), "0");
    EXPECT_EQ(TextureShareFrameNumberText(70000), "70000");
    EXPECT_EQ(TextureShareFrameNumberText(-1), "4294967295");
    EXPECT_STREQ(TextureShareFrameSyncName(2), "FrameSync");
    EXPECT_STREQ(TextureShareTextureSyncName(3), "SyncPairingRead");
}

TEST_F(TextureShareReceiverTest, SettingsShowTheShareSyncPolicyAndTheLatencyReport)
{
    HeadlessImGui ui;
    const auto drawn = [&](TextureShareReceiverDeviceNode& d) {
        std::string text;
        ui.Frame([&] {
            ImGui::SetNextWindowSize(ImVec2(600, 900));
            ImGui::Begin("Properties");
            text = TextDrawnBy([&] { d.DrawSettings(); });
            ImGui::End();
        });
        return text;
    };
    TextureShareReceiverDeviceNode* d = Receiver("VP_0");
    std::string text = drawn(*d);
    EXPECT_NE(text.find("Viewport name"), std::string::npos) << text;
    EXPECT_NE(text.find("Receiver not active"), std::string::npos) << text;
    EXPECT_EQ(text.find("Latency Report"), std::string::npos) << text;

    GetTextureShareReceiverHooks().linkActive = [] { return true; };
    GetTextureShareReceiverHooks().timecodeLatencyFrames = [](const uint8_t*, int32_t& frames) {
        frames = 2;
        return true;
    };
    SwitchOn(d);
    // A frame number past the signed range shows as the unsigned 32 bits it is.
    sdk->PublishShareTexture("VP_0", "BackBuffer", SharePicture({1023, 0, 0}, {0, 0, 0}, 0xFFFFFF, 3, 1, 7));
    Frame();
    d->frameMarker.frame = -2;
    text = drawn(*d);
    for (const char* expected : {"nDisplay", "Viewport name: VP_0", "Frame: None", "Texture: Default",
                                 "Frame number", "4294967294", "Timecode", "00:03:01:007", "Timecode latency"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(TextureShareReceiverTest, ClickingReceiveOpensTheReceiverAtTheNextDeviceFrame)
{
    HeadlessImGui ui;
    TextureShareReceiverDeviceNode* d = Receiver("VP_0");
    sdk->PublishShareTexture("VP_0", "BackBuffer", SharePicture({1023, 0, 0}, {0, 0, 0}, 1));
    ImVec2 box(0, 0);
    float side = 0.0f;
    const auto draw = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin("Devices box", nullptr, ImGuiWindowFlags_NoTitleBar);
            box = ImGui::GetCursorScreenPos();
            side = ImGui::GetFrameHeight();
            d->DrawReceiveToggle();
            ImGui::End();
        });
    };
    ui.Mouse(ImVec2(250, 190), false);
    draw();
    const ImVec2 centre(box.x + side / 2, box.y + side / 2);
    ui.Mouse(centre, false);
    draw();
    ui.Mouse(centre, true);
    draw();
    ui.Mouse(centre, false);
    draw();
    ASSERT_TRUE(d->Running.Value());
    EXPECT_FALSE(d->IsOpen()) << "the device frames open it";
    Frame();  // takes the wish
    Frame();  // opens and receives
    EXPECT_TRUE(d->IsOpen());
    EXPECT_TRUE(d->Framebuffer());
}

// "Enable ID override" in the settings, clicked as an operator does: the card is on in one undo
// step, its "Resolution" is offered, and the next device frame draws the card at that size;
// the undo takes the override off again.
TEST_F(TextureShareReceiverTest, TheIdOverrideCheckboxTurnsTheCardOnInOneUndoStep)
{
    HeadlessImGui ui;
    TextureShareReceiverDeviceNode* d = Receiver("VP_0");
    d->OverrideRes.SetSilently(glm::ivec2(64, 32));
    ImGuiID checkbox = 0;
    std::string text;
    const auto draw = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 900));
            ImGui::Begin("Properties", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            checkbox = ImGui::GetID("Enable ID override");
            text = TextDrawnBy([&] { d->DrawSettings(); });
            ImGui::End();
        });
    };
    draw();
    EXPECT_EQ(text.find("Resolution"), std::string::npos) << text;
    // The checkbox is found by moving the pointer down the panel over its box.
    float at = -1.0f;
    for (float y = 2.0f; y < 900.0f && at < 0.0f; y += 2.0f)
    {
        ui.Mouse(ImVec2(14.0f, y), false);
        draw();
        draw();
        if (ImGui::GetCurrentContext()->HoveredId == checkbox) at = y;
    }
    ASSERT_GE(at, 0.0f) << text;
    const std::size_t steps = undo->History().size();
    ui.Mouse(ImVec2(14.0f, at), true);
    draw();
    ui.Mouse(ImVec2(14.0f, at), false);
    draw();
    EXPECT_TRUE(d->EnableIDOverride.Value());
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_NE(text.find("Resolution"), std::string::npos) << text;

    Frame();
    ASSERT_TRUE(d->Framebuffer());
    EXPECT_EQ(d->Framebuffer()->GetWidth(), 64);
    EXPECT_EQ(d->Framebuffer()->GetHeight(), 32);
    EXPECT_EQ(PixelAt(*d, 0, 0), (std::array<int, 4>{255, 0, 255, 255}));

    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(d->EnableIDOverride.Value());
}

TEST_F(TextureShareReceiverTest, ViewportNamesAreSuggestedFromTheStageAndAnAbsentSdkIsNamed)
{
    HeadlessImGui ui;
    RegisterThrowerKind();
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f));
    ASSERT_TRUE(scene->AddActor(thrower));
    thrower->ShareName.SetText("VP_7");
    EXPECT_EQ(TextureShareViewportSuggestions(), std::vector<std::string>{"VP_7"});
    sdk.reset();
    TextureShareReceiverDeviceNode* d = Receiver("VP_0");
    std::string text;
    ui.Frame([&] {
        ImGui::SetNextWindowSize(ImVec2(600, 900));
        ImGui::Begin("Properties");
        text = TextDrawnBy([&] { d->DrawSettings(); });
        ImGui::End();
    });
    EXPECT_NE(text.find("Object suggestions:"), std::string::npos) << text;
    EXPECT_NE(text.find("VP_7"), std::string::npos) << text;
    EXPECT_NE(text.find("TextureShare not available"), std::string::npos) << text;
    EXPECT_EQ(d->GetInfoText(), "TextureShare not available");
    UnregisterThrowerKind();
}

// A share name holding "##" is suggested whole.
TEST_F(TextureShareReceiverTest, AShareNameHoldingLabelMarkupIsSuggestedWhole)
{
    HeadlessImGui ui;
    RegisterThrowerKind();
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f));
    ASSERT_TRUE(scene->AddActor(thrower));
    thrower->ShareName.SetText("VP ##7");
    TextureShareReceiverDeviceNode* d = Receiver("VP_0");
    std::string text;
    ui.Frame([&] {
        ImGui::SetNextWindowSize(ImVec2(600, 900));
        ImGui::Begin("Properties");
        text = TextDrawnBy([&] { d->DrawSettings(); });
        ImGui::End();
    });
    EXPECT_NE(text.find("VP ##7"), std::string::npos) << text;
    UnregisterThrowerKind();
}

// ---- the frame step's wait --------------------------------------------------------------------

TEST_F(TextureShareReceiverTest, TheStepWaitsOnceAFrameFromTheLastTimestepWrite)
{
    constexpr int64_t kNow = 50'000'000'000;
    std::vector<int64_t> sleeps;
    struct Case
    {
        const char* what;
        bool wait;
        int delayMs;
        int64_t writtenAgoNs;
        int receiving;  // connected receivers
        bool follower;
        int64_t expectedDeadline;  // 0: no sleep
    } cases[] = {
        {"2 ms ago", true, 5, 2'000'000, 1, false, kNow + 3'000'000},
        {"2.9 ms ago counts as 2", true, 5, 2'900'000, 1, false, kNow + 3'000'000},
        {"5 ms ago", true, 5, 5'000'000, 1, false, 0},
        {"long ago", true, 5, 900'000'000, 1, false, 0},
        {"two receivers wait once", true, 5, 1'000'000, 2, false, kNow + 4'000'000},
        {"no connected receiver", true, 5, 1'000'000, 0, false, 0},
        {"wait off", false, 5, 1'000'000, 1, false, 0},
        {"delay 0", true, 0, 0, 1, false, 0},
        {"a Vorsync follower", true, 5, 1'000'000, 1, true, 0},
    };
    TextureShareReceiverHooks& hooks = GetTextureShareReceiverHooks();
    hooks.nowNs = [] { return kNow; };
    hooks.sleepUntilNs = [&](int64_t deadline) { sleeps.push_back(deadline); };
    for (const Case& c : cases)
    {
        controller->Clear();
        std::vector<TextureShareReceiverDeviceNode*> devices;
        for (int i = 0; i < 2; ++i)
        {
            const std::string name = "VP_" + std::to_string(i);
            devices.push_back(Receiver(name));
            if (i < c.receiving)
            {
                SwitchOn(devices.back());
                sdk->PublishShareTexture(name, "BackBuffer", SharePicture({1023, 0, 0}, {0, 0, 0}, 1));
            }
        }
        hooks.waitForTexture = [] { return false; };
        Frame();  // opens and receives
        for (int i = 0; i < c.receiving; ++i) ASSERT_EQ(devices[size_t(i)]->Status(), TextureShareStatus_Receiving) << c.what;
        hooks.waitForTexture = [w = c.wait] { return w; };
        hooks.waitDelayMs = [d = c.delayMs] { return d; };
        hooks.lastTimestepWriteNs = [ago = c.writtenAgoNs] { return kNow - ago; };
        hooks.isVorsyncFollower = [f = c.follower] { return f; };
        sleeps.clear();
        Frame();
        if (c.expectedDeadline == 0) EXPECT_TRUE(sleeps.empty()) << c.what;
        else
        {
            ASSERT_EQ(sleeps.size(), 1u) << c.what;
            EXPECT_EQ(sleeps[0], c.expectedDeadline) << c.what;
        }
        // Every receiver was updated all the same.
        for (int i = 0; i < c.receiving; ++i) EXPECT_TRUE(devices[size_t(i)]->Framebuffer()) << c.what;
    }
}

TEST_F(TextureShareReceiverTest, UnrealEngine4StepsNeitherLockNorUpdateTheFarms)
{
    // A farm with a client, while the project is on Unreal Engine 4: the step leaves it alone.
    GetTextureShareReceiverHooks().unrealEngineVersion = [] { return 1; };
    TextureShareReceiverDeviceNode* d = Receiver("VP_0");
    SwitchOn(d);
    sdk->PublishObjectResource("nDisplay", "VP_0", "FinalColor", SharePicture({1023, 0, 0}, {0, 0, 0}, 5));
    Frame();
    ASSERT_TRUE(d->IsOpen());
    sdk->PublishObjectResource("nDisplay", "VP_0", "FinalColor", SharePicture({1023, 0, 0}, {0, 0, 0}, 6));
    GetTextureShareReceiverHooks().unrealEngineVersion = [] { return 0; };
    Frame();
    Frame();
    EXPECT_EQ(d->frameMarker.frame, 0) << "no frame synchronisation with Unreal Engine 4 selected";
}

// The timecode a share carries against the one the Unreal link sends, in frames, with the two
// engine versions' byte orders; nothing while no timecode goes to Unreal.
TEST(TextureShareTimecodeLatency, FramesBetweenTheSharesTimecodeAndTheLinks)
{
    const timecodeHMSF now{0, 0, 2, 10};
    int32_t frames = 0;
    const uint8_t fromUe5[4] = {0, 0, 1, 5};  // hours, minutes, seconds, frames
    const uint8_t fromUe4[4] = {0, 5, 1, 0};  // hours, frames, seconds, minutes
    const uint8_t ahead[4] = {0, 0, 3, 0};
    ASSERT_TRUE(TextureShareTimecodeLatency(now, true, 1, fromUe5, frames));
    EXPECT_EQ(frames, 35);
    ASSERT_TRUE(TextureShareTimecodeLatency(now, true, 0, fromUe4, frames));
    EXPECT_EQ(frames, 35);
    ASSERT_TRUE(TextureShareTimecodeLatency(now, true, 3, ahead, frames));
    EXPECT_EQ(frames, -20);
    EXPECT_FALSE(TextureShareTimecodeLatency(now, false, 1, fromUe5, frames));
}
