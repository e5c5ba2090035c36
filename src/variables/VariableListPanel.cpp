// The variables table of one variable list: the search box, a header row per group and a row
// per variable, with renaming, reordering, moving between groups and lists, deleting, the
// input-source toggles and the drops of variables and objects. Every edit is one undo step.
// Also the global variables panel with its "Add group" popup.
//
// Contents: helpers; the group header and its menu; the variable rows; keyboard and deferred
// actions; DrawWindow; DrawGlobalVariableGroupMenu.
#include "variables/VVariableList.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/UpwardClasses.h"
#include "core/object/vocabulary/TooltipTexts.h"
#include "core/util/AppHooks.h"
#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/SmallDataHelpers.h"
#include "catalogue/DroppedItems.h"
#include "catalogue/VLayerWindow.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/VNodeInputOutput.h"
#include "variables/LayerConnections.h"
#include "catalogue/LayerVariableOwner.h"
#include "variables/VTextureVariables.h"
#include "variables/VVariableSubList.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

namespace
{
// ---- helpers -------------------------------------------------------------------------------------

// The panel's entries of the tooltip text table.
constexpr int kTooltipVariableName = 3;
constexpr int kTooltipAddVariable = 5;
constexpr int kTooltipCurve = 8;
constexpr int kTooltipDmxLocal = 9;
constexpr int kTooltipDmxGlobal = 10;
constexpr int kTooltipOsc = 11;
constexpr int kTooltipMidi = 12;

struct Transaction
{
    explicit Transaction(bool begin = true)
    {
        UndoController* u = GetUndoController();
        if (begin && u && !u->InTransaction())
        {
            u->BeginTransaction("");
            undo = u;
        }
    }
    void End(bool commit)
    {
        if (undo) undo->EndTransaction(commit);
        undo = nullptr;
    }
    ~Transaction() { End(true); }
    UndoController* undo = nullptr;
};

bool VariableListPanelDynamic(const VVariableSubList* g) { return g && g->OwnerNodeId.Value() != 0; }

int32_t CurrentFrame()
{
    return static_cast<int32_t>(ApplicationFrameNumber());
}

ImVec4 Palette(int index) { return UiPalette.floats[static_cast<size_t>(index)]; }

// The colour of the variable's data type: its value pin's, as the node editor draws that pin.
ImVec4 TypeColour(VVariable& v)
{
    const VNodeInput* pin = v.GetInput();
    const int index = pin ? pin->displayType : 2;
    return Palette(index >= 0 && index < kPaletteSize ? index : 2);
}

// The actions on the selection asked for in this frame; the first requested one runs.
struct SelectionActions
{
    int toggleBit = 0;  // an input-source toggle: its bit, and the new state
    bool toggleOn = false;
    bool selectRelated = false;
    bool remove = false;
    bool restore = false;
    bool exposedToggle = false;
    bool exposedOn = false;
    bool cueToggle = false;
    bool cueOn = false;
};

struct GroupActions
{
    VVariableSubList* toGlobal = nullptr;
    VVariableSubList* toLocal = nullptr;
    VVariableList* localTarget = nullptr;
    VVariableSubList* remove = nullptr;
};

std::vector<VVariable*> SelectedVariables(const VVariableList& list)
{
    std::vector<VVariable*> out;
    for (VVariableSubList* g : list.GroupList())
        for (VVariable* v : g->Variables())
            if (v->Selected) out.push_back(v);
    return out;
}

int32_t QueryActorType(VDragDropItem* item)
{
    const auto& type = GetDroppedItemQueries().actorType;
    return type ? type(item) : -1;
}

bool TakesMapping(int32_t t) { return t == 0 || t == 1 || t == 3 || t == 4 || t == 6 || t == 12; }

// Whether the payload may be dropped on the variable (drop marker 0) or not (2).
bool DropAllowed(VVariable& v, VDragDropItem* item)
{
    if (!item) return false;
    if (item->DragKind == 4)
    {
        auto* dragged = dynamic_cast<VVariable*>(item);
        VVariableSubList* from = dragged ? dragged->Group() : nullptr;
        VVariableSubList* to = v.Group();
        return from && to && from->Editable && to->Editable && !VariableListPanelDynamic(from) && !VariableListPanelDynamic(to);
    }
    switch (v.dataType)
    {
    case VariableType_Asset:
    {
        if (item->DragKind != 1) return false;
        const auto& kind = GetDroppedItemQueries().assetKind;
        const int32_t bits = kind ? kind(item) : 0;
        auto* pin = dynamic_cast<VAssetInput*>(v.GetInput());
        return pin && (bits & pin->filter) != 0;
    }
    // A Canvas variable holds canvases only: a stage object that is none would not be taken.
    case VariableType_Canvas:
        return item->DragKind == 2 ||
               (item->DragKind == 3 && ObjectCaster<VCanvas>::Cast(dynamic_cast<VXObject*>(item)) != nullptr);
    case VariableType_Mapping: return item->DragKind == 2 || (item->DragKind == 3 && TakesMapping(QueryActorType(item)));
    case VariableType_ViewportObject: return item->DragKind == 3;
    case VariableType_Device: return item->DragKind == 10;
    default: return false;
    }
}

// An object dropped on a variable becomes its value, as an edit.
void StoreDroppedObject(VVariable& v, VDragDropItem* item)
{
    auto* object = dynamic_cast<VXObject*>(item);
    VNodeInput* pin = v.GetInput();
    if (!object || !pin) return;
    if (auto* asset = dynamic_cast<VAssetInput*>(pin))
    {
        asset->Pick(object);
        return;
    }
    // As a pick from the value's own list: a recorded edit, undone with the drop.
    if (auto* reference = dynamic_cast<VObjectReferenceInputBase*>(pin)) reference->PickValue(object);
}

void ArrowFromPress(ImDrawList* drawList)
{
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 from = io.MouseClickedPos[0];
    drawList->AddLine(from, io.MousePos, ImGui::GetColorU32(ImGuiCol_ButtonActive), 2.0f);
}
} // namespace

