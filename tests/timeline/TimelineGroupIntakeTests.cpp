// Timecode intake of a timeline group, frame by frame: new input, jumps, the grace period and
// the loss of timecode, the kinds of sources and the chase state. Each case is a table of
// frames; a frame is one step of the application (one UpdateTimecode), no test waits.
#include "TimelineGroupTestKit.h"

#include <functional>

using grouptest::GroupFixture;
using grouptest::ScriptedArtNetInput;
using grouptest::ScriptedTimecodeDevice;
using grouptest::TestRoleProvider;

namespace
{
struct TimecodeFrame
{
    int h, m, s, f;
    bool consoleLine;  // the frame writes a console line
};
}

TEST_F(GroupFixture, NewInputIsLoggedAndOnlyJumpsOfMoreThanOneSecond)
{
    VXTimelineGroup* group = MakeGroup();
    ScriptedTimecodeDevice* device = MakeDevice();
    group->SetDeviceSource(device);
    const TimecodeFrame frames[] = {
        {0, 0, 10, 0, true},    // first input
        {0, 0, 10, 1, false},
        {0, 0, 11, 1, false},   // exactly one second (25 frames at 25 fps): no jump
        {0, 0, 12, 2, true},    // 26 frames: a substantial jump
        {0, 0, 12, 3, false},
        {0, 0, 12, 2, false},   // one frame back
        {0, 0, 11, 2, false},   // one second back
        {1, 0, 0, 0, true},
    };
    for (const TimecodeFrame& row : frames)
    {
        const uint64_t written = console.WriteCounter();
        device->Give(row.h, row.m, row.s, row.f);
        Step(*group);
        EXPECT_EQ(console.WriteCounter() != written, row.consoleLine)
            << row.h << ":" << row.m << ":" << row.s << ":" << row.f;
        EXPECT_EQ(group->timecode.valid, 1);
        EXPECT_EQ(group->timecode.seconds, row.s);
    }
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{
                                  "New timecode input ([00:00:10:00])",
                                  "Substantial timecode jump to [00:00:12:02] (from [00:00:11:01])",
                                  "Substantial timecode jump to [01:00:00:00] (from [00:00:11:02])",
                              }));
}

TEST_F(GroupFixture, GraceOfTwoSecondsAtTwentyFiveFpsFiresOnTheFiftiethFrameOnce)
{
    VXTimelineGroup* group = MakeGroup();
    ScriptedTimecodeDevice* device = MakeDevice();
    group->SetDeviceSource(device);
    group->Engaged.SetSilently(true);
    for (int f = 0; f < 3; ++f)
    {
        device->Give(0, 0, 10, f);
        Step(*group);
    }
    ASSERT_EQ(group->tcState, TimecodeState_Chasing);
    EXPECT_TRUE(log.Contains("\"Group 1\" switched to \"Chasing timecode\" TC state at [00:00:10:00]"));

    device->Silence();
    struct Row
    {
        int framesWithoutTimecode;
        uint8_t valid;
        int triggered;
        TimelineTimecodeState state;
    };
    const Row rows[] = {
        {1, 1, 0, TimecodeState_Chasing},    {25, 1, 0, TimecodeState_Chasing},
        {49, 1, 0, TimecodeState_Chasing},   {50, 0, 1, TimecodeState_NoTimecode},
        {51, 0, 1, TimecodeState_NoTimecode}, {200, 0, 1, TimecodeState_NoTimecode},
    };
    int done = 0;
    for (const Row& row : rows)
    {
        for (; done < row.framesWithoutTimecode; ++done) Step(*group);
        EXPECT_EQ(group->graceFrames, 50);
        EXPECT_EQ(group->noTimecodeFrames, row.framesWithoutTimecode);
        EXPECT_EQ(group->timecode.valid, row.valid) << row.framesWithoutTimecode;
        EXPECT_EQ(LogCount("\"Group 1\" Triggering behOnNoTC"), row.triggered) << row.framesWithoutTimecode;
        EXPECT_EQ(group->tcState, row.state) << row.framesWithoutTimecode;
    }
    EXPECT_TRUE(log.Contains("\"Group 1\" switched to \"No timecode\" TC state"));

    // The first timecode after the loss is new input again, not a jump.
    device->Give(0, 0, 30, 0);
    Step(*group);
    EXPECT_EQ(group->tcState, TimecodeState_Chasing);
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"New timecode input ([00:00:10:00])",
                                                        "New timecode input ([00:00:30:00])"}));
}

