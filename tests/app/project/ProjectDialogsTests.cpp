#include "ProjectTestKit.h"
#include "app/project/TemplateTestFiles.h"
#include "assets/library/AssetImport.h"
#include "assets/library/AssetManager.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/util/LogCapture.h"
#include "core/util/FileDialogService.h"
#include "core/util/Preferences.h"
#include "remote_services/WebServices.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"
#include "support/FileDialogAnswer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace
{
constexpr int64_t kMs = 1000000;

class ProjectDialogsTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        context = CreateHeadlessUiContext();
        pm->hooks.steadyNanos = [this] { return now; };
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        ProjectTest::TearDown();
    }
    // One frame of the project manager's dialogs; `after` runs inside the frame, after them.
    // With menuQuestions the main menu's save question is drawn before them, as the main window
    // draws it.
    void Frame(const std::function<void()>& after = {})
    {
        ImGui::NewFrame();
        if (menuQuestions) pm->DrawSaveChangesPopup();
        pm->DrawDialogs();
        if (after) after();
        ImGui::Render();
    }
    bool PopupOpen(const char* name)
    {
        bool open = false;
        Frame([&] { open = ImGui::IsPopupOpen(name); });
        return open;
    }
    // Whether the window of this name is drawn and seen this frame.
    static bool Shown(const char* name)
    {
        const ImGuiWindow* w = ImGui::FindWindowByName(name);
        return w && w->Active && !w->Hidden;
    }
    // Whether, over four frames, the last two show `expected` and not `held`.
    bool SteadilyShown(const char* expected, const char* held)
    {
        bool steady = true;
        for (int frame = 0; frame < 4; ++frame)
            Frame([&] {
                if (frame >= 2) steady = steady && Shown(expected) && !Shown(held);
            });
        return steady;
    }
    // A key pressed in one frame and released in the next.
    void Press(int key)
    {
        ImGui::GetIO().KeysDown[key] = true;
        Frame();
        ImGui::GetIO().KeysDown[key] = false;
        Frame();
    }
    void PressEnter() { Press(UiKey_Enter); }
    fs::path OpenProject()
    {
        fs::path path = folder / "show.vx";
        WriteFile(path, "{\"Version\": \"4.5.2-0-g0\"}");
        pm->RequestOpenProjectFile(path);
        RunUntilIdle();
        pm->busyMessageFading = false;
        pm->busyCount = 0;
        return path;
    }

    ImGuiContext* context = nullptr;
    int64_t now = 1000 * kMs;
    bool menuQuestions = false;
};

// However a test ends, no dialog waits on the scripted service and the service is let go.
struct ServiceRelease
{
    ScriptedFileDialogService& service;
    ~ServiceRelease()
    {
        service.Close();
        if (GetAsyncFileDialog().state.load() != 0) vxtest::CollectFileDialogAnswer();
        SetFileDialogService(nullptr);
    }
};
}

TEST_F(ProjectDialogsTest, NotificationBoxCyclesThroughItsStates)
{
    Frame();
    EXPECT_EQ(pm->notificationState, 0);  // nothing queued: the box stays idle
    pm->AddNotification(2, "%s", "Failed to save project");
    pm->AddNotification(0, "%s", "Saved");
    Frame();
    ASSERT_EQ(pm->notificationState, 1);
    EXPECT_GT(pm->notificationSize[0], 24.0f);
    EXPECT_GT(pm->notificationSize[1], 16.0f);
    EXPECT_EQ(pm->notificationColour, UiPalette.packed[14]);
    now += 500 * kMs;
    Frame();
    EXPECT_EQ(pm->notificationState, 1);  // more than 500 ms are needed
    now += 1 * kMs;
    Frame();
    EXPECT_EQ(pm->notificationState, 2);
    EXPECT_FLOAT_EQ(pm->notificationOffset, pm->notificationSize[0]);  // fully slid in
    now += 2001 * kMs;
    Frame();
    EXPECT_EQ(pm->notificationState, 3);
    now += 501 * kMs;
    Frame();
    ASSERT_EQ(pm->Notifications().size(), 1u);
    EXPECT_EQ(pm->Notifications()[0].text, "Saved");
    EXPECT_EQ(pm->notificationState, 1);
    EXPECT_EQ(pm->notificationColour, UiPalette.packed[11]);
    now += 501 * kMs;
    Frame();
    now += 2001 * kMs;
    Frame();
    now += 501 * kMs;
    Frame();
    EXPECT_TRUE(pm->Notifications().empty());
    EXPECT_EQ(pm->notificationState, 0);
}

