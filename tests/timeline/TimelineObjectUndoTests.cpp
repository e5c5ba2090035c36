// Undo and redo of made and removed timeline objects through the real undo controller: lanes,
// markers, layers and timelines, with the focus moving on when the focused timeline goes.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/LogCapture.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/VLayer.h"
#include "variables/VariablesRegistration.h"
#include "logicdata/LogicRegistration.h"
#include "support/ObjectWorldKit.h"
#include "timeline/OscBinding.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineObjectUndo.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <rapidjson/document.h>

namespace
{
class TimelineObjectUndoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        SetProjectTimecodeRate(25.0f);
        registrar = worldtest::VariablesAndLogicRegistrar();
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineObjectUndo);
        manager = CreateTimelineManager();
        ASSERT_NE(manager, nullptr);
        manager->CreateDefaultContent();
        timeline = manager->GetFocusedTimeline();
        ASSERT_NE(timeline, nullptr);
        timeline->View->zoom = 22.0f;  // nothing within snapping reach
        undo->ClearHistory();
    }
    void TearDown() override
    {
        DestroyTimelineManager();
        ReleaseAllObjects();
        registrar.reset();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        SetProjectTimecodeRate(60.0f);
    }

    vxtest::LogCapture log;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    TimelineManager* manager = nullptr;
    VXTimeline* timeline = nullptr;
};

rapidjson::Document Parse(const char* text)
{
    rapidjson::Document doc;
    doc.Parse(text);
    return doc;
}
} // namespace

TEST_F(TimelineObjectUndoTest, AnAddedLaneIsUndoneAndRedone)
{
    const size_t lanes = timeline->Lanes.Size();
    undo->BeginTransaction("Add lane");
    TimelineLane* lane = timeline->AddLane();
    undo->EndTransaction(true);
    const uint32_t id = lane->VXId();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(timeline->Lanes.Size(), lanes);
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(Redo());
    ASSERT_EQ(timeline->Lanes.Size(), lanes + 1);
    EXPECT_EQ(timeline->Lanes.Items().back()->VXId(), id);
    EXPECT_EQ(std::string(timeline->Lanes.Items().back()->Name.Text()), "Track " + std::to_string(lanes + 1));
}

// Undoing an added layer takes away only its place: the same object comes back on redo.
TEST_F(TimelineObjectUndoTest, AnAddedLayerStaysAliveForItsRedo)
{
    undo->BeginTransaction("Add layer");
    VLayer* layer = timeline->CreateLayerAt(nullptr, 2.0f, 6.0f, 0);
    undo->EndTransaction(true);
    ASSERT_NE(layer, nullptr);
    const size_t objects = MasterObjectCount();
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(timeline->Layers.Empty());
    EXPECT_TRUE(IsObjectListed(layer));
    ASSERT_TRUE(Redo());
    ASSERT_EQ(timeline->Layers.Size(), 1u);
    EXPECT_EQ(timeline->Layers.Items()[0], layer);
    EXPECT_EQ(MasterObjectCount(), objects);  // no second layer beside it
}

TEST_F(TimelineObjectUndoTest, AnAddedMarkerIsUndoneAndRedone)
{
    undo->BeginTransaction("Add marker");
    VMarker* marker = timeline->AddMarkerAt(3.0);
    undo->EndTransaction(true);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(timeline->Markers.Empty());
    ASSERT_TRUE(Redo());
    ASSERT_EQ(timeline->Markers.Size(), 1u);
    EXPECT_EQ(timeline->Markers.Items()[0], marker);
    EXPECT_FLOAT_EQ(marker->Position.current.x, 3.0f);
}

// Undoing the creation of the focused timeline focuses the first timeline left.
TEST_F(TimelineObjectUndoTest, UndoingTheFocusedTimelinesCreationFocusesAnother)
{
    VXTimelineGroup* group = manager->FindGroupOf(timeline);
    ASSERT_NE(group, nullptr);
    undo->BeginTransaction("Add timeline");
    VXTimeline* added = group->CreateTimelineInGroup("");
    undo->EndTransaction(true);
    ASSERT_NE(added, nullptr);
    const uint32_t id = added->VXId();
    manager->FocusTimeline(added);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(manager->GetFocusedTimeline(), timeline);
    ASSERT_TRUE(Redo());
    EXPECT_NE(dynamic_cast<VXTimeline*>(FindObjectById(id)), nullptr);
    EXPECT_EQ(group->Timelines.Size(), 2u);
}

