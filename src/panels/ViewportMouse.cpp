#include "panels/ViewportMouse.h"

#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "assets/library/AssetSelection.h"
#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/FileWatcher.h"
#include "core/util/LogMessage.h"
#include "stage/canvas/CanvasController.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageDragDrop.h"
#include "stage/StageHierarchy.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportMeasures.h"
#include "stage/ViewportPicking.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "ui/NewObjectPopups.h"
#include "panels/ModelPlacing.h"
#include "panels/StageObjectCreation.h"
#include "panels/ViewportSettingsMenu.h"
#include "panels/ViewportWindow.h"
#include "treemenus/TreeMenuHooks.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace
{
// The cursor must lie this far inside the picture's window for the viewport to count as hovered.
constexpr float kHoverInset = 20.0f;
// The Properties tool window's place in the window registry.
constexpr int kPropertiesWindow = 21;
// The "Okul 2.0 (Beta)" window's place in the window registry.
constexpr int kOkul2Window = 26;
// The canvas preset a canvas dropped from the toolbar takes (1920 x 1080).
constexpr int32_t kDroppedCanvasPreset = 2;

// What a left press on an object would carry out of the viewport once the mouse drags: the
// object itself, or the selected objects together. Kept by id, so that an object removed
// between the press and the drag is simply left out.
struct PendingDrag
{
    std::vector<uint32_t> ids;
    bool several = false;

    void Clear()
    {
        ids.clear();
        several = false;
    }
    bool Holds() const { return !ids.empty(); }
};

struct MouseState
{
    PendingDrag pending;
    bool leftPressedHere = false;
    bool leftDragged = false;
    // The gizmo claimed the left press: no selection click, no object drag.
    bool gizmoTookPress = false;
    // The measuring tool took the left press: its release selects nothing either, though the
    // press that finished a measure has ended the mode by then.
    bool measureTookPress = false;
};

MouseState& CurrentMouseState()
{
    static MouseState state;
    return state;
}

bool IsHiddenOrInherited(const ViewportActor* a)
{
    if (a->Hidden.current) return true;
    bool inherited = false;
    return GetInheritedActorFlag(a, PropId_Hidden, inherited) && inherited;
}

bool AnyPopupOpen() { return ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId); }

// Every editor's selection goes; the browser's is cleared here too, also where no editor
// registered its clearer.
void ClearEverySelection()
{
    ClearAllSelections();
    GetObjectsWindow().ClearSelection();
}

template <class Work>
bool InUndoStep(Work&& work)
{
    UndoController* undo = GetUndoController();
    const bool open = undo && !undo->InTransaction();
    if (open) undo->BeginTransaction("");
    const bool changed = work();
    if (open) undo->EndTransaction(changed);
    return changed;
}

// A toolbar kind dropped on the floor: made at the point 1 m above the floor under the cursor,
// or first asked about in its creation popup.
void DropNewObject(StageViewport& viewport, glm::vec2 at, int32_t kind)
{
    LastViewportClick() = at;
    const glm::vec3 point = viewport.RayHitOnPlane(at, glm::vec3(0.0f, 1.0f, 0.0f));
    auto popup = [&](const char* name) {
        NewObjectDialogState& state = GetNewObjectDialogState();
        state.Position[0] = point.x;
        state.Position[1] = point.y;
        state.Position[2] = point.z;
        const int32_t noModel = -1;
        PrepareNewStageObjectDialog(kind, &noModel);
        ImGui::OpenPopup(name);
    };
    switch (kind)
    {
    case ViewportActorType_Canvas:
        CreateCanvas(kDroppedCanvasPreset);
        break;
    case ViewportActorType_VideoScreen: popup(kVideoScreenPopup); break;
    case ViewportActorType_Thrower: popup(kThrowerPopup); break;
    case ViewportActorType_Projector: popup(kProjectorPopup); break;
    case ViewportActorType_Model3D: popup(kModelPopup); break;
    case ViewportActorType_Primitive: ImGui::OpenPopup(kPrimitiveChooserPopup); break;
    case ViewportActorType_Fixture: ImGui::OpenPopup(kFixtureChooserPopup); break;
    case ViewportActorType_FixturePlacement:
        if (const auto& request = GetStageCreationHooks().requestFixturePlacement)
            request(point);
        else
            ReportNotAvailable("The fixture placement import");
        break;
    case ViewportActorType_Prop:
    {
        // People stand on the floor itself.
        NewStageObjectArgs args;
        args.people = true;
        AddNewStageObject(kind, viewport.RayHitOnPlane(at, glm::vec3(0.0f)), args);
        break;
    }
    case ViewportActorType_NullObject:
    case ViewportActorType_Marker:
    case ViewportActorType_Okul:
    case ViewportActorType_ZovAdaruSystem:
    case ViewportActorType_VortrackSensor:
    case ViewportActorType_VortrackSystem:
    case ViewportActorType_OkulSystem:
        AddNewStageObject(kind, point);
        break;
    default: break;
    }
    viewport.pickBufferStale = true;
}

