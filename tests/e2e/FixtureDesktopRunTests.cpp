// Placing a DMX fixture from the viewport in the running desktop program with real X input: a
// right click on the floor opens the add menu, "DMX fixture" lists the fixture models of the
// program's fixtures folder, choosing the test model puts a fixture of it on the stage, and
// FILE > "Save" writes it into "Viewport" as an object of type 6 with its model and address.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A 2 x 2 RGB panel of 50 x 50 cm, its pixels connected in row order.
std::string TestModelFile()
{
    std::string text = "<fixture><manufacturer><name>Tests</name><dateofcreation>2026-01-01 10:00:00</dateofcreation>"
                       "</manufacturer><product><name>Test Panel</name><shape>grid</shape><gridrows>2</gridrows>"
                       "<gridcolumns>2</gridcolumns><objreference></objreference><pixel><type>RGB</type></pixel>"
                       "<notes>made by the fixture desktop run</notes></product><properties><panel><width>50</width>"
                       "<height>50</height></panel></properties><pixels>";
    for (int i = 0; i < 4; ++i)
    {
        char pixel[96];
        std::snprintf(pixel, sizeof pixel, "<pixel i=\"%d\"><rx>%g</rx><ry>%g</ry></pixel>", i, -0.25 + 0.5 * (i % 2),
                      -0.25 + 0.5 * (i / 2));
        text += pixel;
    }
    return text + "</pixels><order>0;1;2;3</order></fixture>";
}
}  // namespace

TEST(FixtureDesktopRun, ADmxFixtureFromTheAddMenuIsSavedInTheViewport)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    vxtest::WriteFile(desktop.Program().DataDir() / "fixtures" / "Test Panel.xml", TestModelFile());
    const fs::path folder = desktop.Program().Folder().Path() / "Rig";
    fs::create_directories(folder);
    const fs::path project = folder / "Rig.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev", "Viewport": {"Objects": []}})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    vxtest::TextMatch timelines;
    ASSERT_TRUE(desktop.WaitForText("TIMELINES", {}, 30s, &timelines)) << desktop.Error();
    desktop.WaitFrames(30);
    const vxtest::ScreenPoint floor{timelines.box.x + 700, timelines.box.y - 120};
    ASSERT_TRUE(desktop.MoveTo(floor));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.RightClick(floor));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.WaitForText("Add content objects:", {}, 10s)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("DMX fixture")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.ClickPopupItem("Test Panel")) << desktop.Error();
    desktop.WaitFrames(30);
    const fs::path shot = desktop.Program().Folder().Path() / "fixture-placed.png";
    desktop.Screenshot(shot);
    if (const char* keep = std::getenv("VX_E2E_SHOTS"); keep && *keep)
        fs::copy_file(shot, fs::path(keep) / "fixture-placed.png", fs::copy_options::overwrite_existing);

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    const std::string fixtures = "[.Viewport.Objects[]? | select(.Type == 6)]";
    std::string count;
    for (int i = 0; i < 100 && count != "1"; ++i)
    {
        count = vxtest::Jq(fixtures + " | length", project);
        if (count != "1") desktop.WaitFrames(10);
    }
    EXPECT_EQ(count, "1") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq(fixtures + "[0].Name", project), "\"Test Panel\"");
    EXPECT_EQ(vxtest::Jq(fixtures + "[0].Data.Fixture", project), "\"Test Panel\"");
    EXPECT_EQ(vxtest::Jq(fixtures + "[0].Data[\"Start universe\"]", project), "1");
    EXPECT_EQ(vxtest::Jq(fixtures + "[0].Data[\"Start channel\"]", project), "1");
    EXPECT_EQ(vxtest::Jq(fixtures + "[0].Data.Resolution | join(\"x\")", project), "\"320x320\"");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
