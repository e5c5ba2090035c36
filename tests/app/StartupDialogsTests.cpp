// The dialogs of a start without a project, in real Dear ImGui frames with synthetic input:
// the recovery of autosaved project files (real files in a real "Autosave" folder), the
// welcome window over real recent projects and a cached template, the release offer of the web
// service (a loopback http.server answering the version check) and the access problem a
// failing writer reports. The welcome window is also drawn by Dear ImGui's GL back end in a
// headless context and written as PNG (build folder, tests/screenshots/welcome-window.png).
#include "MenuBarTestKit.h"

#include "app/AutosaveRecovery.h"
#include "app/project/WelcomeWindow.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/Tooltips.h"
#include "ui/TwoScreenWorkspace.h"
#include "core/util/AppHooks.h"
#include "core/util/FileDialogService.h"
#include "core/util/Preferences.h"
#include "core/util/TextFileWriter.h"
#include "core/util/VersionInfo.h"
#include "core/util/WebLinks.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "remote_services/WebServices.h"
#include "render/shaders/DefaultTextures.h"
#include "ui/WindowRegistry.h"
#include "ui/workspace/WorkspaceManager.h"
#include "support/FileDialogAnswer.h"
#include "support/ImGuiOffscreen.h"
#include "support/PythonHttpServer.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
fs::path ScreenshotFolder()
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const fs::path folder =
        (n > 0 ? fs::path(std::string(self, std::size_t(n))).parent_path() : fs::current_path()) / "screenshots";
    fs::create_directories(folder);
    return folder;
}

void Touch(const fs::path& path, const std::string& text = "{}")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Names(const std::vector<AutosaveEntry>& entries)
{
    std::vector<std::string> names;
    for (const AutosaveEntry& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

// The project manager's dialog step under the recovery dialog, as the main window draws them,
// with the shell's bindings of the recovery and the welcome window.
class StartupDialogsTest : public MenuBarTest
{
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        SetAutosaveRecord(&record);
        pm->hooks.autosaveRecoveryOpen = [this] { return record.dialogOpen; };
        pm->hooks.clearAutosave = [this](const fs::path& project) { record.Clear(project); };
        sources.downloadState = [this] { return downloadState; };
        sources.trackTemplate = [this](const std::string& name, int32_t id) { tracked.emplace_back(name, id); };
        pm->hooks.drawWelcomeWindow = [this] { DrawWelcomeWindow(*pm, sources); };
        pm->startupDialogState = 0;
        WelcomeWindowTab() = 0;
    }
    void TearDown() override
    {
        SetWebServices(nullptr);
        services.reset();
        ClearWebLinks();
        SetAutosaveRecord(nullptr);
        MenuBarTest::TearDown();
    }
    void Frame() override
    {
        pm->ProcessOpenRequests();
        ImGui::NewFrame();
        DrawAutosaveRecoveryDialog(record, [this] { pm->OpenWelcomeWindow(); });
        pm->DrawDialogs();
        ImGui::Render();
    }
    // Projects on disk, listed as recent (the first is the most recent).
    std::vector<fs::path> MakeRecent(const std::vector<std::string>& names)
    {
        std::vector<fs::path> paths;
        std::string stored;
        for (const std::string& name : names)
        {
            paths.push_back(folder / name / (name + ".vx"));
            Touch(paths.back(), "{\"Version\": \"" + ProgramVersion().Build + "\"}");
            stored += (stored.empty() ? "" : ";") + paths.back().string();
        }
        SetPreferenceString("Recent", stored);
        pm->LoadRecentProjects();
        return paths;
    }
    // The start-up of a run without a project: the recovery look, then the welcome window.
    void StartWithoutProject()
    {
        if (!pm->RecentProjects().empty()) CheckAutosaveAtStartup(record, pm->RecentProjects().front().path);
        pm->OpenWelcomeWindow();
        Frames(2);
    }
    static bool WelcomeShown()
    {
        const ImGuiWindow* window = ImGui::FindWindowByName(kWelcomeWindowTitle);
        return window && window->WasActive;
    }
    // Clicks the item of the welcome window with this label.
    bool ClickInWelcome(const char* label)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(kWelcomeWindowTitle);
        if (!window || !window->WasActive) return false;
        const Found f = FindIn(window->Rect(), label, 6.0f, 4.0f);
        if (!f.found) return false;
        Click(f.at);
        Frame();
        return true;
    }
    // The web-service client on this base address, its start-up downloads left out.
    void StartServices(const std::string& base)
    {
        SetPreferenceString("WebServicesBaseUrl", base);
        SetPreferenceString("UserEmail", "");
        services = std::make_unique<WebServices>();
        services->ChainActive = false;
        services->LinksState = WebJob_Idle;
        SetWebServices(services.get());
    }
    // One version check of the started client, run until it ends closed (its worker reports no
    // outcome of its own): whether it found a newer release.
    bool CheckForRelease()
    {
        services->VersionState = WebJob_Requested;
        for (int i = 0; i < 2000 && services->VersionState < WebJob_ClosedFailed; ++i)
        {
            services->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return services->Release().NewReleaseAvailable;
    }

    // The frame as Dear ImGui's GL back end draws it in a headless context, written as PNG
    // under the build folder's screenshots.
    void SaveScreenshot(const std::string& name)
    {
        vxapp::EglHeadlessContext gl;
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        vxtest::ImGuiOffscreen target(1280, 720);
        ASSERT_TRUE(target.Ready());
        target.NewFrame();
        Frame();
        const fs::path png = ScreenshotFolder() / name;
        ASSERT_TRUE(vxapp::WriteWindowImagePng(png, target.Draw(0.1f)));
        EXPECT_GT(fs::file_size(png), 1000u);
    }

    vxtest::ScopedAppFolders apps;
    AutosaveRecord record;
    WelcomeWindowSources sources;
    int downloadState = 6;
    std::vector<std::pair<std::string, int32_t>> tracked;
    std::unique_ptr<WebServices> services;
};
}  // namespace

