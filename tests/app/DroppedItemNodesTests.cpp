// Items dropped on a layer's node program through the real start-up: a canvas gets its Mapping
// variable in the layer's item group (groups are made until there is one), a getter, a Render
// texture fed by it and a Color to texture node sized like the canvas; the drop is one undo
// step. A projector dropped with templates gets its chain without the node types not built
// yet, and a clip dropped on a timeline lane gives a layer that plays it, named after it as
// projectors, other stage objects and canvases name theirs.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "catalogue/DroppedItems.h"

#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"

#include <algorithm>
#include <tuple>
#include "e2e/ProjectText.h"
#include "layers/VLayer.h"
#include "graph/nodes/VLayerNode.h"
#include "logic/VReferenceNode.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "support/MediaClipKit.h"
#include "support/TestFolders.h"
#include "support/TestMedia.h"
#include "timeline/TimelineAdding.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <rapidjson/document.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
struct DropResult
{
    bool ran = false;
    int frame = 0;
    bool undone = false;
    std::vector<int32_t> newTypes;
    size_t groups = 0;
    std::string itemGroupLabel;
    bool mappingHoldsCanvas = false;
    bool referenceFeedsRender = false;
    bool colourFeedsRender = false;
    bool tickFeedsRender = true;
    glm::ivec2 colourResolution{0};
    glm::ivec2 canvasResolution{-1};
    size_t historyAdded = 0;
    size_t nodesAfterUndo = 0;
    size_t nodesBefore = 0;
    // The new nodes' places and bypass flags, in the order of the new types.
    std::vector<glm::vec2> newPositions;
    std::vector<bool> newBypassed;
    // The Set object transform node's life comes from the Render texture / from Tick.
    bool transformFedByRender = false;
    bool transformFedByTick = false;
    float uiScale = 1.0f;
    bool objectMade = false;
    bool redone = false, undoneAgain = false;
    size_t nodesAfterRedo = 0, wiresAfterRedo = 0, nodesAfterSecondUndo = 0, nodesAfterDrop = 0, wiresAfterDrop = 0;
    // Type, place, bypass flag and input count of each new node, sorted, after the drop and after its redo.
    std::vector<std::tuple<int32_t, float, float, bool, size_t>> madeAfterDrop, madeAfterRedo;
};

std::vector<std::tuple<int32_t, float, float, bool, size_t>> NewNodesOf(const VLayer& layer, size_t before)
{
    std::vector<std::tuple<int32_t, float, float, bool, size_t>> made;
    for (size_t i = before; i < layer.nodes.size(); ++i)
    {
        const VLayerNode* n = layer.nodes[i];
        made.emplace_back(n->TypeId(), n->Position.current.x, n->Position.current.y, n->Passthrough.current,
                          n->inputs.size());
    }
    std::sort(made.begin(), made.end());
    return made;
}

class DropProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        if (result.ran)
        {
            UndoAfterBusy();
            return;
        }
        VLayer* layer = nullptr;
        if (TimelineManager* manager = GetTimelineManager())
            for (VXTimeline* timeline : manager->AllTimelines())
                for (VLayer* l : timeline->Layers.Items())
                    if (l && std::string(l->Name.Text()) == "Pattern layer") layer = l;
        ViewportActor* canvas = FindActorByVXId(7001);
        if (canvas && dropProjector && !projector)
        {
            rapidjson::Document json;
            const std::string text = R"({"VXId": 7300, "VXType": 0, "Type": )" + std::to_string(objectType) +
                                     R"(, "Name": "Dropped object"})";
            json.Parse(text.c_str());
            projector = CreateStageObject(json, false);
        }
        UndoController* undo = GetUndoController();
        // Once the project is open: its load keeps the history suspended until it has finished.
        if (!layer || !canvas || !undo || !layer->variables || undo->HistorySuspended()) return;
        result.frame = updates;
        result.ran = true;
        result.nodesBefore = layer->nodes.size();
        const size_t history = undo->History().size();
        layer->menuAnchor = {240.0f, 480.0f};
        result.objectMade = projector != nullptr;
        if (dropProjector && !projector) return;
        if (objectReferenceType != 0)
        {
            // The canvas context menu's "Create reference ... with nodes": one edit, whose
            // nodes join the program at the window's next upkeep.
            undo->BeginTransaction("");
            layer->CreateObjectReferenceVariable(layer->menuAnchor, canvas, objectReferenceType, true);
            undo->EndTransaction(true);
            layer->AdoptPendingElements();
        }
        else
            layer->CreateNodesForPayload(dropProjector ? projector : canvas, dropProjector);
        result.historyAdded = undo->History().size() - history;
        result.nodesAfterDrop = layer->nodes.size();
        result.wiresAfterDrop = layer->connections.size();
        result.madeAfterDrop = NewNodesOf(*layer, result.nodesBefore);
        result.groups = layer->variables->GroupList().size();
        VVariableSubList* items = result.groups > 2 ? layer->variables->GroupList()[2] : nullptr;
        if (items) result.itemGroupLabel = items->Label.Text();
        VVariable* mapping = items && !items->Variables().empty() ? items->Variables()[0] : nullptr;
        if (auto* pin = mapping ? dynamic_cast<VXMappingInput*>(mapping->GetInput()) : nullptr)
            result.mappingHoldsCanvas = pin->ReferencedObject() == canvas;
        VLayerNode *reference = nullptr, *render = nullptr, *colour = nullptr, *transform = nullptr;
        result.uiScale = UiScale;
        for (size_t i = result.nodesBefore; i < layer->nodes.size(); ++i)
        {
            VLayerNode* n = layer->nodes[i];
            result.newTypes.push_back(n->TypeId());
            result.newPositions.push_back(glm::vec2(n->Position.current));
            result.newBypassed.push_back(n->Passthrough.Value());
            if (n->TypeId() == 58) transform = n;
            if (n->TypeId() == 8 && !reference) reference = n;
            if (n->TypeId() == 5) render = n;
            if (n->TypeId() == 6) colour = n;
        }
        auto wired = [&](VLayerNode* from, VLayerNode* to, size_t input) {
            if (!from || !to || to->inputs.size() <= input) return false;
            for (VConnection* c : layer->connections)
                if (c->OutputPin() && c->OutputPin()->ownerNode == from && c->InputPin() == to->inputs[input]) return true;
            return false;
        };
        result.referenceFeedsRender = wired(reference, render, 0);
        result.colourFeedsRender = wired(colour, render, 1);
        result.tickFeedsRender = render && render->InLife && render->InLife->IsConnected();
        auto lifeFrom = [&](VLayerNode* from, VLayerNode* to) {
            if (!from || !to || !to->InLife) return false;
            for (VConnection* c : layer->connections)
                if (c->InputPin() == to->InLife && c->OutputPin() && c->OutputPin()->ownerNode == from) return true;
            return false;
        };
        result.transformFedByRender = lifeFrom(render, transform);
        result.transformFedByTick = lifeFrom(layer->tickNode, transform);
        if (colour)
        {
            const size_t at = colour->FindInput("Resolution");
            if (at < colour->inputs.size())
                if (auto* pin = dynamic_cast<VXResolutionInput*>(colour->inputs[at])) result.colourResolution = pin->GetValue();
        }
        result.canvasResolution = canvas->GetResolution();
        dropped = layer;
    }
    // Undo waits, as the user's does, until the project no longer shows its busy message.
    void UndoAfterBusy()
    {
        const auto& busy = GetObjectModelHooks().isProjectBusy;
        if (!dropped || (busy && busy())) return;
        if (!result.undone)
        {
            result.undone = GetUndoController()->Undo();
            dropped->ApplyPendingEdits();
            result.nodesAfterUndo = dropped->nodes.size();
            return;
        }
        if (!redoAndUndoAgain) return;
        // The drop comes back whole by redo (counted a frame later, once the window has taken
        // in what the redo gave it), and goes whole by a second undo.
        ++framesAfterUndo;
        if (framesAfterUndo == 2)
        {
            result.redone = GetUndoController()->Redo();
            dropped->ApplyPendingEdits();
        }
        else if (framesAfterUndo == 4)
        {
            result.nodesAfterRedo = dropped->nodes.size();
            result.wiresAfterRedo = dropped->connections.size();
            result.madeAfterRedo = NewNodesOf(*dropped, result.nodesBefore);
            result.undoneAgain = GetUndoController()->Undo();
            dropped->ApplyPendingEdits();
        }
        else if (framesAfterUndo == 6)
            result.nodesAfterSecondUndo = dropped->nodes.size();
    }
    int framesAfterUndo = 0;
    bool redoAndUndoAgain = false;
    int32_t objectReferenceType = 0;
    VLayer* dropped = nullptr;
    bool dropProjector = false;
    int32_t objectType = 4;
    ViewportActor* projector = nullptr;
    int updates = 0;
    DropResult result;
};

