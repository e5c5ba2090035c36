// The canvas pass of the node editor window: grid, wires, nodes and comments with their mouse
// and key handling, comment boxes and the rubber band.
#include "catalogue/VLayerWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "catalogue/DroppedItems.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinRows.h"
#include "graph/pins/VNodeInputOutput.h"
#include "catalogue/LayerVariableOwner.h"
#include "graph/wires/VComment.h"
#include "graph/wires/VConnection.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui_internal.h>

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
// What the pin rows of the window's nodes need of it while its canvas is drawn.
class LayerWindowRows final : public NodeCanvasWindow
{
public:
    explicit LayerWindowRows(VLayerWindow& w) : window(w) {}

    std::shared_ptr<VXDummyConnectionFarm>& WireDrag() override { return window.wireDrag; }
    std::vector<VConnection*> WiresAtPin(const VNodeInputOutput* pin) override
    {
        std::vector<VConnection*> found;
        if (!pin) return found;
        for (VConnection* c : window.connections)
        {
            if (c->removed) continue;
            // By uid, so that a pin re-made with the same identity still finds its wires.
            if ((c->pin0 && c->pin0->UidText() == pin->UidText()) || (c->pin1 && c->pin1->UidText() == pin->UidText()))
                found.push_back(c);
        }
        return found;
    }
    void RemoveWire(VConnection* wire) override { window.RemoveConnection(wire); }
    bool CreateConnectionFromDrag(VNodeInputOutput* pin) override
    {
        return window.CreateConnectionFromDrag(pin, pin ? pin->DataTypeId() : -1);
    }
    void SetNodeSelected(VLayerNode* node, bool selected) override
    {
        if (node) SetElementSelected(*node, selected);
    }

private:
    VLayerWindow& window;
};

// Sets the current node canvas and row window for the length of the pass.
class CanvasScope
{
public:
    CanvasScope(VLayerWindow& w, const glm::vec2& origin) : rows(w)
    {
        previousCanvas = CurrentNodeCanvas();
        previousRows = CurrentNodeCanvasWindow();
        NodeCanvasTransform& canvas = CurrentNodeCanvas();
        canvas.zoomLevel = w.view->zoomLevel;
        canvas.pan = w.view->pan;
        canvas.origin = origin;
        CurrentNodeCanvasWindow() = &rows;
        NodeCanvasHoverTaken() = false;
    }
    ~CanvasScope()
    {
        CurrentNodeCanvas() = previousCanvas;
        CurrentNodeCanvasWindow() = previousRows;
    }

private:
    LayerWindowRows rows;
    NodeCanvasTransform previousCanvas;
    NodeCanvasWindow* previousRows = nullptr;
};

// One user edit: an undo transaction with an empty name, unless one is open already. A
// deletion commits only when something went.
class ActionTransaction
{
public:
    ActionTransaction() : undo(GetUndoController())
    {
        own = undo && !undo->InTransaction();
        if (own) undo->BeginTransaction("");
    }
    ~ActionTransaction()
    {
        if (own) undo->EndTransaction(commit);
    }
    ActionTransaction(const ActionTransaction&) = delete;
    ActionTransaction& operator=(const ActionTransaction&) = delete;
    void CommitOnlyIf(bool changed) { commit = changed; }

private:
    UndoController* undo;
    bool own = false;
    bool commit = true;
};

constexpr float kSidePadding = 12.0f;
constexpr float kTopPadding = 8.0f;
constexpr float kHandle = 14.0f;
constexpr float kPinGap = 4.0f;
constexpr float kCommentMinWidth = 90.0f;
constexpr float kCommentMinHeight = 60.0f;