// ---- the group header and its menu -----------------------------------------------------------

namespace
{
struct PanelFrame
{
    VVariableList& list;
    VLayerWindow* window;
    bool hidePrivate;
    float icon;
    // Side of an input-source toggle: an image checkbox is a frame-height square.
    float toggle;
    bool showControls;
    bool showDelete;
    SelectionActions actions;
    GroupActions groups;
    // The variable rows drawn so far in this frame, by row index.
    std::vector<VVariable*> drawnRows;
    // This table among the tables that draw the list (each host draws it in a window of its own).
    uint32_t table = 0;
};

void MoveToLocalMenu(PanelFrame& f, VVariableSubList* group)
{
    if (!ImGui::BeginMenu("Move to local variables")) return;
    const LayerConnectionBrowse& browse = GetLayerConnectionBrowse();
    VXObject* ownLayer = nullptr;
    if (VariableListPanelDynamic(group))
        if (auto* node = dynamic_cast<VLayerNode*>(FindObjectById(group->OwnerNodeId.Value())))
            if (auto* w = dynamic_cast<VLayerWindow*>(node->window)) ownLayer = w->ownerLayer;
    if (browse.timelines && browse.layersOf)
        for (VXObject* timeline : browse.timelines())
        {
            const std::vector<VXObject*> layers = browse.layersOf(timeline);
            if (layers.empty()) continue;
            ImGui::TextDisabled("%s", timeline->GetName() ? timeline->GetName() : "");
            ImGui::Indent();
            for (VXObject* layerObject : layers)
            {
                auto* layerWindow = dynamic_cast<VLayerWindow*>(layerObject);
                auto* owner = dynamic_cast<LayerVariableOwner*>(layerObject);
                size_t capacity = 0;
                const char* name = owner ? owner->LayerNameField(capacity) : nullptr;
                const bool enabled = layerWindow && layerWindow->variables && (!VariableListPanelDynamic(group) || layerObject == ownLayer);
                if (NameMenuItem(name ? name : "Layer", static_cast<int>(layerObject->VXId()), enabled))
                {
                    f.groups.toLocal = group;
                    f.groups.localTarget = layerWindow->variables;
                }
            }
            ImGui::Unindent();
        }
    ImGui::EndMenu();
}

void GroupMenu(PanelFrame& f, VVariableSubList* group)
{
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    if (ImGui::BeginPopup("local_variables_rename_group_menu"))
    {
        ImGui::SetNextItemWidth(128.0f * UiScale);
        ImGui::InputText("Group name##rename", group->Label.Buffer(), sizeof(group->Label.current),
                         ImGuiInputTextFlags_AutoSelectAll);
        if (ImGui::IsItemDeactivatedAfterEdit()) group->Label.Commit();
        if (ImGui::IsKeyPressed(UiKey_Enter, false) || ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        if (VariableListPanelDynamic(group))
        {
            auto* node = dynamic_cast<VLayerNode*>(FindObjectById(group->OwnerNodeId.Value()));
            ImGui::Separator();
            if (ImGui::MenuItem("Select node") && node && f.window)
            {
                f.window->ClearSelection();
                f.window->SelectNodes({node});
            }
            if (ImGui::MenuItem("Break connection to node"))
            {
                Transaction t;
                group->OwnerNodeId.Set(0u);
            }
            ImGui::Separator();
            // Rebuilt in the node's own window only: another layer's window (the global list
            // shown in its side panel) would make a group in its own list for a node it does
            // not hold, with reference nodes wired across to it.
            if (f.window && node && node->window == f.window && ImGui::MenuItem("Rebuild dynamic variable group"))
            {
                Transaction t;
                f.window->ReleaseNodeVariableGroup(node);
                f.window->CreateNodeVariableGroup(node, true);
            }
        }
        if (!f.list.IsGlobal() && !VariableListPanelDynamic(group) && !group->IsPrivate.Value() && ImGui::MenuItem("Move to global variables"))
            f.groups.toGlobal = group;
        if (f.list.IsGlobal()) MoveToLocalMenu(f, group);
        ImGui::Separator();
        if (ImGui::Button("Delete", ImVec2(-FLT_MIN, 0.0f)))
        {
            f.groups.remove = group;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}

void GroupHeader(PanelFrame& f, VVariableSubList* group)
{
    VVariableList& list = f.list;
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushID(group);
    const float icon = f.icon;
    const float rowTop = ImGui::GetCursorScreenPos().y;
    const int iconIndex = VariableListPanelDynamic(group) ? 74 : group->Open ? 1 : 0;
    const float rotation = VariableListPanelDynamic(group) && group->Open ? 90.0f : 0.0f;
    if (IconImageButton("variable_icon", IconAtlasTexture, ImVec2(icon, icon), ImVec2(0, 0), iconIndex,
                        ImGui::GetColorU32(ImGuiCol_Text), false, rotation))
    {
        list.ClearSelectionExcept(nullptr);
        group->Open = !group->Open;
    }
    const bool iconHovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (ImGui::IsItemActive())
    {
        const ImVec2 d = ImGui::GetMouseDragDelta(0, 0.0f);
        if (d.x * d.x + d.y * d.y > icon * icon * 0.25f)
        {
            if (DragDropState().payload != group) SetDragPayload(group, -1);
            ArrowFromPress(ImGui::GetForegroundDrawList());
        }
    }
    VDragDropItem* dragged = DragDropState().payload;
    bool frameGreen = false, frameRed = false;
    if (iconHovered)
    {
        if (ImGui::IsMouseClicked(1) && group->Editable) ImGui::OpenPopup("local_variables_rename_group_menu");
        if (dragged && dragged != group)
        {
            const int32_t kind = dragged->DragKind;
            frameGreen = kind == 4 || kind == 11;
            frameRed = !frameGreen;
            if (ImGui::IsMouseReleased(0))
            {
                if (kind == 4)
                {
                    if (auto* v = dynamic_cast<VVariable*>(dragged); v && v->Group() != group)
                    {
                        Transaction t;
                        t.End(list.MoveVariableToGroup(v, group));
                    }
                    ClearDragPayload();
                }
                else if (kind == 11)
                {
                    list.pendingGroupMoveSource = dynamic_cast<VVariableSubList*>(dragged);
                    list.pendingGroupMoveTarget = group;
                    ClearDragPayload();
                }
            }
        }
    }
    GroupMenu(f, group);

    ImGui::TableSetColumnIndex(1);
    if (frameGreen || frameRed)
    {
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Border, Palette(frameGreen ? 3 : 14));
    }
    // A node's group keeps its label in the row, as its variables keep their names; its menu
    // still renames it.
    if (group->Editable && !VariableListPanelDynamic(group))
    {
        ImGui::SetNextItemWidth(-FLT_MIN);
        // The whole buffer: a field one byte short would drop the last character of a full label
        // as soon as any other character of it is edited.
        ImGui::InputText("###Name", group->Label.Buffer(), sizeof(group->Label.current));
        if (ImGui::IsItemDeactivatedAfterEdit()) group->Label.Commit();
    }
    else
    {
        ImGui::TextUnformatted(group->Label.Text());
    }
    if (frameGreen || frameRed)
    {
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    }

    ImGui::TableSetColumnIndex(2);
    if (group->Editable && !VariableListPanelDynamic(group))
    {
        if (ImGui::Button("Add", ImVec2(32.0f * UiScale, icon + 2.0f)))
        {
            // A held shortcut skips the menu; Ctrl always opens it.
            const int32_t type = ImGui::GetIO().KeyCtrl ? 0 : HeldAddVariableShortcut();
            if (type != 0) list.AddVariableOfType(group, type);
            else ImGui::OpenPopup("local_variables_context_menu");
        }
        DelayedTooltipById(nullptr, kTooltipAddVariable);
        list.DrawAddVariableMenu(group);
    }
    // A click anywhere in the header row ends the variable selection.
    if (ImGui::IsMouseClicked(0) && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
        ImGui::IsMouseHoveringRect(ImVec2(ImGui::GetWindowPos().x, rowTop),
                                   ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(), rowTop + icon + 4.0f), false))
        list.ClearSelectionExcept(nullptr);

    if (f.showDelete)
    {
        ImGui::TableSetColumnIndex(f.showControls ? 4 : 3);
        if (list.OwnerLayer())
        {
            const bool on = group->IsPrivate.Value();
            if (IconButton("privatize_variable_icon", IconAtlasTexture, ImVec2(icon, icon), ImVec2(0, 0), on ? 27 : 26,
                           Palette(on ? 13 : 28)))
            {
                Transaction t;
                group->IsPrivate.Set(!on);
            }
            DelayedTooltip("Private", on ? "Make public" : "Make private", false);
            ImGui::SameLine();
        }
        if (group->Editable)
        {
            if (IconButton("remove_variable_icon", IconAtlasTexture, ImVec2(icon, icon), ImVec2(0, 0), 15, Palette(28)))
                f.groups.remove = group;
            IconTooltip(15);
        }
    }
    ImGui::PopID();
}
} // namespace

// ---- the variable rows -------------------------------------------------------------------------

namespace
{
struct Toggle
{
    const char* id;
    int icon;
    int bit;  // input-source bit, or 0 for Exposed / -1 for AsCue
};

void SelectClicked(VVariableList& list, VVariable& v)
{
    if (!v.Selected) list.ClearSelectionExcept(&v);
    v.Selected = true;
}

void ToggleCell(PanelFrame& f, VVariable& v, const Toggle& t, bool offered, bool on, bool disabled, int32_t lastFrame,
                const char* tooltip)
{
    if (!offered)
    {
        // As wide as a toggle, so that each toggle keeps its place in every row.
        ImGui::Dummy(ImVec2(f.toggle, f.toggle));
        ImGui::SameLine();
        return;
    }
    const bool recent = on && lastFrame >= CurrentFrame() - 30;
    bool value = on && !disabled;
    if (ImageCheckbox(t.id, &value, IconAtlasTexture, t.icon, Palette(disabled ? 30 : recent ? 3 : 28), disabled))
    {
        SelectClicked(f.list, v);
        if (t.bit > 0)
        {
            f.actions.toggleBit = t.bit;
            f.actions.toggleOn = value;
        }
        else if (t.bit == 0)
        {
            f.actions.exposedToggle = true;
            f.actions.exposedOn = value;
        }
        else
        {
            f.actions.cueToggle = true;
            f.actions.cueOn = value;
        }
    }
    DelayedTooltip(nullptr, tooltip, false);
    ImGui::SameLine();
}

// The current texture of a texture variable in its own proportions, at most one icon high and
// three icons wide (and no wider than the column); nothing while it holds none.
void TextureThumbnail(VTextureVariable& v, float icon)
{
    const NodeTextureRef texture = v.Texture();
    if (!texture || texture->GetId() == 0 || texture->GetWidth() <= 0 || texture->GetHeight() <= 0) return;
    const float aspect = static_cast<float>(texture->GetWidth()) / static_cast<float>(texture->GetHeight());
    const float widest = std::min(3.0f * icon, std::max(1.0f, ImGui::GetContentRegionAvail().x));
    const float width = std::min(icon * aspect, widest);
    // GL textures start at the bottom row.
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->GetId())), ImVec2(width, width / aspect),
                 ImVec2(0.0f, 1.0f), ImVec2(1.0f, 0.0f));
}

