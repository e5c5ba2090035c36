#include "dmx/DmxOutWindow.h"

#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "core/util/LogMessage.h"
#include "dmx/DmxController.h"
#include "dmx/DmxNodeWrapper.h"
#include "dmx/DmxOutFlags.h"
#include "layers/RunOnAssignment.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/NumericFields.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace vxdmx
{
namespace
{
constexpr int kMaxPortsPerNode = 1024;
constexpr const char* kAddMenu = "local_add_manual_dmx_node_menu";
constexpr const char* kRunOnPopup = "dmx_node_run_onProperties";
constexpr const char* kAddRunningNotice = "local_add_manual_dmx_node_menu_running";
constexpr const char* kScanOnPrimaryPopup = "dmx_scan_on_primary_notice";
constexpr const char* kAddOnPrimaryPopup = "dmx_add_on_primary_notice";

float Scale() { return UiScale > 0.0f ? UiScale : 1.0f; }

// A text field on a node's text property: each keystroke is stored (under the send lock), the
// release commits one undo step. The field grows with the text: a stored project may hold a
// value of any length, which a fixed buffer would cut and then store cut.
void NodeTextField(const char* id, VXForeignValueProperty<std::string>& property)
{
    std::string text = property.Value();
    ImGui::SetNextItemWidth(-1.0f);
    if (InputStdString(id, text)) property.Store(text);
    if (ImGui::IsItemDeactivatedAfterEdit()) property.Commit();
}

void DrawPortSetupPopup(DmxNodeWrapper& node)
{
    if (!ImGui::BeginPopup("device_port_setup")) return;
    DmxNodeRecord& r = node.Record();
    ImGui::Checkbox("Edit number of ports", &r.editNumberOfPorts);
    if (r.editNumberOfPorts)
    {
        int count = static_cast<int>(r.portUniverses.size());
        // A typed count is bounded: every port is a datagram of every send pass. A node read
        // with more ports (an sACN LED processor) keeps them: the bound never goes below the
        // count it has, so touching the stepper takes no more than the step asks.
        const int minimum = 0, maximum = std::max(kMaxPortsPerNode, count);
        if (InputIntStepper("# of ports###node.list", &count, &minimum, &maximum))
            SetDmxPortCount(node.PortUniverses, std::clamp(count, minimum, maximum));
    }
    for (size_t i = 0; i < node.PortUniverses.Size(); ++i)
    {
        int universe = node.PortUniverses.At(i);
        char label[48];
        std::snprintf(label, sizeof label, "Universe on port #%d", static_cast<int>(i));
        const int minimum = 0;
        if (InputIntStepper(label, &universe, &minimum, nullptr)) node.PortUniverses.LockedSetAt(i, std::max(universe, 0));
    }
    EndPopupOnEscape();
}

// Which machines send to the node: the summary, and "Edit" with the machines of this cluster.
void DrawNodeRunOn(DmxNodeWrapper& node)
{
    const std::vector<std::string> chosen = node.WorkOn.Items();
    // No output mapping places a node, so a hand-picked machine never disagrees with one.
    DrawRunOnMachineList(chosen, chosen, AutoWorkMode_Manual, 0);
    // "Edit" follows the summary on its line while the column has room for it, else it goes
    // below: a long machine name never pushes it out of sight.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float edit = ImGui::CalcTextSize("Edit").x + 2.0f * style.FramePadding.x;
    const float columnRight = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + edit <= columnRight) ImGui::SameLine();
    if (ImGui::SmallButton("Edit")) ImGui::OpenPopup(kRunOnPopup);
    if (!ImGui::BeginPopup(kRunOnPopup)) return;
    std::vector<std::string> edited;
    if (DrawRunOnCheckboxList(chosen, LocalClusterKey(), edited)) SetDmxNodeRunOn(node, edited);
    EndPopupOnEscape();
}

void DrawNodeRow(DMXController& dmx, DmxNodeWrapper& node, int row, bool locked, bool runOnColumn,
                 DmxNodeWrapper*& toDelete)
{
    DmxNodeRecord& r = node.Record();
    char rowId[32];
    std::snprintf(rowId, sizeof rowId, "dmx.Out.Node%d", row);
    ImGui::PushID(rowId);
    ImGui::TableNextRow();

    ImGui::TableNextColumn();
    NodeTextField("##name", node.Name);
    if (IsRemoteSupportMode() && ImGui::IsItemHovered()) ImGui::SetTooltip("VXId: %u", node.VXId());

    ImGui::TableNextColumn();
    // An sACN node has no address of its own: each universe goes to its own group, whose last
    // two bytes are the universe's high byte and then its low byte (universe 256 is 239.255.1.0).
    if (r.protocol == 1)
        ImGui::TextUnformatted("239.255.uniHIGH.uniLOW");
    else if (ArtNetBroadcasts(dmx.Network()))
        ImGui::TextUnformatted("255.255.255.255");
    else if (locked)
        ImGui::TextUnformatted(r.ip.c_str());
    else
        NodeTextField("##ip", node.Ip);

    ImGui::TableNextColumn();
    if (r.portUniverses.empty())
        TextPaletteColor(13, "%s", "None");
    else
    {
        const int n = static_cast<int>(r.portUniverses.size());
        ImGui::Text("%d universe%s", n, n == 1 ? "" : "s");
        if (ImGui::IsItemHovered())
        {
            std::string list = "Universes: ";
            for (size_t i = 0; i < r.portUniverses.size(); ++i)
                list += (i ? ", " : "") + std::to_string(r.portUniverses[i]);
            ImGui::SetTooltip("%s", list.c_str());
        }
    }

    ImGui::TableNextColumn();
    if (locked) ImGui::BeginDisabled();
    if (ImGui::Button("Setup", ImVec2(-1.0f, 0.0f))) ImGui::OpenPopup("device_port_setup");
    if (locked) ImGui::EndDisabled();
    DrawPortSetupPopup(node);

    ImGui::TableNextColumn();
    ImGui::TextUnformatted(r.protocol == 1 ? "sACN" : "Art-Net");

    if (runOnColumn)
    {
        ImGui::TableNextColumn();
        DrawNodeRunOn(node);
    }

    ImGui::TableNextColumn();
    // A switch of the moment, not an edit of the show: no history entry.
    bool enabled = r.enabled;
    if (ImGui::Checkbox("##node.enabled", &enabled)) node.Enabled.SetSilently(enabled);

    ImGui::TableNextColumn();
    const float icon = ImGui::GetFrameHeight();
    ImGui::PushID("bin_label");
    if (DeleteIconButton(ImVec2(icon, icon), PaletteColorU32(6))) toDelete = &node;
    ImGui::PopID();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Delete node");
    ImGui::PopID();
}

void DrawAddManually(DMXController& dmx)
{
    if (ImGui::Button("Add manually", ImVec2(-1.0f, 0.0f)))
        ImGui::OpenPopup(DMXController::FollowsPrimary() ? kAddOnPrimaryPopup
                         : DmxNodesLocked(dmx)           ? kAddRunningNotice
                                                         : kAddMenu);
    if (ImGui::BeginPopup(kAddMenu))
    {
        if (ImGui::MenuItem("Art-Net Node")) AddManualDmxNode(0);
        if (ImGui::MenuItem("sACN Node")) AddManualDmxNode(1);
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopupModal(kAddOnPrimaryPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    {
        ImGui::TextUnformatted(kAddNodeOnPrimaryNotice);
        if (ImGui::Button("OK", ImVec2(120.0f * Scale(), 0.0f))) ImGui::CloseCurrentPopup();
        EndPopupOnEscape();
    }
    if (ImGui::BeginPopupModal(kAddRunningNotice, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    {
        ImGui::Text("Can't add manual nodes while %s is in progress.", DmxRunningActivity(dmx));
        if (ImGui::Button("OK", ImVec2(120.0f * Scale(), 0.0f))) ImGui::CloseCurrentPopup();
        EndPopupOnEscape();
    }
}


const char* SacnConnTypeText(int type) { return type == 0 ? "Unicast" : type == 1 ? "Multicast" : "Broadcast"; }

std::string TimelineName(uint32_t id)
{
    if (id == 0) return "None";
    VXObject* object = FindObjectById(id);
    auto* timeline = object && object->VXType == VXType_Timeline ? static_cast<VXTimeline*>(object) : nullptr;
    return timeline ? std::string(timeline->Name.Text()) : std::string("None");
}

void DrawTimecodeSource(DMXController& dmx)
{
    ImGui::TextUnformatted("Timecode source:");
    ImGui::SetNextItemWidth(196.0f * Scale());
    const std::string current = TimelineName(dmx.TimelineId());
    if (!BeginNameCombo("##parentTimeline", current)) return;
    auto choose = [&dmx](uint32_t id) {
        if (DmxOutFlags* flags = GetDmxOutFlags())
        {
            flags->timeline.Choose(id);
            return;
        }
        std::lock_guard<std::mutex> lock(dmx.SendLock());
        dmx.SetTimelineId(id);
    };
    if (ImGui::Selectable("None", dmx.TimelineId() == 0)) choose(0);
    if (TimelineManager* manager = GetTimelineManager())
        for (VXTimelineGroup* group : manager->Groups.Items())
        {
            if (!group) continue;
            for (VXTimeline* timeline : group->Timelines.Items())
            {
                if (!timeline) continue;
                // Timeline names are the user's: each row is its timeline's, whatever the name holds.
                if (NameSelectable(timeline->Name.Text(), static_cast<int>(timeline->VXId()), dmx.TimelineId() == timeline->VXId()))
                    choose(timeline->VXId());
            }
        }
    ImGui::EndCombo();
}

// The 512 channels of the viewed universe: a grey of the level, the selected one highlighted.
void DrawChannelGrid(DMXController& dmx)
{
    dmxStreamController& engine = dmx.Engine();
    std::array<uint8_t, kUniverseSize> levels{};
    {
        std::lock_guard<std::mutex> lock(dmx.SendLock());
        if (const uint8_t* out = dmx.Universes().Out(engine.outView.universe))
            std::memcpy(levels.data(), out, levels.size());
    }
    const float side = 34.0f * Scale();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const int perRow = std::max(1, static_cast<int>((ImGui::GetContentRegionAvail().x + spacing) / (side + spacing)));
    // The selected channel stands out in the style's amber, whatever its level.
    ImVec4 highlight = ImGui::GetStyleColorVec4(ImGuiCol_PlotLinesHovered);
    highlight.w = 1.0f;
    ImGui::PushID("DMX_buttons");
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1.0f, 1.0f));
    for (int c = 0; c < kUniverseSize; ++c)
    {
        if (c % perRow != 0) ImGui::SameLine();
        const float grey = 0.1f + 0.9f * static_cast<float>(levels[static_cast<size_t>(c)]) / 255.0f;
        const bool selected = engine.outView.selectedChannel == c;
        const ImVec4 face = selected ? highlight : ImVec4(grey, grey, grey, 1.0f);
        // A channel swatch: the number over the level, written in shades that read on the
        // level's grey, which stays while the pointer is over the button.
        char label[32], value[8];
        std::snprintf(label, sizeof label, "%d###ch%d", c + 1, c);
        std::snprintf(value, sizeof value, "%d", levels[static_cast<size_t>(c)]);
        if (LabelValueSwatchButton(label, value, ImVec2(side, side), face)) engine.outView.selectedChannel = selected ? -1 : c;
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void DrawChannelHistory(DMXController& dmx)
{
    dmxStreamController& engine = dmx.Engine();
    if (!engine.IsSending())
    {
        ImGui::TextUnformatted("Not sending DMX data");
        return;
    }
    const int c = engine.outView.selectedChannel;
    if (c < 0 || c >= kUniverseSize)
    {
        ImGui::TextUnformatted("Select a channel");
        return;
    }
    ImGui::Text("Channel %d history", c + 1);
    const auto& history = engine.outView.history;
    if (history.empty()) return;
    ImGui::PlotLines("##dmx.out.history", history.data(), static_cast<int>(history.size()), engine.outView.writeIndex,
                     nullptr, 0.0f, 255.0f, ImVec2(-1.0f, 80.0f * Scale()));
}
}  // namespace

DmxOutWindowLinks& GetDmxOutWindowLinks()
{
    static DmxOutWindowLinks links;
    return links;
}

bool DmxNodesLocked(DMXController& dmx) { return DmxRunningActivity(dmx)[0] != 0 || dmx.Engine().ScanState() != 0; }

const char* DmxRunningActivity(DMXController& dmx)
{
    dmxStreamController& engine = dmx.Engine();
    if (engine.IsSending()) return "sending DMX";
    if (engine.IsReceivingArtNet()) return "reading Art-Net DMX";
    if (engine.IsReceivingSacn()) return "reading sACN DMX";
    return "";
}

void DrawDmxNodesPanel()
{
    DMXController* dmx = GetDmxController();
    if (!dmx || !ImGui::CollapsingHeader("Nodes", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const bool locked = DmxNodesLocked(*dmx);
    DmxNodeWrapper* toDelete = nullptr;
    const float s = Scale();
    const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable |
                                  ImGuiTableFlags_SizingStretchProp;
    // Which machines send to a node is a choice only in a cluster.
    const bool runOnColumn = GetClusterLink().IsEnabled();
    if (ImGui::BeginTable("art_net_nodes", runOnColumn ? 8 : 7, flags))
    {
        ImGui::TableSetupColumn(" Name", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Coverage", ImGuiTableColumnFlags_WidthFixed, 96.0f * s);
        ImGui::TableSetupColumn("Configure", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Protocol", ImGuiTableColumnFlags_WidthFixed, 72.0f * s);
        if (runOnColumn) ImGui::TableSetupColumn("Run on", ImGuiTableColumnFlags_WidthStretch);
        // At least as wide as its heading, whatever the face's letters measure.
        ImGui::TableSetupColumn("Enabled", ImGuiTableColumnFlags_WidthFixed,
                                std::max(48.0f * s, ImGui::CalcTextSize("Enabled").x));
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 32.0f * s);
        ImGui::TableHeadersRow();
        const std::vector<DmxNodeWrapper*> nodes = dmx->Nodes();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i]) DrawNodeRow(*dmx, *nodes[i], static_cast<int>(i), locked, runOnColumn, toDelete);
        ImGui::EndTable();
    }
    if (toDelete) DeleteDmxNode(toDelete);

    const bool scanning = dmx->Engine().ScanState() != 0;
    const float half = ImGui::GetContentRegionAvail().x * 0.5f;
    if (scanning) ImGui::BeginDisabled();
    if (ImGui::Button(scanning ? "Scanning" : "Scan Art-Net nodes", ImVec2(half, 0.0f)) && !dmx->StartNodeScan() &&
        DMXController::FollowsPrimary())
        ImGui::OpenPopup(kScanOnPrimaryPopup);
    if (scanning) ImGui::EndDisabled();
    if (ImGui::BeginPopupModal(kScanOnPrimaryPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    {
        ImGui::TextUnformatted(kScanOnPrimaryNotice);
        if (ImGui::Button("OK", ImVec2(120.0f * Scale(), 0.0f))) ImGui::CloseCurrentPopup();
        EndPopupOnEscape();
    }
    ImGui::SameLine();
    DrawAddManually(*dmx);
}

void DrawDmxConnectionPanel()
{
    DMXController* dmx = GetDmxController();
    if (!dmx) return;
    dmxStreamController& engine = dmx->Engine();
    DmxNetworkSettings& network = dmx->Network();
    SeparatorWithText("Connection settings");
    ImGui::Text("Selected NIC: %s", network.receiverIp.c_str());
    ImGui::Text("ArtNet: %s, sACN: %s", ArtNetBroadcasts(network) ? "Broacast" : "Unicast",
                SacnConnTypeText(network.sacnConnType));
    if (ImGui::Button("Open project preferences"))
        if (const auto& open = GetDmxOutWindowLinks().openProjectSettingsDmxTab) open();

    if (ImGui::CollapsingHeader("DMX", ImGuiTreeNodeFlags_DefaultOpen))
    {
        DmxOutFlags* flags = GetDmxOutFlags();
        bool send = engine.SendDMX.load();
        if (ImGui::Checkbox("Send DMX", &send))
        {
            // Stopping the sending ends the timecode too; turning it off here, in the same step,
            // lets the undo send both again where the engine's stop would leave no record.
            ScopedUndoStep step("");
            SetDmxFlag(flags ? &flags->sendDmx : nullptr, engine.SendDMX, send);
            if (!send && engine.SendArtNetTC.load() && engine.ScanState() == 0)
                SetDmxFlag(flags ? &flags->sendArtNetTc : nullptr, engine.SendArtNetTC, false);
            // Undoing the tick stops the sending, and that ends a timecode ticked before it. The
            // step records the timecode as coming on with the sending, so the undo turns it off
            // on record and the redo turns it on again with the levels.
            if (send && flags && engine.SendArtNetTC.load())
            {
                flags->sendArtNetTc.Store(false);
                SetDmxFlag(&flags->sendArtNetTc, engine.SendArtNetTC, true);
            }
        }
        if (send)
        {
            bool sync = engine.artSync.load();
            if (ImGui::Checkbox("ArtSync", &sync)) SetDmxFlag(flags ? &flags->artSync : nullptr, engine.artSync, sync);
            if (ImGui::IsItemHovered()) DelayedTooltip("ArtSync", "Synchronous mode", false);
        }
        bool timecode = engine.SendArtNetTC.load();
        if (ImGui::Checkbox("Send Art-Net Timecode", &timecode))
            SetDmxFlag(flags ? &flags->sendArtNetTc : nullptr, engine.SendArtNetTC, timecode);
        if (timecode)
        {
            if (!send) TextPaletteColor(13, "%s", "Enable 'Send DMX'");
            DrawTimecodeSource(*dmx);
        }
        if (send) ImGui::Text("Stream framerate: %d Hz", static_cast<int>(engine.StreamFrameRate()));
    }

    SeparatorWithText("DMX Data");
    int universe = engine.outView.universe;
    if (InputIntStepperRange("Universe", &universe, 0, kUniverseCount - 1))
        engine.outView.universe = std::clamp(universe, 0, kUniverseCount - 1);
    DrawChannelGrid(*dmx);
    DrawChannelHistory(*dmx);
}

void DrawDmxOutWindow()
{
    DrawDmxNodesPanel();
    DrawDmxConnectionPanel();
}

bool DmxSendSwitch()
{
    DMXController* dmx = GetDmxController();
    return dmx && dmx->Engine().SendDMX.load();
}

void SetDmxSendSwitch(bool on)
{
    if (DMXController* dmx = GetDmxController()) dmx->Engine().SendDMX = on;
}

void ClearDmxOutSelection()
{
    if (DMXController* dmx = GetDmxController()) dmx->Engine().outView.selectedChannel = -1;
}
}  // namespace vxdmx
