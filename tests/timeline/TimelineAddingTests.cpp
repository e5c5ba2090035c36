// Adding layers, sections, markers and lanes to a real timeline: default names, event nodes,
// selection, undo records and log lines.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/LogCapture.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/VLayer.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "variables/VVariableList.h"
#include "variables/VariablesRegistration.h"
#include "logicdata/LogicRegistration.h"
#include "support/ObjectWorldKit.h"
#include "timeline/TimelineAdding.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <memory>
#include <rapidjson/document.h>
#include <string>

namespace
{
// What a drop hands over: an item of a drag kind with a label. The asset kind and stage-object
// type are what the hooks answer for it.
struct DroppedItem : VDragDropItem
{
    DroppedItem(int32_t kind, std::string label, int detail = -1) : VDragDropItem(kind), label(std::move(label)), detail(detail) {}
    std::string GetDragLabel() override { return label; }
    std::string label;
    int detail;
};

class TimelineAddingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        registrar = worldtest::VariablesAndLogicRegistrar();
        SetProjectTimecodeRate(25.0f);
        TimelineAddingHooks& hooks = GetTimelineAddingHooks();
        hooks = TimelineAddingHooks{};
        hooks.assetKindOf = [](VDragDropItem* item) { return static_cast<DroppedItem*>(item)->detail; };
        hooks.actorTypeOf = [](VDragDropItem* item) { return static_cast<DroppedItem*>(item)->detail; };
        timeline = CreateObject<VXTimeline>(AllocateObjectId(nullptr), true);
        // Zoomed in far enough that nothing lies within snapping reach of where things are put.
        timeline->View->zoom = 22.0f;
        log.Reset();
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        registrar.reset();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        GetTimelineAddingHooks() = TimelineAddingHooks{};
        SetProjectTimecodeRate(60.0f);
    }
    // The events of the last history entry.
    rapidjson::Document LastRecord()
    {
        rapidjson::Document doc;
        EXPECT_FALSE(undo->History().empty());
        if (!undo->History().empty()) doc.Parse(undo->History().back().record.c_str());
        return doc;
    }
    static int CountEvents(const rapidjson::Value& record, int stage, int event)
    {
        int n = 0;
        const rapidjson::Value* events = record.IsArray() ? &record : nullptr;
        if (!events && record.IsObject())
            for (auto it = record.MemberBegin(); it != record.MemberEnd(); ++it)
                if (it->value.IsArray()) events = &it->value;
        if (!events) return 0;
        for (const auto& e : events->GetArray())
            if (e.IsObject() && e.HasMember("Stage") && e["Stage"].GetInt() == stage && e.HasMember("Event") &&
                e["Event"].GetInt() == event)
                ++n;
        return n;
    }

    vxtest::LogCapture log;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    VXTimeline* timeline = nullptr;
};

VLayerNode* NodeOfType(VLayer* layer, int type)
{
    for (VLayerNode* n : layer->nodes)
        if (n->TypeId() == type) return n;
    return nullptr;
}
} // namespace

TEST(TimelineAddingNames, DroppedNamesAreCutToFitALayerName)
{
    EXPECT_EQ(DroppedLayerName("(Asset)", "clip"), "(Asset)clip");
    EXPECT_EQ(DroppedLayerName("(Asset)", ""), "");
    // 28 characters stay whole; from 29 on the name keeps 28 and gets "...".
    const std::string name28 = "(Asset)" + std::string(21, 'a');
    EXPECT_EQ(DroppedLayerName("(Asset)", std::string(21, 'a')), name28);
    const std::string cut = DroppedLayerName("", std::string(30, 'b'));
    EXPECT_EQ(cut, std::string(28, 'b') + "...");
    EXPECT_LE(cut.size(), 31u);
}