// A grace period that ends before the frames already counted without timecode (shortened in the
// panel, or counted at a lower project rate) declares the loss on the next frame, once: waiting
// for the count to equal it would never come, and the group would chase a time that stopped.
TEST_F(GroupFixture, AGracePeriodShortenedBelowTheFramesAlreadyCountedDeclaresTheLossOnce)
{
    struct Case
    {
        timecodeHMSF shortened;
        float rateAfter;  // the project rate from the change on
    };
    const Case cases[] = {{timecodeHMSF{0, 0, 1, 0}, 25.0f}, {timecodeHMSF{0, 0, 2, 0}, 12.0f}};
    for (const Case& c : cases)
    {
        SetProjectTimecodeRate(25.0f);
        VXTimelineGroup* group = MakeGroup();
        ScriptedTimecodeDevice* device = MakeDevice();
        ChaseUntilSilent(*group, *device);
        for (int i = 0; i < 30; ++i) Step(*group);
        ASSERT_EQ(group->timecode.valid, 1);  // 30 of the 50 grace frames
        group->Grace.SetSilently(c.shortened);
        SetProjectTimecodeRate(c.rateAfter);
        const int before = LogCount("Triggering behOnNoTC");
        Step(*group);
        EXPECT_EQ(group->timecode.valid, 0) << c.rateAfter;
        EXPECT_EQ(group->tcState, TimecodeState_NoTimecode) << c.rateAfter;
        for (int i = 0; i < 30; ++i) Step(*group);
        EXPECT_EQ(LogCount("Triggering behOnNoTC"), before + 1) << c.rateAfter;
    }
}

TEST_F(GroupFixture, TimecodeBackWithinTheGraceKeepsChasingWithoutAction)
{
    VXTimelineGroup* group = MakeGroup();
    ScriptedTimecodeDevice* device = MakeDevice();
    ChaseUntilSilent(*group, *device);
    for (int i = 0; i < 49; ++i) Step(*group);
    EXPECT_EQ(group->timecode.valid, 1);
    device->Give(0, 0, 10, 1);
    Step(*group);
    EXPECT_EQ(group->noTimecodeFrames, 0);
    device->Silence();
    for (int i = 0; i < 49; ++i) Step(*group);
    EXPECT_EQ(group->tcState, TimecodeState_Chasing);
    EXPECT_EQ(LogCount("Triggering behOnNoTC"), 0);
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"New timecode input ([00:00:10:00])"}));
}

TEST_F(GroupFixture, WithoutGraceTheLossComesOnTheFirstFrameOnce)
{
    struct Row
    {
        bool graceOn;
        timecodeHMSF grace;
        int lossFrame;  // the frame without timecode on which the loss action fires
    };
    const Row rows[] = {
        {false, {0, 0, 2, 0}, 1},
        {true, {0, 0, 0, 0}, 1},   // a grace of zero length is none
        {true, {0, 0, 0, 3}, 3},
        {true, {0, 0, 1, 5}, 30},
    };
    for (const Row& row : rows)
    {
        log.Reset();
        VXTimelineGroup* group = MakeGroup();
        ScriptedTimecodeDevice* device = MakeDevice();
        group->SetDeviceSource(device);
        group->Engaged.SetSilently(true);
        group->eGrace.SetSilently(row.graceOn);
        group->Grace.SetSilently(row.grace);
        device->Give(0, 0, 1, 0);
        Step(*group);
        device->Silence();
        for (int n = 1; n <= row.lossFrame + 5; ++n)
        {
            Step(*group);
            EXPECT_EQ(LogCount("Triggering behOnNoTC"), n >= row.lossFrame ? 1 : 0)
                << "grace " << row.graceOn << " " << row.grace.seconds << ":" << row.grace.frames << " frame " << n;
        }
    }
}

