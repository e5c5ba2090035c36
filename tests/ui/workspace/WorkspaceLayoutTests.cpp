#include "ui/workspace/WorkspaceLayout.h"

#include "support/TestFolders.h"
#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "ui/workspace/BuiltinLayouts.h"

#include <imgui_internal.h>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <gtest/gtest.h>

#include <iterator>

namespace {

const std::string kWindowsPart =
    "<windows>"
    "<window><title>Main dock space</title><pos>0,22</pos><size>1920,995</size><collapsed>0</collapsed><nodeid></nodeid></window>"
    "<window><title>VIEWPORT</title><pos>0,22</pos><size>800,600</size><collapsed>0</collapsed><nodeid>0x00000001,0</nodeid></window>"
    "<window><title>TIMELINE EDITOR</title><split>0.250000</split><pos>1,2</pos><size>3,4</size><collapsed>1</collapsed><nodeid>0x00000002</nodeid></window>"
    "</windows>";
const std::string kLayoutPart =
    "<layout><title>0x5A92E297 </title><id>0xE3F0A7A5 </id><pos>0,22 </pos><size>1920,995 </size><args>Split=X</args><nodes>"
    "<node><id>0x00000001</id><parent>0xE3F0A7A5</parent><size>800,995</size><args>CentralNode=1 Selected=0xA8041057</args></node>"
    "<node><id>0x00000002</id><parent>0xE3F0A7A5</parent><size>1118,995</size><args>Selected=0x3357E8F7</args></node>"
    "</nodes></layout>";
const std::string kOpenedPart = "<opened><index>20</index><index>20</index><index>45</index><index>-1</index><index>19</index></opened>";
const std::string kSettingsPart =
    "<settings><canvasColumnCount>7</canvasColumnCount><toolbarSettings>Show</toolbarSettings>"
    "<toolbarTransform>Hide</toolbarTransform><toolbarObjects>Show</toolbarObjects><toolbarOkul>Show</toolbarOkul>"
    "<toolbarTools>show</toolbarTools><twoScreens>True</twoScreens></settings>";

std::string Workspace(const std::string& windows = kWindowsPart, const std::string& layout = kLayoutPart,
                      const std::string& opened = kOpenedPart, const std::string& settings = kSettingsPart)
{
    return "<setup>" + windows + layout + opened + settings + "</setup>";
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

const char* const kExpectedIni =
    "[Window][Main dock space]\nPos=0,22\nSize=1920,995\nCollapsed=0\n\n"
    "[Window][VIEWPORT]\nPos=0,22\nSize=800,600\nCollapsed=0\nDockId=0x00000001,0\n\n"
    "[Window][TIMELINE EDITOR]\nPos=1,2\nSize=3,4\nCollapsed=1\nDockId=0x00000002\n\n"
    "[Docking][Data]\n"
    "DockSpace ID=0xE3F0A7A5  Window=0x5A92E297  Pos=0,22  Size=1920,995  Split=X\n"
    "DockNode ID=0x00000001 Parent=0xE3F0A7A5 SizeRef=800,995 CentralNode=1 Selected=0xA8041057\n"
    "DockNode ID=0x00000002 Parent=0xE3F0A7A5 SizeRef=1118,995 Selected=0x3357E8F7\n";

TEST(WorkspaceLayout, FileConvertsToSettingsText)
{
    std::string ini;
    std::vector<int> open;
    int count = 3;
    WorkspaceUiState state;
    ASSERT_TRUE(ParseWorkspaceXml(Workspace(), ini, open, count, state));
    EXPECT_EQ(ini, kExpectedIni);
    EXPECT_EQ(open, (std::vector<int>{20, 20, 19}));  // out-of-range indices ignored, duplicates kept
    EXPECT_EQ(count, 7);
    EXPECT_FLOAT_EQ(state.timelineSplit, 0.25f);
    EXPECT_EQ(state.toolbar, (std::array<bool, 5>{true, false, true, true, false}));  // "show" is not "Show"
}

TEST(WorkspaceLayout, ApplyLoadsTheTextAndOpensListedWindowsOnce)
{
    HeadlessImGui ui;
    WorkspaceUiState state;
    state.open[7] = true;
    ASSERT_TRUE(ApplyWorkspaceXml(Workspace(), state));
    for (int i = 0; i < kWindowRegistryRowCount; ++i)
        EXPECT_EQ(state.open[i], i == 19 || i == 20) << i;
    EXPECT_EQ(state.canvasColumnCount, 7);
    EXPECT_EQ(ui.dock->WindowDockId("VIEWPORT"), 1u);
    EXPECT_EQ(ui.dock->WindowDockOrder("TIMELINE EDITOR"), -1);
    ImGuiWindowSettings* settings = ImGui::FindWindowSettings(ImHashStr("TIMELINE EDITOR"));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->Collapsed);
    EXPECT_EQ(settings->Size.x, 3);
}

TEST(WorkspaceLayout, CanvasColumnCountIsClamped)
{
    struct Case
    {
        const char* element;
        int expected;
    } cases[] = {
        {"<canvasColumnCount>0</canvasColumnCount>", 1},
        {"<canvasColumnCount>100</canvasColumnCount>", 64},
        {"<canvasColumnCount>12abc</canvasColumnCount>", 12},
        {"", 3},
    };
    for (const Case& c : cases)
    {
        HeadlessImGui ui;
        WorkspaceUiState state;
        state.canvasColumnCount = 9;
        ASSERT_TRUE(ApplyWorkspaceXml(Workspace(kWindowsPart, kLayoutPart, kOpenedPart,
                                                Replace(kSettingsPart, "<canvasColumnCount>7</canvasColumnCount>", c.element)),
                                      state));
        EXPECT_EQ(state.canvasColumnCount, c.expected) << c.element;
    }
}

TEST(WorkspaceLayout, TimelineEditorWithoutSplitKeepsTheSplit)
{
    std::string ini;
    std::vector<int> open;
    int count = 3;
    WorkspaceUiState state;
    state.timelineSplit = 0.75f;
    ASSERT_TRUE(ParseWorkspaceXml(Replace(Workspace(), "<split>0.250000</split>", ""), ini, open, count, state));
    EXPECT_FLOAT_EQ(state.timelineSplit, 0.75f);
    // A window with an empty node id gets no "DockId=" line.
    EXPECT_NE(ini.find("[Window][Main dock space]\nPos=0,22\nSize=1920,995\nCollapsed=0\n\n"), std::string::npos);
}

TEST(WorkspaceLayout, FilesThatAreNotWorkspacesAreRejected)
{
    struct Case
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"malformed", "<setup><windows><window>"},
        {"not xml", "just text"},
        {"no setup", "<other><windows/></other>"},
        {"no windows", Workspace("")},
        {"no layout", Workspace(kWindowsPart, "")},
        {"no nodes", Workspace(kWindowsPart, kLayoutPart.substr(0, kLayoutPart.find("<nodes>")) + "</layout>")},
        {"window without pos", Workspace(Replace(kWindowsPart, "<pos>1,2</pos>", ""))},
        {"window without nodeid", Workspace(Replace(kWindowsPart, "<nodeid>0x00000002</nodeid>", ""))},
        {"layout without args", Workspace(kWindowsPart, Replace(kLayoutPart, "<args>Split=X</args>", ""))},
        {"node without id", Workspace(kWindowsPart, Replace(kLayoutPart, "<id>0x00000001</id>", ""))},
        {"child node without size", Workspace(kWindowsPart, Replace(kLayoutPart, "<size>800,995</size>", ""))},
        {"root node with empty args", Workspace(kWindowsPart, Replace(kLayoutPart, "</nodes>", "<node><id>0x00000010</id><args></args></node></nodes>"))},
        {"child node with empty args", Workspace(kWindowsPart, Replace(kLayoutPart, "<args>Selected=0x3357E8F7</args>", "<args/>"))},
    };
    for (const Case& c : cases)
    {
        HeadlessImGui ui;
        WorkspaceUiState state;
        state.open[7] = true;
        EXPECT_FALSE(ApplyWorkspaceXml(c.text, state)) << c.what;
        // Nothing was applied.
        EXPECT_TRUE(state.open[7]) << c.what;
        EXPECT_EQ(state.canvasColumnCount, 3) << c.what;
        EXPECT_EQ(ImGui::FindWindowSettings(ImHashStr("VIEWPORT")), nullptr) << c.what;
    }
}

