#include "stage/outputs/ContentAreaWindowEditor.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/SmallDataHelpers.h"
#include "core/util/StringHelpers.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "graph/wires/VConnection.h"
#include "logic/ProjectorTextureNodes.h"
#include "stage/ViewportActor.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentObject.h"
#include "stage/outputs/ContentSource.h"
#include "ui/ScopedFlags.h"
#include "ui/UiStyle.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/WindowVariables.h"

#include <algorithm>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
// The default program's places on the canvas, in canvas units at UI scale 1.
constexpr glm::vec2 kTickPosition{100.0f, 150.0f};
constexpr glm::vec2 kInputPosition{100.0f, 288.0f};
constexpr glm::vec2 kOutputPosition{1060.0f, 168.0f};
constexpr glm::vec2 kWarpOffset{325.0f, 0.0f};

VNodeInputOutput* FirstOutput(VLayerNode* node) { return node && !node->outputs.empty() ? node->outputs[0] : nullptr; }
VNodeInputOutput* FirstInput(VLayerNode* node) { return node && !node->inputs.empty() ? node->inputs[0] : nullptr; }

// Adds a wire between two pins that both exist; a missing end (a node type without a maker)
// leaves the wire out.
void Connect(ContentAreaWindowEditor& layout, VNodeInputOutput* from, VNodeInputOutput* to)
{
    if (!from || !to) return;
    if (VConnection* wire = CreateLayoutConnection(from, to)) layout.AddConnection(wire);
}

ContentAreaWindowEditor* AsLayout(VXObject* object) { return dynamic_cast<ContentAreaWindowEditor*>(object); }
}  // namespace

VConnection* CreateLayoutConnection(VNodeInputOutput* from, VNodeInputOutput* to) { return NewConnection(from, to); }

ContentAreaWindowEditor::ContentAreaWindowEditor(uint32_t id, ContentArea* area)
    : VXObject(id, VXType_ContentAreaWindowWrapper), OwnerArea(area)
{
    BindOwner(area);
}

ContentAreaWindowEditor::~ContentAreaWindowEditor()
{
    // A shut-down releases the program's elements with it; otherwise the window's own
    // destructor removes them.
    ForgetReleasedElements();
    InputNode = OutputNode = nullptr;
}

ContentAreaWindowEditor* ContentAreaWindowEditor::Create(uint32_t requestedId, ContentArea& area, const JsonValue* json)
{
    auto* layout = CreateObject<ContentAreaWindowEditor>(requestedId, &area);
    if (!json)
        layout->BuildDefaultGraph();
    else if (SuppressReadJsonDepth() == 0)
        layout->ReadJson(*json);
    return layout;
}

std::string ContentAreaWindowEditor::GetTitle()
{
    // ImGui keeps window names short; the visible part is cut so that the id always survives.
    constexpr size_t kTitleLimit = 127;
    std::string source = "Unknown";
    std::string target = "Unknown";
    if (auto* area = dynamic_cast<OutputContentArea*>(OwnerArea))
    {
        if (area->InputArea)
        {
            ViewportActor* content = area->InputArea->Owner ? area->InputArea->Owner->Object : area->InputArea->Object;
            if (content) source = ContentObjectDragLabel(content);
        }
        // The object the area is mapped onto names it before the video output does.
        if (ContentSourceCollection* collection = area->Owner)
        {
            if (collection->Target)
                target = ContentObjectDragLabel(collection->Target);
            else if (collection->Output)
                target = collection->GetDragLabel();
        }
    }
    const std::string id = std::string("###") + uniqueId;
    const std::string visible = "Area: " + source + "->" + target;
    return CutTextAtCharacter(visible, id.size() < kTitleLimit ? kTitleLimit - id.size() : 0) + id;
}

void ContentAreaWindowEditor::WriteJson(JsonWriter& writer)
{
    writer.Key("Parent");
    writer.Uint(OwnerArea ? OwnerArea->VXId() : kNullObjectRef);
    WriteSetupJson(writer);
}

