// The controller windows' frame on a test window in real Dear ImGui frames: zoom to 2x in 48
// steps about the mouse (Alt: the centre), pan, the Ctrl limits of option 2, Escape's order of
// calls, the rubber band's release notice before the selection, and the tab and quick-tips
// sizes at UI scale 2.
#include "ui/UiTestKit.h"

#include "ui/KeyboardState.h"
#include "ui/VWindowBase.h"
#include "ui/windows/VScrollableNodesWindow.h"
#include "ui/windows/VScrollablePlainWindow.h"

#include <string>
#include <vector>

namespace
{
struct RecordingController : VPlainWindow
{
    const char* GetName() override { return "Canvas maps"; }
    void OnRectReleased(const glm::vec2&, const glm::vec2&) override { calls.push_back("released"); }
    void DrawSettingsPanel() override
    {
        ++settingsDraws;
        ImGui::TextUnformatted("settings");
    }
    void DrawContent(const glm::vec2& o, const glm::vec2&, ImDrawList*) override
    {
        origin = o;
        ++contentDraws;
    }
    void SelectRect(const glm::vec2&, const glm::vec2&) override { calls.push_back("select"); }
    void SelectRectAdd(const glm::vec2&, const glm::vec2&) override { calls.push_back("select add"); }
    void OnClick() override { calls.push_back("click"); }
    void OnKey(int& key) override { calls.push_back("key " + std::to_string(key)); }

    std::vector<std::string> calls;
    glm::vec2 origin{0.0f};
    int settingsDraws = 0, contentDraws = 0;
};

class PlainWindowTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        window.open = true;
        MouseTo(300, 300);
        Step();
        Step();
        window.calls.clear();
    }
    void TearDown() override
    {
        GetSelectionDrag() = SelectionDrag{};
        CurrentWindow = nullptr;
        IsControlDown = IsShiftDown = IsAltDown = false;
        UiScale = 1.0f;
        UiFrameTest::TearDown();
    }
    void Step()
    {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1000, 640), ImGuiCond_Always);
        if (bodyOptions == 0)
        {
            window.Draw(0);
        }
        else if (window.Begin(window.GetTitle().c_str(), ImGuiWindowFlags_NoScrollbar))
        {
            // Windows that begin themselves pass their options to the body.
            window.DrawBody(bodyOptions);
            ImGui::End();
        }
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
        io.MouseWheel = 0.0f;
        for (int i = 0; i < 5; ++i) io.MouseDown[i] = mouseHeld[i];
    }
    void Wheel(float notches)
    {
        ImGui::GetIO().MouseWheel = notches;
        Step();
    }
    void PressKey(int code)
    {
        Key(code, true);
        Step();
        Key(code, false);
        Step();
    }
    void Drag(glm::vec2 from, glm::vec2 to, int button = 0)
    {
        MouseTo(from.x, from.y);
        Step();
        MouseDown(true, button);
        Step();
        for (int i = 1; i <= 6; ++i)
        {
            const glm::vec2 p = from + (to - from) * (float(i) / 6.0f);
            MouseTo(p.x, p.y);
            Step();
        }
        MouseDown(false, button);
        Step();
        Step();
    }
    glm::vec2 Content(glm::vec2 screen) const
    {
        return (screen - window.windowPosition + window.view->pan) / window.ContentScale();
    }

    RecordingController window;
    unsigned bodyOptions = 0;
};

TEST_F(PlainWindowTest, WheelZoomsAboutTheMouseWithinLevelsOneToFortyEight)
{
    struct Case
    {
        float level, notch, expected;
    };
    for (const Case c : {Case{47, 1, 48}, Case{48, 1, 48}, Case{2, -1, 1}, Case{1, -1, 1}, Case{8, 1, 9}})
    {
        window.view->zoomLevel = c.level;
        window.view->pan = glm::vec2(-96, -288);
        MouseTo(420, 333);
        Step();
        const glm::vec2 before = Content(glm::vec2(420, 333));
        const glm::vec2 panBefore = window.view->pan;
        Wheel(c.notch);
        EXPECT_FLOAT_EQ(window.view->zoomLevel, c.expected) << c.level << " " << c.notch;
        const glm::vec2 after = Content(glm::vec2(420, 333));
        EXPECT_NEAR(after.x, before.x, 1e-3f);
        EXPECT_NEAR(after.y, before.y, 1e-3f);
        if (c.level == c.expected)
        {
            EXPECT_EQ(window.view->pan, panBefore);
        }
    }
    EXPECT_GT(window.contentDraws, 0);
    EXPECT_GT(window.settingsDraws, 0) << "the controller's settings panel fills the settings area";
}

// A touch pad reports a notch in parts: they add up to whole levels instead of each taking one.
TEST_F(PlainWindowTest, PartsOfAWheelNotchAddUpToOneLevel)
{
    window.view->zoomLevel = 24;
    MouseTo(420, 333);
    Step();
    float levels[4] = {};
    for (float& level : levels)
    {
        Wheel(0.5f);
        level = window.view->zoomLevel;
    }
    EXPECT_EQ(std::vector<float>(levels, levels + 4), (std::vector<float>{24, 25, 25, 26}));
}

