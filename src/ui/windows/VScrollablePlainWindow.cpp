// The controller windows' frame: split layout, content child with zoom, pan, rubber band,
// origin marker, expand tab and quick-tips button, and the dispatch of clicks and keys.
#include "ui/windows/VScrollablePlainWindow.h"

#include "core/util/ViewZoom.h"
#include "ui/KeyboardState.h"
#include "ui/Plots.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VecConversions.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Measured in screen pixels, and the tests ask for more than this, so a click that slips a little
// is not taken for a selection.
constexpr float kPlainRubberBandThreshold = 10.0f;

// The part of a wheel notch not yet turned into a zoom step, kept by the current child window.
float& PlainWheelRest() { return *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID("plainZoomWheelRest"), 0.0f); }
// The tab keeps these pixel sizes at every UI scale.
constexpr float kTabWidth = 24.0f, kTabHeight = 32.0f;
// The settings panel's width at UI scale 1 that shows its rows' labels whole beside their fields
// (a field takes about two thirds of the panel).
constexpr float kSettingsPanelWidth = 360.0f;

// While the window used the arrow keys itself, ImGui's keyboard navigation is kept off its
// children, or the same key press would also move the focus. The flags are needed at BeginChild,
// before this frame's content has run, hence the previous frame's state.
ImGuiWindowFlags VScrollablePlainWindowNavFlags(const VWindowBase& window)
{
    return window.arrowKeysUsedPrevFrame ? ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus
                                         : ImGuiWindowFlags_None;
}

// The left and top edges count as inside, the right and bottom edges do not.
bool Inside(glm::vec2 p, glm::vec2 min, glm::vec2 size)
{
    return p.x >= min.x && p.y >= min.y && p.x < min.x + size.x && p.y < min.y + size.y;
}

// The band's diagonal: from (0, 0) to (6, 8) gives 10, which is just not over the threshold.
float Distance(const SelectionDrag& band) { return std::hypot(band.end.x - band.start.x, band.end.y - band.start.y); }
}  // namespace

void VScrollablePlainWindow::Draw(unsigned options)
{
    if (!Begin(GetTitle().c_str(), ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse,
               static_cast<int>(options)))
        return;
    // The options only reach Begin. The body gets 0, so here only contentTakesCtrlGestures can
    // hold back zoom and pan under Ctrl.
    DrawBody(0);
    ImGui::End();
}

void VScrollablePlainWindow::DrawBody(unsigned options)
{
    const float width = windowMaximum.x - windowPosition.x;
    // Until the operator drags the splitter, a window too narrow for its settings panel at the
    // starting split (a tool window opened on a 1280 or 1366 px screen) gives the panel the room
    // its labelled rows need, up to half the window; it gets its share back as the window widens.
    float shown = splitRatio;
    // At UiScale 1 a width of 1200 allows a share of at most 1 - 360 / 1200 = 0.7; at 640 the
    // panel is held to half, 320 pixels, and the share to 0.5. Only the local value changes, so
    // splitRatio still equals rememberedSplit for the tab's toggle.
    if (!splitDragged && shown < 1.0f && width > 0.0f)
        shown = std::min(shown, 1.0f - std::min(kSettingsPanelWidth * UiScale, width * 0.5f) / width);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, UiPalette.floats[24]);
    ImGui::BeginChild("scrollableArea", ImVec2(width * shown, -1.0f), false, VScrollablePlainWindowNavFlags(*this));
    DrawScrollableContent(options);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    // This uses the share taken before the content ran, so a click on the expand tab shows or
    // hides the panel from the next frame on.
    if (shown < 1.0f)
    {
        if (VerticalSplitter(&shown, width))
        {
            // Both values are set together: the tab compares them to tell whether the panel is
            // open at its remembered place.
            splitRatio = rememberedSplit = shown;
            splitDragged = true;
        }
        ImGui::BeginChild("settingsArea", ImVec2(-1.0f, -1.0f), false, VScrollablePlainWindowNavFlags(*this));
        DrawSettings();
        ImGui::EndChild();
    }
}

