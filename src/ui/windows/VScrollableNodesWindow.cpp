// Split layout, canvas frame, grids, zoom, pan, rubber band, expand tab and keys of node canvases.
#include "ui/windows/VScrollableNodesWindow.h"

#include "core/object/UndoController.h"
#include "core/object/VMovableElement.h"
#include "core/util/ViewZoom.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/Plots.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VecConversions.h"

#include <imgui_internal.h>

#include <cmath>

std::function<void(const char*)> QuickTipsOpener;
std::function<void(VScrollableNodesWindow&, int)> NodeMenuBuilder;
std::function<void()> VariableSelectionClearer;
std::function<glm::vec2()> DesktopCursorReader;

namespace
{
constexpr int kKeyPeriod = 46;
constexpr int kKeyA = 97;
constexpr float kRubberBandThreshold = 10.0f;

// The part of a wheel notch not yet turned into a zoom step, kept by the current child window.
float& WheelRest() { return *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID("zoomWheelRest"), 0.0f); }

ImGuiWindowFlags NavFlags()
{
    return CurrentWindow && CurrentWindow->arrowKeysUsedPrevFrame
               ? ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus
               : ImGuiWindowFlags_None;
}

// Lines every `step` pixels anchored at the window position, across the whole window.
void GridLines(ImDrawList* dl, glm::vec2 windowPos, glm::vec2 windowMax, glm::vec2 pan, float step, ImU32 colour)
{
    if (!(step >= 1.0f)) return;  // a degenerate zoom would loop for ever
    for (float x = std::fmod(windowPos.x - pan.x, step); x < windowMax.x; x += step)
        dl->AddLine(ImVec2(x, 0.0f), ImVec2(x, windowMax.y), colour, 1.0f);
    for (float y = std::fmod(windowPos.y - pan.y, step); y < windowMax.y; y += step)
        dl->AddLine(ImVec2(0.0f, y), ImVec2(windowMax.x, y), colour, 1.0f);
}
}  // namespace

SelectionDrag& GetSelectionDrag()
{
    static SelectionDrag record;
    return record;
}

void ReleaseSelectionDragWhenButtonUp()
{
    if (!ImGui::IsMouseDown(0)) GetSelectionDrag() = SelectionDrag{};
}

glm::vec2 VScrollableNodesWindow::ContentToScreen(glm::vec2 content, glm::vec2 anchor) const
{
    return anchor + content * CanvasScale() - view->pan;
}

glm::vec2 VScrollableNodesWindow::ScreenToContent(glm::vec2 screen, glm::vec2 anchor) const
{
    return (screen - anchor + view->pan) / CanvasScale();
}

void VScrollableNodesWindow::DrawBody(unsigned options)
{
    const float width = windowMaximum.x - windowPosition.x;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, UiPalette.floats[24]);
    ImGui::BeginChild("scrollableArea", ImVec2(width * splitRatio, -1.0f), false, NavFlags());
    DrawCanvasArea(options);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    if (splitRatio < 1.0f)
    {
        if (VerticalSplitter(&splitRatio, width)) rememberedSplit = splitRatio;
        ImGui::BeginChild("settingsArea", ImVec2(-1.0f, -1.0f), false, NavFlags());
        DrawSidePanel(options);
        ImGui::EndChild();
    }
}