TEST_F(TimelineObjectUndoTest, RecordsWithoutWhatTheyNeedAreRefused)
{
    struct Row
    {
        const char* json;
        bool created;
        bool removed;
    };
    const Row rows[] = {
        {R"({"VXId":5,"VXType":50})", false, true},
        {R"({"VXId":5,"VXType":29})", false, false},                    // a layer without its timeline, and gone
        {R"({"VXId":5,"VXType":30,"Timeline":999999})", false, false},  // a timeline that is not there
        {R"({"VXType":19})", true, false},                             // nothing to remove without an id
        {R"({"VXId":5})", false, false},
    };
    for (const Row& row : rows)
    {
        rapidjson::Document doc = Parse(row.json);
        EXPECT_EQ(RemoveTimelineObjectForUndo(doc), row.removed) << row.json;
        if (!row.created)
        {
            EXPECT_FALSE(CreateTimelineObjectForUndo(doc)) << row.json;
        }
    }
}

// A record of a layer, marker or section whose id another object holds (a record from another
// machine) is refused with a line: no element is made under a placeholder id, outside every
// timeline's lists.
TEST_F(TimelineObjectUndoTest, AnElementRecordWhoseIdIsTakenIsRefused)
{
    ASSERT_FALSE(timeline->Lanes.Empty());
    const uint32_t lane = timeline->Lanes.Items().front()->VXId();
    // Layers, markers and sections; lanes, timelines, timeline groups, offset entries and OSC
    // bindings: made under a placeholder id, each would live outside every list that names it.
    for (int type : {29, 30, 31, 16, 19, 38, 39, 10})
    {
        SCOPED_TRACE(type);
        const uint32_t taken = type == 16 ? timeline->VXId() : lane;
        const std::string json = "{\"VXId\":" + std::to_string(taken) + ",\"VXType\":" + std::to_string(type) +
                                 ",\"Timeline\":" + std::to_string(timeline->VXId()) + "}";
        rapidjson::Document doc = Parse(json.c_str());
        const size_t objects = AllObjects().size();
        log.Reset();
        EXPECT_FALSE(CreateTimelineObjectForUndo(doc));
        EXPECT_EQ(AllObjects().size(), objects);
        EXPECT_EQ(FindObjectById(kPendingObjectId), nullptr);
        EXPECT_TRUE(log.Contains("is not made")) << log.Text();
    }
    // A record of the lane its timeline still holds finds it there: nothing more is made.
    const std::string json = "{\"VXId\":" + std::to_string(lane) + ",\"VXType\":16}";
    rapidjson::Document doc = Parse(json.c_str());
    const size_t objects = AllObjects().size();
    EXPECT_TRUE(CreateTimelineObjectForUndo(doc));
    EXPECT_EQ(AllObjects().size(), objects);
}

// A timeline made and then a layer, a marker and a section on it; both taken back and both
// made again: the elements come back on the timeline that was made again, owned by it, and not
// by the one that was deleted.
TEST_F(TimelineObjectUndoTest, ElementsMadeAgainBelongToTheirTimelineMadeAgain)
{
    VXTimelineGroup* group = manager->FindGroupOf(timeline);
    ASSERT_NE(group, nullptr);
    undo->BeginTransaction("Add timeline");
    VXTimeline* added = group->CreateTimelineInGroup("Encore");
    undo->EndTransaction(true);
    const uint32_t timelineId = added->VXId();
    added->View->zoom = 22.0f;  // nothing within snapping reach
    undo->BeginTransaction("Add content");
    VLayer* layer = added->CreateLayerAt(nullptr, 2.0f, 6.0f, 0);
    VMarker* marker = added->AddMarkerAt(4.0);
    undo->EndTransaction(true);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(marker, nullptr);
    const uint32_t layerId = static_cast<VXTimelineElement*>(layer)->VXId();
    const uint32_t markerId = marker->VXId();

    ASSERT_TRUE(Undo());  // the content
    ASSERT_TRUE(Undo());  // the timeline
    EXPECT_EQ(FindObjectById(timelineId), nullptr);
    ASSERT_TRUE(Redo());
    ASSERT_TRUE(Redo());
    auto* again = dynamic_cast<VXTimeline*>(FindObjectById(timelineId));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Layers.Size(), 1u);
    ASSERT_EQ(again->Markers.Size(), 1u);
    VLayer* layerAgain = again->Layers.Items().front();
    VMarker* markerAgain = again->Markers.Items().front();
    EXPECT_EQ(static_cast<VXTimelineElement*>(layerAgain)->VXId(), layerId);
    EXPECT_EQ(markerAgain->VXId(), markerId);
    EXPECT_EQ(layerAgain->OwningTimeline(), static_cast<LayerTimeline*>(again));
    EXPECT_EQ(markerAgain->OwningTimeline(), again);
    EXPECT_FLOAT_EQ(layerAgain->Start(), 2.0f);
    // One object each, not a second beside a left-over one.
    size_t layers = 0;
    for (VXObject* o : AllObjects())
        if (o && o->VXType == VXType_Layer) ++layers;
    EXPECT_EQ(layers, 1u);
    // The timeline steps its content (a layer owned by a deleted timeline would be read here).
    again->Update(*group);
    again->UpdateLayers(*group);
}

