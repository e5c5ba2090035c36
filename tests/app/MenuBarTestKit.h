// Driving the main menu bar in real Dear ImGui frames: the bar, its dialogs and the registry
// windows drawn each frame over a fresh project manager; menu titles, items and dialog buttons
// found by moving the pointer over them and comparing the hovered item with the label's id.
#pragma once

#include "app/MainMenuBar.h"
#include "app/project/ProjectTestKit.h"
#include "core/util/LogCapture.h"
#include "ui/KeyboardState.h"
#include "ui/FrameDriverKit.h"
#include "ui/UiTestKit.h"
#include "ui/ToolWindowsPass.h"
#include "ui/WindowRegistry.h"
#include "panels/MenuOpenRequests.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

class MenuBarTest : public ProjectTest, protected FrameDriver
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        context = CreateHeadlessUiContext();
        BuildWindowRegistry();
        CloseAllWindows();
        GetMenuOpenRequests() = MenuOpenRequests{};
        GetMainMenuBarSeams() = MainMenuBarSeams{};
        // The contact question has tests of its own; elsewhere it stays away.
        AskForContactDetails() = false;
        host.isFullScreen = [this] { return fullScreen; };
        host.setFullScreen = [this](bool on) { fullScreen = on; };
    }
    void TearDown() override
    {
        CloseAllWindows();
        ImGui::DestroyContext(context);
        ProjectTest::TearDown();
    }

    // One main-window frame: the open requests, the focus request, the bar with its dialogs, the tool windows.
    void Frame() override
    {
        // The update's step before the drawing: the project manager's open requests.
        pm->ProcessOpenRequests();
        ImGui::NewFrame();
        ServeWindowFocusRequest();
        DrawMainMenuBar(host);
        DrawToolWindows();
        DrawMainMenuDialogs();
        ImGui::Render();
    }

    struct Found
    {
        bool found = false;
        bool disabled = false;
        ImVec2 at;
    };

    // The pointer is over the item with this label (its id in the window under the pointer,
    // also as an item of that window's menu bar).
    static bool HoveringLabel(const char* label)
    {
        ImGuiContext& g = *GImGui;
        ImGuiWindow* w = g.HoveredWindow;
        if (!w || g.HoveredId == 0) return false;
        // A row showing a user's name is asked for as "name##row": its id is its row number's.
        const std::string text(label);
        const std::size_t mark = text.rfind("##");
        const bool nameRow = mark != std::string::npos && mark + 2 < text.size() &&
                             text.find_first_not_of("0123456789", mark + 2) == std::string::npos;
        const int row = nameRow ? std::stoi(text.substr(mark + 2)) : -1;
        auto matches = [&](ImGuiID seed) {
            if (g.HoveredId == ImHashStr(label, 0, seed)) return true;
            return nameRow && g.HoveredId == ImHashStr("##name", 0, ImHashData(&row, sizeof row, seed));
        };
        if (nameRow && matches(w->ID)) return true;
        const ImGuiID direct = ImHashStr(label, 0, w->ID);
        const ImGuiID inBar = ImHashStr(label, 0, ImHashStr("##menubar", 0, w->ID));
        // Rows with an icon keep their selectable under the label's id.
        const ImGuiID withIcon = ImHashStr("##selectable_ex", 0, direct);
        if (g.HoveredId == direct || g.HoveredId == inBar || g.HoveredId == withIcon) return true;
        // A multi-line field is a child window of its own under its parent's id.
        if (w->ParentWindow && g.HoveredId == ImHashStr(label, 0, w->ParentWindow->ID)) return true;
        // Items of a table are under the table's id.
        for (int i = 0; i < g.Tables.GetMapSize(); ++i)
            if (ImGuiTable* table = g.Tables.TryGetMapData(i); table && matches(table->ID))
                return true;
        return false;
    }

    // Moves the pointer over the box, row by row, until it rests on the label's item.
    Found FindIn(ImRect box, const char* label, float stepX, float stepY)
    {
        ImGuiIO& io = ImGui::GetIO();
        for (float y = box.Min.y + 2.0f; y < box.Max.y; y += stepY)
            for (float x = box.Min.x + 2.0f; x < box.Max.x; x += stepX)
            {
                io.MousePos = ImVec2(x, y);
                Frame();
                if (HoveringLabel(label)) return {true, GImGui->HoveredIdDisabled, io.MousePos};
            }
        return {};
    }

    static bool PopupShown(const char* name)
    {
        for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
            if (popup.Window && std::string(popup.Window->Name) == name) return true;
        return false;
    }


    // Drops the menu down by clicking its title in the bar.
    bool OpenMenu(const char* title)
    {
        ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
        if (!bar) Frame(), bar = ImGui::FindWindowByName("##MainMenuBar");
        if (!bar) return false;
        const Found t = FindIn(ImRect(bar->Pos.x, bar->Pos.y, bar->Pos.x + bar->Size.x * 0.6f, bar->Pos.y + bar->Size.y - 2.0f), title, 4.0f, 100.0f);
        if (!t.found) return false;
        Click(t.at);
        Frame();
        return TopPopup() != nullptr;
    }
    // The item in the popup that is open on top, by its label.
    Found FindItem(const char* label)
    {
        ImGuiWindow* popup = TopPopup();
        if (!popup) return {};
        const ImRect box = popup->Rect();
        return FindIn(ImRect(ImVec2(box.Min.x + 24.0f, box.Min.y), ImVec2(box.Min.x + 30.0f, box.Max.y)), label, 8.0f, 3.0f);
    }
    // Opens the menu and clicks the item: false when either is missing or the item is disabled.
    bool Choose(const char* menu, const char* item)
    {
        if (!OpenMenu(menu)) return false;
        const Found f = FindItem(item);
        if (!f.found || f.disabled)
        {
            CloseMenus();
            return false;
        }
        Click(f.at);
        Frame();
        return true;
    }
    // Whether the item is there, and enabled, in the menu (which is closed again).
    Found Inspect(const char* menu, const char* item)
    {
        if (!OpenMenu(menu)) return {};
        const Found f = FindItem(item);
        CloseMenus();
        return f;
    }
    void CloseMenus()
    {
        ImGui::ClosePopupsOverWindow(nullptr, false);
        Frames(2);
    }
    // A button of the dialog on top, by its label.
    bool ClickButton(const char* label)
    {
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        const Found f = FindIn(popup->Rect(), label, 6.0f, 4.0f);
        if (!f.found) return false;
        Click(f.at);
        Frame();
        return true;
    }

    ImGuiContext* context = nullptr;
    MainMenuBarHost host;
    bool fullScreen = false;
    vxtest::LogCapture log;
};
