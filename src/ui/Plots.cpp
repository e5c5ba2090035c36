// Plots and splitters of the widget set.
#include "ui/Plots.h"

#include "ui/UiStyle.h"

#include <imgui_internal.h>

#include <cfloat>
#include <cmath>

namespace
{
struct PlotFrame
{
    ImGuiID id = 0;
    ImRect frame, inner;
    float labelWidth = 0.0f;
    bool hovered = false;
};

// Lays out and draws the common frame; false when nothing more is to be drawn.
bool BeginPlotFrame(const char* label, ImVec2 size, PlotFrame& pf)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    pf.id = window->GetID(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const float w = size.x != 0.0f ? size.x : ImGui::CalcItemWidth();
    const float h = size.y != 0.0f ? size.y : labelSize.y + style.FramePadding.y * 2.0f;
    pf.frame = ImRect(window->DC.CursorPos, window->DC.CursorPos + ImVec2(w, h));
    pf.inner = ImRect(pf.frame.Min + style.FramePadding, pf.frame.Max - style.FramePadding);
    pf.labelWidth = labelSize.x;
    const ImRect total(pf.frame.Min, pf.frame.Max + ImVec2(labelSize.x > 0.0f ? labelSize.x + style.ItemInnerSpacing.x : 0.0f, 0.0f));
    ImGui::ItemSize(total, style.FramePadding.y);
    if (!ImGui::ItemAdd(total, 0, &pf.frame)) return false;
    pf.hovered = ImGui::ItemHoverable(pf.frame, pf.id);
    ImGui::RenderFrame(pf.frame.Min, pf.frame.Max, PaletteColorU32(79), true, style.FrameRounding);
    return true;
}

ImVec2 MapPoint(const ImRect& inner, float t, float fraction)
{
    return ImVec2(inner.Min.x + t * inner.GetWidth(), inner.Min.y + fraction * inner.GetHeight());
}
}  // namespace

int PlotHoveredIndex(const ImVec2& mouse, const ImVec2& innerMin, const ImVec2& innerMax, int itemCount)
{
    if (mouse.x < innerMin.x || mouse.y < innerMin.y || mouse.x >= innerMax.x || mouse.y >= innerMax.y) return -1;
    const float t = ImClamp((mouse.x - innerMin.x) / (innerMax.x - innerMin.x), 0.0f, 0.9999f);
    return static_cast<int>(t * itemCount);
}

float PlotFraction(float value, float scaleMin, float scaleMax)
{
    const float inv = scaleMin == scaleMax ? 0.0f : 1.0f / (scaleMax - scaleMin);
    return 1.0f - ImSaturate((value - scaleMin) * inv);
}

void PlotLinesMulti(const char* label, const std::vector<const float*>& series,
                    const std::vector<std::string>& names, const std::vector<ImU32>& colours, int count,
                    float scaleMin, float scaleMax, ImVec2 size)
{
    PlotFrame pf;
    if (!BeginPlotFrame(label, size, pf) || count <= 0) return;
    const int resW = ImMin(static_cast<int>(pf.frame.GetWidth()), count) - 1;
    const int itemCount = count - 1;
    int v = -1;
    if (pf.hovered)
    {
        v = PlotHoveredIndex(ImGui::GetIO().MousePos, pf.inner.Min, pf.inner.Max, itemCount);
        if (v >= 0 || (itemCount == 0 && PlotHoveredIndex(ImGui::GetIO().MousePos, pf.inner.Min, pf.inner.Max, 1) >= 0))
        {
            if (v < 0) v = 0;
            ImGui::BeginTooltip();
            for (size_t i = 0; i < series.size(); ++i)
            {
                if (!series[i]) continue;
                ImGui::TextDisabled("%s: %g", i < names.size() ? names[i].c_str() : "", series[i][v % count]);
            }
            ImGui::EndTooltip();
        }
    }
    if (resW <= 0) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float tStep = 1.0f / resW;
    for (size_t i = 0; i < series.size(); ++i)
    {
        const float* s = series[i];
        if (!s) continue;
        const ImU32 col = i < colours.size() ? colours[i] : PaletteColorU32(81);
        float t0 = 0.0f;
        ImVec2 p0 = MapPoint(pf.inner, t0, PlotFraction(s[0], scaleMin, scaleMax));
        for (int n = 0; n < resW; ++n)
        {
            const float t1 = t0 + tStep;
            const int k = static_cast<int>(t0 * itemCount + 0.5f);
            const ImVec2 p1 = MapPoint(pf.inner, t1, PlotFraction(s[(k + 1) % count], scaleMin, scaleMax));
            dl->AddLine(p0, p1, col, 1.0f);
            if (k == v) dl->AddCircleFilled((p0 + p1) * 0.5f, 5.0f, col);
            t0 = t1;
            p0 = p1;
        }
    }
}

