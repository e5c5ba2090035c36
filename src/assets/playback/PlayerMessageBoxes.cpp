/*
 * Keeps the waiting boxes in one queue: ShowPlayerMessageBox appends at the back, and
 * DrawPlayerMessageBoxes, called each frame, shows the front box until it is answered.
 */
#include "assets/playback/PlayerMessageBoxes.h"

#include "ui/Tooltips.h"

#include <imgui.h>

#include <algorithm>

namespace
{
std::deque<PlayerMessageBox> gBoxes;
// Dear ImGui takes the id from "###" onwards, so captions can differ while the popup stays the
// same one.
constexpr const char* kBoxId = "###playerMessageBox";
}

void ShowPlayerMessageBox(const char* caption, const std::string& text)
{
    const std::string title = caption ? caption : "";
    const bool waiting = std::any_of(gBoxes.begin(), gBoxes.end(),
                                     [&](const PlayerMessageBox& b) { return b.caption == title && b.text == text; });
    if (!waiting) gBoxes.push_back({title, text});
}

const std::deque<PlayerMessageBox>& PendingPlayerMessageBoxes() { return gBoxes; }

void ClearPlayerMessageBoxes() { gBoxes.clear(); }

bool DrawPlayerMessageBoxes()
{
    if (gBoxes.empty()) return false;
    // The caption is the window's title; the id stays the same for every box.
    const std::string id = gBoxes.front().caption + kBoxId;
    // Opened just when not open yet, so the next waiting box opens itself on the frame after an
    // answer.
    if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    const int answer = YesNoDialog(id.c_str(), gBoxes.front().text.c_str(), Dialog_Ok, 128.0f,
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove);
    if (answer != DialogResult_None) gBoxes.pop_front();
    return true;
}
