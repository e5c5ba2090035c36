// Driving a properties panel in real Dear ImGui frames with synthetic input: one frame of the
// panel in its window, pointer moves and clicks, the items found by moving the pointer down
// the panel or an open popup list, and typed text committed with Enter.
#pragma once

#include "ui/KeyboardState.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <utility>
#include <vector>

namespace uitest
{
// The window the panels are drawn in; items are looked up under its ID stack.
inline constexpr const char* kPanelWindow = "Props";

// `Fixture` is the test's own fixture. A test draws one whole frame of its panel in Redraw();
// everything here that needs a frame calls it.
template <class Fixture>
class PanelHarness : public Fixture
{
protected:
    virtual void Redraw() = 0;

    // One frame with the panel window at the top-left corner, `size` large, holding what
    // `body` draws.
    static void PanelFrame(ImVec2 size, const std::function<void()>& body)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        ImGui::Begin(kPanelWindow, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        body();
        ImGui::End();
        ImGui::Render();
    }
    void Mouse(float x, float y, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
    }
    void Click(float x, float y)
    {
        Mouse(x, y, false);
        Redraw();
        Mouse(x, y, true);
        Redraw();
        Mouse(x, y, false);
        Redraw();
    }
    // The distinct items under the pointer from top to bottom at x between y0 and y1, with the
    // first height each covers.
    std::vector<std::pair<ImGuiID, float>> ItemsDown(float x, float y0, float y1)
    {
        std::vector<std::pair<ImGuiID, float>> items;
        for (float y = y0; y < y1; y += 2.0f)
        {
            Mouse(x, y, false);
            Redraw();
            Redraw();
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && (items.empty() || items.back().first != id)) items.push_back({id, y});
        }
        return items;
    }
    // The distinct entries of an open popup list under the pointer from top to bottom at x
    // between y0 and y1, with the first height each covers; items of other windows are skipped.
    std::vector<std::pair<ImGuiID, float>> PopupEntriesDown(float x, float y0, float y1)
    {
        std::vector<std::pair<ImGuiID, float>> entries;
        for (float y = y0; y < y1; y += 2.0f)
        {
            Mouse(x, y, false);
            Redraw();
            Redraw();
            const ImGuiWindow* over = GImGui->HoveredWindow;
            const ImGuiID id = GImGui->HoveredId;
            if (!over || !(over->Flags & ImGuiWindowFlags_Popup) || id == 0) continue;
            if (entries.empty() || entries.back().first != id) entries.push_back({id, y});
        }
        return entries;
    }
    // The distinct items under the pointer from left to right at y, for x from 2 to x1, each as
    // the x `inset` past where the pointer first meets it.
    std::vector<float> ItemsAcross(float y, float x1, float inset)
    {
        std::vector<float> xs;
        ImGuiID last = 0;
        for (float x = 2.0f; x < x1; x += 2.0f)
        {
            Mouse(x, y, false);
            Redraw();
            Redraw();
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && id != last) xs.push_back(x + inset);
            last = id;
        }
        return xs;
    }
    // The y of the panel item with this label, drawn under the ID `owner`, found by moving the
    // pointer down the panel at x from the top to `bottom`; -1 where there is none.
    template <class Owner>
    float FindItemUnder(Owner owner, const char* label, float x, float bottom)
    {
        ImGui::NewFrame();
        ImGui::Begin(kPanelWindow);
        ImGui::PushID(owner);
        const ImGuiID wanted = ImGui::GetID(label);
        ImGui::PopID();
        ImGui::End();
        ImGui::Render();
        for (const auto& [id, y] : ItemsDown(x, 0.0f, bottom))
            if (id == wanted) return y;
        return -1.0f;
    }
    // The y of the item with this label drawn straight in a panel `size` large (under no owner
    // ID), found by moving the pointer down at x from the top to `bottom`; -1 where there is
    // none.
    float FindItem(const char* label, ImVec2 size, float x, float bottom)
    {
        ImGuiID wanted = 0;
        PanelFrame(size, [&] { wanted = ImGui::GetID(label); });
        for (const auto& [id, y] : ItemsDown(x, 0.0f, bottom))
            if (id == wanted) return y;
        return -1.0f;
    }
    // The y of the row `row` that a list draws for a user's name (ui/Buttons.h NameCheckbox,
    // NameSelectable ...) under the ID `owner`, or straight in a panel `size` large; -1 where
    // there is none.
    template <class Owner>
    float FindNameRowUnder(Owner owner, int row, float x, float bottom)
    {
        ImGui::NewFrame();
        ImGui::Begin(kPanelWindow);
        ImGui::PushID(owner);
        ImGui::PushID(row);
        const ImGuiID wanted = ImGui::GetID("##name");
        ImGui::PopID();
        ImGui::PopID();
        ImGui::End();
        ImGui::Render();
        for (const auto& [id, y] : ItemsDown(x, 0.0f, bottom))
            if (id == wanted) return y;
        return -1.0f;
    }
    float FindNameRow(int row, ImVec2 size, float x, float bottom)
    {
        ImGuiID wanted = 0;
        PanelFrame(size, [&] {
            ImGui::PushID(row);
            wanted = ImGui::GetID("##name");
            ImGui::PopID();
        });
        for (const auto& [id, y] : ItemsDown(x, 0.0f, bottom))
            if (id == wanted) return y;
        return -1.0f;
    }
    // The button pressed at (x, y) and the pointer moved `dx` to the right with it held: a drag
    // field is being dragged (its edit not yet ended) after this. The release ends it.
    void PressAndDrag(float x, float y, float dx)
    {
        Mouse(x, y, false);
        Redraw();
        Mouse(x, y, true);
        Redraw();
        Mouse(x + dx, y, true);
        Redraw();
        Redraw();
    }
    void ReleaseAt(float x, float y)
    {
        Mouse(x, y, false);
        Redraw();
    }
    // One frame a second long, so that the next click is not taken for more clicks of an
    // earlier one.
    void LetASecondPass()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f;
        Redraw();
        io.DeltaTime = 1.0f / 60.0f;
    }
    // A double click opens the field at (x, y) for typing; Ctrl+A selects what it held, so what
    // is typed next replaces it.
    void OpenAndSelectAll(float x, float y)
    {
        LetASecondPass();
        ImGuiIO& io = ImGui::GetIO();
        Click(x, y);
        Click(x, y);
        io.KeyCtrl = true;
        io.KeysDown['A'] = true;
        Redraw();
        io.KeysDown['A'] = false;
        io.KeyCtrl = false;
    }
    // The field at (x, y) opened with what it held selected, and the typed text, committed with
    // Enter, in its place.
    void RetypeAt(float x, float y, const char* text)
    {
        OpenAndSelectAll(x, y);
        TypeAndEnter(text);
    }
    void TypeAndEnter(const char* text)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.AddInputCharactersUTF8(text);
        Redraw();
        io.KeysDown[UiKey_Enter] = true;
        Redraw();
        io.KeysDown[UiKey_Enter] = false;
        Redraw();
        Redraw();
    }
};
} // namespace uitest
