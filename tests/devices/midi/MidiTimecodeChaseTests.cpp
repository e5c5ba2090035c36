// A timeline group chasing a MIDI receiver's timecode: full frames and quarter frames come in
// on the test port, the receiver's frame step takes them, the group takes the receiver's
// timecode and its timeline's playhead follows. One application frame at 25 fps per step on a
// manual clock; nothing waits but for the port's delivery thread.
#include "MidiDeviceTestKit.h"

#include "core/object/UndoController.h"
#include "core/util/Timecode.h"
#include "devices/midi/MtcCodec.h"
#include "platform_app/Clock.h"
#include "timeline/TimelinePlayback.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <memory>

using miditest::FullFrame;
using miditest::MidiDeviceFixture;

namespace
{
constexpr double kFrame = 1.0 / 25.0;

class MidiChaseTest : public MidiDeviceFixture
{
protected:
    void SetUp() override
    {
        MidiDeviceFixture::SetUp();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        SetProjectTimecodeRate(25.0f);
        savedClocks = GetTimelineClocks();
        GetTimelineClocks().elapsedSeconds = [this] { return clock.Now(); };
        GetTimelineClocks().nanoseconds = [this] { return static_cast<int64_t>(std::llround(clock.Now() * 1e9)); };
        receiver = OpenReceiver();
        group = CreateObject<VXTimelineGroup>(AllocateObjectId());
        group->Name.SetText("Stage");
        group->Engaged.SetSilently(true);
        group->SetDeviceSource(receiver);
        show = CreateTimelineObject(AllocateObjectId(), nullptr, true);
        show->Name.SetText("Show");
        show->Duration.SetSilently(600.0f);
        show->AutoDuration.SetSilently(false);
        show->Engaged.SetSilently(true);
        show->Stop(true, true);
        // A followed section at 5 s, 10 s long, whose timecode starts at 8 s.
        auto* section = CreateObject<VXSection>(AllocateObjectId(), show, 5.0f, 10.0f);
        section->Name.SetText("Act 1");
        section->Mode.SetSilently(TimecodeOffset_Custom);
        section->OffsetStart.SetSilently(8.0f);
        show->Sections.Items().push_back(section);
        show->SortSections();
        group->Timelines.items.push_back(show);
    }
    void TearDown() override
    {
        GetTimelineClocks() = savedClocks;
        MidiDeviceFixture::TearDown();
        SetUndoController(nullptr);
        SetProjectTimecodeRate(60.0f);
    }

    // One application frame: the messages arrive, the receiver's frame step, then the
    // manager's group intake and timeline steps.
    void Frame(const std::vector<std::vector<uint8_t>>& messages)
    {
        clock.Advance(kFrame);
        if (!messages.empty()) Deliver(messages);
        DeviceFrame(*receiver);
        group->UpdateGraceFrames();
        group->UpdateTimecode();
        show->Update(*group);
        show->UpdateLayers(*group);
        show->FinishFrame();
    }

    std::unique_ptr<UndoController> undo;
    vxapp::ManualClock clock{500.0};
    TimelineClocks savedClocks;
    MIDIReceiverDeviceNode* receiver = nullptr;
    VXTimelineGroup* group = nullptr;
    VXTimeline* show = nullptr;
};
}

TEST_F(MidiChaseTest, GroupChasesFullFramesAndQuarterFrameBursts)
{
    // Full frames from 00:00:09:24 on, one per application frame.
    int t = 9 * 25 + 24;
    for (int i = 0; i < 4; ++i, ++t) Frame({FullFrame(0, 0, t / 25, t % 25, MtcRate_25)});
    EXPECT_EQ(group->tcState, TimecodeState_Chasing);
    EXPECT_TRUE(show->IsChasingTimecode());
    EXPECT_EQ(show->PlayState, PlayheadMode_Play);
    // The last full frame was 00:00:10:02: 2.08 s into the section's timecode from 8 s.
    EXPECT_NEAR(show->GetPlayhead(true), 7.08, 1e-6);
    EXPECT_EQ(group->timecode.rateNumerator, 25000);
    EXPECT_EQ(group->timecode.rateDenominator, 1000);

    // Quarter frames as a MIDI sender sends them, four per frame: each cycle of eight carries
    // the time of the frame its first piece went in, and reads two frames on after the eighth.
    for (int i = 0; i < 4; ++i, ++t)
    {
        const int cycleStart = t - i % 2;
        const auto pieces = MtcQuarterFrameBytes(0, 0, cycleStart / 25, cycleStart % 25, MtcRate_25);
        std::vector<std::vector<uint8_t>> quarter;
        for (int k = 0; k < 4; ++k) quarter.push_back({0xF1, pieces[(i % 2) * 4 + k]});
        Frame(quarter);
    }
    // The timeline keeps step with the frames: 00:00:10:06 in the frame of the last eighth
    // piece, whose cycle went out at 00:00:10:05 and reads as 00:00:10:07.
    EXPECT_NEAR(show->GetPlayhead(true), 7.24, 1e-6);
    TimecodeReading read;
    ASSERT_TRUE(receiver->GetTimecode(read));
    EXPECT_EQ((std::vector<int>{read.seconds, read.frames}), (std::vector<int>{10, 7}));
    EXPECT_EQ(group->tcState, TimecodeState_Chasing);

    // Silence: past the receiver's threshold its timecode is gone and the group loses it.
    TimecodeReading reading;
    for (int i = 0; i < 11; ++i) Frame({});
    EXPECT_FALSE(receiver->GetTimecode(reading));
    EXPECT_EQ(group->timecode.hasSource, 1);
}
