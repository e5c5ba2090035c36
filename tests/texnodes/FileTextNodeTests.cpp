// Read from file and Write to file on real files in a folder of the test's own: whole-file
// reads that keep the old text on every early stop, writes that replace or append exactly the
// text, a pipe that neither node waits on, and "Browse" answered by the scripted dialog service
// in real Dear ImGui frames, whose answer reaches only a node that still exists.
#include "TextureTestKit.h"

#include "core/util/FileDialogService.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StructuralPins.h"
#include "texnodes/FileTextNodes.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace texturetest;

namespace
{
std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class FileTextNodeTest : public uitest::PanelHarness<TextureNodeTest>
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
            if (shown) shown->DrawNodeUi();
        });
    }
    float BrowseY() { return FindItem("Browse##input.folder", ImVec2(400, 300), 20.0f, 120.0f); }
    void WaitForAnswer()
    {
        for (int i = 0; i < 500 && GetAsyncFileDialog().state.load() != 2; ++i) std::this_thread::sleep_for(5ms);
        CollectFileDialogResult();
    }
    static void SetPath(VFileTextNodeBase* node, const fs::path& path) { node->filePath->value.SetSilently(path.string()); }

    HeadlessImGui imgui;
    ScriptedFileDialogService dialogs;
    vxtest::TempFolder folder;
    VLayerNode* shown = nullptr;
};
}  // namespace

TEST_F(FileTextNodeTest, ReadFromFileReadsTheWholeFileAndKeepsItsTextOnEveryEarlyStop)
{
    auto* node = Make<VXReadFromFileNode>(kReadFromFileNodeType);
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs[0]->name, "File path");
    EXPECT_NE(node->nodeFlags & NodeFlag_PerformanceHeavy, 0u);
    EXPECT_EQ(node->InLife, nullptr);

    Put(folder / "cue.txt", "GO 12\nline two\r\n");
    SetPath(node, folder / "cue.txt");
    Run(node);
    EXPECT_EQ(node->output->value, "GO 12\nline two\r\n");

    struct Case
    {
        fs::path path;
        const char* what;
    } keeps[] = {{"", "empty path"}, {folder / "missing.txt", "missing"}, {folder.Path(), "a folder"}};
    for (const Case& c : keeps)
    {
        SCOPED_TRACE(c.what);
        SetPath(node, c.path);
        Run(node);
        EXPECT_EQ(node->output->value, "GO 12\nline two\r\n");
        EXPECT_EQ(node->statusBits, 0u);
    }
    Put(folder / "empty.txt", "");
    SetPath(node, folder / "empty.txt");
    Run(node);
    EXPECT_EQ(node->output->value, "");
}

TEST_F(FileTextNodeTest, APipeIsNeitherReadNorWrittenAndTheNodeSaysSoOnce)
{
    CapturedLog log;
    const fs::path fifo = folder / "feed";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto* reader = Make<VXReadFromFileNode>(kReadFromFileNodeType);
    Put(folder / "a.txt", "before");
    SetPath(reader, folder / "a.txt");
    Run(reader);
    SetPath(reader, fifo);
    Run(reader);  // returns at once: nobody writes into the pipe
    Run(reader);
    EXPECT_EQ(reader->output->value, "before");
    EXPECT_EQ(reader->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));
    const std::string text = log.Text();
    const std::string line = "is not a regular file and is not read";
    EXPECT_TRUE(log.Has("Node", line)) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "logged once";
    SetPath(reader, folder / "a.txt");
    Run(reader);
    EXPECT_EQ(reader->statusBits, 0u);

    auto* writer = Make<VXWriteToFileNode>(kWriteToFileNodeType);
    SetPath(writer, fifo);
    writer->text->value.SetSilently("abc");
    Run(writer);  // returns at once: nobody reads the pipe
    EXPECT_EQ(writer->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));
    EXPECT_TRUE(log.Has("Node", "is a pipe nobody reads"));
}

TEST_F(FileTextNodeTest, WriteToFileReplacesOrAppendsExactlyTheText)
{
    auto* node = Make<VXWriteToFileNode>(kWriteToFileNodeType);
    ASSERT_EQ(node->inputs.size(), 3u);
    EXPECT_NE(node->InLife, nullptr);
    EXPECT_NE(node->OutLife, nullptr);
    EXPECT_EQ(node->inputs[1]->name, "Input");
    EXPECT_EQ(node->inputs[2]->name, "Append");
    const fs::path out = folder / "log.txt";
    Put(out, "old content that is longer");
    SetPath(node, out);
    node->text->value.SetSilently("abc");
    Run(node);
    Run(node);
    EXPECT_EQ(Contents(out), "abc");
    node->append->value.SetSilently(true);
    Run(node);
    Run(node);
    EXPECT_EQ(Contents(out), "abcabcabc");

    // Into a folder that does not exist: no file, no message.
    CapturedLog log;
    SetPath(node, folder / "nowhere" / "log.txt");
    Run(node);
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    EXPECT_EQ(node->statusBits, 0u);
    EXPECT_EQ(log.Text().find("nowhere"), std::string::npos);
    SetPath(node, "");
    Run(node);
}

