#include "MenuBarTestKit.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/TwoScreenWorkspace.h"

#include "assets/library/AssetSections.h"
#include "core/util/FileDialogService.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/Preferences.h"
#include "core/util/WebLinks.h"
#include "support/FileDialogAnswer.h"
#include "support/ScopedDisplay.h"
#include "support/Utf8Check.h"
#include "ui/workspace/FloatingWindowArrangement.h"
#include "ui/workspace/WorkspaceManager.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
// The local machine's entry with the role a test gives it.
class RoleMachine : public MachineEntry
{
public:
    explicit RoleMachine(int32_t role) : mRole(role) {}
    int32_t NodeRole() const override { return mRole; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return {}; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mName; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    int32_t mRole;
    std::string mName = "local";
};

class MainMenuBarTest : public MenuBarTest
{
protected:
    // A named project on disk, opened and settled, without unsaved changes.
    fs::path OpenNamedProject(const std::string& name = "show", const std::string& under = "")
    {
        const fs::path path = folder / under / name / (name + ".vx");
        fs::create_directories(path.parent_path());
        WriteFile(path, std::string("{\"Version\": \"") + ProgramVersion().VersionText + "-0-g0\"}");
        pm->RequestOpenProjectFile(path);
        RunUntilIdle();
        pm->busyMessageFading = false;
        pm->busyCount = 0;
        pm->startupDialogState = 0;
        return path;
    }
    void MakeEdit() { pm->MarkModified(); }
    // The row of the open popup that shows a name under its place in the list.
    Found FindNameRow(int index)
    {
        ImGuiWindow* popup = TopPopup();
        if (!popup) return {};
        const ImGuiID id = NameRowId(popup, index);
        ImGuiIO& io = ImGui::GetIO();
        const ImRect box = popup->Rect();
        for (float y = box.Min.y + 2.0f; y < box.Max.y; y += 3.0f)
        {
            io.MousePos = ImVec2(box.Min.x + 24.0f, y);
            Frame();
            if (GImGui->HoveredId == id) return {true, GImGui->HoveredIdDisabled, io.MousePos};
        }
        return {};
    }
};
}  // namespace

// New asks first; No keeps the project, Yes resets to a new one.
TEST_F(MainMenuBarTest, NewAsksBeforeMakingANewProject)
{
    const fs::path path = OpenNamedProject();
    ASSERT_EQ(ProjectManager::CurrentPath(), path);
    ASSERT_TRUE(Choose("FILE", "New"));
    EXPECT_TRUE(PopupShown("New project?"));
    EXPECT_FALSE(pm->newProjectRequested);
    Press(UiKey_Escape);
    EXPECT_FALSE(PopupShown("New project?"));
    RunUntilIdle();
    EXPECT_EQ(ProjectManager::CurrentPath(), path);

    ASSERT_TRUE(Choose("FILE", "New"));
    ASSERT_TRUE(ClickButton("Yes"));
    EXPECT_FALSE(PopupShown("New project?"));
    EXPECT_TRUE(log.Contains("Creating a new project ..."));
    RunUntilIdle();
    EXPECT_TRUE(ProjectManager::CurrentPath().empty());
    EXPECT_EQ(pm->DisplayName(), "Untitled");
    EXPECT_FALSE(pm->exitRequested);
}

