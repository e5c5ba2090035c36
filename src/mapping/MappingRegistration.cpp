#include "mapping/MappingRegistration.h"

#include "core/wiring/Registrar.h"
#include "mapping/WarpBase.h"
#include "core/object/UndoApplier.h"

void RegisterMapping(Registrar& registrar)
{
    // The canvas maps bind these.
    registrar.Awaiting(ControllerRow::CanvasController, "canvas maps");
    registrar.Awaiting(UpdateRow::CanvasesAndTransforms, "canvas maps");
    // The mesh warp's control points come and go with its grid edits.
    registrar.UndoHandlers(VXType_AdvancedWarpPoint, WarpPointUndoHandlers());
}

void UnregisterMapping() {}
