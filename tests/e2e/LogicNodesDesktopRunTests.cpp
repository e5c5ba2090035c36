// The logic nodes from the desktop, driven with real X input: Window > Global variables,
// "Add group" named "Show"; then the layer's node window from the timeline editor, Shift+A,
// "expression" and Return. The saved project, read with jq, holds the group in the global list
// and an Expression node in the layer's "Setup".
#include "e2e/DesktopDriver.h"
#include "e2e/LogicShowProject.h"
#include "e2e/ProgramRun.h"
#include "e2e/TimelineEditorLanes.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LogicNodesRun, AGlobalGroupAndAnExpressionNodeAddedFromTheDesktopAreSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    const fs::path project = vxtest::WriteLogicShowProject(folder, /*forDesktop=*/true).project;
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    vxtest::TextMatch track;
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s, &track)) << desktop.Error();

    // Window > Global variables, "Add group", the name typed over the proposed one, "Add".
    ASSERT_TRUE(desktop.ClickMenuItem("WINDOW", "Global variables")) << desktop.Error();
    vxtest::TextMatch addGroup;
    ASSERT_TRUE(desktop.WaitForText("Add group", {}, 10s, &addGroup)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(addGroup.box.Centre()));
    desktop.WaitFrames(5);
    vxtest::TextMatch proposed;
    ASSERT_TRUE(desktop.WaitForText("Custom", {addGroup.box.x - 40, addGroup.box.y, 600, 200}, 10s, &proposed))
        << desktop.Error();
    ASSERT_TRUE(desktop.Click(proposed.box.Centre()));
    desktop.WaitFrames(3);
    ASSERT_TRUE(desktop.Key("ctrl+a"));
    ASSERT_TRUE(desktop.Type("Show"));
    desktop.WaitFrames(3);
    desktop.Screenshot(desktop.Program().Folder().Path() / "global-group.png");
    ASSERT_TRUE(desktop.ClickText("Add", {proposed.box.x - 40, proposed.box.y + proposed.box.h, 600, 80}))
        << desktop.Error();
    desktop.WaitFrames(5);
    desktop.Screenshot(desktop.Program().Folder().Path() / "global-variables.png");

    // Window > Timeline editor (shown already: closed and opened again), the layer opened by a
    // double-click, Shift+A over its canvas, "expression", Return.
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    const int row = lane.row;
    const int lanesLeft = lane.lanesLeft;
    vxtest::TextMatch label;
    ASSERT_TRUE(desktop.WaitForText(vxtest::kLogicShowLayerName, {lanesLeft, row - 20, 900, 40}, 10s, &label))
        << desktop.Error();
    // The node window opens once its title names the layer too.
    ASSERT_TRUE(desktop.DoubleClick({label.box.x + 40, row})) << desktop.Error();
    bool opened = false;
    for (int wait = 0; wait < 30 && !opened; ++wait)
    {
        desktop.WaitFrames(5);
        opened = desktop.FindText(vxtest::kLogicShowLayerName).size() >= 2;
    }
    ASSERT_TRUE(opened) << desktop.Error();
    std::vector<vxtest::TextMatch> titles = desktop.FindText(vxtest::kLogicShowLayerName);
    ASSERT_FALSE(titles.empty()) << desktop.Error();
    vxtest::TextMatch title = titles.front();
    for (const vxtest::TextMatch& t : titles)
        if (t.box.y < title.box.y) title = t;
    ASSERT_TRUE(desktop.MoveTo({title.box.x + 300, title.box.y + 300}));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Key("shift+a"));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type("expression"));
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return"));
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "layer-window.png");

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    // The show holds one Expression node ("x1*2+1"); the saved file holds the one added too.
    const std::string expressions =
        "[.Groups[0].Timelines[0].Layers[0].Setup.Nodes[] | select(.Type == 204) | .Data.Expr] | sort";
    const std::string both = "[\"x1*2+1\",\"x1+x2\"]";
    for (int i = 0; i < 100 && vxtest::Jq(expressions, project) != both; ++i) desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
    EXPECT_EQ(vxtest::Jq(expressions, project), both);
    EXPECT_EQ(vxtest::Jq("[.[\"Global.Variables\"].Variables[]?.Label | select(. == \"Show\")] | length", project), "1")
        << vxtest::Jq(".[\"Global.Variables\"]", project);
}