// Only files with the project extension, exactly in its case, directly in the folder.
TEST(AutosaveRecovery, TheScanListsOnlyProjectFilesOfTheFolder)
{
    struct Case
    {
        std::vector<std::string> files;    // inside "Autosave"
        std::vector<std::string> folders;  // inside "Autosave"
        std::vector<std::string> listed;
    } cases[] = {
        {{"notes.txt", "Show.VX", ".vx", "Show.vx.bak"}, {"Old.vx"}, {}},
        {{"Show.vx", "Show_1.vx", "readme.md"}, {}, {"Show.vx", "Show_1.vx"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases)
    {
        vxtest::TempFolder folder;
        const fs::path project = folder.Path() / "Show" / "Show.vx";
        Touch(project);
        fs::create_directories(project.parent_path() / "Autosave");
        for (const std::string& f : c.files) Touch(project.parent_path() / "Autosave" / f);
        for (const std::string& d : c.folders) fs::create_directories(project.parent_path() / "Autosave" / d);
        AutosaveRecord record;
        EXPECT_EQ(CheckAutosaveAtStartup(record, project), !c.listed.empty());
        EXPECT_EQ(Names(record.entries), c.listed);
        // A second look lists nothing twice.
        record.Scan(project);
        EXPECT_EQ(Names(record.entries), c.listed);
    }
    // No "Autosave" folder, no project: nothing, no dialog.
    vxtest::TempFolder folder;
    AutosaveRecord record;
    EXPECT_FALSE(CheckAutosaveAtStartup(record, folder.Path() / "Gone" / "Gone.vx"));
    EXPECT_FALSE(CheckAutosaveAtStartup(record, fs::path()));
    EXPECT_FALSE(record.dialogOpen);
}

// The entry's time is the file's last write time in seconds since 1970, shown as asctime does.
TEST(AutosaveRecovery, EntriesCarryTheFilesWriteTime)
{
    vxtest::TempFolder folder;
    const fs::path project = folder.Path() / "Show.vx";
    const fs::path file = folder.Path() / "Autosave" / "Show.vx";
    Touch(file);
    const std::time_t when = 1773576000;  // 15 March 2026 12:00 UTC
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    AutosaveRecord record;
    ASSERT_TRUE(record.Scan(project));
    EXPECT_EQ(record.entries[0].modified, when);
    std::tm local{};
    localtime_r(&when, &local);
    char expected[64];
    std::strftime(expected, sizeof expected, "%a %b %e %H:%M:%S %Y\n", &local);
    EXPECT_EQ(AsctimeText(when), expected);
    EXPECT_EQ(AsctimeText(when).size(), 25u);
}

// Clearing deletes the listed project files of that project's folder and nothing else: another
// file kept there, a sub-folder, a project file that came after the look, and the listed files
// of another project's folder all stay.
TEST(AutosaveRecovery, ClearDeletesOnlyTheListedProjectFiles)
{
    vxtest::TempFolder folder;
    const fs::path show = folder.Path() / "Show" / "Show.vx";
    const fs::path other = folder.Path() / "Other" / "Other.vx";
    const fs::path autosave = show.parent_path() / "Autosave";
    Touch(autosave / "Show.vx");
    Touch(autosave / "Show_2.vx");
    Touch(autosave / "keep.txt");
    Touch(autosave / "Old" / "Inside.vx");
    Touch(other.parent_path() / "Autosave" / "Other.vx");
    AutosaveRecord record;
    ASSERT_TRUE(record.Scan(show));
    ASSERT_TRUE(record.Scan(other));
    ASSERT_EQ(record.entries.size(), 3u);
    Touch(autosave / "Later.vx");

    record.Clear(show);
    EXPECT_FALSE(fs::exists(autosave / "Show.vx"));
    EXPECT_FALSE(fs::exists(autosave / "Show_2.vx"));
    EXPECT_TRUE(fs::exists(autosave / "keep.txt"));
    EXPECT_TRUE(fs::exists(autosave / "Old" / "Inside.vx"));
    EXPECT_TRUE(fs::exists(autosave / "Later.vx"));
    EXPECT_TRUE(fs::is_directory(autosave));
    EXPECT_TRUE(fs::exists(other.parent_path() / "Autosave" / "Other.vx"));
    EXPECT_EQ(Names(record.entries), std::vector<std::string>{"Other.vx"});

    // A listed name that became a folder is not what was shown: it stays, and so does the entry.
    Touch(autosave / "Again.vx");
    ASSERT_TRUE(record.Scan(show));
    fs::remove(autosave / "Again.vx");
    fs::create_directories(autosave / "Again.vx");
    record.Clear(show);
    EXPECT_TRUE(fs::is_directory(autosave / "Again.vx"));
    EXPECT_FALSE(fs::exists(autosave / "Later.vx"));  // listed by the second look
    EXPECT_EQ(Names(record.entries), (std::vector<std::string>{"Again.vx", "Other.vx"}));
    // No project path: nothing.
    record.Clear(fs::path());
    EXPECT_EQ(record.entries.size(), 2u);
}

// A project file that is a link in the folder is listed like a file, so clearing (Discard, a
// save, the exit) takes it too: the link goes (what it points to stays), and the next start
// finds nothing to recover instead of showing the same entry again at every start.
TEST(AutosaveRecovery, ClearingTakesAListedLinkAndLeavesItsTarget)
{
    vxtest::TempFolder folder;
    const fs::path show = folder.Path() / "Show" / "Show.vx";
    const fs::path target = folder.Path() / "Kept" / "Kept.vx";
    const fs::path link = show.parent_path() / "Autosave" / "Linked.vx";
    Touch(show);
    Touch(target);
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);

    AutosaveRecord record;
    ASSERT_TRUE(CheckAutosaveAtStartup(record, show));
    ASSERT_EQ(Names(record.entries), std::vector<std::string>{"Linked.vx"});
    record.Clear(show);
    std::error_code ec;
    EXPECT_EQ(fs::symlink_status(link, ec).type(), fs::file_type::not_found);
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_TRUE(record.entries.empty());

    AutosaveRecord nextStart;
    EXPECT_FALSE(CheckAutosaveAtStartup(nextStart, show));
}

// With autosaved files of the last project, the recovery dialog comes first and the welcome
// window waits; Discard (or Escape) deletes the listed files only, and the welcome window follows.
TEST_F(StartupDialogsTest, RecoveryComesFirstAndDiscardLeadsToTheWelcomeWindow)
{
    for (const bool byEscape : {false, true})
    {
        record = AutosaveRecord{};
        const std::vector<fs::path> recent = MakeRecent({byEscape ? "Gala" : "Show", "Older"});
        const fs::path autosave = recent[0].parent_path() / "Autosave";
        Touch(autosave / recent[0].filename());
        Touch(autosave / "keep.txt");
        // The older project's autosaved file is not the last project's and is never shown.
        Touch(recent[1].parent_path() / "Autosave" / "Older.vx");
        StartWithoutProject();
        ASSERT_TRUE(record.dialogOpen);
        EXPECT_TRUE(PopupShown("Autosave recovery"));
        EXPECT_FALSE(WelcomeShown());
        EXPECT_EQ(pm->startupDialogState, 1);

        if (byEscape)
            Press(UiKey_Escape);
        else
            ASSERT_TRUE(ClickButton("Discard"));
        Frames(2);
        EXPECT_FALSE(record.dialogOpen);
        EXPECT_FALSE(PopupShown("Autosave recovery"));
        EXPECT_FALSE(fs::exists(autosave / recent[0].filename()));
        EXPECT_TRUE(fs::exists(autosave / "keep.txt"));
        EXPECT_TRUE(fs::exists(recent[1].parent_path() / "Autosave" / "Older.vx"));
        EXPECT_TRUE(WelcomeShown()) << (byEscape ? "Escape" : "Discard");
        EXPECT_EQ(pm->startupDialogState, 1);
        pm->startupDialogState = 0;
        Frames(2);
    }
}

// Saving the project whose autosaved files were listed deletes them (and only them); saving
// another project touches none of them.
TEST_F(StartupDialogsTest, SavingTheListedProjectDeletesItsListedFiles)
{
    const std::vector<fs::path> recent = MakeRecent({"Show", "Other"});
    const fs::path autosave = recent[0].parent_path() / "Autosave";
    Touch(autosave / "Show.vx");
    Touch(autosave / "keep.txt");
    StartWithoutProject();
    ASSERT_TRUE(record.dialogOpen);
    SetCurrentProjectPath(recent[1]);
    ASSERT_TRUE(pm->WriteProjectFile(false));
    EXPECT_TRUE(fs::exists(autosave / "Show.vx"));
    SetCurrentProjectPath(recent[0]);
    ASSERT_TRUE(pm->WriteProjectFile(false));
    EXPECT_FALSE(fs::exists(autosave / "Show.vx"));
    EXPECT_TRUE(fs::exists(autosave / "keep.txt"));
    EXPECT_TRUE(record.entries.empty());
    SetCurrentProjectPath({});
}

// A start on a disk that is nearly full, with autosaved files of the last project and a start
// project still loading, asks one question at a time: the recovery first, shown and answerable
// while the others wait, then the load's busy message, then the disk-space warning, and the
// welcome window once all are done.
TEST_F(StartupDialogsTest, TheRecoveryAsksAloneBeforeTheBusyMessageAndTheDiskSpaceWarning)
{
    const std::vector<fs::path> recent = MakeRecent({"Show"});
    const fs::path autosave = recent[0].parent_path() / "Autosave";
    Touch(autosave / "Show.vx");
    pm->diskSpaceWarning = true;
    pm->PushBusyMessage("%s", "Loading project ...");
    StartWithoutProject();
    ASSERT_TRUE(record.dialogOpen);
    Frames(3);
    auto shown = [](const char* name) {
        const ImGuiWindow* w = ImGui::FindWindowByName(name);
        return w && w->Active && !w->Hidden;
    };
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1);
    EXPECT_TRUE(shown("Autosave recovery"));
    ASSERT_TRUE(ClickButton("Discard"));
    Frames(3);
    EXPECT_FALSE(record.dialogOpen);
    EXPECT_FALSE(fs::exists(autosave / "Show.vx"));
    EXPECT_TRUE(PopupShown("Please wait ...###mainwait"));
    EXPECT_FALSE(WelcomeShown());

    // The load over and its message gone: the warning, then the welcome window.
    pm->busyCount = 0;
    pm->busyMessageFading = false;
    Frames(3);
    EXPECT_TRUE(shown("Insufficient disk space"));
    ASSERT_TRUE(ClickButton("OK"));
    Frames(3);
    EXPECT_FALSE(pm->diskSpaceWarning);
    EXPECT_TRUE(WelcomeShown());
}