// An element whose making is undone leaves the timeline's selection with its place: the
// properties of the selection no longer count it, and a redo brings it back unselected.
TEST_F(TimelineObjectUndoTest, AnElementWhoseMakingIsUndoneLeavesTheSelection)
{
    undo->BeginTransaction("Add layer");
    VLayer* kept = timeline->CreateLayerAt(nullptr, 2.0f, 6.0f, 0);
    undo->EndTransaction(true);
    undo->BeginTransaction("Add layer");
    VLayer* undone = timeline->CreateLayerAt(nullptr, 12.0f, 6.0f, 1);
    undo->EndTransaction(true);
    undo->BeginTransaction("Add marker");
    VMarker* marker = timeline->AddMarkerAt(20.0);
    undo->EndTransaction(true);
    timeline->ClearSelection();
    for (VXTimelineElement* e : {static_cast<VXTimelineElement*>(kept), static_cast<VXTimelineElement*>(undone),
                                 static_cast<VXTimelineElement*>(marker)})
        timeline->SelectElement(e);
    ASSERT_EQ(timeline->MultiSelection.Selection().size(), 3u);
    ASSERT_TRUE(Undo());  // the marker
    ASSERT_TRUE(Undo());  // the second layer
    const auto& selection = timeline->MultiSelection.Selection();
    EXPECT_EQ(selection.size(), 1u);
    EXPECT_TRUE(timeline->MultiSelection.Contains(kept));
    EXPECT_FALSE(timeline->MultiSelection.Contains(undone));
    EXPECT_FALSE(timeline->MultiSelection.Contains(marker));
    EXPECT_FALSE(undone->selected);
    EXPECT_FALSE(marker->selected);
    ASSERT_TRUE(Redo());
    ASSERT_TRUE(Redo());
    EXPECT_EQ(timeline->Layers.Size(), 2u);
    EXPECT_EQ(timeline->Markers.Size(), 1u);
}

TEST_F(TimelineObjectUndoTest, ASectionWhoseMakingIsUndoneCannotBeFollowed)
{
    ASSERT_TRUE(manager->CreateSectionAtPlayhead(30.0f));
    VXSection* section = timeline->Sections.Items().back();
    // Chosen in the follow table's list of all sections, then its making is undone.
    timeline->FollowTableSelection = section;
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(IsObjectListed(section));  // kept for a redo, off the timeline
    EXPECT_EQ(timeline->FollowTableSelection, nullptr);

    // Neither the table's ">" nor any other caller can make it a followed section while it is
    // off the timeline, and the timeline's own sections still can be.
    const size_t steps = undo->History().size();
    timeline->AddFollowedSection(section);
    EXPECT_TRUE(timeline->followSections.Items().empty());
    EXPECT_EQ(undo->History().size(), steps);
    VXSection* own = timeline->Sections.Items().front();
    timeline->AddFollowedSection(own);
    ASSERT_EQ(timeline->followSections.Size(), 1u);
    EXPECT_EQ(timeline->followSections.Items()[0], own);
}

