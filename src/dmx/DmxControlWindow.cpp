#include "dmx/DmxControlWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "dmx/DmxController.h"
#include "timeline/TimecodeSource.h"
#include "timeline/editor/TimelineToolWindows.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/Tooltips.h"

#include <imgui.h>

#include <algorithm>

namespace vxdmx
{
namespace
{
// The registry window of the panel.
constexpr int kControlByDmxWindow = 32;

// A channel or universe from 1 to 512; the value applies while it is edited.
void Stepper(const char* label, int& value, const char* tooltip)
{
    const int lo = 1, hi = 512;
    int edited = value;
    if (InputIntStepper(label, &edited, &lo, &hi, "%d")) value = std::clamp(edited, lo, hi);
    if (tooltip) DelayedTooltip(nullptr, tooltip, false);
}

bool RemoveTimecodeInput(const JsonValue& data)
{
    VXObject* object = FindObjectByRef(ReadObjectRef(data));
    if (!object || object->VXType != VXType_DMXTimecodeContainer) return false;
    auto* input = static_cast<DMXTimecodeContainer*>(object);
    NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(input)));
    if (DmxTimecodeInputs* inputs = GetDmxTimecodeInputs())
    {
        std::lock_guard<std::mutex> lock(inputs->Lock());
        auto& items = inputs->Timecodes.Items();
        items.erase(std::remove(items.begin(), items.end(), input), items.end());
    }
    RemoveObject(input);
    return true;
}
}  // namespace

void DrawControlByDmxPanel(DMXController& dmx)
{
    DmxControlChannels& c = dmx.Control();
    Stepper("Universe##dmxcontrol", c.universe, nullptr);
    SeparatorWithText("Start channels");
    ImGui::Checkbox("Enable Master control", &c.cmdEnable);
    if (c.cmdEnable) Stepper("Master control", c.cmd, "Starting channel for master control");
    ImGui::Checkbox("Control output fades", &c.outputfadeEnable);
    if (c.outputfadeEnable) Stepper("Output fades", c.outputfade, "Starting channel for controlling output fades");
    ImGui::Checkbox("Control global variables", &c.globalsEnable);
    if (c.globalsEnable) Stepper("Global variables", c.globals, "Starting channel for controlling global variables");
}

void RegisterDmxShowControl(Registrar& r)
{
    r.WindowBody(kControlByDmxWindow, [] {
        if (DMXController* dmx = GetDmxController()) DrawControlByDmxPanel(*dmx);
    });
    GetTimelineToolWindowHooks().globalCueDmxBase = [] {
        DMXController* dmx = GetDmxController();
        return dmx ? std::make_pair(dmx->Control().universe, dmx->Control().globals) : std::make_pair(0, 1);
    };
    GetTimecodeSourceDirectory().artNetInputs = [] {
        DmxTimecodeInputs* inputs = GetDmxTimecodeInputs();
        return inputs ? inputs->Sources() : std::vector<ArtNetTimecodeSource*>{};
    };
    // Undo rebuilds a removed input from its record; the list's own record puts it back.
    r.UndoHandlers(VXType_DMXTimecodeContainer,
                   ObjectUndoHandlers{[](const JsonValue& data) { return CreateDMXTimecodeContainerFromJson(data) != nullptr; },
                                      RemoveTimecodeInput});
}

void UnregisterDmxShowControl()
{
    GetTimelineToolWindowHooks().globalCueDmxBase = nullptr;
    GetTimecodeSourceDirectory().artNetInputs = nullptr;
}
}  // namespace vxdmx
