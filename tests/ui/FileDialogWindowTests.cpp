// The program's own file dialog in real Dear ImGui frames: a request made through
// ShowFileDialogAsync (its worker waits in the in-app service) shows the window over a real
// folder; the pointer and the keyboard answer it, and the requester gets the chosen paths at
// the next collection, as in the program's frames.
#include "ui/FileDialogWindow.h"

#include "core/util/FileDialogService.h"
#include "core/util/InAppFileDialogService.h"
#include "support/TestFolders.h"
#include "ui/UiTestKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
class FileDialogWindowTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        SetFileDialogService(&service);
        root = fs::absolute(folder.Path()).lexically_normal();
        for (const char* file : {"a.vx", "B.VX", "notes.txt", ".hidden.vx", "sub/inner.vx", "sub/deeper/deep.vx"})
            vxtest::WriteFile(root / file, "{}");
        requester->Connect([this](const FileDialogPaths& paths) { delivered.push_back(paths); });
    }
    void TearDown() override
    {
        CancelFileDialog();
        SetFileDialogService(nullptr);
        UiFrameTest::TearDown();
    }

    // One main-window frame: the update's collection, then the dialog over everything.
    void Frame()
    {
        CollectFileDialogResult();
        RawFrame([&] { window.Draw(service); });
    }
    // Frames until the worker's request shows in an open window (the worker posts it on its
    // own thread); a popup is hidden in its first frame and placed in the next ones.
    bool Shown()
    {
        for (int i = 0; i < 4000; ++i)
        {
            Frame();
            if (window.Serial() != 0 && DialogOpen())
            {
                for (int settle = 0; settle < 3; ++settle) Frame();
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Frames until the worker has its answer and the collection has run.
    bool Collected()
    {
        for (int i = 0; i < 4000 && GetAsyncFileDialog().state.load() != 0; ++i)
        {
            Frame();
            std::this_thread::sleep_for(1ms);
        }
        Frame();
        return GetAsyncFileDialog().state.load() == 0;
    }

    // The dialog's modal window is on the popup stack (read between frames).
    static bool DialogOpen() { return PopupOpen("###VorexaFileDialog"); }
    // The question a save onto an existing file asks is open over the dialog.
    static bool AskingToReplace() { return PopupOpen("###VorexaReplaceFile"); }
    static bool PopupOpen(const char* id)
    {
        for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
            if (popup.Window && std::string(popup.Window->Name).find(id) != std::string::npos) return true;
        return false;
    }
    // The dialog's child region whose name begins so ("folders", "files", "active_dialog");
    // "window" is the dialog's own window.
    static ImGuiWindow* Region(const std::string& name)
    {
        if (name == "window")
            for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
                if (popup.Window && std::string(popup.Window->Name).find("###VorexaFileDialog") != std::string::npos)
                    return popup.Window;
        // Front to back: a question over the dialog has the button row the user sees.
        for (int i = GImGui->Windows.Size - 1; i >= 0; --i)
            if (ImGuiWindow* w = GImGui->Windows[i]; std::string(w->Name).find("/" + name + "_") != std::string::npos && w->Active)
                return w;
        return nullptr;
    }
    // The id of a row: a folder ("name/") or file row is known by its place in its list, any
    // other item ("..", the buttons) by its label.
    ImGuiID RowId(const std::string& region, const std::string& label, ImGuiID windowId) const
    {
        const std::vector<std::string>* list = nullptr;
        std::string name = label;
        if (region == "folders" && !name.empty() && name.back() == '/')
        {
            list = &window.Folders();
            name.pop_back();
        }
        else if (region == "files")
            list = &window.Files();
        if (list)
            if (auto it = std::find(list->begin(), list->end(), name); it != list->end())
            {
                const int index = static_cast<int>(it - list->begin());
                return ImHashStr(FileDialogWindow::kEntryRowId, 0, ImHashData(&index, sizeof index, windowId));
            }
        return ImHashStr(label.c_str(), 0, windowId);
    }
    // Moves the pointer over the region, row by row, until it rests on the item of this label.
    bool Find(const std::string& region, const char* label, ImVec2* at)
    {
        ImGuiWindow* w = Region(region);
        if (!w) return false;
        const ImRect box = w->Rect();
        for (float y = box.Min.y + 2.0f; y < box.Max.y; y += 3.0f)
            for (float x = box.Min.x + 4.0f; x < box.Max.x; x += 24.0f)
            {
                MouseTo(x, y);
                Frame();
                ImGuiContext& g = *GImGui;
                if (g.HoveredWindow && g.HoveredId == RowId(region, label, g.HoveredWindow->ID))
                {
                    *at = ImVec2(x, y);
                    return true;
                }
            }
        return false;
    }
    void Press(ImVec2 at)
    {
        MouseTo(at.x, at.y);
        Frame();
        ImGui::GetIO().MouseDown[0] = true;
        Frame();
        ImGui::GetIO().MouseDown[0] = false;
        Frame();
    }
    bool Click(const std::string& region, const char* label)
    {
        ImVec2 at;
        if (!Find(region, label, &at)) return false;
        Press(at);
        return true;
    }
    bool DoubleClick(const std::string& region, const char* label)
    {
        ImVec2 at;
        if (!Find(region, label, &at)) return false;
        Press(at);
        Press(at);
        Frame();
        return true;
    }
    void Ctrl(bool down) { ImGui::GetIO().KeyCtrl = down; }

    vxtest::TempFolder folder;
    fs::path root;
    InAppFileDialogService service;
    FileDialogWindow window;
    std::shared_ptr<FileDialogRequester> requester = std::make_shared<FileDialogRequester>();
    std::vector<FileDialogPaths> delivered;
};
}  // namespace

// A save: the window lists the folder's sub-folders and the files its filter lets through; the
// name typed into the focused field with OK comes back as the folder joined with the name, the
// filter's extension added.
TEST_F(FileDialogWindowTest, SaveDeliversTheTypedNameInTheShownFolder)
{
    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_SaveFile, requester, {"vx"}, root));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(window.Folder(), root);
    EXPECT_EQ(window.Folders(), std::vector<std::string>{"sub"});
    EXPECT_EQ(window.Files(), (std::vector<std::string>{"B.VX", "a.vx"}));  // not notes.txt nor .hidden.vx

    Type("Show");
    Frame();
    ASSERT_TRUE(Click("active_dialog", "OK"));
    ASSERT_TRUE(Collected());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], FileDialogPaths{root / "Show.vx"});
    EXPECT_FALSE(DialogOpen());
    EXPECT_EQ(service.Pending().serial, 0u);
}

