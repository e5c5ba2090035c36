// The undo debug window: what the undo history holds, one record at a time.
#include "ui/UndoDebugWindow.h"

#include "core/object/UndoController.h"
#include "core/util/ObjectHousekeeping.h"
#include "ui/ToolWindowsPass.h"

#include <imgui.h>

#include <iterator>

bool& UndoDebugWindowOpen()
{
    static bool open = false;
    return open;
}

namespace
{
int& SelectedRecord()
{
    static int selected = -1;
    return selected;
}

void DrawHistoryTab(const UndoController& undo)
{
    const std::list<UndoEntry>& history = undo.History();
    ImGui::Text("Records: %d, position: %d", static_cast<int>(history.size()), undo.Position());
    int& selected = SelectedRecord();
    if (selected >= static_cast<int>(history.size())) selected = -1;
    if (ImGui::BeginChild("undo_records", ImVec2(0.0f, ImGui::GetContentRegionAvail().y * 0.4f), true))
    {
        int index = 0;
        for (const UndoEntry& entry : history)
        {
            ImGui::PushID(index);
            const char* label = entry.label.empty() ? "(unnamed)" : entry.label.c_str();
            if (ImGui::Selectable(label, selected == index)) selected = index;
            ImGui::PopID();
            ++index;
        }
    }
    ImGui::EndChild();
    if (selected < 0) return;
    const UndoEntry& entry = *std::next(history.begin(), selected);
    // The record's text goes to the program's clipboard, from where a paste or a report takes it.
    if (ImGui::Button("Copy record")) SetClipboardText(entry.record);
    ImGui::BeginChild("undo_record_text", ImVec2(0.0f, 0.0f), true, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::TextUnformatted(entry.record.c_str(), entry.record.c_str() + entry.record.size());
    ImGui::EndChild();
}
}  // namespace

void DrawUndoDebugWindow()
{
    bool& open = UndoDebugWindowOpen();
    if (!open) return;
    ImGui::SetNextWindowSize(ImVec2(520.0f, 480.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Debug##undoController", &open))
    {
        ImGui::End();
        return;
    }
    if (ImGui::BeginTabBar("undo_debug_tabs"))
    {
        if (ImGui::BeginTabItem("Undo"))
        {
            if (const UndoController* undo = GetUndoController()) DrawHistoryTab(*undo);
            else ImGui::TextUnformatted("No undo controller");
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("ImGui"))
        {
            ImGui::Checkbox("Show demo window", &ImGuiDemoWindowSwitch());
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("LCDV2"))
        {
            // The commands go to the front-panel display, which this build does not drive.
            ImGui::TextDisabled("No front-panel display");
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
}