void ContentAreaWindowEditor::ReadJson(const JsonValue& value)
{
    const JsonValue* setup = value.IsObject() ? FindJsonMember("Setup", value) : nullptr;
    if (!setup || !(setup->IsObject() || setup->IsArray()))
    {
        // The nodes take ids by the ordinary rule (pending while a project loads, resolved
        // after it), never a pending id that nothing resolves.
        if (nodes.empty()) BuildDefaultGraph();
        return;
    }
    ReadSetupJson(*setup, OwnerArea);
    for (VLayerNode* node : nodes)
    {
        if (!InputNode && node->TypeId() == kInputTextureNodeType) InputNode = node;
        if (!OutputNode && node->TypeId() == kOutputTextureNodeType) OutputNode = node;
    }
}

void ContentAreaWindowEditor::BuildDefaultGraph()
{
    // The program's own variable list comes with it, as a program read from a project has its
    // own: without it a drop on the canvas, a wire's "Create layer variable", a node's variable
    // group or a group added in the variables table had nowhere to go until the project was read
    // again. It takes a fresh id by the ordinary rule (the pending id while one is being made
    // for a paste), and the saved "Setup" names it by that id.
    EnsureWindowVariableList(*this);
    const float scale = UiScale;
    VLayerNode* tick = CreateNodeOfType(kTickNodeType, this, kTickPosition * scale);
    if (tick)
    {
        tick->nodeFlags = NodeFlag_NoDelete;  // left out of node copies
        if (!AddNode(tick)) tick = nullptr;
    }
    InputNode = CreateNodeOfType(kInputTextureNodeType, this, kInputPosition * scale);
    if (InputNode)
    {
        InputNode->preview = true;
        if (!AddNode(InputNode)) InputNode = nullptr;
    }
    OutputNode = CreateNodeOfType(kOutputTextureNodeType, this, kOutputPosition * scale);
    if (OutputNode && !AddNode(OutputNode)) OutputNode = nullptr;

    const glm::vec2 warpPosition = (InputNode ? glm::vec2(InputNode->Position.Value()) : kInputPosition * scale) + kWarpOffset * scale;
    VLayerNode* warp = CreateNodeOfType(kLayoutDefaultWarpNodeType, this, warpPosition);
    if (warp)
    {
        warp->Passthrough.SetSilently(true);
        if (!AddNode(warp)) warp = nullptr;
    }

    if (tick && OutputNode) Connect(*this, FirstOutput(tick), OutputNode->InLife);
    if (warp)
    {
        Connect(*this, FirstOutput(InputNode), FirstInput(warp));
        Connect(*this, FirstOutput(warp), FirstInput(OutputNode));
    }
    else
    {
        // Without the warp node's maker the picture still goes straight through.
        Connect(*this, FirstOutput(InputNode), FirstInput(OutputNode));
    }
}

void ContentAreaWindowEditor::RefreshEnds()
{
    auto valid = [this](VLayerNode* node, int32_t type) {
        return node && std::find(nodes.begin(), nodes.end(), node) != nodes.end() && node->TypeId() == type;
    };
    auto first = [this](int32_t type) -> VLayerNode* {
        for (VLayerNode* node : nodes)
            if (node->TypeId() == type && !node->markedForRemoval) return node;
        return nullptr;
    };
    if (!valid(InputNode, kInputTextureNodeType) || InputNode->markedForRemoval) InputNode = first(kInputTextureNodeType);
    if (!valid(OutputNode, kOutputTextureNodeType) || OutputNode->markedForRemoval)
        OutputNode = first(kOutputTextureNodeType);
}

VLayerNode* ContentAreaWindowEditor::GetInputNode()
{
    RefreshEnds();
    return InputNode;
}

VLayerNode* ContentAreaWindowEditor::GetOutputNode()
{
    RefreshEnds();
    return OutputNode;
}

void ContentAreaWindowEditor::Evaluate(const NodeTextureRef& picture)
{
    // Measured for the node window's "Update" line, as a layer's run is.
    const long long startNs = HighResNowNs();
    // Elements removed or added since the last frame leave or join the program first, so that
    // the run below never meets a node that is going.
    ApplyPendingEdits();
    RefreshEnds();
    if (auto* input = dynamic_cast<VProjectorInputNode*>(InputNode)) input->SetInputTexture(picture);
    for (VLayerNode* node : nodes)
    {
        node->ranThisFrame = false;
        node->ResetFrameFlags();
    }
    UpdateNodeStatus();
    EvaluateNodes();
    // As a timeline ends its layers' frame: a player that nothing pulled parks, and the
    // players' Buffer and Missed outputs follow their decoders.
    EndNodeFrame();
    StoreTimedUpdateMs(tickMilliseconds, startNs);
}

