// Edits of many elements at once, checked in the saved project and undone in one step: deleting
// the selection with its gaps closed on one lane or on all, inserting and removing time, moving
// and removing lanes, making room for a new layer, the element filter, the followers of a drag
// and of a resize, and the free DMX block of a copy.
#include "TimelineEditingTestKit.h"

#include "variables/ObjectReferenceVariables.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "timeline/TimelineAdding.h"
#include "timeline/editor/TimelineListEditing.h"

using namespace tledittest;

namespace
{
class EditingOpsTest : public TimelineEditingTest
{
protected:
    bool DeleteInTransaction(int mode)
    {
        undo->BeginTransaction("Delete");
        const bool deleted = manager->DeleteSelection(mode);
        undo->EndTransaction(deleted);
        return deleted;
    }
    std::vector<float> MarkerTimes()
    {
        std::vector<float> times;
        rapidjson::Document doc = SavedProject();
        const auto& t = doc["Groups"][0]["Timelines"][0];
        if (t.HasMember("Markers"))
            for (const auto& m : t["Markers"].GetArray()) times.push_back(m["Pos"].GetFloat());
        std::sort(times.begin(), times.end());
        return times;
    }
};
} // namespace

// Delete, Shift+Delete and Ctrl+Shift+Delete of a 5 s layer at 10 s on lane 2.
TEST_F(EditingOpsTest, DeletingTheSelectionClosesTheGapOnItsLaneOrOnAll)
{
    struct Row
    {
        int mode;
        std::vector<SavedLayer> layers;
        std::vector<float> markers;
        float sectionStart;
    };
    const std::vector<Row> rows = {
        {1, {{"after on 0", 20, 5, 0}, {"after on 2", 20, 5, 2}, {"before on 2", 0, 5, 2}}, {30}, 40},
        {2, {{"after on 0", 20, 5, 0}, {"after on 2", 15, 5, 2}, {"before on 2", 0, 5, 2}}, {30}, 40},
        {3, {{"after on 0", 15, 5, 0}, {"after on 2", 15, 5, 2}, {"before on 2", 0, 5, 2}}, {25}, 35},
    };
    DropDefaultSection();
    for (const Row& row : rows)
    {
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        for (VMarker* m : std::vector<VMarker*>(timeline->Markers.Items())) timeline->RemoveMarker(m);
        for (VXSection* s : std::vector<VXSection*>(timeline->Sections.Items())) timeline->RemoveSection(s);
        VLayer* gone = Layer("gone", 10.0f, 5.0f, 2);
        Layer("before on 2", 0.0f, 5.0f, 2);
        Layer("after on 2", 20.0f, 5.0f, 2);
        Layer("after on 0", 20.0f, 5.0f, 0);
        Marker("M", 30.0f);
        VXSection* section = Section("S", 40.0f, 10.0f);
        Select({gone});
        const std::vector<SavedLayer> before = SavedLayersByName();

        ASSERT_TRUE(DeleteInTransaction(row.mode)) << row.mode;
        EXPECT_EQ(SavedLayersByName(), row.layers) << row.mode;
        EXPECT_EQ(MarkerTimes(), row.markers) << row.mode;
        EXPECT_FLOAT_EQ(section->Start(), row.sectionStart) << row.mode;

        ASSERT_TRUE(Undo());
        EXPECT_EQ(SavedLayersByName(), before) << row.mode;
        EXPECT_EQ(MarkerTimes(), std::vector<float>{30}) << row.mode;
        EXPECT_FLOAT_EQ(section->Start(), 40.0f) << row.mode;
        timeline->ClearSelection();
    }
}

// A locked layer never moves: a delete that would have to shift one is refused whole, nothing
// deleted, as the adjustment to video refuses its shift; a locked layer before the gap, or on
// another lane for Shift+Delete, is no obstacle.
TEST_F(EditingOpsTest, DeletingAndShiftingRefusesToMoveALockedLayer)
{
    struct Row
    {
        int mode;
        int lockedLane;
        float lockedStart;
        bool refused;
        const char* message;
    };
    const Row rows[] = {
        {2, 2, 20.0f, true, "Cannot shift track. One or more layers to the right are locked."},
        {3, 0, 20.0f, true, "Cannot shift timeline. One or more layers to the right are locked."},
        {2, 0, 20.0f, false, nullptr},
        {3, 2, 0.0f, false, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode * 100 + row.lockedLane);
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        log.Reset();
        VLayer* gone = Layer("gone", 10.0f, 5.0f, 2);
        VLayer* locked = Layer("locked", row.lockedStart, 5.0f, row.lockedLane);
        locked->Locked.SetSilently(true);
        Select({gone});
        const bool deleted = DeleteInTransaction(row.mode);
        EXPECT_FLOAT_EQ(locked->Start(), row.lockedStart);
        if (row.refused)
        {
            EXPECT_FALSE(deleted);
            EXPECT_EQ(timeline->Layers.Size(), 2u);
            EXPECT_TRUE(log.Contains(row.message));
        }
        else
        {
            EXPECT_TRUE(deleted);
            EXPECT_EQ(timeline->Layers.Size(), 1u);
        }
        timeline->ClearSelection();
    }
}

// With three gaps on one lane every later layer closes up exactly: each gap's start counts
// after all the gaps before it were closed.
TEST_F(EditingOpsTest, ThreeGapsOnALaneCloseUpExactly)
{
    Layer("A", 0.0f, 5.0f, 0);
    VLayer* x1 = Layer("x1", 5.0f, 5.0f, 0);
    Layer("B", 10.0f, 5.0f, 0);
    VLayer* x2 = Layer("x2", 15.0f, 5.0f, 0);
    Layer("C", 20.0f, 5.0f, 0);
    VLayer* x3 = Layer("x3", 25.0f, 5.0f, 0);
    Layer("D", 30.0f, 5.0f, 0);
    Select({x3, x1, x2});
    ASSERT_TRUE(DeleteInTransaction(2));
    EXPECT_EQ(SavedLayersByName(),
              (std::vector<SavedLayer>{{"A", 0, 5, 0}, {"B", 5, 5, 0}, {"C", 10, 5, 0}, {"D", 15, 5, 0}}));
}

