// The project manager inside the real application, run headless: the low disk-space warning
// of the start, the reset of the application's frame number, the close request of a fresh
// start, what the welcome window's templates tab says while the web service's answer is read,
// and the open of a template chosen in the welcome window.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "app/project/WelcomeWindow.h"
#include "remote_services/WebServices.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/WindowRegistry.h"
#include "assets/library/AssetLists.h"
#include "core/util/ProjectPath.h"
#include "core/util/VersionInfo.h"
#include "layers/LayerHooks.h"
#include "variables/V1Curve.h"
#include "mapping/VWarpAndBlendWindow.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "support/RunDataBlockName.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Records what the project manager holds once the start-up is over, and in its first update
// resets the project after moving the frame number away from 0; when asked, its second update
// edits the project and requests the close.
class ObservedApp : public Vorexa4App
{
public:
    void setup() override
    {
        Vorexa4App::setup();
        diskWarning = GetProjectManager()->diskSpaceWarning;
        welcomeState = GetProjectManager()->startupDialogState;
    }
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        // The samples job in the state it holds between its worker's end and the next frame's
        // step that reads the answer: the welcome window of this frame shows the templates tab.
        if (updates == 1 && samplesJobState >= 0)
            if (WebServices* services = GetWebServices())
            {
                WelcomeWindowTab() = 1;
                services->SamplesState = samplesJobState;
            }
        if (updates == 2 && closeAfterAnEdit)
        {
            // The quit (Ctrl+Q, FILE > Quit, the window's close) after an edit of the project.
            ProjectManager* pm = GetProjectManager();
            pm->MarkModified();
            pm->RequestClose();
            askedToSave = pm->askSaveChanges;
            pm->askSaveChanges = pm->closeRequested = false;  // answered: the run ends by its frames
        }
        if (updates != 1) return;
        setFrameNumber(57);
        GetProjectManager()->ClearProject();
        frameAfterReset = getFrameNumber();
    }
    void draw(int windowIndex) override
    {
        Vorexa4App::draw(windowIndex);
        if (windowIndex != 0 || updates != 1 || samplesJobState < 0) return;
        const ImGuiWindow* welcome = ImGui::FindWindowByName(kWelcomeWindowTitle);
        // Drawn in this frame: the windows begun in it are the active ones.
        if (!welcome || !welcome->Active) return;
        for (const ImGuiWindow* w : GImGui->Windows)
            if (w->RootWindow == welcome && w->Active) welcomeLetters += LettersDrawnInWindow(w);
    }
    bool closeAfterAnEdit = false;
    bool askedToSave = false;
    bool diskWarning = false;
    int welcomeState = -1;
    int updates = 0;
    int frameAfterReset = -1;
    int samplesJobState = -1;
    std::string welcomeLetters;
};

struct RunOutcome
{
    int exitCode = -1;
    bool diskWarning = false;
    int welcomeState = -1;
    int frameAfterReset = -1;
    bool askedToSave = false;
    std::string welcomeLetters;
};

RunOutcome RunApp(const std::vector<std::string>& extra, bool closeAfterAnEdit = false, int samplesJobState = -1)
{
    // An application that ran before in this process leaves its global object listed; this
    // one must make its own with the fixed id, or the reset's prune would take it away.
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    ObservedApp app;
    app.closeAfterAnEdit = closeAfterAnEdit;
    app.samplesJobState = samplesJobState;
    RunOutcome r;
    r.exitCode = vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("PmAppTest"), 2,
                                     extra);
    r.diskWarning = app.diskWarning;
    r.welcomeState = app.welcomeState;
    r.frameAfterReset = app.frameAfterReset;
    r.askedToSave = app.askedToSave;
    r.welcomeLetters = app.welcomeLetters;
    return r;
}

// The process works in a small file system of its own for the scope (a 64 MiB tmpfs).
class SmallDrive
{
public:
    SmallDrive()
    {
        mMount = mFolder / "drive";
        fs::create_directories(mMount);
        mounted = ::mount("tmpfs", mMount.c_str(), "tmpfs", 0, "size=64m") == 0;
        if (!mounted) return;
        mOld = fs::current_path();
        fs::current_path(mMount);
    }
    ~SmallDrive()
    {
        if (!mounted) return;
        fs::current_path(mOld);
        ::umount(mMount.c_str());
    }
    bool mounted = false;

private:
    vxtest::TempFolder mFolder;
    fs::path mMount, mOld;
};
}

