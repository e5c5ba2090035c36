// The text Dear ImGui renders while `draw` runs inside one window's frame, through the
// library's own log capture: what a user would read there. The library ends a capture when a
// top-level window ends, so `draw` may open child regions but no popup or other window.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <set>
#include <string>

inline std::string TextDrawnBy(const std::function<void()>& draw)
{
    ImGui::LogToBuffer();
    draw();
    std::string text = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    return text;
}

// The letters a window drew in its last frame, read back from its draw list: each glyph is a
// quad whose corners carry that glyph's atlas corners. For popups, whose text the log capture
// above does not reach.
inline std::string LettersDrawnInWindow(const ImGuiWindow* window)
{
    const ImFont* font = ImGui::GetFont();
    std::string letters;
    const ImVector<ImDrawVert>& v = window->DrawList->VtxBuffer;
    for (int i = 0; i + 2 < v.Size; ++i)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible && v[i].uv.x == g.U0 && v[i].uv.y == g.V0 && v[i + 2].uv.x == g.U1 && v[i + 2].uv.y == g.V1)
            {
                if (g.Codepoint < 128) letters += static_cast<char>(g.Codepoint);
                break;
            }
    return letters;
}

// The colours of the letters a window drew in its last frame, found the same way.
inline std::set<ImU32> LetterColoursInWindow(const ImGuiWindow* window)
{
    std::set<ImU32> colours;
    const ImFont* font = ImGui::GetFont();
    const ImVector<ImDrawVert>& v = window->DrawList->VtxBuffer;
    for (int i = 0; i + 2 < v.Size; ++i)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible && v[i].uv.x == g.U0 && v[i].uv.y == g.V0 && v[i + 2].uv.x == g.U1 && v[i + 2].uv.y == g.V1)
            {
                colours.insert(v[i].col);
                break;
            }
    return colours;
}

// The letters of the popup opened last (a combo's list): empty when no popup is open.
inline std::string LettersOfTopPopup()
{
    if (GImGui->OpenPopupStack.empty() || !GImGui->OpenPopupStack.back().Window) return std::string();
    return LettersDrawnInWindow(GImGui->OpenPopupStack.back().Window);
}

// The id of the row `index` that a window's list draws a name under (ui/Buttons.h NameSelectable).
inline ImGuiID NameRowId(const ImGuiWindow* window, int index)
{
    return ImHashStr("##name", 0, ImHashData(&index, sizeof index, window->ID));
}
