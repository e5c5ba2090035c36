/*
 * Draws the body of the UnrealLink window anew each frame from the state of the bridge and keeps
 * nothing of its own between frames. DrawUnrealLinkWindow opens four headers, and an open header
 * draws its section, the launch part coming from DrawUnrealLaunchSection. Check boxes, the
 * timeline choice and the LiveLink address are written back inside a ScopedUndoStep, so that one
 * user action is undone as a whole. SendNDisplayClusterCommand stands apart from the drawing and
 * passes a command number to the cluster controller.
 */
#include "unreal/UnrealLinkWindow.h"

#include "cluster/VornetController.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/WebLinks.h"
#include "unreal/LiveLinkPeer.h"
#include "unreal/UnrealBlocks.h"
#include "unreal/UnrealEngineBridge.h"
#include "unreal/UnrealLaunchPanel.h"
#include "timeline/VXTimelineGroup.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Must be called right after the widget it explains, since IsItemHovered asks about the last item
// submitted.
void ItemTooltip(const char* title, const char* text = nullptr)
{
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(title);
    if (text)
    {
        ImGui::Separator();
        ImGui::TextUnformatted(text);
    }
    ImGui::EndTooltip();
}

// A check box on a bridge property as one undo step; off also switches "Wait For UE Texture" off
// in the same step when asked.
bool BridgeCheckbox(UnrealEngineBridge& bridge, const char* label, VXProperty<bool>& property, bool offClearsWait)
{
    // ImGui toggles this copy, so the property itself changes only through Set, inside the undo
    // step.
    bool value = property.Value();
    if (!ImGui::Checkbox(label, &value)) return false;
    ScopedUndoStep step(label);
    property.Set(value);
    // Works in one direction only: switching the box on again does not bring the wait setting
    // back.
    if (!value && offClearsWait) bridge.waitForTexture.Set(false);
    return true;
}


void DrawParentTimelineCombo(UnrealEngineBridge& bridge)
{
    ImGui::TextUnformatted("Timecode source:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(196.0f * UiScale);
    VXTimeline* current = bridge.parentTimeline.Value();
    // Timeline names are drawn as whole text: a "##" in one is no label markup.
    if (!BeginNameCombo("##parentTimeline", current && current->GetName() ? current->GetName() : "None")) return;
    // Testing current as well means that picking "None" when no timeline is set creates no empty
    // undo step.
    if (ImGui::Selectable("None", current == nullptr) && current)
    {
        ScopedUndoStep step("Timecode source");
        bridge.SetParentTimeline(nullptr, true);
    }
    // The hook may be unset, in which case the list offers only "None".
    if (const auto& groups = GetTimelineGroupHooks().allGroups)
        for (VXTimelineGroup* group : groups())
            for (VXTimeline* t : group->Timelines.items)
            {
                // The timeline's address serves as id, so two timelines with the same name remain
                // separate entries.
                ImGui::PushID(t);
                if (NameSelectable(t->GetName() ? t->GetName() : "", 0, t == current) && t != current)
                {
                    ScopedUndoStep step("Timecode source");
                    bridge.SetParentTimeline(t, true);
                }
                ImGui::PopID();
            }
    ImGui::EndCombo();
}

void DrawSyncSection(UnrealEngineBridge& bridge)
{
    DrawParentTimelineCombo(bridge);
    ImGui::TextUnformatted("Timecode:");
    ImGui::SameLine();
    // Passes true because waiting for the texture needs the timecode: its box below is disabled
    // while this one is off, so the user could not clear it there.
    BridgeCheckbox(bridge, "Send timecode to UE##uelink", bridge.sendTimecode, true);
    ItemTooltip("Sync Unreal's TC with Vorexa's",
                "To change Vorexa timecode's framerate, go to Project settings -> General tab.\nYou also need to "
                "enable Vorexa Timecode provider in Unreal's Project Settings.\n\nVorexa's Unreal Engine plugin is "
                "required.");
    int32_t num = 0, den = 1;
    // Resets both numbers on failure, so that the text shows 0.00 fps. A fraction of 30000/1001
    // shows as 29.97.
    if (!ProjectFrameRateFraction(num, den)) num = 0, den = 1;
    ImGui::Text("VX timecode: %.2f fps", den != 0 ? static_cast<double>(num) / den : 0.0);
    SeparatorWithText("Genlock");
    BridgeCheckbox(bridge, "Genlock Unreal Engine##uelink", bridge.genlockUnreal, true);
    ItemTooltip("Genlock Unreal to Vorexa",
                "If you enable Genlock, you also need to you enable Vorexa custom time step in Unreal's Project "
                "Settings.\n\nVorexa's Unreal Engine plugin is required.");
    DrawUnrealSyncStatus(bridge);
    // The wait controls are hidden without genlock. Switching genlock off above has already
    // cleared the wait setting, so it does not stay on out of sight.
    if (!bridge.genlockUnreal.Value()) return;
    // Read once, so that BeginDisabled and EndDisabled are called as a pair.
    const bool timecodeOn = bridge.sendTimecode.Value();
    if (!timecodeOn) ImGui::BeginDisabled();
    BridgeCheckbox(bridge, "Wait For UE Texture##uelink", bridge.waitForTexture, false);
    if (!timecodeOn) ImGui::EndDisabled();
    ItemTooltip("Vorexa's low-latency Unreal Engine integration.");
    if (!timecodeOn)
        TextPaletteColor(13, "%s", "You need to enable Send TC to UE in order to use this feature.");
    if (bridge.waitForTexture.Value())
    {
        InputIntStepperProperty("UE Wait time (ms)##uelink", bridge.waitTimeMs, 0, UnrealEngineBridge::kMaxWaitTimeMs);
        ItemTooltip("UE Wait Time", "Time between TimeStep trigger and end of UE render thread.");
    }
}

}  // namespace

