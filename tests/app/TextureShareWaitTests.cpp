// The texture-share receivers' wait for Unreal Engine as the real start-up binds it: the Unreal
// link's "Wait For UE Texture" and "UE Wait time (ms)" and the time of its last timestep write
// decide whether the frame step holds the main thread, for a receiver of the in-process engine
// stepped by the real device controller (on a stepped clock: the sleeps are recorded, not slept).
#include "app/video/VideoDevicesRegistration.h"
#include "core/object/LiveEdits.h"
#include "core/object/VXObject.h"
#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/DeviceTestKit.h"
#include "devices/unreal/TextureShareReceiverDeviceNode.h"
#include "platform/sdk/textureshare/TextureShareTestSdk.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "render/textureshare/TextureShareFarm.h"
#include "unreal/UnrealEngineBridge.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace
{
class TextureShareWaitTest : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        devtest::DeviceWorld::SetUp();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_VideoDevices, RegisterVideoDevices, UnregisterVideoDevices);
        // The in-process engine in place of the one the environment chose.
        sdk = std::make_unique<vxts::TextureShareTestSdk>();
        RegisterDeviceMaker(DeviceType_TextureShareReceiver, &MakeDevice<TextureShareReceiverDeviceNode>);
        bridge = std::make_unique<UnrealEngineBridge>();
        SetUnrealEngineBridge(bridge.get());
        // Only the clock is the test's.
        TextureShareReceiverHooks& hooks = GetTextureShareReceiverHooks();
        hooks.nowNs = [] { return kNow; };
        hooks.sleepUntilNs = [this](int64_t deadline) { sleeps.push_back(deadline); };
    }
    void TearDown() override
    {
        devtest::DeviceWorld::TearDown();
        SetUnrealEngineBridge(nullptr);
        bridge.reset();
        registrar.reset();
        vxts::ReleaseTextureShareFarms();
        sdk.reset();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    static constexpr int64_t kNow = 80'000'000'000;
    vxapp::EglHeadlessContext context;
    std::unique_ptr<Registrar> registrar;
    std::unique_ptr<vxts::TextureShareTestSdk> sdk;
    std::unique_ptr<UnrealEngineBridge> bridge;
    std::vector<int64_t> sleeps;

    // One device frame and the receivers' step: the frame waits until `deadline` once, or not
    // at all for 0.
    void ExpectOneFrameSleeps(int64_t deadline)
    {
        sleeps.clear();
        controller->DeviceFrame();
        controller->UpdateReceivers();
        if (deadline == 0)
            EXPECT_TRUE(sleeps.empty());
        else
            EXPECT_EQ(sleeps, std::vector<int64_t>{deadline});
    }

    // One texture-share receiver that receives from the in-process engine.
    void StartReceiving()
    {
        auto* receiver =
            static_cast<TextureShareReceiverDeviceNode*>(CreateDeviceNodeOfType(DeviceType_TextureShareReceiver, {}));
        ASSERT_NE(receiver, nullptr);
        ASSERT_TRUE(controller->AddDevice(receiver));
        receiver->TextureName.SetText("VP_0");
        receiver->Running.SetSilently(true);
        receiver->EnabledState = true;
        sdk->PublishShareTexture("VP_0", "BackBuffer", vxts::MakeTestFrame(16, 8, 1, 3, 1, 1));
        bridge->waitForTexture.SetSilently(false);
        controller->DeviceFrame();
        controller->UpdateReceivers();
        ASSERT_EQ(receiver->Status(), TextureShareStatus_Receiving);
    }
};
}  // namespace

TEST_F(TextureShareWaitTest, TheUnrealLinksSettingsDecideTheWait)
{
    ASSERT_NO_FATAL_FAILURE(StartReceiving());

    struct Case
    {
        bool wait;
        int delayMs;
        int64_t writtenAgoNs;
        int64_t deadline;  // 0: no sleep
    } cases[] = {
        {true, 5, 2'000'000, kNow + 3'000'000},
        {true, 12, 2'000'000, kNow + 10'000'000},
        {true, 5, 6'000'000, 0},
        {false, 5, 2'000'000, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.wait) + " " + std::to_string(c.delayMs) + " " + std::to_string(c.writtenAgoNs));
        bridge->waitForTexture.SetSilently(c.wait);
        bridge->waitTimeMs.SetSilently(c.delayMs);
        bridge->lastTimestepWriteNs = kNow - c.writtenAgoNs;
        ExpectOneFrameSleeps(c.deadline);
    }
}

// A wait time that a peer's live edit brings is no field's value: the frame step waits, and the
// project saves, a time held to the field's 0..32767 ms, where a huge one held the main thread
// for days at every frame.
TEST_F(TextureShareWaitTest, AWaitTimeFromAPeersLiveEditIsHeldToTheFieldsRange)
{
    ASSERT_NO_FATAL_FAILURE(StartReceiving());
    bridge->waitForTexture.SetSilently(true);
    const struct
    {
        const char* waitMs;
        int held;
        int64_t deadline;  // 0: no sleep
    } cases[] = {
        {"2000000000", UnrealEngineBridge::kMaxWaitTimeMs,
         kNow + (int64_t(UnrealEngineBridge::kMaxWaitTimeMs) - 2) * 1'000'000},
        {"-7", 0, 0},
        {"12", 12, kNow + 10'000'000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.waitMs);
        ASSERT_TRUE(ApplyLiveEditsMessage("{\"Edits\": [{\"ObjectId\": " + std::to_string(kGlobalObjectId) +
                                          ", \"PropId\": " + std::to_string(UnrealEngineBridge::Prop_WaitTimeMs) +
                                          ", \"Data\": {\"Prev\": 5, \"Current\": " + c.waitMs + "}}]}"));
        bridge->lastTimestepWriteNs = kNow - 2'000'000;
        ExpectOneFrameSleeps(c.deadline);
        std::string text;
        JsonWriter writer(text);
        bridge->WriteJson(writer);
        rapidjson::Document saved;
        saved.Parse(text.c_str());
        ASSERT_TRUE(saved.IsObject() && saved.HasMember("WaitUEDelay")) << text;
        EXPECT_EQ(saved["WaitUEDelay"].GetInt(), c.held) << text;
    }
}