// A workspace file is outside text: one nested deep enough to end the XML parser's recursion is
// refused before it is parsed, with a line, and nothing of it is applied.
TEST(WorkspaceLayout, DeeplyNestedFilesAreRefusedWithALine)
{
    std::string deep;
    for (int i = 0; i < (1 << 20) / 3; ++i) deep += "<a>";
    const std::string settings = Replace(kSettingsPart, "</settings>", deep + "</settings>");
    struct Case
    {
        const char* what;
        std::string text;
        const char* line; // null: the file is taken
    } cases[] = {
        {"1 MiB of opening tags", deep, "Failed to load workspace: elements nested deeper than 256 levels at offset 768"},
        {"a workspace with them in its settings", Workspace(kWindowsPart, kLayoutPart, kOpenedPart, settings),
         "Failed to load workspace: elements nested deeper than 256 levels"},
        {"a workspace with them in a comment", Replace(Workspace(), "<opened>", "<!--" + deep + "--><opened>"), nullptr},
    };
    for (const Case& c : cases)
    {
        HeadlessImGui ui;
        CapturedLog log;
        WorkspaceUiState state;
        state.open[7] = true;
        EXPECT_EQ(ApplyWorkspaceXml(c.text, state), c.line == nullptr) << c.what;
        if (!c.line) continue;
        EXPECT_TRUE(log.Has("Workspace", c.line)) << c.what << "\n" << log.Text().substr(0, 1000);
        EXPECT_TRUE(state.open[7]) << c.what;
        EXPECT_EQ(ImGui::FindWindowSettings(ImHashStr("VIEWPORT")), nullptr) << c.what;
    }
}