TEST_F(GroupFixture, LossActionNeedsAnEngagedGroupThatIsNotSilent)
{
    struct Row
    {
        bool engaged;
        bool silent;
        int triggered;
    };
    const Row rows[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}};
    for (const Row& row : rows)
    {
        log.Reset();
        VXTimelineGroup* group = MakeGroup();
        ScriptedTimecodeDevice* device = MakeDevice();
        group->SetDeviceSource(device);
        group->Engaged.SetSilently(row.engaged);
        group->eGrace.SetSilently(false);
        device->Give(0, 0, 1, 0);
        Step(*group);
        if (row.silent) group->EnterSilentMode();
        EXPECT_EQ(group->silentEngaged, row.silent);
        device->Silence();
        Step(*group);
        Step(*group);
        EXPECT_EQ(LogCount("Triggering behOnNoTC"), row.triggered) << row.engaged << row.silent;
    }
}

TEST_F(GroupFixture, ChaseStateFollowsSourceTimecodeSignAndSilence)
{
    VXTimelineGroup* group = MakeGroup();
    ScriptedTimecodeDevice* device = MakeDevice();
    struct Row
    {
        bool engaged;
        bool source;
        bool timecode;
        bool negative;
        bool silent;
        TimelineTimecodeState state;
        const char* status;
    };
    const Row rows[] = {
        {false, false, false, false, false, TimecodeState_Disengaged, "TC: Disengaged"},
        {false, true, true, false, false, TimecodeState_ValidInput, "TC: Disengaged"},
        {false, true, true, true, false, TimecodeState_Disengaged, "TC: Disengaged"},
        {true, false, false, false, false, TimecodeState_NoSource, "TC: No TC source"},
        {true, true, false, false, false, TimecodeState_NoTimecode, "TC: No TC"},
        {true, true, true, true, false, TimecodeState_NegativeOffset, "TC: Negative TC"},
        {true, true, true, false, false, TimecodeState_Chasing, "TC: Chasing TC [00:00:05:00]"},
        {true, true, true, false, true, TimecodeState_Ignore, "TC: Ignoring TC"},
    };
    for (const Row& row : rows)
    {
        group->SetDeviceSource(row.source ? device : nullptr);
        group->Engaged.SetSilently(row.engaged);
        group->eGrace.SetSilently(false);
        group->silentEngaged = false;
        if (row.timecode) device->Give(0, 0, 5, 0, 25, 1, row.negative);
        else device->Silence();
        Step(*group);
        Step(*group);
        if (row.silent)
        {
            group->EnterSilentMode();
            group->UpdateTimecodeState();
        }
        EXPECT_EQ(group->tcState, row.state) << row.status;
        EXPECT_EQ(TimelineGroupStatusText(*group), row.status);
    }
    EXPECT_EQ(group->GetEngageStatus(true), 3);
    EXPECT_EQ(group->GetEngageStatus(false), 3);
}

TEST_F(GroupFixture, EngageStatusCodes)
{
    VXTimelineGroup* group = MakeGroup();
    ScriptedTimecodeDevice* device = MakeDevice();
    struct Row
    {
        bool engaged;
        bool timecode;
        int control;
        int status;
    };
    const Row rows[] = {{false, false, 2, 30}, {false, true, 2, 13}, {true, false, 13, 30}, {true, true, 3, 3}};
    for (const Row& row : rows)
    {
        group->SetDeviceSource(device);
        group->Engaged.SetSilently(row.engaged);
        group->eGrace.SetSilently(false);
        if (row.timecode) device->Give(0, 0, 1, 0);
        else device->Silence();
        Step(*group);
        Step(*group);
        EXPECT_EQ(group->GetEngageStatus(true), row.control);
        EXPECT_EQ(group->GetEngageStatus(false), row.status);
    }
}

