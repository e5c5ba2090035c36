#include "ui/workspace/WorkspaceManager.h"

#include "core/util/Preferences.h"
#include "ui/CapturedLog.h"
#include "core/util/ProjectPath.h"
#include "support/SmallFileSystem.h"
#include "support/TestFolders.h"
#include "ui/HeadlessImGui.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "ui/workspace/BuiltinLayouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace fs = std::filesystem;

namespace {

class WorkspaceListEditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!WindowRegistry)
            BuildWindowRegistry();
        CloseAllWindows();
        SetCurrentProjectPath({});
        fs::create_directories(Workspaces());
    }

    // Files written before the scan; the list then follows the folder's order.
    void WithFiles(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            vxtest::WriteFile(Workspaces() / (std::string(n) + ".xml"), BuiltinLayoutBasic());
        manager.ScanWorkspaceFolder();
    }
    std::vector<std::string> SortedNames() const
    {
        std::vector<std::string> names;
        for (const auto& e : manager.list)
            names.push_back(e->name);
        std::sort(names.begin(), names.end());
        return names;
    }
    void Request(const std::string& name, WorkspaceAction action)
    {
        WorkspaceEntry* e = manager.FindEntryByName(name);
        ASSERT_NE(e, nullptr) << name;
        manager.RequestAction(e, action);
        manager.FrameStep();
        EXPECT_EQ(manager.pendingAction, WorkspaceAction_None);
        EXPECT_EQ(manager.pendingTarget, nullptr);
    }
    fs::path Workspaces() const { return folders.DataDir() / "workspaces"; }

    vxtest::ScopedAppFolders folders;
    HeadlessImGui ui;
    WorkspaceManager manager;
};

TEST_F(WorkspaceListEditingTest, DuplicateNumbersFromTheBaseName)
{
    WithFiles({"Basic"});
    Request("Basic", WorkspaceAction_Duplicate);
    Request("Basic", WorkspaceAction_Duplicate);
    EXPECT_EQ(SortedNames(), (std::vector<std::string>{"Basic", "Basic_1", "Basic_2"}));
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Basic_2.xml"), BuiltinLayoutBasic());
    EXPECT_EQ(manager.FindEntryByName("Basic_2")->index, 2);

    fs::remove(Workspaces() / "Basic_2.xml");
    manager.ScanWorkspaceFolder();
    Request("Basic_1", WorkspaceAction_Duplicate);  // base name of Basic_1 is Basic
    EXPECT_EQ(SortedNames(), (std::vector<std::string>{"Basic", "Basic_1", "Basic_2"}));

    WithFiles({"A_B_C"});
    Request("A_B_C", WorkspaceAction_Duplicate);
    EXPECT_NE(manager.FindEntryByName("A_B_1"), nullptr);
}

TEST_F(WorkspaceListEditingTest, DuplicatingABuiltinWithoutFileWritesItsLayout)
{
    manager.ScanWorkspaceFolder();
    ASSERT_EQ(manager.list.size(), 3u);
    Request("Playback", WorkspaceAction_Duplicate);
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Playback_1.xml"), BuiltinLayoutPlayback());
    const WorkspaceEntry* copy = manager.FindEntryByName("Playback_1");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->index, 0);  // the only entry with a file
    EXPECT_EQ(manager.FindEntryByName("Mapping")->index, -4);
}

TEST_F(WorkspaceListEditingTest, RenameOntoAnExistingFileAddsTheTime)
{
    WithFiles({"Stage", "Taken"});
    fs::remove(Workspaces() / "Taken.xml");  // the file is there, the entry no longer matters
    vxtest::WriteFile(Workspaces() / "Taken.xml", "x");
    manager.RequestRename(manager.FindEntryByName("Stage"), "Taken");
    manager.FrameStep();
    const WorkspaceEntry* renamed = nullptr;
    for (const auto& e : manager.list)
        if (e->name.rfind("Stage", 0) == 0)
            renamed = e.get();
    ASSERT_NE(renamed, nullptr);
    ASSERT_EQ(renamed->name.size(), 5u + 14u);
    EXPECT_TRUE(std::all_of(renamed->name.begin() + 5, renamed->name.end(), [](char c) { return std::isdigit((unsigned char)c); }));
    EXPECT_TRUE(fs::exists(renamed->filePath));
    EXPECT_FALSE(fs::exists(Workspaces() / "Stage.xml"));
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Taken.xml"), "x");
}

