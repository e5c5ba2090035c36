// The timeline clipboard on the real manager, timelines, layers and undo controller: copies and
// pastes as the editor's Ctrl+C and Ctrl+V run them, the free DMX block search, and hostile
// clipboard texts that must paste nothing and leave no undo step.
#include "timeline/editor/ManagerTestKit.h"

#include "core/util/LogMessage.h"
#include "catalogue/VLayerWindow.h"
#include "core/util/ObjectHousekeeping.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "layers/VLayer.h"
#include "timeline/OscBinding.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/editor/TimelineClipboard.h"
#include "timeline/editor/TimelineEditorPointer.h"
#include "variables/V1Curve.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace
{
class TimelineClipboardTest : public managertest::ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        group = AddGroup(1);
        timeline = group->Timelines.Items()[0];
        manager->FocusTimeline(timeline);
        SetClipboardText("");
        GetTimelineEditorPointer() = TimelineEditorPointer{};
    }

    VLayer* AddLayer(float start, float duration, int lane)
    {
        undo->BeginTransaction("add");
        VLayer* layer = timeline->CreateLayerAt(nullptr, start, duration, lane);
        undo->EndTransaction(true);
        return layer;
    }

    // Ctrl+V as the lane editor runs it: one transaction kept only when something was pasted.
    bool PasteAt(float time, float lane)
    {
        GetTimelineEditorPointer().time = time;
        GetTimelineEditorPointer().lane = lane;
        undo->BeginTransaction("Pasting movables from clipboard");
        const bool pasted = manager->PasteTimelineContent();
        undo->EndTransaction(pasted);
        return pasted;
    }

    VXTimelineGroup* group = nullptr;
    VXTimeline* timeline = nullptr;
};

