#include "ui/workspace/NewWorkspacePopup.h"

#include "core/util/StringHelpers.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui.h>

#include <cstdio>
#include <string>

namespace
{
constexpr const char* kPopup = "New workspace";
// The warning colour of the name checks (amber).
constexpr int kWarningColour = 13;

struct NewWorkspaceState
{
    char name[128] = {};
    std::string error;
    bool focusName = false;
};

NewWorkspaceState& State()
{
    static NewWorkspaceState state;
    return state;
}
}  // namespace

void DrawNewWorkspacePopup(WorkspaceManager& manager)
{
    NewWorkspaceState& s = State();
    if (manager.newWorkspacePopupRequest)
    {
        manager.newWorkspacePopupRequest = false;
        CopyTextToBuffer(s.name, sizeof s.name, manager.ProposeNewWorkspaceName());
        s.error.clear();
        s.focusName = true;
        ImGui::OpenPopup(kPopup);
    }
    const float pad = 8.0f * UiScale;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pad, pad));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(pad, pad));
    const bool open = ImGui::BeginPopup(kPopup);
    ImGui::PopStyleVar(2);
    if (!open) return;

    ImGui::TextUnformatted("New workspace from the current layout:");
    if (s.focusName)
    {
        ImGui::SetKeyboardFocusHere();
        s.focusName = false;
    }
    ImGui::SetNextItemWidth(256.0f * UiScale);
    const bool entered = ImGui::InputText("Name##new_workspace", s.name, sizeof s.name,
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    // Checked on every frame: the name as typed and the list as it is now.
    s.error.clear();
    manager.ValidateWorkspaceName(s.name, s.error);
    if (!s.error.empty()) TextPaletteColor(kWarningColour, "%s", s.error.c_str());

    ImGui::BeginDisabled(!s.error.empty());
    const bool create = ImGui::Button("Create##new_workspace", ImVec2(124.0f * UiScale, 0.0f));
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel##new_workspace", ImVec2(124.0f * UiScale, 0.0f))) ImGui::CloseCurrentPopup();
    if ((create || entered) && s.error.empty())
    {
        manager.RequestNewWorkspace(s.name);
        ImGui::CloseCurrentPopup();
    }
    EndPopupOnEscape();
}