// Slid in, the box stands a window padding inside the lower right corner of the main window's
// work area, filled, with its border and text in the colour of its level.
TEST_F(ProjectDialogsTest, TheNotificationBoxStandsInTheLowerRightCorner)
{
    pm->AddNotification(1, "%s", "Output 2 lost its display");
    Frame();
    now += 501 * kMs;
    Frame();
    ASSERT_EQ(pm->notificationState, 2);
    ImVec2 low(FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX);
    int textVertices = 0;
    const ImU32 level = UiPalette.packed[13];
    Frame();
    // The frame's foreground list holds what was drawn until the next frame starts.
    for (const ImDrawVert& v : ImGui::GetForegroundDrawList()->VtxBuffer)
    {
        if (v.col == pm->notificationFillColour)
        {
            low = ImVec2(std::min(low.x, v.pos.x), std::min(low.y, v.pos.y));
            high = ImVec2(std::max(high.x, v.pos.x), std::max(high.y, v.pos.y));
        }
        if (v.col == level) ++textVertices;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    EXPECT_EQ(pm->notificationColour, level);
    EXPECT_NEAR(high.x, viewport->WorkPos.x + viewport->WorkSize.x - padding.x, 1.0f);
    EXPECT_NEAR(high.y, viewport->WorkPos.y + viewport->WorkSize.y - padding.y, 1.0f);
    EXPECT_NEAR(high.x - low.x, pm->notificationSize[0], 1.0f);
    EXPECT_NEAR(high.y - low.y, pm->notificationSize[1], 1.0f);
    EXPECT_GT(textVertices, 4 * 10);  // the border and the glyphs of the text
}

TEST_F(ProjectDialogsTest, BusyPopupHoldsBackTheOtherDialogs)
{
    OpenProject();
    pm->PushBusyMessage("Loading %s", "100% done");
    pm->AddNotification(0, "%s", "Saved");
    pm->showSaveCopy = true;
    EXPECT_TRUE(PopupOpen("Please wait ...###mainwait"));
    EXPECT_TRUE(pm->showSaveCopy);  // not taken while the busy message shows
    EXPECT_EQ(pm->busyMessageText, "Loading 100% done");
    pm->PopBusyMessage();
    now += 1001 * kMs;
    pm->Update();
    EXPECT_FALSE(PopupOpen("Please wait ...###mainwait"));
    EXPECT_FALSE(pm->showSaveCopy);
    EXPECT_TRUE(PopupOpen("Save a copy of project file"));
}

// While a step runs, its busy message is the one question on screen: the disk-space warning and
// the access dialog that come during it wait for its end and then show, instead of both popups
// taking each other's place every frame with neither shown.
TEST_F(ProjectDialogsTest, QuestionsThatComeDuringABusyMessageShowOnceItEnds)
{
    const struct
    {
        const char* question;
        std::function<void(ProjectManager&)> raise;
    } cases[] = {
        {"Insufficient disk space", [](ProjectManager& pm) { pm.diskSpaceWarning = true; }},
        {"Access permission issue",
         [](ProjectManager& pm) { pm.ReportAccessIssue(2, "/shows/gala.vx", "Permission denied"); }},
    };
    for (const auto& c : cases)
    {
        pm->PushBusyMessage("%s", "Loading project ...");
        c.raise(*pm);
        for (int frame = 0; frame < 3; ++frame) Frame();
        bool busyShown = false, questionShown = true;
        Frame([&] {
            busyShown = Shown("Please wait ...###mainwait");
            questionShown = Shown(c.question);
        });
        EXPECT_TRUE(busyShown) << c.question;
        EXPECT_FALSE(questionShown) << c.question;

        pm->PopBusyMessage();
        now += 1001 * kMs;
        pm->Update();
        for (int frame = 0; frame < 3; ++frame) Frame();
        Frame([&] { questionShown = Shown(c.question); });
        EXPECT_TRUE(questionShown) << c.question;
        pm->diskSpaceWarning = false;
        pm->ClearAccessIssue();
        for (int frame = 0; frame < 2; ++frame) Frame();
    }
}

// The support request is one of the frame's questions, not one drawn beside them: an access
// problem reported while it is up shows in its place (the request keeps its texts and comes back
// once the problem is answered), and a busy message that starts over it holds it back until the
// message ends. Drawn beside either, the two modals took each other's place every frame.
TEST_F(ProjectDialogsTest, TheSupportRequestWaitsForTheQuestionsBeforeIt)
{
    const struct
    {
        const char* question;
        std::function<void(ProjectManager&)> raise, answer;
    } cases[] = {
        {"Access permission issue",
         [](ProjectManager& pm) { pm.ReportAccessIssue(2, "/shows/gala.vx", "Permission denied"); },
         [](ProjectManager& pm) { pm.ClearAccessIssue(); }},
        {"Please wait ...###mainwait", [](ProjectManager& pm) { pm.PushBusyMessage("%s", "Saving ..."); },
         [this](ProjectManager& pm) {
             pm.PopBusyMessage();
             now += 1001 * kMs;
             pm.Update();
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.question);
        pm->supportDescription = "Output 2 flickers";
        pm->supportPackageState = 1;
        EXPECT_TRUE(SteadilyShown("Package for Support", c.question));
        c.raise(*pm);
        EXPECT_TRUE(SteadilyShown(c.question, "Package for Support"));
        EXPECT_EQ(pm->supportPackageState.load(), 1);
        c.answer(*pm);
        EXPECT_TRUE(SteadilyShown("Package for Support", c.question));
        EXPECT_EQ(pm->supportDescription, "Output 2 flickers");
        pm->supportPackageState = 0;
        for (int frame = 0; frame < 2; ++frame) Frame();
    }
}

// An import question and the copy dialogs come after the frame's other questions: an access
// problem reported while an image-sequence question is up shows in its place, the question comes
// back once it is answered, and "Take a snapshot" asked for meanwhile opens after it. Drawn
// beside each other, the two modals took each other's place every frame and neither showed.
TEST_F(ProjectDialogsTest, ImportAndCopyQuestionsWaitForTheAccessDialog)
{
    constexpr const char* kSequence = "Import as an image sequence?##image.Import";
    constexpr const char* kAccess = "Access permission issue";
    if (FrameRateList.empty()) BuildFrameRateList();
    AssetManager assets;
    SetAssetManager(&assets);
    assets.ImportState().request.path = folder / "shots" / "shot_0000.png";
    assets.ImportState().sequenceDialogState = ImportDialog_Shown;
    EXPECT_TRUE(SteadilyShown(kSequence, kAccess));
    pm->ReportAccessIssue(2, "/shows/gala.vx", "Permission denied");
    pm->showTakeSnapshot = true;
    EXPECT_TRUE(SteadilyShown(kAccess, kSequence));
    EXPECT_TRUE(pm->showTakeSnapshot);  // asked for, not yet opened
    EXPECT_EQ(assets.ImportState().sequenceDialogState, ImportDialog_Shown);
    pm->ClearAccessIssue();
    EXPECT_TRUE(SteadilyShown(kSequence, kAccess));
    assets.ImportState().sequenceDialogState = ImportDialog_Idle;
    EXPECT_TRUE(SteadilyShown("Take a snapshot", kSequence));
    SetAssetManager(nullptr);
}

// A question that comes up over an open "Save a copy of project file" or "Take a snapshot"
// takes its place; once it is answered the dialog comes back with the name typed into it, and
// its OK writes what that name asks for. Left closed, the request was dropped without a word.
TEST_F(ProjectDialogsTest, ACopyDialogPushedAsideByAQuestionComesBackWithItsName)
{
    constexpr const char* kSequence = "Import as an image sequence?##image.Import";
    OpenProject();
    settings->snapshots.SetSilently(true);
    fs::create_directories(folder / "Snapshots");
    if (FrameRateList.empty()) BuildFrameRateList();
    AssetManager assets;
    SetAssetManager(&assets);
    menuQuestions = true;
    const struct
    {
        const char* question;
        std::function<void()> raise;
    } questions[] = {
        {"Access permission issue", [&] { pm->ReportAccessIssue(2, "/shows/gala.vx", "Permission denied"); }},
        {"Package for Support",
         [&] {
             pm->supportDescription = "Output 2 flickers";
             pm->supportPackageState = 1;
         }},
        {kSequence,
         [&] {
             assets.ImportState().request.path = folder / "shots" / "shot_0000.png";
             assets.ImportState().sequenceDialogState = ImportDialog_Shown;
         }},
        {"Save changes?",
         [&] {
             pm->askSaveChanges = true;
             pm->closeRequested = true;
         }},
    };
    const struct
    {
        const char* dialog;
        bool ProjectManager::*request;
        fs::path Written(const fs::path& folder, const std::string& name) const
        {
            return request == &ProjectManager::showSaveCopy ? folder / (name + ".vx")
                                                             : folder / "Snapshots" / (name + ".vx");
        }
    } dialogs[] = {
        {"Save a copy of project file", &ProjectManager::showSaveCopy},
        {"Take a snapshot", &ProjectManager::showTakeSnapshot},
    };
    int n = 0;
    for (const auto& d : dialogs)
        for (const auto& q : questions)
        {
            SCOPED_TRACE(std::string(d.dialog) + " under " + q.question);
            const std::string name = "aside " + std::to_string(++n);
            pm->copyName = name;
            (*pm).*d.request = true;
            EXPECT_TRUE(SteadilyShown(d.dialog, q.question));
            q.raise();
            EXPECT_TRUE(SteadilyShown(q.question, d.dialog));
            // Escape answers each of them with its Cancel.
            Press(UiKey_Escape);
            EXPECT_TRUE(SteadilyShown(d.dialog, q.question));
            EXPECT_EQ(pm->copyName, name);
            PressEnter();
            EXPECT_TRUE(fs::is_regular_file(d.Written(folder.Path(), name)));
            EXPECT_FALSE(PopupOpen(d.dialog));
            assets.ImportState().sequenceDialogState = ImportDialog_Idle;
        }
    SetAssetManager(nullptr);
}

// The busy message stands in the middle of the main window, as the other dialogs do, whatever
// the length of its text.
TEST_F(ProjectDialogsTest, BusyMessageIsCentredOnTheMainWindow)
{
    for (const char* text : {"Saving ...", "Loading a project whose name is rather long, \"Gala 2027 final.vx\" ..."})
    {
        pm->PushBusyMessage("%s", text);
        ImVec2 centre, windowCentre;
        for (int frame = 0; frame < 3; ++frame)
            Frame([&] {
                ImGuiWindow* window = ImGui::FindWindowByName("Please wait ...###mainwait");
                ASSERT_NE(window, nullptr);
                centre = ImGui::GetMainViewport()->GetCenter();
                windowCentre = ImVec2(window->Pos.x + window->Size.x * 0.5f, window->Pos.y + window->Size.y * 0.5f);
            });
        EXPECT_NEAR(windowCentre.x, centre.x, 1.0f) << text;
        EXPECT_NEAR(windowCentre.y, centre.y, 1.0f) << text;
        pm->PopBusyMessage();
        now += 1001 * kMs;
        pm->Update();
        Frame();
    }
}

TEST_F(ProjectDialogsTest, TimedMessageShowsForAboutTwoSeconds)
{
    pm->ShowTimedMessage("%s", "Dispersed assets functionality has been removed.");
    EXPECT_TRUE(PopupOpen("Please wait ...###mainwait"));
    now += 2000 * kMs;
    pm->Update();
    EXPECT_TRUE(PopupOpen("Please wait ...###mainwait"));
    now += 1 * kMs;
    pm->Update();
    EXPECT_FALSE(PopupOpen("Please wait ...###mainwait"));
    EXPECT_EQ(pm->busyCount, 0);
}

TEST_F(ProjectDialogsTest, SaveACopyWritesBesideTheProject)
{
    fs::path path = OpenProject();
    // Ctrl+Shift+S saves first: the copy then holds what the project's file holds.
    pm->PrepareCopyDialog(true);
    pm->copyName = "copyA.old";
    Frame();
    PressEnter();
    EXPECT_EQ(ReadFile(folder / "copyA.vx"), ReadFile(path));
    EXPECT_FALSE(PopupOpen("Save a copy of project file"));
}

TEST_F(ProjectDialogsTest, SaveACopyWritesNothingForANameThatIsNoFileName)
{
    fs::path path = OpenProject();
    vxtest::TempFolder elsewhere;
    const fs::path outside = elsewhere / "copy-outside.vx";
    const std::string relative = "../" + elsewhere.Path().filename().string() + "/copy-outside";
    const std::string absolute = (elsewhere / "copy-absolute").string();
    struct Case
    {
        std::string name;
        fs::path wouldBe;
    };
    const Case cases[] = {
        {"", folder / ".vx"},
        {relative, outside},
        {absolute, absolute + ".vx"},
    };
    for (const Case& c : cases)
    {
        pm->copyName = c.name;
        pm->showSaveCopy = true;
        Frame();
        PressEnter();
        EXPECT_FALSE(fs::exists(c.wouldBe)) << "name \"" << c.name << "\"";
        EXPECT_FALSE(PopupOpen("Save a copy of project file"));
    }
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(ProjectDialogsTest, SnapshotNamesMustBeNewAndNotEmpty)
{
    OpenProject();
    settings->snapshots.SetSilently(true);
    cluster.enabled = true;
    fs::create_directories(folder / "Snapshots");
    WriteFile(folder / "Snapshots" / "taken.vx", "{}");

    pm->copyName = "";
    pm->showTakeSnapshot = true;
    Frame();
    EXPECT_EQ(pm->snapshotNameState, -1);
    PressEnter();
    EXPECT_EQ(pm->snapshotNameState, 0);
    EXPECT_TRUE(PopupOpen("Take a snapshot"));

    pm->copyName = "taken";
    PressEnter();
    EXPECT_EQ(pm->snapshotNameState, 1);
    EXPECT_TRUE(PopupOpen("Take a snapshot"));
    EXPECT_EQ(ReadFile(folder / "Snapshots" / "taken.vx"), "{}");

    pm->copyName = "before show";
    PressEnter();
    EXPECT_FALSE(PopupOpen("Take a snapshot"));
    EXPECT_TRUE(fs::exists(folder / "Snapshots" / "before show.vx"));
    ASSERT_EQ(cluster.sent.size(), 1u);
    EXPECT_EQ(cluster.sent[0].command, 6);
    EXPECT_EQ(cluster.sent[0].payload, ";before show.vx");
    EXPECT_NE(std::find(pm->snapshotList.begin(), pm->snapshotList.end(), "before show.vx"), pm->snapshotList.end());
}

// A snapshot is taken of a saved project: Ctrl+Alt+S whose save fails asks for no snapshot name,
// so that the file's older text is never taken and sent to the machines as this state.
TEST_F(ProjectDialogsTest, ASnapshotIsAskedForOnlyAfterItsSaveWentThrough)
{
    const fs::path project = OpenProject();
    settings->snapshots.SetSilently(true);
    vxtest::LogCapture log;
    {
        // The file cannot be replaced: the save fails and the file keeps its text.
        vxtest::UndeletableFile locked(project);
        if (!locked.Active()) GTEST_SKIP() << "this file system cannot keep the file from being replaced";
        pm->PrepareCopyDialog(false);
        EXPECT_TRUE(log.Contains("Failed to save project")) << log.Text();
        EXPECT_FALSE(pm->showTakeSnapshot);
        Frame();
        EXPECT_FALSE(PopupOpen("Take a snapshot"));
        EXPECT_FALSE(fs::exists(folder / "Snapshots"));
    }
    // Once the file can be written again the same key saves and asks for the name.
    pm->PrepareCopyDialog(false);
    EXPECT_TRUE(pm->showTakeSnapshot) << log.Text();
    Frame();
    EXPECT_TRUE(PopupOpen("Take a snapshot"));
}

// A named project whose own file cannot be written (here a folder stands in its place) keeps its
// path, so "Save a copy" is the way to write it elsewhere: Ctrl+Shift+S whose save fails still
// asks for the name, and the copy beside holds the project as it is open, not the file's last
// save; the project keeps its own file and stays unsaved.
TEST_F(ProjectDialogsTest, ACopyAfterAFailedSaveWritesTheOpenProjectBeside)
{
    const fs::path project = OpenProject();
    settings->webUI.SetSilently(true);
    fs::remove(project);
    fs::create_directory(project);
    vxtest::LogCapture log;
    pm->PrepareCopyDialog(true);
    EXPECT_TRUE(log.Contains("Failed to save project")) << log.Text();
    EXPECT_EQ(ProjectManager::CurrentPath(), project);
    EXPECT_TRUE(pm->showSaveCopy) << log.Text();
    Frame();
    ASSERT_TRUE(PopupOpen("Save a copy of project file"));
    pm->copyName = "show_copy";
    PressEnter();
    EXPECT_FALSE(PopupOpen("Save a copy of project file"));
    const fs::path copy = folder / "show_copy.vx";
    ASSERT_TRUE(fs::is_regular_file(copy)) << log.Text();
    EXPECT_NE(ReadFile(copy).find("\"WebUI\": true"), std::string::npos) << ReadFile(copy);
    EXPECT_EQ(ProjectManager::CurrentPath(), project);
    EXPECT_TRUE(fs::is_directory(project));

    // A copy never replaces a file that is there.
    WriteFile(copy, "{}");
    pm->PrepareCopyDialog(true);
    Frame();
    ASSERT_TRUE(PopupOpen("Save a copy of project file"));
    pm->copyName = "show_copy";
    PressEnter();
    EXPECT_EQ(ReadFile(copy), "{}");
}

// The typed name, its extension made ".vx", is the snapshot's file: a name that holds a folder
// is refused and writes nothing, never a snapshot of its last part's name in place of one there.
TEST_F(ProjectDialogsTest, ASnapshotNameThatNamesAFolderReplacesNoSnapshot)
{
    const fs::path project = OpenProject();
    settings->snapshots.SetSilently(true);
    cluster.enabled = true;
    fs::create_directories(folder / "Snapshots" / "sub");
    WriteFile(folder / "Snapshots" / "taken.vx", "{}");
    vxtest::LogCapture log;
    for (const std::string& typed : {std::string("sub/taken"), std::string("../taken"), (folder / "elsewhere" / "taken").string()})
    {
        SCOPED_TRACE(typed);
        pm->copyName = typed;
        pm->showTakeSnapshot = true;
        Frame();
        PressEnter();
        EXPECT_FALSE(PopupOpen("Take a snapshot"));
        EXPECT_EQ(ReadFile(folder / "Snapshots" / "taken.vx"), "{}");
        EXPECT_FALSE(fs::exists(folder / "Snapshots" / "sub" / "taken.vx"));
        EXPECT_FALSE(fs::exists(folder / "taken.vx"));
        EXPECT_FALSE(fs::exists(folder / "elsewhere" / "taken.vx"));
        EXPECT_TRUE(log.Contains("Refused snapshot name")) << log.Text();
        log.Reset();
    }
    EXPECT_TRUE(cluster.sent.empty());
    EXPECT_EQ(ReadFile(project), "{\"Version\": \"4.5.2-0-g0\"}");
}

TEST_F(ProjectDialogsTest, SaveChangesQuestionSavesAndQuits)
{
    fs::path path = OpenProject();
    fs::remove(path);
    pm->closeRequested = true;
    pm->askSaveChanges = true;
    auto frame = [&] {
        ImGui::NewFrame();
        pm->DrawSaveChangesPopup();
        ImGui::Render();
    };
    frame();
    EXPECT_FALSE(pm->closeRequested);
    ImGui::GetIO().KeysDown[UiKey_Enter] = true;  // Enter is "Save"
    frame();
    ImGui::GetIO().KeysDown[UiKey_Enter] = false;
    frame();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(pm->quitAfterSave);
    EXPECT_EQ(pm->exitRequest, 1);
    EXPECT_FALSE(pm->askSaveChanges);
}

// "Save" in "Save changes?" of an untitled project while another file dialog is still open (the
// Open dialog): no Save As can open, so nothing is saved and the quit is not armed. A save made
// later for its own sake writes the project and leaves the program running.
TEST_F(ProjectDialogsTest, SaveChangesWhileAnotherFileDialogIsOpenArmsNoQuit)
{
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    ServiceRelease release{service};
    pm->hooks.showSaveAsDialog = [this] { return pm->ShowSaveAsProjectDialog(); };
    ASSERT_TRUE(CurrentProjectPath().empty());
    ASSERT_TRUE(pm->ShowOpenProjectDialog());
    ASSERT_TRUE(service.WaitForCalls(1, std::chrono::seconds(20)));

    pm->closeRequested = true;
    pm->askSaveChanges = true;
    auto frame = [&] {
        ImGui::NewFrame();
        pm->DrawSaveChangesPopup();
        ImGui::Render();
    };
    frame();
    ImGui::GetIO().KeysDown[UiKey_Enter] = true;  // Enter is "Save"
    frame();
    ImGui::GetIO().KeysDown[UiKey_Enter] = false;
    frame();
    EXPECT_FALSE(pm->quitAfterSave);
    EXPECT_EQ(pm->exitRequest, 0);

    service.PushAnswer({});  // the Open dialog is cancelled
    vxtest::CollectFileDialogAnswer();
    SetCurrentProjectPath(folder / "show.vx");
    ASSERT_TRUE(pm->SaveProject(true));
    EXPECT_TRUE(fs::exists(folder / "show.vx"));
    EXPECT_EQ(pm->exitRequest, 0) << "a later save quit the program";
}

// "Save" in "Save changes?" of an untitled project opens the Save As dialog and arms the quit
// for that save. The user cancels the dialog: the program stays, and the Save As of a later
// Ctrl+S writes the project without ending the program.
TEST_F(ProjectDialogsTest, ACancelledSaveAsFromTheSaveQuestionArmsNoQuitForALaterSave)
{
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    ServiceRelease release{service};
    pm->hooks.showSaveAsDialog = [this] { return pm->ShowSaveAsProjectDialog(); };
    ASSERT_TRUE(CurrentProjectPath().empty());
    menuQuestions = true;
    pm->closeRequested = true;
    pm->askSaveChanges = true;
    Frame();
    PressEnter();  // Enter is "Save"
    ASSERT_TRUE(service.WaitForCalls(1, std::chrono::seconds(20)));
    EXPECT_TRUE(pm->quitAfterSave);

    service.PushAnswer({});  // the Save As dialog is cancelled
    vxtest::CollectFileDialogAnswer();
    EXPECT_FALSE(pm->quitAfterSave);
    EXPECT_EQ(pm->exitRequest, 0);

    service.PushAnswer({folder / "Gala.vx"});
    EXPECT_FALSE(pm->SaveProject(true));  // untitled: the answer of the dialog saves
    vxtest::CollectFileDialogAnswer();
    EXPECT_TRUE(fs::exists(folder / "Gala" / "Gala.vx"));
    EXPECT_EQ(pm->exitRequest, 0) << "a later save quit the program";
}

TEST_F(ProjectDialogsTest, LowDiskSpaceWarningComesFirst)
{
    pm->diskSpaceWarning = true;
    pm->startupDialogState = 2;
    EXPECT_TRUE(PopupOpen("Insufficient disk space"));
    EXPECT_EQ(pm->startupDialogState, 2);  // held back until the warning is answered
    PressEnter();
    EXPECT_FALSE(pm->diskSpaceWarning);
    Frame();
    EXPECT_EQ(pm->startupDialogState, 0);
}

TEST_F(ProjectDialogsTest, TheWelcomeStateIsTakenOnlyWhenThereIsAWelcomeWindow)
{
    for (bool windowThere : {false, true})
    {
        SCOPED_TRACE(windowThere ? "welcome window bound" : "no welcome window");
        int drawn = 0;
        pm->hooks.drawWelcomeWindow = nullptr;
        if (windowThere) pm->hooks.drawWelcomeWindow = [&drawn] { ++drawn; };
        const int expected = windowThere ? 1 : 0;
        // The start without a project to open.
        pm->startupDialogState = 0;
        pm->OpenWelcomeWindow();
        EXPECT_EQ(pm->startupDialogState, expected);
        Frame();
        Frame();
        EXPECT_EQ(drawn, windowThere ? 2 : 0);  // drawn every frame while it is up
        EXPECT_EQ(pm->startupDialogState, expected);
        // FILE > New: the request machine makes the new project.
        pm->startupDialogState = 0;
        pm->exitImportState = 1;
        RunUntilIdle();
        EXPECT_EQ(pm->exitImportState, 0);
        EXPECT_EQ(pm->startupDialogState, expected);
    }
}

TEST_F(ProjectDialogsTest, OpenDialogAnswerBecomesTheOpenRequest)
{
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    pm->loadStage = 3;
    EXPECT_FALSE(pm->ShowOpenProjectDialog());  // nothing while a project loads
    pm->loadStage = 0;
    service.PushAnswer({folder / "chosen.vx"});
    ASSERT_TRUE(pm->ShowOpenProjectDialog());
    vxtest::CollectFileDialogAnswer();
    SetFileDialogService(nullptr);
    EXPECT_EQ(pm->pendingOpenPath, folder / "chosen.vx");
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].kind, FileDialog_OpenFile);
    EXPECT_EQ(service.Calls()[0].filters, std::vector<std::string>{"vx"});
}

// The import dialog asks for several files of any kind; what is chosen goes out on the import
// signal, which the start-up connected to the import.
TEST_F(ProjectDialogsTest, ImportDialogAnswerGoesToTheImport)
{
    EXPECT_GE(pm->importFilesChosen.HandlerCount(), 1u);
    PathList delivered;
    pm->importFilesChosen.Connect([&delivered](const PathList& paths) { delivered = paths; });
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    service.PushAnswer({folder / "clip.mov", folder / "still.png"});
    ASSERT_TRUE(pm->ShowImportFilesDialog());
    vxtest::CollectFileDialogAnswer();
    SetFileDialogService(nullptr);
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].kind, FileDialog_OpenFiles);
    EXPECT_TRUE(service.Calls()[0].filters.empty());
    EXPECT_EQ(delivered, (PathList{folder / "clip.mov", folder / "still.png"}));
}

