// The "Vornet management" window.
//
//   the window body ......... DrawVornetManagementWindow
//   the tables .............. ScanNetwork, DrawLocalCluster, DrawOtherCluster, DrawClusterHeader
//   the cells ............... settings (drag source, drop target, popup), Vornet, Vorsync, ...
//   failover coverage ....... DrawFailoverCoverageEditor
//
// Texts that come from other machines (names, keys, projects) are drawn as plain text, never
// used as format strings.
#include "cluster/VornetWindow.h"
#include "ui/NumericFields.h"

#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/VornetConnection.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr const char* kLog = "Vornet";
constexpr int kIconSettings = 16;
constexpr int kIconGroup = 62;
constexpr int kIconBin = 15;
constexpr int kIconInfo = 13;

// The order of these values is the left-to-right order of the table. MachineTable::Begin sets its
// columns up in this order and the flag array in MachineTable::Cell is indexed by it, so a new
// column has to be added in the same place in all three.
enum Column
{
    Column_Settings,
    Column_Name,
    Column_Vornet,
    Column_Vorsync,
    Column_Project,
    Column_Notes,
    Column_Trailing,
};

const char* RoleName(int32_t role) { return LabelAt(NodeRoleLabels, role); }

// The window's own link comes first, then the facts of the local machine, then the word "Unknown".
// BuildDiffers compares this text with what another machine reports, so with neither source set, a
// machine reporting a real version shows as a mismatch.
std::string BuildText()
{
    const VornetWindowLinks& links = GetVornetWindowLinks();
    if (links.buildText) return links.buildText();
    const LocalMachineFacts& facts = GetLocalMachineFacts();
    return facts.versionText ? facts.versionText() : std::string("Unknown");
}

// A link that is set wins even when it returns an empty name: the result is then "Untitled", and
// the local facts are not asked. OtherLocalRow compares this text with the project another machine
// reports, so the fallback word takes part in the mismatch test too.
std::string OpenProjectName()
{
    const VornetWindowLinks& links = GetVornetWindowLinks();
    std::string name;
    if (links.projectName) name = links.projectName();
    else if (const LocalMachineFacts& facts = GetLocalMachineFacts(); facts.projectName) name = facts.projectName();
    return name.empty() ? std::string("Untitled") : name;
}

// Nanoseconds of a steady clock, good for measuring spans but without any relation to the time of
// day. The link can put another time source in its place for the "Seen" texts.
int64_t NowNs()
{
    const VornetWindowLinks& links = GetVornetWindowLinks();
    if (links.nowNs) return links.nowNs();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SessionExists()
{
    VorsyncController* vorsync = GetVorsyncController();
    return vorsync && vorsync->Session();
}

// True implies that both the controller and its session exist. LocalRow and SessionButtons rely on
// that when they call GetVorsyncController() without a null test inside their member branches.
bool IsMember(const VorexaDeviceNode& entry)
{
    VorsyncController* vorsync = GetVorsyncController();
    VorsyncSession* session = vorsync ? vorsync->Session() : nullptr;
    return session && session->HasMember(entry);
}

// This and the next three helpers each return one finished JSON value as text, ready to be placed
// into Change without further quoting.
std::string JsonText(const std::string& text)
{
    std::string out;
    JsonWriter w(out);
    w.String(text);
    return out;
}
std::string JsonBool(bool on) { return on ? "true" : "false"; }
std::string JsonColour(glm::vec3 c)
{
    std::string out;
    JsonWriter w(out);
    w.StartArray();
    w.Float(c.r);
    w.Float(c.g);
    w.Float(c.b);
    w.EndArray();
    return out;
}
std::string JsonTexts(const std::vector<std::string>& list)
{
    std::string out;
    JsonWriter w(out);
    w.StartArray();
    for (const std::string& t : list) w.String(t);
    w.EndArray();
    return out;
}
// Both arguments must already be JSON, since they are joined in as they are. A rename from A to B
// goes in as two quoted strings and gives {"Prev": "A", "Current": "B"}. RecordMachineEdit writes
// the result as a raw value, so a bare, unquoted text here would spoil the whole undo record.
std::string Change(const std::string& prev, const std::string& current)
{
    return "{\"Prev\": " + prev + ", \"Current\": " + current + "}";
}

// The machine being dragged, when a row's settings icon is the drag source.
VorexaDeviceNode* DraggedMachine()
{
    // ImGui returns null when nothing is being dragged. The type test keeps drags of other kinds
    // out, whose bytes are not an address.
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    if (!payload || !payload->IsDataType(kMachineDragType) || payload->DataSize <= 0) return nullptr;
    // The payload is read up to its terminating zero but not beyond DataSize. SettingsCell sends
    // the zero along, so an address of 12 characters arrives as 13 bytes and strnlen gives 12.
    const std::string address(static_cast<const char*>(payload->Data),
                              strnlen(static_cast<const char*>(payload->Data), static_cast<size_t>(payload->DataSize)));
    return GetMachineList().FindByDataAddr(address);
}

// The dropped machine, on the frame its drag ends over the last item; null otherwise.
VorexaDeviceNode* AcceptMachineDrop()
{
    VorexaDeviceNode* dropped = nullptr;
    if (ImGui::BeginDragDropTarget())
    {
        // The payload carries an address and not a pointer, so the machine is looked up anew at
        // the moment of the drop. If the list no longer knows the address, the result is null and
        // the callers treat it as no drop.
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kMachineDragType))
        {
            const std::string address(static_cast<const char*>(payload->Data),
                                      strnlen(static_cast<const char*>(payload->Data), static_cast<size_t>(payload->DataSize)));
            dropped = GetMachineList().FindByDataAddr(address);
        }
        ImGui::EndDragDropTarget();
    }
    return dropped;
}

// A scale of zero or less would collapse the fixed column widths and make VornetColumnLayout grant
// columns that have no room, so 1 stands in for it.
float Scale() { return UiScale > 0.0f ? UiScale : 1.0f; }
ImVec2 IconSize()
{
    const float h = ImGui::GetFrameHeight();
    return ImVec2(h, h);
}
// The width of a column that holds one icon: with a frame height of 20 and an item spacing of 8 it
// is 28. VornetColumnLayout receives the same value, so the layout and the real columns agree.
float IconCell() { return IconSize().x + ImGui::GetStyle().ItemSpacing.x; }
ImVec4 Highlight() { return ImGui::GetStyleColorVec4(ImGuiCol_ButtonHovered); }

// A text field of at most 127 characters on a property, committed when editing ends.
bool CommittedTextField(const char* id, const std::string& value, std::string& edited)
{
    // The buffer is filled from the property in every frame. That does not disturb typing, because
    // ImGui keeps the text of the active field in its own state.
    char buffer[128];
    CopyTextToBuffer(buffer, sizeof buffer, value);
    ImGui::InputText(id, buffer, sizeof buffer);
    // Editing that ends on the text it began with returns false, so a caller does not record an
    // undo step that changes nothing. The property itself stays untouched until this point, and
    // the caller has to store the edited text.
    if (!ImGui::IsItemDeactivatedAfterEdit() || value == buffer) return false;
    edited = buffer;
    return true;
}

void NameField(VorexaDeviceNode& entry)
{
    std::string edited;
    if (CommittedTextField("##name", entry.Name(), edited))
    {
        // The old name has to be read before SetName. The new one is read back from the entry
        // instead of taken from the field, so the record holds what the entry really has now.
        // NotesField works the same way.
        const std::string prev = entry.Name();
        entry.SetName(edited);
        entry.UpdateLabel();
        RecordMachineEdit(entry, MachineProp_Name, Change(JsonText(prev), JsonText(entry.Name())));
    }
}

void NotesField(VorexaDeviceNode& entry)
{
    ImGui::SetNextItemWidth(-1.0f);
    std::string edited;
    if (CommittedTextField("##notes", entry.Notes(), edited))
    {
        const std::string prev = entry.Notes();
        entry.SetNotes(edited);
        RecordMachineEdit(entry, MachineProp_Notes, Change(JsonText(prev), JsonText(entry.Notes())));
    }
}

// A Boolean property set from a check box, one undoable change per click.
void FlagBox(const char* label, VorexaDeviceNode& entry, bool value, void (VorexaDeviceNode::*set)(bool), int32_t propId)
{
    // The check box works on a copy, and value stays as the previous state for the record. The
    // check box is also the last item drawn here, so a caller can test IsItemHovered right after
    // the call to attach a tooltip, as DrawMachinePopup does.
    bool on = value;
    if (!ImGui::Checkbox(label, &on)) return;
    (entry.*set)(on);
    RecordMachineEdit(entry, propId, Change(JsonBool(value), JsonBool(on)));
}

// Moving a machine to another group is one undoable change.
void SetGroupNameRecorded(VorexaDeviceNode& entry, const std::string& group)
{
    // This covers the popup's "Cluster ID" field, a drop on the cluster header, "Invite to" and
    // "Join this cluster". A new way to move a machine should come through here as well, or the
    // move could not be undone.
    const std::string prev = entry.GroupName();
    entry.SetGroupName(group);
    RecordMachineEdit(entry, MachineProp_GroupName, Change(JsonText(prev), JsonText(entry.GroupName())));
}