TEST_F(GroupFixture, ArtNetPacketsCountWhileFreshAndGiveTheTypesRate)
{
    VXTimelineGroup* group = MakeGroup();
    ScriptedArtNetInput* input = MakeArtNet();
    group->SetArtNetSource(input);
    group->eGrace.SetSilently(false);
    EXPECT_EQ(group->TCProvider.current, TimecodeProvider_ArtNet);

    Step(*group);  // nothing received yet
    EXPECT_EQ(group->timecode.valid, 0);
    struct Row
    {
        int32_t type;
        int64_t packetAge;  // frames between the packet and this frame
        uint8_t valid;
        int32_t numerator;
        int32_t denominator;
    };
    const Row rows[] = {
        {ArtNetTimecode_Ebu, 0, 1, 25, 1},        {ArtNetTimecode_DropFrame, 10, 1, 2997, 100},
        {ArtNetTimecode_Smpte, 11, 0, 2997, 100}, {ArtNetTimecode_Film, 3, 1, 24, 1},
        {7, 0, 1, 24, 1},
    };
    int f = 0;
    for (const Row& row : rows)
    {
        input->type = row.type;
        input->Packet(frame - row.packetAge, 0, 0, 20, f++);
        Step(*group);
        EXPECT_EQ(group->timecode.valid, row.valid) << row.type << " age " << row.packetAge;
        EXPECT_EQ(group->timecode.rateNumerator, row.numerator);
        EXPECT_EQ(group->timecode.rateDenominator, row.denominator);
    }
}

// Packets arrive on the receive thread while the group reads its input: the rate it takes is the
// one of the packet its time came from, never of one that arrived in between.
TEST_F(GroupFixture, ArtNetTimeAndRateComeFromOnePacket)
{
    VXTimelineGroup* group = MakeGroup();
    ScriptedArtNetInput* input = MakeArtNet();
    group->SetArtNetSource(input);
    group->eGrace.SetSilently(false);
    input->type = ArtNetTimecode_Ebu;
    input->Packet(frame, 0, 0, 20, 24);
    input->typeOfTheNextPacket = ArtNetTimecode_Smpte;
    Step(*group);
    EXPECT_EQ(group->timecode.frames, 24);
    EXPECT_EQ(group->timecode.rateNumerator, 25);
    EXPECT_EQ(group->timecode.rateDenominator, 1);
}

// The application frame counter is 32 bits wide and an input's stamp is taken from it, so the
// counter runs past its top in an installation that runs for a long time: a packet's age is
// counted across that wrap, a stale packet stays stale and a fresh one fresh.
TEST_F(GroupFixture, ArtNetPacketAgeIsCountedAcrossTheFrameCounterWrap)
{
    VXTimelineGroup* group = MakeGroup();
    ScriptedArtNetInput* input = MakeArtNet();
    group->SetArtNetSource(input);
    group->eGrace.SetSilently(false);
    struct Row
    {
        int64_t now;     // the application frame number as the run loop reports it
        int64_t packet;  // the packet's 32-bit stamp
        uint8_t valid;
    };
    const Row rows[] = {
        {5, 0xFFFFFFF0, 0},                // 21 frames old, past the wrap
        {5, 0xFFFFFFFE, 1},                // 7 frames old, past the wrap
        {0x7FFFFFFF + 20LL, 0x7FFFFFFF, 0}, // 20 frames old, past the counter's signed top
        {0x7FFFFFFF + 2LL, 0x7FFFFFFF, 1},
        {100, 5000, 0},                    // from before the counter was set back (a project load)
    };
    for (const Row& row : rows)
    {
        frame = row.now;
        input->Packet(row.packet, 0, 0, 20, 1);
        Step(*group);
        EXPECT_EQ(group->timecode.valid, row.valid) << row.now << " " << row.packet;
    }
}

