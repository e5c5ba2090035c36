// The canvas pass of the Devices window: the device boxes and comment boxes with their handles,
// selection, moves with one undo step each, comment resizing, the Alt drag that hands a device
// to a node window, the keys of the canvas and its add-node menu.
#include "devices/window/VDevicesWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineSelection.h"
#include "core/util/DragDropState.h"
#include "core/util/ViewZoom.h"
#include "devices/DeviceMakers.h"
#include "devices/VDeviceNode.h"
#include "catalogue/AddNodeMenu.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/wires/VComment.h"
#include "graph/wires/VConnection.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kKeyC = 99, kKeyF = 102, kKeyV = 118, kKeyDelete = 127;
// Node metrics at UI scale 1: side padding, top padding, title height.
constexpr float kPaddingX = 12.0f, kPaddingY = 8.0f, kTitle = 14.0f;
constexpr float kCommentMinWidth = 90.0f, kCommentMinHeight = 60.0f;

bool KeyPressed(int key) { return ImGui::IsKeyPressed(key, false); }

// Sets the node canvas the boxes draw on for the length of the pass.
class CanvasScope
{
public:
    CanvasScope(const VDevicesWindow& w, const glm::vec2& origin) : previous(CurrentNodeCanvas())
    {
        NodeCanvasTransform& canvas = CurrentNodeCanvas();
        canvas.zoomLevel = w.view->zoomLevel;
        canvas.pan = w.view->pan;
        canvas.origin = origin;
    }
    ~CanvasScope() { CurrentNodeCanvas() = previous; }

private:
    NodeCanvasTransform previous;
};

std::vector<VDeviceNode*> SceneDevices()
{
    std::vector<VDeviceNode*> list = DevicesOfScene();
    std::erase(list, nullptr);
    return list;
}

glm::vec2 Xy(const glm::vec3& v) { return glm::vec2(v.x, v.y); }

bool CanvasHovered()
{
    return ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_RootWindow |
                                  ImGuiHoveredFlags_AllowWhenBlockedByPopup |
                                  ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

// The extent of a box on screen, in pixels, as a node box draws it: the padded content size.
glm::vec2 BoxExtent(const VMovableElement& e, float z)
{
    const float u = UiScale;
    const glm::vec3 size = e.Size.Value();
    return glm::vec2(size.x + 2.0f * kPaddingX * u, size.y + 2.0f * kPaddingY * u) * z;
}
}  // namespace

void VDevicesWindow::SelectOnly(VMovableElement& element, bool toggleWithCtrl)
{
    if (toggleWithCtrl && IsControlDown)
    {
        SetElementSelected(element, !IsElementSelected(element));
        inspected = IsElementSelected(element) ? &element : nullptr;
        return;
    }
    if (!IsElementSelected(element)) ClearSelection();
    SetElementSelected(element, true);
    inspected = &element;
}

void VDevicesWindow::Draw()
{
    if (!Begin(title.c_str(), ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse, 1)) return;
    // The boxes are placed on the canvas the body is about to draw; the canvas pass sets its
    // transform again once it knows the canvas's origin.
    DrawBody(0);
    ImGui::End();
}

void VDevicesWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    // On the cluster's Primary: ask every connected machine for its devices again.
    if (GetClusterLink().IsEnabled() && IsLocalPrimary())
    {
        if (ImGui::Button("Refresh devices", ImVec2(ImGui::GetContentRegionAvail().x, UiUnit())))
            GetClusterLink().SendCommand(VornetCommand_GetDevices, "", nullptr);
    }
    CommitLeftNodeNotes();
    if (inspected) inspected->DrawProperties();
}

