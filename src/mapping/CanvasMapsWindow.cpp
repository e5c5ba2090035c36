// The "Canvas maps" window and the canvas browser: the CANVASES pane (every shown canvas at its
// resolution with its cut areas) over the OBJECTS pane (every shown receiving object with the
// areas placed on it), selection by click and by band, deletion of the selected areas, the
// panes' menus and keys, and the settings panel with the browser of canvases and folders.
#include "mapping/CanvasController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/ObjectHousekeeping.h"
#include "outputs/ContentArea.h"
#include "outputs/ContentSource.h"
#include "platform/app/KeyCodes.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/objects/Canvas.h"
#include "ui/UiStyle.h"

#include <glm/geometric.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
// The five colours are packed 32-bit values with the alpha in the top byte; the band's translucent
// fill in DrawPane relies on that when it swaps the alpha of kBand.
constexpr ImU32 kPaneBackground = IM_COL32(24, 24, 28, 255);
constexpr ImU32 kBoxFill = IM_COL32(40, 40, 46, 255);
constexpr ImU32 kBoxFrame = IM_COL32(150, 150, 160, 255);
constexpr ImU32 kLabel = IM_COL32(220, 220, 225, 255);
constexpr ImU32 kBand = IM_COL32(80, 140, 255, 255);
// Screen pixels between press and mouse. A band exists only above this length, so a press that
// slips by (6, 8), exactly 10, still counts as a plain click. Unlike the sizes below, it is not
// multiplied by UiScale.
constexpr float kBandMinimum = 10.0f;
constexpr float kSettingsWidth = 280.0f;
constexpr float kButtonSide = 20.0f;
constexpr float kHandleHalf = 4.0f;

// Turns an actor's colour into a packed one, each channel clamped to 0..1 and rounded. Without an
// actor the result is a light grey: 0.8 * 255 + 0.5 is cut to 204. That is the case for a placed
// area whose input area or canvas is gone.
ImU32 ColourOf(const ViewportActor* a, int alpha)
{
    const glm::vec3 c = a ? a->Color.current : glm::vec3(0.8f);
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return IM_COL32(byte(c.r), byte(c.g), byte(c.b), alpha);
}

// Hidden when its own flag is off or any folder up its chain is hidden in the canvas maps.
bool ShownInCanvasMaps(const ViewportActor* a)
{
    if (!a || !a->ShownInCanvasMaps) return false;
    // The step count bounds the walk up the folders, so that a parent chain that loops cannot hang
    // the frame. With 3 canvas folders and 2 object folders at most 6 folders are looked at, which
    // is enough for any chain without a loop; running out of steps counts as shown.
    size_t steps = CanvasCollectionList().size() + ObjectCollectionList().size() + 1;
    for (const VXObjectCollection* c = a->Collection.current; c && steps > 0; c = c->Parent.current, --steps)
        if (!c->ShownInCanvasMaps) return false;
    return true;
}

// Gathered anew at each call, so the pointers need not outlive a frame. A canvas without a
// SourceEntry is left out, and DrawPane relies on this when it reads SourceEntry without a test.
std::vector<VCanvas*> ShownCanvases()
{
    std::vector<VCanvas*> canvases;
    if (SceneRoot* root = GetSceneRoot())
        for (VCanvas* c : root->CanvasCollection.Items())
            if (c && c->SourceEntry && ShownInCanvasMaps(c)) canvases.push_back(c);
    return canvases;
}

// The receiving objects' counterpart: whoever walks this list may use ContentSources without a
// null test, as the CANVASES pane's "Add to object" menu and the OBJECTS pane do.
std::vector<ViewportActor*> ShownTargets()
{
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, MapViewActorTypes);
    std::vector<ViewportActor*> targets;
    for (ViewportActor* a : objects)
        if (a && a->ContentSources && ShownInCanvasMaps(a)) targets.push_back(a);
    return targets;
}

// The area's rectangle in owner pixels: its size is the footprint, the turn is of the picture
// inside it.
void AreaRect(const ContentArea& area, glm::vec2& position, glm::vec2& size)
{
    position = glm::vec2(area.UlDock.Value());
    size = glm::vec2(area.Resolution.Value());
}

// Bounds are included on all four sides, and a must be the smaller corner: with a and b swapped
// nothing would ever be inside. Callers with free corners sort them by min and max first.
bool Inside(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b)
{
    return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y;
}

// A new selection made in this window replaces the selections of the other kinds too, not just
// that of the canvas maps. It also resets the areas' SelectMode, so code that still needs the old
// selection has to read it before this call.
void ClearEverySelection()
{
    ClearSelections(SelectionSet_Objects | SelectionSet_TimelineElements | SelectionSet_Assets |
                    SelectionSet_OutputMaps | SelectionSet_GlobalVariables | SelectionSet_CanvasMaps);
}

// One press counts once, without key repeat, so a held Delete or Escape does not fire again. The
// arrow keys ask ImGui directly, because a nudge is meant to repeat.
bool KeyPressed(int key) { return ImGui::IsKeyPressed(key, false); }

// Declared here because DrawPane uses it ahead of its definition further down, in the second
// unnamed namespace of this file.
std::vector<ContentArea*> SelectedAreas(int side);
}  // namespace

// ---- selection and deletion of areas -------------------------------------------------------------

void CanvasController::SelectAreasInRect(glm::vec2 start, glm::vec2 end, int side)
{
    const ImGuiIO& io = ImGui::GetIO();
    // The modifier keys are read when the band is released, not when it was started. With Shift or
    // Ctrl the areas found are added; Ctrl does not unselect here, unlike a Ctrl click on a single
    // area.
    if (!io.KeyShift && !io.KeyCtrl) ClearEverySelection();
    // Sorting the corners lets the band be drawn in any direction: from (300, 200) to (100, 50)
    // gives a = (100, 50) and b = (300, 200).
    const glm::vec2 a = glm::min(start, end);
    const glm::vec2 b = glm::max(start, end);
    // Works on the rectangles the pane recorded when it was last drawn, so areas of hidden
    // canvases or objects are not found. A band that crosses the middle of an area without
    // reaching a corner passes it by as well.
    for (const DrawnArea& drawn : side == 0 ? mDrawnInputAreas : mDrawnOutputAreas)
    {
        // A corner inside the band, bounds included; a band inside a large area selects nothing.
        const glm::vec2 corners[4] = {drawn.min, {drawn.max.x, drawn.min.y}, drawn.max, {drawn.min.x, drawn.max.y}};
        if (std::any_of(std::begin(corners), std::end(corners), [&](const glm::vec2& c) { return Inside(c, a, b); }))
            drawn.area->SelectMode = 1;
    }
}

