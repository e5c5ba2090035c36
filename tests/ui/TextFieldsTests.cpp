// Composite text fields and buttons typed into and clicked through real frames.
#include "UiTestKit.h"

#include "ui/Buttons.h"
#include "ui/TextFields.h"
#include "ui/WindowRegistry.h"
#include "ImGuiTextCapture.h"

#include <imgui_internal.h>

#include <algorithm>

namespace
{
class TextFieldsTest : public UiFrameTest
{
protected:
    // A click right of the email field's local half's text (the half starts at the window's left
    // edge), which puts the caret at its end: a frame for the move, the press and the release.
    void ClickRightOfTheLocalHalf(const std::function<void()>& draw)
    {
        MouseTo(60, 8 + ImGui::GetFrameHeight() * 0.5f);
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        MouseDown(false);
        Frame(draw);
    }
};

TEST_F(TextFieldsTest, TemplateNameDropsFileNameCharacters)
{
    char name[32] = "";
    bool selection = false;
    bool focus = true;
    auto draw = [&] {
        if (focus) ImGui::SetKeyboardFocusHere();
        focus = false;
        TemplateNameInput(name, false, &selection);
    };
    Frame(draw);
    Frame(draw);
    Type("a/b:c");
    Frame(draw);
    EXPECT_STREQ(name, "abc");
}

TEST_F(TextFieldsTest, EmailSplitsAtTheFirstAt)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {{"me@host.org", "me@host.org"}, {"a@b@c", "a@b@c"}, {"", "@"}, {"plain", "plain@"}};
    for (const Case& c : cases)
    {
        std::string address = c.in;
        Frame([&] { EmailField(address); });
        EXPECT_EQ(address, c.out) << c.in;
    }
}

TEST_F(TextFieldsTest, SearchFieldPlaceholderAndClear)
{
    char buf[32] = "abc";
    bool focus = false;
    bool result = false;
    auto draw = [&] { result = SearchField("##search", buf, sizeof(buf), nullptr, &focus); };
    Frame(draw);
    // The clear cross sits at the right end of the frame (window padding 8, width 584).
    const float h = ImGui::GetFrameHeight();
    MouseTo(8 + 584 - h * 0.5f - ImGui::GetStyle().FramePadding.x, 8 + h * 0.5f);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    EXPECT_TRUE(result);
    EXPECT_STREQ(buf, "");
}

TEST_F(TextFieldsTest, OpenWindowButtonOpensTheEntry)
{
    if (!WindowRegistry) BuildWindowRegistry();
    CloseAllWindows();
    auto draw = [&] { OpenWindowMenuItem(ImVec2(200, 24), nullptr, Window_Console); };
    MouseTo(50, 18);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    EXPECT_TRUE(RegistryEntry(Window_Console)->window->open);
}

TEST_F(TextFieldsTest, LockedCheckboxIgnoresClicks)
{
    bool value = false;
    bool r = true;
    auto draw = [&] { r = CheckboxLockable("Locked", &value, true); };
    MouseTo(14, 14);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    EXPECT_FALSE(r);
    EXPECT_FALSE(value);
}

using ButtonRules = UiFrameTest;

TEST_F(ButtonRules, IconUvRules)
{
    ImVec2 uv0, uv1;
    IconUvPair(105, uv0, uv1);
    EXPECT_NEAR(uv0.x, 0.3f, 1e-6f);
    EXPECT_NEAR(uv1.x, 0.4f, 1e-6f);
    EXPECT_EQ(uv1.y, 0.0f);
    IconUvPair(112, uv0, uv1);
    EXPECT_EQ(uv0.x, 0.0f);
    EXPECT_EQ(uv1.x, 1.0f);
    ImVec2 upright[4], turned[4];
    AtlasIconCornerUvs(5, 45.0f, turned);
    AtlasIconCornerUvs(5, 0.0f, upright);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(turned[i].x, upright[i].x);
    AtlasIconCornerUvs(5, 90.0f, turned);
    EXPECT_EQ(turned[1].x, upright[0].x);
    EXPECT_EQ(turned[1].y, upright[0].y);
}
}  // namespace

