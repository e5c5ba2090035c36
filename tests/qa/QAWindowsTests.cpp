// The QA windows in real Dear ImGui frames with synthetic pointer and key input: the header
// fields typed, a category chosen from the labels, the labels' loader over the file's shapes,
// a test run made from a folder of recorded cases through the (scripted) file dialogs, the
// runner windows' choices; each window's picture saved.
#include "app/qa/QAWindows.h"

#include "core/util/FileDialogService.h"
#include "core/util/LogCapture.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectPath.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "app/qa/QARecorder.h"
#include "app/qa/QATestRunFile.h"
#include "app/qa/QATestRunner.h"
#include "app/qa/QaRegistration.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "ui/ToolWindowsPass.h"
#include "remote_services/WebServices.h"
#include "support/ImGuiOffscreen.h"
#include "support/TestFolders.h"
#include "ui/FrameDriverKit.h"
#include "ui/UiTestKit.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
class QAWindowsTest : public ::testing::Test, public FrameDriver
{
protected:
    void SetUp() override
    {
        SetQARecorder(&recorder);
        SetQATestRunner(&runner);
        ConnectQaRecorderDialogs(recorder);
        SetFileDialogService(&dialogs);
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        dialogs.Close();
        CancelFileDialog();
        SetFileDialogService(nullptr);
        SetWebServices(nullptr);
        SetQATestRunner(nullptr);
        SetQARecorder(nullptr);
        SetCurrentProjectPath({});
    }

    // One frame of the tool windows' QA step.
    void Frame() override
    {
        CollectFileDialogResult();
        ImGui::NewFrame();
        DrawQaRunnerWindows();
        DrawQaRecorderWindows();
        ImGui::Render();
    }

    static ImGuiID IdIn(const char* window, std::initializer_list<const char*> path)
    {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        ImGuiID id = w ? w->ID : 0;
        for (const char* label : path) id = ImHashStr(label, 0, id);
        return id;
    }
    // The "..." button of a path row.
    static ImGuiID BrowseIn(const char* window, const char* row)
    {
        return ImHashStr("...##filePathBrowse", 0, IdIn(window, {row, "configPath"}));
    }
    // Where the pointer hovers the widget: the window swept in rows and columns.
    ImVec2 Find(ImGuiWindow* window, ImGuiID id)
    {
        if (!window || !id) return ImVec2(-1, -1);
        for (float fy = 0.0f; fy < 1.0f; fy += 4.0f / window->Size.y)
            for (float fx = 0.02f; fx < 1.0f; fx += 0.02f)
            {
                const ImVec2 at(window->Pos.x + window->Size.x * fx, window->Pos.y + window->Size.y * fy);
                MouseTo(at);
                Frame();
                if (GImGui->HoveredId == id) return at;
            }
        return ImVec2(-1, -1);
    }
    bool ClickIn(const char* window, ImGuiID id)
    {
        const ImVec2 at = Find(ImGui::FindWindowByName(window), id);
        if (at.x < 0) return false;
        Click(at);
        return true;
    }
    bool ClickInPopup(ImGuiID id)
    {
        const ImVec2 at = Find(TopPopup(), id);
        if (at.x < 0) return false;
        Click(at);
        return true;
    }
    void Type(const char* text)
    {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Frame();
    }
    // Runs frames until the open dialog's answer has been handed over.
    void AnswerDialog(FileDialogPaths answer)
    {
        dialogs.PushAnswer(std::move(answer));
        for (int i = 0; i < 20000 && GetAsyncFileDialog().state.load() != 2; ++i) std::this_thread::sleep_for(1ms);
        Frame();
    }
    // The windows as Dear ImGui's GL back end draws them, saved for a look.
    void SaveScreenshot(const char* name)
    {
        vxapp::EglHeadlessContext context;
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        vxtest::ImGuiOffscreen target(static_cast<int>(kWidth), static_cast<int>(kHeight));
        ASSERT_TRUE(target.Ready());
        MouseTo(ImVec2(kWidth - 2.0f, kHeight - 2.0f));
        for (int i = 0; i < 3; ++i)
        {
            target.NewFrame();
            Frame();
        }
        const fs::path file = fs::path(VX_QA_SHOT_DIR) / name;
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(vxapp::WriteWindowImagePng(file, target.Draw(0.12f)));
    }

