#include "stage/StageRegistration.h"
#include "timeline/TimelineAdding.h"
#include "stage/StageDmxIndex.h"
#include "stage/ObjectsWindow.h"
#include "stage/ObjectsStatusLine.h"
#include "stage/ProjectionStudy.h"
#include "stage/ThumbnailsWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoApplier.h"
#include "core/object/VMovableElement.h"
#include "core/util/JsonWriter.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "catalogue/VLayerWindow.h"
#include "stage/outputs/ContentSource.h"
#include "stage/SceneRoot.h"
#include "stage/StageDragDrop.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectEditing.h"
#include "stage/StagePinBindings.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "catalogue/AddNodeMenu.h"
#include "catalogue/DroppedItems.h"
#include "stage/ViewportSection.h"
#include "stage/ViewportRegistration.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportMeasures.h"
#include "stage/TransformGizmo.h"

namespace
{
// Reset steps of the stage, at their places in the reset order.
constexpr int kResetCanvasCollections = 14;
constexpr int kResetStageObjects = 15;
constexpr int kResetStoredCameras = 16;
// The Objects tool window's place in the window registry.
constexpr int kObjectsToolWindow = 22;
constexpr int kThumbnailsToolWindow = 24;

// The browser's selection, as the drags of the selection read it.
void ObjectsWindowSelection(std::vector<VXObjectCollection*>& collections, std::vector<ViewportActor*>& objects)
{
    const ObjectsWindow& w = GetObjectsWindow();
    collections = w.SelectedCollections;
    objects = w.SelectedObjects;
}

// The names new stage objects are made unique against.
// The names a new stage object must stay clear of: every object's, then every folder's, so
// that an object never takes the name of a folder it is listed beside.
std::vector<std::string> StageObjectNames()
{
    std::vector<std::string> names;
    for (ViewportActor* a : CollectEveryActor()) names.emplace_back(a->Name.Text());
    for (VXObjectCollection* folder : ObjectCollectionList())
        if (folder) names.emplace_back(folder->Name.Text());
    return names;
}

ViewportActor* CastToActor(VXObject* object) { return AsViewportActor(object); }
VXObject* ActorToObject(ViewportActor* actor) { return actor; }

ObjectUndoHandlers ActorUndoHandlers()
{
    return ObjectUndoHandlers{[](const JsonValue& data) { return CreateStageObject(data, false) != nullptr; },
                              [](const JsonValue& data) { return ApplyActorUndoEvent(data); }};
}

ObjectUndoHandlers FolderUndoHandlers()
{
    return ObjectUndoHandlers{[](const JsonValue& data) { return ApplyCollectionUndoEvent(data, false); },
                              [](const JsonValue& data) { return ApplyCollectionUndoEvent(data, true); }};
}
}  // namespace

void RegisterStageClasses()
{
    UpwardCast<ViewportActor>::fn = &CastToActor;
    UpwardCast<ViewportActor>::toObject = &ActorToObject;
    BindStagePinLinks();
    SelectionHooks& selection = GetSelectionHooks();
    selection.setSelected = [](ViewportActor* a) {
        if (a) a->Selected = true;
    };
    // A stage object keeps its parent while a record or a peer changes Parent, so that it can
    // leave that parent with its world placement kept.
    ObjectModelHooks& hooks = GetObjectModelHooks();
    hooks.beforePropertyApply = [](VXObject& object, uint32_t propId) {
        if (propId != PropId_Parent) return;
        if (ViewportActor* a = AsViewportActor(&object)) a->PreviousParent = a->Parent.current;
    };
    hooks.afterOwnerNotified = [](VXObject& object, uint32_t propId) {
        if (propId != PropId_Parent) return;
        if (ViewportActor* a = AsViewportActor(&object)) a->PreviousParent = nullptr;
    };
}

void UnregisterStageClasses()
{
    UpwardCast<ViewportActor>::fn = nullptr;
    UpwardCast<ViewportActor>::toObject = nullptr;
    UnbindStagePinLinks();
    SelectionHooks& selection = GetSelectionHooks();
    selection.setSelected = nullptr;
    ObjectModelHooks& hooks = GetObjectModelHooks();
    hooks.beforePropertyApply = nullptr;
    hooks.afterOwnerNotified = nullptr;
}