// A clip dropped on a lane of the show's timeline: the timeline makes the layer with its event
// nodes, and the bound hook gives it the clip's variable and nodes.
struct ClipResult
{
    bool ran = false;
    bool assetKindAvailable = false;
    std::vector<int32_t> types;
    bool referenceHoldsClip = false;
    bool referenceFeedsPlayer = false;
    bool playerFeedsRender = false;
    bool tickFeedsRender = false;
    // The names the timeline gives new layers for real items, through the start-up's kind and
    // type queries: the clip's layer, then a projector, a null object and the show's canvas.
    std::string layerName;
    std::vector<std::string> itemNames;
    // The layer a still image dropped on a lane is named.
    std::string stillLayerName;
};

class ClipDropProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (result.ran) return;
        TimelineManager* manager = GetTimelineManager();
        auto* clip = dynamic_cast<VDragDropItem*>(FindObjectById(6001));
        UndoController* undo = GetUndoController();
        if (!manager || manager->AllTimelines().empty() || !clip || !undo || undo->HistorySuspended()) return;
        result.ran = true;
        result.assetKindAvailable = HasVariableMaker(VariableType_Asset);
        VXTimeline* timeline = manager->AllTimelines().front();
        undo->BeginTransaction("");
        VLayer* layer = timeline->CreateLayerAt(clip, 40.0f, 10.0f, 0);
        undo->EndTransaction(true);
        if (!layer) return;
        result.layerName = layer->Name.Text();
        for (const char* object : {R"({"VXId": 7301, "VXType": 0, "Type": 4, "Name": "Stage left"})",
                                   R"({"VXId": 7302, "VXType": 0, "Type": 9, "Name": "Pivot"})"})
        {
            rapidjson::Document json;
            json.Parse(object);
            ViewportActor* actor = CreateStageObject(json, false);
            result.itemNames.push_back(actor ? NewLayerName(actor, 0) : "");
        }
        ViewportActor* canvas = FindActorByVXId(7001);
        result.itemNames.push_back(canvas ? NewLayerName(canvas, 0) : "");
        if (auto* still = dynamic_cast<VDragDropItem*>(FindObjectById(6002)))
        {
            undo->BeginTransaction("");
            if (VLayer* stillLayer = timeline->CreateLayerAt(still, 60.0f, 10.0f, 0))
                result.stillLayerName = stillLayer->Name.Text();
            undo->EndTransaction(true);
        }
        VLayerNode *reference = nullptr, *player = nullptr, *render = nullptr;
        for (VLayerNode* n : layer->nodes)
        {
            result.types.push_back(n->TypeId());
            if (n->TypeId() == 8) reference = n;
            if (n->TypeId() == 60) player = n;
            if (n->TypeId() == 5) render = n;
        }
        auto wired = [&](VNodeInputOutput* out, VNodeInputOutput* in) {
            for (VConnection* c : layer->connections)
                if (out && in && c->OutputPin() == out && c->InputPin() == in) return true;
            return false;
        };
        if (reference && !reference->outputs.empty())
        {
            auto* getter = dynamic_cast<VReferenceNode*>(reference);
            auto* variable = getter ? dynamic_cast<VAssetVariable*>(getter->Variable()) : nullptr;
            result.referenceHoldsClip = variable && variable->Asset() == dynamic_cast<VXObject*>(clip);
            if (player && !player->inputs.empty()) result.referenceFeedsPlayer = wired(reference->outputs.front(), player->inputs.front());
        }
        if (player && render && !player->outputs.empty() && render->inputs.size() > 1)
            result.playerFeedsRender = wired(player->outputs.front(), render->inputs[1]);
        if (render && layer->tickNode && !layer->tickNode->outputs.empty())
            result.tickFeedsRender = wired(layer->tickNode->outputs.front(), render->InLife);
    }
    ClipResult result;
};