// Gaps on two lanes that overlap in time free their union once when every lane closes up, so no
// layer lands on another.
TEST_F(EditingOpsTest, OverlappingGapsOnAllLanesCloseTheirUnionOnce)
{
    VLayer* x = Layer("x", 10.0f, 5.0f, 0);
    VLayer* y = Layer("y", 12.0f, 5.0f, 1);
    Layer("first on 1", 0.0f, 10.0f, 1);
    Layer("later on 1", 17.0f, 3.0f, 1);
    Layer("later on 0", 20.0f, 5.0f, 0);
    Select({x, y});
    ASSERT_TRUE(DeleteInTransaction(3));
    EXPECT_EQ(SavedLayersByName(),
              (std::vector<SavedLayer>{{"first on 1", 0, 10, 1}, {"later on 0", 13, 5, 0}, {"later on 1", 10, 3, 1}}));
}

// Ctrl+Shift+Delete of the layer "gone" on lane 0 while lane 1 holds layers beside it: the gap
// closes by as much as every lane has room for, so that no layer lands on another one and
// nothing moves before 0 s; what has room moves by the whole gap.
TEST_F(EditingOpsTest, ClosingAGapOnAllLanesLaysNothingOverAnotherNorBeforeTheStart)
{
    struct Row
    {
        const char* what;
        SavedLayer gone;
        std::vector<SavedLayer> beside;  // lane 1, with "later" on lane 0
        float marker;
        std::vector<SavedLayer> after;
        float markerAfter;
        bool inPart;
    };
    const std::vector<Row> rows = {
        {"room on every lane", {"gone", 10, 5, 0}, {{"A", 0, 8, 1}, {"B", 16, 4, 1}}, 30,
         {{"A", 0, 8, 1}, {"B", 11, 4, 1}, {"later", 15, 5, 0}}, 25, false},
        {"a layer beside begins inside the gap", {"gone", 10, 5, 0}, {{"A", 0, 8, 1}, {"B", 12, 4, 1}}, 30,
         {{"A", 0, 8, 1}, {"B", 8, 4, 1}, {"later", 16, 5, 0}}, 26, true},
        {"a layer inside the gap near the start", {"gone", 1, 10, 0}, {{"B", 3, 2, 1}}, 4,
         {{"B", 0, 2, 1}, {"later", 17, 5, 0}}, 1, true},
        {"a long layer beside with one right after it", {"gone", 10, 5, 0}, {{"A", 0, 20, 1}, {"B", 20, 5, 1}}, 30,
         {{"A", 0, 20, 1}, {"B", 20, 5, 1}, {"later", 20, 5, 0}}, 30, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        for (VMarker* m : std::vector<VMarker*>(timeline->Markers.Items())) timeline->RemoveMarker(m);
        log.Reset();
        VLayer* gone = Layer("gone", row.gone.start, row.gone.duration, 0);
        for (const SavedLayer& l : row.beside) Layer(l.name.c_str(), l.start, l.duration, l.lane);
        Layer("later", 20.0f, 5.0f, 0);
        Marker("M", row.marker);
        Select({gone});
        const std::vector<SavedLayer> before = SavedLayersByName();

        ASSERT_TRUE(DeleteInTransaction(3));
        EXPECT_EQ(SavedLayersByName(), row.after);
        EXPECT_EQ(MarkerTimes(), std::vector<float>{row.markerAfter});
        EXPECT_EQ(log.Contains("The gap closed only in part"), row.inPart);

        ASSERT_TRUE(Undo());
        EXPECT_EQ(SavedLayersByName(), before);
        EXPECT_EQ(MarkerTimes(), std::vector<float>{row.marker});
        timeline->ClearSelection();
    }
}

TEST_F(EditingOpsTest, DeletingSectionsOnlyClosesTheirGaps)
{
    DropDefaultSection();
    VXSection* a = Section("a", 0.0f, 10.0f);
    VXSection* b = Section("b", 10.0f, 10.0f);
    VXSection* c = Section("c", 20.0f, 10.0f);
    VLayer* layer = Layer("L", 25.0f, 5.0f, 0);
    Select({b});
    ASSERT_TRUE(DeleteInTransaction(2));
    EXPECT_EQ(timeline->Sections.Size(), 2u);
    EXPECT_FLOAT_EQ(a->Start(), 0.0f);
    EXPECT_FLOAT_EQ(c->Start(), 10.0f);
    EXPECT_FLOAT_EQ(layer->Start(), 25.0f);  // layers stay where they are
    timeline->ClearSelection();
    EXPECT_FALSE(DeleteInTransaction(1));    // nothing selected: nothing deleted
}

// Inserting 5 s at 10 s: a layer over 10 s grows, later ones move, so do markers at 10 s and on.
TEST_F(EditingOpsTest, InsertingTimeStretchesAndMovesWhatComesAfter)
{
    Layer("spans", 8.0f, 4.0f, 0);
    Layer("later", 11.0f, 4.0f, 1);
    Layer("earlier", 0.0f, 5.0f, 2);
    Marker("at", 10.0f);
    Marker("before", 9.0f);
    float at = 10.0f, amount = 5.0f;
    const size_t entries = undo->History().size();
    timeline->InsertTime(&at, &amount);
    EXPECT_EQ(undo->History().size(), entries + 1);
    EXPECT_EQ(SavedLayersByName(),
              (std::vector<SavedLayer>{{"earlier", 0, 5, 2}, {"later", 16, 4, 1}, {"spans", 8, 9, 0}}));
    EXPECT_EQ(MarkerTimes(), (std::vector<float>{9, 15}));
    EXPECT_TRUE(timeline->MultiSelection.Selection().empty());

    ASSERT_TRUE(Undo());
    EXPECT_EQ(SavedLayersByName(),
              (std::vector<SavedLayer>{{"earlier", 0, 5, 2}, {"later", 11, 4, 1}, {"spans", 8, 4, 0}}));
    EXPECT_EQ(MarkerTimes(), (std::vector<float>{9, 10}));
}

// Removing 5 s at 10 s takes out [10, 15): what spans it is cut, what starts inside moves to its
// start, what lies after moves 5 s earlier; no time below 0; what the cut leaves shorter than a
// second goes, a short layer it does not touch stays.
TEST_F(EditingOpsTest, RemovingTimeCutsSpanningElementsAndMovesTheRest)
{
    DropDefaultSection();
    Layer("ends inside", 8.0f, 4.0f, 0);    // 8-12
    Layer("after", 16.0f, 2.0f, 0);         // 16-18
    Layer("spans all", 5.0f, 15.0f, 1);     // 5-20
    Layer("inside", 12.0f, 2.0f, 2);        // 12-14
    Layer("starts inside", 14.5f, 1.0f, 3); // 14.5-15.5 on a lane of its own
    Layer("before", 0.0f, 10.0f, 4);        // ends at the cut
    Layer("short after", 17.0f, 0.5f, 2);   // 17-17.5, untouched by the cut
    VXSection* section = Section("S", 9.0f, 10.0f);  // 9-19
    Marker("inside", 12.0f);
    Marker("after", 20.0f);
    Marker("before", 3.0f);
    float at = 10.0f, amount = -5.0f;
    timeline->InsertTime(&at, &amount);
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"after", 11, 2, 0},
                                                            {"before", 0, 10, 4},
                                                            {"ends inside", 8, 2, 0},
                                                            {"short after", 12, 0.5f, 2},
                                                            {"spans all", 5, 10, 1}}));
    EXPECT_FLOAT_EQ(section->Start(), 9.0f);
    EXPECT_FLOAT_EQ(section->Duration(), 5.0f);
    EXPECT_EQ(MarkerTimes(), (std::vector<float>{3, 10, 15}));

    // Near the start: nothing moves before 0.
    float early = 1.0f, lots = -30.0f;
    timeline->InsertTime(&early, &lots);
    for (const SavedLayer& l : SavedLayers())
    {
        EXPECT_GE(l.start, 0.0f) << l;
        EXPECT_GE(l.duration, 1.0f) << l;
    }
    for (float t : MarkerTimes()) EXPECT_GE(t, 0.0f);
}

