// The properties section of the project-file and script nodes in real Dear ImGui frames: "Browse" opens
// the real asynchronous file dialog (answered by the scripted dialog service), the answer
// becomes the node's path as one undoable edit, and "Show in Explorer" is offered only while
// the path raises no warning.
#include "logic/LogicTestKit.h"

#include "core/object/VMovableElement.h"
#include "core/util/FileDialogService.h"
#include "graph/pins/StringPins.h"
#include "logicdata/ProcessNodes.h"
#include "logicdata/ProjectFileNodes.h"
#include "core/util/AppHooks.h"
#include "core/util/FileSystemHelpers.h"
#include "support/ScopedDisplay.h"
#include "support/TestFolders.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
class ProjectFilePanelTest : public uitest::PanelHarness<logictest::LogicNodesTest>
{
protected:
    void SetUp() override
    {
        PanelHarness::SetUp();
        SetFileDialogService(&dialogs);
    }
    void TearDown() override
    {
        dialogs.Close();
        CancelFileDialog();
        SetFileDialogService(nullptr);
        PanelHarness::TearDown();
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 300), [this] {
            if (node) node->DrawSettings();
        });
    }
    // Whether the panel shows an item of this label.
    bool Shows(const char* label) { return ItemY(label) >= 0.0f; }
    float ItemY(const char* label) { return FindItem(label, ImVec2(400, 300), 20.0f, 200.0f); }
    // Clicks the button and hands the dialog's answer over as the frame step does.
    void Browse(const char* label, const fs::path& answer)
    {
        dialogs.PushAnswer({answer});
        const float y = ItemY(label);
        ASSERT_GE(y, 0.0f) << label;
        Click(20.0f, y);
        for (int i = 0; i < 500 && GetAsyncFileDialog().state.load() != 2; ++i) std::this_thread::sleep_for(5ms);
        CollectFileDialogResult();
    }
    std::string Path() const { return static_cast<VStringInput*>(node->inputs[0])->ValueText(); }

    HeadlessImGui imgui;
    ScriptedFileDialogService dialogs;
    vxtest::TempFolder folder;
    VLayerNode* node = nullptr;
};

TEST_F(ProjectFilePanelTest, SaveBrowseGivesTheChosenPathTheProjectExtension)
{
    node = Make(kSaveProjectNodeType);
    struct Case
    {
        fs::path answer, expected;
    } cases[] = {
        {"/shows/Main", "/shows/Main.vx"},
        {"/shows/", "/shows/Project.vx"},
        {"/shows/Main.vx", "/shows/Main.vx"},
        {"/shows/Main.txt", "/shows/Main.txt"},
    };
    for (const Case& c : cases)
    {
        Browse("Browse##saveprojectnode", c.answer);
        EXPECT_EQ(Path(), c.expected.string()) << c.answer;
    }
    const auto calls = dialogs.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, FileDialog_SaveFile);
    EXPECT_EQ(calls[0].filters, std::vector<std::string>{"vx"});
    // Each choice is one undo step.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Path(), "/shows/Main.vx");
}

TEST_F(ProjectFilePanelTest, OpenBrowseAsksForAnyFileAndExplorerFollowsTheWarning)
{
    node = Make(kOpenProjectNodeType);
    Browse("Browse", folder.Path() / "Show.vx");
    EXPECT_EQ(Path(), (folder.Path() / "Show.vx").string());
    const auto calls = dialogs.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, FileDialog_OpenFile);
    EXPECT_TRUE(calls[0].filters.empty());

    // A missing path: no warning, the folder can be shown. A folder: warning, nothing offered.
    clock.Advance(1100ms);
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, 0u);
    EXPECT_TRUE(Shows("Show in Explorer"));
    static_cast<VStringInput*>(node->inputs[0])->value.SetSilently(folder.Path().string());
    clock.Advance(1100ms);
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, NodeStatus_IncompatibleDataType);
    EXPECT_FALSE(Shows("Show in Explorer"));
    // The check runs once a second: a path changed since stays judged until then.
    static_cast<VStringInput*>(node->inputs[0])->value.SetSilently((folder.Path() / "Gone.vx").string());
    clock.Advance(500ms);
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, NodeStatus_IncompatibleDataType);
    clock.Advance(600ms);
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, 0u);
}
// "Show in Explorer" hands the folder that holds the path to the desktop's opener, trailing
// separators dropped; a path that is the root itself opens the root (the button is shown for it
// until the once-a-second check has judged the path).
TEST_F(ProjectFilePanelTest, ShowInExplorerOpensTheFolderHoldingThePath)
{
    node = Make(kSaveProjectNodeType);
    const fs::path written = folder / "opened.txt";
    const fs::path opener = folder / "opener.sh";
    {
        std::ofstream out(opener);
        out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << written.string() << "'\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    fs::create_directories(folder / "shows");
    SetShellOpenProgram(opener.string());
    vxtest::ScopedDisplay display(":99");
    struct Case
    {
        std::string path, opened;
    } cases[] = {
        {(folder / "shows" / "Main.vx").string(), (folder / "shows").string()},
        {(folder / "shows").string() + "//", folder.Path().string()},
        {"/", "/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        fs::remove(written);
        static_cast<VStringInput*>(node->inputs[0])->value.SetSilently(c.path);
        ASSERT_EQ(node->statusBits, 0u);
        const float button = ItemY("Show in Explorer");
        ASSERT_GE(button, 0.0f);
        Click(20.0f, button);
        for (int i = 0; i < 400 && ReapShellOpenChildren() > 0; ++i) std::this_thread::sleep_for(5ms);
        std::ifstream in(written);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), c.opened);
    }
    SetShellOpenProgram("xdg-open");
    ReapShellOpenChildren();
}

TEST_F(ProjectFilePanelTest, ANodeDeletedWhileItsDialogIsOpenGetsNothing)
{
    node = Make(kOpenProjectNodeType);
    const float y = ItemY("Browse");
    ASSERT_GE(y, 0.0f);
    Click(20.0f, y);
    ASSERT_TRUE(dialogs.WaitForCalls(1, 5s));
    SetElementSelected(*node, true);
    ASSERT_EQ(window->DeleteSelection(), 1);
    node = nullptr;
    dialogs.PushAnswer({folder.Path() / "Late.vx"});
    for (int i = 0; i < 500 && GetAsyncFileDialog().state.load() != 2; ++i) std::this_thread::sleep_for(5ms);
    CollectFileDialogResult();  // the answer is dropped: its requester went with the node
    EXPECT_EQ(GetAsyncFileDialog().state.load(), 0);
}

TEST_F(ProjectFilePanelTest, ScriptBrowseOffersScriptFilesAndTakesTheChoiceAsItIs)
{
    node = Make(kRunBatFileNodeType);
    Browse("Browse##batfile", folder.Path() / "start show.sh");
    EXPECT_EQ(Path(), (folder.Path() / "start show.sh").string());
    const auto calls = dialogs.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, FileDialog_OpenFile);
    EXPECT_EQ(calls[0].filters, (std::vector<std::string>{"bat", "sh"}));
}
} // namespace
