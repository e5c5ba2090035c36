// The editing surface of the Okul system: its render settings, its inspector section (cameras,
// projectors, dot detection, active markers) and the world-point editor, and the projector
// calibration options the Okul v2 window shows.
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/tracker/TrackerPoints.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageQueries.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/VWindowBase.h"

#include <imgui.h>

#include <string>
#include <vector>

namespace
{
// An integer stepper on a property: live while it changes, one recorded change when it ends.
bool StepperProperty(const char* label, VXProperty<int>& property, int minimum, int maximum)
{
    int value = property.current;
    const bool changed = InputIntStepper(label, &value, &minimum, &maximum, "%d");
    if (changed)
    {
        property.current = value;
        property.NotifyEdited();
    }
    if (ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive())) property.Commit(PropFlag_Edit);
    return changed;
}

bool UnitDrag(const char* label, VXProperty<float>& property)
{
    const float lo = 0.0f, hi = 1.0f;
    return DragFloatProperty(label, property, 0.01f, &lo, &hi, "%.3f");
}

const ImVec4 kNoTrackerColour{0.5f, 0.5f, 0.5f, 1.0f};
}  // namespace

void VXOkulSystem::DrawRenderModeSection()
{
    if (CheckboxProperty("Render point cloud", UseRenderPointCloud)) RebuildRequest = true;
    if (!UseRenderPointCloud.current) return;
    if (ImGui::Checkbox("Render dense point cloud", &UseRenderDensePointCloud)) RebuildRequest = true;
    DragFloatProperty("Point radius [mm]", UsePointCloudRadiusMM, 1.0f, nullptr, nullptr, "%.3f");
    if (ImGui::IsItemDeactivatedAfterEdit()) RebuildRequest = true;
}

