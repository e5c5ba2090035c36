// The project snapshots in the built program on the desktop back end, driven by real X input:
// EDIT > "Project settings", "Refresh list" lists the "Snapshots" folder beside the project; a snapshot is
// selected, renamed through its dialog (the typed name gets ".vx"), then restored: the project
// file holds the snapshot's show.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string SnapshotShow(const char* objectName)
{
    return std::string(R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {"Snapshots": true},
  "Viewport": {"Objects": [
    {"VXId": 7100, "VXType": 0, "Type": 0, "Name": ")") +
           objectName + R"(", "Data": {"Res": [1280, 720]}}]}
})";
}
}  // namespace

TEST(SnapshotsDesktopRun, RenameAndRestoreASnapshotFromTheProjectSettings)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Gala";
    fs::create_directories(folder / "Snapshots");
    const fs::path project = folder / "Gala.vx";
    vxtest::WriteFile(project, SnapshotShow("Stage left"));
    vxtest::WriteFile(folder / "Snapshots" / "Gala_261214-090530.vx", SnapshotShow("Stage right"));
    const fs::path shots = desktop.Program().Folder().Path();
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("THUMBNAILS", {}, 60s)) << desktop.Error();

    // A window the workspace already shows is closed by its row; the next click opens it.
    ASSERT_TRUE(desktop.ClickMenuItemRetrying("EDIT", "Project settings")) << desktop.Error();
    desktop.WaitFrames(5);
    if (!desktop.WaitForText("Refresh list", {}, 5s))
    {
        ASSERT_TRUE(desktop.ClickMenuItemRetrying("EDIT", "Project settings")) << desktop.Error();
    }
    ASSERT_TRUE(desktop.WaitForText("Refresh list", {}, 10s)) << desktop.Error();
    // The list shows the folder as of its last refresh.
    ASSERT_TRUE(desktop.ClickText("Refresh list")) << desktop.Error();
    vxtest::TextMatch row;
    ASSERT_TRUE(desktop.WaitForText("Gala_261214-090530.vx", {}, 10s, &row)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(row.box.Centre())) << desktop.Error();
    desktop.WaitFrames(3);

    // Rename: the field starts with the old name; the typed name gets the extension.
    ASSERT_TRUE(desktop.ClickText("Rename")) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(desktop.WaitForText("snapshots_rename", {}, 10s, &title)) << desktop.Error();
    const vxtest::ScreenBox dialog{title.box.x - 20, title.box.y, 600, 140};
    const std::vector<vxtest::TextMatch> saves = desktop.FindWholeText("Save", dialog);
    ASSERT_FALSE(saves.empty()) << desktop.Error();
    const vxtest::TextMatch save = saves.front();
    const std::vector<vxtest::TextMatch> name = desktop.FindWholeText("Gala_261214-090530.vx", dialog);
    ASSERT_FALSE(name.empty()) << desktop.Error();
    ASSERT_TRUE(desktop.Click(name.front().box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.Key("ctrl+a")) << desktop.Error();
    ASSERT_TRUE(desktop.Type("doors open")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("doors open", dialog, 10s))
        << desktop.Error();
    desktop.Screenshot(shots / "snapshots_rename_desktop.png");
    ASSERT_TRUE(desktop.Click(save.box.Centre())) << desktop.Error();
    const fs::path renamed = folder / "Snapshots" / "doors open.vx";
    for (int i = 0; i < 100 && !fs::exists(renamed); ++i) desktop.WaitFrames(5);
    ASSERT_TRUE(fs::exists(renamed));
    EXPECT_FALSE(fs::exists(folder / "Snapshots" / "Gala_261214-090530.vx"));

    // Restore: a double click on the selected row asks; Yes puts the snapshot's show in place.
    vxtest::TextMatch renamedRow;
    ASSERT_TRUE(desktop.WaitForText("doors open.vx", {}, 10s, &renamedRow)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(renamedRow.box.Centre())) << desktop.Error();
    desktop.WaitFrames(3);
    ASSERT_TRUE(desktop.ClickText("Restore")) << desktop.Error();
    vxtest::TextMatch question;
    ASSERT_TRUE(desktop.WaitForText("Continue?", {}, 10s, &question)) << desktop.Error();
    desktop.Screenshot(shots / "snapshots_restore_desktop.png");
    const std::vector<vxtest::TextMatch> yes =
        desktop.FindWholeText("Yes", {question.box.x - 60, question.box.y, 500, 120});
    ASSERT_FALSE(yes.empty()) << desktop.Error();
    ASSERT_TRUE(desktop.Click(yes.front().box.Centre())) << desktop.Error();
    std::string names;
    for (int i = 0; i < 100 && names != "[\"Stage right\"]"; ++i)
    {
        names = vxtest::Jq("[.Viewport.Objects[] | .Name]", project);
        if (names != "[\"Stage right\"]") desktop.WaitFrames(10);
    }
    EXPECT_EQ(names, "[\"Stage right\"]");
    // The log moved into the project's folder with the project; its lines reach the file a
    // few seconds later.
    const std::string restored = "Project snapshot \"doors open.vx\" restored";
    std::string log;
    for (int i = 0; i < 400 && log.find(restored) == std::string::npos; ++i)
    {
        log = vxtest::ProgramRun::AllLogsIn(folder / "Logs") + desktop.Program().LatestLog();
        if (log.find(restored) == std::string::npos) desktop.WaitFrames(10);
    }
    EXPECT_NE(log.find("Project snapshot \"doors open.vx\" restored"), std::string::npos) << log;
    desktop.Program().Kill();
}
