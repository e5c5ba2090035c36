// The wire between two pins: record, JSON, canvas geometry, hit tests, detaching and drawing.
#include "graph/wires/VConnection.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VMovableElement.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/VNodeInputOutput.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <imgui.h>

namespace
{
// Node layout lengths at UI scale 1: side padding, top padding, header, row height and the
// small margin. The wire anchors sit where the node drawing puts the connectors.
constexpr float kVConnectionSidePadding = 12.0f;
constexpr float kVConnectionTopPadding = 8.0f;
constexpr float kHeaderHeight = 14.0f;
constexpr float kRowHeight = 24.0f;
constexpr float kSmallMargin = 4.0f;

// Sample count of the hit tests: 32 per 100 % zoom.
int SampleCount(float scale) { return static_cast<int>(32.0f * scale); }

// Cubic Bezier by its weights: t = 0 gives p[0], t = 1 gives p[3], and t = 0.5 mixes the four
// points 1/8, 3/8, 3/8, 1/8.
glm::vec2 BezierPoint(const glm::vec2 p[4], float t)
{
    float u = 1.0f - t;
    return u * u * u * p[0] + 3.0f * u * u * t * p[1] + 3.0f * u * t * t * p[2] + t * t * t * p[3];
}

glm::vec2 MousePosition(glm::vec2 fallback)
{
    // ImGui::GetIO needs a context; without one the caller's last known place stands in for the
    // mouse.
    if (!ImGui::GetCurrentContext()) return fallback;
    ImVec2 m = ImGui::GetIO().MousePos;
    return {m.x, m.y};
}

float gCurvature = 0.2f;

// The curve from start to end leaves and enters horizontally; reversed when the first pin is
// an input.
void CurvePoints(glm::vec2 start, glm::vec2 end, bool firstIsOutput, glm::vec2 points[4])
{
    // With curvature 0.2, ends 200 apart move the inner points 0.5 * 200 * 0.2 = 20 sideways.
    float l = 0.5f * glm::distance(start, end) * gCurvature;
    if (!firstIsOutput) l = -l;
    points[0] = start;
    points[1] = {start.x + l, start.y};
    points[2] = {end.x - l, end.y};
    points[3] = end;
}
} // namespace

// Anchors, curves and hit tests all read this one object, so it must describe the canvas in
// question before a wire is asked for its geometry.
NodeCanvasTransform& CurrentNodeCanvas()
{
    static NodeCanvasTransform canvas;
    return canvas;
}

// The source may be empty; Draw then takes cycle 0 and value 0.
WirePulseSource& GetWirePulseSource()
{
    static WirePulseSource source;
    return source;
}

float NodeConnectionCurvature() { return gCurvature; }

namespace
{
// Grows when curvature changes or a wire is destroyed. A curve kept from an earlier generation has
// to be computed again.
uint64_t gWireGeometryGeneration = 0;
} // namespace

uint64_t WireGeometryGeneration() { return gWireGeometryGeneration; }
void MarkWireGeometryChanged() { ++gWireGeometryGeneration; }
void SetNodeConnectionCurvature(float curvature)
{
    gCurvature = curvature;
    MarkWireGeometryChanged();
}

// The anchor is the node's top-left corner plus the layout offsets; outputs add the node width,
// which is scaled by zoom alone and not by UiScale. At both scales 1, row 2 sits 8 + 38 + 2 * 24 =
// 94 below the node's top, and a pin with rowIndex -1 sits 8 + 8 = 16 below it. A pin without a
// node is placed as if its node were at the origin with no width.
glm::vec2 PinWireAnchor(const VNodeInputOutput& pin, const NodeCanvasTransform& canvas)
{
    float s = canvas.Scale();
    glm::vec2 position{0.0f};
    float width = 0.0f;
    if (pin.ownerNode)
    {
        position = glm::vec2(pin.ownerNode->Position.Value());
        width = pin.ownerNode->Size.Value().x;
    }
    glm::vec2 a = canvas.ToScreen(position);
    a.x += kVConnectionSidePadding * UiScale * s;
    a.y += kVConnectionTopPadding * UiScale * s;
    if (pin.isOutput) a.x += width * s;
    if (pin.rowIndex != -1)
        a.y += (kRowHeight + kHeaderHeight) * UiScale * s + static_cast<float>(pin.rowIndex) * kRowHeight * UiScale * s;
    else
        a.y += 2.0f * kSmallMargin * UiScale * s;
    return a;
}

VConnection::VConnection(uint32_t id) : VXObject(id, VXType_LayerElement) {}

VConnection::VConnection(uint32_t id, VNodeInputOutput* first, VNodeInputOutput* second)
    : VXObject(id, VXType_LayerElement), pin0(first), pin1(second)
{
}

