// The DMX output side in the program: the undo handlers and the unique names of the output
// nodes (kind 9), the "DMX out" window at its step of the tool windows pass with its Escape
// row, the Project settings' DMX tab and the Set data node's "Send DMX".
#include "app/dmx/DmxOutputRegistration.h"

#include "core/object/VXObject.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "dmx/DmxController.h"
#include "dmx/DmxNodeWrapper.h"
#include "dmx/DmxOutFlags.h"
#include "dmx/DmxOutWindow.h"
#include "dmx/DmxSettingsTab.h"
#include "logicdata/ObjectDataDmxLinks.h"
#include "ui/ToolWindowsPass.h"
#include "ui/WindowRegistry.h"
#include "panels/settings/ProjectSettingsTab.h"
#include "app/panels/settings/ProjectSettingsWindow.h"

#include <string>
#include <vector>

namespace
{
constexpr int kDmxOutWindow = 5;
constexpr int kDmxOutStep = 25;
}  // namespace

void RegisterDmxOutput(Registrar& r)
{
    r.UndoHandlers(VXType_DmxNode, ObjectUndoHandlers{vxdmx::RecreateDmxNodeForUndo, vxdmx::RemoveDmxNodeForUndo});
    // New and pasted nodes are named against the output nodes of the project.
    SetObjectNameSource(VXType_DmxNode, [] {
        std::vector<std::string> names;
        if (vxdmx::DMXController* dmx = vxdmx::GetDmxController())
            for (const vxdmx::DmxNodeWrapper* node : dmx->Nodes())
                if (node) names.push_back(node->Record().name);
        return names;
    });
    r.WindowBody(kDmxOutWindow, [] { vxdmx::DrawDmxOutWindow(); });
    ToolWindowStep(kDmxOutStep).escape = [] { vxdmx::ClearDmxOutSelection(); };
    vxdmx::GetDmxOutWindowLinks().openProjectSettingsDmxTab = [] {
        ProjectSettingsTab = ProjectSettingsTab_Dmx;
        ShowToolWindow(Window_ProjectSettings);
    };
    GetProjectSettingsWindowHooks().drawDmxTab = [] { vxdmx::DrawDmxSettingsTab(); };
    ObjectDataDmxLinks& setData = GetObjectDataDmxLinks();
    setData.sendDmx = vxdmx::DmxSendSwitch;
    setData.setSendDmx = vxdmx::SetDmxSendSwitch;
}

void UnregisterDmxOutput()
{
    vxdmx::DetachDmxSettingProperties();
    SetObjectNameSource(VXType_DmxNode, nullptr);
    ToolWindowStep(kDmxOutStep).escape = nullptr;
    vxdmx::GetDmxOutWindowLinks() = vxdmx::DmxOutWindowLinks{};
    GetProjectSettingsWindowHooks().drawDmxTab = nullptr;
    GetObjectDataDmxLinks() = ObjectDataDmxLinks{};
}
