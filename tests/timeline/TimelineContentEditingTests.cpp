// Where elements lie after an edit, checked in the saved project and undone in one step: the end
// of a drag (overlaps cut or removed, displaced layers changing lanes, a locked lane refusing),
// placement and snapping of new layers and pointer times, the split at the playhead with the DMX
// patch of the copies, single removals, fitting the duration and the edge grab of a resize.
#include "TimelineEditingTestKit.h"

#include "core/util/ObjectHousekeeping.h"
#include "core/util/StringHelpers.h"
#include "logic/FlowNodes.h"
#include "variables/V1Curve.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <set>

using namespace tledittest;

namespace
{
class ContentEditingTest : public TimelineEditingTest
{
protected:
    void SetUp() override
    {
        TimelineEditingTest::SetUp();
        // New names are unique among the focused timeline's layers, as in the program.
        SetObjectNameSource(VXType_Layer, [this] {
            std::vector<std::string> names;
            for (VLayer* l : timeline->Layers.Items()) names.push_back(l->Name.Text());
            return names;
        });
    }
    void TearDown() override
    {
        SetObjectNameSource(VXType_Layer, nullptr);
        TimelineEditingTest::TearDown();
    }
    // The editor's end of a drag, in its own transaction.
    void ConfirmDrag(bool resolveOverlaps)
    {
        undo->BeginTransaction("Confirming layers and section positions");
        timeline->FinishElementDrag(resolveOverlaps);
        undo->EndTransaction(true);
    }
    static void MoveTo(VLayer* layer, float start, int lane)
    {
        layer->Position.Store(glm::vec3(start, static_cast<float>(lane), 0.0f));
    }
};
} // namespace

// Dragging A onto B's place on another lane: B takes A's former lane; one undo puts both back.
TEST_F(ContentEditingTest, ALayerDraggedOntoAnothersLaneSwapsLanes)
{
    VLayer* a = Layer("A", 0.0f, 10.0f, 0);
    Layer("B", 2.0f, 6.0f, 1);
    Select({a});
    MoveTo(a, 0.0f, 1);
    ConfirmDrag(false);

    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"A", 0, 10, 1}, {"B", 2, 6, 0}}));
    EXPECT_TRUE(log.Contains("1 layers changed timeline lanes"));

    ASSERT_TRUE(Undo());
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"A", 0, 10, 0}, {"B", 2, 6, 1}}));
}

TEST_F(ContentEditingTest, ADragWithoutConflictStillCountsItsLaneChanges)
{
    VLayer* a = Layer("A", 0.0f, 10.0f, 0);
    Select({a});
    MoveTo(a, 20.0f, 2);
    ConfirmDrag(false);
    EXPECT_EQ(SavedLayers(), (std::vector<SavedLayer>{{"A", 20, 10, 2}}));
    EXPECT_TRUE(log.Contains("0 layers changed timeline lanes"));
}

// With no free lane for the displaced layer a lane is added for it.
TEST_F(ContentEditingTest, ADisplacedLayerWithNoRoomGetsANewLane)
{
    VLayer* a = Layer("A", 0.0f, 10.0f, 1);
    Layer("B", 0.0f, 10.0f, 2);
    Layer("C", 0.0f, 10.0f, 0);
    Select({a});
    MoveTo(a, 0.0f, 2);
    ConfirmDrag(false);
    // B tries A's lane 1 first: free, since A left it.
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"A", 0, 10, 2}, {"B", 0, 10, 1}, {"C", 0, 10, 0}}));

    // Now every lane below is full: D, pushed off lane 0 by C, goes to a lane of its own.
    VLayer* d = Layer("D", 0.0f, 10.0f, 1);
    VLayer* c = LayerNamed("C");
    MoveTo(d, 0.0f, 1);
    Select({c});
    MoveTo(c, 0.0f, 1);
    ConfirmDrag(false);
    EXPECT_EQ(timeline->Lanes.Size(), 4u);
    EXPECT_TRUE(log.Contains("New timeline lane added."));
}

