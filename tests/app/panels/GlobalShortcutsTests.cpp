// The main window's keyboard shortcuts in real Dear ImGui frames: each press is one frame with
// the key down, then the application's update step (HandleGlobalShortcuts), as the program runs
// them. A real project manager saves into a temporary folder.
#include "app/project/ProjectTestKit.h"
#include "ui/UiTestKit.h"
#include "platform_app/KeyCodes.h"
#include "support/TestFolders.h"
#include "stage/ObjectsWindow.h"
#include "ui/WindowRegistry.h"
#include "app/panels/GlobalShortcuts.h"
#include "panels/MenuOpenRequests.h"
#include "ui/workspace/WorkspaceManager.h"
#include "outputs/VideoOutputTestKit.h"
#include "stage/outputs/VideoOutputController.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/DragDropState.h"
#include "core/util/ProjectPath.h"
#include "core/util/FileDialogService.h"
#include "support/FileDialogAnswer.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

namespace
{
constexpr int Letter(char c) { return KeyCode_A + (c - 'a'); }
constexpr int F(int n) { return KeyCode_F1 + (n - 1); }

enum Mods : unsigned
{
    None = 0,
    Ctrl = 1,
    Shift = 2,
    Alt = 4,
};

class GlobalShortcutsTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        CreateHeadlessUiContext();
        BuildWindowRegistry();
        CloseAllWindows();
        // Opening a window by key, as the user interface's registration binds it.
        SetShowToolWindowHook([](int index) {
            WindowRegistryEntry* entry = RegistryEntry(index);
            if (!entry || !entry->window) return;
            entry->window->open = true;
            RequestWindowFocus(entry->title);
        });
        GetMenuOpenRequests() = MenuOpenRequests{};
        GetGlobalShortcutsHooks() = GlobalShortcutsHooks{};
        // A named project with a file of its own.
        std::filesystem::create_directories(folders.Folder() / "Show");
        projectFile = folders.Folder() / "Show" / "Show.vx";
        SetCurrentProjectPath(projectFile);
        pm->projectName = "Show";
        pm->startupDialogState = 0;
        // A workspace switch by key saves the workspace left: its file goes to this test's folder.
        keptWorkspacesFolder = GetWorkspaceManager().folder;
        GetWorkspaceManager().folder = folders.Folder() / "Workspaces";
        // The manager lives for the process: an application run before this test (a start-up
        // scans its workspace folder) leaves its list and a requested switch behind.
        GetWorkspaceManager().list.clear();
        GetWorkspaceManager().pendingSwitchIndex = WorkspaceManager::kNoPendingSwitch;
    }
    void TearDown() override
    {
        SetShowToolWindowHook(nullptr);
        GetMenuOpenRequests() = MenuOpenRequests{};
        GetGlobalShortcutsHooks() = GlobalShortcutsHooks{};
        GetWorkspaceManager().list.clear();
        GetWorkspaceManager().pendingSwitchIndex = WorkspaceManager::kNoPendingSwitch;
        GetWorkspaceManager().folder = keptWorkspacesFolder;
        CloseAllWindows();
        MachineEntryList().clear();
        ImGui::DestroyContext();
        ProjectTest::TearDown();
    }

    // One main-window frame (a window with a text field, focused on request, and a popup when
    // asked for), then the update step.
    void Frame()
    {
        ImGui::NewFrame();
        if (objectsWindow)
        {
            ImGui::SetNextWindowPos(ImVec2(500, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("OBJECTS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            GetObjectsWindow().Draw(kObjectsToolWindowFlags);
            ImGui::End();
        }
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("Fields");
        if (focusField)
        {
            ImGui::SetKeyboardFocusHere();
            focusField = false;
        }
        ImGui::InputText("Name", field, sizeof field);
        if (popup) ImGui::OpenPopup("question");
        if (welcome)
        {
            ImGui::Begin("Welcome to Vorexa4");
            ImGui::End();
        }
        if (ImGui::BeginPopup("question"))
        {
            ImGui::TextUnformatted("?");
            ImGui::EndPopup();
        }
        ImGui::End();
        ImGui::Render();
        HandleGlobalShortcuts();
    }
    void Press(int key, unsigned mods = None)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = (mods & Ctrl) != 0;
        io.KeyShift = (mods & Shift) != 0;
        io.KeyAlt = (mods & Alt) != 0;
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
        Frame();
    }
    bool Saved() const { return std::filesystem::exists(projectFile); }
    static bool Open(int window) { return RegistryEntry(window)->window->open; }

    vxtest::ScopedAppFolders folders;
    std::filesystem::path projectFile;
    std::filesystem::path keptWorkspacesFolder;
    char field[64] = {};
    bool focusField = false;
    bool popup = false;
    bool welcome = false;
    bool objectsWindow = false;
};

TEST_F(GlobalShortcutsTest, AltLettersRaiseTheMenuOpenRequests)
{
    struct Case
    {
        char letter;
        bool MenuOpenRequests::*request;
    };
    const Case cases[] = {{'f', &MenuOpenRequests::file},
                          {'e', &MenuOpenRequests::edit},
                          {'w', &MenuOpenRequests::window},
                          {'t', &MenuOpenRequests::tools}};
    for (const Case& c : cases)
    {
        GetMenuOpenRequests() = MenuOpenRequests{};
        Press(Letter(c.letter), Alt);
        const MenuOpenRequests& r = GetMenuOpenRequests();
        EXPECT_TRUE(r.*c.request) << c.letter;
        // Only that one.
        EXPECT_EQ(int(r.file) + int(r.edit) + int(r.window) + int(r.tools), 1) << c.letter;
    }
    // Without Alt the letters leave the menus shut.
    GetMenuOpenRequests() = MenuOpenRequests{};
    for (char letter : {'f', 'e', 'w', 't'}) Press(Letter(letter));
    EXPECT_FALSE(GetMenuOpenRequests().file || GetMenuOpenRequests().edit || GetMenuOpenRequests().window ||
                 GetMenuOpenRequests().tools);
}

TEST_F(GlobalShortcutsTest, FunctionKeysOpenTheirToolWindows)
{
    struct Case
    {
        int key;
        int window;
    };
    const Case cases[] = {{F(1), 7},  {F(2), 0},   {F(3), 24},  {F(5), 16}, {F(6), 1},
                          {F(7), 2},  {F(8), 14},  {F(9), 15},  {F(10), 29}, {F(12), 28}};
    for (const Case& c : cases)
    {
        CloseAllWindows();
        Press(c.key);
        EXPECT_TRUE(Open(c.window)) << "F" << c.key - KeyCode_F1 + 1;
        int open = 0;
        for (int i = 0; i < kWindowCount; ++i) open += Open(i) ? 1 : 0;
        EXPECT_EQ(open, 1) << "F" << c.key - KeyCode_F1 + 1;
    }
    // F4 has no action.
    CloseAllWindows();
    Press(F(4));
    for (int i = 0; i < kWindowCount; ++i) EXPECT_FALSE(Open(i)) << i;
}

TEST_F(GlobalShortcutsTest, HoldingF12KeepsReopeningVornetManagement)
{
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[F(12)] = true;
    Frame();
    EXPECT_TRUE(Open(28));
    // Closed while the key is still held: the key repeat opens it again.
    RegistryEntry(28)->window->open = false;
    for (int i = 0; i < 60 && !Open(28); ++i) Frame();
    EXPECT_TRUE(Open(28));
    io.KeysDown[F(12)] = false;
    Frame();
    // F1 has no repeat: held down it opens Logs once.
    io.KeysDown[F(1)] = true;
    Frame();
    ASSERT_TRUE(Open(7));
    RegistryEntry(7)->window->open = false;
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_FALSE(Open(7));
    io.KeysDown[F(1)] = false;
}

TEST_F(GlobalShortcutsTest, CtrlSSavesTheProjectAndCtrlQAsksTheCloseQuestion)
{
    ASSERT_FALSE(Saved());
    Press(Letter('s'), Ctrl);
    EXPECT_TRUE(Saved());
    // S alone saves nothing more.
    std::filesystem::remove(projectFile);
    Press(Letter('s'));
    EXPECT_FALSE(Saved());
    Press(Letter('q'), Ctrl);
    EXPECT_TRUE(pm->closeRequested);
}

TEST_F(GlobalShortcutsTest, NoShortcutActsInATextFieldUnderAPopupOrWhileLocked)
{
    struct Case
    {
        const char* state;
        std::function<void()> enter;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"text field", [this] { focusField = true; }, [this] { ImGui::ClearActiveID(); }},
        {"popup", [this] { popup = true; }, [this] {
             popup = false;
             ImGui::ClosePopupsOverWindow(nullptr, false);
         }},
        {"locked", [] { GetGlobalShortcutsHooks().uiLocked = [] { return true; }; },
         [] { GetGlobalShortcutsHooks().uiLocked = nullptr; }},
        {"welcome window", [this] {
             pm->startupDialogState = 1;
             welcome = true;
         }, [this] { welcome = false; }},
    };
    for (const Case& c : cases)
    {
        c.enter();
        Frame();
        Frame();
        Press(Letter('s'), Ctrl);
        Press(F(1));
        Press(Letter('w'), Alt);
        EXPECT_FALSE(Saved()) << c.state;
        EXPECT_FALSE(Open(7)) << c.state;
        EXPECT_FALSE(GetMenuOpenRequests().window) << c.state;
        c.leave();
        Frame();
        Frame();
        // Free again, the same keys act.
        Press(Letter('s'), Ctrl);
        Press(F(1));
        Press(Letter('w'), Alt);
        EXPECT_TRUE(Saved()) << c.state;
        EXPECT_TRUE(Open(7)) << c.state;
        EXPECT_TRUE(GetMenuOpenRequests().window) << c.state;
        std::filesystem::remove(projectFile);
        CloseAllWindows();
        GetMenuOpenRequests() = MenuOpenRequests{};
    }
}

