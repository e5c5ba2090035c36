// A fresh object model numbered from the start, whose recorded changes of machine properties
// the machine list applies, and a cluster controller on the test's own discovery settings:
// installed before a test of the cluster's windows and taken down after it.
#pragma once

#include "app/cluster/MachineEntriesRegistration.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/VXObject.h"

#include <memory>

namespace vxtest
{
inline void InstallMachineEditModel(std::unique_ptr<UndoController>& undo, std::unique_ptr<VornetController>& controller,
                                    const VornetSettingValues& settings)
{
    ReleaseAllObjects();
    ResetObjectIdCounter();
    CreateGlobalObject();
    undo = std::make_unique<UndoController>();
    SetUndoController(undo.get());
    GetRecordStageHandlers().machineProperty = [](const JsonValue& event, bool usePrevious) {
        return GetMachineList().HandleUpdateDeviceProperty(event, usePrevious);
    };
    RegisterObjectUndoHandlers(VXType_VornetDevice, MachineEntryUndoHandlers());
    controller = std::make_unique<VornetController>(false, settings);
    SetVornetController(controller.get());
}

inline void RemoveMachineEditModel(std::unique_ptr<UndoController>& undo, std::unique_ptr<VornetController>& controller)
{
    SetVornetController(nullptr);
    controller.reset();
    GetRecordStageHandlers().machineProperty = nullptr;
    UnregisterObjectUndoHandlers(VXType_VornetDevice);
    ReleaseAllObjects();
    SetUndoController(nullptr);
    undo.reset();
}
}  // namespace vxtest
