// The group's panel in the properties window: its name, its timecode status and source, the
// grace period and the DMX control channels with their value ranges.
#include "timeline/VXTimelineGroup.h"

#include "core/object/UndoController.h"
#include "core/util/MachineEntry.h"
#include "logic/SessionEventNodes.h"
#include "ui/Buttons.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <imgui.h>

#include <cstdio>
#include <string>

namespace
{
bool FollowsSyncSession()
{
    const SyncRoleProvider* role = GetSyncRoleProvider();
    return role && role->Role() != MachineRole_Primary && role->InSession();
}

// One undo transaction around a source change, unless the caller already holds one open.
class SourceTransaction
{
public:
    explicit SourceTransaction(const char* name)
    {
        UndoController* undo = GetUndoController();
        if (undo && !undo->InTransaction())
        {
            undo->BeginTransaction(name);
            mUndo = undo;
        }
    }
    ~SourceTransaction()
    {
        if (mUndo) mUndo->EndTransaction(true);
    }
    SourceTransaction(const SourceTransaction&) = delete;
    SourceTransaction& operator=(const SourceTransaction&) = delete;

private:
    UndoController* mUndo = nullptr;
};

std::string TimecodeText(const TimelineGroupTimecodeInput& tc)
{
    char text[64];
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d:%02d]", tc.hours, tc.minutes, tc.seconds, tc.frames);
    return text;
}

bool EnableBitCheckbox(const char* label, VXProperty<int32_t>& enables, int32_t bit)
{
    bool on = (enables.current & bit) != 0;
    if (!ImGui::Checkbox(label, &on)) return false;
    enables.Set(on ? (enables.current | bit) : (enables.current & ~bit));
    return true;
}
}

std::string TimelineGroupStatusText(const VXTimelineGroup& group)
{
    if (!group.Engaged.current) return "TC: Disengaged";
    switch (group.tcState)
    {
    case TimecodeState_NoSource: return "TC: No TC source";
    case TimecodeState_NoTimecode: return "TC: No TC";
    case TimecodeState_NegativeOffset: return "TC: Negative TC";
    case TimecodeState_Ignore: return "TC: Ignoring TC";
    case TimecodeState_Chasing: return "TC: Chasing TC " + TimecodeText(group.timecode);
    default: return "TC: No TC";
    }
}

std::string TimelineGroupSourceText(const VXTimelineGroup& group)
{
    if (FollowsSyncSession()) return "Vornet sync";
    switch (group.TCProvider.current)
    {
    case TimecodeProvider_ArtNet:
        if (group.TCArtNet.current) return group.TCArtNet.current->TimecodeSourceName();
        break;
    case TimecodeProvider_Device:
        if (group.TCDevice.current) return group.TCDevice.current->TimecodeSourceName();
        break;
    case TimecodeProvider_TimelineGroup:
        if (group.TCTimelineGroup.current) return group.TCTimelineGroup.current->Name.Text();
        break;
    default: break;
    }
    return "No sync";
}

bool TimelineGroupRangesOverlap(const VXTimelineGroup& group)
{
    const glm::ivec2 ranges[] = {group.DMXPlay.current,  group.DMXPlayPause.current, group.DMXPlayLoop.current,
                                 group.DMXPause.current, group.DMXStop.current,      group.DMXPrev.current,
                                 group.DMXNext.current};
    for (size_t i = 0; i + 1 < std::size(ranges); ++i)
        if (ranges[i].y >= ranges[i + 1].x) return true;
    return false;
}

void VXTimelineGroup::DrawSourceCombo()
{
    const bool following = FollowsSyncSession();
    const std::string preview = TimelineGroupSourceText(*this);
    if (following) ImGui::BeginDisabled();
    if (BeginNameCombo("Source##provider", preview))
    {
        if (ImGui::Selectable("No sync", TCProvider.current == TimecodeProvider_None))
        {
            {
                SourceTransaction transaction("Timecode source");
                TCProvider.Set(TimecodeProvider_None);
                TCDevice.Set(nullptr);
                TCArtNet.Set(nullptr);
                TCTimelineGroup.Set(nullptr);
            }
            PauseAll(false);
        }
        const TimecodeSourceDirectory& directory = GetTimecodeSourceDirectory();
        // Each section numbers its rows in an id scope of its own: numbered in one scope, a
        // device's row and a group's whose id matched its number were one item, and a click on
        // the later of the two chose nothing.
        ImGui::TextDisabled("[Art-Net]");
        ImGui::PushID("artnet");
        if (directory.artNetInputs)
        {
            int index = 0;
            for (ArtNetTimecodeSource* input : directory.artNetInputs())
            {
                if (!input) continue;
                // Sources are named by the user: each row is its source's, whatever the name holds.
                if (NameSelectable(input->TimecodeSourceName(), index++, TCArtNet.current == input))
                {
                    SourceTransaction transaction("Timecode source");
                    SetArtNetSource(input);
                }
            }
        }
        ImGui::PopID();
        ImGui::TextDisabled("[Devices]");
        ImGui::PushID("devices");
        if (directory.receiverDevices)
        {
            int index = 0;
            for (TimecodeDeviceSource* device : directory.receiverDevices())
            {
                if (!device) continue;
                if (NameSelectable(device->TimecodeSourceName(), index++, TCDevice.current == device))
                {
                    SourceTransaction transaction("Timecode source");
                    SetDeviceSource(device);
                }
            }
        }
        ImGui::PopID();
        ImGui::TextDisabled("[Timeline groups]");
        ImGui::PushID("groups");
        if (const auto& allGroups = GetTimelineGroupHooks().allGroups)
        {
            int index = 0;
            for (VXTimelineGroup* group : allGroups())
            {
                if (!group || group == this) continue;
                if (NameSelectable(group->Name.Text(), index++, TCTimelineGroup.current == group))
                {
                    SourceTransaction transaction("Timecode source");
                    SetGroupSource(group);
                }
            }
        }
        ImGui::PopID();
        ImGui::EndCombo();
    }
    if (following) ImGui::EndDisabled();
    DelayedTooltip("Timecode source", "Select the timecode source you would like this timeline to sync to.", false);
}