// Removing [10, 30) from lane 0 in three layouts that never overlap before: whatever remains
// on the lane still never overlaps, and what has less than a second left goes, as it does when
// a drag cuts it that short. One undo step brings everything back.
TEST_F(EditingOpsTest, RemovingTimeNeverLaysOneElementOverAnother)
{
    struct Row
    {
        const char* what;
        std::vector<SavedLayer> before;
        std::vector<SavedLayer> after;
    };
    const std::vector<Row> rows = {
        {"two layers inside the span",
         {{"A", 12, 3, 0}, {"B", 20, 5, 0}, {"C", 35, 5, 0}},
         {{"C", 15, 5, 0}}},
        {"a layer that keeps a quarter of a second before the next one",
         {{"G", 29, 1.25f, 0}, {"H", 30.5f, 9.5f, 0}},
         {{"H", 10.5f, 9.5f, 0}}},
        {"a spanning layer that keeps half a second",
         {{"D", 9.5f, 2.5f, 0}, {"H", 30, 10, 0}},
         {{"H", 10, 10, 0}}},
    };
    DropDefaultSection();
    for (const Row& row : rows)
    {
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        for (const SavedLayer& l : row.before) Layer(l.name.c_str(), l.start, l.duration, l.lane);
        Section("s1", 12.0f, 3.0f);
        Section("s2", 20.0f, 5.0f);
        Section("s3", 35.0f, 5.0f);
        undo->ClearHistory();

        float at = 10.0f, amount = -20.0f;
        timeline->InsertTime(&at, &amount);
        EXPECT_EQ(SavedLayersByName(), row.after) << row.what;
        std::vector<std::pair<float, float>> sections;
        for (VXSection* s : timeline->Sections.Items()) sections.emplace_back(s->Start(), s->End());
        std::sort(sections.begin(), sections.end());
        EXPECT_EQ(sections, (std::vector<std::pair<float, float>>{{15.0f, 20.0f}})) << row.what;

        ASSERT_TRUE(Undo()) << row.what;
        std::vector<SavedLayer> restored = row.before;
        std::sort(restored.begin(), restored.end(), [](const SavedLayer& a, const SavedLayer& b) { return a.name < b.name; });
        EXPECT_EQ(SavedLayersByName(), restored) << row.what;
        EXPECT_EQ(timeline->Sections.Size(), 3u) << row.what;
        for (VXSection* s : std::vector<VXSection*>(timeline->Sections.Items())) timeline->RemoveSection(s);
        timeline->ClearSelection();
    }
}

// MoveLane(0, 2) on three lanes: the top row goes to the bottom with its name, flags and
// layers; the rows below move up one. One undo step.
TEST_F(EditingOpsTest, MovingALaneCarriesItsNameFlagsAndLayers)
{
    auto& lanes = timeline->Lanes.Items();
    for (int i = 0; i < 3; ++i) lanes[static_cast<size_t>(i)]->Name.SetText("T" + std::to_string(i));
    lanes[2]->Locked.SetSilently(true);
    Layer("on 0", 0.0f, 5.0f, 0);
    Layer("on 1", 0.0f, 5.0f, 1);
    Layer("on 2", 0.0f, 5.0f, 2);
    const size_t entries = undo->History().size();
    timeline->MoveLane(0, 2);
    EXPECT_EQ(undo->History().size(), entries + 1);
    // Row 0 is the last lane: lane 2's content now shows at row 2, which is lane 0.
    EXPECT_STREQ(lanes[0]->Name.Text(), "T2");
    EXPECT_STREQ(lanes[1]->Name.Text(), "T0");
    EXPECT_STREQ(lanes[2]->Name.Text(), "T1");
    EXPECT_TRUE(lanes[0]->Locked.current);
    EXPECT_FALSE(lanes[2]->Locked.current);
    EXPECT_EQ(SavedLayersByName(),
              (std::vector<SavedLayer>{{"on 0", 0, 5, 1}, {"on 1", 0, 5, 2}, {"on 2", 0, 5, 0}}));

    ASSERT_TRUE(Undo());
    EXPECT_STREQ(lanes[0]->Name.Text(), "T0");
    EXPECT_TRUE(lanes[2]->Locked.current);
    EXPECT_EQ(SavedLayersByName(),
              (std::vector<SavedLayer>{{"on 0", 0, 5, 0}, {"on 1", 0, 5, 1}, {"on 2", 0, 5, 2}}));
}