// The program run on a one-canvas show until the drop and its undo are done; the log text of
// the run comes back too. One run per process: each test is a suite of its own.
DropResult RunDrop(bool projector, std::string& logText, int32_t objectType = 4, bool redoAndUndoAgain = false,
                   int32_t objectReferenceType = 0)
{
    vxtest::ScopedAppFolders folders;
    const fs::path project = folders.Folder() / "Drop.vx";
    {
        std::ofstream out(project);
        out << vxtest::CanvasOnOutputShow(640, 360, vxtest::TickNode(), "");
    }
    DropResult result;
    {
        DropProbe app;
        app.dropProjector = projector;
        app.objectType = objectType;
        app.redoAndUndoAgain = redoAndUndoAgain;
        app.objectReferenceType = objectReferenceType;
        EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                      "VXRunShDataDropTest_" + std::to_string(getpid()), 220,
                                      {"-project", project.string()}), 0);
        result = app.result;
    }
    logText += vxtest::ReadLogFilesBelow(folders.Folder().Path());
    return result;
}

// Redo brings back every node of the drop with its wires, as the drop made them (retyped,
// sized, placed, bypassed), and undo takes them again.
void ExpectRedoneWholeAndUndoneAgain(const DropResult& result)
{
    EXPECT_TRUE(result.redone);
    EXPECT_EQ(result.nodesAfterRedo, result.nodesAfterDrop);
    EXPECT_EQ(result.wiresAfterRedo, result.wiresAfterDrop);
    EXPECT_TRUE(result.madeAfterRedo == result.madeAfterDrop);
    EXPECT_TRUE(result.undoneAgain);
    EXPECT_EQ(result.nodesAfterSecondUndo, result.nodesBefore);
}
} // namespace

TEST(DroppedCanvasNodes, ACanvasDroppedOnALayerGetsItsVariableAReferenceAndTheRenderChainInOneUndoStep)
{
    std::string log;
    const DropResult result = RunDrop(false, log, 4, true);
    ASSERT_TRUE(result.ran);
    // The stored list had no groups: groups are made until the item group (the third) exists.
    EXPECT_EQ(result.groups, 3u);
    EXPECT_EQ(result.itemGroupLabel, "Custom");
    EXPECT_TRUE(result.mappingHoldsCanvas);
    EXPECT_EQ(result.newTypes, (std::vector<int32_t>{8, 5, 6}));
    EXPECT_TRUE(result.referenceFeedsRender);
    EXPECT_TRUE(result.colourFeedsRender);
    // Without templates no Tick wire.
    EXPECT_FALSE(result.tickFeedsRender);
    EXPECT_EQ(result.colourResolution, result.canvasResolution);
    EXPECT_EQ(result.historyAdded, 1u);
    EXPECT_TRUE(result.undone);
    EXPECT_EQ(result.nodesAfterUndo, result.nodesBefore);
    // The retyped render node and the colour node holding the canvas's resolution come back by
    // redo as they were made.
    ExpectRedoneWholeAndUndoneAgain(result);
}

