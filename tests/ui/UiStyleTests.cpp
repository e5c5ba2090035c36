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
}  // namespace
