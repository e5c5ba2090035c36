// The timeline's own panel and the widgets it shares with the timeline windows, in real Dear
// ImGui frames with synthetic mouse and keyboard input: the duration editor, unmapping the DMX
// patch, the trigger list's rows and trigger buttons, the Engaged button, the chase status text
// and the table of followed sections.
#include "LiveEditKit.h"
#include "TimelineGroupTestKit.h"
#include "editor/ManagerTestKit.h"

#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "platform_app/Clock.h"
#include "timeline/TimelinePlayback.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "ui/PanelTestKit.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using grouptest::GroupFixture;

namespace
{
constexpr double kFrame = 1.0 / 25.0;

class TimelinePanelTest : public uitest::PanelHarness<GroupFixture>
{
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        CreateHeadlessUiContext();
        UiScale = 1.0f;
        ImGui::GetIO().DisplaySize = ImVec2(1280, 2400);
        GetLayerHooks().useHmsf = [] { return false; };
        savedClocks = GetTimelineClocks();
        GetTimelineClocks().elapsedSeconds = [this] { return clock.Now(); };
        GetTimelineClocks().nanoseconds = [this] { return static_cast<int64_t>(std::llround(clock.Now() * 1e9)); };
        group = MakeGroup("Show");
        timeline = AddTimeline("Main");
        draw = [this] { timeline->DrawProperties(group); };
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        GetLayerHooks() = LayerHooks{};
        GetTimelineClocks() = savedClocks;
        GroupFixture::TearDown();
    }

    // A timeline of the group with its default content: three lanes and "Section 1" over its
    // 600 s, a cue.
    VXTimeline* AddTimeline(const char* name)
    {
        VXTimeline* t = CreateTimelineObject(AllocateObjectId(), nullptr, false);
        t->Name.SetText(name);
        group->Timelines.items.push_back(t);
        return t;
    }