TEST_F(GroupFixture, GroupSourceFollowsOneFrameLaterWhenItUpdatesFirst)
{
    VXTimelineGroup* follower = MakeGroup("Follower");
    VXTimelineGroup* leader = MakeGroup("Leader");
    ScriptedTimecodeDevice* device = MakeDevice();
    leader->SetDeviceSource(device);
    leader->eGrace.SetSilently(false);
    follower->SetGroupSource(leader);
    follower->eGrace.SetSilently(false);
    EXPECT_EQ(follower->TCProvider.current, TimecodeProvider_TimelineGroup);

    struct Row
    {
        bool timecode;
        int frames;        // the leader's frames this step
        uint8_t followerValid;
        int followerFrames;
    };
    // The follower copies its source's whole record every frame and counts it as a new value:
    // it holds timecode from the first frame on and keeps the last record of a source that lost
    // its input.
    const Row rows[] = {
        {true, 1, 1, 0},   // the follower goes first: the leader's record is still empty
        {true, 2, 1, 1},
        {true, 3, 1, 2},
        {false, 3, 1, 3},  // the leader lost its input this frame; the follower has last frame's
        {false, 3, 1, 3},  // the leader's record, now without timecode, is still followed
    };
    for (const Row& row : rows)
    {
        if (row.timecode) device->Give(0, 0, 1, row.frames);
        else device->Silence();
        // The manager's group order: the follower before its source.
        follower->UpdateGraceFrames();
        follower->UpdateTimecode();
        leader->UpdateGraceFrames();
        leader->UpdateTimecode();
        ++frame;
        EXPECT_EQ(follower->timecode.valid, row.followerValid) << row.frames;
        EXPECT_EQ(follower->timecode.frames, row.followerFrames) << row.frames;
    }
    // A group cannot follow itself.
    follower->SetGroupSource(follower);
    EXPECT_EQ(follower->TCProvider.current, TimecodeProvider_None);
    EXPECT_EQ(follower->TCTimelineGroup.current, nullptr);
}

// Groups that would follow each other, directly or down a chain, never chase: the choice is
// refused with a line, and a cycle stored in a file gives neither group timecode, so its loss
// action can run.
TEST_F(GroupFixture, GroupsFollowingEachOtherAreRefusedAndAStoredCycleHoldsNoTimecode)
{
    VXTimelineGroup* a = MakeGroup("A");
    VXTimelineGroup* b = MakeGroup("B");
    VXTimelineGroup* c = MakeGroup("C");
    ScriptedTimecodeDevice* device = MakeDevice();
    a->SetDeviceSource(device);
    device->Give(0, 0, 1, 5);
    b->SetGroupSource(a);
    c->SetGroupSource(b);
    ASSERT_EQ(c->TCTimelineGroup.current, b);
    a->SetGroupSource(c);  // C follows B, which follows A
    EXPECT_EQ(a->TCProvider.current, TimecodeProvider_Device) << "refused: A keeps its device";
    EXPECT_EQ(a->TCTimelineGroup.current, nullptr);
    EXPECT_EQ(LogCount("\"A\" cannot follow \"C\", which follows it"), 1);
    b->SetGroupSource(c);
    EXPECT_EQ(b->TCTimelineGroup.current, a) << "refused: B keeps A";

    // The same cycle read from a file: B and C follow each other.
    b->TCTimelineGroup.SetSilently(c);
    for (VXTimelineGroup* g : {b, c})
    {
        g->eGrace.SetSilently(false);
        g->timecode = TimelineGroupTimecodeInput{};
        g->timecode.valid = 1;
        g->timecode.frames = 9;
    }
    for (int i = 0; i < 3; ++i)
    {
        b->UpdateGraceFrames();
        b->UpdateTimecode();
        c->UpdateGraceFrames();
        c->UpdateTimecode();
        ++frame;
    }
    EXPECT_FALSE(b->HasTimecode()) << "no record handed round as new";
    EXPECT_FALSE(c->HasTimecode());
}

TEST_F(GroupFixture, SecondaryTakesNoInputAndFollowsTheSession)
{
    TestRoleProvider role;
    role.role = 1;
    SetSyncRoleProvider(&role);
    VXTimelineGroup* group = MakeGroup();
    ScriptedTimecodeDevice* device = MakeDevice();
    group->SetDeviceSource(device);
    group->Engaged.SetSilently(true);
    device->Give(0, 0, 1, 0);
    struct Row
    {
        bool session;
        TimelineTimecodeState state;
        bool hasTimecode;
    };
    const Row rows[] = {{false, TimecodeState_NoTimecode, false},
                        {true, TimecodeState_Chasing, true},
                        {false, TimecodeState_NoTimecode, false}};
    for (const Row& row : rows)
    {
        role.session = row.session;
        Step(*group);
        EXPECT_EQ(group->timecode.hasSource, 0);
        EXPECT_EQ(group->tcState, row.state);
        EXPECT_EQ(group->HasTimecode(), row.hasTimecode);
    }
    EXPECT_EQ(device->polls, 0);
    EXPECT_EQ(TimelineGroupSourceText(*group), "LTC receiver");
    role.session = true;
    EXPECT_EQ(TimelineGroupSourceText(*group), "Vornet sync");
}