TEST_F(EditingOpsTest, RemovingALaneTakesItsLayersAndMovesTheOthersDown)
{
    Layer("on 0", 0.0f, 5.0f, 0);
    Layer("on 1", 0.0f, 5.0f, 1);
    Layer("on 2", 0.0f, 5.0f, 2);
    undo->BeginTransaction("Remove lane");
    timeline->RemoveLane(0);
    undo->EndTransaction(true);
    EXPECT_EQ(timeline->Lanes.Size(), 2u);
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"on 1", 0, 5, 0}, {"on 2", 0, 5, 1}}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(timeline->Lanes.Size(), 3u);
    EXPECT_EQ(SavedLayersByName(),
              (std::vector<SavedLayer>{{"on 0", 0, 5, 0}, {"on 1", 0, 5, 1}, {"on 2", 0, 5, 2}}));

    // The last lane stays.
    timeline->RemoveLane(0);
    timeline->RemoveLane(0);
    timeline->RemoveLane(0);
    EXPECT_EQ(timeline->Lanes.Size(), 1u);
}

TEST_F(EditingOpsTest, MakingRoomRipplesLaterLayersOnlyWhenNeeded)
{
    Layer("later on 0", 12.0f, 5.0f, 0);
    Layer("far on 0", 40.0f, 5.0f, 0);
    Layer("later on 1", 30.0f, 5.0f, 1);
    Marker("M", 35.0f);
    float time = 20.0f, length = 5.0f;
    int lane = 0;
    // 20-25 is free on lane 0: nothing moves.
    ASSERT_TRUE(timeline->MakeRoomForLayer(&time, &lane, &length, true, false));
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"far on 0", 40, 5, 0}, {"later on 0", 12, 5, 0},
                                                            {"later on 1", 30, 5, 1}}));
    // 10-20 on lane 0 meets the layer at 12: every later layer of lane 0 moves 8 s on.
    time = 10.0f;
    length = 10.0f;
    ASSERT_TRUE(timeline->MakeRoomForLayer(&time, &lane, &length, true, false));
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"far on 0", 48, 5, 0}, {"later on 0", 20, 5, 0},
                                                            {"later on 1", 30, 5, 1}}));
    // On every lane, markers too.
    time = 15.0f;
    length = 10.0f;
    ASSERT_TRUE(timeline->MakeRoomForLayer(&time, &lane, &length, true, true));
    // 15-25 meets the layer now at 20: everything after 15 moves 5 s on.
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"far on 0", 53, 5, 0}, {"later on 0", 25, 5, 0},
                                                            {"later on 1", 35, 5, 1}}));
    EXPECT_EQ(MarkerTimes(), std::vector<float>{40});
}

TEST_F(EditingOpsTest, LaneShiftsStayInsideTheLanes)
{
    VLayer* top = Layer("top", 0.0f, 5.0f, 2);
    VLayer* bottom = Layer("bottom", 0.0f, 5.0f, 0);
    Select({top});
    EXPECT_FALSE(timeline->CanShiftLanes(1.0f));
    EXPECT_TRUE(timeline->CanShiftLanes(-2.0f));
    Select({bottom});
    EXPECT_FALSE(timeline->CanShiftLanes(-1.0f));
    EXPECT_TRUE(timeline->CanShiftLanes(2.0f));
}

TEST_F(EditingOpsTest, TheElementFilterNeedsEveryWordInAnyCaseAndOrder)
{
    VLayer* both = Layer("Intro Video Left", 0.0f, 5.0f, 0);
    VLayer* one = Layer("Intro audio", 10.0f, 5.0f, 0);
    VMarker* marker = Marker("left VIDEO cue", 3.0f);
    timeline->ElementFilter = "video LEFT";
    timeline->ApplyElementFilter();
    EXPECT_TRUE(both->matchesSearch);
    EXPECT_FALSE(one->matchesSearch);
    EXPECT_TRUE(marker->matchesSearch);
    EXPECT_FALSE(timeline->Sections.Items()[0]->matchesSearch);
    timeline->ElementFilter.clear();
    timeline->ApplyElementFilter();
    EXPECT_TRUE(one->matchesSearch);
    EXPECT_TRUE(timeline->Sections.Items()[0]->matchesSearch);
}

TEST_F(EditingOpsTest, TheElementFilterIgnoresTheCaseOfLettersBeyondAscii)
{
    VLayer* summer = Layer("\xC3\x89t\xC3\xA9", 0.0f, 5.0f, 0);  // "Été"
    VLayer* other = Layer("Intro audio", 10.0f, 5.0f, 0);
    timeline->ElementFilter = "\xC3\xA9T\xC3\x89";  // "éTÉ"
    timeline->ApplyElementFilter();
    EXPECT_TRUE(summer->matchesSearch);
    EXPECT_FALSE(other->matchesSearch);
}

// The selected elements keep their distance to the dragged one.
TEST_F(EditingOpsTest, DragFollowersKeepTheirOffsets)
{
    VLayer* dragged = Layer("dragged", 10.0f, 5.0f, 0);
    VLayer* follower = Layer("follower", 20.0f, 5.0f, 1);
    VLayer* still = Layer("still", 30.0f, 5.0f, 2);
    VMarker* marker = Marker("M", 12.0f);
    Select({dragged, follower, marker});
    manager->BeginElementDrag(timeline, {VXType_Layer, VXType_Marker, VXType_Section}, dragged);
    dragged->Position.Store(glm::vec3(13.0f, 0.0f, 0.0f));
    manager->UpdateDragFollowers();
    EXPECT_FLOAT_EQ(follower->Start(), 23.0f);
    EXPECT_FLOAT_EQ(marker->Time(), 15.0f);
    EXPECT_FLOAT_EQ(still->Start(), 30.0f);
    std::vector<float> points;
    manager->GetSnapPoints(points);
    // The unselected layer and the section stay snap targets; the followers do not.
    EXPECT_NE(std::find(points.begin(), points.end(), 30.0f), points.end());
    EXPECT_EQ(std::find(points.begin(), points.end(), 20.0f), points.end());
}

