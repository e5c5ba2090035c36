// Genlock counted in frames: the wait ends on the counter's next move or after its bound on
// the clock; a receiver on a 25 fps test board paces a loop that would run at 60, each release
// on a frame of its own; a board without signal lets frames run on after the bound, with one
// line when the frames stop and one when they return; no source, a stopped one or a device
// that is no board does not wait.
#include "devices/video/deltacast/DeltacastController.h"
#include "devices/video/deltacast/DeltacastGenlock.h"

#include "core/util/LogCapture.h"
#include "core/util/SteadyClock.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTestKit.h"
#include "platform/sdk/deltacast/DeltacastTestSdk.h"
#include "support/StepUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace deltacast;

// A clock that moves one millisecond each time it is read.
class TickingClock : public SteadyClock
{
public:
    int64_t NowNs() const override
    {
        reads.fetch_add(1);
        return now.fetch_add(1'000'000);
    }
    mutable std::atomic<int64_t> now{0};
    mutable std::atomic<int> reads{0};
};

TEST(DeltacastGenlockWait, EndsOnTheCountersMoveOrAfterItsBound)
{
    struct Row
    {
        const char* what;
        int movesAfterReads;  // -1 never
        GenlockResult result;
        uint32_t last;
    };
    const Row rows[] = {
        {"moved already", 0, GenlockResult::NewFrame, 8},
        {"moves while waiting", 5, GenlockResult::NewFrame, 8},
        {"never moves", -1, GenlockResult::TimedOut, 7},
    };
    for (const Row& r : rows)
    {
        TickingClock clock;
        int reads = 0;
        uint32_t last = 7;
        const auto counter = [&]() -> uint32_t {
            const int n = reads++;
            return r.movesAfterReads >= 0 && n >= r.movesAfterReads ? 8u : 7u;
        };
        EXPECT_EQ(WaitForCounter(counter, last, clock), r.result) << r.what;
        EXPECT_EQ(last, r.last) << r.what;
        if (r.result == GenlockResult::TimedOut)
        {
            // It keeps waiting while the whole milliseconds are at most 100: it gives up at 101.
            EXPECT_EQ(clock.now.load() / 1'000'000 - 1, 101) << r.what;
        }
    }
}

// The board receiver as the genlock needs it: a device holding a running controller. (The
// Devices window's receiver offers the same to the wait.)
class BoardDevice : public devtest::TestDevice, public GenlockSource
{
public:
    BoardDevice(uint32_t id, const glm::vec2& position) : TestDevice(id, DeviceType_DeltacastReceiver, position) {}
    const DeltacastController* GenlockController() const override { return controller.get(); }
    std::unique_ptr<DeltacastController> controller;
};

VDeviceNode* MakeBoardDevice(uint32_t id, const glm::vec2& position) { return CreateObject<BoardDevice>(id, position); }

class DeltacastGenlock : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        DeviceWorld::SetUp();
        RegisterDeviceMaker(DeviceType_DeltacastReceiver, &MakeBoardDevice);
        board = Add<BoardDevice>(DeviceType_DeltacastReceiver);
        ASSERT_TRUE(board);
        board->Name.SetSilently("Board in");
        board->controller = std::make_unique<DeltacastController>(&sdk);
        board->controller->waits.pollMs = 1;
        board->controller->waits.hdmiSettleMs = 0;
        board->controller->RefreshBoards();
        const auto& hdmi = board->controller->Boards().at(1);
        board->controller->Select(hdmi, hdmi->receiveChannels.at(0));
        std::string text;
        ASSERT_TRUE(board->controller->Open(0, Encoding_Rgb24, false, text)) << text;
        ASSERT_EQ(board->controller->FrameRate(), 25);
        board->Running.SetSilently(true);
        controller->genlockDeviceId = board->VXId();
    }
    void TearDown() override
    {
        if (board) board->controller->Close();
        DeviceWorld::TearDown();
    }

    vxtest::LogCapture log;
    vxdc::DeltacastTestSdk sdk;  // frames at the input's rate on the real clock
    BoardDevice* board = nullptr;
};

TEST_F(DeltacastGenlock, ATwentyFiveFrameBoardPacesASixtyFrameLoopOneFrameAtATime)
{
    GenlockWait wait;
    std::vector<uint32_t> released;
    for (int frame = 0; frame < 20; ++frame)
    {
        // The rest of a 60-frames-a-second frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        const GenlockResult result = wait.Step(controller.get());
        ASSERT_NE(result, GenlockResult::NotWaited);
        if (result == GenlockResult::NewFrame) released.push_back(wait.lastFrame);
    }
    EXPECT_EQ(wait.released + wait.timedOut, 20u);
    ASSERT_FALSE(released.empty());
    // Every release is a board frame of its own: the loop never ran twice on one frame.
    for (size_t i = 1; i < released.size(); ++i) EXPECT_GT(released[i], released[i - 1]) << i;
    EXPECT_GE(board->controller->FrameCounter(), uint32_t(released.size()));
    EXPECT_TRUE(log.Contains("Frames follow \"Board in\"")) << log.Text();
}

TEST_F(DeltacastGenlock, WithoutSignalFramesRunOnAfterTheBoundAndFollowAgainOnItsReturn)
{
    GenlockWait wait;
    ASSERT_EQ(wait.Step(controller.get()), GenlockResult::NewFrame);
    sdk.SetSignal(1, 0, false);
    // Frames already under way may still arrive; then the card stops.
    ASSERT_TRUE(vxtest::StepUntil([&] { return wait.Step(controller.get()) == GenlockResult::TimedOut; }, [] {},
                                  std::chrono::seconds(30)));
    EXPECT_EQ(wait.Step(controller.get()), GenlockResult::TimedOut);
    const std::string lost = "No frame from \"Board in\" within 100 ms; frames run on";
    const std::string text = log.Text();
    EXPECT_EQ(text.find(lost), text.rfind(lost)) << "one line for the loss: " << text;
    ASSERT_NE(text.find(lost), std::string::npos) << text;
    sdk.SetSignal(1, 0, true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return wait.Step(controller.get()) == GenlockResult::NewFrame; }, [] {},
                                  std::chrono::seconds(30)));
    EXPECT_TRUE(log.Contains("Frames from \"Board in\" again")) << log.Text();
}

TEST_F(DeltacastGenlock, NoSourceAStoppedOneOrAnotherDeviceDoesNotWait)
{
    GenlockWait wait;
    controller->genlockDeviceId = 0;
    EXPECT_EQ(wait.Step(controller.get()), GenlockResult::NotWaited);
    controller->genlockDeviceId = board->VXId();
    board->Running.SetSilently(false);
    EXPECT_EQ(wait.Step(controller.get()), GenlockResult::NotWaited);
    board->Running.SetSilently(true);
    board->controller->Close();
    EXPECT_EQ(wait.Step(controller.get()), GenlockResult::NotWaited) << "the board's stream is closed";
    devtest::TestDevice* other = Add(DeviceType_OscReceiver);
    ASSERT_TRUE(other);
    other->Running.SetSilently(true);
    controller->genlockDeviceId = other->VXId();
    EXPECT_EQ(wait.Step(controller.get()), GenlockResult::NotWaited);
    EXPECT_EQ(wait.Step(nullptr), GenlockResult::NotWaited);
}
}  // namespace
