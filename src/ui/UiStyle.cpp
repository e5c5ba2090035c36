// UI style set-up and the small accessors every widget uses.
#include "ui/UiStyle.h"

#include "core/util/IconAtlasCells.h"
#include "ui/UiFonts.h"
#include "ui/UiStyleTables.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

float UiScale = 1.0f;
int MaxTextureSize = 0;
std::array<float, kMetricCount> UiMetrics = {};
UiPaletteData UiPalette;

namespace
{
std::array<ImVec2, kIconCount> gIconUv = {};

void SetIconCell(int index, int column, int row)
{
    gIconUv[index] = ImVec2(column * 0.04f, 1.0f - row * 0.125f);
}

void FillIconTable()
{
    for (int i = 0; i < kIconAtlasSmallCount; ++i)
    {
        int column = 0, row = 0;
        if (IconAtlasCell(i, column, row)) SetIconCell(i, column, row);
    }
    for (int i = 102; i <= 111; ++i) gIconUv[i] = ImVec2((i - 102) * 0.1f, 1.0f);
    gIconUv[112] = ImVec2(0.0f, 1.0f);
}

void FormatInto(char* buf, size_t size, const char* format, va_list args)
{
    int n = std::vsnprintf(buf, size, format, args);
    if (n < 0)
    {
        buf[0] = 0;
        return;
    }
    const size_t kept = std::min(static_cast<size_t>(n), size - 1);
    if (kept == static_cast<size_t>(n)) return;
    // A text that had to be cut ends before a character whose bytes did not all fit (UTF-8),
    // never with the first half of one, which would show as a stray sign.
    size_t lead = kept;
    while (lead > 0 && (static_cast<unsigned char>(buf[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return;
    const unsigned char first = static_cast<unsigned char>(buf[lead - 1]);
    const size_t length = first < 0xC0 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    if (lead - 1 + length > kept) buf[lead - 1] = 0;
}
}  // namespace

void SetMaxTextureSize(int size) { MaxTextureSize = size; }

void InitUiStyle(float scale)
{
    ImGuiStyle& style = ImGui::GetStyle();

    FillIconTable();
    for (int i = 0; i < kPaletteLiteralCount; ++i)
    {
        const PaletteRow& r = kPaletteLiterals[i];
        UiPalette.floats[r.index] = ImVec4(r.r, r.g, r.b, r.a);
    }

    style.FrameRounding = 3.0f;
    for (int i = 0; i < 14; ++i) UiMetrics[i] = kMetricBases[i];
    UiMetrics[14] = 156.0f;
    for (const StyleColourRow& c : kStyleColours)
    {
        if (c.col >= 0) style.Colors[c.col] = ImVec4(c.r, c.g, c.b, c.a);
    }

    style.FrameBorderSize = 0.0f;
    for (int i = 0; i < kPaletteStyleCopyCount; ++i)
        UiPalette.floats[kPaletteStyleCopies[i].index] = style.Colors[kPaletteStyleCopies[i].col];
    UiPalette.floats[34] = UiPalette.floats[3];

    for (int i = 0; i < kPaletteSize; ++i)
        UiPalette.packed[i] = ImGui::ColorConvertFloat4ToU32(UiPalette.floats[i]);

    for (int i = 0; i < 14; ++i) UiMetrics[i] *= scale;
    UiMetrics[15] = scale;
    UiScale = scale;

    AddUiFonts(*ImGui::GetIO().Fonts, scale, false);

    ImGui::GetIO().ConfigWindowsMoveFromTitleBarOnly = true;
}

ImFont* UiFont(int index)
{
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    if (index < 0 || index >= fonts->Fonts.Size) return ImGui::GetFont();
    return fonts->Fonts[index];
}

ImU32 PaletteColorU32(int index, float alpha)
{
    if (index < 0 || index >= kPaletteSize) return 0;
    ImU32 c = UiPalette.packed[index];
    if (alpha != 1.0f)
    {
        const ImU32 a = static_cast<ImU32>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
        c = (c & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
    }
    return c;
}

ImVec4 PaletteColorWithAlpha(int index, float factor)
{
    if (index < 0 || index >= kPaletteSize) return ImVec4(0, 0, 0, 0);
    ImVec4 c = UiPalette.floats[index];
    c.w *= factor;
    return c;
}

static void TextLineInColour(ImU32 colour, const char* text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void TextColoredU32(ImU32 colour, const char* format, ...)
{
    char buf[96];
    va_list args;
    va_start(args, format);
    FormatInto(buf, sizeof(buf), format, args);
    va_end(args);
    TextLineInColour(colour, buf);
}

void TextPaletteColor(int index, const char* format, ...)
{
    char buf[96];
    va_list args;
    va_start(args, format);
    FormatInto(buf, sizeof(buf), format, args);
    va_end(args);
    TextLineInColour(PaletteColorU32(index), buf);
}

ImVec2 IconUv(int index)
{
    if (index < 0 || index >= kIconCount) return ImVec2(0, 0);
    return gIconUv[index];
}

ImVec2 IconUvSize(bool big) { return big ? ImVec2(0.1f, -1.0f) : ImVec2(0.04f, -0.125f); }

void PushUiSpacing(float x)
{
    const ImVec2 v(x * UiScale, x * UiScale);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, v);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, v);
}

void PopUiSpacing() { ImGui::PopStyleVar(2); }

void PushScaledStyleSpacing(float f)
{
    const ImGuiStyle& s = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(f * s.FramePadding.x, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing,
                        ImVec2(f * s.ItemInnerSpacing.x, f * s.ItemInnerSpacing.y));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(f * s.ItemSpacing.x, f * s.ItemSpacing.y));
}
