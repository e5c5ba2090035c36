// The one look of the editor: style colours and sizes, the palette widget code reads instead of
// literal colours, shared sizes that follow the UI scale, the fonts and the icon atlas table.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>

constexpr int kPaletteSize = 89;
constexpr int kMetricCount = 16;
constexpr int kIconCount = 113;

extern float UiScale;
extern int MaxTextureSize;
extern std::array<float, kMetricCount> UiMetrics;

struct UiPaletteData
{
    std::array<ImVec4, kPaletteSize> floats{};
    std::array<ImU32, kPaletteSize> packed{};
};
extern UiPaletteData UiPalette;

// Once at start-up, after the ImGui context exists and before the first frame.
void InitUiStyle(float scale);
// The GL_MAX_TEXTURE_SIZE the application queried on its GL context.
void SetMaxTextureSize(int size);

ImU32 PaletteColorU32(int index, float alpha = 1.0f);
ImVec4 PaletteColorWithAlpha(int index, float factor);
void TextColoredU32(ImU32 colour, const char* format, ...) IM_FMTARGS(2);
void TextPaletteColor(int index, const char* format, ...) IM_FMTARGS(2);

ImVec2 IconUv(int index);
ImVec2 IconUvSize(bool big);

void PushUiSpacing(float x);
void PopUiSpacing();
// Pushes three style values; the caller pops three.
void PushScaledStyleSpacing(float f);

// Font atlas indices with a fixed meaning.
enum UiFontIndex
{
    UiFont_Default = 0,
    UiFont_Tooltip = 10,
    UiFont_Main = 14,
    UiFont_Overlay = 24,
    UiFont_StatusBar = 27,
    UiFont_Count = 29,
};
ImFont* UiFont(int index);