// A layer resized until it lasts 0.4 s settles at 1 s; one undo brings back the length.
TEST_F(ContentEditingTest, AResizeBelowASecondSettlesAtOneSecond)
{
    for (bool resolveOverlaps : {true, false})
    {
        VLayer* a = LayerNamed("A") ? LayerNamed("A") : Layer("A", 10.0f, 5.0f, 0);
        Select({a});
        a->resizing = true;
        a->Size.Store(glm::vec3(0.4f, 0.0f, 0.0f));
        ConfirmDrag(resolveOverlaps);
        EXPECT_FALSE(a->resizing);
        EXPECT_EQ(SavedLayers(), (std::vector<SavedLayer>{{"A", 10, 1, 0}})) << resolveOverlaps;
        ASSERT_TRUE(Undo());
        EXPECT_EQ(SavedLayers(), (std::vector<SavedLayer>{{"A", 10, 5, 0}})) << resolveOverlaps;
    }
}

TEST_F(ContentEditingTest, ADragOntoALockedLaneIsRefusedAsAWhole)
{
    VLayer* a = Layer("A", 0.0f, 10.0f, 0);
    VLayer* b = Layer("B", 20.0f, 10.0f, 1);
    timeline->Lanes.Items()[2]->Locked.SetSilently(true);
    Select({a, b});
    MoveTo(a, 0.0f, 1);
    MoveTo(b, 20.0f, 2);
    const size_t entries = undo->History().size();
    ConfirmDrag(false);
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"A", 0, 10, 0}, {"B", 20, 10, 1}}));
    EXPECT_EQ(undo->History().size(), entries);  // nothing changed, nothing recorded
}

// A moved section [10, 20] against others, each row one case; the cut ones log "Resizing".
TEST_F(ContentEditingTest, AMovedSectionCutsOrRemovesTheOthers)
{
    DropDefaultSection();
    struct Row
    {
        const char* name;
        float start, end;
        bool removed;
        float newStart, newEnd;
        bool locked = false;  // the lock keeps its place and length
    };
    const Row rows[] = {
        {"covered", 10, 20, true, 0, 0},
        {"all but half a second", 10, 20.5f, true, 0, 0},
        {"all but two seconds", 10, 22, false, 20, 22},
        {"ends inside", 5, 15, false, 5, 10},
        {"holds it", 5, 30, false, 5, 10},  // the part after the moved one is dropped
        {"touches its end", 20, 30, false, 20, 30},
        {"touches its start", 0, 10, false, 0, 10},
        {"locked, covered", 10, 20, false, 10, 20, true},
        {"locked, ends inside", 5, 15, false, 5, 15, true},
    };
    VXSection* moved = Section("moved", 40.0f, 10.0f);
    std::vector<VXSection*> others;
    for (const Row& r : rows)
    {
        others.push_back(Section(r.name, r.start, r.end - r.start));
        others.back()->Locked.SetSilently(r.locked);
    }
    Select({moved});
    moved->Position.Store(glm::vec3(10.0f, 10.0f, 0.0f));
    undo->BeginTransaction("Confirming layers and section positions");
    timeline->ResolveSectionOverlaps();
    undo->EndTransaction(true);

    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& r = rows[i];
        const auto& list = timeline->Sections.Items();
        const bool present = std::find(list.begin(), list.end(), others[i]) != list.end();
        EXPECT_EQ(present, !r.removed) << r.name;
        if (r.removed)
        {
            EXPECT_TRUE(log.Contains(std::string("Removing \"") + r.name + "\"")) << r.name;
            continue;
        }
        if (!present) continue;
        EXPECT_FLOAT_EQ(others[i]->Start(), r.newStart) << r.name;
        EXPECT_FLOAT_EQ(others[i]->End(), r.newEnd) << r.name;
    }
    EXPECT_TRUE(log.Contains("Resizing \"ends inside\""));
    EXPECT_FALSE(log.Contains("Resizing \"touches its end\""));
    EXPECT_FALSE(log.Contains("Resizing \"locked, ends inside\""));

    // One step back: every section where it was, the removed ones included.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(timeline->Sections.Size(), std::size(rows) + 1);
}

