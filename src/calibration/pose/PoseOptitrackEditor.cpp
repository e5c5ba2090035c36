#include "calibration/pose/PoseOptitrackEditor.h"

#include "calibration/cameras/prime/PrimeCameraDeviceNode.h"
#include "calibration/pose/PoseEditorView.h"
#include "calibration/pose/PoseOptitrackMarkers.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "core/object/MasterObjectList.h"
#include "core/util/StringHelpers.h"
#include "devices/DeviceController.h"
#include "devices/DeviceTypes.h"
#include "stage/VpCaptureDevice.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "ui/Buttons.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VecConversions.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

// Named, not anonymous: the unity build puts this file beside the editor view's helpers.
namespace optitrackeditor
{
constexpr const char* kReportPopup = "show_active_optitrack_report";
constexpr const char* kContextPopup = "optitrack_point_context";

ImU32 Palette(int i) { return UiPalette.packed[static_cast<size_t>(i) % UiPalette.packed.size()]; }
ImVec4 PaletteFloats(int i) { return UiPalette.floats[static_cast<size_t>(i) % UiPalette.floats.size()]; }

void Label(ImDrawList* dl, glm::vec2 at, const char* text, ImU32 box, ImU32 colour)
{
    const float s = UiScale;
    const glm::vec2 p = at + glm::vec2(12.0f, 8.0f) * s;
    const ImVec2 size = ImGui::CalcTextSize(text);
    const glm::vec2 pad(size.x * 0.25f / std::max(1.0f, size.x / size.y), size.y * 0.25f);
    dl->AddRectFilled(Im(p - pad), ImVec2(p.x + size.x + pad.x, p.y + size.y + pad.y), box);
    dl->AddText(Im(p), colour, text);
}

// A new marker point of the list, named after its place in it.
OptitrackPointData NewMarkerPoint(const PoseSetupModel& m, bool active)
{
    OptitrackPointData p;
    p.id = AllocateObjectId(nullptr);
    p.name = std::to_string(m.OptitrackPoints.size() + 1);
    p.active = active;
    return p;
}

// The Prime camera devices the setup may take its markers from.
std::vector<VDeviceNode*> PrimeCameras()
{
    std::vector<VDeviceNode*> cameras;
    if (DeviceController* devices = GetDeviceController())
        devices->CollectDevicesByType(cameras, {DeviceType_PrimeCameraReceiver});
    return cameras;
}

void DrawSourceCombo(PoseEstimationSetup& setup, PoseSetupModel& m)
{
    const PrimeCameraReceiverDeviceNode* source = PoseOptitrackSource(m);
    const std::string preview = source ? source->NameText() : std::string("None");
    if (!BeginNameCombo("OptiTrack device", preview)) return;
    int64_t chosen = -1;  // -1 nothing chosen, 0 none, else the device's id
    if (ImGui::Selectable("None", source == nullptr)) chosen = 0;
    for (VDeviceNode* camera : PrimeCameras())
    {
        if (NameSelectable(camera->NameText(), static_cast<int>(camera->VXId()), camera == source)) chosen = camera->VXId();
    }
    ImGui::EndCombo();
    const int64_t current = source ? static_cast<int64_t>(source->VXId()) : 0;
    if (chosen < 0 || chosen == current) return;
    PoseSetupEdit edit(setup);
    m.HasOptitrackSource = chosen != 0;
    m.OptitrackSourceId = static_cast<uint32_t>(chosen);
    m.OnPointsChanged();
}

int DigitsOnly(ImGuiInputTextCallbackData* data)
{
    return data->EventChar < 256 && std::isdigit(static_cast<int>(data->EventChar)) ? 0 : 1;
}

void DrawReportPopup(PoseEstimationSetup& setup, PoseSetupModel& m)
{
    const float s = UiScale;
    const ImGuiViewport* main = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(main->Pos.x + main->Size.x * 0.5f, main->Pos.y + main->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * s, 8.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, 8.0f * s));
    const bool open = ImGui::BeginPopupModal(
        kReportPopup, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleVar(2);
    if (!open) return;
    ImGui::TextUnformatted("Detected active markers:");
    for (const PoseMarkerSample& d : m.DetectedActiveMarkers) ImGui::Text("- [#%d] @ %d, %d", d.id, d.x, d.y);
    bool close = false;
    if (!m.NewActiveMarkers.empty())
    {
        ImGui::TextColored(PaletteFloats(3), "New active markers found!");
        for (const PoseMarkerSample& d : m.NewActiveMarkers) ImGui::Text("- [#%d] @ %d, %d", d.id, d.x, d.y);
        const int answer = DialogButtons(Dialog_YesNo, 196.0f * s, "Add new active markers?");
        if (answer == DialogResult_Yes)
        {
            PoseSetupEdit edit(setup);
            // The report's positions are pixels of the marker camera's picture, of which every
            // marker point holds its fraction (as "Update projected points" takes them); without
            // the camera the new points wait for the next update, unknown.
            glm::ivec2 cameraSize(0);
            const bool sized = PoseOptitrackResolution(m, cameraSize);
            for (const PoseMarkerSample& d : m.NewActiveMarkers)
            {
                OptitrackPointData p = NewMarkerPoint(m, true);
                p.name = std::to_string(d.id);
                p.updated = sized;
                p.marker = sized ? glm::vec2(static_cast<float>(d.x), static_cast<float>(d.y)) / glm::vec2(cameraSize)
                                 : glm::vec2(-1.0f, -1.0f);
                m.OptitrackPoints.push_back(p);
            }
            m.OnPointsChanged();
        }
        close = answer != DialogResult_None;
    }
    else
        close = DialogButtons(Dialog_Ok, 196.0f * s, "No new active markers") != DialogResult_None;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
    if (close)
    {
        m.DetectedActiveMarkers.clear();
        m.NewActiveMarkers.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void DrawInspectorSection(PoseEstimationSetup& setup, PoseSetupModel& m)
{
    const float s = UiScale;
    DrawSourceCombo(setup, m);
    ImGui::TextDisabled("Markers:");
    int removeIndex = -1, duplicateIndex = -1;
    if (ImGui::BeginTable("##projectedoptitrackpoints.active", 6,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Borders))
    {
        ImGui::TableSetupColumn(" Active marker", ImGuiTableColumnFlags_WidthFixed, 96.0f * s);
        ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Virtual pair", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Offset [px]", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 24.0f * s);
        ImGui::TableHeadersRow();
        for (int i = 0; i < static_cast<int>(m.OptitrackPoints.size()); ++i)
        {
            OptitrackPointData& o = m.OptitrackPoints[i];
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            bool active = o.active;
            if (ImGui::Checkbox("##switch", &active))
            {
                PoseSetupEdit edit(setup);
                o.active = active;
                m.OnPointsChanged();
            }
            ImGui::TableNextColumn();
            char tag[32];
            CopyTextToBuffer(tag, sizeof tag, o.name);
            ImGui::SetNextItemWidth(-1.0f);
            ImGui::InputText("##tag", tag, sizeof tag, ImGuiInputTextFlags_CallbackCharFilter, DigitsOnly);
            const uint32_t tagField = ImGui::GetItemID();
            if (ImGui::IsItemActivated())
                BeginPoseFieldEdit(setup, tagField, [&setup](PoseSetupEdit&) {
                    if (PoseSetupModel* model = PoseModelOf(setup)) model->OnPointsChanged();
                });
            if (ImGui::IsItemEdited())
            {
                o.name = tag;
                NotePoseFieldChange(setup);
            }
            if (ImGui::IsItemDeactivated()) EndPoseFieldEdit(setup, tagField);
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup(kContextPopup);
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * s, 8.0f * s));
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, 8.0f * s));
            if (ImGui::BeginPopup(kContextPopup))
            {
                ImGui::TextDisabled("%s", o.name.c_str());
                ImGui::Separator();
                if (ImGui::MenuItem("Reset offset"))
                {
                    PoseSetupEdit edit(setup);
                    o.offset[0] = o.offset[1] = 0;
                }
                if (!o.active && ImGui::MenuItem("Duplicate")) duplicateIndex = i;
                ImGui::Separator();
                if (ImGui::MenuItem("Delete")) removeIndex = i;
                if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
            ImGui::PopStyleVar(2);
            ImGui::TableNextColumn();
            const int pair = m.FindVirtualPoint(o.virtualPointId);
            ImGui::SetNextItemWidth(-1.0f);
            PickVirtualPointPair(setup, m, pair, o.virtualPointId, false);
            ImGui::TableNextColumn();
            if (o.updated)
                ImGui::TextColored(PaletteFloats(3), "Updated");
            else
                ImGui::TextColored(PaletteFloats(30), "Not updated");
            ImGui::TableNextColumn();
            int offset[2] = {o.offset[0], o.offset[1]};
            ImGui::SetNextItemWidth(-1.0f);
            const bool changed = ImGui::InputInt2("##off", offset);
            const uint32_t offsetField = ImGui::GetItemID();
            if (ImGui::IsItemActivated())
            {
                m.EditStartValue = glm::vec2(static_cast<float>(o.offset[0]), static_cast<float>(o.offset[1]));
                BeginPoseFieldEdit(setup, offsetField, nullptr);
            }
            if (changed)
            {
                o.offset[0] = offset[0];
                o.offset[1] = offset[1];
                m.CalibrationViewDirty = true;
                NotePoseFieldChange(setup);
            }
            if (ImGui::IsItemDeactivated()) EndPoseFieldEdit(setup, offsetField);
            ImGui::TableNextColumn();
            if (DeleteIconButton(ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()), Palette(2))) removeIndex = i;
            // A remove cell explains itself with the delete icon's own tooltip, as every delete icon does.
            IconTooltip(15);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (duplicateIndex >= 0)
    {
        PoseSetupEdit edit(setup);
        const OptitrackPointData& from = m.OptitrackPoints[duplicateIndex];
        OptitrackPointData p = NewMarkerPoint(m, from.active);
        for (int k = 0; k < 4; ++k) p.nodes[k] = from.nodes[k];
        m.OptitrackPoints.push_back(p);
        m.OnPointsChanged();
    }
    else if (removeIndex >= 0)
    {
        PoseSetupEdit edit(setup);
        RemoveOptitrackPoint(m, removeIndex);
        edit.SolveOnChange();
    }

