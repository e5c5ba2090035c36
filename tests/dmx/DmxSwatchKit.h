// What a DMX channel cell drew in a window's last frame, read back from its draw list: the
// colours of the letters above and below the cell's middle (the channel number and the level)
// and of every other vertex inside it (the face, the middle line, a hover border). The colours a
// cell of a level should show, from the rule of the channel swatches.
#pragma once

#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace dmxtest
{
struct CellColours
{
    std::set<ImU32> label, value, other;
    std::set<ImU32> middle;  // of the vertices, not letters, within a pixel of the middle line
};

inline CellColours ColoursInCell(const ImGuiWindow* window, ImRect cell)
{
    CellColours out;
    const ImFont* font = ImGui::GetFont();
    const ImVector<ImDrawVert>& v = window->DrawList->VtxBuffer;
    std::vector<bool> letter(static_cast<size_t>(v.Size), false);
    const float mid = cell.GetCenter().y;
    for (int i = 0; i + 3 < v.Size; ++i)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible && v[i].uv.x == g.U0 && v[i].uv.y == g.V0 && v[i + 2].uv.x == g.U1 && v[i + 2].uv.y == g.V1)
            {
                for (int k = 0; k < 4; ++k) letter[static_cast<size_t>(i + k)] = true;
                if (cell.Contains(v[i].pos)) (v[i].pos.y < mid ? out.label : out.value).insert(v[i].col);
                break;
            }
    ImRect near = cell;
    near.Expand(1.0f);
    for (int i = 0; i < v.Size; ++i)
        if (!letter[static_cast<size_t>(i)] && near.Contains(v[i].pos) && (v[i].col >> IM_COL32_A_SHIFT) == 0xFF)
        {
            out.other.insert(v[i].col);
            if (v[i].pos.y > mid - 1.5f && v[i].pos.y < mid + 1.5f && v[i].pos.x > cell.Min.x + 1.0f &&
                v[i].pos.x < cell.Max.x - 1.0f)
                out.middle.insert(v[i].col);
        }
    return out;
}

inline ImU32 Grey(float g) { return ImGui::ColorConvertFloat4ToU32(ImVec4(g, g, g, 1.0f)); }
// A level up to 127 is written white with its number in a grey that brightens with it; above,
// the level is black and the number a darker grey.
inline ImU32 SwatchValueColour(int level) { return PaletteColorU32(level <= 127 ? 1 : 0); }
inline ImU32 SwatchLabelColour(int level)
{
    const float v = static_cast<float>(level) / 255.0f;
    return Grey(level <= 127 ? (1.0f - v) * 0.5f + v : (1.0f - v) * 0.1f + v * 0.5f);
}
// A cell of the level, unhovered, drawn as a swatch: the number and the level in their colours,
// the face in the level's grey, the middle line, and no border.
inline void ExpectUnhoveredSwatch(const ImGuiWindow* window, ImRect cell, int level)
{
    SCOPED_TRACE("level " + std::to_string(level));
    const CellColours drawn = ColoursInCell(window, cell);
    EXPECT_EQ(drawn.label, std::set<ImU32>{SwatchLabelColour(level)}) << "the channel number";
    EXPECT_EQ(drawn.value, std::set<ImU32>{SwatchValueColour(level)}) << "the level";
    EXPECT_TRUE(drawn.other.count(Grey(0.1f + 0.9f * float(level) / 255.0f))) << "the face";
    EXPECT_TRUE(drawn.middle.count(SwatchLabelColour(level))) << "the middle line";
    EXPECT_FALSE(drawn.other.count(PaletteColorU32(2))) << "no border unhovered";
}
}  // namespace dmxtest