namespace
{
TEST(ButtonRulesPlain, IconTooltipLookup)
{
    static const IconTooltipRecord records[] = {{85, "Restore", "Restore to default"}, {2, "Lock", ""}};
    SetIconTooltipTable(records, 2);
    ASSERT_NE(FindIconTooltip(85), nullptr);
    EXPECT_STREQ(FindIconTooltip(85)->title, "Restore");
    EXPECT_EQ(FindIconTooltip(3), nullptr);
    SetIconTooltipTable(nullptr, 0);
}
}  // namespace

namespace
{
using SmallWidgetsTest = UiFrameTest;

TEST_F(SmallWidgetsTest, ShortcutKeyOnlyWithoutActiveItem)
{
    struct Case
    {
        int key;
        bool textActive;
        bool expect;
    } cases[] = {{-1, false, false}, {UiKey_Enter, false, true}, {UiKey_Enter, true, false}};
    for (const Case& c : cases)
    {
        char buf[8] = "";
        bool r = false;
        bool focus = c.textActive;
        auto draw = [&] {
            r = ButtonWithShortcut("Go", ImVec2(60, 20), true, c.key);
            if (c.textActive)
            {
                if (focus) ImGui::SetKeyboardFocusHere();
                focus = false;
                ImGui::InputText("##t", buf, sizeof(buf));
            }
        };
        MouseTo(900, 700);
        Frame(draw);
        Frame(draw);
        Key(UiKey_Enter, true);
        Frame(draw);
        Key(UiKey_Enter, false);
        EXPECT_EQ(r, c.expect) << c.key << "/" << c.textActive;
        Frame(draw);
    }
}

TEST_F(SmallWidgetsTest, WidgetsDrawInAFrame)
{
    bool flag = true, open = true;
    int collapse = -1;
    const auto tex = reinterpret_cast<ImTextureID>(1);
    Frame([&] {
        SelectableEx("Row", tex, 0, ImVec2(0, 0), 4, ImVec4(1, 1, 1, 1));
        MenuItemHighlighted("Entry", 0, "Ctrl+S", true);
        LabelValueSwatchButton("Ch 1", "200", ImVec2(40, 40), ImVec4(0.5f, 0.5f, 0.5f, 1));
        IconImageButton("turn", tex, ImVec2(20, 20), ImVec2(2, 2), 5, IM_COL32_WHITE, false, 90.0f);
        DeleteIconButton(ImVec2(16, 16), IM_COL32_WHITE);
        ActiveButton("Page", true);
        ImageCheckbox("Icon", &flag, tex, 7, ImVec4(1, 0, 0, 1));
        collapse = CollapsableButton(ImGui::GetWindowDrawList(), "bar", ImGui::GetCursorScreenPos(), ImVec2(100, 10), &open);
        IconTextButton("Text", ImVec2(0, 24), tex, 67);
    });
    EXPECT_EQ(collapse, 0);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(open);
}
}  // namespace

namespace
{
using FilePathRowTest = UiFrameTest;

}

TEST_F(FilePathRowTest, ResultCodesOfTheRow)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float rowY = 8 + style.CellPadding.y + ImGui::GetFrameHeight() * 0.5f;
    const float browseX = 8 + 0.7f * 584 + 2 * style.CellPadding.x + 12;
    const float explorerX = browseX + 12 + 2 * style.CellPadding.x + 20;
    struct Case
    {
        const char* path;
        float x;
        int expected;
    } cases[] = {
        {"/tmp/show", browseX, FilePath_Browse},
        {"/tmp/show", explorerX, FilePath_Explorer},
        {"", explorerX, FilePath_None},  // drawn disabled: a click reports nothing
        {"", browseX, FilePath_Browse},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "path '" << c.path << "' x " << c.x);
        std::string path = c.path;
        int result = FilePath_None;
        auto draw = [&] { result = std::max(result, FilePathField("row", path, 0)); };
        MouseTo(c.x, rowY);
        Frame(draw);
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        MouseDown(false);
        Frame(draw);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(path, c.path);
    }
}

