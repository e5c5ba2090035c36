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
    // Clicks the item with this label in the topmost open popup's own scope, found by moving
    // the pointer down the popup's left side, then down further columns; false when it is not
    // there.
    bool ChooseInTopPopup(const char* label)
    {
        // A popup takes its size in the frames after it opens.
        Frame();
        Frame();
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        const ImGuiID id = ImHashStr(label, 0, popup->ID);
        const ImRect rect = popup->Rect();
        for (float x = rect.Min.x + 24.0f; x < rect.Max.x; x += 48.0f)
            for (float y = rect.Min.y + 1.0f; y < rect.Max.y; y += 2.0f)
            {
                Mouse(ImVec2(x, y));
                Frame();
                if (GImGui->HoveredId != id) continue;
                Mouse(ImVec2(x, y), 0, true);
                Frame();
                Mouse(ImVec2(x, y), 0, false);
                Frame();
                return true;
            }
        return false;
    }
};
}  // namespace vxtest
