// The browser's selection, search and panel. The rows themselves are in ObjectsOutliner.cpp.
#include "stage/ObjectsWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Preferences.h"
#include "core/util/SmallDataHelpers.h"
#include "core/util/StringHelpers.h"
#include "core/util/LogMessage.h"
#include "stage/canvas/CanvasController.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "platform_app/KeyCodes.h"
#include "stage/StageDragDrop.h"
#include "stage/ViewportSection.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/ViewportMeasures.h"
#include "stage/VpCaptureDevice.h"
#include "stage/ViewportSettings.h"
#include "stage/objects/PrimitiveMeshes.h"
#include "ui/KeyboardState.h"
#include "ui/TreeContextMenus.h"
#include "ui/UiStyle.h"
#include "core/util/TextConversion.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// Search words of the types, appended to the names; types 0 and 10 have none.
const char* const kTypeWords[] = {
    /*  0 */ "",
    /*  1 */ " video screen",
    /*  2 */ " curved video screen",
    /*  3 */ " thrower",
    /*  4 */ " projector",
    /*  5 */ " camera",
    /*  6 */ " fixture",
    /*  7 */ " fixture placement",
    /*  8 */ " fixture connection",
    /*  9 */ " null",
    /* 10 */ "",
    /* 11 */ " primitive",
    /* 12 */ " 3d model",
    /* 13 */ " marker",
    /* 14 */ " okul",
    /* 15 */ " prop people",
    /* 16 */ " okul tracker object",
    /* 17 */ " vortrack sensor",
    /* 18 */ " vortrack system",
    /* 19 */ " okul projector camera",
};

// The view's flag in the search marks; -1 when the flags name no view.
int ViewSlot(uint32_t flags)
{
    if (!(flags & (ObjectsView_Objects | ObjectsView_CanvasMaps | ObjectsView_OutputMaps))) return -1;
    return SearchMatchSlot(flags);
}

VXSimpleCallbackProperty<bool>* BoolFlagOf(ViewportActor* o, uint32_t id)
{
    if (id == PropId_Hidden) return &o->Hidden;
    if (id == PropId_Locked) return &o->Locked;
    if (id == 47) return &o->Disabled;
    return dynamic_cast<VXSimpleCallbackProperty<bool>*>(o->FindProperty(id));
}

VXSimpleCallbackProperty<bool>* BoolFlagOf(VXObjectCollection* c, uint32_t id)
{
    if (id == PropId_Hidden) return &c->Hidden;
    if (id == PropId_Locked) return &c->Locked;
    if (id == 47) return &c->Disabled;
    return nullptr;
}

// The application layer's key codes, as the window back end writes them into ImGui's key
// array: letters by their lower-case code.
constexpr int kKeyA = KeyCode_A, kKeyF = 'f', kKeyG = 'g', kKeyH = 'h', kKeyL = 'l';
constexpr int kKeyEscape = KeyCode_Escape, kKeyDelete = KeyCode_Delete;
constexpr int kKeyUp = KeyCode_Up, kKeyDown = KeyCode_Down;
}  // namespace

const char* SearchTypeWord(int32_t type)
{
    if (type < 0 || type >= static_cast<int32_t>(std::size(kTypeWords))) return "";
    return kTypeWords[type];
}

ObjectsWindow::ObjectsWindow() : mUnitCube(MakeCubeMesh(1, 1, 1)) { BuildHelperSphere(); }

void ObjectsWindow::BuildHelperSphere()
{
    // The primitives' sphere has a smallest radius of its own; a unit sphere scaled down keeps
    // radii of a millimetre.
    const float radius = static_cast<float>(std::max(HelperSphereRadius(), 1)) * 0.001f;
    TriangleMesh mesh = MakeSphereMesh(1.0f, 16);
    for (glm::vec3& p : mesh.positions) p *= radius;
    mesh.texCoords.clear();
    mHelperSphere = std::move(mesh);
    ++mHelperSphereVersion;
}

ObjectsWindow& GetObjectsWindow()
{
    static ObjectsWindow window;
    return window;
}

TreeListState& ObjectsWindow::Cursor(uint32_t viewFlags)
{
    if (viewFlags & ObjectsView_CanvasList)
        if (CanvasController* canvases = GetCanvasController()) return canvases->canvasListState;
    const int slot = ViewSlot(viewFlags);
    return mCursors[slot < 0 ? 0 : slot];
}

void ObjectsWindow::StampCursor(uint32_t viewFlags)
{
    Cursor(viewFlags).StampRow(ImGui::GetCurrentContext() && ImGui::GetIO().KeyShift);
}