// Only sets marks and frees nothing, because the panes may still hold pointers to these areas in
// this frame. It walks all canvases and receiving objects, so a selected area on a hidden one is
// marked too. True when at least one area was marked.
bool CanvasController::MarkSelectedAreasForDeletion(bool inputSide, bool targetSide)
{
    bool marked = false;
    if (inputSide)
        if (SceneRoot* root = GetSceneRoot())
            for (VCanvas* canvas : root->CanvasCollection.Items())
                if (canvas && canvas->SourceEntry)
                    for (InputContentArea* area : canvas->SourceEntry->Areas)
                        if (area && area->SelectMode != 0) area->MarkedForDeletion = marked = true;
    if (targetSide)
    {
        std::vector<ViewportActor*> objects;
        CollectActorsOfTypes(objects, MapViewActorTypes);
        for (ViewportActor* a : objects)
            if (a && a->ContentSources)
                for (OutputContentArea* area : a->ContentSources->Blocks)
                    if (area && area->SelectMode != 0) area->MarkedForDeletion = marked = true;
    }
    return marked;
}

void CanvasController::DeleteSelectedAreas(bool inputSide, bool targetSide)
{
    // Marking has to come first: it reads SelectMode, which clearing the selection resets. The
    // deletion is requested only when something was marked, while the selection is emptied in
    // either case, on both sides.
    if (MarkSelectedAreasForDeletion(inputSide, targetSide)) deleteRequested = true;
    ClearEverySelection();
}

// ---- the panes ---------------------------------------------------------------------------------------

void CanvasController::DrawMain()
{
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // The split is limited here at use, so a stored value outside 0.1 to 0.9 cannot push a pane
    // out of the window: 800 points high with a split of 0.95 gives 720. The minimum of 1 matters
    // because ImGui reads a child height of 0 as "all the space left".
    const float upper = std::max(1.0f, std::floor(available.y * std::clamp(split, 0.1f, 0.9f)));
    // The panes take drags themselves: a drag in them never moves the window.
    if (ImGui::BeginChild("canvasSetup_content", ImVec2(0.0f, upper), true, ImGuiWindowFlags_NoMove)) DrawPane(0);
    // ImGui wants EndChild after every BeginChild, also when that returned false, so it stands
    // outside the condition.
    ImGui::EndChild();
    // Runs between the panes: the CANVASES pane has finished its loops over the canvases, so one
    // can be removed or added, and the OBJECTS pane then gathers its areas after the change.
    ServeCanvasRequests();
    if (ImGui::BeginChild("canvasSetup_targets", ImVec2(0.0f, 0.0f), true, ImGuiWindowFlags_NoMove)) DrawPane(1);
    ImGui::EndChild();
    // A released button ends a hold as one undo step; released arrows end a nudge run as one.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left))
    {
        EndHold();
        EndResize();
        mMapDrag.clear();
    }
    const bool arrowHeld = ImGui::IsKeyDown(KeyCode_Left) || ImGui::IsKeyDown(KeyCode_Right) ||
                           ImGui::IsKeyDown(KeyCode_Up) || ImGui::IsKeyDown(KeyCode_Down);
    // Tested in each frame and not tied to the pane under the mouse, so a nudge run is also closed
    // when the mouse has left the pane before the arrow key came up.
    if (!arrowHeld) CommitNudgedAreas();
}

