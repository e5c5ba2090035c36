#include "stage/canvas/CanvasController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "catalogue/VLayerWindow.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentAreaWindowEditor.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/objects/Canvas.h"
#include "ui/KeyboardState.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
std::unique_ptr<CanvasController>& Instance()
{
    static std::unique_ptr<CanvasController> controller;
    return controller;
}

template <class T>
bool Contains(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T>
void AppendOnce(std::vector<T*>& list, T* item)
{
    if (item && !Contains(list, item)) list.push_back(item);
}

template <class T, class U>
bool EraseItem(std::vector<T*>& list, const U* item)
{
    const auto end = std::remove_if(list.begin(), list.end(), [item](T* t) {
        return static_cast<const void*>(static_cast<const U*>(t)) == static_cast<const void*>(item);
    });
    const bool found = end != list.end();
    list.erase(end, list.end());
    return found;
}

// The objects of a selection list lose the selected flag the list gave them, and the list empties.
// The stage's selection shares the flag, and the viewport, the gizmo and Delete act on what it
// holds: those objects stay selected until the stage lets go of them.
void UnselectObjects(std::vector<ViewportActor*>& objects)
{
    const std::vector<ViewportActor*>& stage = GetObjectsWindow().SelectedObjects;
    for (ViewportActor* object : objects)
        if (object && std::find(stage.begin(), stage.end(), object) == stage.end()) object->Selected = false;
    objects.clear();
}

// Erases one object from an object-list property: recorded inside an open undo step, else
// directly without a record.
template <class P, class V>
void SetReference(P& property, V value, bool recorded)
{
    if (recorded)
        property.Set(value);
    else
        property.SetSilently(value);
}

void UnselectAreas(ContentSource* source)
{
    if (!source) return;
    if (source->DefaultArea) source->DefaultArea->SelectMode = 0;
    for (InputContentArea* area : source->Areas)
        if (area) area->SelectMode = 0;
}
}  // namespace

// ---- presets ---------------------------------------------------------------------------------------

const std::array<CanvasPreset, 4>& CanvasPresets()
{
    // The presets are the resolution preset table's entries, in its order.
    static const std::array<CanvasPreset, 4> presets = [] {
        static_assert(ResolutionPresetLabels.size() == 4, "one canvas preset per resolution preset");
        std::array<CanvasPreset, 4> made{};
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = CanvasPreset{ResolutionPresetLabels[i].value, ResolutionPresetLabels[i].label};
        return made;
    }();
    return presets;
}

glm::ivec2 CanvasPresetResolution(int32_t preset)
{
    switch (preset)
    {
    case 0: return {3840, 2160};
    case 1: return {1920, 1200};
    case 2: return {1920, 1080};
    case 3: return {1280, 720};
    default: return {640, 360};
    }
}

const CanvasPreset* DrawCanvasPresetMenu()
{
    const CanvasPreset* chosen = nullptr;
    const int heldDigit = GetPressedDigit();
    for (size_t i = 0; i < CanvasPresets().size(); ++i)
    {
        const CanvasPreset& preset = CanvasPresets()[i];
        const std::string shortcut = std::to_string(i + 1);
        const bool clicked = ImGui::MenuItem(preset.label, shortcut.c_str());
        if (clicked || heldDigit == static_cast<int>(i))
        {
            chosen = &preset;
            ImGui::CloseCurrentPopup();
        }
    }
    return chosen;
}

VCanvas* CreateCanvas(int32_t preset)
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return nullptr;
    const glm::ivec2 resolution = CanvasPresetResolution(preset);
    UndoController* undo = GetUndoController();
    // Joins a step the caller opened (a menu action that does more); else it is a step alone.
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");

    const size_t before = root->CanvasCollection.Size();
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(resolution);
    canvas->Name.SetText("Canvas " + std::to_string(before + 1));
    const bool recording = undo && InTransaction() && UndoSuppressDepth() == 0;
    // Recorded before the list change, so an undo takes it out of the list before removing it.
    if (recording) undo->RecordObjectCreated(*canvas);
    if (recording)
        root->CanvasCollection.PushBack(canvas);
    else
        root->CanvasCollection.Items().push_back(canvas);
    if (VideoOutputController* outputs = GetVideoOutputController()) outputs->AddContentSourceFor(canvas);

    if (opened) undo->EndTransaction(true);
    return canvas;
}