TEST_F(GlobalShortcutsTest, CtrlZAndCtrlYUndoAndRedoOneEdit)
{
    {
        ScopedUndoStep step("");
        settings->snapshots.Set(!settings->snapshots.current);
    }
    const bool edited = settings->snapshots.current;
    Press(Letter('z'), Ctrl);
    EXPECT_EQ(settings->snapshots.current, !edited);
    Press(Letter('y'), Ctrl);
    EXPECT_EQ(settings->snapshots.current, edited);
}

TEST_F(GlobalShortcutsTest, SaveKeysFollowTheMachineRoleAndTheProjectName)
{
    struct Case
    {
        const char* what;
        bool clusterOn;
        int32_t role;
        bool named;
        unsigned mods;
        bool saves;
        bool copyDialog;
    };
    const Case cases[] = {
        {"Primary, Ctrl+S", true, MachineRole_Primary, true, Ctrl, true, false},
        {"Secondary in a running cluster", true, MachineRole_Secondary, true, Ctrl, false, false},
        {"Backup in a running cluster", true, MachineRole_Backup, true, Ctrl, false, false},
        {"Editor, named project", true, MachineRole_Editor, true, Ctrl, true, false},
        {"Editor, untitled project", true, MachineRole_Editor, false, Ctrl, false, false},
        {"Secondary with the cluster off", false, MachineRole_Secondary, true, Ctrl, true, false},
        // Outside a cluster the role left from an earlier one limits nothing, as in the menu.
        {"Editor with the cluster off, untitled project", false, MachineRole_Editor, false, Ctrl, true, false},
        {"Ctrl+Shift+S, named", false, MachineRole_Primary, true, Ctrl | Shift, true, true},
        {"Ctrl+Shift+S, untitled", false, MachineRole_Primary, false, Ctrl | Shift, false, false},
        {"Ctrl+Shift+S on an Editor", true, MachineRole_Editor, true, Ctrl | Shift, false, false},
        {"Ctrl+Alt+S, snapshots off", false, MachineRole_Primary, true, Ctrl | Alt, true, false},
    };
    struct Local : MachineEntry
    {
        int32_t role = 0;
        std::string name = "here", address = "127.0.0.1";
        int32_t NodeRole() const override { return role; }
        const std::string& MachineName() const override { return name; }
        std::string GroupName() const override { return name; }
        std::string Name() const override { return name; }
        const std::string& DataAddr() const override { return address; }
        int32_t DataConnectionState() const override { return 0; }
        bool PlayStateEditing() const override { return false; }
        bool ObjectCountDiffers(uint32_t) const override { return false; }
    } local;
    MachineEntryList().push_back(&local);
    settings->snapshots.Set(false);
    for (const Case& c : cases)
    {
        cluster.enabled = c.clusterOn;
        local.role = c.role;
        pm->projectName = c.named ? "Show" : "";
        pm->showSaveCopy = false;
        std::filesystem::remove(projectFile);
        Press(Letter('s'), c.mods);
        EXPECT_EQ(Saved(), c.saves) << c.what;
        EXPECT_EQ(pm->showSaveCopy, c.copyDialog) << c.what;
    }
    cluster.enabled = false;
}