// A projector dropped with templates: its Mapping and Viewport object getters, the Render
// texture they feed, fed by Tick, and the chain's texture helpers (Texture resolution 90,
// Texture label 87), every node type of it now part of the program.
TEST(DroppedProjectorNodes, AProjectorDroppedWithTemplatesMakesItsWholeChain)
{
    std::string log;
    const DropResult result = RunDrop(true, log, 4, true);
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.newTypes, (std::vector<int32_t>{8, 8, 5, 90, 10, 87, 89, 58}));
    EXPECT_TRUE(result.referenceFeedsRender);
    EXPECT_TRUE(result.tickFeedsRender);
    EXPECT_EQ(log.find(" is not available"), std::string::npos) << log;
    EXPECT_TRUE(result.undone);
    EXPECT_EQ(result.nodesAfterUndo, result.nodesBefore);
    // The drop's retyped chain nodes come back by redo with every wire.
    ExpectRedoneWholeAndUndoneAgain(result);
}

// The canvas context menu's Mapping reference with nodes: a getter of a new Mapping variable
// holding the canvas feeds a Render texture, which a Color to texture of the canvas's
// resolution feeds too; one undo step takes all of it, and redo brings it back as it was.
TEST(CanvasMappingReference, TheMappingReferenceWithNodesFeedsARenderTextureAndIsRedoneWhole)
{
    std::string log;
    const DropResult result = RunDrop(false, log, 4, true, 89);
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.newTypes, (std::vector<int32_t>{8, 5, 6}));
    EXPECT_TRUE(result.mappingHoldsCanvas);
    EXPECT_TRUE(result.referenceFeedsRender);
    EXPECT_TRUE(result.colourFeedsRender);
    EXPECT_FALSE(result.tickFeedsRender);
    EXPECT_EQ(result.colourResolution, result.canvasResolution);
    EXPECT_EQ(result.historyAdded, 1u);
    EXPECT_TRUE(result.undone);
    EXPECT_EQ(result.nodesAfterUndo, result.nodesBefore);
    ExpectRedoneWholeAndUndoneAgain(result);
}

TEST(DroppedClipNodes, AClipDroppedOnALaneGivesALayerThatPlaysItIntoARenderTextureFedByTick)
{
    vxtest::ScopedAppFolders folders;
    vxtest::H264ClipOptions options;
    options.frames = 10;
    const fs::path clip = vxtest::MakeH264Clip(folders.Folder().Path(), "Clip", options);
    std::string text = vxtest::CanvasOnOutputShow(640, 360, vxtest::TickNode(), "");
    const fs::path still = folders.Folder().Path() / "Still.png";
    std::ofstream(still) << "not decoded in this test";
    const std::string assets = R"("DAssets": [{"VXId": 6001, "VXType": 12, "Type": 2, "Name": "Clip", "Path": ")" +
                               clip.string() + R"("}, {"VXId": 6002, "VXType": 12, "Type": 2, "Name": "Still", "Data": {"Mode": 4}, "Path": ")" +
                               still.string() + R"("}],)";
    text.insert(text.find("\"Viewport\""), assets + "\n  ");
    const fs::path project = folders.Folder() / "Clip.vx";
    {
        std::ofstream out(project);
        out << text;
    }
    ClipResult result;
    {
        ClipDropProbe app;
        ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                      "VXRunShDataClipDropTest_" + std::to_string(getpid()), 160,
                                      {"-project", project.string()}), 0);
        result = app.result;
    }
    ASSERT_TRUE(result.ran);
    ASSERT_TRUE(result.assetKindAvailable);
    // On Begin, Tick and On End first, then the clip's getter, the player and the render node.
    EXPECT_EQ(result.types, (std::vector<int32_t>{0, 1, 2, 8, 60, 5}));
    EXPECT_TRUE(result.referenceHoldsClip);
    EXPECT_TRUE(result.referenceFeedsPlayer);
    EXPECT_TRUE(result.playerFeedsRender);
    EXPECT_TRUE(result.tickFeedsRender);
    EXPECT_EQ(result.layerName, "(Asset)Clip");
    // A still image's layer is numbered like a plain one (the show's layer and the clip's are before it).
    EXPECT_EQ(result.stillLayerName, "Layer 3");
    EXPECT_EQ(result.itemNames, (std::vector<std::string>{"(Mapping)Stage left", "(Actor)Pivot", "(Canvas)Pattern"}));
}

