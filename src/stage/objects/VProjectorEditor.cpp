// The projector's editor window ("Projector editor"): its node program in the "Layouts" tab and
// the calibration canvas of the pose setup in the "3DCal" tab; and the operations through which
// a pose worked out elsewhere (a calibration, a solve of point pairs) is applied to the
// projector.
#include "stage/objects/VProjector.h"

#include "core/object/UndoController.h"
#include "core/util/NodeTexture.h"
#include "contentoverride/ContentOverride.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/VLayerNode.h"
#include "stage/ContentDrawing.h"
#include "stage/StageHierarchy.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/VecConversions.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// Key codes as the window back end puts letters into Dear ImGui's key array.
constexpr int kKeyH = 'h';
constexpr int kKeyP = 'p';

ImTextureID TextureId(unsigned id) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)); }

void Cross(ImDrawList* drawList, glm::vec2 a, glm::vec2 b, ImU32 colour)
{
    drawList->AddLine(Im(a), Im(b), colour);
    drawList->AddLine(ImVec2(a.x, b.y), ImVec2(b.x, a.y), colour);
}
}  // namespace

// ---- the window ----------------------------------------------------------------------------------

void VProjector::OpenEditor()
{
    VLayerWindow& window = NodeProgram();
    window.open = true;
    RequestWindowFocus(window.GetTitle());
}

