// Image buttons, icon check boxes, the collapsable bar and its menu, and turned icons, clicked
// through real frames.
#include "UiTestKit.h"

#include "ImGuiTextCapture.h"
#include "PopupInputKit.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Preferences.h"
#include "support/TestFolders.h"
#include "ui/Buttons.h"
#include "ui/Tooltips.h"

#include <imgui_internal.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// An image button without an image (a negative uv) still takes its click; a locked check box
// takes none and leaves its value.
TEST_F(ButtonsTest, AnImagelessButtonClicksAndALockedCheckboxDoesNot)
{
    int presses = 0, lockedPresses = 0;
    bool value = true;
    draw = [&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        if (ImageButtonCore(ImGui::GetID("bare"), tex, ImVec2(20, 20), ImVec2(-1, -1), ImVec2(-1, -1), ImVec2(0, 0),
                            ImVec4(1, 1, 1, 1), false, false, false))
            ++presses;
        ImGui::SetCursorScreenPos(ImVec2(20, 80));
        if (CheckboxLockable("Locked", &value, true)) ++lockedPresses;
    };
    ClickAt(30, 30);
    EXPECT_EQ(presses, 1);
    ClickAt(28, 88);
    EXPECT_EQ(lockedPresses, 0);
    EXPECT_TRUE(value);
    EXPECT_EQ(GImGui->HoveredId, 0u) << "a locked check box has no hover";
}

// The small buttons the lists and setting pages use take a click on their own rectangle, and
// only there: the delete cross, the page button, the formatted invisible button and the icon
// button that turns its icon.
TEST_F(ButtonsTest, EachSmallButtonTakesTheClickOnItsRectangleOnly)
{
    struct Case
    {
        const char* what;
        std::function<bool()> button;
    } cases[] = {
        {"delete cross", [] { return DeleteIconButton(ImVec2(16, 16), IM_COL32_WHITE); }},
        {"page button", [] { return ActiveButton("Page", false); }},
        {"formatted invisible button", [] { return InvisibleButtonF(ImVec2(30, 16), 0, "row %d", 7); }},
        {"turned icon button",
         [this] { return IconImageButton("turn", tex, ImVec2(16, 16), ImVec2(2, 2), 5, IM_COL32_WHITE, false, 90.0f); }},
    };
    for (const Case& c : cases)
    {
        int presses = 0;
        draw = [&] {
            ImGui::SetCursorScreenPos(ImVec2(40, 40));
            if (c.button()) ++presses;
        };
        ClickAt(48, 48);
        EXPECT_EQ(presses, 1) << c.what;
        ClickAt(48, 120);
        ClickAt(20, 48);
        EXPECT_EQ(presses, 1) << c.what << " took a click beside it";
    }
}

// A shortcut button answers its key as a click, but not while a text field has the keyboard,
// nor while it is off; without a key only a click presses it.
TEST_F(ButtonsTest, AShortcutButtonTakesItsKeyUnlessATextFieldIsActive)
{
    struct Case
    {
        const char* what;
        int key;
        bool enabled;
        bool typing;
        int presses;
    } cases[] = {{"the key", UiKey_Enter, true, false, 1},
                 {"the key while typing", UiKey_Enter, true, true, 0},
                 {"the key while off", UiKey_Enter, false, false, 0},
                 {"no key given", -1, true, false, 0}};
    for (const Case& c : cases)
    {
        int presses = 0;
        char text[16] = "";
        draw = [&] {
            // The button first: the field that has the keyboard is still active when it looks.
            ImGui::SetCursorScreenPos(ImVec2(20, 80));
            if (ButtonWithShortcut("Add", ImVec2(80, 0), c.enabled, c.key)) ++presses;
            ImGui::SetCursorScreenPos(ImVec2(20, 20));
            ImGui::InputTextMultiline("##field", text, sizeof(text), ImVec2(200, 40));
        };
        if (c.typing) ClickAt(40, 28);  // the field takes the keyboard
        Frame();
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[UiKey_Enter] = true;
        Frame();
        io.KeysDown[UiKey_Enter] = false;
        Frame();
        EXPECT_EQ(presses, c.presses) << c.what;
        ClickAt(600, 380);  // away: the field lets go
    }
}

