// The "Canvas maps" window and the canvas browser: the CANVASES pane (every shown canvas at its
// resolution with its cut areas) over the OBJECTS pane (every shown receiving object with the
// areas placed on it), selection by click and by band, deletion of the selected areas, the
// panes' menus and keys, and the settings panel with the browser of canvases and folders.
#include "stage/canvas/CanvasController.h"

#include "contentoverride/ContentOverride.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/MachineSelection.h"
#include "stage/outputs/AreaToolbar.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/MapsPaneDrawing.h"
#include "platform_app/KeyCodes.h"
#include "stage/ContentDrawing.h"
#include "stage/SceneRoot.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/objects/Canvas.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/Plots.h"
#include "ui/TextFields.h"
#include "ui/TreeContextMenus.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <glm/geometric.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_set>

namespace
{
constexpr ImU32 kPaneBackground = IM_COL32(24, 24, 28, 255);
constexpr ImU32 kBoxFill = IM_COL32(40, 40, 46, 255);
constexpr ImU32 kLabel = IM_COL32(220, 220, 225, 255);
constexpr float kBandMinimum = 10.0f;
constexpr float kSettingsWidth = 280.0f;
constexpr float kButtonSide = 20.0f;
constexpr float kHandleHalf = 4.0f;
// The icon atlas's "new item" icon of the browser's button.
constexpr int kIconNewItem = 16;
// Letter keys as the window back end writes them into ImGui's key array: by their lower-case code.
constexpr int kKeyC = 'c', kKeyD = 'd', kKeyF = 'f', kKeyG = 'g', kKeyV = 'v';

ImU32 ColourOf(const ViewportActor* a, int alpha)
{
    const glm::vec3 c = a ? a->Color.current : glm::vec3(0.8f);
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return IM_COL32(byte(c.r), byte(c.g), byte(c.b), alpha);
}

// Hidden when its own flag is off or any folder up the chain it is listed under is hidden in
// the canvas maps: the objects lists' own rule.
bool ShownInCanvasMaps(const ViewportActor* a) { return IsActorShownInCanvasMap(a); }

std::vector<ViewportActor*> ShownTargets()
{
    std::vector<ViewportActor*> targets;
    for (ViewportActor* a : CanvasMapTargets())
        if (ShownInCanvasMaps(a)) targets.push_back(a);
    return targets;
}

// The area's rectangle in owner pixels: its size is the footprint, the turn is of the picture
// inside it.
void AreaRect(const ContentArea& area, glm::vec2& position, glm::vec2& size)
{
    position = glm::vec2(area.UlDock.Value());
    size = glm::vec2(area.Resolution.Value());
}

bool Inside(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b)
{
    return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y;
}

void ClearEverySelection()
{
    ClearSelections(SelectionSet_Objects | SelectionSet_TimelineElements | SelectionSet_Assets |
                    SelectionSet_OutputMaps | SelectionSet_GlobalVariables | SelectionSet_CanvasMaps);
}

bool KeyPressed(int key) { return ImGui::IsKeyPressed(key, false); }

// The window's number in the window registry, as the drag record names the window a drag came from.
constexpr int32_t kCanvasMapsWindow = 0;

// A drag begun here is also the editor's shared drag, so that the other windows take its drop
// as they take their own drags': an area let go over a video output in the output maps is
// placed there. The panes keep their own record of what they carry for the drops on their own
// objects.
void ShareDrag(VDragDropItem* item)
{
    if (item) SetDragPayload(item, kCanvasMapsWindow);
}

std::vector<ContentArea*> SelectedAreas(int side);
}  // namespace

bool IsShownInCanvasMaps(const ViewportActor* object) { return ShownInCanvasMaps(object); }

// ---- selection and deletion of areas -------------------------------------------------------------

void CanvasController::SelectAreasInRect(glm::vec2 start, glm::vec2 end, int side)
{
    const ImGuiIO& io = ImGui::GetIO();
    if (!io.KeyShift && !io.KeyCtrl) ClearEverySelection();
    const glm::vec2 a = glm::min(start, end);
    const glm::vec2 b = glm::max(start, end);
    for (const DrawnArea& drawn : side == 0 ? mDrawnInputAreas : mDrawnOutputAreas)
    {
        // A corner inside the band, bounds included; a band inside a large area selects nothing.
        const glm::vec2 corners[4] = {drawn.min, {drawn.max.x, drawn.min.y}, drawn.max, {drawn.min.x, drawn.max.y}};
        if (std::any_of(std::begin(corners), std::end(corners), [&](const glm::vec2& c) { return Inside(c, a, b); }))
            drawn.area->SelectMode = 1;
    }
}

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
        for (ViewportActor* a : CanvasMapTargets())
            for (OutputContentArea* area : a->ContentSources->Blocks)
                if (area && area->SelectMode != 0) area->MarkedForDeletion = marked = true;
    return marked;
}

void CanvasController::DeleteSelectedAreas(bool inputSide, bool targetSide)
{
    if (MarkSelectedAreasForDeletion(inputSide, targetSide)) deleteRequested = true;
    ClearEverySelection();
}

// ---- the panes ---------------------------------------------------------------------------------------

void CanvasController::DrawMain()
{
    ForgetGoneHeldAreas();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    split = std::clamp(split, 0.1f, 0.9f);
    const float upper = std::max(1.0f, std::floor(available.y * split));
    // The panes take drags themselves: a drag in them never moves the window.
    if (ImGui::BeginChild("canvasSetup_content", ImVec2(0.0f, upper), true, ImGuiWindowFlags_NoMove)) DrawPane(0);
    ImGui::EndChild();
    ServeCanvasRequests();
    // The bar between the panes shares the height out between them.
    if (HorizontalSplitterBar(&split, std::max(1.0f, available.y))) split = std::clamp(split, 0.1f, 0.9f);
    if (ImGui::BeginChild("canvasSetup_targets", ImVec2(0.0f, 0.0f), true, ImGuiWindowFlags_NoMove)) DrawPane(1);
    ImGui::EndChild();
    // A released button ends a hold as one undo step; released arrows end a nudge run as one.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left))
    {
        EndHold();
        EndResize();
        mMapDrag.clear();
        mTargetDrag = nullptr;
        mCutArea = nullptr;
    }
    const bool arrowHeld = ImGui::IsKeyDown(KeyCode_Left) || ImGui::IsKeyDown(KeyCode_Right) ||
                           ImGui::IsKeyDown(KeyCode_Up) || ImGui::IsKeyDown(KeyCode_Down);
    if (!arrowHeld) CommitNudgedAreas();
}

namespace
{
// The handles of a selected area in toolbar-free order: the four corners (top-left first,
// clockwise), then the middles of the four edges (top, right, bottom, left).
void HandlePoints(const glm::vec2& a, const glm::vec2& b, glm::vec2 out[8])
{
    out[0] = a;
    out[1] = {b.x, a.y};
    out[2] = b;
    out[3] = {a.x, b.y};
    for (int k = 0; k < 4; ++k) out[4 + k] = (out[k] + out[(k + 1) % 4]) * 0.5f;
}

void DrawIcon(ImDrawList* draw, glm::vec2 at, float side, float inset, int icon, ImU32 colour, bool mirrored = false,
              float rotation = 0.0f)
{
    if (!IconAtlasTexture) return;
    if (!mirrored)
    {
        DrawAtlasIcon(IconAtlasTexture, ImVec2(at.x, at.y), ImVec2(side, side), ImVec2(inset, inset), icon, colour, rotation);
        return;
    }
    ImVec2 uv0, uv1;
    IconUvPair(icon, uv0, uv1);
    draw->AddImage(IconAtlasTexture, ImVec2(at.x + inset, at.y + inset), ImVec2(at.x + side - inset, at.y + side - inset),
                   ImVec2(uv1.x, uv0.y), ImVec2(uv0.x, uv1.y), colour);
}

bool ObjectDisabled(const ViewportActor* o) { return IsDisabledInCanvasMaps(o); }

bool DrawnBox(const std::vector<CanvasController::Box>& boxes, const ViewportActor* object)
{
    return std::any_of(boxes.begin(), boxes.end(), [object](const CanvasController::Box& b) { return b.object == object; });
}

// The delayed tooltip of a placed area's toolbar button, the output maps' words; the buttons are
// drawn, not items, so each is known by its area and its code.
void ToolbarTooltip(const OutputContentArea& area, int32_t code)
{
    const char* id = nullptr;
    const char* title = nullptr;
    const char* line = nullptr;
    switch (code)
    {
    case AreaToolbar_RotateClockwise: id = "rotateCW", title = "Rotate clockwise"; break;
    case AreaToolbar_RotateCounterClockwise: id = "rotateCCW", title = "Rotate counter clockwise"; break;
    case AreaToolbar_FlipHorizontal: id = "rotateFH", title = "Flip", line = "Horizontal"; break;
    case AreaToolbar_FlipVertical: id = "rotateFV", title = "Flip", line = "Vertical"; break;
    case AreaToolbar_Layout:
        id = "Editor", title = "Layout", line = area.UseLayout.Value() ? "Disable layout" : "Enable layout";
        break;
    case AreaToolbar_Reset: id = "resetEVE", title = "Reset", line = "Reset to defaults"; break;
    default: return;
    }
    ImGui::PushID(&area);
    const ImGuiID key = ImGui::GetID(id);
    ImGui::PopID();
    std::vector<std::string> lines;
    if (line) lines.emplace_back(line);
    DelayedTooltipLinesOver(key, title, lines, false, 30);
}
}  // namespace