// The same rules for layers, only against layers of the moved layer's lane.
TEST_F(ContentEditingTest, AMovedLayerWinsOverTheLayersOfItsLane)
{
    VLayer* moved = Layer("moved", 50.0f, 10.0f, 0);
    Layer("same start, longer", 10.0f, 15.0f, 1);
    Layer("same end", 5.0f, 15.0f, 2);
    Layer("other lane", 10.0f, 10.0f, 0);
    Select({moved});
    undo->BeginTransaction("Confirming layers and section positions");
    // Dropped on lane 1 at 10-20: the layer there now starts where the moved one ends.
    MoveTo(moved, 10.0f, 1);
    timeline->FinishElementDrag(true);
    undo->EndTransaction(true);
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"moved", 10, 10, 1},
                                                            {"other lane", 10, 10, 0},
                                                            {"same end", 5, 15, 2},
                                                            {"same start, longer", 20, 5, 1}}));

    // Dropped on lane 2 at 10-20: the layer ending there too is cut back to 5-10.
    undo->BeginTransaction("Confirming layers and section positions");
    MoveTo(moved, 10.0f, 2);
    timeline->FinishElementDrag(true);
    undo->EndTransaction(true);
    const std::vector<SavedLayer> saved = SavedLayersByName();
    EXPECT_EQ(saved[2], (SavedLayer{"same end", 5, 5, 2}));
}

// A drop that resolves overlaps cuts no locked layer: the lock keeps its place and length, and the
// moved layer covering it makes room itself, as at the end of a plain drag. Each row one lock.
TEST_F(ContentEditingTest, ADropThatResolvesOverlapsLeavesALockedLayerWhole)
{
    for (bool laneLock : {false, true})
    {
        VLayer* locked = Layer("locked", 0.0f, 10.0f, 0);
        VLayer* moved = Layer("moved", 20.0f, 10.0f, 1);
        if (laneLock) timeline->Lanes.Items()[0]->Locked.SetSilently(true);
        else locked->Locked.SetSilently(true);
        Select({moved});
        MoveTo(moved, 5.0f, 0);
        ConfirmDrag(true);
        EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"locked", 0, 10, 0}, {"moved", 5, 10, 1}}))
            << laneLock;
        EXPECT_FALSE(log.Contains("Resizing \"locked\"")) << laneLock;
        ASSERT_TRUE(Undo());
        EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"locked", 0, 10, 0}, {"moved", 20, 10, 1}}))
            << laneLock;
        timeline->Lanes.Items()[0]->Locked.SetSilently(false);
        timeline->ClearSelection();
        timeline->RemoveLayer(locked);
        timeline->RemoveLayer(moved);
    }
}

// Split at the playhead: the left part keeps place, name and patch; the right part is a new
// selected layer; the split is one undo step.
TEST_F(ContentEditingTest, SplittingAtThePlayheadIsOneUndoStep)
{
    VLayer* layer = Layer("Clip", 10.0f, 20.0f, 1);
    Select({layer});
    timeline->SnappedPlayhead = 16.0;
    const size_t entries = undo->History().size();
    timeline->SplitSelectedAtPlayhead();

    EXPECT_EQ(undo->History().size(), entries + 1);
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"Clip", 10, 6, 1}, {"Clip 1", 16, 14, 1}}));
    VLayer* right = LayerNamed("Clip 1");
    ASSERT_NE(right, nullptr);
    EXPECT_NE(right->VXId(), layer->VXId());
    EXPECT_TRUE(right->selected);
    EXPECT_FALSE(layer->selected);
    EXPECT_EQ(timeline->CollectSelectedLayers(), std::vector<VLayer*>{right});

    ASSERT_TRUE(Undo());
    EXPECT_EQ(SavedLayers(), (std::vector<SavedLayer>{{"Clip", 10, 20, 1}}));
}

