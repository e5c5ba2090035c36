/*
 * Checks a timeline model from creation to teardown: default content and properties, undo,
 * ordering, timecode mapping, selection, engagement and removal. Each test builds its own timeline
 * with MakeTimeline, sets up the state it needs through the Add helpers or by writing fields
 * directly, and then compares what the timeline reports. The undo and log objects show what a call
 * leaves behind besides its result. Setup values go in through SetSilently or plain assignment,
 * while Set, SetEngagedHard and list edits inside a transaction are the changes whose history
 * entries are counted.
 */
#include "TimelineModelTestKit.h"

#include "core/object/UndoApplier.h"

#include <algorithm>

using namespace tlmodeltest;

// Adds nothing to the shared fixture; the separate class gives these tests their own suite name,
// because TEST_F names the suite after its fixture class.
class VXTimelineTest : public TimelineModelTest
{
};

TEST_F(VXTimelineTest, ANewTimelineHasItsDefaultContentAndTransportBindings)
{
    // False asks for the default lanes and section, where true gives a timeline without them. The
    // fixed 1001 reappears in the OSC addresses below, which is what lets them be compared as
    // literal text.
    VXTimeline* t = MakeTimeline(false, 1001);
    EXPECT_STREQ(t->GetName(), "Timeline");
    EXPECT_EQ(t->GetDragLabel(), "Timeline");
    EXPECT_EQ(t->DragKind, kDragKindTimeline);
    EXPECT_FLOAT_EQ(t->Duration.current, 600.0f);
    // The size checks are ASSERTs because the lines after them index into the list; with a wrong
    // count the test has to stop before reading past the end.
    ASSERT_EQ(t->Lanes.Size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::string(t->Lanes.Items()[i]->Name.Text()), "Track " + std::to_string(i + 1));
    ASSERT_EQ(t->Sections.Size(), 1u);
    VXSection* s = t->Sections.Items()[0];
    EXPECT_STREQ(s->Name.Text(), "Section 1");
    EXPECT_FLOAT_EQ(s->Start(), 0.0f);
    EXPECT_FLOAT_EQ(s->Duration(), 600.0f);
    // The anchor's y matches the section's end: start 0 plus duration 600.
    EXPECT_EQ(s->DragAnchorPosition.y, 600.0f);
    EXPECT_EQ(t->GetSections(true), std::vector<VXSection*>{s});
    EXPECT_EQ(t->DMX_Enables.current, 112);
    EXPECT_EQ(t->DMX_Enables.committed, 112);
    EXPECT_EQ(t->PlayState, PlayheadMode_Pause);
    EXPECT_EQ(t->View->pan, glm::vec2(-150.0f, -600.0f));
    EXPECT_FLOAT_EQ(t->View->zoom, 10.0f);
    EXPECT_EQ(t->View->pan2, glm::vec2(-128.0f, -64.0f));

    ASSERT_EQ(t->OscBindings.size(), 7u);
    const char* words[] = {"play", "playloop", "playpause", "pause", "stop", "jumpnext", "jumpprev"};
    const char* labels[] = {"Play", "Play & loop", "Play & pause", "Pause", "Stop", "Jump to next", "Jump to previous"};
    for (int i = 0; i < 7; ++i)
    {
        // Address and label are matched by position, so both word arrays must stay in binding
        // order: index 1 pairs ".../1001/playloop" with "Play & loop".
        EXPECT_EQ(t->OscBindings[i]->Address.current, std::string("/vx/playctrl/timeline/1001/") + words[i]);
        EXPECT_EQ(t->OscBindings[i]->Label, labels[i]);
        EXPECT_TRUE(IsObjectListed(t->OscBindings[i]));
    }
    // Nothing of this was recorded for undo.
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(VXTimelineTest, AnEmptyTimelineHasNoContentButItsBindings)
{
    VXTimeline* t = MakeTimeline(true);
    EXPECT_EQ(t->Lanes.Size(), 0u);
    EXPECT_EQ(t->Sections.Size(), 0u);
    EXPECT_EQ(t->OscBindings.size(), 7u);
    EXPECT_EQ(t->DMX_Enables.current, 112);
}

namespace
{
// Each row's property of `object`, found by its id, holds the row's value.
template <class T>
struct PropertyRow
{
    uint32_t id;
    T value;
};
// T must be named by the caller, since it can't be deduced from nested braces. The cast yields
// null both for an unknown id and for a property of another value type, so a row checks the type
// as well as the value. A failed ASSERT returns only from this helper, which is why callers wrap
// it in ASSERT_NO_FATAL_FAILURE.
template <class T, class Object>
void ExpectDefaults(Object* object, std::initializer_list<PropertyRow<T>> rows)
{
    for (const PropertyRow<T>& row : rows)
    {
        auto* p = dynamic_cast<VXProperty<T>*>(object->FindProperty(row.id));
        ASSERT_NE(p, nullptr) << row.id;
        EXPECT_EQ(p->current, row.value) << row.id;
    }
}
} // namespace

TEST_F(VXTimelineTest, PropertiesCarryTheirIdsAndDefaultsInListOrder)
{
    VXTimeline* t = MakeTimeline(true);
    // Position matters here, not just membership: the ids aren't ascending, and 248 stands before
    // 247. Adding, dropping or moving a property means changing this table too.
    const uint32_t order[] = {71,  50,  44,  46,  43,  220, 221, 222, 223, 224, 83,  225, 34,  35,  36,
                              62,  226, 227, 58,  229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
                              240, 241, 242, 243, 244, 245, 246, 248, 247, 249, 251, 13,  250, 75,  76};
    ASSERT_EQ(t->Properties.size(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(t->Properties[i]->PropertyId, order[i]) << i;
    for (VXCallbackPropertyBase* p : t->Properties) EXPECT_EQ(p->Owner, t);

    ASSERT_NO_FATAL_FAILURE(ExpectDefaults<int32_t>(
        t, {{232, -1}, {233, -1}, {234, 0}, {235, 1}, {236, 2}, {237, 3}, {238, 4}, {239, 5},
            {240, 6},  {249, 20}, {251, 7}, {13, 0},  {226, 0}, {224, 2}, {83, 3},  {76, 7}}));
    ASSERT_NO_FATAL_FAILURE(ExpectDefaults<float>(
        t, {{44, 600}, {43, 0}, {222, 0}, {223, 0}, {220, 1}, {221, 1}, {58, 1}, {250, 5}}));
    ASSERT_NO_FATAL_FAILURE(ExpectDefaults<bool>(t, {{229, true}, {225, true}, {231, false}, {46, false}, {230, true}}));
    // The seven pairs adjoin without gaps from 1 to 255, but the last two ids run against their
    // ranges: 247 holds 175 to 209 and 248 holds 210 to 255.
    ASSERT_NO_FATAL_FAILURE(ExpectDefaults<glm::ivec2>(
        t, {{242, {1, 34}}, {243, {35, 69}}, {244, {70, 104}}, {245, {105, 139}}, {246, {140, 174}},
            {248, {210, 255}}, {247, {175, 209}}}));
    EXPECT_EQ(t->OnNoTcChoices, (std::vector<int32_t>{1, 2, 0, 4, 3}));
}

TEST_F(VXTimelineTest, APropertyEditIsOneUndoEntryThatUndoTakesBack)
{
    VXTimeline* t = MakeTimeline(true);
    // Set records history, unlike the SetSilently used for setup in other tests. One call must
    // give one entry, so a single Undo gets back to the default of 1.
    t->SpeedMultiplier.Set(2.0f);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(t->SpeedMultiplier.current, 1.0f);
    ASSERT_TRUE(undo->Redo());
    EXPECT_FLOAT_EQ(t->SpeedMultiplier.current, 2.0f);
}

TEST_F(VXTimelineTest, RemovingThreeSectionsInOneBatchIsOneUndoEntryRestoringTheOldOrder)
{
    VXTimeline* t = MakeTimeline(true);
    VXSection* a = AddSection(t, 0, 10);
    VXSection* b = AddSection(t, 10, 10);
    VXSection* c = AddSection(t, 20, 10);
    VXSection* d = AddSection(t, 30, 10);
    undo->BeginTransaction("Remove sections");
    t->Sections.BeginBatch();
    // Each index refers to the list as already shrunk, even inside the batch. Without a it is [b,
    // c, d], so 1 is c; then [b, d] leaves b at 0.
    t->Sections.Erase(0);  // a
    t->Sections.Erase(1);  // c
    t->Sections.Erase(0);  // b
    // The batch is flushed while the transaction is still open, so the three removals belong to
    // the one entry counted below.
    t->Sections.FlushChanges();
    undo->EndTransaction(true);
    EXPECT_EQ(t->Sections.Items(), std::vector<VXSection*>{d});
    ASSERT_EQ(undo->History().size(), 1u);
    const std::string& record = undo->History().back().record;
    // Newest first.
    const size_t first = record.find("\"Item\": " + std::to_string(b->VXId()));
    const size_t second = record.find("\"Item\": " + std::to_string(c->VXId()));
    const size_t third = record.find("\"Item\": " + std::to_string(a->VXId()));
    ASSERT_NE(first, std::string::npos) << record;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);

    ASSERT_TRUE(undo->Undo());
    // Putting the items back in reverse retraces the indices: b at 0 gives [b, d], c at 1 gives
    // [b, c, d], a at 0 gives [a, b, c, d].
    EXPECT_EQ(t->Sections.Items(), (std::vector<VXSection*>{a, b, c, d}));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(t->Sections.Items(), std::vector<VXSection*>{d});
}

TEST_F(VXTimelineTest, LayersAreOrderedByLaneThenFadingOutThenStart)
{
    VXTimeline* t = MakeTimeline(true);
    VLayer* lane1 = AddLayer(t, 0, 10, 1);
    VLayer* lateOnLane0 = AddLayer(t, 20, 10, 0);
    VLayer* earlyOnLane0 = AddLayer(t, 5, 10, 0);
    VLayer* fadingOut = AddLayer(t, 40, 10, 0);
    // Active but not rising is what makes the crossfade direction -1, the fading-out state the
    // sort looks at.
    fadingOut->crossfade.active = true;
    fadingOut->crossfade.rising = false;
    ASSERT_EQ(fadingOut->GetCrossfadeDirection(), -1);
    t->SortLayers();
    // On lane 0 the fading layer leads although it starts last, at 40; the others follow by start,
    // 5 then 20. The lane 1 layer comes last although it starts at 0, because the lane is compared
    // first.
    EXPECT_EQ(t->LayersByLane, (std::vector<VLayer*>{fadingOut, earlyOnLane0, lateOnLane0, lane1}));
    // This order ignores lane and fade and uses only the starts: 0, 5, 20, 40.
    EXPECT_EQ(t->LayersByStart, (std::vector<VLayer*>{lane1, earlyOnLane0, lateOnLane0, fadingOut}));
    EXPECT_EQ(t->CollectPlacedLayers(true), t->LayersByStart);
    // False returns the layers in the order they were added, untouched by SortLayers.
    EXPECT_EQ(t->CollectPlacedLayers(false), t->Layers.Items());
}

TEST_F(VXTimelineTest, MarkersAndSectionsAreSortedByTime)
{
    VXTimeline* t = MakeTimeline(true);
    // Markers and sections are added latest first, so the sorted and the stored order differ and
    // the flag's effect shows.
    VMarker* m2 = AddMarker(t, 20);
    VMarker* m1 = AddMarker(t, 5);
    VXSection* s2 = AddSection(t, 50, 5);
    VXSection* s1 = AddSection(t, 10, 5);
    EXPECT_EQ(t->GetMarkers(true), (std::vector<VMarker*>{m1, m2}));
    EXPECT_EQ(t->GetMarkers(false), (std::vector<VMarker*>{m2, m1}));
    EXPECT_EQ(t->GetSections(true), (std::vector<VXSection*>{s1, s2}));
    EXPECT_EQ(t->GetSections(false), (std::vector<VXSection*>{s2, s1}));
    std::vector<LayerTimelineSection*> forLayers = t->SectionsInTimeOrder();
    ASSERT_EQ(forLayers.size(), 2u);
    EXPECT_EQ(forLayers[0]->StartTime(), 10.0);
    // The timeline was made empty, so even lane 0 doesn't exist; -1 is rejected as well.
    EXPECT_TRUE(t->HasLane(-1) == false && t->HasLane(0) == false);
}

TEST_F(VXTimelineTest, TimecodeMapsIntoTheFollowedSectionWhoseMarkIsNearestBelow)
{
    VXTimeline* t = MakeTimeline(true);
    VXSection* a = AddSection(t, 5, 10);
    a->Mode.SetSilently(TimecodeOffset_Custom);
    // In custom mode the mark is OffsetStart, not the cached start: a covers 8 to 18 s of timecode
    // and b 9.5 to 19.5 s. Had a's cached 5 been used, 8.5 would map to 8.5 instead of 5.5.
    a->OffsetStart.SetSilently(8.0f);
    a->CachedTimecodeStart = 5.0f;
    VXSection* b = AddSection(t, 100, 10);
    b->Mode.SetSilently(TimecodeOffset_Custom);
    b->OffsetStart.SetSilently(9.5f);
    b->CachedTimecodeStart = 100.0f;
    VXSection* unknown = AddSection(t, 200, 100);
    // A cached start of -1 means no known mark. Taken as a real one with this 100 s length, it
    // would cover the 30 s case, which must find nothing.
    unknown->CachedTimecodeStart = -1.0f;

    struct Case
    {
        int mode;
        std::vector<VXSection*> listed;
        float in;
        bool found;
        float out;
    };
    // Mode 0 considers every section and ignores the list, 1 considers only listed sections, and 2
    // only those not listed. A hit gives section start plus timecode minus mark: for b, 100 + (10
    // - 9.5) = 100.5. On a miss the time stays as it came in.
    const Case cases[] = {
        {0, {}, 10.0f, true, 100.5f},       // both hold 10 s; b's mark 9.5 is nearer
        {0, {}, 8.5f, true, 5.5f},          // only a: 5 + (8.5 - 8)
        {0, {}, 30.0f, false, 30.0f},       // nobody holds it
        {1, {a}, 10.0f, true, 7.0f},        // only a is followed: 00:00:10:00 gives 7 s
        {2, {b}, 10.0f, true, 7.0f},        // b is excluded
        {2, {a, b, unknown}, 10.0f, false, 10.0f},  // every section excluded
    };
    for (const Case& c : cases)
    {
        t->FollowSectionsMode.SetSilently(c.mode);
        t->followSections.Items() = c.listed;
        // JumpToTimecodeTime overwrites its argument, so each case works on a copy.
        float time = c.in;
        EXPECT_EQ(t->JumpToTimecodeTime(time), c.found) << c.mode << " " << c.in;
        EXPECT_FLOAT_EQ(time, c.out) << c.mode << " " << c.in;
    }
    t->FollowSectionsMode.SetSilently(2);
    t->followSections.Items() = {b};
    // Following depends on mode and list alone: the section without a known mark is still
    // returned.
    EXPECT_EQ(t->GetFollowedSections(), (std::vector<VXSection*>{a, unknown}));
}

TEST_F(VXTimelineTest, TimecodeMapsByAutomaticChainOrOwnStart)
{
    VXTimeline* t = MakeTimeline(true);
    VXSection* automatic = AddSection(t, 0, 10);
    automatic->Mode.SetSilently(TimecodeOffset_Automatic);
    // Automatic mode takes the cached start as the mark: 0 + (3602 - 3600) = 2.
    automatic->CachedTimecodeStart = 3600.0f;
    VXSection* own = AddSection(t, 50, 10);
    own->Mode.SetSilently(7);
    // The cached 0 would cover only 0 to 10 s, so finding 55 shows that this mode uses the
    // section's own start as its mark: 50 + (55 - 50) = 55.
    own->CachedTimecodeStart = 0.0f;
    float time = 3602.0f;
    EXPECT_TRUE(t->JumpToTimecodeTime(time));
    EXPECT_FLOAT_EQ(time, 2.0f);
    time = 55.0f;
    EXPECT_TRUE(t->JumpToTimecodeTime(time));
    EXPECT_FLOAT_EQ(time, 55.0f);
}

TEST_F(VXTimelineTest, SelectionFollowsTheMultiSelectionList)
{
    VXTimeline* t = MakeTimeline(true);
    VLayer* l1 = AddLayer(t, 0, 10, 0);
    VLayer* l2 = AddLayer(t, 20, 10, 1);
    VMarker* m = AddMarker(t, 15);
    VXSection* s = AddSection(t, 30, 10);

    t->SelectElement(m);
    EXPECT_EQ(t->GetSingleSelectedLayer(), nullptr);  // one marker
    t->ClearSelection();
    EXPECT_FALSE(m->selected);
    t->SelectElement(l1);
    EXPECT_EQ(t->GetSingleSelectedLayer(), l1);
    t->SelectElement(l2);
    EXPECT_EQ(t->GetSingleSelectedLayer(), nullptr);  // two layers
    EXPECT_EQ(t->CollectSelectedLayers(), (std::vector<VLayer*>{l1, l2}));

    // The drag and resize flags are set by hand to show that clearing the selection resets them
    // too, not just the selected flag.
    l1->dragging = l1->resizing = l1->moving = l1->followsResize = true;
    t->ClearSelection();
    EXPECT_TRUE(t->MultiSelection.Selection().empty());
    EXPECT_FALSE(l1->selected || l2->selected);
    EXPECT_FALSE(l1->dragging || l1->resizing || l1->moving || l1->followsResize);

    struct Case
    {
        float time;
        int lane;
        bool before, after;
        std::vector<int> kinds;
        std::vector<VXTimelineElement*> expected;
    };
    // Lane -1 means no lane filter, and kind 29 picks layers. An element exactly at the given time
    // counts as after it: the marker at 15 is in the first case and missing from the second.
    // Results come as layers, then markers, then sections.
    const Case cases[] = {
        {15, -1, false, true, {29, 30, 31}, {l2, m, s}},
        {15, -1, true, false, {29, 30, 31}, {l1}},
        {15, 1, false, true, {29}, {l2}},
        {15, 0, false, true, {29}, {}},
        {0, -1, true, true, {30, 31}, {m, s}},
    };
    for (const Case& c : cases)
    {
        // Each call replaces the previous selection, so the cases need no clearing between them.
        t->SelectByTime(c.time, c.lane, c.before, c.after, c.kinds);
        EXPECT_EQ(t->MultiSelection.Selection(), c.expected) << c.time << " " << c.lane;
        for (VXTimelineElement* e : c.expected) EXPECT_TRUE(e->selected);
    }
}

TEST_F(VXTimelineTest, RectangleSelectsTouchingUnlockedLayersWithCornersInEitherOrder)
{
    VXTimeline* t = MakeTimeline(false);  // three lanes
    VLayer* inside = AddLayer(t, 10, 5, 0);
    VLayer* touching = AddLayer(t, 20, 5, 1);   // starts exactly at the rectangle's end
    VLayer* locked = AddLayer(t, 12, 5, 1);
    locked->Locked.SetSilently(true);
    VLayer* onLockedLane = AddLayer(t, 12, 5, 2);
    t->Lanes.Items()[2]->Locked.SetSilently(true);
    VLayer* outside = AddLayer(t, 30, 5, 0);

    // x is time and y is lane. The rectangle spans 12 to 20 s, so the layer from 10 to 15 counts
    // by overlap alone. The second pass swaps the corners and must give the same two layers,
    // without adding them again.
    for (auto [a, b] : {std::pair{glm::vec2(12, 0), glm::vec2(20, 2)}, std::pair{glm::vec2(20, 2), glm::vec2(12, 0)}})
    {
        t->SelectInRectangle(a, b);
        std::vector<VXTimelineElement*> got = t->MultiSelection.Selection();
        EXPECT_EQ(got, (std::vector<VXTimelineElement*>{inside, touching}));
        EXPECT_FALSE(locked->selected || onLockedLane->selected || outside->selected);
    }
    // A selected layer gets the given lane minus its own: 2 - 0 = 2 and 2 - 1 = 1. The unselected
    // layer on lane 0 stays at 0, where the same sum would give 2.
    t->SetLaneOffsets(2);
    EXPECT_EQ(inside->laneOffset, 2);
    EXPECT_EQ(touching->laneOffset, 1);
    EXPECT_EQ(outside->laneOffset, 0);
}

TEST_F(VXTimelineTest, HardEngagementLogsOnceAndSilentModeOnlyWhileChasing)
{
    VXTimeline* t = MakeTimeline(true);
    t->Name.SetText("Show");
    t->SetEngagedHard(true);
    EXPECT_TRUE(t->Engaged.current);
    EXPECT_TRUE(log.Contains("\"Show\" Engaged"));
    EXPECT_EQ(undo->History().size(), 1u);

    // Engaging an engaged timeline changes nothing, even while silent.
    log.Reset();
    // Set by hand so that the repeated engage would be caught if it cleared the flag before
    // noticing there was nothing to change.
    t->SilentEngaged = true;
    t->SetEngagedHard(true);
    EXPECT_TRUE(t->SilentEngaged);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(undo->History().size(), 1u);

    // A real change of state does clear the silent flag, and it adds its own history entry, so the
    // Undo below takes back only the disengaging.
    t->SetEngagedHard(false);
    EXPECT_FALSE(t->SilentEngaged);
    EXPECT_TRUE(log.Contains("\"Show\" Disengaged"));
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(t->Engaged.current);

    t->TimecodeState = TimecodeState_Ignore;
    t->EnterSilentMode();
    EXPECT_FALSE(t->SilentEngaged);
    t->TimecodeState = TimecodeState_Chasing;
    t->EnterSilentMode();
    EXPECT_TRUE(t->SilentEngaged);
}

TEST_F(VXTimelineTest, RemovingATimelineAnnouncesItsContentAndLeavesNothingListed)
{
    VXTimeline* t = MakeTimeline(false);
    VLayer* layer = AddLayer(t, 0, 10, 0);
    VMarker* marker = AddMarker(t, 3);
    VXSection* extra = AddSection(t, 600, 10);
    std::vector<VXObject*> announced;
    // The payload holds one of several pointer types. any_cast on its address gives null unless
    // the type matches exactly, so one branch runs per announcement and other payloads are
    // ignored.
    SetRemovalListener(RemovalStep::LayerConnections, [&](const RemovalPayload& p) {
        if (auto* l = std::any_cast<VLayer*>(&p)) announced.push_back(static_cast<VXTimelineElement*>(*l));
        if (auto* m = std::any_cast<VMarker*>(&p)) announced.push_back(*m);
        if (auto* s = std::any_cast<VXSection*>(&p))
        {
            // Still whole while announced.
            EXPECT_TRUE(IsObjectListed(*s));
            announced.push_back(*s);
        }
    });
    // Layers go through VXTimelineElement here and in the listener, so both lists hold the same
    // base pointer and compare equal.
    std::vector<VXObject*> owned{static_cast<VXTimelineElement*>(layer), marker, t->Sections.Items()[0], extra};
    for (VXObject* o : {static_cast<VXObject*>(t->Lanes.Items()[0])}) owned.push_back(o);
    for (OscBinding* b : t->OscBindings) owned.push_back(b);
    // Ids are copied out beforehand, because the objects can't be asked for them once the timeline
    // is removed.
    std::vector<uint32_t> ids;
    for (VXObject* o : owned) ids.push_back(o->VXId());

    // A remover that announces first does not make the holders hear of anything twice.
    t->AnnounceContentRemoval();
    RemoveObject(t);
    // Each element appears once despite the two calls: the layer, the marker, then the default
    // section and the added one.
    EXPECT_EQ(announced, (std::vector<VXObject*>{static_cast<VXTimelineElement*>(layer), marker, owned[2], extra}));
    for (uint32_t id : ids) EXPECT_EQ(FindObjectById(id), nullptr) << id;
}

TEST_F(VXTimelineTest, ReleasingEveryObjectAtOnceDoesNotRemoveElementsTwice)
{
    VXTimeline* t = MakeTimeline(false);
    AddLayer(t, 0, 10, 0);
    AddMarker(t, 3);
    int announcements = 0;
    // Counts announcements of any payload type, because a full release must empty the object list
    // without going through the removal steps.
    SetRemovalListener(RemovalStep::LayerConnections, [&](const RemovalPayload&) { ++announcements; });
    ReleaseAllObjects();
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(MasterObjectCount(), 0u);
}

TEST_F(VXTimelineTest, ActivityCodeAndQueries)
{
    VXTimeline* t = MakeTimeline(true);
    // Starts at 0 so that the 2 below is seen to be written even though the call returns false.
    int32_t code = 0;
    EXPECT_FALSE(t->GetLayerActivityCode(code));
    EXPECT_EQ(code, 2);
    t->LayerActivityCode = 14;
    EXPECT_TRUE(t->GetLayerActivityCode(code));
    EXPECT_EQ(code, 14);
    t->FrameTimeMs = 0.25f;
    EXPECT_FLOAT_EQ(t->GetUpdateTime(), 0.25f);
    t->SyncRecord.chasing = 1;
    EXPECT_TRUE(t->IsChasingSection());
    t->WarmupActive = true;
    EXPECT_TRUE(t->IsWarmupRunning());
    EXPECT_FALSE(t->IsCooldownRunning());
    EXPECT_EQ(t->CurrentPlayState(), PlayheadMode_Pause);
    t->Playhead = 4.5;
    EXPECT_EQ(t->PlayheadSeconds(), 4.5);
}
