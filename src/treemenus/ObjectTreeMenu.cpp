// The right-click menu of the stage-object trees: the Objects window and the viewport, the
// receiving objects of the canvas maps and the output maps. It offers what suits the selection
// of the asking tree, runs at most one action per frame, and makes new collections through its
// name popup.
#include "treemenus/ObjectTreeMenu.h"

#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/canvas/CanvasController.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageHierarchy.h"
#include "stage/StageDragDrop.h"
#include "stage/StageObjectJson.h"
#include "stage/VpCaptureDevice.h"
#include "stage/objects/StageObjectInsertion.h"
#include "ui/Buttons.h"
#include "ui/ScopedFlags.h"
#include "ui/TreeContextMenus.h"
#include "treemenus/TreeMenuCommon.h"
#include "treemenus/TreeMenuHooks.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>

using namespace treemenu;

namespace
{
constexpr const char* kObjectTreeMenuMenuPopup = "objects_child_context_menu";
constexpr const char* kObjectTreeMenuCollectionPopup = "context_for_add_library_vpmenu";
constexpr int kObjectTreeMenuKeyEnter = 13;

// The action priority: the first set bit runs.
constexpr uint32_t kObjectTreeMenuPriority[] = {
    ObjectMenu_Organize, ObjectMenu_PutToNullParent, ObjectMenu_SelectChildren, ObjectMenu_Show,
    ObjectMenu_Hide, ObjectMenu_Lock, ObjectMenu_Unlock, ObjectMenu_ShowLabel, ObjectMenu_HideLabel,
    ObjectMenu_Focus, ObjectMenu_Duplicate, ObjectMenu_DuplicateWithChildren, ObjectMenu_Unlink,
    ObjectMenu_Delete, ObjectMenu_Setup, ObjectMenu_LookAtTarget, ObjectMenu_ReloadModel, ObjectMenu_Export,
    ObjectMenu_ContentOverride,
};

bool IsType(const ViewportActor* a, std::initializer_list<int32_t> types)
{
    return a && std::find(types.begin(), types.end(), a->Type) != types.end();
}

bool AllOf(const std::vector<ViewportActor*>& objects, std::initializer_list<int32_t> types)
{
    return std::all_of(objects.begin(), objects.end(), [&](const ViewportActor* a) { return IsType(a, types); });
}

bool ObjectTreeMenuHasContents(const VXObjectCollection* c) { return c && (!c->Children.items.empty() || !c->Collections.items.empty()); }

bool IsViewport(uint32_t context) { return (context & ObjectMenuContext_Viewport) != 0; }

// The selection the context names.
void ContextSelection(uint32_t context, std::vector<VXObjectCollection*>& collections, std::vector<ViewportActor*>& objects)
{
    collections.clear();
    objects.clear();
    if (IsViewport(context) && (context & ObjectMenuContext_ObjectList))
    {
        const ObjectsWindow& w = GetObjectsWindow();
        collections = w.SelectedCollections;
        objects = w.SelectedObjects;
    }
    else if (context & (ObjectMenuContext_Viewport | ObjectMenuContext_Canvas))
    {
        if (CanvasController* canvas = GetCanvasController())
        {
            collections = canvas->selectedObjectCollections;
            objects = canvas->selectedObjects;
        }
    }
    else if (context & ObjectMenuContext_Output)
    {
        if (const auto& read = GetStageDragDropHooks().outputMapsSelection) read(collections, objects);
    }
    collections.erase(std::remove(collections.begin(), collections.end(), nullptr), collections.end());
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
}

const char* ContextHeading(uint32_t context)
{
    if (IsViewport(context)) return "Viewport context:";
    if (context & ObjectMenuContext_Canvas) return "Canvas context:";
    return "Output context:";
}

bool SurfacePickActive()
{
    const auto& active = GetObjectTreeMenuHooks().surfacePickActive;
    return active && active();
}

// The offered set for the selection (the open request's computation).
uint32_t ObjectTreeMenuComputeOffer(ComplexObjectWindowContextMenu& menu)
{
    const uint32_t context = menu.context;
    std::vector<VXObjectCollection*> C;
    std::vector<ViewportActor*> A;
    ContextSelection(context, C, A);
    if (A.empty() && C.empty()) return ObjectMenu_Organize;
    const bool viewport = IsViewport(context);
    const bool canvas = !viewport && (context & ObjectMenuContext_Canvas);
    uint32_t offer = 0;
    if (viewport)
    {
        offer |= ObjectMenu_Duplicate | ObjectMenu_Delete;
        for (const VXObjectCollection* c : GetObjectsWindow().SelectedCollections)
            if (ObjectTreeMenuHasContents(c)) offer |= ObjectMenu_SelectChildren;
    }
    if (A.size() == 1)
    {
        const ViewportActor* a = A.front();
        if (viewport)
        {
            if (a->Type == ViewportActorType_NullObject && !a->Children.items.empty()) offer |= ObjectMenu_SelectChildren;
            offer |= a->Hidden.current ? ObjectMenu_Show : ObjectMenu_Hide;
            offer |= a->Locked.current ? ObjectMenu_Unlock : ObjectMenu_Lock;
            offer |= a->ShowLabel ? ObjectMenu_HideLabel : ObjectMenu_ShowLabel;
        }
        else
        {
            // The maps' own view flag, not the stage's.
            const bool shown = canvas ? a->ShownInCanvasMaps : a->ShownInOutputMaps;
            offer |= shown ? ObjectMenu_Hide : ObjectMenu_Show;
        }
        if (a->Collection.current || a->Parent.current) offer |= ObjectMenu_Unlink;
    }
    else if (C.size() == 1)
    {
        const VXObjectCollection* c = C.front();
        if (viewport)
        {
            offer |= c->Hidden.current ? ObjectMenu_Show : ObjectMenu_Hide;
            offer |= c->Locked.current ? ObjectMenu_Unlock : ObjectMenu_Lock;
        }
        else
        {
            const bool shown = canvas ? c->ShownInCanvasMaps : c->ShownInOutputMaps;
            offer |= shown ? ObjectMenu_Hide : ObjectMenu_Show;
        }
        if (c->Parent.current) offer |= ObjectMenu_Unlink;
    }
    if (!A.empty())
    {
        if (viewport) offer |= ObjectMenu_Focus;
        if (C.empty())
        {
            using T = ViewportActorType_;
            if (viewport) offer |= ObjectMenu_PutToNullParent;
            if (viewport && AllOf(A, {T::ViewportActorType_Projector, T::ViewportActorType_Fixture, T::ViewportActorType_Okul}))
                offer |= ObjectMenu_Setup;
            if (viewport && AllOf(A, {T::ViewportActorType_Thrower, T::ViewportActorType_Projector, T::ViewportActorType_Okul}))
            {
                auto* device = A.size() == 1 ? dynamic_cast<VpCaptureDevice*>(A.front()) : nullptr;
                offer |= device && device->LookAtMode ? ObjectMenu_LookAtTargetOn : ObjectMenu_LookAtTarget;
            }
            if (AllOf(A, {T::ViewportActorType_VideoScreen, T::ViewportActorType_Thrower, T::ViewportActorType_Projector,
                          T::ViewportActorType_Fixture, T::ViewportActorType_Model3D, T::ViewportActorType_Okul}))
                offer |= ObjectMenu_ContentOverride | ObjectMenu_Export;
            if (viewport && AllOf(A, {T::ViewportActorType_Model3D})) offer |= ObjectMenu_ReloadModel;
            if (viewport && AllOf(A, {T::ViewportActorType_VideoScreen, T::ViewportActorType_Primitive, T::ViewportActorType_Model3D}))
                offer |= ObjectMenu_RenderMode;
            if (std::all_of(A.begin(), A.end(), [](const ViewportActor* a) {
                    return a->Type == ViewportActorType_NullObject && !a->Children.items.empty();
                }))
                offer |= ObjectMenu_DuplicateWithChildren;
        }
    }
    else if (viewport && std::any_of(C.begin(), C.end(), ObjectTreeMenuHasContents))
    {
        offer |= ObjectMenu_DeleteContents;
    }
    offer |= ObjectMenu_Organize;
    menu.addMode = true;
    return offer;
}

// ---- actions -------------------------------------------------------------------------------------

void OpenCollectionPopup(ComplexObjectWindowContextMenu& menu)
{
    menu.SetName("Collection " + std::to_string(ObjectCollectionList().size()));
    GetNewCanvasInputs().focusRequest = true;
    ImGui::OpenPopup(kObjectTreeMenuCollectionPopup);
}

void ObjectTreeMenuCreateCollectionFromPopup(ComplexObjectWindowContextMenu& menu)
{
    InUndoStep([&] {
        VXObjectCollection* made = NewObjectCollection(menu.name.empty() ? "(empty)" : menu.name);
        if (!made) return;
        if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*made);
        ObjectsWindow& w = GetObjectsWindow();
        if (menu.addMode)
        {
            StartSelectionDrag(nullptr, menu.context & (ObjectMenuContext_Viewport | ObjectMenuContext_Canvas |
                                                        ObjectMenuContext_Output | ObjectMenuContext_ObjectList));
            MoveIntoObjectCollection(DragDropState().payload, *made);
            ClearDragPayload();
        }
        else if (menu.nestMode && !w.SelectedCollections.empty() && w.SelectedCollections.front())
        {
            MoveIntoObjectCollection(made, *w.SelectedCollections.front());
        }
    });
    menu.Clear();
    GetObjectsWindow().ApplySearchFilter(ObjectsView_Objects);
}