void VScrollableNodesWindow::DrawCanvasArea(unsigned options)
{
    const bool noGrid = (options & NodeCanvas_NoGrid) != 0;
    const glm::vec2 origin = Gl(ImGui::GetCursorScreenPos());
    const glm::vec2 size = Gl(ImGui::GetWindowSize());
    canvasOrigin = origin;
    canvasSize = size;
    const float s = UiScale;
    // Dragged and nudged elements snap to the grid this canvas draws, 24 x the UI scale.
    gMovableGridStep = UiUnit();

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("scrollableNodesArea12", ImVec2(0.0f, 0.0f), false,
                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar | NavFlags());
    ImGui::PushID(uniqueId);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->ChannelsSplit(3);
    dl->ChannelsSetCurrent(0);

    if (!noGrid)
        GridLines(dl, windowPosition, windowMaximum, view->pan, UiUnit() * 4.0f * view->zoomLevel / 12.0f,
                  UiPalette.packed[25]);

    // The expand tab that hides and shows the side panel.
    const float tabW = 24.0f * s, tabH = 32.0f * s;
    ImVec2 tabMin(origin.x + size.x - tabW, origin.y + size.y * 0.5f - tabH * 0.5f);
    if (splitRatio == 1.0f) tabMin.x -= ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 tabMax = tabMin + ImVec2(tabW, tabH);
    const ImVec2 cursorBefore = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(tabMin);
    if (ImGui::InvisibleButton("expandMe", ImVec2(tabW, tabH)))
        splitRatio = splitRatio == rememberedSplit ? 1.0f : rememberedSplit;
    const bool tabHovered = ImGui::IsItemHovered();
    ImGui::SetCursorScreenPos(cursorBefore);

    if (noGrid)
        DrawCanvasNoGrid(origin, size, dl);
    else
        DrawCanvas(origin, size, dl);

    if (quickTipsButton && ImGui::GetWindowWidth() > 24.0f * s)
    {
        ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() - 23.0f * s, 5.0f * s));
        if (IconButton("vp_info", IconAtlasTexture, ImVec2(18.0f * s, 18.0f * s), ImVec2(0, 0), 47,
                       UiPalette.floats[28]))
        {
            if (QuickTipsOpener) QuickTipsOpener(QuickTipsTopic());
        }
        if (ImGui::IsItemHovered()) DelayedTooltipLines("Info", {"Click for quick tips"}, true, UiPalette.packed[30]);
    }

    // The tab goes over everything the canvas drew.
    {
        const float r = UiMetrics[11];
        const ImDrawFlags corners = ImDrawFlags_RoundCornersTopLeft | ImDrawFlags_RoundCornersBottomLeft;
        dl->AddRectFilled(tabMin, tabMax, ImGui::GetColorU32(tabHovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button),
                          r, corners);
        dl->AddRect(tabMin, tabMax, UiPalette.packed[24], r, corners, 2.0f);
        const bool shown = splitRatio < 1.0f;
        const float a = shown ? 0.33f : 0.67f, b = shown ? 0.67f : 0.33f;
        const ImVec2 pts[3] = {tabMin + ImVec2(tabW * a, tabH * 0.25f), tabMin + ImVec2(tabW * b, tabH * 0.5f),
                               tabMin + ImVec2(tabW * a, tabH * 0.75f)};
        dl->AddPolyline(pts, 3, tabHovered ? UiPalette.packed[24] : UiPalette.packed[28], ImDrawFlags_None, 2.0f);
    }

    if (ImGui::IsWindowHovered())
    {
        ImGuiIO& io = ImGui::GetIO();
        SelectionDrag& band = GetSelectionDrag();
        const bool viewGesturesAllowed = !noGrid || !IsControlDown;
        const glm::vec2 mouse = Gl(io.MousePos);
        if (io.MouseWheel != 0.0f && viewGesturesAllowed)
        {
            const glm::vec2 point = IsControlDown ? origin + size * 0.5f : mouse;
            // The canvas fonts come in whole levels, so the zoom steps by whole notches; parts of
            // a notch (touch pads) add up across frames until they make one.
            const int delta = TakeWheelNotches(io.MouseWheel, WheelRest());
            int level = static_cast<int>(view->zoomLevel);
            if (delta != 0 && ZoomNodeCanvasAtPoint(delta, origin, size, point, level, view->pan))
                view->zoomLevel = static_cast<float>(level);
        }
        if (ImGui::IsMouseDragging(2) && viewGesturesAllowed) view->pan -= Gl(io.MouseDelta);
        if (ImGui::IsMouseDragging(0) && band.owner) band.end = mouse;
        const bool itemActive = ImGui::IsAnyItemActive();
        // The alternative canvas (a projector's pose view) is drawn in place of the window's
        // elements, which stay hidden: a click, Escape, '.' or Shift+A there would clear,
        // rubber-band, comment or add to elements the operator cannot see. That canvas takes
        // its clicks and keys itself.
        const bool elementsShown = !noGrid;
        if (elementsShown && ImGui::IsMouseClicked(0) && !itemActive)
        {
            if (!IsShiftDown && !IsControlDown)
            {
                if (VariableSelectionClearer) VariableSelectionClearer();
                ClearSelection();
            }
            if (!band.owner)
            {
                band.start = band.end = mouse;
                band.owner = this;
            }
        }
        if (elementsShown && ImGui::IsKeyPressed(UiKey_Escape, false) && !itemActive) ClearSelection();
        if (elementsShown && ImGui::IsKeyPressed(kKeyPeriod, false) && !IsControlDown && !itemActive)
        {
            UndoController* undo = GetUndoController();
            const bool own = undo && !undo->InTransaction();
            if (own) undo->BeginTransaction("");
            AddComment(ScreenToContent(mouse, origin));
            if (own) undo->EndTransaction(true);
        }
        if (elementsShown && IsShiftDown && !itemActive && ImGui::IsKeyPressed(kKeyA, true))
        {
            menuPosition = ScreenToContent(mouse, origin);
            if (NodeMenuBuilder) NodeMenuBuilder(*this, nodeKindMask);
            ImGui::OpenPopup("layer_window_context_menu");
        }
        const bool bandLongEnough =
            std::hypot(band.end.x - band.start.x, band.end.y - band.start.y) > kRubberBandThreshold;
        if (band.owner == this && bandLongEnough)
        {
            const ImVec4 c = UiPalette.floats[3];
            dl->AddRectFilled(Im(band.start), Im(band.end), ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 0.25f)));
            dl->AddRect(Im(band.start), Im(band.end), ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 1.0f)), 0.0f,
                        ImDrawFlags_None, 1.0f);
        }
        if (ImGui::IsMouseReleased(0) && band.owner && band.owner == this && bandLongEnough)
        {
            if (IsControlDown)
                SelectRectAdd(band.start, band.end);
            else
                SelectRect(band.start, band.end);
        }
    }
    // Derived canvases merge their channels themselves; a canvas that did not leaves them
    // split, which ImGui does not allow at the end of the child.
    if (dl->_Splitter._Count > 1) dl->ChannelsMerge();

    ImGui::PopID();
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

