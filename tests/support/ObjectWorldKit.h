// A fresh object world for tests of the object model: an empty master list counting ids from
// the start, the pin data-type table and the node catalogue built, a current undo controller,
// no layer node makers or layer hooks left from another test, and the real variables and
// logic-node subsystems registered; and all of it undone again after the test.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/LayerHooks.h"
#include "graph/nodes/NodeFactories.h"
#include "variables/VariablesRegistration.h"
#include "logicdata/LogicRegistration.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <memory>

namespace worldtest
{
// Call through ASSERT_NO_FATAL_FAILURE: the test cannot go on without its node catalogue.
// The undo controller is the test's own and outlives the test.
inline void OpenObjectWorld(UndoController& undo)
{
    ReleaseAllObjects();
    ResetObjectIdCounter();
    BuildPinDataTypeTable();
    ASSERT_TRUE(BuildNodeCatalogue({}));
    SetUndoController(&undo);
    UiScale = 1.0f;
    ClearLayerNodeMakers();
    GetLayerHooks() = LayerHooks{};
}
// The same with an undo controller made afresh for the test.
inline void OpenObjectWorld(std::unique_ptr<UndoController>& undo)
{
    undo = std::make_unique<UndoController>();
    OpenObjectWorld(*undo);
}

// A registrar with the variables and logic-node subsystems, the ones every layer graph needs.
inline std::unique_ptr<Registrar> VariablesAndLogicRegistrar()
{
    auto registrar = std::make_unique<Registrar>();
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
    return registrar;
}

// The registrations are undone first, while the objects they know of are still there.
inline void CloseObjectWorld(std::unique_ptr<Registrar>& registrar, std::unique_ptr<UndoController>& undo)
{
    registrar.reset();
    ReleaseAllObjects();
    SetUndoController(nullptr);
    undo.reset();
    FreeNodeCatalogue();
    ClearLayerNodeMakers();
    GetLayerHooks() = LayerHooks{};
}
} // namespace worldtest