void PutToNullParent()
{
    ObjectsWindow& w = GetObjectsWindow();
    const std::vector<ViewportActor*> objects = w.SelectedObjects;
    DeselectEverything();
    if (objects.empty()) return;
    if (!HasStageObjectMaker(ViewportActorType_NullObject))
    {
        LogMessage("Viewport", 2, "Null objects are not available: \"Put to Null parent\" did nothing");
        return;
    }
    // Where the objects stand in the world: the position of an object inside a group is its
    // place in that group, and a mean of those put the new parent away from its objects.
    glm::vec3 mean(0.0f);
    for (ViewportActor* a : objects) mean += a->Parent.current ? a->GetWorldPosition() : a->Position.current;
    mean /= static_cast<float>(objects.size());
    ViewportActor* null = nullptr;
    InUndoStep([&] {
        rapidjson::Document json(rapidjson::kObjectType);
        auto& alloc = json.GetAllocator();
        json.AddMember("Type", ViewportActorType_NullObject, alloc);
        rapidjson::Value pos(rapidjson::kArrayType);
        pos.PushBack(mean.x, alloc).PushBack(0.0f, alloc).PushBack(mean.z, alloc);
        json.AddMember("Pos", pos, alloc);
        null = CreateActorFromJson(AllocateObjectId(nullptr), json);
        if (!null) return;
        null->Position.SetSilently(glm::vec3(mean.x, 0.0f, mean.z));
        null->UpdateWorldMatrix();
        if (!AddStageObject(null)) return;
        std::vector<VDragDropItem*> items(objects.begin(), objects.end());
        VDragDropItemCollection payload(items);
        DropItemsOnGroupActor(&payload, null);
    });
    if (null) w.SelectActor(null, false, true);
}