bool CanvasHovered()
{
    return ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByPopup |
                                  ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

// The node flags of this frame: 6 while the canvas is not hovered or a rubber band is drawn,
// 4 while a wire is dragged, else 0; and the handle flags beside them.
void InteractionFlags(VLayerWindow& w, int& nodeFlags, int& handleFlags)
{
    if (!CanvasHovered())
    {
        nodeFlags = 6;
        handleFlags = 0;
    }
    else if (w.wireDrag)
    {
        nodeFlags = 4;
        handleFlags = 2;
    }
    else if (GetSelectionDrag().owner)
    {
        nodeFlags = 6;
        handleFlags = 6;
    }
    else
        nodeFlags = handleFlags = 0;
}

bool OverlapsVisible(VMovableElement& element, const glm::vec2& screen, const glm::vec2& origin, const glm::vec2& size)
{
    const float s = CurrentNodeCanvas().Scale();
    const glm::vec3 extent = element.Size.Value();
    const glm::vec2 a = screen;
    const glm::vec2 b = a + glm::vec2(extent.x + 2.0f * kSidePadding * UiScale, extent.y + 2.0f * kTopPadding * UiScale) * s;
    return !(b.x < origin.x || b.y < origin.y || a.x > origin.x + size.x || a.y > origin.y + size.y);
}

glm::vec2 ElementScreen(const VLayerWindow& w, const VMovableElement& e)
{
    const glm::vec3 p = e.Position.Value();
    return w.canvasOrigin - w.view->pan + glm::vec2(p.x, p.y) * (w.view->zoomLevel / 12.0f);
}

// The title bar of a comment box as it was last drawn, in pixels.
float CommentTitleHeight(const VMovableElement& comment)
{
    const auto* box = dynamic_cast<const VComment*>(&comment);
    return box ? box->titleSize.y : 0.0f;
}

// The wire that follows the mouse while it is dragged out of a pin.
void DrawDraggedWire(VXDummyConnectionFarm& drag, ImDrawList* dl)
{
    for (WireDragEntry& entry : drag.entries)
    {
        glm::vec2 a, b;
        drag.GetEndpoints(entry, a, b);
        float l = 0.5f * std::hypot(b.x - a.x, b.y - a.y);
        if (entry.source && !entry.source->isOutput) l = -l;
        const int colour = entry.source ? std::clamp(entry.source->displayType, 0, kPaletteSize - 1) : 2;
        dl->AddBezierCubic(ImVec2(a.x, a.y), ImVec2(a.x + 0.2f * l, a.y), ImVec2(b.x - 0.2f * l, b.y), ImVec2(b.x, b.y),
                           UiPalette.packed[colour], 2.0f);
    }
}

constexpr int32_t kThrowerActorType = 3;  // the stage object type of a thrower

const char* Plural(int n) { return n == 1 ? "" : "s"; }

// The lines in the canvas's corner: the owner's state, counts, warnings and timing.
void DrawStatusBlock(VLayerWindow& w, const glm::vec2& origin)
{
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 8.0f * UiScale, origin.y + 8.0f * UiScale));
    ImGui::BeginGroup();
    for (const VLayerWindow::StatusLine& line : w.StatusOwnerLines())
    {
        if (line.colour == VLayerWindow::kStatusDisabledColour)
            ImGui::TextDisabled("%s", line.text.c_str());
        else
            TextPaletteColor(line.colour, "%s", line.text.c_str());
    }
    TextPaletteColor(6, "%s", w.StatusCountText().c_str());
    if (w.warningNodeCount != 0) TextPaletteColor(13, "Warnings: %d", w.warningNodeCount);
    if (w.errorNodeCount != 0) TextPaletteColor(14, "Errors: %d", w.errorNodeCount);
    TextPaletteColor(6, "Update: %.3fms", w.tickMilliseconds);
    if (IsRemoteSupportMode())
    {
        if (w.ownerLayer)
            TextPaletteColor(6, "LayerID: %u", w.ownerLayer->VXId());
        else if (w.ownerStageObject)
            TextPaletteColor(6, "ElementID: %u", w.ownerStageObject->VXId());
        else if (w.ownerContentPolygon)
            TextPaletteColor(6, "AreaID: %u", w.ownerContentPolygon->VXId());
    }
    if (!w.sourceTemplateName.empty())
    {
        TextPaletteColor(w.newerTemplateAvailable ? 13 : 6, "%s", w.sourceTemplateName.c_str());
        if (w.newerTemplateAvailable && ImGui::IsItemHovered())
            DelayedTooltip(nullptr, "Newer version of source template available", false);
    }
    ImGui::EndGroup();
}

}  // namespace