// "Show in Explorer" opens the folder and deletes nothing; the dialog stays.
TEST_F(StartupDialogsTest, ShowInExplorerKeepsTheFiles)
{
    const std::vector<fs::path> recent = MakeRecent({"Show"});
    const fs::path autosave = recent[0].parent_path() / "Autosave";
    Touch(autosave / "Show.vx");
    StartWithoutProject();
    ASSERT_TRUE(ClickButton("Show in Explorer"));
    Frames(2);
    EXPECT_TRUE(record.dialogOpen);
    EXPECT_TRUE(PopupShown("Autosave recovery"));
    EXPECT_TRUE(fs::exists(autosave / "Show.vx"));
    EXPECT_TRUE(log.Contains(autosave.string())) << log.Text();
}

// The welcome window lists the recent projects and the cached templates; a click on a recent
// entry opens that project and ends the window, a click on a template chooses it.
TEST_F(StartupDialogsTest, WelcomeWindowOpensARecentProjectOrChoosesATemplate)
{
    const std::vector<fs::path> recent = MakeRecent({"Gala", "Rehearsal"});
    pm->templateProjects = {TemplateProjectItem{"Stage basics", "1", "Two screens", "https://example.invalid/basics.vx", "", 7},
                            TemplateProjectItem{"LED wall", "1", "", "https://example.invalid/led.vx",
                                                "https://example.invalid/led-video", 9}};
    StartWithoutProject();
    ASSERT_TRUE(WelcomeShown());
    EXPECT_FALSE(record.dialogOpen);

    // The templates tab, then the first template.
    ASSERT_TRUE(ClickInWelcome("Templates"));
    EXPECT_EQ(WelcomeWindowTab(), 1);
    ASSERT_TRUE(ClickInWelcome("Stage basics##0"));
    // Chosen, and tried by the next frame's open step: this link is no file that can be read,
    // so it is let go with its one line.
    EXPECT_TRUE(log.Contains("Unable to open \"https://example.invalid/basics.vx\"")) << log.Text();
    EXPECT_TRUE(pm->chosenTemplateLink.empty());
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0], std::make_pair(std::string("Stage basics"), 7));
    EXPECT_NE(pm->startupDialogState, 1);
    pm->chosenTemplateLink.clear();

    // Shown again (a new project): the tab kept; back to the recent projects.
    pm->OpenWelcomeWindow();
    Frames(2);
    ASSERT_TRUE(WelcomeShown());
    EXPECT_EQ(WelcomeWindowTab(), 1);
    ASSERT_TRUE(ClickInWelcome("Recent"));
    ASSERT_TRUE(ClickInWelcome("Rehearsal.vx##1"));
    EXPECT_EQ(pm->startupDialogState, 0);  // 2 for one frame, then 0
    RunUntilIdle();
    EXPECT_EQ(CurrentProjectPath(), recent[1]);
    Frames(2);
    EXPECT_FALSE(WelcomeShown());
}