void VariableRow(PanelFrame& f, VVariable& v)
{
    VVariableList& list = f.list;
    ImGuiIO& io = ImGui::GetIO();
    v.dropMarker = -1;
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushID(&v);
    const float rowTop = ImGui::GetCursorScreenPos().y;
    const float rowHeight = f.icon + ImGui::GetStyle().FramePadding.y * 2.0f;
    const ImVec2 windowPos = ImGui::GetWindowPos();
    const bool rowHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                            ImGui::IsMouseHoveringRect(ImVec2(windowPos.x, rowTop),
                                                       ImVec2(windowPos.x + ImGui::GetWindowWidth(), rowTop + rowHeight), false);
    VDragDropItem* dragged = GetFirstDragItem();
    if (rowHovered && dragged && dragged != &v) v.dropMarker = DropAllowed(v, dragged) ? 0 : 2;
    if (rowHovered && ImGui::IsMouseClicked(0) && !ImGui::IsAnyItemHovered())
    {
        if (io.KeyCtrl) v.Selected = !v.Selected;
        else
        {
            // A plain click selects this row alone, also among rows this table does not show.
            if (!io.KeyShift) list.ClearSelectionExcept(nullptr);
            list.selectionCursor = list.rowIndex;
            if (!io.KeyShift) list.selectionAnchor = list.rowIndex;
            list.applyRangeSelection = true;
            list.rangeTable = f.table;
            // The rows above were drawn before the click was seen: they take the range now, or
            // one selected there would stay selected (and go with the next Delete). Their
            // indices are this table's own; another table of the list may hide other rows.
            const int32_t lo = std::min(list.selectionAnchor, list.selectionCursor);
            const int32_t hi = std::max(list.selectionAnchor, list.selectionCursor);
            for (size_t i = 0; i < f.drawnRows.size(); ++i)
                f.drawnRows[i]->Selected = static_cast<int32_t>(i) >= lo && static_cast<int32_t>(i) <= hi;
        }
    }
    if (v.Selected || rowHovered)
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(PaletteColorWithAlpha(28, v.Selected ? 0.5f : 0.25f)));

    // Icon: selection, drag source, drop target, menu.
    ImVec4 tint = v.dropMarker == 0 ? Palette(3) : v.dropMarker == 2 ? Palette(14) : TypeColour(v);
    if (IconImageButton("variable_icon", IconAtlasTexture, ImVec2(f.icon, f.icon), ImVec2(0, 0), 46, ImGui::GetColorU32(tint)))
    {
        // The clicked row also becomes the end of the range the arrow keys extend.
        if (io.KeyCtrl) v.Selected = !v.Selected;
        else if (io.KeyShift)
        {
            v.Selected = true;
            list.selectionCursor = list.rowIndex;
        }
        else
        {
            list.ClearSelectionExcept(&v);
            v.Selected = true;
            list.selectionAnchor = list.selectionCursor = list.rowIndex;
        }
    }
    DelayedTooltipById(nullptr, kTooltipVariableName);
    if (ImGui::IsItemActivated())
    {
        SetDragPayload(&v, -1);
        if (v.Group()) v.Group()->Open = v.Group()->Open;
    }
    if (ImGui::IsItemActive())
    {
        ArrowFromPress(ImGui::GetForegroundDrawList());
        const ImVec2 d = ImGui::GetMouseDragDelta(0, 0.0f);
        if (d.x * d.x + d.y * d.y > 64.0f) list.ClearSelectionExcept(&v), v.Selected = true;
    }
    const bool iconHovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (iconHovered && ImGui::IsMouseReleased(0) && dragged && dragged != &v && v.dropMarker == 0)
    {
        if (dragged->DragKind == 4)
        {
            if (auto* moved = dynamic_cast<VVariable*>(dragged))
            {
                Transaction t;
                t.End(list.MoveVariableBefore(moved, &v));
            }
        }
        else
        {
            Transaction t;
            StoreDroppedObject(v, dragged);
        }
        if (const auto& refresh = GetLayerConnectionHooks().requestSceneLinkRefresh) refresh();
        ClearDragPayload();
    }
    if (iconHovered && ImGui::IsMouseDoubleClicked(0))
    {
        list.ClearSelectionExcept(&v);
        v.Selected = true;
        f.actions.selectRelated = true;
    }
    if (iconHovered && ImGui::IsMouseClicked(1))
    {
        SelectClicked(list, v);
        ImGui::OpenPopup("Variable settings");
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    if (ImGui::BeginPopup("Variable settings"))
    {
        if (!f.hidePrivate)
        {
            if (ImGui::MenuItem("Select related nodes")) f.actions.selectRelated = true;
            ImGui::Separator();
        }
        bool pending = false;
        v.DrawEditMenu(pending);
        if (v.Group() && v.Group()->Editable)
        {
            ImGui::Separator();
            if (ImGui::MenuItem("Delete")) f.actions.remove = true;
        }
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);

    // Name.
    ImGui::TableSetColumnIndex(1);
    const int nameColour = v.ConnectionState == 0 ? 3 : v.ConnectionState == 2 ? 14 : v.Removable ? 2 : 30;
    ImGui::PushStyleColor(ImGuiCol_Text, Palette(nameColour));
    if (!v.Removable || VariableListPanelDynamic(v.Group()))
    {
        ImGui::TextUnformatted(v.Name.Text());
    }
    else
    {
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::InputText("###name", v.Name.Buffer(), 127, ImGuiInputTextFlags_AutoSelectAll);
        if (ImGui::IsItemDeactivatedAfterEdit()) v.Name.Commit();
    }
    ImGui::PopStyleColor();
    DelayedTooltip(v.GetTypeName().c_str(),
                   v.ConnectionState == 0   ? "Layer connection active"
                   : v.ConnectionState == 2 ? "Layer connection active,\nbut variables are not compatible"
                                            : "No layer connection",
                   false);

    // Value.
    ImGui::TableSetColumnIndex(2);
    if (v.valueShownInWindow && v.dataType != VariableType_Texture)
    {
        // Every selected row asks; the last one drawn keeps the keyboard.
        if (list.focusSelectedValue && v.Selected) ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(-FLT_MIN);
        const bool compact = v.dataType == VariableType_Float && v.Group() && !v.Group()->Editable &&
                             (std::strcmp(v.Name.Text(), "Start") == 0 || std::strcmp(v.Name.Text(), "Duration") == 0);
        // A selected row's value editor is framed in its type's colour.
        const bool framed = v.Selected;
        if (framed)
        {
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
            ImGui::PushStyleColor(ImGuiCol_Border, TypeColour(v));
        }
        if (compact)
        {
            if (v.DrawValueEditor())
            {
                Transaction t;
                if (auto* value = dynamic_cast<VXProperty<float>*>(v.FindProperty(kVariableValuePropertyId)))
                    value->Commit();
                if (LayerVariableOwner* layer = list.OwnerLayer()) layer->RefreshTimelineMarkerTimes();
            }
        }
        else
        {
            v.DrawValueWidget();
        }
        if (framed)
        {
            ImGui::PopStyleColor();
            ImGui::PopStyleVar();
        }
    }
    else if (auto* texture = dynamic_cast<VTextureVariable*>(&v))
    {
        TextureThumbnail(*texture, f.icon);
    }

    // Input-source toggles.
    if (f.showControls)
    {
        ImGui::TableSetColumnIndex(3);
        const bool sourcesOffered = !list.OwnerArea();
        const bool global = list.IsGlobal();
        const int32_t source = v.InputSource.Value();
        const bool dmxOffered = sourcesOffered && (v.inputCapabilities & InputSource_Dmx);
        ToggleCell(f, v, {"##labelDmx", 49, InputSource_Dmx}, dmxOffered, (source & InputSource_Dmx) != 0,
                   !v.IncludeInDMX.Value(), v.lastDmxFrame,
                   TooltipText(global ? kTooltipDmxGlobal : kTooltipDmxLocal));
        ToggleCell(f, v, {"##labelOSC", 50, InputSource_Osc}, sourcesOffered && (v.inputCapabilities & InputSource_Osc),
                   (source & InputSource_Osc) != 0, false, v.lastOscFrame,
                   TooltipText(kTooltipOsc));
        ToggleCell(f, v, {"##labelMIDI", 83, InputSource_Midi}, sourcesOffered && (v.inputCapabilities & InputSource_Midi),
                   (source & InputSource_Midi) != 0, false, v.lastMidiFrame,
                   TooltipText(kTooltipMidi));
        if (global)
            ToggleCell(f, v, {"##labelExposed", 77, 0}, v.Exposed.Value() != TriState_NotOffered,
                       v.Exposed.Value() == TriState_On, false, 0, "Expose to WebUI");
        else
            ToggleCell(f, v, {"##labelCurve", 34, InputSource_Curve},
                       list.OwnerLayer() && sourcesOffered && (v.inputCapabilities & InputSource_Curve),
                       (source & InputSource_Curve) != 0, false, v.lastCurveFrame,
                       TooltipText(kTooltipCurve));
        ToggleCell(f, v, {"##labelCue", 79, -1},
                   v.dataType == VariableType_Event && !list.OwnerLayer() && v.AsCue.Value() != TriState_NotOffered,
                   v.AsCue.Value() == TriState_On, false, 0, "Use as Global Cue");
        ImGui::NewLine();
    }

    // Delete and restore.
    if (f.showDelete)
    {
        ImGui::TableSetColumnIndex(f.showControls ? 4 : 3);
        auto selectFirst = [&] {
            if (!v.Selected && !io.KeyShift) list.ClearSelectionExcept(&v);
            v.Selected = true;
        };
        if (v.editCapabilities & EditCapability_Default)
        {
            if (IconButton("##labelREV", IconAtlasTexture, ImVec2(f.icon, f.icon), ImVec2(0, 0), 85, Palette(28)))
            {
                selectFirst();
                f.actions.restore = true;
            }
            IconTooltip(85);
            ImGui::SameLine();
        }
        if (v.Removable)
        {
            if (IconButton("##labelDEL", IconAtlasTexture, ImVec2(f.icon, f.icon), ImVec2(0, 0), 15, Palette(28)))
            {
                selectFirst();
                f.actions.remove = true;
            }
            IconTooltip(15);
        }
    }

    if (list.applyRangeSelection && list.rangeTable == f.table)
    {
        const int32_t lo = std::min(list.selectionAnchor, list.selectionCursor);
        const int32_t hi = std::max(list.selectionAnchor, list.selectionCursor);
        v.Selected = list.rowIndex >= lo && list.rowIndex <= hi;
    }
    ++list.rowIndex;
    f.drawnRows.push_back(&v);
    ImGui::PopID();
}