std::vector<VLayerWindow::StatusLine> VLayerWindow::StatusOwnerLines() const
{
    std::vector<StatusLine> lines;
    if (ownerStageObject)
    {
        const auto& type = GetDroppedItemQueries().actorType;
        auto* item = dynamic_cast<VDragDropItem*>(ownerStageObject);
        if (type && item && type(item) == kThrowerActorType)
            lines.push_back({13, "Future Incompatibility Warning:\nThis window will be discontinued in future version, "
                                 "necessitated by a revised render pipeline. Use layer layouts instead."});
    }
    bool active = ownerStageObject || ownerContentPolygon;
    if (ownerLayerState) active = ownerLayerState->IsActive() && ownerLayerState->IsPlaying();
    lines.push_back(active ? StatusLine{6, "Active"} : StatusLine{13, "Inactive"});
    if (ownerLayerState)
    {
        auto* fields = dynamic_cast<LayerVariableOwner*>(ownerLayer);
        const bool* disabled = fields ? fields->LayerDisabledField() : nullptr;
        if (ownerLayerState->IsMuted())
            lines.push_back({13, "Preview only"});
        else if (disabled && *disabled)
            lines.push_back({13, "Disabled"});
        else
            lines.push_back({6, "Enabled"});
        if (std::string runOn; ownerLayerState->GetRunOnText(runOn) && !runOn.empty())
            lines.push_back({kStatusDisabledColour, std::move(runOn)});
    }
    return lines;
}

std::string VLayerWindow::StatusCountText() const
{
    const int n = static_cast<int>(nodes.size()), wires = static_cast<int>(connections.size());
    char counts[256];
    if (selectedNodeCount == 0 && selectedConnectionCount == 0)
        std::snprintf(counts, sizeof(counts), "%d node%s\n%d connection%s", n, Plural(n), wires, Plural(wires));
    else
        std::snprintf(counts, sizeof(counts), "%d node%s (%d selected)\n%d connection%s (%d selected)", n, Plural(n),
                      selectedNodeCount, wires, Plural(wires), selectedConnectionCount);
    return counts;
}

const char* VLayerWindow::GetName() { return "Layouts editor"; }

void VLayerWindow::AnchorSelection()
{
    // A drag moves every element from where it stood when the drag began, whatever undo or
    // the side panel did to it since the last move.
    for (VLayerNode* node : nodes)
        if (IsElementSelected(*node) || IsElementCarried(*node)) node->BeginDrag();
    for (VMovableElement* comment : comments)
        if (IsElementSelected(*comment) || IsElementCarried(*comment)) comment->BeginDrag();
}

void VLayerWindow::Draw()
{
    const std::string title = GetTitle();
    // First use: three quarters of the viewport, and tall enough for the nodes of a new view.
    if (!Begin(title.empty() ? GetName() : title.c_str(), ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse,
               1 | 4))
        return;
    if (ContentFocusRequest)
    {
        ContentFocusRequest = false;
        ImGui::SetWindowFocus();
    }
    // The canvas pass places the nodes once it knows where the canvas is.
    DrawBody(0);
    ImGui::End();
}

void VLayerWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    CanvasScope scope(*this, origin);
    int nodeFlags = 0, handleFlags = 0;
    InteractionFlags(*this, nodeFlags, handleFlags);
    const int fontIndex = std::clamp(static_cast<int>(view->zoomLevel), 1, 24);
    ImFont* font = UiFont(fontIndex);
    if (font) ImGui::PushFont(font);

    // One pass over every node: where it is on the screen, whether it moved (for the wires'
    // curves) and whether it is in view; only the nodes in view are drawn.
    drawList->ChannelsSetCurrent(2);
    std::vector<char> shown(nodes.size(), 0);
    std::vector<VLayerNode*> inView;
    bool moved = false;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        VLayerNode* node = nodes[i];
        node->ComputeScreenPosition();
        if (node->TakeWireGeometryChange()) moved = true;
        if (!OverlapsVisible(*node, node->screenPosition, origin, size)) continue;
        shown[i] = 1;
        inView.push_back(node);
    }
    if (moved) MarkWireGeometryChanged();
    wireGeometryChecked = true;
    for (VLayerNode* node : inView)
    {
        node->canvasDrawFlags = nodeFlags;
        node->Draw(drawList);
    }

    drawList->ChannelsSetCurrent(1);
    for (VMovableElement* comment : comments)
        if (auto* box = dynamic_cast<VComment*>(comment))
            if (OverlapsVisible(*box, ElementScreen(*this, *box), origin, size)) box->Draw(drawList);
    const bool wireDeleteRequested = DrawConnections(drawList, origin, origin + size, (handleFlags & 4) == 0);
    bool deleteRequested = wireDeleteRequested;

    // Topmost node first, so the node drawn over another takes the mouse.
    bool clicked = false, headerActive = false, commentResizing = false;
    if (nodeFlags != 6)
    {
        // A node out of view takes no pointer, unless it is being dragged (a drag that scrolls
        // the view keeps its header alive) or a dragged wire ends on it.
        auto wireEnd = [this](const VLayerNode& node) {
            if (!wireDrag) return false;
            for (const WireDragEntry& e : wireDrag->entries)
                if ((e.source && e.source->ownerNode == &node) || (e.target && e.target->ownerNode == &node)) return true;
            return false;
        };
        for (size_t i = nodes.size(); i-- > 0;)
        {
            VLayerNode& node = *nodes[i];
            // A disabled node (its flag comes with a peer's edits) takes no pointer.
            if (node.Hidden.Value()) continue;
            if (!shown[i] && !IsElementSelected(node) && !node.deleteRequested && !wireEnd(node)) continue;
            node.InteractPinsAndIcons();
            bool nodeDelete = false;
            DrawNodeHeader(node, clicked, headerActive, nodeDelete);
            deleteRequested = deleteRequested || nodeDelete;
        }
    }
    DrawCommentHandles(clicked ? 4 : handleFlags, clicked, headerActive, commentResizing);

    if (!recreateRequests.empty())
    {
        std::vector<VLayerNode*> recreated;
        recreated.swap(recreateRequests);
        ActionTransaction transaction;
        RecreateNodes(recreated);
    }

    if (deleteRequested)
    {
        // Only the nodes asked for (their delete button or header menu) and an Alt-clicked wire
        // go, with the wires of those nodes: nothing else that happened to be selected.
        for (VLayerNode* node : nodes)
        {
            SetElementSelected(*node, false);
            SetElementCarried(*node, false);
        }
        for (VMovableElement* comment : comments) SetElementSelected(*comment, false);
        // An Alt-clicked wire is then the only selected one; a node's delete takes its own
        // wires only.
        if (!wireDeleteRequested)
            for (VConnection* c : connections) c->selected = false;
        ActionTransaction transaction;
        transaction.CommitOnlyIf(DeleteSelection() > 0);
    }

    if (wireDrag && !wireDrag->done) DrawDraggedWire(*wireDrag, drawList);
    if (font) ImGui::PopFont();

    // ---- moves: a header drag, a comment resize or an arrow-key nudge ------------------
    drawList->ChannelsSetCurrent(2);
    const KeyboardState& keys = GetKeyboardState();
    const bool arrowHeld = keys.heldArrowCount > 0;
    const bool itemActive = ImGui::IsAnyItemActive();
    if (!headerActive && !commentResizing && (!arrowHeld || !itemActive) && (movedByDrag || nudged))
    {
        std::vector<VMovableElement*> moved;
        for (VLayerNode* node : nodes)
            if (!node->markedForRemoval && IsElementMoving(*node)) moved.push_back(node);
        for (VMovableElement* comment : comments)
            if (IsElementMoving(*comment) || IsElementResizing(*comment)) moved.push_back(comment);
        // What a selected comment box carries stays carried: it moved with the box and still
        // lies inside it, so the next arrow step or drag takes it along again rather than
        // leaving it behind after the first step.
        for (VMovableElement* e : moved)
        {
            SetElementMoving(*e, false);
            SetElementResizing(*e, false);
        }
        if (!moved.empty())
        {
            ActionTransaction transaction;
            for (VMovableElement* e : moved)
            {
                e->Position.Commit();
                e->Size.Commit();
                e->BeginDrag();
            }
        }
        nudged = false;
    }
    movedByDrag = false;

    const float scale = CanvasScale();
    glm::vec2 delta(0.0f);
    if (ImGui::IsMouseDragging(0) && (headerActive || commentResizing || wireDrag || (arrowHeld && itemActive)))
    {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        delta = glm::vec2(d.x, d.y) / scale;
        const glm::vec2 scrolled = EdgeScroll();
        if (scrolled != glm::vec2(0.0f)) delta = scrolled;
        if (delta != glm::vec2(0.0f))
        {
            if (commentResizing)
            {
                for (VMovableElement* comment : comments)
                {
                    if (!IsElementResizing(*comment)) continue;
                    if (!IsElementMoving(*comment))
                    {
                        comment->BeginDrag();
                        SetElementMoving(*comment, true);
                    }
                    if (comment == resizeComment && resizeMode == 1)
                    {
                        // The top-left corner follows the mouse; the bottom-right stays.
                        const glm::vec3 before = comment->Position.Value();
                        const glm::vec2 farCorner = glm::vec2(before.x, before.y) + comment->DragAnchorSize;
                        comment->DragBy(delta);
                        // At the smallest box the corner stops: held any further by its size
                        // alone, the box would slide along with the mouse.
                        glm::vec3 after = comment->Position.Value();
                        const glm::vec2 limit = farCorner - glm::vec2(kCommentMinWidth, kCommentMinHeight);
                        if (after.x > limit.x) after.x = SnapToGrid(limit.x);
                        if (after.y > limit.y) after.y = SnapToGrid(limit.y);
                        *comment->Position.ValuePtr() = after;
                        comment->SetSizeSnapped(farCorner - glm::vec2(after.x, after.y));
                    }
                    else
                        comment->ResizeBy(delta);
                    glm::vec3 sz = comment->Size.Value();
                    sz.x = std::max(sz.x, kCommentMinWidth);
                    sz.y = std::max(sz.y, kCommentMinHeight);
                    *comment->Size.ValuePtr() = sz;
                }
            }
            else if (headerActive)
            {
                for (VMovableElement* e : nodes)
                    if (IsElementSelected(*e) || IsElementCarried(*e))
                    {
                        if (!IsElementMoving(*e)) e->BeginDrag();
                        SetElementMoving(*e, true);
                        e->DragBy(delta);
                    }
                for (VMovableElement* e : comments)
                    if (IsElementSelected(*e) || IsElementCarried(*e))
                    {
                        if (!IsElementMoving(*e)) e->BeginDrag();
                        SetElementMoving(*e, true);
                        e->DragBy(delta);
                    }
            }
        }
        // A resize is committed as a move is, when it ends, so that it is its own undo step.
        if (headerActive || commentResizing) movedByDrag = true;
    }
    if (!(nodeFlags & 4) && arrowHeld && !itemActive)
    {
        ImVec2 step(0.0f, 0.0f);
        if (GetArrowKeyNudge(step))
        {
            const glm::vec2 nudge = glm::vec2(step.x, step.y) * UiUnit();
            nudged = true;
            auto move = [&](VMovableElement& e) {
                if (!IsElementSelected(e) && !IsElementCarried(e)) return;
                // Each step starts from where the element stands.
                if (!IsElementMoving(e)) e.BeginDrag();
                SetElementMoving(e, true);
                e.DragBy(nudge);
            };
            for (VLayerNode* node : nodes) move(*node);
            for (VMovableElement* comment : comments) move(*comment);
        }
    }

    drawList->ChannelsSetCurrent(0);
    if (headerActive || commentResizing) DrawSnapGrid(drawList);
    DrawOriginAxes(origin, size, drawList);
    drawList->ChannelsMerge();

    DrawStatusBlock(*this, origin);
    HandleCanvasInput(origin, size, drawList);
    DrawCanvasMenus(nodeFlags, origin, size);
}