// Recent projects and templates named alike up to a "##" are listed by their whole names, and
// each row opens its own.
TEST_F(StartupDialogsTest, WelcomeNamesHoldingLabelMarkupAreListedWholeAndApart)
{
    const std::vector<fs::path> recent = MakeRecent({"Show##2", "Show##3"});
    pm->templateProjects = {TemplateProjectItem{"Stage##left", "1", "", "https://example.invalid/left.vx", "", 7},
                            TemplateProjectItem{"Stage##right", "1", "", "https://example.invalid/right.vx", "", 9}};
    StartWithoutProject();
    ASSERT_TRUE(WelcomeShown());
    auto lettersOfWelcome = [] {
        std::string letters;
        const ImGuiWindow* welcome = ImGui::FindWindowByName(kWelcomeWindowTitle);
        for (const ImGuiWindow* w : GImGui->Windows)
            if (w->RootWindow == welcome && w->WasActive) letters += LettersDrawnInWindow(w);
        return letters;
    };
    const std::string listed = lettersOfWelcome();
    EXPECT_NE(listed.find("Show##2.vx"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Show##3.vx"), std::string::npos) << listed;

    ASSERT_TRUE(ClickInWelcome("Templates"));
    Frames(2);
    const std::string templates = lettersOfWelcome();
    EXPECT_NE(templates.find("Stage##left"), std::string::npos) << templates;
    EXPECT_NE(templates.find("Stage##right"), std::string::npos) << templates;
    ASSERT_TRUE(ClickInWelcome("Stage##right##1"));
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0], std::make_pair(std::string("Stage##right"), 9));
    pm->chosenTemplateLink.clear();

    pm->OpenWelcomeWindow();
    Frames(2);
    ASSERT_TRUE(ClickInWelcome("Recent"));
    ASSERT_TRUE(ClickInWelcome("Show##3.vx##1"));
    RunUntilIdle();
    EXPECT_EQ(CurrentProjectPath(), recent[1]);
}

// A template chosen in the welcome window opens from its text as a new, untitled project: its
// link and its text come from the web service with HTML character references, both decoded.
TEST_F(StartupDialogsTest, AChosenTemplateOpensFromItsDecodedTextAsANewProject)
{
    const fs::path file = folder / "Rock & Roll" / "Gala.vx";
    Touch(file, "{\"Version\": \"" + ProgramVersion().Build +
                    "\", \"ProjectSettings\": {\"RemoteRepositoryPath\": \"Gala&#8217;s main &amp; backup share\"}}");
    pm->templateProjects = {
        TemplateProjectItem{"Gala", "1", "", (folder / "Rock &amp; Roll" / "Gala.vx").string(), "", 3}};
    StartWithoutProject();
    ASSERT_TRUE(WelcomeShown());
    ASSERT_TRUE(ClickInWelcome("Templates"));
    ASSERT_TRUE(ClickInWelcome("Gala##0"));
    RunUntilIdle();
    EXPECT_TRUE(pm->chosenTemplateLink.empty());
    EXPECT_EQ(settings->remoteRepositoryPath.current, "Gala's main & backup share");
    EXPECT_TRUE(CurrentProjectPath().empty()) << "a template is a new project, not its own file";
}

// A recent project whose file went away: the click logs, the list drops it and the window stays.
TEST_F(StartupDialogsTest, ARecentProjectThatWentAwayIsDropped)
{
    const std::vector<fs::path> recent = MakeRecent({"Gala", "Gone"});
    StartWithoutProject();
    fs::remove(recent[1]);
    ASSERT_TRUE(ClickInWelcome("Gone.vx##1"));
    EXPECT_TRUE(log.Contains("Unable to open \"" + recent[1].string() + "\"")) << log.Text();
    ASSERT_EQ(pm->RecentProjects().size(), 1u);
    EXPECT_EQ(pm->startupDialogState, 1);
    Frames(2);
    EXPECT_TRUE(WelcomeShown());
}

// Escape or a click beside the window ends it; the download state decides what the lists say.
TEST_F(StartupDialogsTest, WelcomeWindowEndsOnEscapeOrAClickBeside)
{
    MakeRecent({"Gala"});
    StartWithoutProject();
    ASSERT_TRUE(WelcomeShown());
    Press(UiKey_Escape);
    EXPECT_EQ(pm->startupDialogState, 0);
    Frames(2);
    EXPECT_FALSE(WelcomeShown());

    pm->OpenWelcomeWindow();
    Frames(2);
    ASSERT_TRUE(WelcomeShown());
    Click(ImVec2(5.0f, 5.0f));
    EXPECT_NE(pm->startupDialogState, 1);
    Frames(2);
    EXPECT_FALSE(WelcomeShown());

    // What the lists say while the download is not finished.
    struct Case
    {
        int state;
        bool templates;
        const char* text;
    } cases[] = {{0, true, "Waiting ..."}, {2, true, "Downloading ..."}, {3, true, "Failed to download templates."},
                 {5, false, "Failed to download samples."}, {4, false, "Failed to download samples."}};
    for (const Case& c : cases) EXPECT_STREQ(WelcomeListStateText(c.state, c.templates), c.text) << c.state;
    EXPECT_EQ(WelcomeListStateText(6, true), nullptr);

    // What the lists say by the web client's job: one waiting for the client's worker waits, one
    // whose answer is in but not yet read is still downloading; only a job that ended without
    // its answer failed.
    const struct
    {
        int job;
        const char* text;
    } jobs[] = {{WebJob_Idle, "Waiting ..."},
                {WebJob_Requested, "Waiting ..."},
                {WebJob_Running, "Downloading ..."},
                {WebJob_Finished, "Downloading ..."},
                {WebJob_Failed, "Failed to download templates."},
                {WebJob_ClosedFailed, "Failed to download templates."},
                {WebJob_ClosedFinished, nullptr}};
    for (const auto& j : jobs)
    {
        const char* text = WelcomeListStateText(WelcomeDownloadState(j.job), true);
        EXPECT_STREQ(text ? text : "(the list)", j.text ? j.text : "(the list)") << j.job;
    }
}