TEST(WorkspaceLayout, NodeWithoutSettingsRejectsTheFileButSplitAndToolbarAreTaken)
{
    struct Case
    {
        const char* what;
        std::string layout;
        const char* node;
    } cases[] = {
        {"root", Replace(kLayoutPart, "</nodes>", "<node><id>0x00000010</id><args></args></node></nodes>"), "0x00000010"},
        {"child", Replace(kLayoutPart, "<args>CentralNode=1 Selected=0xA8041057</args>", "<args></args>"), "0x00000001"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CapturedLog log;
        HeadlessImGui ui;
        WorkspaceUiState state;
        state.toolbar.fill(true);
        EXPECT_FALSE(ApplyWorkspaceXml(Workspace(kWindowsPart, c.layout), state));
        EXPECT_FLOAT_EQ(state.timelineSplit, 0.25f);
        EXPECT_FALSE(state.toolbar[1]);
        EXPECT_TRUE(log.Has("Workspace", std::string("Workspace dock node ") + c.node + " has no settings.")) << log.Text();
        EXPECT_FALSE(log.Has("Workspace", "successfully loaded")) << log.Text();
    }
}

const char* const kLiveIni =
    "[Window][Debug##Default]\nPos=60,60\nSize=400,400\nCollapsed=0\n\n"
    "[Window][Main dock space]\nPos=0,19\nSize=1920,998\nCollapsed=0\n\n"
    "[Window][VIEWPORT]\nPos=0,19\nSize=800,998\nCollapsed=0\nDockId=0x00000001,0\n\n"
    "[Window][LOGS]\nPos=10,10\nSize=300,200\nCollapsed=0\n\n"
    "[Window][CONSOLE]\nPos=20,20\nSize=300,200\nCollapsed=1\n\n"
    "[Window][PROPERTIES]\nPos=802,19\nSize=1118,998\nCollapsed=0\nDockId=0x00000002,0\n\n"
    "[Window][Dear ImGui Demo]\nPos=802,19\nSize=1118,998\nCollapsed=0\nDockId=0x00000002,1\n\n"
    "[Window][Welcome to Vorexa4]\nPos=480,216\nSize=320,288\nCollapsed=0\n\n"
    "[Window][Popup###generated]\nPos=802,19\nSize=1118,998\nCollapsed=0\nDockId=0x00000002,2\n\n"
    "[Docking][Data]\n"
    "DockSpace ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,19 Size=1920,998 Split=X\n"
    "DockNode ID=0x00000001 Parent=0xE3F0A7A5 SizeRef=800,998 CentralNode=1 Selected=0xA8041057\n"
    "DockNode ID=0x00000002 Parent=0xE3F0A7A5 SizeRef=1118,998 Selected=0x09435BC7\n"
    "\n";

TEST(WorkspaceLayout, CaptureKeepsDockedAndOpenWindowsOnly)
{
    std::vector<LayoutWindowRecord> windows;
    DockSpaceRecord dockSpace;
    ParseLayoutIniText(kLiveIni, {"VIEWPORT", "CONSOLE"}, windows, dockSpace);
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[0].name, "Main dock space");
    EXPECT_EQ(windows[1].name, "VIEWPORT");
    EXPECT_EQ(windows[1].dockId, "0x00000001,0");
    EXPECT_EQ(windows[2].name, "CONSOLE");  // open, floating
    EXPECT_EQ(windows[2].collapsed, "1");
    EXPECT_EQ(windows[2].pos, "20,20");
    EXPECT_EQ(windows[3].name, "PROPERTIES");  // closed, but docked: keeps its place
    EXPECT_EQ(dockSpace.id, "0xE3F0A7A5 ");
    EXPECT_EQ(dockSpace.window, "0x5A92E297 ");
    EXPECT_EQ(dockSpace.pos, "0,19 ");
    EXPECT_EQ(dockSpace.size, "1920,998 ");
    EXPECT_EQ(dockSpace.args, "Split=X");
    ASSERT_EQ(dockSpace.nodes.size(), 2u);
    EXPECT_EQ(dockSpace.nodes[0].kind, 0);
    EXPECT_EQ(dockSpace.nodes[0].sizeRef, "800,998");
    EXPECT_EQ(dockSpace.nodes[0].args, "CentralNode=1 Selected=0xA8041057");
    EXPECT_EQ(dockSpace.nodes[1].args, "Selected=0x09435BC7");
}