// Ctrl+Alt+S with the project's snapshots on saves the project and asks for the snapshot's
// name; an untitled project has no file to take a snapshot of, and nothing happens.
TEST_F(GlobalShortcutsTest, CtrlAltSWithSnapshotsOnSavesAndAsksForTheSnapshotsName)
{
    settings->snapshots.Set(true);
    for (const bool named : {true, false})
    {
        pm->projectName = named ? "Show" : "";
        pm->showTakeSnapshot = false;
        pm->showSaveCopy = false;
        std::filesystem::remove(projectFile);
        Press(Letter('s'), Ctrl | Alt);
        EXPECT_EQ(Saved(), named) << pm->projectName;
        EXPECT_EQ(pm->showTakeSnapshot, named) << pm->projectName;
        EXPECT_FALSE(pm->showSaveCopy) << pm->projectName;
    }
    settings->snapshots.Set(false);
}

// Escape lets go of a dragged item: the drag ends where it is and nothing is dropped.
TEST_F(GlobalShortcutsTest, EscapeDropsADraggedItem)
{
    struct Item : VDragDropItem
    {
        Item() : VDragDropItem(1) {}
        std::string GetDragLabel() override { return "item"; }
    } item;
    SetDragPayload(&item);
    DragDropState().targets[0] = 3;
    Frame();
    Press(KeyCode_Escape);
    EXPECT_EQ(DragDropState().payload, nullptr);
    EXPECT_EQ(DragDropState().targets[0], -1);
}

