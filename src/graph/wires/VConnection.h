// A wire between an output pin and an input pin of two nodes of one node window: its record
// and JSON, where its ends lie on the canvas, its hit tests, how it leaves its pins, and its
// drawing as a horizontal-tangent Bézier curve that pulses while data flows through it. Also
// the record of a wire being dragged out of a pin.
#pragma once

#include "core/object/VXObject.h"

#include <functional>
#include <glm/vec2.hpp>
#include <vector>

class LayerNodeWindow;
class VNodeInputOutput;
struct ImDrawList;

// Where the node canvas being drawn lies on screen: its zoom level (12 draws 1:1), its pan and
// the screen position of its top-left corner. The canvas sets it before it draws or hit-tests
// wires; a content position p is on screen at p * zoomLevel / 12 + origin - pan.
struct NodeCanvasTransform
{
    float zoomLevel = 12.0f;
    glm::vec2 pan{0.0f};
    glm::vec2 origin{0.0f};

    float Scale() const { return zoomLevel / 12.0f; }
    glm::vec2 ToScreen(const glm::vec2& content) const { return content * Scale() + origin - pan; }
};
NodeCanvasTransform& CurrentNodeCanvas();

// The pulse clock of wires: a cycle count that grows by one every pulse period and a value
// that goes 0 to 1 and back within each period. The timeline manager installs it; until then
// the cycle stays 0 and no wire pulses.
struct WirePulse
{
    int32_t cycle = 0;
    float value = 0.0f;
};
using WirePulseSource = std::function<WirePulse()>;
WirePulseSource& GetWirePulseSource();

// The preference "NodeConnectionCurvature": how far the curve's control points stand off.
float NodeConnectionCurvature();
void SetNodeConnectionCurvature(float curvature);

// The screen position where a wire meets a pin (its connector on the node's header or row).
glm::vec2 PinWireAnchor(const VNodeInputOutput& pin, const NodeCanvasTransform& canvas);

// A wire's curve on the current canvas: its four control points and the box they span, in
// screen pixels. The curve never leaves that box, so the box answers most questions about
// what the curve touches without sampling it.
struct WireCurve
{
    glm::vec2 p[4];
    glm::vec2 lo{0.0f}, hi{0.0f};
};

// Moves on whenever something a wire's curve depends on may have changed: a node's position or
// width as the canvas found it, the row of a pin, or a wire that went. Curves kept from a frame
// with the same count (and the same canvas view) are still true.
uint64_t WireGeometryGeneration();
void MarkWireGeometryChanged();

class VConnection : public VXObject
{
public:
    // A wire without pins, for readers that find the pins afterwards.
    explicit VConnection(uint32_t id);
    // pin0 is normally the output; a first pin that is an input reverses the curve.
    VConnection(uint32_t id, VNodeInputOutput* pin0, VNodeInputOutput* pin1);
    // Forgets the pins without touching them: the window detaches a wire before deleting it.
    ~VConnection() override;

    // "ElementType", "Type", "Window", "Node0", "Node1" into the open object.
    void WriteJson(JsonWriter& writer) override;
    void OnPropertyChanged(int propertyId) override { (void)propertyId; }
    const char* GetName() override { return nullptr; }

    // The output end and the input end, found by asking the pins; null when missing.
    VNodeInputOutput* OutputPin() const;
    VNodeInputOutput* InputPin() const;

    // Screen positions of the two ends on the current canvas. Without an input pin the end is
    // the free end, which follows the mouse unless freeEndHeld is set.
    void GetEndpoints(glm::vec2& start, glm::vec2& end);
    void Draw(ImDrawList* drawList);
    // Whether a sample of the curve lies in the screen rectangle, borders included.
    bool IntersectsRect(glm::vec2 min, glm::vec2 max);
    // Whether the mouse is within 4 pixels of the curve, away from its ends.
    bool HitTest(glm::vec2 mouse);
    // The same three for a curve taken once (Curve) and asked several times in a frame.
    WireCurve Curve();
    void Draw(ImDrawList* drawList, const WireCurve& curve);
    bool IntersectsRect(glm::vec2 min, glm::vec2 max, const WireCurve& curve) const;
    bool HitTest(glm::vec2 mouse, const WireCurve& curve) const;
    // Tells both pins that the wire is gone.
    void DetachFromPins();

    int32_t lastActiveCycle = 0;
    bool pulsing = false;
    glm::vec2 freeEnd{0.0f};
    VNodeInputOutput* pin0 = nullptr;
    VNodeInputOutput* pin1 = nullptr;
    LayerNodeWindow* window = nullptr;
    bool selected = false;
    bool visible = true;
    bool hovered = false;
    bool freeEndHeld = false;
    bool removed = false;

private:
    // The curve's four control points for the current ends; false without both ends.
    void ControlPoints(glm::vec2 points[4]);
};

// A new wire made by the user or the program: a fresh object id, or the pending id while
// objects are being loaded or pasted.
VConnection* NewConnection(VNodeInputOutput* pin0, VNodeInputOutput* pin1);

// One dragged wire end: the pin it comes from, the pin it was dropped on or chosen for (null
// while loose) and the loose end's last screen position.
struct WireDragEntry
{
    VNodeInputOutput* source = nullptr;
    VNodeInputOutput* target = nullptr;
    glm::vec2 freeEnd{0.0f};
};

// The wire being dragged out of a pin: its ends and the state of the drag.
class VXDummyConnectionFarm
{
public:
    // The same end rule as a wire: the source gives the start, the target the end; without a
    // target the end is the loose end, moved to the mouse unless the add-node menu is open for
    // the drag.
    void GetEndpoints(WireDragEntry& entry, glm::vec2& start, glm::vec2& end);

    std::vector<WireDragEntry> entries;
    bool droppedOnPin = false;            // released over a pin
    bool menuOpened = false;              // the add-node menu was opened for this drag
    bool done = false;                    // the drag is over
    bool carryingPickedUpWires = false;   // the entries are wires lifted off a pin
    bool windowFlag = false;              // kept by the node window
};
