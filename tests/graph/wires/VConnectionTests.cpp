// The wire between two pins: its JSON record, where its ends lie on the canvas, the hit tests,
// leaving its pins, the pulse state and its drawing into a real Dear ImGui draw list.
#include "graph/ExecutionTestNodes.h"

#include "graph/wires/VConnection.h"
#include "ui/HeadlessImGui.h"
#include "ui/KeyboardState.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

namespace
{
struct OwnedWindow : LayerNodeWindow
{
    uint32_t owner = 4294967295u;
    LayerState* OwnerLayer() override { return nullptr; }
    void RemoveConnectionOfPin(VNodeInputOutput*) override {}
    uint32_t OwnerObjectId() override { return owner; }
};

// Two nodes of width 100 on the canvas, a Float output on row 0 of the first and Float inputs
// on rows 0 and 1 of the second, plus lifelines.
class VConnectionTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        CurrentNodeCanvas() = NodeCanvasTransform{};
        GetWirePulseSource() = [this] { return WirePulse{cycle, pulseValue}; };
        a = MakeNode(71, glm::vec2(0.0f));
        b = MakeNode(71, glm::vec2(288.0f, 0.0f));
        for (TestNode* n : {a, b})
        {
            n->Size.SetSilently(glm::vec3(100.0f, 72.0f, 0.0f));
            n->CreateInLife();
            n->CreateOutLife();
        }
        out = a->AppendOutput(std::make_unique<FloatOutput>(a));
        out->rowIndex = 0;
        in0 = b->AppendInput(std::make_unique<FloatInput>(b));
        in0->rowIndex = 0;
        in1 = b->AppendInput(std::make_unique<FloatInput>(b));
        in1->rowIndex = 1;
    }
    void TearDown() override
    {
        GetWirePulseSource() = nullptr;
        CurrentNodeCanvas() = NodeCanvasTransform{};
        GraphTest::TearDown();
    }
    static std::string Json(VConnection& c)
    {
        std::string text;
        JsonWriter w(text);
        w.StartObject();
        c.WriteJson(w);
        w.EndObject();
        // Compared without the writer's blanks.
        std::string compact;
        bool inString = false;
        for (char ch : text)
        {
            if (ch == '"') inString = !inString;
            if (inString || ch != ' ') compact += ch;
        }
        return compact;
    }

    TestNode* a = nullptr;
    TestNode* b = nullptr;
    VNodeOutput* out = nullptr;
    VNodeInput* in0 = nullptr;
    VNodeInput* in1 = nullptr;
    int32_t cycle = 0;
    float pulseValue = 0.0f;
};
} // namespace