TEST_F(ProjectDialogsTest, SaveAsDialogAnswerSavesTheProjectInAFolderOfItsName)
{
    ScriptedFileDialogService service;
    SetFileDialogService(&service);
    service.PushAnswer({folder / "Gala.vx"});
    ASSERT_TRUE(pm->ShowSaveAsProjectDialog());
    vxtest::CollectFileDialogAnswer();
    SetFileDialogService(nullptr);
    ASSERT_EQ(service.Calls().size(), 1u);
    EXPECT_EQ(service.Calls()[0].kind, FileDialog_SaveFile);
    EXPECT_EQ(ProjectManager::CurrentPath(), folder / "Gala" / "Gala.vx");
    EXPECT_TRUE(std::filesystem::exists(folder / "Gala" / "Gala.vx"));
}

TEST_F(ProjectDialogsTest, ContactQuestionOnlyWithoutAnAddressAndWithoutPopups)
{
    Contact().email = "@";
    bool ask = false;
    Frame([&] { ask = pm->ShouldAskContactDetails(); });
    EXPECT_TRUE(ask);
    pm->diskSpaceWarning = true;  // another popup is open
    Frame();
    Frame([&] { ask = pm->ShouldAskContactDetails(); });
    EXPECT_FALSE(ask);
    PressEnter();  // answered
    EXPECT_FALSE(pm->diskSpaceWarning);
    Frame([&] { ask = pm->ShouldAskContactDetails(); });
    EXPECT_TRUE(ask);
    pm->versionNoticePending = true;
    EXPECT_FALSE(pm->ShouldAskContactDetails());
    pm->versionNoticePending = false;
    pm->startupDialogState = 1;
    EXPECT_FALSE(pm->ShouldAskContactDetails());
    pm->startupDialogState = 0;
    Contact().email = "ann@example.com";
    EXPECT_FALSE(pm->ShouldAskContactDetails());
    Contact().email.clear();
    EXPECT_TRUE(pm->ShouldAskContactDetails());
}

