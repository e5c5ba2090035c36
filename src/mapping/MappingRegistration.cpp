/*
 * Connects warp points and canvas folders to the application's undo, removal and selection hooks.
 * Warp point undo works directly on objects, while canvas folder undo goes through the canvas
 * controller. The hooks look that controller up on each call instead of capturing it, so they do
 * nothing or report failure when it is null.
 */
#include "mapping/MappingRegistration.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/wiring/Registrar.h"
#include "mapping/CanvasController.h"
#include "mapping/warping/AdvancedWarpNode.h"

ObjectUndoHandlers WarpPointUndoHandlers()
{
    ObjectUndoHandlers handlers;
    handlers.recreate = [](const JsonValue& data) { return CreateAdvancedWarpNodeFromJson(data) != nullptr; };
    handlers.remove = [](const JsonValue& data) {
        unsigned id = 0;
        if (!ReadJsonUint("VXId", data, id)) return false;
        // The cast yields null when the id belongs to another kind of object, so undo data with a
        // mismatched id removes nothing and returns false.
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
    // Both directions share ApplyCollectionUndo; the flag is false to recreate and true to remove.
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
    // The canvas maps' per-frame step waits for the canvas maps window.
    registrar.Awaiting(UpdateRow::CanvasesAndTransforms, "canvas maps");
}

void UnregisterMapping() { DestroyCanvasController(); }

// Installs the warp point handlers without a Registrar or a canvas controller; canvas folder undo
// is not included.
void RegisterMappingClasses() { RegisterObjectUndoHandlers(VXType_AdvancedWarpPoint, WarpPointUndoHandlers()); }
void UnregisterMappingClasses() { UnregisterObjectUndoHandlers(VXType_AdvancedWarpPoint); }