TEST(ProjectManagerInApp, LowDiskSpaceRaisesTheDialogUnlessAStartProjectWasAsked)
{
    {
        // Plenty of room on the test machine's drive: no warning.
        std::error_code ec;
        const fs::space_info space = fs::space(fs::current_path(), ec);
        if (!ec && (space.available >> 20) >= 1000)
        {
            RunOutcome r = RunApp({});
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.welcomeState, 1);  // a start without a project shows the welcome window
            EXPECT_FALSE(r.diskWarning);
        }
    }
    SmallDrive drive;
    if (!drive.mounted) GTEST_SKIP() << "no permission to mount a small file system here";
    RunOutcome fresh = RunApp({});
    EXPECT_EQ(fresh.exitCode, 0);
    EXPECT_EQ(fresh.welcomeState, 1);
    EXPECT_TRUE(fresh.diskWarning);  // a start without a project still asks
    // A start-up project goes ahead without the question.
    vxtest::TempFolder projects;
    const fs::path project = projects / "show.vx";
    vxtest::WriteFile(project, "{\"Version\": \"4.5.2-0-g0000000\"}");
    RunOutcome named = RunApp({"-project", project.string()});
    EXPECT_EQ(named.exitCode, 0);
    EXPECT_FALSE(named.diskWarning);
}

// The quit closes the welcome window first, and still asks about the unsaved edit. The
// templates tab of the first frame, drawn while the web service's answer is in but not yet read,
// says the templates are still coming, not that they failed.
TEST(ProjectManagerInApp, AFreshStartShowsTheWelcomeWindowAndAsksBeforeQuittingAnEdit)
{
    WelcomeWindowTab() = 0;
    RunOutcome r = RunApp({}, /*closeAfterAnEdit=*/true, WebJob_Finished);
    WelcomeWindowTab() = 0;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.welcomeState, 1);
    EXPECT_TRUE(r.askedToSave);
    // A nearly full drive asks its question first, and the welcome window waits for it.
    if (r.diskWarning) return;
    EXPECT_NE(r.welcomeLetters.find("Downloading..."), std::string::npos) << r.welcomeLetters;
    EXPECT_EQ(r.welcomeLetters.find("Failed"), std::string::npos) << r.welcomeLetters;
}

TEST(ProjectManagerInApp, ResetPutsTheFrameNumberBackToZero)
{
    RunOutcome r = RunApp({});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.frameAfterReset, 0);
}

namespace
{
// Notes the tag the readers of older layouts are given (warp-and-blend editors, curves,
// layer records) while the start-up project is being read and once it has been read.
class VersionTagApp : public Vorexa4App
{
public:
    static std::array<int64_t, 3> Tags()
    {
        return {WarpAndBlendFileVersionTag(), CurveProjectVersionTag(), LayerLoadedProjectVersion()};
    }
    void update() override
    {
        Vorexa4App::update();
        const ProjectManager* pm = GetProjectManager();
        if (!pm) return;
        if (pm->IsLoading())
        {
            loading = true;
            whileLoading = Tags();
            rapidjson::Document record(rapidjson::kObjectType);
            warpUnderMember = WarpAndBlendUsesObjectMember(record);
        }
        else if (loading)
            afterLoading = Tags();
    }
    bool loading = false, warpUnderMember = false;
    std::array<int64_t, 3> whileLoading{-2, -2, -2}, afterLoading{-2, -2, -2};
};
}  // namespace

