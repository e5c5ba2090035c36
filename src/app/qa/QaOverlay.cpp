/*
 * Draws the QA harness's marks on ImGui's foreground list, from the flags and texts that the
 * recorder and the runner hold. The click circle is handled before the early return, so it can
 * finish fading after the replay has ended. The overlay writes back one thing: it clears
 * clickMarkerActive once the click is more than a second old. Apart from the drawing, the
 * recorder's author is set from the user's name.
 */
#include "app/qa/QaOverlay.h"

#include "core/util/SteadyClock.h"
#include "app/qa/QARecorder.h"
#include "app/qa/QATestRunner.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFrameWidth = 8.0f;
const ImVec2 kTextAt(100.0f, 100.0f);

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Replaces the colour's own alpha; alpha is a byte value from 0 to 255.
ImU32 WithAlpha(ImU32 colour, ImU32 alpha) { return (colour & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT); }

// A status text at (100, 100) in the main font, inside its box in palette colour 1 at a
// quarter alpha, in the style's text colour at half alpha.
void DrawStatusText(ImDrawList& draw, const std::string& text)
{
    if (text.empty()) return;
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    ImFont* font = UiFont(UiFont_Main);
    // The font is pushed before the text is measured, so that the box fits the text drawn in it.
    if (font) ImGui::PushFont(font);
    const ImVec2 extent = ImGui::CalcTextSize(text.c_str());
    draw.AddRectFilled(kTextAt, ImVec2(kTextAt.x + extent.x + 2.0f * padding.x, kTextAt.y + extent.y + 2.0f * padding.y),
                       WithAlpha(UiPalette.packed[1], 0x40));
    draw.AddText(ImVec2(kTextAt.x + padding.x, kTextAt.y + padding.y), WithAlpha(ImGui::GetColorU32(ImGuiCol_Text), 0x80),
                 text.c_str());
    if (font) ImGui::PopFont();
}
}  // namespace

void DrawQaMainWindowOverlay() { DrawQaMainWindowOverlay(BlinkValue()); }

void DrawQaMainWindowOverlay(float frameAlpha)
{
    QARecorder* recorder = GetQARecorder();
    QATestRunner* runner = GetQATestRunner();
    const bool recording = recorder && recorder->recording;
    const bool playing = runner && runner->playing;
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // The replayed click: a circle that shrinks from 10 to 6 pixels and fades over a second.
    if (runner && runner->clickMarkerActive)
    {
        const double ms = static_cast<double>(SteadyClock::Real().NowNs() - runner->clickTime) / 1e6;
        if (ms > 1000.0)
            runner->clickMarkerActive = false;
        else
        {
            // f falls from 1 to 0: after 250 ms it is 0.75, which gives a radius of 9 and an alpha
            // of 191/255.
            const float f = std::clamp(1.0f - static_cast<float>(ms) / 1000.0f, 0.0f, 1.0f);
            ImVec4 colour = UiPalette.floats[0];
            if (f < 1.0f) colour.w = std::trunc(f * 255.0f + 0.5f) / 255.0f;
            draw->AddCircle(ImVec2(static_cast<float>(runner->clickX), static_cast<float>(runner->clickY)), f * 4.0f + 6.0f,
                            ImGui::ColorConvertFloat4ToU32(colour), 0, 2.0f);
        }
    }
    if (!recording && !playing) return;
    // The frame round the window, blinking with the editor's other indicators.
    ImVec4 frame = UiPalette.floats[1];
    frame.w = std::clamp(frameAlpha, 0.0f, 1.0f);
    // A stroke is centred on its path, so an inset of half the width, 4 pixels, keeps the whole
    // frame inside the window.
    const float half = kFrameWidth * 0.5f;
    draw->AddRect(ImVec2(half, half), ImVec2(size.x - half, size.y - half), ImGui::ColorConvertFloat4ToU32(frame), 0.0f,
                  0, kFrameWidth);
    if (recording) DrawStatusText(*draw, recorder->overlayText);
    if (playing) DrawStatusText(*draw, runner->overlayText);
}

void ApplyQaAuthor(const std::string& firstName, const std::string& lastName)
{
    QARecorder* recorder = GetQARecorder();
    if (!recorder) return;
    // With only a last name the joined text starts with a blank, which the outer trim removes. Two
    // blank names give an empty text, and the author stays unchanged.
    const std::string author = Trimmed(Trimmed(firstName) + " " + Trimmed(lastName));
    if (!author.empty()) recorder->author = author;
}
