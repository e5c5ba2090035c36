// What a save and the start project reach beyond the project file: the workspace layout, the
// log file before quitting, and the cluster's switch from "VornetOnStartup".
#include "ProjectTestKit.h"
#include "core/util/Logger.h"
#include "core/util/Preferences.h"
#include "core/util/SteadyClock.h"
#include "ui/UiTestKit.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui.h>

namespace fs = std::filesystem;

namespace
{
class SaveAndStartTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        savedFolder = GetWorkspaceManager().folder;
        GetWorkspaceManager().folder = folder / "workspaces";
    }
    void TearDown() override
    {
        GetWorkspaceManager().folder = savedFolder;
        SetLogger(nullptr);
        SetPreferenceBool("BlankProject", false);
        SetPreferenceBool("VornetOnStartup", false);
        ProjectTest::TearDown();
    }
    fs::path OpenShow()
    {
        fs::path path = folder / "show.vx";
        WriteFile(path, "{\"Version\": \"4.5.2-0-g0000000\"}");
        pm->RequestOpenProjectFile(path);
        RunUntilIdle();
        return path;
    }
    fs::path savedFolder;
};
}

TEST_F(SaveAndStartTest, ASaveKeepsTheWorkspaceLayoutWhenThereIsAUserInterface)
{
    fs::path path = OpenShow();
    const fs::path layout = folder / "workspaces" / "Basic.xml";
    // No user interface (a run without a UI context): the project is saved, no layout.
    ASSERT_TRUE(pm->SaveProject(false));
    EXPECT_FALSE(fs::exists(layout));

    ImGuiContext* context = CreateHeadlessUiContext();
    ImGui::NewFrame();
    ImGui::Render();
    ASSERT_TRUE(pm->SaveProject(false));
    ImGui::DestroyContext(context);
    ASSERT_TRUE(fs::exists(layout));
    EXPECT_NE(ReadFile(layout).find("<"), std::string::npos);

    // A failed save keeps the old layout file as it was.
    fs::remove(layout);
    context = CreateHeadlessUiContext();
    fs::create_directory(folder / "dir.vx");
    SetCurrentProjectPath(folder / "dir.vx");
    EXPECT_FALSE(pm->SaveProject(false));
    ImGui::DestroyContext(context);
    EXPECT_FALSE(fs::exists(layout));
    (void)path;
}

TEST_F(SaveAndStartTest, QuittingAfterTheSaveWritesTheLogFileFirst)
{
    SteppedClock clock;  // never moves: only an explicit flush writes the file
    Logger logger(&clock);
    SetLogger(&logger);
    OpenShow();
    pm->quitAfterSave = true;
    ASSERT_TRUE(pm->SaveProject(false));
    EXPECT_EQ(pm->exitRequest, 1);
    std::string text = ReadFile(logger.FilePath());
    EXPECT_NE(text.find("Closing ..."), std::string::npos) << text;
    EXPECT_NE(text.find("Saving project to"), std::string::npos);

    // Without the quit the lines wait for the logger's own flush.
    pm->quitAfterSave = false;
    pm->exitRequest = 0;
    ASSERT_TRUE(pm->SaveProject(false));
    EXPECT_FALSE(logger.PendingLines().empty());
    EXPECT_EQ(pm->exitRequest, 0);
}

TEST_F(SaveAndStartTest, TheStartProjectSwitchesTheClusterByVornetOnStartup)
{
    std::vector<bool> switched;
    pm->hooks.setClusterEnabled = [&](bool on) { switched.push_back(on); };
    int blanks = 0;
    pm->hooks.openStartProjectBlank = [&] { ++blanks; };
    SetPreferenceBool("BlankProject", true);
    for (bool preference : {true, false})
    {
        SetPreferenceBool("VornetOnStartup", preference);
        pm->OpenStartProject();
    }
    EXPECT_EQ(blanks, 2);
    EXPECT_EQ(switched, (std::vector<bool>{true, false}));
}