TEST(WorkspaceLayout, CaptureOfARootNodeAndShortDockSpaceLine)
{
    CapturedLog log;
    std::vector<LayoutWindowRecord> windows;
    DockSpaceRecord dockSpace;
    ParseLayoutIniText("[Docking][Data]\r\nDockSpace ID=0x00000001 Window=0x00000002 Pos=0,0 Size=10,10\r\n"
                       "DockNode ID=0x00000005 Pos=1,2 Size=3,4 Selected=0x00000009\r\nDockNode ID=0x00000006\r\n",
                       {}, windows, dockSpace);
    EXPECT_EQ(dockSpace.size, "10,10");
    EXPECT_EQ(dockSpace.args, "");
    ASSERT_EQ(dockSpace.nodes.size(), 2u);
    EXPECT_EQ(dockSpace.nodes[0].kind, 1);
    EXPECT_EQ(dockSpace.nodes[0].id, "0x00000005");
    EXPECT_EQ(dockSpace.nodes[0].args, "Pos=1,2 Size=3,4 Selected=0x00000009");
    // A root node with nothing set is kept as found, and the capture says that it will not load.
    EXPECT_EQ(dockSpace.nodes[1].kind, 1);
    EXPECT_EQ(dockSpace.nodes[1].id, "0x00000006");
    EXPECT_EQ(dockSpace.nodes[1].args, "");
    EXPECT_TRUE(log.Has("Workspace", "Dock node 0x00000006 has no settings; a workspace saved with it will not load."))
        << log.Text();
    EXPECT_FALSE(log.Has("Workspace", "Dock node 0x00000005")) << log.Text();

    // The file written from it holds the node without settings, and is rejected on load.
    rapidxml::xml_document<> doc;
    BuildWorkspaceXml(doc, windows, dockSpace, {}, WorkspaceUiState{});
    std::string xml;
    rapidxml::print(std::back_inserter(xml), doc, 0);
    EXPECT_NE(xml.find("<node>\n\t\t\t\t<id>0x00000006</id>\n\t\t\t\t<args/>\n\t\t\t</node>"), std::string::npos) << xml;
    HeadlessImGui ui;
    WorkspaceUiState applied;
    EXPECT_FALSE(ApplyWorkspaceXml(xml, applied));
    EXPECT_TRUE(log.Has("Workspace", "Workspace dock node 0x00000006 has no settings.")) << log.Text();
}

