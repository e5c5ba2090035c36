// The "Control by DMX" window over the controller's control-channel properties, and the
// registration of the show control and the timecode inputs.
#include "dmx/DmxControlWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "dmx/DmxControlProperties.h"
#include "dmx/DmxController.h"
#include "variables/VariableDmxInput.h"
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

// A channel or universe from 1 to 512: applied while it is edited, one undo step when left (a
// step button is one at once).
void Stepper(const char* label, VXProperty<int32_t>& property, const DmxControlProperties& properties,
             DmxControlChannels& channels, const char* tooltip)
{
    // The same limits serve the field and the clamp below, so a typed 600 is stored as 512 and a
    // typed 0 as 1.
    const int lo = 1, hi = 512;
    int edited = property.current;
    if (InputIntStepper(label, &edited, &lo, &hi, "%d"))
    {
        property.Store(std::clamp(edited, lo, hi));
        // Push writes all seven properties to the channels, not just this one. The others must
        // already match the channels, which the panel ensures by pulling before it draws a row.
        properties.Push(channels);
        // A step button changes the value without leaving the field active, so its step is
        // recorded here; typed input is still active and waits for the check below.
        if (!ImGui::IsItemActive()) property.Commit(PropFlag_Edit);
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) property.Commit(PropFlag_Edit);
    if (tooltip) DelayedTooltip(nullptr, tooltip, false);
}

// An enable flag; the push on change makes the new state visible in the channels to the code that
// runs right after this call.
void Check(const char* label, VXProperty<bool>& property, const DmxControlProperties& properties,
           DmxControlChannels& channels)
{
    if (CheckboxProperty(label, property)) properties.Push(channels);
}

// The removal half of the undo handlers for timecode inputs. Returns false, with nothing changed,
// when the reference finds no object or one of another type.
bool RemoveTimecodeInput(const JsonValue& data)
{
    VXObject* object = FindObjectByRef(ReadObjectRef(data));
    if (!object || object->VXType != VXType_DMXTimecodeContainer) return false;
    auto* input = static_cast<DMXTimecodeContainer*>(object);
    // The payload is built from the input, so this comes before the object is removed.
    NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(input)));
    if (DmxTimecodeInputs* inputs = GetDmxTimecodeInputs())
    {
        // The list is changed under the inputs' own lock, which is released at the end of this
        // block, before the object itself is removed.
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
    DmxControlProperties* p = dmx.ControlProperties();
    if (!p) return;
    // The channels are the source on each draw: a project read may have changed them since the
    // last one.
    p->Pull(c);
    Stepper("Universe##dmxcontrol", p->universe, *p, c, nullptr);
    SeparatorWithText("Start channels");
    Check("Enable Master control", p->cmdEnable, *p, c);
    // Tests the channel flag that the checkbox above has just pushed, so the row appears or goes
    // in the same frame as the tick.
    if (c.cmdEnable) Stepper("Master control", p->cmd, *p, c, "Starting channel for master control");
    Check("Control output fades", p->outputfadeEnable, *p, c);
    if (c.outputfadeEnable) Stepper("Output fades", p->outputfade, *p, c, "Starting channel for controlling output fades");
    Check("Control global variables", p->globalsEnable, *p, c);
    if (c.globalsEnable) Stepper("Global variables", p->globals, *p, c, "Starting channel for controlling global variables");
}

void RegisterDmxShowControl(Registrar& r)
{
    r.WindowBody(kControlByDmxWindow, [] {
        if (DMXController* dmx = GetDmxController()) DrawControlByDmxPanel(*dmx);
    });
    GetTimelineToolWindowHooks().globalCueDmxBase = [] {
        DMXController* dmx = GetDmxController();
        // Gives universe and start channel whether or not global control is enabled; 0 and 1 stand
        // in when there is no controller.
        return dmx ? std::make_pair(dmx->Control().universe, dmx->Control().globals) : std::make_pair(0, 1);
    };
    // Three outcomes: no value when there is no controller or global control is off, -1 when the
    // channels give no usable slot, else a zero-based slot counted across universes.
    GetVariableDmxInput().globalsBase = []() -> std::optional<int32_t> {
        DMXController* dmx = GetDmxController();
        if (!dmx || !dmx->Control().globalsEnable) return std::nullopt;
        const DmxControlChannels& c = dmx->Control();
        if (c.universe < 0 || c.globals < 0) return -1;
        // With 512 channels to a universe, universe 1 and channel 70 give 512 + 70 - 1 = 581. The
        // product is taken in 64 bits because a stored universe is read without a range check and
        // could overflow 32.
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

// Clears the three hooks set outside the Registrar; the window body and undo handlers registered
// through it are not touched here.
void UnregisterDmxShowControl()
{
    GetTimelineToolWindowHooks().globalCueDmxBase = nullptr;
    GetTimecodeSourceDirectory().artNetInputs = nullptr;
    GetVariableDmxInput().globalsBase = nullptr;
}
}  // namespace vxdmx