// ---- selection -------------------------------------------------------------------------------------

void CanvasController::ClearSelection()
{
    UnselectObjects(selectedCanvases);
    selectedCanvasCollections.clear();
    UnselectObjects(selectedObjects);
    selectedObjectCollections.clear();
    SceneRoot* root = GetSceneRoot();
    if (!root) return;
    for (VCanvas* canvas : root->CanvasCollection.Items())
        if (canvas) UnselectAreas(canvas->SourceEntry);
    std::vector<ViewportActor*> targets;
    CollectActorsOfTypes(targets, MapViewActorTypes);
    for (ViewportActor* target : targets)
    {
        if (!target || !target->ContentSources) continue;
        for (OutputContentArea* area : target->ContentSources->Blocks)
        {
            if (!area) continue;
            area->SelectMode = 0;
            // An open layout of the area lets go of its own selection too.
            if (ContentAreaWindowEditor* layout = AreaLayoutOf(*area)) layout->ClearSelection();
        }
    }
}

void CanvasController::SelectCanvas(ViewportActor* canvas)
{
    if (!canvas) return;
    AppendOnce(selectedCanvases, canvas);
    canvas->Selected = true;
}

void CanvasController::SelectCanvasCollection(VXObjectCollection* collection, bool recursive, bool markRow)
{
    CollectionSelection{selectedCanvases, selectedCanvasCollections}.Add(collection, recursive);
    // The row is stamped once: every stamp of its members would give the same counter. A folder
    // is taken whole, Shift held or not, so its row only moves the anchor.
    if (markRow) canvasListState.StampRow(false);
}

void CanvasController::SelectObjectCollection(VXObjectCollection* collection, bool recursive)
{
    CollectionSelection{selectedObjects, selectedObjectCollections}.Add(collection, recursive);
}

bool CanvasController::IsCanvasSelected(const ViewportActor* canvas) const
{
    return Contains(selectedCanvases, canvas);
}

void CanvasController::OnObjectRemoved(const RemovalPayload& removed)
{
    VXObject* object = RemovedObjectOf(removed);
    if (!object) return;
    // Every list lets go, so that no later clearing or drawing reaches a destroyed object; an
    // object that left a list is no longer selected by it.
    for (std::vector<ViewportActor*>* list : {&selectedCanvases, &selectedObjects})
        for (ViewportActor* actor : *list)
            if (static_cast<VXObject*>(actor) == object) actor->Selected = false;
    EraseItem(selectedCanvases, object);
    EraseItem(selectedObjects, object);
    EraseItem(selectedCanvasCollections, object);
    EraseItem(selectedObjectCollections, object);
    ForgetTargetFrame(object);
    if (heldArea == object) heldArea = nullptr;
    if (mResizeArea == object) mResizeArea = nullptr;
    if (mDeleteCanvasRequest == object) mDeleteCanvasRequest = nullptr;
    if (mDuplicateCanvasRequest == object) mDuplicateCanvasRequest = nullptr;
}

// ---- deletion --------------------------------------------------------------------------------------