// A main dock space that is one leaf carries its leaf's settings on its own line: its tab
// bar hidden and the tab shown are part of the arrangement and come back from its file.
TEST(WorkspaceLayout, ADockSpaceThatIsOneLeafKeepsEverySettingOfItsLine)
{
    const std::string live =
        "[Window][Main dock space]\nPos=0,19\nSize=1920,998\nCollapsed=0\n\n"
        "[Window][VIEWPORT]\nPos=0,19\nSize=1920,998\nCollapsed=0\nDockId=0xE3F0A7A5,0\n\n"
        "[Window][PROPERTIES]\nPos=0,19\nSize=1920,998\nCollapsed=0\nDockId=0xE3F0A7A5,1\n\n"
        "[Docking][Data]\n"
        "DockSpace ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,19 Size=1920,998 CentralNode=1 HiddenTabBar=1 "
        "Selected=0x09435BC7\n\n";
    HeadlessImGui ui;
    ui.LoadIni(live);
    WorkspaceUiState state;
    const std::string xml = CaptureWorkspaceXml(state);
    EXPECT_NE(xml.find("<args>CentralNode=1 HiddenTabBar=1 Selected=0x09435BC7</args>"), std::string::npos) << xml;

    HeadlessImGui other;
    WorkspaceUiState applied;
    ASSERT_TRUE(ApplyWorkspaceXml(xml, applied));
    const DockNode* root = other.dock->FindNode(0xE3F0A7A5);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->Has(DockNodeFlag_CentralNode));
    EXPECT_TRUE(root->Has(DockNodeFlag_HiddenTabBar));
    EXPECT_EQ(root->selectedTabId, 0x09435BC7u);
    EXPECT_EQ(CaptureWorkspaceXml(applied), xml);
}