// A writer's failure reported while the operator answers the access dialog (after the frame that
// showed the earlier report, before the frame that takes the key) is a report of its own: the
// answer ends the report that was seen, and the newer one stays and shows until it is answered
// itself. Cleared with the one that was seen, its error was never shown.
TEST_F(ProjectDialogsTest, AnAccessReportThatComesAsTheDialogIsAnsweredStaysAndShows)
{
    constexpr const char* kAccess = "Access permission issue";
    for (const int key : {UiKey_Escape, UiKey_Enter})
    {
        SCOPED_TRACE(key == UiKey_Escape ? "Cancel" : "Open folder");
        pm->ReportAccessIssue(2, folder / "shows" / "gala.vx", "Permission denied");
        for (int frame = 0; frame < 3; ++frame) Frame();
        bool shown = false;
        Frame([&] { shown = Shown(kAccess); });
        ASSERT_TRUE(shown);

        ImGui::GetIO().KeysDown[key] = true;
        pm->ReportAccessIssue(4, folder / "media" / "list.txt", "No space left on device");
        Frame();
        ImGui::GetIO().KeysDown[key] = false;
        Frame();
        const AccessIssue kept = pm->PendingAccessIssue();
        EXPECT_EQ(kept.kind, 4);
        EXPECT_EQ(kept.reason, "No space left on device");
        EXPECT_EQ(kept.path, folder / "media" / "list.txt");
        for (int frame = 0; frame < 2; ++frame) Frame();
        Frame([&] { shown = Shown(kAccess); });
        EXPECT_TRUE(shown);

        Press(UiKey_Escape);
        EXPECT_EQ(pm->PendingAccessIssue().kind, 0);
        for (int frame = 0; frame < 2; ++frame) Frame();
        Frame([&] { shown = Shown(kAccess); });
        EXPECT_FALSE(shown);
    }
}