// Quit: an untitled project without edits ends at once, edits ask "Save changes?", a named
// project without edits asks "Quit?".
TEST_F(MainMenuBarTest, QuitAsksTheRightQuestion)
{
    struct Case
    {
        bool named, edited;
        const char* question;  // null: no question, the exit starts
    };
    for (const Case& c : {Case{false, false, nullptr}, Case{false, true, "Save changes?"}, Case{true, false, "Quit?"},
                          Case{true, true, "Save changes?"}})
    {
        SCOPED_TRACE(std::string(c.named ? "named" : "untitled") + (c.edited ? ", edited" : ""));
        pm->exitRequested = false;
        pm->exitImportState = 0;
        pm->exitRequest = 0;
        if (c.named) OpenNamedProject();
        if (c.edited) MakeEdit();
        ASSERT_TRUE(Choose("FILE", "Quit"));
        Frame();
        EXPECT_FALSE(pm->closeRequested);
        if (!c.question)
        {
            EXPECT_TRUE(pm->exitRequested);
            EXPECT_FALSE(PopupShown("Quit?") || PopupShown("Save changes?"));
            continue;
        }
        EXPECT_TRUE(PopupShown(c.question));
        EXPECT_FALSE(pm->exitRequested);
        // No or Cancel: the program stays.
        ASSERT_TRUE(ClickButton(c.question == std::string("Quit?") ? "No" : "Cancel"));
        EXPECT_FALSE(PopupShown(c.question));
        EXPECT_FALSE(pm->exitRequested);
        EXPECT_EQ(pm->exitRequest, 0);
        ASSERT_TRUE(Choose("FILE", "Quit"));
        Frame();
        if (c.question == std::string("Quit?"))
        {
            ASSERT_TRUE(ClickButton("Yes"));
            EXPECT_TRUE(pm->exitRequested);
            EXPECT_TRUE(log.Contains("Closing ..."));
        }
        else
        {
            ASSERT_TRUE(ClickButton("Don't save"));
            EXPECT_EQ(pm->exitRequest, 1);
        }
        pm->exitRequested = false;
        pm->exitImportState = 0;
        pm->exitRequest = 0;
    }
}

// On a workspace over two screens the main window's centre falls between them: every question
// of the quit and new-project requests is placed on the first screen, its quarter point on the
// window's quarter point; on one screen it stands in the middle.
TEST_F(MainMenuBarTest, QuestionsStandOnTheFirstScreenOfATwoScreenWorkspace)
{
    struct Case
    {
        bool twoScreens, edited;
        const char* menuItem;
        const char* question;
    };
    for (const Case& c : {Case{true, false, "Quit", "Quit?"}, Case{true, true, "Quit", "Save changes?"},
                          Case{true, false, "New", "New project?"}, Case{false, true, "Quit", "Save changes?"}})
    {
        SCOPED_TRACE(std::string(c.question) + (c.twoScreens ? " on two screens" : " on one screen"));
        OpenNamedProject();
        // The project's workspaces are listed at its opening; the current one spans two screens.
        vxtest::ScopedWorkspaceEntry wide("Wide", 70);
        wide->twoScreens = c.twoScreens;
        ASSERT_EQ(GetWorkspaceManager().CurrentTwoScreens(), c.twoScreens);
        if (c.edited) MakeEdit();
        ASSERT_TRUE(Choose("FILE", c.menuItem));
        Frames(2);
        ASSERT_TRUE(PopupShown(c.question));
        const ImGuiWindow* dialog = ImGui::FindWindowByName(c.question);
        ASSERT_NE(dialog, nullptr);
        vxtest::ExpectDialogOnFirstScreen(*dialog, c.twoScreens);
        Press(UiKey_Escape);
        ASSERT_FALSE(PopupShown(c.question));
        pm->exitRequested = false;
        pm->exitImportState = 0;
        pm->exitRequest = 0;
    }
}

// "Save changes?" with Save on an untitled project quits only once the save-as has saved.
TEST_F(MainMenuBarTest, SavingAnUntitledProjectQuitsOnlyAfterTheFileIsWritten)
{
    int saveAsDialogs = 0;
    pm->hooks.showSaveAsDialog = [&] { return ++saveAsDialogs, true; };
    MakeEdit();
    ASSERT_TRUE(Choose("FILE", "Quit"));
    Frame();
    ASSERT_TRUE(PopupShown("Save changes?"));
    ASSERT_TRUE(ClickButton("Save"));
    EXPECT_EQ(saveAsDialogs, 1);
    EXPECT_EQ(pm->exitRequest, 0);
    // The dialog was cancelled: the program stays, and a later save does not quit it.
    pm->SaveAsChosen({});
    EXPECT_EQ(pm->exitRequest, 0);
    EXPECT_FALSE(pm->quitAfterSave);

    ASSERT_TRUE(Choose("FILE", "Quit"));
    Frame();
    ASSERT_TRUE(ClickButton("Save"));
    pm->SaveAsChosen({folder / "Gala.vx"});
    EXPECT_TRUE(fs::exists(folder / "Gala" / "Gala.vx"));
    EXPECT_EQ(pm->exitRequest, 1);
}