TEST(WorkspaceLayout, SavedLeafWithNothingSetIsWrittenLoggedAndRejectedOnLoad)
{
    // A leaf with no window, no flag and no selection has nothing after its size.
    CapturedLog log;
    std::string live = kLiveIni;
    live.insert(live.size() - 1, "DockNode ID=0x00000010 Pos=5,5 Size=9,9 Split=X\n"
                                 "DockNode ID=0x00000011 Parent=0x00000010 SizeRef=5,6\n"
                                 "DockNode ID=0x00000012 Parent=0x00000010 SizeRef=4,6 Selected=0x09435BC7\n");
    HeadlessImGui ui;
    ui.LoadIni(live);
    WorkspaceUiState state;
    state.open[20] = true;
    const std::string xml = CaptureWorkspaceXml(state);
    EXPECT_NE(xml.find("<id>0x00000011</id>\n\t\t\t\t<parent>0x00000010</parent>\n\t\t\t\t<size>5,6</size>\n\t\t\t\t<args/>"),
              std::string::npos)
        << xml;
    EXPECT_TRUE(log.Has("Workspace", "Dock node 0x00000011 has no settings; a workspace saved with it will not load."))
        << log.Text();
    EXPECT_FALSE(log.Has("Workspace", "Dock node 0x00000012")) << log.Text();

    HeadlessImGui other;
    WorkspaceUiState applied;
    EXPECT_FALSE(ApplyWorkspaceXml(xml, applied));
    EXPECT_TRUE(log.Has("Workspace", "Workspace dock node 0x00000011 has no settings.")) << log.Text();
    EXPECT_EQ(other.dock->FindNode(0x11), nullptr);  // nothing applied
}

TEST(WorkspaceLayout, DocumentIsPrintedInOrder)
{
    HeadlessImGui ui;
    ui.LoadIni(kLiveIni);
    WorkspaceUiState state;
    state.open[20] = true;
    state.open[8] = true;
    state.timelineSplit = 0.566424f;
    state.canvasColumnCount = 5;
    std::string xml = CaptureWorkspaceXml(state);
    EXPECT_EQ(xml.rfind("<setup>\n\t<windows>\n\t\t<window>\n\t\t\t<title>Main dock space</title>\n\t\t\t<pos>0,19</pos>\n"
                        "\t\t\t<size>1920,998</size>\n\t\t\t<collapsed>0</collapsed>\n\t\t\t<nodeid/>\n\t\t</window>\n", 0),
              0u)
        << xml;
    EXPECT_NE(xml.find("<opened>\n\t\t<index>8</index>\n\t\t<index>20</index>\n\t</opened>"), std::string::npos);
    EXPECT_NE(xml.find("<settings>\n\t\t<canvasColumnCount>5</canvasColumnCount>\n\t\t<toolbarSettings>Show</toolbarSettings>\n"
                       "\t\t<toolbarTransform>Show</toolbarTransform>\n\t\t<toolbarObjects>Show</toolbarObjects>\n"
                       "\t\t<toolbarOkul>Hide</toolbarOkul>\n\t\t<toolbarTools>Show</toolbarTools>\n\t</settings>"),
              std::string::npos);
    EXPECT_EQ(xml.find("twoScreens"), std::string::npos);  // only for a listed workspace
    state.twoScreens = true;
    xml = CaptureWorkspaceXml(state);
    EXPECT_NE(xml.find("<twoScreens>True</twoScreens>"), std::string::npos);
    EXPECT_EQ(xml.find("Dear ImGui Demo"), std::string::npos);
    EXPECT_EQ(xml.find(kWelcomeWindowTitle), std::string::npos);
    EXPECT_EQ(xml.find("###"), std::string::npos);
    EXPECT_EQ(xml.find("Debug##Default"), std::string::npos);
}

TEST(WorkspaceLayout, TimelineEditorRecordCarriesTheSplit)
{
    std::vector<LayoutWindowRecord> windows = {{"TIMELINE EDITOR", "0,748", "1369,269", "0", "0x00000007,0", {}, {}}};
    DockSpaceRecord dockSpace;
    WorkspaceUiState state;
    state.timelineSplit = 0.634930f;
    rapidxml::xml_document<> doc;
    BuildWorkspaceXml(doc, windows, dockSpace, {}, state);
    EXPECT_TRUE(windows.empty());  // records are consumed
    rapidxml::xml_node<>* window = doc.first_node("setup")->first_node("windows")->first_node("window");
    ASSERT_NE(window->first_node("split"), nullptr);
    EXPECT_STREQ(window->first_node("split")->value(), "0.634930");
    EXPECT_EQ(window->first_node("split")->previous_sibling(), window->first_node("title"));
}

