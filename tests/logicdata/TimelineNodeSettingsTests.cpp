// The settings and bodies of the nodes that name a timeline or a layer, drawn in real Dear ImGui
// frames and picked with the pointer: the combos list every timeline of every group and the
// chosen timeline's layers, a new timeline clears the layer choice in the same undo step, and
// the node body names the choice.
#include "TimelineNodeTestKit.h"

#include "logicdata/LayerFadeNodes.h"
#include "logicdata/TimelineControlNodes.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <imgui_internal.h>

#include <functional>
#include <string>

using tlnodetest::TimelineNodeTest;

namespace
{
class TimelineNodeSettingsTest : public TimelineNodeTest
{
protected:
    // One frame of the node's settings in a window at the top-left corner.
    void Draw(const std::function<void()>& body)
    {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 400));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            body();
            ImGui::End();
        });
    }
    void Click(float x, float y, const std::function<void()>& body)
    {
        imgui.Mouse(ImVec2(x, y), false);
        Draw(body);
        imgui.Mouse(ImVec2(x, y), true);
        Draw(body);
        imgui.Mouse(ImVec2(x, y), false);
        Draw(body);
        Draw(body);
    }
    // The text the body writes, as ImGui logs it.
    std::string BodyText(const std::function<void()>& body)
    {
        std::string text;
        Draw([&] {
            ImGui::LogToBuffer();
            body();
            text = ImGui::GetCurrentContext()->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
    // The y of the centre of row `row` of the open list of the combo on line `line`.
    float RowY(int line, int row) const
    {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float fontSize = ImGui::GetFontSize();
        const float lineHeight = fontSize + style.FramePadding.y * 2.0f;
        const float comboBottom = style.WindowPadding.y + line * (lineHeight + style.ItemSpacing.y) + lineHeight;
        return comboBottom + style.WindowPadding.y + row * (fontSize + style.ItemSpacing.y) + fontSize * 0.5f;
    }
    float LineY(int line) const
    {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float lineHeight = ImGui::GetFontSize() + style.FramePadding.y * 2.0f;
        return style.WindowPadding.y + line * (lineHeight + style.ItemSpacing.y) + lineHeight * 0.5f;
    }

    HeadlessImGui imgui;
};
} // namespace

TEST_F(TimelineNodeSettingsTest, SetLayerStatePicksATimelineThenOneOfItsLayers)
{
    VLayer* own = AddLayer(timeline, 0.0f, 100.0f, "Own");
    VXTimeline* other = AddTimeline("Other");
    VLayer* first = AddLayer(other, 0.0f, 10.0f, "First");
    VLayer* second = AddLayer(other, 20.0f, 10.0f, "Second");
    (void)first;
    auto* node = AddNode<VSetLayerStateNode>(own, kSetLayerStateNodeType);
    node->TargetTimeline.SetSilently(timeline);
    node->TargetLayer.SetSilently(own);
    auto settings = [node] { node->DrawSettings(); };
    EXPECT_EQ(BodyText([node] { node->DrawNodeUi(); }), "Timeline: Show\nLayer: Own");

    const size_t steps = undo->History().size();
    Click(60.0f, LineY(0), settings);  // opens the timeline list: None, Show, Other
    Click(60.0f, RowY(0, 2), settings);
    EXPECT_EQ(node->TargetTimeline.Value(), other);
    EXPECT_EQ(node->TargetLayer.Value(), nullptr) << "the layer of another timeline is not kept";
    EXPECT_EQ(undo->History().size(), steps + 1) << "one step for both";

    Click(60.0f, LineY(1), settings);  // the layer list: None, First, Second
    Click(60.0f, RowY(1, 2), settings);
    EXPECT_EQ(node->TargetLayer.Value(), second);
    EXPECT_EQ(BodyText([node] { node->DrawNodeUi(); }), "Timeline: Other\nLayer: Second");

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->TargetLayer.Value(), nullptr);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->TargetTimeline.Value(), timeline);
    EXPECT_EQ(node->TargetLayer.Value(), own);
}

// Timelines named alike up to a "##" are listed and shown chosen by their whole names, and each
// entry is its own timeline.
TEST_F(TimelineNodeSettingsTest, TimelineNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    VLayer* own = AddLayer(timeline, 0.0f, 100.0f, "Own");
    VXTimeline* left = AddTimeline("Stage##left");
    VXTimeline* right = AddTimeline("Stage##right");
    auto* node = AddNode<VSetLayerStateNode>(own, kSetLayerStateNodeType);
    node->TargetTimeline.SetSilently(left);
    auto settings = [node] { node->DrawSettings(); };
    const std::string before = BodyText(settings);
    EXPECT_NE(before.find("Stage##left"), std::string::npos) << before;

    Click(60.0f, LineY(0), settings);  // the timeline list: None, Show, Stage##left, Stage##right
    const std::string listed = LettersOfTopPopup();
    ASSERT_FALSE(listed.empty()) << "the list is open";
    EXPECT_NE(listed.find("Stage##left"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Stage##right"), std::string::npos) << listed;
    Click(60.0f, RowY(0, 3), settings);
    EXPECT_EQ(node->TargetTimeline.Value(), right);
    const std::string after = BodyText(settings);
    EXPECT_NE(after.find("Stage##right"), std::string::npos) << after;
}

TEST_F(TimelineNodeSettingsTest, TimelineStateNodesPickTheirTimelineAndState)
{
    VXTimeline* other = AddTimeline("Other");
    VLayer* own = AddLayer(timeline, 0.0f, 100.0f, "Own");
    auto* set = AddNode<VSetTimelineStateNode>(own, kSetTimelineStateNodeType);
    auto* get = AddNode<VGetTimelineStateNode>(own, kGetTimelineStateNodeType);
    EXPECT_EQ(BodyText([set] { set->DrawNodeUi(); }), "Timeline: None\r\nState: Play");
    EXPECT_EQ(BodyText([get] { get->DrawNodeUi(); }), "Timeline: None");

    auto setSettings = [set] { set->DrawSettings(); };
    Click(60.0f, LineY(0), setSettings);  // states: Stop .. No change
    Click(60.0f, RowY(0, 4), setSettings);
    EXPECT_EQ(set->TargetPlayState.Value(), PlayheadMode_LoopSection);
    Click(60.0f, LineY(1), setSettings);  // None, Show, Other
    Click(60.0f, RowY(1, 2), setSettings);
    EXPECT_EQ(set->TargetTimeline.Value(), other);
    EXPECT_EQ(BodyText([set] { set->DrawNodeUi(); }), "Timeline: Other\r\nState: Loop section");

    auto getSettings = [get] { get->DrawSettings(); };
    Click(60.0f, LineY(0), getSettings);
    Click(60.0f, RowY(0, 1), getSettings);
    EXPECT_EQ(get->TargetTimeline.Value(), timeline);
    Click(60.0f, LineY(0), getSettings);
    Click(60.0f, RowY(0, 0), getSettings);
    EXPECT_EQ(get->TargetTimeline.Value(), nullptr) << "None clears";
}