TEST_F(VConnectionTest, EndsLieOnThePinConnectorsForTheCanvasView)
{
    struct Case
    {
        const char* what;
        float zoom, uiScale;
        glm::vec2 pan, origin;
        bool lifeline;
        glm::vec2 start;
    } cases[] = {
        {"row 0 at 1:1", 12, 1, {0, 0}, {0, 0}, false, {112, 46}},
        {"lifeline output at 1:1", 12, 1, {0, 0}, {0, 0}, true, {112, 16}},
        {"row 0 at 2:1, panned", 24, 1, {10, 20}, {5, 7}, false, {224 + 5 - 10, 92 + 7 - 20}},
        {"row 0 at UI scale 2", 12, 2, {0, 0}, {0, 0}, false, {124, 92}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CurrentNodeCanvas() = NodeCanvasTransform{c.zoom, c.pan, c.origin};
        UiScale = c.uiScale;
        VConnection wire(1, c.lifeline ? static_cast<VNodeInputOutput*>(a->OutLife) : out,
                         c.lifeline ? static_cast<VNodeInputOutput*>(b->InLife) : in0);
        glm::vec2 start, end;
        wire.GetEndpoints(start, end);
        EXPECT_FLOAT_EQ(start.x, c.start.x);
        EXPECT_FLOAT_EQ(start.y, c.start.y);
    }
    UiScale = 1.0f;
    CurrentNodeCanvas() = NodeCanvasTransform{};
    VConnection second(1, out, in1);
    glm::vec2 start, end;
    second.GetEndpoints(start, end);
    EXPECT_EQ(end, glm::vec2(288 + 12, 8 + 38 + 24));  // an input's anchor is on the node's left
}

TEST_F(VConnectionTest, ALooseEndFollowsTheMouseUnlessHeld)
{
    HeadlessImGui imgui(ImVec2(800, 600));
    VConnection wire(1, out, nullptr);
    ImGui::GetIO().MousePos = ImVec2(300, 200);
    glm::vec2 start, end;
    wire.GetEndpoints(start, end);
    EXPECT_EQ(end, glm::vec2(300, 200));
    wire.freeEndHeld = true;
    ImGui::GetIO().MousePos = ImVec2(10, 10);
    wire.GetEndpoints(start, end);
    EXPECT_EQ(end, glm::vec2(300, 200));
    EXPECT_FALSE(wire.HitTest({300, 200}));  // a wire without both pins is never hit

    VXDummyConnectionFarm drag;
    drag.entries.push_back({out, nullptr, glm::vec2(0.0f)});
    drag.GetEndpoints(drag.entries[0], start, end);
    EXPECT_EQ(start, glm::vec2(112, 46));
    EXPECT_EQ(end, glm::vec2(10, 10));
    drag.menuOpened = true;  // the loose end stays where the wire was dropped
    ImGui::GetIO().MousePos = ImVec2(50, 60);
    drag.GetEndpoints(drag.entries[0], start, end);
    EXPECT_EQ(end, glm::vec2(10, 10));
    drag.entries[0].target = in1;
    drag.GetEndpoints(drag.entries[0], start, end);
    EXPECT_EQ(end, glm::vec2(300, 70));
}

TEST_F(VConnectionTest, TheRecordNamesItsPinsAndTheWindowsOwner)
{
    OwnedWindow window;
    VConnection* wire = CreateObjectWithNewId<VConnection>(out, in0);
    EXPECT_EQ(wire->VXType, VXType_LayerElement);
    EXPECT_EQ(Json(*wire), "{\"ElementType\":1,\"Type\":1,\"Node0\":\"" + out->UidText() + "\",\"Node1\":\"" +
                               in0->UidText() + "\"}");
    wire->window = &window;
    EXPECT_EQ(Json(*wire), "{\"ElementType\":1,\"Type\":1,\"Node0\":\"" + out->UidText() + "\",\"Node1\":\"" +
                               in0->UidText() + "\"}");
    window.owner = 4711;
    EXPECT_EQ(Json(*wire), "{\"ElementType\":1,\"Type\":1,\"Window\":4711,\"Node0\":\"" + out->UidText() +
                               "\",\"Node1\":\"" + in0->UidText() + "\"}");
    VConnection loose(2, out, nullptr);
    EXPECT_EQ(Json(loose), "{\"ElementType\":1,\"Type\":1,\"Node0\":\"" + out->UidText() + "\"}");
    EXPECT_EQ(loose.GetName(), nullptr);
}

TEST_F(VConnectionTest, DetachingTellsBothPinsInEitherPinOrder)
{
    struct Case
    {
        const char* what;
        bool reversed;
        bool lifeline;
    } cases[] = {{"output first", false, false}, {"input first", true, false}, {"lifeline", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VNodeOutput* o = c.lifeline ? static_cast<VNodeOutput*>(a->OutLife) : out;
        VNodeInput* i = c.lifeline ? static_cast<VNodeInput*>(b->InLife) : in0;
        Wire(o, i);
        Wire(o, in1);  // another wire of the same output stays
        VConnection wire(1, c.reversed ? static_cast<VNodeInputOutput*>(i) : o,
                         c.reversed ? static_cast<VNodeInputOutput*>(o) : i);
        wire.DetachFromPins();
        EXPECT_TRUE(i->connections.empty());
        EXPECT_EQ(std::count(o->connections.begin(), o->connections.end(), i), 0);
        if (!c.lifeline)
        {
            EXPECT_EQ(o->connections, (std::vector<VNodeInput*>{in1}));
        }
        o->connections.clear();
        in1->connections.clear();
    }
    VConnection loose(1, out, nullptr);
    Wire(out, in0);
    loose.DetachFromPins();  // a loose wire only tells its one pin
    EXPECT_FALSE(in0->connections.empty());
}

TEST_F(VConnectionTest, HitTestsSampleTheCurveByZoomAndSkipThePinEnds)
{
    VConnection wire(1, out, in0);  // level at y = 46 from x = 112 to x = 300
    EXPECT_TRUE(wire.HitTest({206, 46}));
    EXPECT_TRUE(wire.HitTest({206, 49}));
    EXPECT_FALSE(wire.HitTest({206, 52}));
    EXPECT_FALSE(wire.HitTest({112, 46}));  // over the connector, not the wire
    EXPECT_TRUE(wire.IntersectsRect({200, 40}, {212, 50}));
    EXPECT_FALSE(wire.IntersectsRect({200, 50}, {212, 60}));
    EXPECT_TRUE(wire.IntersectsRect({300, 46}, {320, 60}));  // borders count

    // 32 samples at 1:1 (t = 8/32 is one of them); at the smallest zoom only t = 0.5 and 1.
    auto pointAt = [&](float t) {
        glm::vec2 s0, e0;
        wire.GetEndpoints(s0, e0);
        const float l = 0.5f * glm::distance(s0, e0) * NodeConnectionCurvature();
        const glm::vec2 p1(s0.x + l, s0.y), p2(e0.x - l, e0.y);
        const float u = 1.0f - t;
        return u * u * u * s0 + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * e0;
    };
    const glm::vec2 tiny(0.01f);
    EXPECT_TRUE(wire.IntersectsRect(pointAt(0.25f) - tiny, pointAt(0.25f) + tiny));
    CurrentNodeCanvas().zoomLevel = 1.0f;
    EXPECT_FALSE(wire.IntersectsRect(pointAt(0.25f) - tiny, pointAt(0.25f) + tiny));
    EXPECT_TRUE(wire.IntersectsRect(pointAt(0.5f) - tiny, pointAt(0.5f) + tiny));
    CurrentNodeCanvas().zoomLevel = 0.3f;  // no samples at all
    EXPECT_FALSE(wire.IntersectsRect({-1000, -1000}, {1000, 1000}));
    EXPECT_FALSE(wire.HitTest(pointAt(1.0f)));
}

TEST_F(VConnectionTest, AWirePulsesThroughThePeriodAfterItCarriedData)
{
    HeadlessImGui imgui(ImVec2(800, 600));
    VConnection wire(1, out, in0);
    auto draw = [&](int32_t c, bool updated) {
        cycle = c;
        in0->updatedThisFrame = updated;
        imgui.Frame([&] { wire.Draw(ImGui::GetForegroundDrawList()); });
        return wire.pulsing;
    };
    // Data once in period 5: the wire pulses through period 6 only.
    EXPECT_FALSE(draw(5, true));
    EXPECT_FALSE(draw(5, false));
    EXPECT_TRUE(draw(6, false));
    EXPECT_TRUE(draw(6, false));
    EXPECT_FALSE(draw(7, false));
    EXPECT_FALSE(draw(8, false));
    // Data in every frame: it pulses on and on.
    EXPECT_FALSE(draw(9, true));
    for (int32_t c = 10; c < 14; ++c)
    {
        EXPECT_TRUE(draw(c, true));
        EXPECT_TRUE(draw(c, true));
    }
    // A removed wire is not drawn and its state does not move.
    wire.removed = true;
    EXPECT_TRUE(draw(20, false));
}

TEST_F(VConnectionTest, TheDrawnCurveIsWiderWhenSelectedHoveredOrPulsingAndRedWhenAltWouldDeleteIt)
{
    HeadlessImGui imgui(ImVec2(800, 600));
    for (int i = 0; i < kPaletteSize; ++i) UiPalette.packed[i] = IM_COL32(i, 255 - i, 7, 255);
    VConnection wire(1, out, in0);
    out->displayType = 3;

    // The vertical extent of the drawn level curve and the colour of its vertices.
    auto drawn = [&]() {
        float top = 1e9f, bottom = -1e9f;
        ImU32 colour = 0;
        imgui.Frame([&] {
            ImDrawList* list = ImGui::GetForegroundDrawList();
            const int first = list->VtxBuffer.Size;
            wire.Draw(list);
            for (int v = first; v < list->VtxBuffer.Size; ++v)
            {
                top = std::min(top, list->VtxBuffer[v].pos.y);
                bottom = std::max(bottom, list->VtxBuffer[v].pos.y);
                if ((list->VtxBuffer[v].col >> IM_COL32_A_SHIFT) == 255) colour = list->VtxBuffer[v].col;
            }
        });
        return std::make_pair(bottom - top, colour);
    };
    auto [plain, plainColour] = drawn();
    EXPECT_EQ(plainColour, UiPalette.packed[3]);

    wire.selected = true;
    EXPECT_NEAR(drawn().first - plain, 4.0f, 0.5f);
    wire.selected = false;
    SetElementSelected(*a, true);  // the node of its output is selected
    EXPECT_NEAR(drawn().first - plain, 4.0f, 0.5f);
    SetElementSelected(*a, false);

    wire.hovered = true;
    IsAltDown = true;
    auto [hoveredWidth, altColour] = drawn();
    IsAltDown = false;
    EXPECT_NEAR(hoveredWidth - plain, 4.0f, 0.5f);
    EXPECT_EQ(altColour, UiPalette.packed[14]);
    wire.hovered = false;

    wire.pulsing = true;
    wire.lastActiveCycle = 0;
    cycle = 1;
    pulseValue = 0.5f;
    EXPECT_NEAR(drawn().first - plain, 2.0f, 0.5f);
    UiPalette = UiPaletteData{};
}
