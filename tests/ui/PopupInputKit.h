// Mouse input and popup choices for fixtures that draw whole frames in a headless Dear ImGui
// context: each gesture feeds ImGuiIO and runs the fixture's Frame().
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace vxtest
{
class PopupInput
{
public:
    virtual ~PopupInput() = default;
    // One frame of whatever the fixture draws.
    virtual void Frame() = 0;

    // The pointer to `at`; with a button, that button down or up.
    void Mouse(ImVec2 at, int button = -1, bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        if (button >= 0) io.MouseDown[button] = down;
    }
    void Click(ImVec2 at, int button)
    {
        Mouse(at);
        Frame();
        Mouse(at, button, true);
        Frame();
        Mouse(at, button, false);
        Frame();
    }
    // Two left clicks in a row at `at`, after the pointer came to rest there.
    void DoubleClick(ImVec2 at)
    {
        Mouse(at);
        Frame();
        for (int i = 0; i < 2; ++i)
        {
            Mouse(at, 0, true);
            Frame();
            Mouse(at, 0, false);
            Frame();
        }
    }
    // Whether the popup of that name is open, in whatever scope it was opened.
    static bool PopupOpen(const char* name)
    {
        for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
            if (popup.PopupId == ImHashStr(name, 0, popup.OpenParentId)) return true;
        return false;
    }
    static ImGuiWindow* TopPopup()
    {
        ImGuiContext& g = *GImGui;
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }
    // Moves the pointer over the topmost open popup until the item with this id is under it
    // (down its left side first, then down further columns for items side by side).
    bool HoverInTopPopup(ImGuiID id, ImVec2& at)
    {
        // A popup takes its size in the frames after it opens.
        Frame();
        Frame();
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        const ImRect rect = popup->Rect();
        for (float x = rect.Min.x + 24.0f; x < rect.Max.x; x += 48.0f)
            for (float y = rect.Min.y + 1.0f; y < rect.Max.y; y += 2.0f)
            {
                at = ImVec2(x, y);
                Mouse(at);
                Frame();
                if (GImGui->HoveredId == id) return true;
            }
        return false;
    }
    // The item with this label in the topmost open popup's own scope: hovered, then clicked
    // (a submenu opens by the hover alone); false when it is not there.
    bool ChooseInTopPopup(const char* label, bool click = true)
    {
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        return ChooseInTopPopup(ImHashStr(label, 0, popup->ID), click);
    }
    bool ChooseInTopPopup(ImGuiID id, bool click)
    {
        ImVec2 at;
        if (!HoverInTopPopup(id, at)) return false;
        if (!click)
        {
            Frame();
            return true;
        }
        Mouse(at, 0, true);
        Frame();
        Mouse(at, 0, false);
        Frame();
        return true;
    }
};
}  // namespace vxtest