// The lines "Role: ", ["Responsible for:" ...], "Data address: ", "Sync address: ", "Build: ".
std::vector<std::string> MachineTooltipLines(const VorexaDeviceNode& entry, bool withCoverage, const std::string& build)
{
    std::vector<std::string> lines;
    lines.push_back(std::string("Role: ") + RoleName(entry.info.role));
    // The coverage list is meant for a Backup with automatic failover on; for other machines the
    // lines are left out even if the caller asks for them. A covered address without a machine in
    // the list is shown as the bare address, so coverage of an absent machine stays visible.
    if (withCoverage && entry.info.role == MachineRole_Backup && entry.AutoFailover())
    {
        lines.push_back("Responsible for:");
        if (entry.FailoverCandidates().empty()) lines.push_back("None");
        for (const std::string& address : entry.FailoverCandidates())
        {
            const VorexaDeviceNode* covered = GetMachineList().FindByDataAddr(address);
            lines.push_back("\t- " + (covered ? covered->Name() : address));
        }
    }
    lines.push_back("Data address: " + entry.info.DataAddr);
    lines.push_back("Sync address: " + entry.info.SyncAddr);
    lines.push_back("Build: " + build);
    return lines;
}

// The connection's state for the icon and the tooltip: 2 connecting, 3 connected, else idle.
int ConnectionState(const VorexaDeviceNode& entry, bool sync)
{
    // Connected is tested before connecting, so a link that reports both counts as connected.
    if (entry.IsConnected(sync)) return VornetConnection_Connected;
    if (entry.IsConnecting(sync)) return VornetConnection_Connecting;
    return VornetConnection_Idle;
}

// Whether messages flowed since the window last looked; the counter is taken as shown.
bool TrafficSeen(VorexaDeviceNode& entry, bool sync)
{
    VornetConnection* connection = sync ? static_cast<VornetConnection*>(entry.syncConnection.get())
                                         : static_cast<VornetConnection*>(entry.dataConnection.get());
    if (!connection) return false;
    // The test is for a difference and not for a larger value, so a counter that wraps around or
    // starts again still counts as traffic. Looking also consumes the news: a second call for the
    // same link in one frame returns false. Ask once per frame and link, as StatusIcon does.
    const int32_t count = connection->TrafficCounter();
    const bool seen = count != connection->ShownTrafficCounter();
    connection->SetShownTrafficCounter(count);
    return seen;
}

// The status icon of a connection: palette 13 connecting, 3 connected, 5 idle; half alpha in a
// frame without traffic, so that it blinks while messages flow.
void StatusIcon(VorexaDeviceNode& entry, bool sync)
{
    const int state = ConnectionState(entry, sync);
    const int colour = state == VornetConnection_Connecting ? 13 : state == VornetConnection_Connected ? 3 : 5;
    const float alpha = TrafficSeen(entry, sync) ? 1.0f : 0.5f;
    const ImVec2 size = IconSize();
    // The position is taken before Dummy, which moves the cursor on. Dummy reserves the space and
    // becomes the last item, and that is what the hover test in ConnectionTooltip refers to, as a
    // shape in the draw list is no item. For a size of 20 the circle has its centre 10 in from the
    // corner and a radius of 6.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + size.x * 0.5f, at.y + size.y * 0.5f), size.x * 0.3f,
                                                PaletteColorU32(colour, alpha));
}

const char* StateText(int state)
{
    return state == VornetConnection_Connecting ? "Connecting" : state == VornetConnection_Connected ? "Connected" : "Idle";
}

void ConnectionTooltip(const std::string& address, int32_t port, const char* state, const float* renderMs = nullptr)
{
    // This asks about the last item drawn, so the call has to follow StatusIcon directly. Anything
    // drawn between them would take over the tooltip.
    if (!ImGui::IsItemHovered()) return;
    if (renderMs)
        DelayedTooltipf(nullptr, false, "Address: %s\nPort: %d\n%s\nRender: %.02f ms", address.c_str(), port, state, *renderMs);
    else
        DelayedTooltipf(nullptr, false, "Address: %s\nPort: %d\n%s", address.c_str(), port, state);
}

bool ButtonTip(const char* label, const char* tip, ImVec2 size = ImVec2(0, 0))
{
    // The press is kept in a variable because the tooltip is handled before returning. Drawing the
    // tooltip from here also keeps the hover test next to the button it belongs to.
    const bool pressed = ImGui::Button(label, size);
    if (tip && ImGui::IsItemHovered()) DelayedTooltip(nullptr, tip, false);
    return pressed;
}

// A cell holding a status icon and, right of it, the buttons.
bool BeginStatusCell(const char* id)
{
    // On true the inner table is open at its first column, and the caller must draw the status,
    // move on to column 1 and call EndTable. On false nothing was opened and EndTable must not be
    // called. Until EndTable, column changes act on this inner table and not on the machine table
    // around it.
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) return false;
    ImGui::TableSetupColumn("##icon", ImGuiTableColumnFlags_WidthFixed, IconSize().x);
    ImGui::TableSetupColumn("##buttons", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    return true;
}

