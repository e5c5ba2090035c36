// Typed pins on a node canvas in real Dear ImGui frames: value widgets follow the canvas zoom
// and sit where they are placed, and a node with every typed pin, its outputs watched, draws,
// and a list output's watch box shows its whole text.
#include "GraphTestKit.h"

#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/PinRows.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/VectorPins.h"
#include "graph/wires/VConnection.h"
#include "ui/HeadlessImGui.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <limits>

namespace
{
class TypedPinCanvasTest : public GraphTest
{
protected:
    void TearDown() override
    {
        CurrentNodeCanvas() = NodeCanvasTransform{};
        GraphTest::TearDown();
    }
    void Frame(const std::function<void(ImDrawList*)>& draw)
    {
        ui.Frame([&] {
            UpdateKeyboardState();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1200, 800));
            ImGui::Begin("Canvas", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            NodeCanvasHoverTaken() = false;
            draw(ImGui::GetWindowDrawList());
            ImGui::End();
        });
    }
    HeadlessImGui ui;
};
} // namespace

TEST_F(TypedPinCanvasTest, WidgetsFollowTheZoomAndTheirPlace)
{
    TestNode* node = MakeNode();
    struct Case
    {
        int32_t type;
        float zoomLevel;
        float width;  // of the first item the widget draws, in pixels
    };
    const Case cases[] = {{PinDataType_Integer, 24.0f, 120.0f}, {PinDataType_Integer, 6.0f, 30.0f},
                          {PinDataType_Vec2, 24.0f, 240.0f},    {PinDataType_Vec3, 12.0f, 180.0f},
                          {PinDataType_Event, 24.0f, 240.0f},   {PinDataType_Event, 6.0f, 60.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        std::unique_ptr<VNodeInput> pin = CreateInputPin(c.type, "In", node, 0);
        CurrentNodeCanvas().zoomLevel = c.zoomLevel;
        ImVec2 min, max;
        for (int i = 0; i < 2; ++i)
            Frame([&](ImDrawList* dl) {
                pin->DrawValueWidget(dl, ImVec2(200, 150), 0);
                min = ImGui::GetItemRectMin();
                max = ImGui::GetItemRectMax();
            });
        EXPECT_NEAR(max.x - min.x, c.width, 1.0f);
        EXPECT_NEAR(min.x, 200.0f, 0.5f);
        EXPECT_NEAR(min.y, 150.0f, 0.5f);
        // The event button is a row high at every zoom.
        if (c.type == PinDataType_Event)
        {
            EXPECT_NEAR(max.y - min.y, 24.0f * c.zoomLevel / 12.0f, 0.5f);
        }
    }
}

TEST_F(TypedPinCanvasTest, ANodeWithEveryTypedPinDrawsItsRowsAndWatchBoxes)
{
    TestNode* node = MakeNode(1, glm::vec2(100, 100));
    const int32_t types[] = {PinDataType_Integer, PinDataType_Vec2, PinDataType_Vec3, PinDataType_Transform,
                             PinDataType_Timecode};
    for (int32_t type : types)
    {
        node->AddInput(type, "In");
        VNodeOutput* out = node->AddOutput(type, "Out");
        out->watch = true;
    }
    auto* label = dynamic_cast<VIntegerInput*>(node->inputs[0]);
    label->mode.SetSilently(1);
    label->labels.SetSilently({"Local", "Global"});
    label->value.SetSilently(4);
    CurrentNodeCanvas().zoomLevel = 12.0f;
    int vertices = 0;
    for (int i = 0; i < 3; ++i)
        Frame([&](ImDrawList* dl) {
            node->ComputeScreenPosition();
            node->Draw(dl);
            vertices = dl->VtxBuffer.Size;
        });
    EXPECT_GT(vertices, 0);
    EXPECT_EQ(*label->value.ValuePtr(), 4);  // a label pin naming no label shows "(None)" and keeps its value
    for (VNodeInput* in : node->inputs) EXPECT_GT(in->GetRowWidth(), 0.0f);
}

// The watch box of a list output shows the output's whole watch text: five elements and "..."
// however long their lines are (the largest floats print 43 characters each at two decimals).
TEST_F(TypedPinCanvasTest, AWatchedListOutputsBoxShowsItsWholeWatchText)
{
    TestNode* node = MakeNode(1, glm::vec2(100, 100));
    const float big = -std::numeric_limits<float>::max();
    auto* vec3s = dynamic_cast<VXVec3ArrayOutput*>(node->AddOutput(PinDataType_Vec3Array, "Points"));
    auto* transforms =
        dynamic_cast<VXTransformArrayOutput*>(node->AddOutput(PinDataType_TransformArray, "Poses"));
    ASSERT_TRUE(vec3s && transforms);
    vec3s->value.assign(7, glm::vec3(big));
    transform3d t;
    t.position = t.rotation = t.scale = glm::vec3(big);
    transforms->value.assign(6, t);
    CurrentNodeCanvas().zoomLevel = 12.0f;
    // Opaque colours, so that the box and its text are drawn.
    for (int i = 0; i < kPaletteSize; ++i)
    {
        UiPalette.floats[i] = ImVec4(0.5f, 0.5f, 0.5f, 1.0f);
        UiPalette.packed[i] = ImGui::ColorConvertFloat4ToU32(UiPalette.floats[i]);
    }
    for (VNodeOutput* out : std::initializer_list<VNodeOutput*>{vec3s, transforms})
    {
        SCOPED_TRACE(out->name);
        const std::string text = out->WatchText();
        // Every printed character but the blanks and line breaks is one glyph quad of 4 vertices.
        const auto printed = [](char c) { return c != ' ' && c != '\n'; };
        const int glyphs = static_cast<int>(std::count_if(text.begin(), text.end(), printed));
        int vertices[2] = {0, 0};
        for (int watched = 0; watched < 2; ++watched)
        {
            out->watch = watched != 0;
            Frame([&](ImDrawList* dl) {
                // Nothing of the box is clipped away, so every glyph is drawn.
                dl->PushClipRect(ImVec2(-1e7f, -1e7f), ImVec2(1e7f, 1e7f), false);
                const int before = dl->VtxBuffer.Size;
                out->Draw(dl, ImVec2(200, 150), 0);
                vertices[watched] = dl->VtxBuffer.Size - before;
                dl->PopClipRect();
            });
        }
        // The box's filled rectangle and the glyphs of the watch text.
        EXPECT_EQ(vertices[1] - vertices[0], 4 + 4 * glyphs) << text.size() << " characters";
    }
    UiPalette = UiPaletteData{};
}