// The window's shape follows the main window: a quarter of its width and the logo band when
// there is room for the band, twice as wide and only as high as the lists when the main window
// is too low or too narrow for it, centred either way. Ten recent projects list the first eight,
// four a column; the footer's "Open project ..." ends the window and asks for a project file,
// which the answer opens.
TEST_F(StartupDialogsTest, WelcomeWindowShapeItsEightRecentProjectsAndItsOpenEntry)
{
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("Show" + std::to_string(i));
    const std::vector<fs::path> recent = MakeRecent(names);
    StartWithoutProject();
    ASSERT_TRUE(WelcomeShown());
    ImGuiIO& io = ImGui::GetIO();
    const float lists = 8.0f * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetTextLineHeight();
    const struct
    {
        ImVec2 display;
        ImVec2 size;
    } shapes[] = {
        {ImVec2(1280.0f, 720.0f), ImVec2(320.0f, 288.0f)},  // W / 4 wide, H / 2.5 high, with the band
        {ImVec2(1280.0f, 300.0f), ImVec2(640.0f, lists)},   // too low for the band
        {ImVec2(400.0f, 720.0f), ImVec2(200.0f, lists)},    // too narrow for the logo
    };
    for (const auto& s : shapes)
    {
        SCOPED_TRACE(std::to_string(int(s.display.x)) + " x " + std::to_string(int(s.display.y)));
        io.DisplaySize = s.display;
        Frames(2);
        const ImGuiWindow* window = ImGui::FindWindowByName(kWelcomeWindowTitle);
        ASSERT_TRUE(window && window->WasActive);
        EXPECT_FLOAT_EQ(window->Size.x, s.size.x);
        EXPECT_FLOAT_EQ(window->Size.y, s.size.y);
        EXPECT_NEAR(window->Pos.x + window->Size.x / 2.0f, s.display.x / 2.0f, 1.0f);
        EXPECT_NEAR(window->Pos.y + window->Size.y / 2.0f, s.display.y / 2.0f, 1.0f);
    }

    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    Frames(2);
    const ImGuiWindow* window = ImGui::FindWindowByName(kWelcomeWindowTitle);
    ASSERT_TRUE(window);
    std::vector<ImVec2> at;
    for (int i = 0; i < 10; ++i)
    {
        const std::string label = "Show" + std::to_string(i) + ".vx##" + std::to_string(i);
        const Found f = FindIn(window->Rect(), label.c_str(), 6.0f, 4.0f);
        EXPECT_EQ(f.found, i < 8) << label;
        if (f.found) at.push_back(f.at);
    }
    ASSERT_EQ(at.size(), 8u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_GT(at[i + 4].x, at[i].x + 40.0f) << i;  // the second column
        EXPECT_NEAR(at[i + 4].y, at[i].y, 4.0f) << i;  // on the same row
        if (i > 0)
        {
            EXPECT_GT(at[i].y, at[i - 1].y) << i;
        }
    }

    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    service.PushAnswer({recent[9]});
    ASSERT_TRUE(ClickInWelcome("Open project ..."));
    EXPECT_NE(pm->startupDialogState, 1);
    vxtest::CollectFileDialogAnswer();
    SetFileDialogService(nullptr);
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].kind, FileDialog_OpenFile);
    EXPECT_EQ(pm->pendingOpenPath, recent[9]);
    RunUntilIdle();
    EXPECT_EQ(CurrentProjectPath(), recent[9]);
    Frames(2);
    EXPECT_FALSE(WelcomeShown());
}

// A sample opens its web page and keeps the window up; a page that is no web address is not
// opened; a right click on a recent project opens its folder, and the window stays up too.
TEST_F(StartupDialogsTest, ASampleOpensItsPageAndARightClickOpensAProjectsFolder)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland)) GTEST_SKIP() << "it would open pages on this desktop";
    const std::vector<fs::path> recent = MakeRecent({"Gala"});
    pm->sampleProjects = {SampleProjectItem{"Arena", "Two screens", "https://example.invalid/arena", 0},
                          SampleProjectItem{"Local", "", "file:///etc/passwd", 0}};
    StartWithoutProject();
    ASSERT_TRUE(WelcomeShown());
    ASSERT_TRUE(ClickInWelcome("Samples"));
    EXPECT_EQ(WelcomeWindowTab(), 2);
    const struct
    {
        const char* label;
        const char* line;
    } cases[] = {
        {"Arena##0", "No desktop to open \"https://example.invalid/arena\" on."},
        {"Local##1", "Refused to open \"file:///etc/passwd\""},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(ClickInWelcome(c.label)) << c.label;
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        EXPECT_EQ(pm->startupDialogState, 1) << c.label;
    }
    ASSERT_TRUE(ClickInWelcome("Recent"));
    const ImGuiWindow* window = ImGui::FindWindowByName(kWelcomeWindowTitle);
    ASSERT_TRUE(window);
    const Found f = FindIn(window->Rect(), "Gala.vx##0", 6.0f, 4.0f);
    ASSERT_TRUE(f.found);
    Click(f.at, 1);
    EXPECT_TRUE(log.Contains("No desktop to open \"" + recent[0].parent_path().string() + "\" on.")) << log.Text();
    EXPECT_EQ(pm->startupDialogState, 1);
    EXPECT_TRUE(pm->pendingOpenPath.empty());
    Frames(2);
    EXPECT_TRUE(WelcomeShown());
}