TEST(WorkspaceLayout, LongDockLinesAreKeptWhole)
{
    std::string args = "Selected=0x3357E8F7";
    while (args.size() < 300)
        args += " NoResize=1";
    std::string ini;
    std::vector<int> open;
    int count = 3;
    WorkspaceUiState state;
    ASSERT_TRUE(ParseWorkspaceXml(Workspace(kWindowsPart, Replace(kLayoutPart, "<args>Selected=0x3357E8F7</args>", "<args>" + args + "</args>")),
                                  ini, open, count, state));
    EXPECT_NE(ini.find("SizeRef=1118,995 " + args + "\n"), std::string::npos);
}

TEST(WorkspaceLayout, SaveWritesTheFileAndCreatesFolders)
{
    vxtest::TempFolder folder;
    HeadlessImGui ui;
    ui.LoadIni(kLiveIni);
    WorkspaceUiState state;
    state.open[20] = true;
    const std::filesystem::path path = folder / "a/b/Basic.xml";
    ASSERT_TRUE(SaveWorkspaceFile(path, state));
    const std::string text = vxtest::ReadFile(path);
    EXPECT_EQ(text, CaptureWorkspaceXml(state));
    EXPECT_FALSE(std::filesystem::exists(folder / "a/b/Basic.xml.tmp"));

    HeadlessImGui other;
    WorkspaceUiState applied;
    EXPECT_TRUE(ApplyWorkspaceXml(text, applied));
    EXPECT_TRUE(applied.open[20]);
}

TEST(WorkspaceLayout, SaveFailsWhenTheFolderCannotBeMade)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "file", "not a folder");
    HeadlessImGui ui;
    WorkspaceUiState state;
    EXPECT_FALSE(SaveWorkspaceFile(folder / "file/Basic.xml", state));
    EXPECT_EQ(vxtest::ReadFile(folder / "file"), "not a folder");
}

}  // namespace

namespace {
// Two floating tool windows drawn as the program draws them, through their window states.
struct TwoToolWindows
{
    VWindowBase logs, console;
    const char* logsTitle = kWindowRegistryRows[Window_Logs].title;
    const char* consoleTitle = kWindowRegistryRows[Window_Console].title;
    TwoToolWindows() { logs.open = console.open = true; }
    void Frame(HeadlessImGui& ui)
    {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(300, 200), ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_FirstUseEver);
            if (logs.Begin(logsTitle)) ImGui::End();
            ImGui::SetNextWindowPos(ImVec2(900, 400), ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_FirstUseEver);
            if (console.Begin(consoleTitle)) ImGui::End();
        });
        CurrentWindow = nullptr;
    }
    void Click(HeadlessImGui& ui, ImVec2 at, int button)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame(ui);
        io.MouseDown[button] = true;
        Frame(ui);
        io.MouseDown[button] = false;
        Frame(ui);
        Frame(ui);
    }
};
ImGuiWindow* Named(const char* name) { return ImGui::FindWindowByName(name); }
bool Pinned(const char* name)
{
    ImGuiWindow* w = Named(name);
    return w && w->StateStorage.GetBool(ImHashStr("##is_pinned", 0, w->ID), false);
}
ImVec2 FoldPlace(const char* name)
{
    ImGuiWindow* w = Named(name);
    if (!w) return ImVec2(-1, -1);
    return ImVec2(w->StateStorage.GetFloat(ImHashStr("##winposx", 0, w->ID)),
                  w->StateStorage.GetFloat(ImHashStr("##winposy", 0, w->ID)));
}
}  // namespace