// Split at the playhead of a layer with a curve: each part plays, at every timeline time, the
// value the whole layer played there, whether the curve pans with the layer (key times held
// as fractions of its span) or not; one undo gives the whole layer its curve back.
TEST_F(ContentEditingTest, EachPartOfASplitLayerPlaysItsOwnPartOfTheCurves)
{
    for (bool pans : {true, false})
    {
        SCOPED_TRACE(pans ? "pans with the layer" : "in timeline seconds");
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        VLayer* layer = Layer("Clip", 10.0f, 20.0f, 0);
        VVariableSubList* custom = layer->variables->FindGroup("Custom");
        ASSERT_NE(custom, nullptr);
        VVariable* ramp = layer->variables->AddVariableOfType(custom, VariableType_Float);
        ASSERT_NE(ramp, nullptr);
        ramp->Name.SetText("Ramp");
        V1Curve* curve = ramp->CurveAt(0);
        ASSERT_NE(curve, nullptr);
        curve->Points.keys.clear();
        for (auto [time, value] : {std::pair{0.0, 0.0}, {0.5, 1.0}, {1.0, 0.2}})
        {
            auto key = std::make_unique<CurveKey>();
            key->time = time;
            key->value = value;
            key->kind = CurveKey_Linear;
            curve->Points.keys.push_back(std::move(key));
        }
        curve->SortKeys();
        layer->PanWithLayer.Set(pans);

        // The value a layer's curve gives at a timeline time.
        auto valueAt = [](VLayer* l, double time) {
            VVariable* v = nullptr;
            for (VVariableSubList* g : l->variables->GroupList())
                for (VVariable* candidate : g->Variables())
                    if (std::string(candidate->NameText()) == "Ramp") v = candidate;
            if (!v || !v->CurveAt(0)) return -1.0;
            const double at = l->PanWithLayer.current ? (time - l->Start()) / l->Duration() : time;
            return v->CurveAt(0)->Evaluate(static_cast<float>(at), 0.0f, 1.0f).value;
        };
        const double times[] = {10.0, 13.0, 15.9, 16.0, 20.0, 24.0, 27.0, 30.0};
        std::vector<double> whole;
        for (double time : times) whole.push_back(valueAt(layer, time));
        const std::vector<double> keysBefore = [&] {
            std::vector<double> k;
            for (size_t i = 0; i < curve->KeyCount(); ++i) k.push_back(curve->KeyAt(i).time);
            return k;
        }();

        ClearSelections(0x3F);
        timeline->ClearSelection();
        Select({layer});
        timeline->SnappedPlayhead = 16.0;
        const size_t entries = undo->History().size();
        timeline->SplitSelectedAtPlayhead();
        EXPECT_EQ(undo->History().size(), entries + 1);
        VLayer* right = LayerNamed("Clip 1");
        ASSERT_NE(right, nullptr);
        for (size_t i = 0; i < std::size(times); ++i)
        {
            SCOPED_TRACE(times[i]);
            if (times[i] <= 16.0)
            {
                EXPECT_NEAR(valueAt(layer, times[i]), whole[i], 1e-5) << "left part";
            }
            if (times[i] >= 16.0)
            {
                EXPECT_NEAR(valueAt(right, times[i]), whole[i], 1e-5) << "right part";
            }
        }

        ASSERT_TRUE(Undo());
        ASSERT_EQ(curve->KeyCount(), keysBefore.size());
        for (size_t i = 0; i < keysBefore.size(); ++i) EXPECT_DOUBLE_EQ(curve->KeyAt(i).time, keysBefore[i]);
        for (size_t i = 0; i < std::size(times); ++i) EXPECT_NEAR(valueAt(layer, times[i]), whole[i], 1e-5);
    }
}