// A named project whose save fails stays open, and the next successful save does not quit.
TEST_F(MainMenuBarTest, AFailedSaveFromTheQuestionDoesNotQuit)
{
    const fs::path path = OpenNamedProject();
    MakeEdit();
    fs::remove_all(path.parent_path());
    WriteFile(path.parent_path(), "a file where the folder was");
    ASSERT_TRUE(Choose("FILE", "Quit"));
    Frame();
    ASSERT_TRUE(ClickButton("Save"));
    EXPECT_EQ(pm->exitRequest, 0);
    EXPECT_FALSE(pm->quitAfterSave);
}

// Save in "Save changes?" arms the quit for the save it starts. When no save can start (an
// untitled project on a cluster machine that is not the Primary) or the save-as write fails, the
// program stays, and a save made later for another reason (the Primary's save command once a
// project came over, a Ctrl+S after the failure) must not end it.
TEST_F(MainMenuBarTest, ASaveThatCouldNotHappenLeavesNoQuitForALaterSave)
{
    struct Case
    {
        const char* what;
        bool secondary;      // untitled on a connected Secondary: no save-as dialog at all
        bool failedSaveAs;   // the save-as target cannot be written
    };
    for (const Case& c : {Case{"untitled on a Secondary", true, false}, Case{"failed save-as", false, true}})
    {
        SCOPED_TRACE(c.what);
        RoleMachine local(MachineRole_Secondary);
        if (c.secondary)
        {
            MachineEntryList() = {&local};
            cluster.enabled = true;
        }
        int saveAsDialogs = 0;
        pm->hooks.showSaveAsDialog = [&] { return ++saveAsDialogs, true; };
        ProjectManager::SetCurrentPath(fs::path());
        pm->exitRequest = 0;
        MakeEdit();
        ASSERT_TRUE(Choose("FILE", "Quit"));
        Frame();
        ASSERT_TRUE(PopupShown("Save changes?"));
        ASSERT_TRUE(ClickButton("Save"));
        EXPECT_EQ(saveAsDialogs, c.secondary ? 0 : 1);
        if (c.failedSaveAs)
        {
            // A file where the project's folder would go: the write fails.
            WriteFile(folder / "Blocked", "a file where the folder was");
            pm->SaveAsChosen({folder / "Blocked.vx"});
        }
        EXPECT_EQ(pm->exitRequest, 0);
        EXPECT_FALSE(pm->quitAfterSave);

        // Later, a save of a named project for its own sake: the program stays.
        MachineEntryList().clear();
        cluster.enabled = false;
        const fs::path later = folder / (std::string("later") + (c.secondary ? "1" : "2")) / "later.vx";
        fs::create_directories(later.parent_path());
        ProjectManager::SetCurrentPath(later);
        ASSERT_TRUE(pm->SaveProjectFile());
        EXPECT_EQ(pm->exitRequest, 0) << "a later save ended the program";
        pm->exitRequest = 0;
    }
}

TEST_F(MainMenuBarTest, UndoRedoAndTheUndoStack)
{
    EXPECT_FALSE(Inspect("EDIT", "Undo stack").found);  // absent, not merely empty
    EXPECT_TRUE(Inspect("EDIT", "Undo").disabled);
    for (const char* name : {"first", "second", "third"}) undo->PushHistory(name, "{\"UndoRedo\": []}\n");
    ASSERT_EQ(undo->Position(), 3);
    EXPECT_TRUE(Inspect("EDIT", "Undo stack").found);
    EXPECT_TRUE(Inspect("EDIT", "Redo").disabled);
    ASSERT_TRUE(Choose("EDIT", "Undo"));
    EXPECT_EQ(undo->Position(), 2);
    ASSERT_TRUE(Choose("EDIT", "Undo"));
    ASSERT_TRUE(Choose("EDIT", "Undo"));
    EXPECT_EQ(undo->Position(), 0);
    EXPECT_TRUE(Inspect("EDIT", "Undo").disabled);
    ASSERT_TRUE(Choose("EDIT", "Redo"));
    EXPECT_EQ(undo->Position(), 1);

    // The stack opens as a submenu of its own.
    ASSERT_TRUE(OpenMenu("EDIT"));
    const Found stack = FindItem("Undo stack");
    ASSERT_TRUE(stack.found);
    ImGui::GetIO().MousePos = stack.at;
    Frames(3);
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 2);
    CloseMenus();
}