TEST_F(GlobalShortcutsTest, CtrlPageUpAndDownStepThroughTheWorkspaceList)
{
    WorkspaceManager& workspaces = GetWorkspaceManager();
    for (int index : {-1, -2, -4, 3})
    {
        auto entry = std::make_unique<WorkspaceEntry>();
        entry->index = index;
        workspaces.list.push_back(std::move(entry));
    }
    struct Case
    {
        int current;
        int key;
        int requested;
    };
    const Case cases[] = {
        {-2, KeyCode_PageDown, -4},
        {-2, KeyCode_PageUp, -1},
        {3, KeyCode_PageDown, WorkspaceManager::kNoPendingSwitch},  // none after the last
        {-1, KeyCode_PageUp, WorkspaceManager::kNoPendingSwitch},   // none before the first
        {-4, KeyCode_PageDown, 3},
    };
    for (const Case& c : cases)
    {
        workspaces.currentIndex = c.current;
        workspaces.pendingSwitchIndex = WorkspaceManager::kNoPendingSwitch;
        Press(c.key, Ctrl);
        EXPECT_EQ(workspaces.pendingSwitchIndex, c.requested) << c.current << " " << c.key;
    }
    // Without Ctrl the keys leave the workspace alone.
    workspaces.currentIndex = -2;
    workspaces.pendingSwitchIndex = WorkspaceManager::kNoPendingSwitch;
    Press(KeyCode_PageDown);
    EXPECT_EQ(workspaces.pendingSwitchIndex, WorkspaceManager::kNoPendingSwitch);
}

// The keys leave the workspace shown as its button does: the layout arranged in it is written
// into its own file first, and the workspace switched to keeps its file as it was.
TEST_F(GlobalShortcutsTest, CtrlPageUpAndDownSaveTheLayoutOfTheWorkspaceLeft)
{
    WorkspaceManager& workspaces = GetWorkspaceManager();
    constexpr const char* kPlaceholder = "<placeholder/>";
    struct Case
    {
        int key;
        const char* left;
        const char* reached;
        int requested;
    };
    for (const Case& c : {Case{KeyCode_PageUp, "Rehearsal", "Show", 0}, Case{KeyCode_PageDown, "Rehearsal", "Dress", 2}})
    {
        SCOPED_TRACE(c.key);
        workspaces.list.clear();
        int index = 0;
        for (const char* name : {"Show", "Rehearsal", "Dress"})
        {
            auto entry = std::make_unique<WorkspaceEntry>();
            entry->name = name;
            entry->index = index++;
            entry->filePath = workspaces.WorkspaceFilePath(name);
            vxtest::WriteFile(entry->filePath, kPlaceholder);
            workspaces.list.push_back(std::move(entry));
        }
        workspaces.currentIndex = 1;
        workspaces.pendingSwitchIndex = WorkspaceManager::kNoPendingSwitch;
        Press(c.key, Ctrl);
        EXPECT_EQ(workspaces.pendingSwitchIndex, c.requested);
        EXPECT_NE(vxtest::ReadFile(workspaces.WorkspaceFilePath(c.left)), kPlaceholder) << "the layout left was not saved";
        EXPECT_EQ(vxtest::ReadFile(workspaces.WorkspaceFilePath(c.reached)), kPlaceholder);
    }
}