void VDevicesWindow::DeviceHandles(bool& clicked, bool& moved, bool& deleteAsked)
{
    const float z = CanvasScale(), u = UiScale;
    const ImGuiIO& io = ImGui::GetIO();
    for (VDeviceNode* device : SceneDevices())
    {
        if (device->Hidden.Value()) continue;
        ImGui::PushID(device);
        const glm::vec2 at = device->screenPosition;
        const glm::vec2 handle((2.0f * kPaddingX * u + device->Size.Value().x) * z, (2.0f * kPaddingY * u + kTitle * u) * z);
        ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
        ImGui::InvisibleButton("moveMe", ImVec2(std::max(1.0f, handle.x), std::max(1.0f, handle.y)));
        if (ImGui::IsItemClicked(0))
        {
            if (IsAltDown)
            {
                // Alt: the device is dragged to a node window to be referred to there; the
                // selection of the canvas is let go.
                for (VDeviceNode* other : SceneDevices())
                {
                    SetElementSelected(*other, false);
                    SetElementCarried(*other, false);
                }
                auto* payload = new VDragDropItemCollection({static_cast<VDragDropItem*>(device)});
                SetDragPayload(payload, kDevicesRegistryWindow);
            }
            else
                SelectOnly(*device, true);
            clicked = true;
        }
        if (ImGui::IsItemDeactivated()) commitPending = true;
        if (ImGui::IsItemActive())
        {
            if ((IsElementSelected(*device) || IsElementCarried(*device)) && ImGui::IsMouseDragging(0))
            {
                SetElementMoving(*device, true);
                moved = true;
            }
            else if (!IsElementSelected(*device) && !IsElementCarried(*device) && DragDropState().payload)
            {
                const ImVec2 from = io.MouseClickedPos[0];
                DrawListArrow(ImGui::GetForegroundDrawList(), from, io.MousePos,
                              ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive), 2.0f);
            }
        }
        else
        {
            // A device carried by another's drag keeps the anchor it had when the drag began,
            // so that it moves by the whole drag, not by each frame's share snapped.
            if (!IsElementMoving(*device)) device->BeginDrag();
            if (device->deleteRequested)
            {
                // The icon deletes this device alone: the rest of the selection, comments
                // included, is let go first, or the delete would take it along.
                ClearSelection();
                SetElementSelected(*device, true);
                inspected = device;
                device->markedForRemoval = true;
                device->deleteRequested = false;
            }
            if (device->markedForRemoval) deleteAsked = true;
        }
        device->hoveredMark = ImGui::IsItemHovered();
        if (device->hoveredMark)
        {
            const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(device->TypeId());
            const int32_t index = device->DMXIndex.Value();
            char line[64];
            if (index == -1)
                std::snprintf(line, sizeof(line), "Index: Not assigned");
            else
                std::snprintf(line, sizeof(line), "Index: %u", static_cast<unsigned>(index));
            DelayedTooltipLinesPalette(entry ? entry->Description.c_str() : "", {line}, false, 30);
        }
        if (ImGui::IsAnyItemActive()) device->hoveredMark = false;
        ImGui::PopID();
    }
}

void VDevicesWindow::CommentHandles(bool& moved, bool& resizing)
{
    const float z = CanvasScale(), u = UiScale;
    const ImVec2 grip(kTitle * u, kTitle * u);
    for (auto it = comments.rbegin(); it != comments.rend(); ++it)
    {
        VComment& comment = **it;
        if (comment.Hidden.Value()) continue;
        const glm::vec2 at = ContentToScreen(Xy(comment.Position.Value()), canvasOrigin);
        const glm::vec2 extent = BoxExtent(comment, z);
        ImGui::PushID(&comment);
        auto corner = [&](const char* id, ImVec2 p, int mode) {
            ImGui::SetCursorScreenPos(p);
            ImGui::InvisibleButton(id, grip);
            if (ImGui::IsItemActivated())
            {
                comment.resizeMode = mode;
                comment.BeginDrag();
            }
            if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0))
            {
                SetElementResizing(comment, true);
                resizing = true;
            }
            if (ImGui::IsItemDeactivated())
            {
                commitPending = true;
                comment.resizeMode = 0;
            }
        };
        corner("resizeMeTopLeft", ImVec2(at.x, at.y), 1);
        // The bottom-right grip is named after the comment's key, one id per comment.
        corner(comment.Key()[0] ? comment.Key() : "resizeMeBottomRight", ImVec2(at.x + extent.x - grip.x, at.y + extent.y - grip.y), 2);

        ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
        const ImVec2 handle(std::max(1.0f, extent.x), std::max(1.0f, 2.0f * kPaddingY * u * z + comment.titleSize.y * z));
        ImGui::InvisibleButton("moveMe", handle);
        if (ImGui::IsItemClicked(0))
        {
            SelectOnly(comment, true);
            MarkCommentContents();
        }
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0) &&
            (IsElementSelected(comment) || IsElementCarried(comment)))
        {
            SetElementMoving(comment, true);
            moved = true;
        }
        if (ImGui::IsItemDeactivated()) commitPending = true;
        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) comment.editingTitle = true;
        ImGui::PopID();
    }
}

void VDevicesWindow::MoveSelection(const glm::vec2& delta)
{
    auto move = [&](VMovableElement& e) {
        if (!IsElementSelected(e) && !IsElementCarried(e)) return;
        SetElementMoving(e, true);
        e.DragBy(delta);
    };
    for (VDeviceNode* device : SceneDevices()) move(*device);
    for (VComment* comment : comments) move(*comment);
}

void VDevicesWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    CanvasScope scope(*this, origin);
    const float z = CanvasScale();
    // 1. The zoom's font; everything up to the commit lands above the grid.
    ImFont* font = UiFont(std::clamp(static_cast<int>(view->zoomLevel), 1, 24));
    if (font) ImGui::PushFont(font);
    drawList->ChannelsSetCurrent(1);
    drawList->ChannelsSetCurrent(2);
    // 2. Boxes drawn as hovered only while the canvas is.
    const int hoverFlags = CanvasHovered() ? 0 : 6;

    // 3. What overlaps the visible content rectangle.
    const glm::vec2 visibleMin = view->pan / z, visibleMax = (size + view->pan) / z;
    for (VComment* comment : comments)
    {
        const glm::vec3 p = comment->Position.Value(), s = comment->Size.Value();
        if (BoxOverlapsRect(Xy(p), Xy(s), visibleMin, visibleMax)) comment->Draw(drawList);
    }
    const std::vector<VDeviceNode*> devices = SceneDevices();
    for (VDeviceNode* device : devices)
    {
        device->ComputeScreenPosition();
        // A box is at least as wide as its title and one row high, whatever its content laid
        // out (a node starts at 10 x 10).
        {
            const glm::vec3 s = device->Size.Value();
            const float w = std::max(ImGui::CalcTextSize(device->NameText().c_str()).x / z, 96.0f * UiScale);
            const float h = 24.0f * UiScale;
            if (s.x < w || s.y < h) device->Size.SetSilently(glm::vec3(std::max(s.x, w), std::max(s.y, h), 0.0f));
        }
        const glm::vec3 p = device->Position.Value(), s = device->Size.Value();
        if (!BoxOverlapsRect(Xy(p), Xy(s), visibleMin, visibleMax)) continue;
        // The node box, then the device's own content in it; outside the canvas no box shows
        // the hover highlight.
        if (hoverFlags != 0) device->hoveredMark = false;
        device->DrawBody(drawList);
        device->DrawNodeBox(drawList);
    }

    // A comment that is not being moved or resized keeps its anchor where it stands (devices
    // do so in their handle step), so that a drag starts from where undo or the side panel
    // left it.
    for (VComment* comment : comments)
        if (!IsElementMoving(*comment) && !IsElementResizing(*comment)) comment->BeginDrag();

    // 4. and 5. The handles: devices first; the comments' only when no device was clicked.
    bool clicked = false, moved = false, resizing = false, deleteAsked = false;
    DeviceHandles(clicked, moved, deleteAsked);
    if (!clicked) CommentHandles(moved, resizing);

    // 6. Something is being moved or resized, or arrow keys drive an active item.
    const KeyboardState& keys = GetKeyboardState();
    const bool arrowHeld = keys.heldArrowCount > 0;
    const bool itemActive = ImGui::IsAnyItemActive();
    const bool interacting = moved || resizing || (arrowHeld && itemActive);

    // 7. Commit what moved: one undo step for every element that moved or was resized.
    if (!interacting || commitPending)
    {
        std::vector<VMovableElement*> collected;
        for (VDeviceNode* device : SceneDevices())
            if (!device->markedForRemoval && IsElementMoving(*device)) collected.push_back(device);
        for (VComment* comment : comments)
            if (IsElementMoving(*comment) || IsElementResizing(*comment)) collected.push_back(comment);
        for (VMovableElement* e : collected)
        {
            SetElementMoving(*e, false);
            SetElementResizing(*e, false);
            e->BeginDrag();
        }
        commitPending = false;
        if (!collected.empty())
        {
            ScopedUndoStep step("");
            for (VMovableElement* e : collected)
            {
                e->Position.Commit();
                e->Size.Commit();
            }
        }
    }

    // 8. A device whose delete icon was pressed goes, one undo step.
    if (deleteAsked)
    {
        ScopedUndoStep step("");
        DeleteSelected();
    }

    // 9.
    if (font) ImGui::PopFont();
    drawList->ChannelsSetCurrent(0);

    // 10. The drag of this frame, with the view scrolled at the canvas's edges.
    if (ImGui::IsMouseDragging(0) && interacting)
    {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        const glm::vec2 delta = glm::vec2(d.x, d.y) / z + EdgeScroll();
        if (delta != glm::vec2(0.0f))
        {
            if (resizing)
            {
                for (VComment* comment : comments)
                {
                    if (!IsElementResizing(*comment)) continue;
                    if (comment->resizeMode == 1)
                    {
                        // The top-left corner follows the mouse; the bottom-right stays.
                        const glm::vec2 farCorner = Xy(comment->Position.Value()) + Xy(comment->Size.Value());
                        comment->DragBy(delta);
                        comment->SetSizeSnapped(farCorner - Xy(comment->Position.Value()));
                    }
                    else
                        comment->ResizeBy(delta);
                    glm::vec3 s = comment->Size.Value();
                    s.x = std::max(s.x, kCommentMinWidth);
                    s.y = std::max(s.y, kCommentMinHeight);
                    *comment->Size.ValuePtr() = s;
                }
            }
            else if (moved)
                MoveSelection(delta);
        }
    }

    // 11. Arrow keys nudge the selection by one snap step; each nudge is its own step.
    if (CanvasHovered() && arrowHeld && !itemActive)
    {
        ImVec2 step(0.0f, 0.0f);
        if (GetArrowKeyNudge(step))
        {
            for (VDeviceNode* device : SceneDevices())
                if (IsElementSelected(*device) || IsElementCarried(*device)) device->BeginDrag();
            for (VComment* comment : comments)
                if (IsElementSelected(*comment) || IsElementCarried(*comment)) comment->BeginDrag();
            MoveSelection(glm::vec2(step.x, step.y) * UiUnit());
            commitPending = true;
        }
    }

    // 12.
    if (interacting && !commitPending) DrawSnapGrid(drawList);
    DrawOriginAxes(origin, size, drawList);
    drawList->ChannelsMerge();

    // 13. Right click, keys and clipboard while the canvas has the pointer.
    const bool popupOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    if (CanvasHovered() && !ImGui::IsAnyItemActive() && !popupOpen)
    {
        const ImVec2 m = ImGui::GetIO().MousePos;
        const glm::vec2 mouse = ScreenToContent(glm::vec2(m.x, m.y), origin);
        if (ImGui::IsMouseClicked(1, false))
        {
            menuPosition = mouse;
            if (NodeMenuBuilder) NodeMenuBuilder(*this, nodeKindMask);
            ImGui::OpenPopup(kDevicesContextMenu);
        }
        if (!ImGui::GetIO().WantTextInput)
        {
            if (!IsControlDown && KeyPressed(kKeyF)) UpdateDpiMetrics();
            if (KeyPressed(kKeyDelete))
            {
                ScopedUndoStep step("");
                DeleteSelected();
            }
            if (IsControlDown && KeyPressed(kKeyC)) CopySelection();
            if (IsControlDown && KeyPressed(kKeyV))
            {
                menuPosition = mouse;
                ScopedUndoStep step("");
                PasteFromClipboard();
            }
        }
    }

    // 14. The add-node menu.
    DrawContextMenu();
}