// ---- keyboard and deferred actions -------------------------------------------------------------

void MoveSelection(VVariableList& list, uint32_t table, int step, bool shift)
{
    if (!shift)
    {
        // The anchor moves and the cursor joins it: the range collapses onto the next row.
        list.ClearSelectionExcept(nullptr);
        list.selectionAnchor += step;
        list.selectionCursor = list.selectionAnchor;
    }
    else
    {
        list.selectionCursor += step;
    }
    list.applyRangeSelection = true;
    list.holdRangeSelection = true;
    list.rangeTable = table;
}

void RunSelectionAction(PanelFrame& f)
{
    VVariableList& list = f.list;
    SelectionActions& a = f.actions;
    const std::vector<VVariable*> selected = SelectedVariables(list);
    if (a.toggleBit != 0)
    {
        if (list.OwnerArea()) return;
        Transaction t;
        for (VVariable* v : selected)
        {
            if (!(v->inputCapabilities & a.toggleBit) || !v->CanUseInputSource(a.toggleBit)) continue;
            if (a.toggleBit == InputSource_Curve && !list.OwnerLayer()) continue;
            const int32_t source = v->InputSource.Value();
            if (a.toggleOn) v->InputSource.Set(source | a.toggleBit);
            else if (source & a.toggleBit) v->InputSource.Set(source & ~a.toggleBit);
        }
        return;
    }
    if (a.selectRelated)
    {
        if (!f.window) return;
        f.window->ClearSelection();
        for (VVariable* v : selected) f.window->SelectNodes(f.window->FindReferenceNodesTo(v));
        return;
    }
    if (a.remove)
    {
        Transaction t;
        for (VVariable* v : selected)
            if (v->Removable) list.AnnounceRemoval(v);
        return;
    }
    if (a.restore)
    {
        if (list.OwnerArea()) return;
        Transaction t;
        // Only variables that offer a default: built-ins such as a layer's Start keep theirs.
        for (VVariable* v : selected)
            if (v->editCapabilities & EditCapability_Default) v->RestoreDefault();
        return;
    }
    if (a.exposedToggle)
    {
        if (list.OwnerLayer() || list.OwnerArea()) return;
        Transaction t;
        for (VVariable* v : selected)
            if (v->Exposed.Value() != TriState_NotOffered) v->Exposed.Set(a.exposedOn ? TriState_On : TriState_Off);
        return;
    }
    if (a.cueToggle)
    {
        if (list.OwnerLayer()) return;
        Transaction t;
        for (VVariable* v : selected)
            if (v->dataType == VariableType_Event && v->AsCue.Value() != TriState_NotOffered)
                v->AsCue.Set(a.cueOn ? TriState_On : TriState_Off);
    }
}