// A save onto a file that exists asks first, as a desktop save dialog does: "No" (or Escape)
// goes back to the dialog with nothing handed back, "Yes" hands the file back.
TEST_F(FileDialogWindowTest, SaveOverAnExistingFileAsksFirst)
{
    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_SaveFile, requester, {"vx"}, root));
    ASSERT_TRUE(Shown());
    Type("a");
    Frame();
    ASSERT_TRUE(Click("active_dialog", "OK"));
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_TRUE(AskingToReplace())
        << "the save over a.vx did not ask";
    EXPECT_EQ(GetAsyncFileDialog().state.load(), 1);
    ASSERT_TRUE(Click("active_dialog", "No"));
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(AskingToReplace());
    EXPECT_TRUE(DialogOpen());
    EXPECT_NE(window.Serial(), 0u);
    EXPECT_TRUE(delivered.empty());

    // Escape on the question is its No: the dialog itself stays open.
    ASSERT_TRUE(Click("active_dialog", "OK"));
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_TRUE(AskingToReplace());
    Key(UiKey_Escape, true);
    Frame();
    Key(UiKey_Escape, false);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(AskingToReplace());
    EXPECT_TRUE(DialogOpen());
    EXPECT_EQ(GetAsyncFileDialog().state.load(), 1);

    ASSERT_TRUE(Click("active_dialog", "OK"));
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_TRUE(AskingToReplace());
    ASSERT_TRUE(Click("active_dialog", "Yes"));
    ASSERT_TRUE(Collected());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], FileDialogPaths{root / "a.vx"});
    EXPECT_FALSE(DialogOpen());
}