// The templates tab waits for the web service's download and lists the templates as soon as it
// is done, four to the first column and the rest in the second; a template's video icon opens
// its page, the release line opens the release notes, both keeping the window up, and a click
// on the logo band ends the window.
TEST_F(StartupDialogsTest, WelcomeTemplatesFollowTheDownloadAndTheIconReleaseLineAndLogoAnswerClicks)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland)) GTEST_SKIP() << "it would open pages on this desktop";
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 720.0f);
    RegisterWebLink("releaseNotes", "https://example.invalid/notes");
    MakeRecent({"Gala"});
    for (int i = 0; i < 6; ++i)
        pm->templateProjects.push_back(TemplateProjectItem{"Stage" + std::to_string(i), "", "",
                                                           "https://example.invalid/stage.vx",
                                                           i == 0 ? "https://example.invalid/video0" : "", i});
    downloadState = 2;
    StartWithoutProject();
    ASSERT_TRUE(WelcomeShown());
    ASSERT_TRUE(ClickInWelcome("Templates"));
    auto letters = [] {
        std::string text;
        const ImGuiWindow* welcome = ImGui::FindWindowByName(kWelcomeWindowTitle);
        for (const ImGuiWindow* w : GImGui->Windows)
            if (w->RootWindow == welcome && w->WasActive) text += LettersDrawnInWindow(w);
        return text;
    };
    Frames(2);
    EXPECT_NE(letters().find("Downloading..."), std::string::npos) << letters();
    EXPECT_EQ(letters().find("Stage0"), std::string::npos) << letters();

    downloadState = 6;
    Frames(2);
    const ImGuiWindow* window = ImGui::FindWindowByName(kWelcomeWindowTitle);
    ASSERT_TRUE(window);
    std::vector<ImVec2> at;
    for (int i = 0; i < 6; ++i)
    {
        const std::string label = "Stage" + std::to_string(i) + "##" + std::to_string(i);
        const Found f = FindIn(window->Rect(), label.c_str(), 6.0f, 4.0f);
        ASSERT_TRUE(f.found) << label;
        at.push_back(f.at);
    }
    for (int i = 4; i < 6; ++i)
    {
        EXPECT_GT(at[i].x, at[0].x + 40.0f) << i;           // the second column
        EXPECT_NEAR(at[i].y, at[i - 4].y, 4.0f) << i;        // beside the first column's rows
    }
    EXPECT_NEAR(at[3].x, at[0].x, 40.0f);

    // The video icon of the first template: an icon button in the template's own inner table.
    auto overIcon = [] {
        for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i)
            if (const ImGuiTable* t = GImGui->Tables.TryGetMapData(i);
                t && GImGui->HoveredId == ImHashStr("#image", 0, ImHashStr("#image", 0, t->ID)))
                return true;
        return false;
    };
    ImVec2 icon(-1.0f, -1.0f);
    ImGuiIO& io = ImGui::GetIO();
    for (float y = at[0].y - 8.0f; y < at[0].y + 8.0f && icon.x < 0; y += 2.0f)
        for (float x = at[0].x; x < window->Pos.x + window->Size.x && icon.x < 0; x += 2.0f)
        {
            io.MousePos = ImVec2(x, y);
            Frame();
            if (overIcon()) icon = io.MousePos;
        }
    ASSERT_GE(icon.x, 0.0f);
    Click(icon);
    EXPECT_TRUE(log.Contains("No desktop to open \"https://example.invalid/video0\" on.")) << log.Text();
    EXPECT_EQ(pm->startupDialogState, 1);
    EXPECT_TRUE(tracked.empty());  // the page is no choice of the template

    const VersionInfo& v = ProgramVersion();
    const std::size_t dash = v.Build.find('-');
    const std::string builds =
        dash == std::string::npos ? std::string() : v.Build.substr(dash + 1, v.Build.find('-', dash + 1) - dash - 1);
    const std::string release = WelcomeReleaseText(v.Major, v.Minor, v.Patch, v.EarlyAccessLabel, builds, nullptr);
    ASSERT_TRUE(ClickInWelcome(release.c_str())) << release;
    EXPECT_TRUE(log.Contains("No desktop to open \"https://example.invalid/notes?")) << log.Text();
    EXPECT_EQ(pm->startupDialogState, 1);
    Frames(2);
    ASSERT_TRUE(WelcomeShown());

    ASSERT_TRUE(ClickInWelcome("welcome.logo"));
    EXPECT_NE(pm->startupDialogState, 1);
    Frames(2);
    EXPECT_FALSE(WelcomeShown());
    EXPECT_TRUE(pm->pendingOpenPath.empty());
}

// The release line: the release itself up to ten builds after it, past that the next minor's beta.
TEST(WelcomeWindow, ReleaseText)
{
    struct Case
    {
        const char* tag;
        const char* builds;
        const char* text;
        int palette;
    } cases[] = {{"", "0", "Release 4.5.2", 30},
                 {"Early Access 3", "10", "Release 4.5.2 Early Access 3", 30},
                 {"", "12", "Release 4.6.0-Beta", 13},
                 {"", "", "Release 4.5.2", 30}};
    for (const Case& c : cases)
    {
        int palette = -1;
        EXPECT_EQ(WelcomeReleaseText(4, 5, 2, c.tag, c.builds, &palette), c.text);
        EXPECT_EQ(palette, c.palette) << c.text;
    }
}

// A row rested on for the tooltip delay explains itself: a recent project shows its whole
// path (however long the folders' names) and the right-click hint, a template its notes and
// the release line the build time.
TEST_F(StartupDialogsTest, WelcomeTooltipsShowTheWholePathTheNotesAndTheBuildTime)
{
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 720.0f);
    const std::string longName = "Summer festival main stage with the harbour screens and the two rigs";
    const std::vector<fs::path> recent = MakeRecent({longName});
    pm->templateProjects = {TemplateProjectItem{"Stage basics", "1", "Two screens", "https://example.invalid/basics.vx", "", 7}};
    StartWithoutProject();
    ASSERT_TRUE(WelcomeShown());
    auto letters = [](const std::string& text) {
        std::string kept;
        for (char c : text)
            if (c != ' ') kept += c;
        return kept;
    };
    const VersionInfo& v = ProgramVersion();
    const std::size_t dash = v.Build.find('-');
    const std::string builds =
        dash == std::string::npos ? std::string() : v.Build.substr(dash + 1, v.Build.find('-', dash + 1) - dash - 1);
    const std::string release = WelcomeReleaseText(v.Major, v.Minor, v.Patch, v.EarlyAccessLabel, builds, nullptr);
    const struct
    {
        const char* tab;
        std::string label;
        std::vector<std::string> lines;
    } cases[] = {
        {"Recent", longName + ".vx##0", {longName + ".vx", recent[0].string() + " (right click)"}},
        {"Templates", "Stage basics##0", {"Stage basics", "Two screens"}},
        {"Recent", release, {"Click for Release notes", "Build time: "}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(ClickInWelcome(c.tab));
        const ImGuiWindow* window = ImGui::FindWindowByName(kWelcomeWindowTitle);
        ASSERT_TRUE(window);
        const Found f = FindIn(window->Rect(), c.label.c_str(), 6.0f, 4.0f);
        ASSERT_TRUE(f.found);
        Frames(2);
        now += kTooltipDelayNs;
        Frames(2);
        const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_TRUE(tip && tip->Active) << "no tooltip is shown";
        std::string expected;
        for (const std::string& line : c.lines) expected += letters(line);
        EXPECT_NE(LettersDrawnInWindow(tip).find(expected), std::string::npos) << LettersDrawnInWindow(tip);
        // The pointer leaves, so the next row's rest starts from nothing.
        ImGui::GetIO().MousePos = ImVec2(2.0f, 2.0f);
        Frames(2);
        EXPECT_EQ(pm->startupDialogState, 1);
    }
    SetTooltipClock(nullptr);
}

