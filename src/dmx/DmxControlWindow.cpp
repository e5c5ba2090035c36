// The "Control by DMX" window over the control channels as properties of the global object, and
// the registration of the show control and the timecode inputs.
#include "dmx/DmxControlWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "dmx/DmxController.h"
#include "graph/variables/VariableDmxInput.h"
#include "timeline/TimecodeSource.h"
#include "timeline/editor/TimelineToolWindows.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <memory>
#include <vector>

namespace vxdmx
{
namespace
{
// The registry window of the panel.
constexpr int kControlByDmxWindow = 32;

void MirrorToController(VXCallbackPropertyBase& property, void* change, int flags);

// The control channels as properties of the global object, so that the window's edits are undo
// steps and reach the peers; the controller's channels follow every change, undo included.
struct ControlProperties
{
    explicit ControlProperties(VXDummyObject* global)
        : owner(global),
          universe(global, 269, 1, MirrorToController),
          cmdEnable(global, 292, false, MirrorToController),
          cmd(global, 270, 1, MirrorToController),
          outputfadeEnable(global, 293, false, MirrorToController),
          outputfade(global, 271, 10, MirrorToController),
          globalsEnable(global, 296, false, MirrorToController),
          globals(global, 273, 70, MirrorToController)
    {
        for (VXCallbackPropertyBase* p : All()) global->AddProperty(p);
    }
    ~ControlProperties()
    {
        if (GlobalObject() != owner) return;
        auto& list = owner->Properties;
        for (VXCallbackPropertyBase* p : All()) list.erase(std::remove(list.begin(), list.end(), p), list.end());
    }
    std::vector<VXCallbackPropertyBase*> All()
    {
        return {&universe, &cmdEnable, &cmd, &outputfadeEnable, &outputfade, &globalsEnable, &globals};
    }
    // The controller's values, taken without a record (a project read or reset set them).
    void Pull(const DmxControlChannels& c)
    {
        universe.SetSilently(c.universe);
        cmdEnable.SetSilently(c.cmdEnable);
        cmd.SetSilently(c.cmd);
        outputfadeEnable.SetSilently(c.outputfadeEnable);
        outputfade.SetSilently(c.outputfade);
        globalsEnable.SetSilently(c.globalsEnable);
        globals.SetSilently(c.globals);
    }
    void Push(DmxControlChannels& c) const
    {
        c.universe = universe.current;
        c.cmdEnable = cmdEnable.current;
        c.cmd = cmd.current;
        c.outputfadeEnable = outputfadeEnable.current;
        c.outputfade = outputfade.current;
        c.globalsEnable = globalsEnable.current;
        c.globals = globals.current;
    }

    VXDummyObject* owner;
    VXProperty<int32_t> universe;
    VXProperty<bool> cmdEnable;
    VXProperty<int32_t> cmd;
    VXProperty<bool> outputfadeEnable;
    VXProperty<int32_t> outputfade;
    VXProperty<bool> globalsEnable;
    VXProperty<int32_t> globals;
};

std::unique_ptr<ControlProperties> gControl;

void MirrorToController(VXCallbackPropertyBase& property, void* change, int flags)
{
    RecordPropertyChange(property, change, flags);
    if (DMXController* dmx = GetDmxController(); dmx && gControl) gControl->Push(dmx->Control());
}

ControlProperties* Properties()
{
    VXDummyObject* global = GlobalObject();
    if (!global) return nullptr;
    if (!gControl || gControl->owner != global)
    {
        if (gControl && gControl->owner != global) gControl->owner = nullptr;  // that object is gone
        gControl = std::make_unique<ControlProperties>(global);
    }
    return gControl.get();
}

// A channel or universe from 1 to 512: applied while it is edited, one undo step when left (a
// step button is one at once).
void Stepper(const char* label, VXProperty<int32_t>& property, DmxControlChannels& channels, const char* tooltip)
{
    const int lo = 1, hi = 512;
    int edited = property.current;
    if (InputIntStepper(label, &edited, &lo, &hi, "%d"))
    {
        property.Store(std::clamp(edited, lo, hi));
        gControl->Push(channels);
        if (!ImGui::IsItemActive()) property.Commit(PropFlag_Edit);
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) property.Commit(PropFlag_Edit);
    if (tooltip) DelayedTooltip(nullptr, tooltip, false);
}

void Check(const char* label, VXProperty<bool>& property, DmxControlChannels& channels)
{
    if (CheckboxProperty(label, property)) gControl->Push(channels);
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
    ControlProperties* p = Properties();
    if (!p) return;
    p->Pull(c);
    Stepper("Universe##dmxcontrol", p->universe, c, nullptr);
    SeparatorWithText("Start channels");
    Check("Enable Master control", p->cmdEnable, c);
    if (c.cmdEnable) Stepper("Master control", p->cmd, c, "Starting channel for master control");
    Check("Control output fades", p->outputfadeEnable, c);
    if (c.outputfadeEnable) Stepper("Output fades", p->outputfade, c, "Starting channel for controlling output fades");
    Check("Control global variables", p->globalsEnable, c);
    if (c.globalsEnable) Stepper("Global variables", p->globals, c, "Starting channel for controlling global variables");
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
    GetVariableDmxInput().globalsBase = []() -> std::optional<int32_t> {
        DMXController* dmx = GetDmxController();
        if (!dmx || !dmx->Control().globalsEnable) return std::nullopt;
        const DmxControlChannels& c = dmx->Control();
        if (c.universe < 0 || c.globals < 0) return -1;
        const int64_t slot = int64_t(c.universe) * kDmxUniverseSize + c.globals - 1;
        return slot > INT32_MAX ? -1 : int32_t(slot);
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
    gControl.reset();
    GetTimelineToolWindowHooks().globalCueDmxBase = nullptr;
    GetTimecodeSourceDirectory().artNetInputs = nullptr;
    GetVariableDmxInput().globalsBase = nullptr;
}
}  // namespace vxdmx
