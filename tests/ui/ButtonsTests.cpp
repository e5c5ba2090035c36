// Image buttons, icon check boxes, the collapsable bar and its menu, and turned icons, clicked
// through real frames.
#include "UiTestKit.h"

#include "PopupInputKit.h"
#include "ui/Buttons.h"

#include <imgui_internal.h>

#include <functional>

namespace
{
class ButtonsTest : public UiFrameTest, public vxtest::PopupInput
{
protected:
    void Frame() override { UiFrameTest::Frame(draw); }
    // Presses and releases the left button at (x, y); the frame of the release is the last.
    void ClickAt(float x, float y) { Click(ImVec2(x, y), 0); }

    std::function<void()> draw;
    const ImTextureID tex = reinterpret_cast<ImTextureID>(1);
};

TEST_F(ButtonsTest, ADisabledImageButtonNeverReportsAPressAndAnEnabledOneDoes)
{
    struct Case
    {
        bool disabled;
        int presses;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases)
    {
        int presses = 0;
        draw = [&] {
            ImGui::SetCursorScreenPos(ImVec2(20, 20));
            if (IconButton("img", tex, ImVec2(20, 20), ImVec2(2, 2), 5, ImVec4(1, 1, 1, 1), c.disabled)) ++presses;
        };
        ClickAt(30, 30);
        Frame();
        EXPECT_EQ(presses, c.presses) << "disabled " << c.disabled;
    }
}

TEST_F(ButtonsTest, AnIconCheckboxTogglesOnAClickUnlessDisabled)
{
    struct Case
    {
        bool disabled;
        bool after;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases)
    {
        bool value = false;
        int clicks = 0;
        draw = [&] {
            ImGui::SetCursorScreenPos(ImVec2(20, 20));
            if (ImageCheckbox("Tick", &value, tex, 7, ImVec4(1, 0, 0, 1), c.disabled)) ++clicks;
        };
        ClickAt(28, 28);
        EXPECT_EQ(value, c.after) << "disabled " << c.disabled;
        EXPECT_EQ(clicks, c.after ? 1 : 0);
    }
}

TEST_F(ButtonsTest, TheCollapsableBarFoldsOnAClickAndItsMenuAsksForAllWithoutFoldingItself)
{
    bool open = true;
    int result = 0;
    int lastResult = 0;
    draw = [&] {
        result = CollapsableButton(ImGui::GetWindowDrawList(), "bar", ImVec2(20, 20), ImVec2(200, 12), &open);
        if (result) lastResult = result;
    };
    ClickAt(50, 25);
    EXPECT_FALSE(open);
    // Folded, the bar is twice as high: a click on its lower half unfolds it.
    ClickAt(50, 40);
    EXPECT_TRUE(open);

    struct Case
    {
        const char* entry;
        int result;
    } cases[] = {{"Expand all", 2}, {"Collapse all", 1}};
    for (const Case& c : cases)
    {
        lastResult = 0;
        Click(ImVec2(50, 25), 1);
        ASSERT_TRUE(PopupOpen("CollapsableButton_contextMenu")) << c.entry;
        ASSERT_TRUE(ChooseInTopPopup(c.entry)) << c.entry;
        EXPECT_EQ(lastResult, c.result) << c.entry;
        EXPECT_TRUE(open) << c.entry << " leaves this bar's own state alone";
        Frame();
        EXPECT_FALSE(PopupOpen("CollapsableButton_contextMenu"));
    }

    Click(ImVec2(50, 25), 1);
    ASSERT_TRUE(ChooseInTopPopup("Collapse"));
    EXPECT_FALSE(open);
}

TEST(ButtonRulesPlain, OnlyWholeQuarterTurnsTurnAnIcon)
{
    // Corners in drawing order: top left, top right, bottom right, bottom left. A clockwise
    // quarter turn shows the picture's top-left corner at the top right.
    CreateHeadlessUiContext();
    ImVec2 upright[4];
    AtlasIconCornerUvs(5, 0.0f, upright);
    struct Case
    {
        float degrees;
        int turns;
    } cases[] = {{0.0f, 0}, {45.0f, 0}, {90.0f, 1}, {180.0f, 2}, {270.0f, 3}, {360.0f, 0}, {-90.0f, 0}};
    for (const Case& c : cases)
    {
        ImVec2 uv[4];
        AtlasIconCornerUvs(5, c.degrees, uv);
        for (int corner = 0; corner < 4; ++corner)
        {
            EXPECT_EQ(uv[(corner + c.turns) % 4].x, upright[corner].x) << c.degrees << " corner " << corner;
            EXPECT_EQ(uv[(corner + c.turns) % 4].y, upright[corner].y) << c.degrees << " corner " << corner;
        }
    }
    ImGui::DestroyContext();
}
}  // namespace