TEST_F(TimelineAddingTest, ANewLayerIsNamedAfterWhatWasDropped)
{
    struct Row
    {
        int32_t dragKind;
        int detail;
        const char* label;
        const char* name;
    };
    const Row rows[] = {
        {1, 1, "still.png", "Layer 1"},            // an image asset
        {1, 2, "intro.mov", "(Asset)intro.mov"},   // a video asset
        {1, 8, "music.wav", "(Asset)music.wav"},
        {3, 4, "Projector 1", "(Mapping)Projector 1"},
        {3, 7, "Camera", "(Actor)Camera"},
        {2, -1, "Stage left", "(Canvas)Stage left"},
        {10, -1, "Lights", "(Device)Lights"},
        {10, -1, "", "Layer 1"},
        {1, 2, "a-very-long-video-file-name.mov", "(Asset)a-very-long-video-fil..."},
    };
    for (const Row& row : rows)
    {
        DroppedItem item(row.dragKind, row.label, row.detail);
        VLayer* layer = timeline->MakeLayer(&item, 0.0f, 10.0f, 0);
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->Name.Text(), row.name) << row.label;
        RemoveObject(layer);
    }
    VLayer* plain = timeline->MakeLayer(nullptr, 0.0f, 10.0f, 0);
    EXPECT_STREQ(plain->Name.Text(), "Layer 1");
    EXPECT_TRUE(timeline->Layers.Empty());  // made, not placed
    RemoveObject(plain);
}

// A new layer has its three event nodes (On Begin above, On End below), its variables, and is
// the only selected element; the add is one create event and one change of the layer list.
TEST_F(TimelineAddingTest, CreateLayerAtPlacesSelectsAndRecordsTheLayer)
{
    VLayer* first = timeline->CreateLayerAt(nullptr, 1.0f, 5.0f, 0);
    ASSERT_NE(first, nullptr);
    undo->BeginTransaction("Add layer");
    VLayer* layer = timeline->CreateLayerAt(nullptr, 12.0f, 8.0f, 1);
    undo->EndTransaction(true);
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->Name.Text(), "Layer 2");
    EXPECT_FLOAT_EQ(layer->Start(), 12.0f);
    EXPECT_FLOAT_EQ(layer->Duration(), 8.0f);
    EXPECT_EQ(layer->Lane(), 1);
    EXPECT_EQ(layer->DragAnchorPosition.x, 12.0f);
    ASSERT_EQ(timeline->Layers.Size(), 2u);
    EXPECT_EQ(timeline->Layers.Items().back(), layer);

    VLayerNode* begin = NodeOfType(layer, 0);
    VLayerNode* tick = NodeOfType(layer, 1);
    VLayerNode* end = NodeOfType(layer, 2);
    ASSERT_TRUE(begin && tick && end);
    EXPECT_LT(begin->Position.current.y, tick->Position.current.y);
    EXPECT_LT(tick->Position.current.y, end->Position.current.y);
    ASSERT_NE(layer->variables, nullptr);
    EXPECT_NE(layer->variables->FindGroup("General"), nullptr);

    EXPECT_TRUE(layer->selected);
    EXPECT_FALSE(first->selected);
    ASSERT_EQ(timeline->MultiSelection.Selection().size(), 1u);
    EXPECT_EQ(timeline->MultiSelection.Selection()[0], layer);

    rapidjson::Document record = LastRecord();
    EXPECT_EQ(CountEvents(record, UndoStage_Objects, UndoEvent_Create), 1);
    EXPECT_EQ(CountEvents(record, UndoStage_Property, UndoEvent_PropertyChange), 1) << undo->History().back().record;
    EXPECT_TRUE(log.Contains("New layer added."));
}