    static constexpr float kWidth = 640.0f, kHeight = 360.0f;
    vxtest::ScopedAppFolders folders;
    vxtest::LogCapture log;
    ScriptedFileDialogService dialogs;
    QARecorder recorder;
    QATestRunner runner;
};

constexpr const char* kCreateCase = "Create a new test case";
constexpr const char* kCreateRun = "Create test run";
}  // namespace

// The header is typed into the fields and the category chosen from the labels; with labels
// and an empty category, the combo starts on the first label.
TEST_F(QAWindowsTest, TheHeaderIsTypedAndTheCategoryChosen)
{
    vxtest::WriteFile(QaLabelsPath(), "[\"Core\", \"Viewport\", 7, \"Timeline\"]");
    recorder.LoadQaLabels();
    ASSERT_EQ(recorder.labels, (std::vector<std::string>{"Core", "Viewport", "Timeline"}));
    recorder.createTestCaseWindowOpen = true;
    Frames(2);
    EXPECT_EQ(recorder.category, "Core");

    ASSERT_TRUE(ClickIn(kCreateCase, IdIn(kCreateCase, {"Name"})));
    Type("Load the gala show");  // all of "Name" was selected: it is replaced
    ASSERT_TRUE(ClickIn(kCreateCase, IdIn(kCreateCase, {"Author"})));
    Type("Ann Operator");
    ASSERT_TRUE(ClickIn(kCreateCase, IdIn(kCreateCase, {"##desc"})));
    Type("Opens the show\nand plays cue 1");
    Click(ImVec2(kWidth - 2.0f, kHeight - 2.0f));  // away from the fields: the edit is kept
    EXPECT_EQ(recorder.name, "Load the gala show");
    EXPECT_EQ(recorder.author, "Ann Operator");
    EXPECT_EQ(recorder.description, "Opens the show\nand plays cue 1");

    ASSERT_TRUE(ClickIn(kCreateCase, IdIn(kCreateCase, {"Category"})));
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    const int timeline = 2;
    ASSERT_TRUE(ClickInPopup(ImHashStr("##row", 0, ImHashData(&timeline, sizeof timeline, popup->ID))));
    EXPECT_EQ(recorder.category, "Timeline");

    // No project open: the start is refused by a disabled button.
    EXPECT_FALSE(ClickIn(kCreateCase, IdIn(kCreateCase, {"Start"})));
    EXPECT_TRUE(recorder.createTestCaseWindowOpen);
    SaveScreenshot("qa_create_test_case.png");

    // With a project the start is offered; the window closes whether or not the recording
    // could start (there is no main window to record here).
    SetCurrentProjectPath(folders.Folder().Path() / "show" / "show.vx");
    ASSERT_TRUE(ClickIn(kCreateCase, IdIn(kCreateCase, {"Start"})));
    EXPECT_FALSE(recorder.createTestCaseWindowOpen);
    EXPECT_EQ(recorder.projectPath, folders.Folder().Path() / "show" / "show.vx");
    EXPECT_FALSE(recorder.recording);

    // While a recording runs the recorder's windows are not drawn at all.
    recorder.createTestCaseWindowOpen = true;
    recorder.recording = true;
    Frame();
    ImGuiWindow* hidden = ImGui::FindWindowByName(kCreateCase);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->Active);
    recorder.recording = false;
}

// Without labels the window offers "Load categories"; with the web services off it says why,
// and the request asks nothing of anybody.
TEST_F(QAWindowsTest, WithoutLabelsTheWindowOffersTheDownloadAndSaysWhyItCannot)
{
    SetPreferenceString("WebServicesBaseUrl", "");
    WebServices services;
    SetWebServices(&services);
    recorder.createTestCaseWindowOpen = true;
    Frames(2);
    ASSERT_TRUE(ClickIn(kCreateCase, IdIn(kCreateCase, {"Load categories"})));
    EXPECT_EQ(services.QaLabelsState, WebJob_Requested);
    services.Update();
    EXPECT_EQ(services.QaLabelsState, WebJob_ClosedFailed);
    EXPECT_TRUE(log.Contains("Web services are off"));
    SaveScreenshot("qa_create_test_case_no_labels.png");
}

