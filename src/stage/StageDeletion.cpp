// Removing the selected stage objects and collections as one undoable change, emptying the
// whole stage for a project change, and the selection reset that goes with a project change.
#include "stage/ObjectsWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/ViewportMeasures.h"
#include "stage/canvas/CanvasController.h"

#include <algorithm>

namespace
{
template <class T>
void SetReference(VXObjectRefProperty<T>& property, std::nullptr_t, bool recorded)
{
    if (!property.current) return;
    if (recorded)
        property.Set(nullptr);
    else
        property.SetSilently(nullptr);
}
}  // namespace

void ObjectsWindow::DeleteSelected()
{
    UndoController* undo = GetUndoController();
    const bool recorded = undo && InTransaction() && UndoSuppressDepth() == 0;

    // The collections let go of their members and sub-collections, which stay on the stage at
    // the top level.
    const std::vector<VXObjectCollection*> folders = SelectedCollections;
    for (VXObjectCollection* folder : folders)
    {
        if (!folder || !IsObjectListed(folder)) continue;
        if (VXObjectCollection* parent = folder->Parent.current)
            if (IsObjectListed(parent)) EraseFromList(parent->Collections, folder, recorded);
        for (ViewportActor* member : folder->Children.items)
            if (member && member->Collection.current == folder) SetReference(member->Collection, nullptr, recorded);
        ClearList(folder->Children, recorded);
        for (VXObjectCollection* sub : folder->Collections.items)
            if (sub && sub->Parent.current == folder) SetReference(sub->Parent, nullptr, recorded);
        ClearList(folder->Collections, recorded);
    }

    // The selected objects (canvases too) leave their collections and their groups.
    std::vector<ViewportActor*> everything = CollectEveryActor();
    for (ViewportActor* a : everything)
    {
        if (!a->Selected) continue;
        SurfacePointPlacingRecord& placing = SurfacePointPlacing();
        if (placing.mode != 0 && placing.target == a)
        {
            placing.mode = 0;
            placing.target = nullptr;
        }
        if (VXObjectCollection* folder = a->Collection.current)
        {
            if (IsObjectListed(folder)) EraseFromList(folder->Children, a, recorded);
            SetReference(a->Collection, nullptr, recorded);
        }
        if (a->Parent.current) a->DetachFromParent();
    }

    // The selected collections go.
    std::vector<VXObjectCollection*>& list = ObjectCollectionList();
    const std::vector<VXObjectCollection*> listed = list;
    for (VXObjectCollection* folder : listed)
    {
        if (!folder || !IsSelected(folder)) continue;
        if (recorded) undo->RecordObjectRemoved(*folder);
        DeselectCollection(folder);
        NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(folder)));
        list.erase(std::remove(list.begin(), list.end(), folder), list.end());
        RemoveObject(folder);
    }

    // The selected stage objects go (canvases are the canvas maps' to delete): every holder
    // lets go, the scene list loses them as one change, then each is recorded, logged and
    // removed.
    std::vector<ViewportActor*> going;
    if (SceneRoot* root = GetSceneRoot())
        for (ViewportActor* a : root->ActorCollection.items)
            if (a && a->Selected && a->Type != ViewportActorType_Canvas) going.push_back(a);
    if (!going.empty())
    {
        for (ViewportActor* a : going)
        {
            NotifyObjectRemoved(RemovalPayload(a));
            if (a->Parent.current) a->DetachFromParent();
            DeselectActor(a);
            a->Selected = false;
        }
        if (SceneRoot* root = GetSceneRoot())
        {
            if (recorded) root->ActorCollection.BeginBatch();
            for (ViewportActor* a : going) EraseFromList(root->ActorCollection, a, recorded);
            if (recorded) root->ActorCollection.FlushChanges();
        }
        for (ViewportActor* a : going)
        {
            if (recorded) undo->RecordObjectRemoved(*a);
            LogMessage("Viewport", LogLevel_Info, "\"%s\" removed", a->Name.Text());
            RemoveObject(a);
        }
    }

    RequestStageRoutingRefresh();
    ApplySearchFilter(ObjectsView_Objects);
}

void DeleteSelectionAsUndoStep()
{
    ScopedUndoStep step("");
    ObjectsWindow& w = GetObjectsWindow();
    // The stage's own deletion leaves canvases on the stage: those selected here go through the
    // canvas maps, which alone take their places in the canvas folders and lists. What the canvas
    // maps had selected besides stays selected there.
    std::vector<ViewportActor*> canvases;
    for (ViewportActor* a : w.SelectedObjects)
        if (a && a->Type == ViewportActorType_Canvas && a->Selected) canvases.push_back(a);
    w.DeleteSelected();
    if (CanvasController* controller = GetCanvasController(); controller && !canvases.empty())
    {
        std::vector<ViewportActor*> keptCanvases;
        for (ViewportActor* c : controller->selectedCanvases)
            if (std::find(canvases.begin(), canvases.end(), c) == canvases.end()) keptCanvases.push_back(c);
        const std::vector<VXObjectCollection*> keptFolders = controller->selectedCanvasCollections;
        controller->selectedCanvases = canvases;
        controller->selectedCanvasCollections.clear();
        controller->DeleteSelectedCanvases();
        controller->selectedCanvases = keptCanvases;
        controller->selectedCanvasCollections = keptFolders;
    }
    if (const int measure = GetMeasureList().selected; measure >= 0) RemoveMeasure(measure);
}

void ClearStage()
{
    SurfacePointPlacing() = SurfacePointPlacingRecord{};
    RemoveAllStageObjects();
    RemoveAllStageCollections();
    ObjectsWindow& w = GetObjectsWindow();
    GetMeasureList().selected = -1;
    if (StageViewport* viewport = GetStageViewport()) viewport->LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
    w.SearchText.clear();
}

void ResetSelectionForProjectChange(int32_t measureIndex)
{
    GetObjectsWindow().ClearSelection();
    // The timelines, assets, output maps, variables and canvas maps clear their own sets.
    ClearSelections(SelectionSet_TimelineElements | SelectionSet_Assets | SelectionSet_OutputMaps |
                    SelectionSet_GlobalVariables | SelectionSet_CanvasMaps);
    // The one selected-measure index, read by the viewport, the measurement table, the
    // Properties window and the viewport's Delete.
    GetMeasureList().selected = measureIndex;
}
