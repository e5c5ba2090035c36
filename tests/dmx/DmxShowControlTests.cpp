// Show control by a desk: the control universe's master fade, volume, output fades and global
// cues act on every packet that universe takes (its change counter moved); the channels of
// timeline groups and timelines drive their transport, engage switch, fades and cues when
// their value changes; addresses run on into the next universe.
#include "dmx/DmxShowTestKit.h"

#include "dmx/DmxShowControl.h"
#include "dmx/DmxControlProperties.h"
#include "variables/VIntegerVariable.h"
#include "variables/VariableDmxInput.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/editor/TimelineManager.h"
#include "platform/OutsideJson.h"

#include <functional>
#include <limits>

using dmxshowtest::DmxShowTest;

namespace
{
class DmxShowControlTest : public DmxShowTest
{
};
constexpr int32_t kAllTimelineFunctions = 1 | 2 | 4 | 8;
}  // namespace

// A held cue at 200 and the master fade at 128: every packet of the control universe applies
// them again, changed or not (a desk resends its levels all the time), so the cue fires with
// each one and the desk's fade wins over the editor's; a frame without a packet does nothing.
TEST_F(DmxShowControlTest, EveryPacketOfTheControlUniverseAppliesTheControllerFunctions)
{
    vxdmx::DmxControlChannels& c = dmx->Control();
    c.universe = 2;
    c.cmdEnable = true;
    c.cmd = 1;
    c.globalsEnable = true;
    c.globals = 70;
    AddGlobalCue("Go");
    VideoOutput* output = outputs->AddVideoOutput(640, 360);
    c.outputfadeEnable = true;
    c.outputfade = 10;

    const std::vector<std::pair<int, int>> levels{{1, 128}, {2, 51}, {10, 255}, {70, 200}};
    Desk(2, levels);
    Frame();
    EXPECT_EQ(Count("Triggering \"Go\" by DMX"), 1);
    EXPECT_FLOAT_EQ(outputs->MasterOpacity.current, 128 / 255.0f);
    EXPECT_FLOAT_EQ(outputs->MasterVolume.current, 51 / 255.0f);
    EXPECT_FLOAT_EQ(output->Fade.current, 1.0f);

    // Nothing new arrived: nothing happens, whatever the levels hold.
    outputs->MasterOpacity.SetSilently(0.25f);
    Frame();
    EXPECT_EQ(Count("Triggering \"Go\" by DMX"), 1);
    EXPECT_FLOAT_EQ(outputs->MasterOpacity.current, 0.25f);

    // The desk resends the same levels: each packet is news.
    for (int i = 0; i < 3; ++i)
    {
        Desk(2, levels);
        Frame();
    }
    EXPECT_EQ(Count("Triggering \"Go\" by DMX"), 4);
    EXPECT_FLOAT_EQ(outputs->MasterOpacity.current, 128 / 255.0f);
}

// Master control at channel 512 reads its volume in channel 1 of the next universe; a cue
// below 128 does not fire; the cues take consecutive channels in list order.
TEST_F(DmxShowControlTest, ControllerChannelsRunOnIntoTheNextUniverse)
{
    vxdmx::DmxControlChannels& c = dmx->Control();
    c.universe = 1;
    c.cmdEnable = true;
    c.cmd = 512;
    c.globalsEnable = true;
    c.globals = 100;
    AddGlobalCue("First");
    AddGlobalCue("Second");
    Desk(2, {{1, 255}});
    Desk(1, {{512, 102}, {100, 127}, {101, 128}});
    Frame();
    EXPECT_FLOAT_EQ(outputs->MasterOpacity.current, 102 / 255.0f);
    EXPECT_FLOAT_EQ(outputs->MasterVolume.current, 1.0f);
    EXPECT_EQ(Count("Triggering \"First\" by DMX"), 0);
    EXPECT_EQ(Count("Triggering \"Second\" by DMX"), 1);
}