// Clears only the wire's own pointers. The pins are not told here; DetachFromPins does that and
// needs both pointers still set.
VConnection::~VConnection()
{
    pin0 = nullptr;
    pin1 = nullptr;
    // A canvas that kept this wire's curve must not take a later wire at the same address
    // for it.
    MarkWireGeometryChanged();
}

// A wire can start at either kind of pin, so both ends are tried, pin0 first. Null when neither
// end is an output, as with a loose wire pulled from an input.
VNodeInputOutput* VConnection::OutputPin() const
{
    if (pin0 && pin0->isOutput) return pin0;
    if (pin1 && pin1->isOutput) return pin1;
    return nullptr;
}

VNodeInputOutput* VConnection::InputPin() const
{
    if (pin0 && !pin0->isOutput) return pin0;
    if (pin1 && !pin1->isOutput) return pin1;
    return nullptr;
}

// Pins are written in the order they are held, not output first, and a missing end leaves out its
// member.
void VConnection::WriteJson(JsonWriter& writer)
{
    writer.Key("ElementType");
    writer.Int(1);
    writer.Key("Type");
    writer.Int(1);
    if (window)
    {
        uint32_t owner = window->OwnerObjectId();
        if (owner != kNullObjectRef)
        {
            writer.Key("Window");
            writer.Uint(owner);
        }
    }
    if (pin0) writer.Member("Node0", pin0->UidText());
    if (pin1) writer.Member("Node1", pin1->UidText());
}

void VConnection::GetEndpoints(glm::vec2& start, glm::vec2& end)
{
    const NodeCanvasTransform& canvas = CurrentNodeCanvas();
    start = pin0 ? PinWireAnchor(*pin0, canvas) : freeEnd;
    if (pin1)
    {
        end = PinWireAnchor(*pin1, canvas);
        return;
    }
    // A loose end follows the mouse on every call and is stored, so setting freeEndHeld freezes it
    // at the last place seen.
    if (!freeEndHeld) freeEnd = MousePosition(freeEnd);
    end = freeEnd;
}

void VConnection::ControlPoints(glm::vec2 points[4])
{
    glm::vec2 start, end;
    GetEndpoints(start, end);
    // A wire without a first pin is shaped as if it started at an output.
    CurvePoints(start, end, !pin0 || pin0->isOutput, points);
}

// The box must belong to the same four points: the hit tests rely on it to accept or reject a wire
// without sampling it.
WireCurve VConnection::Curve()
{
    WireCurve curve;
    ControlPoints(curve.p);
    curve.lo = glm::min(glm::min(curve.p[0], curve.p[1]), glm::min(curve.p[2], curve.p[3]));
    curve.hi = glm::max(glm::max(curve.p[0], curve.p[1]), glm::max(curve.p[2], curve.p[3]));
    return curve;
}

void VConnection::Draw(ImDrawList* drawList)
{
    if (removed) return;
    Draw(drawList, Curve());
}

// Takes a curve computed earlier. It repeats the removed test because callers can come here
// directly.
void VConnection::Draw(ImDrawList* drawList, const WireCurve& curve)
{
    if (removed) return;

    if (pin0 && pin1)
    {
        // A wire pulses during the cycle after an update. For a resting wire updated in cycle 7
        // only, lastActiveCycle becomes 7, pulsing starts when cycle 8 is drawn (7 + 1 == 8) and
        // ends at cycle 9 (8 < 9). Updates in consecutive cycles keep it going.
        WirePulseSource& source = GetWirePulseSource();
        int32_t cycle = source ? source().cycle : 0;
        if (pin0->updatedThisFrame || pin1->updatedThisFrame)
        {
            // Must be tested before lastActiveCycle is overwritten, or the previous cycle could
            // never match.
            if (!pulsing && lastActiveCycle + 1 == cycle) pulsing = true;
            lastActiveCycle = cycle;
        }
        else
        {
            if (pulsing && lastActiveCycle + 1 < cycle) pulsing = false;
            if (!pulsing && lastActiveCycle + 1 == cycle) pulsing = true;
        }
    }

    VNodeInputOutput* output = OutputPin();
    // The output decides the colour. Without one pin0 does, and an index outside the palette falls
    // back to 0 so the array access stays in range.
    int colourIndex = output ? output->displayType : (pin0 ? pin0->displayType : 0);
    if (colourIndex < 0 || colourIndex >= kPaletteSize) colourIndex = 0;
    ImU32 colour = UiPalette.packed[static_cast<size_t>(colourIndex)];
    // Selecting a node highlights the wires leaving it, not those entering it.
    bool outputNodeSelected = output && output->ownerNode && IsElementSelected(*output->ownerNode);
    float width = 2.0f;
    if (selected || hovered || outputNodeSelected)
    {
        width = 6.0f;
        if (hovered && IsAltDown) colour = UiPalette.packed[14];
    }
    else if (pulsing)
    {
        WirePulseSource& source = GetWirePulseSource();
        float p = source ? source().value : 0.0f;
        // Pulse values from 0 to 1 give widths from 2 to 6, the top one equal to the highlight;
        // 0.5 gives 4.
        width = 2.0f + 4.0f * p;
    }

    // Comes after the pulse bookkeeping, so a call without a draw list still advances that state.
    if (!drawList) return;
    const glm::vec2* p = curve.p;
    drawList->AddBezierCubic(ImVec2(p[0].x, p[0].y), ImVec2(p[1].x, p[1].y), ImVec2(p[2].x, p[2].y),
                             ImVec2(p[3].x, p[3].y), colour, width);
}

