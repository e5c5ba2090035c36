// What the pin rows of a node canvas share: the layout lengths, the node window whose canvas
// handles rows this frame, the per-frame hover claim of canvas items, and the wire-drag rules.
#pragma once

#include <imgui.h>

#include <memory>
#include <vector>

class VConnection;
class VLayerNode;
class VNodeInputOutput;
class VXDummyConnectionFarm;

// Lengths of a pin row in canvas units; the canvas multiplies them by its scale.
inline constexpr float kPinConnectorRadius = 4.0f;
inline constexpr float kPinLabelGap = 12.0f;
inline constexpr float kPinRowHeight = 24.0f;
inline constexpr float kPinRowHalfHeight = 10.0f;
// Below this zoom level no row is drawn.
inline constexpr float kPinRowMinimumZoom = 3.0f;

// The pixels per canvas unit of the canvas being drawn (zoom level / 12 times the UI scale).
float PinRowScale();

// The node window whose canvas draws and handles pin rows this frame. The node editor sets it
// around its canvas pass; without one, rows draw but take no part in wiring.
class NodeCanvasWindow
{
public:
    virtual ~NodeCanvasWindow() = default;
    // The wire being dragged; empty when none.
    virtual std::shared_ptr<VXDummyConnectionFarm>& WireDrag() = 0;
    // The window's wires with the pin at either end, in list order.
    virtual std::vector<VConnection*> WiresAtPin(const VNodeInputOutput* pin) = 0;
    // Removes one wire of the window (recorded for undo when a transaction is open).
    virtual void RemoveWire(VConnection* wire) = 0;
    // Makes the wire of the drag's first end to the pin: direct, through a converter, or to
    // a matching pin of the pin's node.
    virtual bool CreateConnectionFromDrag(VNodeInputOutput* pin) = 0;
    virtual void SetNodeSelected(VLayerNode* node, bool selected) = 0;
};
NodeCanvasWindow*& CurrentNodeCanvasWindow();

// One canvas item takes the mouse hover per frame; the canvas clears the claim every frame.
bool& NodeCanvasHoverTaken();

// A fresh drag from the pin, replacing any previous one.
void StartWireDrag(NodeCanvasWindow& window, VNodeInputOutput* pin);
// Lifts the pin's first wire (all of them with `all`) off the pin in one undo step; the drag
// carries the other ends.
void PickUpWires(NodeCanvasWindow& window, VNodeInputOutput* pin, bool all);
// The rule of a drag released over a row.
void DropWireOnRow(NodeCanvasWindow& window, VNodeInputOutput* pin);