// New nodes land on the grid (one UI unit, 24 x the UI scale), snapped down.
glm::vec2 OnGrid(glm::vec2 p, float u)
{
    const float g = 24.0f * u;
    return glm::vec2(std::floor(p.x / g) * g, std::floor(p.y / g) * g);
}

// The projector's chain in place: the Viewport object getter goes 256 left of and 768 below the
// Render texture (which stays on), and its Set object transform node, bypassed because it is not
// the first getter's, takes its life from the Render texture.
TEST(DroppedProjectorChainPlaces, TheViewportObjectGetterSitsBelowTheRenderNodeAndItsTransformStartsBypassed)
{
    std::string log;
    const DropResult result = RunDrop(true, log);
    ASSERT_TRUE(result.ran);
    ASSERT_EQ(result.newTypes, (std::vector<int32_t>{8, 8, 5, 90, 10, 87, 89, 58}));
    const float u = result.uiScale;
    const glm::vec2 mapping = result.newPositions[0], viewport = result.newPositions[1], render = result.newPositions[2];
    EXPECT_EQ(mapping, OnGrid(glm::vec2(256.0f, -384.0f), u));
    EXPECT_EQ(render, OnGrid(mapping + glm::vec2(1024.0f * u, 0.0f), u));
    EXPECT_EQ(viewport, render + glm::vec2(-256.0f * u, 768.0f * u));
    EXPECT_EQ(result.newPositions[7], OnGrid(viewport + glm::vec2(256.0f * u, 0.0f), u));
    EXPECT_FALSE(result.newBypassed[2]);
    EXPECT_TRUE(result.newBypassed[7]);
    EXPECT_TRUE(result.transformFedByRender);
    EXPECT_FALSE(result.transformFedByTick);
}

// An object without a mapping (a null object): one Viewport object getter and its Set object
// transform node, on and fed from Tick.
TEST(DroppedNullObjectNodes, AnObjectWithoutMappingGetsOneGetterAndALiveTransformFedByTick)
{
    std::string log;
    const DropResult result = RunDrop(true, log, 9);
    ASSERT_TRUE(result.ran);
    ASSERT_TRUE(result.objectMade);
    ASSERT_EQ(result.newTypes, (std::vector<int32_t>{8, 58}));
    const float u = result.uiScale;
    EXPECT_EQ(result.newPositions[0], OnGrid(glm::vec2(256.0f, -384.0f), u));
    EXPECT_EQ(result.newPositions[1], OnGrid(result.newPositions[0] + glm::vec2(256.0f * u, 0.0f), u));
    EXPECT_FALSE(result.newBypassed[1]);
    EXPECT_TRUE(result.transformFedByTick);
    EXPECT_TRUE(result.undone);
    EXPECT_EQ(result.nodesAfterUndo, result.nodesBefore);
}

