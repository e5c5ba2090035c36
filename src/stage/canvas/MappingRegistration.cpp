#include "stage/canvas/MappingRegistration.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "layers/LayerHooks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/ObjectReferencePins.h"
#include "stage/canvas/CanvasController.h"
#include "mapping/warping/AdvancedWarpNode.h"
#include "stage/StageDragDrop.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "ui/CanvasTreeMenuHooks.h"

#include <rapidjson/document.h>

ObjectUndoHandlers WarpPointUndoHandlers()
{
    ObjectUndoHandlers handlers;
    handlers.recreate = [](const JsonValue& data) { return CreateAdvancedWarpNodeFromJson(data) != nullptr; };
    handlers.remove = [](const JsonValue& data) {
        unsigned id = 0;
        if (!ReadJsonUint("VXId", data, id)) return false;
        auto* node = dynamic_cast<AdvancedWarpNode*>(FindObjectById(id));
        if (!node) return false;
        RemoveObject(node);
        return true;
    };
    return handlers;
}

ObjectUndoHandlers CanvasFolderUndoHandlers()
{
    ObjectUndoHandlers handlers;
    handlers.recreate = [](const JsonValue& data) {
        CanvasController* c = GetCanvasController();
        return c && c->ApplyCollectionUndo(data, false);
    };
    handlers.remove = [](const JsonValue& data) {
        CanvasController* c = GetCanvasController();
        return c && c->ApplyCollectionUndo(data, true);
    };
    return handlers;
}

namespace
{
// The machines a render node's target (the canvas or stage object its first input names) runs
// on, by that object's own run-on settings.
bool RenderTargetMachines(VLayerNode* node, std::vector<std::string>& machines)
{
    if (!node || node->inputs.empty()) return false;
    auto* target = AsViewportActor(GetInputObject(node->inputs.front()));
    if (!target) return false;
    machines = ResolveActorRunOnMachines(*target);
    return true;
}

// The canvas maps' selection, as a drag of it carries it: pair 0 the canvases and their
// folders, pair 1 the receiving objects and their folders.
void CanvasMapsSelection(int pair, std::vector<VXObjectCollection*>& folders, std::vector<ViewportActor*>& objects)
{
    CanvasController* c = GetCanvasController();
    if (!c) return;
    folders = pair == 0 ? c->selectedCanvasCollections : c->selectedObjectCollections;
    objects = pair == 0 ? c->selectedCanvases : c->selectedObjects;
}

void ReadCanvasesSection(const JsonValue& section)
{
    CanvasController* c = GetCanvasController();
    if (!c) return;
    if (!section.IsObject())
    {
        // An array is a legal but empty form; anything else is a damaged file.
        if (!section.IsArray())
            LogMessage("Project", LogLevel_Warning, "\"Canvases\" is not an object; the canvas maps keep their view");
        return;
    }
    c->ReadJson(section);
}
}  // namespace

void RegisterMapping(Registrar& registrar)
{
    registrar.UndoHandlers(VXType_AdvancedWarpPoint, WarpPointUndoHandlers());
    // The canvas maps' controller: its selections, their clearing and cleaning, and the undo of
    // canvas folders.
    registrar.Controller(ControllerRow::CanvasController, [] { CreateCanvasController(); });
    registrar.Removal(RemovalStep::CanvasController, [](const RemovalPayload& removed) {
        if (CanvasController* c = GetCanvasController()) c->OnObjectRemoved(removed);
    });
    registrar.SelectionSet(SelectionSet_CanvasMaps, [] {
        if (CanvasController* c = GetCanvasController()) c->ClearSelection();
    });
    registrar.UndoHandlers(VXType_CanvasCollection, CanvasFolderUndoHandlers());
    // The canvas maps' frame step runs twice, before the stage's transform step in the same row.
    registrar.UpdateFirst(UpdateRow::CanvasesAndTransforms, [] {
        if (CanvasController* c = GetCanvasController())
        {
            c->Update(true);
            c->Update(false);
        }
    });
    registrar.Section(
        "Canvases", &ReadCanvasesSection, [](JsonWriter& w, bool) {
            if (CanvasController* c = GetCanvasController())
                c->WriteJson(w);
            else
                CanvasController().WriteJson(w);
        });
    // The window and its browser, opened from the Window menu.
    registrar.WindowBody(0, &DrawCanvasMapsWindow);
    registrar.WindowBody(44, &DrawCanvasesWindow);
    GetLayerHooks().renderTargetMachines = &RenderTargetMachines;
    GetStageDragDropHooks().canvasMapsSelection = &CanvasMapsSelection;
    GetCanvasTreeMenuHooks().duplicateSelected = [] {
        if (CanvasController* c = GetCanvasController()) c->DuplicateSelectedCanvases();
    };
}

void UnregisterMapping()
{
    GetLayerHooks().renderTargetMachines = nullptr;
    GetStageDragDropHooks().canvasMapsSelection = nullptr;
    GetCanvasTreeMenuHooks().duplicateSelected = nullptr;
    DestroyCanvasController();
}

void RegisterMappingClasses() { RegisterObjectUndoHandlers(VXType_AdvancedWarpPoint, WarpPointUndoHandlers()); }
void UnregisterMappingClasses() { UnregisterObjectUndoHandlers(VXType_AdvancedWarpPoint); }