    // One frame of the panel `width` wide; the text it drew.
    std::string Draw()
    {
        std::string text;
        PanelFrame(ImVec2(width, 2300), [&] {
            ImGui::LogToBuffer();
            draw();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
    void Redraw() override { Draw(); }
    float FindItem(const char* label) { return FindItemUnder(timeline, label, 150.0f, 2300.0f); }
    // A double click opens a field for typing; the text replaces what it held.
    void TypeInto(float y, const char* text) { RetypeAt(150.0f, y, text); }
    // The last item under the pointer down the panel at x (the only row's trigger button when
    // the list holds one cue).
    float LastItemDown(float x, float bottom)
    {
        const auto items = ItemsDown(x, 0.0f, bottom);
        return items.empty() ? -1.0f : items.back().second;
    }
    // The trigger list 560 wide, drawn for a timeline with a single cue, and a click on that
    // row's trigger button.
    void ClickTheOnlyTriggerButton()
    {
        draw = [this] { timeline->DrawTriggerList(true); };
        width = 560.0f;
        Draw();
        const float y = LastItemDown(12.0f, 300.0f);
        ASSERT_GT(y, 0.0f);
        Click(12.0f, y);
    }
    // One application frame of the group and its timelines, as the manager runs them.
    void Frame()
    {
        clock.Advance(kFrame);
        StepWithTimelines(*group);
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    vxapp::ManualClock clock{500.0};
    TimelineClocks savedClocks;
    VXTimelineGroup* group = nullptr;
    VXTimeline* timeline = nullptr;
    std::function<void()> draw;
    float width = 500.0f;
};
} // namespace

TEST_F(TimelinePanelTest, ATypedDurationBelowASecondIsCommittedAsOneSecondInOneUndoStep)
{
    // With the automatic duration there is no duration to type.
    Draw();
    EXPECT_LT(FindItem("Duration (Sec)"), 0.0f);

    timeline->AutoDuration.SetSilently(false);
    Draw();
    const float y = FindItem("Duration (Sec)");
    ASSERT_GT(y, 0.0f);
    struct Case
    {
        const char* typed;
        float duration;
    };
    for (const Case& c : {Case{"0.2", 1.0f}, Case{"45", 45.0f}, Case{"-4", 1.0f}})
    {
        TypeInto(y, c.typed);
        EXPECT_FLOAT_EQ(timeline->Duration.current, c.duration) << c.typed;
    }
    // One undo step per typed length, each back to the length before it: never below a second.
    EXPECT_EQ(undo->History().size(), 3u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(timeline->Duration.current, 45.0f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(timeline->Duration.current, 1.0f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(timeline->Duration.current, 600.0f);
}

TEST_F(TimelinePanelTest, UnmapFromDmxClearsTheUniverseAndChannelInOneUndoStep)
{
    timeline->DMX_U.SetSilently(3);
    timeline->DMX_C.SetSilently(17);
    Draw();
    const float y = FindItem("Unmap from DMX");
    ASSERT_GT(y, 0.0f);
    Click(150.0f, y);
    EXPECT_EQ(timeline->DMX_U.current, -1);
    EXPECT_EQ(timeline->DMX_C.current, -1);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(timeline->DMX_U.current, 3);
    EXPECT_EQ(timeline->DMX_C.current, 17);
}

TEST_F(TimelinePanelTest, CueRowsShowTheirTimeAndTheTimeToGoOrSinceTheirStart)
{
    draw = [this] { timeline->DrawTriggerList(true); };
    auto* marker = CreateObject<VMarker>(AllocateObjectId(), timeline, 3.0f);
    marker->Name.SetText("Go");
    marker->Cue.SetSilently(true);
    timeline->Markers.items.push_back(marker);
    timeline->SortMarkers();
    timeline->Playhead = 1.0;
    struct Case
    {
        float width;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    };
    const Case cases[] = {
        // The section holds the playhead (1 s since its start); the marker is 2 s away.
        {560.0f, {" Trigger", "Time point", "Position", "Type", "Update", "[0.000] [1.000]", "[3.000] [-2.000]", "Section", "Marker", "NA"}, {}},
        {330.0f, {"Position", "[3.000] [-2.000]"}, {"Type", "Marker", "Update"}},
        // No more than 144 pixels: the trigger buttons alone.
        {140.0f, {" Trigger"}, {"Time point", "Position", "[3.000]", "Marker"}},
    };
    for (const Case& c : cases)
    {
        width = c.width;
        const std::string text = Draw();
        for (const char* part : c.shown) EXPECT_TRUE(Has(text, part)) << c.width << ": " << part << "\n" << text;
        for (const char* part : c.hidden) EXPECT_FALSE(Has(text, part)) << c.width << ": " << part << "\n" << text;
    }
}

// The element list's search holds for elements made or renamed after its text was typed: a cue
// added under a name the words miss is not listed, one renamed to match is.
TEST_F(TimelinePanelTest, TheElementSearchHoldsForElementsMadeAfterItWasTyped)
{
    draw = [this] { timeline->DrawTriggerList(true); };
    width = 560.0f;
    timeline->ElementFilter = "intro";
    timeline->ApplyElementFilter();
    auto* marker = CreateObject<VMarker>(AllocateObjectId(), timeline, 3.0f);
    marker->Name.SetText("Outro");
    marker->Cue.SetSilently(true);
    timeline->Markers.items.push_back(marker);
    timeline->SortMarkers();
    std::string text = Draw();
    EXPECT_FALSE(Has(text, "Outro")) << text;
    EXPECT_FALSE(Has(text, "Section 1")) << text;

    marker->Name.SetText("Intro");
    text = Draw();
    EXPECT_TRUE(Has(text, "Intro")) << text;
}

TEST_F(TimelinePanelTest, ACueTriggeredFromTheListWhileChasingGoesSilentSoTheJumpStands)
{
    // The group's receiver runs from 00:00:00:00; the timeline chases it in "Section 1".
    grouptest::ScriptedTimecodeDevice* device = MakeDevice();
    group->SetDeviceSource(device);
    group->Engaged.SetSilently(true);
    timeline->Engaged.SetSilently(true);
    VXSection* verse = timeline->CreateSectionAt(100.0f);
    verse->Name.SetText("Verse");
    verse->Position.SetSilently(glm::vec3(100.0f, 50.0f, 0.0f));
    verse->State.SetSilently(PlayheadMode_Play);
    timeline->Sections.items.push_back(verse);
    timeline->SortSections();
    // "Verse" is the one cue of the list, with its trigger button last.
    timeline->Sections.Items().front()->Cue.SetSilently(false);
    verse->Cue.SetSilently(true);
    int t = 0;
    for (int i = 0; i < 10; ++i, ++t)
    {
        device->Give(0, 0, t / 25, t % 25);
        Frame();
    }
    ASSERT_EQ(timeline->TimecodeState, TimecodeState_Chasing);
    ASSERT_TRUE(timeline->IsChasingTimecode());

    ASSERT_NO_FATAL_FAILURE(ClickTheOnlyTriggerButton());
    EXPECT_TRUE(timeline->SilentEngaged);
    EXPECT_NEAR(timeline->Playhead, 100.0001, 1e-4);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
    EXPECT_TRUE(log.Contains("Triggering \"Verse\" Cue manually"));

    // The timecode goes on arriving; the timeline ignores it and plays on from the cue.
    for (int i = 0; i < 25; ++i, ++t)
    {
        device->Give(0, 0, t / 25, t % 25);
        Frame();
    }
    EXPECT_EQ(timeline->TimecodeState, TimecodeState_Ignore);
    EXPECT_NEAR(timeline->Playhead, 101.0, 0.05);
}

TEST_F(TimelinePanelTest, TheEngagedButtonEngagesOneTimelineAtATimeInOneUndoStep)
{
    VXTimeline* other = AddTimeline("Other");
    other->Engaged.SetSilently(true);
    group->PlayOne.SetSilently(true);
    draw = [this] { timeline->DrawSilentButton(*group); };
    Draw();
    const float y = FindItemUnder(timeline, "Disengaged", 20.0f, 300.0f);
    ASSERT_GT(y, 0.0f);
    Click(20.0f, y);
    EXPECT_TRUE(timeline->Engaged.current);
    EXPECT_FALSE(other->Engaged.current);
    EXPECT_TRUE(log.Contains("\"Main\" Engaged"));
    EXPECT_TRUE(log.Contains("\"Other\" Disengaged"));
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(timeline->Engaged.current);
    EXPECT_TRUE(other->Engaged.current);

    // Off the Primary the button only shows the state.
    grouptest::TestRoleProvider role;
    role.role = MachineRole_Secondary;
    SetSyncRoleProvider(&role);
    Draw();
    Click(20.0f, y);
    EXPECT_FALSE(timeline->Engaged.current);
}

TEST_F(TimelinePanelTest, TheChaseStatusNamesEveryStateOfTheTimeline)
{
    draw = [this] { timeline->TimecodeStatusText(); };
    const std::pair<int32_t, const char*> cases[] = {
        {TimecodeState_Disengaged, "Disengaged"},
        {TimecodeState_Ignore, "Ignoring TC"},
        {TimecodeState_Chasing, "Chasing TC"},
        {TimecodeState_OutsideBounds, "Outside synced sections"},
        {TimecodeState_GroupNotChasing, "Group not chasing TC"},
        {TimecodeState_NoTimecode, "Unknown"},
    };
    for (const auto& [state, text] : cases)
    {
        timeline->TimecodeState = state;
        const std::string drawn = Draw();
        EXPECT_TRUE(Has(drawn, text)) << state << ": " << drawn;
    }
}

TEST_F(TimelinePanelTest, ADoubleClickFollowsASectionAndTheLessButtonLetsItGoInOneUndoStep)
{
    VXSection* first = timeline->Sections.Items().front();
    timeline->FollowSectionsMode.SetSilently(1);
    draw = [this] { timeline->DrawFollowedSectionsTable(); };
    Draw();
    // Down the left edge of each column: its header, its list's "Section 1", then its button.
    const float leftX = 16.0f;
    const float rightX = width / 2.0f + 12.0f;
    const auto left = ItemsDown(leftX, 0.0f, 300.0f);
    ASSERT_EQ(left.size(), 3u);
    const float row = left[1].second;
    LetASecondPass();
    Click(leftX, row);
    Click(leftX, row);
    ASSERT_EQ(timeline->followSections.Items(), std::vector<VXSection*>{first});
    EXPECT_TRUE(timeline->IsSectionFollowed(first));

    // The right list holds it now; "<" takes the selected one back out.
    const auto right = ItemsDown(rightX, 0.0f, 300.0f);
    ASSERT_EQ(right.size(), 3u);
    LetASecondPass();
    Click(rightX, right[1].second);
    Click(rightX, right.back().second);
    EXPECT_TRUE(timeline->followSections.Items().empty());
    EXPECT_FALSE(timeline->IsSectionFollowed(first));
    ASSERT_EQ(undo->History().size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(timeline->followSections.Items(), std::vector<VXSection*>{first});
}

// Sections whose names hold "##" are listed by their whole names in both lists of the table.
TEST_F(TimelinePanelTest, TheFollowedSectionsTableShowsSectionNamesWhole)
{
    VXSection* first = timeline->Sections.Items().front();
    first->Name.SetText("Verse ##1");
    VXSection* second = timeline->CreateSectionAt(600.0f);
    second->Name.SetText("Verse ##2");
    second->Position.SetSilently(glm::vec3(600.0f, 50.0f, 0.0f));
    timeline->Sections.items.push_back(second);
    timeline->SortSections();
    timeline->FollowSectionsMode.SetSilently(1);
    timeline->followSections.Items() = {second};
    draw = [this] { timeline->DrawFollowedSectionsTable(); };
    const std::string text = Draw();
    const std::size_t all = text.find("Verse ##1");
    ASSERT_NE(all, std::string::npos) << text;
    EXPECT_NE(text.find("Verse ##2", all), std::string::npos) << text;
    EXPECT_NE(text.find("Verse ##2", text.find("Verse ##2", all) + 1), std::string::npos) << "the followed list\n" << text;
}

TEST_F(TimelinePanelTest, EachEnableBoxOfTheDmxTableSwitchesItsChannelInOneUndoStep)
{
    Draw();
    const float unmap = FindItem("Unmap from DMX");
    ASSERT_GT(unmap, 0.0f);
    // Down the "Enabled" column: its header, then one box per channel row in table order.
    const float buttonBottom = unmap + ImGui::GetFrameHeight() + 2.0f;
    const auto column = ItemsDown(width * 2.0f / 3.0f + 12.0f, buttonBottom, buttonBottom + 250.0f);
    ASSERT_GE(column.size(), 8u);
    ASSERT_EQ(timeline->DMX_Enables.current, 112);  // CueX, CueY and CueZ
    struct Case
    {
        int row;  // 1 play states ... 7 CueZ
        int32_t enables;
    };
    for (const Case& c : {Case{5, 96}, Case{1, 97}, Case{7, 33}})
    {
        Click(width * 2.0f / 3.0f + 12.0f, column[static_cast<size_t>(c.row)].second);
        EXPECT_EQ(timeline->DMX_Enables.current, c.enables) << c.row;
    }
    EXPECT_EQ(undo->History().size(), 3u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(timeline->DMX_Enables.current, 97);
}

TEST_F(TimelinePanelTest, AMarkerCueTriggeredFromTheListPerformsItsActionOnce)
{
    // "Go" at 50 s, the one cue of the list: no jump target, then Play.
    timeline->Sections.Items().front()->Cue.SetSilently(false);
    auto* go = CreateObject<VMarker>(AllocateObjectId(), timeline, 50.0f);
    go->Name.SetText("Go");
    go->Cue.SetSilently(true);
    go->State.SetSilently(PlayheadMode_Play);
    timeline->Markers.items.push_back(go);
    timeline->SortMarkers();
    timeline->Stop(true, true);
    ASSERT_NO_FATAL_FAILURE(ClickTheOnlyTriggerButton());
    EXPECT_TRUE(log.Contains("Triggering \"Go\" Cue manually"));
    EXPECT_NEAR(timeline->Playhead, 50.0, 1e-4);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Play);
    EXPECT_EQ(go->TriggerCount, 0);
    // Not chasing, so nothing went silent.
    EXPECT_FALSE(timeline->SilentEngaged);
}

// A layer's row jumps to the layer's start and leaves the play state alone; the markers are
// re-armed, so that the jump fires none of them in this frame.
TEST_F(TimelinePanelTest, ALayerRowJumpsToTheLayersStartAndReArmsTheMarkers)
{
    timeline->Sections.Items().front()->Cue.SetSilently(false);
    auto* intro = CreateObject<VLayer>(AllocateObjectId(), timeline, 40.0f, 20.0f, 0.0f);
    intro->Name.SetText("Intro");
    timeline->Layers.Items().push_back(intro);
    auto* mark = CreateObject<VMarker>(AllocateObjectId(), timeline, 45.0f);
    mark->Cue.SetSilently(false);
    timeline->Markers.items.push_back(mark);
    timeline->Stop(true, true);
    ASSERT_NO_FATAL_FAILURE(ClickTheOnlyTriggerButton());
    EXPECT_TRUE(log.Contains("Triggering \"Intro\" layer jump"));
    EXPECT_NEAR(timeline->Playhead, 40.0, 1e-4);
    EXPECT_EQ(timeline->PlayState, PlayheadMode_Stop);
    EXPECT_EQ(mark->TriggerGuard, -1);
    EXPECT_EQ(mark->TriggerCount, -1);
}

TEST_F(TimelinePanelTest, TheSectionTcMarksShowEachFollowedSectionsMarkAndEnd)
{
    // "Section 1" (0 s to 600 s, automatic) and "Verse" (600 s to 650 s) marked at 1 h by hand.
    VXSection* first = timeline->Sections.Items().front();
    VXSection* verse = timeline->CreateSectionAt(600.0f);
    verse->Name.SetText("Verse");
    verse->Position.SetSilently(glm::vec3(600.0f, 50.0f, 0.0f));
    verse->Mode.SetSilently(TimecodeOffset_Custom);
    verse->OffsetStart.SetSilently(3600.0f);
    timeline->Sections.items.push_back(verse);
    timeline->SortSections();
    width = 560.0f;

    std::string text = Draw();
    for (const char* part : {"Name", "Type", "Start TC", "End TC", "Automatic", "Custom",
                             "3600.000", "[01:00:50:00]", "[00:10:00:00]"})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
    // An automatic mark shows once the layer step has chained it.
    EXPECT_FALSE(Has(text, "[12.500]"));
    first->CachedTimecodeStart = 12.5f;
    EXPECT_TRUE(Has(Draw(), "[12.500]"));

    // Only the followed sections are listed: with "Verse" alone followed, no "Section 1" row.
    timeline->FollowSectionsMode.SetSilently(1);
    timeline->followSections.Items() = {verse};
    text = Draw();
    EXPECT_TRUE(Has(text, "[01:00:50:00]"));
    EXPECT_FALSE(Has(text, "[00:10:00:00]"));
    EXPECT_FALSE(Has(text, "[12.500]"));
}

TEST_F(TimelinePanelTest, OnNoTcOffersItsFivePlayStatesInOrderAndSetsOneInOneUndoStep)
{
    Draw();
    const float combo = FindItem("On no TC");
    ASSERT_GT(combo, 0.0f);
    Click(150.0f, combo);
    // The open list, top to bottom.
    const auto entries = PopupEntriesDown(150.0f, combo + 4.0f, combo + 200.0f);
    // Chosen one after the other, the entries set the states in the order the list shows them.
    ASSERT_EQ(entries.size(), 5u);
    const int32_t order[] = {PlayheadMode_Play, PlayheadMode_Pause, PlayheadMode_Stop, PlayheadMode_LoopSection,
                             PlayheadMode_PlaySectionThenPause};
    for (size_t i = 0; i < 5; ++i)
    {
        if (i > 0) Click(150.0f, combo);
        Click(150.0f, entries[i].second);
        EXPECT_EQ(timeline->OnNoTC.current, order[i]) << i;
    }
    // Each choice that changed the state is one undo step.
    EXPECT_EQ(undo->History().size(), 5u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(timeline->OnNoTC.current, PlayheadMode_LoopSection);
}

TEST_F(TimelinePanelTest, AutoDurationOffShowsTheDurationEditorAndKeepsTheDurationAsTheLength)
{
    timeline->Duration.SetSilently(240.0f);
    timeline->CachedLength = 12.0f;
    Draw();
    const float box = FindItemUnder(timeline, "Auto duration", 20.0f, 600.0f);
    ASSERT_GT(box, 0.0f);
    EXPECT_LT(FindItem("Duration (Sec)"), 0.0f);
    Click(20.0f, box);
    EXPECT_FALSE(timeline->AutoDuration.current);
    EXPECT_FLOAT_EQ(timeline->CachedLength, 240.0f);
    EXPECT_GT(FindItem("Duration (Sec)"), 0.0f);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(timeline->AutoDuration.current);
}

TEST_F(TimelinePanelTest, TheSyncRadioButtonsChooseTheFollowModeAndShowTheTableForAChoice)
{
    // The followed-sections table shows by its " Selected" column.
    const auto tableShown = [this] { return Draw().find(" Selected") != std::string::npos; };
    EXPECT_FALSE(tableShown());
    struct Case
    {
        const char* label;
        int32_t mode;
        bool table;
    };
    const Case cases[] = {{"Sync in selected sections", 1, true},
                          {"Sync in unselected sections", 2, true},
                          {"Sync in all sections", 0, false}};
    for (const Case& c : cases)
    {
        const float y = FindItemUnder(timeline, c.label, 20.0f, 1200.0f);
        ASSERT_GT(y, 0.0f) << c.label;
        Click(20.0f, y);
        EXPECT_EQ(timeline->FollowSectionsMode.current, c.mode) << c.label;
        EXPECT_EQ(tableShown(), c.table) << c.label;
    }
    EXPECT_EQ(undo->History().size(), 3u);
    // "Show start TC labels" is a view setting: no undo step.
    const float labels = FindItemUnder(timeline, "Show start TC labels", 20.0f, 1200.0f);
    ASSERT_GT(labels, 0.0f);
    Click(20.0f, labels);
    EXPECT_TRUE(timeline->ShowOffsetLabels);
    EXPECT_EQ(undo->History().size(), 3u);
}

// The notes header starts closed; what is typed into its field is the timeline's notes once the
// field is left, in one undo step that brings back the empty notes.
TEST_F(TimelinePanelTest, NotesTypedIntoTheClosedAtFirstHeaderAreCommittedWhenTheFieldIsLeft)
{
    Draw();
    EXPECT_LT(FindItem("##timelinenotes"), 0.0f) << "the header starts closed";
    const float header = FindItem("Notes");
    ASSERT_GT(header, 0.0f);
    Click(150.0f, header);
    Draw();
    const float field = FindItem("##timelinenotes");
    ASSERT_GT(field, 0.0f);
    Click(150.0f, field);
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharactersUTF8("Call the \xC3\xA9quipe");
    Redraw();
    Redraw();
    // Still being typed: nothing is committed yet.
    EXPECT_TRUE(undo->History().empty());
    // A click on the header above leaves the field.
    Click(150.0f, header);
    EXPECT_STREQ(timeline->Notes.Text(), "Call the \xC3\xA9quipe");
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(timeline->Notes.Text(), "");
}

// The cue browser's columns of a section or marker cue: a typed cue number (kept in -1..255)
// gives the cue its new DMX cue key and OSC address, and a play state chosen there is what the
// cue enters; each is one undo step that takes the key back with it.
TEST_F(TimelinePanelTest, TheCueBrowserSetsACuesNumbersAndPlayStateInOneUndoStepEach)
{
    VXSection* section = timeline->Sections.Items().front();
    auto* marker = CreateObject<VMarker>(AllocateObjectId(), timeline, 50.0f);
    marker->Name.SetText("Go");
    timeline->Markers.items.push_back(marker);
    timeline->SortMarkers();
    struct Case
    {
        VXTimelineElement* element;
        VXProperty<int32_t>* cueY;
        VXProperty<int32_t>* state;
        const std::string* label;
        std::function<std::string()> address;
    };
    const Case cases[] = {
        {section, &section->CueY, &section->State, &section->CueLabel, [section] { return section->CueAddress(); }},
        {marker, &marker->CueY, &marker->State, &marker->CueLabel, [marker] { return marker->CueAddress(); }},
    };
    draw = [this] { timeline->DrawTriggerList(false); };
    width = 700.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element->Name.Text());
        // The element is the list's one cue.
        section->Cue.SetSilently(c.element == section);
        marker->Cue.SetSilently(c.element == marker);
        undo->ClearHistory();
        Draw();
        const float row = LastItemDown(12.0f, 300.0f);
        ASSERT_GT(row, 0.0f);
        // Trigger, name, play state, CueX, CueY, CueZ.
        const std::vector<float> xs = ItemsAcross(row, width, 4.0f);
        ASSERT_EQ(xs.size(), 6u);

        RetypeAt(xs[4], row, "12");
        EXPECT_EQ(c.cueY->current, 12);
        EXPECT_EQ(*c.label, "12");
        EXPECT_EQ(c.address(), "/vx/playctrl/cue/12");
        ASSERT_EQ(undo->History().size(), 1u);
        RetypeAt(xs[4], row, "300");
        EXPECT_EQ(c.cueY->current, 255);
        ASSERT_TRUE(undo->Undo());
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(c.cueY->current, -1);
        EXPECT_EQ(*c.label, "-1.-1.-1");

        // "Stop", "Play", "Pause", "Play section then pause", "Loop section", "No change".
        undo->ClearHistory();
        LetASecondPass();
        Click(xs[2], row);
        const auto entries = PopupEntriesDown(xs[2], row + 4.0f, row + 200.0f);
        ASSERT_EQ(entries.size(), 6u);
        Click(xs[2], entries[4].second);
        EXPECT_EQ(c.state->current, PlayheadMode_LoopSection);
        ASSERT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(c.state->current, PlayheadMode_NoChange);
    }
}

// The seven play-state value ranges must climb in their order (each high value below the next
// range's low value); a pair that breaks this is flagged under them.
TEST_F(TimelinePanelTest, PlayStateRangesThatDoNotClimbAreFlaggedAsOverlapping)
{
    struct Case
    {
        const char* what;
        VXProperty<glm::ivec2> VXTimeline::*range;
        glm::ivec2 value;
        bool flagged;
    };
    const Case cases[] = {
        {"the defaults", nullptr, {}, false},
        {"previous reaching into next", &VXTimeline::DMX_Prev, {175, 215}, true},
        {"play ending where the next range starts", &VXTimeline::DMX_Play, {1, 35}, true},
        {"stop ending one below previous", &VXTimeline::DMX_Stop, {140, 174}, false},
        {"pause inside loop section", &VXTimeline::DMX_Pause, {80, 90}, true},
    };
    for (const Case& c : cases)
    {
        VXTimeline* fresh = AddTimeline("Ranges");
        if (c.range) (fresh->*c.range).SetSilently(c.value);
        draw = [&] { fresh->DrawProperties(group); };
        const std::string text = Draw();
        EXPECT_TRUE(Has(text, "Jump to next landmark")) << c.what << "\n" << text;
        EXPECT_EQ(Has(text, "Overlapping address"), c.flagged) << c.what;
    }
}

// The video preload settings of the timeline: the share always kept ready and the preload mode
// are chosen from their lists (one undo step each), the preload time is offered only while the
// preload goes by time, and typed numbers are held to their ranges.
TEST_F(TimelinePanelTest, TheVideoPlaybackSettingsOfferTheirChoicesAndHoldTheirRanges)
{
    Draw();
    const float buffer = FindItem("Always ready buffer");
    ASSERT_GT(buffer, 0.0f);
    Click(150.0f, buffer);
    const auto shares = PopupEntriesDown(150.0f, buffer + 4.0f, buffer + 260.0f);
    ASSERT_EQ(shares.size(), 8u);
    Click(150.0f, shares.back().second);
    EXPECT_EQ(timeline->Video_Pre.current, 7);  // "0%"
    EXPECT_TRUE(Has(Draw(), "0%"));

    struct Typed
    {
        const char* label;
        const char* text;
        float expected;
    };
    for (const Typed& t : {Typed{"Video buffer", "100", 32.0f}, Typed{"Video buffer", "2", 6.0f},
                           Typed{"Video preload time [s]", "2", 5.0f}, Typed{"Video preload time [s]", "12", 12.0f}})
    {
        const float y = FindItem(t.label);
        ASSERT_GT(y, 0.0f) << t.label;
        TypeInto(y, t.text);
        const float value = std::string(t.label) == "Video buffer" ? static_cast<float>(timeline->Video_Size.current)
                                                                    : timeline->Video_Time.current;
        EXPECT_FLOAT_EQ(value, t.expected) << t.label << " " << t.text;
    }

    const size_t steps = undo->History().size();
    const float mode = FindItem("Preload mode");
    ASSERT_GT(mode, 0.0f);
    Click(150.0f, mode);
    const auto modes = PopupEntriesDown(150.0f, mode + 4.0f, mode + 80.0f);
    ASSERT_EQ(modes.size(), 2u);
    Click(150.0f, modes[1].second);
    EXPECT_EQ(timeline->Video_Mode.current, 1);
    EXPECT_EQ(undo->History().size(), steps + 1);
    // By section: no preload time to set.
    EXPECT_LT(FindItem("Video preload time [s]"), 0.0f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(timeline->Video_Mode.current, 0);
    EXPECT_GT(FindItem("Video preload time [s]"), 0.0f);
}

// A speed typed while the timeline plays applies from where the playhead is: it neither jumps
// nor restarts, and the speed is held to 0..10.
TEST_F(TimelinePanelTest, ASpeedTypedWhilePlayingGoesOnFromThePlayhead)
{
    timeline->SetPlayState(PlayheadMode_Play);
    for (int i = 0; i < 50; ++i) Frame();
    const double before = timeline->Playhead;
    ASSERT_NEAR(before, 2.0, 0.05);
    Draw();
    const float y = FindItem("Speed multiplier");
    ASSERT_GT(y, 0.0f);
    TypeInto(y, "3");
    EXPECT_FLOAT_EQ(timeline->SpeedMultiplier.current, 3.0f);
    Frame();
    EXPECT_NEAR(timeline->Playhead, before + 3.0 * kFrame, 1e-3);
    for (int i = 0; i < 24; ++i) Frame();
    EXPECT_NEAR(timeline->Playhead, before + 3.0, 1e-3);
    TypeInto(y, "25");
    EXPECT_FLOAT_EQ(timeline->SpeedMultiplier.current, 10.0f);
}

// A value dragged in the panel reaches the other machines while it is dragged, so that their
// outputs follow a fade as the operator moves it; the release commits it as one undo step,
// which takes the place of the live edit.
TEST_F(TimelinePanelTest, ADraggedValueIsSentToThePeersWhileItIsDragged)
{
    const liveedit::ClusterLinkOn link;
    liveedit::ExpectDraggedFieldsLiveUntilReleased<VXTimeline>(
        *undo, *timeline,
        {
            {"Speed multiplier", &VXTimeline::SpeedMultiplier, 1.0f},
            {"Master fade", &VXTimeline::MasterFade, 0.5f},
            {"Master volume", &VXTimeline::MasterVolume, 0.5f},
            {"Fade in [s]", &VXTimeline::StartWarmup, 0.0f},
            {"Fade out [s]", &VXTimeline::StopCooldown, 0.0f},
        },
        [&](const char* label) {
            Draw();
            return FindItem(label);
        },
        [&](float y) { PressAndDrag(150.0f, y, 20.0f); }, [&](float y) { ReleaseAt(170.0f, y); });
}

namespace
{
// A node of the Play Video type that counts the times it is told to drop its content.
class CountingVideoNode : public VLayerNode
{
public:
    CountingVideoNode(uint32_t id, int32_t typeId) : VLayerNode(id, typeId, glm::vec2(0.0f)) {}
    void PurgeContent(bool all) override { purged.push_back(all); }
    std::vector<bool> purged;
};

class TimelinePanelManagerTest : public uitest::PanelHarness<managertest::ManagerTest>
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        CreateHeadlessUiContext();
        UiScale = 1.0f;
        ImGui::GetIO().DisplaySize = ImVec2(1280, 2400);
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        ManagerTest::TearDown();
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(500, 2300), [this] { shown->DrawProperties(manager->FindGroupOf(shown)); });
    }
    // A node of the given type on a new layer of the timeline.
    CountingVideoNode* AddNode(VXTimeline& timeline, int32_t typeId)
    {
        VLayer* layer = CreateObject<VLayer>(AllocateObjectId(), &timeline, 0.0f, 10.0f, 0.0f);
        timeline.Layers.Items().push_back(layer);
        auto* node = CreateObject<CountingVideoNode>(AllocateObjectId(), typeId);
        layer->nodes.push_back(node);
        return node;
    }
    VXTimeline* shown = nullptr;
};
}  // namespace

// "Reload all video players" tells every Play Video node of every timeline of every group to
// drop what it loaded, so that each loads again; nodes of other types keep theirs.
TEST_F(TimelinePanelManagerTest, ReloadAllVideoPlayersPurgesEveryPlayVideoNodeOfEveryTimeline)
{
    VXTimelineGroup* first = AddGroup(2, "First");
    VXTimelineGroup* second = AddGroup(1, "Second");
    shown = first->Timelines.items[0];
    CountingVideoNode* here = AddNode(*shown, 60);
    CountingVideoNode* sibling = AddNode(*first->Timelines.items[1], 60);
    CountingVideoNode* elsewhere = AddNode(*second->Timelines.items[0], 60);
    CountingVideoNode* other = AddNode(*second->Timelines.items[0], 61);
    Redraw();
    const float y = FindItemUnder(shown, "Reload all video players", 150.0f, 2300.0f);
    ASSERT_GT(y, 0.0f);
    Click(150.0f, y);
    for (CountingVideoNode* node : {here, sibling, elsewhere}) EXPECT_EQ(node->purged, std::vector<bool>{true});
    EXPECT_TRUE(other->purged.empty());
}

// With the timecode display (the preference's default) the duration is four fields: a number
// typed into one of them changes that part of the length, committed as one undo step when the
// field is left.
TEST_F(TimelinePanelTest, ATypedPartOfTheTimecodeDurationIsCommittedInOneUndoStep)
{
    GetLayerHooks().useHmsf = [] { return true; };
    timeline->AutoDuration.SetSilently(false);
    Draw();
    // The id of field i (hours, minutes, seconds, frames), as the vector field names it.
    auto component = [this](int i) {
        ImGui::NewFrame();
        ImGui::Begin(uitest::kPanelWindow);
        ImGui::PushID(timeline);
        ImGui::PushID("Duration (HMSF)");
        ImGui::PushID(i);
        const ImGuiID id = ImGui::GetID("");
        ImGui::PopID();
        ImGui::PopID();
        ImGui::PopID();
        ImGui::End();
        ImGui::Render();
        return id;
    };
    const ImGuiID first = component(0), third = component(2);
    float y = -1.0f;
    for (const auto& [id, at] : ItemsDown(30.0f, 0.0f, 2300.0f))
        if (id == first) y = at;
    ASSERT_GT(y, 0.0f);
    float x = -1.0f;
    for (float at = 2.0f; at < 498.0f && x < 0.0f; at += 2.0f)
    {
        Mouse(at, y, false);
        Draw();
        Draw();
        if (GImGui->HoveredId == third) x = at + 6.0f;
    }
    ASSERT_GT(x, 0.0f);
    RetypeAt(x, y, "30");  // 00:10:00:00 -> 00:10:30:00
    EXPECT_FLOAT_EQ(timeline->Duration.current, 630.0f);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(timeline->Duration.current, 600.0f);
}
