// Items dropped on a layer's node program through the real start-up: a canvas gets its Mapping
// variable in the layer's item group (groups are made until there is one), a getter, a Render
// texture fed by it and a Color to texture node sized like the canvas; the drop is one undo
// step. The Mapping variable kind stands in here until the object-reference kinds register
// theirs.
#include "app/Vorexa4App.h"

#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"
#include "e2e/ProjectText.h"
#include "graph/layers/VLayer.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/variables/VGenericVariable.h"
#include "graph/variables/VVariableList.h"
#include "graph/variables/VVariableSubList.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class StandInMappingVariable : public VGenericVariable<VXMappingInput>
{
public:
    StandInMappingVariable(uint32_t id, VVariableSubList* group) : VGenericVariable(id, VariableType_Mapping, group) {}
    bool CopyValueTo(VVariable*) override { return false; }
    bool SetFromInput(VNodeInput*, bool) override { return false; }
};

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
};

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
        UndoController* undo = GetUndoController();
        // Once the project is open: its load keeps the history suspended until it has finished.
        if (!layer || !canvas || !undo || !layer->variables || undo->HistorySuspended()) return;
        result.frame = updates;
        result.ran = true;
        result.nodesBefore = layer->nodes.size();
        const size_t history = undo->History().size();
        layer->menuAnchor = {240.0f, 480.0f};
        layer->CreateNodesForPayload(canvas, false);
        result.historyAdded = undo->History().size() - history;
        result.groups = layer->variables->GroupList().size();
        VVariableSubList* items = result.groups > 2 ? layer->variables->GroupList()[2] : nullptr;
        if (items) result.itemGroupLabel = items->Label.Text();
        VVariable* mapping = items && !items->Variables().empty() ? items->Variables()[0] : nullptr;
        if (auto* pin = mapping ? dynamic_cast<VXMappingInput*>(mapping->GetInput()) : nullptr)
            result.mappingHoldsCanvas = pin->ReferencedObject() == canvas;
        VLayerNode *reference = nullptr, *render = nullptr, *colour = nullptr;
        for (size_t i = result.nodesBefore; i < layer->nodes.size(); ++i)
        {
            VLayerNode* n = layer->nodes[i];
            result.newTypes.push_back(n->TypeId());
            if (n->TypeId() == 8) reference = n;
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
        if (!dropped || result.undone || (busy && busy())) return;
        result.undone = GetUndoController()->Undo();
        dropped->ApplyPendingEdits();
        result.nodesAfterUndo = dropped->nodes.size();
    }
    VLayer* dropped = nullptr;
    int updates = 0;
    DropResult result;
};
} // namespace

TEST(DroppedItemNodes, ACanvasDroppedOnALayerGetsItsVariableAReferenceAndTheRenderChainInOneUndoStep)
{
    const bool standIn = !HasVariableMaker(VariableType_Mapping);
    if (standIn)
        RegisterVariableMaker(VariableType_Mapping, [](uint32_t id, VVariableSubList* group, bool) -> VVariable* {
            return new StandInMappingVariable(id, group);
        });
    vxtest::ScopedAppFolders folders;
    const fs::path project = folders.Folder() / "Drop.vx";
    {
        std::ofstream out(project);
        out << vxtest::CanvasOnOutputShow(640, 360, vxtest::TickNode(), "");
    }
    DropResult result;
    {
        DropProbe app;
        app.SetOptionsFolder(folders.Folder() / "program");
        app.SetRunDataBlockName("VXRunShDataDropTest_" + std::to_string(getpid()));
        vxapp::AppSettings settings;
        settings.arguments = {"vorexa", "-headless", "-frames", "220", "-project", project.string()};
        vxapp::ReadAppLayerOptions(settings);
        ASSERT_EQ(app.run(settings), 0);
        result = app.result;
    }
    if (standIn) RegisterVariableMaker(VariableType_Mapping, nullptr);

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
}