void CanvasController::DrawPane(int side)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 topLeft = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    draw->AddRectFilled(topLeft, ImVec2(topLeft.x + size.x, topLeft.y + size.y), kPaneBackground);
    glm::vec2& pan = side == 0 ? panContent : panTarget;
    float& paneZoom = side == 0 ? zoom.x : zoom.y;
    const float s = paneZoom / 24.0f;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const glm::vec2 origin = glm::vec2(topLeft.x, topLeft.y) - pan;
    // A press in the other pane leaves it the active one; the drop still lands here.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const ImGuiIO& io = ImGui::GetIO();
    const glm::vec2 mouse(io.MousePos.x, io.MousePos.y);
    const bool released = !ImGui::IsMouseDown(ImGuiMouseButton_Left);
    const bool noSnap = io.KeyCtrl || IsControlDown;
    const float button = kButtonSide * UiScale;
    std::vector<DrawnArea>& drawn = side == 0 ? mDrawnInputAreas : mDrawnOutputAreas;
    drawn.clear();

    // Each box in a column, its label above it, its areas outlined in the colour of their canvas.
    std::vector<Box>& boxes = mDrawnBoxes[side];
    boxes.clear();
    auto drawBox = [&](ViewportActor* object, InputContentArea* whole, glm::vec2 at) {
        const glm::vec2 res(object->GetResolution());
        const glm::vec2 a = at;
        const glm::vec2 b = at + res * s;
        // The object's own picture as its preview.
        if (NodeTextureRef tex = object->GetContentTexture(); tex && tex->GetId() != 0)
            draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex->GetId())), ImVec2(a.x, a.y), ImVec2(b.x, b.y),
                           ImVec2(0, 1), ImVec2(1, 0));
        else
            draw->AddRectFilled(ImVec2(a.x, a.y), ImVec2(b.x, b.y), whole ? kBoxFill : PaletteColorU32(0));
        // A canvas is outlined in its own colour, thicker while its whole area is picked or one
        // of its placements is hovered; a receiving object's frame tells its state.
        const bool chosen = whole && (whole->SelectMode != 0 || whole->HighlightFromOutput != 0);
        const int32_t warnings = whole ? 0 : TargetWarning(*object);
        const int state = MapsSourceLabelPalette(object->ContentState, ObjectDisabled(object));
        const ImU32 frame = whole ? ColourOf(object, 255) : PaletteColorU32(warnings != 0 ? 13 : state);
        draw->AddRect(ImVec2(a.x, a.y), ImVec2(b.x, b.y), frame, 0.0f, 0, chosen ? 2.0f : 1.0f);
        if (showLabels)
        {
            // The name and what fills the picture, above the box where the row's band holds it.
            std::string label;
            AppendActorSourceLabel(object, label);
            const ImVec2 t = ImGui::CalcTextSize(label.c_str());
            const float room = static_cast<float>(padding) * line * s;
            if (room + (b.x - a.x) > t.x && room > t.y)
                draw->AddText(ImVec2(a.x, a.y - t.y - 8.0f), whole ? PaletteColorU32(state) : frame, label.c_str());
        }
        if (warnings != 0)
        {
            // A striped strip under the box; its tooltip names what is wrong.
            const ImVec2 lo(a.x, b.y), hi(b.x, b.y + 12.0f);
            DrawMapsWarningStrip(draw, lo, hi);
            if (hovered && ImGui::IsMouseHoveringRect(lo, hi, false))
            {
                std::vector<std::string> lines;
                if (warnings & 1) lines.emplace_back("Source and target machine mismatch");
                if (warnings & 2) lines.emplace_back("Active override");
                std::string joined;
                for (const std::string& l : lines) joined += (joined.empty() ? "" : "\n") + l;
                // The strip is drawn, not an item: it is timed by an id of its object's own.
                ImGui::PushID(object);
                const ImGuiID strip = ImGui::GetID("warningStrip");
                ImGui::PopID();
                DelayedTooltipLinesOver(strip, "Warning", {joined}, false, 30);
            }
        }
        // A receiving object that does not run on this machine shows the not-here icon.
        if (!whole && b.x - a.x > 40.0f && b.y - a.y > 40.0f &&
            IsExcludedByWorkOn(WorkOnSelection{object->WorkOn.Items(), object->AutoWorkMode.Value(), object->ShownOnMachines},
                               object->HasCapability(CapabilityFlags_RunOnMachines)))
            DrawIcon(draw, (a + b) * 0.5f - glm::vec2(10.0f), 20.0f, 0.0f, 45, PaletteColorU32(28));
        // A canvas drawn wider than the two buttons and the arrow gets its eye and solo buttons.
        const bool buttons = whole && (b.x - a.x) - button > 2.0f * button * 1.25f;
        const glm::vec2 eye(a.x, b.y + 0.25f * button);
        const glm::vec2 solo(a.x + 1.25f * button, eye.y);
        if (whole) whole->HoverCode = 0;
        if (buttons)
        {
            // The button under the pointer is the canvas's hover code (17 eye, 18 solo) and is
            // outlined, as the other handles are while hovered.
            if (hovered && Inside(mouse, eye, eye + glm::vec2(button)))
                whole->HoverCode = kCanvasEyeButtonHover;
            else if (hovered && Inside(mouse, solo, solo + glm::vec2(button)))
                whole->HoverCode = kCanvasSoloButtonHover;
            if (whole->HoverCode == kCanvasEyeButtonHover || whole->HoverCode == kCanvasSoloButtonHover)
            {
                const glm::vec2 at = whole->HoverCode == kCanvasEyeButtonHover ? eye : solo;
                draw->AddRect(ImVec2(at.x, at.y), ImVec2(at.x + button, at.y + button), PaletteColorU32(28));
            }
            const ImU32 on = kLabel, off = IM_COL32(200, 70, 70, 255);
            if (IconAtlasTexture)
            {
                DrawIcon(draw, eye, button, 2.0f, object->ShownInCanvasMaps ? 26 : 27,
                         PaletteColorU32(object->ShownInCanvasMaps ? 28 : 13));
                DrawIcon(draw, solo, button, 2.0f, object->Disabled.Value() ? 99 : 100,
                         PaletteColorU32(object->Disabled.Value() ? 13 : 28));
            }
            else
            {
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
        }
        const glm::vec2 dstToSrc(b.x, a.y);
        if (!whole)
        {
            const bool lit = mTargetDrag == object ||
                             (hovered && Inside(mouse, dstToSrc, dstToSrc + glm::vec2(button)) && !heldArea && !mResizeArea);
            if (IconAtlasTexture)
                DrawIcon(draw, dstToSrc, button, 0.0f, 16, PaletteColorU32(lit ? 3 : 28));
            else
                draw->AddTriangleFilled(ImVec2(dstToSrc.x + 4.0f, dstToSrc.y + 4.0f), ImVec2(dstToSrc.x + button - 4.0f, dstToSrc.y + button / 2.0f),
                                        ImVec2(dstToSrc.x + 4.0f, dstToSrc.y + button - 4.0f), PaletteColorU32(lit ? 3 : 28));
        }
        // An enabled canvas's arrow under its bottom-right corner drags the whole canvas onto a
        // receiving object; its icon only shows on a canvas drawn wide enough for the buttons.
        const glm::vec2 arrow(b.x - button, b.y);
        const bool enabled = !ObjectDisabled(object);
        if (whole && enabled && (b.x - a.x) - button > 50.0f * UiScale)
        {
            const bool lit = hovered && Inside(mouse, arrow, arrow + glm::vec2(button));
            if (IconAtlasTexture)
                DrawIcon(draw, arrow, button, 2.0f, 90, PaletteColorU32(lit ? 3 : 28));
            else
                draw->AddTriangleFilled(ImVec2(arrow.x + button - 4.0f, arrow.y + 4.0f), ImVec2(arrow.x + button - 4.0f, arrow.y + button - 4.0f),
                                        ImVec2(arrow.x + 4.0f, arrow.y + button - 4.0f), PaletteColorU32(lit ? 3 : 28));
        }
        boxes.push_back({object, a, b, whole, buttons, eye, solo, dstToSrc, arrow, enabled});
    };
    // The area's view of its owner this frame, which the handles' drag reads.
    auto viewArea = [&](ContentArea* area, glm::vec2 ownerResolution) {
        area->OwnerResolution = ownerResolution;
        area->ViewScale = area->OwnerResolution * s;
        if (area->RelRectStale) area->UpdateRelativeRect();
        if (area->CornerCacheStale) area->RefreshCorners();
    };
    auto drawArea = [&](ContentArea* area, const glm::vec2& boxMin, glm::vec2 ownerResolution, const ViewportActor* colourOf,
                        const char* label) {
        viewArea(area, ownerResolution);
        glm::vec2 p, z;
        AreaRect(*area, p, z);
        const glm::vec2 a = boxMin + p * s;
        const glm::vec2 b = a + z * s;
        const bool chosen = area->SelectMode != 0;
        // Lit while picked, pointed at, or while its other side is: the cut area a pointed
        // placement shows (HighlightFromOutput), the placements of a pointed cut area.
        const auto* placed = side == 1 ? static_cast<const OutputContentArea*>(area) : nullptr;
        const bool fromInput = placed && placed->InputArea && placed->InputArea->HoverCode != 0;
        const bool lit = chosen || area->HighlightFromOutput != 0 || area == mPointedArea[side] || fromInput;
        if (chosen) draw->AddRectFilled(ImVec2(a.x, a.y), ImVec2(b.x, b.y), ColourOf(colourOf, 64));
        draw->AddRect(ImVec2(a.x, a.y), ImVec2(b.x, b.y), ColourOf(colourOf, 255), 0.0f, 0, lit ? 2.0f : 1.0f);
        if (indicateTopLeft) draw->AddCircleFilled(ImVec2(a.x, a.y), 3.0f, ColourOf(colourOf, 255));
        if (showLabels && label) draw->AddText(ImVec2(a.x + 3.0f, a.y + 2.0f), kLabel, label);
        // The arrow of a cut area, inside its bottom-right corner, drags it onto a receiving
        // object; it shows while the area is pointed at or selected, green under the mouse.
        const float arrow = kButtonSide * UiScale;
        const bool pointed = area == mPointedArea[side];
        if (side == 0 && b.x - a.x > 2.0f * arrow && b.y - a.y > arrow &&
            (pointed || area->SelectMode == 1 || area->SelectMode == 2))
        {
            const glm::vec2 at = b - glm::vec2(arrow);
            const bool over = hovered && Inside(mouse, at, b) && mouse.x < b.x && mouse.y < b.y;
            const ImU32 tint = PaletteColorU32(over ? 3 : 28);
            if (IconAtlasTexture)
                DrawIcon(draw, at, arrow, 2.0f, 90, tint);
            else
                draw->AddTriangleFilled(ImVec2(b.x - 4.0f, at.y + 4.0f), ImVec2(b.x - 4.0f, b.y - 4.0f), ImVec2(at.x + 4.0f, b.y - 4.0f),
                                        tint);
            if (over) draw->AddRect(ImVec2(at.x, at.y), ImVec2(b.x, b.y), PaletteColorU32(3));
        }
        // The corner (circles) and edge (squares) handles of a selected area resize it.
        if (chosen)
        {
            const float half = kHandleHalf * UiScale;
            glm::vec2 handles[8];
            HandlePoints(a, b, handles);
            for (int k = 0; k < 8; ++k)
            {
                const bool held = mResizeArea == area && mResizeHandle == AreaHandle_TopLeft + k;
                const ImU32 c = held ? PaletteColorU32(3) : IM_COL32(210, 210, 215, 255);
                if (k < 4)
                    draw->AddCircleFilled(ImVec2(handles[k].x, handles[k].y), half, c);
                else
                    draw->AddRectFilled(ImVec2(handles[k].x - half, handles[k].y - half), ImVec2(handles[k].x + half, handles[k].y + half), c);
            }
        }
        // The toolbar of a selected placed area: turn, flip, layout and reset.
        if (side == 1 && area->SelectMode == 1)
        {
            auto* output = static_cast<OutputContentArea*>(area);
            const auto buttons = ToolbarButtons(*output, a);
            const glm::vec2 t0 = buttons.front().second;
            const glm::vec2 t1 = buttons.back().second + glm::vec2(button);
            draw->AddRectFilled(ImVec2(t0.x - 6.0f * UiScale, t0.y - 4.0f * UiScale), ImVec2(t1.x + 6.0f * UiScale, t1.y + 4.0f * UiScale),
                                PaletteColorU32(24, 217.0f / 255.0f));
            for (const auto& [code, at] : buttons)
            {
                const ImU32 tint = PaletteColorU32(28);
                switch (code)
                {
                case AreaToolbar_RotateClockwise: DrawIcon(draw, at, button, 0.0f, 87, tint); break;
                case AreaToolbar_RotateCounterClockwise: DrawIcon(draw, at, button, 0.0f, 87, tint, true); break;
                case AreaToolbar_FlipHorizontal: DrawIcon(draw, at, button, 0.0f, 86, tint); break;
                case AreaToolbar_FlipVertical: DrawIcon(draw, at, button, 0.0f, 86, tint, false, -90.0f); break;
                case AreaToolbar_Layout: DrawIcon(draw, at, button, 0.0f, 0, tint); break;
                default: DrawIcon(draw, at, button, 0.0f, 85, tint); break;
                }
                const bool on = (code == AreaToolbar_FlipHorizontal && output->FlipH.Value()) ||
                                (code == AreaToolbar_FlipVertical && output->FlipV.Value()) ||
                                (code == AreaToolbar_Layout && output->UseLayout.Value());
                if (on) draw->AddLine(ImVec2(at.x, at.y + button), ImVec2(at.x + button, at.y + button), tint);
                if (hovered && Inside(mouse, at, at + glm::vec2(button)))
                {
                    area->HoverCode = code;
                    draw->AddRect(ImVec2(at.x, at.y), ImVec2(at.x + button, at.y + button), tint);
                    ToolbarTooltip(*output, code);
                }
            }
        }
        drawn.push_back({area, a, b, lit});
    };
    auto drawGuides = [&](const VXObject* owner, glm::vec2 at, glm::vec2 d) {
        if (mSnapOwner != owner || (!heldArea && !mResizeArea)) return;
        // Thin lines through every point the drag may snap to, across the whole owner.
        for (const glm::vec2& p : mSnapPoints)
        {
            draw->AddLine(ImVec2(at.x + d.x * p.x, at.y), ImVec2(at.x + d.x * p.x, at.y + d.y), PaletteColorU32(26));
            draw->AddLine(ImVec2(at.x, at.y + d.y * p.y), ImVec2(at.x + d.x, at.y + d.y * p.y), PaletteColorU32(26));
        }
        if (mSnapGuideX)
            draw->AddLine(ImVec2(at.x + d.x * mSnapGuide.x, at.y), ImVec2(at.x + d.x * mSnapGuide.x, at.y + d.y), PaletteColorU32(3), 2.0f);
        if (mSnapGuideY)
            draw->AddLine(ImVec2(at.x, at.y + d.y * mSnapGuide.y), ImVec2(at.x + d.x, at.y + d.y * mSnapGuide.y), PaletteColorU32(3), 2.0f);
    };
    auto drawCanvas = [&](VCanvas* canvas, glm::vec2 at) {
        drawBox(canvas, canvas->SourceEntry->DefaultArea, at);
        if (canvas->SourceEntry->DefaultArea) canvas->SourceEntry->DefaultArea->HighlightFromOutput = 0;
        // The cut areas of a disabled canvas are neither outlined nor listed for the clicks,
        // the menus and the band: only its box and buttons stay, to enable it again.
        const bool canvasOn = !ObjectDisabled(canvas);
        for (InputContentArea* area : canvas->SourceEntry->Areas)
            if (area)
            {
                area->HoverCode = 0;
                if (canvasOn)
                    drawArea(area, at, glm::vec2(canvas->GetResolution()), canvas, area->IdText.c_str());
                else
                    viewArea(area, glm::vec2(canvas->GetResolution()));
                area->HighlightFromOutput = 0;
            }
        drawGuides(canvas, at, glm::vec2(canvas->GetResolution()) * s);
    };
    auto drawTarget = [&](ViewportActor* target, glm::vec2 at) {
        drawBox(target, nullptr, at);
        const bool targetOn = !ObjectDisabled(target);
        for (OutputContentArea* area : target->ContentSources->Blocks)
        {
            if (!area) continue;
            area->HoverCode = 0;
            const ViewportActor* source = area->InputArea && area->InputArea->Owner ? area->InputArea->Owner->Object : nullptr;
            // Areas of disabled canvases (or on a disabled object) are not drawn and take no clicks.
            if (!targetOn || ObjectDisabled(source)) continue;
            const std::string letter = area->LetterText();
            drawArea(area, at, glm::vec2(target->ContentSources->GetResolution()), source, letter.c_str());
            // The input area lights up while its placement is hovered or selected.
            const DrawnArea& d = drawn.back();
            if (area->InputArea && (area->SelectMode != 0 || (hovered && Inside(mouse, d.min, d.max))))
                area->InputArea->HighlightFromOutput = 1;
        }
        drawGuides(target, at, glm::vec2(target->ContentSources->GetResolution()) * s);
        DrawFixturePixels(draw, *target, at, s);
    };

    // The boxes in rows under the header of their folder ("Root" for those in none); a folder's
    // sub-folders follow it, indented; a folder hidden in the canvas maps is left out whole.
    // Each folder is drawn once a frame: folders whose lists hold each other (a peer's records
    // of those lists, a broken file) would otherwise be drawn along every path through them. A
    // chain of folders deeper than 64 is drawn to that depth, which keeps the stack bounded.
    const float gap = static_cast<float>(padding) * line * s;
    const float paneWidth = size.x;
    glm::vec2 cursor = origin;
    std::unordered_set<const VXObjectCollection*> drawnFolders;
    std::function<void(VXObjectCollection*, float, int)> tree = [&](VXObjectCollection* folder, float indent, int depth) {
        if (depth > 64 || (folder && (!folder->ShownInCanvasMaps || !drawnFolders.insert(folder).second))) return;
        DrawMapsGroupHeader(draw, topLeft.x + indent, paneWidth - indent, cursor.y, folder ? folder->Name.Text() : "Root",
                            PaletteColorU32(28));
        std::vector<ViewportActor*> members;
        if (folder)
            members.assign(folder->Children.items.begin(), folder->Children.items.end());
        else if (side == 0)
        {
            if (SceneRoot* root = GetSceneRoot())
                for (VCanvas* canvas : root->CanvasCollection.Items())
                    if (canvas && !canvas->Collection.current) members.push_back(canvas);
        }
        else
        {
            std::vector<ViewportActor*> all;
            CollectActorsOfTypes(all, MapViewActorTypes);
            for (ViewportActor* a : all)
                if (a && !a->Collection.current) members.push_back(a);
        }
        const float top = cursor.y + MapsGroupHeaderHeight() + gap;
        float x = cursor.x + indent, tallest = 0.0f;
        for (ViewportActor* member : members)
        {
            if (!member || !ShownInCanvasMaps(member)) continue;
            if (side == 0)
            {
                auto* canvas = dynamic_cast<VCanvas*>(member);
                if (!canvas || !canvas->SourceEntry) continue;
                drawCanvas(canvas, glm::vec2(x, top));
            }
            else
            {
                if (!member->ContentSources ||
                    std::find(MapViewActorTypes.begin(), MapViewActorTypes.end(), member->Type) == MapViewActorTypes.end())
                    continue;
                drawTarget(member, glm::vec2(x, top));
            }
            const glm::vec2 res(member->GetResolution());
            x += s * res.x + gap;
            tallest = std::max(tallest, res.y);
        }
        cursor.y = top + s * tallest + gap;
        if (folder)
            for (VXObjectCollection* sub : folder->Collections.items)
                if (sub) tree(sub, indent + 2.0f * line, depth + 1);
    };
    for (VXObjectCollection* folder : side == 0 ? CanvasCollectionList() : ObjectCollectionList())
        if (folder && !folder->Parent.current) tree(folder, 0.0f, 0);
    tree(nullptr, 0.0f, 0);
    // The topmost area under the mouse (the last drawn) is the pointed one; a pointed cut area
    // lights its placements, drawn after this pane.
    mPointedArea[side] = nullptr;
    // Also the areas of canvases not drawn this frame (hidden since): none of them is pointed at.
    if (SceneRoot* root = GetSceneRoot(); root && side == 0)
        for (VCanvas* canvas : root->CanvasCollection.Items())
            if (canvas && canvas->SourceEntry)
            {
                if (InputContentArea* whole = canvas->SourceEntry->DefaultArea; whole && !DrawnBox(boxes, canvas))
                    whole->HoverCode = 0;
                for (InputContentArea* area : canvas->SourceEntry->Areas)
                    if (area) area->HoverCode = 0;
            }
    for (auto it = drawn.rbegin(); hovered && it != drawn.rend(); ++it)
        if (Inside(mouse, it->min, it->max))
        {
            mPointedArea[side] = it->area;
            if (side == 0) it->area->HoverCode = 1;
            break;
        }
    // An enabled canvas pointed at clear of its cut areas (1), or its arrow (2), is its whole
    // area's hover, which lights the placements of the whole picture on the objects.
    for (const Box& b : boxes)
        if (side == 0 && hovered && b.whole && b.enabled && b.whole->HoverCode == 0)
        {
            if (Inside(mouse, b.arrow, b.arrow + glm::vec2(button))) b.whole->HoverCode = 2;
            else if (!mPointedArea[0] && Inside(mouse, b.min, b.max)) b.whole->HoverCode = 1;
        }
    DrawMapsPaneTitle(draw, glm::vec2(topLeft.x, topLeft.y), side == 0 ? "CANVASES" : "OBJECTS");

    // A click picks the topmost area under the mouse (the last drawn), else a canvas's whole
    // area, else starts a band over empty space.
    auto overButton = [&](const glm::vec2& at) { return Inside(mouse, at, at + glm::vec2(button)); };
    bool buttonClicked = false;
    for (const Box& box : boxes)
    {
        if (!box.whole && hovered && overButton(box.dstToSrc) && !heldArea && !mResizeArea) ImGui::SetTooltip("Click or Drag");
        if (box.whole && box.enabled && hovered && overButton(box.arrow) && mMapDrag.empty()) ImGui::SetTooltip("Drag");
        if (!box.buttons) continue;
        const bool eye = overButton(box.eye), solo = overButton(box.solo);
        // The eye and solo buttons wait the tooltip delay like the program's other buttons; each is
        // known by its canvas and kind, since it is drawn, not submitted as an item.
        if (eye)
            DelayedTooltipOver(ImGui::GetID(static_cast<const void*>(&box.object->ShownInCanvasMaps)),
                               io.KeyShift ? "Show and hide others" : (box.object->ShownInCanvasMaps ? "Hide" : "Show"));
        if (solo)
            DelayedTooltipOver(ImGui::GetID(static_cast<const void*>(&box.object->Disabled)),
                               io.KeyShift ? "Enable and disable others" : (box.object->Disabled.Value() ? "Enable" : "Disable"));
        if (!hovered || !ImGui::IsMouseClicked(ImGuiMouseButton_Left) || !(eye || solo)) continue;
        buttonClicked = true;
        if (eye)
            ToggleCanvasShown(box.object, io.KeyShift);
        else
            ToggleCanvasEnabled(box.object, io.KeyShift);
    }

    if (hovered && !buttonClicked && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered())
    {
        bool taken = false;
        // The toolbar of a selected placed area.
        for (auto it = drawn.rbegin(); it != drawn.rend() && !taken && side == 1; ++it)
        {
            if (it->area->SelectMode != 1) continue;
            auto* output = static_cast<OutputContentArea*>(it->area);
            for (const auto& [code, at] : ToolbarButtons(*output, it->min))
                if (overButton(at))
                {
                    ApplyToolbarButton(*output, code);
                    taken = true;
                    break;
                }
        }
        // A receiving object's "dstToSrcButton": a drag maps the whole object onto a canvas, a
        // click opens the object's menu. A canvas's arrow drags the whole canvas.
        for (const Box& b : boxes)
            if (!taken && !b.whole && overButton(b.dstToSrc))
            {
                mTargetDrag = b.object;
                mTargetDragStart = mouse;
                ShareDrag(b.object->ContentSources.get());
                taken = true;
            }
            else if (!taken && b.whole && b.enabled && overButton(b.arrow))
            {
                mMapDrag = {b.whole->VXId()};
                ShareDrag(b.whole);
                taken = true;
            }
        const float arrow = kButtonSide * UiScale;
        const DrawnArea* arrowOf = nullptr;
        if (side == 0 && !taken)
            for (auto it = drawn.rbegin(); it != drawn.rend() && !arrowOf; ++it)
                if (it->max.x - it->min.x > 2.0f * arrow && it->max.y - it->min.y > arrow &&
                    Inside(mouse, it->max - glm::vec2(arrow), it->max) && mouse.x < it->max.x && mouse.y < it->max.y)
                    arrowOf = &*it;
        // The arrow inside a cut area's bottom-right corner comes before the corner's handle,
        // which still takes the press on the corner itself and outside the area.
        if (arrowOf)
        {
            // The arrow drags the area (with the other selected ones when it is selected) onto
            // a receiving object; the areas themselves stay where they are.
            mMapDrag.clear();
            if (arrowOf->area->SelectMode != 0)
                for (ContentArea* a : SelectedAreas(0)) mMapDrag.push_back(a->VXId());
            else
                mMapDrag.push_back(arrowOf->area->VXId());
            ShareDrag(static_cast<InputContentArea*>(arrowOf->area));
            taken = true;
        }
        // A corner or edge handle of a selected area starts a resize.
        const float half = kHandleHalf * UiScale;
        for (auto it = drawn.rbegin(); it != drawn.rend() && !mResizeArea && !taken; ++it)
        {
            if (it->area->SelectMode == 0) continue;
            glm::vec2 handles[8];
            HandlePoints(it->min, it->max, handles);
            for (int k = 0; k < 8 && !mResizeArea; ++k)
                if (Inside(mouse, handles[k] - glm::vec2(half), handles[k] + glm::vec2(half)))
                    BeginResize(side, it->area, AreaHandle_TopLeft + k);
        }
        taken |= mResizeArea != nullptr;
        ContentArea* hit = nullptr;
        for (auto it = drawn.rbegin(); it != drawn.rend() && !hit && !taken; ++it)
            if (Inside(mouse, it->min, it->max)) hit = it->area;
        const Box* box = nullptr;
        if (!hit && !taken)
            for (const Box& b : boxes)
                if (Inside(mouse, b.min, b.max)) box = &b;
        // Alt + drag carries a cut area, or a canvas's whole area, onto a receiving object
        // without moving it; the whole area is selected as a press on the canvas selects it.
        if (side == 0 && !taken && (io.KeyAlt || IsAltDown))
        {
            auto* carried = hit ? static_cast<InputContentArea*>(hit) : box && box->whole && box->enabled ? box->whole : nullptr;
            if (carried)
            {
                mMapDrag = {carried->VXId()};
                ShareDrag(carried);
                if (!hit)
                {
                    if (!io.KeyCtrl && carried->SelectMode != 1) ClearEverySelection();
                    carried->SelectMode = 1;
                }
                taken = true;
            }
        }
        if (box && box->whole && io.KeyShift && !ObjectDisabled(box->object))
        {
            // Shift + drag on a canvas cuts a new area out of it.
            mCutArea = box->whole;
            mCutAreaId = box->whole->VXId();
            mCutStart = mCutCurrent = mouse;
            mCutBoxMin = box->min;
            mCutBoxSize = glm::max(box->max - box->min, glm::vec2(1.0f));
            taken = true;
        }
        // A press on an area already selected keeps the selection, so that the group moves. A
        // press on an empty part of a receiving object clears every selection whatever keys are
        // held; on an area or a canvas Shift and Ctrl keep them, to add to them.
        const bool keep = hit && hit->SelectMode != 0;
        const bool emptyTarget = !hit && box && !box->whole;
        if (!taken && !keep && (emptyTarget || ((hit || box) && !io.KeyShift && !io.KeyCtrl))) ClearEverySelection();
        if (taken)
        {
        }
        else if (hit)
        {
            hit->SelectMode = io.KeyCtrl && keep ? 0 : 1;
            // A press on a selected area holds it, with the other selected areas of the pane,
            // for a move.
            if (hit->SelectMode != 0) BeginHold(side, hit, mouse);
        }
        else if (box && box->whole)
        {
            if (!ObjectDisabled(box->object))
            {
                box->whole->SelectMode = 1;
                SelectCanvas(box->object);
            }
        }
        else if (!box)
        {
            if (!io.KeyShift && !io.KeyCtrl) ClearEverySelection();
            mBandSide = side;
            mBandStart = mouse;
        }
    }
    // A double click on a placed area that has a layout opens the layout's window.
    if (side == 1 && hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
            if (Inside(mouse, it->min, it->max))
            {
                auto* placed = static_cast<OutputContentArea*>(it->area);
                if (placed->HasLayout()) placed->OpenLayout();
                break;
            }
    if (mBandSide == side)
    {
        const float length = glm::length(mouse - mBandStart);
        if (length > kBandMinimum)
        {
            const glm::vec2 a = glm::min(mBandStart, mouse), b = glm::max(mBandStart, mouse);
            // The output maps' band: the selection colour at a quarter, outlined in full.
            draw->AddRectFilled(ImVec2(a.x, a.y), ImVec2(b.x, b.y), PaletteColorU32(3, 0.25f));
            draw->AddRect(ImVec2(a.x, a.y), ImVec2(b.x, b.y), PaletteColorU32(3), 0.0f, 0, 1.0f);
        }
        if (released)
        {
            if (length > kBandMinimum) SelectAreasInRect(mBandStart, mouse, side);
            mBandSide = -1;
        }
    }

    // The cut on a canvas: the rectangle follows the mouse; the release adds the area when it
    // covers at least a pixel each way.
    if (mCutArea && side == 0)
    {
        if (!released) mCutCurrent = mouse;
        const glm::vec2 lo = glm::min(mCutStart, mCutCurrent), hi = glm::max(mCutStart, mCutCurrent);
        draw->AddRect(ImVec2(lo.x, lo.y), ImVec2(hi.x, hi.y), PaletteColorU32(3), 0.0f, 0, 2.0f);
        auto* whole = static_cast<InputContentArea*>(mCutArea);
        if (released && IsObjectListed(whole) && whole->Owner)
        {
            const glm::vec2 from = glm::clamp((lo - mCutBoxMin) / mCutBoxSize, 0.0f, 1.0f);
            const glm::vec2 to = glm::clamp((hi - mCutBoxMin) / mCutBoxSize, 0.0f, 1.0f);
            const glm::vec2 pixels = (to - from) * glm::vec2(whole->Owner->Object ? whole->Owner->Object->GetResolution() : glm::ivec2(0));
            if (static_cast<int>(pixels.x) > 0 && static_cast<int>(pixels.y) > 0)
            {
                ScopedUndoStep step("");
                whole->Owner->AddAreaRel(from, to);
            }
        }
        if (released) mCutArea = nullptr;
    }

    if (heldArea && mHoldSide == side && !released) DragHold(mouse, s);
    if (mResizeArea && mResizeSide == side && IsObjectListed(mResizeArea) && mResizeArea->ViewScale.x > 0.0f &&
        mResizeArea->ViewScale.y > 0.0f && (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) && !released)
    {
        glm::vec2 moved(0.0f);
        // Ctrl turns snapping off.
        const AreaSnapResult snap = mResizeArea->ResizeByHandle(glm::vec2(io.MouseDelta.x, io.MouseDelta.y), mResizeHandle,
                                                                noSnap ? std::vector<glm::vec2>{} : mSnapPoints, moved);
        mSnapGuideX = snap.SnappedX;
        mSnapGuideY = snap.SnappedY;
        mSnapGuide = glm::vec2(snap.GuideX, snap.GuideY);
    }
    // The size of the area under resize, shown at once while its handle is held.
    if (mResizeArea && mResizeSide == side && IsObjectListed(mResizeArea) && !released)
    {
        PushUiSpacing(8.0f);
        ImGui::BeginTooltip();
        ImGui::TextDisabled("W: %d px\nH: %d px", mResizeArea->Resolution.Value().x, mResizeArea->Resolution.Value().y);
        ImGui::EndTooltip();
        PopUiSpacing();
    }
    // A hold of placed areas released over another receiving object moves them there.
    if (side == 1 && heldArea && mHoldSide == 1 && released && hovered)
        for (const Box& b : boxes)
            if (Inside(mouse, b.min, b.max) && DropHeldOnTarget(*b.object, (mouse - b.min) / glm::max(b.max - b.min, glm::vec2(1.0f))))
            {
                mHoldStarts.clear();
                mHoldIds.clear();
                heldArea = nullptr;
                mHoldSide = -1;
                break;
            }
    if (!mMapDrag.empty())
    {
        ImGui::GetForegroundDrawList()->AddText(ImVec2(mouse.x + 14.0f, mouse.y), kLabel, "Drag");
        if (side == 1 && released && hovered)
            for (const Box& b : boxes)
                if (Inside(mouse, b.min, b.max) && b.object->ContentSources)
                {
                    DropOnTarget(*b.object, (mouse - b.min) / glm::max(b.max - b.min, glm::vec2(1.0f)));
                    break;
                }
    }
    // An area another window carries (an area, or an object's whole area, dragged out of the
    // output maps) lands on the receiving object it is let go over, as this window's own drags
    // do; the drag ends there, so that no other window places it too.
    else if (side == 1 && hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left))
    {
        const DragDropRecord& record = DragDropState();
        if (record.payload && record.payload->DragKind == kInputAreaDragKind && record.sourceWindow != kCanvasMapsWindow)
            for (const Box& b : boxes)
                if (Inside(mouse, b.min, b.max) && b.object->ContentSources)
                {
                    mMapDrag = {static_cast<InputContentArea*>(record.payload)->VXId()};
                    DropOnTarget(*b.object, (mouse - b.min) / glm::max(b.max - b.min, glm::vec2(1.0f)));
                    ClearDragPayload();
                    break;
                }
    }
    if (mTargetDrag)
    {
        const bool dragged = glm::length(mouse - mTargetDragStart) > io.MouseDragThreshold;
        if (dragged)
            ImGui::GetForegroundDrawList()->AddLine(ImVec2(mTargetDragStart.x, mTargetDragStart.y), io.MousePos,
                                                    PaletteColorU32(3), 2.0f);
        if (released && side == 0 && hovered && dragged && IsObjectListed(mTargetDrag))
            for (const Box& b : boxes)
                if (b.whole && Inside(mouse, b.min, b.max) && !ObjectDisabled(b.object))
                {
                    MapWholeTarget(*b.object, *mTargetDrag);
                    break;
                }
        if (released && side == 1 && !dragged && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
        {
            mTargetMenu = mTargetDrag;
            ImGui::OpenPopup("opendstToSrcButtonMenu");
        }
    }

    // Keys and the pane's menu.
    if (hovered && !ImGui::IsAnyItemActive())
    {
        // The output maps' nudge: a pixel a press, ten with Shift, none while Ctrl is held.
        const bool arrowHeld = ImGui::IsKeyDown(KeyCode_Left) || ImGui::IsKeyDown(KeyCode_Right) ||
                               ImGui::IsKeyDown(KeyCode_Up) || ImGui::IsKeyDown(KeyCode_Down);
        ImVec2 nudge(0.0f, 0.0f);
        if (arrowHeld && GetArrowKeyNudge(nudge))
            NudgeSelectedAreas(side, glm::ivec2(static_cast<int>(nudge.x), static_cast<int>(nudge.y)));
        if (KeyPressed(KeyCode_Delete)) DeleteSelectedAreas(side == 0, side == 1);
        if (KeyPressed(KeyCode_A + ('f' - 'a')) && !io.KeyCtrl)
        {
            pan = glm::vec2(-128.0f, -64.0f);
            paneZoom = 2.0f;
        }
        if (io.KeyCtrl && KeyPressed(KeyCode_A + ('c' - 'a')))
        {
            // A copy of cut areas is a plain copy; placed areas keep the window's count.
            if (side == 0) duplicateCount = -1;
            CopySelectedAreas(side == 0, side == 1);
        }
        if (io.KeyCtrl && KeyPressed(KeyCode_A + ('v' - 'a'))) PasteAreas();
        // Ctrl+G over the canvases: a new folder for the selected canvases.
        if (side == 0 && io.KeyCtrl && KeyPressed(KeyCode_A + ('g' - 'a'))) RequestFolderForSelection();
        // The wheel zooms about the mouse; the middle button pans.
        if (io.MouseWheel != 0.0f)
        {
            const float before = paneZoom;
            paneZoom = std::clamp(paneZoom * std::pow(1.1f, io.MouseWheel), kCanvasZoomMin, kCanvasZoomMax);
            const glm::vec2 local = mouse - glm::vec2(topLeft.x, topLeft.y);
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
            ViewportActor* target = nullptr;
            for (const Box& b : boxes)
                if (!hit && Inside(mouse, b.min, b.max))
                {
                    if (b.whole && !ObjectDisabled(b.object)) whole = b.whole;
                    if (!b.whole) target = b.object;
                }
                // The arrow under an enabled canvas stands for the canvas's whole area.
                else if (!hit && b.whole && b.enabled && overButton(b.arrow))
                    whole = b.whole;
            if (ContentArea* subject = hit ? hit : whole)
            {
                if (subject->SelectMode == 0)
                {
                    ClearEverySelection();
                    subject->SelectMode = 1;
                }
                if (side == 0)
                {
                    contextInputAreas.clear();
                    if (whole) contextInputAreas.push_back(whole);
                    for (ContentArea* a : SelectedAreas(0)) contextInputAreas.push_back(static_cast<InputContentArea*>(a));
                    ImGui::OpenPopup("HandleCanvasInputSubAreaContextMenu");
                }
                else
                {
                    mMenuTargetAreas.clear();
                    for (ContentArea* a : SelectedAreas(1)) mMenuTargetAreas.push_back(static_cast<OutputContentArea*>(a));
                    ImGui::OpenPopup("HandleCanvasOutputSubAreaContextMenu");
                }
            }
            else if (target)
            {
                // The empty part of a receiving object: the object's own menu.
                mTargetMenu = target;
                ImGui::OpenPopup("HandleTargetAreaArrowButton_custom_context_menu");
            }
            else
                ImGui::OpenPopup(side == 0 ? "canvas_window_context_menu" : "targets_window_context_menu");
        }
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    if (side == 0)
    {
        DrawInputAreaMenu();
        DrawDeepCopyDialog();
    }
    if (side == 1) DrawTargetAreaMenu();
    for (const char* id : {"opendstToSrcButtonMenu", "HandleTargetAreaArrowButton_custom_context_menu"})
        if (side == 1 && ImGui::BeginPopup(id, ImGuiWindowFlags_NoMove))
        {
            // The object's content actions; they come with each kind of object.
            if (mTargetMenu && IsObjectListed(mTargetMenu))
            {
                ImGui::TextDisabled("%s", mTargetMenu->Name.Text());
                mTargetMenu->DrawContentContextMenu();
            }
            if (KeyPressed(KeyCode_Escape)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    if (ImGui::BeginPopup(side == 0 ? "canvas_window_context_menu" : "targets_window_context_menu"))
    {
        if (side == 0)
        {
            ImGui::TextDisabled("Add canvas:");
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
    for (ViewportActor* a : CanvasMapTargets())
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
    if (!moved) return;
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    for (const auto& [area, start] : starts)
    {
        if (!IsObjectListed(area)) continue;
        const glm::ivec2 end = area->UlDock.Value();
        if (end == start) continue;
        area->UlDock.SetSilently(start);
        area->UlDock.Set(end);
        area->UpdateRelativeRect();
        area->RefreshCorners();
    }
    if (opened) undo->EndTransaction(true);
}

// Whether two areas belong to one canvas (cut areas) or to one receiving object (placed areas).
bool SameOwner(const ContentArea& a, const ContentArea& b)
{
    const auto *inA = dynamic_cast<const InputContentArea*>(&a), *inB = dynamic_cast<const InputContentArea*>(&b);
    if (inA || inB) return inA && inB && inA->Owner == inB->Owner;
    const auto *outA = dynamic_cast<const OutputContentArea*>(&a), *outB = dynamic_cast<const OutputContentArea*>(&b);
    return outA && outB && outA->Owner == outB->Owner;
}

// A corner moved by a step stays inside the pixel range: an area at its far end (a file
// saturates larger numbers to it) stops there instead of wrapping round to the other end.
glm::ivec2 MovedCorner(glm::ivec2 corner, glm::ivec2 step)
{
    auto add = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
    };
    return {add(corner.x, step.x), add(corner.y, step.y)};
}
}  // namespace

void CanvasController::BeginHold(int side, ContentArea* area, glm::vec2 mouse)
{
    heldArea = area;
    mHeldAreaId = area->VXId();
    mHoldSide = side;
    mHoldMouse = mHoldLast = mouse;
    mHoldStarts.clear();
    mHoldIds.clear();
    for (ContentArea* a : SelectedAreas(side))
    {
        mHoldStarts.emplace_back(a, a->UlDock.Value());
        mHoldIds.push_back(a->VXId());
    }
    area->UpdateRelativeRect();
    BuildSnapPoints(*area);
}

void CanvasController::DragHold(glm::vec2 mouse, float scale)
{
    if (scale <= 0.0f || !IsObjectListed(heldArea)) return;
    const glm::vec2 delta = mouse - mHoldLast;
    mHoldLast = mouse;
    if (delta == glm::vec2(0.0f) || heldArea->ViewScale.x <= 0.0f || heldArea->ViewScale.y <= 0.0f) return;
    // The held area snaps to its owner's corners and centre and to the other areas' corners
    // (not with Ctrl); the other held areas keep their offsets to it.
    glm::ivec2 heldStart = heldArea->UlDock.Value();
    for (const auto& [area, start] : mHoldStarts)
        if (area == heldArea) heldStart = start;
    const ImGuiIO& io = ImGui::GetIO();
    glm::vec2 moved(0.0f);
    const AreaSnapResult snap =
        heldArea->MoveWithSnap(delta, io.KeyCtrl || IsControlDown ? std::vector<glm::vec2>{} : mSnapPoints, moved);
    mSnapGuideX = snap.SnappedX;
    mSnapGuideY = snap.SnappedY;
    mSnapGuide = glm::vec2(snap.GuideX, snap.GuideY);
    // Whole owner pixels: unsnapped, the mouse's way since the press; snapped, the side, the
    // middle or the far side on the guide, whichever the move chose (the relative sums lose
    // the last pixel to rounding otherwise).
    const glm::vec2 owner = heldArea->OwnerResolution;
    const glm::ivec2 size = heldArea->Resolution.Value();
    const glm::vec2 pulled = glm::clamp(glm::round((mouse - mHoldMouse) / scale), glm::vec2(static_cast<float>(INT32_MIN)),
                                        glm::vec2(2147483520.0f));
    glm::ivec2 ul = MovedCorner(heldStart, glm::ivec2(pulled));
    const bool snapped[2] = {snap.SnappedX, snap.SnappedY};
    const float guide[2] = {snap.GuideX, snap.GuideY};
    for (int axis = 0; axis < 2; ++axis)
    {
        if (!snapped[axis]) continue;
        const int32_t line = static_cast<int32_t>(std::lround(guide[axis] * owner[axis]));
        const int32_t chosen = heldArea->UlDock.Value()[axis];
        int32_t best = line;
        for (int32_t candidate : {line, line - size[axis], line - size[axis] / 2})
            if (std::llabs(static_cast<int64_t>(candidate) - chosen) < std::llabs(static_cast<int64_t>(best) - chosen)) best = candidate;
        ul[axis] = best;
    }
    heldArea->UlDock.current = ul;
    heldArea->RefreshCorners();
    const glm::ivec2 offset(static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(ul.x) - heldStart.x, INT32_MIN, INT32_MAX)),
                            static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(ul.y) - heldStart.y, INT32_MIN, INT32_MAX)));
    // The selected areas of the held area's own canvas or object move with it; those of other
    // owners stay, and go along only when the hold ends on another object.
    for (const auto& [area, start] : mHoldStarts)
        if (area != heldArea && IsObjectListed(area) && SameOwner(*area, *heldArea))
        {
            area->UlDock.SetSilently(MovedCorner(start, offset));
            area->RefreshCorners();
        }
}

