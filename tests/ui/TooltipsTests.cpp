// Hover-timed tooltips on an injectable clock, and dialog button rows.
#include "UiTestKit.h"

#include "core/object/vocabulary/TooltipTexts.h"
#include "ui/Tooltips.h"

#include <imgui_internal.h>

namespace
{
class TooltipsTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        SetTooltipClock([this] { return now; });
        Frame([] {});  // the window exists from here on, so the next frame can hover it
    }
    void TearDown() override
    {
        SetTooltipClock(nullptr);
        UiFrameTest::TearDown();
    }
    // Draws two buttons, the first with a delayed tooltip; true when the tooltip is shown.
    bool TooltipFrame(bool force = false, const char* title = "Title", const char* text = "text")
    {
        bool shown = false;
        Frame([&] {
            UpdateKeyboardState();
            ImGui::Button("A", ImVec2(100, 30));
            DelayedTooltip(title, text, force);
            ImGui::Button("B", ImVec2(100, 30));
            DelayedTooltip("Other", "text", force);
            ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
            shown = tip && tip->Active;
        });
        return shown;
    }
    int64_t now = 1000;
};

TEST_F(TooltipsTest, ShownAfterTheDelayOnly)
{
    MouseTo(50, 20);
    EXPECT_FALSE(TooltipFrame());  // the timer starts here
    now += 1000000000;
    EXPECT_FALSE(TooltipFrame());
    now += 1000000;
    EXPECT_TRUE(TooltipFrame());
}

TEST_F(TooltipsTest, MouseMoveRestartsTheWait)
{
    MouseTo(50, 20);
    TooltipFrame();
    now += 900000000;
    MouseTo(51, 20);
    EXPECT_FALSE(TooltipFrame());
    now += 900000000;
    EXPECT_FALSE(TooltipFrame());  // 0.9 s since the move
    now += 101000000;
    EXPECT_TRUE(TooltipFrame());
}

TEST_F(TooltipsTest, ForcedAtOnceAndNothingWithoutText)
{
    MouseTo(50, 20);
    EXPECT_TRUE(TooltipFrame(true));
    now += 2000000000;
    EXPECT_FALSE(TooltipFrame(true, nullptr, nullptr));
    // An empty text (a description or note that is not filled in) is no text: no empty box.
    EXPECT_FALSE(TooltipFrame(true, nullptr, ""));
    EXPECT_TRUE(TooltipFrame(true, "Title", ""));
}

// A text or a picture has no id of its own. One that comes under a resting pointer (a list
// scrolled by the wheel, a panel opening there) waits its second like any item, and so does the
// next one the pointer lands on; the pointer resting on the same text (a readout whose width
// changes included) still shows it.
TEST_F(TooltipsTest, AnItemWithoutAnIdWaitsTheDelayToo)
{
    auto shown = [] {
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        return tip && tip->Active;
    };
    MouseTo(20, 12);
    bool tip = false;
    Frame([&] {
        UpdateKeyboardState();
        ImGui::Button("A", ImVec2(100, 30));
        DelayedTooltip(nullptr, "about A", false);
    });
    now += 2000000000;
    // The button has moved away and a line of text lies under the pointer; the button is drawn
    // first, so it lets go of the timer before the text is hovered.
    auto scrolled = [&](const char* text, float y) {
        Frame([&] {
            UpdateKeyboardState();
            ImGui::SetCursorPos(ImVec2(8, 200));
            ImGui::Button("A", ImVec2(100, 30));
            DelayedTooltip(nullptr, "about A", false);
            ImGui::SetCursorPos(ImVec2(8, y));
            ImGui::TextUnformatted(text);
            DelayedTooltip(nullptr, "about the text", false);
            tip = shown();
        });
    };
    scrolled("Universe 1", 8);
    EXPECT_FALSE(tip) << "a text that came under the pointer shows at once";
    now += 1001000000;
    scrolled("Universe 1", 8);
    EXPECT_TRUE(tip) << "the pointer rested on the text for the delay";
    // A live readout that grows by a digit is still the same text.
    scrolled("Universe 10", 8);
    EXPECT_TRUE(tip) << "a text that changed width waits again";
    // Scrolled by one line: another text under the same resting pointer waits again.
    scrolled("Universe 2", 4);
    EXPECT_FALSE(tip) << "the next text shows at once";
}

// The first line is shown whole however long; each later line is cut to 95 characters.
TEST_F(TooltipsTest, OnlyTheLinesAfterTheFirstAreCut)
{
    const std::string longLine(120, 'x');
    struct Case
    {
        std::vector<std::string> lines;
        std::string widest;
    } cases[] = {
        {{longLine}, longLine},
        {{"x", longLine}, std::string(95, 'x')},
        {{longLine, longLine + longLine}, longLine},
    };
    for (const Case& c : cases)
    {
        float width = 0.0f;
        MouseTo(50, 20);
        for (int frame = 0; frame < 3; ++frame)
            Frame([&] {
                ImGui::Button("A", ImVec2(100, 30));
                DelayedTooltipLines(nullptr, c.lines, true, IM_COL32_WHITE);
                ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
                width = tip && tip->Active ? tip->DC.CursorMaxPos.x - tip->DC.CursorStartPos.x : 0.0f;
            });
        EXPECT_FLOAT_EQ(width, ImGui::CalcTextSize(c.widest.c_str()).x) << c.lines.size() << " lines";
    }
}

