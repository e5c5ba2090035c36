// The settings of the ZELK pin table node in real Dear ImGui frames: a drag of "boxWH [mm]"
// changes the size at each step without an undo record and commits one when let go, the flip
// checkboxes are one undo step each, and "Random" is a plain switch outside the history.
#include "logic/LogicTestKit.h"

#include "logicdata/ZelkPinTableNode.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"

namespace
{
class ZelkPinTableSettingsTest : public uitest::PanelHarness<logictest::LogicNodesTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 300), [this] {
            if (node) node->DrawSettings();
        });
    }
    float ItemY(const char* label) { return FindItem(label, ImVec2(400, 300), 60.0f, 290.0f); }
    int32_t Steps() const { return static_cast<int32_t>(undo->History().size()); }

    HeadlessImGui imgui;
    VXZELKJSONPinTableNode* node = nullptr;
};
} // namespace

TEST_F(ZelkPinTableSettingsTest, ADragChangesTheBoxSizeAtOnceAndIsOneUndoStepWhenLetGo)
{
    node = static_cast<VXZELKJSONPinTableNode*>(Make(kZelkPinTableNodeType));
    ASSERT_FLOAT_EQ(node->BoxSize.Value(), 30.0f);
    const float y = ItemY("boxWH [mm]");
    ASSERT_GE(y, 0.0f);
    undo->ClearHistory();
    // Pressed, then moved right in steps while held.
    Mouse(60.0f, y + 2.0f, false);
    Redraw();
    Mouse(60.0f, y + 2.0f, true);
    Redraw();
    for (float x = 64.0f; x <= 80.0f; x += 4.0f)
    {
        Mouse(x, y + 2.0f, true);
        Redraw();
    }
    EXPECT_GT(node->BoxSize.Value(), 30.0f) << "the size follows the drag";
    EXPECT_EQ(Steps(), 0) << "no record while dragging";
    Mouse(80.0f, y + 2.0f, false);
    Redraw();
    Redraw();
    const float dragged = node->BoxSize.Value();
    EXPECT_GT(dragged, 30.0f);
    EXPECT_EQ(Steps(), 1) << "one record when let go";
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(node->BoxSize.Value(), 30.0f);
    ASSERT_TRUE(undo->Redo());
    EXPECT_FLOAT_EQ(node->BoxSize.Value(), dragged);
}

TEST_F(ZelkPinTableSettingsTest, TheFlipsAreUndoableAndRandomIsAPlainSwitch)
{
    node = static_cast<VXZELKJSONPinTableNode*>(Make(kZelkPinTableNodeType));
    undo->ClearHistory();
    const float flipX = ItemY("flipX");
    ASSERT_GE(flipX, 0.0f);
    Click(60.0f, flipX + 2.0f);
    EXPECT_TRUE(node->FlipX.Value());
    EXPECT_EQ(Steps(), 1);
    const float flipY = ItemY("flipY");
    ASSERT_GE(flipY, 0.0f);
    Click(60.0f, flipY + 2.0f);
    EXPECT_TRUE(node->FlipY.Value());
    EXPECT_EQ(Steps(), 2);
    const float random = ItemY("Random");
    ASSERT_GE(random, 0.0f);
    EXPECT_TRUE(node->random);
    Click(60.0f, random + 2.0f);
    EXPECT_FALSE(node->random);
    EXPECT_EQ(Steps(), 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(node->FlipY.Value());
    EXPECT_TRUE(node->FlipX.Value());
}