TEST_F(FilePathRowTest, TypingEditsAtOnceAndLeavingReportsOnce)
{
    std::string path = "/a";
    std::vector<int> results;
    auto draw = [&] { results.push_back(FilePathField("row", path, 0)); };
    // A click in the text field right of its text puts the caret at the end.
    MouseTo(300, 8 + ImGui::GetStyle().CellPadding.y + ImGui::GetFrameHeight() * 0.5f);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    Type("b");
    Frame(draw);
    EXPECT_EQ(path, "/ab");  // the caller's text changes on the typing frame
    EXPECT_EQ(results.back(), FilePath_Edited);
    // A click away from the row leaves the field: "left" once, then nothing.
    MouseTo(300, 300);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    Frame(draw);
    EXPECT_EQ(std::count(results.begin(), results.end(), FilePath_Left), 1);
    EXPECT_EQ(results.back(), FilePath_None);
}

// Typing "@" at the end of the local part moves on to the domain half; the "@" stays the
// fixed separator and what follows lands after it, before what the domain half already held.
TEST_F(TextFieldsTest, TypedSeparatorMovesOnToTheDomain)
{
    struct Case
    {
        const char* address;
        const char* typedAfter;  // typed once the domain half has the keyboard
        const char* expected;
    } cases[] = {{"me@", "host", "mex@host"}, {"me@host.org", "www.", "mex@www.host.org"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        std::string address = c.address;
        auto draw = [&] { EmailField(address); };
        ClickRightOfTheLocalHalf(draw);
        Type("x@");
        Frame(draw);
        Frame(draw);
        Type(c.typedAfter);
        Frame(draw);
        Frame(draw);
        EXPECT_EQ(address, c.expected);
        // Leave the field so the next case starts from a fresh click.
        Key(UiKey_Escape, true);
        Frame(draw);
        Key(UiKey_Escape, false);
        Frame(draw);
    }
}

// The selection flag reports the field's selection from the next frame on, and is left alone
// while another field is being edited.
TEST_F(TextFieldsTest, SelectionFlagFollowsItsOwnField)
{
    char name[32] = "show";
    char other[32] = "x";
    bool selection = false;
    int focus = 1;  // 1: the name field, 2: the other field
    auto draw = [&] {
        if (focus == 1) ImGui::SetKeyboardFocusHere();
        if (focus == 1) focus = 0;
        TemplateNameInput(name, false, &selection);
        if (focus == 2) ImGui::SetKeyboardFocusHere();
        if (focus == 2) focus = 0;
        ImGui::InputText("##other", other, sizeof(other));
    };
    Frame(draw);  // focus requested: the field selects all of its text
    Frame(draw);
    Frame(draw);
    EXPECT_TRUE(selection);
    focus = 2;
    Frame(draw);
    Frame(draw);
    selection = true;
    Frame(draw);
    EXPECT_TRUE(selection);  // another field is active: untouched
}

// In a table's second column (the Assets and Canvas maps windows put their search boxes
// there) the clear cross stays at the right end of the box, and a click inside the text
// leaves the text alone.
TEST_F(TextFieldsTest, SearchFieldInATableCellKeepsItsCrossAtTheRightEnd)
{
    struct Case
    {
        const char* name;
        float fromRightEnd;  // where the click lands, left of the box's right end, in frame heights
        const char* after;
    } cases[] = {{"cross", 0.5f, ""}, {"text", 4.0f, "abc"}};
    for (const Case& c : cases)
    {
        char buf[32] = "abc";
        bool focus = false;
        ImVec2 boxMin, boxMax;
        auto draw = [&] {
            if (ImGui::BeginTable("row", 2, ImGuiTableFlags_SizingFixedFit))
            {
                ImGui::TableSetupColumn("menu", ImGuiTableColumnFlags_WidthFixed, 200.0f);
                ImGui::TableSetupColumn("search", ImGuiTableColumnFlags_WidthStretch);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::TextUnformatted("Menu");
                ImGui::TableSetColumnIndex(1);
                boxMin = ImGui::GetCursorScreenPos();
                boxMax = boxMin + ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight());
                SearchField("##search", buf, sizeof(buf), nullptr, &focus);
                ImGui::EndTable();
            }
        };
        Frame(draw);
        Frame(draw);
        const float h = ImGui::GetFrameHeight();
        MouseTo(boxMax.x - h * c.fromRightEnd - ImGui::GetStyle().FramePadding.x, boxMin.y + h * 0.5f);
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        MouseDown(false);
        Frame(draw);
        EXPECT_STREQ(buf, c.after) << c.name;
    }
}

