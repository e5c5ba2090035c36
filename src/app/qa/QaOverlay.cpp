#include "app/qa/QaOverlay.h"

#include "core/util/SteadyClock.h"
#include "app/qa/QARecorder.h"
#include "app/qa/QATestRunner.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFrameWidth = 8.0f;
constexpr float kTextMargin = 8.0f;
const ImU32 kFrameColour = IM_COL32(230, 40, 40, 255);
const ImU32 kBoxColour = IM_COL32(20, 20, 20, 255);
const ImU32 kTextColour = IM_COL32(255, 255, 255, 255);
// The click marker's colour (its alpha fades with the marker).
const ImVec4 kMarkerColour(1.0f, 0.8f, 0.1f, 1.0f);

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}
}  // namespace

void DrawQaMainWindowOverlay()
{
    QARecorder* recorder = GetQARecorder();
    QATestRunner* runner = GetQATestRunner();
    const bool recording = recorder && recorder->recording;
    const bool playing = runner && runner->playing;
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    if (recording || playing)
    {
        const float half = kFrameWidth * 0.5f;
        draw->AddRect(ImVec2(half, half), ImVec2(size.x - half, size.y - half), kFrameColour, 0.0f, 0, kFrameWidth);
        const std::string& text = recording ? recorder->overlayText : runner->overlayText;
        if (!text.empty())
        {
            const ImVec2 at(100.0f, 100.0f);
            const ImVec2 extent = ImGui::CalcTextSize(text.c_str());
            draw->AddRectFilled(at, ImVec2(at.x + extent.x + 2 * kTextMargin, at.y + extent.y + 2 * kTextMargin), kBoxColour);
            draw->AddText(ImVec2(at.x + kTextMargin, at.y + kTextMargin), kTextColour, text.c_str());
        }
    }
    if (runner && runner->clickMarkerActive)
    {
        const double t = static_cast<double>(SteadyClock::Real().NowNs() - runner->clickTime) / 1e9;
        if (t > 1.0)
            runner->clickMarkerActive = false;
        else
        {
            const float a = std::clamp(1.0f - static_cast<float>(t), 0.0f, 1.0f);
            ImVec4 colour = kMarkerColour;
            if (a < 1.0f) colour.w = std::trunc(a * 255.0f + 0.5f) / 255.0f;
            draw->AddCircle(ImVec2(static_cast<float>(runner->clickX), static_cast<float>(runner->clickY)), 6.0f + 4.0f * a,
                            ImGui::ColorConvertFloat4ToU32(colour), 0, 2.0f);
        }
    }
}

void ApplyQaAuthor(const std::string& firstName, const std::string& lastName)
{
    QARecorder* recorder = GetQARecorder();
    if (!recorder) return;
    const std::string author = Trimmed(Trimmed(firstName) + " " + Trimmed(lastName));
    if (!author.empty()) recorder->author = author;
}