// Start channels far past a universe (a hand-edited project) read where a run of them ends:
// the universe part is clamped to the last universe, whatever the channel's size, and the
// channel after the largest one is the next slot, never a count that turned negative.
TEST_F(DmxShowControlTest, HugeControllerChannelsReadTheLastUniverse)
{
    vxdmx::DmxControlChannels& c = dmx->Control();
    c.universe = 1;
    c.cmdEnable = true;
    c.cmd = std::numeric_limits<int32_t>::max();
    c.globalsEnable = true;
    c.globals = std::numeric_limits<int32_t>::max();
    AddGlobalCue("First");
    AddGlobalCue("Second");
    // 512 + 2147483647 - 1 is slot 510 of its universe, the next one slot 511.
    Desk(65535, {{511, 60}, {512, 200}});
    Desk(1, {{1, 1}});
    Frame();
    EXPECT_FLOAT_EQ(outputs->MasterOpacity.current, 60 / 255.0f);
    EXPECT_FLOAT_EQ(outputs->MasterVolume.current, 200 / 255.0f);
    EXPECT_EQ(Count("Triggering \"First\" by DMX"), 0);
    EXPECT_EQ(Count("Triggering \"Second\" by DMX"), 1);
}

// A timeline at start channel 510 with the default offsets: play state 510, fade 511, volume
// 512, engaged channel 1 of the next universe. Its play-state channel 0 -> 20 -> 20 -> 120
// plays once, then pauses once; the engaged switch turns at 128 and only on a change.
TEST_F(DmxShowControlTest, TimelineChannelsActOnChangesAcrossTheUniverseEdge)
{
    VXTimelineGroup* group = AddGroup("Group");
    VXTimeline* t = AddTimeline(group, "Show");
    t->DMX_U.SetSilently(3);
    t->DMX_C.SetSilently(510);
    t->DMX_Enables.SetSilently(kAllTimelineFunctions);

    struct Step
    {
        int playState, fade, volume, engaged;
        int32_t expectState;
        bool expectEngaged;
    };
    const Step steps[] = {
        {0, 0, 0, 127, PlayheadMode_Pause, false},  // an initial 0 on the play state does nothing
        {20, 255, 51, 128, PlayheadMode_Play, true},
        {20, 255, 51, 200, PlayheadMode_Play, true},
        {120, 255, 51, 255, PlayheadMode_Pause, true},
        {120, 255, 51, 0, PlayheadMode_Pause, false},
    };
    for (const Step& s : steps)
    {
        Desk(3, {{510, s.playState}, {511, s.fade}, {512, s.volume}});
        Desk(4, {{1, s.engaged}});
        Frame();
        EXPECT_EQ(t->PlayState, s.expectState) << s.playState;
        EXPECT_EQ(t->Engaged.current, s.expectEngaged) << s.engaged;
        EXPECT_FLOAT_EQ(t->MasterFade.current, s.fade / 255.0f);
        EXPECT_FLOAT_EQ(t->MasterVolume.current, s.volume / 255.0f);
    }
    EXPECT_EQ(Count("\"Show\" entered Play state"), 1);
    EXPECT_EQ(Count("\"Show\" entered Pause state"), 1);
    EXPECT_EQ(Count("\"Show\" Engaged"), 1);
    EXPECT_EQ(Count("\"Show\" Disengaged"), 1);
    // The desk's edits reach the peers but make no history entry.
    EXPECT_TRUE(undo->History().empty());

    // The editor's fade stands while the desk's channel stays where it is.
    t->MasterFade.SetSilently(0.5f);
    Frame();
    EXPECT_FLOAT_EQ(t->MasterFade.current, 0.5f);
}

// A group's play state at 0 with the default ranges plays its timelines in the first frame it
// is mapped and enabled; universe 0 drives nothing.
TEST_F(DmxShowControlTest, GroupChannelsNeedAUniverseFromOne)
{
    VXTimelineGroup* group = AddGroup("Group");
    VXTimeline* a = AddTimeline(group, "A");
    VXTimeline* b = AddTimeline(group, "B");
    group->DMXU.SetSilently(0);
    group->DMXC.SetSilently(1);
    group->DMXEnables.SetSilently(kGroupDmxEnablePlayStates | kGroupDmxEnableEngaged);
    Frame();
    EXPECT_EQ(a->PlayState, PlayheadMode_Pause);
    EXPECT_FALSE(group->Engaged.current);

    group->DMXU.SetSilently(1);
    Desk(1, {{2, 130}});
    Frame();
    EXPECT_EQ(a->PlayState, PlayheadMode_Play);
    EXPECT_EQ(b->PlayState, PlayheadMode_Play);
    EXPECT_TRUE(group->Engaged.current);
    // Stop (140..174) stops both.
    Desk(1, {{1, 150}, {2, 130}});
    Frame();
    EXPECT_EQ(a->PlayState, PlayheadMode_Stop);
    EXPECT_EQ(b->PlayState, PlayheadMode_Stop);
}

