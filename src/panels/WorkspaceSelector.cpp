#include "panels/WorkspaceSelector.h"

#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "panels/TopStatusBar.h"
#include "stage/outputs/VideoOutputController.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr const char* kWorkspacePopup = "workspace_select##add_menu";

struct SelectorState
{
    int offset = 0;
    // The workspace whose popup is open, by its index in the manager's list, and the text of
    // its name field.
    int menuWorkspace = WorkspaceManager::kNoPendingSwitch;
    std::string name;
    std::vector<PlacedSelectorItem> placed;
};

SelectorState& WorkspaceSelectorState()
{
    static SelectorState state;
    return state;
}

std::string ButtonLabel(const WorkspaceEntry& entry)
{
    return entry.name + (entry.twoScreens ? " [2S]" : "");
}

bool IsBuiltinName(const WorkspaceManager& manager, const std::string& name)
{
    return std::find(std::begin(manager.builtinNames), std::end(manager.builtinNames), name) !=
           std::end(manager.builtinNames);
}

void DrawWorkspacePopup(WorkspaceManager& manager)
{
    SelectorState& s = WorkspaceSelectorState();
    const float pad = 8.0f * UiScale;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pad, pad));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(pad, pad));
    const bool open = ImGui::BeginPopup(kWorkspacePopup);
    ImGui::PopStyleVar(2);
    if (!open) return;
    WorkspaceEntry* entry = manager.FindEntryByIndex(s.menuWorkspace);
    if (!entry)
    {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const bool builtin = entry->index < 0;

    ImGui::BeginDisabled(builtin);
    // Edited at any length: a fixed field would take no letter into a longer name and rename
    // the workspace to the part of its name that fitted.
    InputStdString("Name##workspace_name", s.name);
    const bool edited = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::EndDisabled();
    if (edited && !builtin)
    {
        manager.nameBuffer = s.name;
        std::string message;
        if (manager.ValidateWorkspaceName(manager.nameBuffer, message))
        {
            manager.RequestRename(entry, manager.nameBuffer);
            ImGui::CloseCurrentPopup();
        }
        else
        {
            LogMessage("Workspaces", LogLevel_Warning, "%s", message.c_str());
        }
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Duplicate"))
    {
        manager.RequestAction(entry, WorkspaceAction_Duplicate);
        ImGui::CloseCurrentPopup();
    }
    // The layout as it stands, saved under a new name (asked for by the menu bar's popup).
    if (ImGui::MenuItem("New workspace"))
    {
        manager.newWorkspacePopupRequest = true;
        ImGui::CloseCurrentPopup();
    }
    if (ImGui::MenuItem("Delete", nullptr, false, !builtin))
    {
        manager.RequestAction(entry, WorkspaceAction_Remove);
        ImGui::CloseCurrentPopup();
    }
    if (ImGui::MenuItem("Save in Preferences"))
    {
        manager.CopyToProgramData(entry->name);
        ImGui::CloseCurrentPopup();
    }
    DelayedTooltip(nullptr, "Saves this Workspace in user preference so that it's available in all future projects.",
                   false);
    if (entry->index == manager.currentIndex)
    {
        if (IsBuiltinName(manager, entry->name) && ImGui::MenuItem("Reset default workspace"))
        {
            manager.RequestAction(entry, WorkspaceAction_ResetToBuiltin);
            ImGui::CloseCurrentPopup();
        }
        ImGui::Separator();
        const auto at = std::find_if(manager.list.begin(), manager.list.end(),
                                     [entry](const auto& e) { return e.get() == entry; });
        const WorkspaceEntry* previous = at != manager.list.begin() ? std::prev(at)->get() : nullptr;
        const WorkspaceEntry* next = at != manager.list.end() && std::next(at) != manager.list.end() ? std::next(at)->get()
                                                                                                   : nullptr;
        if (ImGui::MenuItem("Previous workspace", "Ctrl+PgUp", false, previous != nullptr) && previous)
        {
            manager.LeaveForWorkspace(previous->index);
            ImGui::CloseCurrentPopup();
        }
        if (ImGui::MenuItem("Next workspace", "Ctrl+PgDown", false, next != nullptr) && next)
        {
            manager.LeaveForWorkspace(next->index);
            ImGui::CloseCurrentPopup();
        }
        ImGui::Separator();
        if (ImGui::Checkbox("2-screen workspace (Beta)", &entry->twoScreens))
        {
            SetMainWindowFullScreen(!IsMainWindowFullScreen());
            ImGui::CloseCurrentPopup();
        }
        DelayedTooltip(nullptr,
                       "Extends Vozavez UI to stretch across 2 displays.\nThis works as intended only if you have 2 "
                       "displays with identical resolutions.",
                       false);
    }
    EndPopupOnEscape();
}
}  // namespace