// Draws first and records what it drew in boxes and drawn, then tests clicks, gestures, keys and
// menus against those same rectangles, so a click meets what is on the screen in this frame. The
// records hold raw pointers, so areas must not be destroyed on the way; that is why deletions are
// deferred.
void CanvasController::DrawPane(int side)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 topLeft = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    draw->AddRectFilled(topLeft, ImVec2(topLeft.x + size.x, topLeft.y + size.y), kPaneBackground);
    // References into the controller: the wheel, the drag and "Return home" below write through
    // them, and so the view lasts from frame to frame.
    glm::vec2& pan = side == 0 ? panContent : panTarget;
    float& paneZoom = side == 0 ? zoom.x : zoom.y;
    // Screen pixels per owner pixel. The home zoom of 2 gives 1/12, so a 1920 x 1080 canvas is
    // drawn 160 x 90.
    const float s = paneZoom / 24.0f;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    // The pan is the content position at the window's corner, so it is subtracted: the home pan of
    // (-128, -64) puts the content 128 to the right of the corner and 64 below it.
    const glm::vec2 origin = glm::vec2(topLeft.x, topLeft.y) - pan;
    // A press in the other pane leaves it the active one; the drop still lands here.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const ImGuiIO& io = ImGui::GetIO();
    const glm::vec2 mouse(io.MousePos.x, io.MousePos.y);
    std::vector<DrawnArea>& drawn = side == 0 ? mDrawnInputAreas : mDrawnOutputAreas;
    drawn.clear();

    // Each box in a column, its label above it, its areas outlined in the colour of their canvas.
    glm::vec2 cursor = origin + glm::vec2(0.0f, line);
    struct Box
    {
        ViewportActor* object;
        glm::vec2 min, max;
        // The area that stands for the whole canvas, or null in the OBJECTS pane. Null also means
        // no eye and solo buttons, and that a click on the box selects nothing.
        InputContentArea* whole;
        bool buttons;  // eye and solo below the box
        glm::vec2 eye, solo;
    };
    std::vector<Box> boxes;
    auto drawBox = [&](ViewportActor* object, InputContentArea* whole) {
        const glm::vec2 res(object->GetResolution());
        const glm::vec2 a = cursor;
        const glm::vec2 b = cursor + res * s;
        draw->AddRectFilled(ImVec2(a.x, a.y), ImVec2(b.x, b.y), kBoxFill);
        const bool chosen = whole && whole->SelectMode != 0;
        draw->AddRect(ImVec2(a.x, a.y), ImVec2(b.x, b.y), chosen ? kBand : kBoxFrame, 0.0f, 0, chosen ? 2.0f : 1.0f);
        if (showLabels) draw->AddText(ImVec2(a.x, a.y - line), kLabel, object->Name.Text());
        // A canvas drawn wider than the two buttons and the arrow gets its eye and solo buttons.
        const float button = kButtonSide * UiScale;
        // This comes to a width above 3.5 buttons, 70 pixels at a UiScale of 1. At the home zoom a
        // canvas 1280 wide is drawn about 107 wide and gets its buttons; one 640 wide is drawn
        // about 53 wide and gets none.
        const bool buttons = whole && (b.x - a.x) - button > 2.0f * button * 1.25f;
        const glm::vec2 eye(a.x, b.y + 0.25f * button);
        const glm::vec2 solo(a.x + 1.25f * button, eye.y);
        if (buttons)
        {
            const ImU32 on = kLabel, off = IM_COL32(200, 70, 70, 255);
            const ImVec2 eyeCentre(eye.x + button / 2.0f, eye.y + button / 2.0f);
            if (object->ShownInCanvasMaps)
                draw->AddCircleFilled(eyeCentre, button * 0.3f, on);
            else
                draw->AddCircle(eyeCentre, button * 0.3f, off);
            const ImVec2 soloMin(solo.x + 3.0f, solo.y + 3.0f), soloMax(solo.x + button - 3.0f, solo.y + button - 3.0f);
            if (object->Disabled.Value())
                draw->AddRect(soloMin, soloMax, off);
            else
                draw->AddRectFilled(soloMin, soloMax, on);
        }
        boxes.push_back({object, a, b, whole, buttons, eye, solo});
        // The gap scales with the zoom like the boxes do: a padding of 36 at the home zoom leaves
        // 36 / 12 = 3 text lines, which also have to hold the buttons below this box and the label
        // of the next.
        cursor.y = b.y + static_cast<float>(padding) * line * s;
        // The cursor has already moved on to the next box, so the caller gets the corner of this
        // one to place its areas from.
        return a;
    };
    auto drawArea = [&](ContentArea* area, const glm::vec2& boxMin, glm::vec2 ownerResolution, const ViewportActor* colourOf,
                        const char* label) {
        // The area's view of its owner this frame, which the handles' drag reads.
        area->OwnerResolution = ownerResolution;
        // The owner's size on the screen, for example 160 x 90 for 1920 x 1080 at the home zoom.
        // It has to be refreshed in each frame, since the zoom can change between two steps of a
        // resize.
        area->ViewScale = area->OwnerResolution * s;
        if (area->RelRectStale) area->UpdateRelativeRect();
        glm::vec2 p, z;
        AreaRect(*area, p, z);
        // From owner pixels to the screen: at 1/12, an area at (480, 270) of size 960 x 540 in a
        // box at (100, 100) runs from (140, 122.5) to (220, 167.5).
        const glm::vec2 a = boxMin + p * s;
        const glm::vec2 b = a + z * s;
        const bool chosen = area->SelectMode != 0;
        if (chosen) draw->AddRectFilled(ImVec2(a.x, a.y), ImVec2(b.x, b.y), ColourOf(colourOf, 64));
        draw->AddRect(ImVec2(a.x, a.y), ImVec2(b.x, b.y), ColourOf(colourOf, 255), 0.0f, 0, chosen ? 2.0f : 1.0f);
        if (indicateTopLeft) draw->AddCircleFilled(ImVec2(a.x, a.y), 3.0f, ColourOf(colourOf, 255));
        if (showLabels && label) draw->AddText(ImVec2(a.x + 3.0f, a.y + 2.0f), kLabel, label);
        // The arrow of a cut area (top right, inside it) drags it onto a receiving object.
        const float arrow = kButtonSide * UiScale;
        // The click test further down repeats this size condition and the arrow's place. Change
        // both together, or an arrow could be seen but not grabbed, or grabbed without being seen.
        if (side == 0 && b.x - a.x > 2.0f * arrow && b.y - a.y > arrow)
            draw->AddTriangleFilled(ImVec2(b.x - arrow + 4.0f, a.y + 4.0f), ImVec2(b.x - 4.0f, a.y + arrow / 2.0f),
                                    ImVec2(b.x - arrow + 4.0f, a.y + arrow - 4.0f), ColourOf(colourOf, 255));
        // The corner handles of a selected area resize it.
        if (chosen)
        {
            const float half = kHandleHalf * UiScale;
            // Clockwise from the top left, the same order as in the handle test below, where the
            // index of the corner picks the handle.
            const glm::vec2 corners[4] = {a, {b.x, a.y}, b, {a.x, b.y}};
            for (const glm::vec2& c : corners)
                draw->AddRectFilled(ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half), IM_COL32(210, 210, 215, 255));
        }
        // Recorded in the order of drawing. The click tests walk the list backwards to find the
        // topmost area, so this order has to stay.
        drawn.push_back({area, a, b});
    };
    if (side == 0)
    {
        for (VCanvas* canvas : ShownCanvases())
        {
            const glm::vec2 at = drawBox(canvas, canvas->SourceEntry->DefaultArea);
            for (InputContentArea* area : canvas->SourceEntry->Areas)
                if (area) drawArea(area, at, glm::vec2(canvas->GetResolution()), canvas, area->IdText.c_str());
        }
    }
    else
    {
        for (ViewportActor* target : ShownTargets())
        {
            const glm::vec2 at = drawBox(target, nullptr);
            for (OutputContentArea* area : target->ContentSources->Blocks)
            {
                if (!area) continue;
                // An area placed on an object takes the colour of the canvas it came from, so both
                // panes show the link. Without an input area or an owner the source is null, which
                // ColourOf draws in grey.
                const ViewportActor* source = area->InputArea && area->InputArea->Owner ? area->InputArea->Owner->Object : nullptr;
                const char letter[2] = {static_cast<char>(area->Letter), 0};
                drawArea(area, at, glm::vec2(target->ContentSources->GetResolution()), source, letter);
            }
        }
    }
    draw->AddText(ImVec2(topLeft.x + 6.0f, topLeft.y + 4.0f), kLabel, side == 0 ? "CANVASES" : "OBJECTS");

    // A click picks the topmost area under the mouse (the last drawn), else a canvas's whole
    // area, else starts a band over empty space.
    const float button = kButtonSide * UiScale;
    // The eye and solo buttons are shapes in the draw list and not ImGui items, so hovering and
    // clicking have to be tested by hand.
    auto overButton = [&](const glm::vec2& at) { return Inside(mouse, at, at + glm::vec2(button)); };
    bool buttonClicked = false;
    for (const Box& box : boxes)
    {
        if (!box.buttons) continue;
        const bool eye = overButton(box.eye), solo = overButton(box.solo);
        if (eye)
            ImGui::SetTooltip("%s", io.KeyShift ? "Show and hide others" : (box.object->ShownInCanvasMaps ? "Hide" : "Show"));
        if (solo)
            ImGui::SetTooltip("%s", io.KeyShift ? "Enable and disable others" : (box.object->Disabled.Value() ? "Enable" : "Disable"));
        if (!hovered || !ImGui::IsMouseClicked(ImGuiMouseButton_Left) || !(eye || solo)) continue;
        // The buttons lie below their box, where a press would otherwise count as one on empty
        // space, clear the selection and start a band.
        buttonClicked = true;
        if (eye)
            ToggleCanvasShown(box.object, io.KeyShift);
        else
            ToggleCanvasEnabled(box.object, io.KeyShift);
    }

    if (hovered && !buttonClicked && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered())
    {
        // A corner handle of a selected area starts a resize.
        const float half = kHandleHalf * UiScale;
        // The handles come before the areas because half of each one reaches beyond the corner: a
        // press just outside the area still catches it. BeginResize sets mResizeArea, which ends
        // both loops and keeps the search below from finding a hit.
        for (auto it = drawn.rbegin(); it != drawn.rend() && !mResizeArea; ++it)
        {
            if (it->area->SelectMode == 0) continue;
            const glm::vec2 corners[4] = {it->min, {it->max.x, it->min.y}, it->max, {it->min.x, it->max.y}};
            for (int k = 0; k < 4 && !mResizeArea; ++k)
                if (Inside(mouse, corners[k] - glm::vec2(half), corners[k] + glm::vec2(half)))
                    BeginResize(side, it->area, AreaHandle_TopLeft + k);
        }
        ContentArea* hit = nullptr;
        for (auto it = drawn.rbegin(); it != drawn.rend() && !hit && !mResizeArea; ++it)
            if (Inside(mouse, it->min, it->max)) hit = it->area;
        const float arrow = kButtonSide * UiScale;
        const DrawnArea* arrowOf = nullptr;
        if (side == 0)
            for (auto it = drawn.rbegin(); it != drawn.rend() && !arrowOf; ++it)
                if (it->max.x - it->min.x > 2.0f * arrow && it->max.y - it->min.y > arrow &&
                    Inside(mouse, glm::vec2(it->max.x - arrow, it->min.y), glm::vec2(it->max.x, it->min.y + arrow)))
                    arrowOf = &*it;
        if (arrowOf)
        {
            // The arrow drags the area (with the other selected ones when it is selected) onto
            // a receiving object; the areas themselves stay where they are.
            mMapDrag.clear();
            // The casts to InputContentArea hold because this branch runs in the canvas pane only,
            // whose list and selection are filled from canvases' input areas.
            if (arrowOf->area->SelectMode != 0)
                for (ContentArea* a : SelectedAreas(0)) mMapDrag.push_back(static_cast<InputContentArea*>(a));
            else
                mMapDrag.push_back(static_cast<InputContentArea*>(arrowOf->area));
            // Without a hit the press neither changes the selection nor starts a hold, so the
            // areas do not move on their canvas while they are dragged to an object.
            hit = nullptr;
        }
        const Box* box = nullptr;
        if (!hit && !arrowOf && !mResizeArea)
            for (const Box& b : boxes)
                if (Inside(mouse, b.min, b.max)) box = &b;
        // A press on an area already selected keeps the selection, so that the group moves.
        const bool keep = hit && hit->SelectMode != 0;
        // A press on the bare part of a receiving object ends here: it clears the selection, but
        // its box has no whole area to select, and as a box was hit no band starts either.
        if (!io.KeyShift && !io.KeyCtrl && (hit || box) && !keep && !arrowOf) ClearEverySelection();
        if (hit)
        {
            // Ctrl on a selected area unselects it, and then no hold starts; Ctrl on an unselected
            // one adds it. With Shift a selected area stays selected.
            hit->SelectMode = io.KeyCtrl && keep ? 0 : 1;
            // A press on a selected area holds it, with the other selected areas of the pane,
            // for a move.
            if (hit->SelectMode != 0) BeginHold(side, hit, mouse);
        }
        else if (box && box->whole)
        {
            // Two selections are kept in step here: SelectMode gives the box its highlighted
            // frame, and the controller's canvas list is what copy, duplicate and delete of
            // canvases work on.
            box->whole->SelectMode = 1;
            SelectCanvas(box->object);
        }
        else if (arrowOf || mResizeArea)
        {
        }
        else if (!box)
        {
            if (!io.KeyShift && !io.KeyCtrl) ClearEverySelection();
            // The band belongs to the pane it began in and goes on there even when the mouse
            // leaves that pane; -1 means that no band is running.
            mBandSide = side;
            mBandStart = mouse;
        }
    }
    if (mBandSide == side)
    {
        const float length = glm::length(mouse - mBandStart);
        if (length > kBandMinimum)
        {
            const glm::vec2 a = glm::min(mBandStart, mouse), b = glm::max(mBandStart, mouse);
            // Keeps the band's colour and puts an alpha of 64 out of 255 in the top byte for the
            // translucent fill.
            draw->AddRectFilled(ImVec2(a.x, a.y), ImVec2(b.x, b.y), (kBand & 0x00FFFFFFu) | (64u << 24));
            draw->AddRect(ImVec2(a.x, a.y), ImVec2(b.x, b.y), kBand);
        }
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left))
        {
            if (length > kBandMinimum) SelectAreasInRect(mBandStart, mouse, side);
            mBandSide = -1;
        }
    }

    // Runs only in the pane where the hold began, since the two panes can have different zooms and
    // the drag is converted with this pane's scale.
    if (heldArea && mHoldSide == side) DragHold(mouse, s);
    // The area may have been removed during the gesture, so it is looked up before it is read; the
    // order of the conditions matters. ViewScale was refreshed when the area was drawn above.
    if (mResizeArea && mResizeSide == side && IsObjectListed(mResizeArea) && mResizeArea->ViewScale.x > 0.0f &&
        mResizeArea->ViewScale.y > 0.0f && (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f))
    {
        glm::vec2 moved(0.0f);
        // Ctrl turns snapping off.
        mResizeArea->ResizeByHandle(glm::vec2(io.MouseDelta.x, io.MouseDelta.y), mResizeHandle,
                                    io.KeyCtrl ? std::vector<glm::vec2>{} : mSnapPoints, moved);
    }
    if (!mMapDrag.empty())
    {
        // Drawn on the foreground list, so that the text at the mouse is not clipped at the edge
        // of a pane while it crosses from one to the other.
        ImGui::GetForegroundDrawList()->AddText(ImVec2(mouse.x + 14.0f, mouse.y), kLabel, "Drag");
        if (side == 1 && !ImGui::IsMouseDown(ImGuiMouseButton_Left) && hovered)
            for (const Box& b : boxes)
                if (Inside(mouse, b.min, b.max) && b.object->ContentSources)
                {
                    // The drop point as a share of the box: a release at (180, 145) in a box from
                    // (100, 100) to (260, 190) gives (0.5, 0.5). The lower bound of 1 keeps a
                    // target without width or height from dividing by zero.
                    DropOnTarget(*b.object, (mouse - b.min) / glm::max(b.max - b.min, glm::vec2(1.0f)));
                    break;
                }
    }

    // Keys and the pane's menu.
    if (hovered && !ImGui::IsAnyItemActive())
    {
        glm::ivec2 nudge(0);
        if (ImGui::IsKeyPressed(KeyCode_Left, true)) nudge.x -= 1;
        if (ImGui::IsKeyPressed(KeyCode_Right, true)) nudge.x += 1;
        if (ImGui::IsKeyPressed(KeyCode_Up, true)) nudge.y -= 1;
        if (ImGui::IsKeyPressed(KeyCode_Down, true)) nudge.y += 1;
        // Opposite arrows pressed in the same frame cancel out and leave no nudge to make.
        if (nudge != glm::ivec2(0)) NudgeSelectedAreas(side, nudge);
        if (KeyPressed(KeyCode_Delete)) DeleteSelectedAreas(side == 0, side == 1);
        // The code of F, counted from A: this relies on the letter codes following the alphabet.
        // Ctrl+F is left alone.
        if (KeyPressed(KeyCode_A + ('f' - 'a')) && !io.KeyCtrl)
        {
            pan = glm::vec2(-128.0f, -64.0f);
            paneZoom = 2.0f;
        }
        // The wheel zooms about the mouse; the middle button pans.
        if (io.MouseWheel != 0.0f)
        {
            const float before = paneZoom;
            // Each wheel step is a factor of 1.1 and not a fixed amount, so zooming feels alike at
            // small and large scales, and as many steps back return to the start unless a limit
            // was met.
            paneZoom = std::clamp(paneZoom * std::pow(1.1f, io.MouseWheel), 0.05f, 200.0f);
            const glm::vec2 local = mouse - glm::vec2(topLeft.x, topLeft.y);
            // Keeps the content under the mouse in place. With a pan of -128, the mouse at 200 and
            // the zoom going from 2 to 2.2, the new pan is 72 * 1.1 - 200 = -120.8, and content
            // position 864 is under the mouse before and after. The ratio uses the limited zoom,
            // so the view does not drift at the ends of the range.
            pan = (pan + local) * (paneZoom / before) - local;
        }
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f))
            pan -= glm::vec2(io.MouseDelta.x, io.MouseDelta.y);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
        {
            // Over an area: its menu, for it and the other selected areas; else the pane's.
            ContentArea* hit = nullptr;
            for (auto it = drawn.rbegin(); it != drawn.rend() && !hit; ++it)
                if (Inside(mouse, it->min, it->max)) hit = it->area;
            InputContentArea* whole = nullptr;
            if (!hit && side == 0)
                for (const Box& b : boxes)
                    if (b.whole && Inside(mouse, b.min, b.max)) whole = b.whole;
            if (ContentArea* subject = hit ? hit : whole)
            {
                // A right click on an unselected area makes it the sole selection, while one on a
                // selected area keeps the group, so the menu then acts on all of it.
                if (subject->SelectMode == 0)
                {
                    ClearEverySelection();
                    subject->SelectMode = 1;
                }
                if (side == 0)
                {
                    contextInputAreas.clear();
                    // The whole area goes first, because "Create a subarea" takes its canvas from
                    // the first entry.
                    if (whole) contextInputAreas.push_back(whole);
                    for (ContentArea* a : SelectedAreas(0)) contextInputAreas.push_back(static_cast<InputContentArea*>(a));
                    ImGui::OpenPopup("HandleCanvasInputSubAreaContextMenu");
                }
                else
                    ImGui::OpenPopup("HandleCanvasOutputSubAreaContextMenu");
            }
            else
                ImGui::OpenPopup(side == 0 ? "canvas_window_context_menu" : "targets_window_context_menu");
        }
    }
    // Pushed before the popups begin, since ImGui takes a window's padding at its Begin. Both
    // values are popped together at the end of the method, so a return in between would leave the
    // style stack unbalanced.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    if (side == 0) DrawInputAreaMenu();
    if (side == 1 && ImGui::BeginPopup("HandleCanvasOutputSubAreaContextMenu"))
    {
        const size_t count = SelectedAreas(1).size();
        if (count > 1) ImGui::TextDisabled("%zu areas selected", count);
        if (ImGui::MenuItem("Delete")) DeleteSelectedAreas(false, true);
        if (KeyPressed(KeyCode_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup(side == 0 ? "canvas_window_context_menu" : "targets_window_context_menu"))
    {
        if (side == 0)
        {
            ImGui::TextDisabled("Add canvas:");
            // Changes the canvas list, which is possible here because the loops over it are done
            // for this frame; the new canvas appears with the next one.
            if (const CanvasPreset* preset = DrawCanvasPresetMenu()) CreateCanvas(preset->id);
            ImGui::Separator();
        }
        if (ImGui::MenuItem("Return home", "f"))
        {
            pan = glm::vec2(-128.0f, -64.0f);
            paneZoom = 2.0f;
        }
        if (KeyPressed(KeyCode_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}

// ---- moving areas: the hold by mouse and the nudge by arrow keys ---------------------------------------

namespace
{
// The selected areas of one side of the panes.
std::vector<ContentArea*> SelectedAreas(int side)
{
    std::vector<ContentArea*> areas;
    if (side == 0)
    {
        if (SceneRoot* root = GetSceneRoot())
            for (VCanvas* canvas : root->CanvasCollection.Items())
                if (canvas && canvas->SourceEntry)
                    for (InputContentArea* area : canvas->SourceEntry->Areas)
                        if (area && area->SelectMode != 0) areas.push_back(area);
        return areas;
    }
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, MapViewActorTypes);
    for (ViewportActor* a : objects)
        if (a && a->ContentSources)
            for (OutputContentArea* area : a->ContentSources->Blocks)
                if (area && area->SelectMode != 0) areas.push_back(area);
    return areas;
}

// The moved areas' positions, shown live while the gesture runs, become one undo step: each is
// put back where it started without a record and set again with one.
void CommitMoves(const std::vector<std::pair<ContentArea*, glm::ivec2>>& starts)
{
    bool moved = false;
    for (const auto& [area, start] : starts) moved |= IsObjectListed(area) && area->UlDock.Value() != start;
    // A press and release without a move ends here, so a plain click leaves no undo step behind.
    if (!moved) return;
    UndoController* undo = GetUndoController();
    // A step that is already open is joined, and only the one who opened a step closes it. The
    // other edits in this file follow the same pattern.
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    for (const auto& [area, start] : starts)
    {
        // An area can be removed between the start of the gesture and its end, so its pointer is
        // looked up before it is used.
        if (!IsObjectListed(area)) continue;
        const glm::ivec2 end = area->UlDock.Value();
        if (end == start) continue;
        area->UlDock.SetSilently(start);
        area->UlDock.Set(end);
    }
    if (opened) undo->EndTransaction(true);
}
}  // namespace

void CanvasController::BeginHold(int side, ContentArea* area, glm::vec2 mouse)
{
    heldArea = area;
    mHoldSide = side;
    mHoldMouse = mouse;
    mHoldStarts.clear();
    // The pressed area must already be selected when this is called, as only selected areas are
    // noted and moved. The noted positions serve both the drag and the undo step at its end.
    for (ContentArea* a : SelectedAreas(side)) mHoldStarts.emplace_back(a, a->UlDock.Value());
}

void CanvasController::DragHold(glm::vec2 mouse, float scale)
{
    if (scale <= 0.0f) return;
    // Measured from the press and not from the last frame, so rounding errors do not add up. At
    // the home zoom 5 screen pixels move the areas by 60 owner pixels; at a scale of 3, 4 screen
    // pixels give 1.33, rounded to 1.
    const glm::ivec2 offset(glm::round((mouse - mHoldMouse) / scale));
    for (const auto& [area, start] : mHoldStarts)
        if (IsObjectListed(area)) area->UlDock.SetSilently(start + offset);
}

void CanvasController::EndHold()
{
    // Called in each frame while the button is up; heldArea tells whether there is a hold to end.
    if (!heldArea) return;
    CommitMoves(mHoldStarts);
    mHoldStarts.clear();
    heldArea = nullptr;
    mHoldSide = -1;
}

void CanvasController::BeginResize(int side, ContentArea* area, int handle)
{
    mResizeArea = area;
    mResizeSide = side;
    mResizeHandle = handle;
    // Snap points: the owner's corners and centre, then the corners of its unselected areas.
    mSnapPoints = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}};
    std::vector<ContentArea*> siblings;
    // The kind of area decides where its neighbours are found: the areas of its canvas or the
    // blocks placed on its object. Without an owner the owner's own five points remain the only
    // ones.
    if (auto* input = dynamic_cast<InputContentArea*>(area); input && input->Owner)
        siblings.assign(input->Owner->Areas.begin(), input->Owner->Areas.end());
    else if (auto* output = dynamic_cast<OutputContentArea*>(area); output && output->Owner)
        siblings.assign(output->Owner->Blocks.begin(), output->Owner->Blocks.end());
    for (ContentArea* other : siblings)
    {
        // The area itself is left out, as it would otherwise snap to the corners it starts from.
        if (!other || other == area || other->SelectMode != 0) continue;
        std::vector<glm::vec2> corners;
        other->GetCornerPoints(corners, true);
        for (const glm::vec2& c : corners)
            if (std::find(mSnapPoints.begin(), mSnapPoints.end(), c) == mSnapPoints.end()) mSnapPoints.push_back(c);
    }
}

void CanvasController::EndResize()
{
    ContentArea* area = mResizeArea;
    // The gesture is over before the checks below, so it also ends when the area has been removed
    // in the meantime.
    mResizeArea = nullptr;
    mSnapPoints.clear();
    if (!area || !IsObjectListed(area)) return;
    // The drag wrote the values without records; the release makes it one undo step.
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    // A handle at the left or the top changes the position as well as the size, so both are
    // committed within the same step.
    area->UlDock.Commit(0);
    area->Resolution.Commit(0);
    area->UpdateRelativeRect();
    if (opened) undo->EndTransaction(true);
}

void CanvasController::NudgeSelectedAreas(int side, glm::ivec2 step)
{
    for (ContentArea* area : SelectedAreas(side))
    {
        const auto known = std::find_if(mNudgeStarts.begin(), mNudgeStarts.end(), [area](const auto& e) { return e.first == area; });
        // The start is noted at the first nudge of a run only. Three presses to the right from x =
        // 10 lead to 13 while the noted start stays 10, and CommitMoves turns this into one step
        // from 10 to 13.
        if (known == mNudgeStarts.end()) mNudgeStarts.emplace_back(area, area->UlDock.Value());
        area->UlDock.SetSilently(area->UlDock.Value() + step);
    }
}

void CanvasController::CommitNudgedAreas()
{
    if (mNudgeStarts.empty()) return;
    CommitMoves(mNudgeStarts);
    mNudgeStarts.clear();
}

void CanvasController::DropOnTarget(ViewportActor& target, glm::vec2 relative)
{
    std::vector<InputContentArea*> areas;
    for (InputContentArea* a : mMapDrag)
        if (IsObjectListed(a)) areas.push_back(a);
    // Emptied before any early return, so one release makes one drop even when nothing can be
    // placed.
    mMapDrag.clear();
    if (areas.empty() || !target.ContentSources) return;
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    for (InputContentArea* area : areas)
        if (OutputContentArea* placed = target.ContentSources->CreateOutputArea(area, relative, true))
            target.ContentSources->AddArea(placed);
    // After the loop, so that the letters are given out once, over all the areas just placed.
    target.ContentSources->RelabelAreas();
    if (opened) undo->EndTransaction(true);
}

// ---- the menu of canvas areas ----------------------------------------------------------------------------

void CanvasController::DrawInputAreaMenu()
{
    if (!ImGui::BeginPopup("HandleCanvasInputSubAreaContextMenu")) return;
    // Areas removed since the menu opened are dropped from its subjects.
    contextInputAreas.erase(std::remove_if(contextInputAreas.begin(), contextInputAreas.end(),
                                           [](InputContentArea* a) { return !IsObjectListed(a) || !a->Owner; }),
                            contextInputAreas.end());
    // Decides between the entries for a canvas and those for areas. The whole area together with
    // other selected areas does not count as a whole canvas. It reads Owner untested, which the
    // removal above makes possible.
    const bool wholeCanvas = contextInputAreas.size() == 1 && contextInputAreas[0]->Owner->DefaultArea == contextInputAreas[0];
    if (!contextInputAreas.empty() && ImGui::MenuItem("Create a subarea"))
        contextInputAreas[0]->Owner->AddAreaRel(glm::vec2(0.0f), glm::vec2(0.5f));
    if (!contextInputAreas.empty() && ImGui::BeginMenu("Add to object"))
    {
        bool any = false;
        for (ViewportActor* target : ShownTargets())
        {
            any = true;
            // The address serves as the id, so two objects of the same name remain separate menu
            // items.
            ImGui::PushID(target);
            if (ImGui::MenuItem(target->Name.Text()))
            {
                // Each area keeps its pixel position on the object; one undo step for all.
                UndoController* undo = GetUndoController();
                const bool opened = undo && !undo->InTransaction();
                if (opened) undo->BeginTransaction("");
                for (InputContentArea* area : contextInputAreas)
                {
                    // True means the object has placed the area itself, and the fallback below is
                    // skipped; otherwise the area would be placed twice.
                    if (target->CreateContentSources({area}, nullptr, true)) continue;
                    // Classes without their own placement (projectors) take the area where it
                    // lies on the canvas.
                    if (OutputContentArea* placed = target->ContentSources->CreateOutputArea(area, glm::vec2(0.0f), false))
                        target->ContentSources->AddArea(placed);
                }
                target->ContentSources->RelabelAreas();
                if (opened) undo->EndTransaction(true);
            }
            ImGui::PopID();
        }
        if (!any) ImGui::TextDisabled("No suitable objects");
        ImGui::EndMenu();
    }
    if (!contextInputAreas.empty() && ImGui::MenuItem("Unmap from objects"))
    {
        UndoController* undo = GetUndoController();
        const bool opened = undo && !undo->InTransaction();
        if (opened) undo->BeginTransaction("");
        for (InputContentArea* area : contextInputAreas) RemoveOutputAreasOfInput(area);
        if (opened) undo->EndTransaction(true);
    }
    ImGui::Separator();
    if (wholeCanvas)
    {
        ViewportActor* canvas = contextInputAreas[0]->Owner->Object;
        // Served after the panes are drawn, each as one undo step.
        if (ImGui::MenuItem("Duplicate canvas")) mDuplicateCanvasRequest = canvas;
        if (ImGui::MenuItem("Delete canvas")) mDeleteCanvasRequest = canvas;
    }
    else if (ImGui::MenuItem("Delete"))
        DeleteSelectedAreas(true, false);
    if (KeyPressed(KeyCode_Escape)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void CanvasController::ServeCanvasRequests()
{
    ViewportActor* requests[2] = {mDeleteCanvasRequest, mDuplicateCanvasRequest};
    // Cleared before the work starts, so that each request is served once.
    mDeleteCanvasRequest = mDuplicateCanvasRequest = nullptr;
    for (int i = 0; i < 2; ++i)
    {
        ViewportActor* canvas = requests[i];
        if (!canvas || !IsObjectListed(canvas)) continue;
        // The delete and duplicate calls work on the selection, so it is reduced to this one
        // canvas first. The menu's right click may have selected just the area and not the canvas
        // itself.
        ClearEverySelection();
        SelectCanvas(canvas);
        UndoController* undo = GetUndoController();
        const bool opened = undo && !undo->InTransaction();
        // The step must be open before the call: DeleteSelectedCanvases records its changes only
        // into an open one, and outside it the deletion could not be undone.
        if (opened) undo->BeginTransaction("");
        if (i == 0)
            DeleteSelectedCanvases();
        else
            DuplicateSelectedCanvases();
        if (opened) undo->EndTransaction(true);
    }
}

// ---- the eye and solo buttons of a canvas ---------------------------------------------------------------

void CanvasController::ToggleCanvasShown(ViewportActor* canvas, bool only)
{
    // A view setting of this window: no undo step.
    if (!only)
    {
        canvas->ShownInCanvasMaps = !canvas->ShownInCanvasMaps;
        return;
    }
    // Sets the flag on every canvas instead of flipping it, so the chosen one ends up shown
    // whatever its state was.
    if (SceneRoot* root = GetSceneRoot())
        for (VCanvas* c : root->CanvasCollection.Items())
            if (c) c->ShownInCanvasMaps = c == canvas;
}

void CanvasController::ToggleCanvasEnabled(ViewportActor* canvas, bool only)
{
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    auto set = [](ViewportActor* c, bool disabled) {
        // A canvas already in the wanted state is passed over, without a record or a redraw: with
        // A, B and C of which B is disabled, solo on A changes just C.
        if (c->Disabled.Value() == disabled) return;
        c->Disabled.Set(disabled);
        c->InvalidateContent();
    };
    if (!only)
        set(canvas, !canvas->Disabled.Value());
    else if (SceneRoot* root = GetSceneRoot())
        for (VCanvas* c : root->CanvasCollection.Items())
            if (c) set(c, c != canvas);
    if (opened) undo->EndTransaction(true);
}

// ---- the settings panel and the browser --------------------------------------------------------------

void CanvasController::DrawSettings()
{
    // Passed without kBrowserKeys, so Delete and the other keys of the browser are not handled in
    // this panel; beside it, the panes have a Delete of their own.
    DrawCanvasBrowser(kBrowserInSettings);
    if (ImGui::CollapsingHeader("UI"))
    {
        ImGui::Checkbox("Show labels##videoOutputLabels", &showLabels);
        ImGui::Checkbox("Indicate top left corner##videoOutputIndicator", &indicateTopLeft);
        ImGui::Checkbox("Show Fixture pixel coordinates", &showFixturePixelCoordinates);
        if (ImGui::DragInt("Padding##videoOutputLayoutPadding", &padding, 1.0f, kCanvasPaddingMin, kCanvasPaddingMax, "%d"))
            padding = std::clamp(padding, kCanvasPaddingMin, kCanvasPaddingMax);
    }
}

void CanvasController::DrawCanvasBrowser(int flags)
{
    if (!ImGui::CollapsingHeader("Canvases", ImGuiTreeNodeFlags_DefaultOpen)) return;
    char buffer[128] = {};
    // copy writes no terminator; the zeroed buffer and the length of at most 127 provide it. A
    // longer filter text is shown cut off, and it is replaced by the cut text once the field is
    // edited.
    canvasFilterText.copy(buffer, sizeof(buffer) - 1);
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::InputTextWithHint("##canvasbrowser", "Search", buffer, sizeof(buffer)))
    {
        canvasFilterText = buffer;
        ApplyCanvasFilter();
    }
    ImGui::Separator();

    bool rowHovered = false;
    const ImGuiIO& io = ImGui::GetIO();
    auto canvasRow = [&](ViewportActor* canvas) {
        if (!MatchesCanvasFilter(canvas)) return;
        ImGui::PushID(canvas);
        if (ImGui::Selectable(canvas->Name.Text(), IsCanvasSelected(canvas)))
        {
            if (!io.KeyCtrl && !io.KeyShift) ClearEverySelection();
            // Ctrl on a selected canvas removes it from the selection. Shift merely adds the
            // clicked row and does not select a range.
            if (io.KeyCtrl && IsCanvasSelected(canvas))
                selectedCanvases.erase(std::find(selectedCanvases.begin(), selectedCanvases.end(), canvas));
            else
                SelectCanvas(canvas);
        }
        rowHovered |= ImGui::IsItemHovered();
        ImGui::PopID();
    };
    // A folder row selects the folder with everything it holds; its members are listed under it.
    std::function<void(VXObjectCollection*, int)> folderRow = [&](VXObjectCollection* folder, int depth) {
        if (!folder || depth > 64 || !MatchesCanvasFilter(folder)) return;
        ImGui::PushID(folder);
        const bool chosen =
            std::find(selectedCanvasCollections.begin(), selectedCanvasCollections.end(), folder) != selectedCanvasCollections.end();
        const bool open = ImGui::TreeNodeEx("##folder", ImGuiTreeNodeFlags_SpanAvailWidth | (chosen ? ImGuiTreeNodeFlags_Selected : 0),
                                            "%s", folder->Name.Text());
        // Asked right after the node, since ImGui's item queries refer to the item drawn last;
        // behind the child rows they would answer for one of those. Ctrl adds a folder here but
        // does not remove one.
        if (ImGui::IsItemClicked())
        {
            if (!io.KeyCtrl && !io.KeyShift) ClearEverySelection();
            SelectCanvasCollection(folder, true);
        }
        rowHovered |= ImGui::IsItemHovered();
        if (open)
        {
            for (VXObjectCollection* sub : folder->Collections.items)
                if (sub != folder) folderRow(sub, depth + 1);
            for (ViewportActor* member : folder->Children.items)
                if (member) canvasRow(member);
            ImGui::TreePop();
        }
        ImGui::PopID();
    };
    // Starts from the folders without a parent, since the others are reached through theirs; in
    // the same way only canvases outside folders are listed afterwards. Without these tests a row
    // would appear twice.
    for (VXObjectCollection* folder : CanvasCollectionList())
        if (folder && !folder->Parent.current) folderRow(folder, 0);
    if (SceneRoot* root = GetSceneRoot())
        for (VCanvas* canvas : root->CanvasCollection.Items())
            if (canvas && !canvas->Collection.current) canvasRow(canvas);

    // The keys of the tool window: only while it is hovered and nothing else takes the keyboard.
    const bool keys = (flags & kBrowserKeys) != 0 && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                      !ImGui::IsAnyItemActive() && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId);
    // Stands after the rows, because rowHovered has to be complete: a left click in the window
    // that met no row empties the canvas selection.
    if (keys)
    {
        UndoController* undo = GetUndoController();
        // Delete, paste and duplicate go through this so that each becomes a single undo step;
        // selecting and copying are called without one.
        auto asOneStep = [undo](auto&& work) {
            const bool opened = undo && !undo->InTransaction();
            if (opened) undo->BeginTransaction("");
            work();
            if (opened) undo->EndTransaction(true);
        };
        if (KeyPressed(KeyCode_Delete)) asOneStep([this] { DeleteSelectedCanvases(); });
        if (io.KeyCtrl && KeyPressed(KeyCode_A)) SelectAllCanvases(false);
        if (io.KeyCtrl && KeyPressed(KeyCode_A + ('c' - 'a'))) CopySelectedCanvases();
        if (io.KeyCtrl && KeyPressed(KeyCode_A + ('v' - 'a'))) asOneStep([this] { PasteCanvases(); });
        if (io.KeyCtrl && KeyPressed(KeyCode_A + ('d' - 'a'))) asOneStep([this] { DuplicateSelectedCanvases(); });
        if (KeyPressed(KeyCode_Escape) || (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !rowHovered))
            SelectAllCanvases(true);
    }

    if (ImGui::Button("Add", ImVec2(-1.0f, 24.0f * UiScale))) ImGui::OpenPopup("canvas_browser_add");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add canvas");
    if (ImGui::BeginPopup("canvas_browser_add"))
    {
        if (const CanvasPreset* preset = DrawCanvasPresetMenu()) CreateCanvas(preset->id);
        ImGui::EndPopup();
    }
}

void DrawCanvasMapsWindow()
{
    CanvasController* c = GetCanvasController();
    if (!c) return;
    const float settings = kSettingsWidth * UiScale;
    // The settings keep a fixed width and the panes take the rest: of 1000 points at a UiScale of
    // 1 and a spacing of 8, the panes get 712. The minimum of 1 keeps a narrow window from asking
    // for zero or a negative width, which ImGui would read as relative to the space left.
    const float main = std::max(1.0f, ImGui::GetContentRegionAvail().x - settings - ImGui::GetStyle().ItemSpacing.x);
    if (ImGui::BeginChild("canvasSetup_main", ImVec2(main, 0.0f))) c->DrawMain();
    ImGui::EndChild();
    ImGui::SameLine();
    if (ImGui::BeginChild("canvasSetup_settings", ImVec2(0.0f, 0.0f))) c->DrawSettings();
    ImGui::EndChild();
}

void DrawCanvasesWindow()
{
    // This window has no panes whose keys could clash with the browser's, so the browser handles
    // its keys here.
    if (CanvasController* c = GetCanvasController()) c->DrawCanvasBrowser(CanvasController::kBrowserInSettings | CanvasController::kBrowserKeys);
}
