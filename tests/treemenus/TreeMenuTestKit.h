// The tree menus in real Dear ImGui frames: the Objects window drawn in its tool window, then
// both menus as the main window draws them, with synthetic right clicks on rows and clicks on
// the entries of the open popup (found by moving the pointer down the popup).
#pragma once

#include "stage/objects/ObjectsTestKit.h"

#include "ui/UiTestKit.h"
#include "core/util/DragDropState.h"
#include "stage/canvas/CanvasController.h"
#include "stage/canvas/MappingRegistration.h"
#include "stage/ObjectsWindow.h"
#include "ui/TreeContextMenus.h"
#include "treemenus/CanvasTreeMenu.h"
#include "treemenus/ObjectTreeMenu.h"
#include "treemenus/TreeMenuHooks.h"

#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace treemenutest
{
class TreeMenuTest : public objectstest::ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        registrar->Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
        ASSERT_TRUE(registrar->Run(ControllerRow::CanvasController));
        CreateHeadlessUiContext();
        ImGui::GetIO().KeyMap[ImGuiKey_A] = 'A';
        ResetMenus();
    }
    void TearDown() override
    {
        ResetMenus();
        ClearDragPayload();
        ImGui::DestroyContext();
        ObjectsTest::TearDown();
    }
    static void ResetMenus()
    {
        GetObjectsWindow() = ObjectsWindow{};
        GetObjectTreeMenu() = ComplexObjectWindowContextMenu{};
        GetCanvasTreeMenu() = ComplexCanvasWindowContextMenu{};
        GetNewCanvasInputs() = NewCanvasInputs{};
        GetObjectTreeMenuHooks() = ObjectTreeMenuHooks{};
    }

    // One frame as the program runs it: the update's step, the Objects tool window, then the
    // two menus after the windows.
    void Frame()
    {
        ClearTreeMenuActedFlags();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 300));
        ImGui::Begin("OBJECTS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        GetObjectsWindow().Draw(kObjectsToolWindowFlags);
        ImGui::End();
        if (extraWindow) extraWindow();
        DrawCanvasTreeContextMenu();
        DrawObjectsTreeContextMenu();
        ImGui::Render();
    }
    void Mouse(float x, float y, int button = -1, bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        for (int b = 0; b < 3; ++b) io.MouseDown[b] = b == button && down;
    }
    void Click(float x, float y, int button)
    {
        Mouse(x, y);
        Frame();
        Mouse(x, y, button, true);
        Frame();
        Mouse(x, y);
        Frame();
    }
    // The y of each browser row from top to bottom (the first two items met are the header and
    // the search field).
    std::vector<float> RowsY()
    {
        std::vector<float> ys;
        ImGuiID last = 0;
        int items = 0;
        for (float y = 1.0f; y < 300.0f; y += 2.0f)
        {
            Mouse(kRowX, y);
            Frame();
            Frame();
            const ImGuiID id = GImGui->HoveredId;
            if (id == 0 || id == last) continue;
            last = id;
            if (++items > 2) ys.push_back(y + 3.0f);
        }
        Mouse(-100.0f, -100.0f);
        Frame();
        return ys;
    }
    void RightClickRow(float y) { Click(kRowX, y, 1); }

    // The innermost open popup window, or null.
    static ImGuiWindow* OpenPopupWindow()
    {
        ImGuiContext& g = *GImGui;
        for (int i = g.OpenPopupStack.Size - 1; i >= 0; --i)
            if (ImGuiWindow* w = g.OpenPopupStack[i].Window) return w;
        return nullptr;
    }
    static bool PopupOpen(const char* name)
    {
        ImGuiContext& g = *GImGui;
        for (const ImGuiPopupData& p : g.OpenPopupStack)
            if (p.Window && std::string(p.Window->Name).find("##Popup_") == 0 && p.PopupId == PopupIdOf(name)) return true;
        return false;
    }
    // Popups the menus open are opened outside any window, under the implicit window's id.
    static ImGuiID PopupIdOf(const char* name)
    {
        ImGuiWindow* implicit = ImGui::FindWindowByName("Debug##Default");
        return implicit ? ImHashStr(name, 0, implicit->ID) : 0;
    }
    // The pointer moved down the open popup until it rests on the entry with this label; the
    // y found, or -1 (the pointer then rests below the popup's top).
    float FindEntry(const char* label)
    {
        ImGuiWindow* popup = OpenPopupWindow();
        if (!popup) return -1.0f;
        const ImGuiID wanted = ImHashStr(label, 0, popup->ID);
        const float x = popup->Pos.x + 24.0f;
        for (float y = popup->Pos.y + 2.0f; y < popup->Pos.y + popup->Size.y; y += 2.0f)
        {
            Mouse(x, y);
            Frame();
            Frame();
            if (GImGui->HoveredId == wanted) return y;
            if (OpenPopupWindow() != popup && !PopupOpenWindow(popup)) return -1.0f;
        }
        return -1.0f;
    }
    static bool PopupOpenWindow(ImGuiWindow* w)
    {
        for (const ImGuiPopupData& p : GImGui->OpenPopupStack)
            if (p.Window == w) return true;
        return false;
    }
    // Clicks the entry of the open popup; false when it has none with that label.
    bool ChooseEntry(const char* label)
    {
        ImGuiWindow* popup = OpenPopupWindow();
        const float y = FindEntry(label);
        if (y < 0.0f) return false;
        const float x = popup->Pos.x + 24.0f;
        Mouse(x, y, 0, true);
        Frame();
        Mouse(x, y);
        Frame();
        Frame();
        return true;
    }
    void TypeAndEnter(const char* text)
    {
        ImGuiIO& io = ImGui::GetIO();
        // Select what the field holds, then type over it.
        io.KeyCtrl = true;
        io.KeysDown['A'] = true;
        Frame();
        io.KeysDown['A'] = false;
        io.KeyCtrl = false;
        Frame();
        if (*text)
            io.AddInputCharactersUTF8(text);
        else
            io.KeysDown[8] = true;
        Frame();
        io.KeysDown[8] = false;
        io.KeysDown[UiKey_Enter] = true;
        Frame();
        io.KeysDown[UiKey_Enter] = false;
        Frame();
        Frame();
    }

    static constexpr float kRowX = 120.0f;
    // Another tool window a test draws in each frame after the Objects window, before the menus.
    std::function<void()> extraWindow;
};
}  // namespace treemenutest