void PlotLinesEx(const char* label, const float* values, int count, int valuesOffset, const char* overlay,
                 float scaleMin, float scaleMax, ImVec2 size)
{
    PlotFrame pf;
    if (!BeginPlotFrame(label, size, pf)) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    if (scaleMin == FLT_MAX || scaleMax == FLT_MAX)
    {
        float lo = FLT_MAX, hi = -FLT_MAX;
        for (int i = 0; i < count; ++i)
        {
            if (std::isnan(values[i])) continue;
            lo = ImMin(lo, values[i]);
            hi = ImMax(hi, values[i]);
        }
        if (scaleMin == FLT_MAX) scaleMin = lo;
        if (scaleMax == FLT_MAX) scaleMax = hi;
    }
    if (count >= 1)
    {
        // The ring's start, taken round the ring first: a negative offset or one near the top
        // of the int range reads inside the values like any other.
        const int offset = static_cast<int>(((static_cast<long long>(valuesOffset) % count) + count) % count);
        const int resW = ImMin(static_cast<int>(pf.frame.GetWidth()), count) - 1;
        const int itemCount = count - 1;
        int v = -1;
        if (pf.hovered)
        {
            const ImVec2 m = ImGui::GetIO().MousePos;
            if (m.x >= pf.inner.Min.x && m.y >= pf.inner.Min.y && m.x < pf.inner.Max.x && m.y < pf.inner.Max.y)
            {
                const float t = ImClamp((m.x - pf.inner.Min.x) / pf.inner.GetWidth(), 0.0f, 0.9999f);
                v = static_cast<int>(itemCount * t);
                ImGui::SetTooltip("%g", values[(offset + v) % count]);
            }
        }
        if (resW > 0)
        {
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const ImU32 col = PaletteColorU32(81);
            const float tStep = 1.0f / resW;
            float t0 = 0.0f;
            ImVec2 p0 = MapPoint(pf.inner, t0, PlotFraction(values[offset], scaleMin, scaleMax));
            for (int n = 0; n < resW; ++n)
            {
                const float t1 = t0 + tStep;
                const int k = static_cast<int>(t0 * itemCount + 0.5f);
                const ImVec2 p1 = MapPoint(pf.inner, t1, PlotFraction(values[(k + offset + 1) % count], scaleMin, scaleMax));
                dl->AddLine(p0, p1, col, 1.0f);
                if (k == v) dl->AddCircleFilled((p0 + p1) * 0.5f, 5.0f, col);
                t0 = t1;
                p0 = p1;
            }
        }
    }
    if (overlay)
        ImGui::RenderTextClipped(ImVec2(pf.frame.Min.x, pf.frame.Min.y + style.FramePadding.y), pf.frame.Max,
                                 overlay, nullptr, nullptr, ImVec2(0.5f, 0.0f));
    if (pf.labelWidth > 0.0f)
        ImGui::RenderText(ImVec2(pf.frame.Max.x + style.ItemInnerSpacing.x, pf.inner.Min.y), label);
}

bool VerticalSplitter(float* ratio, float width)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.y, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::SameLine();
    ImGui::Button("###verticalScroll", ImVec2(4.0f * UiScale, -1.0f * UiScale));
    bool dragging = false;
    if (ImGui::IsItemActive())
    {
        // A bar of no width (a window not laid out yet) moves nothing: 0 / 0 would leave a
        // ratio that no clamp brings back.
        if (width > 0.0f && std::isfinite(width)) *ratio += ImGui::GetIO().MouseDelta.x / width;
        dragging = true;
    }
    // A ratio that is no number (handed in so, or made so) is the middle again.
    if (std::isnan(*ratio)) *ratio = 0.5f;
    *ratio = ImClamp(*ratio, 0.05f, 0.95f);
    ImGui::SameLine();
    ImGui::PopStyleVar(2);
    return dragging;
}

bool HorizontalSplitterBar(float* value, float scale)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, style.ItemSpacing.y));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::Button("##horizontalScroll", ImVec2(-1.0f, 4.0f));
    bool dragging = false;
    if (ImGui::IsItemActive())
    {
        // A scale of 0 (an area of no height) moves nothing: its 0 / 0 would be a value that
        // no caller's clamp brings back.
        if (scale != 0.0f && std::isfinite(scale)) *value += ImGui::GetIO().MouseDelta.y / scale;
        dragging = true;
    }
    ImGui::PopStyleVar(2);
    return dragging;
}