// The table of a cluster with the columns its width leaves.
struct MachineTable
{
    // Filled by Begin from the width at hand and read by Cell for the rest of the frame. Cell is
    // therefore meaningful only after Begin has returned true.
    VornetColumns has;
    bool Begin(const char* id, const char* trailingName)
    {
        const float s = Scale();
        has = VornetColumnLayout(ImGui::GetContentRegionAvail().x, s, IconCell());
        // The flags count as 0 or 1, and the leading 1 is the settings column, which has no flag.
        // The sum must equal the number of TableSetupColumn calls below: with all flags set it is
        // 7.
        const int count = 1 + has.name + has.vornet + has.vorsync + has.project + has.notes + has.trailing;
        if (!ImGui::BeginTable(id, count, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) return false;
        ImGui::TableSetupColumn("##settings", ImGuiTableColumnFlags_WidthFixed, IconCell());
        if (has.name) ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
        // The 196 and 128 used here are the same widths that VornetColumnLayout sets aside. If
        // they change in one place only, columns are granted without room for them or left out
        // although they would fit.
        if (has.vornet) ImGui::TableSetupColumn("Vornet", ImGuiTableColumnFlags_WidthFixed, 196.0f * s);
        if (has.vorsync) ImGui::TableSetupColumn("Vorsync", ImGuiTableColumnFlags_WidthFixed, 196.0f * s);
        if (has.project) ImGui::TableSetupColumn("Project", ImGuiTableColumnFlags_WidthFixed, 128.0f * s);
        if (has.notes) ImGui::TableSetupColumn("Notes", ImGuiTableColumnFlags_WidthFixed, 128.0f * s);
        if (has.trailing) ImGui::TableSetupColumn(trailingName, ImGuiTableColumnFlags_WidthFixed, IconCell());
        ImGui::TableHeadersRow();
        return true;
    }
    // Moves to the column when the table has it.
    bool Cell(Column column) const
    {
        // Turns a logical column into its real index by counting the present columns before it.
        // With settings, name and notes shown but no Vornet, Vorsync or project column,
        // Column_Notes has two present columns before it and lands at index 2. An absent column
        // returns false without moving, so the caller must skip its content or it would be drawn
        // into the current cell.
        const bool present[] = {true, has.name, has.vornet, has.vorsync, has.project, has.notes, has.trailing};
        if (!present[column]) return false;
        int index = 0;
        for (int c = 0; c < column; ++c) index += present[c] ? 1 : 0;
        ImGui::TableSetColumnIndex(index);
        return true;
    }
};

// What the rows of one table share.
struct RowContext
{
    VornetController& controller;
    bool isPrimary;
    // The key shared by the machines of this table, as GetAddress returns it. SettingsCell uses it
    // to fill the popup's "Cluster ID" field.
    std::string clusterKey;
    bool localCluster;
    // Set as soon as a row puts a removal mark on its machine. The value travels back through
    // DrawLocalCluster or DrawOtherCluster and ScanNetwork to the window, which removes the marked
    // machines after drawing. Removing one at once would break the row loops, which hold plain
    // pointers to the entries.
    bool marked = false;
};

void DrawMachinePopup(RowContext& ctx, VorexaDeviceNode& entry)
{
    if (!ImGui::BeginPopup("machine.settings")) return;
    VornetController& c = ctx.controller;
    const float s = Scale();
    // Another machine of this machine's own cluster. The local machine gets neither the "Manage:"
    // part nor a "Delete", and machines of other clusters get their own "Delete" at the end.
    const bool otherLocal = !entry.IsLocal() && ctx.localCluster;
    if (otherLocal) ImGui::TextUnformatted("Edit:");
    // The cluster ID of another machine can be edited here unless that machine is a Primary; the
    // local machine's can be edited in whatever role it has.
    if (entry.IsLocal() || entry.info.role != MachineRole_Primary)
    {
        char buffer[128];
        // The text lives in the controller because the popup is drawn anew in each frame while the
        // user types. SettingsCell seeds it when the popup opens. The group changes only when
        // editing ends with a text that differs from the present group name, and that also closes
        // the popup.
        CopyTextToBuffer(buffer, sizeof buffer, c.clusterIdEdit);
        if (ImGui::InputText("Cluster ID", buffer, sizeof buffer)) c.clusterIdEdit = buffer;
        if (ImGui::IsItemDeactivatedAfterEdit() && c.clusterIdEdit != entry.GroupName())
        {
            SetGroupNameRecorded(entry, c.clusterIdEdit);
            ImGui::CloseCurrentPopup();
        }
    }
    DrawMachineColourEditor(entry);
    if (otherLocal && ctx.isPrimary)
    {
        ImGui::Separator();
        ImGui::TextUnformatted("Manage:");
        // Both commands below need the data link, so they are greyed out without it. BeginDisabled
        // is called in either case, with the condition as its argument, so that EndDisabled has
        // its partner.
        const bool connected = entry.IsConnected(false);
        ImGui::BeginDisabled(!connected);
        const ImVec2 wide(256.0f * s, 0.0f);
        if (ImGui::Button("Transfer project##selected", wide))
        {
            if (GetVornetWindowLinks().openProjectTransferWindow) GetVornetWindowLinks().openProjectTransferWindow();
            c.StartProjectTransfer({&entry});
            ImGui::CloseCurrentPopup();
        }
        if (ImGui::Button("Open project##selected", wide))
        {
            if (GetVornetWindowLinks().openProjectTransferWindow) GetVornetWindowLinks().openProjectTransferWindow();
            c.SendSimpleCommand(VornetCommand_OpenProject, &entry);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndDisabled();
        if (entry.info.role == MachineRole_Editor)
        {
            ImGui::Separator();
            ImGui::TextUnformatted("Permissions:");
            FlagBox("Play state editing", entry, entry.PlayStateEditing(), &VorexaDeviceNode::SetPlayStateEditing,
                    MachineProp_PlayStateEditing);
            if (ImGui::IsItemHovered())
                DelayedTooltip(nullptr, "If checked, Editor can control play state and timeline time of the cluster", false);
            FlagBox("Request Project transfer", entry, entry.ProjectTransferRequest(),
                    &VorexaDeviceNode::SetProjectTransferRequest, MachineProp_ProjectTransferRequest);
            FlagBox("Request Asset transfer", entry, entry.AssetTransferRequest(), &VorexaDeviceNode::SetAssetTransferRequest,
                    MachineProp_AssetTransferRequest);
        }
    }
    if (otherLocal)
    {
        ImGui::Separator();
        // The entry is greyed out while either link is up. A chosen menu item closes its popup by
        // itself, so no close call is needed here, unlike for the plain button below.
        if (ImGui::MenuItem("Delete", nullptr, false, !entry.IsConnected(false) && !entry.IsConnected(true)))
        {
            entry.removeMark = true;
            ctx.marked = true;
        }
    }
    if (!ctx.localCluster)
    {
        ImGui::Separator();
        if (ImGui::Button("Delete", ImVec2(-1.0f, 0.0f)))
        {
            entry.removeMark = true;
            ctx.marked = true;
            ImGui::CloseCurrentPopup();
        }
    }
    EndPopupOnEscape();
}

// The first cell of every row: the popup's button, the row's drag source and, on the rows
// that take one, the drop target of a role swap.
void SettingsCell(RowContext& ctx, VorexaDeviceNode& entry)
{
    // Every row asks what is being dragged before it draws its own icon, so the possible targets
    // light up while the drag is still on its way.
    VorexaDeviceNode* dragged = DraggedMachine();
    // Roles are swapped from the Primary only. The targets are its own row and the Secondary rows
    // of its cluster, and what they accept is a dragged Backup. A Backup dropped on the local row
    // goes to ForcePrimary; dropped on a Secondary it goes to ForceBackup together with that
    // Secondary.
    const bool swapTarget = ctx.isPrimary && ((entry.IsLocal()) || (ctx.localCluster && entry.info.role == MachineRole_Secondary));
    const bool takes = swapTarget && dragged && dragged != &entry && dragged->info.role == MachineRole_Backup;
    if (IconButton("settings.button", IconAtlasTexture, IconSize(), ImVec2(0, 0), kIconSettings,
                   takes ? Highlight() : ImVec4(1, 1, 1, 1)))
    {
        // Cut to 127 characters because the popup edits the text in a buffer of 128 bytes
        // including the terminating zero.
        ctx.controller.clusterIdEdit = ctx.clusterKey.substr(0, 127);
        ImGui::OpenPopup("machine.settings");
    }
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip))
    {
        const std::string& address = entry.info.DataAddr;
        // The size includes the terminating zero, which the readers look for. ImGui copies the
        // bytes, so the payload does not depend on the entry's string living through the drag.
        ImGui::SetDragDropPayload(kMachineDragType, address.c_str(), address.size() + 1);
        const ImGuiIO& io = ImGui::GetIO();
        // The usual preview tooltip is switched off by the flag above; this line from the point of
        // the click to the mouse takes its place. It goes to the foreground list so that the
        // tables and the edge of the window do not cover it.
        ImGui::GetForegroundDrawList()->AddLine(io.MouseClickedPos[0], io.MousePos, ImGui::GetColorU32(ImGuiCol_ButtonActive),
                                                2.0f);
        ImGui::EndDragDropSource();
    }
    // The drop target is offered only for a drag this row can take, so other drags pass over it
    // without effect.
    if (takes)
    {
        if (VorexaDeviceNode* backup = AcceptMachineDrop())
        {
            if (entry.IsLocal()) ctx.controller.ForcePrimary(backup);
            else ctx.controller.ForceBackup(&entry, backup);
        }
    }
    // Must stay in the same ID scope as the OpenPopup call above. BeginMachineRow has pushed the
    // entry as ID, which keeps the equally named popups of the rows apart.
    DrawMachinePopup(ctx, entry);
}

// A machine's label: on a highlight while its content is ready, in the warning colour while its
// version differs, else plain.
void LabelText(const VorexaDeviceNode& entry, const std::string& label, bool versionMismatch)
{
    // Ready content is tested first, so a machine that is ready and also runs another version gets
    // the highlight and not the warning colour. The tooltips drawn by the callers still name the
    // mismatch.
    if (entry.ContentReady())
    {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 size = ImGui::CalcTextSize(label.c_str());
        // Added before the text, because a draw list paints in the order of its calls and the
        // rectangle would otherwise cover the label.
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y),
                                                  ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
        TextColoredU32(PaletteColorU32(24), "%s", label.c_str());
    }
    else if (versionMismatch)
        TextColoredU32(PaletteColorU32(13), "%s", label.c_str());
    else
        ImGui::TextUnformatted(label.c_str());
}

// The project's name and, on hover, the machine's projects path.
void ProjectCell(const std::string& project, const std::string& vnpp)
{
    ImGui::TextUnformatted(project.c_str());
    if (ImGui::IsItemHovered()) DelayedTooltipLines("Vornet projects network path", {vnpp}, false, PaletteColorU32(30));
}