// Tab and quick-tips button are hit-tested before DrawContent but painted after it, so they lie on
// top of the content. The mouse gestures come last, once the content's widgets have had the chance
// to become active.
void VScrollablePlainWindow::DrawScrollableContent(unsigned options)
{
    const bool ctrlLimits = (options & 2u) != 0 || contentTakesCtrlGestures;
    char childId[80];
    std::snprintf(childId, sizeof childId, "plainScrollable::%.64s", uniqueId);
    // This stays pushed until after EndChild, so windows that DrawContent begins also start with
    // zero padding unless they set their own.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild(childId, ImVec2(0.0f, 0.0f), false,
                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar | VScrollablePlainWindowNavFlags(*this));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const glm::vec2 origin = windowPosition;
    const glm::vec2 size = Gl(ImGui::GetWindowSize());
    contentSize = size;
    const float s = UiScale;
    ImGuiIO& io = ImGui::GetIO();
    const glm::vec2 mouse = Gl(io.MousePos);
    SelectionDrag& band = GetSelectionDrag();
    VWindowBase* self = this;

    // The origin marker at content position 0.
    const ImVec2 marker = Im(origin - view->pan);
    dl->AddCircleFilled(marker, 16.0f, UiPalette.packed[25]);
    dl->AddCircleFilled(marker, 14.0f, UiPalette.packed[24]);

    glm::vec2 tabMin(origin.x + size.x - kTabWidth, origin.y + size.y * 0.5f - kTabHeight * 0.5f);
    if (splitRatio == 1.0f) tabMin.x -= ImGui::GetStyle().ItemSpacing.x;
    // True over the whole root window including the settings panel, unlike the plain
    // IsWindowHovered further down, which means this content child alone.
    const bool windowHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_RootWindow);
    bool tabHovered = false;
    if (windowHovered)
    {
        // The band record outlives this call, so the release test below can still pass it to
        // SelectRect or SelectRectAdd in the same frame.
        if (ImGui::IsMouseReleased(0) && band.owner && band.owner == self && Distance(band) > kPlainRubberBandThreshold)
            OnRectReleased(band.start, band.end);
        // The second test also clips to the visible part of the child, so a tab that is cut off
        // does not react.
        tabHovered = Inside(mouse, tabMin, glm::vec2(kTabWidth, kTabHeight)) &&
                     ImGui::IsMouseHoveringRect(Im(tabMin), Im(tabMin + glm::vec2(kTabWidth, kTabHeight)));
        if (tabHovered && ImGui::IsMouseClicked(0))
            splitRatio = splitRatio == rememberedSplit ? 1.0f : rememberedSplit;
    }

    quickTipsMin = glm::vec2(origin.x + size.x - 23.0f * s, origin.y + 5.0f * s);
    quickTipsSize = 18.0f * s;
    bool tipsHovered = false, tipsPressed = false;
    if (quickTipsButton && windowHovered)
    {
        tipsHovered = Inside(mouse, quickTipsMin, glm::vec2(quickTipsSize));
        tipsPressed = tipsHovered && ImGui::IsMouseClicked(0);
    }

    DrawContent(origin, size, dl);

    if (quickTipsButton)
    {
        // The second v coordinate is the smaller one, which flips the icon vertically.
        if (IconAtlasTexture)
            dl->AddImage(IconAtlasTexture, Im(quickTipsMin), Im(quickTipsMin + glm::vec2(quickTipsSize)),
                         ImVec2(0.32f, 0.875f), ImVec2(0.36f, 0.75f), UiPalette.packed[28]);
        // The quick tips open through the node canvases' seam, which the panels fill.
        if (tipsPressed && QuickTipsOpener) QuickTipsOpener(GetName());
        if (tipsHovered) DrawTooltipBody("Info", {"Click for quick tips"}, UiPalette.packed[30]);
    }

    {
        const float r = UiMetrics[11];
        const ImDrawFlags corners = ImDrawFlags_RoundCornersTopLeft | ImDrawFlags_RoundCornersBottomLeft;
        const ImVec2 a = Im(tabMin), b = Im(tabMin + glm::vec2(kTabWidth, kTabHeight));
        dl->AddRectFilled(a, b, ImGui::GetColorU32(tabHovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button), r, corners);
        dl->AddRect(a, b, UiPalette.packed[24], r, corners, 2.0f);
        const bool shown = splitRatio < 1.0f;
        // Both x values add up to the tab's width of 24, so the two arrows mirror each other:
        // pointing right while the panel is shown, left while it is hidden.
        const float x0 = shown ? 7.92f : 16.08f, x1 = shown ? 16.08f : 7.92f;
        const ImVec2 pts[3] = {a + ImVec2(x0, 8.0f), a + ImVec2(x1, 16.0f), a + ImVec2(x0, 24.0f)};
        dl->AddPolyline(pts, 3, tabHovered ? UiPalette.packed[24] : UiPalette.packed[28], ImDrawFlags_None, 2.0f);
    }

    // Read after DrawContent, so a widget in the content that is being held or edited keeps Escape
    // and clicks from the canvas.
    const bool itemActive = ImGui::IsAnyItemActive();
    if (windowHovered && !itemActive && ImGui::IsKeyPressed(UiKey_Escape, false))
    {
        int key = UiKey_Escape;
        OnKey(key);
    }

    if (ImGui::IsWindowHovered())
    {
        const bool viewGesturesAllowed = !ctrlLimits || !IsControlDown;
        if (io.MouseWheel != 0.0f && viewGesturesAllowed)
        {
            // The rest lives in the current window's storage, so this must run between BeginChild
            // and EndChild. The level is a copy and reaches the view only when the zoom reports a
            // change.
            const int delta = TakeWheelNotches(io.MouseWheel, PlainWheelRest());
            int level = static_cast<int>(view->zoomLevel);
            glm::vec2 point = mouse;
            if (delta != 0 && ZoomCanvasAtPoint(delta, level, view->pan, size, origin, point, IsAltDown))
                view->zoomLevel = static_cast<float>(level);
        }
        // Content is drawn at origin minus pan, so subtracting the mouse movement makes it follow
        // the cursor.
        if (ImGui::IsMouseDragging(2) && viewGesturesAllowed) view->pan -= Gl(io.MouseDelta);
        // The owner may be another window: its band goes on following the mouse across this
        // content.
        if (ImGui::IsMouseDragging(0) && band.owner) band.end = mouse;
        if (ImGui::IsMouseReleased(0) && band.owner && band.owner == self && Distance(band) > kPlainRubberBandThreshold)
        {
            if (IsControlDown)
                SelectRectAdd(band.start, band.end);
            else
                SelectRect(band.start, band.end);
        }
        // Acts on the press, so a drag without Shift or Ctrl calls OnClick before its band grows.
        // A band that already has an owner is not taken over.
        if (ImGui::IsMouseClicked(0) && !itemActive)
        {
            if (!IsShiftDown && !IsControlDown) OnClick();
            if (!band.owner)
            {
                band.start = band.end = mouse;
                band.owner = self;
            }
        }
        // Escape directly over the content thus triggers OnKey and then OnClick.
        if (ImGui::IsKeyPressed(UiKey_Escape, false) && !itemActive) OnClick();
        if (band.owner == self && Distance(band) > kPlainRubberBandThreshold)
        {
            const ImVec4 c = UiPalette.floats[3];
            dl->AddRectFilled(Im(band.start), Im(band.end), ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 0.25f)));
            dl->AddRect(Im(band.start), Im(band.end), ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 1.0f)), 0.0f,
                        ImDrawFlags_None, 1.0f);
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}
