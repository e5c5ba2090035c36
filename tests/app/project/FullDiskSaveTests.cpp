// Saves onto a full disk, in the real program run headless on a project kept on a small file
// system of the test's own: the save fails with the reason in the notification box and the
// log, the file on disk stays as it was, the edits stay marked unsaved, and the same save goes
// through once room is made. A save that has room for the project file but not for its
// snapshot leaves no torn snapshot behind. The preferences file on a full disk is kept as it
// was, and the operator is told once. A Primary's save into this machine's transfer folder
// keeps the machine's copy of the show until a save can replace it.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "cluster/VornetController.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/Preferences.h"
#include "platform/OutsideJson.h"
#include "support/SmallFileSystem.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr uint64_t kDiskBytes = 8u << 20;

// A kept member (the program knows no section of that name) that makes the project's text
// large enough to need more than the pages a full disk has left.
std::string ShowText(bool snapshots)
{
    std::string bulk;
    for (int i = 0; bulk.size() < (256u << 10); ++i) bulk += "kept line " + std::to_string(i) + ";";
    return std::string(R"({"Version": "4.5.2-0-g0000000", )") +
           (snapshots ? R"("ProjectSettings": {"Snapshots": true}, )" : "") + R"("ZKeptBySave": ")" + bulk + "\"}";
}

bool WholeProjectText(const std::string& text)
{
    rapidjson::Document doc;
    return vxplatform::ParseOutsideJson(doc, text) && doc.IsObject() && doc.HasMember("Version") &&
           doc.HasMember("ZKeptBySave");
}

// The files a writer left beside the ones it meant to write (temporary names).
std::vector<std::string> StrayFiles(const fs::path& folder, const std::vector<std::string>& expected)
{
    std::vector<std::string> stray;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        if (!it->is_regular_file()) continue;
        const std::string name = it->path().filename().string();
        if (name.rfind(".filler", 0) == 0) continue;
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) stray.push_back(name);
    }
    return stray;
}

bool HasText(const std::vector<Notification>& notes, const std::string& part, int level)
{
    for (const Notification& n : notes)
        if (n.level == level && n.text.find(part) != std::string::npos) return true;
    return false;
}

std::string NotesText(const std::vector<Notification>& notes)
{
    std::string text;
    for (const Notification& n : notes) text += "[" + std::to_string(n.level) + "] " + n.text + "\n";
    return text;
}


std::string LogWindow()
{
    Logger* logger = GetLogger();
    return logger ? logger->WindowText() : std::string();
}
}  // namespace

TEST(FullDiskSave, AFailedSaveKeepsTheFileAndTheEditsAndTheSameSaveGoesThroughOnceThereIsRoom)
{
    vxtest::SmallFileSystem disk(kDiskBytes);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    vxtest::ScopedAppFolders folders;
    const fs::path project = disk / "Show" / "Show.vx";
    const std::string old = ShowText(false);
    vxtest::WriteFile(project, old);

    struct Seen
    {
        bool filled = false;
        std::string afterFailure;
        bool unsavedAfterFailure = false;
        fs::path pathAfterFailure;
        std::vector<Notification> notesAfterFailure;
        std::string logAfterFailure;
        std::vector<std::string> strayAfterFailure;
        std::string afterRetry;
        bool unsavedAfterRetry = true;
        std::vector<Notification> notesAfterRetry;
    } seen;
    vxtest::ScriptedApp app;
    app.steps = {
        [&] {
            ProjectManager* pm = GetProjectManager();
            pm->MarkModified();  // an edit
            seen.filled = disk.Fill();
            pm->SaveProject(true);  // FILE > Save, Ctrl+S
            seen.afterFailure = vxtest::ReadFile(project);
            seen.unsavedAfterFailure = pm->HasUnsavedChanges();
            seen.pathAfterFailure = ProjectManager::CurrentPath();
            seen.notesAfterFailure = pm->Notifications();
            seen.logAfterFailure = LogWindow();
            seen.strayAfterFailure = StrayFiles(project.parent_path(), {"Show.vx"});
        },
        [&] {
            ProjectManager* pm = GetProjectManager();
            disk.Free();
            pm->SaveProject(true);
            seen.afterRetry = vxtest::ReadFile(project);
            seen.unsavedAfterRetry = pm->HasUnsavedChanges();
            seen.notesAfterRetry = pm->Notifications();
        },
    };
    EXPECT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", project, "VXRunShDataFullDisk"), 0);
    ASSERT_TRUE(app.ended) << "the project did not open";
    ASSERT_TRUE(seen.filled);

    EXPECT_TRUE(seen.afterFailure == old) << "the file on disk changed: " << seen.afterFailure.size() << " bytes";
    EXPECT_TRUE(seen.unsavedAfterFailure) << "the edits are no longer marked unsaved";
    EXPECT_EQ(seen.pathAfterFailure, project) << "the project lost its file";
    EXPECT_TRUE(HasText(seen.notesAfterFailure, "Failed to save project: No space left on device", LogLevel_Error))
        << NotesText(seen.notesAfterFailure);
    EXPECT_NE(seen.logAfterFailure.find("Failed to save project"), std::string::npos) << seen.logAfterFailure;
    EXPECT_NE(seen.logAfterFailure.find("No space left on device"), std::string::npos) << seen.logAfterFailure;
    EXPECT_TRUE(seen.strayAfterFailure.empty()) << seen.strayAfterFailure.front();

    EXPECT_FALSE(seen.afterRetry == old) << "the save after room was made did not write the file";
    EXPECT_TRUE(WholeProjectText(seen.afterRetry));
    EXPECT_FALSE(seen.unsavedAfterRetry);
    EXPECT_TRUE(HasText(seen.notesAfterRetry, "Saved", LogLevel_Info)) << NotesText(seen.notesAfterRetry);
}