// A file without "VersionTag" is read with the tag 0 (its editors then go by their own shape),
// and once it has been read the tag is no file's: what is pasted or undone afterwards is of this
// build, whatever the last file was. A tag past the largest signed 64-bit number is of a layout
// newer than any this build knows, not of one older than all of them: it is read as the largest
// tag, and the warp-and-blend editors look for their object under "Warp".
TEST(ProjectManagerInApp, TheVersionTagIsTheFilesOnlyWhileItIsRead)
{
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
    struct Case
    {
        const char* tag;  // the member's JSON text, nullptr for none
        int64_t whileRead;
    };
    const Case cases[] = {
        {nullptr, 0},
        {"202205301300", 202205301300},
        {"9223372036854775807", kLargest},
        {"9223372036854775808", kLargest},
        {"10000000000000000000", kLargest},
        {"18446744073709551615", kLargest},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tag ? c.tag : "no tag");
        ReleaseAllObjects();
        vxtest::ScopedAppFolders folders;
        vxtest::TempFolder projects;
        const fs::path project = projects / "tagged.vx";
        std::string text = "{\"Version\": \"4.5.2-0-g0000000\"";
        if (c.tag) text += std::string(", \"VersionTag\": ") + c.tag;
        vxtest::WriteFile(project, text + "}");
        VersionTagApp app;
        ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("PmAppTest"), 150,
                                      {"-project", project.string()}), 0);
        ASSERT_TRUE(app.loading) << "the project was never read";
        const char* readers[] = {"warp and blend", "curves", "layers"};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(app.whileLoading[i], c.whileRead) << readers[i];
            EXPECT_EQ(app.afterLoading[i], -1) << readers[i];
        }
        if (c.whileRead > 0)
        {
            EXPECT_TRUE(app.warpUnderMember) << "an editor record read in an older layout";
        }
    }
}

namespace
{
// Chooses a template in its first update, as a click in the welcome window does, and notes
// what the project manager holds once the open that follows has ended.
class TemplateChoiceApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        if (!pm) return;
        if (++updates == 1) pm->SetChosenTemplateLink(link);
        if (opened || !vxtest::ProjectOpenEnded(loading)) return;
        opened = true;
        linkLeft = pm->chosenTemplateLink;
        projectPath = CurrentProjectPath();
        projectName = pm->projectName;
        if (const ProjectSettings* settings = GetProjectSettings()) sharePath = settings->remoteRepositoryPath.current;
        quit();
    }
    std::string link;
    int updates = 0;
    bool loading = false, opened = false;
    std::string linkLeft = "unset", projectName = "unset", sharePath;
    fs::path projectPath = "unset";
};
}  // namespace

// The open-request step the start-up puts into the frame takes the chosen template: its link
// and its text come from the web service with HTML character references, both decoded, and
// the template opens as a new, untitled project.
TEST(ProjectManagerInApp, AChosenTemplateOpensThroughTheFramesOpenRequestStep)
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    vxtest::TempFolder templates;
    const fs::path file = templates / "Rock & Roll" / "Gala.vx";
    fs::create_directories(file.parent_path());
    vxtest::WriteFile(file, "{\"Version\": \"" + ProgramVersion().Build +
                                "\", \"ProjectSettings\": {\"RemoteRepositoryPath\": \"Gala&#8217;s main &amp; backup share\"}}");
    TemplateChoiceApp app;
    app.link = (templates / "Rock &amp; Roll" / "Gala.vx").string();
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("PmAppTest"), 600), 0);
    ASSERT_TRUE(app.opened) << "the template was never opened";
    EXPECT_TRUE(app.linkLeft.empty());
    EXPECT_EQ(app.sharePath, "Gala's main & backup share");
    EXPECT_TRUE(app.projectPath.empty()) << "a template is a new project, not its own file";
    EXPECT_TRUE(app.projectName.empty());
}

namespace
{
// Once the show has been read and edited, resets the project as File > New does and notes
// what the reset left behind.
class ResetAfterShowApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        if (!pm || done || !vxtest::ProjectOpenEnded(loading)) return;
        done = true;
        UndoController* undo = GetUndoController();
        // An operator's edit of the show, one undo step.
        if (ProjectSettings* settings = GetProjectSettings()) settings->snapshots.Set(!settings->snapshots.current, 0);
        historyBefore = undo ? undo->History().size() : 0;
        objectsBefore = AllObjects().size();
        pm->ClearProject();
        historyAfter = undo ? undo->History().size() : 99;
        unsavedAfter = pm->HasUnsavedChanges();
        for (VXObject* object : AllObjects())
            if (object && IsObjectListed(object)) ++objectsAfter;
        pathAfter = CurrentProjectPath();
        quit();
    }
    bool loading = false, done = false;
    size_t objectsBefore = 0, objectsAfter = 0, historyBefore = 0, historyAfter = 99;
    bool unsavedAfter = true;
    fs::path pathAfter = "unset";
};
}  // namespace

