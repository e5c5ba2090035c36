#include "ui/panels/ViewportMouse.h"

#include "assets/VAsset.h"
#include "assets/library/AssetSelection.h"
#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "mapping/CanvasController.h"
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
#include "ui/panels/ModelPlacing.h"
#include "ui/panels/StageObjectCreation.h"
#include "ui/panels/ViewportSettingsMenu.h"
#include "ui/panels/ViewportWindow.h"

#include <imgui.h>

#include <vector>

namespace
{
// The cursor must lie this far inside the picture's window for the viewport to count as hovered.
constexpr float kHoverInset = 20.0f;
// The Properties tool window's place in the window registry.
constexpr int kPropertiesWindow = 21;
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
};

MouseState& State()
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
    {
        // A 3D-model asset becomes its model objects where it is dropped, 1 m above the floor.
        auto* asset = dynamic_cast<VAsset*>(first);
        StageViewport* viewport = GetStageViewport();
        const glm::vec3 point = viewport ? RayHitOnPlane(*viewport, at, glm::vec3(0.0f, 1.0f, 0.0f)) : glm::vec3(0.0f, 1.0f, 0.0f);
        if (!asset || !PlaceModelAsset(asset, point, glm::ivec2(1920, 1080)))
            LogMessage("Viewport", LogLevel_Warning, "Only 3D models can be dropped on the stage");
        return;
    }
    default: return;
    }
}

// A left press on an object: what a drag would carry out.
void PreparePendingDrag(StageViewport& viewport, ViewportActor* under)
{
    MouseState& s = State();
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
    MouseState& s = State();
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

ViewportMouseHooks& GetViewportMouseHooks()
{
    static ViewportMouseHooks hooks;
    return hooks;
}

void OpenEditorsOfSelectedObjects()
{
    for (ViewportActor* a : std::vector<ViewportActor*>(GetObjectsWindow().SelectedObjects))
        if (a && (a->Type == ViewportActorType_Projector || a->Type == ViewportActorType_Okul ||
                  a->Type == ViewportActorType_OkulSystem))
            a->OpenEditor();
}

void HandleViewportMouse(StageViewport& viewport, float originX, float originY, bool hovered)
{
    MouseState& s = State();
    const ImGuiIO& io = ImGui::GetIO();
    const glm::vec2 at(io.MousePos.x - originX, io.MousePos.y - originY);
    const ImVec2 windowMin = ImGui::GetWindowPos(), windowSize = ImGui::GetWindowSize();
    const bool inside = io.MousePos.x >= windowMin.x + kHoverInset && io.MousePos.y >= windowMin.y + kHoverInset &&
                        io.MousePos.x <= windowMin.x + windowSize.x - kHoverInset &&
                        io.MousePos.y <= windowMin.y + windowSize.y - kHoverInset;
    if (!hovered || !inside)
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
    const bool measuring = IsMeasureModeActive() || IsMeasurePointDragged();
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
        if (const auto& open = GetViewportMouseHooks().openSelectedObjectEditor) open();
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
            else if (!measuring && viewport.dragMode != ViewportDrag_Object)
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
