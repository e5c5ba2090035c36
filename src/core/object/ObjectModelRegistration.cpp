#include "core/object/ObjectModelRegistration.h"

#include "core/object/UndoController.h"
#include "core/wiring/Registrar.h"

#include <memory>

namespace
{
std::unique_ptr<UndoController> gUndo;
}

void RegisterObjectModel(Registrar& r)
{
    r.Controller(ControllerRow::UndoController, [] {
        gUndo = std::make_unique<UndoController>();
        SetUndoController(gUndo.get());
    });
    r.Update(UpdateRow::LiveEdits, [] {
        if (UndoController* undo = GetUndoController()) undo->SendLiveEdits();
    });
}

void UnregisterObjectModel()
{
    if (GetUndoController() == gUndo.get()) SetUndoController(nullptr);
    gUndo.reset();
}