void VProjector::DrawEditorWindow()
{
    VLayerWindow& window = NodeProgram();
    if (!window.open) return;
    const std::string title = window.GetTitle();
    if (!window.Begin(title.c_str(), ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse, 1)) return;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    const float s = UiScale;
    if (ImGui::GetContentRegionAvail().x > 96.0f * s)
    {
        ImGui::BeginChild("settings_buttons##projector", ImVec2(70.0f * s, 0.0f));
        const auto tab = [&](const char* label, int32_t index) {
            const bool lit = EditorTab == index;
            if (lit) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
            if (ImGui::Button(label, ImVec2(-1.0f, 0.0f)) && !lit)
            {
                EditorTab = index;
                if (window.view)
                {
                    std::swap(window.view->pan, m_otherTabPan);
                    std::swap(window.view->zoomLevel, m_otherTabZoom);
                }
            }
            if (lit) ImGui::PopStyleColor();
        };
        tab("Layouts##projector", 0);
        tab("3DCal##projector", 1);
        ImGui::EndChild();
        ImGui::SameLine();
    }
    ImGui::BeginChild("settings_property##projector", ImVec2(0.0f, 0.0f), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // The canvas takes its place from this child, not from the whole window.
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    window.windowPosition = glm::vec2(at.x, at.y);
    window.windowMaximum = glm::vec2(at.x + size.x, at.y + size.y);
    for (VLayerNode* node : window.nodes)
        if (node) node->ComputeScreenPosition();
    window.DrawBody(EditorTab == 1 ? NodeCanvas_NoGrid : 0u);
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::End();
}

// ---- the "3DCal" canvas -------------------------------------------------------------------------

void VProjector::DrawCalibrationCanvas(const glm::vec2& canvasOrigin, const glm::vec2& canvasSize,
                                       ImDrawList* drawList)
{
    VLayerWindow& window = NodeProgram();
    const float a = window.CanvasScale();
    const glm::vec2 origin = window.ContentToScreen(glm::vec2(0.0f), canvasOrigin);
    const glm::vec2 res(glm::max(Resolution.current, glm::ivec2(1)));
    const ImU32 outline = ImGui::GetColorU32(ImGuiCol_Text, 0.5f);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const NodeTextureRef picture = Picture();

    // Left: the projector's own picture.
    const glm::vec2 pictureMin(origin.x - res.x * a, origin.y);
    const glm::vec2 pictureMax(origin.x, origin.y + res.y * a);
    if (picture)
        drawList->AddImage(TextureId(picture->GetId()), Im(pictureMin), Im(pictureMax), ImVec2(0, 1), ImVec2(1, 0));
    else
        Cross(drawList, pictureMin, pictureMax, outline);
    drawList->AddRect(Im(pictureMin), Im(pictureMax), outline);
    std::string label;
    AppendActorSourceLabel(this, label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label.c_str());
    if (labelSize.x <= pictureMax.x - pictureMin.x)
        drawList->AddText(ImVec2(pictureMin.x, pictureMin.y - labelSize.y - 2.0f), text, label.c_str());

    // Right: the output, with the calibration picture while it is shown.
    const glm::vec2 outputMin = origin;
    const glm::vec2 outputMax(origin.x + res.x * a, origin.y + res.y * a);
    const std::shared_ptr<NodeTexture> capture = GetCaptureTexture();
    if (RenderCalibrationPoints.current && capture)
        drawList->AddImage(TextureId(capture->GetId()), Im(outputMin), Im(outputMax), ImVec2(0, 1), ImVec2(1, 0));
    else if (const NodeTextureRef calibration = RenderCalibrationPoints.current ? GetContentTexture() : nullptr)
        drawList->AddImage(TextureId(calibration->GetId()), Im(outputMin), Im(outputMax), ImVec2(0, 1), ImVec2(1, 0));
    else if (!RenderCalibrationPoints.current && picture)
        drawList->AddImage(TextureId(picture->GetId()), Im(outputMin), Im(outputMax), ImVec2(0, 1), ImVec2(1, 0),
                           ImGui::GetColorU32(ImVec4(1.0f, 1.0f, 1.0f, 0.25f)));
    else
        Cross(drawList, outputMin, outputMax, outline);
    drawList->AddRect(Im(outputMin), Im(outputMax), outline);
    const glm::ivec2 size = OutputSize();
    const bool downsampled = size.x < Resolution.current.x || size.y < Resolution.current.y;
    char caption[96];
    std::snprintf(caption, sizeof caption, "Video output\n%d x %d px%s", Resolution.current.x, Resolution.current.y,
                  downsampled ? " (downsampled)" : "");
    const ImVec2 captionSize = ImGui::CalcTextSize(caption);
    if (captionSize.x <= outputMax.x - outputMin.x)
        drawList->AddText(ImVec2(outputMin.x, outputMin.y - captionSize.y - 2.0f), text, caption);

    drawList->AddLine(ImVec2(origin.x, canvasOrigin.y), ImVec2(origin.x, canvasOrigin.y + canvasSize.y), outline);

    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    if (PoseSetup)
    {
        PoseCanvasLayout layout;
        layout.pictureMin = pictureMin;
        layout.pictureMax = pictureMax;
        layout.outputMin = outputMin;
        layout.outputMax = outputMax;
        layout.resolution = Resolution.current;
        GetProjectorCalibrationLink().DrawPoseCanvas(*PoseSetup, *this, layout, hovered);
    }
    if (hovered && !ImGui::IsAnyItemActive())
    {
        if (ImGui::IsKeyPressed(kKeyP, false) && !IsControlDown)
        {
            UndoController* undo = GetUndoController();
            const bool own = undo && !undo->InTransaction();
            if (own) undo->BeginTransaction("Render calibration points");
            RenderCalibrationPoints.Set(!RenderCalibrationPoints.current, PropFlag_Edit);
            if (own) undo->EndTransaction(true);
        }
        if (ImGui::IsKeyPressed(kKeyH, false) && window.view)
        {
            window.view->pan = glm::vec2(-512.0f, -256.0f);
            window.view->zoomLevel = 1.0f;
        }
    }
}

void VProjector::DrawPoseUi()
{
    char scope[32];
    std::snprintf(scope, sizeof scope, "##pose_ui_%u", VXId());
    ImGui::PushID(scope);
    if (ImGui::CollapsingHeader("UI", ImGuiTreeNodeFlags_DefaultOpen) && PoseSetup)
        ImGui::Checkbox("Show labels##projector3dcal", &PoseSetup->ShowLabels);
    if (PoseSetup) GetProjectorCalibrationLink().DrawPosePanel(*PoseSetup, *this);
    ImGui::PopID();
}

// ---- poses -------------------------------------------------------------------------------------------

bool VProjector::ApplyPose(const CapturePose& pose, uint32_t flags)
{
    bool lensChanged = false;
    flags = UsablePoseParts(pose, flags);
    if (flags & ApplyPose_Position) Position.SetSilently(pose.position);
    if (flags & ApplyPose_Rotation) Rotation.SetSilently(pose.rotation);
    if (flags & ApplyPose_HFov)
    {
        HFov.SetSilently(pose.hfovDegrees);
        UpdateVerticalFov();
        UpdateThrowRatio();
        lensChanged = true;
    }
    if ((flags & ApplyPose_Aspect) && pose.aspect != GetCameraAspect() && TakeAspect(pose.aspect)) lensChanged = true;
    if (flags & ApplyPose_Near) Near.SetSilently(pose.nearClip);
    if (flags & ApplyPose_Far) Far.SetSilently(pose.farClip);
    UpdateCamera(lensChanged);
    UpdateWorldMatrix();
    return true;
}

bool VProjector::ApplyCalibratedPose(const glm::vec3& worldPosition, const glm::quat& worldOrientation,
                                     float vfovDegrees, float hShift, float vShift, bool undoable)
{
    const glm::vec2 size(OutputSize());
    const float aspect = size.x / size.y;
    const float hfov = HorizontalAngleOf(vfovDegrees, aspect);
    SetCalibratedPose(worldPosition, worldOrientation, hfov, hShift, vShift, undoable);
    return true;
}

bool VProjector::CollectPosePoints(std::vector<glm::vec3>& positions)
{
    if (!PoseSetup) return false;
    return GetProjectorCalibrationLink().PosePointPositions(*PoseSetup, positions);
}
