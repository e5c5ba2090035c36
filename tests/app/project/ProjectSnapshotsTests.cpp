// The snapshots section of the project settings window, drawn in real Dear ImGui frames with
// synthetic pointer and key input over a real project folder: restore, rename and delete reach
// the files and the cluster link, a name that would leave the folder is refused, and the list
// follows the folder oldest first.
#include "ProjectTestKit.h"

#include "core/util/FileDialogService.h"
#include "core/util/FileWatcher.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "support/FileDialogAnswer.h"
#include "support/StandInMachineEntry.h"
#include "support/ImGuiOffscreen.h"
#include "ui/CapturedLog.h"
#include "ui/FrameDriverKit.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/KeyboardState.h"
#include "ui/UiTestKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <thread>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kWindow = "Snapshots";
constexpr int kEndKey = 279;

class SnapshotsPanelTest : public ProjectTest, public FrameDriver
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        context = CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(720, 480);
        ImGui::GetIO().KeyMap[ImGuiKey_End] = kEndKey;
        project = folder / "Gala" / "Gala.vx";
        fs::create_directories(project.parent_path() / "Snapshots");
        WriteFile(project, "{\"Version\": \"4.5.2-0-g0\"}");
        SetCurrentProjectPath(project);
        pm->projectName = "Gala.vx";
        settings->snapshots.SetSilently(true);
        // Three snapshots, written oldest first whatever their names say.
        const auto base = fs::file_time_type::clock::now() - std::chrono::hours(3);
        int hour = 0;
        for (const char* name : {"Gala_261214-090530.vx", "before show.vx", "Gala_261213-180000.vx"})
        {
            WriteFile(Snap(name), std::string("snapshot ") + name);
            fs::last_write_time(Snap(name), base + std::chrono::hours(hour++));
        }
        ASSERT_TRUE(pm->RefreshSnapshotList());
    }
    void TearDown() override
    {
        offscreen.reset();
        ImGui::DestroyContext(context);
        gl.reset();
        ProjectTest::TearDown();
    }

    fs::path Snap(const std::string& name) const { return project.parent_path() / "Snapshots" / name; }

    void Frame() override
    {
        if (offscreen) offscreen->NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(520, 400));
        ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        pm->DrawSnapshotsPanel();
        pm->DrawRemoteRepositorySettings();
        ImGui::End();
        ImGui::Render();
    }

    static ImGuiWindow* PanelWindow() { return ImGui::FindWindowByName(kWindow); }
    // The list box's own child window, the panel window's one child.
    static ImGuiWindow* ListWindow()
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->ParentWindow == PanelWindow() && (w->Flags & ImGuiWindowFlags_ChildWindow) && w->Active) return w;
        return nullptr;
    }
    static ImGuiID TableId() { return ImHashStr("snapshotsTable", 0, PanelWindow()->ID); }
    static ImGuiID ButtonId(const char* label) { return ImHashStr(label, 0, TableId()); }
    static ImGuiID RowId(int index) { return NameRowId(ListWindow(), index); }
    // The dialog button row's child region of the popup on top.
    static ImGuiWindow* DialogRow()
    {
        ImGuiWindow* popup = TopPopup();
        if (!popup) return nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->ParentWindow == popup && std::string(w->Name).find("active_dialog") != std::string::npos) return w;
        return nullptr;
    }

    // Where the pointer hovers the widget, swept over the window in small steps; one frame each.
    ImVec2 Find(ImGuiID id, ImGuiWindow* within)
    {
        Frame();
        if (!within) return ImVec2(-1, -1);
        for (float fy = 0.02f; fy < 1.0f; fy += 0.04f)
            for (float fx = 0.03f; fx < 1.0f; fx += 0.04f)
            {
                MouseTo(ImVec2(within->Pos.x + within->Size.x * fx, within->Pos.y + within->Size.y * fy));
                Frame();
                if (GImGui->HoveredId == id) return GImGui->IO.MousePos;
            }
        return ImVec2(-1, -1);
    }
    bool ClickOn(ImGuiID id, ImGuiWindow* within)
    {
        const ImVec2 at = Find(id, within);
        if (at.x < 0) return false;
        Click(at);
        return true;
    }
    bool ClickButton(const char* label) { return ClickOn(ButtonId(label), PanelWindow()); }
    bool ClickRow(int index)
    {
        Frame();
        if (!ListWindow()) return false;
        return ClickOn(RowId(index), ListWindow());
    }
    bool ClickDialogButton(const char* label)
    {
        Frame();
        ImGuiWindow* row = DialogRow();
        return row && ClickOn(ImHashStr(label, 0, row->ID), row);
    }
    // The panel's dialog of that name is open (its id is the panel window's).
    bool Open(const char* popup)
    {
        Frame();
        const ImGuiID id = ImHashStr(popup, 0, PanelWindow()->ID);
        for (const ImGuiPopupData& open : GImGui->OpenPopupStack)
            if (open.PopupId == id) return true;
        return false;
    }
    // Clicks into the rename field at its right end, clears it and types the text.
    bool TypeNewName(const char* text)
    {
        Frame();
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        const ImVec2 at = Find(ImHashStr("Name", 0, popup->ID), popup);
        if (at.x < 0) return false;
        const ImGuiID field = GImGui->HoveredId;
        Click(at);
        if (GImGui->ActiveId != field) return false;
        ImGuiIO& io = ImGui::GetIO();
        Press(kEndKey);  // to the end of the text, whatever the click hit
        for (int i = 0; i < 40; ++i) Press(8);
        io.AddInputCharactersUTF8(text);
        Frame();
        return true;
    }
    bool SaveScreenshot(const char* file)
    {
        gl = std::make_unique<vxapp::EglHeadlessContext>();
        if (!gl->Create(vxapp::RendererOptions{})) return false;
        offscreen = std::make_unique<vxtest::ImGuiOffscreen>(720, 480);
        if (!offscreen->Ready()) return false;
        Frames(3);
        const vxapp::WindowImage image = offscreen->Draw(0.1f);
        const fs::path dir = fs::path(VX_APP_SHOT_DIR);
        fs::create_directories(dir);
        return vxapp::WriteWindowImagePng(dir / file, image);
    }

    ImGuiContext* context = nullptr;
    fs::path project;
    std::unique_ptr<vxapp::EglHeadlessContext> gl;
    std::unique_ptr<vxtest::ImGuiOffscreen> offscreen;
};
}  // namespace

