// The right-click menu of the canvas tree: canvases and canvas folders of the canvas maps. It
// organizes them into folders, shows, hides, enables and disables them, duplicates, unlinks,
// exports and deletes them, sets their content override and makes new canvases through its
// own popup.
#include "treemenus/CanvasTreeMenu.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXItemCollection.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageDragDrop.h"
#include "stage/StageHierarchy.h"
#include "stage/canvas/CanvasController.h"
#include "stage/objects/Canvas.h"
#include "stage/outputs/VideoOutputController.h"
#include "treemenus/TreeMenuCommon.h"
#include "ui/CanvasTreeMenuHooks.h"
#include "ui/NumericFields.h"
#include "ui/TreeContextMenus.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>
#include <limits>

using namespace treemenu;

namespace
{
constexpr const char* kCanvasTreeMenuMenuPopup = "canvas_child_context_menu";
constexpr const char* kCanvasTreeMenuCollectionPopup = "context_for_add_library_menu";
constexpr const char* kCanvasPopup = "context_for_add_canvas_menu";
constexpr int kCanvasTreeMenuKeyEscape = 27;
constexpr int kCanvasTreeMenuKeyEnter = 13;

constexpr uint32_t kCanvasTreeMenuPriority[] = {
    CanvasMenu_Organize, CanvasMenu_SelectChildren, CanvasMenu_CreateNew, CanvasMenu_Delete,
    CanvasMenu_Duplicate, CanvasMenu_DuplicateWithChildren, CanvasMenu_Unlink, CanvasMenu_Export,
    CanvasMenu_ContentOverride, CanvasMenu_Hide, CanvasMenu_Show, CanvasMenu_Enable, CanvasMenu_Disable,
};

// The largest texture side the GPU takes; before the GPU was asked, only the lower bound holds.
int32_t TextureLimit() { return MaxTextureSize > 0 ? MaxTextureSize : std::numeric_limits<int32_t>::max(); }

bool CanvasTreeMenuHasContents(const VXObjectCollection* c) { return c && (!c->Children.items.empty() || !c->Collections.items.empty()); }

struct CanvasSelection
{
    std::vector<VXObjectCollection*> collections;
    std::vector<ViewportActor*> canvases;
};

CanvasSelection CanvasTreeMenuSelection()
{
    CanvasSelection s;
    if (CanvasController* canvas = GetCanvasController())
    {
        s.collections = canvas->selectedCanvasCollections;
        s.canvases = canvas->selectedCanvases;
    }
    s.collections.erase(std::remove(s.collections.begin(), s.collections.end(), nullptr), s.collections.end());
    s.canvases.erase(std::remove(s.canvases.begin(), s.canvases.end(), nullptr), s.canvases.end());
    return s;
}

uint32_t CanvasTreeMenuComputeOffer(ComplexCanvasWindowContextMenu& menu)
{
    const CanvasSelection s = CanvasTreeMenuSelection();
    const auto& C = s.collections;
    const auto& A = s.canvases;
    if (C.empty() && A.empty()) return CanvasMenu_Organize | CanvasMenu_CreateNew;
    uint32_t offer = CanvasMenu_Delete | CanvasMenu_Duplicate;
    // The first folder decides, or without folders the first canvas.
    const bool shown = !C.empty() ? C.front()->ShownInCanvasMaps : A.front()->ShownInCanvasMaps;
    offer |= shown ? CanvasMenu_Hide : CanvasMenu_Show;
    const bool anyContents = std::any_of(C.begin(), C.end(), CanvasTreeMenuHasContents);
    if (anyContents) offer |= CanvasMenu_SelectChildren;
    if (!C.empty())
    {
        if (anyContents) offer |= CanvasMenu_Everything;
        offer |= CanvasMenu_Organize;
        menu.addMode = true;
        if (C.size() == 1 && A.empty())
        {
            const VXObjectCollection* c = C.front();
            offer |= !c->Children.items.empty() ? (CanvasMenu_DuplicateWithChildren | CanvasMenu_Everything)
                                                : (CanvasMenu_Delete | CanvasMenu_Duplicate);
            if (c->Parent.current) offer |= CanvasMenu_Unlink;
        }
    }
    if (!A.empty())
    {
        offer |= CanvasMenu_Organize | CanvasMenu_Export | CanvasMenu_ContentOverride;
        menu.addMode = true;
        if (A.size() == 1 && C.empty() && A.front()->Collection.current) offer |= CanvasMenu_Unlink;
    }
    return offer;
}

// ---- actions -------------------------------------------------------------------------------------

void CanvasTreeMenuCreateCollectionFromPopup(ComplexCanvasWindowContextMenu& menu)
{
    InUndoStep([&] {
        auto* made = CreateObjectWithNewId<VXObjectCollection>(VXType_CanvasCollection);
        if (!made) return;
        made->Name.SetText(menu.name.empty() ? "(empty)" : menu.name);
        if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*made);
        CanvasCollectionList().push_back(made);
        const CanvasSelection s = CanvasTreeMenuSelection();
        if (menu.addMode)
        {
            // The selection moves as a drag of it would: folders first, then canvases, each
            // without the members of a selected folder (they move with it). The chain is walked
            // each folder once: a peer's record can leave two folders naming each other as parents.
            auto inSelectedFolder = [&](const VXObjectCollection* folder) {
                return std::any_of(s.collections.begin(), s.collections.end(),
                                   [&](const VXObjectCollection* selected) { return IsCollectionInChainOf(selected, folder); });
            };
            for (VXObjectCollection* c : s.collections)
                if (c != made && !inSelectedFolder(c->Parent.current)) MoveIntoObjectCollection(c, *made);
            for (ViewportActor* a : s.canvases)
                if (!inSelectedFolder(a->Collection.current)) MoveIntoObjectCollection(a, *made);
        }
        else if (menu.nestMode && !s.collections.empty())
        {
            MoveIntoObjectCollection(made, *s.collections.front());
        }
    });
    menu.Clear();
    GetObjectsWindow().ApplySearchFilter(ObjectsView_CanvasMaps);
    // The new folder is listed by the canvas browser's filter like every other.
    if (CanvasController* canvas = GetCanvasController()) canvas->ApplyCanvasFilter();
}

