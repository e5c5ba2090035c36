// The "Thumbnails" tool window: canvases, throwers and projectors as tiles of their content.
#include "stage/ThumbnailsWindow.h"

#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "stage/canvas/CanvasController.h"
#include "stage/ContentDrawing.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportSection.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/NumericFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
constexpr int kKeyDelete = 127;
// Width over height of the box a tile's content is fitted into: a cell 320 wide gives a box about
// 180 high.
constexpr float kTileAspect = 1.778f;
// The canvas menu is opened from two places, a right click in the canvases table and the "Add"
// button, and both use this one id at the same level of the window's id stack.
constexpr const char* kCanvasMenu = "canvas_preview_canvas_context_menu";
constexpr const char* kTileMenu = "video_output_candidate_context_menu";
// Palette entries: selection frame, disabled text, text without a source, normal text.
constexpr int kPaletteSelection = 3;
constexpr int kPaletteDisabled = 13;
constexpr int kPaletteNoSource = 12;
constexpr int kPaletteLabel = 0;
constexpr int kRemoveIcon = 15;
// "Not on this machine", in the colour the canvas maps draw it in.
constexpr int kNotHereIcon = 45;
constexpr int kPaletteNotHere = 28;

std::vector<ViewportActor*> ActorsOfType(int32_t type)
{
    std::vector<ViewportActor*> list;
    CollectActorsOfTypes(list, {type});
    return list;
}

// The object's own flag decides first. The inherited value counts only when the lookup reports
// that it found one, so a failed lookup reads as enabled.
bool IsShownDisabled(ViewportActor* a)
{
    if (a->Disabled.current) return true;
    bool inherited = false;
    return GetInheritedActorFlag(a, PropId_Disabled, inherited) && inherited;
}

// A tile's object as the canvas maps' selection: canvases on the canvas side, every other
// object on the receiving side.
void SelectForCanvasMaps(ViewportActor* object)
{
    CanvasController* controller = GetCanvasController();
    if (!controller || !object) return;
    if (object->Type == ViewportActorType_Canvas)
        controller->SelectCanvas(object);
    else
    {
        // An object already in the list is not entered twice, but its selected flag is set either
        // way, because the deletion goes by the flags.
        std::vector<ViewportActor*>& list = controller->selectedObjects;
        if (std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
        object->Selected = true;
    }
    // The canvas maps' own row cursor: the one their canvases list reads for Shift ranges.
    controller->canvasListState.StampRow(ImGui::GetCurrentContext() && ImGui::GetIO().KeyShift);
}

// The Objects window's selection and the canvas maps' selection deleted together.
void DeleteBothSelections()
{
    // Both deletions form one undo step. When a caller already has a transaction open they join it
    // and leave closing it to the caller, which is why the answer is remembered in opened.
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    // By the objects' selected flags: a tile's click selects its thrower or projector for the
    // canvas maps, not in the Objects window's list, and Delete must take it all the same.
    GetObjectsWindow().DeleteSelected();
    if (CanvasController* controller = GetCanvasController()) controller->DeleteSelectedCanvases();
    if (opened) undo->EndTransaction(true);
}

// Carries out what a tile asked for through its menu or the Delete key. Tiles only note the
// object, and this runs after the tables are drawn, so nothing is deleted or copied while they
// still walk their lists of plain pointers.
void RunPendingActions(bool hovered)
{
    ObjectsWindow& w = GetObjectsWindow();
    if (ViewportActor* object = w.PendingDuplicate)
    {
        // Cleared before acting, so that one request is carried out once.
        w.PendingDuplicate = nullptr;
        DeselectEverything();
        w.SelectActor(object, false, false);
        // As the viewport's duplicate: the copy lands under the mouse, not on its original.
        w.DuplicateSelection(true);
    }
    if (ViewportActor* object = w.PendingDelete)
    {
        // A Delete pressed while the mouse is elsewhere belongs to another window.
        w.PendingDelete = nullptr;
        // The request is already cleared at this point, so it is dropped and does not come back
        // when the mouse returns to the window.
        if (!hovered) return;
        // The deletion works on the selection, so the selection is first narrowed to this object.
        // Delete chosen in the menu of an unselected tile therefore removes that tile's object and
        // not what was selected before.
        DeselectEverything();
        if (object->Type == ViewportActorType_Canvas)
            SelectForCanvasMaps(object);
        else
            w.SelectActor(object, false, false);
        DeleteBothSelections();
    }
}

// The count is held in two places: the tables read the Objects window's copy, the project keeps
// the other. Both are written here because DrawThumbnailsWindow copies the project's value over
// the window's at the start of the next frame; a change made to the window's copy alone would be
// lost.
void DrawColumnsField()
{
    ObjectsWindow& w = GetObjectsWindow();
    int columns = ClampThumbnailColumns(w.ThumbnailColumns);
    const int minimum = kMinThumbnailColumns, maximum = kMaxThumbnailColumns;
    ImGui::SetNextItemWidth(100.0f * UiScale);
    if (InputIntStepper("Columns", &columns, &minimum, &maximum, "%d")) columns = ClampThumbnailColumns(columns);
    // The project file keeps the count in its viewport section.
    w.ThumbnailColumns = columns;
    GetViewportSectionOptions().columns = columns;
}
}  // namespace