// A window pinned with its pin button and another folded with a right click on its title bar
// keep their pin and their fold place in the saved workspace: loaded again after another
// layout, and loaded into a program started afresh, both come back.
TEST(WorkspaceLayout, PinsAndFoldPlacesPersistWithTheWorkspace)
{
    UiScale = 1.0f;
    std::string saved;
    {
        HeadlessImGui ui;
        TwoToolWindows tools;
        tools.Frame(ui);
        tools.Frame(ui);
        ImGuiWindow* logs = Named(tools.logsTitle);
        ImGuiWindow* console = Named(tools.consoleTitle);
        ASSERT_NE(logs, nullptr);
        ASSERT_NE(console, nullptr);
        const float h = ImGui::GetFrameHeight();
        tools.Click(ui, ImVec2(logs->Pos.x + logs->Size.x - 1.5f * h, logs->Pos.y + h / 2), 0);
        ASSERT_TRUE(Pinned(tools.logsTitle)) << "the pin button pins the window";
        const ImVec2 consolePlace = console->Pos;
        tools.Click(ui, ImVec2(console->Pos.x + 30.0f, console->Pos.y + h / 2), 1);
        ASSERT_TRUE(console->Collapsed) << "a right click on the title bar folds the window";
        ASSERT_EQ(FoldPlace(tools.consoleTitle).x, consolePlace.x);
        ASSERT_EQ(FoldPlace(tools.consoleTitle).y, consolePlace.y);
        // Folded windows are stacked elsewhere by the window arrangement.
        ImGui::SetWindowPos(tools.consoleTitle, ImVec2(50, 600));
        tools.Frame(ui);

        WorkspaceUiState state;
        state.open[Window_Logs] = state.open[Window_Console] = true;
        saved = CaptureWorkspaceXml(state);
        EXPECT_NE(saved.find("<pinned>1</pinned>"), std::string::npos) << saved;
        EXPECT_NE(saved.find("<foldpos>900,400</foldpos>"), std::string::npos) << saved;
        EXPECT_FALSE(Pinned(tools.consoleTitle));

        // Another layout, which pins nothing, then the saved one again.
        WorkspaceUiState other;
        ASSERT_TRUE(ApplyWorkspaceXml(BuiltinLayoutBasic(), other));
        EXPECT_FALSE(Pinned(tools.logsTitle)) << "the other layout has the window unpinned";
        WorkspaceUiState again;
        ASSERT_TRUE(ApplyWorkspaceXml(saved, again));
        EXPECT_TRUE(Pinned(tools.logsTitle));
        EXPECT_EQ(FoldPlace(tools.consoleTitle).x, 900.0f);
        EXPECT_EQ(FoldPlace(tools.consoleTitle).y, 400.0f);
    }

    // A program started afresh loads the file before its windows are first drawn.
    HeadlessImGui ui;
    WorkspaceUiState state;
    ASSERT_TRUE(ApplyWorkspaceXml(saved, state));
    TwoToolWindows tools;
    tools.Frame(ui);
    tools.Frame(ui);
    EXPECT_TRUE(Pinned(tools.logsTitle));
    EXPECT_FALSE(Pinned(tools.consoleTitle));
    ImGuiWindow* console = Named(tools.consoleTitle);
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(console->Collapsed);
    EXPECT_EQ(FoldPlace(tools.consoleTitle).x, 900.0f) << "the fold place is not taken for a new fold";
    EXPECT_EQ(FoldPlace(tools.consoleTitle).y, 400.0f);
    // Saved again unchanged, the file is the same.
    WorkspaceUiState resaved;
    resaved.open[Window_Logs] = resaved.open[Window_Console] = true;
    EXPECT_EQ(CaptureWorkspaceXml(resaved), saved);
    // Unfolded, the window goes back to its fold place.
    const float h = ImGui::GetFrameHeight();
    tools.Click(ui, ImVec2(console->Pos.x + 30.0f, console->Pos.y + h / 2), 1);
    EXPECT_FALSE(console->Collapsed);
    EXPECT_EQ(console->Pos.x, 900.0f);
    EXPECT_EQ(console->Pos.y, 400.0f);
}