// A menu entry with an icon shows its icon on its own row whether its sub-menu is shut or
// open: while the sub-menu is open, the icon still belongs to the menu that holds the entry.
TEST_F(ButtonsTest, AMenuEntrysIconStaysOnItsRowWhileItsSubMenuIsOpen)
{
    bool open = false;
    draw = [&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        open = BeginMenuWithIcon("Tools", tex, true, 5, ImVec4(1, 1, 1, 1));
        if (open)
        {
            ImGui::MenuItem("Inside");
            ImGui::EndMenu();
        }
    };
    // The windows whose draw lists hold a picture of the icon sheet, and where it stands.
    auto iconWindows = [this] {
        std::vector<std::pair<std::string, ImVec2>> found;
        for (ImGuiWindow* window : GImGui->Windows)
        {
            if (!window || !window->WasActive) continue;
            const ImDrawList& list = *window->DrawList;
            for (const ImDrawCmd& cmd : list.CmdBuffer)
                if (cmd.ElemCount > 0 && cmd.GetTexID() == tex)
                    found.emplace_back(window->Name, list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset)])].pos);
        }
        return found;
    };
    struct Case
    {
        const char* what;
        bool click;
        bool open;
    } cases[] = {{"shut", false, false}, {"open", true, true}};
    for (const Case& c : cases)
    {
        if (c.click) ClickAt(40, 28);
        Frame();
        Frame();
        ASSERT_EQ(open, c.open) << c.what;
        const auto found = iconWindows();
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].first, "Test") << c.what;
        EXPECT_FLOAT_EQ(found[0].second.x, 20.0f) << c.what;
        EXPECT_FLOAT_EQ(found[0].second.y, 20.0f) << c.what;
    }
}

// A framed button with an icon reads in the text log as an ImGui button does, its label in
// brackets, with or without an icon sheet to draw from.
TEST_F(ButtonsTest, AnIconTextButtonLogsItsLabelAsAButton)
{
    struct Case
    {
        const char* what;
        ImTextureID texture;
    } cases[] = {{"with its icon", tex}, {"without a sheet", nullptr}};
    std::string asButton;
    draw = [&] { asButton = TextDrawnBy([] { ImGui::Button("Show in Explorer"); }); };
    Frame();
    ASSERT_NE(asButton.find('['), std::string::npos) << asButton;
    for (const Case& c : cases)
    {
        std::string text;
        draw = [&] { text = TextDrawnBy([&] { ShowInExplorerButton(ImVec2(0, 0), c.texture); }); };
        Frame();
        EXPECT_EQ(text, asButton) << c.what;
    }
}

