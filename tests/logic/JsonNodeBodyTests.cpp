// The pair buttons of the JSON nodes' bodies in real Dear ImGui frames with synthetic clicks:
// "Add pair" opens the type menu and a pick adds the pair; "Remove pair" takes it again.
#include "LogicTestKit.h"

#include "logic/JsonNodes.h"
#include "ui/HeadlessImGui.h"

#include <imgui_internal.h>

using namespace logictest;

namespace
{
class JsonNodeBodyTest : public LogicNodesTest
{
protected:
    // One frame of the node's body in a window at the top-left corner; the body's first row
    // starts at `origin`.
    void BodyFrame(VLayerNode* node)
    {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Node", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            origin = ImGui::GetCursorScreenPos();
            node->contentWidth = 200.0f;
            node->DrawNodeUi();
            ImGui::End();
        });
    }
    void Click(VLayerNode* node, ImVec2 at)
    {
        imgui.Mouse(at, false);
        BodyFrame(node);
        imgui.Mouse(at, true);
        BodyFrame(node);
        imgui.Mouse(at, false);
        BodyFrame(node);
    }
    // The centre of row `row` of the open menu (rows of one text line each).
    ImVec2 MenuRow(int row)
    {
        ImGuiContext& g = *GImGui;
        EXPECT_FALSE(g.OpenPopupStack.empty());
        ImGuiWindow* menu = g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
        if (!menu) return ImVec2(-1, -1);
        const float line = ImGui::GetTextLineHeightWithSpacing();
        return ImVec2(menu->Pos.x + 20.0f, menu->Pos.y + g.Style.WindowPadding.y + line * (row + 0.5f));
    }
    ImVec2 ButtonRow(int row) const
    {
        // Two buttons one frame-height row apart, with the gap of one item spacing between.
        const float rowHeight = ImGui::GetFrameHeightWithSpacing();
        return ImVec2(origin.x + 20.0f, origin.y + rowHeight * row + (row > 0 ? ImGui::GetStyle().ItemSpacing.y * 2 : 0) +
                                            ImGui::GetFrameHeight() * 0.5f);
    }

    HeadlessImGui imgui;
    ImVec2 origin{0, 0};
};
} // namespace

TEST_F(JsonNodeBodyTest, AddPairOffersTheValueTypesAndAddsThePickedOne)
{
    VXJSONUnpackNode* unpack = static_cast<VXJSONUnpackNode*>(Make(kJsonUnpackNodeType));
    BodyFrame(unpack);
    Click(unpack, ButtonRow(0));
    ASSERT_EQ(GImGui->OpenPopupStack.size(), 1u);
    // The second row of the menu is "Float".
    Click(unpack, MenuRow(1));
    ASSERT_EQ(unpack->inputs.size(), 2u);
    ASSERT_EQ(unpack->outputs.size(), 2u);
    EXPECT_EQ(unpack->inputs[1]->name, "Key");
    EXPECT_EQ(unpack->outputs[1]->DataTypeId(), PinDataType_Float);
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());

    Click(unpack, ButtonRow(1));
    EXPECT_EQ(unpack->inputs.size(), 1u);
    EXPECT_EQ(unpack->outputs.size(), 1u);
}