// The right-hand part of a split takes a name of its own even when the layer's name fills the
// name field: the number that tells it apart is never the part cut off. A name of accented
// letters is cut between whole characters.
TEST_F(ContentEditingTest, ASplitCopyOfALayerWithAFullLengthNameStillGetsAnotherName)
{
    std::string accents;
    for (int i = 0; i < 47; ++i) accents += "\xC3\xA9";  // 47 times "e acute": 94 bytes
    const std::string rows[] = {std::string(95, 'A'), std::string(94, 'B'), std::string(92, 'C') + " 7", accents};
    for (const std::string& name : rows)
    {
        SCOPED_TRACE(name);
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        VLayer* layer = Layer("x", 10.0f, 20.0f, 0);
        layer->Name.SetText(name);
        ASSERT_EQ(std::string(layer->Name.Text()), name.substr(0, 95));
        // Two splits of the same layer: three layers, three names.
        for (double playhead : {20.0, 15.0})
        {
            ClearSelections(0x3F);
            timeline->ClearSelection();
            Select({layer});
            timeline->SnappedPlayhead = playhead;
            timeline->SplitSelectedAtPlayhead();
        }
        std::vector<std::string> names;
        for (VLayer* l : timeline->Layers.Items())
        {
            names.emplace_back(l->Name.Text());
            // Every name is whole characters of UTF-8 within the field.
            EXPECT_LE(names.back().size(), 95u);
            EXPECT_EQ(CutTextAtCharacter(names.back(), names.back().size()), names.back());
        }
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[0], std::string(layer->Name.Text()));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << names[0] << " | " << names[1] << " | " << names[2];
    }
}

// No half of a split is shorter than a second: a cut nearer than that to an edge, on an edge or
// outside the layer splits nothing; one a second in splits.
TEST_F(ContentEditingTest, ASplitLeavesNoHalfShorterThanASecond)
{
    struct Row
    {
        double playhead;
        std::vector<SavedLayer> after;
    };
    const Row rows[] = {
        {10.0, {{"Clip", 10, 20, 0}}},
        {10.4, {{"Clip", 10, 20, 0}}},
        {29.5, {{"Clip", 10, 20, 0}}},
        {30.0, {{"Clip", 10, 20, 0}}},
        {5.0, {{"Clip", 10, 20, 0}}},
        {31.0, {{"Clip", 10, 20, 0}}},
        {11.0, {{"Clip", 10, 1, 0}, {"Clip 1", 11, 19, 0}}},
        {29.0, {{"Clip", 10, 19, 0}, {"Clip 1", 29, 1, 0}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.playhead);
        VLayer* layer = LayerNamed("Clip") ? LayerNamed("Clip") : Layer("Clip", 10.0f, 20.0f, 0);
        Select({layer});
        timeline->SnappedPlayhead = row.playhead;
        const size_t entries = undo->History().size();
        timeline->SplitSelectedAtPlayhead();
        EXPECT_EQ(SavedLayersByName(), row.after);
        if (row.after.size() > 1) ASSERT_TRUE(Undo());  // one step
        else EXPECT_EQ(undo->History().size(), entries);
        EXPECT_EQ(SavedLayers(), (std::vector<SavedLayer>{{"Clip", 10, 20, 0}}));
    }
}

// After a split and the frames that follow it, the halves lie side by side: the per-frame step
// that holds every layer to a second has nothing to stretch over the other half.
TEST_F(ContentEditingTest, TheHalvesOfASplitStaySideBySideThroughTheNextFrames)
{
    VLayer* clip = Layer("Clip", 10.0f, 20.0f, 0);
    Select({clip});
    timeline->SnappedPlayhead = 10.4;
    timeline->SplitSelectedAtPlayhead();
    timeline->SnappedPlayhead = 11.5;
    timeline->SplitSelectedAtPlayhead();
    for (int frame = 0; frame < 2; ++frame)
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) l->UpdateTime();
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"Clip", 10, 1.5f, 0}, {"Clip 1", 11.5f, 18.5f, 0}}));
}