// Two recent projects of the same name are two items; a vanished one is dropped with a log
// line; "Clear list" empties the list and its preference.
TEST_F(MainMenuBarTest, RecentProjects)
{
    EXPECT_TRUE(Inspect("FILE", "Recent").disabled);
    const fs::path first = OpenNamedProject("show", "a");
    const fs::path second = OpenNamedProject("show", "b");
    ASSERT_EQ(pm->RecentProjects().size(), 2u);
    ASSERT_EQ(pm->RecentProjects()[1].path, first);

    ASSERT_TRUE(OpenMenu("FILE"));
    Found recent = FindItem("Recent");
    ASSERT_TRUE(recent.found);
    EXPECT_FALSE(recent.disabled);
    ImGui::GetIO().MousePos = recent.at;
    Frames(3);
    Found older = FindNameRow(1);
    ASSERT_TRUE(older.found);
    EXPECT_TRUE(FindNameRow(0).found);
    Click(older.at);
    RunUntilIdle();
    EXPECT_EQ(ProjectManager::CurrentPath(), first);

    fs::remove(second);
    ASSERT_TRUE(OpenMenu("FILE"));
    recent = FindItem("Recent");
    ImGui::GetIO().MousePos = recent.at;
    Frames(3);
    // The list in the menu is the copy taken before the file went.
    pm->LoadRecentProjects();
    CloseMenus();
    ProjectManager::SetCurrentPath({});
    pm->OpenRecentProject(second);
    EXPECT_TRUE(log.Contains("Unable to open \"" + second.string() + "\""));

    ASSERT_TRUE(OpenMenu("FILE"));
    recent = FindItem("Recent");
    ImGui::GetIO().MousePos = recent.at;
    Frames(3);
    const Found clear = FindItem("Clear list");
    ASSERT_TRUE(clear.found);
    Click(clear.at);
    EXPECT_TRUE(pm->RecentProjects().empty());
    std::string stored = "x";
    GetPreferenceString("Recent", stored, false);
    EXPECT_EQ(stored, "");
    pm->LoadRecentProjects();
    EXPECT_TRUE(pm->RecentProjects().empty());
}

