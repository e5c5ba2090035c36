// Palette, metrics, icon table and fonts after the style set-up.
#include "ImGuiTextCapture.h"
#include "UiTestKit.h"

#include <string>

namespace
{
using UiStyleTest = UiFrameTest;

TEST_F(UiStyleTest, PaletteAlphaReplacement)
{
    struct Case
    {
        float alpha;
        ImU32 alphaByte;
    } cases[] = {{1.5f, 255}, {-1.0f, 0}, {0.5f, 128}};
    EXPECT_EQ(PaletteColorU32(14), UiPalette.packed[14]);
    for (const Case& c : cases)
        EXPECT_EQ((PaletteColorU32(14, c.alpha) >> IM_COL32_A_SHIFT) & 0xff, c.alphaByte) << c.alpha;
    EXPECT_EQ(UiPalette.floats[2].x, ImGui::GetStyle().Colors[ImGuiCol_Text].x);
    EXPECT_EQ(UiPalette.packed[34], UiPalette.packed[3]);
    EXPECT_FLOAT_EQ(PaletteColorWithAlpha(8, 0.5f).w, 0.3f);
}

TEST_F(UiStyleTest, ScaledMetricsAndFonts)
{
    EXPECT_FLOAT_EQ(UiMetrics[7], 20.0f);
    InitUiStyle(2.0f);
    EXPECT_FLOAT_EQ(UiMetrics[7], 40.0f);
    EXPECT_FLOAT_EQ(UiMetrics[14], 156.0f);
    EXPECT_FLOAT_EQ(UiMetrics[15], 2.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().FrameRounding, 3.0f);
    ASSERT_EQ(ImGui::GetIO().Fonts->Fonts.Size, UiFont_Count);
    // The size asked for the face at the tooltip index (faces merged into another have none of
    // their own).
    float tooltipPixels = 0.0f;
    for (const ImFontConfig& cfg : ImGui::GetIO().Fonts->ConfigData)
        if (!cfg.MergeMode && cfg.DstFont == ImGui::GetIO().Fonts->Fonts[UiFont_Tooltip]) tooltipPixels = cfg.SizePixels;
    EXPECT_FLOAT_EQ(tooltipPixels, 14.0f * 2.0f);
    EXPECT_TRUE(ImGui::GetIO().ConfigWindowsMoveFromTitleBarOnly);
    InitUiStyle(1.0f);
}

TEST_F(UiStyleTest, IconCells)
{
    struct Case
    {
        int index;
        float u, v;
    } cases[] = {{2, 0.12f, 1.0f},   {3, 0.08f, 1.0f},  {43, 0.0f, 0.875f}, {99, 0.0f, 0.5f},
                 {97, 0.92f, 0.625f}, {105, 0.3f, 1.0f}, {112, 0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        EXPECT_NEAR(IconUv(c.index).x, c.u, 1e-6f) << c.index;
        EXPECT_NEAR(IconUv(c.index).y, c.v, 1e-6f) << c.index;
    }
    EXPECT_EQ(IconUvSize(true).x, 0.1f);
    EXPECT_EQ(IconUvSize(false).y, -0.125f);
}
// A coloured text line holds at most 95 bytes; one that had to be cut ends before a character
// whose bytes did not all fit (UTF-8), never with the first half of one, and its colour is
// given back after the line.
TEST_F(UiStyleTest, ColouredTextLinesAreCutBeforeACharacter)
{
    struct Case
    {
        std::string text;
        std::string shown;
    };
    const std::string a94(94, 'a');
    const std::string a93(93, 'a');
    const Case cases[] = {
        {std::string(120, 'x'), std::string(95, 'x')},
        {a94 + "\xC3\xA9" + "z", a94},                 // a two-byte letter across the cut
        {a93 + "\xE2\x82\xAC" + "z", a93},             // a three-byte sign across it
        {a93 + "\xC3\xA9" + "z", a93 + "\xC3\xA9"},    // a letter that fits stays
        {"short \xC3\xA9", "short \xC3\xA9"},
    };
    for (const Case& c : cases)
    {
        for (int form = 0; form < 2; ++form)
        {
            std::string shown;
            int colours = -1;
            Frame([&] {
                const int before = GImGui->ColorStack.Size;
                shown = TextDrawnBy([&] {
                    if (form == 0) TextPaletteColor(13, "%s", c.text.c_str());
                    else TextColoredU32(UiPalette.packed[14], "%s", c.text.c_str());
                });
                colours = GImGui->ColorStack.Size - before;
            });
            EXPECT_EQ(shown, c.shown) << form << " " << c.text;
            EXPECT_EQ(colours, 0);
        }
    }
}

// Rows the widget code reads by index: literal colours, the copies of style colours (taken as
// the style stands after the set-up) and the alternate table row, which is the window
// background brightened by half. The rows and colours are written out here rather than read
// from the style tables: they are what the windows that pick palette rows by number (13 for
// amber, 14 for red, ...) rely on, so a table edit that moves one shows up here.
TEST_F(UiStyleTest, PaletteRowsHoldTheirColoursAndCopies)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    struct Literal
    {
        int index;
        ImVec4 colour;
    } literals[] = {
        {0, {0, 0, 0, 1}},          {3, {0.65f, 0.85f, 0.18f, 1}},   {8, {0.15f, 0.16f, 0.18f, 0.6f}},
        {13, {1, 0.8f, 0, 1}},      {14, {0.93f, 0.11f, 0.14f, 1}},  {24, {0.08f, 0.08f, 0.1f, 1}},
        {29, {0, 0, 0, 0}},         {38, {0.02f, 0.98f, 0.33f, 1}},  {53, {1, 0, 1, 1}},
        {65, {0, 0, 0, 0.5f}},      {68, {0.93f, 0.11f, 0.14f, 1}},  {76, {0, 0.68f, 0.94f, 1}},
    };
    for (const Literal& l : literals)
    {
        const ImVec4& got = UiPalette.floats[l.index];
        EXPECT_FLOAT_EQ(got.x, l.colour.x) << l.index;
        EXPECT_FLOAT_EQ(got.y, l.colour.y) << l.index;
        EXPECT_FLOAT_EQ(got.z, l.colour.z) << l.index;
        EXPECT_FLOAT_EQ(got.w, l.colour.w) << l.index;
        EXPECT_EQ(UiPalette.packed[l.index], ImGui::ColorConvertFloat4ToU32(got)) << l.index;
    }
    const std::pair<int, ImGuiCol> copies[] = {
        {2, ImGuiCol_Text},         {30, ImGuiCol_TextDisabled},   {32, ImGuiCol_Button},
        {33, ImGuiCol_ButtonHovered}, {77, ImGuiCol_Border},       {78, ImGuiCol_CheckMark},
        {79, ImGuiCol_FrameBg},     {80, ImGuiCol_BorderShadow},   {81, ImGuiCol_PlotLines},
        {82, ImGuiCol_PlotLinesHovered}, {83, ImGuiCol_Separator}, {84, ImGuiCol_FrameBgActive},
        {85, ImGuiCol_Header},      {86, ImGuiCol_HeaderActive},   {87, ImGuiCol_TitleBg},
        {88, ImGuiCol_PopupBg},
    };
    for (const auto& [index, col] : copies)
        EXPECT_EQ(UiPalette.packed[index], ImGui::ColorConvertFloat4ToU32(style.Colors[col])) << index;
    const ImVec4& alt = style.Colors[ImGuiCol_TableRowBgAlt];
    EXPECT_NEAR(alt.x, UiPalette.floats[24].x * 1.5f, 1e-6f);
    EXPECT_NEAR(alt.z, UiPalette.floats[24].z * 1.5f, 1e-6f);
    EXPECT_FLOAT_EQ(style.FrameBorderSize, 0.0f);
    EXPECT_FALSE(ImGui::GetIO().ConfigDragClickToInputText);
}
}  // namespace