TEST_F(PlainWindowTest, AltWheelZoomsAboutTheCentreAndOptionTwoWithCtrlStopsTheView)
{
    window.view->zoomLevel = 24;
    MouseTo(200, 200);
    Step();
    ImGui::GetIO().KeyAlt = true;
    Step();
    const glm::vec2 centre = window.windowPosition + window.contentSize * 0.5f;
    const glm::vec2 before = Content(centre);
    Wheel(1);
    EXPECT_FLOAT_EQ(window.view->zoomLevel, 25);
    EXPECT_NEAR(Content(centre).x, before.x, 1e-3f);
    EXPECT_NEAR(Content(centre).y, before.y, 1e-3f);
    ImGui::GetIO().KeyAlt = false;

    bodyOptions = 2;
    ImGui::GetIO().KeyCtrl = true;
    Step();
    const glm::vec2 pan = window.view->pan;
    Wheel(1);
    Drag(glm::vec2(300, 300), glm::vec2(340, 330), 2);
    EXPECT_FLOAT_EQ(window.view->zoomLevel, 25);
    EXPECT_EQ(window.view->pan, pan);
    ImGui::GetIO().KeyCtrl = false;
    Step();
    Drag(glm::vec2(300, 300), glm::vec2(340, 330), 2);
    EXPECT_NE(window.view->pan, pan) << "the middle button pans without Ctrl";
}

TEST_F(PlainWindowTest, EscapeOverTheContentCallsOnKeyThenOnClickOverTheSettingsOnlyOnKey)
{
    MouseTo(300, 300);
    Step();
    PressKey(UiKey_Escape);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"key 27", "click"}));
    window.calls.clear();
    MouseTo(900, 300);  // the settings area (right quarter)
    Step();
    PressKey(UiKey_Escape);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"key 27"}));
}

TEST_F(PlainWindowTest, ARubberBandTellsOfItsReleaseBeforeTheSelection)
{
    Drag(glm::vec2(100, 100), glm::vec2(300, 250));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"click", "released", "select"}));
    window.calls.clear();
    ImGui::GetIO().KeyCtrl = true;
    Step();
    Drag(glm::vec2(100, 100), glm::vec2(300, 250));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"released", "select add"})) << "Ctrl keeps the selection";
    window.calls.clear();
    ImGui::GetIO().KeyCtrl = false;
    Step();
    Drag(glm::vec2(100, 100), glm::vec2(105, 104));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"click"})) << "ten pixels or less select nothing";
}

TEST_F(PlainWindowTest, TheTabKeepsItsPixelsAndTheQuickTipsGrowWithTheScale)
{
    UiScale = 2.0f;
    window.quickTipsButton = true;
    Step();
    EXPECT_FLOAT_EQ(window.quickTipsSize, 36.0f);
    // The tab: 24 x 32 pixels at the content's right edge, halfway down; a click hides the
    // settings, a second shows them again.
    const glm::vec2 tab(window.windowPosition.x + window.contentSize.x - 12.0f,
                        window.windowPosition.y + window.contentSize.y * 0.5f);
    MouseTo(tab.x, tab.y);
    Step();
    MouseDown(true);
    Step();
    MouseDown(false);
    Step();
    EXPECT_FLOAT_EQ(window.splitRatio, 1.0f);
    const glm::vec2 tab2(window.windowPosition.x + window.contentSize.x - 12.0f - ImGui::GetStyle().ItemSpacing.x,
                         window.windowPosition.y + window.contentSize.y * 0.5f + 15.0f);
    MouseTo(tab2.x, tab2.y);
    Step();
    MouseDown(true);
    Step();
    MouseDown(false);
    Step();
    EXPECT_FLOAT_EQ(window.splitRatio, 0.75f);
    // 16 pixels below the tab's middle is outside it whatever the UI scale.
    window.calls.clear();
    const float below = window.windowPosition.y + window.contentSize.y * 0.5f + 17.0f;
    MouseTo(window.windowPosition.x + window.contentSize.x - 12.0f, below);
    Step();
    MouseDown(true);
    Step();
    MouseDown(false);
    Step();
    EXPECT_FLOAT_EQ(window.splitRatio, 0.75f);
}
}  // namespace

namespace
{
TEST_F(PlainWindowTest, TheQuickTipsButtonOpensTheWindowsTopic)
{
    std::string opened;
    QuickTipsOpener = [&](const char* topic) { opened = topic ? topic : ""; };
    window.quickTipsButton = true;
    Step();
    MouseTo(window.quickTipsMin.x + 5, window.quickTipsMin.y + 5);
    Step();
    MouseDown(true);
    Step();
    MouseDown(false);
    Step();
    QuickTipsOpener = nullptr;
    EXPECT_EQ(opened, "Canvas maps");
}
}  // namespace
