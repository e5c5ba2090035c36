#include "dmx/DmxInputNodes.h"

#include "core/util/MachineSelection.h"
#include "dmx/DmxController.h"
#include "dmx/DmxNodeWrapper.h"
#include "dmx/DmxOutFlags.h"
#include "ui/NumericFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace vxdmx
{
namespace
{
// The universes of the controller's DMX-in buffer in place: the receive threads write them and
// raise the counters, the variables read them.
class ControllerDmxInputSource final : public VariableDmxInputSource
{
public:
    std::span<const uint8_t> Bytes() const override
    {
        DMXController* dmx = GetDmxController();
        return dmx ? dmx->Universes().InBytes() : std::span<const uint8_t>();
    }
    int32_t Counter(int universe) const override
    {
        DMXController* dmx = GetDmxController();
        return dmx ? dmx->Universes().Counter(universe) : 0;
    }
};

constexpr float kInNodeFixedColumn = 96.0f;
// A port list grown by position names universe n at port n: it stops at the last universe an
// sACN source may send on, so that no new port listens where nothing can be sent.
constexpr int kSacnInPortsLimit = kSacnLastUniverse;
constexpr const char* kSacnSetupPopup = "configure_default_sacn_in_menu";

// A tick is one undo step; the engine starts or stops the receiver in the next frame.
void DrawInNodeEnabled(const char* label, VXForeignFlagProperty* property, std::atomic<bool>& flag)
{
    bool on = flag.load();
    if (ImGui::Checkbox(label, &on)) SetDmxFlag(property, flag, on);
}

void DrawInNodeStatus(bool receiving, const char* title, uint32_t packetsPerSecond)
{
    if (!receiving)
    {
        ImGui::TextUnformatted("Idle");
        return;
    }
    TextPaletteColor(3, "Receiving");
    DelayedTooltipf(title, false, "%d packets per second", int(packetsPerSecond));
}

// The sACN node's ports. The receiver joins the groups when it starts, so the list is edited
// only while the node is not enabled; the steppers go read-only when it is enabled meanwhile.
// Each edit is one undo step: a count change one change group, a universe one modify.
void DrawSacnInSetupPopup(dmxStreamController& engine)
{
    if (!ImGui::BeginPopup(kSacnSetupPopup)) return;
    DmxInSettings* settings = GetDmxInSettings();
    auto* property = settings ? &settings->sacnInPorts : nullptr;
    // Without the controller's properties there is no edit to record: the list is only shown.
    const bool locked = engine.ReadSAcn.load() || !property;
    if (locked) ImGui::BeginDisabled();
    const std::vector<int32_t>& ports = engine.sacnInPorts;
    int count = int(ports.size());
    const int none = 0, most = kSacnInPortsLimit;
    if (InputIntStepper("Number of physical ports###sacn.list", &count, &none, &most) && property)
        SetDmxPortCount(*property, count);
    const int lowest = kSacnFirstUniverse, highest = kSacnLastUniverse;
    // The list may hold tens of thousands of ports: only the rows in view are built, the popup
    // scrolls over the others.
    ImGuiListClipper clipper;
    clipper.Begin(int(ports.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd && i < int(ports.size()); ++i)
        {
            char label[48];
            std::snprintf(label, sizeof label, "Universe on port %d##sacn", i);
            int universe = ports[std::size_t(i)];
            if (InputIntStepper(label, &universe, &lowest, &highest) && property)
                property->LockedSetAt(std::size_t(i), SacnInputUniverse(universe));
        }
    clipper.End();
    if (locked) ImGui::EndDisabled();
    EndPopupOnEscape();
}

void DrawArtNetInRow(dmxStreamController& engine)
{
    ImGui::PushID("default.artnetin.device");
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted("Art-Net Node");
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(ArtNetInNodeName().c_str());
    DelayedTooltip(nullptr, "Root Art-Net Node", false);
    ImGui::TableNextColumn();
    DrawInNodeStatus(engine.ArtNetReceiving(), "Receiving Art-Net", engine.ArtNetPacketsPerSecond());
    ImGui::TableNextColumn();
    // Advertised, not filtered on: every universe that reaches the interface is taken in.
    ImGui::TextUnformatted("All universes");
    ImGui::TableNextColumn();
    // The Art-Net-In port list comes from the project file only.
    ImGui::BeginDisabled();
    ImGui::Button("Setup###artnet.conf");
    ImGui::EndDisabled();
    ImGui::TableNextColumn();
    DmxInSettings* settings = GetDmxInSettings();
    DrawInNodeEnabled("Enabled###artnet.dmx", settings ? &settings->readDmx : nullptr, engine.ReadDMX);
    ImGui::PopID();
}

void DrawSacnInRow(dmxStreamController& engine)
{
    ImGui::PushID("default.sacnin.device");
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted("sACN Node");
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(SacnInNodeName().c_str());
    DelayedTooltip(nullptr, "Root sACN Node", false);
    ImGui::TableNextColumn();
    DrawInNodeStatus(engine.SacnReceiving(), "Receiving sACN", engine.SacnPacketsPerSecond());
    ImGui::TableNextColumn();
    if (engine.sacnInPorts.empty())
        TextPaletteColor(13, "None");
    else
    {
        // What the receiver listens to: a list stored with reserved universes names them in vain.
        std::vector<int32_t> universes;
        for (int32_t u : engine.sacnInPorts)
            if (IsSacnUniverse(u)) universes.push_back(u);
        ImGui::TextUnformatted(DmxInUniverseCountText(universes.size()).c_str());
        // The list of every universe is written out only while the pointer is on the count;
        // away from it the tooltip is still told so (with a stand-in it never shows), which
        // lets its wait start over when the pointer comes back.
        const bool hovered = ImGui::IsItemHovered();
        const std::string list = hovered ? DmxInUniverseListText(universes) : std::string(" ");
        DelayedTooltip(nullptr, list.c_str(), false);
    }
    ImGui::TableNextColumn();
    const bool running = engine.ReadSAcn.load();
    if (running) ImGui::BeginDisabled();
    if (ImGui::Button("Setup###sacn.conf")) ImGui::OpenPopup(kSacnSetupPopup);
    if (running) ImGui::EndDisabled();
    DrawSacnInSetupPopup(engine);
    ImGui::TableNextColumn();
    DmxInSettings* settings = GetDmxInSettings();
    DrawInNodeEnabled("Enabled###sacn.dmx", settings ? &settings->readSacn : nullptr, engine.ReadSAcn);
    ImGui::PopID();
}
}  // namespace

std::string DmxInputMachineName()
{
    if (const MachineEntry* local = GetLocalMachine(); local && !local->MachineName().empty()) return local->MachineName();
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) return "VX";
    return host;
}

namespace
{
std::mutex& MachineNameLock()
{
    static std::mutex lock;
    return lock;
}
std::string& LastMachineName()
{
    static std::string name;
    return name;
}
}  // namespace

void RefreshDmxInputMachineName()
{
    std::string name = DmxInputMachineName();
    std::lock_guard<std::mutex> lock(MachineNameLock());
    LastMachineName() = std::move(name);
}

std::string LastDmxInputMachineName()
{
    std::lock_guard<std::mutex> lock(MachineNameLock());
    return LastMachineName();
}

std::string ArtNetInNodeName() { return DmxInputMachineName() + ".ArtNet.In"; }
std::string SacnInNodeName() { return DmxInputMachineName() + ".sACN.In"; }

std::string DmxInUniverseCountText(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " universe" : " universes");
}