void ObjectsWindow::ApplySearchFilter(uint32_t viewFlags)
{
    const int slot = ViewSlot(viewFlags);
    if (slot < 0) return;
    std::vector<ViewportActor*> objects;
    CollectAllActors(objects);
    // The text is a zero-padded buffer: it ends at the first zero byte.
    const std::string text(SearchText.c_str());
    const int32_t empty = text.empty() ? 1 : 0;
    for (VXObjectCollection* c : ObjectCollectionList())
        if (c) c->UpdateMarkers[slot] = empty;
    for (ViewportActor* a : objects) a->SearchMatch[slot] = empty;
    if (empty) return;

    // Split at every single space: two spaces give an empty word, which every text holds.
    const std::vector<std::string> words = SplitByString(LowerCaseUtf8(text), " ");
    for (VXObjectCollection* c : ObjectCollectionList())
        if (c && CountMatchingWords(words, LowerCaseUtf8(c->Name.Text())) == words.size())
            MarkCollectionChainDirty(c, viewFlags);
    for (ViewportActor* a : objects)
    {
        const std::string haystack = LowerCaseUtf8(std::string(a->Name.Text()) + SearchTypeWord(a->Type));
        if (CountMatchingWords(words, haystack) == words.size()) MarkActorChainDirty(a, viewFlags);
    }
}

// ---- selection -----------------------------------------------------------------------------

void ObjectsWindow::ClearSelection()
{
    CancelMeasureMode();
    GetMeasureList().selected = -1;
    DeselectAllObjects();
    // The areas cut out of an object's picture and those placed on it are part of the stage's
    // selection too: every object, canvases included, lets go of them.
    for (ViewportActor* a : CollectEveryActor())
    {
        if (ContentSource* source = a->SourceEntry)
        {
            if (source->DefaultArea) source->DefaultArea->SelectMode = 0;
            for (InputContentArea* area : source->Areas)
                if (area) area->SelectMode = 0;
        }
        if (a->ContentSources)
            for (OutputContentArea* area : a->ContentSources->Blocks)
                if (area) area->SelectMode = 0;
    }
}

void ObjectsWindow::DeselectAllObjects()
{
    // The canvas maps keep a selection of their own on the same flag, which their tiles and
    // lists show and their Delete acts on: what they hold stays selected until they let go.
    const CanvasController* maps = GetCanvasController();
    const auto heldByMaps = [maps](const ViewportActor* a) {
        if (!maps) return false;
        const auto holds = [a](const std::vector<ViewportActor*>& list) {
            return std::find(list.begin(), list.end(), a) != list.end();
        };
        return holds(maps->selectedCanvases) || holds(maps->selectedObjects);
    };
    for (ViewportActor* a : SelectedObjects)
        if (a && !heldByMaps(a)) a->Selected = false;
    SelectedObjects.clear();
    SelectedCollections.clear();
    for (ViewportActor* a : CollectEveryActor())
        if (!heldByMaps(a)) a->Selected = false;
}

void ObjectsWindow::SelectActor(ViewportActor* object, bool withChildren, bool stamp)
{
    if (!object) return;
    const auto add = [this](ViewportActor* a) {
        if (!IsSelected(a)) SelectedObjects.push_back(a);
        a->Selected = true;
    };
    add(object);
    if (withChildren)
        for (ViewportActor* below : GroupDescendants(object)) add(below);
    if (stamp) StampCursor(ObjectsView_Objects);
}

void ObjectsWindow::DeselectActor(ViewportActor* object)
{
    auto it = std::find(SelectedObjects.begin(), SelectedObjects.end(), object);
    if (it == SelectedObjects.end()) return;
    SelectedObjects.erase(it);
    object->Selected = false;
}

void ObjectsWindow::SelectCollection(VXObjectCollection* collection, bool recursive, bool stamp)
{
    if (!collection) return;
    const auto add = [this](VXObjectCollection& folder) {
        if (!IsSelected(&folder)) SelectedCollections.push_back(&folder);
    };
    if (!recursive)
    {
        add(*collection);
        if (stamp) StampCursor(ObjectsView_Objects);
        return;
    }
    // A folder's sub-folders are taken before its own members; each folder once, however its
    // lists and parent links lead back.
    WalkFolderTree(collection, add, [&](VXObjectCollection& folder) {
        for (ViewportActor* member : folder.Children.items) SelectActor(member, true, stamp);
        if (stamp) StampCursor(ObjectsView_Objects);
    });
}

void ObjectsWindow::DeselectCollection(VXObjectCollection* collection)
{
    auto it = std::find(SelectedCollections.begin(), SelectedCollections.end(), collection);
    if (it != SelectedCollections.end()) SelectedCollections.erase(it);
}