void SelectChildren()
{
    ObjectsWindow& w = GetObjectsWindow();
    const std::vector<ViewportActor*> objects = w.SelectedObjects;
    const std::vector<VXObjectCollection*> collections = w.SelectedCollections;
    DeselectEverything();
    for (VXObjectCollection* c : collections) w.SelectCollection(c, true, false);
    for (ViewportActor* a : objects) w.SelectActor(a, true, false);
}

void SetViewFlag(uint32_t context, bool show)
{
    std::vector<VXObjectCollection*> C;
    std::vector<ViewportActor*> A;
    if (IsViewport(context))
    {
        GetObjectsWindow().SetSelectionFlag(PropId_Hidden, !show);
        return;
    }
    // The output maps' panel carries the choice out on its list's selection at its next draw.
    if (!(context & ObjectMenuContext_Canvas))
    {
        GetOutputMapsListMenu().RequestAction(show ? OutputListMenu_Show : OutputListMenu_Hide);
        return;
    }
    // The map view flags are view state: no undo record.
    ContextSelection(context, C, A);
    for (VXObjectCollection* c : C) c->ShownInCanvasMaps = show;
    for (ViewportActor* a : A) a->ShownInCanvasMaps = show;
}

void ObjectTreeMenuDuplicate()
{
    const ObjectTreeMenuHooks& hooks = GetObjectTreeMenuHooks();
    if (!hooks.copySelectionToClipboard || !hooks.pasteFromClipboard)
    {
        LogMessage("Viewport", 2, "Duplicating stage objects is not available");
        return;
    }
    // Nothing to copy (the selection went while the menu was open): the paste would bring back
    // whatever an earlier copy left on the clipboard.
    const ObjectsWindow& w = GetObjectsWindow();
    if (w.SelectedObjects.empty() && w.SelectedCollections.empty()) return;
    InUndoStep([&] {
        // The copy is the duplicate's own: what the user had copied (on the system clipboard
        // too in remote-support mode) is still there afterwards.
        ClipboardKeptScope kept;
        {
            IdRegenerationScope fresh;
            hooks.copySelectionToClipboard();
        }
        hooks.pasteFromClipboard();
    });
}