// The 3D-model assets a drop carries, in order: the asset itself, or every asset of the
// collection (a folder's assets included).
std::vector<VAsset*> DroppedModelAssets(VDragDropItem* payload)
{
    std::vector<VAsset*> models;
    std::vector<VDragDropItem*> items{payload};
    if (auto* several = dynamic_cast<VDragDropItemCollection*>(payload)) items = several->items;
    auto take = [&models](VAsset* asset) {
        if (asset && asset->Type == AssetKind_Batch) models.push_back(asset);
    };
    for (VDragDropItem* item : items)
    {
        if (auto* asset = dynamic_cast<VAsset*>(item))
            take(asset);
        else if (auto* folder = dynamic_cast<VXAssetCollection*>(item))
            for (VAsset* member : folder->Children.Items()) take(member);
    }
    return models;
}

// A model stored in a folder named "Props" is placed as a prop standing on the floor.
bool IsPropModel(const VAsset& asset)
{
    std::filesystem::path file = asset.GetPath();
    if (const FileWatcher* watcher = GetFileWatcher(); watcher && file.is_relative() && !watcher->Root().empty())
        file = watcher->Root() / file;
    return file.parent_path().filename() == "Props";
}

// A prop of the model asset at the point, made inside the caller's undo step.
void AddPropOfAsset(const VAsset& asset, const glm::vec3& point)
{
    const std::vector<VAsset*> models = ProjectModelAssets();
    const auto it = std::find(models.begin(), models.end(), &asset);
    if (it == models.end()) return;
    NewStageObjectArgs args;
    args.modelIndex = static_cast<int32_t>(it - models.begin());
    args.people = false;
    AddNewStageObject(ViewportActorType_Prop, point, args);
}

// Dropped 3D models: one ordinary model asks first in its creation popup (preselected there),
// one prop lands on the floor, several are all placed at the point 1 m up in one undo step.
// Anything that is no 3D model is simply not dropped.
void DropModelAssets(glm::vec2 at, const std::vector<VAsset*>& models)
{
    if (models.empty()) return;
    StageViewport* viewport = GetStageViewport();
    auto onPlane = [&](float height) {
        return viewport ? viewport->RayHitOnPlane(at, glm::vec3(0.0f, height, 0.0f)) : glm::vec3(0.0f, 1.0f, 0.0f);
    };
    if (models.size() == 1 && !IsPropModel(*models.front()))
    {
        const std::vector<VAsset*> all = ProjectModelAssets();
        const auto it = std::find(all.begin(), all.end(), models.front());
        const int32_t index = it == all.end() ? -1 : static_cast<int32_t>(it - all.begin());
        PrepareNewStageObjectDialog(ViewportActorType_Model3D, &index);
        NewObjectDialogState& state = GetNewObjectDialogState();
        const glm::vec3 point = onPlane(1.0f);
        state.Position[0] = point.x;
        state.Position[1] = point.y;
        state.Position[2] = point.z;
        ImGui::OpenPopup(kModelPopup);
        return;
    }
    if (models.size() == 1)
    {
        InUndoStep([&] {
            AddPropOfAsset(*models.front(), onPlane(0.0f));
            return true;
        });
        return;
    }
    const glm::vec3 point = onPlane(1.0f);
    InUndoStep([&] {
        for (VAsset* model : models)
        {
            if (IsPropModel(*model))
                AddPropOfAsset(*model, point);
            else
                PlaceModelAsset(model, point, glm::ivec2(1920, 1080));
        }
        return true;
    });
}