TEST_F(TimelineAddingTest, MarkersSnapToFramesAndAreNumbered)
{
    struct Row
    {
        bool snap;
        double at;
        float time;
    };
    int number = 1;
    // Without the preference the time is taken as given; the editor's placement still puts a
    // new marker on a whole frame.
    for (const Row& row : {Row{true, 1.03, 1.04f}, Row{false, 1.03, 1.04f}, Row{false, 2.0, 2.0f}})
    {
        GetTimelineAddingHooks().snapToFrame = [snap = row.snap] { return snap; };
        undo->BeginTransaction("Add marker");
        VMarker* marker = timeline->AddMarkerAt(row.at);
        undo->EndTransaction(true);
        ASSERT_NE(marker, nullptr);
        EXPECT_NEAR(marker->Position.current.x, row.time, 1e-5) << row.at;
        EXPECT_EQ(std::string(marker->Name.Text()), "Marker " + std::to_string(number++));
        rapidjson::Document record = LastRecord();
        EXPECT_EQ(CountEvents(record, UndoStage_Objects, UndoEvent_Create), 1);
        EXPECT_EQ(CountEvents(record, UndoStage_Property, UndoEvent_PropertyChange), 1);
    }
    EXPECT_EQ(timeline->Markers.Size(), 3u);
    EXPECT_TRUE(log.Contains("New marker added."));
}

TEST_F(TimelineAddingTest, LanesAndSectionsAreNumberedByWhatIsThere)
{
    undo->BeginTransaction("Add lane");
    TimelineLane* lane = timeline->AddLane();
    undo->EndTransaction(true);
    ASSERT_NE(lane, nullptr);
    EXPECT_STREQ(lane->Name.Text(), "Track 1");
    EXPECT_STREQ(timeline->AddLane()->Name.Text(), "Track 2");
    EXPECT_EQ(timeline->Lanes.Size(), 2u);
    EXPECT_TRUE(log.Contains("New timeline lane added."));

    VXSection* section = timeline->CreateSectionAt(4.0f);
    ASSERT_NE(section, nullptr);
    EXPECT_STREQ(section->Name.Text(), "Section 1");
    EXPECT_FLOAT_EQ(section->Start(), 4.0f);
    EXPECT_TRUE(timeline->Sections.Empty());  // the caller appends it
    RemoveObject(section);
}

// While ids are deferred (a load or a paste) new elements take the pending id.
TEST_F(TimelineAddingTest, ElementsMadeWhileIdsAreDeferredWaitForTheirIds)
{
    EnterFreshIdScope();
    VMarker* marker = timeline->AddMarkerAt(2.0);
    TimelineLane* lane = timeline->AddLane();
    LeaveFreshIdScope();
    EXPECT_EQ(marker->VXId(), kPendingObjectId);
    EXPECT_EQ(lane->VXId(), kPendingObjectId);
    ResolvePendingObjectIds();
    EXPECT_NE(marker->VXId(), kPendingObjectId);
}

// Placed by hand, a new layer snaps to the end of the layer before it and stops at the next one;
// a layer put over another wins the overlap; a marker snaps to a nearby layer edge.
TEST_F(TimelineAddingTest, NewLayersAndMarkersSnapWhenPlaced)
{
    timeline->View->zoom = 18.0f;  // 10 s across 1024 px: a reach of about 0.16 s
    timeline->AddLane();
    VLayer* first = timeline->CreateLayerAt(nullptr, 0.0f, 10.0f, 0);
    VLayer* next = timeline->CreateLayerAt(nullptr, 15.0f, 10.0f, 0);
    VLayer* between = timeline->CreateLayerAt(nullptr, 10.1f, 30.0f, 0);
    ASSERT_TRUE(first && next && between);
    EXPECT_FLOAT_EQ(between->Start(), 10.0f);
    EXPECT_FLOAT_EQ(between->Duration(), 5.0f);
    EXPECT_FLOAT_EQ(next->Start(), 15.0f);

    VLayer* over = timeline->CreateLayerAt(nullptr, 20.0f, 2.0f, 0);
    ASSERT_NE(over, nullptr);
    EXPECT_FLOAT_EQ(next->Start(), 15.0f);
    EXPECT_FLOAT_EQ(next->Duration(), 5.0f);  // cut back to where the new layer starts
    EXPECT_TRUE(log.Contains("Resizing \"Layer 2\""));

    VMarker* marker = timeline->AddMarkerAt(14.95);
    ASSERT_NE(marker, nullptr);
    EXPECT_FLOAT_EQ(marker->Time(), 15.0f);
}