// A menu entry with an icon answers as a menu item does: chosen on the button's release
// anywhere along its row, which closes the menu.
TEST_F(ButtonsTest, AnIconMenuEntryIsChosenOnReleaseAndClosesItsMenu)
{
    int chosen = 0;
    draw = [&] {
        if (ImGui::Button("Open")) ImGui::OpenPopup("links");
        if (ImGui::BeginPopup("links"))
        {
            ImGui::MenuItem("A much longer neighbour entry");
            if (MenuItemSelectable("Site", tex, 5, ImVec4(1, 1, 1, 1))) ++chosen;
            ImGui::EndPopup();
        }
    };
    ClickAt(20, 15);
    ASSERT_TRUE(PopupOpen("links"));
    Frame();
    const ImGuiID id = ImHashStr("##selectable_ex", 0, ImHashStr("Site", 0, TopPopup()->ID));
    ImVec2 at;
    ASSERT_TRUE(HoverInTopPopup(id, at));
    // Past the short label, where only a row as wide as the menu reaches.
    at.x = TopPopup()->Rect().Max.x - 12.0f;
    Mouse(at);
    Frame();
    Mouse(at, 0, true);
    Frame();
    EXPECT_EQ(chosen, 0) << "chosen on the release, not the press";
    Mouse(at, 0, false);
    Frame();
    EXPECT_EQ(chosen, 1);
    Frame();
    EXPECT_FALSE(PopupOpen("links"));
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

// The DMX swatch sits on its line as ImGui's baseline-aligned buttons do: at the cursor on a
// line of its own or beside a widget of the same padding, lowered beside a taller-padded widget so
// that both texts share the line's baseline, and never raised over the line above.
TEST_F(ButtonsTest, TheSwatchSitsOnItsLineAsABaselineAlignedButtonDoes)
{
    const float padding = ImGui::GetStyle().FramePadding.y;
    struct Case
    {
        const char* what;
        float before;  // frame padding of a button before the swatch on its line; < 0: none
        float lowered; // how far below the line's top the swatch should start
    } cases[] = {{"on a line of its own", -1.0f, 0.0f},
                 {"beside a button of the style's padding", padding, 0.0f},
                 {"beside a button of padding 12", 12.0f, 12.0f - padding}};
    for (const Case& c : cases)
    {
        float lineTop = 0.0f, top = 0.0f;
        draw = [&] {
            ImGui::SetCursorScreenPos(ImVec2(20, 40));
            ImGui::TextUnformatted("row above");
            lineTop = ImGui::GetCursorScreenPos().y;
            if (c.before >= 0.0f)
            {
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, c.before));
                ImGui::Button("tall");
                ImGui::PopStyleVar();
                ImGui::SameLine();
            }
            LabelValueSwatchButton("Ch 1", "200", ImVec2(40, 40), ImVec4(0.5f, 0.5f, 0.5f, 1));
            top = ImGui::GetItemRectMin().y;
        };
        Frame();
        EXPECT_EQ(top - lineTop, c.lowered) << c.what;
    }
}

// An icon-and-text button asked to fill the line ends where the line ends, its icon inside:
// the room for the icon widens only a button that fits its label.
TEST_F(ButtonsTest, AnIconTextButtonFillingTheLineEndsAtItsEdge)
{
    struct Case
    {
        const char* what;
        float width;
        float fromEdge;  // how far the button should end before the line's right edge; < 0: fits the label
    } cases[] = {{"filling to the edge", -FLT_MIN, 0.0f}, {"filling to one pixel short", -1.0f, 1.0f}, {"fitting", 0.0f, -1.0f}};
    for (const Case& c : cases)
    {
        ImRect item;
        float edge = 0.0f;
        draw = [&] {
            ImGui::SetCursorPos(ImVec2(20, 40));
            edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
            IconTextButton("Show in Explorer", ImVec2(c.width, 24.0f), tex, 67);
            item = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        };
        Frame();
        const ImGuiStyle& style = ImGui::GetStyle();
        if (c.fromEdge >= 0.0f)
            EXPECT_EQ(item.Max.x, edge - c.fromEdge) << c.what;
        else
            EXPECT_FLOAT_EQ(item.GetWidth(), ImGui::CalcTextSize("Show in Explorer").x + style.FramePadding.x * 3.0f + 24.0f)
                << c.what;
        EXPECT_EQ(item.GetHeight(), 24.0f) << c.what;
    }
}

// The icon cells the buttons sample: a small icon its cell, a large one (from 102) a tenth of the
// sheet's width over its whole height, icon 112 the whole sheet.
// A name combo shows as much of its preview as a combo of the same width shows of the same text:
// the preview is cut where the arrow starts, at every width.
TEST_F(ButtonsTest, ANameCombosPreviewIsCutWhereAComboCutsIt)
{
    const std::string preview = "Point 1 (Front)";
    for (float width = 40.0f; width <= 200.0f; width += 6.0f)
    {
        std::string shown[2];
        for (int named = 0; named < 2; ++named)
        {
            draw = [&] {
                ImGui::SetCursorScreenPos(ImVec2(20, 20));
                ImGui::SetNextItemWidth(width);
                const bool open = named ? BeginNameCombo("##pair", preview) : ImGui::BeginCombo("##pair", preview.c_str());
                if (open) ImGui::EndCombo();
            };
            Frame();
            shown[named] = LettersDrawnInWindow(ImGui::FindWindowByName("Test"));
        }
        EXPECT_EQ(shown[1], shown[0]) << "width " << width;
    }
}