// Room for the project file, none for its snapshot: the project is saved, the snapshot is not
// taken and leaves nothing behind, the operator is told; with room the next save takes it.
TEST(FullDiskSave, ASnapshotWithoutRoomLeavesNoTornCopy)
{
    vxtest::SmallFileSystem disk(kDiskBytes);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    vxtest::ScopedAppFolders folders;
    const fs::path project = disk / "Show" / "Show.vx";
    const fs::path snapshots = project.parent_path() / "Snapshots";
    vxtest::WriteFile(project, ShowText(true));
    // A snapshot of an earlier save.
    vxtest::WriteFile(snapshots / "Show_earlier.vx", ShowText(true));

    struct Seen
    {
        bool filled = false;
        std::string projectAfterSave;
        std::vector<std::string> snapshotsAfterSave;
        std::vector<std::string> tornAfterSave;
        std::vector<Notification> notesAfterSave;
        std::string logAfterSave;
        std::vector<std::string> snapshotsAfterRetry;
        std::vector<std::string> tornAfterRetry;
    } seen;
    const auto list = [&](std::vector<std::string>& names, std::vector<std::string>& torn) {
        std::error_code ec;
        for (fs::directory_iterator it(snapshots, ec), end; !ec && it != end; it.increment(ec))
        {
            const std::string name = it->path().filename().string();
            names.push_back(name);
            if (!WholeProjectText(vxtest::ReadFile(it->path()))) torn.push_back(name);
        }
        std::sort(names.begin(), names.end());
    };
    vxtest::ScriptedApp app;
    app.steps = {
        [&] {
            ProjectManager* pm = GetProjectManager();
            // An edit that makes the project file grow to four times its size.
            GetProjectSettings()->remoteRepositoryPath.Set(std::string(768u << 10, 'r'), 0);
            pm->MarkModified();
            // Room for the new project file (its temporary copy) and a quarter of it again: once
            // the old file has gone, less than the snapshot needs.
            const size_t size = pm->BuildProjectText(false).size();
            seen.filled = disk.Fill(size + size / 4);
            pm->SaveProject(true);
            seen.projectAfterSave = vxtest::ReadFile(project);
            list(seen.snapshotsAfterSave, seen.tornAfterSave);
            seen.notesAfterSave = pm->Notifications();
            seen.logAfterSave = LogWindow();
        },
        [&] {
            disk.Free();
            GetProjectManager()->SaveProject(true);
            list(seen.snapshotsAfterRetry, seen.tornAfterRetry);
        },
    };
    EXPECT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", project, "VXRunShDataFullDiskSnap"), 0);
    ASSERT_TRUE(app.ended) << "the project did not open";
    ASSERT_TRUE(seen.filled);

    EXPECT_TRUE(WholeProjectText(seen.projectAfterSave));
    EXPECT_FALSE(seen.projectAfterSave == ShowText(true)) << "the project itself was not saved";
    EXPECT_EQ(seen.snapshotsAfterSave, std::vector<std::string>{"Show_earlier.vx"});
    EXPECT_TRUE(seen.tornAfterSave.empty()) << seen.tornAfterSave.front();
    EXPECT_TRUE(HasText(seen.notesAfterSave, "Snapshot not taken: No space left on device", LogLevel_Error))
        << NotesText(seen.notesAfterSave);
    EXPECT_NE(seen.logAfterSave.find("No space left on device"), std::string::npos) << seen.logAfterSave;

    EXPECT_EQ(seen.snapshotsAfterRetry.size(), 2u);
    EXPECT_TRUE(seen.tornAfterRetry.empty()) << seen.tornAfterRetry.front();
}