// A built-in text by its index: its line breaks make lines and an empty line (two breaks) stays
// an empty line; an index outside the table shows nothing.
TEST_F(TooltipsTest, BuiltInTextsKeepTheirLinesAndEmptyLines)
{
    SetTooltipTextTable(TooltipTexts.data(), TooltipTextCount);
    struct Case
    {
        int index;
        int lines;  // 0: no tooltip
    } cases[] = {{0, 1}, {28, 3}, {3, 5}, {37, 4}, {-1, 0}, {TooltipTextCount, 0}};
    for (const Case& c : cases)
    {
        MouseTo(50, 20);
        float height = -1.0f;
        for (int frame = 0; frame < 3; ++frame)
        {
            Frame([&] {
                UpdateKeyboardState();
                ImGui::Button("A", ImVec2(100, 30));
                DelayedTooltipById(nullptr, c.index);
                ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
                height = tip && tip->Active ? tip->DC.CursorMaxPos.y - tip->DC.CursorStartPos.y : 0.0f;
            });
            now += 1100000000;
        }
        EXPECT_FLOAT_EQ(height, c.lines * ImGui::GetFontSize()) << "text " << c.index;
        // The next case starts its own wait.
        MouseTo(500, 500);
        Frame([&] {
            ImGui::Button("A", ImVec2(100, 30));
            DelayedTooltipById(nullptr, c.index);
        });
    }
    SetTooltipTextTable(nullptr, 0);
}