// A payload from another window released over the viewport.
void DropPayload(glm::vec2 at, ViewportActor* under)
{
    LastViewportClick() = at;
    VDragDropItem* payload = DragDropState().payload;
    VDragDropItem* first = GetFirstDragItem();
    if (!payload || !first) return;
    int32_t kind = payload->DragKind;
    if (kind == DragKind_Several) kind = first->DragKind;
    // Only what the object under the cursor takes is dropped on it.
    bool accepted = false;
    const bool decided = under && CanDropPayloadOnActor(under, accepted);
    switch (kind)
    {
    case DragKind_Canvas:
    case DragKind_StageObject:
    case DragKind_Several:
        if (!under || !decided || !accepted) return;
        if (under->Type == ViewportActorType_NullObject || under->Type == ViewportActorType_FixturePlacement)
            InUndoStep([&] {
                DropItemsOnGroupActor(payload, under);
                return true;
            });
        else
            InUndoStep([&] { return DropOnViewportActor(payload, under); });
        return;
    case DragKind_DeviceNode:
    {
        if (!under || !decided || !accepted) return;
        const auto& typeOf = GetStageDragDropHooks().deviceNodeType;
        const int32_t deviceType = typeOf ? typeOf(*first) : -1;
        if (deviceType >= 0 && DeviceFeedsActor(deviceType, *under))
            if (auto* device = dynamic_cast<VXObject*>(first)) under->SetSourceDevice(device);
        return;
    }
    case DragKind_Asset:
    case DragKind_AssetCollection:
        DropModelAssets(at, DroppedModelAssets(payload));
        return;
    default: return;
    }
}

// A left press on an object: what a drag would carry out.
void PreparePendingDrag(StageViewport& viewport, ViewportActor* under)
{
    MouseState& s = CurrentMouseState();
    s.pending.Clear();
    if (!under) return;
    ObjectsWindow& window = GetObjectsWindow();
    if (!window.IsSelected(under) || viewport.gizmo.targetCount == 1)
    {
        s.pending.ids.push_back(under->VXId());
        return;
    }
    s.pending.several = true;
    for (ViewportActor* a : window.SelectedObjects)
        if (a && !IsHiddenOrInherited(a)) s.pending.ids.push_back(a->VXId());
}

// The pending objects become the drag record's payload.
void StartObjectDrag(StageViewport& viewport)
{
    MouseState& s = CurrentMouseState();
    std::vector<VDragDropItem*> items;
    for (uint32_t id : s.pending.ids)
        if (ViewportActor* a = FindActorByVXId(id)) items.push_back(a);
    const bool several = s.pending.several;
    s.pending.Clear();
    if (items.empty()) return;
    viewport.dragMode = ViewportDrag_Object;
    if (several)
    {
        // The record owns a payload of several items and deletes it when the drag ends.
        SetDragPayload(new VDragDropItemCollection(std::move(items)), -1);
        return;
    }
    auto* object = static_cast<ViewportActor*>(items.front());
    SetDragPayload(object, -1);
    ClearEverySelection();
    GetObjectsWindow().SelectActor(object, false, false);
}

void SelectByClick(StageViewport& viewport, ViewportActor* under, bool ctrl)
{
    ObjectsWindow& window = GetObjectsWindow();
    if (!under)
    {
        viewport.gizmo.targetCount = 0;
        ClearEverySelection();
        return;
    }
    if (!ctrl)
    {
        ClearEverySelection();
        window.SelectActor(under, false, false);
        return;
    }
    if (window.IsSelected(under))
        window.DeselectActor(under);
    else
        window.SelectActor(under, false, false);
}