void VScrollableNodesWindow::DrawSnapGrid(ImDrawList* drawList)
{
    GridLines(drawList, windowPosition, windowMaximum, view->pan, UiUnit() * view->zoomLevel / 12.0f,
              UiPalette.packed[27]);
}

void VScrollableNodesWindow::DrawOriginAxes(glm::vec2 origin, glm::vec2 size, ImDrawList* drawList)
{
    const ImU32 c = UiPalette.packed[25];
    drawList->AddLine(ImVec2(origin.x - view->pan.x, origin.y), ImVec2(origin.x - view->pan.x, origin.y + size.y), c,
                      3.0f);
    drawList->AddLine(ImVec2(origin.x, origin.y - view->pan.y), ImVec2(origin.x + size.x, origin.y - view->pan.y), c,
                      3.0f);
}

glm::vec2 VScrollableNodesWindow::EdgeScroll()
{
    const glm::vec2 cursor = DesktopCursorReader ? DesktopCursorReader() : Gl(ImGui::GetIO().MousePos);
    const float m = UiUnit() * view->zoomLevel / 12.0f;
    const float canvasRight = windowMaximum.x - (1.0f - splitRatio) * (windowMaximum.x - windowPosition.x);
    glm::vec2 d(0.0f);
    if (cursor.x < windowPosition.x + m)
        d.x = -m;
    else if (cursor.x > canvasRight - m)
        d.x = m;
    if (cursor.y < windowPosition.y + m)
        d.y = -m;
    else if (cursor.y > windowMaximum.y - m)
        d.y = m;
    view->pan += d;
    return d / CanvasScale();
}