    bool openReport = false;
    if (ImGui::BeginTable("optitrack_controls", 2))
    {
        ImGui::TableSetupColumn("left");
        ImGui::TableSetupColumn("right");
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        if (ImGui::Button("Update projected points", ImVec2(-1.0f, 0.0f)))
        {
            PoseSetupEdit edit(setup);
            if (UpdateOptitrackMarkers(m)) m.OnPointsChanged();
        }
        ImGui::TableNextColumn();
        if (ImGui::Button("Grab all projected points", ImVec2(-1.0f, 0.0f))) openReport = GrabOptitrackMarkers(m);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        if (ImGui::Button("Reset all offsets", ImVec2(-1.0f, 0.0f)))
        {
            PoseSetupEdit edit(setup);
            for (OptitrackPointData& o : m.OptitrackPoints) o.offset[0] = o.offset[1] = 0;
        }
        ImGui::TableNextColumn();
        if (ImGui::Button("Clear all points", ImVec2(-1.0f, 0.0f)))
        {
            PoseSetupEdit edit(setup);
            m.OptitrackPoints.clear();
            m.SelectedProjectedIndex = m.SelectedVirtualIndex = -1;
            m.OnPointsChanged();
        }
        ImGui::TableNextRow();
        for (bool active : {true, false})
        {
            ImGui::TableNextColumn();
            if (ImGui::Button(active ? "Add active marker" : "Add passive marker", ImVec2(-1.0f, 0.0f)))
            {
                PoseSetupEdit edit(setup);
                m.OptitrackPoints.push_back(NewMarkerPoint(m, active));
                m.OnPointsChanged();
            }
        }
        ImGui::EndTable();
    }
    if (openReport) ImGui::OpenPopup(kReportPopup);
    DrawReportPopup(setup, m);
}