void Focus()
{
    ObjectsWindow& w = GetObjectsWindow();
    if (w.SelectedObjects.empty()) return;
    ViewportActor* last = w.SelectedObjects.back();
    DeselectEverything();
    w.SelectActor(last, false, true);
    if (const auto& frame = GetObjectTreeMenuHooks().frameSelection) frame();
}

void ObjectTreeMenuRunAction(ComplexObjectWindowContextMenu& menu, uint32_t bit, uint32_t actions)
{
    ObjectsWindow& w = GetObjectsWindow();
    const uint32_t context = menu.context;
    std::vector<VXObjectCollection*> C;
    std::vector<ViewportActor*> A;
    switch (bit)
    {
    case ObjectMenu_Organize: OpenCollectionPopup(menu); return;
    case ObjectMenu_PutToNullParent: PutToNullParent(); break;
    case ObjectMenu_SelectChildren: SelectChildren(); break;
    case ObjectMenu_Show:
    case ObjectMenu_Hide: SetViewFlag(context, bit == ObjectMenu_Show); break;
    case ObjectMenu_Lock:
    case ObjectMenu_Unlock: w.SetSelectionFlag(PropId_Locked, bit == ObjectMenu_Lock); break;
    case ObjectMenu_ShowLabel:
    case ObjectMenu_HideLabel:
        for (ViewportActor* a : w.SelectedObjects) a->ShowLabel = bit == ObjectMenu_ShowLabel;
        break;
    case ObjectMenu_Focus: Focus(); break;
    case ObjectMenu_Duplicate: ObjectTreeMenuDuplicate(); break;
    case ObjectMenu_DuplicateWithChildren:
    {
        const std::vector<ViewportActor*> objects = w.SelectedObjects;
        w.ClearSelection();
        for (ViewportActor* a : objects) w.SelectActor(a, a->Type == ViewportActorType_NullObject, false);
        ObjectTreeMenuDuplicate();
        break;
    }
    case ObjectMenu_Unlink:
        ContextSelection(context, C, A);
        InUndoStep([&] { UnlinkObjects(C, A); });
        break;
    case ObjectMenu_Delete:
    {
        if (actions & ObjectMenu_DeleteContents)
            for (VXObjectCollection* c : std::vector<VXObjectCollection*>(w.SelectedCollections)) w.SelectCollection(c, true, false);
        const auto& remove = GetObjectTreeMenuHooks().deleteSelected;
        if (remove)
            InUndoStep([&] { remove(); });
        else
            LogMessage("Viewport", 2, "Deleting stage objects is not available");
        break;
    }
    case ObjectMenu_Setup:
        for (ViewportActor* a : w.SelectedObjects)
        {
            if (IsType(a, {ViewportActorType_Projector, ViewportActorType_Okul}))
                a->OpenEditor();
            else if (a->Type == ViewportActorType_Fixture)
            {
                if (const auto& show = GetObjectTreeMenuHooks().showFixtureModel)
                    show(*a);
                else
                    LogMessage("Viewport", 2, "The fixture editor is not available");
            }
        }
        break;
    case ObjectMenu_LookAtTarget:
        // Each device's turn is recorded; together they are one step, as with Shift+F.
        InUndoStep([&] {
            for (ViewportActor* a : std::vector<ViewportActor*>(w.SelectedObjects))
                if (IsType(a, {ViewportActorType_Thrower, ViewportActorType_Projector, ViewportActorType_Okul}))
                    a->LookAtTarget();
        });
        break;
    case ObjectMenu_ReloadModel:
        for (ViewportActor* a : w.SelectedObjects)
            if (a->Type == ViewportActorType_Model3D)
            {
                if (const auto& reload = GetObjectTreeMenuHooks().reloadModel) reload(*a);
            }
        break;
    case ObjectMenu_Export:
        ContextSelection(context, C, A);
        for (ViewportActor* a : A)
            if (IsType(a, {ViewportActorType_VideoScreen, ViewportActorType_Thrower, ViewportActorType_Projector,
                           ViewportActorType_Fixture, ViewportActorType_Model3D, ViewportActorType_Okul}))
                a->ExportContentTexture();
        break;
    case ObjectMenu_ContentOverride:
        ContextSelection(context, C, A);
        if (menu.chosenOverride != ComplexWindowContextMenu::kNoOverride)
            InUndoStep([&] {
                for (ViewportActor* a : A)
                    if (a->HasCapability(CapabilityFlags_HasContentOverride)) a->SetContentOverrideMode(menu.chosenOverride);
            });
        menu.chosenOverride = ComplexWindowContextMenu::kNoOverride;
        break;
    default: return;
    }
    menu.acted = true;
}