void ObjectsWindow::SelectAll()
{
    // Ctrl+A while a measure is placed keeps the measure going.
    DeselectAllObjects();
    for (ViewportActor* a : CollectEveryActor())
    {
        SelectedObjects.push_back(a);
        a->Selected = true;
    }
}

ViewportActor* ObjectsWindow::GetSingleSelectedActor() const
{
    return SelectedObjects.size() == 1 ? SelectedObjects.front() : nullptr;
}

bool ObjectsWindow::IsSelected(const ViewportActor* object) const
{
    return std::find(SelectedObjects.begin(), SelectedObjects.end(), object) != SelectedObjects.end();
}

bool ObjectsWindow::IsSelected(const VXObjectCollection* collection) const
{
    return std::find(SelectedCollections.begin(), SelectedCollections.end(), collection) != SelectedCollections.end();
}

void ObjectsWindow::SetSelectionFlag(uint32_t propertyId, bool value)
{
    if (SelectedObjects.empty() && SelectedCollections.empty()) return;
    UndoController* undo = GetUndoController();
    const bool open = undo && !undo->InTransaction();
    if (open) undo->BeginTransaction("");
    for (ViewportActor* a : SelectedObjects)
        if (auto* p = a ? BoolFlagOf(a, propertyId) : nullptr) p->Set(value);
    for (VXObjectCollection* c : SelectedCollections)
        if (auto* p = c ? BoolFlagOf(c, propertyId) : nullptr) p->Set(value);
    if (open) undo->EndTransaction(true);
}

void ObjectsWindow::ToggleSelectionFlag(uint32_t propertyId)
{
    const VXSimpleCallbackProperty<bool>* first = nullptr;
    for (ViewportActor* a : SelectedObjects)
        if (!first && a) first = BoolFlagOf(a, propertyId);
    for (VXObjectCollection* c : SelectedCollections)
        if (!first && c) first = BoolFlagOf(c, propertyId);
    if (!first) return;
    SetSelectionFlag(propertyId, !first->Value());
}

void ObjectsWindow::ToggleShowLabels()
{
    // Only the kinds the viewport draws have a label there: a selected canvas neither decides
    // the switch nor takes it, and a selection of canvases alone switches the option.
    std::vector<ViewportActor*> labelled;
    for (ViewportActor* a : SelectedObjects)
        if (a && std::find(AllActorTypes.begin(), AllActorTypes.end(), a->Type) != AllActorTypes.end())
            labelled.push_back(a);
    if (labelled.empty())
    {
        ShowLabels = !ShowLabels;
        SetPreferenceBool("ShowLabels", ShowLabels);
        return;
    }
    bool anyShown = false;
    for (ViewportActor* a : labelled) anyShown = anyShown || a->ShowLabel;
    for (ViewportActor* a : labelled) a->ShowLabel = !anyShown;
}

void ObjectsWindow::ForgetRemoved(const VXObject* object)
{
    if (!object) return;
    // A drag that carries the object ends before the object goes.
    if (VDragDropItem* payload = DragDropState().payload)
    {
        std::vector<VDragDropItem*> items{payload};
        if (auto* several = dynamic_cast<VDragDropItemCollection*>(payload)) items = several->items;
        for (VDragDropItem* item : items)
            if (dynamic_cast<const VXObject*>(item) == object)
            {
                ClearDragPayload();
                break;
            }
    }
    SelectedObjects.erase(std::remove_if(SelectedObjects.begin(), SelectedObjects.end(),
                                         [&](ViewportActor* a) { return static_cast<const VXObject*>(a) == object; }),
                          SelectedObjects.end());
    SelectedCollections.erase(
        std::remove_if(SelectedCollections.begin(), SelectedCollections.end(),
                       [&](VXObjectCollection* c) { return static_cast<const VXObject*>(c) == object; }),
        SelectedCollections.end());
    // A tile's request for an object that is going is dropped with it.
    if (static_cast<const VXObject*>(PendingDuplicate) == object) PendingDuplicate = nullptr;
    if (static_cast<const VXObject*>(PendingDelete) == object) PendingDelete = nullptr;
}

bool ViewportShowsEveryLabel() { return GetObjectsWindow().ShowLabels; }

void DeselectEverything()
{
    GetObjectsWindow().ClearSelection();
    // Every other editor's set; the browser's own clearer runs again, harmlessly.
    ClearSelections(SelectionSet_TimelineElements | SelectionSet_Assets | SelectionSet_OutputMaps |
                    SelectionSet_GlobalVariables | SelectionSet_CanvasMaps);
}