// File > New, or the open of another show, after an edit: nothing of the old show is left to
// undo back, and the empty project it starts from has no unsaved edit (no "*" beside its name,
// no "Save changes?" when it is closed), whatever was edited before.
TEST(ProjectManagerInApp, AResetAfterAShowLeavesNothingToUndoAndNothingUnsaved)
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    // A copy: an open project gets its own log and workspace folders beside it.
    const fs::path show = folders.Folder() / "show" / "EditorProjectorShow.vx";
    fs::create_directories(show.parent_path());
    fs::copy_file(fs::path(VX_TEST_DATA_DIR) / "stage" / "EditorProjectorShow.vx", show);
    ResetAfterShowApp app;
    ASSERT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", show, "VXRunShDataResetShow"), 0);
    ASSERT_TRUE(app.done) << "the show was never read";
    EXPECT_GT(app.objectsBefore, app.objectsAfter);
    ASSERT_GT(app.historyBefore, 0u) << "the edit made no undo step";
    EXPECT_EQ(app.historyAfter, 0u);
    EXPECT_FALSE(app.unsavedAfter);
    EXPECT_TRUE(app.pathAfter.empty());
}

namespace
{
// On its third frame edits the fresh project (one undo step) and answers "New project?" with
// Yes; once the request machine has made the new project, notes what it holds.
class NewAfterAnEditApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        UndoController* undo = GetUndoController();
        if (!pm || !undo || done) return;
        ++updates;
        if (updates == 3)
        {
            freshUnsaved = pm->HasUnsavedChanges();
            if (ProjectSettings* settings = GetProjectSettings()) settings->snapshots.Set(!settings->snapshots.current, 0);
            editedUnsaved = pm->HasUnsavedChanges();
            pm->exitImportState = 1;  // what Yes in "New project?" sets
            return;
        }
        if (updates < 4 || pm->exitImportState != 0 || pm->IsLoading()) return;
        done = true;
        newUnsaved = pm->HasUnsavedChanges();
        newHistory = undo->History().size();
        quit();
    }
    int updates = 0;
    bool done = false, freshUnsaved = true, editedUnsaved = false, newUnsaved = true;
    size_t newHistory = 99;
};
}  // namespace

// The blank project of File > New has nothing to save and nothing to undo, also after edits of
// the project before it.
TEST(ProjectManagerInApp, FileNewAfterAnEditStartsWithNothingUnsaved)
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    NewAfterAnEditApp app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("PmAppTest"), 200), 0);
    ASSERT_TRUE(app.done) << "no new project within " << app.updates << " frames";
    EXPECT_FALSE(app.freshUnsaved);
    ASSERT_TRUE(app.editedUnsaved) << "the edit was not counted";
    EXPECT_FALSE(app.newUnsaved);
    EXPECT_EQ(app.newHistory, 0u);
}

namespace
{
// Notes whether the project counts as edited once its open has ended, and again once the
// repository pass that follows every open has mirrored the project's folder.
class OpenedUnsavedApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        if (!pm || done || !vxtest::ProjectOpenEnded(loading)) return;
        if (!ended)
        {
            ended = true;
            unsavedAtEnd = pm->HasUnsavedChanges();
        }
        const AssetLists* lists = GetAssetLists();
        if (!lists || lists->RepositoryAssetCollections.Empty()) return;
        done = true;
        unsavedAfterMirror = pm->HasUnsavedChanges();
        if (const UndoController* undo = GetUndoController()) history = undo->History().size();
        quit();
    }
    bool loading = false, ended = false, done = false, unsavedAtEnd = true, unsavedAfterMirror = true;
    size_t history = 99;
};
}  // namespace