// A hovered recent project shows its path on one line of at most 255 bytes, cut between
// letters: a path cut inside a letter would end in a broken character.
// Project files named alike up to a "##" are listed by their whole names, and the older one
// is the one its row opens.
TEST_F(MainMenuBarTest, RecentProjectNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    const fs::path first = OpenNamedProject("Show##2", "a");
    OpenNamedProject("Show##3", "b");
    ASSERT_EQ(pm->RecentProjects().size(), 2u);
    ASSERT_TRUE(OpenMenu("FILE"));
    const Found recent = FindItem("Recent");
    ASSERT_TRUE(recent.found);
    ImGui::GetIO().MousePos = recent.at;
    Frames(3);
    ImGuiWindow* list = TopPopup();
    ASSERT_TRUE(list);
    const std::string shown = LettersDrawnInWindow(list);
    EXPECT_NE(shown.find("Show##2.vx"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Show##3.vx"), std::string::npos) << shown;
    const Found older = FindNameRow(1);
    ASSERT_TRUE(older.found);
    Click(older.at);
    RunUntilIdle();
    EXPECT_EQ(ProjectManager::CurrentPath(), first);
}

TEST(RecentProjectTooltip, LongPathsAreCutBetweenLetters)
{
    const std::string e = "\xC3\xA9";          // two bytes
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    struct Case
    {
        std::string path;
        std::string shown;
    };
    const Case cases[] = {
        {"/shows/a.vx", "/shows/a.vx"},
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(256, 'a'), std::string(255, 'a')},
        {std::string(254, 'a') + e + "b", std::string(254, 'a')},
        {std::string(253, 'a') + e + "b", std::string(253, 'a') + e},
        {std::string(253, 'a') + euro, std::string(253, 'a')},
        {std::string(252, 'a') + euro + "c", std::string(252, 'a') + euro},
        {"/" + std::string(200, 'x') + "/" + e + e + e + std::string(100, 'y'),
         "/" + std::string(200, 'x') + "/" + e + e + e + std::string(47, 'y')},
    };
    for (const Case& c : cases)
    {
        const std::string shown = RecentProjectTooltip(std::filesystem::path(c.path));
        EXPECT_EQ(shown, c.shown) << c.path.size() << " bytes";
        EXPECT_LE(shown.size(), 255u);
        EXPECT_TRUE(vxtest::IsWholeUtf8(shown)) << c.path.size() << " bytes";
    }
}

// Save is for the Primary, an Editor with a project file, or a machine outside a cluster.
TEST_F(MainMenuBarTest, SaveFollowsTheClusterRole)
{
    struct Case
    {
        bool clusterOn;
        int32_t role;
        bool withPath;
        bool enabled;
    };
    for (const Case& c : {Case{false, MachineRole_Secondary, false, true}, Case{true, MachineRole_Primary, false, true},
                          Case{true, MachineRole_Secondary, true, false}, Case{true, MachineRole_Backup, true, false},
                          Case{true, MachineRole_Editor, false, false}, Case{true, MachineRole_Editor, true, true}})
    {
        SCOPED_TRACE(testing::Message() << "cluster " << c.clusterOn << ", role " << c.role << ", path " << c.withPath);
        RoleMachine local(c.role);
        MachineEntryList() = {&local};
        cluster.enabled = c.clusterOn;
        ProjectManager::SetCurrentPath(c.withPath ? folder / "show.vx" : fs::path());
        const Found save = Inspect("FILE", "Save");
        ASSERT_TRUE(save.found);
        EXPECT_EQ(!save.disabled, c.enabled);
        MachineEntryList().clear();
    }
    cluster.enabled = false;
}

// FILE > Open asks for a project file ("vx" only) and the chosen file becomes the open request;
// while a project loads the entry is off.
TEST_F(MainMenuBarTest, OpenAsksForAProjectFileAndIsOffWhileLoading)
{
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    pm->loadStage = 3;
    EXPECT_TRUE(Inspect("FILE", "Open").disabled);
    pm->loadStage = 0;
    EXPECT_EQ(GetAsyncFileDialog().state.load(), 0);
    service.PushAnswer({folder / "chosen.vx"});
    const bool chosen = Choose("FILE", "Open");
    vxtest::CollectFileDialogAnswer();
    SetFileDialogService(nullptr);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].kind, FileDialog_OpenFile);
    EXPECT_EQ(service.Calls()[0].filters, std::vector<std::string>{"vx"});
    EXPECT_EQ(pm->pendingOpenPath, folder / "chosen.vx");
}

TEST_F(MainMenuBarTest, SaveAndSaveACopy)
{
    EXPECT_TRUE(Inspect("FILE", "Save a copy ...").disabled);  // "Untitled"
    const fs::path path = OpenNamedProject();
    fs::remove(path);
    ASSERT_TRUE(Choose("FILE", "Save"));
    EXPECT_TRUE(fs::exists(path));
    ASSERT_TRUE(Choose("FILE", "Save a copy ..."));
    EXPECT_TRUE(pm->showSaveCopy);
    // The name without its last three characters, then the local time.
    EXPECT_EQ(pm->copyName.rfind("show_", 0), 0u) << pm->copyName;
    EXPECT_EQ(pm->copyName.size(), std::string("show_260315-120000").size()) << pm->copyName;
}