namespace
{
// A still image and a clip dropped one after the other on the show's pattern layer, without
// templates (a drop on the canvas).
struct AssetDropResult
{
    bool ran = false;
    std::vector<int32_t> stillTypes, clipTypes;
    bool stillFeedsGetTexture = false;
    int32_t stillKind = -2, stillMode = -2;
    // Both dropped together as one collection.
    std::vector<int32_t> bothTypes;
    std::vector<glm::vec2> bothGetterPlaces;
    float uiScale = 1.0f;
};

class AssetDropProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (result.ran) return;
        VLayer* layer = nullptr;
        if (TimelineManager* manager = GetTimelineManager())
            for (VXTimeline* timeline : manager->AllTimelines())
                for (VLayer* l : timeline->Layers.Items())
                    if (l && std::string(l->Name.Text()) == "Pattern layer") layer = l;
        auto* still = dynamic_cast<VDragDropItem*>(FindObjectById(6001));
        auto* clip = dynamic_cast<VDragDropItem*>(FindObjectById(6002));
        UndoController* undo = GetUndoController();
        if (!layer || !still || !clip || !undo || !layer->variables || undo->HistorySuspended()) return;
        result.ran = true;
        const DroppedItemQueries& queries = GetDroppedItemQueries();
        if (queries.assetKind) result.stillKind = queries.assetKind(still);
        if (queries.assetMode) result.stillMode = queries.assetMode(still);
        layer->menuAnchor = {240.0f, 480.0f};
        auto drop = [&](VDragDropItem* item, std::vector<int32_t>& types) {
            const size_t before = layer->nodes.size();
            layer->CreateNodesForPayload(item, false);
            std::vector<VLayerNode*> made(layer->nodes.begin() + static_cast<std::ptrdiff_t>(before), layer->nodes.end());
            for (VLayerNode* n : made) types.push_back(n->TypeId());
            return made;
        };
        const std::vector<VLayerNode*> stillNodes = drop(still, result.stillTypes);
        if (stillNodes.size() == 2 && !stillNodes[0]->outputs.empty() && !stillNodes[1]->inputs.empty())
            for (VConnection* c : layer->connections)
                if (c->OutputPin() == stillNodes[0]->outputs.front() && c->InputPin() == stillNodes[1]->inputs.front())
                    result.stillFeedsGetTexture = true;
        drop(clip, result.clipTypes);
        VDragDropItemCollection both({still, clip});
        for (VLayerNode* n : drop(&both, result.bothTypes))
            if (n->TypeId() == 8) result.bothGetterPlaces.push_back(glm::vec2(n->Position.current));
        result.uiScale = UiScale;
    }
    AssetDropResult result;
};
} // namespace

// A still image gets its getter and a Get texture node wired to it even without templates; a
// clip without templates gets only its getter (its player comes with templates); the two
// dropped as one collection are handled in turn, each 196 units below the one before.
TEST(DroppedAssetNodes, AStillGetsAGetTextureNodeAndAClipOnlyItsGetterWithoutTemplates)
{
    vxtest::ScopedAppFolders folders;
    const fs::path still = folders.Folder() / "Still.png";
    vxtest::MakeTestStill(still);
    vxtest::H264ClipOptions options;
    options.frames = 10;
    const fs::path clip = vxtest::MakeH264Clip(folders.Folder().Path(), "Clip", options);
    std::string text = vxtest::CanvasOnOutputShow(640, 360, vxtest::TickNode(), "");
    // The records as the program writes them, each with its graphics mode (4 a still, 0 a clip).
    const std::string assets = R"("DAssets": [{"VXId": 6001, "VXType": 12, "Type": 2, "Path": ")" + still.string() +
                               R"(", "Data": {"Mode": 4}}, {"VXId": 6002, "VXType": 12, "Type": 2, "Path": ")" +
                               clip.string() + R"(", "Data": {"Mode": 0}}],)";
    text.insert(text.find("\"Viewport\""), assets + "\n  ");
    const fs::path project = folders.Folder() / "Assets.vx";
    {
        std::ofstream out(project);
        out << text;
    }
    AssetDropResult result;
    {
        AssetDropProbe app;
        ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                      "VXRunShDataAssetDropTest_" + std::to_string(getpid()), 160,
                                      {"-project", project.string()}), 0);
        result = app.result;
    }
    ASSERT_TRUE(result.ran);
    EXPECT_EQ(result.stillKind, 2);
    EXPECT_EQ(result.stillMode, 4);
    EXPECT_EQ(result.stillTypes, (std::vector<int32_t>{8, 20}));
    EXPECT_TRUE(result.stillFeedsGetTexture);
    EXPECT_EQ(result.clipTypes, (std::vector<int32_t>{8}));
    // As one collection: each item in turn, the second 196 units below the first.
    EXPECT_EQ(result.bothTypes, (std::vector<int32_t>{8, 20, 8}));
    ASSERT_EQ(result.bothGetterPlaces.size(), 2u);
    EXPECT_EQ(result.bothGetterPlaces[0], OnGrid(glm::vec2(240.0f, 480.0f), result.uiScale));
    EXPECT_EQ(result.bothGetterPlaces[1], OnGrid(glm::vec2(240.0f, 480.0f + 196.0f), result.uiScale));
}