void RegisterStage(Registrar& r)
{
    RegisterStageClasses();
    r.UndoHandlers(VXType_ViewportActor, ActorUndoHandlers());
    r.UndoHandlers(VXType_ObjectCollection, FolderUndoHandlers());
    // A node window that gets a dropped canvas or stage object reads its type and resolution.
    DroppedItemQueries& dropped = GetDroppedItemQueries();
    dropped.actorType = [](VDragDropItem* item) {
        auto* actor = dynamic_cast<ViewportActor*>(item);
        return actor ? static_cast<int32_t>(actor->Type) : -1;
    };
    // So does a timeline that gets a dragged stage object.
    GetTimelineAddingHooks().actorTypeOf = [](VDragDropItem* item) {
        auto* actor = dynamic_cast<ViewportActor*>(item);
        return actor ? static_cast<int>(actor->Type) : -1;
    };
    dropped.resolution = [](VDragDropItem* item) {
        auto* actor = dynamic_cast<ViewportActor*>(item);
        return actor ? actor->GetResolution() : glm::ivec2(0);
    };
    // Older content-source files name their canvas areas by text.
    GetContentSourceHooks().findCanvasInputAreaByText = &FindCanvasAreaByName;
    // A node window's canvas frames itself green or red for what the stage says of a drag.
    GetLayerWindowDropHooks().canDrop = [](bool& accepted) { return CanDropPayloadOn(DropTarget_NodeWindow, accepted); };
    BindStageIndexSlots();

    // The per-frame steps: the frame start, the warnings' name list, the folders' pending
    // parents and the stage transform step after the canvas maps.
    r.Update(UpdateRow::StageFrameStart, [] {
        if (SceneRoot* root = GetSceneRoot()) root->BeginFrame();
    });
    r.Update(UpdateRow::StageNameList, [] { StageWarnings().clear(); });
    r.Update(UpdateRow::CollectionReferences, [] {
        if (SceneRoot* root = GetSceneRoot()) root->ResolveCollectionReferences();
    });
    r.Update(UpdateRow::CanvasesAndTransforms, [] {
        if (SceneRoot* root = GetSceneRoot()) root->UpdateTransforms();
    });

    // The project file: the stage is read in its load stage by the section's key.
    r.Section(
        "Viewport", [](const JsonValue& section) { ReadViewportSection(section); },
        [](JsonWriter& w, bool) { WriteViewportSection(w); });

    // The stored camera positions, read in the load stage after the stage itself.
    r.Section(
        "Renderer", [](const JsonValue& section) { ReadRendererSection(section); },
        [](JsonWriter& w, bool) { WriteRendererSection(w); });

    // The object browser: its controller, its selection set, the names of new objects, the
    // drags of its selection, the search refresh after edits and its tool window.
    r.Controller(ControllerRow::ObjectsWindow, [] { GetObjectsWindow(); });
    r.SelectionSet(SelectionSet_Objects, [] { GetObjectsWindow().ClearSelection(); });
    SetObjectNameSource(0, &StageObjectNames);
    GetStageDragDropHooks().objectsWindowSelection = &ObjectsWindowSelection;
    GetNodeMenuLinks().selectedStageObjects = [] {
        std::vector<VDragDropItem*> items;
        for (ViewportActor* a : GetObjectsWindow().SelectedObjects) items.push_back(a);
        return items;
    };
    SetObjectsSearchRefresher([](uint32_t bits) { GetObjectsWindow().ApplySearchFilter(bits); });
    GetRecordStageHandlers().afterRecordApplied = [] { GetObjectsWindow().ApplySearchFilter(ObjectsView_Objects); };
    r.WindowBody(kObjectsToolWindow, [] {
        GetObjectsWindow().Draw(kObjectsToolWindowFlags);
        // Under the panel: how many collections and objects the stage holds.
        DrawObjectsStatusLine();
    });
    // The content of canvases, throwers and projectors as tiles.
    r.WindowBody(kThumbnailsToolWindow, [] { DrawThumbnailsWindow(); });

    // The 3D view of the stage and its window.
    RegisterStageViewport(r);
    // The projection study: its controller, frame and shut-down rows, removal listener, reset
    // step 12, project section, tool window and its picture in the viewport.
    RegisterProjectionStudy(r);
    // The move, rotate and scale handles over the selection, in that viewport.
    RegisterTransformGizmo(r);

    r.Reset(kResetCanvasCollections, [] {
        auto& list = CanvasCollectionList();
        for (VXObjectCollection* f : list)
            if (f && IsObjectListed(f)) RemoveObject(f);
        list.clear();
    });
    r.Reset(kResetStageObjects, [] {
        // The browser lets go of everything before the objects go.
        GetObjectsWindow().ClearSelection();
        ClearStage();
        GetViewportSectionOptions() = ViewportSectionOptions{};
    });
    r.Reset(kResetStoredCameras, [] { ClearStoredCameras(); });
    // The measures go with the stage objects, before the master list is emptied.
    r.Reset(kResetStageObjects, [] { ClearMeasures(); });
    RegisterViewportMeasures(r);
}

void UnregisterStage()
{
    GetTimelineAddingHooks().actorTypeOf = nullptr;
    SetObjectNameSource(0, nullptr);
    GetStageDragDropHooks().objectsWindowSelection = nullptr;
    GetNodeMenuLinks().selectedStageObjects = nullptr;
    SetObjectsSearchRefresher(nullptr);
    GetRecordStageHandlers().afterRecordApplied = nullptr;
    GetObjectsWindow().ClearSelection();
    GetDroppedItemQueries().actorType = nullptr;
    GetDroppedItemQueries().resolution = nullptr;
    GetLayerWindowDropHooks().canDrop = nullptr;
    GetContentSourceHooks().findCanvasInputAreaByText = nullptr;
    UnbindStageIndexSlots();
    ClearMeasures();
    ClearStoredCameras();
    UnregisterTransformGizmo();
    UnregisterProjectionStudy();
    UnregisterStageViewport();
    UnregisterStageClasses();
}