TEST(QALabels, TheLoaderKeepsDropsOrDeletesByTheFilesShape)
{
    vxtest::ScopedAppFolders folders;
    struct Case
    {
        const char* text;  // null: no file
        std::vector<std::string> labels;
        bool fileKept;
        const char* line;  // what the log says, when anything
    };
    const std::vector<std::string> before = {"Old"};
    const Case cases[] = {
        {nullptr, before, false, nullptr},
        {"[\"Core\", {\"x\": 1}, \"UI\"]", {"Core", "UI"}, true, "2 QA labels found"},
        {"[]", {}, true, "0 QA labels found"},
        {"{}", {}, false, "holds no list of labels"},  // parses, but is no list: emptied and deleted
        {"\"Core\"", {}, false, "holds no list of labels"},
        {"[\"Core\"", before, true, "not readable as JSON"},  // cut off: left as it was
        {"\xEF\xBB\xBF[\"Core\"]", before, true, "not readable as JSON"},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        QARecorder recorder;
        recorder.labels = before;
        std::error_code ec;
        fs::remove(QaLabelsPath(), ec);
        if (c.text) vxtest::WriteFile(QaLabelsPath(), c.text);
        recorder.LoadQaLabels();
        EXPECT_EQ(recorder.labels, c.labels) << (c.text ? c.text : "(none)");
        EXPECT_EQ(fs::exists(QaLabelsPath()), c.fileKept) << (c.text ? c.text : "(none)");
        if (c.line) EXPECT_TRUE(log.Contains(c.line)) << c.text << "\n" << log.Text();
        else EXPECT_EQ(log.Text(), "");
    }
}

// A folder tree of recorded cases: found through the folder dialog and the search, listed one
// row per project, and saved (as run.txt, written run.json) as a test-run file that lists each
// recording once per project.
TEST_F(QAWindowsTest, ATestRunIsMadeFromAFolderOfCases)
{
    const fs::path root = folders.Folder().Path() / "cases";
    for (const char* aqa : {"r1.aqa", "r2.aqa", "r3.aqa"}) vxtest::WriteFile(root / "gala" / "QA" / aqa, "#x\n");
    vxtest::WriteFile(root / "gala" / "gala.vx", "{}");
    vxtest::WriteFile(root / "gala" / "QA" / "notes.txt", "not a recording");
    vxtest::WriteFile(root / "pair" / "left.vx", "{}");
    vxtest::WriteFile(root / "pair" / "right.vx", "{}");
    vxtest::WriteFile(root / "pair" / "QA" / "one.aqa", "#x\n");
    vxtest::WriteFile(root / "deep" / "a" / "b" / "far.vx", "{}");
    vxtest::WriteFile(root / "deep" / "a" / "b" / "QA" / "far.aqa", "#x\n");
    vxtest::WriteFile(root / "bare" / "bare.vx", "{}");  // no QA folder: no row
    fs::create_directories(root / "empty" / "QA");
    vxtest::WriteFile(root / "empty" / "empty.vx", "{}");  // an empty QA folder: no row

    recorder.createTestRunWindowOpen = true;
    Frames(2);
    ASSERT_TRUE(ClickIn(kCreateRun, BrowseIn(kCreateRun, "case_path")));
    AnswerDialog({root});
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].kind, FileDialog_ChooseFolder);
    EXPECT_EQ(recorder.caseFolder, root.string());

    ASSERT_TRUE(ClickIn(kCreateRun, IdIn(kCreateRun, {"Find all test cases"})));
    std::set<std::string> rows;
    for (const QACaseGroup& group : recorder.foundCases) rows.insert(QaCaseGroupRowText(group));
    EXPECT_EQ(rows, (std::set<std::string>{"gala.vx (3 test cases)", "left.vx (1 test case)", "right.vx (1 test case)",
                                           "far.vx (1 test case)"}));
    SaveScreenshot("qa_create_test_run.png");

    ASSERT_TRUE(ClickIn(kCreateRun, IdIn(kCreateRun, {"Save test run"})));
    AnswerDialog({root / "run.txt"});
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[1].kind, FileDialog_SaveFile);
    EXPECT_EQ(dialogs.Calls()[1].filters, std::vector<std::string>{"json"});
    EXPECT_FALSE(fs::exists(root / "run.txt"));
    const std::string text = vxtest::ReadFile(root / "run.json");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    std::vector<TestRunFileEntry> entries;
    ASSERT_TRUE(ParseTestRunJson(text.data(), text.size(), entries)) << text;
    ASSERT_EQ(entries.size(), 6u) << text;
    size_t one = 0;
    for (const TestRunFileEntry& entry : entries)
    {
        EXPECT_TRUE(fs::exists(entry.project)) << entry.project;
        EXPECT_TRUE(fs::exists(entry.aqa)) << entry.aqa;
        EXPECT_EQ(fs::path(entry.aqa).parent_path(), fs::path(entry.project).parent_path() / "QA");
        if (fs::path(entry.aqa).filename() == "one.aqa") ++one;
    }
    EXPECT_EQ(one, 2u);  // once for each project of its folder
    // The recordings of one project follow each other.
    for (size_t i = 1; i + 1 < entries.size(); ++i)
        if (entries[i - 1].project == entries[i + 1].project)
        {
            EXPECT_EQ(entries[i].project, entries[i - 1].project);
        }
    EXPECT_TRUE(recorder.createTestRunWindowOpen);  // it closes only by its close box
}