// A click while surface points are placed: the spot on the target's surface under the cursor.
void PlaceSurfacePoint(StageViewport& viewport, glm::vec2 at, ViewportActor* under)
{
    ViewportActor* target = SurfacePointPlacing().target;
    if (!target || under != target) return;
    glm::vec3 hit(0.0f);
    if (!PickActorsAtCursor(ViewportPickView(viewport), at, target, hit)) return;
    LastViewportClick() = at;
    if (const auto& add = GetViewportMouseHooks().addSurfacePoint)
        add(*target, hit);
    else
        LogMessage("Viewport", LogLevel_Warning, "Tracker-follow points are not available yet; the point at (%.3f, %.3f, %.3f) is not kept",
                   hit.x, hit.y, hit.z);
}

void OpenPropertiesWindow()
{
    WindowRegistryEntry* entry = RegistryEntry(kPropertiesWindow);
    VWindowBase** slot = WindowStateSlot(kPropertiesWindow);
    if (slot && *slot) (*slot)->open = true;
    if (entry) RequestWindowFocus(entry->title);
}
}  // namespace

bool CanDropOnViewportAt(StageViewport& viewport, glm::vec2 cursor, bool& accepted)
{
    accepted = false;
    if (ViewportActor* under = viewport.PickActorAt(glm::ivec2(cursor)))
        if (CanDropPayloadOnActor(under, accepted)) return true;
    return CanDropPayloadOn(DropTarget_Viewport, accepted);
}

bool ViewportCursorWellInside()
{
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const ImVec2 windowMin = ImGui::GetWindowPos(), windowSize = ImGui::GetWindowSize();
    return mouse.x >= windowMin.x + kHoverInset && mouse.y >= windowMin.y + kHoverInset &&
           mouse.x <= windowMin.x + windowSize.x - kHoverInset && mouse.y <= windowMin.y + windowSize.y - kHoverInset;
}

ViewportMouseHooks& GetViewportMouseHooks()
{
    static ViewportMouseHooks hooks;
    return hooks;
}

void OpenSelectedObjectEditor()
{
    const std::vector<ViewportActor*>& selected = GetObjectsWindow().SelectedObjects;
    if (selected.size() != 1 || !selected.front()) return;
    ViewportActor* object = selected.front();
    switch (object->Type)
    {
    case ViewportActorType_Projector:
    case ViewportActorType_Okul:
        object->OpenEditor();
        break;
    case ViewportActorType_Fixture:
        if (const auto& show = GetObjectTreeMenuHooks().showFixtureModel)
            show(*object);
        else
            LogMessage("Viewport", LogLevel_Error, "The fixture editor is not available");
        break;
    case ViewportActorType_OkulSystem:
        // The system becomes the Okul 2.0 run's own, and its window comes forward.
        object->OpenEditor();
        if (WindowRegistryEntry* entry = RegistryEntry(kOkul2Window))
        {
            if (entry->window) entry->window->open = true;
            RequestWindowFocus(entry->title);
        }
        break;
    default: break;
    }
}