namespace
{
// An area is still the one a gesture took at its press only while the id taken then names it:
// an area that goes while the button or key is down (an undo, a peer's record) sends no notice
// to the canvas maps, and an area made later may be given its place in memory.
bool StillNamedBy(const ContentArea* area, uint32_t id)
{
    return area && id != 0 && FindObjectById(id) == static_cast<const VXObject*>(area);
}

// Keeps the entries of `starts` whose areas the parallel `ids` still name.
void KeepStillNamed(std::vector<std::pair<ContentArea*, glm::ivec2>>& starts, std::vector<uint32_t>& ids)
{
    std::vector<std::pair<ContentArea*, glm::ivec2>> keptStarts;
    std::vector<uint32_t> keptIds;
    for (size_t i = 0; i < starts.size(); ++i)
        if (i < ids.size() && StillNamedBy(starts[i].first, ids[i]))
        {
            keptStarts.push_back(starts[i]);
            keptIds.push_back(ids[i]);
        }
    starts = std::move(keptStarts);
    ids = std::move(keptIds);
}
}  // namespace

void CanvasController::ForgetGoneHeldAreas()
{
    // A cut whose canvas area went adds nothing; a resize whose area went ends without a step.
    if (mCutArea && !StillNamedBy(mCutArea, mCutAreaId)) mCutArea = nullptr;
    if (mResizeArea && !StillNamedBy(mResizeArea, mResizeAreaId)) mResizeArea = nullptr;
    KeepStillNamed(mNudgeStarts, mNudgeIds);
    if (!heldArea) return;
    KeepStillNamed(mHoldStarts, mHoldIds);
    // The held area gone, the hold ends: the others keep where it brought them, as one step.
    if (!StillNamedBy(heldArea, mHeldAreaId)) EndHold();
}

