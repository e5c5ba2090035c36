/*
 * Runs a WorkspaceManager over layout files in the test's own workspaces folder and checks what
 * the user would end up with. The usual path is to write files, let the manager scan or restore
 * from them, switch, and then compare its list and current index with the open windows, the stored
 * preference and the files on disk. RequestSwitch queues work that a later FrameStep carries out,
 * while SwitchWorkspace acts at once. The window registry, the project path and the log hooks are
 * shared by the whole process, so they are reset between tests or unhooked by the test that set
 * them.
 */
#include "ui/workspace/WorkspaceManager.h"

#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/PlatformLogBridge.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectPath.h"
#include "platform/PlatformLog.h"
#include "support/TestFolders.h"
#include "ui/HeadlessImGui.h"
#include "ui/WindowRegistry.h"
#include "ui/workspace/BuiltinLayouts.h"

#include <gtest/gtest.h>

#include <set>

namespace fs = std::filesystem;

namespace {

// Gives the registry numbers of the open windows as a set, so a layout can be compared as a whole:
// a window left open by mistake fails the test just as a missing one does. The registry must be
// built before the call, because each entry's window is dereferenced.
std::set<int> OpenRegistryWindows()
{
    std::set<int> open;
    for (int i = 0; i < kWindowCount; ++i)
        if (RegistryEntry(i)->window->open)
            open.insert(i);
    return open;
}

std::string StoredPreference(const char* name)
{
    // Starts from a text that no test expects, so a lookup that leaves the string alone cannot
    // pass for a stored name.
    std::string value = "<none>";
    GetPreferenceString(name, value, false);
    return value;
}

class WorkspaceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry is built once and then kept for later tests in the same process, which is
        // why windows opened by an earlier test have to be closed here.
        if (!WindowRegistry)
            BuildWindowRegistry();
        CloseAllWindows();
        SetCurrentProjectPath({});
    }
    // The next test's fixture members are constructed before its SetUp runs. Clearing the path
    // here as well means its manager is not created while this test's project is still set.
    void TearDown() override { SetCurrentProjectPath({}); }

    // Members are constructed in the order they are declared and destroyed in reverse, so the
    // folders must stay first: they then exist for the whole life of the ImGui context and the
    // manager.
    vxtest::ScopedAppFolders folders;
    HeadlessImGui ui;
    WorkspaceManager manager;  // created after the folders: it starts on their program-data folder
    fs::path Workspaces() const { return folders.DataDir() / "workspaces"; }
};

TEST_F(WorkspaceManagerTest, EmptyFolderListsBuiltinsAndBasicIsWrittenOnFirstUse)
{
    EXPECT_EQ(manager.folder, Workspaces());
    manager.ScanWorkspaceFolder();
    ASSERT_EQ(manager.list.size(), 3u);
    EXPECT_EQ(manager.list[0]->name, "Basic");
    // Built-ins without a file have fixed negative numbers, while entries backed by a file count
    // up from 0. The numbers are not consecutive: Mapping is -4, not -3.
    EXPECT_EQ(manager.list[0]->index, -1);
    EXPECT_EQ(manager.list[1]->name, "Playback");
    EXPECT_EQ(manager.list[1]->index, -2);
    EXPECT_EQ(manager.list[2]->name, "Mapping");
    EXPECT_EQ(manager.list[2]->index, -4);
    EXPECT_TRUE(manager.list[0]->filePath.empty());

    EXPECT_TRUE(manager.RestoreAtStartup());
    // Writing Basic.xml does not renumber anything by itself. The current index stays -1 until the
    // scan below lists the file as entry 0.
    EXPECT_EQ(manager.currentIndex, -1);
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Basic.xml"), BuiltinLayoutBasic());
    EXPECT_EQ(OpenRegistryWindows(), (std::set<int>{19, 20, 21, 22, 23, 24, 30, 44}));
    EXPECT_EQ(StoredPreference("Workspace"), "Basic");

    manager.ScanWorkspaceFolder();
    // One workspace file is enough to make the built-ins disappear from the list, so it shrinks
    // from three entries to one.
    ASSERT_EQ(manager.list.size(), 1u);
    EXPECT_EQ(manager.list[0]->name, "Basic");
    EXPECT_EQ(manager.list[0]->index, 0);
}