TEST_F(SnapshotsPanelTest, TheListFollowsTheFolderOldestFirst)
{
    EXPECT_EQ(pm->snapshotList,
              (std::vector<std::string>{"Gala_261214-090530.vx", "before show.vx", "Gala_261213-180000.vx"}));
    // Only ".vx" exactly; a refresh clears the selection.
    WriteFile(Snap("Gala_old.VX"), "x");
    WriteFile(Snap("notes.txt"), "x");
    pm->selectedSnapshot = 1;
    ASSERT_TRUE(pm->RefreshSnapshotList());
    EXPECT_EQ(pm->snapshotList.size(), 3u);
    EXPECT_EQ(pm->selectedSnapshot, -1);
    fs::remove_all(project.parent_path() / "Snapshots");
    EXPECT_FALSE(pm->RefreshSnapshotList());
    EXPECT_TRUE(pm->snapshotList.empty());
}

// Snapshot names are the user's: a project called "Show##2" gives "Show##2_<time>.vx", and a
// "##" in a row's name must neither hide the rest of it nor make two rows look alike.
TEST_F(SnapshotsPanelTest, NamesHoldingLabelMarkupAreListedWholeAndApart)
{
    for (const char* name : {"Show##2_261214-090530.vx", "Show##2_261214-100000.vx"})
        WriteFile(Snap(name), std::string("snapshot ") + name);
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(Snap("Show##2_261214-090530.vx"), now - std::chrono::minutes(2));
    fs::last_write_time(Snap("Show##2_261214-100000.vx"), now - std::chrono::minutes(1));
    ASSERT_TRUE(pm->RefreshSnapshotList());
    ASSERT_EQ(pm->snapshotList.size(), 5u);
    ASSERT_EQ(pm->snapshotList[4], "Show##2_261214-100000.vx");
    Frames(2);
    ASSERT_NE(ListWindow(), nullptr);
    const std::string listed = LettersDrawnInWindow(ListWindow());
    EXPECT_NE(listed.find("Show##2_261214-090530.vx"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Show##2_261214-100000.vx"), std::string::npos) << listed;

    // The row picked is the one renamed.
    ASSERT_TRUE(ClickRow(4));
    EXPECT_EQ(pm->selectedSnapshot, 4);
    ASSERT_TRUE(ClickButton("Rename"));
    ASSERT_TRUE(Open("snapshots_rename"));
    EXPECT_STREQ(pm->snapshotRenameText, "Show##2_261214-100000.vx");
}

// The rename field's check: not empty, no other snapshot's full name (the same name typed
// without its extension passes), a plain file name; the selected snapshot's own name passes.
TEST_F(SnapshotsPanelTest, RenameNameCheck)
{
    pm->selectedSnapshot = 1;  // "before show.vx"
    const std::pair<const char*, bool> cases[] = {
        {"", false},           {"before show.vx", true}, {"Gala_261213-180000.vx", false},
        {"Gala_261213-180000", true}, {"doors open", true}, {"../x", false},
        {"a/b", false},        {"a\\b", false},         {".", false},
        {"..", false},         {"C:x", false},          {"act 1; doors", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(pm->IsValidSnapshotRename(text), valid) << text;
}

// The machines' snapshot commands carry names between ";" fields: a name holding a ";" would
// reach them cut in pieces, they would refuse it, and their snapshots would no longer be the
// Primary's (a restore of it would restore here only). Such a name is refused before anything
// changes here.
TEST_F(SnapshotsPanelTest, ANameHoldingAFieldSeparatorIsRefused)
{
    cluster.enabled = true;
    CapturedLog log;
    EXPECT_TRUE(pm->TakeSnapshot("act 1; doors").empty());
    EXPECT_FALSE(fs::exists(Snap("act 1; doors.vx")));
    EXPECT_TRUE(log.Has("Project", "Refused snapshot name")) << log.Text();

    ASSERT_TRUE(ClickRow(1));
    ASSERT_TRUE(ClickButton("Rename"));
    ASSERT_TRUE(TypeNewName("act 1; doors"));
    EXPECT_FALSE(pm->snapshotNameValid);
    ASSERT_TRUE(ClickDialogButton("Save"));
    EXPECT_FALSE(Open("snapshots_rename"));
    EXPECT_TRUE(fs::exists(Snap("before show.vx")));
    EXPECT_FALSE(fs::exists(Snap("act 1; doors.vx")));
    EXPECT_TRUE(cluster.sent.empty());
}

TEST_F(SnapshotsPanelTest, RenameThroughTheDialog)
{
    cluster.enabled = true;
    Frame();
    // Nothing selected: the three buttons do nothing.
    ASSERT_TRUE(ClickButton("Rename"));
    EXPECT_FALSE(Open("snapshots_rename"));

    ASSERT_TRUE(ClickRow(1));
    EXPECT_EQ(pm->selectedSnapshot, 1);
    ASSERT_TRUE(ClickButton("Rename"));
    ASSERT_TRUE(Open("snapshots_rename"));
    EXPECT_STREQ(pm->snapshotRenameText, "before show.vx");

    // Another snapshot's full name is refused on sight; Save only closes the dialog.
    ASSERT_TRUE(TypeNewName("Gala_261213-180000.vx"));
    EXPECT_STREQ(pm->snapshotRenameText, "Gala_261213-180000.vx");
    EXPECT_FALSE(pm->snapshotNameValid);
    ASSERT_TRUE(ClickDialogButton("Save"));
    EXPECT_FALSE(Open("snapshots_rename"));
    EXPECT_TRUE(fs::exists(Snap("before show.vx")));
    EXPECT_TRUE(cluster.sent.empty());

    ASSERT_TRUE(ClickButton("Rename"));
    ASSERT_TRUE(TypeNewName("doors open"));
    EXPECT_TRUE(pm->snapshotNameValid);
    ASSERT_TRUE(SaveScreenshot("snapshots_rename.png"));
    ASSERT_TRUE(ClickDialogButton("Save"));
    EXPECT_FALSE(Open("snapshots_rename"));
    EXPECT_FALSE(fs::exists(Snap("before show.vx")));
    EXPECT_EQ(ReadFile(Snap("doors open.vx")), "snapshot before show.vx");
    EXPECT_NE(std::find(pm->snapshotList.begin(), pm->snapshotList.end(), "doors open.vx"), pm->snapshotList.end());
    EXPECT_EQ(pm->selectedSnapshot, -1);
    ASSERT_EQ(cluster.sent.size(), 1u);
    EXPECT_EQ(cluster.sent[0].command, 22);
    EXPECT_EQ(cluster.sent[0].payload, "before show.vx;doors open.vx");
}

TEST_F(SnapshotsPanelTest, ANameThatLeavesTheFolderIsRefused)
{
    cluster.enabled = true;
    WriteFile(project.parent_path() / "evil.vx", "keep");
    for (const char* typed : {"../evil", "sub/name", "..\\evil", "..", "C:evil"})
    {
        CapturedLog log;
        ASSERT_TRUE(ClickRow(0)) << typed;
        ASSERT_TRUE(ClickButton("Rename")) << typed;
        ASSERT_TRUE(TypeNewName(typed)) << typed;
        EXPECT_FALSE(pm->snapshotNameValid) << typed;
        if (std::string(typed) == "../evil")
        {
            ASSERT_TRUE(SaveScreenshot("snapshots_rename_refused.png"));
        }
        ASSERT_TRUE(ClickDialogButton("Save")) << typed;
        EXPECT_FALSE(Open("snapshots_rename")) << typed;
        EXPECT_TRUE(log.Has("Project", "Refused snapshot name")) << typed;
        EXPECT_TRUE(fs::exists(Snap("Gala_261214-090530.vx"))) << typed;
    }
    EXPECT_EQ(ReadFile(project.parent_path() / "evil.vx"), "keep");
    EXPECT_TRUE(cluster.sent.empty());
    // The operations refuse such names whoever calls them.
    EXPECT_FALSE(pm->RenameSnapshot("Gala_261214-090530.vx", "../evil.vx"));
    EXPECT_FALSE(pm->RemoveSnapshot("../evil.vx"));
    EXPECT_FALSE(pm->RestoreSnapshotFile("../evil.vx"));
    EXPECT_TRUE(pm->TakeSnapshot("../evil.vx").empty());
    EXPECT_EQ(ReadFile(project.parent_path() / "evil.vx"), "keep");
    EXPECT_EQ(ReadFile(project), "{\"Version\": \"4.5.2-0-g0\"}");
}

// Dots in a row inside one name ("Act 1..3", "Gala...final") are a plain name, no way out of
// the folder: a show so named takes its snapshots on save, and they are restored, renamed and
// deleted like any other, here and on the machines the commands reach.
TEST_F(SnapshotsPanelTest, NamesWithDotsInARowAreSnapshotsLikeAnyOther)
{
    cluster.enabled = true;
    const fs::path show = project.parent_path() / "Act 1..3.vx";
    WriteFile(show, "{\"Version\": \"4.5.2-0-g0\"}");
    SetCurrentProjectPath(show);
    pm->projectName = "Act 1..3.vx";
    const std::string taken = pm->TakeSnapshot("");
    ASSERT_EQ(taken.rfind("Act 1..3_", 0), 0u) << taken;
    ASSERT_TRUE(fs::exists(Snap(taken)));
    WriteFile(Snap("Gala...final.vx"), "snapshot final");

    ASSERT_TRUE(pm->RestoreSnapshot("Gala...final.vx"));
    EXPECT_EQ(ReadFile(show), "snapshot final");
    pm->selectedSnapshot = 0;
    EXPECT_TRUE(pm->IsValidSnapshotRename("doors..open"));
    ASSERT_TRUE(pm->RenameSnapshot(taken, "doors..open.vx"));
    EXPECT_TRUE(fs::exists(Snap("doors..open.vx")));
    ASSERT_TRUE(pm->RemoveSnapshot("doors..open.vx"));
    EXPECT_FALSE(fs::exists(Snap("doors..open.vx")));
    const std::vector<std::string> payloads = {"Gala...final.vx;restore", taken + ";doors..open.vx",
                                               "doors..open.vx;remove"};
    ASSERT_EQ(cluster.sent.size(), payloads.size());
    for (size_t i = 0; i < payloads.size(); ++i) EXPECT_EQ(cluster.sent[i].payload, payloads[i]);

    // A peer's commands on such names are carried out too.
    WriteFile(Snap("v1..v2.vx"), "snapshot v1..v2");
    EXPECT_TRUE(pm->HandleClusterCommand(22, "v1..v2.vx;v1..v3.vx", true));
    EXPECT_TRUE(fs::exists(Snap("v1..v3.vx")));
    EXPECT_TRUE(pm->HandleClusterCommand(23, "v1..v3.vx;remove", true));
    EXPECT_FALSE(fs::exists(Snap("v1..v3.vx")));
}

TEST_F(SnapshotsPanelTest, ARenameNeverReplacesAnotherSnapshot)
{
    // The name typed without its extension passes the dialog's check, but the file is there.
    CapturedLog log;
    ASSERT_TRUE(ClickRow(0));
    ASSERT_TRUE(ClickButton("Rename"));
    ASSERT_TRUE(TypeNewName("before show"));
    EXPECT_TRUE(pm->snapshotNameValid);
    EXPECT_STREQ(pm->snapshotRenameText, "before show");
    ASSERT_TRUE(ClickDialogButton("Save"));
    EXPECT_FALSE(Open("snapshots_rename"));
    EXPECT_EQ(ReadFile(Snap("before show.vx")), "snapshot before show.vx");
    EXPECT_EQ(ReadFile(Snap("Gala_261214-090530.vx")), "snapshot Gala_261214-090530.vx");
    EXPECT_TRUE(log.Has("Project", "already exists"));
    // A peer's rename onto an existing snapshot is refused as well.
    EXPECT_FALSE(pm->HandleClusterCommand(22, "Gala_261214-090530.vx;before show.vx", true));
    EXPECT_EQ(ReadFile(Snap("before show.vx")), "snapshot before show.vx");
}

TEST_F(SnapshotsPanelTest, RestoreByDoubleClickAndDeleteByButton)
{
    cluster.enabled = true;
    ASSERT_TRUE(ClickRow(2));
    // A double click on the selected row asks first.
    const ImVec2 at = Find(RowId(2), ListWindow());
    ASSERT_GE(at.x, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < 2; ++i)
    {
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }
    ASSERT_TRUE(Open("Restore snapshot"));
    // No: nothing changes.
    ASSERT_TRUE(ClickDialogButton("No"));
    EXPECT_FALSE(Open("Restore snapshot"));
    EXPECT_EQ(ReadFile(project), "{\"Version\": \"4.5.2-0-g0\"}");

    ASSERT_TRUE(ClickButton("Restore"));
    ASSERT_TRUE(Open("Restore snapshot"));
    Press(UiKey_Enter);  // Yes
    EXPECT_FALSE(Open("Restore snapshot"));
    EXPECT_EQ(ReadFile(project), "snapshot Gala_261213-180000.vx");
    EXPECT_EQ(pm->pendingOpenPath, project);
    EXPECT_EQ(pm->selectedSnapshot, -1);
    ASSERT_EQ(cluster.sent.size(), 1u);
    EXPECT_EQ(cluster.sent[0].command, 21);
    EXPECT_EQ(cluster.sent[0].payload, "Gala_261213-180000.vx;restore");
    pm->pendingOpenPath.clear();

    ASSERT_TRUE(ClickRow(0));
    ASSERT_TRUE(ClickButton("Delete"));
    ASSERT_TRUE(Open("snapshots_delete"));
    ASSERT_TRUE(ClickDialogButton("Yes"));
    EXPECT_FALSE(fs::exists(Snap("Gala_261214-090530.vx")));
    EXPECT_EQ(pm->snapshotList, (std::vector<std::string>{"before show.vx", "Gala_261213-180000.vx"}));
    ASSERT_EQ(cluster.sent.size(), 2u);
    EXPECT_EQ(cluster.sent[1].command, 23);
    EXPECT_EQ(cluster.sent[1].payload, "Gala_261214-090530.vx;remove");
}

// A machine that is not the Primary tells only its Primary of a restore, a rename or a
// delete (the command goes through its own entry, the link to the Primary); the Primary tells
// every machine of its cluster. Without a cluster nothing is sent.
TEST_F(SnapshotsPanelTest, SnapshotCommandsGoToThePrimaryFromOtherMachinesAndToAllFromThePrimary)
{
    StandInMachineEntry local;
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&local};
    struct Case
    {
        const char* what;
        bool cluster;
        int32_t role;
        bool toLocalEntry;
    };
    const Case cases[] = {{"Primary", true, MachineRole_Primary, false},
                          {"Secondary", true, MachineRole_Secondary, true},
                          {"Backup", true, MachineRole_Backup, true},
                          {"no cluster", false, MachineRole_Primary, false}};
    for (const Case& c : cases)
    {
        cluster.enabled = c.cluster;
        cluster.sent.clear();
        local.SetRole(c.role);
        WriteFile(Snap("cue.vx"), "snapshot cue");
        ASSERT_TRUE(pm->RestoreSnapshot("cue.vx")) << c.what;
        ASSERT_TRUE(pm->RenameSnapshot("cue.vx", "cue two.vx")) << c.what;
        ASSERT_TRUE(pm->RemoveSnapshot("cue two.vx")) << c.what;
        if (!c.cluster)
        {
            EXPECT_TRUE(cluster.sent.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(cluster.sent.size(), 3u) << c.what;
        const int commands[] = {21, 22, 23};
        const char* payloads[] = {"cue.vx;restore", "cue.vx;cue two.vx", "cue two.vx;remove"};
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(cluster.sent[i].command, commands[i]) << c.what;
            EXPECT_EQ(cluster.sent[i].payload, payloads[i]) << c.what;
            EXPECT_EQ(cluster.sent[i].target, c.toLocalEntry ? &local : nullptr) << c.what << ": " << payloads[i];
        }
    }
    cluster.enabled = false;
    MachineEntryList() = saved;
}

TEST_F(SnapshotsPanelTest, ARestoreWhoseSaveFailsChangesNothing)
{
    cluster.enabled = true;
    // A folder where the project file should be: the save cannot write it, so nothing is
    // copied and nothing is sent.
    fs::remove(project);
    fs::create_directories(project / "inside");
    EXPECT_FALSE(pm->RestoreSnapshot("before show.vx"));
    EXPECT_TRUE(fs::is_directory(project / "inside"));
    EXPECT_TRUE(cluster.sent.empty());
    // A snapshot that is not there: the project file stays as it was.
    fs::remove_all(project);
    WriteFile(project, "{\"Version\": \"4.5.2-0-g0\"}");
    EXPECT_FALSE(pm->RestoreSnapshot("gone.vx"));
    EXPECT_NE(ReadFile(project).find("Version"), std::string::npos);
    EXPECT_TRUE(cluster.sent.empty());
}

// "Show in Explorer" under the list opens the snapshot folder, and only while the project file
// and that folder are both there.
TEST_F(SnapshotsPanelTest, ShowInExplorerOpensTheSnapshotFolderOnlyWhenItIsThere)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland)) GTEST_SKIP() << "it would open a folder on this desktop";
    const fs::path snapshots = project.parent_path() / "Snapshots";
    const std::string opened = "No desktop to open \"" + snapshots.string() + "\" on.";
    const struct
    {
        const char* what;
        std::function<void()> arrange;
        bool opens;
    } cases[] = {
        {"both there", [] {}, true},
        {"no project file", [&] { fs::remove(project); }, false},
        {"no snapshot folder", [&] {
             WriteFile(project, "{}");
             fs::remove_all(snapshots);
         },
         false},
    };
    Frame();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.arrange();
        CapturedLog log;
        ASSERT_TRUE(ClickOn(ImHashStr("Show in Explorer", 0, PanelWindow()->ID), PanelWindow()));
        EXPECT_EQ(log.Text().find(opened) != std::string::npos, c.opens) << log.Text();
    }
}