VCanvas* CreateCanvasFromPopup()
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return nullptr;
    NewCanvasInputs& inputs = GetNewCanvasInputs();
    const int32_t limit = TextureLimit();
    const glm::ivec2 resolution(std::clamp(inputs.resolution[0], 1, limit), std::clamp(inputs.resolution[1], 1, limit));
    VCanvas* canvas = nullptr;
    InUndoStep([&] {
        canvas = CreateObjectWithNewId<VCanvas>(resolution);
        canvas->Name.SetText(CutTextAtCharacter(inputs.name, 31));
        UndoController* undo = GetUndoController();
        const bool recording = undo && undo->InTransaction();
        if (recording) undo->RecordObjectCreated(*canvas);
        if (recording)
            root->CanvasCollection.PushBack(canvas);
        else
            root->CanvasCollection.Items().push_back(canvas);
        // A canvas's content entry is its own; an object that has one gets no second.
        if (VideoOutputController* outputs = GetVideoOutputController()) outputs->AddContentSourceFor(canvas);
    });
    return canvas;
}

void SelectWithChildren(const std::vector<VXObjectCollection*>& collections)
{
    if (CanvasController* canvas = GetCanvasController())
        for (VXObjectCollection* c : collections) canvas->SelectCanvasCollection(c, true);
}

void Duplicate()
{
    const auto& duplicate = GetCanvasTreeMenuHooks().duplicateSelected;
    if (!duplicate)
    {
        LogMessage("Canvas maps", 2, "Duplicating canvases is not available");
        return;
    }
    InUndoStep([&] { duplicate(); });
}

void SetShown(bool shown)
{
    CanvasController* canvas = GetCanvasController();
    if (!canvas) return;
    // View state of the canvas maps: no undo record. Both pairs of lists, folders and their
    // canvases or objects alike.
    for (VXObjectCollection* c : canvas->selectedCanvasCollections)
        if (c) c->ShownInCanvasMaps = shown;
    for (VXObjectCollection* c : canvas->selectedObjectCollections)
        if (c) c->ShownInCanvasMaps = shown;
    for (ViewportActor* a : canvas->selectedCanvases)
        if (a) a->ShownInCanvasMaps = shown;
    for (ViewportActor* a : canvas->selectedObjects)
        if (a) a->ShownInCanvasMaps = shown;
}