// The welcome window as it is drawn: a 1280 x 720 main window with two recent projects, a
// cached template with a video link and the logo band.
TEST_F(StartupDialogsTest, WelcomeWindowScreenshot)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    // The logo the program draws in the band: the default textures' mark.
    CreateDefaultTextures();
    const GlTextureRef logo = DefaultTextures().SmallMarkTexture;
    ASSERT_TRUE(logo);
    sources.logo = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(logo->GetId()));
    MakeRecent({"Gala", "Rehearsal"});
    pm->templateProjects = {TemplateProjectItem{"LED wall", "1", "", "https://example.invalid/led.vx",
                                                "https://example.invalid/led-video", 9}};
    StartWithoutProject();
    ASSERT_TRUE(WelcomeShown());
    vxtest::ImGuiOffscreen target(1280, 720);
    ASSERT_TRUE(target.Ready());
    MouseTo(ImVec2(1270.0f, 710.0f));
    target.NewFrame();
    Frame();
    const vxapp::WindowImage image = target.Draw(0.1f);
    const fs::path png = ScreenshotFolder() / "welcome-window.png";
    ASSERT_TRUE(vxapp::WriteWindowImagePng(png, image));
    // The window stands at the centre: its pixels there differ from the clear colour.
    const uint8_t* centre = &image.rgba[(static_cast<std::size_t>(360) * 1280 + 640) * 4];
    EXPECT_NE(centre[0], static_cast<uint8_t>(0.1f * 255.0f + 0.5f));
    sources.logo = nullptr;
    ReleaseDefaultTextures();
}

// The web service offers a newer release: the offer shows in place of the welcome window, an
// answer ends it, and a download address that is not a web page is refused, not opened.
TEST_F(StartupDialogsTest, UpdateDialogOnANewerRelease)
{
    SetProgramVersion("4.2.0-0-g0");
    vxtest::PythonHttpServer server(folder / "www");
    ASSERT_TRUE(server.Running());
    server.Serve("versioncheck", "{\"latestVersion\": \"4.3.1-0-g0\", \"releaseSummary\": [\"Faster outputs\", "
                                 "\"Fewer clicks\"], \"fileURL\": \"file:///etc/passwd\", \"userDataMatch\": true}");
    StartServices(server.BaseUrl());
    RegisterWebLink("versioncheck", server.BaseUrl() + "/versioncheck");
    ASSERT_TRUE(CheckForRelease());
    MakeRecent({"Gala"});
    StartWithoutProject();
    EXPECT_TRUE(PopupShown("New Vorexa Release"));
    EXPECT_FALSE(WelcomeShown());
    SaveScreenshot("update-dialog.png");

    ASSERT_TRUE(ClickButton("Download the latest release"));
    EXPECT_TRUE(log.Contains("Refused to open \"file:///etc/passwd")) << log.Text();
    EXPECT_TRUE(PopupShown("New Vorexa Release"));
    ASSERT_TRUE(ClickButton("Skip this release"));
    Frames(2);
    EXPECT_FALSE(services->Release().NewReleaseAvailable);
    std::string skipped;
    GetPreferenceString("SkipRelease", skipped, false);
    EXPECT_EQ(skipped, "4.3.1-0-g0");
    EXPECT_FALSE(PopupShown("New Vorexa Release"));
    EXPECT_TRUE(WelcomeShown());
    SetProgramVersion(ProgramBuildText());
}

// The direct download link carries the user's names and address only where they travel
// encrypted or stay on this machine, as the release check itself does: a download address
// in plain http to another host gets the link without them.
TEST_F(StartupDialogsTest, TheDownloadLinkCarriesContactDetailsOnlyWhereTheyAreSafe)
{
    struct Case
    {
        const char* fileUrl;
        bool withContact;
    } cases[] = {
        {"https://dl.example.invalid/v.zip", true},
        {"http://dl.example.invalid/v.zip", false},
        {"http://127.0.0.1:9/v.zip", true},
    };
    SetProgramVersion("4.2.0-0-g0");
    vxtest::PythonHttpServer server(folder / "www");
    ASSERT_TRUE(server.Running());
    StartServices(server.BaseUrl());
    SetPreferenceString("FirstName", "Ann");
    SetPreferenceString("UserEmail", "ann@example.invalid");
    RegisterWebLink("versioncheck", server.BaseUrl() + "/versioncheck");
    MakeRecent({"Gala"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fileUrl);
        server.Serve("versioncheck", std::string("{\"latestVersion\": \"4.3.1-0-g0\", \"releaseSummary\": [\"x\"], "
                                                 "\"fileURL\": \"") + c.fileUrl + "\", \"userDataMatch\": true}");
        ASSERT_TRUE(CheckForRelease());
        StartWithoutProject();
        ASSERT_TRUE(PopupShown("New Vorexa Release"));
        log.Reset();
        ASSERT_TRUE(ClickButton("Download the latest release"));
        // Without a desktop the opener names the address it was given.
        const std::string opened = "No desktop to open \"" + std::string(c.fileUrl) + "?";
        ASSERT_TRUE(log.Contains(opened)) << log.Text();
        EXPECT_EQ(log.Contains("FirstName=Ann"), c.withContact) << log.Text();
        EXPECT_EQ(log.Contains("email=ann%40example.invalid"), c.withContact) << log.Text();
        ASSERT_TRUE(ClickButton("Just proceed"));
        Frames(2);
    }
    SetProgramVersion(ProgramBuildText());
}

// The offer shown in place of the welcome window ends on "Just proceed", which stores nothing,
// and, offered again, on a click beside it; either way the welcome window follows. Without known
// contact details the offer points to the download page and says why.
TEST_F(StartupDialogsTest, TheReleaseOfferEndsOnJustProceedOrAClickBesideIt)
{
    SetProgramVersion("4.2.0-0-g0");
    vxtest::PythonHttpServer server(folder / "www");
    ASSERT_TRUE(server.Running());
    server.Serve("versioncheck", "{\"latestVersion\": \"4.3.1-0-g0\", \"releaseSummary\": [\"Faster outputs\"], "
                                 "\"userDataMatch\": false}");
    StartServices(server.BaseUrl());
    RegisterWebLink("versioncheck", server.BaseUrl() + "/versioncheck");
    ASSERT_TRUE(CheckForRelease());
    MakeRecent({"Gala"});
    StartWithoutProject();
    ASSERT_TRUE(PopupShown("New Vorexa Release"));
    EXPECT_FALSE(WelcomeShown());
    const ImGuiWindow* offer = ImGui::FindWindowByName("New Vorexa Release");
    ASSERT_TRUE(offer);
    EXPECT_TRUE(FindIn(offer->Rect(), "Go to Download page", 6.0f, 4.0f).found);
    EXPECT_FALSE(FindIn(offer->Rect(), "Download the latest release", 6.0f, 4.0f).found);

    ASSERT_TRUE(ClickButton("Just proceed"));
    Frames(2);
    EXPECT_FALSE(services->Release().NewReleaseAvailable);
    EXPECT_FALSE(PopupShown("New Vorexa Release"));
    EXPECT_TRUE(WelcomeShown());
    std::string skipped;
    GetPreferenceString("SkipRelease", skipped, false);
    EXPECT_TRUE(skipped.empty()) << skipped;

    // Offered again at the next check: a click beside the offer ends it too.
    ASSERT_TRUE(CheckForRelease());
    Frames(2);
    ASSERT_TRUE(PopupShown("New Vorexa Release"));
    Click(ImVec2(5.0f, 5.0f));
    Frames(2);
    EXPECT_FALSE(services->Release().NewReleaseAvailable);
    EXPECT_FALSE(PopupShown("New Vorexa Release"));
    EXPECT_TRUE(WelcomeShown());
    SetProgramVersion(ProgramBuildText());
}