// Rows show their text whole, whatever it holds: a project file named with "##" keeps its
// whole name in the list of found cases. The row's drawn text is measured where it lies.
TEST_F(QAWindowsTest, OddProjectNamesAreListedWhole)
{
    const fs::path root = folders.Folder().Path() / "odd";
    vxtest::WriteFile(root / "show##1.vx", "{}");
    vxtest::WriteFile(root / "QA" / "r1.aqa", "#x\n");
    recorder.caseFolder = root.string();
    recorder.createTestRunWindowOpen = true;
    Frames(2);
    ASSERT_TRUE(ClickIn(kCreateRun, IdIn(kCreateRun, {"Find all test cases"})));
    ASSERT_EQ(recorder.foundCases.size(), 1u);
    const std::string text = QaCaseGroupRowText(recorder.foundCases[0]);
    EXPECT_EQ(text, "show##1.vx (1 test case)");
    MouseTo(ImVec2(kWidth - 2.0f, kHeight - 2.0f));
    Frames(2);
    // The list box is a child window named after its id.
    char listName[16];
    std::snprintf(listName, sizeof listName, "%08X", IdIn(kCreateRun, {"##qacases"}));
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, listName)) list = w;
    ASSERT_NE(list, nullptr);
    const float top = list->DC.CursorStartPos.y;
    float right = list->DC.CursorStartPos.x;
    for (const ImDrawVert& v : list->DrawList->VtxBuffer)
        if (v.pos.y > top + 1.0f && v.pos.y < top + ImGui::GetFontSize() - 1.0f) right = std::max(right, v.pos.x);
    EXPECT_NEAR(right - list->DC.CursorStartPos.x, ImGui::CalcTextSize(text.c_str(), nullptr, false).x, 2.0f);
}

TEST(QACaseRows, CountsAndCutsAtACharacterBoundary)
{
    QACaseGroup group;
    group.projectPath = "/shows/gala.vx";
    group.aqaPaths = {"/shows/QA/a.aqa"};
    EXPECT_EQ(QaCaseGroupRowText(group), "gala.vx (1 test case)");
    group.aqaPaths.push_back("/shows/QA/b.aqa");
    EXPECT_EQ(QaCaseGroupRowText(group), "gala.vx (2 test cases)");
    // "ab" and 42 three-byte characters: byte 127 falls inside the last one, which goes whole.
    std::string name = "ab";
    for (int i = 0; i < 42; ++i) name += "\xE2\x82\xAC";
    group.projectPath = "/shows/" + name + ".vx";
    EXPECT_EQ(QaCaseGroupRowText(group), name.substr(0, 2 + 41 * 3));
}

