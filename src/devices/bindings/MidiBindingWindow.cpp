// The "MIDI in" window: the Regenerate button and the binding table by timeline, layer, global
// list and stage object.
#include "devices/bindings/BindingTables.h"
#include "devices/bindings/MIDIController.h"

#include <imgui.h>

namespace
{
// Draws the window body: a Regenerate button above the binding table. DrawWindow fills a layout
// with the column setup and the control cell, then leaves the drawing to the shared table code.
void SetupMidiColumns()
{
    const float icon = ImGui::GetTextLineHeight();
    const float scale = ImGui::GetFontSize() / 13.0f;
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, icon);
    ImGui::TableSetupColumn("Variable", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Component", ImGuiTableColumnFlags_WidthFixed, 64.0f * scale);
    ImGui::TableSetupColumn("Control", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, icon + ImGui::GetStyle().ItemSpacing.x);
}
} // namespace

void MIDIController::DrawWindow()
{
    // Runs before the rows are collected, so the table below never shows bindings that this click
    // has just removed.
    if (ImGui::Button("Regenerate", ImVec2(-1.0f, 0.0f))) Regenerate();
    BindingTableLayout layout;
    // Must match the number of columns SetupMidiColumns declares.
    layout.columns = 6;
    layout.setupColumns = SetupMidiColumns;
    layout.globalHeaderId = "globalMidi";
    layout.globalSectionId = "globalvariables_midibind";
    layout.drawControlCell = [](DataBind& binding) {
        // The cast holds because the rows come from the MIDI table alone.
        EditControlField("##midiAddress", static_cast<MidiBinding&>(binding).Control);
    };
    const std::vector<DataBind*> rows(Bindings.Items().begin(), Bindings.Items().end());
    DrawBindingTimelineHeaders(rows, layout);
}