TEST_F(GroupFixture, ARemovedSourceLeavesTheGroupWithoutOne)
{
    VXTimelineGroup* group = MakeGroup();
    VXTimelineGroup* other = MakeGroup("Other");
    ScriptedTimecodeDevice* device = MakeDevice();
    group->Engaged.SetSilently(true);
    group->SetDeviceSource(device);
    device->Give(0, 0, 1, 0);
    Step(*group);
    ASSERT_EQ(group->tcState, TimecodeState_Chasing);

    group->OnObjectRemoved(RemovalPayload(static_cast<VXObject*>(other)));  // not its source
    EXPECT_EQ(group->TCDevice.current, device);
    group->OnObjectRemoved(RemovalPayload(static_cast<VXObject*>(device)));
    EXPECT_EQ(group->TCProvider.current, TimecodeProvider_None);
    EXPECT_EQ(group->TCDevice.current, nullptr);

    // With grace the source counts a little longer, then the state is "No timecode source".
    for (int i = 0; i < 50; ++i) Step(*group);
    EXPECT_EQ(group->tcState, TimecodeState_NoSource);
    EXPECT_EQ(LogCount("Triggering behOnNoTC"), 1);

    group->SetGroupSource(other);
    group->noTimecodeFrames = 7;
    group->OnObjectRemoved(RemovalPayload(other));
    EXPECT_EQ(group->TCTimelineGroup.current, nullptr);
    EXPECT_EQ(group->TCProvider.current, TimecodeProvider_None);
    EXPECT_EQ(group->noTimecodeFrames, 0);
}

// The removal of a group's source is undone with it: the group's own clearing is part of the
// removal's undo step, so undoing the removal gives the group its source back.
TEST_F(GroupFixture, UndoingTheRemovalOfASourceGivesTheGroupItsSourceBack)
{
    VXTimelineGroup* group = MakeGroup();
    ScriptedTimecodeDevice* device = MakeDevice();
    ScriptedArtNetInput* input = MakeArtNet();
    VXTimelineGroup* other = MakeGroup("Other");
    struct Case
    {
        const char* what;
        std::function<void()> choose;
        RemovalPayload removed;
        TimecodeProvider_ provider;
    };
    const Case cases[] = {
        {"device", [&] { group->SetDeviceSource(device); }, RemovalPayload(static_cast<VXObject*>(device)),
         TimecodeProvider_Device},
        {"Art-Net input", [&] { group->SetArtNetSource(input); }, RemovalPayload(static_cast<VXObject*>(input)),
         TimecodeProvider_ArtNet},
        {"group", [&] { group->SetGroupSource(other); }, RemovalPayload(other), TimecodeProvider_TimelineGroup},
    };
    for (const Case& c : cases)
    {
        undo->BeginTransaction("Timecode source");
        c.choose();
        undo->EndTransaction(true);
        undo->BeginTransaction("Remove");
        group->OnObjectRemoved(c.removed);
        undo->EndTransaction(true);
        EXPECT_EQ(group->TCProvider.current, TimecodeProvider_None) << c.what;
        ASSERT_TRUE(undo->Undo()) << c.what;
        EXPECT_EQ(group->TCProvider.current, c.provider) << c.what;
        EXPECT_EQ(group->TCDevice.current, c.provider == TimecodeProvider_Device ? device : nullptr) << c.what;
        EXPECT_EQ(group->TCArtNet.current, c.provider == TimecodeProvider_ArtNet ? input : nullptr) << c.what;
        EXPECT_EQ(group->TCTimelineGroup.current, c.provider == TimecodeProvider_TimelineGroup ? other : nullptr)
            << c.what;
        ASSERT_TRUE(undo->Redo()) << c.what;
        EXPECT_EQ(group->TCProvider.current, TimecodeProvider_None) << c.what;
    }
}

