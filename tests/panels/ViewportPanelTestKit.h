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
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "panels/ViewportToolbar.h"
#include "panels/ViewportWindow.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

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
    // An atlas icon as a draw list holds it: its index, read back from the uvs of its corner,
    // and the screen rectangle it fills.
    struct DrawnIcon
    {
        int index;
        ImVec2 min, max;
        ImU32 colour = 0;
        bool Contains(ImVec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
    };
    // Every picture the list draws from the icon texture (IconAtlasTexture must be set), in
    // drawing order. Each is one quad whose first corner carries the icon's uv0.
    static std::vector<DrawnIcon> AtlasIconsDrawn(const ImDrawList& list)
    {
        std::vector<DrawnIcon> icons;
        for (const ImDrawCmd& cmd : list.CmdBuffer)
        {
            if (cmd.UserCallback || cmd.TextureId != IconAtlasTexture) continue;
            for (unsigned i = 0; i + 6 <= cmd.ElemCount; i += 6)
            {
                const ImDrawVert& a = list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i]];
                const ImDrawVert& c = list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i + 2]];
                int index = -1;
                for (int n = 0; n < kIconCount && index < 0; ++n)
                {
                    const ImVec2 uv = IconUv(n);
                    if (std::abs(uv.x - a.uv.x) < 1e-4f && std::abs(uv.y - a.uv.y) < 1e-4f) index = n;
                }
                icons.push_back({index, ImVec2(std::min(a.pos.x, c.pos.x), std::min(a.pos.y, c.pos.y)),
                                 ImVec2(std::max(a.pos.x, c.pos.x), std::max(a.pos.y, c.pos.y)), a.col});
            }
        }
        return icons;
    }
    // The atlas icon a toolbar button shows (-1 when the button or its icon is not drawn).
    int ToolbarButtonIcon(const char* label)
    {
        const ImVec2 centre = FindToolbarButton(label);
        ImGuiWindow* toolbar = FindWindowContaining("ViewportToolbarWindow");
        if (centre.x < 0.0f || !toolbar) return -1;
        for (const DrawnIcon& icon : AtlasIconsDrawn(*toolbar->DrawList))
            if (icon.Contains(centre)) return icon.index;
        return -1;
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
