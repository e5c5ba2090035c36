// Data tables behind the UI style: style colours, literal palette entries, metric bases.
#pragma once

#include <imgui.h>

// The docking colours exist only in the docking branch of Dear ImGui; on a build without
// them their rows are skipped.
#ifdef IMGUI_HAS_DOCK
constexpr int kColDockingPreview = ImGuiCol_DockingPreview;
constexpr int kColDockingEmptyBg = ImGuiCol_DockingEmptyBg;
#else
constexpr int kColDockingPreview = -1;
constexpr int kColDockingEmptyBg = -1;
#endif

struct StyleColourRow
{
    int col;
    float r, g, b, a;
};
struct PaletteRow
{
    int index;
    float r, g, b, a;
};
struct PaletteCopyRow
{
    int index;
    int col;
};

constexpr int kStyleColourCount = 55;
extern const StyleColourRow kStyleColours[kStyleColourCount];
extern const PaletteRow kPaletteLiterals[];
extern const int kPaletteLiteralCount;
extern const PaletteCopyRow kPaletteStyleCopies[];
extern const int kPaletteStyleCopyCount;
extern const float kMetricBases[14];
