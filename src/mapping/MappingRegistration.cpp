#include "mapping/MappingRegistration.h"

#include "core/wiring/Registrar.h"

void RegisterMapping(Registrar& registrar)
{
    // The canvas maps bind these.
    registrar.Awaiting(ControllerRow::CanvasController, "canvas maps");
    registrar.Awaiting(UpdateRow::CanvasesAndTransforms, "canvas maps");
}

void UnregisterMapping() {}
