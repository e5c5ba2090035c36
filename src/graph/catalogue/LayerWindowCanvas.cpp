// The canvas pass of the node editor window: grid, wires, nodes and comments with their mouse
// and key handling, comment boxes and the rubber band.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "graph/catalogue/VLayerWindow.h"

#include "core/object/UndoController.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinRows.h"
#include "graph/pins/VNodeInputOutput.h"
#include "graph/wires/VConnection.h"
#include "ui/UiStyle.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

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
        if (own) undo->EndTransaction(true);
    }

private:
    UndoController* undo;
    bool own = false;
};

// The node flags of this frame: 6 while the canvas is not hovered or a rubber band is drawn,
// 4 while a wire is dragged, else 0.
int NodeFlagsOfFrame(VLayerWindow& w)
{
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByPopup |
                                                ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (!hovered) return 6;
    if (w.wireDrag) return 4;
    if (GetSelectionDrag().owner) return 6;
    return 0;
}

bool OverlapsVisible(VLayerNode& node, const glm::vec2& origin, const glm::vec2& size)
{
    const float s = CurrentNodeCanvas().Scale();
    const glm::vec3 extent = node.Size.Value();
    const glm::vec2 a = node.screenPosition;
    const glm::vec2 b = a + glm::vec2(extent.x + 24.0f * UiScale, extent.y + 8.0f * UiScale) * s;
    return !(b.x < origin.x || b.y < origin.y || a.x > origin.x + size.x || a.y > origin.y + size.y);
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

// The end of a wire drag released this frame: the ends with both pins become wires in one undo
// step; a drag with nothing to make ends. Opening the add-node menu for a wire dropped on
// empty canvas waits for the add-node menu.
void FinishReleasedWireDrag(VLayerWindow& w)
{
    if (!w.wireDrag || !ImGui::IsMouseReleased(0)) return;
    std::vector<WireDragEntry> ends;
    for (const WireDragEntry& e : w.wireDrag->entries)
        if (e.source && e.target) ends.push_back(e);
    if (!ends.empty())
    {
        ActionTransaction transaction;
        for (const WireDragEntry& e : ends)
        {
            VNodeInputOutput* out = e.source->isOutput ? e.source : e.target;
            VNodeInputOutput* in = e.source->isOutput ? e.target : e.source;
            w.AddPendingConnection(NewConnection(out, in));
        }
    }
    w.wireDrag->done = true;
}
}  // namespace

const char* VLayerWindow::GetName() { return "Layouts editor"; }

void VLayerWindow::Draw()
{
    if (!Begin(GetTitle().empty() ? GetName() : GetTitle().c_str(),
               ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse, 1))
        return;
    DrawBody(0);
    ImGui::End();
}

void VLayerWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    CanvasScope scope(*this, origin);
    const int nodeFlags = NodeFlagsOfFrame(*this);
    const int fontIndex = std::clamp(static_cast<int>(view->zoomLevel), 1, 24);
    ImFont* font = UiFont(fontIndex);
    if (font) ImGui::PushFont(font);

    for (VLayerNode* node : nodes) node->ComputeScreenPosition();

    drawList->ChannelsSetCurrent(2);
    for (VLayerNode* node : nodes)
    {
        if (!OverlapsVisible(*node, origin, size)) continue;
        node->canvasDrawFlags = nodeFlags;
        node->Draw(drawList);
    }

    drawList->ChannelsSetCurrent(1);
    DrawConnections(drawList, origin, origin + size);

    // Topmost node first, so the node drawn over another takes the mouse.
    bool deleteRequested = false;
    if (nodeFlags != 6)
    {
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        {
            (*it)->InteractPinsAndIcons();
            if ((*it)->deleteRequested) deleteRequested = true;
        }
    }
    if (deleteRequested)
    {
        // Only the nodes whose own delete was pressed go, with their wires: the selection is
        // replaced by them first.
        for (VLayerNode* node : nodes)
        {
            SetElementSelected(*node, node->deleteRequested);
            node->deleteRequested = false;
        }
        for (VConnection* c : connections) c->selected = false;
        ActionTransaction transaction;
        DeleteSelection();
    }

    if (wireDrag && !wireDrag->done) DrawDraggedWire(*wireDrag, drawList);
    if (font) ImGui::PopFont();

    drawList->ChannelsSetCurrent(0);
    DrawOriginAxes(origin, size, drawList);
    drawList->ChannelsMerge();

    FinishReleasedWireDrag(*this);
    // The drag is let go once it is over; the add-node menu would keep it while it is open.
    if (wireDrag && wireDrag->done) wireDrag.reset();
}

void VLayerWindow::AddComment(const glm::vec2& contentPosition) { (void)contentPosition; }

void VLayerWindow::SelectRect(const glm::vec2& start, const glm::vec2& end) { (void)start, (void)end; }
