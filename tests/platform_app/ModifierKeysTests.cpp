// The modifiers a window's key and mouse events carry: the keys held on the window, whatever
// bits the window system stamped on the event (X11 stamps the state before the key), through
// the real window entry points of the headless back end.
#include "platform_app/HeadlessBackend.h"
#include "platform_app/KeyCodes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace vxapp;

namespace
{
constexpr unsigned kNone = 0;
constexpr unsigned kShift = KeyModifier_Shift;
constexpr unsigned kCtrl = KeyModifier_Control;
constexpr unsigned kAlt = KeyModifier_Alt;

struct KeyStep
{
    int code;
    unsigned stamped; // the window system's bits on the event
    bool down;
    unsigned held;    // what the event passed on must carry
};

struct ModifierCase
{
    const char* name;
    std::vector<KeyStep> steps;
};
void PrintTo(const ModifierCase& c, std::ostream* out) { *out << c.name; }

class WindowEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.Initialise(RendererOptions{}));
        WindowFormat format;
        format.width = 64;
        format.height = 32;
        window = backend.CreateAppWindow(format, 0);
        ASSERT_NE(window, nullptr);
        keyDown = window->GetSignalKeyDown().connect([this](const KeyEvent& e) { seen.push_back(e.modifiers); });
        keyUp = window->GetSignalKeyUp().connect([this](const KeyEvent& e) { seen.push_back(e.modifiers); });
        mouse = window->GetSignalMouse().connect([this](const MouseEvent& e) { mouseSeen.push_back(e.modifiers); });
    }
    void Key(int code, unsigned stamped, bool down) { window->DeliverKey(code, stamped, down, false); }
    unsigned Click(unsigned stamped)
    {
        MouseEvent e;
        e.kind = MouseEvent_Down;
        e.modifiers = stamped;
        window->DeliverMouse(e);
        return mouseSeen.back();
    }

    HeadlessBackend backend;
    std::unique_ptr<AppWindow> window;
    ScopedConnection keyDown, keyUp, mouse;
    std::vector<unsigned> seen, mouseSeen;
};

class WindowModifiers : public WindowEvents, public ::testing::WithParamInterface<ModifierCase>
{
};
}  // namespace

TEST_P(WindowModifiers, EachEventCarriesTheModifiersHeldAfterIt)
{
    for (const KeyStep& step : GetParam().steps)
    {
        Key(step.code, step.stamped, step.down);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), step.held) << "key " << step.code << (step.down ? " down" : " up");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, WindowModifiers,
    ::testing::Values(
        // X11: the press of Ctrl says nothing of Ctrl, its release still says Ctrl.
        ModifierCase{"CtrlVInTheX11Order",
                     {{KeyCode_LeftControl, kNone, true, kCtrl},
                      {KeyCode_A + 21, kCtrl, true, kCtrl},
                      {KeyCode_A + 21, kCtrl, false, kCtrl},
                      {KeyCode_LeftControl, kCtrl, false, kNone},
                      {KeyCode_A + 21, kNone, true, kNone}}},
        // A window system that stamps the state after the key.
        ModifierCase{"CtrlVStampedAfterTheKey",
                     {{KeyCode_RightControl, kCtrl, true, kCtrl},
                      {KeyCode_A + 21, kCtrl, true, kCtrl},
                      {KeyCode_RightControl, kNone, false, kNone}}},
        ModifierCase{"ShiftTappedAlone",
                     {{KeyCode_LeftShift, kNone, true, kShift}, {KeyCode_LeftShift, kShift, false, kNone}}},
        ModifierCase{"ShiftTappedWhileCtrlIsHeld",
                     {{KeyCode_LeftControl, kNone, true, kCtrl},
                      {KeyCode_RightShift, kCtrl, true, kCtrl | kShift},
                      {KeyCode_RightShift, kCtrl | kShift, false, kCtrl},
                      {KeyCode_LeftAlt, kCtrl, true, kCtrl | kAlt},
                      {KeyCode_LeftAlt, kCtrl | kAlt, false, kCtrl}}},
        ModifierCase{"OneOfTwoCtrlKeysLetGo",
                     {{KeyCode_LeftControl, kNone, true, kCtrl},
                      {KeyCode_RightControl, kCtrl, true, kCtrl},
                      {KeyCode_LeftControl, kCtrl, false, kCtrl},
                      {KeyCode_RightControl, kCtrl, false, kNone}}},
        // Pressed while another window had the focus: only the ordinary key's stamp tells.
        ModifierCase{"CtrlPressedBeforeTheFocusCame",
                     {{KeyCode_A + 2, kCtrl, true, kCtrl},
                      {KeyCode_A + 2, kCtrl, false, kCtrl},
                      {KeyCode_LeftControl, kCtrl, false, kNone}}},
        ModifierCase{"CtrlReleasedWhereThisWindowDidNotHearIt",
                     {{KeyCode_LeftControl, kNone, true, kCtrl},
                      {KeyCode_A + 2, kCtrl, true, kCtrl},
                      {KeyCode_A + 2, kNone, false, kNone}}},
        ModifierCase{"AltTappedAlone", {{KeyCode_RightAlt, kNone, true, kAlt}, {KeyCode_RightAlt, kAlt, false, kNone}}}),
    [](const ::testing::TestParamInfo<ModifierCase>& info) { return std::string(info.param.name); });

TEST_F(WindowEvents, FocusLossLetsGoOfTheModifiersAndMouseEventsCarryTheHeldOnes)
{
    Key(KeyCode_LeftControl, kNone, true);
    Key(KeyCode_LeftShift, kCtrl, true);
    EXPECT_EQ(Click(kNone), kCtrl | kShift);  // the button's own stamp does not count
    window->DeliverFocus(false);
    EXPECT_EQ(Click(kCtrl | kShift), kNone);  // released while elsewhere
    Key(KeyCode_A, kNone, true);
    EXPECT_EQ(seen.back(), kNone);

    // The release of Ctrl still stamped Ctrl, then a click: nothing is held any more.
    Key(KeyCode_LeftControl, kNone, true);
    Key(KeyCode_LeftControl, kCtrl, false);
    EXPECT_EQ(Click(kCtrl), kNone);
}