// A typed name that names a folder opens that folder, as a desktop save dialog does, and hands
// nothing back (a folder is no file to write, and a plain name is not a file beside it): the
// field is emptied for the file's name, which is then saved in that folder.
TEST_F(FileDialogWindowTest, SaveOfANameThatNamesAFolderOpensTheFolder)
{
    vxtest::WriteFile(root / "pack.vx" / "inside.vx", "{}");
    struct Case
    {
        std::string typed;
        std::vector<std::string> filters;
        fs::path opens;
        const char* saved;
    };
    const Case cases[] = {
        {"sub", {"vx"}, root / "sub", "x.vx"},
        {"sub/deeper/", {"vx"}, root / "sub" / "deeper", "x.vx"},
        {"pack.vx", {"vx"}, root / "pack.vx", "x.vx"},
        {"sub", {}, root / "sub", "x"},
        {(root / "sub" / "deeper").string(), {"vx"}, root / "sub" / "deeper", "x.vx"},
        {"sub/..", {"vx"}, root, "x.vx"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed + " " + ::testing::PrintToString(c.filters));
        delivered.clear();
        ASSERT_TRUE(ShowFileDialogAsync(FileDialog_SaveFile, requester, c.filters, root));
        ASSERT_TRUE(Shown());
        Type(c.typed.c_str());
        Frame();
        ASSERT_TRUE(Click("active_dialog", "OK"));
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_FALSE(AskingToReplace());
        EXPECT_TRUE(DialogOpen());
        EXPECT_EQ(GetAsyncFileDialog().state.load(), 1);
        EXPECT_EQ(window.Folder(), c.opens);
        EXPECT_TRUE(delivered.empty());
        if (AskingToReplace())
        {
            ASSERT_TRUE(Click("active_dialog", "No"));
        }
        if (!DialogOpen())
        {
            ASSERT_TRUE(Collected());
            continue;
        }
        Type("x");
        Frame();
        ASSERT_TRUE(Click("active_dialog", "OK"));
        ASSERT_TRUE(Collected());
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0], FileDialogPaths{c.opens / c.saved});
    }
}

// A start path naming a file opens its folder with the file's name proposed.
TEST_F(FileDialogWindowTest, SaveProposesTheStartFileName)
{
    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_SaveFile, requester, {"vx"}, root / "sub" / "Proposed.vx"));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(window.Folder(), root / "sub");
    ASSERT_TRUE(Click("active_dialog", "OK"));
    ASSERT_TRUE(Collected());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], FileDialogPaths{root / "sub" / "Proposed.vx"});
}

// A double-click enters a sub-folder (and ".." leaves it); the file clicked there with OK is
// the open dialog's answer.
TEST_F(FileDialogWindowTest, OpenInASubFolderEnteredByDoubleClick)
{
    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_OpenFile, requester, {"vx"}, root));
    ASSERT_TRUE(Shown());
    ASSERT_TRUE(DoubleClick("folders", "sub/"));
    EXPECT_EQ(window.Folder(), root / "sub");
    EXPECT_EQ(window.Folders(), std::vector<std::string>{"deeper"});
    EXPECT_EQ(window.Files(), std::vector<std::string>{"inner.vx"});
    ASSERT_TRUE(DoubleClick("folders", "deeper/"));
    EXPECT_EQ(window.Folder(), root / "sub" / "deeper");
    ASSERT_TRUE(DoubleClick("folders", ".."));
    EXPECT_EQ(window.Folder(), root / "sub");

    // OK with no file selected keeps the dialog open.
    ASSERT_TRUE(Click("active_dialog", "OK"));
    EXPECT_NE(window.Serial(), 0u);
    ASSERT_TRUE(Click("files", "inner.vx"));
    ASSERT_TRUE(Click("active_dialog", "OK"));
    ASSERT_TRUE(Collected());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], FileDialogPaths{root / "sub" / "inner.vx"});
}

