// The projector table of the PJLink window and the twin override.
#include "pjlink/PJLinkController.h"

#include "core/object/UndoController.h"
#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/util/LogMessage.h"
#include "graph/pins/StageReferencePins.h"
#include "remote_net/TcpLineClient.h"
#include "stage/StageQueries.h"
#include "stage/VpCaptureDevice.h"
#include "ui/Buttons.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace
{
constexpr const char* kPasswordPopup = "Enter PJLink password";
constexpr int kPaletteGreen = 3;
constexpr int kPaletteGrey = 5;
constexpr int kPaletteAmber = 13;
constexpr int kPaletteDelete = 28;
constexpr int kIconConnection = 58;
constexpr int kIconDelete = 15;

std::vector<ViewportActor*> TwinCandidates()
{
    std::vector<ViewportActor*> actors;
    CollectActorsOfTypes(actors, {kStageTypeProjector, kStageTypeThrower});
    return actors;
}

std::string CommandLabel(const PJLinkProjector& p, int32_t id)
{
    if (id >= 0 && id < kPJLinkCommandCount) return LabelAt(PJLinkCommandLabels, id);
    const std::size_t index = static_cast<std::size_t>(id - kPJLinkFirstInputSwitch);
    if (id < kPJLinkFirstInputSwitch || index >= p.inputs.size()) return {};
    const std::string label = PJLinkInputLabel(p.inputs[index]);
    return label.empty() ? std::string() : "Switch input to " + label;
}

// A padlock drawn in the icon's square: closed while locked, its shackle open once authorised.
bool LockButton(bool locked, float size)
{
    ImGui::PushID("password");
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool pressed = ImGui::InvisibleButton("#image", ImVec2(size, size));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 tint = PaletteColorU32(kPaletteGrey, ImGui::IsItemHovered() ? 1.0f : 0.85f);
    const float s = size;
    const ImVec2 bodyMin(at.x + s * 0.2f, at.y + s * 0.45f), bodyMax(at.x + s * 0.8f, at.y + s * 0.9f);
    draw->AddRectFilled(bodyMin, bodyMax, tint, s * 0.08f);
    const float radius = s * 0.2f;
    const ImVec2 centre(at.x + s * 0.5f + (locked ? 0.0f : s * 0.22f), at.y + s * 0.42f);
    draw->PathArcTo(centre, radius, IM_PI, 2.0f * IM_PI, 12);
    draw->PathStroke(tint, 0, s * 0.1f);
    draw->AddLine(ImVec2(centre.x - radius, centre.y), ImVec2(centre.x - radius, bodyMin.y), tint, s * 0.1f);
    draw->AddLine(ImVec2(centre.x + radius, centre.y), ImVec2(centre.x + radius, locked ? bodyMin.y : centre.y + s * 0.02f),
                  tint, s * 0.1f);
    if (ImGui::IsItemHovered())
        DelayedTooltip("Password protected", locked ? "Click to enter password" : "Authorized", false);
    ImGui::PopID();
    return pressed;
}
}  // namespace