bool VLayerWindow::DrawNodeHeader(VLayerNode& node, bool& clicked, bool& headerActive, bool& deleteRequested)
{
    const float s = CanvasScale(), u = UiScale;
    ImGui::PushID(&node);
    glm::vec2 at = node.screenPosition;
    float w = node.Size.Value().x + 2.0f * kSidePadding * u;
    if (node.InLife)
    {
        const float skip = 3.0f * kPinGap * u + kSidePadding * u;
        at.x += skip * s;
        w -= skip;
    }
    if (node.OutLife) w -= 2.0f * kPinGap * u + kSidePadding * u;
    const int buttons = ((node.nodeFlags & NodeFlag_NoDelete) ? 0 : 1) + ((node.nodeFlags & NodeFlag_PreviewIcon) ? 1 : 0) +
                        ((node.nodeFlags & NodeFlag_BypassIcon) ? 1 : 0);
    if (buttons > 0) w -= 2.0f * kPinGap * u + buttons * (2.0f * kPinGap * u + kSidePadding * u);
    const ImVec2 buttonSize(std::max(1.0f, w * s), std::max(1.0f, (2.0f * kTopPadding * u + kHandle * u) * s));
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
    ImGui::InvisibleButton("moveMe", buttonSize);
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (ImGui::IsItemClicked(1)) ImGui::OpenPopup("nodeHeaderEvent");
    // The second press of a double-click makes the header the active item in that same frame,
    // so it is taken here, from the header itself, and not under the hover rule further down.
    const bool doubleClicked = ImGui::IsItemClicked(0) && ImGui::IsMouseDoubleClicked(0);
    if (ImGui::IsItemClicked(0))
    {
        if (IsControlDown)
        {
            SetElementSelected(node, !IsElementSelected(node));
            focusElement = IsElementSelected(node) ? &node : nullptr;
        }
        else
        {
            if (!IsElementSelected(node)) ClearSelection();
            SetElementSelected(node, true);
            focusElement = &node;
        }
        clicked = true;
    }
    if (ImGui::IsItemActivated()) AnchorSelection();
    if (ImGui::IsItemActive())
        headerActive = true;
    else if (node.deleteRequested || node.markedForRemoval)
    {
        if (node.deleteRequested)
        {
            ClearSelection();
            SetElementSelected(node, true);
            focusElement = &node;
            node.markedForRemoval = true;
            node.deleteRequested = false;
        }
        deleteRequested = true;
    }
    if (ImGui::IsItemDeactivated()) node.BeginDrag();

    // A variable let go over a reference node's header points the node at it.
    DragDropRecord& drag = DragDropState();
    if (hovered && node.TypeId() == WindowNodeType_Reference && ImGui::IsMouseReleased(0) && drag.payload &&
        drag.payload->DragKind == 4)
    {
        if (const auto& repoint = GetReferenceRepointQuery())
        {
            ActionTransaction transaction;
            repoint(node, dynamic_cast<VXObject*>(drag.payload));
        }
        ClearDragPayload();
    }

    node.hoveredMark = false;
    if (hovered && !ImGui::IsAnyItemActive() && !NodeCanvasHoverTaken())
    {
        node.hoveredMark = true;
        NodeCanvasHoverTaken() = true;
        const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(node.TypeId());
        DelayedTooltip(node.GetTypeName().c_str(), entry ? entry->Description.c_str() : "", false);
    }
    if (doubleClicked) node.OpenEditor();

    // The header menu, in the default font; only a node whose menu is open pays for it.
    if (!ImGui::IsPopupOpen("nodeHeaderEvent"))
    {
        ImGui::PopID();
        return hovered;
    }
    ImGui::PushFont(UiFont(UiFont_Default));
    PushUiSpacing(8.0f);
    if (ImGui::BeginPopup("nodeHeaderEvent", ImGuiWindowFlags_NoMove))
    {
        if (node.nodeFlags & NodeFlag_BypassIcon)
        {
            bool bypass = node.Passthrough.Value();
            if (ImGui::Checkbox("Bypass", &bypass)) node.Passthrough.Set(bypass);
        }
        if (node.nodeFlags & NodeFlag_PreviewIcon) ImGui::Checkbox("Preview", &node.preview);
        ImGui::Separator();
        if (ImGui::MenuItem("Reset to default"))
        {
            ActionTransaction transaction;
            for (VNodeInput* input : node.inputs)
                if (input && !input->IsConnected()) input->ResetToDefault();
        }
        if (node.legacyBuild &&
            ImGui::MenuItem((node.nodeFlags & NodeFlag_AdaptivePins) ? "Recreate node (Wildcard)" : "Recreate node"))
            recreateRequests.push_back(&node);
        if (!node.inputs.empty())
        {
            ImGui::Separator();
            if (ImGui::MenuItem("Create variable group"))
            {
                ActionTransaction transaction;
                CreateNodeVariableGroup(&node, false);
            }
            if (node.TypeId() == 61 && ImGui::MenuItem("Create dynamic variable group"))
            {
                ActionTransaction transaction;
                CreateNodeVariableGroup(&node, true);
            }
        }
        if (!(node.nodeFlags & NodeFlag_NoDelete))
        {
            ImGui::Separator();
            if (ImGui::MenuItem("Delete"))
            {
                node.markedForRemoval = true;
                deleteRequested = true;
            }
        }
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
    ImGui::PopFont();
    ImGui::PopID();
    return hovered;
}

void VLayerWindow::DrawCommentHandles(int handleFlags, bool& clicked, bool& headerActive, bool& commentResizing)
{
    // A box taken away while its grip was held (undo, a peer's record) ends the resize: the
    // window keeps no pointer to it, which a box made later in the same memory would match.
    if (resizeComment && std::find(comments.begin(), comments.end(), resizeComment) == comments.end())
    {
        resizeComment = nullptr;
        resizeMode = 0;
    }
    if (handleFlags & 4) return;
    const float s = CanvasScale(), u = UiScale;
    const ImVec2 handle(kHandle * u, kHandle * u);
    for (auto it = comments.rbegin(); it != comments.rend(); ++it)
    {
        VMovableElement& comment = **it;
        if (comment.Hidden.Value()) continue;  // disabled: no handles, no title bar
        const glm::vec2 p = ElementScreen(*this, comment);
        const glm::vec3 size = comment.Size.Value();
        ImGui::PushID(&comment);
        auto corner = [&](const char* id, ImVec2 at, int mode) {
            ImGui::SetCursorScreenPos(at);
            ImGui::InvisibleButton(id, handle);
            if (ImGui::IsItemActivated())
            {
                ClearSelection();
                SetElementSelected(comment, true);
                focusElement = &comment;
                resizeComment = &comment;
                resizeMode = mode;
                if (auto* box = dynamic_cast<VComment*>(&comment)) box->resizeMode = mode;
            }
            if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0))
            {
                SetElementResizing(comment, true);
                commentResizing = true;
            }
            if (ImGui::IsItemDeactivated() && resizeComment == &comment)
            {
                resizeComment = nullptr;
                resizeMode = 0;
                if (auto* box = dynamic_cast<VComment*>(&comment)) box->resizeMode = 0;
            }
        };
        corner("resizeMeTopLeft", ImVec2(p.x, p.y), 1);
        corner("resizeMeBottomRight",
               ImVec2(p.x + (size.x + 2.0f * kSidePadding * u) * s - handle.x,
                      p.y + (size.y + 2.0f * kTopPadding * u) * s - handle.y),
               2);
        ImGui::PopID();
        if (resizeComment == &comment) continue;

        ImGui::PushID(&comment);
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y));
        const ImVec2 title(std::max(1.0f, (4.0f * kSidePadding * u + size.x) * s),
                           std::max(1.0f, 2.0f * kTopPadding * u * s + CommentTitleHeight(comment)));
        ImGui::InvisibleButton("moveMe", title);
        if (ImGui::IsItemClicked(0))
        {
            if (IsControlDown)
            {
                SetElementSelected(comment, !IsElementSelected(comment));
                focusElement = IsElementSelected(comment) ? &comment : nullptr;
            }
            else
            {
                if (!IsElementSelected(comment)) ClearSelection();
                SetElementSelected(comment, true);
                focusElement = &comment;
            }
            MarkCommentContents();
            clicked = true;
        }
        if (ImGui::IsItemActivated()) AnchorSelection();
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(0))
        {
            SetElementMoving(comment, true);
            headerActive = true;
        }
        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0))
            if (auto* box = dynamic_cast<VComment*>(&comment)) box->editingTitle = true;
        ImGui::PopID();
    }
}