// A text cut to its line length or its buffer ends before a character that does not fit whole:
// the tooltip shows as wide as the whole characters before the cut, never a broken glyph.
TEST_F(TooltipsTest, ACutTextKeepsOnlyWholeCharacters)
{
    const std::string e = "\xC3\xA9";  // two bytes
    struct Case
    {
        const char* what;
        size_t whole;  // bytes of plain text that fit before the cut
        std::function<void(const std::string&)> show;
    } cases[] = {
        {"second line", 94, [](const std::string& text) { DelayedTooltipLines(nullptr, {"x", text}, true, IM_COL32_WHITE); }},
        {"formatted title line", 94, [](const std::string& text) { DelayedTooltipf("T", true, "%s", text.c_str()); }},
        {"wrapped tooltip", 254, [](const std::string& text) { ShowTooltipWrapped(5000.0f, "%s", text.c_str()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto width = [&](const std::string& text) {
            float w = 0.0f;
            MouseTo(50, 20);
            for (int frame = 0; frame < 3; ++frame)
                Frame([&] {
                    ImGui::Button("A", ImVec2(100, 30));
                    c.show(text);
                    ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
                    w = tip && tip->Active ? tip->DC.CursorMaxPos.x - tip->DC.CursorStartPos.x : 0.0f;
                });
            return w;
        };
        const std::string plain(c.whole, 'x');
        const float expected = width(plain);
        ASSERT_GT(expected, 0.0f);
        // The two-byte character straddles the cut.
        EXPECT_FLOAT_EQ(width(plain + e + "yyy"), expected);
    }
}

TEST_F(TooltipsTest, DialogButtonsResults)
{
    struct Case
    {
        int kind;
        int key;
        bool textActive;
        int expect;
    } cases[] = {
        {Dialog_SaveCancel, UiKey_Escape, false, DialogResult_None},
        {Dialog_SaveCancel, UiKey_Enter, false, DialogResult_Save},
        {Dialog_Ok, UiKey_Escape, true, DialogResult_Cancel},
        {Dialog_YesNo, UiKey_Escape, true, DialogResult_None},
        {Dialog_YesNo, UiKey_Escape, false, DialogResult_No},
        {9, UiKey_Enter, false, DialogResult_None},
        // Every kind's Enter and Escape, as the shared row table gives them.
        {Dialog_Ok, UiKey_Enter, false, DialogResult_Ok},
        {Dialog_YesNo, UiKey_Enter, false, DialogResult_Yes},
        {Dialog_YesNoCancel, UiKey_Enter, false, DialogResult_Yes},
        {Dialog_YesNoCancel, UiKey_Escape, false, DialogResult_Cancel},
        {Dialog_SaveDontSaveCancel, UiKey_Enter, false, DialogResult_Save},
        {Dialog_SaveDontSaveCancel, UiKey_Escape, false, DialogResult_Cancel},
        {Dialog_OkCancel, UiKey_Enter, false, DialogResult_Ok},
        {Dialog_OkCancel, UiKey_Escape, false, DialogResult_Cancel},
        {Dialog_LockCancel, UiKey_Enter, false, DialogResult_Ok},
        {Dialog_LockCancel, UiKey_Escape, false, DialogResult_Cancel},
        {Dialog_Close, UiKey_Enter, false, DialogResult_Cancel},
        {Dialog_Close, UiKey_Escape, true, DialogResult_Cancel},
        // Enter is refused while a field is edited, whatever the kind.
        {Dialog_Ok, UiKey_Enter, true, DialogResult_None},
        {Dialog_OkCancel, UiKey_Escape, true, DialogResult_None},
        {-1, UiKey_Escape, false, DialogResult_None},
    };
    for (const Case& c : cases)
    {
        char buf[16] = "x";
        int result = -1;
        auto draw = [&] {
            // The field after the row: during the row it is still the active item.
            result = DialogButtons(c.kind, 300.0f, "Question?");
            if (c.textActive)
            {
                ImGui::SetKeyboardFocusHere();
                ImGui::InputText("##t", buf, sizeof(buf));
            }
        };
        MouseTo(900, 700);
        Frame(draw);
        Frame(draw);
        Key(c.key, true);
        Frame(draw);
        Key(c.key, false);
        EXPECT_EQ(result, c.expect) << c.kind << "/" << c.key;
    }
}

// A row whose first button is disabled gives its result neither on a click nor on Enter; its
// other buttons and Escape still answer.
TEST_F(TooltipsTest, ADisabledFirstButtonGivesNoResult)
{
    const float w = (300.0f - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    struct Case
    {
        bool enabled;
        bool click;  // else Enter
        float x;
        int expect;
    } cases[] = {
        {true, false, 0.0f, DialogResult_Save},
        {false, false, 0.0f, DialogResult_None},
        {true, true, 18.0f, DialogResult_Save},
        {false, true, 18.0f, DialogResult_None},
        {false, true, 8 + w + ImGui::GetStyle().ItemSpacing.x + 10, DialogResult_DontSave},
    };
    for (const Case& c : cases)
    {
        int result = -1;
        auto draw = [&] { result = DialogButtonsFirstEnabled(Dialog_SaveCancel, 300.0f, c.enabled); };
        MouseTo(c.click ? c.x : 900.0f, c.click ? 18.0f : 700.0f);
        Frame(draw);
        Frame(draw);
        if (c.click)
        {
            MouseDown(true);
            Frame(draw);
            MouseDown(false);
            Frame(draw);
        }
        else
        {
            Key(UiKey_Enter, true);
            Frame(draw);
            Key(UiKey_Enter, false);
        }
        EXPECT_EQ(result, c.expect) << c.enabled << " " << c.click << " " << c.x;
    }
}

TEST_F(TooltipsTest, CancelOfSaveCancelIsDontSave)
{
    int result = 0;
    auto draw = [&] { result = DialogButtons(Dialog_SaveCancel, 300.0f, "%s", ""); };
    const float w = (300.0f - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    MouseTo(8 + w + ImGui::GetStyle().ItemSpacing.x + 10, 8 + 10);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    EXPECT_EQ(result, DialogResult_DontSave);
}
}  // namespace

namespace
{
// A row of width -1 takes the message's width: the buttons share it, less the gaps between them,
// so a click just inside each button's edge gives that button's result.
TEST_F(TooltipsTest, ARowOfTheMessagesWidthSharesItAmongItsButtons)
{
    const char* message = "Remove every selected object from the stage?";
    struct Case
    {
        int kind;
        float share;
        std::vector<int> results;
    } cases[] = {
        {Dialog_YesNo, 0.5f, {DialogResult_Yes, DialogResult_No}},
        {Dialog_YesNoCancel, 0.33f, {DialogResult_Yes, DialogResult_No, DialogResult_Cancel}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float gap = style.ItemSpacing.x;
        const float button = (ImGui::CalcTextSize(message).x - gap * float(c.results.size() - 1)) * c.share;
        // The row starts at the window's padding, its buttons below the message.
        const float top = style.WindowPadding.y + ImGui::CalcTextSize(message).y + style.ItemSpacing.y + 4.0f;
        for (size_t i = 0; i < c.results.size(); ++i)
            for (float inside : {2.0f, button - 2.0f})
            {
                const float x = style.WindowPadding.x + float(i) * (button + gap) + inside;
                int result = -1;
                auto draw = [&] { result = DialogButtons(c.kind, -1.0f, "%s", message); };
                MouseTo(x, top);
                Frame(draw);
                MouseDown(true);
                Frame(draw);
                MouseDown(false);
                Frame(draw);
                EXPECT_EQ(result, c.results[i]) << "button " << i << " at " << x;
            }
    }
}
} // namespace
