#include "devices/video/deltacast/DeltacastSettingsParts.h"

#include "core/util/LogMessage.h"
#include "devices/video/deltacast/DeltacastController.h"

#include <imgui.h>

#include <string>

namespace deltacast
{
void DrawStreamFacts(const DeltacastController& controller)
{
    const auto& board = controller.SelectedBoard();
    const auto channel = controller.SelectedChannel();
    ImGui::Text("%s > %s", board ? board->model.c_str() : "Unknown model", channel ? channel->label.c_str() : "Unknown channel");
    ImGui::Text("Size: %d x %d px", controller.Width(), controller.Height());
    ImGui::Text("Refresh rate: %d fps", controller.FrameRate());
    ImGui::Text("Frames count: %d", int(controller.FramesCount()));
    ImGui::Text("Missed frames: %d", int(controller.MissedFrames()));
    ImGui::TextUnformatted(controller.Interlaced() ? "Interlaced" : "Progressive");
}

void DrawBoardAndChannelChoice(DeltacastController& controller, bool receive)
{
    const auto board = controller.SelectedBoard();
    const auto channel = controller.SelectedChannel();
    if (ImGui::BeginCombo("Board##deltacastBoards", board ? board->model.c_str() : "None"))
    {
        int n = 0;
        for (const auto& b : controller.Boards())
        {
            const std::string label = b->model + "##" + std::to_string(n++);
            if (ImGui::Selectable(label.c_str(), b == board)) controller.Select(b, b->selectedChannel);
        }
        ImGui::EndCombo();
    }
    if (board && ImGui::BeginCombo("Channel##deltacastBoardChannels", channel ? channel->label.c_str() : "None"))
    {
        const auto& channels = receive ? board->receiveChannels : board->transmitChannels;
        if (!channels.empty()) ImGui::TextUnformatted(receive ? "RX" : "TX");
        for (const auto& c : channels)
            if (ImGui::Selectable(c->label.c_str(), c == channel)) controller.Select(board, c);
        ImGui::EndCombo();
    }
}

void DrawRefreshBoardsButton(DeltacastController& controller)
{
    ImGui::BeginDisabled(controller.IsRunning());
    if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)))
    {
        LogMessage("Deltacast", LogLevel_Info, "Refreshing deltacast device list...");
        controller.RefreshBoards();
        const size_t count = controller.Boards().size();
        LogMessage("Deltacast", LogLevel_Info, "Deltacast device list refreshed. Found %d %s.", int(count),
                   count == 1 ? "board" : "boards");
    }
    ImGui::EndDisabled();
}
}  // namespace deltacast