TEST_F(FileTextNodeTest, APathHoldingAZeroByteNamesNoFileAndNeitherNodeTouchesTheFileBeforeIt)
{
    // A text wired in from anywhere (a binary file read by another node, a network message)
    // can hold a zero byte; the system would read the name only up to it.
    CapturedLog log;
    const fs::path target = folder / "show.txt";
    Put(target, "keep me");
    const std::string cut = target.string() + std::string(1, '\0') + "junk";

    auto* writer = Make<VXWriteToFileNode>(kWriteToFileNodeType);
    writer->filePath->value.SetSilently(cut);
    writer->text->value.SetSilently("abc");
    Run(writer);
    EXPECT_EQ(Contents(target), "keep me");
    EXPECT_EQ(writer->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));

    auto* reader = Make<VXReadFromFileNode>(kReadFromFileNodeType);
    Put(folder / "a.txt", "before");
    SetPath(reader, folder / "a.txt");
    Run(reader);
    reader->filePath->value.SetSilently(cut);
    Run(reader);
    EXPECT_EQ(reader->output->value, "before");
    EXPECT_EQ(reader->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));
    EXPECT_TRUE(log.Has("Node", "holds a zero byte")) << log.Text();

    // A sound path afterwards works as before.
    writer->filePath->value.SetSilently(target.string());
    Run(writer);
    EXPECT_EQ(Contents(target), "abc");
    EXPECT_EQ(writer->statusBits, 0u);
}

TEST_F(FileTextNodeTest, AWriteThatCannotOpenItsFileStillFiresItsOutLife)
{
    // The first writer aims at a folder that does not exist; the second, on its lifeline,
    // writes only when the first fired on.
    auto* failing = Make<VXWriteToFileNode>(kWriteToFileNodeType);
    auto* next = Make<VXWriteToFileNode>(kWriteToFileNodeType);
    SetPath(failing, folder / "nowhere" / "log.txt");
    failing->text->value.SetSilently("lost");
    const fs::path out = folder / "after.txt";
    SetPath(next, out);
    next->text->value.SetSilently("fired");
    Wire(failing->OutLife, next->InLife);
    failing->Execute(nullptr);
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
    EXPECT_EQ(Contents(out), "fired");
}

// A refused path's status goes with the path: one the node merely cannot open (here a missing
// folder, or a folder in place of a file) gives no status of its own.
TEST_F(FileTextNodeTest, APathThatCannotBeOpenedAfterARefusedOneLeavesNoStatus)
{
    const fs::path fifo = folder / "feed";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder / "sub");
    const fs::path unopened[] = {folder / "nowhere" / "log.txt", folder / "sub"};
    for (const fs::path& path : unopened)
    {
        SCOPED_TRACE(path.string());
        auto* writer = Make<VXWriteToFileNode>(kWriteToFileNodeType);
        writer->text->value.SetSilently("abc");
        SetPath(writer, fifo);
        Run(writer);
        ASSERT_EQ(writer->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));
        SetPath(writer, path);
        Run(writer);
        EXPECT_EQ(writer->statusBits, 0u);
    }
}

TEST_F(FileTextNodeTest, BrowseSetsTheFilePathAsOneEditAndIsDisabledWhileThePathIsWired)
{
    auto* node = Make<VXWriteToFileNode>(kWriteToFileNodeType);
    shown = node;
    SetPath(node, "/shows/old.txt");
    const float y = BrowseY();
    ASSERT_GE(y, 0.0f);
    dialogs.PushAnswer({folder / "Über.txt"});
    Click(20.0f, y);
    WaitForAnswer();
    EXPECT_EQ(node->filePath->ValueText(), (folder / "Über.txt").string());
    const auto calls = dialogs.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, FileDialog_OpenFile);
    EXPECT_TRUE(calls[0].filters.empty());
    EXPECT_TRUE(calls[0].start.empty());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->filePath->ValueText(), "/shows/old.txt");

    // A cancelled dialog leaves the path.
    dialogs.PushAnswer({});
    Click(20.0f, y);
    WaitForAnswer();
    EXPECT_EQ(node->filePath->ValueText(), "/shows/old.txt");

    // Wired: the button does nothing.
    auto* text = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    Wire(text->AddOutput(PinDataType_String, "Text"), node->filePath);
    Click(20.0f, y);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(dialogs.Calls().size(), 2u);
}

TEST_F(FileTextNodeTest, ABrowseAnswerForADeletedNodeIsDropped)
{
    auto* node = Make<VXReadFromFileNode>(kReadFromFileNodeType);
    shown = node;
    const float y = BrowseY();
    ASSERT_GE(y, 0.0f);
    Click(20.0f, y);
    ASSERT_TRUE(dialogs.WaitForCalls(1, 5s));
    shown = nullptr;
    RemoveObject(node);
    dialogs.PushAnswer({folder / "late.txt"});
    WaitForAnswer();  // the answer goes nowhere: its requester went with the node
    EXPECT_EQ(GetAsyncFileDialog().state.load(), 0);
}
