// The Properties window: which inspector shows for the selection, and the transform panel of a
// multiple selection. Each release of a transform field is one undo step over every edited
// object; the relative fields return to their neutral values after it.
#include "panels/settings/PropertiesWindow.h"

#include "assets/library/AssetDetails.h"
#include "assets/library/AssetManager.h"
#include "stage/canvas/CanvasController.h"
#include "stage/ObjectsWindow.h"
#include "stage/SelectionTransforms.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageQueries.h"
#include "stage/TransformGizmo.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportMeasures.h"
#include "timeline/VXMultiMovableElementFarm.h"
#include "ui/DrawingHelpers.h"
#include "panels/AssetsWindow.h"
#include "ui/NumericFields.h"

#include <imgui.h>

#include <glm/gtc/quaternion.hpp>

#include <vector>

namespace
{
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

bool DragTriple(const char* label, glm::vec3& value, float speed)
{
    return DragScalarClampedN(label, ImGuiDataType_Float, &value.x, 3, speed, nullptr, nullptr, "%.3f");
}

std::vector<ViewportActor*> SelectedActors()
{
    std::vector<ViewportActor*> selected;
    for (ViewportActor* a : CollectEveryActor())
        if (a && a->Selected) selected.push_back(a);
    return selected;
}

// The committed values an edit starts from are taken when a field becomes active.
void MarkStartWhenActivated()
{
    if (ImGui::IsItemActivated()) MarkSelectionEditStart();
}

bool Released() { return ImGui::IsItemDeactivatedAfterEdit(); }

// One inspector for a selection of fewer than two stage objects, by precedence.
void DrawSingleSelection()
{
    ObjectsWindow& objects = GetObjectsWindow();
    if (ViewportActor* one = objects.GetSingleSelectedActor())
    {
        one->DrawInspector();
        return;
    }
    if (const CanvasController* canvases = GetCanvasController();
        canvases && canvases->selectedCanvases.size() == 1 && canvases->selectedCanvases.front())
    {
        canvases->selectedCanvases.front()->DrawInspector();
        return;
    }
    const std::vector<MeasureObject*>& measures = GetMeasureList().items;
    const int measure = GetMeasureList().selected;
    if (measure >= 0 && measure < static_cast<int>(measures.size()) && measures[static_cast<std::size_t>(measure)])
    {
        measures[static_cast<std::size_t>(measure)]->DrawInspector();
        return;
    }
    if (AssetManager* assets = GetAssetManager();
        assets && (!assets->selectedAssets.empty() || !assets->selectedCollections.empty()))
    {
        DrawAssetDetails(assets->selectedAssets, assets->selectedCollections);
        // One asset alone: where it runs, below its details.
        if (assets->selectedAssets.size() == 1 && assets->selectedCollections.empty() && assets->selectedAssets[0])
            if (const auto& drawRunOn = GetAssetsClusterHooks().drawRunOnSection) drawRunOn(*assets->selectedAssets[0]);
        return;
    }
    DrawMultiObjectEdit();
}

// While the gizmo is dragged in the viewport: its live values, read-only.
void DrawLiveDrag(const TransformGizmo& gizmo)
{
    const char* labels[] = {"Position", "Rotation", "Scale"};
    ImGui::BeginDisabled();
    for (int mode = 0; mode < 3; ++mode)
    {
        glm::vec3 shown = mode == gizmo.dragMode ? gizmo.dragValue : glm::vec3(0.0f);
        ImGui::DragFloat3(labels[mode], &shown.x, 0.0f, 0.0f, 0.0f, "%.3f");
    }
    ImGui::EndDisabled();
}

void DrawTransformPanel(int count, const glm::vec3& pivot)
{
    ObjectsWindow& objects = GetObjectsWindow();
    glm::vec3& position = objects.OffsetPosition;
    glm::vec3& rotation = objects.OffsetRotation;
    glm::vec3& scale = objects.OffsetScale;

    SeparatorWithText("Offset");
    glm::vec3 before = position;
    if (DragTriple("Position", position, 0.01f)) TranslateSelection(position - before);
    MarkStartWhenActivated();
    if (Released())
    {
        CommitTransformEdit(0, SelectedActors());
        position = glm::vec3(0.0f);
    }

    before = rotation;
    if (DragTriple("Rotation", rotation, 1.0f))
        RotateSelection(glm::quat((rotation - before) * kDegreesToRadians), pivot);
    MarkStartWhenActivated();
    if (Released())
    {
        CommitTransformEdit(1, SelectedActors());
        rotation = glm::vec3(0.0f);
    }

    // The factors spread the objects from the centre the edit started at, as the gizmo's drag
    // does: the mean of the selection moves under them once an object of uniform scale takes
    // the largest factor, and following it would carry the centre along the drag.
    static bool scaleHeld = false;
    static glm::vec3 scaleCentre(0.0f);
    if (DragTriple("Scale", scale, 0.01f)) ScaleSelection(scale, scaleHeld ? scaleCentre : pivot);
    MarkStartWhenActivated();
    if (ImGui::IsItemActivated())
    {
        scaleHeld = true;
        scaleCentre = pivot;
    }
    else if (!ImGui::IsItemActive())
        scaleHeld = false;
    if (Released())
    {
        CommitTransformEdit(2, SelectedActors());
        scale = glm::vec3(1.0f);
    }

    SeparatorWithText("Absolute");
    if (DragTriple("Position##abs", position, 0.01f)) SetSelectionWorldPosition(position);
    MarkStartWhenActivated();
    if (Released()) CommitTransformEdit(0, SelectedActors());

    if (DragTriple("Rotation##abs", rotation, 1.0f)) SetSelectionWorldRotation(glm::quat(rotation * kDegreesToRadians));
    MarkStartWhenActivated();
    if (Released()) CommitTransformEdit(1, SelectedActors());

    // The selection resolved over parent chains; locked objects keep their size. The vector is
    // also the offset row's factors, which multiply: left at the size just set, the next offset
    // scale would multiply by it, so it returns to unit scale as after an offset scale.
    if (DragTriple("Scale##abs", scale, 0.01f)) SetSelectionSize(scale);
    MarkStartWhenActivated();
    if (Released())
    {
        CommitTransformEdit(2, SelectedActors());
        scale = glm::vec3(1.0f);
    }

    ImGui::Separator();
    ImGui::Text("%d objects selected.", count);
}
}  // namespace

void DrawPropertiesWindow()
{
    // The count and pivot the gizmo works from, taken fresh so that a hidden viewport leaves
    // no stale selection here.
    glm::mat4 pivotMatrix(1.0f);
    const int count = ComputeSelectionPivot(pivotMatrix);
    if (count < 2)
    {
        DrawSingleSelection();
        return;
    }
    const TransformGizmo& gizmo = GetTransformGizmo();
    if (gizmo.Flags().dragging)
    {
        DrawLiveDrag(gizmo);
        return;
    }
    DrawTransformPanel(count, glm::vec3(pivotMatrix[3]));
}