// An undone or redone choice of the repository folder, or of "Enable Remote repository", moves
// the watcher with the setting: from the next frame's start on it watches the folder the
// project then takes its assets from, as after the choice itself.
TEST_F(SnapshotsPanelTest, UndoingTheRepositoryChoicesMovesTheWatcherWithThem)
{
    FileWatcher watcher;
    watcher.period = std::chrono::hours(1);
    watcher.settle = std::chrono::milliseconds(0);
    SetFileWatcher(&watcher);
    const fs::path first = folder / "First share", second = folder / "Second share";
    fs::create_directories(first);
    fs::create_directories(second);
    settings->remoteRepositoryPath.SetSilently(first.string());
    pm->earlyAccessOption = true;
    Frame();
    ASSERT_TRUE(ClickOn(ImHashStr("Enable Remote repository", 0, PanelWindow()->ID), PanelWindow()));
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    service.PushAnswer({second});
    const ImGuiID row = ImHashStr("configPath", 0, ImHashStr("remoteRepositoryPath", 0, PanelWindow()->ID));
    ASSERT_TRUE(ClickOn(ImHashStr("...##filePathBrowse", 0, row), PanelWindow()));
    vxtest::CollectFileDialogAnswer();
    SetFileDialogService(nullptr);
    ASSERT_EQ(settings->remoteRepositoryPath.current, second.string());
    ASSERT_TRUE(ClickOn(ImHashStr("Enable Remote repository", 0, PanelWindow()->ID), PanelWindow()));
    ASSERT_FALSE(settings->remoteRepository.current);

    // Each step as the application's frames see it: the watcher is started where it can be.
    auto watched = [&]() -> fs::path {
        watcher.Start();
        return watcher.IsRunning() ? watcher.Root() : fs::path("(not watching)");
    };
    const fs::path assets = project.parent_path() / "Assets";
    EXPECT_EQ(watched(), assets);
    const struct
    {
        bool undo;
        fs::path root;
    } steps[] = {{true, second}, {true, first}, {false, second}, {false, assets}};
    for (const auto& step : steps)
    {
        ASSERT_TRUE(step.undo ? undo->Undo() : undo->Redo());
        EXPECT_EQ(watched(), step.root) << (step.undo ? "undo" : "redo");
    }
    watcher.Stop();
    SetFileWatcher(nullptr);
}