void VLayerWindow::AddComment(const glm::vec2& contentPosition)
{
    const float g = UiUnit();
    glm::vec2 position = contentPosition;
    glm::vec2 size(128.0f, 128.0f);
    // The box starts empty: nodes anywhere on the canvas (a file may place them beyond the
    // 16-bit range) are framed.
    float left = std::numeric_limits<float>::max(), top = left, right = std::numeric_limits<float>::lowest(),
          bottom = right;
    bool any = false;
    for (VLayerNode* node : nodes)
    {
        if (!IsElementSelected(*node)) continue;
        any = true;
        const glm::vec3 p = node->Position.Value(), sz = node->Size.Value();
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x + sz.x);
        bottom = std::max(bottom, p.y + sz.y);
    }
    if (any)
    {
        position = glm::vec2(left - 2.0f * g, top - 3.0f * g);
        size = glm::vec2(std::abs(right - left) + 4.0f * g, std::abs(bottom - top) + 5.0f * g);
    }
    VComment* comment =
        CreateObjectWithNewId<VComment>(VXType_LayerElement, position, size, glm::vec4(0.3f, 0.42f, 0.55f, 0.6f));
    comment->ownerWindow = this;
    QueueComment(comment);
}

void VLayerWindow::SelectRect(const glm::vec2& start, const glm::vec2& end)
{
    // Called after the canvas pass: the canvas transform of this window is set again for the
    // wires' hit tests.
    CanvasScope scope(*this, canvasOrigin);
    const glm::vec2 lo = glm::min(start, end), hi = glm::max(start, end);
    const float s = CanvasScale(), u = UiScale;
    auto overlaps = [&](glm::vec2 a, glm::vec2 b) { return !(b.x < lo.x || a.x > hi.x || b.y < lo.y || a.y > hi.y); };
    for (VLayerNode* node : nodes)
    {
        const glm::vec2 a = ElementScreen(*this, *node);
        const glm::vec3 sz = node->Size.Value();
        if (!overlaps(a, a + glm::vec2(sz.x, sz.y) * s)) continue;
        SetElementSelected(*node, true);
        focusElement = node;
    }
    for (VConnection* c : connections)
        if (!c->removed && c->IntersectsRect(lo, hi)) c->selected = true;
    for (VMovableElement* comment : comments)
    {
        const glm::vec2 a = ElementScreen(*this, *comment);
        const glm::vec3 sz = comment->Size.Value();
        const glm::vec2 b = a + glm::vec2((sz.x + 2.0f * kTopPadding * u) * s,
                                          2.0f * kTopPadding * u * s + CommentTitleHeight(*comment));
        if (!overlaps(a, b)) continue;
        SetElementSelected(*comment, true);
        focusElement = comment;
    }
    MarkCommentContents();
}