NodeTextureRef ContentAreaWindowEditor::GetOutputTexture()
{
    RefreshEnds();
    auto* output = dynamic_cast<VProjectorOutputNode*>(OutputNode);
    if (!output || !output->ranThisFrame) return nullptr;
    return output->GetOutputTexture();
}

void ContentAreaWindowEditor::OpenWindow()
{
    open = true;
    if (ImGui::GetCurrentContext()) ImGui::SetWindowFocus(GetTitle().c_str());
}

void ContentAreaWindowEditor::DrawWindow()
{
    if (open) Draw();
    // A node's editor is a window of its own: it stays on screen while the layout's window is
    // closed, as the editors of a layer's and a projector's nodes do.
    RenderNodeOutputs();
}

ContentAreaWindowEditor* AreaLayoutOf(const ContentArea& area) { return AsLayout(area.Layout); }

void EvaluateAreaLayout(ContentArea& area, const NodeTextureRef& picture)
{
    if (ContentAreaWindowEditor* layout = AsLayout(area.Layout)) layout->Evaluate(picture);
}

// ---- installation ---------------------------------------------------------------------------

void InstallAreaLayouts()
{
    ContentAreaHooks& hooks = GetContentAreaHooks();
    hooks.createLayout = [](ContentArea& area, uint32_t id, const JsonValue* json) -> VXObject* {
        return ContentAreaWindowEditor::Create(id, area, json);
    };
    hooks.layoutOutput = [](VXObject& layout) -> NodeTextureRef {
        ContentAreaWindowEditor* editor = AsLayout(&layout);
        return editor ? editor->GetOutputTexture() : nullptr;
    };
    hooks.openLayout = [](VXObject& layout) {
        if (ContentAreaWindowEditor* editor = AsLayout(&layout)) editor->OpenWindow();
    };
    // A variable moved into a group of another owner: the programs of the other areas let go
    // of it.
    SetVariableReferenceCleaner(VariableCleaner_VideoOutputs, [](VXObject& variable, VXObject& groupObject) {
        auto* group = dynamic_cast<VVariableSubList*>(&groupObject);
        const VXObject* owner = group && group->List() ? group->List()->owner.area : nullptr;
        for (VXObject* object : AllObjects())
            if (ContentAreaWindowEditor* editor = AsLayout(object); editor && editor->OwnerArea != owner)
                editor->DetachReferenceNodesFrom(&variable);
    });
}

void UninstallAreaLayouts()
{
    ContentAreaHooks& hooks = GetContentAreaHooks();
    hooks.createLayout = nullptr;
    hooks.layoutOutput = nullptr;
    hooks.openLayout = nullptr;
    SetVariableReferenceCleaner(VariableCleaner_VideoOutputs, nullptr);
}

ObjectUndoHandlers AreaLayoutUndoHandlers()
{
    ObjectUndoHandlers handlers;
    // Undo of a removal (or redo of a creation): the area named by "Parent" gets the layout
    // back with its recorded id and program; an area that already has one keeps it.
    handlers.recreate = [](const JsonValue& data) {
        unsigned parent = 0;
        if (!ReadJsonUint("Parent", data, parent)) return false;
        auto* area = dynamic_cast<ContentArea*>(FindObjectById(parent));
        if (!area || area->Layout) return false;
        ReaderId rid = ChooseReaderId(data);
        if (!rid.create) return false;
        area->Layout = ContentAreaWindowEditor::Create(rid.id, *area, &data);
        return area->Layout != nullptr;
    };
    handlers.remove = [](const JsonValue& data) {
        ObjectRef ref = ReadObjectRef(data);
        ContentAreaWindowEditor* layout = AsLayout(FindObjectByRef(ref));
        if (!layout) return false;
        if (layout->OwnerArea && layout->OwnerArea->Layout == layout) layout->OwnerArea->Layout = nullptr;
        RemoveObject(layout);
        return true;
    };
    return handlers;
}