// Cue X at 3 with Y and Z off: both sections and the marker numbered 3 fire once; moving X to
// 4 and back fires them again; nothing fires while X stays.
TEST_F(DmxShowControlTest, CueChannelsFireEachMatchingElementOncePerChange)
{
    VXTimelineGroup* group = AddGroup("Group");
    VXTimeline* t = AddTimeline(group, "Show");
    t->DMX_U.SetSilently(1);
    t->DMX_C.SetSilently(1);
    t->DMX_Enables.SetSilently(16);  // cue X only
    VXSection* intro = CreateObject<VXSection>(AllocateObjectId(nullptr), t, 0.0f, 5.0f);
    VXSection* verse = CreateObject<VXSection>(AllocateObjectId(nullptr), t, 5.0f, 5.0f);
    VMarker* hit = CreateObject<VMarker>(AllocateObjectId(nullptr), t, 2.0);
    for (VXSection* s : {intro, verse})
    {
        t->Sections.Items().push_back(s);
        s->Cue.SetSilently(true);
        s->CueX.SetSilently(3);
    }
    intro->Name.SetText("Intro");
    verse->Name.SetText("Verse");
    t->SortSections();
    t->Markers.Items().push_back(hit);
    t->SortMarkers();
    hit->Name.SetText("Hit");
    hit->Cue.SetSilently(true);
    hit->CueX.SetSilently(3);

    for (int x : {3, 3, 3, 4, 3})
    {
        Desk(1, {{5, x}});
        Frame();
    }
    EXPECT_EQ(Count("Triggering \"Intro\" Cue 3.0.0 on \"Show\" by DMX"), 2);
    EXPECT_EQ(Count("Triggering \"Verse\" Cue 3.0.0 on \"Show\" by DMX"), 2);
    EXPECT_EQ(Count("Triggering \"Hit\" Cue 3.0.0 on \"Show\" by DMX"), 2);
}

// A section cue from the desk jumps just inside the section and takes its play state, as every
// cue does: the editor brings the jump into view exactly when it keeps the playhead in view, and
// a timeline chasing timecode goes silent-engaged so that the chased time does not take it back.
TEST_F(DmxShowControlTest, ASectionCueJumpsAsEveryCueDoes)
{
    const bool saved = TimelineScrollDuringPlay();
    struct Case
    {
        bool keepInView;
        bool chasing;
    };
    int x = 3;
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}})
    {
        SCOPED_TRACE(testing::Message() << "in view " << c.keepInView << ", chasing " << c.chasing);
        VXTimelineGroup* group = AddGroup("Group");
        VXTimeline* t = AddTimeline(group, "Show");
        t->DMX_U.SetSilently(1);
        t->DMX_C.SetSilently(1);
        t->DMX_Enables.SetSilently(16);  // cue X only
        VXSection* chorus = CreateObject<VXSection>(AllocateObjectId(nullptr), t, 20.0f, 5.0f);
        t->Sections.Items().push_back(chorus);
        chorus->Name.SetText("Chorus");
        chorus->Cue.SetSilently(true);
        chorus->CueX.SetSilently(x);
        chorus->State.SetSilently(PlayheadMode_Play);
        t->TimecodeState = c.chasing ? TimecodeState_Chasing : TimecodeState_NoSource;
        t->ScrollToPlayhead = false;
        TimelineScrollDuringPlay() = c.keepInView;
        Desk(1, {{5, x}});
        Frame();
        EXPECT_NEAR(t->GetPlayhead(true), 20.0001, 1e-3);
        EXPECT_EQ(t->PlayState, PlayheadMode_Play);
        EXPECT_EQ(t->ScrollToPlayhead, c.keepInView);
        EXPECT_EQ(t->SilentEngaged, c.chasing);
        // The next case's timeline answers another number.
        t->DMX_U.SetSilently(-1);
        ++x;
    }
    TimelineScrollDuringPlay() = saved;
}