TEST_F(SnapshotsPanelTest, TheRemoteRepositorySwitchMovesTheWatcher)
{
    FileWatcher watcher;
    watcher.period = std::chrono::hours(1);
    SetFileWatcher(&watcher);
    const fs::path repository = folder / "Repository";
    fs::create_directories(repository);
    settings->remoteRepositoryPath.SetSilently(repository.string());
    pm->earlyAccessOption = true;
    Frame();
    ASSERT_TRUE(ClickOn(ImHashStr("Enable Remote repository", 0, PanelWindow()->ID), PanelWindow()));
    EXPECT_TRUE(settings->remoteRepository.current);
    EXPECT_EQ(watcher.Root(), repository);
    // "Check access" tells what it found as a busy message that fades at once.
    Frame();
    ASSERT_TRUE(ClickOn(ImHashStr("Check access", 0, PanelWindow()->ID), PanelWindow()));
    EXPECT_EQ(pm->busyMessageText, "Remote repository prepared");
    EXPECT_TRUE(pm->busyMessageFading);
    fs::remove_all(repository);
    ASSERT_TRUE(ClickOn(ImHashStr("Check access", 0, PanelWindow()->ID), PanelWindow()));
    EXPECT_EQ(pm->busyMessageText, "Remote repository does not exist");

    // The read-only path is set only by its browse button's folder dialog.
    const fs::path other = folder / "Network share";
    fs::create_directories(other);
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    service.PushAnswer({other});
    const ImGuiID row = ImHashStr("configPath", 0, ImHashStr("remoteRepositoryPath", 0, PanelWindow()->ID));
    ASSERT_TRUE(ClickOn(ImHashStr("...##filePathBrowse", 0, row), PanelWindow()));
    vxtest::CollectFileDialogAnswer();
    SetFileDialogService(nullptr);
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].kind, FileDialog_ChooseFolder);
    EXPECT_EQ(settings->remoteRepositoryPath.current, other.string());
    EXPECT_EQ(watcher.Root(), other);
    ASSERT_TRUE(ClickOn(ImHashStr("Check access", 0, PanelWindow()->ID), PanelWindow()));
    EXPECT_EQ(pm->busyMessageText, "Remote repository prepared");

    ASSERT_TRUE(ClickOn(ImHashStr("Enable Remote repository", 0, PanelWindow()->ID), PanelWindow()));
    EXPECT_FALSE(settings->remoteRepository.current);
    EXPECT_EQ(watcher.Root(), project.parent_path() / "Assets");
    // Without the launch option (and no old project switch) the box is not there.
    pm->earlyAccessOption = false;
    EXPECT_EQ(Find(ImHashStr("Enable Remote repository", 0, PanelWindow()->ID), PanelWindow()).x, -1.0f);
    SetFileWatcher(nullptr);
}