// A focus request puts the caret in the box at once and is cleared; what is typed then lands
// in the caller's buffer and counts as an edit.
TEST_F(TextFieldsTest, SearchFieldFocusRequestTakesTheKeyboardOnce)
{
    char buf[32] = "";
    bool focus = true;
    bool result = false;
    auto draw = [&] { result = SearchField("##search", buf, sizeof(buf), nullptr, &focus); };
    Frame(draw);
    EXPECT_FALSE(focus);
    Frame(draw);
    Type("lamp");
    Frame(draw);
    EXPECT_TRUE(result);
    EXPECT_STREQ(buf, "lamp");
}

// An "@" typed inside the local half (not at its end) is the separator too: it stays out of the
// local half, the domain half takes the keyboard, and the address keeps its one "@" frame after
// frame, where the field's own text used to push its tail into the domain again on every frame.
TEST_F(TextFieldsTest, AnAtTypedInsideTheLocalHalfMovesOnAndCopiesNothing)
{
    std::string address = "abcd@host";
    auto draw = [&] { EmailField(address); };
    ClickRightOfTheLocalHalf(draw);
    for (int i = 0; i < 2; ++i)
    {
        Key(UiKey_Left, true);
        Frame(draw);
        Key(UiKey_Left, false);
        Frame(draw);
    }
    Type("@");
    for (int i = 0; i < 4; ++i) Frame(draw);
    EXPECT_EQ(address, "abcd@host");
    EXPECT_EQ(ImGui::GetActiveID(), ImGui::GetCurrentContext()->InputTextState.ID);
    EXPECT_STREQ(ImGui::GetCurrentContext()->InputTextState.InitialTextA.Data, "host");
}

// The clear cross empties the box also while the caret is in it and text was just typed.
TEST_F(TextFieldsTest, SearchFieldCrossClearsWhileTheTextIsBeingEdited)
{
    char buf[32] = "";
    bool focus = true;
    auto draw = [&] { SearchField("##search", buf, sizeof(buf), nullptr, &focus); };
    Frame(draw);
    Frame(draw);
    Type("abc");
    Frame(draw);
    ASSERT_STREQ(buf, "abc");
    const float h = ImGui::GetFrameHeight();
    MouseTo(8 + 584 - h * 0.5f - ImGui::GetStyle().FramePadding.x, 8 + h * 0.5f);
    Frame(draw);
    MouseDown(true);
    Frame(draw);
    MouseDown(false);
    Frame(draw);
    Frame(draw);
    EXPECT_STREQ(buf, "");
}

// The template name field says a name is invalid only when its caller asks.
TEST_F(TextFieldsTest, TemplateNameShowsTheInvalidNameMessageOnlyWhenAsked)
{
    for (const bool invalid : {false, true})
    {
        char name[32] = "Intro";
        std::string text;
        Frame([&] { text = TextDrawnBy([&] { TemplateNameInput(name, invalid, nullptr); }); });
        EXPECT_EQ(text.find("Invalid name. Pick a new one.") != std::string::npos, invalid) << text;
    }
}

// A stored address may already be longer than the two halves may grow to together: the half being
// edited still holds all of its own text, so a Backspace at its end takes one character and
// nothing more. A 127-byte domain used to leave the local half a one-byte buffer: it showed empty
// while edited and its text could not be reached.
TEST_F(TextFieldsTest, EditingAHalfOfALongAddressKeepsItsText)
{
    struct Case
    {
        const char* local;
        size_t domainLength;
    } cases[] = {{"ab", 127}, {"abcdefghij", 120}, {"abcdefghij", 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.local);
        const std::string domain(c.domainLength, 'd');
        std::string address = std::string(c.local) + "@" + domain;
        auto draw = [&] { EmailField(address); };
        // Right of the local half's text, inside the half: the caret ends at the text's end.
        MouseTo(100, 8 + ImGui::GetFrameHeight() * 0.5f);
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        MouseDown(false);
        Frame(draw);
        Key(8, true);
        Frame(draw);
        Key(8, false);
        Frame(draw);
        const std::string local(c.local);
        EXPECT_EQ(address, local.substr(0, local.size() - 1) + "@" + domain);
        Key(UiKey_Escape, true);
        Frame(draw);
        Key(UiKey_Escape, false);
        // Past the double-click time, so the next case's click is a single one.
        for (int i = 0; i < 30; ++i) Frame(draw);
    }
}