// The point-capture tools' "Snap to vertex" box switches the program's one flag, stores it at
// once for the next start, and explains itself once the pointer rests on it.
TEST_F(ButtonsTest, TheVertexSnapOptionSwitchesTheFlagStoresItAndExplainsItself)
{
    vxtest::ScopedAppFolders folders;
    int64_t now = 1000;
    SetTooltipClock([&] { return now; });
    SetVertexSnap(false);
    bool tipShown = false;
    draw = [&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        DrawVertexSnapOption();
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        tipShown = tip && tip->Active;
    };
    for (bool expected : {true, false})
    {
        ClickAt(28, 28);
        EXPECT_EQ(GetVertexSnap(), expected);
        bool stored = !expected;
        ASSERT_TRUE(ReadBoolPreference("VertexSnap", stored));
        EXPECT_EQ(stored, expected);
    }
    Frame();
    EXPECT_FALSE(tipShown);
    now += kTooltipDelayNs;
    Frame();
    EXPECT_TRUE(tipShown);
    SetTooltipClock(nullptr);
}

TEST(ButtonRulesPlain, IconButtonsSampleTheirCellOfTheSheet)
{
    CreateHeadlessUiContext();
    struct Case
    {
        int icon;
        ImVec2 uv0, uv1;
    } cases[] = {{105, {0.3f, 1.0f}, {0.4f, 0.0f}}, {102, {0.0f, 1.0f}, {0.1f, 0.0f}}, {112, {0.0f, 1.0f}, {1.0f, 0.0f}},
                 {5, IconUv(5), IconUv(5) + ImVec2(0.04f, -0.125f)}};
    for (const Case& c : cases)
    {
        ImVec2 uv0, uv1;
        IconUvPair(c.icon, uv0, uv1);
        EXPECT_NEAR(uv0.x, c.uv0.x, 1e-6f) << c.icon;
        EXPECT_NEAR(uv0.y, c.uv0.y, 1e-6f) << c.icon;
        EXPECT_NEAR(uv1.x, c.uv1.x, 1e-6f) << c.icon;
        EXPECT_NEAR(uv1.y, c.uv1.y, 1e-6f) << c.icon;
    }
    ImGui::DestroyContext();
}

// The DMX swatch's value reads black on a bright level and white on a dark one, with the label
// grey between; a value text that is no level counts as 0, one past 255 as 255.
TEST(ButtonRulesPlain, TheSwatchWritesItsValueBlackFrom128AndWhiteUpTo127)
{
    CreateHeadlessUiContext();
    struct Case
    {
        const char* value;
        ImU32 colour;
        float grey;
    } cases[] = {{"127", PaletteColorU32(1), (1.0f - 127 / 255.0f) * 0.5f + 127 / 255.0f},
                 {"128", PaletteColorU32(0), (1.0f - 128 / 255.0f) * 0.1f + 128 / 255.0f * 0.5f},
                 {"0", PaletteColorU32(1), 0.5f},
                 {"255", PaletteColorU32(0), 0.5f},
                 {"999", PaletteColorU32(0), 0.5f},
                 {"level", PaletteColorU32(1), 0.5f}};
    for (const Case& c : cases)
    {
        ImU32 colour = 0;
        float grey = -1.0f;
        SwatchTextColours(c.value, colour, grey);
        EXPECT_EQ(colour, c.colour) << c.value;
        EXPECT_NEAR(grey, c.grey, 1e-6f) << c.value;
    }
    ImGui::DestroyContext();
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