// "Save a copy ..." first saves the project, so it follows the save rules of Ctrl+Shift+S: a
// Secondary, a Backup or an Editor of a running cluster neither writes the project file the
// Primary keeps nor asks for a copy's name.
TEST_F(MainMenuBarTest, SaveACopyIsOnlyForAMachineThatMaySaveIt)
{
    const fs::path path = OpenNamedProject();
    struct Case
    {
        bool clusterOn;
        int32_t role;
        bool enabled;
    };
    for (const Case& c : {Case{false, MachineRole_Secondary, true}, Case{true, MachineRole_Primary, true},
                          Case{true, MachineRole_Secondary, false}, Case{true, MachineRole_Backup, false},
                          Case{true, MachineRole_Editor, false}})
    {
        SCOPED_TRACE(testing::Message() << "cluster " << c.clusterOn << ", role " << c.role);
        RoleMachine local(c.role);
        MachineEntryList() = {&local};
        cluster.enabled = c.clusterOn;
        pm->showSaveCopy = false;
        fs::remove(path);
        EXPECT_EQ(Choose("FILE", "Save a copy ..."), c.enabled);
        EXPECT_EQ(fs::exists(path), c.enabled);
        EXPECT_EQ(pm->showSaveCopy, c.enabled);
        pm->showSaveCopy = false;
        CloseMenus();
        MachineEntryList().clear();
    }
    cluster.enabled = false;
}

TEST_F(MainMenuBarTest, PackageForSupportNeedsASavedProject)
{
    ASSERT_TRUE(Choose("FILE", "Package for Support"));
    ASSERT_FALSE(pm->Notifications().empty());
    EXPECT_EQ(pm->Notifications().back().text, "Save project first");
    EXPECT_EQ(pm->supportPackageState.load(), 0);
    OpenNamedProject();
    ASSERT_TRUE(Choose("FILE", "Package for Support"));
    EXPECT_EQ(pm->supportPackageState.load(), 1);
}

// Each entry opens its registry window (an empty one for subsystems still to come) and asks
// for its focus.
TEST_F(MainMenuBarTest, WindowEntriesOpenTheirRegistryWindows)
{
    struct Case
    {
        const char* menu;
        const char* item;
        int index;
    };
    for (const Case& c : {Case{"WINDOW", "Canvas maps", 0}, Case{"WINDOW", "Logs", 7}, Case{"WINDOW", "Devices", 2},
                          Case{"WINDOW", "Canvases", 44}, Case{"WINDOW", "Thumbnails", 24},
                          Case{"TOOLS", "Autoblend", 14}, Case{"TOOLS", "PJLink", 38}, Case{"TOOLS", "DMX out", 5},
                          Case{"TOOLS", "Control by OSC", 36}, Case{"TOOLS", "MIDI in", 37},
                          Case{"EDIT", "Project settings", 11}, Case{"EDIT", "Preferences", 10},
                          Case{"HELP", "Send feedback", 17}})
    {
        SCOPED_TRACE(c.item);
        WindowRegistryEntry* entry = RegistryEntry(c.index);
        ASSERT_EQ(entry->displayName, c.item);
        ASSERT_FALSE(entry->window->open);
        ASSERT_TRUE(Choose(c.menu, c.item));
        EXPECT_TRUE(entry->window->open);
        Frames(2);
        EXPECT_NE(ImGui::FindWindowByName(entry->title.c_str()), nullptr);
        entry->window->open = false;
    }
}

TEST_F(MainMenuBarTest, FullscreenAndResetWindows)
{
    ASSERT_TRUE(Choose("EDIT", "Fullscreen"));
    EXPECT_TRUE(fullScreen);
    ASSERT_TRUE(Choose("EDIT", "Fullscreen"));
    EXPECT_FALSE(fullScreen);
    GetWindowController().pending = false;
    GetWindowController().requestedId = 77;
    ASSERT_TRUE(Choose("EDIT", "Reset windows"));
    EXPECT_TRUE(GetWindowController().pending);
    EXPECT_EQ(GetWindowController().requestedId, 0u);
    GetWindowController().pending = false;
}

// A request drops its menu down once and is used up.
TEST_F(MainMenuBarTest, OpenRequestsDropTheirMenuOnce)
{
    struct Case
    {
        bool MenuOpenRequests::*request;
        const char* menu;
    };
    for (const Case& c : {Case{&MenuOpenRequests::file, "FILE"}, Case{&MenuOpenRequests::edit, "EDIT"},
                          Case{&MenuOpenRequests::window, "WINDOW"}, Case{&MenuOpenRequests::tools, "TOOLS"}})
    {
        SCOPED_TRACE(c.menu);
        GetMenuOpenRequests().*c.request = true;
        ImGui::GetIO().MousePos = ImVec2(1000, 600);
        Frames(2);
        EXPECT_FALSE(GetMenuOpenRequests().*c.request);
        ImGuiWindow* popup = TopPopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.back().PopupId,
                  ImHashStr(c.menu, 0, ImHashStr("##menubar", 0, ImGui::FindWindowByName("##MainMenuBar")->ID)));
        CloseMenus();
        EXPECT_EQ(TopPopup(), nullptr);  // not opened again
    }
}