void VXOkulSystem::DrawTypeSection()
{
    if (ImGui::CollapsingHeader("Cameras", ImGuiTreeNodeFlags_DefaultOpen)) DrawCameraSection();
    if (ImGui::CollapsingHeader("Projectors", ImGuiTreeNodeFlags_DefaultOpen)) DrawProjectorSection();
    DrawActiveMarkersSection();
    if (ImGui::CollapsingHeader("Align", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const bool hidden = false;
        DrawWorldPointEditor(&hidden);
    }
}

void VXOkulSystem::DrawCameraSection()
{
    ImGui::TextUnformatted("Okul cameras:");
    ImGui::PushID("system_camera_sources");
    std::vector<ViewportActor*> candidates;
    CollectActorsOfTypes(candidates, {ViewportActorType_Okul});
    DrawObservedSourcesPicker(*this, std::move(candidates), Cameras.Items(), false);
    ImGui::PopID();
    ImGui::Separator();
    CheckboxProperty("Use virtual feeds", UseVirtualFeeds);
    StepperProperty("Empty camera frames", EmptyCameraFrames, 0, 32);
}

void VXOkulSystem::DrawProjectorSection()
{
    CheckboxProperty("Use projectors", UseProjectors, false);
    ImGui::TextUnformatted("Projectors:");
    ImGui::PushID("system_projector_sources");
    std::vector<ViewportActor*> candidates;
    CollectActorsOfTypes(candidates, {ViewportActorType_Projector});
    DrawObservedSourcesPicker(*this, std::move(candidates), Projectors.Items(), false);
    ImGui::PopID();
    ImGui::Separator();
    StepperProperty("Empty projector frames", EmptyProjectorFrames, 0, 32);
    SeparatorWithText("Blob detection");
    DrawBlobDetectionSettings();
}

void VXOkulSystem::DrawBlobDetectionSettings()
{
    StepperProperty("Pattern box size [px]", DotBoxSize, kOkulDotBoxSizeMin, kOkulDotBoxSizeMax);
    StepperProperty("Min threshold", Blob_MinThreshold, 0, 255);
    StepperProperty("Max threshold", Blob_MaxThreshold, 0, 255);
    // The detector takes a step below 1 as 1: the field offers what is used.
    StepperProperty("Threshold step", Blob_ThresholdStep, 1, 255);
    SeparatorWithText("Filters");
    CheckboxProperty("Filter by area", Blob_FilterByArea);
    if (Blob_FilterByArea.current)
    {
        StepperProperty("Min area", Blob_MinArea, 0, 10000);
        StepperProperty("Max area", Blob_MaxArea, 0, 10000);
    }
    CheckboxProperty("Filter by circularity", Blob_FilterByCircularity);
    if (Blob_FilterByCircularity.current) UnitDrag("Min circularity", Blob_MinCircularity);
    CheckboxProperty("Filter by convexity", Blob_FilterByConvexity);
    if (Blob_FilterByConvexity.current) UnitDrag("Min convexity", Blob_MinConvexity);
    CheckboxProperty("Filter by inertia", Blob_FilterByInertia);
    if (Blob_FilterByInertia.current) UnitDrag("Min inertia ratio", Blob_MinInertiaRatio);
    CheckboxProperty("Filter by color", Blob_FilterByColor);
    if (Blob_FilterByColor.current) StepperProperty("Color", Blob_Color, 0, 255);
}

void VXOkulSystem::DrawActiveMarkersSection()
{
    if (ImGui::CollapsingHeader("Active markers", ImGuiTreeNodeFlags_DefaultOpen))
        CheckboxProperty("Use ActiveMarkers", UseActiveMarkers, false);
}

void VXOkulSystem::DrawProjectorCalibrationOptions()
{
    ImGui::TextUnformatted("Projectors:");
    CheckboxProperty("Always calibrate after cameras", UseCalibrateProjectorsWithCameras);
    const int current = static_cast<int>(Algorithm.current);
    const char* shown = LabelAt(ThreeDCalAlgorithmLabels, current);
    if (ImGui::BeginCombo("Algorithm", shown ? shown : ""))
    {
        for (int i = 0; i < static_cast<int>(ThreeDCalAlgorithmLabels.size()); ++i)
            if (ImGui::Selectable(ThreeDCalAlgorithmLabels[i].label, i == current))
                Algorithm.Set(static_cast<ThreeDCalAlgorithm>(i));
        ImGui::EndCombo();
    }
    CheckboxProperty("Lock principal point / lens shift", UseFixPrincipalPointProjector);
    DelayedTooltipLines("Principal point", {"The center point on the image sensor where the lens axis meets the sensor."},
                        false, ImGui::GetColorU32(ImGuiCol_Text));
    const bool linear = Algorithm.current == ThreeDCalAlgorithm_LinearProjection ||
                        Algorithm.current == ThreeDCalAlgorithm_ZhangRadialTangential;
    if (!linear) return;
    CheckboxProperty("Lock focal point / throw ratio", UseFixFocalLengthProjector);
    DelayedTooltipLines("Focal length",
                        {"The distance that defines how much of the scene is captured by the lens, affecting magnification."},
                        false, ImGui::GetColorU32(ImGuiCol_Text));
    if (UseFixFocalLengthProjector.current) return;
    DragVec2Property("Valid HFOV [deg]##projector3dcal", UseValidFOVRangeProjector, 1.0f);
    DelayedTooltipLines("Valid Field of View", {"Desired FieldOfView range. If outside, transformation is skipped."}, false,
                        ImGui::GetColorU32(ImGuiCol_Text));
}

void VXOkulSystem::DrawWorldPointEditor(const bool* showAddButton)
{
    ImGui::TextWrapped("Choose at least 3 ZovAdaru points and select their corresponding stream (2D) points.");
    if (!ImGui::BeginTable("OKUL2_ref_points", 4, ImGuiTableFlags_RowBg)) return;
    const float icon = ImGui::GetFrameHeight();
    ImGui::TableSetupColumn("Collapse", ImGuiTableColumnFlags_WidthFixed, icon);
    ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Delete", ImGuiTableColumnFlags_WidthFixed, icon);
    OKULControllerV2* controller = GetOkulControllerV2();
    OKUL2WorldPoint* removeWorld = nullptr;
    for (OKUL2WorldPoint* point : std::vector<OKUL2WorldPoint*>(WorldPoints.Items()))
    {
        if (!point) continue;
        ImGui::PushID(point);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        if (IconButton("##collapse", IconAtlasTexture, ImVec2(icon, icon), ImVec2(0, 0), point->Collapsed ? 0 : 1,
                       ImVec4(1, 1, 1, 1)))
            point->Collapsed = !point->Collapsed;
        ImGui::TableSetColumnIndex(1);
        VXObject* tracker = point->ZovAdaru.current;
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        const glm::vec3 colour = TrackerPointColour(tracker);
        const ImVec4 pointColour = tracker ? ImVec4(colour.r, colour.g, colour.b, 1.0f) : kNoTrackerColour;
        ImGui::PushStyleColor(ImGuiCol_Border, pointColour);
        ImGui::SetNextItemWidth(-1.0f);
        const std::string preview = tracker ? TrackerPointName(tracker) : std::string("None");
        // Point names are the user's text: drawn whole, each row under its own number down the list.
        if (BeginNameCombo("##cal_track_ref", preview))
        {
            if (ImGui::Selectable("None", tracker == nullptr) && tracker) point->ZovAdaru.Set(nullptr);
            // The points of every stage object that follows a tracker, under its name.
            int row = 0;
            for (ViewportActor* holder : StageObjectsWithTrackerPoints())
            {
                ImGui::Text("%s:", holder->Name.Text());
                for (VXObject* candidate : TrackerPointsOf(*holder))
                {
                    const bool current = candidate == tracker;
                    if (NameSelectable(TrackerPointName(candidate), row++, current,
                                       current ? ImGuiSelectableFlags_Disabled : 0))
                        point->ZovAdaru.Set(candidate);
                }
            }
            ImGui::EndCombo();
        }
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        ImGui::TableSetColumnIndex(2);
        glm::vec3 local;
        if (tracker && TrackerPointLocalPosition(tracker, local))
            ImGui::Text("Local = [%.3f, %.3f, %.3f]", local.x, local.y, local.z);
        ImGui::TableSetColumnIndex(3);
        // The delete icons explain themselves with their icon's own tooltip, as every delete icon does.
        if (IconButton("##rem3d", IconAtlasTexture, ImVec2(icon, icon), ImVec2(0, 0), 15, ImVec4(1, 1, 1, 1)))
            removeWorld = point;
        IconTooltip(15);

        if (!point->Collapsed)
        {
            OKUL2ScreenPoint* removeScreen = nullptr;
            for (OKUL2ScreenPoint* screen : point->ScreenPoints.Items())
            {
                if (!screen) continue;
                ImGui::PushID(screen);
                ImGui::TableNextRow();
                // The collapsed-row icon, as a plain picture: a screen point has no rows of its own.
                ImGui::TableSetColumnIndex(0);
                DrawAtlasIconAt(IconAtlasTexture, ImGui::GetCursorScreenPos(), ImVec2(icon, icon), ImVec2(0, 0), 0,
                                ImVec4(1, 1, 1, 1));
                ImGui::Dummy(ImVec2(icon, icon));
                ImGui::TableSetColumnIndex(1);
                // The reference under the mouse in a camera tile is outlined here too, so the
                // operator sees which row it is.
                const bool outlined = screen->Highlighted;
                if (outlined)
                {
                    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
                    ImGui::PushStyleColor(ImGuiCol_Border, pointColour);
                }
                ImGui::SetNextItemWidth(-1.0f);
                ImGui::InputText("##name", screen->Name.Buffer(), 31);
                if (ImGui::IsItemDeactivatedAfterEdit()) screen->Name.Commit();
                if (outlined)
                {
                    ImGui::PopStyleColor();
                    ImGui::PopStyleVar();
                }
                ImGui::TableSetColumnIndex(2);
                ImGui::SetNextItemWidth(-1.0f);
                DragVec2Property("##prop2d", screen->ScreenPos, 0.01f);
                ImGui::TableSetColumnIndex(3);
                if (IconButton("##rem2d", IconAtlasTexture, ImVec2(icon, icon), ImVec2(0, 0), 15, ImVec4(1, 1, 1, 1)))
                    removeScreen = screen;
                IconTooltip(15);
                ImGui::PopID();
            }
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(1);
            if (showAddButton && *showAddButton && controller)
            {
                const bool active = controller->ActiveWorldPoint == point;
                if (ImGui::Button(active ? "Stop adding stream reference" : "Add stream reference",
                                  ImVec2(-1.0f, ImGui::GetFrameHeight())))
                    controller->ActiveWorldPoint = active ? nullptr : point;
            }
            if (removeScreen)
            {
                UndoController* undo = GetUndoController();
                const bool opened = undo && !undo->InTransaction();
                if (opened) undo->BeginTransaction("");
                EraseFromList(point->ScreenPoints, removeScreen, true);
                if (undo && undo->InTransaction()) undo->RecordObjectRemoved(*removeScreen);
                if (opened) undo->EndTransaction(true);
                RemoveObject(removeScreen);
            }
        }
        ImGui::PopID();
    }
    if (removeWorld)
    {
        UndoController* undo = GetUndoController();
        const bool opened = undo && !undo->InTransaction();
        if (opened) undo->BeginTransaction("");
        WorldPoints.BeginBatch();
        EraseFromList(WorldPoints, removeWorld, true);
        WorldPoints.FlushChanges();
        if (undo && undo->InTransaction()) undo->RecordObjectRemoved(*removeWorld);
        if (opened) undo->EndTransaction(true);
        // Nothing may keep adding references to a point that is gone.
        NotifyOkulWorldPointsRemoved({removeWorld});
        RemoveObject(removeWorld);
    }
    ImGui::EndTable();
}