TEST_F(WorkspaceManagerTest, SwitchingAppliesTheLayoutAndRemembersIt)
{
    manager.RestoreAtStartup();
    // Stores the number and nothing more. The layout changes in the FrameStep below, after a whole
    // UI frame has been drawn.
    manager.RequestSwitch(-2);
    ui.MainFrame({});
    manager.FrameStep();
    // "Nothing pending" needs its own constant, because negative numbers such as -1 are valid
    // switch targets.
    EXPECT_EQ(manager.pendingSwitchIndex, WorkspaceManager::kNoPendingSwitch);
    EXPECT_EQ(manager.currentIndex, -2);
    EXPECT_EQ(OpenRegistryWindows(), (std::set<int>{8, 13, 18, 19, 20, 21, 30}));
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Playback.xml"), BuiltinLayoutPlayback());
    EXPECT_EQ(StoredPreference("Workspace"), "Playback");

    // The live layout saved and switched back to gives the same open windows.
    ASSERT_TRUE(manager.SaveCurrentWorkspace());
    // Going through Basic first matters: its window set differs from Playback's, so the windows
    // found after switching back must come from the saved file and are not simply still open.
    manager.SwitchWorkspace(-1, "Basic");
    EXPECT_EQ(OpenRegistryWindows(), (std::set<int>{19, 20, 21, 22, 23, 24, 30, 44}));
    manager.SwitchWorkspace(-2, "Playback");
    EXPECT_EQ(OpenRegistryWindows(), (std::set<int>{8, 13, 18, 19, 20, 21, 30}));
}

TEST_F(WorkspaceManagerTest, RejectedFileIsKeptAsBakAndReplacedByBasic)
{
    fs::create_directories(Workspaces());
    vxtest::WriteFile(Workspaces() / "Basic.xml", BuiltinLayoutBasic());
    // Well-formed XML with an empty window list, so the file is refused for its content and not
    // because it cannot be parsed.
    const std::string broken = "<setup><windows></windows></setup>";
    vxtest::WriteFile(Workspaces() / "Stage.xml", broken);
    manager.ScanWorkspaceFolder();
    const WorkspaceEntry* stage = manager.FindEntryByName("Stage");
    ASSERT_NE(stage, nullptr);
    // Copied out before the switch, so that the later check does not go through a pointer into the
    // manager's list.
    const int index = stage->index;

    manager.SwitchWorkspace(index, "");
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Stage.xml.bak"), broken);
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Stage.xml"), BuiltinLayoutBasic());
    EXPECT_EQ(manager.currentIndex, index);  // the switch succeeded with the Basic layout
    EXPECT_EQ(OpenRegistryWindows(), (std::set<int>{19, 20, 21, 22, 23, 24, 30, 44}));
    EXPECT_NE(manager.FindEntryByName("Stage"), nullptr);
}

// Where the copy of a rejected file cannot be written, the file itself is left as it is.
TEST_F(WorkspaceManagerTest, ARejectedFileWhoseCopyCannotBeWrittenIsNotOverwritten)
{
    fs::create_directories(Workspaces());
    vxtest::WriteFile(Workspaces() / "Basic.xml", BuiltinLayoutBasic());
    const std::string broken = "<setup><windows></windows></setup>";
    vxtest::WriteFile(Workspaces() / "Stage.xml", broken);
    // The folder inside makes "Stage.xml.bak" a non-empty directory, so a plain remove could not
    // clear the way either.
    fs::create_directories(Workspaces() / "Stage.xml.bak" / "in the way");  // no file can be written there
    manager.ScanWorkspaceFolder();
    const WorkspaceEntry* stage = manager.FindEntryByName("Stage");
    ASSERT_NE(stage, nullptr);

    manager.SwitchWorkspace(stage->index, "");
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Stage.xml"), broken);
    EXPECT_EQ(OpenRegistryWindows(), (std::set<int>{19, 20, 21, 22, 23, 24, 30, 44}));  // Basic is shown
}