std::string DmxInUniverseListText(const std::vector<int32_t>& universes)
{
    std::string text = "Universes: ";
    for (std::size_t i = 0; i < universes.size(); ++i)
    {
        if (i > 0) text += ", ";
        text += std::to_string(universes[i]);
    }
    return text;
}

int32_t SacnInputUniverse(int32_t typed) { return std::clamp<int32_t>(typed, kSacnFirstUniverse, kSacnLastUniverse); }

const VariableDmxInputSource& ControllerDmxInput()
{
    static const ControllerDmxInputSource source;
    return source;
}

void DrawDmxInPanel(DMXController& dmx)
{
    if (!ImGui::CollapsingHeader("Nodes", ImGuiTreeNodeFlags_DefaultOpen)) return;
    dmxStreamController& engine = dmx.Engine();
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit;
    if (!ImGui::BeginTable("dmxInRootDevices", 6, flags)) return;
    const float fixed = kInNodeFixedColumn * UiScale;
    ImGui::TableSetupColumn("Node", ImGuiTableColumnFlags_WidthFixed, fixed);
    ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, fixed);
    ImGui::TableSetupColumn("Coverage", ImGuiTableColumnFlags_WidthFixed, fixed);
    ImGui::TableSetupColumn("Configure", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, fixed);
    ImGui::TableHeadersRow();
    DrawArtNetInRow(engine);
    DrawSacnInRow(engine);
    ImGui::EndTable();
}
}  // namespace vxdmx