// A marker cue from the desk triggers the marker's action on a timeline that is chasing
// timecode too, and takes that timeline out of the chase (silent-engaged), so that the next
// chased time does not undo what the cue did; a timeline that chases nothing stays as it was.
TEST_F(DmxShowControlTest, AMarkerCueTakesAChasingTimelineSilentEngaged)
{
    int x = 7;
    for (const bool chasing : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "chasing " << chasing);
        VXTimelineGroup* group = AddGroup("Group");
        VXTimeline* t = AddTimeline(group, "Show");
        t->DMX_U.SetSilently(1);
        t->DMX_C.SetSilently(1);
        t->DMX_Enables.SetSilently(16);  // cue X only
        VMarker* hit = CreateObject<VMarker>(AllocateObjectId(nullptr), t, 4.0);
        t->Markers.Items().push_back(hit);
        hit->Name.SetText("Hit");
        hit->Cue.SetSilently(true);
        hit->CueX.SetSilently(x);
        t->TimecodeState = chasing ? TimecodeState_Chasing : TimecodeState_NoSource;
        const std::string line = "Triggering \"Hit\" Cue " + std::to_string(x) + ".0.0 on \"Show\" by DMX";
        Desk(1, {{5, x}});
        Frame();
        EXPECT_EQ(Count(line), 1);
        EXPECT_EQ(t->SilentEngaged, chasing);
        // The next case's timeline answers another number.
        t->DMX_U.SetSilently(-1);
        ++x;
    }
}

// A cue the desk holds has fired: switching its channel off and on again, taking the element
// out of the cues for a while or unmapping the timeline for a while does not fire it again
// (the playhead would jump back mid-show); the desk moving the channel does.
TEST_F(DmxShowControlTest, AHeldCueFiresAgainOnlyWhenTheDeskMovesIt)
{
    VXTimelineGroup* group = AddGroup("Group");
    VXTimeline* t = AddTimeline(group, "Show");
    t->DMX_U.SetSilently(1);
    t->DMX_C.SetSilently(1);
    t->DMX_Enables.SetSilently(16);  // cue X only
    VXSection* verse = CreateObject<VXSection>(AllocateObjectId(nullptr), t, 5.0f, 5.0f);
    t->Sections.Items().push_back(verse);
    verse->Name.SetText("Verse");
    verse->Cue.SetSilently(true);
    verse->CueX.SetSilently(3);
    const std::string fired = "Triggering \"Verse\" Cue 3.0.0 on \"Show\" by DMX";
    Desk(1, {{5, 3}});
    Frame();
    ASSERT_EQ(Count(fired), 1);
    struct Case
    {
        const char* what;
        std::function<void(bool away)> set;
    };
    const Case cases[] = {
        {"the cue channel switched off", [&](bool away) { t->DMX_Enables.SetSilently(away ? 0 : 16); }},
        {"the section no cue", [&](bool away) { verse->Cue.SetSilently(!away); }},
        {"the timeline unmapped", [&](bool away) { t->DMX_U.SetSilently(away ? -1 : 1); }},
    };
    for (const Case& c : cases)
    {
        c.set(true);
        Desk(1, {{5, 3}});
        Frame();
        c.set(false);
        Desk(1, {{5, 3}});
        Frame();
        EXPECT_EQ(Count(fired), 1) << c.what;
    }
    Desk(1, {{5, 4}});
    Frame();
    Desk(1, {{5, 3}});
    Frame();
    EXPECT_EQ(Count(fired), 2) << "moved away and back by the desk";
}

// Absolute slots: a run past channel 512 continues in the next universe, the universe part is
// clamped to 0..65535.
TEST_F(DmxShowControlTest, SlotsWrapAndClamp)
{
    Desk(0, {{1, 11}});
    Desk(1, {{1, 21}, {512, 22}});
    Desk(65535, {{512, 99}});
    const vxdmx::DmxUniverses& u = dmx->Universes();
    EXPECT_EQ(vxdmx::DmxSlot(u, 0), 11);
    EXPECT_EQ(vxdmx::DmxSlot(u, 512), 21);
    EXPECT_EQ(vxdmx::DmxSlot(u, 1023), 22);
    EXPECT_EQ(vxdmx::DmxSlot(u, int64_t(65535) * 512 + 511), 99);
    EXPECT_EQ(vxdmx::DmxSlot(u, int64_t(70000) * 512 + 511), 99);
    EXPECT_EQ(vxdmx::DmxSlot(u, -1), 0);
}