void ObjectsWindow::RequestCollectionShortcut(bool withShift, uint32_t menuFlags)
{
    if (withShift)
    {
        RequestObjectTreeMenuRun(ObjectMenu_PutToNullParent, menuFlags);
        return;
    }
    // The run request resets the modes, so they are set after it.
    RequestObjectTreeMenuRun(ObjectMenu_Organize, menuFlags);
    ComplexObjectWindowContextMenu& menu = GetObjectTreeMenu();
    if (SelectedObjects.empty() && SelectedCollections.size() == 1)
        menu.nestMode = true;
    else
        menu.addMode = true;
}

VXObjectCollection* NewObjectCollection(const std::string& name)
{
    auto* c = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    if (!c) return nullptr;
    c->Name.SetText(name);
    ObjectCollectionList().push_back(c);
    return c;
}

// ---- the panel -----------------------------------------------------------------------------

void ObjectsWindow::Draw(uint32_t viewFlags)
{
    if (!ImGui::CollapsingHeader("Objects", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const int slot = ViewSlot(viewFlags);
    if (slot < 0) return;
    if (GetViewportSectionOptions().hideVirtual)
        ImGui::TextColored(UiPalette.floats[13], "Virtual object hidden");

    // The search row.
    if (ImGui::BeginTable("assetControls", 2))
    {
        ImGui::TableSetupColumn("Buttons", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("Search", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow(0, 10.0f);
        ImGui::TableSetColumnIndex(0);
        if (ImGui::Button("+##new_library_icon")) ImGui::OpenPopup("ObjectsWindow_menu");
        const float scale = UiScale;
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * scale, 8.0f * scale));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * scale, 8.0f * scale));
        if (ImGui::BeginPopup("ObjectsWindow_menu"))
        {
            // From here the new collection starts empty: the tree menu asks for its name with
            // neither the selection moved in nor a collection to nest under.
            if (ImGui::MenuItem("New collection", "Ctrl+G"))
                RequestObjectTreeMenuRun(ObjectMenu_Organize, (viewFlags & ~ObjectsView_Input) | ObjectsView_ObjectList);
            if (ImGui::IsKeyPressed(kKeyEscape)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        ImGui::PopStyleVar(2);
        ImGui::TableSetColumnIndex(1);
        char buffer[64] = {};
        std::strncpy(buffer, SearchText.c_str(), sizeof(buffer) - 1);
        // Ctrl+F is the Objects tool window's key: the side panels of the map editors, drawn
        // later in the same frame, leave the request to its field.
        if (FocusSearch && (viewFlags & ObjectsView_Input))
        {
            ImGui::SetKeyboardFocusHere();
            FocusSearch = false;
        }
        ImGui::SetNextItemWidth(-1.0f);
        if (ImGui::InputTextWithHint("##objectbrowser", "Search", buffer, sizeof(buffer)))
        {
            SearchText = buffer;
            ApplySearchFilter(viewFlags);
        }
        ImGui::EndTable();
    }
    ImGui::Separator();

    // The rows say again this frame whether the pointer rests on one of them.
    GetObjectTreeMenu().rowFlag = false;
    TreeListState& cursor = Cursor(viewFlags);
    cursor.BeginRows();
    RowActionTaken = false;
    uint32_t rowFlags = (viewFlags & ~ObjectsView_Input) | ObjectsView_ObjectList;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float icon = ImGui::GetFrameHeight();
    if (ImGui::GetContentRegionAvail().x > 5 * style.ItemSpacing.x + 4 * icon + 256.0f) rowFlags |= ObjectsView_Wide;
    const bool wide = rowFlags & ObjectsView_Wide;

    // Objects of the listed types that sit in no collection and under no parent.
    std::vector<ViewportActor*> objects;
    if (viewFlags & ObjectsView_Objects)
    {
        CollectAllActors(objects);
    }
    else
    {
        std::vector<int32_t> types = MapViewActorTypes;
        types.push_back(ViewportActorType_NullObject);
        CollectActorsOfTypes(objects, types);
    }
    if (ImGui::BeginTable("table2", wide ? 6 : 5, ImGuiTableFlags_SizingFixedFit))
    {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
        if (wide) ImGui::TableSetupColumn("settings", ImGuiTableColumnFlags_WidthFixed, 128.0f);
        for (const char* name : {"btn.prev", "btn.b1", "btn.b2", "btn.b3"})
            ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, icon);
        for (VXObjectCollection* c : ObjectCollectionList())
            if (c && !c->Parent.current && c->UpdateMarkers[slot]) DrawOutlinerCollectionRow(c, rowFlags);
        for (ViewportActor* a : objects)
            if (a && !a->Collection.current && !a->Parent.current && a->SearchMatch[slot])
                DrawOutlinerObjectRow(a, rowFlags);
        ImGui::EndTable();
    }
    if (viewFlags & ObjectsView_Input) DrawMeasurementTable();

    cursor.ClampAfterRows();
    if (viewFlags & ObjectsView_Input) HandleKeys(viewFlags);
}

void ObjectsWindow::DrawMeasurementTable()
{
    const MeasureList& list = GetMeasureList();
    if (list.items.empty()) return;
    ImGui::Separator();
    int remove = -1;
    const float icon = ImGui::GetFrameHeight();
    if (ImGui::BeginTable("tableMeasurement", 4, ImGuiTableFlags_SizingFixedFit))
    {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
        for (const char* name : {"btn.b1", "btn.b2", "btn.b3"})
            ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, icon);
        for (int i = 0; i < static_cast<int>(list.items.size()); ++i)
            if (DrawMeasurementRow(i)) remove = i;
        ImGui::EndTable();
    }
    // After the table, so that no row is drawn from a list that changed under it; one undo step
    // that keeps the selected measure index on the same measure.
    if (remove >= 0) RemoveMeasure(remove);
}

