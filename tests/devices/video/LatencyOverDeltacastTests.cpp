// The latency tool over real devices: a video screen's picture goes to a Deltacast sender on a
// test HDMI output, the test boards cable that output into an input of another board K frames
// late, a Deltacast receiver captures it, and "Measure" counts the frames until the receiver
// sees the screen turn white. Each program frame runs in the program's order; the card's
// frames are handed out one per program frame, so the count is of frames, not of time.
#include "stage/objects/ObjectsTestKit.h"

#include "core/util/LogCapture.h"
#include "contentoverride/ContentOverride.h"
#include "devices/video/LatencyMeasurement.h"
#include "devices/video/deltacast/DeltacastDeviceNode.h"
#include "devices/video/deltacast/DeltacastSenderDeviceNode.h"
#include "platform/sdk/deltacast/DeltacastTestSdk.h"
#include "stage/objects/VVideoScreen.h"
#include "support/StepUntil.h"

#include <rapidjson/document.h>

using namespace objectstest;

namespace
{
constexpr uint32_t kReceiveBoard = 1;  // the HDMI board's input
constexpr uint32_t kSendBoard = 3;     // a second HDMI board's output

class LatencyOverDeltacast : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        RegisterVideoScreenKind();
        GetContentOverrideOwnerReaders().stageObject = [](ViewportActor& object, ContentOverrideSettings& s) {
            s.mode = object.Override.Value();
            s.hasResolution = true;
            s.resolution = object.GetResolution();
        };
        vxdc::TestBoard second = sdk.Boards().at(1);
        second.serial[0] = 0x00000404;
        sdk.Boards().push_back(second);
        sdk.SetManualClock(true);
        // A card frame comes only when the test delivers one: a short slot time-out would let the
        // receiver's loop time out between a delivery and the program frame that picks it up on
        // a loaded machine, and a timed-out receiver picks up nothing. Half a second is far longer
        // than that step takes, and short enough for a close, which waits out the last wait.
        sdk.SetSlotTimeoutMs(500);
        vxdc::SetDeltacastSdk(&sdk);
    }
    void TearDown() override
    {
        tool = LatencyMeasurement{};
        StopDevices();
        vxdc::SetDeltacastSdk(nullptr);
        GetContentOverrideOwnerReaders().stageObject = nullptr;
        ObjectsTest::TearDown();
        UnregisterVideoScreenKind();
    }
    // The streams close; the objects go with the stage.
    void StopDevices()
    {
        if (receiver) receiver->Disable();
        if (sender) sender->Disable();
        receiver = nullptr;
        sender = nullptr;
    }
    template <class T>
    T* Device(const std::string& json)
    {
        T* device = CreateObjectWithNewId<T>(glm::vec2(0.0f));
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        device->ReadDeviceJson(doc);
        device->Running.SetSilently(true);
        return device;
    }
    // The card's frame between two program frames: the output takes the picture sent last,
    // then the input receives what the cable carries.
    void CardFrame()
    {
        const uint32_t sent = sdk.SentFrames(kSendBoard, 0);
        sdk.DeliverFrames(1, int(kSendBoard));
        ASSERT_TRUE(vxtest::StepUntil([&] { return sdk.SentFrames(kSendBoard, 0) > sent; }, [] {},
                                      std::chrono::seconds(20)));
        const uint32_t received = receiver->controller->FrameCounter();
        sdk.DeliverFrames(1, int(kReceiveBoard));
        ASSERT_TRUE(vxtest::StepUntil([&] { return receiver->controller->FrameCounter() > received; }, [] {},
                                      std::chrono::seconds(20)));
    }
    // One program frame: the devices' enable step (the receiver picks up its newest frame), the
    // screen draws its content, the Set texture step hands it to the sender, the tool steps,
    // and after the interface the devices' late step completes the send.
    void ProgramFrame()
    {
        if (receiver->controller->IsRunning() && sender->controller->IsRunning())
        {
            ASSERT_NO_FATAL_FAILURE(CardFrame());
        }
        receiver->RefreshStatus();
        sender->RefreshStatus();
        screen->FrameRenderCount = 0;
        screen->ResetFrameContent();
        screen->UpdateFrame();
        sender->SetFrame(screen->GetContentTexture());
        tool.Update();
        sender->FinishFrame();
    }

    vxtest::LogCapture log;
    vxdc::DeltacastTestSdk sdk;
    LatencyMeasurement tool;
    DeltacastDeviceNode* receiver = nullptr;
    DeltacastSenderDeviceNode* sender = nullptr;
    VVideoScreen* screen = nullptr;
};
}  // namespace

// The cable's K frames come out as K + 1: a picture handed to the sender in one program frame
// goes out in the card's next frame, and the receiver picks up what came in at the start of
// the program frame after it, one frame after the screen drew it even without a cable delay.
TEST_F(LatencyOverDeltacast, ACableKFramesLateMeasuresKPlusTheOutputsFrame)
{
    for (int k : {0, 1, 3})
    {
        sdk.LoopBack(kReceiveBoard, 0, kSendBoard, 0, k);
        screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(1920, 1080), VideoScreenShape_Flat);
        ASSERT_TRUE(AddStageObject(screen));
        screen->Override.SetSilently(ContentOverride_None);
        receiver = Device<DeltacastDeviceNode>(
            R"j({"Reader": {"Model": "DELTA-hc-elp-d 2c (test)", "Serial": "0x000000000000000000000202", "Label": "RX0=HDMI",)j"
            R"( "Index": 0}, "Latency": 0, "Encoding": 1, "FreeRun": true})");
        receiver->controller->waits.pollMs = 1;
        receiver->controller->waits.hdmiSettleMs = 0;
        sender = Device<DeltacastSenderDeviceNode>(
            R"j({"Reader": {"Model": "DELTA-hc-elp-d 2c (test)", "Serial": "0x000000000000000000000404", "Label": "TX0=HDMI",)j"
            R"( "Index": 0}, "Latency": 0, "UseAlpha": false, "TX": 9})");
        // On the manual clock a card frame waits for the picture being read back, however slow
        // the machine: the count stays exact.
        sender->controller->waits.sendReadMs = 20000;
        tool.receiver = receiver;
        tool.screen = screen;
        // The streams open on the devices' own threads, which a loaded machine may take several
        // frames to start: frames step until both run, then a few more fill the cable.
        ASSERT_TRUE(vxtest::StepUntil(
            [&] { return receiver->controller->IsRunning() && sender->controller->IsRunning(); },
            [&] { ASSERT_NO_FATAL_FAILURE(ProgramFrame()); }, std::chrono::seconds(20)))
            << log.Text();
        for (int i = 0; i < 1 + k; ++i) ASSERT_NO_FATAL_FAILURE(ProgramFrame());
        ASSERT_TRUE(tool.CanMeasure());
        EXPECT_EQ(tool.width, 1920);
        tool.StartMeasuring();
        int frames = 0;
        while (tool.state != LatencyMeasurement::State_Idle && frames++ < 200) ASSERT_NO_FATAL_FAILURE(ProgramFrame());
        EXPECT_EQ(tool.state, LatencyMeasurement::State_Idle) << "k " << k;
        EXPECT_EQ(tool.latency, k + 1) << "k " << k;
        EXPECT_EQ(screen->Override.Value(), ContentOverride_None) << "the screen's own mode comes back";
        tool = LatencyMeasurement{};
        StopDevices();
    }
}
