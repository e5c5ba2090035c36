// Pieces both tree menus share: the undo step around an action, the popup style, the items of a
// drag payload and the unlinking of objects and folders.
#pragma once

#include "core/object/UndoController.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class ComplexWindowContextMenu;
class VDragDropItem;
class ViewportActor;
class VXObjectCollection;

namespace treemenu
{
// Runs `work` as one undo step, or inside the step the caller holds open.
template <class Work>
void InUndoStep(Work&& work)
{
    UndoController* undo = GetUndoController();
    const bool open = undo && !undo->InTransaction();
    if (open) undo->BeginTransaction("");
    work();
    if (open) undo->EndTransaction(true);
}

// Window padding and item spacing of 8 pixels times the interface scale, popped by the
// destructor.
struct PopupStyle
{
    PopupStyle();
    ~PopupStyle() { ImGui::PopStyleVar(2); }
};

// A menu's popup `popupId`, drawn by `drawEntries(menu, actions)` in the menus' style (Escape
// closes it), then the first of the chosen `actions` in `priority` order run by
// `runAction(menu, bit, actions)`; `actions` is spent afterwards.
template <class Menu, std::size_t N, class Entries, class Run>
void DrawPopupAndRunFirst(Menu& menu, uint32_t& actions, const char* popupId, const uint32_t (&priority)[N],
                          Entries&& drawEntries, Run&& runAction)
{
    constexpr int kKeyEscape = 27;
    {
        PopupStyle style;
        if (ImGui::BeginPopup(popupId, ImGuiWindowFlags_NoMove))
        {
            drawEntries(menu, actions);
            if (ImGui::IsKeyPressed(kKeyEscape, false)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    }
    for (uint32_t bit : priority)
        if (actions & bit)
        {
            runAction(menu, bit, actions);
            break;
        }
    actions = 0;
}

// The name popup of a new folder, while `popupId` is open: the name field (focused when asked),
// "Add" or Enter (once no field is being typed in), which runs `create` and closes the popup, and
// Escape, which forgets the menu's request and closes it.
void DrawCollectionNamePopup(const char* popupId, ComplexWindowContextMenu& menu, const std::function<void()>& create);

// The items of the current drag payload (one, or the members of a several-item payload).
std::vector<VDragDropItem*> PayloadItems();

// Every listed folder with a parent folder leaves it; every listed object leaves the folder
// that lists it and its group object, keeping its world placement. Recorded changes.
void UnlinkObjects(const std::vector<VXObjectCollection*>& collections, const std::vector<ViewportActor*>& objects);

// A disabled heading line of the menus.
void Heading(const char* text);
// The 13 content-override modes as entries; true when one was chosen (its value in `chosen`).
bool ContentOverrideEntries(int32_t& chosen);
}  // namespace treemenu
