// The windows of the OSC controller: "OSC in" (the variable bindings with Regenerate) and
// "Control by OSC" (the switch, the master, transport and cue addresses).
#include "devices/bindings/BindingTables.h"
#include "core/util/StringHelpers.h"
#include "devices/bindings/OSCController.h"

#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"
#include "core/object/TimelineTypes.h"
#include "ui/DrawingHelpers.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <imgui.h>

namespace
{
float UiScale() { return ImGui::GetFontSize() / 13.0f; }

void SetupOscColumns()
{
    const float icon = ImGui::GetTextLineHeight();
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, icon);
    ImGui::TableSetupColumn("Variable", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Component", ImGuiTableColumnFlags_WidthFixed, 64.0f * UiScale());
    ImGui::TableSetupColumn("OSC Address", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Regenerate", ImGuiTableColumnFlags_WidthFixed, 64.0f * UiScale());
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, icon + ImGui::GetStyle().ItemSpacing.x);
}

bool BeginActionTable(const char* id)
{
    if (!ImGui::BeginTable(id, 3, ImGuiTableFlags_RowBg)) return false;
    ImGui::TableSetupColumn(" Action", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 64.0f * UiScale());
    ImGui::TableHeadersRow();
    return true;
}

void ActionRow(OscBinding& binding, const char* fieldId)
{
    ImGui::PushID(&binding);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextUnformatted(binding.Label.c_str());
    ImGui::TableSetColumnIndex(1);
    EditAddressField(fieldId, binding.Address);
    ImGui::TableSetColumnIndex(2);
    DrawBindingDataLight(binding);
    ImGui::PopID();
}

template <class F>
void ForEachTimeline(F&& f)
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    for (VXTimeline* timeline : manager->AllTimelines()) f(*timeline);
}

// A marker or section of the cue table.
struct CueEntry
{
    float time = 0.0f;
    int32_t state = 0;
    const char* name = "";
    const std::string* cueLabel = nullptr;
    OscBinding* binding = nullptr;
    const void* id = nullptr;
};

void DrawCueTable(VXTimeline& timeline)
{
    std::vector<CueEntry> entries;
    for (VMarker* marker : timeline.GetMarkers(false))
        if (marker && marker->Binding)
            entries.push_back({marker->Time(), marker->State.current, marker->Name.Text(), &marker->CueLabel,
                               marker->Binding, marker});
    for (VXSection* section : timeline.GetSections(false))
        if (section && section->Binding)
            entries.push_back({section->Start(), PlayheadMode_NoChange, section->Name.Text(), &section->CueLabel,
                               section->Binding, section});
    std::stable_sort(entries.begin(), entries.end(), [](const CueEntry& a, const CueEntry& b) { return a.time < b.time; });
    ImGui::PushID(&timeline);
    SeparatorWithText("%s", timeline.Name.Text());
    if (BeginActionTable("OscTimeline.Bindings"))
    {
        for (const CueEntry& e : entries)
        {
            ImGui::PushID(e.id);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // A state with no word (a peer's record can bring one) shows as its number.
            if (const char* state = PlayheadModeStateLabel(e.state))
                ImGui::Text("%s (%s)", state, e.name);
            else
                ImGui::Text("%d (%s)", e.state, e.name);
            ImGui::TableSetColumnIndex(1);
            // A whole address stands alone; a root shows the cue number that completes it.
            if (e.binding->LegacyBinding)
                EditAddressField("##tl.addr", e.binding->Address);
            else if (ImGui::BeginTable("osc_addr_table", 2))
            {
                ImGui::TableSetupColumn("osc.root", ImGuiTableColumnFlags_WidthStretch);
                ImGui::TableSetupColumn("osc.address", ImGuiTableColumnFlags_WidthStretch);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                EditAddressField("##tl.addr", e.binding->Address);
                ImGui::TableSetColumnIndex(1);
                char cue[128];
                CopyTextToBuffer(cue, sizeof cue, *e.cueLabel);
                ImGui::BeginDisabled();
                ImGui::SetNextItemWidth(-FLT_MIN);
                ImGui::InputText("##address", cue, sizeof cue, ImGuiInputTextFlags_ReadOnly);
                ImGui::EndDisabled();
                ImGui::EndTable();
            }
            ImGui::TableSetColumnIndex(2);
            DrawBindingDataLight(*e.binding);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopID();
}
} // namespace

void OSCController::DrawBindingWindow()
{
    if (ImGui::Button("Regenerate", ImVec2(-1.0f, 0.0f))) Regenerate();
    BindingTableLayout layout;
    layout.columns = 7;
    layout.setupColumns = SetupOscColumns;
    layout.globalHeaderId = "globalOsc";
    layout.globalSectionId = "globalvariables_oscbind";
    layout.drawControlCell = [](DataBind& binding) {
        EditAddressField("##oscAddress", static_cast<OscBinding&>(binding).Address);
    };
    layout.drawAfterValueCell = [](DataBind& binding) { EditCheckbox("##regenerate", binding.Regenerate); };
    const std::vector<DataBind*> rows(Bindings.Items().begin(), Bindings.Items().end());
    DrawBindingTimelineHeaders(rows, layout);
}

void OSCController::DrawControlWindow()
{
    EditCheckbox("Enabled##osc.control", ControlEnable);
    if (ImGui::CollapsingHeader("Master control", ImGuiTreeNodeFlags_DefaultOpen) && BeginActionTable("OscControl.Bindings"))
    {
        for (OscBinding* binding : MasterBindings)
            if (binding) ActionRow(*binding, "##control.addr");
        ImGui::EndTable();
    }
    if (ImGui::CollapsingHeader("Timeline control"))
        ForEachTimeline([](VXTimeline& timeline) {
            ImGui::PushID(&timeline);
            SeparatorWithText("%s", timeline.Name.Text());
            if (BeginActionTable("OscTimeline.Bindings"))
            {
                for (OscBinding* binding : timeline.OscBindings)
                    if (binding) ActionRow(*binding, "##tl.addr");
                ImGui::EndTable();
            }
            ImGui::PopID();
        });
    if (ImGui::CollapsingHeader("Cue triggers")) ForEachTimeline([](VXTimeline& timeline) { DrawCueTable(timeline); });
}
