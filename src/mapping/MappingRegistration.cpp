#include "mapping/MappingRegistration.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/wiring/Registrar.h"
#include "mapping/warping/AdvancedWarpNode.h"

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

void RegisterMapping(Registrar& registrar)
{
    registrar.UndoHandlers(VXType_AdvancedWarpPoint, WarpPointUndoHandlers());
    // The canvas maps bind these.
    registrar.Awaiting(ControllerRow::CanvasController, "canvas maps");
    registrar.Awaiting(UpdateRow::CanvasesAndTransforms, "canvas maps");
}

void UnregisterMapping() {}

void RegisterMappingClasses() { RegisterObjectUndoHandlers(VXType_AdvancedWarpPoint, WarpPointUndoHandlers()); }
void UnregisterMappingClasses() { UnregisterObjectUndoHandlers(VXType_AdvancedWarpPoint); }