// A follower that the move across lanes took onto a locked lane stays where it is from then on;
// every other follower keeps the offset it had when the drag began, and does not take that
// follower's.
TEST_F(EditingOpsTest, AFollowerTakenOntoALockedLaneLeavesTheOthersTheirOwnOffsets)
{
    VLayer* dragged = Layer("dragged", 10.0f, 5.0f, 0);
    VLayer* lowered = Layer("lowered", 20.0f, 5.0f, 1);
    VLayer* last = Layer("last", 30.0f, 5.0f, 0);
    VMarker* marker = Marker("M", 40.0f);
    timeline->Lanes.Items()[2]->Locked.SetSilently(true);
    Select({dragged, lowered, last, marker});
    manager->BeginElementDrag(timeline, {VXType_Layer, VXType_Marker, VXType_Section}, dragged);
    // The selection goes one lane down, as the editor moves it: "lowered" lands on lane 2.
    for (VLayer* l : {dragged, lowered, last})
    {
        glm::vec3 p = l->Position.Value();
        p.y += 1.0f;
        l->Position.Store(p);
    }
    ASSERT_TRUE(timeline->GetLaneFlag(lowered->Lane(), 48));
    dragged->Position.Store(glm::vec3(13.0f, 1.0f, 0.0f));
    manager->UpdateDragFollowers();
    EXPECT_FLOAT_EQ(lowered->Start(), 20.0f);
    EXPECT_FLOAT_EQ(last->Start(), 33.0f);
    EXPECT_FLOAT_EQ(marker->Time(), 43.0f);

    // Pasted markers waiting for their ids from the Primary share the placeholder id; each
    // still keeps its own offset.
    std::vector<VMarker*> pasted;
    for (float time : {50.0f, 60.0f})
    {
        pasted.push_back(CreateObject<VMarker>(kPendingObjectId, timeline, time));
        timeline->Markers.Items().push_back(pasted.back());
    }
    timeline->SortMarkers();
    Select({dragged, pasted[0], pasted[1]});
    manager->BeginElementDrag(timeline, {VXType_Layer, VXType_Marker}, dragged);
    dragged->Position.Store(glm::vec3(15.0f, 1.0f, 0.0f));
    manager->UpdateDragFollowers();
    EXPECT_FLOAT_EQ(pasted[0]->Time(), 52.0f);
    EXPECT_FLOAT_EQ(pasted[1]->Time(), 62.0f);
}

// A locked marker in the selection stays where it is while the rest follows the drag; its time
// is still a place the drag snaps to.
// Elements that follow a drag from before the dragged one stop at 0 s with it: the dragged
// element goes no earlier than the earliest follower allows, and the offsets stay.
TEST_F(EditingOpsTest, DragFollowersNeverPassTheStart)
{
    VLayer* dragged = Layer("dragged", 10.0f, 5.0f, 0);
    VLayer* follower = Layer("follower", 6.0f, 2.0f, 1);
    VMarker* marker = Marker("M", 4.0f);
    Select({dragged, follower, marker});
    manager->BeginElementDrag(timeline, {VXType_Layer, VXType_Marker, VXType_Section}, dragged);
    for (float start : {8.0f, 3.0f, 0.0f})
    {
        dragged->Position.Store(glm::vec3(start, 0.0f, 0.0f));
        manager->UpdateDragFollowers();
        EXPECT_FLOAT_EQ(dragged->Start(), std::max(start, 6.0f)) << start;
        EXPECT_FLOAT_EQ(follower->Start(), std::max(start, 6.0f) - 4.0f) << start;
        EXPECT_FLOAT_EQ(marker->Time(), std::max(start, 6.0f) - 6.0f) << start;
    }
}

TEST_F(EditingOpsTest, ALockedMarkerDoesNotFollowADrag)
{
    VLayer* dragged = Layer("dragged", 10.0f, 5.0f, 0);
    VMarker* locked = Marker("locked", 12.0f);
    VMarker* free = Marker("free", 14.0f);
    locked->Locked.SetSilently(true);
    Select({dragged, locked, free});
    manager->BeginElementDrag(timeline, {VXType_Layer, VXType_Marker, VXType_Section}, dragged);
    dragged->Position.Store(glm::vec3(13.0f, 0.0f, 0.0f));
    manager->UpdateDragFollowers();
    EXPECT_FLOAT_EQ(locked->Time(), 12.0f);
    EXPECT_FLOAT_EQ(free->Time(), 17.0f);
    std::vector<float> points;
    manager->GetSnapPoints(points);
    EXPECT_NE(std::find(points.begin(), points.end(), 12.0f), points.end());
    EXPECT_EQ(std::find(points.begin(), points.end(), 14.0f), points.end());
}

