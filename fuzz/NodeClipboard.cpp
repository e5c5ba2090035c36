// Feeds arbitrary bytes to the node window's paste as clipboard text, on a layer of a real
// timeline: the layer's own program, with a fork, an if, an increment and a converter wired in
// a row, a reference node to a float variable of the layer's own and a comment box. The paste
// lands at the menu anchor as Ctrl+V places it, the window adopts what came, the copy the paste
// leaves must parse, and the step is undone and redone. Nothing may crash, hang or leak.
//
// With VX_FUZZ_PRINT_COPY set ("events" or "program"), the first input prints the copy of the
// event nodes or of the rest of the program instead, which is how the seeds are made.
#include "TimelineFuzzWorld.h"

#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/VNodeInputOutput.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "graph/wires/VConnection.h"
#include "logic/FlowNodes.h"
#include "logic/VConverterNode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace fuzzworld;

namespace
{
VLayerNode* Add(VLayer& layer, int32_t type, glm::vec2 at)
{
    VLayerNode* node = CreateNodeOfType(type, &layer, at);
    if (!node) return nullptr;
    if (!layer.AddNode(node)) return nullptr;
    node->Position.SetSilently(glm::vec3(at, 0.0f));
    return node;
}

void Wire(VLayer& layer, VLayerNode* from, VLayerNode* to)
{
    if (!from || !to || from->outputs.empty() || to->inputs.empty()) return;
    layer.AddConnection(NewConnection(from->outputs[0], to->inputs[0]));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TimelineWorld& w = SetupTimelineWorld();
    OpenInput(w);
    VLayer* layer = AddLayer(w, 0.0f, 30.0f, 0);
    if (!layer) std::abort();
    {
        ScopedUndoSuppress quiet;
        VLayerNode* fork = Add(*layer, kForkNodeType, {100.0f, 60.0f});
        VLayerNode* branch = Add(*layer, kIfNodeType, {260.0f, 60.0f});
        VLayerNode* step = Add(*layer, kIncrementNodeType, {420.0f, 60.0f});
        Add(*layer, kConverterNodeType, {420.0f, 200.0f});
        Wire(*layer, fork, branch);
        Wire(*layer, branch, step);
        if (layer->variables)
            if (VVariable* v = layer->variables->AddVariableOfType(layer->variables->FindGroup("Custom"), VariableType_Float))
            {
                v->Name.SetText("Level");
                if (VLayerNode* reference = CreateReferenceNode({100.0f, 200.0f}, layer, v, true))
                    if (!layer->AddNode(reference)) std::abort();
            }
        layer->AddComment({80.0f, 40.0f});
        layer->ApplyPendingEdits();
    }
    w.undo->ClearHistory();

    if (const char* print = std::getenv("VX_FUZZ_PRINT_COPY"))
    {
        // "events": the three event nodes alone; anything else: the rest of the program.
        const bool events = std::strcmp(print, "events") == 0;
        layer->SelectAll();
        for (VLayerNode* node : layer->nodes)
        {
            const bool event = node->TypeId() == WindowNodeType_OnBegin || node->TypeId() == WindowNodeType_Tick ||
                               node->TypeId() == WindowNodeType_OnEnd;
            if (event != events) SetElementSelected(*node, false);
        }
        if (events)
            for (VMovableElement* comment : layer->comments) SetElementSelected(*comment, false);
        layer->CopySelectionToClipboard(false);
        std::printf("%s\n", GetClipboardText().c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    SetClipboardText(text);
    layer->menuAnchor = glm::vec2(600.0f, 300.0f);
    layer->PasteClipboard();
    layer->ApplyPendingEdits();
    // A paste that made copies leaves their copy on the clipboard; a refused text stays.
    if (GetClipboardText() != text) CheckParses(GetClipboardText(), "copy after paste");
    layer->ClearSelection();
    UndoAndRedo(w, 1);
    layer->ApplyPendingEdits();
    CloseInput(w);
    return 0;
}
