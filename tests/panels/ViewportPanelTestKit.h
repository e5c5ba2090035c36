// The Viewport window in real Dear ImGui frames over a real stage: a GL context for the
// stage viewport's targets, the stage with the tests' object kinds, the window registry with
// "Viewport" open, and lookups of the toolbar's buttons by their ids.
#pragma once

#include "stage/StageTestKit.h"
#include "ui/UiTestKit.h"
#include "core/util/DragDropState.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "ui/WindowRegistry.h"
#include "panels/ViewportToolbar.h"
#include "panels/ViewportWindow.h"

#include <imgui_internal.h>

#include <cstring>
#include <deque>

namespace paneltest
{
class ViewportPanelTest : public stagetest::StageTest
{
protected:
    static constexpr float kWindowWidth = 1000.0f, kWindowHeight = 1000.0f;

    void SetUp() override
    {
        StageTest::SetUp();
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1200, 1040);
        ImGui::GetIO().KeyMap[ImGuiKey_Delete] = 127;
        BuildWindowRegistry();
        RegistryEntry(Window_Viewport)->window->open = true;
        SetStageViewport(&viewport);
        GetObjectsWindow() = ObjectsWindow{};
        GetViewportToolbarHooks() = ViewportToolbarHooks{};
        GetViewportWindowHooks() = ViewportWindowHooks{};
        GetViewportToolbarState() = ViewportToolbarState{};
        GizmoMode() = 0;
        SetToolbarRandom([this] {
            if (randoms.empty()) return 0.5f;
            const float r = randoms.front();
            randoms.pop_front();
            return r;
        });
    }
    void TearDown() override
    {
        SetToolbarRandom(nullptr);
        GetViewportToolbarHooks() = ViewportToolbarHooks{};
        GetViewportWindowHooks() = ViewportWindowHooks{};
        GetObjectsWindow() = ObjectsWindow{};
        ClearDragPayload();
        SetStageViewport(nullptr);
        RegistryEntry(Window_Viewport)->window->open = false;
        ImGui::DestroyContext();
        StageTest::TearDown();
    }

    // One main-window frame with the Viewport window at the top-left corner; the drag record
    // ends its frame as the main window's does.
    void Frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(windowSize);
        DrawViewportPanel();
        ImGui::Render();
        EndDragFrame(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
    }
    void Mouse(ImVec2 at, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
    }
    void Click(ImVec2 at)
    {
        Mouse(at, false);
        Frame();
        Mouse(at, true);
        Frame();
        Mouse(at, false);
        Frame();
    }
    void Key(int code, bool ctrl = false, bool shift = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        io.KeysDown[code] = true;
        Frame();
        io.KeysDown[code] = false;
        io.KeyCtrl = io.KeyShift = false;
        Frame();
    }

    static ImGuiWindow* FindWindowContaining(const char* part)
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, part) && w->Active) return w;
        return nullptr;
    }
    // The id of a toolbar icon button.
    static ImGuiID ToolbarButtonId(const char* label)
    {
        ImGuiWindow* toolbar = FindWindowContaining("ViewportToolbarWindow");
        if (!toolbar) return 0;
        return ImHashStr("#image", 0, toolbar->GetID(label));
    }
    // The centre of a toolbar button, found by moving the pointer down the column; (-1, -1)
    // when the button is not there.
    ImVec2 FindToolbarButton(const char* label)
    {
        Frame();
        const ImGuiID wanted = ToolbarButtonId(label);
        ImGuiWindow* toolbar = FindWindowContaining("ViewportToolbarWindow");
        if (!toolbar || !wanted) return ImVec2(-1, -1);
        const float x = toolbar->Pos.x + toolbar->Size.x * 0.5f;
        float first = -1.0f, last = -1.0f;
        for (float y = toolbar->Pos.y; y < toolbar->Pos.y + toolbar->Size.y; y += 2.0f)
        {
            Mouse(ImVec2(x, y), false);
            Frame();
            if (GImGui->HoveredId == wanted)
            {
                if (first < 0.0f) first = y;
                last = y;
            }
            else if (first >= 0.0f)
                break;
        }
        Mouse(ImVec2(kWindowWidth - 10.0f, kWindowHeight - 10.0f), false);
        Frame();
        return first < 0.0f ? ImVec2(-1, -1) : ImVec2(x, (first + last) * 0.5f);
    }
    // Every distinct item the pointer meets going down the toolbar column.
    int CountToolbarItems()
    {
        Frame();
        ImGuiWindow* toolbar = FindWindowContaining("ViewportToolbarWindow");
        if (!toolbar) return 0;
        const float x = toolbar->Pos.x + toolbar->Size.x * 0.5f;
        int count = 0;
        ImGuiID last = 0;
        for (float y = toolbar->Pos.y; y < toolbar->Pos.y + toolbar->Size.y; y += 2.0f)
        {
            Mouse(ImVec2(x, y), false);
            Frame();
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && id != last) ++count;
            last = id;
        }
        return count;
    }
    static bool PopupOpen(const char* name)
    {
        ImGuiWindow* toolbar = FindWindowContaining("ViewportToolbarWindow");
        return toolbar && ImGui::IsPopupOpen(toolbar->GetID(name), 0);
    }

    vxapp::EglHeadlessContext gl;
    StageViewport viewport;
    std::deque<float> randoms;
    ImVec2 windowSize{kWindowWidth, kWindowHeight};
};
}  // namespace paneltest