void ObjectsWindow::HandleKeys(uint32_t viewFlags)
{
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) ||
        ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
        return;
    const ImGuiIO& io = ImGui::GetIO();
    TreeListState& cursor = Cursor(viewFlags);
    // Single keys act only while no text field has the keyboard.
    if (!ImGui::IsAnyItemActive())
    {
        if (ImGui::IsKeyPressed(kKeyH, false) && !io.KeyCtrl) ToggleSelectionFlag(PropId_Hidden);
        if (ImGui::IsKeyPressed(kKeyL, false))
        {
            if (io.KeyShift)
            {
                ToggleSelectionFlag(PropId_Locked);
            }
            else if (io.KeyCtrl)
            {
                // Only a single projector has a vertical field-of-view lock.
                ViewportActor* single = GetSingleSelectedActor();
                if (single && single->Type == ViewportActorType_Projector)
                    if (auto* p = dynamic_cast<VXSimpleCallbackProperty<bool>*>(single->FindProperty(PropId_VFovLocked)))
                        p->Set(!p->Value());
            }
            else
            {
                ToggleShowLabels();
            }
        }
        if (io.KeyCtrl && ImGui::IsKeyPressed(kKeyA, false))
        {
            SelectAll();
            for (VXObjectCollection* c : ObjectCollectionList())
                if (c && !IsSelected(c)) SelectedCollections.push_back(c);
        }
        if (io.KeyCtrl && ImGui::IsKeyPressed(kKeyF, false)) FocusSearch = true;
        const uint32_t menuFlags = (viewFlags & ~ObjectsView_Input) | ObjectsView_ObjectList;
        if (io.KeyCtrl && ImGui::IsKeyPressed(kKeyG, false)) RequestCollectionShortcut(io.KeyShift, menuFlags);
        if (!io.KeyCtrl && ImGui::IsKeyPressed(kKeyDelete, false) &&
            (!SelectedObjects.empty() || !SelectedCollections.empty()))
        {
            // A collection with something in it makes the menu ask whether its content goes too.
            const bool contents = std::any_of(SelectedCollections.begin(), SelectedCollections.end(), [](const VXObjectCollection* c) {
                return c && (!c->Children.items.empty() || !c->Collections.items.empty());
            });
            RequestObjectTreeMenuRun(ObjectMenu_Delete | (contents ? ObjectMenu_DeleteContents : 0u), menuFlags);
        }
        // Copy, paste and duplicate act on the selection as in the viewport; Delete went to the
        // tree menu above.
        HandleStageEditShortcuts(false);
        const bool up = ImGui::IsKeyPressed(kKeyUp), down = ImGui::IsKeyPressed(kKeyDown);
        if (up || down)
        {
            const int32_t step = up ? -1 : 1;
            if (io.KeyShift)
            {
                cursor.rangeEndRow += step;
            }
            else
            {
                DeselectEverything();
                cursor.anchorRow = cursor.rangeEndRow = cursor.anchorRow + step;
            }
            cursor.changed = true;
            cursor.rangeActive = true;
        }
    }
    const bool clickedEmpty = !RowActionTaken && !ImGui::IsAnyItemHovered() &&
                              (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1));
    if (TakeKeyPress(kKeyEscape, true) || (clickedEmpty && !ImGui::IsAnyItemActive())) DeselectEverything();
}
