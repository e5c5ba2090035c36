// The settings of "Set video output state" in real Dear ImGui frames: the combo offers "None"
// and the video outputs of the controller in order, and each pick is one undo step.
#include "logic/LogicTestKit.h"

#include "logicdata/ProcessNodes.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"

namespace
{
class VideoOutputStateSettingsTest : public uitest::PanelHarness<logictest::LogicNodesTest>
{
protected:
    void SetUp() override
    {
        PanelHarness::SetUp();
        controller = CreateVideoOutputController(nullptr);
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override
    {
        controller->Outputs.clear();
        DestroyVideoOutputController();
        PanelHarness::TearDown();
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 300), [this] {
            if (node) node->DrawSettings();
        });
    }
    VideoOutput* Output(const char* name)
    {
        VideoOutput* output = CreateObjectWithNewId<VideoOutput>(&environment, glm::ivec2(64, 36));
        output->Name.SetText(name);
        controller->Outputs.push_back(output);
        return output;
    }
    int32_t Steps() const { return static_cast<int32_t>(undo->History().size()); }

    HeadlessImGui imgui;
    VideoOutputEnvironment environment;
    VideoOutputController* controller = nullptr;
    VSetVideoOutputStateNode* node = nullptr;
};
} // namespace

TEST_F(VideoOutputStateSettingsTest, TheComboListsNoneAndEveryOutputAndAPickIsOneUndoStep)
{
    VideoOutput* left = Output("Left");
    VideoOutput* right = Output("Right");
    node = static_cast<VSetVideoOutputStateNode*>(Make(kSetVideoOutputStateNodeType));
    const float y = FindItem("Video output##tlList", ImVec2(400, 300), 60.0f, 290.0f);
    ASSERT_GE(y, 0.0f);
    Click(60.0f, y + 2.0f);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    auto entries = PopupEntriesDown(60.0f, y, 290.0f);
    ASSERT_EQ(entries.size(), 3u);  // None, Left, Right
    undo->ClearHistory();
    Click(60.0f, entries[2].second + 2.0f);
    EXPECT_EQ(node->TargetVideoOutput.Value(), right);
    EXPECT_EQ(Steps(), 1);
    Click(60.0f, y + 2.0f);
    entries = PopupEntriesDown(60.0f, y, 290.0f);
    ASSERT_EQ(entries.size(), 3u);
    Click(60.0f, entries[1].second + 2.0f);
    EXPECT_EQ(node->TargetVideoOutput.Value(), left);
    Click(60.0f, y + 2.0f);
    Click(60.0f, PopupEntriesDown(60.0f, y, 290.0f).at(0).second + 2.0f);
    EXPECT_EQ(node->TargetVideoOutput.Value(), nullptr);
    EXPECT_EQ(Steps(), 3);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->TargetVideoOutput.Value(), left);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->TargetVideoOutput.Value(), right);
}

// Outputs named alike up to a "##" are listed and shown chosen by their whole names, and each
// entry is its own output.
TEST_F(VideoOutputStateSettingsTest, OutputNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    VideoOutput* left = Output("Wall##left");
    VideoOutput* right = Output("Wall##right");
    node = static_cast<VSetVideoOutputStateNode*>(Make(kSetVideoOutputStateNodeType));
    node->TargetVideoOutput.SetSilently(left);
    auto shown = [this] {
        std::string text;
        PanelFrame(ImVec2(400, 300), [&] { text = TextDrawnBy([this] { node->DrawSettings(); }); });
        return text;
    };
    const std::string before = shown();
    EXPECT_NE(before.find("Wall##left"), std::string::npos) << before;

    const float y = FindItem("Video output##tlList", ImVec2(400, 300), 60.0f, 290.0f);
    ASSERT_GE(y, 0.0f);
    Click(60.0f, y + 2.0f);
    Redraw();  // the list as it stands once fitted to its rows
    const std::string listed = LettersOfTopPopup();
    ASSERT_FALSE(listed.empty()) << "the list is open";
    EXPECT_NE(listed.find("Wall##left"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Wall##right"), std::string::npos) << listed;
    const auto entries = PopupEntriesDown(60.0f, y, 290.0f);
    ASSERT_EQ(entries.size(), 3u);  // None, Wall##left, Wall##right
    Click(60.0f, entries[2].second + 2.0f);
    EXPECT_EQ(node->TargetVideoOutput.Value(), right);
    const std::string after = shown();
    EXPECT_NE(after.find("Wall##right"), std::string::npos) << after;
}