// A resize at one edge is followed by the other selected layers on other lanes, never below 1 s.
TEST_F(EditingOpsTest, ResizeFollowersTakeTheSameEdgeChange)
{
    struct Row
    {
        bool leftEdge;
        float delta;  // how far the grabbed edge moves
        float followerStart, followerDuration, shortStart, shortDuration;
    };
    for (const Row& row : {Row{false, 2.0f, 20, 7, 40, 3.5f}, Row{false, -3.0f, 20, 2, 40, 1},
                           Row{true, -2.0f, 18, 7, 38, 3.5f}, Row{true, 1.0f, 21, 4, 40.5f, 1}})
    {
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        VLayer* dragged = Layer("dragged", 10.0f, 5.0f, 0);
        VLayer* follower = Layer("follower", 20.0f, 5.0f, 1);
        VLayer* shortOne = Layer("short", 40.0f, 1.5f, 2);
        VLayer* sameLane = Layer("same lane", 30.0f, 5.0f, 0);
        Select({dragged, follower, shortOne, sameLane});
        manager->BeginElementDrag(timeline, {VXType_Layer}, dragged);
        if (row.leftEdge)
        {
            dragged->Position.Store(glm::vec3(10.0f + row.delta, 0.0f, 0.0f));
            dragged->Size.Store(glm::vec3(5.0f - row.delta, 0.0f, 0.0f));
        }
        else
        {
            dragged->Size.Store(glm::vec3(5.0f + row.delta, 0.0f, 0.0f));
        }
        manager->UpdateResizeFollowers();
        manager->UpdateResizeFollowers();  // no further change: nothing moves again
        EXPECT_FLOAT_EQ(follower->Start(), row.followerStart) << row.leftEdge << row.delta;
        EXPECT_FLOAT_EQ(follower->Duration(), row.followerDuration) << row.leftEdge << row.delta;
        EXPECT_FLOAT_EQ(shortOne->Start(), row.shortStart) << row.leftEdge << row.delta;
        EXPECT_FLOAT_EQ(shortOne->Duration(), row.shortDuration) << row.leftEdge << row.delta;
        EXPECT_FLOAT_EQ(sameLane->Duration(), 5.0f);
    }
}

// Free blocks over copies: address u * 512 + c - 1, channels 1 to 512, a block inside one
// universe, never before universe 1.
// A follower held at a second by a left-edge resize keeps its right edge, however much further
// the grabbed edge goes: moved on by each step, it walked along its lane over the layer after
// it, which the end of the resize then cut.
TEST_F(EditingOpsTest, AResizeFollowerHeldAtASecondKeepsItsRightEdge)
{
    VLayer* dragged = Layer("dragged", 10.0f, 5.0f, 0);
    VLayer* follower = Layer("follower", 40.0f, 1.5f, 1);
    Layer("next", 42.0f, 5.0f, 1);
    Select({dragged, follower});
    manager->BeginElementDrag(timeline, {VXType_Layer}, dragged);
    for (float start : {11.0f, 12.0f, 13.0f, 14.0f})
    {
        dragged->Position.Store(glm::vec3(start, 0.0f, 0.0f));
        dragged->Size.Store(glm::vec3(15.0f - start, 0.0f, 0.0f));
        manager->UpdateResizeFollowers();
        EXPECT_FLOAT_EQ(follower->Start() + follower->Duration(), 41.5f) << start;
        EXPECT_FLOAT_EQ(follower->Duration(), 1.0f) << start;
    }
    timeline->ResolveLayerOverlaps();
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{
                                       {"dragged", 14, 1, 0}, {"follower", 40.5f, 1, 1}, {"next", 42, 5, 1}}));

    // Nor does the left edge of a follower that begins before the grabbed layer pass 0 s.
    VLayer* early = Layer("early", 4.0f, 3.0f, 2);
    Select({dragged, early});
    manager->BeginElementDrag(timeline, {VXType_Layer}, dragged);
    dragged->Position.Store(glm::vec3(0.0f, 0.0f, 0.0f));
    dragged->Size.Store(glm::vec3(15.0f, 0.0f, 0.0f));
    manager->UpdateResizeFollowers();
    EXPECT_FLOAT_EQ(early->Start(), 0.0f);
    EXPECT_FLOAT_EQ(early->Duration(), 7.0f);
}

TEST_F(EditingOpsTest, FreeDmxBlocksForCopies)
{
    VLayer* probe = Layer("probe", 0.0f, 5.0f, 0);
    const int n = static_cast<int>(probe->CountDmxChannels());
    ASSERT_GT(n, 0);
    ASSERT_LT(n, 100);
    timeline->RemoveLayer(probe);

    int universe = 3, channel = 7;
    manager->FindFreeDmxAddress(universe, channel, {}, n);
    EXPECT_EQ(universe, 3);  // nothing patched anywhere: left as it was
    EXPECT_EQ(channel, 7);

    struct Row
    {
        std::vector<std::pair<int, int>> patched;  // universe, channel of existing layers
        int count;                                 // channels of the copy
        int universe, channel;                     // the block found
    };
    const std::vector<Row> rows = {
        {{{1, 1}}, n, 1, 1 + n},
        {{{0, 1}}, n, 1, 1},                       // universe 0 is taken, but blocks start at 1
        {{{1, 2 + n}}, n, 1, 1},                   // room before it
        {{{1, 1}}, 512 - n, 1, 1 + n},             // just fits the rest of universe 1
        {{{1, 1}}, 513 - n, 2, 1},                 // one more: the block starts the next universe
        {{{1, 1}, {1, 1 + n}}, n, 1, 1 + 2 * n},
        {{{2, 1}, {1, 1}}, n, 1, 1 + n},
    };
    int lane = 0;
    for (const Row& row : rows)
    {
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        for (const auto& [u, c] : row.patched)
            Layer(("L" + std::to_string(lane++)).c_str(), 0.0f, 5.0f, 0)->SetDmxAddress(u, c);
        int u = 9, c = 9;
        manager->FindFreeDmxAddress(u, c, {}, row.count);
        EXPECT_EQ(u, row.universe) << "row " << (&row - rows.data());
        EXPECT_EQ(c, row.channel) << "row " << (&row - rows.data());
    }

    // Copies made earlier in the same operation count as taken.
    for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
    Layer("L", 0.0f, 5.0f, 0)->SetDmxAddress(1, 1);
    VLayer* earlier = CreateObject<VLayer>(AllocateObjectId(nullptr), timeline, 0.0f, 5.0f, 1.0f);
    earlier->CreateNewLayerVariables();
    earlier->SetDmxAddress(1, 1 + n);
    int u = 0, c = 0;
    manager->FindFreeDmxAddress(u, c, {earlier}, n);
    EXPECT_EQ(u, 1);
    EXPECT_EQ(c, 1 + 2 * n);
    RemoveObject(static_cast<VXTimelineElement*>(earlier));
}