// 0 becomes 1 and 50 becomes 32, so callers can divide by the result or size a table with it.
int32_t ClampThumbnailColumns(int32_t columns) { return std::clamp(columns, kMinThumbnailColumns, kMaxThumbnailColumns); }

// Fits content into the cell's box without distorting it. In a cell 320 wide the box is about 320
// by 180: an aspect of 1 gives 180 by 180, an aspect of 2 gives 320 by 160.
void ThumbnailTileSize(float cellWidth, float aspect, float& width, float& height)
{
    const float t = cellWidth / kTileAspect;
    width = cellWidth;
    height = t;
    // Written as a negated comparison so that NaN is caught along with zero and negative values;
    // the tile then keeps the full box.
    if (!(aspect > 0.0f)) return;
    if (aspect < kTileAspect)
        width = aspect * t;
    else
        height = cellWidth / aspect;
}

// Takes over the project's column count first, then draws the tile tables in a scrolling child and
// the column field below it, and handles keys and pending requests last. The order matters: the
// tables need the count, and the requests come from the tiles just drawn.
void DrawThumbnailsWindow()
{
    ObjectsWindow& w = GetObjectsWindow();
    // The project's count is the one shown (a project load may have changed it).
    w.ThumbnailColumns = ClampThumbnailColumns(GetViewportSectionOptions().columns);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float available = ImGui::GetContentRegionAvail().y;
    const float bar = 26.0f * UiScale;
    // The column field gives way when the window is too low for it. With a scale of 1, a vertical
    // spacing of 4 and a height of 400, the tiles get 400 - (8 + 26) = 366.
    const bool columnBar = available > bar + style.ItemSpacing.y;
    const float tileArea = columnBar ? available - (2.0f * style.ItemSpacing.y + bar) : available;

    // Just above the limit the difference turns negative: with the same spacing a height of 31
    // gives 31 - 34 = -3. ImGui reads zero and negative child sizes as "up to the edge", so the
    // height is held to at least 1.
    ImGui::BeginChild("sources_table", ImVec2(0.0f, std::max(tileArea, 1.0f)));
    const bool childHovered = ImGui::IsWindowHovered();
    if (ImGui::CollapsingHeader("Canvases", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const float top = ImGui::GetCursorScreenPos().y;
        DrawSourceTileTable("canvases_table", ActorsOfType(ViewportActorType_Canvas));
        const float bottom = ImGui::GetCursorScreenPos().y;
        // A right click on the empty space of the canvases table opens the canvas menu. Hovered
        // items are excluded because a tile opens its own menu, and the two heights keep clicks
        // beside the other tables out.
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        if (childHovered && !ImGui::IsAnyItemActive() && !ImGui::IsAnyItemHovered() && mouse.y >= top &&
            mouse.y <= bottom && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
            ImGui::OpenPopup(kCanvasMenu);
    }
    ImGui::Separator();
    if (ImGui::Button("Add"))
    {
        // The digit serves directly as an index into the presets; one outside the list, or none
        // held, brings up the menu instead.
        const int digit = GetPressedDigit();
        if (digit >= 0 && digit < static_cast<int>(CanvasPresets().size()))
            CreateCanvas(CanvasPresets()[static_cast<size_t>(digit)].id);
        else
            ImGui::OpenPopup(kCanvasMenu);
    }
    DelayedTooltip("Add canvas", "Adds a canvas; hold 1 to 4 while clicking to pick its size at once.", false);
    const float iconSide = ImGui::GetFrameHeight();
    // Places the icon at the right edge. In a window narrower than the icon the offset stops at 0,
    // which ImGui takes as "directly after the previous item".
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - iconSide, 0.0f));
    if (IconButton("canvas_remove", IconAtlasTexture, ImVec2(iconSide, iconSide), ImVec2(2.0f, 2.0f), kRemoveIcon,
                   PaletteColorWithAlpha(kPaletteLabel, 0.8f)))
    {
        // Removes the selected canvases only, while the Delete key also takes the Objects window's
        // selection. The undo step is shared with an open transaction in the same way.
        UndoController* undo = GetUndoController();
        const bool opened = undo && !undo->InTransaction();
        if (opened) undo->BeginTransaction("");
        if (CanvasController* controller = GetCanvasController()) controller->DeleteSelectedCanvases();
        if (opened) undo->EndTransaction(true);
    }
    // The delete icon's own tooltip, as on every delete icon.
    IconTooltip(kRemoveIcon);
    // Begun outside the "Canvases" header's block, so that the "Add" button's menu also appears
    // while that header is collapsed.
    if (ImGui::BeginPopup(kCanvasMenu))
    {
        if (const CanvasPreset* preset = DrawCanvasPresetMenu()) CreateCanvas(preset->id);
        ImGui::EndPopup();
    }
    if (ImGui::CollapsingHeader("Throwers", ImGuiTreeNodeFlags_DefaultOpen))
        DrawSourceTileTable("throwers_table", ActorsOfType(ViewportActorType_Thrower));
    if (ImGui::CollapsingHeader("Projectors", ImGuiTreeNodeFlags_DefaultOpen))
        DrawSourceTileTable("projectors_table", ActorsOfType(ViewportActorType_Projector));
    ImGui::EndChild();

    if (columnBar)
    {
        ImGui::Separator();
        ImGui::BeginChild("sources_cols", ImVec2(0.0f, bar));
        DrawColumnsField();
        ImGui::EndChild();
    }

    // The tiles and the column field lie in child windows, which have to count as this window for
    // the keys to work over them.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
    // An active item, such as the column field being typed in, keeps its keys, and so does an open
    // popup: the tile menu closes itself on Escape without the selection being dropped.
    if (hovered && !ImGui::IsAnyItemActive() && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
    {
        if (TakeKeyPress(UiKey_Escape, true)) DeselectEverything();
        if (ImGui::IsKeyPressed(kKeyDelete, true))
        {
            DeleteBothSelections();
            // A selected tile may have noted itself for the same key press. Its object is covered
            // by the deletion above, so the stale pointer must not reach RunPendingActions.
            w.PendingDelete = nullptr;
            w.PendingDuplicate = nullptr;
        }
    }
    // An open popup blocks the hover test of the windows beneath it. The second test lets a
    // "Delete" picked in a tile's menu count as made over this window; otherwise the request could
    // be dropped.
    RunPendingActions(hovered || ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows |
                                                        ImGuiHoveredFlags_AllowWhenBlockedByPopup));
}