void HandleViewportMouse(StageViewport& viewport, float originX, float originY, bool hovered)
{
    MouseState& s = CurrentMouseState();
    const ImGuiIO& io = ImGui::GetIO();
    const glm::vec2 at(io.MousePos.x - originX, io.MousePos.y - originY);
    if (!hovered || !ViewportCursorWellInside())
    {
        // Presses made here still end here: a running rectangle follows the cursor and a
        // release finishes it.
        s.pending.Clear();
        HandleViewportNavigation(viewport, originX, originY, false);
        if (!ImGui::IsMouseDown(0)) s.leftPressedHere = false;
        return;
    }
    const bool plainHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    if (!plainHovered && (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2)))
        ImGui::SetWindowFocus();

    DragDropRecord& drag = DragDropState();
    const bool leftReleased = ImGui::IsMouseReleased(0);
    if (drag.newObjectType != -1 || drag.payload)
    {
        // An item dragged in from another window (a folder out of the Objects window) holds the
        // camera still while it is over the picture: no wheel, drag or fly keys until it drops.
        if (drag.payload && !s.leftPressedHere && !viewport.externalDrag) viewport.BeginExternalDrag();
        // Also what was dragged out of the viewport itself lands on the object it is let go over.
        if (leftReleased)
        {
            s.leftPressedHere = false;
            s.pending.Clear();
            if (drag.newObjectType != -1)
                DropNewObject(viewport, at, drag.newObjectType);
            else
            {
                viewport.ReadPickBuffer();
                DropPayload(at, viewport.PickActorAt(glm::ivec2(at)));
            }
        }
        HandleViewportNavigation(viewport, originX, originY, true);
        return;
    }
    if (viewport.dragMode == ViewportDrag_Rectangle && viewport.IsRectangleSelectionActive())
    {
        HandleViewportNavigation(viewport, originX, originY, true);
        if (leftReleased) s.leftPressedHere = false;
        return;
    }
    if (!plainHovered)
    {
        viewport.OnMouseMove(at);
        HandleViewportNavigation(viewport, originX, originY, false);
        return;
    }

    const SurfacePointPlacingRecord& placing = SurfacePointPlacing();
    const bool placingPoints = placing.mode == 1;
    // The measuring tool places its points from the same clicks (ViewportMeasures).
    const bool measuring = IsMeasureModeActive() || IsMeasurePointDragged() || MeasureTookClickThisFrame();
    const bool ctrl = io.KeyCtrl;
    const ViewportInteractionLinks& links = viewport.links;
    if (ImGui::IsMouseClicked(0)) viewport.ReadPickBuffer();
    ViewportActor* under = viewport.PickActorAt(glm::ivec2(at));

    if (ImGui::IsMouseClicked(0))
    {
        s.leftPressedHere = true;
        s.leftDragged = false;
        // While points are placed the gizmo is not drawn: it takes no press either.
        s.gizmoTookPress = !placingPoints && links.gizmoWantsMouse && links.gizmoWantsMouse(at);
        s.pending.Clear();
        s.measureTookPress = measuring;
        if (!placingPoints && !measuring && !s.gizmoTookPress && under && !ctrl) PreparePendingDrag(viewport, under);
    }
    if (ImGui::IsMouseDoubleClicked(0) && under && !placingPoints && !measuring)
    {
        ClearDragPayload();
        s.pending.Clear();
        ObjectsWindow& window = GetObjectsWindow();
        window.ClearSelection();
        window.SelectActor(under, false, false);
        OpenPropertiesWindow();
        OpenSelectedObjectEditor();
        viewport.dragMode = ViewportDrag_Object;
    }
    if (s.leftPressedHere && ImGui::IsMouseDown(0) && ImGui::IsMouseDragging(0))
    {
        s.leftDragged = true;
        if (s.pending.Holds()) StartObjectDrag(viewport);
    }

    if (leftReleased && s.leftPressedHere)
    {
        s.leftPressedHere = false;
        s.pending.Clear();
        const bool gizmoBusy = s.gizmoTookPress || viewport.gizmo.moved;
        if (!AnyPopupOpen() && !s.leftDragged && !gizmoBusy)
        {
            if (placingPoints)
                PlaceSurfacePoint(viewport, at, under);
            else if (!measuring && !s.measureTookPress && viewport.dragMode != ViewportDrag_Object)
                SelectByClick(viewport, under, ctrl);
        }
    }
    HandleViewportNavigation(viewport, originX, originY, true);
    // A press the gizmo took carries nothing out of the viewport.
    if (viewport.gizmo.dragActive || viewport.gizmo.dragging)
    {
        s.gizmoTookPress = s.gizmoTookPress || ImGui::IsMouseClicked(0);
        if (s.gizmoTookPress) s.pending.Clear();
    }
}