// While the desk controls the global variables, the program's variable step numbers their DMX
// channels from the "Globals" channel of the control universe, in list order, and they take
// the desk's levels; with that control off they keep their values.
TEST_F(DmxShowControlTest, GlobalVariablesReadTheirChannelsFromTheGlobalsChannelWhileThatControlIsOn)
{
    VVariableList* list = GetGlobalVariableList();
    std::vector<VIntegerVariable*> vars;
    for (const char* name : {"Dimmer", "Speed"})
    {
        auto* v = static_cast<VIntegerVariable*>(list->AddVariableOfType(list->GroupList()[0], VariableType_Integer));
        v->Name.SetText(name);
        v->IncludeInDMX.SetSilently(true);
        v->InputSource.SetSilently(InputSource_Dmx);
        v->Normalize.SetSilently(false);
        vars.push_back(v);
    }
    vxdmx::DmxControlChannels& c = dmx->Control();
    c.universe = 2;
    c.globals = 512;  // the second variable runs on into universe 3
    std::vector<uint8_t> two(512, 0), three(512, 0);
    two[511] = 99;
    three[0] = 42;

    // Off: the levels arrive, the variables stay.
    GetVariableDmxInput().ReceiveUniverse(2, two);
    GetVariableDmxInput().ReceiveUniverse(3, three);
    registrar->Run(UpdateRow::VariablesAndLayers);
    EXPECT_EQ(vars[0]->Value(), 0);
    EXPECT_EQ(vars[1]->Value(), 0);

    c.globalsEnable = true;
    GetVariableDmxInput().ReceiveUniverse(2, two);
    GetVariableDmxInput().ReceiveUniverse(3, three);
    registrar->Run(UpdateRow::VariablesAndLayers);
    EXPECT_EQ(vars[0]->VarOffset, 2 * 512 + 511);
    EXPECT_EQ(vars[1]->VarOffset, 3 * 512);
    EXPECT_EQ(vars[0]->Value(), 99);
    EXPECT_EQ(vars[1]->Value(), 42);
    GetVariableDmxInput().Clear();
}

// A project file whose control channels lie outside 1..512 (a hand edit, an older writer) keeps
// the channels the controller had: a "Globals" of 0 would put the first global variable on the
// previous universe's channel 512, and a master control of 513 on the next universe.
TEST_F(DmxShowControlTest, StoredControlChannelsOutsideTheUniverseKeepTheirCurrentValues)
{
    VVariableList* list = GetGlobalVariableList();
    auto* v = static_cast<VIntegerVariable*>(list->AddVariableOfType(list->GroupList()[0], VariableType_Integer));
    v->Name.SetText("Dimmer");
    v->IncludeInDMX.SetSilently(true);
    v->InputSource.SetSilently(InputSource_Dmx);
    v->Normalize.SetSilently(false);

    rapidjson::Document doc;
    ASSERT_TRUE(vxplatform::ParseOutsideJson(
        doc, "{\"Control\": {\"Channels\": {\"Universe\": 1, \"Globals.Enable\": true, \"Globals\": 0, "
             "\"CMD.Enable\": true, \"CMD\": 513, \"Outputfade\": -4}}}"));
    dmx->ReadSettings(doc);
    const vxdmx::DmxControlChannels& c = dmx->Control();
    EXPECT_TRUE(c.globalsEnable);
    EXPECT_EQ(c.globals, 70);
    EXPECT_EQ(c.cmd, 1);
    EXPECT_EQ(c.outputfade, 10);
    EXPECT_EQ(Count("is outside 1..512"), 3);

    std::vector<uint8_t> zero(512, 0), one(512, 0);
    zero[511] = 99;
    one[69] = 42;
    GetVariableDmxInput().ReceiveUniverse(0, zero);
    GetVariableDmxInput().ReceiveUniverse(1, one);
    registrar->Run(UpdateRow::VariablesAndLayers);
    EXPECT_EQ(v->VarOffset, 512 + 69);
    EXPECT_EQ(v->Value(), 42);
    GetVariableDmxInput().Clear();
}

// The same holds for a change that comes through the properties (a peer's edit, an undo step):
// a start channel outside 1..512 does not reach the controller.
TEST_F(DmxShowControlTest, ControlChannelsOutsideTheUniverseFromThePropertiesKeepTheirCurrentValues)
{
    vxdmx::DmxControlProperties* p = dmx->ControlProperties();
    ASSERT_NE(p, nullptr);
    p->globals.Set(0);
    p->cmd.Set(513);
    p->outputfade.Set(-1);
    const vxdmx::DmxControlChannels& c = dmx->Control();
    EXPECT_EQ(c.globals, 70);
    EXPECT_EQ(c.cmd, 1);
    EXPECT_EQ(c.outputfade, 10);
    p->globals.Set(512);
    EXPECT_EQ(c.globals, 512);
}