// The About box's link "here" opens the licence agreement's registered address.
TEST_F(MainMenuBarTest, AboutLinksToTheLicenceAgreement)
{
    vxtest::ScopedDisplay display(nullptr);  // the opener only says what it would open
    RegisterWebLink("eula", "https://links.example.test/eula");
    ASSERT_TRUE(Choose("HELP", "About"));
    Frame();
    ASSERT_TRUE(PopupShown("About"));
    ASSERT_TRUE(ClickButton("here"));
    EXPECT_TRUE(log.Contains("No desktop to open \"https://links.example.test/eula?software=Vorexa")) << log.Text();
    EXPECT_TRUE(PopupShown("About"));
    ClearWebLinks();
}

TEST_F(MainMenuBarTest, AboutShowsTheVersion)
{
    ASSERT_TRUE(Choose("HELP", "About"));
    Frame();
    ASSERT_TRUE(PopupShown("About"));
    ASSERT_TRUE(ClickButton("Close"));
    EXPECT_FALSE(PopupShown("About"));

    struct Case
    {
        int major, minor, patch;
        const char* tag;
        const char* line;
        int colour;
    };
    for (const Case& c : {Case{4, 1, 0, "3", "Vorexa 4.1.0-3", 2}, Case{4, 1, 0, "10-gabc", "Vorexa 4.1.0-10-gabc", 2},
                          Case{4, 1, 0, "11-gabc", "Vorexa 4.2.0-Beta", 13}, Case{4, 1, 2, "dev", "Vorexa 4.1.2-dev", 2}})
    {
        int colour = -1;
        EXPECT_EQ(AboutVersionLine(c.major, c.minor, c.patch, c.tag, &colour), c.line);
        EXPECT_EQ(colour, c.colour) << c.tag;
    }
}

// The help links go to the system's browser; without a desktop only a log line tells.
TEST_F(MainMenuBarTest, HelpLinksOpenInTheBrowser)
{
    for (const char* item : {"User documentation", "Shortcuts", "Video tutorials", "Answerhub"})
    {
        SCOPED_TRACE(item);
        log.Reset();
        ASSERT_TRUE(Choose("HELP", item));
        EXPECT_FALSE(log.Text().empty());
    }
    // The crash check is offered only in remote-support mode.
    EXPECT_FALSE(Inspect("HELP", "BugSplat check").found);
    SetRemoteSupportMode(true);
    EXPECT_TRUE(Inspect("HELP", "BugSplat check").found);
    SetRemoteSupportMode(false);
}

// With -qa the FILE menu shows the QA flags and requests.
TEST_F(MainMenuBarTest, QaGroup)
{
    EXPECT_FALSE(Inspect("FILE", "Create test case").found);
    host.qaMenu = true;
    int requests = 0;
    GetMainMenuBarSeams().qaCreateTestCase = [&] { ++requests; };
    GetMainMenuBarSeams().qaStartTestRun = [&] { requests += 10; };
    ASSERT_TRUE(Choose("FILE", "Create test case"));
    ASSERT_TRUE(Choose("FILE", "Start test run"));
    EXPECT_EQ(requests, 11);
    // A checkbox keeps its menu open.
    ASSERT_TRUE(Choose("FILE", "No Vornet Entry"));
    CloseMenus();
    ASSERT_TRUE(Choose("FILE", "No Asset repository"));
    CloseMenus();
    bool nvne = false, nae = false;
    ReadBoolPreference("NVNE", nvne);
    ReadBoolPreference("NAE", nae);
    EXPECT_TRUE(nvne);
    EXPECT_TRUE(nae);
    EXPECT_TRUE(NoVornetEntry());
    EXPECT_TRUE(NoAssetRepository());
    SetNoVornetEntry(false);
    SetNoAssetRepository(false);
}