TEST_F(WorkspaceManagerTest, UnreadableWorkspaceLeavesTheListButItsFileStays)
{
    fs::create_directories(Workspaces());
    vxtest::WriteFile(Workspaces() / "Basic.xml", BuiltinLayoutBasic());
    // A dangling link has a directory entry, so the scan finds it, but opening it fails.
    fs::create_symlink(Workspaces() / "gone", Workspaces() / "Stage.xml");  // listed, but cannot be read
    manager.RestoreAtStartup();
    ASSERT_EQ(manager.list.size(), 2u);
    const int stageIndex = manager.FindEntryByName("Stage")->index;

    manager.RequestSwitch(stageIndex);
    manager.FrameStep();
    // The failed switch does not touch the list in the same step. It queues a Drop, which the next
    // FrameStep carries out, so two steps are needed before the entry is gone.
    EXPECT_EQ(manager.pendingAction, WorkspaceAction_Drop);
    manager.FrameStep();
    EXPECT_EQ(manager.FindEntryByName("Stage"), nullptr);
    // Asks about the link itself: fs::exists would follow it to the absent target and report false
    // even though the link is still there.
    EXPECT_TRUE(fs::is_symlink(Workspaces() / "Stage.xml"));
    ASSERT_EQ(manager.list.size(), 1u);
    EXPECT_EQ(manager.list[0]->index, 0);
    // Dropping an entry renumbers the rest, so the current index has to follow its workspace. If
    // Basic was number 1 behind Stage, it must become 0 here.
    EXPECT_EQ(manager.currentIndex, 0);  // Basic stays current under its new number
}

// A switch to a workspace whose file cannot be read leaves the workspace shown as it was: its
// windows stay open, so the next save of it does not write it back with every window closed.
TEST_F(WorkspaceManagerTest, AFailedSwitchKeepsTheShownLayout)
{
    fs::create_directories(Workspaces());
    // Basic.xml deliberately holds the Playback layout, so the windows shown tell the listed file
    // apart from the built-in Basic.
    vxtest::WriteFile(Workspaces() / "Basic.xml", BuiltinLayoutPlayback());
    fs::create_symlink(Workspaces() / "gone", Workspaces() / "Stage.xml");  // listed, but cannot be read
    ASSERT_TRUE(SetPreferenceString("Workspace", "Basic"));
    manager.RestoreAtStartup();
    const std::set<int> shown = OpenRegistryWindows();
    ASSERT_EQ(shown, (std::set<int>{8, 13, 18, 19, 20, 21, 30}));

    manager.RequestSwitch(manager.FindEntryByName("Stage")->index);
    manager.FrameStep();
    EXPECT_EQ(OpenRegistryWindows(), shown);
    manager.FrameStep();  // the unreadable workspace leaves the list
    EXPECT_EQ(manager.FindEntryByName("Stage"), nullptr);
    EXPECT_EQ(manager.GetWorkspaceName(manager.currentIndex), "Basic");
    EXPECT_EQ(manager.currentIndex, manager.FindEntryByName("Basic")->index);
    EXPECT_EQ(OpenRegistryWindows(), shown);

    ASSERT_TRUE(manager.SaveCurrentWorkspace());
    manager.SwitchWorkspace(manager.currentIndex, "");
    EXPECT_EQ(OpenRegistryWindows(), shown) << "the saved file opens the same windows";
}

TEST_F(WorkspaceManagerTest, StoredWorkspaceMissingFallsBackToListedBasic)
{
    fs::create_directories(Workspaces());
    // With Playback's layout in this file, windows 8 and 13 open only if the file was read.
    // Falling back to the built-in Basic would open 22 to 24 and 44 instead.
    vxtest::WriteFile(Workspaces() / "Basic.xml", BuiltinLayoutPlayback());
    vxtest::WriteFile(Workspaces() / "Other.xml", BuiltinLayoutMapping());
    ASSERT_TRUE(SetPreferenceString("Workspace", "Vanished"));
    manager.RestoreAtStartup();
    const WorkspaceEntry* basic = manager.FindEntryByName("Basic");
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(manager.currentIndex, basic->index);
    EXPECT_EQ(OpenRegistryWindows(), (std::set<int>{8, 13, 18, 19, 20, 21, 30}));
}