// "Automatic failover" and its "Setup" popup, beside a Backup's name.
void FailoverSettings(VornetController& c, VorexaDeviceNode& entry)
{
    FlagBox("Automatic failover", entry, entry.AutoFailover(), &VorexaDeviceNode::SetAutoFailover, MachineProp_AutoFailover);
    // With automatic failover off there is no coverage to edit, so neither the button nor the
    // popup is drawn. The flag is read again after the check box, so a click on it takes effect in
    // the same frame.
    if (!entry.AutoFailover()) return;
    if (ButtonTip("Setup", "Edit backup machine coverage")) ImGui::OpenPopup("backup.setup");
    // The two lists stretch: the popup gets a width for them to share.
    ImGui::SetNextWindowSizeConstraints(ImVec2(420.0f * Scale(), 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    if (ImGui::BeginPopup("backup.setup"))
    {
        DrawFailoverCoverageEditor(c, entry);
        EndPopupOnEscape();
    }
}

// A Backup's name cell: the name and, right of it, its failover settings.
template <typename Name>
void NameWithFailover(VornetController& c, VorexaDeviceNode& entry, Name name)
{
    // The name is passed in as a callable because the local row draws an editable field and the
    // other rows a label. A machine that is no Backup gets it directly in the cell, without the
    // inner table and the 196 units it keeps for the failover settings.
    if (entry.info.role != MachineRole_Backup)
    {
        name();
        return;
    }
    if (!ImGui::BeginTable("##backup", 2, ImGuiTableFlags_SizingFixedFit))
        return;
    ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("##failover", ImGuiTableColumnFlags_WidthFixed, 196.0f * Scale());
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    name();
    ImGui::TableSetColumnIndex(1);
    FailoverSettings(c, entry);
    ImGui::EndTable();
}

// The trailing bin button of other machines' rows.
void BinCell(RowContext& ctx, VorexaDeviceNode& entry)
{
    // One live link is enough to block the deletion. The icon is then drawn at 0.4 alpha, and the
    // press is tested against the flag as well, so no mark is set whatever the button reports.
    const bool connected = entry.IsConnected(false) || entry.IsConnected(true);
    if (IconButton("bin_icon", IconAtlasTexture, IconSize(), ImVec2(0, 0), kIconBin, ImVec4(1, 1, 1, connected ? 0.4f : 1.0f),
                   connected) &&
        !connected)
    {
        entry.removeMark = true;
        ctx.marked = true;
    }
    // ImGui reports a disabled item as not hovered unless this flag is given; without it the
    // explanation would not appear in the one state it is written for.
    if (connected && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        DelayedTooltip(nullptr, "You cannot delete a connected machine. Disconnect from it first.", false);
}

void LocalProjectAndNotes(const MachineTable& table, VornetController& c, VorexaDeviceNode& local)
{
    if (table.Cell(Column_Project)) ProjectCell(OpenProjectName(), c.ProjectsPath());
    if (table.Cell(Column_Notes)) NotesField(local);
}

// The name field of this machine, with its tooltip, then the local role selector and colour.
void LocalNameAndSettings(VornetController& c, VorexaDeviceNode& entry, bool withCoverage)
{
    ImGui::SetNextItemWidth(-1.0f);
    NameField(entry);
    // The hover test refers to the name field, so it has to come before DrawMachineSettings draws
    // its own items. The build shown is this machine's own text from BuildText, while other
    // machines show the version they reported.
    if (ImGui::IsItemHovered())
        DelayedTooltipLines(entry.Name().c_str(), MachineTooltipLines(entry, withCoverage, BuildText()), false,
                            PaletteColorU32(30));
    c.DrawMachineSettings();
}

// Another machine runs another build than this one.
bool BuildDiffers(const VorexaDeviceNode& entry) { return entry.info.FullVersionName != BuildText(); }

// The start of every machine's row: its settings button first.
void BeginMachineRow(RowContext& ctx, const MachineTable& table, VorexaDeviceNode& entry)
{
    ImGui::TableNextRow();
    // The rows use the same labels for their buttons, fields and popups, and ImGui tells them
    // apart by this ID. The matching PopID is not here: EndOtherMachineRow calls it for other
    // machines, and LocalPrimaryRow and LocalRow call it themselves.
    ImGui::PushID(&entry);
    // The result can be ignored because the settings column is present at any width.
    table.Cell(Column_Settings);
    SettingsCell(ctx, entry);
}

// The notes and the bin close the row of another machine.
void EndOtherMachineRow(RowContext& ctx, const MachineTable& table, VorexaDeviceNode& entry)
{
    if (table.Cell(Column_Notes)) NotesField(entry);
    if (table.Cell(Column_Trailing)) BinCell(ctx, entry);
    ImGui::PopID();
}

// The icon and tooltip of a status cell begun with BeginStatusCell; the buttons' column is next.
// Returns the link's state.
int VornetStatusHead(VorexaDeviceNode& entry)
{
    // The order is fixed: the icon first, then its tooltip, which depends on the icon being the
    // last item, then the step to the buttons' column. The state is returned so that the caller
    // chooses its buttons by the same reading the icon was drawn from.
    const int state = ConnectionState(entry, false);
    StatusIcon(entry, false);
    ConnectionTooltip(entry.info.DataAddr, entry.info.PortData, StateText(state));
    ImGui::TableSetColumnIndex(1);
    return state;
}

// The same for the sync link; a connected one tells whether the machine is in the session.
// withRender: a member's tooltip also tells the round trip its last state frame took.
void VorsyncStatusHead(VorexaDeviceNode& entry, bool member, bool withRender = false)
{
    const int state = ConnectionState(entry, true);
    StatusIcon(entry, true);
    float renderMs = 0.0f;
    // Statistics are looked up only for a session member and may still be missing; the pointer
    // then stays null and the tooltip leaves out the "Render" line. OtherLocalRow is the caller
    // that asks for them.
    const VorsyncStats* stats = withRender && member ? VorsyncStatsOf(entry) : nullptr;
    if (stats) renderMs = stats->roundTrip[vorsync::SyncFrame_State].Current();
    ConnectionTooltip(entry.info.SyncAddr, entry.info.PortSync,
                      state == VornetConnection_Connected ? (member ? "Connected, Active" : "Connected, Idle") : StateText(state),
                      stats ? &renderMs : nullptr);
    ImGui::TableSetColumnIndex(1);
}

// ---- the rows of the local cluster --------------------------------------------------------------

// Above the local cluster's tables: a Primary still listening before it takes the role, or the
// Primary this machine joined as its Backup because it already ran when this one was to be
// Primary. Names come from other machines: drawn as plain text.
void DrawClaimNotice(const VornetController& c, bool isPrimary)
{
    // Stays empty in the ordinary case, and then nothing is drawn and no space is taken. The
    // notice about joining depends on joinedLabel being set, and the sentence about the replaced
    // Primary is added to it, not shown on its own.
    std::string text;
    if (isPrimary && c.PrimaryClaimHeld())
        text = "Listening for a Primary of this cluster before taking the role: no links, Vorsync or output windows "
               "until then.";
    else if (!isPrimary && !c.claim.joinedLabel.empty())
    {
        text = "\"" + c.claim.joinedLabel +
               "\" was already Primary of this cluster: this machine joined it as Backup instead of taking the role.";
        if (c.claim.joinedReplacement)
            text += " That Primary had taken this machine's place: it shows this machine's outputs, and this machine "
                    "covers it now.";
    }
    if (text.empty()) return;
    ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(13));
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

void LocalPrimaryRow(RowContext& ctx, const MachineTable& table, VorexaDeviceNode& local)
{
    VornetController& c = ctx.controller;
    // A Primary is the hosting side, so its row has plain texts in place of status icons and
    // connection buttons. The PopID at the end belongs to the PushID made in this call.
    BeginMachineRow(ctx, table, local);
    if (table.Cell(Column_Name)) LocalNameAndSettings(c, local, false);
    if (table.Cell(Column_Vornet))
        ImGui::TextUnformatted(c.PrimaryClaimHeld() ? "Listening before hosting" : "Hosting Vornet");
    if (table.Cell(Column_Vorsync)) ImGui::TextUnformatted(SessionExists() ? "Hosting Vorsync" : "Vorsync not active");
    LocalProjectAndNotes(table, c, local);
    ImGui::PopID();
}

void ControlRow(VornetController& c)
{
    const VornetWindowLinks& links = GetVornetWindowLinks();
    // The column count has to match the cells drawn below: "Establish cluster" and the Vorsync
    // button make 2, while connect, disconnect, refresh and the Vorsync button make 4.
    const bool combine = links.combineButtons && links.combineButtons();
    if (!ImGui::BeginTable("##control", combine ? 2 : 4, ImGuiTableFlags_SizingStretchSame)) return;
    ImGui::TableNextRow();
    const ImVec2 size(-1.0f, ImGui::GetFrameHeight() * 2.0f);
    ImGui::TableNextColumn();
    if (combine)
    {
        if (ButtonTip("Establish cluster", "Perform all required checks and establish a Vornet connection to all machines in the cluster",
                      size))
            c.BeginEstablishment();
    }
    else
    {
        if (ButtonTip("Connect all", "Create a Vornet connection with all machines in the cluster", size))
        {
            // The controller's mutex is held for the whole walk over the list. Skipped are this
            // machine, machines of other groups, a second Primary and machines whose data link is
            // already up, so pressing the button again only reaches those still without a link.
            std::lock_guard<std::mutex> lock(c.mutex);
            MachineList& list = GetMachineList();
            for (const auto& e : list.Entries())
                if (!e->IsLocal() && list.InLocalGroup(*e) && e->info.role != MachineRole_Primary && !e->IsConnected(false))
                    e->Connect();
        }
        ImGui::TableNextColumn();
        if (ButtonTip("Disconnect all", "Destroy Vornet connections to all machines in the cluster", size)) c.DisconnectEveryone();
        ImGui::TableNextColumn();
        if (ButtonTip("Refresh data", "Refresh data from all the machines in the cluster", size)) c.RequestDataFromAll();
    }
    ImGui::TableNextColumn();
    // The button is drawn whether or not there is a controller; the null test stands after it in
    // each condition, so without a controller a press does nothing.
    VorsyncController* vorsync = GetVorsyncController();
    if (SessionExists())
    {
        if (ButtonTip("End Vorsync", "Kick all machines in the cluster out of Vorsync session", size) && vorsync)
            vorsync->EndSession();
    }
    else if (ButtonTip("Begin Vorsync", "Invite all machines in the cluster into a Vorsync session", size) && vorsync)
        vorsync->Start(true);
    ImGui::EndTable();
}

// This machine's row when it is not the Primary.
void LocalRow(RowContext& ctx, const MachineTable& table, VorexaDeviceNode& local)
{
    VornetController& c = ctx.controller;
    BeginMachineRow(ctx, table, local);
    if (table.Cell(Column_Name)) NameWithFailover(c, local, [&] { DrawLocalMachineName(c, local); });
    if (table.Cell(Column_Vornet) && BeginStatusCell("##vornet"))
    {
        const int state = VornetStatusHead(local);
        // Shared by the connecting and the connected state, so the same button can stand after the
        // waiting text or before "Close connection".
        auto regenerate = [&] {
            if (ButtonTip("Regenerate port", "Find new port for Vornet connection")) local.RegeneratePorts();
        };
        if (state == VornetConnection_Connecting)
        {
            ImGui::BeginDisabled();
            ImGui::Button("Waiting connection ...");
            ImGui::EndDisabled();
            regenerate();
        }
        else if (state == VornetConnection_Connected)
        {
            regenerate();
            if (ButtonTip("Close connection", "Close Vornet connection"))
            {
                // The wish to be connected is taken back on both links before the command is sent.
                // Either connection object may be missing, hence the tests.
                if (local.dataConnection) local.dataConnection->SetWantConnected(false);
                if (local.syncConnection) local.syncConnection->SetWantConnected(false);
                c.SendSimpleCommand(VornetCommand_Disconnecting, &local);
            }
        }
        else if (ButtonTip("Open port", "Open Vornet connection port"))
            local.OpenPorts();
        ImGui::EndTable();
    }
    if (table.Cell(Column_Vorsync) && BeginStatusCell("##vorsync"))
    {
        const bool member = IsMember(local);
        VorsyncStatusHead(local, member);
        if (member)
        {
            if (ButtonTip("Leave Vorsync", "Leave Vorsync session"))
            {
                // No null test is needed, since member is true only when the controller and its
                // session exist. The local session ends in any case; the command telling of it
                // goes out only while the sync link is up.
                GetVorsyncController()->EndSession();
                if (local.IsConnected(true)) c.SendSimpleCommand(VornetCommand_LeaveSyncSession, &local);
            }
        }
        else if (local.IsConnected(false) && local.IsConnected(true))
            ImGui::TextUnformatted("Not in a Vorsync session");
        ImGui::EndTable();
    }
    LocalProjectAndNotes(table, c, local);
    ImGui::PopID();
}

// The role combo of an idle machine: choosing a role sends it to that machine.
void RoleCombo(VornetController& c, VorexaDeviceNode& entry)
{
    // The role is locked while the machine reports being in a Vorsync session. The loop below
    // counts from Primary to Editor and so needs the role values to be consecutive, with those two
    // at the ends. Nothing here writes entry.info.role: the choice is handed to SendRoleChange
    // together with the machine's address.
    ImGui::BeginDisabled(entry.inVorsyncSession);
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::BeginCombo("##newrole", RoleName(entry.info.role)))
    {
        for (int32_t role = MachineRole_Primary; role <= MachineRole_Editor; ++role)
            if (ImGui::Selectable(RoleName(role), role == entry.info.role)) c.SendRoleChange(role, entry.info.DataAddr);
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

// "Waiting connection ..." and "Cancel" while connecting.
void CancelButtons(VorexaDeviceNode& entry)
{
    ImGui::BeginDisabled();
    ImGui::Button("Waiting connection ...");
    ImGui::EndDisabled();
    if (ButtonTip("Cancel", "Close Vornet connection"))
    {
        // Both links first lose the wish to be connected, and then the entry is disconnected, so
        // the wish is already gone by the time the links are taken down.
        if (entry.dataConnection) entry.dataConnection->SetWantConnected(false);
        if (entry.syncConnection) entry.syncConnection->SetWantConnected(false);
        entry.Disconnect();
    }
}

bool DisconnectButton(VornetController& c, VorexaDeviceNode& entry)
{
    if (!ButtonTip("Disconnect", "Destroy Vornet connection to this machine")) return false;
    // The machine is taken out of the session before the disconnect command is sent. Without a
    // controller there is no session to leave, and the command goes out alone.
    if (VorsyncController* vorsync = GetVorsyncController()) vorsync->KickMember(entry);
    c.SendSimpleCommand(VornetCommand_Disconnect, &entry);
    return true;
}

// "Invite in" or "Kick out" of the running session.
void SessionButtons(VornetController& c, VorexaDeviceNode& entry, bool member)
{
    // A member can be kicked without testing the controller, because membership implies that it
    // exists. An invitation also needs the sync link: pressing "Invite in" without it has no
    // effect.
    if (member)
    {
        if (ButtonTip("Kick out", "Kick this machine out of Vorsync session")) GetVorsyncController()->KickMember(entry);
    }
    else if (ButtonTip("Invite in", "Invite this machine into a Vorsync session") && entry.IsConnected(true))
    {
        LogMessage("Vorsync", LogLevel_Info, "Inviting \"%s (%s)\" to Vorsync.", entry.Name().c_str(), entry.Name().c_str());
        c.SendSimpleCommand(VornetCommand_JoinSyncSession, &entry);
    }
}

void OtherLocalRow(RowContext& ctx, const MachineTable& table, VorexaDeviceNode& entry)
{
    VornetController& c = ctx.controller;
    VorexaDeviceNode& local = GetMachineList().Local();
    const bool mismatch = BuildDiffers(entry);
    BeginMachineRow(ctx, table, entry);
    if (table.Cell(Column_Name))
        NameWithFailover(c, entry, [&] { DrawMachineLabel(entry, ctx.isPrimary, MachineRoleLetter(entry.info.role), mismatch); });
    // This speaks of the links of this machine and not of the row's. When it is not the Primary,
    // they decide whether the Primary's row offers requests over the link or the button that asks
    // for a connection.
    const bool bothLocal = local.IsConnected(false) && local.IsConnected(true);
    if (table.Cell(Column_Vornet))
    {
        // The branch below tests the role again instead of using a plain else: BeginStatusCell can
        // also return false on a Primary, and the texts meant for the other roles would then
        // appear there.
        if (ctx.isPrimary && BeginStatusCell("##vornet"))
        {
            const int state = VornetStatusHead(entry);
            if (state == VornetConnection_Connecting)
                CancelButtons(entry);
            else if (state == VornetConnection_Connected)
            {
                if (ButtonTip("Access check", "Check if Primary has write access to the Vornet projects folder of this machine"))
                    c.CheckProjectsDirectoryAccess(entry);
                DisconnectButton(c, entry);
            }
            else
            {
                RoleCombo(c, entry);
                if (entry.info.role != MachineRole_Primary &&
                    ButtonTip("Connect", "Establish a Vornet connection with this machine"))
                {
                    entry.Connect();
                    entry.needsDataGet = true;
                }
            }
            ImGui::EndTable();
        }
        else if (!ctx.isPrimary)
        {
            if (entry.info.role != MachineRole_Primary)
                ImGui::TextUnformatted("Not available");
            else if (bothLocal)
            {
                if (local.info.role == MachineRole_Editor && ImGui::Button("Request Project transfer"))
                    c.SendSimpleCommand(VornetCommand_ProjTransferRequest, &local);
            }
            else if (ButtonTip("Request Vornet connection", "Ask this Primary machine to establish a Vornet connection"))
            {
                // Ports are opened only when the data link is neither connecting nor connected, as
                // the tests run from left to right. If opening them fails, no request is sent,
                // because the Primary would have nothing to connect to.
                if (local.IsConnecting(false) || local.IsConnected(false) || local.OpenPorts())
                {
                    LogMessage(kLog, LogLevel_Success, "Sending Connect instructions");
                    std::string text;
                    // The request names the Primary it is meant for, in the form {"For": "<data
                    // address>"}. It goes out as a discovery message, since this branch is reached
                    // only while the links to the Primary are not both up.
                    JsonWriter w(text);
                    w.StartObject();
                    w.Member("For", entry.info.DataAddr);
                    w.EndObject();
                    c.QueueDiscoveryMessage(DiscoveryMessage_ConnectInstruction, text);
                }
            }
        }
    }
    if (table.Cell(Column_Vorsync))
    {
        if (ctx.isPrimary && BeginStatusCell("##vorsync"))
        {
            const bool member = IsMember(entry);
            // The render time the machine's Vorsync statistics hold comes with the session.
            VorsyncStatusHead(entry, member, true);
            // The session buttons need the data link over which their commands travel. Without it
            // the cell shows the status icon alone.
            if (entry.IsConnected(false))
            {
                if (SessionExists()) SessionButtons(c, entry, member);
                else ImGui::TextUnformatted("Vorsync not active");
            }
            ImGui::EndTable();
        }
        else if (!ctx.isPrimary)
        {
            if (entry.info.role != MachineRole_Primary)
                ImGui::TextUnformatted(entry.inVorsyncSession ? "In a Vorsync session" : "Vorsync not active");
            else if (bothLocal)
            {
                if (entry.inVorsyncSession)
                {
                    // Joining is offered only when this machine has no session of its own, while a
                    // stop can be requested either way. The commands are sent with the local entry
                    // as their target, as the link to the Primary belongs to it.
                    if (!SessionExists() &&
                        ButtonTip("Join Vorsync", "Join existing Vorsync session of this Primary machine"))
                        c.SendSimpleCommand(VornetCommand_JoinSyncSession, &local);
                    if (ButtonTip("Request Vorsync stop", "Ask this Primary to stop hosting its Vorsync session"))
                        c.SendSimpleCommand(VornetCommand_DestroySync, &local);
                }
                else if (ButtonTip("Request Vorsync start", "Ask this Primary to start hosting a Vorsync session"))
                    c.SendSimpleCommand(VornetCommand_CreateSync, &local);
            }
        }
    }
    if (table.Cell(Column_Project))
    {
        if (ctx.isPrimary)
        {
            // Collects what differs from this machine's open project. The object counts are
            // compared only if the link that supplies them is set. With an empty list the cell is
            // the plain one with the projects path; otherwise the name turns to the warning colour
            // and the tooltip lists the findings.
            std::vector<std::string> problems;
            if (entry.info.Project != OpenProjectName()) problems.push_back("Project name mismatch");
            const VornetWindowLinks& links = GetVornetWindowLinks();
            if (links.objectCount && entry.ObjectCountDiffers(links.objectCount()))
                problems.push_back("Inconsistent project files in the cluster");
            if (problems.empty())
                ProjectCell(entry.info.Project, entry.info.VNPP);
            else
            {
                ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(13));
                ImGui::TextUnformatted(entry.info.Project.c_str());
                ImGui::PopStyleColor();
                if (ImGui::IsItemHovered())
                {
                    // The empty first line puts a gap between the tooltip's heading and the
                    // findings.
                    problems.insert(problems.begin(), std::string());
                    DelayedTooltipLinesPalette("Inconsistent projects", problems, false, 13);
                }
            }
        }
        else
            ProjectCell(entry.info.Project, entry.info.VNPP);
    }
    EndOtherMachineRow(ctx, table, entry);
}

// ---- the rows of another cluster --------------------------------------------------------------

void OtherClusterRow(RowContext& ctx, const MachineTable& table, VorexaDeviceNode& entry)
{
    VornetController& c = ctx.controller;
    VorexaDeviceNode& local = GetMachineList().Local();
    const bool mismatch = BuildDiffers(entry);
    BeginMachineRow(ctx, table, entry);
    if (table.Cell(Column_Name))
    {
        LabelText(entry, MachineLabelText(entry, 159), mismatch);
        if (ImGui::IsItemHovered())
        {
            std::vector<std::string> lines = MachineTooltipLines(entry, false, entry.info.FullVersionName);
            if (mismatch) lines.push_back("version mismatch");
            DelayedTooltipLinesPalette(entry.Name().c_str(), lines, false, mismatch ? 13 : 30);
        }
        if (entry.info.role == MachineRole_Primary)
        {
            ImGui::TextUnformatted(entry.inVorsyncSession ? "Hosting a Vorsync session" : "Vorsync not active");
            // Only a machine that is not a Primary and has no session can join. With both links up
            // it still belongs to a working cluster, so the text asks for a disconnect instead of
            // offering the button.
            if (!ctx.isPrimary && !SessionExists())
            {
                if (local.IsConnected(false) && local.IsConnected(true))
                    ImGui::TextUnformatted("To join, disconnect first.");
                else if (ButtonTip("Join this cluster", "Ask this Primary machine for a group invite"))
                {
                    // Joining works by changing this machine's own group name to the machine name
                    // of that Primary, as one undoable change.
                    SetGroupNameRecorded(local, entry.info.MachineName);
                }
            }
        }
        else if (entry.inVorsyncSession)
            ImGui::TextUnformatted("In a Vorsync session");
        if (ctx.isPrimary) ImGui::TextUnformatted(SeenText(entry.SecondsSinceSeen(NowNs())).c_str());
    }
    if (table.Cell(Column_Vornet))
    {
        if (!ctx.isPrimary)
            ImGui::TextUnformatted("Not available");
        else if (BeginStatusCell("##vornet"))
        {
            const int state = VornetStatusHead(entry);
            if (state == VornetConnection_Connecting)
                CancelButtons(entry);
            else if (state == VornetConnection_Connected)
            {
                if (ImGui::Button("Test connection"))
                {
                    const char* test = VornetCommandName(VornetCommand_Test);
                    LogMessage(kLog, LogLevel_Info, "Sending \"%s\" to \"%s (%c) (%s)\"", test, entry.Name().c_str(),
                               MachineRoleLetter(entry.info.role), entry.info.DataAddr.c_str());
                    // A message starts with the command's name followed by a bar. The test carries
                    // no data, so nothing comes after the bar.
                    entry.SendMessage(std::string(test) + "|");
                }
                DisconnectButton(c, entry);
            }
            else
            {
                RoleCombo(c, entry);
                if (entry.info.role != MachineRole_Primary)
                {
                    // The key of this machine's own cluster. It serves both as the text on the
                    // button and as the group name the invited machine receives. "Invite to "
                    // takes 10 of the 47 bytes, which leaves 37 for the key.
                    const std::string key = local.GetAddress();
                    // At most 47 bytes, cut before a letter that does not fit whole; the key is
                    // a machine's name, shown whole, a "##" in it included.
                    const std::string label = CutTextAtCharacter("Invite to " + key, 47);
                    // The press is kept until the tooltip has been handled, as the hover test
                    // needs the button to be the last item.
                    const bool invite = NameButton(label, 0);
                    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Invite this machine to the cluster", false);
                    if (invite)
                    {
                        SetGroupNameRecorded(entry, key);
                    }
                }
            }
            ImGui::EndTable();
        }
    }
    if (table.Cell(Column_Vorsync))
    {
        if (!ctx.isPrimary)
            ImGui::TextUnformatted("Not available");
        else if (BeginStatusCell("##vorsync"))
        {
            const bool member = IsMember(entry);
            VorsyncStatusHead(entry, member);
            if (entry.IsConnected(false) && SessionExists()) SessionButtons(c, entry, member);
            ImGui::EndTable();
        }
    }
    if (table.Cell(Column_Project)) ProjectCell(entry.info.Project, entry.info.VNPP);
    EndOtherMachineRow(ctx, table, entry);
}
}  // namespace

// One shared set for the whole program, created at the first call. A link may be unset, so the
// code here tests each one before calling it, and a new use has to do the same.
VornetWindowLinks& GetVornetWindowLinks()
{
    static VornetWindowLinks links;
    return links;
}

VornetColumns VornetColumnLayout(float width, float scale, float iconCell)
{
    // Columns are granted by priority and not by position: bin, name, Vornet, Vorsync, notes,
    // project. For scale 1 and an icon cell of 30, a width of 700 leaves 580, 516, 320 and 124, so
    // the notes, which need more than 128, and the project are dropped. A width of 350 leaves 166
    // after the name: too little for a status column, yet enough for the notes.
    VornetColumns c;
    const float p = 196.0f * scale, o = 128.0f * scale;
    float rest = width;
    if (width > 2.0f * iconCell)
    {
        c.trailing = true;
        // Takes off more than the test above requires. With a width of 100 and an icon cell of 30
        // the trailing column is granted and the rest becomes -20, so the later tests all fail and
        // just the two icon columns remain.
        rest -= 4.0f * iconCell;
    }
    if (rest > o * 0.5f)
    {
        c.name = true;
        rest -= o * 0.5f;
    }
    if (p < rest)
    {
        c.vornet = true;
        rest -= p;
    }
    if (p < rest)
    {
        c.vorsync = true;
        rest -= p;
    }
    if (o < rest)
    {
        c.notes = true;
        rest -= o;
    }
    // The last column in the order of priority, so the rest need not be reduced any further.
    if (o < rest) c.project = true;
    return c;
}

std::string SeenText(uint32_t seconds)
{
    // The largest 32-bit value means that the machine has not been seen, and it has to be tested
    // first or it would read as "Not recently". Of the real values, 4 gives "Just now", 5 gives "5
    // sec back", 60 gives "60 sec back" and 61 gives "Not recently".
    if (seconds == 4'294'967'295u) return "Seen: Never";
    if (seconds <= 4) return "Seen: Just now";
    if (seconds <= 60) return "Seen: " + std::to_string(seconds) + " sec back";
    return "Seen: Not recently";
}

std::string MachineLabelText(const VorexaDeviceNode& entry, std::size_t limit)
{
    // The limit counts bytes of the whole label, with the role letter and its brackets. A long
    // name can therefore push the role out: 125 bytes of name and 4 of suffix make 129, and a
    // limit of 127 drops the last two.
    std::string label = entry.Name() + " (" + MachineRoleLetter(entry.info.role) + ")";
    if (label.size() > limit) label.resize(limit);
    return label;
}

void DrawMachineColourEditor(VorexaDeviceNode& entry)
{
    // The colour follows the editor live; the whole drag in its picker is one undoable change,
    // recorded once the button is let go. The picker is a popup of its own, so the colour
    // button never reports the end of the edit: the released mouse button does.
    // The drag is held by the cluster's controller; without one each change is its own step.
    VornetController* controller = GetVornetController();
    glm::vec3 colour = entry.EditColor();
    const glm::vec3 shown = colour;
    bool ended = false;
    glm::vec3 before = shown;
    if (ColorEditFinite("Machine color", &colour.r, 3, ImGuiColorEditFlags_NoInputs) && colour != shown)
    {
        // Only the first change of a drag stores the old colour; later frames find the entry
        // already noted and leave it alone. A drag over 40 frames so gives one record, from the
        // colour before the first change to the one at release.
        if (controller && controller->colourEditEntry != &entry)
        {
            controller->colourEditEntry = &entry;
            controller->colourEditBefore = shown;
        }
        entry.SetEditColor(colour);
        ended = !controller;
    }
    // Runs in each frame the editor is drawn, whether or not the colour changed in it, because the
    // release usually comes in a frame without a change. Clearing colourEditEntry is what lets the
    // next drag store its own starting colour.
    if (controller && controller->colourEditEntry == &entry && !ImGui::IsMouseDown(ImGuiMouseButton_Left))
    {
        before = controller->colourEditBefore;
        controller->colourEditEntry = nullptr;
        ended = true;
    }
    if (ended)
    {
        RecordMachineEdit(entry, MachineProp_EditColor, Change(JsonColour(before), JsonColour(entry.EditColor())));
        // The canvas overrides are reset only when the colour of this machine changes, and once
        // per finished edit instead of in each frame of the drag.
        if (entry.IsLocal() && GetVornetWindowLinks().resetCanvasOverrides) GetVornetWindowLinks().resetCanvasOverrides();
    }
}

void RecordMachineEdit(const VorexaDeviceNode& entry, int32_t propId, const std::string& change)
{
    UndoController* undo = GetUndoController();
    // Call this after the property has been set; it only writes the record. It must stay silent
    // while an undo record is being applied, or undoing a change would itself be recorded as a new
    // one. The suppress depth gives other code the same means.
    if (!undo || IsApplyingUndoRecord() || UndoSuppressDepth() > 0) return;
    ScopedUndoStep step("");
    JsonWriter* w = undo->Writer();
    if (!w) return;
    w->StartObject();
    undo->WriteEventHeader(UndoEvent_PropertyChange, UndoStage_Property);
    // The machine is recorded by its address and not by a pointer, which would mean nothing once
    // the entry has been removed or created anew.
    w->Member("Host", entry.info.DataAddr);
    w->Key("PropId");
    w->Int(propId);
    w->Key("Data");
    // The change is already JSON made by Change. Writing it as a string would quote it and turn
    // the object into text.
    w->RawValue(change);
    w->EndObject();
    // Comes after the object is closed, so that only a complete event is marked as written.
    undo->MarkEventsWritten();
}

// ---- the window and its tables ------------------------------------------------------------------

void DrawVornetManagementWindow()
{
    VornetController* c = GetVornetController();
    if (!c) return;
    const VornetWindowLinks& links = GetVornetWindowLinks();
    const float s = Scale();
    // Vornet cannot be switched off under a running session. The lock needs both conditions: with
    // Vornet already off, the box stays free so that it can be switched on again.
    const bool locked = c->enabled && SessionExists();
    bool on = c->enabled;
    if (CheckboxLockable("Enabled", &on, locked))
    {
        // Switched off, this machine leaves the cluster: its machines hear so while the links
        // are still up, or they would take the links' silence for a failure of this machine.
        if (!on) c->AnnounceLeaving();
        c->enabled = on;
        // Told after the field has its new value, so code behind the link that reads the
        // controller sees the new state.
        if (links.enabledChanged) links.enabledChanged(on);
    }
    if (locked)
    {
        ImGui::SameLine();
        ImGui::TextUnformatted("Cannot disable Vornet while Vorsync is active.");
    }
    ImGui::SameLine();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float scrollbar = window->ScrollbarY ? ImGui::GetStyle().ScrollbarSize : 0.0f;
    // Places the icon at the right edge, left of a visible scroll bar: at scale 1 in a window 600
    // wide it starts at 567. The maximum keeps it from moving back over the switch and its text
    // when the window is narrow.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowWidth() - 33.0f * s - scrollbar));
    if (IconButton("info", IconAtlasTexture, ImVec2(18.0f * s, 18.0f * s), ImVec2(0, 0), kIconInfo, ImVec4(1, 1, 1, 1)) &&
        links.openQuickTips)
        links.openQuickTips("Vornet");
    if (ImGui::IsItemHovered()) DelayedTooltip("Info", "Click for quick tips", false);
    // Read after the check box, so switching off empties the window in the same frame.
    if (!c->enabled)
    {
        // Off, the window holds nothing but the switch: say what switching it on does.
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("%s", kVornetOffText);
        ImGui::PopStyleColor();
        return;
    }
    ImGui::Separator();
    // Read once here and handed down, so the tables of one frame are drawn for the same role even
    // if a click among them leads to a change of role.
    const bool isPrimary = GetMachineList().Local().info.role == MachineRole_Primary;
    if (c->ScanNetwork(isPrimary))
    {
        // The marked rows go after the tables are drawn, as one undo step.
        ScopedUndoStep step("");
        c->RemoveMarkedMachines();
    }
}

bool VornetController::ScanNetwork(bool isPrimary)
{
    if (discovery && discovery->Scanning())
    {
        ImGui::BeginDisabled();
        ImGui::Button("Scanning ...", ImVec2(-1.0f, 0.0f));
        ImGui::EndDisabled();
    }
    else if (ImGui::Button("Scan network", ImVec2(-1.0f, 0.0f)))
        RequestScan();
    // The first key is taken as the local cluster and the others as foreign ones, so the order
    // ClusterKeys returns matters. Without keys just the heading of the local cluster is drawn.
    const std::vector<std::string> keys = ClusterKeys();
    bool marked = false;
    SeparatorWithText("Local cluster");
    // The mark is joined with |= and not with ||, which would stop drawing the clusters that
    // follow once one of them had a marked row.
    if (!keys.empty()) marked |= DrawLocalCluster(isPrimary, keys.front());
    if (keys.size() > 1)
    {
        ImGui::NewLine();
        SeparatorWithText("Other clusters");
        for (size_t k = 1; k < keys.size(); ++k)
        {
            // The foreign clusters use the same table names, and the index keeps their ImGui state
            // apart.
            ImGui::PushID(static_cast<int>(k));
            marked |= DrawOtherCluster(isPrimary, keys[k]);
            ImGui::PopID();
        }
    }
    return marked;
}

void VornetController::DrawClusterHeader(const std::string& clusterKey, bool acceptsDrop)
{
    if (!ImGui::BeginTable("##header", 2, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    if (acceptsDrop)
    {
        // While the cluster is on only its Primary takes machines into its cluster. A machine
        // already in it is not taken again: its Primary (this one, dragged by a stray hand)
        // would be told to become a Secondary and the cluster would lose its Primary.
        MachineList& list = GetMachineList();
        const bool mayTake = !enabled || list.Local().info.role == MachineRole_Primary;
        VorexaDeviceNode* dragged = mayTake ? DraggedMachine() : nullptr;
        if (dragged && dragged->GetAddress() == clusterKey) dragged = nullptr;
        const ImVec2 size(IconSize().x * 1.5f, IconSize().y * 1.5f);
        // The press is not used: the button serves as the place to drop on, and its colour shows
        // that the dragged machine would be taken.
        IconButton("group.settings.button", IconAtlasTexture, size, ImVec2(0, 0), kIconGroup,
                   dragged ? Highlight() : ImVec4(1, 1, 1, 1));
        if (dragged)
        {
            VorexaDeviceNode* machine = AcceptMachineDrop();
            // The key is tested again because AcceptMachineDrop looks the machine up by itself and
            // its result need not be the entry tested above.
            if (machine && machine->GetAddress() != clusterKey)
            {
                SetGroupNameRecorded(*machine, clusterKey);
                // A cluster has one Primary, so a Primary that is taken in is told to become a
                // Secondary. Other roles are kept as they are.
                if (machine->info.role == MachineRole_Primary)
                {
                    SendRoleChange(MachineRole_Secondary, machine->info.DataAddr);
                    machine->needsDataGet = true;
                }
            }
        }
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::Text("Cluster ID: %s", clusterKey.c_str());
    ImGui::EndTable();
}

bool VornetController::DrawLocalCluster(bool isPrimary, const std::string& clusterKey)
{
    MachineList& list = GetMachineList();
    // Plain pointers into the list, gathered for this frame. They hold because the rows only mark
    // machines for removal and the list is shortened after drawing.
    std::vector<VorexaDeviceNode*> members;
    for (const auto& e : list.Entries())
        if (e->GetAddress() == clusterKey) members.push_back(e.get());
    ImGui::PushID("local");
    DrawClusterHeader(clusterKey, true);
    DrawClaimNotice(*this, isPrimary);
    RowContext ctx{*this, isPrimary, clusterKey, true};
    VorexaDeviceNode& local = list.Local();
    MachineTable table;
    if (table.Begin("##local", isPrimary ? "##settings" : "##remove"))
    {
        if (isPrimary) LocalPrimaryRow(ctx, table, local);
        else LocalRow(ctx, table, local);
        ImGui::EndTable();
    }
    if (isPrimary) ControlRow(*this);
    // This machine is normally one of the members itself, so more than one means there are others
    // to show. The loop leaves it out because its row stands in the table above.
    if (members.size() > 1)
    {
        MachineTable others;
        if (others.Begin("##others", "##remove"))
        {
            for (VorexaDeviceNode* e : members)
                if (e != &local) OtherLocalRow(ctx, others, *e);
            ImGui::EndTable();
        }
    }
    ImGui::PopID();
    return ctx.marked;
}

bool VornetController::DrawOtherCluster(bool isPrimary, const std::string& clusterKey)
{
    std::vector<VorexaDeviceNode*> members;
    for (const auto& e : GetMachineList().Entries())
        if (e->GetAddress() == clusterKey) members.push_back(e.get());
    // Leaves before the header is drawn, so a key without machines does not leave a lone title
    // behind.
    if (members.empty()) return false;
    DrawClusterHeader(clusterKey, false);
    RowContext ctx{*this, isPrimary, clusterKey, false};
    MachineTable table;
    if (table.Begin("##cluster", "##remove"))
    {
        for (VorexaDeviceNode* e : members) OtherClusterRow(ctx, table, *e);
        ImGui::EndTable();
    }
    return ctx.marked;
}

// ---- the cells named on their own ---------------------------------------------------------------

void DrawMachineLabel(VorexaDeviceNode& entry, bool showSeen, char roleLetter, bool versionMismatch)
{
    std::string label = entry.Name() + " (" + roleLetter + ")";
    if (label.size() > 195) label.resize(195);
    LabelText(entry, label, versionMismatch);
    if (ImGui::IsItemHovered())
    {
        std::vector<std::string> lines = MachineTooltipLines(entry, true, entry.info.FullVersionName);
        if (versionMismatch) lines.push_back("version mismatch");
        DelayedTooltipLinesPalette(entry.Name().c_str(), lines, false, versionMismatch ? 13 : 30);
    }
    if (showSeen) ImGui::TextUnformatted(SeenText(entry.SecondsSinceSeen(NowNs())).c_str());
}

void DrawLocalMachineName(VornetController& controller, VorexaDeviceNode& entry)
{
    // The coverage is asked for here, in contrast to LocalPrimaryRow, because this row can belong
    // to a Backup.
    LocalNameAndSettings(controller, entry, true);
}

void DrawFailoverCoverageEditor(VornetController& controller, VorexaDeviceNode& backup)
{
    MachineList& list = GetMachineList();
    // The selection lives in the controller, since the popup is drawn anew in each frame. It holds
    // addresses from both lists at once, and the two arrow buttons each pick out the part that
    // concerns them.
    std::vector<std::string>& selection = controller.failoverSelection;
    // A copy on purpose: it is the previous state for the undo record and has to stay the same
    // after commit has changed the entry.
    const std::vector<std::string> candidates = backup.FailoverCandidates();
    auto isCandidate = [&](const std::string& a) { return std::find(candidates.begin(), candidates.end(), a) != candidates.end(); };
    auto isSelected = [&](const std::string& a) { return std::find(selection.begin(), selection.end(), a) != selection.end(); };
    // One change of the list, one undo step; the peers hear of it through the entry.
    auto commit = [&](std::vector<std::string> next) {
        // The same change text serves the undo record and the update for the peers, so both
        // describe the step alike. The selection is cleared at the end because its addresses may
        // now stand in the other list.
        const std::string change = Change(JsonTexts(candidates), JsonTexts(next));
        backup.SetFailoverCandidates(next);
        RecordMachineEdit(backup, MachineProp_FailoverCandidates, change);
        std::string update;
        JsonWriter w(update);
        w.StartObject();
        w.Member("Host", backup.info.DataAddr);
        w.Key("PropId");
        w.Int(MachineProp_FailoverCandidates);
        w.Key("Data");
        w.RawValue(change);
        w.EndObject();
        controller.SetPendingPropertyUpdate(std::move(update));
        selection.clear();
    };
    // Click: add to the selection; Ctrl+click on a selected item: take it out again.
    auto click = [&](const std::string& address) {
        // A plain click on an item already selected leaves it selected, so items add up without
        // Ctrl.
        if (!isSelected(address)) selection.push_back(address);
        else if (ImGui::GetIO().KeyCtrl) selection.erase(std::find(selection.begin(), selection.end(), address));
    };

    SeparatorWithText("Servers");
    if (!ImGui::BeginTable("##coverage", 2)) return;
    ImGui::TableSetupColumn(" Available", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Selected", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    const ImVec2 listSize(-1.0f, ImGui::GetTextLineHeightWithSpacing() * 5.0f);
    // The new list is collected while drawing and committed once after the table is closed. Both
    // boxes so show the same state throughout the frame, and the frame yields at most one undo
    // step.
    std::vector<std::string> next;
    bool changed = false;
    if (ImGui::BeginListBox("##avatm", listSize))
    {
        for (const auto& e : list.Entries())
        {
            const std::string& address = e->info.DataAddr;
            if (isCandidate(address)) continue;
            // Only machines in the role of Primary or Secondary can be picked for coverage. One
            // that was picked earlier and has another role now still appears on the right, where
            // the role is not tested.
            if (e->info.role != MachineRole_Primary && e->info.role != MachineRole_Secondary) continue;
            ImGui::PushID(address.c_str());
            if (NameSelectable(MachineLabelText(*e, 127), 0, isSelected(address), ImGuiSelectableFlags_AllowDoubleClick))
            {
                // The first click of a double click selects the item and the second one moves it.
                // The selection left by the first click is cleared by commit.
                if (ImGui::IsMouseDoubleClicked(0) && !changed)
                {
                    next = candidates;
                    next.push_back(address);
                    changed = true;
                }
                else
                    click(address);
            }
            ImGui::PopID();
        }
        ImGui::EndListBox();
    }
    ImGui::TableSetColumnIndex(1);
    if (ImGui::BeginListBox("##seltm", listSize))
    {
        for (size_t k = 0; k < candidates.size(); ++k)
        {
            const std::string& address = candidates[k];
            // A candidate that is not in the machine list is shown by its address, so it can still
            // be taken out.
            const VorexaDeviceNode* machine = list.FindByDataAddr(address);
            if (NameSelectable(machine ? MachineLabelText(*machine, 127) : address, static_cast<int>(k),
                               isSelected(address), ImGuiSelectableFlags_AllowDoubleClick))
            {
                if (ImGui::IsMouseDoubleClicked(0) && !changed)
                {
                    next = candidates;
                    // The index is valid in the copy too, since next was just made equal to
                    // candidates.
                    next.erase(next.begin() + static_cast<std::ptrdiff_t>(k));
                    changed = true;
                }
                else
                    click(address);
            }
        }
        ImGui::EndListBox();
    }
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    const float h = ImGui::GetFrameHeight();
    if (ImGui::Button(">", ImVec2(h, h)))
    {
        // With A and B covered and B and C selected, this gives A, B, C: B is passed over because
        // it is covered already. The list can only grow here, so comparing the sizes is enough to
        // see a change; without one, the selection is merely cleared.
        std::vector<std::string> grown = candidates;
        for (const std::string& a : selection)
            if (!isCandidate(a) && std::find(grown.begin(), grown.end(), a) == grown.end()) grown.push_back(a);
        if (grown.size() != candidates.size()) next = std::move(grown), changed = true;
        else selection.clear();
    }
    ImGui::SameLine();
    if (ImGui::Button("<", ImVec2(h, h)))
    {
        // The counterpart: with A and B covered and B and C selected, only A is kept, and C has no
        // effect because it was not covered. The order of the remaining machines is preserved.
        std::vector<std::string> kept;
        for (const std::string& a : candidates)
            if (!isSelected(a)) kept.push_back(a);
        if (kept.size() != candidates.size()) next = std::move(kept), changed = true;
        else selection.clear();
    }
    ImGui::EndTable();
    // Comes after EndTable, so a change made by a double click or by either arrow button shows in
    // the boxes from the next frame on.
    if (changed) commit(std::move(next));
    // Just closes the popup: the changes were committed as they were made, so there is nothing
    // left to confirm.
    if (ImGui::Button("OK", ImVec2(256.0f, h))) ImGui::CloseCurrentPopup();
}