namespace
{
// A reference variable of one data type; what it takes is up to the hook under test.
class ReferenceVariable : public VVariable
{
public:
    ReferenceVariable(uint32_t id, int32_t type, VVariableSubList* group) : VVariable(id, type, group) {}
    bool CopyValueTo(VVariable*) override { return false; }
    bool SetFromInput(VNodeInput*, bool) override { return false; }
    void WriteData(JsonWriter&) override {}
    void WriteValue(JsonWriter&) override {}
    void ReadData(const JsonValue&) override {}
    void ReadChange(const JsonValue&, bool) override {}
};

struct Dropped : VDragDropItem
{
    explicit Dropped(int kind) : VDragDropItem(kind) {}
    std::string GetDragLabel() override { return "dropped"; }
};
} // namespace

// A dropped item reaches the layers' reference variables of the matching data types; every one
// that takes it says so, but for a mapping that takes a canvas.
TEST_F(EditingOpsTest, ADroppedItemReachesTheMatchingReferenceVariables)
{
    VLayer* onLane = Layer("L", 0.0f, 5.0f, 1);
    VLayer* elsewhere = Layer("M", 0.0f, 5.0f, 2);
    auto addVariables = [](VLayer* layer) {
        VVariableSubList* group = layer->variables->FindGroup("Custom");
        EXPECT_NE(group, nullptr);
        for (auto [type, name] : std::vector<std::pair<int, const char*>>{
                 {VariableType_Asset, "asset"}, {VariableType_Canvas, "canvas"}, {VariableType_Mapping, "mapping"},
                 {VariableType_ViewportObject, "object"}, {VariableType_Device, "device"}})
        {
            auto* v = CreateObject<ReferenceVariable>(AllocateObjectId(nullptr), type, group);
            v->Name.SetText(name);
            group->Vars.items.push_back(v);
        }
    };
    addVariables(onLane);
    addVariables(elsewhere);
    std::vector<std::string> taken;
    GetTimelineAddingHooks().takeReference = [&](VVariable& v, VDragDropItem*) {
        taken.push_back(v.NameText());
        return true;
    };
    struct Row
    {
        int kind;
        std::vector<std::string> taken;
        std::vector<std::string> logged;
    };
    const std::vector<Row> rows = {
        {1, {"asset"}, {"asset"}},
        {2, {"canvas", "mapping"}, {"canvas"}},
        {3, {"mapping", "object"}, {"mapping", "object"}},
        {10, {"device"}, {"device"}},
        {7, {}, {}},
    };
    for (const Row& row : rows)
    {
        taken.clear();
        log.Reset();
        Dropped item(row.kind);
        timeline->AssignToLayers(&item, 1);
        EXPECT_EQ(taken, row.taken) << row.kind;
        for (const char* name : {"asset", "canvas", "mapping", "object", "device"})
        {
            const bool logged = std::find(row.logged.begin(), row.logged.end(), name) != row.logged.end();
            EXPECT_EQ(log.Contains("Replacing reference for \"" + std::string(name) + "\""), logged) << row.kind << name;
        }
    }
    taken.clear();
    Dropped asset(1);
    timeline->AssignToLayers(&asset, -1);  // every layer
    EXPECT_EQ(taken, (std::vector<std::string>{"asset", "asset"}));
    GetTimelineAddingHooks().takeReference = nullptr;
}

namespace
{
struct DroppedAsset : VXObject, VDragDropItem
{
    explicit DroppedAsset(uint32_t id) : VXObject(id, VXType_Asset), VDragDropItem(1) {}
    std::string GetDragLabel() override { return "clip"; }
    void WriteJson(JsonWriter&) override {}
};
} // namespace

// With the real reference variables: an asset variable whose filter shares a bit with the
// dropped asset's kind takes it as a pick (both counters on, one undoable edit); one for
// another kind does not.
TEST_F(EditingOpsTest, AnAssetVariableTakesADroppedAssetOfAKindItAccepts)
{
    GetTimelineAddingHooks().takeReference = TakeDroppedReference;
    GetTimelineAddingHooks().assetKindOf = [](VDragDropItem*) { return 2; };  // video
    VLayer* layer = Layer("L", 0.0f, 5.0f, 0);
    VVariableSubList* group = layer->variables->FindGroup("Custom");
    ASSERT_NE(group, nullptr);
    auto* video = dynamic_cast<VAssetVariable*>(group->CreateVariable(VariableType_Asset));
    auto* audio = dynamic_cast<VAssetVariable*>(group->CreateVariable(VariableType_Asset));
    ASSERT_TRUE(video && audio);
    video->Name.SetText("video");
    audio->Name.SetText("audio");
    audio->SetAssetKind(8);
    group->Vars.items.push_back(video);
    group->Vars.items.push_back(audio);
    DroppedAsset* clip = CreateObject<DroppedAsset>(AllocateObjectId(nullptr));
    const int32_t version = video->Pin()->version;
    const int32_t changes = video->Pin()->changeCount;

    undo->BeginTransaction("Drop");
    timeline->AssignToLayers(clip, 0);
    undo->EndTransaction(true);
    EXPECT_EQ(video->Asset(), clip);
    EXPECT_EQ(audio->Asset(), nullptr);
    EXPECT_NE(video->Pin()->version, version);
    EXPECT_NE(video->Pin()->changeCount, changes);
    EXPECT_TRUE(log.Contains("Replacing reference for \"video\""));
    EXPECT_FALSE(log.Contains("Replacing reference for \"audio\""));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(video->Asset(), nullptr);
    GetTimelineAddingHooks() = TimelineAddingHooks{};
}