// ---- entries -------------------------------------------------------------------------------------

void ObjectTreeMenuDrawEntries(ComplexObjectWindowContextMenu& menu, uint32_t& actions)
{
    const uint32_t o = menu.offered;
    const bool viewport = IsViewport(menu.context);
    auto entry = [&](uint32_t bit, const char* label, const char* shortcut = nullptr, bool checked = false) {
        if (ImGui::MenuItem(label, shortcut, checked)) actions |= bit;
    };
    if (o & (ObjectMenu_Organize | ObjectMenu_PutToNullParent | ObjectMenu_Unlink | ObjectMenu_SelectChildren))
    {
        Heading("Organize:");
        if (o & ObjectMenu_Organize) entry(ObjectMenu_Organize, menu.addMode ? "Add to collection" : "New collection", "Ctrl+G");
        if (o & ObjectMenu_PutToNullParent) entry(ObjectMenu_PutToNullParent, "Put to Null parent", "Ctrl+Shift+G");
        if (o & ObjectMenu_SelectChildren) entry(ObjectMenu_SelectChildren, "Select children");
        if (o & ObjectMenu_Unlink) entry(ObjectMenu_Unlink, "Unlink");
    }
    bool editDrew = false;
    constexpr uint32_t kEdit = 0xFC | ObjectMenu_Setup | ObjectMenu_LookAtTarget | ObjectMenu_LookAtTargetOn |
                               ObjectMenu_ContentOverride | ObjectMenu_Export | ObjectMenu_RenderMode;
    if (o & kEdit)
    {
        ImGui::Separator();
        Heading("Edit:");
        const char* h = viewport ? "H" : nullptr;
        if (o & ObjectMenu_Show) entry(ObjectMenu_Show, "Show", h), editDrew = true;
        if (o & ObjectMenu_Hide) entry(ObjectMenu_Hide, "Hide", h), editDrew = true;
        if (o & ObjectMenu_Lock) entry(ObjectMenu_Lock, "Lock", "Shift+L"), editDrew = true;
        if (o & ObjectMenu_Unlock) entry(ObjectMenu_Unlock, "Unlock", "Shift+L"), editDrew = true;
        if (o & ObjectMenu_ShowLabel) entry(ObjectMenu_ShowLabel, "Show label"), editDrew = true;
        if (o & ObjectMenu_HideLabel) entry(ObjectMenu_HideLabel, "Hide label"), editDrew = true;
        if (o & ObjectMenu_Setup) entry(ObjectMenu_Setup, "Setup", "DblClk"), editDrew = true;
        if (o & (ObjectMenu_LookAtTarget | ObjectMenu_LookAtTargetOn))
            entry(ObjectMenu_LookAtTarget, "Look at target", "Shift+F", (o & ObjectMenu_LookAtTargetOn) != 0), editDrew = true;
    }
    if (o & ObjectMenu_RenderMode)
    {
        ViewportActor* single = GetObjectsWindow().GetSingleSelectedActor();
        if (single)
        {
            if (ImGui::BeginMenu("Render mode"))
            {
                for (const auto& mode : ObjectRenderModeList)
                    if (mode && std::find(single->AllowedRenderModes.begin(), single->AllowedRenderModes.end(), mode->value) !=
                                    single->AllowedRenderModes.end())
                        if (ImGui::MenuItem(mode->label.c_str(), nullptr, single->RenderMode.current == mode->value))
                            menu.chosenRenderMode = mode->value;
                ImGui::EndMenu();
            }
        }
        else
        {
            for (const auto& mode : ObjectRenderModeList)
                if (mode && ImGui::MenuItem(mode->label.c_str())) menu.chosenRenderMode = mode->value;
        }
    }
    if (o & ObjectMenu_ReloadModel) entry(ObjectMenu_ReloadModel, "Reload 3D model");
    if (o & (ObjectMenu_ContentOverride | ObjectMenu_Export))
    {
        if (editDrew)
        {
            ImGui::Separator();
            Heading("Content:");
        }
        if (o & ObjectMenu_ContentOverride)
        {
            ViewportActor* single = GetObjectsWindow().GetSingleSelectedActor();
            if (single && viewport && (menu.context & ObjectMenuContext_ObjectList))
            {
                single->DrawContentOverrideMenu();
            }
            else if (ImGui::BeginMenu("Content override"))
            {
                if (ContentOverrideEntries(menu.chosenOverride)) actions |= ObjectMenu_ContentOverride;
                ImGui::EndMenu();
            }
        }
        if (o & ObjectMenu_Export) entry(ObjectMenu_Export, "Export");
    }
    bool groupDrew = false;
    if (o & (ObjectMenu_Focus | ObjectMenu_Duplicate | ObjectMenu_DuplicateWithChildren))
    {
        ImGui::Separator();
        Heading(ContextHeading(menu.context));
        if (o & ObjectMenu_Focus) entry(ObjectMenu_Focus, "Focus", "F"), groupDrew = true;
        if (o & ObjectMenu_Duplicate) entry(ObjectMenu_Duplicate, "Duplicate"), groupDrew = true;
        if (o & ObjectMenu_DuplicateWithChildren) entry(ObjectMenu_DuplicateWithChildren, "Duplicate with children"), groupDrew = true;
    }
    if (o & ObjectMenu_Delete)
    {
        if (groupDrew) ImGui::Separator();
        if (o & ObjectMenu_DeleteContents)
        {
            if (ImGui::MenuItem("Delete entire collection")) actions |= ObjectMenu_Delete | ObjectMenu_DeleteContents;
            if (ImGui::MenuItem("Delete collections only")) actions = (actions | ObjectMenu_Delete) & ~ObjectMenu_DeleteContents;
        }
        else if (ImGui::MenuItem("Delete", "DEL"))
        {
            actions = (actions | ObjectMenu_Delete) & ~ObjectMenu_DeleteContents;
        }
    }
}

