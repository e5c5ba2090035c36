// The statistics overlay: a text block over a dark box, with lines between the entries.
#include "ui/StatsOverlay.h"

#include "ui/UiStyle.h"

#include <imgui_internal.h>

namespace
{
ImGuiContext* gOverlay = nullptr;
std::function<void(ImDrawData*)> gRenderer;
}  // namespace

void CreateStatsOverlayContext(ImFontAtlas* sharedFonts)
{
    if (gOverlay) return;
    ImGuiContext* editor = ImGui::GetCurrentContext();
    gOverlay = ImGui::CreateContext(sharedFonts);
    // The overlay keeps no window settings of its own.
    ImGui::SetCurrentContext(gOverlay);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().LogFilename = nullptr;
    ImGui::SetCurrentContext(editor);
}

void DestroyStatsOverlayContext()
{
    if (!gOverlay) return;
    ImGuiContext* editor = ImGui::GetCurrentContext();
    ImGuiContext* overlay = gOverlay;
    gOverlay = nullptr;
    ImGui::DestroyContext(overlay);
    ImGui::SetCurrentContext(editor == overlay ? nullptr : editor);
}

void SetStatsOverlayRenderer(std::function<void(ImDrawData*)> renderer) { gRenderer = std::move(renderer); }

int DrawStatsOverlay(int width, int height, float x, float y, std::vector<std::string>& lines)
{
    // Nothing to draw with before the shared fonts are built (the editor's first frame).
    if (!gOverlay || !gOverlay->IO.Fonts || !gOverlay->IO.Fonts->IsBuilt())
    {
        lines.clear();
        return 0;
    }
    ImGuiContext* editor = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(gOverlay);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    if (io.DeltaTime <= 0.0f) io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMouseInputs |
                                   ImGuiWindowFlags_NoNav;
    int separators = 0;
    ImGui::Begin("stats_layer", nullptr, flags);
    ImFontAtlas* fonts = io.Fonts;
    ImGui::PushFont(fonts->Fonts.Size > UiFont_Overlay ? fonts->Fonts[UiFont_Overlay] : ImGui::GetFont());
    const float h = ImGui::GetTextLineHeight();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    std::vector<ImVec2> points;
    ImGui::BeginGroup();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        ImGui::TextUnformatted(lines[i].c_str());
        if (i + 1 < lines.size())
        {
            const ImVec2 c = ImGui::GetCursorScreenPos();
            points.emplace_back(c.x, c.y + h * 0.5f);
            ImGui::NewLine();
        }
    }
    ImGui::EndGroup();
    const ImVec2 groupMax = ImGui::GetItemRectMax();
    dl->ChannelsSetCurrent(0);
    ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_FrameBg);
    bg.w = 1.0f;
    // The box starts at the target's corner, outside the padding the window clips its content
    // to: it is drawn under the whole target's clip rectangle.
    dl->PushClipRect(ImVec2(0, 0), io.DisplaySize, false);
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(groupMax.x + h * 0.5f, groupMax.y + h * 0.5f), ImGui::ColorConvertFloat4ToU32(bg));
    dl->PopClipRect();
    for (const ImVec2& p : points)
    {
        dl->AddLine(p, ImVec2(groupMax.x, p.y), ImGui::GetColorU32(ImGuiCol_Text), 2.0f);
        ++separators;
    }
    dl->ChannelsMerge();
    ImGui::PopFont();
    ImGui::End();
    ImGui::Render();
    if (gRenderer) gRenderer(ImGui::GetDrawData());
    ImGui::SetCurrentContext(editor);
    lines.clear();
    return separators;
}