// A removal record for a lane that its timeline still holds (a peer's, one replayed out of its
// order) leaves the lane where it is: deleted, it would stay in the timeline's lane list.
TEST_F(TimelineObjectUndoTest, ARemovalRecordLeavesALaneItsTimelineStillHolds)
{
    TimelineLane* lane = timeline->Lanes.Items().front();
    const uint32_t id = lane->VXId();
    const size_t lanes = timeline->Lanes.Size();
    const std::string json = "{\"VXId\": " + std::to_string(id) + ", \"VXType\": 16}";
    rapidjson::Document doc = Parse(json.c_str());
    EXPECT_TRUE(RemoveTimelineObjectForUndo(doc));
    EXPECT_EQ(FindObjectById(id), lane);
    ASSERT_EQ(timeline->Lanes.Size(), lanes);
    EXPECT_EQ(timeline->Lanes.Items().front(), lane);

    // Once the timeline has let it go, the same record removes it.
    undo->BeginTransaction("");
    timeline->Lanes.Erase(0);
    undo->EndTransaction(true);
    EXPECT_TRUE(RemoveTimelineObjectForUndo(doc));
    EXPECT_EQ(FindObjectById(id), nullptr);
}

// A peer's record that makes markers without their cue bindings (an older program's record): the
// bindings made for them get ids of their own once the record is applied, each found by its id,
// where they kept the pending id and shared it, so that a later record for one reached another.
TEST_F(TimelineObjectUndoTest, ObjectsARecordMakesWithoutStoredIdsGetIdsOfTheirOwn)
{
    const std::string owner = std::to_string(timeline->VXId());
    const std::string record =
        R"({"UndoRedo":[{"Stage":8,"Event":7,"Data":{"VXId":900,"VXType":30,"Timeline":)" + owner +
        R"(,"Name":"Old","Pos":1.0}},{"Stage":8,"Event":7,"Data":{"VXId":901,"VXType":30,"Timeline":)" + owner +
        R"(,"Name":"Older","Pos":2.0}}]})";
    ASSERT_TRUE(ApplyUndoRecord(record, false));
    std::set<uint32_t> ids;
    for (uint32_t id : {900u, 901u})
    {
        auto* marker = dynamic_cast<VMarker*>(FindObjectById(id));
        ASSERT_NE(marker, nullptr) << id;
        ASSERT_NE(marker->Binding, nullptr);
        EXPECT_NE(marker->Binding->VXId(), kPendingObjectId);
        EXPECT_EQ(FindObjectById(marker->Binding->VXId()), marker->Binding);
        ids.insert(marker->Binding->VXId());
    }
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(FindObjectById(kPendingObjectId), nullptr);
}

// A record that takes away a timeline object already gone (removed meanwhile by a machine's
// record) could not be applied in full: it reports that, for every kind it knows, where it
// reported success.
TEST_F(TimelineObjectUndoTest, ARecordRemovingAnObjectThatIsGoneReportsFailure)
{
    const int kinds[] = {VXType_Layer,    VXType_Marker,          VXType_Section,
                         VXType_Timeline, VXType_TimelineGroup,    VXType_SequenceTimelineLane,
                         VXType_TimelineOffsetContainer, VXType_OscVariableBinding};
    ASSERT_EQ(FindObjectById(4242), nullptr);
    for (int kind : kinds)
    {
        SCOPED_TRACE(kind);
        const std::string record =
            R"({"UndoRedo":[{"Stage":8,"Event":8,"Data":{"VXId":4242,"VXType":)" + std::to_string(kind) + "}}]}";
        EXPECT_FALSE(ApplyUndoRecord(record, false));
    }
    // One that is there is taken away with success.
    VMarker* marker = timeline->Markers.Empty() ? nullptr : timeline->Markers.Items().front();
    if (!marker)
    {
        marker = CreateObjectWithNewId<VMarker>(timeline, 3.0f);
        timeline->Markers.Items().push_back(marker);
    }
    const std::string record = R"({"UndoRedo":[{"Stage":8,"Event":8,"Data":{"VXId":)" +
                               std::to_string(marker->VXId()) + R"(,"VXType":)" + std::to_string(VXType_Marker) + "}}]}";
    EXPECT_TRUE(ApplyUndoRecord(record, false));
    EXPECT_TRUE(std::find(timeline->Markers.begin(), timeline->Markers.end(), marker) == timeline->Markers.end());
}
