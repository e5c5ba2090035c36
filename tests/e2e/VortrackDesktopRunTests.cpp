// The Vortrack system and sensor made from the viewport in the running desktop program with real
// X input: WINDOW > "Viewport", a right click on the floor opens the add menu, "Vortrack system"
// puts a system there, a right click on another spot of the floor and "Vortrack sensor" a
// sensor, FILE > "Save" writes both: the saved "Viewport" holds one object of type 18 and one of
// type 17 with their numbered names.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// The add menu opened by a right click on the floor, `dx` pixels left of the spot the driver's
// own floor click uses (where the first object now stands: a click on it opens its own menu).
bool OpenFloorAddMenuLeftOf(vxtest::DesktopDriver& desktop, int dx)
{
    vxtest::TextMatch timelines;
    if (!desktop.WaitForText("TIMELINES", {}, 30s, &timelines)) return false;
    const vxtest::ScreenPoint at{timelines.box.x + 700 - dx, timelines.box.y - 120};
    if (!desktop.MoveTo(at)) return false;
    desktop.WaitFrames(5);
    if (!desktop.RightClick(at)) return false;
    desktop.WaitFrames(10);
    return desktop.WaitForText("Add content objects:", {}, 10s);
}
}  // namespace

TEST(VortrackDesktopRun, TheAddMenusVortrackSystemAndSensorAreSavedWithTheStage)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Vortrack";
    fs::create_directories(folder);
    const fs::path project = folder / "Vortrack.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev", "Viewport": {"Objects": []}})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("WINDOW", "Viewport")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.OpenFloorAddMenu(10)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Vortrack system")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(OpenFloorAddMenuLeftOf(desktop, 250)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Vortrack sensor")) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "vortrack-created.png");

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    const std::string systems = "[.Viewport.Objects[]? | select(.Type == 18)]";
    const std::string sensors = "[.Viewport.Objects[]? | select(.Type == 17)]";
    std::string counts;
    for (int i = 0; i < 100 && counts != "1 1"; ++i)
    {
        counts = vxtest::Jq(systems + " | length", project) + " " + vxtest::Jq(sensors + " | length", project);
        if (counts != "1 1") desktop.WaitFrames(10);
    }
    EXPECT_EQ(counts, "1 1") << vxtest::Jq(".Viewport", project);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    EXPECT_EQ(vxtest::Jq(systems + "[0].Name", project), "\"Vortrack system 0\"") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq(sensors + "[0].Name", project), "\"Vortrack sensor 0\"") << vxtest::Jq(".Viewport", project);
    // Each with its own "Data": the system's run switch off, its sensor list empty.
    EXPECT_EQ(vxtest::Jq(systems + "[0].Data.Running", project), "false") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq(systems + "[0].Data.Sensors | length", project), "0") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(desktop.Program().LatestLog().find("is not available yet"), std::string::npos);
}