// The workspace remembered from the last run whose file the conversion rejects is shown with
// the Basic layout and stays the current one: the layout arranged afterwards is saved into its
// own file, not into another workspace's.
TEST_F(WorkspaceManagerTest, ARejectedFileAtStartUpStaysTheCurrentWorkspace)
{
    fs::create_directories(Workspaces());
    // The content differs from the Basic layout shown for Stage, so a save that went into this
    // file by mistake would change it and fail the comparison below.
    vxtest::WriteFile(Workspaces() / "Basic.xml", BuiltinLayoutPlayback());
    vxtest::WriteFile(Workspaces() / "Stage.xml", "<setup><windows></windows></setup>");
    ASSERT_TRUE(SetPreferenceString("Workspace", "Stage"));
    manager.RestoreAtStartup();
    const WorkspaceEntry* stage = manager.FindEntryByName("Stage");
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(manager.currentIndex, stage->index);
    EXPECT_EQ(manager.GetWorkspaceName(manager.currentIndex), "Stage");
    // This is the step that could go astray: the save goes to whichever workspace is current, so
    // the index must still mean Stage after its file was rejected.
    ASSERT_TRUE(manager.SaveCurrentWorkspace());
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Basic.xml"), BuiltinLayoutPlayback()) << "another workspace's file is left alone";
    EXPECT_EQ(StoredPreference("Workspace"), "Stage");
}