void CanvasTreeMenuRunAction(ComplexCanvasWindowContextMenu& menu, uint32_t bit, uint32_t actions)
{
    CanvasSelection s = CanvasTreeMenuSelection();
    CanvasController* controller = GetCanvasController();
    switch (bit)
    {
    case CanvasMenu_Organize:
        menu.SetName("Collection " + std::to_string(CanvasCollectionList().size()));
        GetNewCanvasInputs().focusRequest = true;
        ImGui::OpenPopup(kCanvasTreeMenuCollectionPopup);
        return;
    case CanvasMenu_SelectChildren:
    {
        DeselectEverything();
        SelectWithChildren(s.collections);
        if (controller)
            for (ViewportActor* a : s.canvases)
            {
                controller->SelectCanvas(a);
                a->Selected = true;
            }
        break;
    }
    case CanvasMenu_CreateNew:
    {
        SceneRoot* root = GetSceneRoot();
        NewCanvasInputs& inputs = GetNewCanvasInputs();
        inputs.name = "Canvas " + std::to_string(root ? root->CanvasCollection.Size() : 0);
        inputs.focusRequest = true;
        ImGui::OpenPopup(kCanvasPopup);
        return;
    }
    case CanvasMenu_Delete:
        if (!controller) break;
        if (actions & CanvasMenu_Everything) SelectWithChildren(s.collections);
        InUndoStep([&] { controller->DeleteSelectedCanvases(); });
        break;
    case CanvasMenu_Duplicate: Duplicate(); break;
    case CanvasMenu_DuplicateWithChildren:
    {
        if (!controller) break;
        // The folders stay chosen: the copy takes each with its canvases, and a folder is what
        // this entry is offered for.
        const std::vector<ViewportActor*> canvases = controller->selectedCanvases;
        const std::vector<VXObjectCollection*> folders = controller->selectedCanvasCollections;
        controller->ClearSelection();
        for (VXObjectCollection* c : folders) controller->SelectCanvasCollection(c, false);
        for (ViewportActor* a : canvases)
        {
            controller->SelectCanvas(a);
            a->Selected = true;
            if (a->Type == ViewportActorType_NullObject)
                for (ViewportActor* child : a->Children.items) controller->SelectCanvas(child);
        }
        Duplicate();
        break;
    }
    case CanvasMenu_Unlink: InUndoStep([&] { UnlinkObjects(s.collections, s.canvases); }); break;
    case CanvasMenu_Export:
        for (ViewportActor* a : s.canvases) a->ExportContentTexture();
        break;
    case CanvasMenu_ContentOverride:
        if (menu.chosenOverride != ComplexWindowContextMenu::kNoOverride)
            InUndoStep([&] {
                for (ViewportActor* a : s.canvases)
                    if (a->HasCapability(CapabilityFlags_HasContentOverride))
                    {
                        a->SetContentOverrideMode(menu.chosenOverride);
                        a->InvalidateContent();
                    }
            });
        menu.chosenOverride = ComplexWindowContextMenu::kNoOverride;
        break;
    case CanvasMenu_Hide:
    case CanvasMenu_Show: SetShown(bit == CanvasMenu_Show); break;
    case CanvasMenu_Enable:
    case CanvasMenu_Disable:
        InUndoStep([&] {
            const bool disabled = bit == CanvasMenu_Disable;
            for (VXObjectCollection* c : s.collections) c->Disabled.Set(disabled);
            for (ViewportActor* a : s.canvases) a->Disabled.Set(disabled);
        });
        break;
    default: return;
    }
    menu.acted = true;
}

// ---- drawing -------------------------------------------------------------------------------------

void CanvasTreeMenuDrawEntries(ComplexCanvasWindowContextMenu& menu, uint32_t& actions)
{
    const uint32_t o = menu.offered;
    auto entry = [&](uint32_t bit, const char* label, const char* shortcut = nullptr) {
        if (ImGui::MenuItem(label, shortcut)) actions |= bit;
    };
    if (o & (CanvasMenu_Organize | CanvasMenu_SelectChildren)) Heading("Organize:");
    if (o & CanvasMenu_Organize) entry(CanvasMenu_Organize, menu.addMode ? "Add to collection" : "New collection", "Ctrl+G");
    if (o & CanvasMenu_SelectChildren) entry(CanvasMenu_SelectChildren, "Select children");
    if (o & CanvasMenu_Unlink) entry(CanvasMenu_Unlink, "Unlink");
    bool editDrew = false;
    if (o & (CanvasMenu_Hide | CanvasMenu_Show))
    {
        ImGui::Separator();
        Heading("Edit:");
        if (o & CanvasMenu_Show) entry(CanvasMenu_Show, "Show"), editDrew = true;
        if (o & CanvasMenu_Hide) entry(CanvasMenu_Hide, "Hide"), editDrew = true;
    }
    if (o & (CanvasMenu_Export | CanvasMenu_ContentOverride))
    {
        if (editDrew)
        {
            ImGui::Separator();
            Heading("Content:");
        }
        if (o & CanvasMenu_ContentOverride)
        {
            const CanvasSelection s = CanvasTreeMenuSelection();
            if (s.canvases.size() == 1)
            {
                s.canvases.front()->DrawContentOverrideMenu();
            }
            else if (ImGui::BeginMenu("Content override"))
            {
                if (ContentOverrideEntries(menu.chosenOverride)) actions |= CanvasMenu_ContentOverride;
                ImGui::EndMenu();
            }
        }
        if (o & CanvasMenu_Export) entry(CanvasMenu_Export, "Export");
    }
    bool canvasDrew = false;
    if (o & (CanvasMenu_CreateNew | CanvasMenu_Duplicate | CanvasMenu_DuplicateWithChildren))
    {
        ImGui::Separator();
        Heading("Canvas:");
        if (o & CanvasMenu_CreateNew) entry(CanvasMenu_CreateNew, "Create new"), canvasDrew = true;
        if (o & CanvasMenu_Duplicate) entry(CanvasMenu_Duplicate, "Duplicate"), canvasDrew = true;
        if (o & CanvasMenu_DuplicateWithChildren) entry(CanvasMenu_DuplicateWithChildren, "Duplicate with children"), canvasDrew = true;
    }
    if (o & CanvasMenu_Delete)
    {
        if (canvasDrew) ImGui::Separator();
        if (o & CanvasMenu_Everything)
        {
            if (ImGui::BeginMenu("Delete"))
            {
                if (ImGui::MenuItem("Everything")) actions |= CanvasMenu_Delete | CanvasMenu_Everything;
                if (ImGui::MenuItem("Collections only")) actions = (actions | CanvasMenu_Delete) & ~CanvasMenu_Everything;
                ImGui::EndMenu();
            }
        }
        else if (ImGui::MenuItem("Delete", "DEL"))
        {
            actions = (actions | CanvasMenu_Delete) & ~CanvasMenu_Everything;
        }
    }
}