void PJLinkController::DrawWindow()
{
    const float s = UiScale;
    const float width = ImGui::GetContentRegionAvail().x;
    const bool twinColumn = width > 916.0f * s;
    const bool responseColumn = width > 532.0f * s;
    const bool infoColumn = width > 660.0f * s;
    const bool deleteColumn = width > 336.0f * s;
    const int columns = 2 + twinColumn + responseColumn + infoColumn + deleteColumn;
    const std::vector<std::shared_ptr<PJLinkProjector>> list = Projectors();
    const PJLinkProjector* deleted = nullptr;
    std::shared_ptr<PJLinkProjector> askPassword;

    if (ImGui::BeginTable("##PJLinkProjectors", columns, ImGuiTableFlags_RowBg))
    {
        ImGui::TableSetupColumn("Projector name", ImGuiTableColumnFlags_WidthStretch);
        if (twinColumn) ImGui::TableSetupColumn("Vorexa twin", ImGuiTableColumnFlags_WidthFixed, 256.0f * s);
        ImGui::TableSetupColumn("Send command", ImGuiTableColumnFlags_WidthStretch);
        if (responseColumn) ImGui::TableSetupColumn("Response", ImGuiTableColumnFlags_WidthFixed, 196.0f * s);
        if (infoColumn) ImGui::TableSetupColumn("Info", ImGuiTableColumnFlags_WidthFixed, 128.0f * s);
        if (deleteColumn) ImGui::TableSetupColumn("##del", ImGuiTableColumnFlags_WidthFixed, 80.0f * s);
        ImGui::TableHeadersRow();

        const std::vector<ViewportActor*> candidates = twinColumn ? TwinCandidates() : std::vector<ViewportActor*>{};
        for (const std::shared_ptr<PJLinkProjector>& shared : list)
        {
            PJLinkProjector& p = *shared;
            ImGui::PushID(shared.get());
            ImGui::TableNextRow();
            bool override = false, send = false, openPassword = false, remove = false;
            {
                std::lock_guard<std::mutex> hold(p.lock);
                ImGui::TableNextColumn();
                if (p.name.empty()) ImGui::TextDisabled("No data");
                else ImGui::TextUnformatted(p.name.c_str());

                if (twinColumn)
                {
                    ImGui::TableNextColumn();
                    ViewportActor* twin = nullptr;
                    for (ViewportActor* a : candidates)
                        if (static_cast<int32_t>(a->VXId()) == p.twin && p.twin != 0) twin = a;
                    ImGui::SetNextItemWidth(-1.0f);
                    // Object names are drawn as whole text: a "##" in one is no label markup.
                    if (BeginNameCombo("##twin", twin ? twin->GetName() : "None"))
                    {
                        if (ImGui::Selectable("None", twin == nullptr)) p.twin = 0;
                        for (ViewportActor* a : candidates)
                        {
                            ImGui::PushID(static_cast<int>(a->VXId()));
                            if (NameSelectable(a->GetName(), 0, a == twin)) p.twin = static_cast<int32_t>(a->VXId());
                            ImGui::PopID();
                        }
                        ImGui::EndCombo();
                    }
                    ImGui::BeginDisabled(p.twin == 0);
                    override = ImGui::Button("Override", ImVec2(-1.0f, 0.0f));
                    ImGui::EndDisabled();
                }

                ImGui::TableNextColumn();
                ImGui::SetNextItemWidth(-1.0f);
                if (ImGui::BeginCombo("###marker", CommandLabel(p, p.selectedCommand).c_str()))
                {
                    for (int32_t id = 0; id < kPJLinkCommandCount; ++id)
                        if (ImGui::Selectable(LabelAt(PJLinkCommandLabels, id), p.selectedCommand == id)) p.selectedCommand = id;
                    for (std::size_t i = 0; i < p.inputs.size(); ++i)
                    {
                        const int32_t id = kPJLinkFirstInputSwitch + static_cast<int32_t>(i);
                        ImGui::PushID(id);
                        if (ImGui::Selectable(CommandLabel(p, id).c_str(), p.selectedCommand == id)) p.selectedCommand = id;
                        ImGui::PopID();
                    }
                    ImGui::EndCombo();
                }
                send = ImGui::Button("Send", ImVec2(-1.0f, 0.0f));

                if (responseColumn)
                {
                    ImGui::TableNextColumn();
                    const bool invalid = p.responseText == "Invalid password";
                    if (invalid) ImGui::PushStyleColor(ImGuiCol_Text, UiPalette.floats[kPaletteAmber]);
                    ImGui::PushTextWrapPos(0.0f);
                    ImGui::TextUnformatted(p.responseText.c_str());
                    ImGui::PopTextWrapPos();
                    if (invalid) ImGui::PopStyleColor();
                    if (ImGui::IsItemHovered()) DelayedTooltip("Response", p.responseText.c_str(), false);
                }

                if (infoColumn)
                {
                    ImGui::TableNextColumn();
                    bool shown = false;
                    auto line = [&shown](const std::string& text) {
                        if (text.empty()) return;
                        ImGui::TextDisabled("%s", text.c_str());
                        shown = true;
                    };
                    line(p.ipAddress);
                    if (p.resolution[0] != 0 || p.resolution[1] != 0)
                        line(std::to_string(p.resolution[0]) + " x " + std::to_string(p.resolution[1]) + " px");
                    line(p.model);
                    line(p.manufacturer);
                    if (!shown) ImGui::TextDisabled("No data");
                }

                if (deleteColumn)
                {
                    ImGui::TableNextColumn();
                    const float icon = ImGui::GetFrameHeight();
                    if (!p.seed.empty())
                    {
                        if (LockButton(p.locked, icon) && p.locked) openPassword = true;
                    }
                    else
                        ImGui::Dummy(ImVec2(icon, icon));
                    ImGui::SameLine();
                    const int colour = !p.client ? kPaletteGrey : p.client->IsConnected() ? kPaletteGreen : kPaletteAmber;
                    ImVec4 tint = UiPalette.floats[colour];
                    if (p.activity > 0) --p.activity;
                    else tint.w *= 0.5f;
                    IconButton("data_conn", IconAtlasTexture, ImVec2(icon, icon), ImVec2(0, 0), kIconConnection, tint);
                    if (ImGui::IsItemHovered())
                        DelayedTooltip("Connection status", p.client && p.client->IsConnected() ? "Connected" : "No connection",
                                       false);
                    ImGui::SameLine();
                    remove = IconButtonWithTooltip("##deleteButton", IconAtlasTexture, ImVec2(icon, icon), ImVec2(0, 0),
                                                   kIconDelete, UiPalette.floats[kPaletteDelete]);
                }
                if (send) p.responseText.clear();
            }
            // Actions that take the record's lock themselves, or end its link, run outside it.
            if (override) OverrideTwin(p);
            if (send)
            {
                Link(p);
                int32_t command;
                {
                    std::lock_guard<std::mutex> hold(p.lock);
                    command = p.selectedCommand;
                }
                QueueCommand(command, p);
            }
            if (openPassword)
            {
                askPassword = shared;
                ImGui::OpenPopup(kPasswordPopup);
                focusPasswordInput = true;
            }
            if (remove) deleted = shared.get();
            DrawPasswordPopup(p);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (deleted) RemoveProjector(deleted);
}

void PJLinkController::DrawPasswordPopup(PJLinkProjector& p)
{
    if (!ImGui::BeginPopupModal(kPasswordPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) return;
    bool accept = false, close = false;
    {
        std::lock_guard<std::mutex> hold(p.lock);
        if (focusPasswordInput)
        {
            ImGui::SetKeyboardFocusHere();
            focusPasswordInput = false;
        }
        // Edited in place, whatever its length: a project may hold a password that a fixed
        // buffer would cut, inside a character too, which the field cannot edit.
        InputStdString("##password", p.password, ImGuiInputTextFlags_Password);
        if (p.responseText == "Invalid password") TextPaletteColor(kPaletteAmber, "%s", "Invalid password");
    }
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    const bool noneActive = !ImGui::IsAnyItemActive();
    if (ImGui::Button("OK", ImVec2(half, 0.0f)) || (noneActive && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)))
        accept = true;
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(half, 0.0f))) close = true;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
    if (accept)
    {
        {
            std::lock_guard<std::mutex> hold(p.lock);
            p.ComputeDigest();
        }
        GetInitialData(p);
        close = true;
    }
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void PJLinkController::OverrideTwin(PJLinkProjector& projector)
{
    std::string name;
    int32_t twin = 0, width = 0, height = 0;
    {
        std::lock_guard<std::mutex> hold(projector.lock);
        name = projector.name;
        twin = projector.twin;
        width = projector.resolution[0];
        height = projector.resolution[1];
    }
    ViewportActor* target = nullptr;
    for (ViewportActor* a : TwinCandidates())
        if (static_cast<int32_t>(a->VXId()) == twin) target = a;
    if (!target || twin == 0)
    {
        LogMessage("PJLink", LogLevel_Error, "Could not override selected viewport projector's data. Viewport object does not exist.");
        return;
    }
    const std::string before = target->GetName();
    UndoController* undo = GetUndoController();
    if (undo) undo->BeginTransaction("");
    bool wrote = false;
    if (!name.empty())
    {
        target->Name.SetAndCommit(name);
        wrote = true;
    }
    if (width != 0 && height != 0)
        if (auto* device = dynamic_cast<VpCaptureDevice*>(target))
        {
            device->Resolution.Set(glm::ivec2(width, height));
            wrote = true;
        }
    if (undo) undo->EndTransaction(true);
    if (wrote)
        LogMessage("PJLink", LogLevel_Info, "Viewport projector \"%s\" data overriden by PJLink device \"%s\"", before.c_str(),
                   name.c_str());
    else
        LogMessage("PJLink", LogLevel_Warning, "No data to override for viewport projector \"%s\"", before.c_str());
}
