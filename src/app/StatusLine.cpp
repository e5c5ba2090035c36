// The status line along the bottom of the main window: the logger's status text in its palette
// colour and the vertical-sync state at the right.
#include "app/Vorexa4App.h"

#include "core/util/Logger.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace
{
// The logger's status colour is a palette index; 1 (neutral) is the ordinary text colour.
ImVec4 StatusLineColour(int code)
{
    if (code <= 1 || code >= kPaletteSize) return ImGui::GetStyleColorVec4(ImGuiCol_Text);
    return UiPalette.floats[static_cast<size_t>(code)];
}
}

void Vorexa4App::DrawStatusLine()
{
    const float height = ImGui::GetFrameHeight();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_MenuBar;
    if (ImGui::BeginViewportSideBar("##StatusLine", ImGui::GetMainViewport(), ImGuiDir_Down, height, flags))
    {
        if (ImGui::BeginMenuBar())
        {
            const std::string text = mLogger ? mLogger->StatusText() : std::string();
            ImGui::PushStyleColor(ImGuiCol_Text, StatusLineColour(mLogger ? mLogger->StatusColour() : 1));
            ImGui::TextUnformatted(text.empty() ? "Ready" : text.c_str());
            ImGui::PopStyleColor();
            if (mVSyncTextWidth < 0.0f) mVSyncTextWidth = ImGui::CalcTextSize(mVSyncText.c_str()).x;
            ImGui::SameLine(ImGui::GetWindowWidth() - mVSyncTextWidth - ImGui::GetStyle().WindowPadding.x);
            ImGui::TextUnformatted(mVSyncText.c_str());
            ImGui::EndMenuBar();
        }
    }
    ImGui::End();
}