TEST_F(GroupFixture, SourceChangesAreOneUndoStep)
{
    VXTimelineGroup* group = MakeGroup();
    ScriptedTimecodeDevice* device = MakeDevice();
    ScriptedArtNetInput* input = MakeArtNet();
    group->SetArtNetSource(input);
    undo->BeginTransaction("Timecode source");
    group->SetDeviceSource(device);
    undo->EndTransaction(true);
    EXPECT_EQ(group->TCProvider.current, TimecodeProvider_Device);
    EXPECT_EQ(group->TCArtNet.current, nullptr);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(group->TCProvider.current, TimecodeProvider_ArtNet);
    EXPECT_EQ(group->TCArtNet.current, input);
    EXPECT_EQ(group->TCDevice.current, nullptr);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(group->TCDevice.current, device);
}

TEST_F(GroupFixture, SilentEngagedIsLeftOnNewInputAndOnHardEngage)
{
    VXTimelineGroup* group = MakeGroup();
    ScriptedTimecodeDevice* device = MakeDevice();
    group->SetDeviceSource(device);
    group->eGrace.SetSilently(false);
    group->EnterSilentMode();  // not chasing: refused
    EXPECT_FALSE(group->silentEngaged);
    group->SetEngagedHard(true);
    EXPECT_TRUE(group->Engaged.current);
    EXPECT_TRUE(log.Contains("\"Group 1\" Engaged (hard)"));
    device->Give(0, 0, 1, 0);
    Step(*group);
    group->EnterSilentMode();
    EXPECT_TRUE(group->silentEngaged);
    device->Give(0, 0, 1, 1);
    Step(*group);
    EXPECT_TRUE(group->silentEngaged);  // a small step keeps it
    device->Give(0, 0, 9, 0);
    Step(*group);
    EXPECT_FALSE(group->silentEngaged);  // a jump ends it
    group->EnterSilentMode();
    group->SetEngagedHard(true);  // unchanged: nothing happens
    EXPECT_TRUE(group->silentEngaged);
    group->SetEngagedHard(false);
    EXPECT_FALSE(group->silentEngaged);
    EXPECT_FALSE(group->Engaged.current);
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{
                                  "Group 1 hard Engaged set (+Silent disabled)",
                                  "New timecode input ([00:00:01:00])",
                                  "Group 1 entering \"Silent engaged\"",
                                  "Substantial timecode jump to [00:00:09:00] (from [00:00:01:01])",
                                  "Group 1 exiting \"Silent engaged\"",
                                  "Group 1 entering \"Silent engaged\"",
                                  "Group 1 hard Disengaged set (+Silent disabled)",
                              }));
}

TEST_F(GroupFixture, RateBelowOneFrameASecondDividesByNothing)
{
    struct Row
    {
        float fps;
        int graceFrames;
    };
    const Row rows[] = {{0.5f, 2}, {0.01f, 2}, {1.0f, 2}, {1.9f, 2}};
    for (const Row& row : rows)
    {
        SetProjectTimecodeRate(row.fps);
        VXTimelineGroup* group = MakeGroup();
        ScriptedTimecodeDevice* device = MakeDevice();
        group->SetDeviceSource(device);
        device->Give(0, 0, 1, 0, 0, 0);  // a receiver that reports no rate at all
        Step(*group);
        device->Give(0, 0, 3, 0, 0, 0);
        Step(*group);
        EXPECT_EQ(group->graceFrames, row.graceFrames) << row.fps;
        EXPECT_EQ(group->timecode.valid, 1);
    }
}

TEST_F(GroupFixture, FramesWithoutTimecodeAreCountedWithoutWrapping)
{
    VXTimelineGroup* group = MakeGroup();
    group->noTimecodeFrames = INT32_MAX - 1;
    Step(*group);  // no source at all
    Step(*group);
    EXPECT_EQ(group->noTimecodeFrames, INT32_MAX);
    group->SetDeviceSource(MakeDevice());
    group->noTimecodeFrames = INT32_MAX;
    Step(*group);  // a source that gives nothing
    EXPECT_EQ(group->noTimecodeFrames, INT32_MAX);
}