void ObjectTreeMenuDrawCollectionPopup(ComplexObjectWindowContextMenu& menu)
{
    DrawCollectionNamePopup(kObjectTreeMenuCollectionPopup, menu, [&menu] { ObjectTreeMenuCreateCollectionFromPopup(menu); });
}
}  // namespace

void DrawObjectsTreeContextMenu()
{
    ComplexObjectWindowContextMenu& menu = GetObjectTreeMenu();
    uint32_t actions = 0;
    if (menu.runRequest)
    {
        actions = menu.offered;
        menu.runRequest = false;
    }
    if (menu.openRequest)
    {
        menu.openRequest = false;
        menu.Clear();
        // A menu that acted in this frame stays shut until the update lets it act again.
        if (!menu.acted && !SurfacePickActive())
        {
            menu.offered = ObjectTreeMenuComputeOffer(menu);
            if (menu.offered) ImGui::OpenPopup(kObjectTreeMenuMenuPopup);
        }
    }
    // A delete that would take the collections' contents asks first which of the two is meant.
    if (actions & ObjectMenu_DeleteContents)
    {
        menu.Clear();
        actions &= ~(ObjectMenu_Delete | ObjectMenu_DeleteContents);
        menu.offered = ObjectMenu_Delete | ObjectMenu_DeleteContents;
        ImGui::OpenPopup(kObjectTreeMenuMenuPopup);
    }
    DrawPopupAndRunFirst(menu, actions, kObjectTreeMenuMenuPopup, kObjectTreeMenuPriority, ObjectTreeMenuDrawEntries, ObjectTreeMenuRunAction);
    if (menu.chosenRenderMode != ComplexObjectWindowContextMenu::kNoRenderMode)
    {
        const int32_t mode = menu.chosenRenderMode;
        InUndoStep([&] {
            for (ViewportActor* a : GetObjectsWindow().SelectedObjects)
                if (IsType(a, {ViewportActorType_VideoScreen, ViewportActorType_Primitive, ViewportActorType_Model3D}))
                    a->SetRenderModeIfAllowed(mode);
        });
        menu.chosenRenderMode = ComplexObjectWindowContextMenu::kNoRenderMode;
        menu.acted = true;
    }
    if (menu.acted)
    {
        menu.Clear();
        menu.clickConsumed = true;
    }
    ObjectTreeMenuDrawCollectionPopup(menu);
}