int& WorkspaceSelectorOffset() { return WorkspaceSelectorState().offset; }
const std::vector<PlacedSelectorItem>& PlacedWorkspaceSelectorItems() { return WorkspaceSelectorState().placed; }

void DrawWorkspaceSelector(float left, float right)
{
    WorkspaceManager& manager = GetWorkspaceManager();
    SelectorState& s = WorkspaceSelectorState();
    const float scale = UiScale;
    const float b = 96.0f * scale;
    const float frame = ImGui::GetFrameHeight();
    const int count = static_cast<int>(manager.list.size());
    s.placed.clear();
    if (right - left > b + 3.0f * frame && count > 0)
    {
        // The separator line at the selector's left edge.
        const ImVec2 windowPos = ImGui::GetWindowPos();
        const float y0 = windowPos.y + ImGui::GetCursorPosY();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(windowPos.x + left, y0), ImVec2(windowPos.x + left, y0 + frame),
                                            PaletteColorU32(6), 1.0f);
        float x = left + ImGui::GetStyle().ItemSpacing.x;
        const float room = right - x;
        s.offset = std::clamp(s.offset, 0, count - 1);
        if (count * b <= room)
        {
            s.offset = 0;
        }
        else
        {
            const float arrows = 2.0f * frame;
            const bool restFits = (count - s.offset) * b <= room - arrows;
            ImGui::SetCursorPosX(x);
            ImGui::BeginDisabled(s.offset <= 0);
            if (ImGui::ArrowButton("##left", ImGuiDir_Left)) s.offset = std::max(0, s.offset - 1);
            ImGui::EndDisabled();
            s.placed.push_back({"##left", ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), s.offset > 0});
            ImGui::SetCursorPosX(x + frame);
            const bool rightEnabled = s.offset < count - 1 && !restFits;
            ImGui::BeginDisabled(!rightEnabled);
            if (ImGui::ArrowButton("##right", ImGuiDir_Right)) s.offset = std::min(count - 1, s.offset + 1);
            ImGui::EndDisabled();
            s.placed.push_back({"##right", ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), rightEnabled});
            x += arrows;
        }
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
        const WorkspaceEntry* clicked = nullptr;
        bool openMenu = false;
        for (int i = s.offset; i < count && x + b <= right; ++i)
        {
            const WorkspaceEntry& entry = *manager.list[static_cast<size_t>(i)];
            ImGui::PushID(i);
            ImGui::SetCursorPosX(x);
            const bool current = entry.index == manager.currentIndex;
            if (current) ImGui::PushStyleColor(ImGuiCol_Button, UiPalette.floats[33]);
            if (ImGui::Button(ButtonLabel(entry).c_str(), ImVec2(b, 0.0f))) clicked = &entry;
            if (current) ImGui::PopStyleColor();
            s.placed.push_back({ButtonLabel(entry), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), true});
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
            {
                s.menuWorkspace = entry.index;
                manager.nameBuffer = entry.name;
                s.name = entry.name;
                openMenu = true;
            }
            ImGui::PopID();
            x += b;
        }
        ImGui::PopStyleVar();
        if (openMenu) ImGui::OpenPopup(kWorkspacePopup);
        if (clicked) manager.LeaveForWorkspace(clicked->index);
    }
    DrawWorkspacePopup(manager);
}

void DrawStatusBarAndWorkspaceSelector(float menusEnd)
{
    const WorkspaceManager& manager = GetWorkspaceManager();
    const int kept = std::min(static_cast<int>(manager.list.size()), 3);
    // The selector's separator and spacing, then one button width per kept workspace.
    const float reserve = kept > 0 ? ImGui::GetStyle().ItemSpacing.x + static_cast<float>(kept) * 96.0f * UiScale + 1.0f : 0.0f;
    ImVec2 cursor(ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x, ImGui::GetCursorPosY());
    DrawTopStatusBar(menusEnd + reserve, cursor);
    DrawWorkspaceSelector(menusEnd, cursor.x);
}