// The time-stamped name may be taken too (a second rename within the same second): the move
// would replace that workspace's file, so the rename is refused and both files stay.
TEST_F(WorkspaceListEditingTest, RenameNeverReplacesTheFileOfItsTimeStampedName)
{
    CapturedLog log;
    WithFiles({"Stage", "Taken"});
    fs::remove(Workspaces() / "Taken.xml");
    vxtest::WriteFile(Workspaces() / "Taken.xml", "x");
    // Every stamp the rename can take from now until well after it runs is already a file.
    std::vector<fs::path> stamped;
    const std::time_t now = std::time(nullptr);
    for (int k = 0; k < 5; ++k)
    {
        const std::time_t t = now + k;
        char stamp[32] = {};
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", std::localtime(&t));
        stamped.push_back(Workspaces() / (std::string("Stage") + stamp + ".xml"));
        vxtest::WriteFile(stamped.back(), "other");
    }
    const fs::path before = manager.FindEntryByName("Stage")->filePath;
    manager.RequestRename(manager.FindEntryByName("Stage"), "Taken");
    manager.FrameStep();
    for (const fs::path& p : stamped)
        EXPECT_EQ(vxtest::ReadFile(p), "other") << p;
    const WorkspaceEntry* entry = manager.FindEntryByName("Stage");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->filePath, before);
    EXPECT_EQ(vxtest::ReadFile(before), BuiltinLayoutBasic());
    EXPECT_TRUE(log.Has("Workspaces", "\"Stage\" could not be renamed to")) << log.Text();
}

// A move that fails leaves the entry as it was (its file is where it was, a rescan finds it
// under its old name) and says so.
TEST_F(WorkspaceListEditingTest, RenameWhoseMoveFailsKeepsTheOldNameAndPath)
{
    CapturedLog log;
    WithFiles({"Stage"});
    const fs::path before = manager.FindEntryByName("Stage")->filePath;
    fs::remove(before);  // gone behind the list's back: nothing to move
    manager.RequestRename(manager.FindEntryByName("Stage"), "Show");
    manager.FrameStep();
    const WorkspaceEntry* entry = manager.FindEntryByName("Stage");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->filePath, before);
    EXPECT_EQ(manager.FindEntryByName("Show"), nullptr);
    EXPECT_FALSE(fs::exists(Workspaces() / "Show.xml"));
    EXPECT_TRUE(log.Has("Workspaces", "\"Stage\" could not be renamed to \"Show\"")) << log.Text();
    EXPECT_FALSE(log.Has("Workspaces", "\"Stage\" renamed to")) << log.Text();
}

TEST_F(WorkspaceListEditingTest, RenamingTheCurrentWorkspaceKeepsItCurrent)
{
    WithFiles({"Stage"});
    manager.SwitchWorkspace(0, "");
    ASSERT_EQ(manager.currentIndex, 0);
    manager.RequestRename(manager.FindEntryByName("Stage"), "Show");
    manager.FrameStep();
    EXPECT_EQ(manager.currentIndex, 0);
    EXPECT_EQ(manager.GetWorkspaceName(0), "Show");
    EXPECT_TRUE(fs::exists(Workspaces() / "Show.xml"));
    std::string stored;
    GetPreferenceString("Workspace", stored, false);
    EXPECT_EQ(stored, "Stage");
}

