// The Preferences window in the running desktop program, driven with real X input: opened from
// the EDIT menu, its General tab's "Start with blank project" ticked and its UI tab's
// "Show system clock" cleared; the user's preferences.json holds both at once, before the
// program is quit. The Vornet, UE and Files tabs are opened from the tab column too.
#include "e2e/DesktopDriver.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <thread>
#include <sstream>

using namespace std::chrono_literals;

namespace
{
// The bool stored under name, or -1 when there is none (or the file cannot be read).
int StoredBool(const std::filesystem::path& file, const char* name)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document doc;
    doc.Parse(text.str().c_str());
    if (!doc.IsObject() || !doc.HasMember(name) || !doc[name].IsBool()) return -1;
    return doc[name].GetBool() ? 1 : 0;
}

// Waits until the preference holds the value (the window writes it in the frame of the click).
bool WaitForStored(const std::filesystem::path& file, const char* name, int value)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until)
    {
        if (StoredBool(file, name) == value) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}
}  // namespace

TEST(PreferencesDesktopRun, TheWindowMenuOpensPreferencesAndEachClickIsStoredAtOnce)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    ASSERT_TRUE(desktop.Start()) << desktop.Error();
    const std::filesystem::path prefs = desktop.Program().ConfigDir() / "preferences.json";
    // The start-up wrote every missing preference with its default.
    ASSERT_TRUE(WaitForStored(prefs, "BlankProject", 0));
    ASSERT_TRUE(WaitForStored(prefs, "ShowClock", 1));

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("EDIT", "Preferences")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("PREFERENCES", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Start with blank project")) << desktop.Error();
    EXPECT_TRUE(WaitForStored(prefs, "BlankProject", 1)) << "the click did not reach preferences.json";

    // The tab column holds General, UI, Vornet, UE and Files one under the other: "UI" is
    // found one step above "Vornet" (its own two letters occur in other labels too).
    vxtest::TextMatch vornet, files;
    ASSERT_TRUE(desktop.WaitForText("Vornet", {}, 5s, &vornet)) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Files", {}, 5s, &files)) << desktop.Error();
    const int step = (files.box.y - vornet.box.y) / 2;
    ASSERT_GT(step, 0);
    ASSERT_TRUE(desktop.Click({vornet.box.Centre().x, vornet.box.Centre().y - step})) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Show system clock")) << desktop.Error();
    EXPECT_TRUE(WaitForStored(prefs, "ShowClock", 0)) << "the UI tab's click did not reach preferences.json";

    // The other three tabs draw their first rows.
    const struct
    {
        const char* tab;
        const char* row;
    } tabs[] = {{"Vornet", "Vornet projects path:"}, {"UE", "Unreal Engine 5.5 path:"}, {"Files", "Empty cache"}};
    for (const auto& t : tabs)
    {
        if (std::string(t.tab) == "UE")
            ASSERT_TRUE(desktop.Click({vornet.box.Centre().x, vornet.box.Centre().y + step})) << desktop.Error();
        else
            ASSERT_TRUE(desktop.ClickText(t.tab)) << desktop.Error();
        EXPECT_TRUE(desktop.WaitForText(t.row, {}, 10s)) << t.tab << ": " << desktop.Error();
    }

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s)) << "File > Quit did not end the run";
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    EXPECT_EQ(StoredBool(prefs, "BlankProject"), 1);
    EXPECT_EQ(StoredBool(prefs, "ShowClock"), 0);
}
