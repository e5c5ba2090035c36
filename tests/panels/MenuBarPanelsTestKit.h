// The main menu bar's panels in real Dear ImGui frames: the bar with one menu, the UI lock,
// the top status bar and the workspace selector drawn as the main window draws them, with a
// window of its own below for what the test adds; pointer and keys fed through ImGuiIO, and
// items of the open popup found by their ids under the pointer.
#pragma once

#include "ui/FrameDriverKit.h"
#include "ui/UiTestKit.h"
#include "support/TestFolders.h"
#include "ui/WindowRegistry.h"
#include "panels/TopStatusBar.h"
#include "panels/UiLock.h"
#include "panels/WorkspaceSelector.h"
#include "ui/workspace/NewWorkspacePopup.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui_internal.h>

#include <functional>
#include <string>

namespace menubartest
{
class MenuBarTest : public ::testing::Test, protected FrameDriver
{
protected:
    void SetUp() override
    {
        CreateHeadlessUiContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1600, 900);
        io.KeyMap[ImGuiKey_A] = 'a';
        BuildWindowRegistry();
        CloseAllWindows();
        ResetUiLock();
    }
    void TearDown() override
    {
        ResetUiLock();
        ImGui::DestroyContext();
    }

    // One main-window frame: the menu bar with its panels, then the test's own content.
    void Frame() override
    {
        ImGui::NewFrame();
        if (ImGui::BeginMainMenuBar())
        {
            ImGui::MenuItem("File");
            DrawNewWorkspacePopup(GetWorkspaceManager());
            DrawUiLock();
            DrawStatusBarAndWorkspaceSelector(ImGui::GetCursorPosX());
            ImGui::EndMainMenuBar();
        }
        if (below) below();
        ImGui::Render();
    }
    // Text into the focused field (a frame first, so that a focus asked for lands).
    void Type(const char* text)
    {
        Frame();
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Frame();
    }
    static ImVec2 Centre(ImVec2 min, ImVec2 max) { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }

    // The placed status item's centre; false when the bar left it out.
    bool StatusItem(const std::string& name, ImVec2& at)
    {
        for (const PlacedStatusItem& item : PlacedTopStatusBarItems())
            if (item.name == name)
            {
                at = Centre(item.min, item.max);
                return true;
            }
        return false;
    }
    std::vector<std::string> StatusItemNames()
    {
        std::vector<std::string> names;
        for (const PlacedStatusItem& item : PlacedTopStatusBarItems()) names.push_back(item.name);
        return names;
    }

    // Whether the popup of that name is open (in the menu bar's ID scope).
    static bool PopupOpen(const char* name)
    {
        ImGuiContext& g = *GImGui;
        ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
        if (!bar) return false;
        // The menu bar's items live under its "##menubar" id.
        const ImGuiID id = ImHashStr(name, 0, ImHashStr("##menubar", 0, bar->ID));
        for (const ImGuiPopupData& popup : g.OpenPopupStack)
            if (popup.PopupId == id) return true;
        return false;
    }
    // Finds the item with this label (under `window`'s own ID, or a child's of that name) by
    // moving the pointer over the window; its point in `at`.
    bool FindItem(ImGuiWindow* window, const char* label, ImVec2& at, const char* child = nullptr)
    {
        if (!window) return false;
        Frames(2);  // a popup opened in the last frame has its size now
        ImGuiID seed = window->ID;
        if (child)
        {
            ImGuiWindow* inner = nullptr;
            for (ImGuiWindow* w : window->DC.ChildWindows)
                if (std::string(w->Name).find(child) != std::string::npos) inner = w;
            if (!inner) return false;
            seed = inner->ID;
        }
        const ImGuiID wanted = ImHashStr(label, 0, seed);
        const ImVec2 min = window->Pos, max(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
        for (float fx : {0.15f, 0.5f, 0.85f})
            for (float y = min.y + 1.0f; y < max.y; y += 2.0f)
            {
                const ImVec2 p(min.x + (max.x - min.x) * fx, y);
                MouseTo(p);
                Frame();
                if (GImGui->HoveredId == wanted)
                {
                    at = p;
                    return true;
                }
            }
        return false;
    }
    bool ClickItem(ImGuiWindow* window, const char* label, const char* child = nullptr)
    {
        ImVec2 at;
        if (!FindItem(window, label, at, child)) return false;
        Click(at);
        return true;
    }

    std::function<void()> below;
    vxtest::ScopedAppFolders folders;
};
}  // namespace menubartest