void VDevicesWindow::DrawContextMenu()
{
    const float s = UiScale;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * s, 8.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, 8.0f * s));
    if (popupAnchor.x != -1.0f || popupAnchor.y != -1.0f)
    {
        ImGui::SetNextWindowPos(ImVec2(popupAnchor.x, popupAnchor.y), ImGuiCond_Always);
        popupAnchor = glm::vec2(-1.0f, -1.0f);
    }
    if (ImGui::BeginPopup(kDevicesContextMenu,
                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus))
    {
        if (NodeMenuState* state = GetNodeMenuState())
        {
            if (KeyPressed(UiKey_Up)) state->highlightedRow = std::max(0, state->highlightedRow - 1);
            if (KeyPressed(UiKey_Down))
                state->highlightedRow = std::min(std::max(0, state->previousRowCount - 1), state->highlightedRow + 1);
        }
        int32_t convertFrom = -1, convertTo = -1;
        VDragDropItem* reference = nullptr;
        const int chosen = DrawAddNodeMenu(*this, nodeKindMask, NodeMenuPinPair{}, convertFrom, convertTo, -1, reference);
        if (chosen == -2)
            ImGui::CloseCurrentPopup();
        else if (chosen >= 0)
        {
            // A type no maker knows makes nothing; the menu closes either way.
            if (VDeviceNode* device = NewDevice(chosen, menuPosition))
            {
                ScopedUndoStep step("");
                AddDevice(device);
            }
            ImGui::CloseCurrentPopup();
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Add a comment", "."))
        {
            ScopedUndoStep step("");
            AddComment(menuPosition);
        }
        ImGui::Separator();
        const bool home = ImGui::MenuItem("Return home", "f");
        if (home || (ImGui::IsItemFocused() && ImGui::IsKeyPressed(UiKey_Enter, false)))
        {
            UpdateDpiMetrics();
            view->zoomLevel = 10.0f;
            ImGui::CloseCurrentPopup();
        }
        if (KeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}