// Layers shorter than a second that are not being edited keep their length through the end of
// a drag of another layer, with either way of resolving it.
TEST_F(ContentEditingTest, TheEndOfADragLeavesShortLayersThatWereNotDraggedAsTheyAre)
{
    for (bool resolveOverlaps : {true, false})
    {
        SCOPED_TRACE(resolveOverlaps);
        Layer("Clip", 10.0f, 20.0f, 0);
        Layer("Short", 40.0f, 0.3f, 1);
        VLayer* other = Layer("Other", 50.0f, 5.0f, 2);
        Select({other});
        MoveTo(other, 60.0f, 2);
        ConfirmDrag(resolveOverlaps);
        EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"Clip", 10, 20, 0},
                                                               {"Other", 60, 5, 2},
                                                               {"Short", 40, 0.3f, 1}}));
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
    }
}

// The copy of a patched layer gets a block of its own; an unpatched one stays unpatched; a patch
// on universe 0 counts as a patch.
TEST_F(ContentEditingTest, ASplitCopyIsReaddressedOnlyWhenTheOriginalIsPatched)
{
    struct Row
    {
        int universe, channel;
        bool readdressed;
    };
    int lane = 0;
    for (const Row& row : {Row{1, 1, true}, Row{-1, -1, false}, Row{0, 5, true}, Row{2, 100, true}})
    {
        timeline->ClearSelection();
        VLayer* layer = Layer(("P" + std::to_string(lane)).c_str(), 0.0f, 20.0f, lane);
        ++lane;
        layer->SetDmxAddress(row.universe, row.channel);
        Select({layer});
        timeline->SnappedPlayhead = 8.0;
        timeline->SplitSelectedAtPlayhead();
        std::vector<VLayer*> selected = timeline->CollectSelectedLayers();
        ASSERT_EQ(selected.size(), 1u) << row.universe;
        VLayer* copy = selected.front();
        EXPECT_EQ(layer->dmxUniverse, row.universe);
        EXPECT_EQ(layer->dmxChannel, row.channel);
        if (!row.readdressed)
        {
            EXPECT_EQ(copy->dmxUniverse, -1);
            EXPECT_EQ(copy->dmxChannel, -1);
            continue;
        }
        EXPECT_TRUE(copy->dmxUniverse != row.universe || copy->dmxChannel != row.channel) << row.universe;
        EXPECT_GE(copy->dmxUniverse, 1);
        EXPECT_GE(copy->dmxChannel, 1);
        EXPECT_LE(copy->dmxChannel, 512);
        EXPECT_TRUE(log.Contains("DMX universe (" + std::to_string(copy->dmxUniverse) + ") and channel (" +
                                 std::to_string(copy->dmxChannel) + ") applied"));
    }
}