bool VConnection::IntersectsRect(glm::vec2 min, glm::vec2 max) { return IntersectsRect(min, max, Curve()); }

bool VConnection::IntersectsRect(glm::vec2 min, glm::vec2 max, const WireCurve& curve) const
{
    // At scale 0.5 this is 16 samples; below 1/32 it is 0 and the wire is never hit.
    int n = SampleCount(CurrentNodeCanvas().Scale());
    if (n <= 0) return false;
    // The curve lies inside the box of its control points: a wire far off the canvas is let
    // go without sampling it, and one whose box lies inside has every sample inside.
    const glm::vec2 lo = curve.lo, hi = curve.hi;
    if (hi.x < min.x || hi.y < min.y || lo.x > max.x || lo.y > max.y) return false;
    if (lo.x >= min.x && lo.y >= min.y && hi.x <= max.x && hi.y <= max.y) return true;
    for (int i = 1; i <= n; ++i)
    {
        glm::vec2 q = BezierPoint(curve.p, static_cast<float>(i) / static_cast<float>(n));
        if (q.x >= min.x && q.x <= max.x && q.y >= min.y && q.y <= max.y) return true;
    }
    return false;
}

bool VConnection::HitTest(glm::vec2 mouse) { return HitTest(mouse, Curve()); }

bool VConnection::HitTest(glm::vec2 mouse, const WireCurve& curve) const
{
    // A wire with a loose end cannot be hit, so one still being dragged never gets in the way of
    // the mouse.
    if (!pin0 || !pin1) return false;
    float s = CurrentNodeCanvas().Scale();
    int n = SampleCount(s);
    if (n <= 0) return false;
    // No sample can come within 4 pixels of a mouse that far from the curve's box.
    constexpr float kReach = 4.0f;
    if (mouse.x < curve.lo.x - kReach || mouse.y < curve.lo.y - kReach || mouse.x > curve.hi.x + kReach ||
        mouse.y > curve.hi.y + kReach)
        return false;
    const glm::vec2* p = curve.p;
    for (int i = 1; i <= n; ++i)
    {
        // The zone skipped around the pins grows with zoom while the reach stays fixed: at scale
        // 2, samples within 8 pixels of a pin are skipped, but the mouse must still be within 4 of
        // the others.
        glm::vec2 q = BezierPoint(p, static_cast<float>(i) / static_cast<float>(n));
        // Near the pins the mouse belongs to the connector, not to the wire.
        if (glm::distance(q, p[0]) < 4.0f * s || glm::distance(q, p[3]) < 4.0f * s) continue;
        if (glm::distance(q, mouse) < kReach) return true;
    }
    return false;
}

// Each pin is told to drop the other. The casts also choose the Disconnect overload and are
// unchecked, so the two pins must be of opposite kinds.
void VConnection::DetachFromPins()
{
    if (!pin0) return;
    if (pin0->isOutput)
    {
        pin0->Disconnect(static_cast<VNodeInput*>(pin1));
        if (pin1) pin1->Disconnect(static_cast<VNodeOutput*>(pin0));
    }
    else
    {
        pin0->Disconnect(static_cast<VNodeOutput*>(pin1));
        if (pin1) pin1->Disconnect(static_cast<VNodeInput*>(pin0));
    }
}

// The constructor used here just stores the two pins; it does not enter the wire in their
// connection lists.
VConnection* NewConnection(VNodeInputOutput* first, VNodeInputOutput* second)
{
    return CreateObjectWithNewId<VConnection>(first, second);
}

void VXDummyConnectionFarm::GetEndpoints(WireDragEntry& entry, glm::vec2& start, glm::vec2& end)
{
    const NodeCanvasTransform& canvas = CurrentNodeCanvas();
    start = entry.source ? PinWireAnchor(*entry.source, canvas) : entry.freeEnd;
    if (entry.target)
    {
        end = PinWireAnchor(*entry.target, canvas);
        return;
    }
    // Once the menu is open the loose end stays where it was, so the wire does not follow the
    // mouse into the menu.
    if (!menuOpened) entry.freeEnd = MousePosition(entry.freeEnd);
    end = entry.freeEnd;
}
