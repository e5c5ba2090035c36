// The "Vornet management" window: the cluster switch, then a table per cluster with a row per
// machine. The window only draws and calls; every effect is an operation of the cluster's
// controllers or of the machine entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class VornetController;
class VorexaDeviceNode;

// The registry index of "Vornet management".
constexpr int kVornetManagementWindowIndex = 28;
// The line under the switch while the cluster is off.
constexpr const char* kVornetOffText =
    "Vornet is off: this machine works alone. Switch it on to find the other Vorexa machines on the "
    "network, share this project with them and play it on all of them in step.";
// The ImGui drag-and-drop type of a dragged machine row; its data is the machine's DataAddr.
inline constexpr const char* kMachineDragType = "VX_MACHINE_ENTRY";

// What the window asks of the rest of the program. Empty slots do nothing.
struct VornetWindowLinks
{
    // The cluster switch changed: outputs of other machines and the workload follow.
    std::function<void(bool enabled)> enabledChanged;
    std::function<void(const char* topic)> openQuickTips;
    // This machine's colour changed: the canvases' override textures are drawn again.
    std::function<void()> resetCanvasOverrides;
    std::function<void()> openProjectTransferWindow;
    // The open project's name; empty for none ("Untitled").
    std::function<std::string()> projectName;
    // This program's build text.
    std::function<std::string()> buildText;
    // The number of live objects here, compared with what the machines report.
    std::function<uint32_t()> objectCount;
    // The preference that joins the connection buttons into "Establish cluster".
    std::function<bool()> combineButtons;
    // Steady-clock nanoseconds for "Seen:"; default the steady clock.
    std::function<int64_t()> nowNs;
};
VornetWindowLinks& GetVornetWindowLinks();

// The columns a machine table has at a width: each is dropped from the right end of a priority
// order as the window narrows (the settings column always stays).
struct VornetColumns
{
    bool name = false, vornet = false, vorsync = false, project = false, notes = false, trailing = false;
};
// width: the available width; scale: the UI scale; iconCell: icon size plus item spacing.
VornetColumns VornetColumnLayout(float width, float scale, float iconCell);

// "Seen: ..." for whole seconds since the last announcement (UINT32_MAX: never heard).
std::string SeenText(uint32_t seconds);
// "%s (%c)": the Name and the role letter.
std::string MachineLabelText(const VorexaDeviceNode& entry, std::size_t limit = 195);

// The window's body, between its begin and end.
void DrawVornetManagementWindow();
// The content of the "backup.setup" popup: which machines the Backup covers.
void DrawFailoverCoverageEditor(VornetController& controller, VorexaDeviceNode& backup);
// The Name cell of another machine.
void DrawMachineLabel(VorexaDeviceNode& entry, bool showSeen, char roleLetter, bool versionMismatch);
// The Name cell of this machine when it is not the Primary.
void DrawLocalMachineName(VornetController& controller, VorexaDeviceNode& entry);

// "Machine color": the entry's colour, changed live while its picker is dragged; the drag is
// one undoable change, and this machine's own colour draws the canvases' overrides again.
void DrawMachineColourEditor(VorexaDeviceNode& entry);

// One undoable change of a machine entry's property ({"Prev", "Current"} as JSON), written
// into the open undo transaction or into one of its own.
void RecordMachineEdit(const VorexaDeviceNode& entry, int32_t propId, const std::string& change);