// The play-state channel of a timeline and of a group: each of the seven value ranges gives its
// own transport action, tried in their order, and a timeline's "previous" range is tried apart
// from the others, so a value in both "next" and "previous" jumps forward, then back.
TEST_F(DmxShowControlTest, EachPlayStateRangeGivesItsTransportAction)
{
    // Sections as the landmarks: a group's jumps without modifier keys go from section to section.
    const auto AddLandmarks = [](VXTimeline& t, std::initializer_list<float> starts) {
        for (float start : starts)
            t.Sections.Items().push_back(CreateObject<VXSection>(AllocateObjectId(nullptr), &t, start, 0.5f));
        t.SortSections();
    };
    enum Kind { Timeline, Group };
    struct Case
    {
        Kind kind;
        int value;
        int32_t state;    // the play state afterwards
        double playhead;  // where the playhead stands afterwards
        const char* what;
    } cases[] = {
        {Timeline, 1, PlayheadMode_Play, 5.0, "Play"},
        {Timeline, 34, PlayheadMode_Play, 5.0, "Play, top of the range"},
        {Timeline, 35, PlayheadMode_PlaySectionThenPause, 5.0, "Play section then pause"},
        {Timeline, 104, PlayheadMode_LoopSection, 5.0, "Loop section"},
        {Timeline, 120, PlayheadMode_Pause, 5.0, "Pause"},
        {Timeline, 150, PlayheadMode_Stop, 5.0, "Stop keeps the playhead"},
        {Timeline, 230, PlayheadMode_Pause, 8.0, "Next landmark"},
        {Timeline, 190, PlayheadMode_Pause, 2.0, "Previous landmark"},
        {Group, 0, PlayheadMode_Play, 5.0, "Play from 0"},
        {Group, 50, PlayheadMode_PlaySectionThenPause, 5.0, "Play section then pause"},
        {Group, 80, PlayheadMode_LoopSection, 5.0, "Loop section"},
        {Group, 139, PlayheadMode_Pause, 5.0, "Pause"},
        {Group, 160, PlayheadMode_Stop, 0.0, "Stop rewinds"},
        {Group, 255, PlayheadMode_Pause, 8.0, "Next landmark"},
        {Group, 175, PlayheadMode_Pause, 2.0, "Previous landmark"},
    };
    int universe = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.kind == Timeline ? "timeline " : "group ") << c.value << ": " << c.what);
        VXTimelineGroup* group = AddGroup("Group");
        VXTimeline* t = AddTimeline(group, "Show");
        t->Duration.SetSilently(20.0f);
        AddLandmarks(*t, {2.0f, 8.0f});
        t->JumpTo(5.0f);
        ASSERT_EQ(t->PlayState, PlayheadMode_Pause);
        if (c.kind == Timeline)
        {
            t->DMX_U.SetSilently(universe);
            t->DMX_C.SetSilently(1);
            t->DMX_Enables.SetSilently(1);
        }
        else
        {
            group->DMXU.SetSilently(universe);
            group->DMXC.SetSilently(1);
            group->DMXEnables.SetSilently(kGroupDmxEnablePlayStates);
        }
        Desk(universe, {{1, c.value}});
        Frame();
        EXPECT_EQ(t->PlayState, c.state);
        EXPECT_NEAR(t->GetPlayhead(true), c.playhead, 1e-3);
        // Each case reads a universe of its own; the cases before stay as they ended.
        ++universe;
    }

    // Overlapping ranges: 215 lies in "next" and in "previous".
    VXTimelineGroup* group = AddGroup("Overlap");
    VXTimeline* t = AddTimeline(group, "Show");
    t->Duration.SetSilently(20.0f);
    AddLandmarks(*t, {2.0f, 8.0f, 11.0f});
    // Half a second past a landmark: "previous" alone would go to 2, "next" alone to 11.
    t->JumpTo(8.5f);
    t->DMX_Prev.SetSilently(glm::ivec2(175, 255));
    t->DMX_U.SetSilently(universe);
    t->DMX_C.SetSilently(1);
    t->DMX_Enables.SetSilently(1);
    log.Reset();
    Desk(universe, {{1, 215}});
    Frame();
    // Forward to 11, then back to 8.
    EXPECT_NEAR(t->GetPlayhead(true), 8.0, 1e-3) << log.Text();
}