// A middle lane with its own name and lock goes with its layers; undo puts that very lane back
// in its row with its name, lock and layer, redo takes it again, and a second undo restores it.
TEST_F(EditingOpsTest, ARemovedMiddleLaneComesBackInItsRowWithItsNameAndFlags)
{
    auto& lanes = timeline->Lanes.Items();
    ASSERT_EQ(lanes.size(), 3u);
    for (int i = 0; i < 3; ++i) lanes[static_cast<size_t>(i)]->Name.SetText("T" + std::to_string(i));
    lanes[1]->Locked.SetSilently(true);
    lanes[1]->Muted.SetSilently(true);
    Layer("on 0", 0.0f, 5.0f, 0);
    Layer("on 1", 0.0f, 5.0f, 1);
    Layer("on 2", 0.0f, 5.0f, 2);
    auto names = [&] {
        std::vector<std::string> out;
        for (TimelineLane* l : timeline->Lanes.Items()) out.push_back(l ? l->Name.Text() : "<null>");
        return out;
    };
    const std::vector<SavedLayer> before = {{"on 0", 0, 5, 0}, {"on 1", 0, 5, 1}, {"on 2", 0, 5, 2}};
    const std::vector<SavedLayer> after = {{"on 0", 0, 5, 0}, {"on 2", 0, 5, 1}};
    undo->BeginTransaction("Remove lane");
    timeline->RemoveLane(1);
    undo->EndTransaction(true);
    EXPECT_EQ(names(), (std::vector<std::string>{"T0", "T2"}));
    EXPECT_EQ(SavedLayersByName(), after);
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(Undo()) << round;
        EXPECT_EQ(names(), (std::vector<std::string>{"T0", "T1", "T2"})) << round;
        ASSERT_EQ(timeline->Lanes.Size(), 3u);
        EXPECT_TRUE(timeline->Lanes.Items()[1]->Locked.current) << round;
        EXPECT_TRUE(timeline->Lanes.Items()[1]->Muted.current) << round;
        EXPECT_FALSE(timeline->Lanes.Items()[0]->Locked.current) << round;
        EXPECT_EQ(SavedLayersByName(), before) << round;
        ASSERT_TRUE(Redo()) << round;
        EXPECT_EQ(names(), (std::vector<std::string>{"T0", "T2"})) << round;
        EXPECT_EQ(SavedLayersByName(), after) << round;
    }
}

// Time inserted exactly where one layer ends and the next begins on the same lane opens a gap
// between them: neither is stretched over the other. A section that ends there and the one
// that begins there part the same way.
TEST_F(EditingOpsTest, TimeInsertedBetweenTwoAbuttingElementsOpensAGapBetweenThem)
{
    DropDefaultSection();
    Layer("first", 0.0f, 10.0f, 0);
    Layer("second", 10.0f, 5.0f, 0);
    Section("A", 0.0f, 10.0f);
    Section("B", 10.0f, 5.0f);
    float at = 10.0f, amount = 5.0f;
    timeline->InsertTime(&at, &amount);
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"first", 0, 10, 0}, {"second", 15, 5, 0}}));
    std::vector<std::pair<float, float>> sections;
    for (VXSection* s : timeline->Sections.Items()) sections.emplace_back(s->Start(), s->Duration());
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (std::vector<std::pair<float, float>>{{0.0f, 10.0f}, {15.0f, 5.0f}}));
}

// A new layer rippled in exactly where a layer of its lane begins (a drop on that frame)
// pushes that layer and the later ones on, as it does one that begins inside its span.
TEST_F(EditingOpsTest, RipplingInAtALayersStartPushesThatLayerOn)
{
    Layer("at", 10.0f, 5.0f, 0);
    Layer("after", 15.0f, 5.0f, 0);
    Layer("before", 0.0f, 10.0f, 0);
    float time = 10.0f, length = 5.0f;
    int lane = 0;
    ASSERT_TRUE(timeline->MakeRoomForLayer(&time, &lane, &length, true, false));
    EXPECT_EQ(SavedLayersByName(),
              (std::vector<SavedLayer>{{"after", 20, 5, 0}, {"at", 15, 5, 0}, {"before", 0, 10, 0}}));
    // On every lane, a layer of another lane and a marker at that time go on with them.
    Layer("other lane", 15.0f, 5.0f, 1);
    Marker("cue", 15.0f);
    time = 15.0f;
    ASSERT_TRUE(timeline->MakeRoomForLayer(&time, &lane, &length, true, true));
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"after", 25, 5, 0}, {"at", 20, 5, 0},
                                                            {"before", 0, 10, 0}, {"other lane", 20, 5, 1}}));
    EXPECT_EQ(MarkerTimes(), std::vector<float>{20});
}

// Making room with Shift or Ctrl never moves a locked layer, a layer of a locked lane or a locked
// marker: the shift is refused whole with the lock warning and the new layer is placed as it is
// without the ripple, beside what is in the way.
TEST_F(EditingOpsTest, RipplingInMovesNothingWhenALockedElementWouldMove)
{
    struct Row
    {
        const char* what;
        bool allLanes;
        const char* warning;
    };
    const Row rows[] = {
        {"locked layer", false, "Cannot shift track. One or more layers to the right are locked."},
        {"locked lane", true, "Cannot shift timeline. One or more layers to the right are locked."},
        {"locked marker", true, "Cannot shift timeline. One or more layers to the right are locked."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        for (VMarker* m : std::vector<VMarker*>(timeline->Markers.Items())) timeline->RemoveMarker(m);
        for (TimelineLane* lane : timeline->Lanes.Items()) lane->Locked.SetSilently(false);
        Layer("in the way", 10.0f, 5.0f, 0);
        VLayer* later = Layer("later", 20.0f, 5.0f, 0);
        Layer("other lane", 30.0f, 5.0f, 2);
        VMarker* marker = Marker("cue", 40.0f);
        if (std::string(row.what) == "locked layer") later->Locked.SetSilently(true);
        if (std::string(row.what) == "locked lane") timeline->Lanes.Items()[2]->Locked.SetSilently(true);
        if (std::string(row.what) == "locked marker") marker->Locked.SetSilently(true);
        const std::vector<SavedLayer> before = SavedLayersByName();
        log.Reset();
        float time = 10.0f, length = 5.0f;
        int lane = 0;
        ASSERT_TRUE(timeline->MakeRoomForLayer(&time, &lane, &length, true, row.allLanes));
        EXPECT_EQ(SavedLayersByName(), before);
        EXPECT_EQ(MarkerTimes(), std::vector<float>{40});
        EXPECT_TRUE(log.Contains(row.warning)) << log.Text();
        // The new layer's place holds none of the layers there.
        for (VLayer* l : timeline->Layers.Items())
        {
            if (l->Lane() != lane) continue;
            EXPECT_FALSE(time < l->Start() + l->Duration() && l->Start() < time + length) << l->Name.Text();
        }
    }
}