// A project file holding only its settings opens as saved: what the open itself does (the
// base folders it makes in the project's asset repository, mirrored once the open is over)
// is no edit, so there is no "*" beside its name, no "Save changes?" and no recovery copy at
// a stop.
TEST(ProjectManagerInApp, AFileOfOnlyProjectSettingsOpensSaved)
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    const char* const files[] = {
        R"({"ProjectSettings": {}})",
        R"({"ProjectSettings": {"Camera.pos": [5.0, 2.0, 5.0], "Camera.rot": [-0.12692764, 0.37905469, 0.05257515, 0.91511899], "Fbo.DSPower": 1, "Notch.DS": true, "UEEngine": 5, "RestartTransfer": false, "ApplicationFramerate": [60, 1], "DeviceUpdateRate": 0, "VSyncMode": 0, "EnableFramerate": false, "Default.CrossFade": 0.0, "Default.CrossSectionFade": 0.0, "Snapshots": false, "WebUI": false, "AssetsRemoteRepository": false, "RemoteRepositoryPath": "", "AlwaysTransferAllAsssets": true, "GetDataAutomatically": true, "AutomaticallyLoadTheLatestVersion": true, "EnableFileWatcher": true, "SyncGrace": 3, "SyncBackupSwitch": 2, "RTE.frames": 2}})",
    };
    int run = 0;
    for (const char* file : files)
    {
        const fs::path show = folders.Folder() / ("show" + std::to_string(run)) / "Settings.vx";
        fs::create_directories(show.parent_path());
        {
            std::ofstream out(show);
            out << file;
        }
        OpenedUnsavedApp app;
        ASSERT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", show,
                                               "VXRunShDataSettingsOnly" + std::to_string(run++)),
                  0);
        ASSERT_TRUE(app.done) << "the project's folder was never mirrored: " << file;
        EXPECT_FALSE(app.unsavedAtEnd) << file;
        EXPECT_FALSE(app.unsavedAfterMirror) << file;
        EXPECT_EQ(app.history, 0u) << "the open left an undo step: " << file;
    }
}

namespace
{
// Notes how the open of a project ended: still loading or not, and the project path then.
class OpenEndApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        if (!pm || ended || !vxtest::ProjectOpenEnded(loading)) return;
        ended = true;
        path = CurrentProjectPath();
        history = GetUndoController() ? GetUndoController()->History().size() : 99;
        suspended = GetUndoController() && GetUndoController()->HistorySuspended();
        quit();
    }
    bool loading = false, ended = false, suspended = true;
    fs::path path;
    size_t history = 99;
};

// Every section the load reads, in the shape it expects or not.
std::string EverySection(const std::string& value)
{
    const char* const keys[] = {"ProjectSettings", "Devices",   "DMX",         "Assets",     "DAssets",
                                "Collections",     "RAssets",   "UnrealLink",  "Vornet",     "Vorsync",
                                "Viewport",        "Renderer",  "Canvases",    "Global.Variables",
                                "SequenceList",    "TimelineBase", "Groups",   "TimelineGroups", "Timelines",
                                "Focused",         "LayerConnections", "Video.Output", "OSC", "MIDIIn",
                                "Autoblend",       "Okul",      "OKULV2",      "XR",         "ProjectionStudy",
                                "PJLink"};
    std::string text = "{\"Version\": \"4.5.2-0-g0\"";
    for (const char* key : keys) text += std::string(", \"") + key + "\": " + value;
    return text + "}";
}
}  // namespace

// A project file is outside input: whatever shape its root and its sections have, the open
// goes through every stage to its end, with the file as the open project and the undo
// history running again.
TEST(ProjectManagerInApp, AProjectOfAnyShapeOpensToTheEndOfItsLoad)
{
    const std::string files[] = {
        "[1, 2]",
        "5",
        EverySection("\"x\""),
        EverySection("[1, \"x\", null, [], {}, [{}], {\"VXId\": 4294967295, \"VXType\": -1}]"),
        EverySection("{\"a\": 1, \"b\": [null], \"VXId\": \"x\", \"Items\": 3, \"Name\": {}}"),
    };
    int run = 0;
    for (const std::string& file : files)
    {
        SCOPED_TRACE(file.substr(0, 120));
        ReleaseAllObjects();
        vxtest::ScopedAppFolders folders;
        const fs::path show = folders.Folder() / "show" / "Shape.vx";
        fs::create_directories(show.parent_path());
        std::ofstream(show, std::ios::binary) << file;
        OpenEndApp app;
        ASSERT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", show,
                                               "VXRunShDataAnyShape" + std::to_string(run++)),
                  0);
        ASSERT_TRUE(app.ended) << "the load never ended";
        EXPECT_EQ(app.path, show);
        EXPECT_FALSE(app.suspended);
        EXPECT_EQ(app.history, 0u);
    }
}