void CanvasController::EndHold()
{
    if (!heldArea) return;
    CommitMoves(mHoldStarts);
    for (const auto& [area, start] : mHoldStarts)
        if (IsObjectListed(area)) area->UpdateRelativeRect();
    mHoldStarts.clear();
    mHoldIds.clear();
    heldArea = nullptr;
    mHeldAreaId = 0;
    mHoldSide = -1;
    mSnapPoints.clear();
    mSnapGuideX = mSnapGuideY = false;
}

void CanvasController::BeginResize(int side, ContentArea* area, int handle)
{
    mResizeArea = area;
    mResizeAreaId = area->VXId();
    mResizeSide = side;
    mResizeHandle = handle;
    area->UpdateRelativeRect();
    BuildSnapPoints(*area);
}

void CanvasController::EndResize()
{
    ContentArea* area = mResizeArea;
    mResizeArea = nullptr;
    mSnapPoints.clear();
    if (!area || !IsObjectListed(area)) return;
    // The drag wrote the values without records; the release makes it one undo step.
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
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
        if (known == mNudgeStarts.end())
        {
            mNudgeStarts.emplace_back(area, area->UlDock.Value());
            mNudgeIds.push_back(area->VXId());
        }
        // Moved with its relative rectangle and corners, which the output maps draw a canvas's
        // areas from and start their drags at; announced to the peers as a live edit.
        area->MoveBy(glm::vec2(step));
    }
}