void VLayerWindow::MarkCommentContents()
{
    for (VLayerNode* node : nodes) SetElementCarried(*node, false);
    for (VMovableElement* comment : comments) SetElementCarried(*comment, false);
    // With Shift held a comment box moves alone.
    if (IsShiftDown) return;
    auto inside = [](const VMovableElement& outer, const VMovableElement& e) {
        const glm::vec3 op = outer.Position.Value(), os = outer.Size.Value();
        const glm::vec3 p = e.Position.Value(), sz = e.Size.Value();
        return p.x >= op.x && p.y >= op.y && p.x + sz.x <= op.x + os.x && p.y + sz.y <= op.y + os.y;
    };
    for (VMovableElement* c : comments)
    {
        if (!IsElementSelected(*c)) continue;
        for (VLayerNode* node : nodes)
            if (!IsElementCarried(*node) && inside(*c, *node)) SetElementCarried(*node, true);
        for (VMovableElement* other : comments)
            if (other != c && !IsElementCarried(*other) && !IsElementSelected(*other) && inside(*c, *other))
                SetElementCarried(*other, true);
    }
}

void VLayerWindow::FrameNodes(std::vector<VLayerNode*> list)
{
    if (list.empty()) return;
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (VLayerNode* node : list)
    {
        SetElementSelected(*node, true);
        const glm::vec3 p = node->Position.Value(), sz = node->Size.Value();
        lo = glm::min(lo, glm::vec2(p.x, p.y));
        hi = glm::max(hi, glm::vec2(p.x + sz.x, p.y + sz.y));
    }
    lo -= glm::vec2(128.0f);
    hi += glm::vec2(128.0f);
    const glm::vec2 box = hi - lo;
    // The canvas part of the window as it was last drawn.
    const float width = (windowMaximum.x - windowPosition.x) * splitRatio;
    const float height = windowMaximum.y - windowPosition.y;
    int zoom = 24;
    for (int z = 1; z <= 24; ++z)
    {
        const glm::vec2 visible(width * 12.0f / z, height * 12.0f / z);
        if (!(box.x < visible.x && box.y < visible.y))
        {
            zoom = std::max(1, z - 1);
            break;
        }
    }
    const glm::vec2 visible(width * 12.0f / zoom, height * 12.0f / zoom);
    view->zoomLevel = static_cast<float>(zoom);
    view->pan = ((lo + hi) * 0.5f - visible * 0.5f) * (zoom / 12.0f);
}