TEST_F(TimelineClipboardTest, PastingTwiceMakesTwoCopiesWithNewIdsNamesAndDmxBlocks)
{
    VLayer* original = AddLayer(10.0f, 20.0f, 0);
    ASSERT_NE(original, nullptr);
    original->SetDmxAddress(1, 1);
    const unsigned channels = original->CountDmxChannels();
    ASSERT_GT(channels, 0u);
    VMarker* marker = timeline->AddMarkerAt(12.0);
    ASSERT_NE(marker, nullptr);
    timeline->ClearSelection();
    timeline->SelectElement(original);
    timeline->SelectElement(marker);
    manager->CopyTimelineContent();
    EXPECT_TRUE(log.Contains("Copied to clipboard"));

    const size_t before = undo->History().size();
    ASSERT_TRUE(PasteAt(100.0f, 0.0f));
    ASSERT_TRUE(PasteAt(200.0f, 0.0f));
    EXPECT_EQ(undo->History().size(), before + 2);

    ASSERT_EQ(timeline->Layers.Size(), 3u);
    ASSERT_EQ(timeline->Markers.Size(), 3u);
    std::set<uint32_t> ids;
    std::set<std::string> names;
    std::vector<std::pair<int, int>> blocks;
    for (VLayer* layer : timeline->Layers.Items())
    {
        ids.insert(static_cast<VXTimelineElement*>(layer)->VXId());
        names.insert(layer->Name.Text());
        blocks.push_back({layer->dmxUniverse, layer->dmxChannel});
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(names.size(), 3u);
    // The second paste lands relative to the first one's place: its layer was on the clipboard.
    std::vector<float> starts;
    for (VLayer* layer : timeline->Layers.Items()) starts.push_back(layer->Start());
    std::sort(starts.begin(), starts.end());
    EXPECT_FLOAT_EQ(starts[0], original->Start());
    EXPECT_FLOAT_EQ(starts[1], 100.0f);
    EXPECT_FLOAT_EQ(starts[2], 200.0f);
    // Each copy got its own block right after the one before, inside universe 1.
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(blocks[0], std::make_pair(1, 1));
    EXPECT_EQ(blocks[1], std::make_pair(1, 1 + static_cast<int>(channels)));
    EXPECT_EQ(blocks[2], std::make_pair(1, 1 + 2 * static_cast<int>(channels)));
    EXPECT_TRUE(log.Contains("DMX universe (1) and channel ("));

    // One undo takes the second paste away whole.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(timeline->Layers.Size(), 2u);
    EXPECT_EQ(timeline->Markers.Size(), 2u);
}

// Two pastes of one copied layer: every pin of the three programs has an id of its own, so
// that a wire or a binding stored by pin id finds the pin of its own layer.
TEST_F(TimelineClipboardTest, ALayerPastedTwiceGivesEveryPinOfTheThreeLayersItsOwnId)
{
    VLayer* original = AddLayer(10.0f, 20.0f, 0);
    ASSERT_NE(original, nullptr);
    auto pinIds = [](VLayer* layer) {
        std::vector<std::string> ids;
        for (VLayerNode* node : layer->LayerWindow()->nodes)
        {
            if (node->InLife) ids.push_back(node->InLife->UidText());
            if (node->OutLife) ids.push_back(node->OutLife->UidText());
            for (VNodeInput* pin : node->inputs) ids.push_back(pin->UidText());
            for (VNodeOutput* pin : node->outputs) ids.push_back(pin->UidText());
        }
        return ids;
    };
    const size_t perLayer = pinIds(original).size();
    ASSERT_GT(perLayer, 0u);
    timeline->ClearSelection();
    timeline->SelectElement(original);
    manager->CopyTimelineContent();
    ASSERT_TRUE(PasteAt(100.0f, 0.0f));
    ASSERT_TRUE(PasteAt(200.0f, 0.0f));
    ASSERT_EQ(timeline->Layers.Size(), 3u);
    std::set<std::string> all;
    for (VLayer* layer : timeline->Layers.Items())
    {
        const std::vector<std::string> ids = pinIds(layer);
        EXPECT_EQ(ids.size(), perLayer);
        all.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(all.size(), 3 * perLayer);
}

// A node's variable group remembers each input with an attribute by the input's id. A pasted
// layer's pins take ids of their own, and the copy's group follows them: making the group again
// on the copy binds the variables the copy brought along instead of adding a second set.
TEST_F(TimelineClipboardTest, APastedLayersNodeGroupStillKnowsItsNodesInputs)
{
    constexpr int kValuesNodeType = 51;
    VLayer* original = AddLayer(10.0f, 20.0f, 0);
    ASSERT_NE(original, nullptr);
    VLayerNode* node = CreateNodeOfType(kValuesNodeType, original, glm::vec2(0.0f));
    ASSERT_TRUE(node && original->AddNode(node));
    ASSERT_FALSE(node->inputs.empty());
    node->inputs[0]->attribute = "amount";
    undo->BeginTransaction("");
    ASSERT_TRUE(original->CreateNodeVariableGroup(node, true));
    undo->EndTransaction(true);
    original->ApplyPendingEdits();
    VVariableSubList* group = original->variables->GroupList().back();
    ASSERT_EQ(group->OwnerNodeId.Value(), node->VXId());
    const size_t count = group->Variables().size();
    ASSERT_GT(count, 0u);
    ASSERT_EQ(group->Variables()[0]->IOAttribute, node->inputs[0]->UidText());

    timeline->ClearSelection();
    timeline->SelectElement(original);
    manager->CopyTimelineContent();
    ASSERT_TRUE(PasteAt(100.0f, 0.0f));
    ASSERT_EQ(timeline->Layers.Size(), 2u);
    VLayer* copy = timeline->Layers.Items()[0] == original ? timeline->Layers.Items()[1] : timeline->Layers.Items()[0];
    copy->ApplyPendingEdits();
    auto found = std::find_if(copy->nodes.begin(), copy->nodes.end(),
                              [](VLayerNode* n) { return n && n->TypeId() == kValuesNodeType; });
    ASSERT_NE(found, copy->nodes.end());
    VLayerNode* copied = *found;
    ASSERT_NE(copied->inputs[0]->UidText(), node->inputs[0]->UidText());
    ASSERT_NE(copy->variables, nullptr);
    VVariableSubList* copiedGroup = copy->variables->GroupList().back();
    ASSERT_EQ(copiedGroup->OwnerNodeId.Value(), copied->VXId());
    ASSERT_EQ(copiedGroup->Variables().size(), count);
    EXPECT_EQ(copiedGroup->Variables()[0]->IOAttribute, copied->inputs[0]->UidText());

    undo->BeginTransaction("");
    ASSERT_TRUE(copy->CreateNodeVariableGroup(copied, true));
    undo->EndTransaction(true);
    copy->ApplyPendingEdits();
    EXPECT_EQ(copiedGroup->Variables().size(), count);
    // The original's group is untouched by the copy.
    EXPECT_EQ(group->Variables()[0]->IOAttribute, node->inputs[0]->UidText());
}

// A pasted layer, section and marker whose names fill their fields still get names of their own:
// the number that sets a copy apart is not cut off by the field.
TEST_F(TimelineClipboardTest, PastedElementsWithFullLengthNamesStillGetNamesOfTheirOwn)
{
    VLayer* layer = AddLayer(10.0f, 20.0f, 0);
    ASSERT_NE(layer, nullptr);
    VMarker* marker = timeline->AddMarkerAt(12.0);
    ASSERT_NE(marker, nullptr);
    VXSection* section = timeline->CreateSectionAt(40.0f);
    ASSERT_NE(section, nullptr);
    timeline->Sections.PushBack(section);
    const std::string full(sizeof(layer->Name.current) - 1, 'L');
    layer->Name.SetText(full);
    marker->Name.SetText(std::string(sizeof(marker->Name.current) - 1, 'M'));
    section->Name.SetText(std::string(sizeof(section->Name.current) - 1, 'S'));
    timeline->ClearSelection();
    for (VXTimelineElement* element : {static_cast<VXTimelineElement*>(layer), static_cast<VXTimelineElement*>(marker),
                                       static_cast<VXTimelineElement*>(section)})
        timeline->SelectElement(element);
    manager->CopyTimelineContent();
    ASSERT_TRUE(PasteAt(100.0f, 0.0f));
    ASSERT_TRUE(PasteAt(200.0f, 0.0f));

    auto namesOf = [](const auto& items) {
        std::set<std::string> names;
        for (const auto* item : items) names.insert(item->Name.Text());
        return names;
    };
    // Every element of a kind has a name of its own, the two copies included.
    ASSERT_EQ(timeline->Layers.Size(), 3u);
    EXPECT_EQ(namesOf(timeline->Layers.Items()).size(), timeline->Layers.Size());
    ASSERT_GE(timeline->Markers.Size(), 3u);
    EXPECT_EQ(namesOf(timeline->Markers.Items()).size(), timeline->Markers.Size());
    ASSERT_GE(timeline->Sections.Size(), 3u);
    EXPECT_EQ(namesOf(timeline->Sections.Items()).size(), timeline->Sections.Size());
    EXPECT_EQ(std::string(layer->Name.Text()), full) << "the original keeps its name";
}

// Elements of one kind copied together and pasted once get names of their own, also from each
// other: two layers "Layer 1" and "Layer 2" pasted beside them become "Layer 3" and "Layer 4".
TEST_F(TimelineClipboardTest, ElementsPastedTogetherGetNamesApartFromEachOther)
{
    VLayer* first = AddLayer(10.0f, 5.0f, 0);
    VLayer* second = AddLayer(20.0f, 5.0f, 0);
    ASSERT_TRUE(first && second);
    first->Name.SetText("Layer 1");
    second->Name.SetText("Layer 2");
    VMarker* a = timeline->AddMarkerAt(11.0);
    VMarker* b = timeline->AddMarkerAt(21.0);
    ASSERT_TRUE(a && b);
    a->Name.SetText("Cue");
    b->Name.SetText("Cue");
    timeline->ClearSelection();
    for (VXTimelineElement* element : {static_cast<VXTimelineElement*>(first), static_cast<VXTimelineElement*>(second),
                                       static_cast<VXTimelineElement*>(a), static_cast<VXTimelineElement*>(b)})
        timeline->SelectElement(element);
    manager->CopyTimelineContent();
    ASSERT_TRUE(PasteAt(100.0f, 0.0f));

    std::set<std::string> layerNames, markerNames;
    for (VLayer* layer : timeline->Layers.Items()) layerNames.insert(layer->Name.Text());
    for (VMarker* marker : timeline->Markers.Items()) markerNames.insert(marker->Name.Text());
    EXPECT_EQ(layerNames, (std::set<std::string>{"Layer 1", "Layer 2", "Layer 3", "Layer 4"}));
    EXPECT_EQ(markerNames.size(), 3u) << "the two originals share a name; the two copies each get one";
}

TEST_F(TimelineClipboardTest, UnpatchedLayerStaysUnpatchedAndUniverseZeroIsReaddressed)
{
    VLayer* unpatched = AddLayer(0.0f, 10.0f, 0);
    VLayer* zero = AddLayer(0.0f, 10.0f, 1);
    ASSERT_TRUE(unpatched && zero);
    unpatched->SetDmxAddress(-1, -1);
    zero->SetDmxAddress(0, 1);
    timeline->ClearSelection();
    timeline->SelectElement(unpatched);
    timeline->SelectElement(zero);
    manager->CopyTimelineContent();
    ASSERT_TRUE(PasteAt(50.0f, 0.0f));
    int unpatchedCopies = 0, readdressed = 0;
    for (VLayer* layer : timeline->Layers.Items())
    {
        if (layer == unpatched || layer == zero) continue;
        if (layer->dmxUniverse == -1 && layer->dmxChannel == -1) ++unpatchedCopies;
        // A copy on universe 0 would drive the original's block; it moves to a free one.
        if (layer->dmxUniverse >= 1) ++readdressed;
    }
    EXPECT_EQ(unpatchedCopies, 1);
    EXPECT_EQ(readdressed, 1);
}

TEST_F(TimelineClipboardTest, FreeDmxBlockKeepsInsideOneUniverseAndChannelsRunOneTo512)
{
    VLayer* a = AddLayer(0.0f, 10.0f, 0);
    ASSERT_NE(a, nullptr);
    const int n = static_cast<int>(a->CountDmxChannels());
    ASSERT_GT(n, 0);
    struct Case
    {
        int universe, channel;  // where the only patched layer sits
        int wantUniverse, wantChannel;
    };
    // A block at the end of universe 1 leaves no room after it in that universe: the next
    // block starts at channel 1 of universe 2, never at channel 0 or across the boundary.
    const Case cases[] = {
        {1, 1, 1, 1 + n},
        {1, 512 - n + 1, 1, 1},
        {1, 513 - n - (n - 1), 1, 1},
        {0, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        a->SetDmxAddress(c.universe, c.channel);
        int u = 7, ch = 7;
        ASSERT_TRUE(manager->FindFreeDmxAddress(u, ch, {}, n));
        if (c.universe == 1 && c.channel == 1)
        {
            EXPECT_EQ(u, c.wantUniverse);
            EXPECT_EQ(ch, c.wantChannel);
        }
        EXPECT_GE(ch, 1);
        EXPECT_LE(ch + n - 1, 512) << "block crosses into the next universe";
        // The found block never overlaps the patched one.
        const int64_t found = static_cast<int64_t>(u) * 512 + ch - 1, used = static_cast<int64_t>(c.universe) * 512 + c.channel - 1;
        EXPECT_TRUE(found + n <= used || used + n <= found) << c.universe << ":" << c.channel;
    }
    // A full first universe sends the block to universe 2, channel 1.
    a->SetDmxAddress(1, 1);
    int u = 0, ch = 0;
    ASSERT_TRUE(manager->FindFreeDmxAddress(u, ch, {}, 512));
    EXPECT_EQ(u, 2);
    EXPECT_EQ(ch, 1);
    // No patched layer anywhere leaves the address alone.
    a->SetDmxAddress(-1, -1);
    u = 9, ch = 33;
    ASSERT_TRUE(manager->FindFreeDmxAddress(u, ch, {}, n));
    EXPECT_EQ(u, 9);
    EXPECT_EQ(ch, 33);
}

TEST_F(TimelineClipboardTest, BadClipboardTextsPasteNothingLogALineAndLeaveNoUndoStep)
{
    AddLayer(0.0f, 10.0f, 0);
    std::string huge = R"({"Source": "TimelineContent", "Data": {"Sections": [], "Markers": [], "Dock": [0, 0], "Layers": [)";
    for (size_t i = 0; i <= kMaxPastedElements; ++i) huge += i ? ",{}" : "{}";
    huge += "]}}";
    struct Case
    {
        const char* what;
        std::string text;
        const char* line;
    };
    const Case cases[] = {
        {"malformed", R"({"Source": "TimelineContent", "Data": {"Layers": [)", "Couldn't parse clipboard contents"},
        {"foreign source", R"({"Source": "Nodes", "Data": {"Layers": []}})", "holds no TimelineContent content"},
        {"NaN", R"({"Source": "TimelineContent", "Data": {"Dock": [NaN, 0], "Layers": []}})", "Couldn't parse clipboard contents"},
        {"huge number", R"({"Source": "TimelineContent", "Data": {"Dock": [1e400, 0], "Layers": []}})",
         "Couldn't parse clipboard contents"},
        {"short dock", R"({"Source": "TimelineContent", "Data": {"Dock": [3], "Layers": [{"Pos": [0, 0]}]}})", "\"Dock\""},
        {"text dock", R"({"Source": "TimelineContent", "Data": {"Dock": ["a", 0], "Layers": []}})", "\"Dock\""},
        {"huge", huge, "more than the"},
        {"record not an object", R"({"Source": "TimelineContent", "Data": {"Dock": [0, 0], "Layers": [7]}})", "no object"},
        {"only a short Pos", R"({"Source": "TimelineContent", "Data": {"Dock": [0, 0], "Layers": [{"Pos": [1]}]}})",
         "without a usable \"Pos\""},
    };
    for (const Case& c : cases)
    {
        log.Reset();
        SetClipboardText(c.text);
        const size_t history = undo->History().size();
        const size_t objects = timeline->Layers.Size();
        EXPECT_FALSE(PasteAt(5.0f, 0.0f)) << c.what;
        EXPECT_EQ(timeline->Layers.Size(), objects) << c.what;
        EXPECT_EQ(undo->History().size(), history) << c.what;
        EXPECT_TRUE(log.Contains(c.line)) << c.what << "\n" << log.Text();
    }
}

TEST_F(TimelineClipboardTest, CopyWithNothingSelectedKeepsTheClipboardAndLogsNothing)
{
    SetClipboardText("kept");
    timeline->ClearSelection();
    manager->CopyTimelineContent();
    EXPECT_EQ(GetClipboardText(), "kept");
    EXPECT_FALSE(log.Contains("Copied to clipboard"));
}

TEST_F(TimelineClipboardTest, WholeTimelinePastesAsANewTimelineWithANewName)
{
    manager->CopyTimeline();
    undo->BeginTransaction("Timeline duplicate");
    VXTimeline* copy = manager->PasteTimeline(group);
    undo->EndTransaction(copy != nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, timeline);
    EXPECT_NE(copy->VXId(), timeline->VXId());
    EXPECT_NE(std::string(copy->Name.Text()), std::string(timeline->Name.Text()));
    EXPECT_EQ(group->Timelines.Size(), 2u);
    // The copy answers its own transport addresses, not the original's.
    ASSERT_EQ(copy->OscBindings.size(), 7u);
    const std::string own = std::string(kTimelineOscPrefix) + std::to_string(copy->VXId()) + "/play";
    EXPECT_EQ(copy->OscBindings[0]->Address.Value(), own);
    EXPECT_NE(timeline->OscBindings[0]->Address.Value(), own);
    // Content text is not a timeline.
    timeline->SelectElement(AddLayer(0.0f, 5.0f, 0));
    manager->CopyTimelineContent();
    EXPECT_EQ(manager->PasteTimeline(group), nullptr);
    EXPECT_EQ(group->Timelines.Size(), 2u);
}
// A pasted list is taken as one change, not one change per element: a change per element
// writes the whole list each time, which made a paste of thousands of layers (and its undo and
// redo) run for minutes.
TEST_F(TimelineClipboardTest, ManyPastedLayersAreOneChangeOfTheLayerListAndAllSelected)
{
    constexpr int kCount = 40;
    std::string text = R"({"Source": "TimelineContent", "Data": {"Dock": [0, 0], "Layers": [)";
    for (int i = 0; i < kCount; ++i)
        text += (i ? "," : "") + std::string(R"({"Pos": [)") + std::to_string(i * 100) + ", 0]}";
    text += "]}}";
    SetClipboardText(text);
    const size_t before = timeline->Layers.Size();
    ASSERT_TRUE(PasteAt(0.0f, 0.0f));
    ASSERT_EQ(timeline->Layers.Size(), before + kCount);
    EXPECT_EQ(timeline->CollectSelectedLayers().size(), static_cast<size_t>(kCount));
    const std::string& record = undo->History().back().record;
    size_t changes = 0;
    for (size_t at = record.find("\"IsChange\""); at != std::string::npos; at = record.find("\"IsChange\"", at + 1)) ++changes;
    EXPECT_LT(changes, 5u) << "one list change per pasted layer";
    // Undo takes all of them away and redo brings all of them back.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(timeline->Layers.Size(), before);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(timeline->Layers.Size(), before + kCount);
}

// Sections and markers alone: the dock lane is the largest float, every element lands by its time
// relative to the earliest one, no layer is made, each section says where it went, and a time
// before 0 (a hand-made dock) starts at 0. With the log muted the copies keep their names.
TEST_F(TimelineClipboardTest, SectionsAndMarkersAlonePasteByTimeAndNothingStartsBeforeZero)
{
    VXSection* section = timeline->CreateSectionAt(5.0f);
    ASSERT_NE(section, nullptr);
    section->Position.SetSilently(glm::vec3(5.0f, 2.0f, 0.0f));
    timeline->Sections.PushBack(section);
    VMarker* marker = timeline->AddMarkerAt(8.0);
    ASSERT_NE(marker, nullptr);
    marker->Position.SetSilently(glm::vec3(8.0f, 0.0f, 0.0f));
    ASSERT_FLOAT_EQ(section->Start(), 5.0f);
    ASSERT_FLOAT_EQ(marker->Time(), 8.0f);
    timeline->ClearSelection();
    timeline->SelectElement(section);
    timeline->SelectElement(marker);
    manager->CopyTimelineContent();
    const std::string copied = GetClipboardText();
    EXPECT_NE(copied.find("3.40282346638528"), std::string::npos) << copied;
    const std::string sectionName = section->Name.Text(), markerName = marker->Name.Text();
    const uint32_t sectionId = section->VXId(), markerId = marker->VXId();

    struct Case
    {
        const char* what;
        std::string text;
        float pointer;
        bool muted;
        float sectionStart, markerTime;
    };
    std::string early = copied;
    // The earliest element 10 s later than the section: the section lands 1 - 5 s before 0.
    const size_t dock = early.find("\"Dock\"");
    ASSERT_NE(dock, std::string::npos);
    early = early.substr(0, dock) + "\"Dock\": [10, 0]}}";
    const Case cases[] = {
        {"copied", copied, 20.0f, false, 20.0f, 23.0f},
        {"dock after the elements", early, 1.0f, false, 0.0f, 0.0f},
        {"muted", copied, 60.0f, true, 60.0f, 63.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Reset();
        SetClipboardText(c.text);
        const size_t layers = timeline->Layers.Size();
        const size_t sectionCount = timeline->Sections.Size(), markerCount = timeline->Markers.Size();
        SetLogMuted(c.muted);
        const bool pasted = PasteAt(c.pointer, 3.0f);
        SetLogMuted(false);
        ASSERT_TRUE(pasted);
        EXPECT_EQ(timeline->Layers.Size(), layers);
        EXPECT_EQ(timeline->Sections.Size(), sectionCount + 1);
        EXPECT_EQ(timeline->Markers.Size(), markerCount + 1);
        std::vector<VXSection*> sections;
        for (VXSection* x : timeline->Sections.Items())
            if (x->selected) sections.push_back(x);
        std::vector<VMarker*> markers;
        for (VMarker* m : timeline->Markers.Items())
            if (m->selected) markers.push_back(m);
        ASSERT_EQ(sections.size(), 1u);
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_NE(sections[0]->VXId(), sectionId);
        EXPECT_NE(markers[0]->VXId(), markerId);
        EXPECT_FLOAT_EQ(sections[0]->Duration(), 2.0f);
        EXPECT_FLOAT_EQ(sections[0]->Start(), c.sectionStart);
        EXPECT_FLOAT_EQ(markers[0]->Time(), c.markerTime);
        EXPECT_EQ(sections[0]->Name.Text() == sectionName, c.muted);
        EXPECT_EQ(markers[0]->Name.Text() == markerName, c.muted);
        if (!c.muted)
        {
            EXPECT_TRUE(log.Contains(std::string(sections[0]->Name.Text()) + " pasted to [")) << log.Text();
        }
    }
}

// Pasted layers keep their lanes' distances to the earliest copied layer's lane, held to the
// lanes the timeline has; one that would then lie over another pasted layer moves to a lane of
// its own.
TEST_F(TimelineClipboardTest, PastedLayersKeepTheirLaneDistancesWithinTheLanes)
{
    while (timeline->Lanes.Size() < 4) timeline->AddLane();
    VLayer* first = AddLayer(10.0f, 30.0f, 1);
    VLayer* later = AddLayer(20.0f, 30.0f, 3);
    ASSERT_TRUE(first && later);
    // Where the test needs them, whatever snapping the creation did.
    first->Position.SetSilently(glm::vec3(10.0f, 1.0f, 0.0f));
    later->Position.SetSilently(glm::vec3(20.0f, 3.0f, 0.0f));
    ASSERT_FLOAT_EQ(first->Start(), 10.0f);
    ASSERT_FLOAT_EQ(later->Start(), 20.0f);
    ASSERT_EQ(first->Lane(), 1);
    ASSERT_EQ(later->Lane(), 3);
    timeline->ClearSelection();
    timeline->SelectElement(first);
    timeline->SelectElement(later);
    manager->CopyTimelineContent();
    const std::string copied = GetClipboardText();

    struct Case
    {
        float pointerLane;
        int firstLane, laterLane;
        size_t lanes;
    } cases[] = {{0.0f, 0, 2, 4}, {1.0f, 1, 3, 4}, {3.0f, 3, 4, 5}};
    float at = 100.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pointerLane);
        SetClipboardText(copied);
        ASSERT_TRUE(PasteAt(at, c.pointerLane));
        std::vector<VLayer*> pasted;
        for (VLayer* layer : timeline->Layers.Items())
            if (layer->selected) pasted.push_back(layer);
        ASSERT_EQ(pasted.size(), 2u);
        std::sort(pasted.begin(), pasted.end(), [](VLayer* a, VLayer* b) { return a->Start() < b->Start(); });
        EXPECT_FLOAT_EQ(pasted[0]->Start(), at);
        EXPECT_FLOAT_EQ(pasted[1]->Start(), at + 10.0f);
        EXPECT_EQ(pasted[0]->Lane(), c.firstLane);
        EXPECT_EQ(pasted[1]->Lane(), c.laterLane);
        EXPECT_EQ(timeline->Lanes.Size(), c.lanes);
        at += 100.0f;
    }
}

// A pasted section cuts only the sections it lands on: one shorter than a second that it does not
// touch (a file may hold one) stays, and one it covers goes.
TEST_F(TimelineClipboardTest, APastedSectionRemovesOnlyTheShortSectionsItLandsOn)
{
    auto sectionAt = [&](const char* name, float start, float duration) {
        VXSection* s = timeline->CreateSectionAt(start);
        s->Name.SetText(name);
        s->Position.SetSilently(glm::vec3(start, duration, 0.0f));
        timeline->Sections.PushBack(s);
        return s->VXId();
    };
    const uint32_t apart = sectionAt("apart", 700.0f, 0.5f);
    const uint32_t under = sectionAt("under", 901.0f, 0.5f);
    const std::string text = R"({"Source": "TimelineContent", "Data": {"Sections": [{"Name": "pasted", "Pos": [0, 10, 0]}],)"
                             R"( "Layers": [], "Markers": [], "Dock": [0, 3.4028234663852886e38]}})";
    SetClipboardText(text);
    ASSERT_TRUE(PasteAt(900.0f, 0.0f));
    auto present = [&](uint32_t id) {
        const auto& list = timeline->Sections.Items();
        return std::any_of(list.begin(), list.end(), [&](const VXSection* s) { return s->VXId() == id; });
    };
    EXPECT_TRUE(present(apart)) << log.Text();
    EXPECT_FALSE(present(under));
    EXPECT_FALSE(log.Contains("Removing \"apart\""));
    EXPECT_TRUE(log.Contains("Removing \"under\""));
}
} // namespace

// Markers that jump to each other keep doing so in the copy: a pasted marker's target is the
// pasted copy of its target when both were copied, and the original when only it was.
TEST_F(TimelineClipboardTest, PastedMarkersJumpToThePastedCopiesOfTheirTargets)
{
    VMarker* first = timeline->AddMarkerAt(2.0);
    VMarker* second = timeline->AddMarkerAt(6.0);
    VMarker* outside = timeline->AddMarkerAt(9.0);
    ASSERT_TRUE(first && second && outside);
    first->Position.SetSilently(glm::vec3(2.0f, 0.0f, 0.0f));
    second->Position.SetSilently(glm::vec3(6.0f, 0.0f, 0.0f));
    first->Mode.SetSilently(MarkerMode_GoToSelectedMarker);
    first->GotoMarker.SetSilently(second);
    second->Mode.SetSilently(MarkerMode_GoToSelectedMarker);
    second->GotoMarker.SetSilently(outside);
    timeline->ClearSelection();
    timeline->SelectElement(first);
    timeline->SelectElement(second);
    manager->CopyTimelineContent();
    ASSERT_TRUE(PasteAt(40.0f, 0.0f));
    // The frame's layer step, which resolves whatever a marker still holds pending.
    timeline->UpdateLayers(*group);

    VMarker* firstCopy = nullptr;
    VMarker* secondCopy = nullptr;
    for (VMarker* m : timeline->Markers.Items())
    {
        if (!m->selected) continue;
        if (m->Time() == 40.0f) firstCopy = m;
        if (m->Time() == 44.0f) secondCopy = m;
    }
    ASSERT_TRUE(firstCopy && secondCopy);
    EXPECT_EQ(firstCopy->GotoMarker.current, secondCopy) << "the copy jumps back into the original pair";
    EXPECT_EQ(secondCopy->GotoMarker.current, outside);
    EXPECT_EQ(first->GotoMarker.current, second);
}

// A marker pasted into another timeline jumps only within it: a target left behind on the
// timeline it was copied from is dropped, so the copy neither moves its own playhead to the
// other timeline's times nor sets the other timeline playing.
TEST_F(TimelineClipboardTest, AMarkerPastedIntoAnotherTimelineLeavesTheTargetsOfTheFirstBehind)
{
    VXTimeline* other = group->CreateTimeline(std::string("Other"));
    group->Timelines.items.push_back(other);
    VMarker* jump = timeline->AddMarkerAt(2.0);
    VMarker* start = timeline->AddMarkerAt(6.0);
    VMarker* toSection = timeline->AddMarkerAt(8.0);
    VXSection* section = timeline->Sections.Items().empty() ? nullptr : timeline->Sections.Items()[0];
    ASSERT_TRUE(jump && start && toSection && section);
    jump->Mode.SetSilently(MarkerMode_GoToSelectedMarker);
    jump->GotoMarker.SetSilently(start);
    start->State.SetSilently(PlayheadMode_Play);
    toSection->Mode.SetSilently(MarkerMode_GoToSelectedSection);
    toSection->GotoSection.SetSilently(section);
    timeline->Stop(false, false);
    timeline->ClearSelection();
    timeline->SelectElement(jump);
    timeline->SelectElement(toSection);
    manager->CopyTimelineContent();
    manager->FocusTimeline(other);
    ASSERT_TRUE(PasteAt(40.0f, 0.0f));
    other->UpdateLayers(*group);
    ASSERT_EQ(other->Markers.Items().size(), 2u);
    for (VMarker* copy : other->Markers.Items())
    {
        SCOPED_TRACE(copy->Name.Text());
        EXPECT_EQ(copy->OwningTimeline(), other);
        EXPECT_EQ(copy->GotoMarker.current, nullptr);
        EXPECT_EQ(copy->GotoSection.current, nullptr);
        copy->TriggerAction();
        EXPECT_EQ(timeline->PlayState, PlayheadMode_Stop) << "the first timeline is left alone";
    }
    // Copied again and pasted into the first timeline, the copies keep their targets there.
    manager->FocusTimeline(timeline);
    timeline->ClearSelection();
    timeline->SelectElement(jump);
    timeline->SelectElement(toSection);
    manager->CopyTimelineContent();
    ASSERT_TRUE(PasteAt(60.0f, 0.0f));
    timeline->UpdateLayers(*group);
    int kept = 0;
    for (VMarker* m : timeline->Markers.Items())
        if (m->Time() >= 60.0f) kept += (m->GotoMarker.current == start) + (m->GotoSection.current == section);
    EXPECT_EQ(kept, 2);
}

// Markers and sections pasted from a text that holds no cue binding (an older program's copy)
// each get a binding of their own under an id of its own, found by that id: left with the
// pending id, they shared one id, which an edit record or a peer would take for another's.
TEST_F(TimelineClipboardTest, PastedCuesWithoutAStoredBindingGetBindingsWithIdsOfTheirOwn)
{
    SetClipboardText(R"({"Source": "TimelineContent", "Data": {"Layers": [], "Dock": [0, 0],)"
                     R"("Markers": [{"VXId": 900, "VXType": 30, "Name": "Old", "Pos": 1.0},)"
                     R"({"VXId": 901, "VXType": 30, "Name": "Older", "Pos": 2.0}],)"
                     R"("Sections": [{"VXId": 902, "VXType": 31, "Name": "Verse", "Pos": [3.0, 4.0]}]}})");
    ASSERT_TRUE(PasteAt(50.0f, 0.0f));
    std::vector<OscBinding*> bindings;
    for (VMarker* m : timeline->Markers.Items())
        if (m->selected) bindings.push_back(m->Binding);
    for (VXSection* s : timeline->Sections.Items())
        if (s->selected) bindings.push_back(s->Binding);
    ASSERT_EQ(bindings.size(), 3u);
    std::set<uint32_t> ids;
    for (OscBinding* binding : bindings)
    {
        ASSERT_NE(binding, nullptr);
        EXPECT_NE(binding->VXId(), kPendingObjectId);
        EXPECT_EQ(FindObjectById(binding->VXId()), binding);
        ids.insert(binding->VXId());
    }
    EXPECT_EQ(ids.size(), 3u);
}

// A copy of a whole timeline, by Duplicate or by a paste of its clipboard text, leaves no
// object of the copy waiting for an id: its layers' curves, its cues' bindings and every other
// object the readers make get ids of their own, found by them, before the undo record is
// written from them.
TEST_F(TimelineClipboardTest, AWholeTimelineCopyLeavesNoObjectWithThePendingId)
{
    VLayer* layer = AddLayer(0.0f, 10.0f, 0);
    ASSERT_NE(layer, nullptr);
    VVariableSubList* custom = layer->variables ? layer->variables->FindGroup("Custom") : nullptr;
    ASSERT_NE(custom, nullptr);
    VVariable* variable = custom->CreateVariable(VariableType_Float);
    ASSERT_NE(variable, nullptr);
    custom->Vars.items.push_back(variable);
    variable->InputSource.SetSilently(InputSource_Curve);
    ASSERT_TRUE(variable->CurvesDriveValue());
    undo->BeginTransaction("add");
    timeline->AddMarkerAt(3.0);
    undo->EndTransaction(true);
    ASSERT_TRUE(PendingIdObjects().empty());

    struct Way
    {
        const char* name;
        std::function<VXTimeline*()> copy;
    };
    const Way ways[] = {
        {"Duplicate", [&] { return manager->DuplicateTimeline(timeline); }},
        {"Copy and paste",
         [&] {
             manager->FocusTimeline(timeline);
             manager->CopyTimeline();
             return manager->PasteTimeline(group);
         }},
    };
    for (const Way& way : ways)
    {
        undo->BeginTransaction("Timeline duplicate");
        VXTimeline* copy = way.copy();
        undo->EndTransaction(copy != nullptr);
        ASSERT_NE(copy, nullptr) << way.name;
        std::vector<std::string> waiting;
        for (VXObject* o : PendingIdObjects()) waiting.emplace_back(VXTypeName(o->VXType));
        EXPECT_TRUE(waiting.empty()) << way.name << ": " << waiting.size() << " objects wait, the first a "
                                     << (waiting.empty() ? std::string() : waiting.front());
        ASSERT_EQ(copy->Layers.Size(), 1u) << way.name;
        VLayer* copied = copy->Layers.Items()[0];
        ASSERT_NE(copied, layer);
        VVariableSubList* copiedCustom = copied->variables ? copied->variables->FindGroup("Custom") : nullptr;
        ASSERT_NE(copiedCustom, nullptr) << way.name;
        ASSERT_FALSE(copiedCustom->Vars.items.empty()) << way.name;
        V1Curve* curve = copiedCustom->Vars.items.back()->CurveAt(0);
        ASSERT_NE(curve, nullptr) << way.name;
        EXPECT_NE(curve->VXId(), kPendingObjectId) << way.name;
        EXPECT_EQ(FindObjectById(curve->VXId()), curve) << way.name;
    }
}

// A pasted or duplicated timeline is named among the timelines of every group: with "Show" in
// one group and "Show 1" in another, the copy of "Show" is "Show 2", and the next one "Show 3".
TEST_F(TimelineClipboardTest, ACopiedTimelineIsNamedApartFromTheTimelinesOfEveryGroup)
{
    timeline->Name.SetText("Show");
    VXTimelineGroup* other = AddGroup(1);
    other->Timelines.Items()[0]->Name.SetText("Show 1");
    manager->FocusTimeline(timeline);
    manager->CopyTimeline();
    undo->BeginTransaction("Timeline duplicate");
    VXTimeline* pasted = manager->PasteTimeline(group);
    undo->EndTransaction(pasted != nullptr);
    ASSERT_NE(pasted, nullptr);
    EXPECT_STREQ(pasted->Name.Text(), "Show 2");
    undo->BeginTransaction("Timeline duplicate");
    VXTimeline* duplicated = manager->DuplicateTimeline(timeline);
    undo->EndTransaction(duplicated != nullptr);
    ASSERT_NE(duplicated, nullptr);
    EXPECT_STREQ(duplicated->Name.Text(), "Show 3");
}

// A paste is one undo step: undone, its sections, layers and markers all leave the timeline;
// redone, the same objects come back at their pasted places, and the originals never move.
TEST_F(TimelineClipboardTest, APasteUndoesAndRedoesAsOneStep)
{
    undo->BeginTransaction("add");
    VXSection* section = timeline->CreateSectionAt(5.0f);
    section->Position.SetSilently(glm::vec3(5.0f, 4.0f, 0.0f));
    timeline->Sections.PushBack(section);
    VMarker* marker = timeline->AddMarkerAt(30.0);
    undo->EndTransaction(true);
    VLayer* layer = AddLayer(20.0f, 2.0f, 0);
    // Where creation placed them (a new layer snaps to what is near); the paste keeps their
    // distances to the earliest of them.
    const float sectionAt = section->Start(), layerAt = layer->Start(), markerAt = marker->Time();
    const float dock = std::min({sectionAt, layerAt, markerAt});
    timeline->ClearSelection();
    timeline->SelectElement(section);
    timeline->SelectElement(layer);
    timeline->SelectElement(marker);
    manager->CopyTimelineContent();
    const size_t sections = timeline->Sections.Size(), layers = timeline->Layers.Size(), markers = timeline->Markers.Size();
    auto ids = [&] {
        std::set<uint32_t> all;
        for (VXSection* s : timeline->Sections.Items()) all.insert(s->VXId());
        for (VLayer* l : timeline->Layers.Items()) all.insert(static_cast<VXTimelineElement*>(l)->VXId());
        for (VMarker* m : timeline->Markers.Items()) all.insert(m->VXId());
        return all;
    };
    const std::set<uint32_t> before = ids();
    auto pastedIds = [&] {
        std::set<uint32_t> fresh;
        for (uint32_t id : ids())
            if (!before.count(id)) fresh.insert(id);
        return fresh;
    };

    ASSERT_TRUE(PasteAt(100.0f, 0.0f));
    ASSERT_EQ(timeline->Sections.Size(), sections + 1);
    ASSERT_EQ(timeline->Layers.Size(), layers + 1);
    ASSERT_EQ(timeline->Markers.Size(), markers + 1);
    const std::set<uint32_t> pasted = pastedIds();
    ASSERT_EQ(pasted.size(), 3u);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(timeline->Sections.Size(), sections);
    EXPECT_EQ(timeline->Layers.Size(), layers);
    EXPECT_EQ(timeline->Markers.Size(), markers);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(timeline->Sections.Size(), sections + 1);
    ASSERT_EQ(timeline->Layers.Size(), layers + 1);
    ASSERT_EQ(timeline->Markers.Size(), markers + 1);
    EXPECT_EQ(pastedIds(), pasted);
    for (VXSection* s : timeline->Sections.Items())
        if (!before.count(s->VXId()))
        {
            EXPECT_FLOAT_EQ(s->Start(), 100.0f + sectionAt - dock);
        }
    for (VLayer* l : timeline->Layers.Items())
        if (!before.count(static_cast<VXTimelineElement*>(l)->VXId()))
        {
            EXPECT_FLOAT_EQ(l->Start(), 100.0f + layerAt - dock);
        }
    for (VMarker* m : timeline->Markers.Items())
        if (!before.count(m->VXId()))
        {
            EXPECT_FLOAT_EQ(m->Time(), 100.0f + markerAt - dock);
        }
    EXPECT_FLOAT_EQ(section->Start(), sectionAt);
    EXPECT_FLOAT_EQ(layer->Start(), layerAt);
    EXPECT_FLOAT_EQ(marker->Time(), markerAt);
}