void VXTimelineGroup::DrawDmxSection()
{
    DragIntProperty("Universe", DMXU, 1.0f, -1, 32767);
    DragIntProperty("Channel", DMXC, 1.0f, -1, 512);
    if (ImGui::Button("Unmap from DMX"))
    {
        SourceTransaction transaction("Unmap from DMX");
        DMXU.Set(-1);
        DMXC.Set(-1);
    }
    if (ImGui::BeginTable("timelinegroup_base_dmx_properties", 3, ImGuiTableFlags_SizingStretchSame))
    {
        ImGui::TableSetupColumn(" Property");
        ImGui::TableSetupColumn("Channel offset");
        ImGui::TableSetupColumn("Enabled");
        ImGui::TableHeadersRow();

        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted("Play states");
        ImGui::TableNextColumn();
        DragIntProperty("##tl.dmx.channeloffset", DMXPS, 1.0f, 0, 512);
        ImGui::TableNextColumn();
        EnableBitCheckbox("##tl.dmx.channeloffset.enable", DMXEnables, kGroupDmxEnablePlayStates);

        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted("Engaged");
        ImGui::TableNextColumn();
        DragIntProperty("##tl.dmx.engaged", DMXEngaged, 1.0f, 0, 512);
        ImGui::TableNextColumn();
        EnableBitCheckbox("##tl.dmx.engaged.enable", DMXEnables, kGroupDmxEnableEngaged);
        ImGui::EndTable();
    }

    ImGui::TextUnformatted("Timeline state channel value ranges");
    const glm::ivec2 low(0), high(512);
    DragIVec2Property("Play##tl.dmx.play", DMXPlay, 1.0f, &low, &high);
    DragIVec2Property("Play to the end of section##tl.dmx.playstop", DMXPlayPause, 1.0f, &low, &high);
    DragIVec2Property("Loop section##tl.dmx.playloop", DMXPlayLoop, 1.0f, &low, &high);
    DragIVec2Property("Pause##tl.dmx.pause", DMXPause, 1.0f, &low, &high);
    DragIVec2Property("Stop##tl.dmx.stop", DMXStop, 1.0f, &low, &high);
    DragIVec2Property("Jump to previous landmark##tl.dmx.prev", DMXPrev, 1.0f, &low, &high);
    DragIVec2Property("Jump to next landmark##tl.dmx.next", DMXNext, 1.0f, &low, &high);
    if (TimelineGroupRangesOverlap(*this)) ImGui::TextColored(ImVec4(1.0f, 0.6f, 0.2f, 1.0f), "Overlapping address");
}

void VXTimelineGroup::DrawProperties()
{
    ImGui::PushID(this);
    if (ImGui::CollapsingHeader("General", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // The field spans the whole 64-byte name: a name read from a file may fill its 63
        // bytes, and a shorter field cannot give it back when an edit is given up with Escape.
        ImGui::InputText("Name", Name.Buffer(), sizeof(Name.current));
        if (ImGui::IsItemDeactivatedAfterEdit()) Name.Commit();
    }
    ImGui::TextUnformatted(TimelineGroupStatusText(*this).c_str());

    if (ImGui::CollapsingHeader("Syncing", ImGuiTreeNodeFlags_DefaultOpen))
    {
        DrawSourceCombo();
        if (HasTimecode()) ImGui::Text("TC: %s", TimecodeText(timecode).c_str());
        else ImGui::TextUnformatted("TC: No TC");
        CheckboxProperty("Enable grace period", eGrace);
        if (eGrace.current)
        {
            DragTimecodeProperty("Grace period##sync.grace", true, Grace, nullptr, GetProjectTimecodeRate(),
                                 ImTextureID{});
            DelayedTooltip("Grace period", "The time period Vorexa will wait before triggering Behavior on no TC.",
                           false);
        }
    }

    if (ImGui::CollapsingHeader("DMX", ImGuiTreeNodeFlags_DefaultOpen)) DrawDmxSection();

    if (ImGui::Button("Export GDTF (Beta)"))
        if (const auto& exportPersonality = GetTimelineGroupHooks().exportPersonality) exportPersonality(this);
    ImGui::PopID();
}