// The file list holds what the request's extensions let through (any case), or every file
// without filters; hidden entries never.
TEST_F(FileDialogWindowTest, FiltersChooseTheListedFiles)
{
    struct Case
    {
        std::vector<std::string> filters;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{"vx"}, {"B.VX", "a.vx"}},
        {{"txt"}, {"notes.txt"}},
        {{"txt", "vx"}, {"B.VX", "a.vx", "notes.txt"}},
        {{"json"}, {}},
        {{}, {"B.VX", "a.vx", "notes.txt"}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(ShowFileDialogAsync(FileDialog_OpenFiles, requester, c.filters, root));
        ASSERT_TRUE(Shown());
        EXPECT_EQ(window.Files(), c.files) << ::testing::PrintToString(c.filters);
        ASSERT_TRUE(Click("active_dialog", "Cancel"));
        ASSERT_TRUE(Collected());
    }
    EXPECT_TRUE(delivered.empty());
}

// "All files" lists what the filters hide, as the desktop dialog's "*" filter does: the Unreal
// editor of a Linux install has no ".exe" to match the browse's filter.
TEST_F(FileDialogWindowTest, AllFilesListsWhatTheFiltersHide)
{
    vxtest::WriteFile(root / "UnrealEditor", "");
    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_OpenFile, requester, {"exe"}, root));
    ASSERT_TRUE(Shown());
    EXPECT_TRUE(window.Files().empty());
    ASSERT_TRUE(Click("window", "All files"));
    EXPECT_EQ(window.Files(), (std::vector<std::string>{"B.VX", "UnrealEditor", "a.vx", "notes.txt"}));
    ASSERT_TRUE(DoubleClick("files", "UnrealEditor"));
    ASSERT_TRUE(Collected());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], FileDialogPaths{root / "UnrealEditor"});

    // The next dialog offers its own filters again.
    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_OpenFile, requester, {"exe"}, root));
    ASSERT_TRUE(Shown());
    EXPECT_TRUE(window.Files().empty());
    ASSERT_TRUE(Click("active_dialog", "Cancel"));
    ASSERT_TRUE(Collected());
}

// Several files: Ctrl+click adds to the selection; OK delivers them in the list's order.
TEST_F(FileDialogWindowTest, SeveralFilesByCtrlClick)
{
    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_OpenFiles, requester, {}, root));
    ASSERT_TRUE(Shown());
    ASSERT_TRUE(Click("files", "notes.txt"));
    Ctrl(true);
    ASSERT_TRUE(Click("files", "B.VX"));
    Ctrl(false);
    ASSERT_TRUE(Click("active_dialog", "OK"));
    ASSERT_TRUE(Collected());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], (FileDialogPaths{root / "B.VX", root / "notes.txt"}));
}

// A folder choice opens where the last dialog ended (its start path is ignored) and delivers
// the folder shown when OK is pressed.
TEST_F(FileDialogWindowTest, FolderChoiceDeliversTheShownFolder)
{
    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_OpenFile, requester, {"vx"}, root / "sub"));
    ASSERT_TRUE(Shown());
    ASSERT_TRUE(Click("active_dialog", "Cancel"));
    ASSERT_TRUE(Collected());

    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_ChooseFolder, requester, {}, "/"));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(window.Folder(), root / "sub");
    EXPECT_TRUE(window.Files().empty());
    ASSERT_TRUE(DoubleClick("folders", "deeper/"));
    ASSERT_TRUE(Click("active_dialog", "OK"));
    ASSERT_TRUE(Collected());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], FileDialogPaths{root / "sub" / "deeper"});
}

// Cancel (and Escape) answer with nothing: the requester's slots stay uncalled and the
// record is idle again.
TEST_F(FileDialogWindowTest, CancelAndEscapeDeliverNothing)
{
    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_SaveFile, requester, {"vx"}, root));
    ASSERT_TRUE(Shown());
    Type("Unwanted");
    Frame();
    ASSERT_TRUE(Click("active_dialog", "Cancel"));
    ASSERT_TRUE(Collected());
    EXPECT_FALSE(DialogOpen());

    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_OpenFile, requester, {"vx"}, root));
    ASSERT_TRUE(Shown());
    Key(UiKey_Escape, true);
    Frame();
    Key(UiKey_Escape, false);
    ASSERT_TRUE(Collected());
    EXPECT_FALSE(DialogOpen());
    EXPECT_TRUE(delivered.empty());
}