// The runner's windows: a start whose file is missing does nothing and keeps the window; the
// submission choice sets the mode; a start with an existing file closes the window.
TEST_F(QAWindowsTest, TheRunnerWindowsStartOnlyWhatExists)
{
    const char* single = "Start single test";
    const char* run = "Start test run";
    runner.singleTestWindowOpen = true;
    runner.chosenMacroPath = (folders.Folder().Path() / "missing.aqa").string();
    Frames(2);
    ASSERT_TRUE(ClickIn(single, IdIn(single, {"Start"})));
    EXPECT_TRUE(runner.singleTestWindowOpen);
    vxtest::WriteFile(runner.chosenMacroPath, "#Case\n");
    runner.chosenProjectPath = (folders.Folder().Path() / "show.vx").string();
    SaveScreenshot("qa_start_single_test.png");
    ASSERT_TRUE(ClickIn(single, IdIn(single, {"Start"})));
    EXPECT_FALSE(runner.singleTestWindowOpen);

    runner.testRunWindowOpen = true;
    runner.testmoMode = 0;
    Frames(2);
    ASSERT_TRUE(ClickIn(run, IdIn(run, {"Patch/minor release"})));
    EXPECT_EQ(runner.testmoMode, 1);
    ASSERT_TRUE(ClickIn(run, IdIn(run, {"Submit results"})));
    EXPECT_EQ(runner.testmoMode, -1);
    EXPECT_EQ(Find(ImGui::FindWindowByName(run), IdIn(run, {"Major release"})).x, -1.0f);  // hidden
    ASSERT_TRUE(ClickIn(run, IdIn(run, {"Submit results"})));
    EXPECT_EQ(runner.testmoMode, 0);
    SaveScreenshot("qa_start_test_run.png");
    ASSERT_TRUE(ClickIn(run, IdIn(run, {"Start"})));
    EXPECT_TRUE(runner.testRunWindowOpen);  // no file chosen
    runner.chosenTestRunPath = (folders.Folder().Path() / "run.json").string();
    vxtest::WriteFile(runner.chosenTestRunPath, "{\"Entries\": []}");
    ASSERT_TRUE(ClickIn(run, IdIn(run, {"Start"})));
    EXPECT_FALSE(runner.testRunWindowOpen);
}

// The tool windows' QA step as the start-up binds it: the runner's two windows first, then the
// recorder's two, each pair in its own order. With all four opened at once the last one begun
// lies on top.
TEST(QAWindowsPass, TheStepDrawsTheRunnerWindowsThenTheRecorderWindows)
{
    CreateHeadlessUiContext();
    ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
    auto registrar = std::make_unique<Registrar>();
    registrar->Register(Subsystem_QA, RegisterQA, UnregisterQA);
    ASSERT_TRUE(IsToolWindowStepBound(35));
    ASSERT_NE(GetQARecorder(), nullptr);
    ASSERT_NE(GetQATestRunner(), nullptr);
    GetQARecorder()->createTestCaseWindowOpen = true;
    GetQARecorder()->createTestRunWindowOpen = true;
    GetQATestRunner()->singleTestWindowOpen = true;
    GetQATestRunner()->testRunWindowOpen = true;
    ImGui::NewFrame();
    ToolWindowStep(35).draw();
    ImGui::Render();

    std::vector<std::string> begun;
    for (ImGuiWindow* window : GImGui->Windows)
        for (const char* name : {"Start single test", "Start test run", "Create a new test case", "Create test run"})
            if (std::string(window->Name) == name) begun.push_back(name);
    registrar.reset();
    ImGui::DestroyContext();
    EXPECT_EQ(begun, (std::vector<std::string>{"Start single test", "Start test run", "Create a new test case",
                                               "Create test run"}));
}