void RunGroupActions(PanelFrame& f)
{
    GroupActions& g = f.groups;
    if (g.toGlobal) f.list.MoveGroupToList(g.toGlobal, GetGlobalVariableList());
    if (g.toLocal) f.list.MoveGroupToList(g.toLocal, g.localTarget);
    VVariableList& list = f.list;
    if (list.pendingGroupMoveSource && list.pendingGroupMoveTarget)
    {
        Transaction t;
        t.End(list.MoveGroupBefore(list.pendingGroupMoveSource, list.pendingGroupMoveTarget));
    }
    list.pendingGroupMoveSource = list.pendingGroupMoveTarget = nullptr;
    if (g.remove)
    {
        Transaction t;
        list.DeleteGroup(g.remove, true);
    }
}
} // namespace

// A group moved into another list: the two collection changes and, into a layer's list, the
// references from outside the new scope cleared as a variable move clears them, in one undo step.
bool VVariableList::MoveGroupToList(VVariableSubList* group, VVariableList* target)
{
    VVariableList* source = group ? group->list : nullptr;
    if (!group || !source || !target || source == target || !group->Editable) return false;
    // A group that a node made goes only where its node is: into the list of the node's window.
    if (VariableListPanelDynamic(group))
    {
        auto* node = dynamic_cast<VLayerNode*>(FindObjectById(group->OwnerNodeId.Value()));
        auto* window = node ? dynamic_cast<VLayerWindow*>(node->window) : nullptr;
        if (!window || window->variables != target) return false;
    }
    auto& items = source->Groups.items;
    auto it = std::find(items.begin(), items.end(), group);
    if (it == items.end()) return false;
    Transaction t;
    // Into the global variables its variables leave the layers: their connection ends are
    // emptied before the move, as a variable moved out of a layer empties them.
    if (source->OwnerLayer() && !target->OwnerLayer()) ClearLayerConnectionReferences(RemovalPayload(group));
    source->Groups.Erase(static_cast<size_t>(it - items.begin()));
    target->Groups.PushBack(group);
    group->list = target;
    if (target->OwnerLayer())
        for (VVariable* v : group->Variables())
        {
            ClearVariableReferencesOutside(*v, *group);
            // The connection ends that name it follow it into its new layer.
            FollowLayerVariableToItsLayer(v);
        }
    return true;
}

