// A workspace entry of the program's list made current for one test, and where a dialog stands
// on the main window of such a workspace.
#pragma once

#include "ui/workspace/WorkspaceManager.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

namespace vxtest
{
// Adds an entry to the program's workspace list and makes it current; on leaving the scope it
// takes the entry out again and makes the workspace that was current before current again.
class ScopedWorkspaceEntry
{
public:
    ScopedWorkspaceEntry(const std::string& name, int index)
        : workspaces(GetWorkspaceManager()), savedIndex(workspaces.currentIndex)
    {
        auto made = std::make_unique<WorkspaceEntry>();
        made->name = name;
        made->index = index;
        entry = made.get();
        workspaces.list.push_back(std::move(made));
        workspaces.currentIndex = index;
    }
    ~ScopedWorkspaceEntry()
    {
        for (auto it = workspaces.list.begin(); it != workspaces.list.end();)
            it = it->get() == entry ? workspaces.list.erase(it) : it + 1;
        workspaces.currentIndex = savedIndex;
    }
    ScopedWorkspaceEntry(const ScopedWorkspaceEntry&) = delete;
    ScopedWorkspaceEntry& operator=(const ScopedWorkspaceEntry&) = delete;

    WorkspaceEntry* operator->() const { return entry; }

private:
    WorkspaceManager& workspaces;
    const int savedIndex;
    WorkspaceEntry* entry = nullptr;
};

// A dialog stands at the main window's centre; on a workspace over two screens that centre falls
// between them, and the dialog's quarter point stands on the window's quarter point, on the first
// screen.
inline void ExpectDialogOnFirstScreen(const ImGuiWindow& dialog, bool twoScreens)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float share = twoScreens ? 0.25f : 0.5f;
    int cx = static_cast<int>(display.x) / 2, cy = static_cast<int>(display.y) / 2;
    if (twoScreens) cx /= 2, cy /= 2;
    EXPECT_NEAR(dialog.Pos.x + dialog.Size.x * share, static_cast<float>(cx), 1.0f) << twoScreens;
    EXPECT_NEAR(dialog.Pos.y + dialog.Size.y * share, static_cast<float>(cy), 1.0f) << twoScreens;
}
}  // namespace vxtest