// A start-up state that asks for the welcome window while none is drawn leaves the keys on.
TEST_F(GlobalShortcutsTest, TheWelcomeStateWithoutItsWindowLeavesTheKeysOn)
{
    pm->startupDialogState = 1;
    Press(F(1));
    EXPECT_TRUE(Open(7));
}

TEST_F(GlobalShortcutsTest, CtrlNAsksForANewProjectUnlessALoadIsRunning)
{
    int requests = 0;
    GetGlobalShortcutsHooks().requestNewProject = [&] { ++requests; };
    Press(Letter('n'), Ctrl);
    EXPECT_EQ(requests, 1);
    Press(Letter('n'));
    EXPECT_EQ(requests, 1);
    pm->loadStage = 3;
    Press(Letter('n'), Ctrl);
    EXPECT_EQ(requests, 1);
    pm->loadStage = 0;
}

// Ctrl+O asks for a project file ("vx" only) and the chosen file becomes the open request; while
// a project loads, and without Ctrl, no dialog opens.
TEST_F(GlobalShortcutsTest, CtrlOAsksForAProjectFileUnlessALoadIsRunning)
{
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    pm->loadStage = 3;
    Press(Letter('o'), Ctrl);
    pm->loadStage = 0;
    Press(Letter('o'));
    EXPECT_EQ(GetAsyncFileDialog().state.load(), 0) << "a dialog opened while loading or without Ctrl";
    service.PushAnswer({folders.Folder() / "Other.vx"});
    Press(Letter('o'), Ctrl);
    vxtest::CollectFileDialogAnswer();
    SetFileDialogService(nullptr);
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].kind, FileDialog_OpenFile);
    EXPECT_EQ(service.Calls()[0].filters, std::vector<std::string>{"vx"});
    EXPECT_EQ(pm->pendingOpenPath, folders.Folder() / "Other.vx");
}
}  // namespace

namespace
{
TEST_F(GlobalShortcutsTest, EscapeClearsEverySelectionUnlessAPopupIsOpen)
{
    uint32_t cleared = 0;
    for (uint32_t bit : {SelectionSet_Objects, SelectionSet_TimelineElements, SelectionSet_Assets,
                         SelectionSet_OutputMaps, SelectionSet_GlobalVariables, SelectionSet_CanvasMaps})
        SetSelectionClearer(bit, [&cleared, bit] { cleared |= bit; });
    popup = true;
    Frame();
    Press(KeyCode_Escape);
    EXPECT_EQ(cleared, 0u);
    popup = false;
    ImGui::ClosePopupsOverWindow(nullptr, false);
    Frame();
    Press(KeyCode_Escape);
    EXPECT_EQ(cleared, 0x3Fu);
    for (uint32_t bit = 1; bit <= SelectionSet_CanvasMaps; bit <<= 1) SetSelectionClearer(bit, nullptr);
}

// Escape over the Objects window is the window's: it lets go of every selection once, and the
// main window's Escape, which would run the same clearing a second time, leaves that press.
TEST_F(GlobalShortcutsTest, EscapeOverTheObjectsWindowActsOnce)
{
    int assetClears = 0;
    SetSelectionClearer(SelectionSet_Assets, [&assetClears] { ++assetClears; });
    objectsWindow = true;
    ImGui::GetIO().MousePos = ImVec2(700, 150);
    Frame();
    Frame();
    Press(KeyCode_Escape);
    EXPECT_EQ(assetClears, 1);
    // Elsewhere Escape is the main window's.
    ImGui::GetIO().MousePos = ImVec2(100, 100);
    Frame();
    Press(KeyCode_Escape);
    EXPECT_EQ(assetClears, 2);
    SetSelectionClearer(SelectionSet_Assets, nullptr);
    objectsWindow = false;
    GetObjectsWindow() = ObjectsWindow{};
}
}  // namespace