void CanvasController::DeleteSelectedCanvases()
{
    UndoController* undo = GetUndoController();
    const bool recorded = undo && InTransaction() && UndoSuppressDepth() == 0;

    // The folders leave their parents; members and sub-folders lose them. A sub-folder that is
    // not selected itself stays, at the top level.
    const std::vector<VXObjectCollection*> folders = selectedCanvasCollections;
    for (VXObjectCollection* folder : folders)
    {
        if (!folder || !IsObjectListed(folder)) continue;
        if (VXObjectCollection* parent = folder->Parent.current)
            if (IsObjectListed(parent)) EraseFromList(parent->Collections, folder, recorded);
        for (ViewportActor* member : folder->Children.Items())
            if (member && member->Collection.current == folder) SetReference(member->Collection, nullptr, recorded);
        ClearList(folder->Children, recorded);
        for (VXObjectCollection* sub : folder->Collections.Items())
            if (sub && sub->Parent.current == folder) SetReference(sub->Parent, nullptr, recorded);
        ClearList(folder->Collections, recorded);
    }

    // The canvases leave their folders.
    const std::vector<ViewportActor*> canvases = selectedCanvases;
    for (ViewportActor* canvas : canvases)
    {
        if (!canvas || !IsObjectListed(canvas)) continue;
        if (VXObjectCollection* folder = canvas->Collection.current)
        {
            if (IsObjectListed(folder)) EraseFromList(folder->Children, canvas, recorded);
            SetReference(canvas->Collection, nullptr, recorded);
        }
    }

    // The selected folders go.
    std::vector<VXObjectCollection*>& list = CanvasCollectionList();
    const std::vector<VXObjectCollection*> listed = list;
    for (VXObjectCollection* folder : listed)
    {
        if (!Contains(selectedCanvasCollections, folder)) continue;
        if (recorded) undo->RecordObjectRemoved(*folder);
        EraseItem(selectedCanvasCollections, folder);
        NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(folder)));
        list.erase(std::remove(list.begin(), list.end(), folder), list.end());
        RemoveObject(folder);
    }

    // The canvases go: every holder lets go, the scene list loses them as one change, then
    // each is recorded, logged and removed.
    std::vector<ViewportActor*> going;
    for (ViewportActor* canvas : canvases)
        if (canvas && IsObjectListed(canvas) && AsCanvas(canvas)) going.push_back(canvas);
    if (!going.empty())
    {
        for (ViewportActor* canvas : going)
        {
            NotifyObjectRemoved(RemovalPayload(canvas));
            EraseItem(selectedCanvases, canvas);
        }
        if (SceneRoot* root = GetSceneRoot())
        {
            if (recorded) root->CanvasCollection.BeginBatch();
            for (ViewportActor* canvas : going) EraseFromList(root->CanvasCollection, canvas, recorded);
            if (recorded) root->CanvasCollection.FlushChanges();
        }
        for (ViewportActor* canvas : going)
        {
            if (recorded) undo->RecordObjectRemoved(*canvas);
            LogMessage("Viewport", LogLevel_Info, "\"%s\" removed", canvas->Name.Text());
            RemoveObject(canvas);
        }
    }
    // What is left selected that is not a canvas (a stale entry) is dropped too.
    selectedCanvases.erase(std::remove_if(selectedCanvases.begin(), selectedCanvases.end(),
                                          [](ViewportActor* a) { return !a || !IsObjectListed(a); }),
                           selectedCanvases.end());
    // Every caller ends here: the project has unsaved changes, and a folder listed only for a
    // canvas that went is no longer a match of the browser's filter.
    if (auto& sink = GetProjectModifiedSink()) sink();
    ApplyCanvasFilter();
}

bool CanvasController::ApplyCollectionUndo(const rapidjson::Value& record, bool remove)
{
    unsigned id = 0;
    if (!record.IsObject() || !ReadJsonUint("VXId", record, id)) return false;
    if (!remove)
    {
        auto* folder = CreateObjectFromJson<VXObjectCollection>(record, VXType_CanvasCollection);
        if (!folder) return false;
        folder->ReadJson(record);
        CanvasCollectionList().push_back(folder);
        return true;
    }
    ClearSelections(SelectionSet_Objects | SelectionSet_TimelineElements | SelectionSet_Assets |
                    SelectionSet_OutputMaps | SelectionSet_GlobalVariables | SelectionSet_CanvasMaps);
    // Only a canvas folder is taken; the kind of the record is checked against the object.
    auto* folder = dynamic_cast<VXObjectCollection*>(FindObjectById(id));
    if (folder && folder->VXType == VXType_CanvasCollection) AppendOnce(selectedCanvasCollections, folder);
    DeleteSelectedCanvases();
    return true;
}

// ---- the instance ----------------------------------------------------------------------------------

CanvasController* GetCanvasController() { return Instance().get(); }

void CreateCanvasController()
{
    if (!Instance()) Instance() = std::make_unique<CanvasController>();
}

void DestroyCanvasController() { Instance().reset(); }