void CanvasController::CommitNudgedAreas()
{
    if (mNudgeStarts.empty()) return;
    KeepStillNamed(mNudgeStarts, mNudgeIds);
    CommitMoves(mNudgeStarts);
    mNudgeStarts.clear();
    mNudgeIds.clear();
}

void CanvasController::DropOnTarget(ViewportActor& target, glm::vec2 relative)
{
    // The dragged areas that are still there: one gone since the press places nothing.
    std::vector<InputContentArea*> areas;
    for (const uint32_t id : mMapDrag)
        if (auto* a = dynamic_cast<InputContentArea*>(FindObjectById(id)); a && a->Owner) areas.push_back(a);
    mMapDrag.clear();
    if (areas.empty() || !target.ContentSources) return;
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    // The object decides, as with "Add to object": a projector that shows no canvases (outside
    // legacy mode) takes none, where an area placed on it anyway would be saved but never shown.
    if (target.CreateContentSources(areas, &relative, true)) target.ContentSources->RelabelAreas();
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
    const size_t n = contextInputAreas.size();
    InputContentArea* only = n == 1 ? contextInputAreas.front() : nullptr;
    const bool wholeCanvas = only && only->Owner->DefaultArea == only;
    ImGui::TextDisabled("Mapping:");
    if (wholeCanvas && ImGui::MenuItem("Create a subarea"))
    {
        ScopedUndoStep step("");
        only->Owner->AddAreaRel(glm::vec2(0.0f), glm::vec2(0.5f));
    }
    if (n > 0 && ImGui::BeginMenu("Add to object"))
    {
        const std::vector<ViewportActor*> targets = ShownTargets();
        for (size_t i = 0; i < targets.size(); ++i)
        {
            ViewportActor* target = targets[i];
            // The name is the user's, shown whole: a "##" in it is no label markup.
            if (NameMenuItem(target->Name.Text(), static_cast<int>(i)))
            {
                // Each area keeps its pixel position on the object; one undo step for all.
                ScopedUndoStep step("");
                // The object decides: a projector that shows no canvases (outside legacy mode)
                // takes none.
                for (InputContentArea* area : contextInputAreas) target->CreateContentSources({area}, nullptr, true);
                target->ContentSources->RelabelAreas();
            }
        }
        if (targets.empty()) ImGui::TextDisabled("No suitable objects");
        ImGui::EndMenu();
    }
    if (n > 0 && ImGui::MenuItem("Unmap from objects"))
    {
        ScopedUndoStep step("");
        // The areas stay, and so do their placements on video outputs: those are the output
        // maps' to unmap.
        for (InputContentArea* area : contextInputAreas) RemoveObjectAreasOfInput(area);
    }
    ImGui::Separator();
    ImGui::TextDisabled("Edit:");
    if (wholeCanvas)
    {
        ViewportActor* canvas = only->Owner->Object;
        if (canvas) canvas->DrawContentContextMenu();
        ImGui::Separator();
        // Served after the panes are drawn, each as one undo step.
        if (ImGui::MenuItem("Duplicate canvas")) mDuplicateCanvasRequest = canvas;
        if (ImGui::MenuItem("Delete canvas")) mDeleteCanvasRequest = canvas;
    }
    else
    {
        if (only) only->DrawGeometryFields();
        ImGui::Separator();
        if (n > 1) ImGui::TextDisabled("%d areas selected", static_cast<int>(n));
        if (ImGui::MenuItem("Duplicate"))
        {
            duplicateCount = -1;
            if (!ImGui::GetIO().WantTextInput)
            {
                // Areas gone since the menu opened leave nothing to duplicate: the paste
                // would bring back an earlier copy.
                if (CopySelectedAreas(true, false)) pasteRequested = true;
            }
        }
        if (ImGui::MenuItem("Duplicate multiple"))
        {
            mOpenDeepCopyMenu = true;
            ImGui::CloseCurrentPopup();
        }
        if (ImGui::MenuItem("Delete")) DeleteSelectedAreas(true, false);
    }
    if (KeyPressed(KeyCode_Escape)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void CanvasController::DrawDeepCopyDialog()
{
    if (mOpenDeepCopyMenu)
    {
        mOpenDeepCopyMenu = false;
        // One copy to the right of the first selected area by default.
        duplicateCount = 1;
        for (ContentArea* a : SelectedAreas(0))
        {
            duplicateSourceOffset = duplicateTargetOffset = glm::ivec2(a->Resolution.Value().x, 0);
            break;
        }
        ImGui::OpenPopup("HandleCanvasInputSubAreaDeepCopyContextMenu");
    }
    if (!ImGui::BeginPopup("HandleCanvasInputSubAreaDeepCopyContextMenu")) return;
    if (ImGui::InputInt("Duplicates", &duplicateCount, 1, 100)) duplicateCount = std::clamp(duplicateCount, 1, 536870911);
    ImGui::InputInt2("Source offset [px]", &duplicateSourceOffset.x);
    ImGui::InputInt2("Destination offset [px]", &duplicateTargetOffset.x);
    const int result = DialogButtons(Dialog_OkCancel, -1.0f, nullptr);
    if (result == DialogResult_Ok)
    {
        if (!ImGui::GetIO().WantTextInput)
        {
            if (CopySelectedAreas(true, false)) pasteRequested = true;
        }
        ImGui::CloseCurrentPopup();
    }
    else if (result == DialogResult_Cancel || KeyPressed(KeyCode_Escape))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void CanvasController::ServeCanvasRequests()
{
    ViewportActor* requests[2] = {mDeleteCanvasRequest, mDuplicateCanvasRequest};
    mDeleteCanvasRequest = mDuplicateCanvasRequest = nullptr;
    for (int i = 0; i < 2; ++i)
    {
        ViewportActor* canvas = requests[i];
        if (!canvas || !IsObjectListed(canvas)) continue;
        ClearEverySelection();
        SelectCanvas(canvas);
        UndoController* undo = GetUndoController();
        const bool opened = undo && !undo->InTransaction();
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
    if (SceneRoot* root = GetSceneRoot())
        for (VCanvas* c : root->CanvasCollection.Items())
            if (c) c->ShownInCanvasMaps = c == canvas;
}

void CanvasController::ToggleCanvasEnabled(ViewportActor* canvas, bool only)
{
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    // The override picture a canvas holds was drawn for its old state: it lets go of it so
    // that the picture is drawn again for the new one.
    auto set = [](ViewportActor* c, bool disabled) {
        if (c->Disabled.Value() == disabled) return;
        c->Disabled.Set(disabled);
        if (c->OverrideFrame) c->OverrideFrame->ReleaseSourceFrame();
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
    DrawCanvasBrowser(kBrowserInSettings);
    // The receiving objects' tree, in the canvas maps' own view of the Objects window (its own
    // filter marks, row state and selection slot).
    GetObjectsWindow().Draw(ObjectsView_CanvasMaps);
    if (ImGui::CollapsingHeader("UI"))
    {
        ImGui::Checkbox("Show labels##videoOutputLabels", &showLabels);
        ImGui::Checkbox("Indicate top left corner##videoOutputIndicator", &indicateTopLeft);
        ImGui::Checkbox("Show Fixture pixel coordinates", &showFixturePixelCoordinates);
        if (ImGui::DragInt("Padding##videoOutputLayoutPadding", &padding, 1.0f, kCanvasPaddingMin, kCanvasPaddingMax, "%d"))
            padding = std::clamp(padding, kCanvasPaddingMin, kCanvasPaddingMax);
    }
    // A lone canvas picked in the Objects window shows its inspector here.
    ViewportActor* single = GetObjectsWindow().GetSingleSelectedActor();
    if (single && single->Type == ViewportActorType_Canvas) single->DrawInspector();
    if (ImGui::BeginPopup("canvas_preview_canvas_context_menu"))
    {
        if (const CanvasPreset* preset = DrawCanvasPresetMenu()) CreateCanvas(preset->id);
        ImGui::EndPopup();
    }
}

void CanvasController::RequestFolderForSelection()
{
    ComplexCanvasWindowContextMenu& menu = GetCanvasTreeMenu();
    // The run request resets the modes, so they are set after it. With nothing chosen the
    // add mode moves nothing and the folder starts empty.
    menu.RequestRun(CanvasMenu_Organize);
    if (selectedCanvases.empty() && selectedCanvasCollections.size() == 1)
        menu.nestMode = true;
    else
        menu.addMode = true;
}

void CanvasController::DrawCanvasBrowser(int flags)
{
    if (!ImGui::CollapsingHeader("Canvases", ImGuiTreeNodeFlags_DefaultOpen)) return;
    TreeListState& state = canvasListState;
    ComplexCanvasWindowContextMenu& menu = GetCanvasTreeMenu();

    // The new-item button with its popup, and the search field.
    if (ImGui::BeginTable("canvasesControls", 2))
    {
        ImGui::TableSetupColumn("Buttons", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("Search", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        if (IconButton("new_library_icon", IconAtlasTexture, ImVec2(kButtonSide, kButtonSide), ImVec2(0.0f, 0.0f), kIconNewItem,
                       ImVec4(1.0f, 1.0f, 1.0f, 1.0f)))
            ImGui::OpenPopup("CanvasesWindow_menu");
        const float spacing = 8.0f * UiScale;
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(spacing, spacing));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing, spacing));
        if (ImGui::BeginPopup("CanvasesWindow_menu"))
        {
            // Both go through the canvas tree's menu, which asks for the name (and resolution)
            // in its own popup; the new collection starts empty.
            if (ImGui::MenuItem("New collection", "Ctrl+G")) menu.RequestRun(CanvasMenu_Organize);
            ImGui::Separator();
            if (ImGui::MenuItem("New canvas")) menu.RequestRun(CanvasMenu_CreateNew);
            if (KeyPressed(KeyCode_Escape)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        ImGui::PopStyleVar(2);
        ImGui::TableSetColumnIndex(1);
        char buffer[128] = {};
        state.filterText.copy(buffer, sizeof(buffer) - 1);
        if (SearchField("canvasbrowser", buffer, sizeof(buffer), IconAtlasTexture, &state.filterChanged))
        {
            state.filterText = buffer;
            ApplyCanvasFilter();
        }
        ImGui::EndTable();
    }
    ImGui::Separator();
    state.BeginRows();

    // The rows: the outliner's, selecting into this window's canvas lists.
    uint32_t rowFlags = (static_cast<uint32_t>(flags) & ~static_cast<uint32_t>(kBrowserKeys)) | ObjectsView_CanvasList;
    const ImGuiStyle& style = ImGui::GetStyle();
    if (ImGui::GetContentRegionAvail().x > 5.0f * style.ItemSpacing.x + 4.0f * kButtonSide + 256.0f) rowFlags |= ObjectsView_Wide;
    const bool wide = (rowFlags & ObjectsView_Wide) != 0;
    // Which marks choose the rows: only a view's flag names them.
    const bool listed = (rowFlags & (ObjectsView_Objects | ObjectsView_CanvasMaps | ObjectsView_OutputMaps)) != 0;
    const int slot = SearchMatchSlot(rowFlags);
    menu.rowFlag = false;
    const float icon = ImGui::GetFrameHeight();
    if (ImGui::BeginTable("table2", wide ? 6 : 5, ImGuiTableFlags_SizingFixedFit))
    {
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
        if (wide) ImGui::TableSetupColumn("settings", ImGuiTableColumnFlags_WidthFixed, 128.0f);
        for (const char* name : {"btn.prev", "btn.b1", "btn.b2", "btn.b3"})
            ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, icon);
        if (listed)
        {
            for (VXObjectCollection* folder : CanvasCollectionList())
                if (folder && !folder->Parent.current && folder->UpdateMarkers[slot]) DrawOutlinerCollectionRow(folder, rowFlags);
            if (SceneRoot* root = GetSceneRoot())
                for (VCanvas* canvas : root->CanvasCollection.Items())
                    if (canvas && !canvas->Collection.current && canvas->SearchMatch[slot]) DrawOutlinerObjectRow(canvas, rowFlags);
        }
        ImGui::EndTable();
    }
    const bool rowHovered = menu.rowFlag;
    state.ClampAfterRows();

    // The keys of the tool window: only while it is hovered and nothing else takes the keyboard.
    const bool keys = (flags & kBrowserKeys) != 0 && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                      !ImGui::IsAnyItemActive() && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId);
    if (keys)
    {
        const ImGuiIO& io = ImGui::GetIO();
        UndoController* undo = GetUndoController();
        auto asOneStep = [undo](auto&& work) {
            const bool opened = undo && !undo->InTransaction();
            if (opened) undo->BeginTransaction("");
            work();
            if (opened) undo->EndTransaction(true);
        };
        if (!io.KeyCtrl && KeyPressed(KeyCode_Delete) && (!selectedCanvases.empty() || !selectedCanvasCollections.empty()))
        {
            // A folder that holds something makes the menu ask whether its content goes too.
            const bool contents = std::any_of(selectedCanvasCollections.begin(), selectedCanvasCollections.end(), [](const VXObjectCollection* c) {
                return c && (!c->Children.items.empty() || !c->Collections.items.empty());
            });
            menu.RequestRun(CanvasMenu_Delete | (contents ? CanvasMenu_Everything : 0u));
        }
        if (io.KeyCtrl && KeyPressed(KeyCode_A)) SelectAllCanvases(false);
        if (io.KeyCtrl && KeyPressed(kKeyG)) RequestFolderForSelection();
        if (io.KeyCtrl && KeyPressed(kKeyF)) state.filterChanged = true;
        if (io.KeyCtrl && KeyPressed(kKeyC)) CopySelectedCanvases();
        if (io.KeyCtrl && KeyPressed(kKeyV)) asOneStep([this] { PasteCanvases(); });
        if (io.KeyCtrl && KeyPressed(kKeyD)) asOneStep([this] { DuplicateSelectedCanvases(); });
        const bool up = KeyPressed(KeyCode_Up), down = KeyPressed(KeyCode_Down);
        if (up || down)
        {
            const int32_t step = up ? -1 : 1;
            if (io.KeyShift)
            {
                state.rangeEndRow += step;
            }
            else
            {
                ClearEverySelection();
                state.anchorRow += step;
                state.rangeEndRow = state.anchorRow;
            }
            // The rows take the range at the next draw.
            state.rangeActive = true;
            state.changed = true;
        }
        const bool clickedAway = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !rowHovered && !ImGui::IsAnyItemHovered();
        if (KeyPressed(KeyCode_Escape) || clickedAway) SelectAllCanvases(true);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) menu.RequestOpen();
    }

    if (ImGui::Button("Add", ImVec2(-1.0f, 24.0f))) menu.RequestRun(CanvasMenu_CreateNew);
    DelayedTooltip(nullptr, "Add canvas", false);
}

void DrawCanvasMapsWindow()
{
    CanvasController* c = GetCanvasController();
    if (!c) return;
    const float settings = kSettingsWidth * UiScale;
    const float main = std::max(1.0f, ImGui::GetContentRegionAvail().x - settings - ImGui::GetStyle().ItemSpacing.x);
    if (ImGui::BeginChild("canvasSetup_main", ImVec2(main, 0.0f))) c->DrawMain();
    ImGui::EndChild();
    ImGui::SameLine();
    if (ImGui::BeginChild("canvasSetup_settings", ImVec2(0.0f, 0.0f))) c->DrawSettings();
    ImGui::EndChild();
}

void DrawCanvasesWindow()
{
    if (CanvasController* c = GetCanvasController()) c->DrawCanvasBrowser(CanvasController::kBrowserInSettings | CanvasController::kBrowserKeys);
}
