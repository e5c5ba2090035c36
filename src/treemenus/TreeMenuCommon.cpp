/*
 * Supplies the steps the tree menus share: one hook table, the popup look, the new-folder name
 * popup, drag payload unpacking and the unlinking of tree nodes. The name popup holds no text
 * between frames; it edits the name kept in the menu object and leaves creation to the caller's
 * callback. UnlinkObjects clears both ends of a link, the container's list and the child's back
 * pointer, so that the two stay in agreement.
 */
#include "treemenus/TreeMenuCommon.h"

#include "core/object/VXItemCollection.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/DragDropState.h"
#include "stage/ViewportActor.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/TreeContextMenus.h"
#include "ui/UiStyle.h"
#include "treemenus/TreeMenuHooks.h"

#include <algorithm>

ObjectTreeMenuHooks& GetObjectTreeMenuHooks()
{
    // Built on the first call, so code that fills the hooks does not depend on the start order of
    // static objects.
    static ObjectTreeMenuHooks hooks;
    return hooks;
}

namespace treemenu
{
PopupStyle::PopupStyle()
{
    const float s = UiScale;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * s, 8.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, 8.0f * s));
}

void DrawCollectionNamePopup(const char* popupId, ComplexWindowContextMenu& menu, const std::function<void()>& create)
{
    PopupStyle style;
    // The early return keeps the style stack balanced, because the destructor of `style` pops both
    // variables.
    if (!ImGui::BeginPopup(popupId, ImGuiWindowFlags_NoMove)) return;
    NewCanvasInputs& inputs = GetNewCanvasInputs();
    if (inputs.focusRequest)
    {
        ImGui::SetKeyboardFocusHere();
        inputs.focusRequest = false;
    }
    // The copy adds no terminator; the extra zeroed byte supplies it even for a name of full
    // capacity.
    char buffer[ComplexWindowContextMenu::kNameCapacity + 1] = {};
    menu.name.copy(buffer, ComplexWindowContextMenu::kNameCapacity);
    if (ImGui::InputText("Name##libraryNename", buffer, sizeof(buffer))) menu.SetName(buffer);
    if (ButtonWithShortcut("Add", ImVec2(-1.0f, 0.0f), true, UiKey_Enter))
    {
        create();
        ImGui::CloseCurrentPopup();
    }
    else if (ImGui::IsKeyPressed(UiKey_Escape, false))
    {
        menu.Clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

std::vector<VDragDropItem*> PayloadItems()
{
    VDragDropItem* payload = DragDropState().payload;
    if (!payload) return {};
    // Tested before the single-item case, which would otherwise return the whole collection as one
    // item.
    if (auto* several = dynamic_cast<VDragDropItemCollection*>(payload)) return several->items;
    return {payload};
}

void UnlinkObjects(const std::vector<VXObjectCollection*>& collections, const std::vector<ViewportActor*>& objects)
{
    for (VXObjectCollection* c : collections)
    {
        VXObjectCollection* parent = c ? c->Parent.current : nullptr;
        if (!parent) continue;
        auto& list = parent->Collections.items;
        auto it = std::find(list.begin(), list.end(), c);
        if (it != list.end()) parent->Collections.Erase(static_cast<size_t>(it - list.begin()));
        c->Parent.Set(nullptr);
    }
    for (ViewportActor* a : objects)
    {
        if (!a) continue;
        if (VXObjectCollection* folder = a->Collection.current)
        {
            auto& list = folder->Children.items;
            auto it = std::find(list.begin(), list.end(), a);
            if (it != list.end()) folder->Children.Erase(static_cast<size_t>(it - list.begin()));
            a->Collection.Set(nullptr);
        }
        // Leaving the folder does not end membership of a group object, so that link is undone
        // separately.
        if (a->Parent.current) a->DetachFromParent();
    }
}

void Heading(const char* text)
{
    ImGui::BeginDisabled();
    ImGui::TextUnformatted(text);
    ImGui::EndDisabled();
}

bool ContentOverrideEntries(int32_t& chosen)
{
    // `chosen` keeps its old value when no entry is clicked.
    bool picked = false;
    for (const auto& entry : ContentOverrideLabels)
        if (ImGui::MenuItem(entry.label))
        {
            chosen = entry.value;
            picked = true;
        }
    return picked;
}
}  // namespace treemenu