TEST_F(WorkspaceListEditingTest, DeleteOnRequestRenumbersAndRemovesTheFile)
{
    WithFiles({"W1", "W2", "W3", "W4"});
    const std::string second = manager.list[1]->name;
    Request(second, WorkspaceAction_Remove);
    EXPECT_FALSE(fs::exists(Workspaces() / (second + ".xml")));
    ASSERT_EQ(manager.list.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(manager.list[i]->index, i);
    Request(manager.list[0]->name, WorkspaceAction_Duplicate);
    EXPECT_EQ(manager.list.back()->index, 3);
}

TEST_F(WorkspaceListEditingTest, DeletingTheCurrentWorkspaceEndsOnBasic)
{
    WithFiles({"Stage"});
    manager.SwitchWorkspace(0, "");
    Request("Stage", WorkspaceAction_Remove);
    EXPECT_EQ(manager.currentIndex, -1);
    EXPECT_EQ(manager.GetWorkspaceName(manager.currentIndex), "Basic");
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Basic.xml"), BuiltinLayoutBasic());
    EXPECT_TRUE(RegistryEntry(Window_Viewport)->window->open);
}

// Deleting the current workspace while the operator's own "Basic" is listed shows that
// workspace: it is the current one under its listed number, with its two-screen flag, and the
// next save keeps its file what it was.
TEST_F(WorkspaceListEditingTest, DeletingTheCurrentWorkspaceShowsTheListedBasic)
{
    std::string wide = BuiltinLayoutPlayback();
    const std::string flag = "<twoScreens>False</twoScreens>";
    const size_t at = wide.find(flag);
    ASSERT_NE(at, std::string::npos);
    wide.replace(at, flag.size(), "<twoScreens>True</twoScreens>");
    vxtest::WriteFile(Workspaces() / "Basic.xml", wide);
    WithFiles({"Stage"});
    const WorkspaceEntry* basic = manager.FindEntryByName("Basic");
    ASSERT_NE(basic, nullptr);
    ASSERT_TRUE(basic->twoScreens);
    manager.SwitchWorkspace(manager.FindEntryByName("Stage")->index, "");
    ASSERT_FALSE(manager.CurrentTwoScreens());

    Request("Stage", WorkspaceAction_Remove);
    basic = manager.FindEntryByName("Basic");
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(manager.currentIndex, basic->index);
    EXPECT_TRUE(manager.CurrentTwoScreens());
    EXPECT_TRUE(RegistryEntry(13)->window->open);  // Performance: the listed Basic's own layout

    ASSERT_TRUE(manager.SaveCurrentWorkspace());
    const std::string saved = vxtest::ReadFile(Workspaces() / "Basic.xml");
    EXPECT_NE(saved.find("<twoScreens>True</twoScreens>"), std::string::npos) << saved;
    manager.ScanWorkspaceFolder();
    ASSERT_NE(manager.FindEntryByName("Basic"), nullptr);
    EXPECT_TRUE(manager.FindEntryByName("Basic")->twoScreens);
}

TEST_F(WorkspaceListEditingTest, ResetRestoresTheBuiltinLayout)
{
    WithFiles({"Playback", "Stage"});
    vxtest::WriteFile(Workspaces() / "Playback.xml", BuiltinLayoutMapping());
    const int playback = manager.FindEntryByName("Playback")->index;
    manager.SwitchWorkspace(playback, "");
    Request("Playback", WorkspaceAction_ResetToBuiltin);
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Playback.xml"), BuiltinLayoutPlayback());
    EXPECT_EQ(manager.currentIndex, playback);
    EXPECT_TRUE(RegistryEntry(13)->window->open);  // Performance is open in Playback only

    // Any other name ends up with the Basic layout, the emptied file kept aside.
    vxtest::WriteFile(Workspaces() / "Stage.xml", BuiltinLayoutMapping());
    const int stage = manager.FindEntryByName("Stage")->index;
    manager.SwitchWorkspace(stage, "");
    Request("Stage", WorkspaceAction_ResetToBuiltin);
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Stage.xml"), BuiltinLayoutBasic());
    EXPECT_TRUE(fs::exists(Workspaces() / "Stage.xml.bak"));
}

TEST_F(WorkspaceListEditingTest, SaveInPreferences)
{
    manager.RestoreAtStartup();
    // Without a project the live layout is saved into the current workspace's file.
    vxtest::WriteFile(Workspaces() / "Basic.xml", "stale");
    ui.MainFrame({"VIEWPORT"});
    manager.CopyToProgramData("Basic");
    EXPECT_NE(vxtest::ReadFile(Workspaces() / "Basic.xml"), "stale");
    EXPECT_NE(vxtest::ReadFile(Workspaces() / "Basic.xml").find("<setup>"), std::string::npos);

    // From a project the workspace is copied over the program-data one.
    SetCurrentProjectPath(folders.Folder() / "show" / "show.vxp");
    fs::create_directories(folders.Folder() / "show");
    manager.LoadWorkspaceList();
    vxtest::WriteFile(manager.WorkspaceFilePath("Basic"), BuiltinLayoutMapping());
    manager.CopyToProgramData("Basic");
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Basic.xml"), BuiltinLayoutMapping());
    SetCurrentProjectPath({});
}

// "Save in Preferences" over a program-data workspace of the same name on a disk without room
// for the project's one: the copy fails with its warning and the program-data workspace is
// still there, whole, with nothing half written beside it.
TEST_F(WorkspaceListEditingTest, SaveInPreferencesThatCannotBeWrittenKeepsTheProgramDataWorkspace)
{
    // The log's own folders become the program data's: its workspaces folder is the one used.
    CapturedLog log;
    const fs::path programData = manager.ProgramDataWorkspacesFolder();
    vxtest::SmallFileSystem disk(1u << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    fs::remove_all(programData);
    fs::create_directories(disk / "workspaces");
    fs::create_directories(programData.parent_path());
    fs::create_symlink(disk / "workspaces", programData);
    const std::string old = BuiltinLayoutPlayback();
    vxtest::WriteFile(programData / "Stage.xml", old);

    SetCurrentProjectPath(folders.Folder() / "show" / "show.vxp");
    fs::create_directories(folders.Folder() / "show");
    manager.LoadWorkspaceList();
    ASSERT_NE(manager.folder, programData);
    vxtest::WriteFile(manager.WorkspaceFilePath("Stage"), BuiltinLayoutMapping() + std::string(128u << 10, ' '));
    ASSERT_TRUE(disk.Fill(8u << 10));

    manager.CopyToProgramData("Stage");

    EXPECT_TRUE(log.Has("Workspaces", "Failed to copy \"Stage\" workspace to ProgramData")) << log.Text();
    EXPECT_FALSE(log.Has("Workspaces", "workspace copied to ProgramData"));
    ASSERT_TRUE(fs::exists(programData / "Stage.xml")) << "the program-data workspace was deleted";
    EXPECT_TRUE(vxtest::ReadFile(programData / "Stage.xml") == old);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(disk / "workspaces")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Stage.xml"});
    disk.Free();
    SetCurrentProjectPath({});
}

TEST_F(WorkspaceListEditingTest, LayoutResetSwitchesToBasicAtTheNextStep)
{
    WithFiles({"Stage"});
    manager.SwitchWorkspace(0, "");
    manager.ResetWorkspaceLayout(true);
    EXPECT_EQ(LayoutResetStamp.size(), 14u);
    EXPECT_EQ(vxtest::ReadFile(Workspaces() / "Basic.xml"), BuiltinLayoutBasic());
    EXPECT_EQ(manager.pendingSwitchIndex, -1);
    manager.FrameStep();
    EXPECT_EQ(manager.currentIndex, -1);
    manager.ResetWorkspaceLayout(false);
    EXPECT_TRUE(LayoutResetStamp.empty());
}

}  // namespace
