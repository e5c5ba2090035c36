// The text of the tooltip Dear ImGui drew in the last frame, read back from its glyphs: the
// library's log ends with the first window that is not a child, so a tooltip's lines never
// reach it. A glyph is the quad whose first and third corners carry that glyph's atlas
// coordinates; a gap wider than a pixel between glyphs is a space, a lower glyph a new line.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

// The text of one draw list's glyphs in draw order: a gap wider than a pixel is a space, a
// glyph on another baseline a new line.
inline std::string DrawListGlyphText(const ImDrawList& list)
{
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const ImVector<ImDrawVert>& v = list.VtxBuffer;
    std::string text;
    float lastRight = 0.0f, lastTop = -1.0f;
    for (int i = 0; i + 2 < v.Size; ++i)
    {
        const ImFontGlyph* glyph = nullptr;
        for (const ImFont* font : atlas.Fonts)
            for (const ImFontGlyph& g : font->Glyphs)
                if (!glyph && g.Visible && v[i].uv.x == g.U0 && v[i].uv.y == g.V0 && v[i + 2].uv.x == g.U1 &&
                    v[i + 2].uv.y == g.V1)
                    glyph = &g;
        if (!glyph) continue;
        const float top = v[i].pos.y - glyph->Y0;
        const float left = v[i].pos.x - glyph->X0;
        if (lastTop >= 0.0f && (top > lastTop + 1.0f || top < lastTop - 1.0f))
            text += '\n';
        else if (lastTop >= 0.0f && left > lastRight + 1.0f)
            text += ' ';
        text += static_cast<char>(glyph->Codepoint);
        lastTop = top;
        lastRight = left + glyph->AdvanceX;
        i += 3;
    }
    return text;
}

inline std::string LastTooltipText()
{
    ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    if (!tip || !tip->Active) return {};
    return DrawListGlyphText(*tip->DrawList);
}