// The shut-down's cancel wakes the worker that waits for the window: it returns, the window
// closes with nothing delivered, and the next request is shown and answered as usual.
TEST_F(FileDialogWindowTest, ShutDownCancelWakesTheWaitingWorker)
{
    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_SaveFile, requester, {"vx"}, root));
    ASSERT_TRUE(Shown());
    const uint64_t serial = window.Serial();
    std::future<void> cancel = std::async(std::launch::async, [] { CancelFileDialog(); });
    const bool returned = cancel.wait_for(20s) == std::future_status::ready;
    if (!returned) service.Answer(serial, {});  // lets the worker go, so that the test ends
    ASSERT_TRUE(returned) << "the cancel did not wake the waiting worker";
    EXPECT_EQ(GetAsyncFileDialog().worker, nullptr);
    Frame();
    Frame();
    EXPECT_EQ(window.Serial(), 0u);
    EXPECT_FALSE(DialogOpen());
    EXPECT_TRUE(delivered.empty());

    ASSERT_TRUE(ShowFileDialogAsync(FileDialog_SaveFile, requester, {"vx"}, root));
    ASSERT_TRUE(Shown());
    // Enter in the name field is OK.
    Type("Next");
    Frame();
    Key(UiKey_Enter, true);
    Frame();
    Key(UiKey_Enter, false);
    ASSERT_TRUE(Collected());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], FileDialogPaths{root / "Next.vx"});
}

// The save dialog's answer for a typed name: joined with the folder, the first filter's
// extension added unless the name already ends in one of the filters' extensions.
TEST(SaveDialogTarget, NameInFolderWithTheFilterExtension)
{
    const fs::path folder = "/shows";
    struct Case
    {
        const char* name;
        std::vector<std::string> filters;
        fs::path expected;
    };
    const Case cases[] = {
        {"Show", {"vx"}, "/shows/Show.vx"},
        {"Show.vx", {"vx"}, "/shows/Show.vx"},
        {"Show.VX", {"vx"}, "/shows/Show.VX"},
        {"my.show", {"vx"}, "/shows/my.show.vx"},
        {"table.json", {"vx", "json"}, "/shows/table.json"},
        {"plain", {}, "/shows/plain"},
        {"sub/inner", {"vx"}, "/shows/sub/inner.vx"},
        {"/elsewhere/x.vx", {"vx"}, "/elsewhere/x.vx"},
        {".vx", {"vx"}, "/shows/.vx.vx"},
        {"", {"vx"}, ""},
        {"folder/", {"vx"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveDialogTarget(folder, c.name, c.filters), c.expected) << '"' << c.name << '"';
}

// Names as they are on disk, whatever they hold: "##" or "###" in a file name neither cuts its
// row nor gives two files one row, and each row picks its own file. The rows are pressed where
// they lie (the n-th row of the list), not found by an id.
TEST_F(FileDialogWindowTest, OddNamesAreListedWholeAndPickedApart)
{
    const fs::path odd = root / "odd";
    std::vector<std::string> names = {"clip##1.mov", "clip##2.mov", "x###same.mov", "y###same.mov", "100%d.mov"};
    for (const std::string& name : names) vxtest::WriteFile(odd / name, "-");
    std::sort(names.begin(), names.end());
    for (size_t row = 0; row < names.size(); ++row)
    {
        SCOPED_TRACE(names[row]);
        ASSERT_TRUE(ShowFileDialogAsync(FileDialog_OpenFile, requester, {"mov"}, odd));
        ASSERT_TRUE(Shown());
        ASSERT_EQ(window.Files(), names);
        ImGuiWindow* files = Region("files");
        ASSERT_NE(files, nullptr);
        const float rowHeight = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
        const ImVec2 start = files->DC.CursorStartPos;
        Press(ImVec2(start.x + 8.0f, start.y + rowHeight * static_cast<float>(row) + ImGui::GetFontSize() * 0.5f));
        ASSERT_TRUE(Click("active_dialog", "OK"));
        ASSERT_TRUE(Collected());
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0], FileDialogPaths{odd / names[row]});
        delivered.clear();
    }
}