// F11 puts the main window in full screen over its display and takes it out again.
TEST_F(GlobalShortcutsTest, F11SwitchesTheMainWindowToFullScreenAndBack)
{
    vxtest::HeadlessOutputHost host;
    ASSERT_TRUE(host.OpenMain());
    host.displays = {{"left", 0, 0, 1920, 1080, 60.0f}};
    host.main->SetPos(100, 50);
    host.main->SetSize(800, 600);
    ASSERT_NE(CreateVideoOutputController(&host), nullptr);
    ASSERT_FALSE(IsMainWindowFullScreen());
    Press(F(11));
    EXPECT_TRUE(IsMainWindowFullScreen());
    EXPECT_TRUE(host.main->IsBorderless());
    EXPECT_EQ(host.main->GetWidth(), 1920);
    Press(F(11));
    EXPECT_FALSE(IsMainWindowFullScreen());
    EXPECT_FALSE(host.main->IsBorderless());
    DestroyVideoOutputController();
}

// Ctrl+Z and Ctrl+Y read in one update take an output's creation back and make it again
// before the frame's housekeeping: the output the undo marked goes at once, inside the redo,
// while the Output maps window draws the outputs every frame and the output's own window is
// open. The frames go in the program's order: the update's rows (the output windows, then the
// keys), the main window, the output windows, the housekeeping after the draw.
TEST_F(GlobalShortcutsTest, CtrlZAndCtrlYInOneUpdateGiveAnOutputWithItsWindowOpenBackUnderItsId)
{
    vxtest::HeadlessOutputHost host;
    ASSERT_TRUE(host.OpenMain());
    host.main->MakeContextCurrent();
    RegisterOutputClasses();
    VideoOutputController* maps = CreateVideoOutputController(&host);
    ASSERT_NE(maps, nullptr);
    const OutputsAppSeams& seams = GetOutputsAppSeams();
    ImGuiIO& io = ImGui::GetIO();
    auto frame = [&] {
        maps->UpdateOutputWindows();
        HandleGlobalShortcuts();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 600));
        ImGui::Begin("Output maps");
        const ImVec2 at = ImGui::GetCursorScreenPos(), room = ImGui::GetContentRegionAvail();
        maps->DrawMain(glm::vec2(at.x, at.y), glm::vec2(room.x, room.y));
        ImGui::End();
        ImGui::Render();
        for (const auto& window : host.windows)
            if (!window->IsClosed()) seams.drawWindow(window->GetId());
        seams.removeMarkedOutputs();
        seams.frameHousekeeping();
    };

    // One step makes the output and turns it on: its undo takes the output away with its
    // window still open.
    VideoOutput* output = nullptr;
    {
        ScopedUndoStep step("");
        output = maps->AddVideoOutput(64, 32);
        output->Enable();
    }
    const uint32_t id = output->VXId(), root = output->RootBlock->VXId();
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(output->HasWindow());
    ASSERT_EQ(host.windows.size(), 1u);
    ASSERT_EQ(undo->History().size(), 1u);

    io.KeyCtrl = true;
    io.KeysDown[Letter('z')] = io.KeysDown[Letter('y')] = true;
    frame();
    io.KeysDown[Letter('z')] = io.KeysDown[Letter('y')] = false;
    io.KeyCtrl = false;
    for (int i = 0; i < 3; ++i) frame();

    ASSERT_EQ(maps->Outputs.size(), 1u);
    VideoOutput* back = maps->Outputs[0];
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(FindObjectById(id), back);
    ASSERT_NE(back->RootBlock, nullptr);
    EXPECT_EQ(back->RootBlock->VXId(), root);
    // The window of the output that went is closed; the output made again is on, in a window
    // of its own.
    EXPECT_TRUE(host.windows[0]->IsClosed());
    EXPECT_EQ(back->Resolution.Value(), glm::ivec2(64, 32));
    EXPECT_TRUE(back->Bound.Value());
    EXPECT_TRUE(back->HasWindow());
    ASSERT_EQ(host.windows.size(), 2u);
    EXPECT_FALSE(host.windows[1]->IsClosed());
    EXPECT_EQ(back->WindowNumber, host.windows[1]->GetId());
    DestroyVideoOutputController();
    UnregisterOutputClasses();
}