void SendNDisplayClusterCommand(int command)
{
    // Without a controller, with the cluster disabled or on a machine that is not the primary, the
    // call ends silently. The number is passed on without a range check, so callers must give a
    // valid one.
    VornetController* cluster = GetVornetController();
    if (!cluster || !cluster->enabled || !VornetController::LocalIsPrimary()) return;
    cluster->SendSimpleCommand(command);
}

void DrawUnrealSyncStatus(UnrealEngineBridge& bridge)
{
    // Without a genlock provider the whole status is skipped, including the notice about a new
    // plugin version.
    if (!bridge.genlockProvider) return;
    if (bridge.realtimeMapped)
    {
        const UnrealRealtimeRecord& r = bridge.realtimeView;
        // The rate arrives as a fraction, so 60/1 shows 60.00; a zero denominator shows 0.00
        // instead of dividing.
        const float fps = r.rateDenominator != 0 ? static_cast<float>(r.rateNumerator) / static_cast<float>(r.rateDenominator) : 0.0f;
        ImGui::Text("UE FPS: %.2f\nUE Tick: %zu\nUE Timecode: %02d:%02d:%02d:%02d", static_cast<double>(fps),
                    static_cast<size_t>(r.tick), r.hours, r.minutes, r.seconds, r.frames);
    }
    const UnrealRuntimeInfo& info = bridge.runtimeInfo;
    if (info.valid)
        ImGui::Text("Project: \"%s\"\nLevel: \"%s\"\nTimecode provider: \"%s\"\nTimestep provider: \"%s\"\nPlugin "
                    "version: \"%s\"",
                    info.project.c_str(), info.level.c_str(),
                    info.timecodeProviderReported ? info.timecodeProvider.c_str() : "None",
                    info.timestepProviderReported ? info.timestepProvider.c_str() : "None", info.pluginVersion.c_str());
    // Tested separately from info.valid, so the notice can appear even when the project details
    // above are not shown.
    if (!info.updateAvailable) return;
    TextPaletteColor(13, "%s", "New plugin version available. Please update.");
    if (ImGui::Button("Download##uelink"))
    {
        const std::string link = GetWebLink("uePluginDownload");
        if (!link.empty()) OpenUrlAsync(link);
        else bridge.Log(2, "No download address of the plugin is known yet");
    }
}

void DrawLiveLinkSection(UnrealEngineBridge& bridge)
{
    BridgeCheckbox(bridge, "Enabled", bridge.liveLinkEnabled, false);
    // 15 typed characters at most; the property holds 16.
    ImGui::InputText("LiveLink address", bridge.liveLinkAddress.Buffer(), 16);
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        ScopedUndoStep step("LiveLink address");
        bridge.CommitLiveLinkAddress();
    }
    InputIntStepperProperty("UDP port", bridge.liveLinkUdpPort, 1, 65535);
    InputIntStepperProperty("TCP port", bridge.liveLinkTcpPort, 1, 65535);
    DragVec3Property("Origin", bridge.liveLinkOrigin, 1.0f);
    // The address, ports and origin stay editable while LiveLink is off; only the subject list is
    // hidden.
    if (!bridge.liveLinkEnabled.Value()) return;
    ImGui::Text("LiveLink Subjects: %d", static_cast<int>(bridge.liveLinkSubjects.size()));
    for (ViewportActor* actor : bridge.liveLinkSubjects)
    {
        // The cast yields the object behind the actor, which carries the id and the name. The list
        // must hold live actors, as the result is used directly.
        VXObject* o = ObjectCaster<ViewportActor>::ToObject(actor);
        ImGui::Text("%u - %s", o->VXId(), o->GetName() ? o->GetName() : "");
    }
}

void DrawUnrealLinkWindow(UnrealEngineBridge& bridge)
{
    // A collapsed header skips its section's code altogether, so nothing that must run every frame
    // belongs in a section.
    if (ImGui::CollapsingHeader("Sync##uelink", ImGuiTreeNodeFlags_DefaultOpen)) DrawSyncSection(bridge);
    if (ImGui::CollapsingHeader("LiveLink##uelink", ImGuiTreeNodeFlags_DefaultOpen)) DrawLiveLinkSection(bridge);
    if (ImGui::CollapsingHeader("nDisplay settings##uelink", ImGuiTreeNodeFlags_DefaultOpen))
        DrawUnrealLaunchSection(bridge);
    if (ImGui::CollapsingHeader("Logs##uelink", ImGuiTreeNodeFlags_DefaultOpen)) bridge.log.Draw(true);
}