void DrawSourceTileTable(const char* tableId, const std::vector<ViewportActor*>& objects)
{
    if (objects.empty()) return;
    // A stored count that slipped past the readers still gives a usable table.
    const int columns = ClampThumbnailColumns(GetObjectsWindow().ThumbnailColumns);
    // ImGui wants EndTable only after a BeginTable that returned true, so a table that is not
    // shown leaves here.
    if (!ImGui::BeginTable(tableId, columns)) return;
    char name[8];
    for (int c = 0; c < columns; ++c)
    {
        // At most 32 columns gives names from "c00" to "c31", which fit the eight bytes with their
        // terminator.
        std::snprintf(name, sizeof name, "c%02d", c);
        ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthStretch);
    }
    for (size_t i = 0; i < objects.size(); ++i)
    {
        // With 3 columns and 7 objects, new rows start at the indices 0, 3 and 6.
        if (i % static_cast<size_t>(columns) == 0) ImGui::TableNextRow();
        ImGui::TableNextColumn();
        DrawSourceTile(objects[i]);
    }
    ImGui::EndTable();
}

void DrawSourceTile(ViewportActor* object)
{
    if (!object) return;
    const std::shared_ptr<NodeTexture> texture = object->GetContentTexture();
    // Stays 0 without a texture or with one of no height, which ThumbnailTileSize answers with the
    // full box.
    float aspect = 0.0f;
    if (texture && texture->GetHeight() > 0)
        aspect = static_cast<float>(texture->GetWidth()) / static_cast<float>(texture->GetHeight());
    float width = 0.0f, height = 0.0f;
    ThumbnailTileSize(ImGui::GetContentRegionAvail().x, aspect, width, height);
    // ImGui asserts on an invisible button with a zero side, which a very narrow cell could
    // otherwise produce.
    width = std::max(width, 1.0f);
    height = std::max(height, 1.0f);

    ObjectsWindow& w = GetObjectsWindow();
    // The object's address scopes the ids below, so the tiles can share one menu name and still
    // open separate popups. It also keeps buttons apart when a long name fills the label buffer
    // and cuts off the id suffix.
    ImGui::PushID(object);
    char label[600];
    std::snprintf(label, sizeof label, "%s##%u", object->GetDragLabel().c_str(), object->VXId());
    const ImVec2 from = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(label, ImVec2(width, height));
    const ImVec2 to(from.x + width, from.y + height);
    // Acts on the press, not the release, and replaces the previous selection.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
    {
        DeselectEverything();
        SelectForCanvasMaps(object);
    }
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
    {
        // A canvas is edited in the canvas maps; every other object in its own editor.
        if (object->Type == ViewportActorType_Canvas)
        {
            if (WindowRegistryEntry* entry = RegistryEntry(Window_CanvasMaps); entry && entry->window)
            {
                entry->window->open = true;
                RequestWindowFocus(entry->title);
            }
        }
        else
            object->OpenEditor();
    }
    // Held down: the tile is a drag source for the other editors, with an arrow from the press.
    if (ImGui::IsItemActive())
    {
        const ImGuiIO& io = ImGui::GetIO();
        // The payload is set once the mouse has passed ImGui's drag threshold, and not again while
        // it already is this object. The arrow below needs no threshold and shows from the press
        // on.
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Left) && DragDropState().payload != object)
            SetDragPayload(object);
        DrawListArrow(ImGui::GetForegroundDrawList(), io.MouseClickedPos[0], io.MousePos,
                      ImGui::GetStyle().Colors[ImGuiCol_ButtonActive], 2.0f);
    }
    // While a popup is open, a right click on another tile does not open a second one.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
        ImGui::OpenPopup(kTileMenu);
    if (object->Notes.Text()[0] != '\0') DelayedTooltip(nullptr, object->Notes.Text(), false);
    if (object->Selected && ImGui::IsKeyPressed(kKeyDelete, false) && !ImGui::IsAnyItemActive())
        w.PendingDelete = object;

    // The wider spacing is meant for the menu alone. The two pushes stand outside the popup's
    // block, so the pop of 2 matches whether or not the menu is open.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    if (ImGui::BeginPopup(kTileMenu))
    {
        object->DrawContentContextMenu();
        ImGui::Separator();
        ImGui::TextDisabled("Edit:");
        if (ImGui::MenuItem("Delete", "DEL")) w.PendingDelete = object;
        if (ImGui::MenuItem("Duplicate")) w.PendingDuplicate = object;
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);

    std::string text;
    AppendActorSourceLabel(object, text);
    int colour = kPaletteLabel;
    const int source = static_cast<int>(object->ContentState);
    // The disabled colour has precedence: a disabled object whose content state is -1 is still
    // shown as disabled.
    if (IsShownDisabled(object) || source == 5)
        colour = kPaletteDisabled;
    else if (source == -1)
        colour = kPaletteNoSource;
    TextPaletteColor(colour, "%s", text.c_str());

    // The picture, icon and frame go to the draw list at the corners recorded before the button,
    // since the layout cursor has moved past the label by now. The vertical texture coordinates
    // are swapped because OpenGL texture rows start at the bottom.
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    if (texture && texture->GetId())
        drawList->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->GetId())), from, to,
                           ImVec2(0.0f, 1.0f), ImVec2(1.0f, 0.0f));
    // An object this machine does not render says so in the middle of its tile.
    const float icon = ImGui::GetTextLineHeight();
    // The icon is left out when it would fill half the tile's width or height or more. It is
    // centred: between x = 100 and x = 300 an icon 20 wide starts at 190.
    if (width > 2.0f * icon && height > 2.0f * icon &&
        IsExcludedByWorkOn(WorkOnSelection{object->WorkOn.Items(), object->AutoWorkMode.Value(), object->ShownOnMachines},
                           object->HasCapability(CapabilityFlags_RunOnMachines)))
        DrawAtlasIcon(IconAtlasTexture, ImVec2(0.5f * (from.x + to.x - icon), 0.5f * (from.y + to.y - icon)),
                      ImVec2(icon, icon), ImVec2(0.0f, 0.0f), kNotHereIcon, PaletteColorU32(kPaletteNotHere));
    // The frame comes last so that the picture does not cover it.
    if (object->Selected)
        drawList->AddRect(from, to, PaletteColorU32(kPaletteSelection), 0.0f, 0, 2.0f);
    else
        drawList->AddRect(from, to,
                          ImGui::GetColorU32(ImVec4(object->Color.current.r, object->Color.current.g,
                                                    object->Color.current.b, 1.0f)));
    ImGui::PopID();
}