// A project transferred from the Primary shows no release offer; the offer still standing holds
// back none of the questions after it: the access dialog and the support request show.
TEST_F(StartupDialogsTest, AReleaseOfferHeldBackHoldsBackNoOtherQuestion)
{
    SetProgramVersion("4.2.0-0-g0");
    vxtest::PythonHttpServer server(folder / "www");
    ASSERT_TRUE(server.Running());
    server.Serve("versioncheck", "{\"latestVersion\": \"4.3.1-0-g0\", \"releaseSummary\": [\"x\"], "
                                 "\"userDataMatch\": false}");
    StartServices(server.BaseUrl());
    RegisterWebLink("versioncheck", server.BaseUrl() + "/versioncheck");
    ASSERT_TRUE(CheckForRelease());
    pm->openedFromCommandLine = true;
    pm->startupDialogState = 0;
    Frames(2);
    EXPECT_FALSE(PopupShown("New Vorexa Release"));

    pm->ReportAccessIssue(2, folder / "show" / "notes.txt", "Permission denied");
    Frames(2);
    EXPECT_TRUE(PopupShown("Access permission issue"));
    pm->ClearAccessIssue();
    Frames(2);
    pm->supportPackageState = 1;
    Frames(2);
    EXPECT_TRUE(PopupShown("Package for Support"));
    pm->supportPackageState = 0;
    Frames(2);
    EXPECT_TRUE(services->Release().NewReleaseAvailable);
    SetProgramVersion(ProgramBuildText());
}

// A writer that cannot create its file reports it; the access dialog names the reason and the
// folder, and Cancel ends it.
TEST_F(StartupDialogsTest, AccessDialogShowsAFailedWrite)
{
    GetAppHooks().reportAccessPermissionIssue = [this](int kind, const fs::path& path, const std::string& reason) {
        pm->ReportAccessIssue(kind, path, reason);
    };
    // The file's folder is a plain file: the writer cannot create the file.
    Touch(folder / "plain.txt", "text");
    EXPECT_FALSE(WriteTextFile(folder / "plain.txt" / "notes.txt", "text"));
    GetAppHooks().reportAccessPermissionIssue = nullptr;
    const AccessIssue issue = pm->PendingAccessIssue();
    EXPECT_EQ(issue.kind, 2);
    EXPECT_EQ(AccessIssueLines(issue),
              (std::vector<std::string>{"Reason: \"Not a directory\" when creating file.", "Folder: \"plain.txt\""}));
    Frames(2);
    ASSERT_TRUE(PopupShown("Access permission issue"));
    SaveScreenshot("access-dialog.png");
    ASSERT_TRUE(ClickButton("Cancel"));
    Frames(2);
    EXPECT_EQ(pm->PendingAccessIssue().kind, 0);
    EXPECT_FALSE(PopupShown("Access permission issue"));
    // "Open folder" opens the file's folder and ends the dialog too.
    pm->ReportAccessIssue(3, folder / "Cache" / "list.json", "Permission denied");
    Frames(2);
    ASSERT_TRUE(ClickButton("Open folder"));
    Frames(2);
    EXPECT_EQ(pm->PendingAccessIssue().kind, 0);
    EXPECT_TRUE(log.Contains((folder / "Cache").string())) << log.Text();
}

// The access dialog stands at the main window's centre; on a workspace over two screens the
// centre falls between them, and the dialog stands a quarter in, on the first screen.
TEST_F(StartupDialogsTest, AccessDialogStandsOnOneScreenOfATwoScreenWorkspace)
{
    vxtest::ScopedWorkspaceEntry added("Two screens access test", 901);
    for (bool twoScreens : {false, true})
    {
        added->twoScreens = twoScreens;
        pm->ReportAccessIssue(3, folder / "Cache" / "list.json", "Permission denied");
        Frames(3);
        ASSERT_TRUE(PopupShown("Access permission issue")) << twoScreens;
        const ImGuiWindow* dialog = ImGui::FindWindowByName("Access permission issue");
        ASSERT_NE(dialog, nullptr);
        // The dialog's centre, or its quarter point, is on the window's centre, or its quarter.
        vxtest::ExpectDialogOnFirstScreen(*dialog, twoScreens);
        Press(UiKey_Escape);
        EXPECT_EQ(pm->PendingAccessIssue().kind, 0);
        Frames(2);
    }
}

// The access dialog's words by the kind of failure: kind 1 names the folder itself, the others
// the folder the file is in; Escape ends it.
TEST_F(StartupDialogsTest, AccessDialogWordsByKind)
{
    struct Case
    {
        int kind;
        const char* when;
        const char* folderName;
    } cases[] = {{1, "creating a folder.", "Cache"}, {2, "creating file.", "Cache"}, {3, "opening a file.", "Cache"},
                 {4, "writing to file.", "Cache"}};
    for (const Case& c : cases)
    {
        const fs::path path = c.kind == 1 ? folder / "Cache" : folder / "Cache" / "list.json";
        pm->ReportAccessIssue(c.kind, path, "Permission denied");
        const std::vector<std::string> lines = AccessIssueLines(pm->PendingAccessIssue());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string("Reason: \"Permission denied\" when ") + c.when);
        EXPECT_EQ(lines[1], std::string("Folder: \"") + c.folderName + "\"");
        Frames(2);
        ASSERT_TRUE(PopupShown("Access permission issue")) << c.kind;
        Press(UiKey_Escape);
        EXPECT_EQ(pm->PendingAccessIssue().kind, 0) << c.kind;
    }
}