TEST_F(ContentEditingTest, RemovingALayerIsUndoneWithItsPlace)
{
    VLayer* a = Layer("A", 0.0f, 10.0f, 0);
    Layer("B", 20.0f, 10.0f, 1);
    const uint32_t id = a->VXId();
    Select({a});
    undo->BeginTransaction("Delete");
    timeline->RemoveLayer(a);
    undo->EndTransaction(true);
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_TRUE(timeline->MultiSelection.Selection().empty());
    EXPECT_EQ(SavedLayers(), (std::vector<SavedLayer>{{"B", 20, 10, 1}}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(SavedLayersByName(), (std::vector<SavedLayer>{{"A", 0, 10, 0}, {"B", 20, 10, 1}}));
    EXPECT_NE(FindObjectById(id), nullptr);
}

TEST_F(ContentEditingTest, ANewLayerFindsTheFirstLaneWithRoom)
{
    Layer("A", 0.0f, 100.0f, 0);
    Layer("B", 10.0f, 100.0f, 1);
    float start = 20.0f, duration = -1.0f;
    int lane = 0;
    timeline->FindLayerPlacement(start, duration, lane, {});
    EXPECT_EQ(lane, 2);
    EXPECT_FLOAT_EQ(duration, 30.0f);  // the default layer duration
    EXPECT_FLOAT_EQ(start, 20.0f);

    // Every lane is taken at that time, the pending layer included: a new lane, same start.
    VLayer* pending = CreateObject<VLayer>(AllocateObjectId(nullptr), timeline, 0.0f, 100.0f, 2.0f);
    start = 20.0f;
    duration = 5.0f;
    lane = 0;
    timeline->FindLayerPlacement(start, duration, lane, {pending});
    EXPECT_EQ(lane, 3);
    EXPECT_EQ(timeline->Lanes.Size(), 4u);
    EXPECT_FLOAT_EQ(start, 20.0f);
    EXPECT_TRUE(log.Contains("New timeline lane added."));
    // A layer of the default length that finds no room gets a new lane and that length.
    VLayer* onNewLane = CreateObject<VLayer>(AllocateObjectId(nullptr), timeline, 0.0f, 100.0f, 3.0f);
    start = 20.0f;
    duration = -1.0f;
    lane = 0;
    timeline->FindLayerPlacement(start, duration, lane, {pending, onNewLane});
    EXPECT_EQ(lane, 4);
    EXPECT_EQ(timeline->Lanes.Size(), 5u);
    EXPECT_FLOAT_EQ(duration, 30.0f);
    EXPECT_FLOAT_EQ(start, 20.0f);
    RemoveObject(static_cast<VXTimelineElement*>(onNewLane));
    RemoveObject(static_cast<VXTimelineElement*>(pending));
}

// A new layer snaps to the end of the layer before it and ends where the next one starts.
TEST_F(ContentEditingTest, ANewLayerSnapsBetweenItsNeighbours)
{
    timeline->View->zoom = 18.0f;  // 10 s across 1024 px: a reach of about 0.16 s
    Layer("before", 0.0f, 10.0f, 0);
    Layer("after", 15.0f, 10.0f, 0);
    float start = 10.1f, duration = 30.0f;
    timeline->SnapLayerPlacement(start, duration, 0, {});
    EXPECT_FLOAT_EQ(start, 10.0f);
    EXPECT_FLOAT_EQ(duration, 5.0f);
}

TEST_F(ContentEditingTest, PointerTimesPreferSectionEdgesThenMarkersThenTheGrid)
{
    DropDefaultSection();
    timeline->View->zoom = 18.0f;  // a reach of about 0.16 s, grid steps of 0.5 s
    Section("S", 5.1f, 2.0f);
    Marker("M", 5.02f);
    float t = 5.0f;
    timeline->ClampPointerTime(t);
    EXPECT_FLOAT_EQ(t, 5.1f);  // the section edge, though the marker is nearer

    t = 9.2f;  // the grid's 9.0 is beyond reach
    timeline->ClampPointerTime(t);
    EXPECT_FLOAT_EQ(t, 9.2f);
    t = 9.1f;
    timeline->ClampPointerTime(t);
    EXPECT_FLOAT_EQ(t, 9.0f);
}

TEST_F(ContentEditingTest, TheDurationFitsTheContent)
{
    DropDefaultSection();
    timeline->FitDurationToContent();
    EXPECT_FLOAT_EQ(timeline->Duration.current, 600.0f);  // empty: unchanged
    Marker("late", 700.0f);
    timeline->FitDurationToContent();
    EXPECT_FLOAT_EQ(timeline->Duration.current, 700.0f);
    ASSERT_TRUE(Undo());
    EXPECT_FLOAT_EQ(timeline->Duration.current, 600.0f);
}

// Grabbing an edge keeps the grabbed layer alone on its lane and one selected layer on every
// other lane: the earliest for the left edge, the latest for the right.
TEST_F(ContentEditingTest, AnEdgeGrabKeepsOneLayerPerLane)
{
    for (bool left : {true, false})
    {
        timeline->ClearSelection();
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) timeline->RemoveLayer(l);
        VLayer* grabbed = Layer("grabbed", 0.0f, 5.0f, 0);
        VLayer* sameLane = Layer("same lane", 10.0f, 5.0f, 0);
        VLayer* early = Layer("early", 0.0f, 5.0f, 2);
        VLayer* late = Layer("late", 10.0f, 5.0f, 2);
        VLayer* alone = Layer("alone", 3.0f, 5.0f, 1);
        Select({sameLane, early, late, alone});
        timeline->ClickLayerEdge(grabbed, left);
        EXPECT_TRUE(grabbed->selected);
        EXPECT_FALSE(sameLane->selected);
        EXPECT_TRUE(alone->selected);
        EXPECT_EQ(early->selected, left);
        EXPECT_EQ(late->selected, !left);
        for (VXTimelineElement* e : timeline->MultiSelection.Selection()) EXPECT_TRUE(e->selected);
        EXPECT_EQ(timeline->MultiSelection.Selection().size(), 3u);
    }
}

// The right-hand part of a split has the program of the layer, with pin ids of its own: both
// halves stay in the project, and a wire or record that names a pin id finds one pin.
TEST_F(ContentEditingTest, TheHalvesOfASplitShareNoPinId)
{
    VLayer* layer = Layer("Clip", 10.0f, 20.0f, 0);
    ASSERT_TRUE(layer->AddNode(MakeForkNode(0, glm::vec2(0.0f), true)));
    const auto pinIds = [](VLayer* l) {
        std::vector<std::string> ids;
        for (VLayerNode* node : l->LayerWindow()->nodes)
        {
            for (VNodeInput* pin : node->inputs) ids.push_back(pin->UidText());
            for (VNodeOutput* pin : node->outputs) ids.push_back(pin->UidText());
        }
        return ids;
    };
    const std::vector<std::string> left = pinIds(layer);
    ASSERT_EQ(left.size(), 3u);
    Select({layer});
    timeline->SnappedPlayhead = 16.0;
    timeline->SplitSelectedAtPlayhead();
    VLayer* right = LayerNamed("Clip 1");
    ASSERT_NE(right, nullptr);
    const std::vector<std::string> copied = pinIds(right);
    ASSERT_EQ(copied.size(), left.size()) << "the copy carries the program";
    EXPECT_EQ(pinIds(layer), left) << "the left part keeps its ids";
    std::set<std::string> all(left.begin(), left.end());
    all.insert(copied.begin(), copied.end());
    EXPECT_EQ(all.size(), 2 * left.size());
}

// The right-hand part of a split carries the layer's own variables, and an Increment of its
// program adds to the copy's variable, as the copy's reference nodes read it: the stored
// variable is the left part's, which is another layer's to the copy.
TEST_F(ContentEditingTest, ASplitCopysIncrementAddsToTheCopysOwnVariable)
{
    VLayer* layer = Layer("Clip", 10.0f, 20.0f, 0);
    VVariableSubList* custom = layer->variables->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    VVariable* count = layer->variables->AddVariableOfType(custom, VariableType_Float);
    ASSERT_NE(count, nullptr);
    count->Name.SetText("Count");
    auto* increment = static_cast<VIncrementNode*>(MakeIncrementNode(AllocateObjectId(), glm::vec2(0.0f), true));
    ASSERT_TRUE(layer->AddNode(increment));
    ASSERT_TRUE(increment->RebuildPins(VariableType_Float, VariableType_Float));
    increment->Variable.SetSilently(count);

    Select({layer});
    timeline->SnappedPlayhead = 16.0;
    timeline->SplitSelectedAtPlayhead();
    VLayer* right = LayerNamed("Clip 1");
    ASSERT_NE(right, nullptr);
    VIncrementNode* copied = nullptr;
    for (VLayerNode* node : right->LayerWindow()->nodes)
        if (auto* found = dynamic_cast<VIncrementNode*>(node)) copied = found;
    ASSERT_NE(copied, nullptr);
    copied->RefreshStatus();  // the status pass of the copy's first frame
    VVariable* own = copied->Variable.Value();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, count);
    EXPECT_EQ(std::string(own->NameText()), "Count");
    EXPECT_EQ(own->List(), right->variables);
    EXPECT_EQ(copied->statusBits & NodeStatus_NoReferenceSelected, 0u);
    EXPECT_EQ(increment->Variable.Value(), count) << "the left part keeps its own";
}