// The preferences file on a full disk: a change that cannot be saved leaves the file as it
// was, is logged and told in the notification box once (not once per value), and the next
// change once there is room is saved.
TEST(FullDiskSave, PreferencesThatCannotBeSavedKeepTheirFileAndAreReportedOnce)
{
    vxtest::SmallFileSystem disk(kDiskBytes);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    vxtest::ScopedAppFolders folders;
    const fs::path config = disk / "config";
    ::setenv("VOREXA_CONFIG_DIR", config.c_str(), 1);
    vxtest::TempFolder projects;
    const fs::path project = projects / "Show" / "Show.vx";
    vxtest::WriteFile(project, ShowText(false));

    struct Seen
    {
        bool filled = false;
        std::string before, afterFailure;
        bool firstSaved = true, secondSaved = true;
        std::vector<Notification> notesAfterFailure;
        std::string logAfterFailure;
        std::vector<std::string> strayAfterFailure;
        bool retrySaved = false;
        std::string afterRetry;
    } seen;
    vxtest::ScriptedApp app;
    app.steps = {
        [&] {
            seen.before = vxtest::ReadFile(config / "preferences.json");
            seen.filled = disk.Fill();
            // Two switches of the preferences window, one after the other.
            seen.firstSaved = SetPreferenceBool("BlankProject", true);
            seen.secondSaved = SetPreferenceInt("Snapping", 8);
            seen.afterFailure = vxtest::ReadFile(config / "preferences.json");
            seen.notesAfterFailure = GetProjectManager()->Notifications();
            seen.logAfterFailure = LogWindow();
            // The window layout is the program's own file beside it, saved on the interface's
            // timer (a slow start-up reaches it before this step); only what the preferences'
            // save leaves behind is stray.
            seen.strayAfterFailure = StrayFiles(config, {"preferences.json", "imgui.ini"});
        },
        [&] {
            disk.Free();
            seen.retrySaved = SetPreferenceBool("BlankProject", true);
            seen.afterRetry = vxtest::ReadFile(config / "preferences.json");
        },
    };
    EXPECT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", project, "VXRunShDataFullDiskPrefs"), 0);
    ASSERT_TRUE(app.ended) << "the project did not open";
    ASSERT_TRUE(seen.filled);

    ASSERT_FALSE(seen.before.empty()) << "the start-up wrote no preferences";
    EXPECT_FALSE(seen.firstSaved);
    EXPECT_FALSE(seen.secondSaved);
    EXPECT_TRUE(seen.afterFailure == seen.before) << "the preferences file changed";
    EXPECT_TRUE(seen.strayAfterFailure.empty()) << seen.strayAfterFailure.front();
    size_t told = 0;
    for (const Notification& n : seen.notesAfterFailure)
        if (n.level == LogLevel_Error && n.text.find("Preferences not saved: No space left on device") == 0) ++told;
    EXPECT_EQ(told, 1u) << NotesText(seen.notesAfterFailure);
    EXPECT_NE(seen.logAfterFailure.find("No space left on device"), std::string::npos) << seen.logAfterFailure;

    EXPECT_TRUE(seen.retrySaved);
    rapidjson::Document doc;
    ASSERT_TRUE(vxplatform::ParseOutsideJson(doc, seen.afterRetry)) << seen.afterRetry;
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("BlankProject"));
}

// A Primary's save of a project this machine keeps in its transfer folder, onto a full disk:
// the machine's copy from the last transfer stays as it was until a save can replace it whole.
TEST(FullDiskSave, APrimarysSaveIntoAFullTransferFolderKeepsTheMachinesCopy)
{
    vxtest::SmallFileSystem disk(kDiskBytes);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    vxtest::ScopedAppFolders folders;
    vxtest::TempFolder projects;
    const fs::path project = projects / "Show" / "Show.vx";
    vxtest::WriteFile(project, ShowText(false));
    const fs::path transfer = disk / "projects";
    // What the last transfer left for the Primary's show "Other.vx".
    const fs::path copy = transfer / "Other" / "Other.vx";
    const std::string earlier = ShowText(false);
    vxtest::WriteFile(copy, earlier);

    struct Seen
    {
        bool filled = false, taken = false, takenAgain = false;
        std::string afterFailure, afterRetry;
        std::vector<Notification> notesAfterFailure;
    } seen;
    vxtest::ScriptedApp app;
    app.steps = {
        [&] {
            GetVornetController()->OnProjectsFolderChosen({transfer});
            seen.filled = disk.Fill();
            seen.taken = GetProjectManager()->HandleClusterCommand(VornetCommand_Save, "Other.vx", true);
        },
        [] {},  // the project manager's step makes the project and saves it
        [&] {
            seen.afterFailure = vxtest::ReadFile(copy);
            seen.notesAfterFailure = GetProjectManager()->Notifications();
            disk.Free();
            seen.takenAgain = GetProjectManager()->HandleClusterCommand(VornetCommand_Save, "Other.vx", true);
        },
        [] {},
        [&] { seen.afterRetry = vxtest::ReadFile(copy); },
    };
    EXPECT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", project, "VXRunShDataFullDiskPeer"), 0);
    ASSERT_TRUE(app.ended) << "the project did not open";
    ASSERT_TRUE(seen.filled);
    EXPECT_TRUE(seen.taken);
    EXPECT_TRUE(seen.afterFailure == earlier) << "the machine's copy of the show is "
                                              << (seen.afterFailure.empty() ? "gone" : "changed");
    EXPECT_TRUE(HasText(seen.notesAfterFailure, "Failed to save project: No space left on device", LogLevel_Error))
        << NotesText(seen.notesAfterFailure);
    EXPECT_TRUE(seen.takenAgain);
    EXPECT_FALSE(seen.afterRetry == earlier) << "the save once there was room did not replace the copy";
    EXPECT_TRUE(WholeProjectText(seen.afterRetry));
}