// At start-up with the remembered workspace gone and no "Basic", the first listed workspace is
// shown; when its file cannot be read either, it is shown with the Basic layout written into
// its file and stays the current one, so the next save goes into that file.
TEST_F(WorkspaceManagerTest, AFirstWorkspaceRestoredAtStartUpStaysCurrent)
{
    fs::create_directories(Workspaces());
    fs::create_symlink(Workspaces() / "gone.txt", Workspaces() / "Alpha.xml");  // listed, but cannot be read
    vxtest::WriteFile(Workspaces() / "Beta.xml", BuiltinLayoutMapping());
    ASSERT_TRUE(SetPreferenceString("Workspace", "Vanished"));
    manager.RestoreAtStartup();
    const WorkspaceEntry* alpha = manager.FindEntryByName("Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(manager.currentIndex, alpha->index);
    // The fallback is remembered too: the preference changes from "Vanished" to the workspace that
    // is really shown.
    EXPECT_EQ(StoredPreference("Workspace"), "Alpha");
    ASSERT_TRUE(manager.SaveCurrentWorkspace());
    EXPECT_FALSE(fs::exists(Workspaces() / "Basic.xml")) << "no other workspace's file is written";
}

TEST_F(WorkspaceManagerTest, NamesOfIndices)
{
    fs::create_directories(Workspaces());
    vxtest::WriteFile(Workspaces() / "Stage.xml", BuiltinLayoutBasic());
    manager.ScanWorkspaceFolder();
    // Negative numbers resolve to built-in names even though the list holds only Stage. Numbers
    // that belong to nothing, such as -3 and 7, give "Basic" and not an empty name.
    const struct { int index; const char* name; } cases[] = {
        {0, "Stage"}, {-1, "Basic"}, {-2, "Playback"}, {-3, "Basic"}, {-4, "Mapping"}, {7, "Basic"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager.GetWorkspaceName(c.index), c.name) << c.index;
    EXPECT_EQ(manager.WorkspaceFilePath("Stage"), Workspaces() / "Stage.xml");
}

TEST_F(WorkspaceManagerTest, NameValidation)
{
    fs::create_directories(Workspaces());
    vxtest::WriteFile(Workspaces() / "Stage.xml", BuiltinLayoutBasic());
    vxtest::WriteFile(Workspaces() / "Bad.Name.xml", BuiltinLayoutBasic());
    manager.ScanWorkspaceFolder();
    EXPECT_EQ(manager.FindEntryByName("Bad.Name"), nullptr);  // never listed
    // Letters, digits, spaces, hyphens and underscores pass, while punctuation and bytes outside
    // ASCII do not. The check for taken names is case-sensitive: with Stage listed, "Stage" is
    // refused and "stage" is accepted.
    const struct { const char* name; bool ok; const char* message; } cases[] = {
        {"", false, "Name is empty."},
        {"My show-2_b", true, "unchanged"},
        {"Show!", false, "Name contains invalid characters."},
        {"Sh\xc3\xb6w", false, "Name contains invalid characters."},
        {"Stage", false, "Workspace with this name already exists."},
        {"stage", true, "unchanged"},
    };
    for (const auto& c : cases)
    {
        // Preset so the test can see that an accepted name leaves the caller's message untouched.
        std::string message = "unchanged";
        EXPECT_EQ(manager.ValidateWorkspaceName(c.name, message), c.ok) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST_F(WorkspaceManagerTest, TwoScreenFlagIsReadFromTheFile)
{
    fs::create_directories(Workspaces());
    std::string two = BuiltinLayoutBasic();
    const std::string flag = "<twoScreens>False</twoScreens>";
    const size_t at = two.find(flag);
    // Stops the test if the layout text no longer contains the flag, since replace would throw on
    // npos.
    ASSERT_NE(at, std::string::npos);
    two.replace(at, flag.size(), "<twoScreens>True</twoScreens>");
    vxtest::WriteFile(Workspaces() / "Wide.xml", two);
    vxtest::WriteFile(Workspaces() / "Narrow.xml", BuiltinLayoutBasic());
    vxtest::WriteFile(Workspaces() / "Broken.xml", "<setup");
    // Nested far past what the XML parser's recursion survives: listed, refused with a line.
    std::string deep = "<setup><settings><twoScreens>True</twoScreens>";
    // Adds 349525 unclosed tags of three bytes each, about 1 MiB of nesting. The flag stands
    // before them with the value True, so reading it as false shows that the whole file was
    // refused and not searched for the flag.
    for (int i = 0; i < (1 << 20) / 3; ++i) deep += "<a>";
    vxtest::WriteFile(Workspaces() / "Deep.xml", deep);
    vxtest::LogCapture log;
    ConnectPlatformLog();
    manager.ScanWorkspaceFolder();
    // The sink is process-wide, so it is taken off right after the scan and does not outlast the
    // capture it feeds.
    vxplatform::SetPlatformLogSink(nullptr);
    // Files that fail to parse still count as workspaces. They are listed with the two-screen flag
    // off.
    ASSERT_EQ(manager.list.size(), 4u);
    EXPECT_TRUE(manager.FindEntryByName("Wide")->twoScreens);
    EXPECT_FALSE(manager.FindEntryByName("Narrow")->twoScreens);
    EXPECT_FALSE(manager.FindEntryByName("Broken")->twoScreens);
    EXPECT_FALSE(manager.FindEntryByName("Deep")->twoScreens);
    EXPECT_TRUE(log.Contains("Deep.xml: not readable as XML at offset")) << log.Text().substr(0, 1000);
    manager.SwitchWorkspace(manager.FindEntryByName("Wide")->index, "");
    EXPECT_TRUE(manager.CurrentTwoScreens());
}

TEST_F(WorkspaceManagerTest, OpeningAProjectSeedsItsEmptyWorkspacesFolder)
{
    manager.RestoreAtStartup();  // writes Basic.xml into the program-data folder
    vxtest::WriteFile(Workspaces() / "Extra.xml", BuiltinLayoutMapping());

    SetCurrentProjectPath(folders.Folder() / "showA" / "show.vxp");
    fs::create_directories(folders.Folder() / "showA");
    // Picks the folder from the project path set above. Copies are made here because the manager
    // comes from the program-data folder and the project has no workspace yet; the two cases below
    // each break one of these conditions.
    manager.LoadWorkspaceList();
    const fs::path projectA = folders.Folder() / "showA" / "Workspaces";
    EXPECT_EQ(manager.folder, projectA);
    EXPECT_TRUE(fs::exists(projectA / "Basic.xml"));
    EXPECT_TRUE(fs::exists(projectA / "Extra.xml"));
    EXPECT_EQ(manager.list.size(), 2u);

    // Opened while another project is open: no copies.
    SetCurrentProjectPath(folders.Folder() / "showB" / "show.vxp");
    fs::create_directories(folders.Folder() / "showB");
    manager.LoadWorkspaceList();
    EXPECT_FALSE(fs::exists(folders.Folder() / "showB" / "Workspaces" / "Extra.xml"));

    // A project that already holds a workspace gets no copies either.
    SetCurrentProjectPath({});
    // Returns to the program-data folder first, so that Own.xml is the one thing left that can
    // prevent the copies for showC.
    manager.LoadWorkspaceList();
    EXPECT_EQ(manager.folder, Workspaces());
    const fs::path projectC = folders.Folder() / "showC" / "Workspaces";
    fs::create_directories(projectC);
    vxtest::WriteFile(projectC / "Own.xml", BuiltinLayoutPlayback());
    SetCurrentProjectPath(folders.Folder() / "showC" / "show.vxp");
    manager.LoadWorkspaceList();
    EXPECT_FALSE(fs::exists(projectC / "Extra.xml"));
    ASSERT_EQ(manager.list.size(), 1u);
    EXPECT_EQ(manager.list[0]->name, "Own");
}

TEST_F(WorkspaceManagerTest, MainWindowGeometry)
{
    // With the last field true, position and size are stored, as in "10,20;800,600". With it
    // false, a window rectangle equal to the second rectangle gives "DESKTOP", and a different one
    // gives its position with SHOWMAXIMIZED: 3840 against 1920 wide, or a left edge of -5 against
    // 0.
    const struct { MainWindowGeometry g; const char* stored; } cases[] = {
        {{10, 20, 800, 600, 0, 0, 1920, 1080, true}, "10,20;800,600"},
        {{0, 0, 1920, 1080, 0, 0, 1920, 1080, false}, "DESKTOP"},
        {{0, 0, 3840, 1080, 0, 0, 1920, 1080, false}, "0,0;SHOWMAXIMIZED"},
        {{-5, 0, 100, 100, 0, 0, 1920, 1080, false}, "-5,0;SHOWMAXIMIZED"},
    };
    for (const auto& c : cases)
    {
        // The text returned and the preference stored must be the same, so both are checked for
        // each case.
        EXPECT_EQ(manager.SaveMainWindowGeometry(c.g), c.stored);
        EXPECT_EQ(StoredPreference("WorkspaceWindow"), c.stored);
    }
}

TEST_F(WorkspaceManagerTest, SwitchingToABuiltinLogsOnlyTheSwitch)
{
    manager.RestoreAtStartup();
    Logger logger;
    SetLogger(&logger);
    manager.SwitchWorkspace(-2, "Playback");  // restores Playback.xml, muted
    fs::create_directories(Workspaces());
    vxtest::WriteFile(Workspaces() / "Stage.xml", BuiltinLayoutBasic());
    manager.ScanWorkspaceFolder();
    manager.SwitchWorkspace(manager.FindEntryByName("Stage")->index, "");
    const std::string text = logger.WindowText();
    // The logger is a local object, so it is unhooked before it goes out of scope. The text was
    // copied beforehand and stays valid for the checks.
    SetLogger(nullptr);
    EXPECT_NE(text.find("Switching to \"Playback\" workspace layout"), std::string::npos) << text;
    // Restoring the built-in's file happens while the log is muted, so its file name must not show
    // up. Stage already has a file, and loading it is logged by name.
    EXPECT_EQ(text.find("Playback.xml"), std::string::npos) << text;
    EXPECT_EQ(text.find("Restoring"), std::string::npos) << text;
    EXPECT_NE(text.find("Loading \"Stage.xml\" workspace layout."), std::string::npos) << text;
    // The mute must end with the restore, otherwise later messages would be lost as well.
    EXPECT_FALSE(IsLogMuted());
}

}  // namespace