// ---- DrawWindow --------------------------------------------------------------------------------

void VVariableList::DrawWindow(VLayerWindow* window, bool hidePrivate)
{
    ImGui::PushID(this);
    PanelFrame f{*this, window, hidePrivate, ImGui::GetFrameHeight() - ImGui::GetStyle().FramePadding.y * 2.0f,
                 ImGui::GetFrameHeight(), false, false, {}, {}, {}, 0};
    // Each host draws the list in a window of its own, and so gets an id of its own here.
    f.table = ImGui::GetID("variablesList+Rows");
    const float width = ImGui::GetContentRegionAvail().x;
    f.showControls = width > 490.0f;
    f.showDelete = width > 370.0f;
    rowIndex = 0;

    if (searchText.size() < 64) searchText.resize(64, '\0');
    char id[32];
    std::snprintf(id, sizeof id, "##varSearch%u", VXId());
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool edited = ImGui::InputTextWithHint(id, "Search", searchText.data(), searchText.size());
    const bool searchActive = ImGui::IsItemActive();
    if (ImGui::IsItemDeactivatedAfterEdit()) focusSelectedValue = true;
    if (edited)
    {
        // The stored text is the buffer up to its terminating zero.
        const std::string typed(searchText.c_str());
        const std::string buffer = searchText;
        searchText = typed;
        ApplySearchFilter();
        searchText = buffer;
        if (!typed.empty())
        {
            selectionAnchor = selectionCursor = 0;
            applyRangeSelection = true;
            holdRangeSelection = true;
            rangeTable = f.table;
        }
    }
    if (searchActive)
    {
        const bool shift = ImGui::GetIO().KeyShift;
        for (int key : {UiKey_Up, UiKey_Down})
            if (ImGui::IsKeyPressed(key))
            {
                if (!shift) ClearSelections(0x3f);
                MoveSelection(*this, f.table, key == UiKey_Up ? -1 : 1, shift);
            }
    }

    const int columns = 3 + (f.showControls ? 1 : 0) + (f.showDelete ? 1 : 0);
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_BordersOuterV;
    if (ImGui::BeginTable("variablesList+Variables", columns, flags))
    {
        ImGui::TableSetupColumn("main_icon", ImGuiTableColumnFlags_WidthFixed, f.icon + ImGui::GetStyle().ItemSpacing.x);
        ImGui::TableSetupColumn("main_name", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("main_control", ImGuiTableColumnFlags_WidthStretch);
        // Five toggles, each followed by the item spacing.
        if (f.showControls)
            ImGui::TableSetupColumn("main_controls", ImGuiTableColumnFlags_WidthFixed,
                                    (f.toggle + ImGui::GetStyle().ItemSpacing.x) * 5.0f);
        if (f.showDelete) ImGui::TableSetupColumn("main_delete", ImGuiTableColumnFlags_WidthFixed, f.icon * 2.0f + 8.0f);
        // A copy: a drop or a delete may change the groups while they are drawn.
        const std::vector<VVariableSubList*> groups = GroupList();
        for (VVariableSubList* group : groups)
        {
            if ((hidePrivate && group->IsPrivate.Value()) || !group->visibleInWindow) continue;
            GroupHeader(f, group);
            if (!group->Open) continue;
            const std::vector<VVariable*> vars = group->Variables();
            for (VVariable* v : vars)
                if (v->visibleInWindow) VariableRow(f, *v);
        }
        ImGui::EndTable();
    }
    focusSelectedValue = false;

    // The range is held and clamped by the table it counts the rows of.
    if (rangeTable == f.table)
    {
        if (holdRangeSelection)
            holdRangeSelection = false;
        else
        {
            selectionAnchor = std::clamp(selectionAnchor, 0, std::max(0, rowIndex - 1));
            selectionCursor = std::clamp(selectionCursor, 0, std::max(0, rowIndex - 1));
            applyRangeSelection = false;
        }
    }

    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    const bool itemActive = ImGui::IsAnyItemActive();
    if (hovered && !itemActive && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
    {
        const bool shift = ImGui::GetIO().KeyShift;
        for (int key : {UiKey_Up, UiKey_Down})
            if (ImGui::IsKeyPressed(key)) MoveSelection(*this, f.table, key == UiKey_Up ? -1 : 1, shift);
    }
    // Delete removes the selection, but never while a text field or another item has the keys.
    if (hovered && !itemActive && !ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(127, false)) f.actions.remove = true;

    RunGroupActions(f);
    RunSelectionAction(f);
    ImGui::PopID();
}

// ---- the global variables panel ----------------------------------------------------------------

void DrawGlobalVariableGroupMenu(void* context, bool hidePrivate)
{
    VVariableList* list = GetGlobalVariableList();
    if (!list) return;
    list->DrawWindow(static_cast<VLayerWindow*>(context), hidePrivate);
    if (ImGui::Button("Add group##global", ImVec2(-FLT_MIN, 24.0f))) ImGui::OpenPopup("global_variables_group_context_menu");
    DelayedTooltipById(nullptr, TooltipText_AddGroup);
    char (&name)[32] = list->newGroupName;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
    if (ImGui::BeginPopup("global_variables_group_context_menu", ImGuiWindowFlags_NoMove))
    {
        ImGui::InputText("Name##globalvariablegroupname", name, sizeof name, ImGuiInputTextFlags_AutoSelectAll);
        const bool add = ImGui::Button("Add", ImVec2(-FLT_MIN, 24.0f)) ||
                         (!ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(UiKey_Enter, true));
        if (add)
        {
            UndoController* undo = GetUndoController();
            const bool opened = undo && !undo->InTransaction();
            if (opened) undo->BeginTransaction("Creating new variables group");
            list->CreateSubList(name);
            if (opened) undo->EndTransaction(true);
            std::snprintf(name, sizeof name, "%s", "Custom");
            ImGui::CloseCurrentPopup();
        }
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar();
}