void DrawProjectedView(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner, ImDrawList* dl,
                       glm::vec2 origin, glm::vec2 size)
{
    const float h = 3.0f * UiScale;
    const glm::vec2 ownerSize(PoseOwnerResolution(owner));
    const glm::vec2 safeSize = glm::max(size, glm::vec2(1.0f));
    for (int i = 0; i < static_cast<int>(m.OptitrackPoints.size()); ++i)
    {
        OptitrackPointData& o = m.OptitrackPoints[i];
        ImGui::PushID(i);
        const bool known = o.marker != glm::vec2(-1.0f, -1.0f);
        if (known)
        {
            ImGui::SetCursorScreenPos(Im(origin + size * o.marker - glm::vec2(2.0f * h)));
            ImGui::InvisibleButton("hitPoint", ImVec2(4.0f * h, 4.0f * h));
            if (ImGui::IsItemActivated())
            {
                m.SelectedProjectedIndex = i;
                m.SelectedVirtualIndex = -1;
                m.CalibrationViewDirty = true;
            }
        }
        if (!o.active)
        {
            // The search rectangle, its corners dragged one at a time or together; one edit
            // from the press to the release.
            const glm::vec2 a = origin + size * glm::vec2(o.nodes[0], o.nodes[1]);
            const glm::vec2 b = origin + size * glm::vec2(o.nodes[2], o.nodes[3]);
            bool hot[3] = {false, false, false};
            const glm::vec2 delta = Gl(ImGui::GetIO().MouseDelta) / safeSize;
            auto handle = [&](const char* id, glm::vec2 from, glm::vec2 to, int which) {
                ImGui::SetCursorScreenPos(Im(from));
                ImGui::InvisibleButton(id, Im(glm::max(to - from, glm::vec2(1.0f))));
                hot[which] = ImGui::IsItemHovered() || ImGui::IsItemActive();
                if (ImGui::IsItemActivated()) m.GestureStartJson = BeginPoseSetupGesture(setup);
                if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f) &&
                    (delta.x != 0.0f || delta.y != 0.0f))
                {
                    if (which != 1) o.nodes[0] = PoseNumber(o.nodes[0] + delta.x), o.nodes[1] = PoseNumber(o.nodes[1] + delta.y);
                    if (which != 0) o.nodes[2] = PoseNumber(o.nodes[2] + delta.x), o.nodes[3] = PoseNumber(o.nodes[3] + delta.y);
                }
                if (ImGui::IsItemDeactivated()) PoseSetupEdit edit(setup, m.GestureStartJson);
            };
            // The corners first: of overlapping items the first one hovered takes the mouse.
            handle("upperleft", a - glm::vec2(2.0f * h), a + glm::vec2(2.0f * h), 0);
            handle("bottomright", b - glm::vec2(2.0f * h), b + glm::vec2(2.0f * h), 1);
            if (b.x - a.x > 1.0f && b.y - a.y > 1.0f) handle("upperleft+bottomright", a, b, 2);
            const ImU32 outline = Palette(2);
            dl->AddRect(Im(a), Im(b), outline, 0.0f, 0, hot[2] ? 3.0f : 1.0f);
            for (int k = 0; k < 2; ++k)
            {
                const glm::vec2 c = k == 0 ? a : b;
                if (hot[k])
                    dl->AddRectFilled(Im(c - glm::vec2(h)), Im(c + glm::vec2(h)), outline);
                else
                    dl->AddRect(Im(c - glm::vec2(h)), Im(c + glm::vec2(h)), outline);
            }
            char text[40];
            std::snprintf(text, sizeof text, "[%s]", o.name.c_str());
            const ImVec2 textSize = ImGui::CalcTextSize(text);
            const glm::vec2 at(std::min(a.x, b.x), std::max(a.y, b.y) + h);
            const ImVec4 box = ImGui::ColorConvertU32ToFloat4(outline);
            const float luminance = (0.2126f * box.x + 0.7152f * box.y + 0.0722f * box.z) * 255.0f;
            dl->AddRectFilled(Im(at), ImVec2(at.x + textSize.x + 2.0f * h, at.y + textSize.y), outline);
            dl->AddText(ImVec2(at.x + h, at.y), luminance > 128.0f ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255),
                        text);
        }
        if (known)
        {
            const glm::vec2 p = origin + size * o.marker;
            const glm::vec2 u = p + size * (glm::vec2(static_cast<float>(o.offset[0]), static_cast<float>(o.offset[1])) /
                                            glm::max(ownerSize, glm::vec2(1.0f)));
            const bool selected = i == m.SelectedProjectedIndex;
            if (selected) dl->AddCircle(Im(p), 6.0f, Palette(2), 0, 2.0f);
            if (i < static_cast<int>(m.VirtualPoints.size()))
                dl->AddCircleFilled(Im(p), 4.0f, Palette(3));
            else
                dl->AddCircle(Im(p), 4.0f, Palette(3), 0, 2.0f);
            if (selected) dl->AddCircle(Im(p), 8.0f, Palette(3), 0, 2.0f);
            if (u != p)
            {
                dl->AddLine(Im(u - glm::vec2(6.0f, 0.0f)), Im(u + glm::vec2(6.0f, 0.0f)), Palette(10), 2.0f);
                dl->AddLine(Im(u - glm::vec2(0.0f, 6.0f)), Im(u + glm::vec2(0.0f, 6.0f)), Palette(10), 2.0f);
            }
            if (m.MarkerLabels) Label(dl, p, o.name.c_str(), Palette(12), Palette(2));
        }
        ImGui::PopID();
    }
}
}  // namespace optitrackeditor

void DrawOptitrackInspectorSection(PoseEstimationSetup& setup, PoseSetupModel& m)
{
    optitrackeditor::DrawInspectorSection(setup, m);
}

void DrawOptitrackProjectedView(PoseEstimationSetup& setup, PoseSetupModel& m, VpCaptureDevice& owner,
                                ImDrawList* dl, glm::vec2 origin, glm::vec2 size)
{
    optitrackeditor::DrawProjectedView(setup, m, owner, dl, origin, size);
}