void DrawCollectionPopup(ComplexCanvasWindowContextMenu& menu)
{
    DrawCollectionNamePopup(kCanvasTreeMenuCollectionPopup, menu, [&menu] { CanvasTreeMenuCreateCollectionFromPopup(menu); });
}

void DrawCanvasPopup()
{
    PopupStyle style;
    if (!ImGui::BeginPopup(kCanvasPopup, ImGuiWindowFlags_NoMove)) return;
    NewCanvasInputs& inputs = GetNewCanvasInputs();
    if (inputs.focusRequest)
    {
        ImGui::SetKeyboardFocusHere();
        inputs.focusRequest = false;
    }
    const int32_t lo[2] = {1, 1};
    const int32_t hi[2] = {TextureLimit(), TextureLimit()};
    DragScalarClampedN("Resolution", ImGuiDataType_S32, inputs.resolution, 2, 1.0f, lo, hi, "%d");
    char buffer[32] = {};
    inputs.name.copy(buffer, sizeof(buffer) - 1);
    if (ImGui::InputText("Name", buffer, sizeof(buffer))) inputs.name = buffer;
    ImGui::Separator();
    const bool add = ImGui::Button("Add", ImVec2(-1.0f, ImGui::GetFrameHeight())) || ImGui::IsKeyPressed(kCanvasTreeMenuKeyEnter, true);
    if (add)
    {
        CreateCanvasFromPopup();
        ImGui::CloseCurrentPopup();
    }
    else if (ImGui::IsKeyPressed(kCanvasTreeMenuKeyEscape, false))
    {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
}  // namespace

void DrawCanvasTreeContextMenu()
{
    ComplexCanvasWindowContextMenu& menu = GetCanvasTreeMenu();
    uint32_t actions = 0;
    if (menu.runRequest)
    {
        actions = menu.offered;
        menu.runRequest = false;
    }
    if (menu.openRequest)
    {
        menu.Clear();
        menu.offered = CanvasTreeMenuComputeOffer(menu);
        menu.openRequest = false;
        // A menu that acted in this frame stays shut until the update lets it act again.
        if (menu.offered && !menu.acted) ImGui::OpenPopup(kCanvasTreeMenuMenuPopup);
    }
    // A delete that would take the folders' contents asks which of the two kinds is meant.
    if (actions & CanvasMenu_Everything)
    {
        menu.Clear();
        actions &= ~(CanvasMenu_Delete | CanvasMenu_Everything);
        menu.offered = CanvasMenu_Delete | CanvasMenu_Everything;
        ImGui::OpenPopup(kCanvasTreeMenuMenuPopup);
    }
    DrawPopupAndRunFirst(menu, actions, kCanvasTreeMenuMenuPopup, kCanvasTreeMenuPriority, CanvasTreeMenuDrawEntries, CanvasTreeMenuRunAction);
    if (menu.acted)
    {
        menu.Clear();
        menu.clickConsumed = true;
    }
    DrawCanvasPopup();
    DrawCollectionPopup(menu);
}
