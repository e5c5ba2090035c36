#include "ui/workspace/BuiltinLayouts.h"

#include "support/TestFolders.h"
#include "ui/HeadlessImGui.h"
#include "ui/ToolWindowsPass.h"
#include "ui/WindowRegistry.h"
#include "ui/workspace/WorkspaceLayout.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui_internal.h>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

struct BuiltinCase
{
    const char* name;
    std::string (*text)();
    std::set<int> open;
    int index;
};

const BuiltinCase kBuiltins[] = {
    {"Basic", BuiltinLayoutBasic, {19, 20, 21, 22, 23, 24, 30, 44}, -1},
    {"Playback", BuiltinLayoutPlayback, {8, 13, 18, 19, 20, 21, 30}, -2},
    {"Mapping", BuiltinLayoutMapping, {0, 1, 19, 20, 21, 22, 23, 24, 30, 44}, -4},
};

std::set<int> OpenSet(const WorkspaceUiState& state)
{
    std::set<int> open;
    for (int i = 0; i < kWindowRegistryRowCount; ++i)
        if (state.open[i])
            open.insert(i);
    return open;
}

std::string IniOf(const std::string& xml)
{
    std::string ini;
    std::vector<int> open;
    int count = 3;
    WorkspaceUiState scratch;
    EXPECT_TRUE(ParseWorkspaceXml(xml, ini, open, count, scratch));
    return ini;
}

// What capturing a built-in layout right after applying it must write: the built-in text in
// the default printing, with <opened> as the capture writes it, one <index> per open window in
// registry order. (Playback's stored text names its seven windows twice; opening them is
// idempotent, so its capture names each once.)
std::string ExpectedCapture(const BuiltinCase& c)
{
    const std::string xml = c.text();
    std::vector<char> copy(xml.begin(), xml.end());
    copy.push_back('\0');
    rapidxml::xml_document<> doc;
    doc.parse<0>(copy.data());
    rapidxml::xml_node<>* opened = doc.first_node("setup")->first_node("opened");
    opened->remove_all_nodes();
    for (int index : c.open)
        opened->append_node(doc.allocate_node(rapidxml::node_element, "index", doc.allocate_string(std::to_string(index).c_str())));
    std::string out;
    rapidxml::print(std::back_inserter(out), doc, 0);
    return out;
}

TEST(BuiltinLayouts, AreOneLineWithTabsBetweenElements)
{
    for (const BuiltinCase& c : kBuiltins)
    {
        const std::string text = c.text();
        EXPECT_EQ(text.find('\n'), std::string::npos) << c.name;
        EXPECT_EQ(text.rfind("<setup>\t<windows>\t<window>\t<title>Main dock space</title>\t", 0), 0u) << c.name;
        EXPECT_NE(text.find("</nodeid>\t</window>\t</windows>\t<layout>\t<title>0x5A92E297 </title>\t<id>0xE3F0A7A5 </id>"), std::string::npos);
        EXPECT_NE(text.find("<twoScreens>False</twoScreens>\t</settings>\t</setup>"), std::string::npos);
    }
    EXPECT_NE(BuiltinLayoutBasic().find("<title>TIMELINE EDITOR</title>\t<split>0.566424</split>\t<pos>0,748</pos>"), std::string::npos);
    EXPECT_NE(BuiltinLayoutBasic().find("<toolbarTools>Show</toolbarTools>"), std::string::npos);
    EXPECT_NE(BuiltinLayoutMapping().find("<toolbarTools>Hide</toolbarTools>"), std::string::npos);
    // Playback's open list names its seven windows twice over.
    EXPECT_NE(BuiltinLayoutPlayback().find("<opened>\t<index>8</index>\t<index>13</index>\t<index>18</index>\t<index>19</index>\t"
                                           "<index>20</index>\t<index>21</index>\t<index>30</index>\t<index>8</index>\t"
                                           "<index>13</index>\t<index>18</index>\t<index>19</index>\t<index>20</index>\t"
                                           "<index>21</index>\t<index>30</index>\t</opened>"),
              std::string::npos);
}

TEST(BuiltinLayouts, ByNameAndIndex)
{
    EXPECT_EQ(BuiltinLayoutForIndex(-1), BuiltinLayoutBasic());
    EXPECT_EQ(BuiltinLayoutForIndex(-2), BuiltinLayoutPlayback());
    EXPECT_EQ(BuiltinLayoutForIndex(-4), BuiltinLayoutMapping());
    EXPECT_EQ(BuiltinLayoutForIndex(-3), BuiltinLayoutBasic());
    EXPECT_EQ(BuiltinLayoutForIndex(7), BuiltinLayoutBasic());
    EXPECT_EQ(BuiltinLayoutForName("Playback"), BuiltinLayoutPlayback());
    EXPECT_EQ(BuiltinLayoutForName("Mapping"), BuiltinLayoutMapping());
    EXPECT_EQ(BuiltinLayoutForName("Basic"), BuiltinLayoutBasic());
    EXPECT_TRUE(BuiltinLayoutForName("basic").empty());
}

TEST(BuiltinLayouts, ApplyOpensExactlyTheirWindows)
{
    for (const BuiltinCase& c : kBuiltins)
    {
        HeadlessImGui ui;
        WorkspaceUiState state;
        state.open[10] = true;
        ASSERT_TRUE(ApplyWorkspaceXml(c.text(), state)) << c.name;
        EXPECT_EQ(OpenSet(state), c.open) << c.name;
        EXPECT_EQ(state.canvasColumnCount, 5);
        EXPECT_EQ(ui.dock->WindowDockId("VIEWPORT"), 2u);
        EXPECT_EQ(ui.dock->WindowDockId("SEND FEEDBACK") != 0, true);  // placed, though not open
    }
}

TEST(BuiltinLayouts, ConvertToSettingsTextAndBackByteForByte)
{
    for (const BuiltinCase& c : kBuiltins)
    {
        SCOPED_TRACE(c.name);
        const std::string ini = IniOf(c.text());
        HeadlessImGui ui;
        WorkspaceUiState state;
        ASSERT_TRUE(ApplyWorkspaceXml(c.text(), state));

        // The settings text the dock layer writes is read back unchanged by a fresh context.
        const std::string saved = ui.SaveIni();
        EXPECT_NE(saved.find("[Docking][Data]\nDockSpace ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,22 Size=1920,995 Split=X\n"),
                  std::string::npos);
        {
            HeadlessImGui other;
            other.LoadIni(saved);
            EXPECT_EQ(other.SaveIni(), saved);
        }

        // Captured into a file again, the layout converts to the same settings text, and the
        // file is the built-in one.
        state.twoScreens = false;
        const std::string captured = CaptureWorkspaceXml(state);
        EXPECT_EQ(IniOf(captured), ini);
        EXPECT_EQ(captured, ExpectedCapture(c));

        // That file applied and captured once more comes out byte for byte the same.
        HeadlessImGui again;
        WorkspaceUiState reapplied;
        reapplied.twoScreens = false;
        ASSERT_TRUE(ApplyWorkspaceXml(captured, reapplied));
        EXPECT_EQ(OpenSet(reapplied), c.open);
        EXPECT_EQ(CaptureWorkspaceXml(reapplied), captured);
    }
}

TEST(BuiltinLayouts, BasicDrawsItsOpenWindowsInTheirNodes)
{
    HeadlessImGui ui;
    WorkspaceUiState state;
    ASSERT_TRUE(ApplyWorkspaceXml(BuiltinLayoutBasic(), state));
    std::vector<std::string> open;
    for (int i = 0; i < kWindowRegistryRowCount; ++i)
        if (state.open[i])
            open.emplace_back(kWindowRegistryRows[i].title);
    std::vector<LayoutWindowRecord> windowsBefore;
    DockSpaceRecord before;
    {
        std::vector<int> indices;
        ParseImGuiIni(windowsBefore, before, indices, state);
    }
    for (int i = 0; i < 4; ++i)
        ui.MainFrame(open);

    const DockNode* viewportNode = ui.dock->FindNode(2);
    ImGuiWindow* viewport = ImGui::FindWindowByName("VIEWPORT");
    ASSERT_NE(viewport, nullptr);
    EXPECT_TRUE(viewport->Active);
    EXPECT_EQ(viewport->Pos.x, viewportNode->pos.x);
    EXPECT_EQ(viewport->Pos.y, viewportNode->pos.y);
    EXPECT_EQ(viewport->Size.x, viewportNode->size.x);
    // The nodes no open window uses give their space away: the viewport's column reaches the left edge.
    EXPECT_FALSE(ui.dock->FindNode(6)->visible);
    EXPECT_FALSE(ui.dock->FindNode(0xC)->visible);
    EXPECT_EQ(viewportNode->pos.x, 0);
    // Right column: the dock node keeps its reference width.
    EXPECT_EQ(ui.dock->FindNode(4)->size.x, 549);
    // ASSETS is the selected tab of its node; OBJECTS is a tab that is not drawn.
    EXPECT_TRUE(ImGui::FindWindowByName("ASSETS")->Active);
    ImGuiWindow* objects = ImGui::FindWindowByName("OBJECTS");
    EXPECT_TRUE(objects == nullptr || !objects->Active);

    // Drawing changes no node of the layout.
    std::vector<LayoutWindowRecord> windowsAfter;
    DockSpaceRecord after;
    std::vector<int> indices;
    ParseImGuiIni(windowsAfter, after, indices, state);
    ASSERT_EQ(after.nodes.size(), before.nodes.size());
    for (size_t i = 0; i < after.nodes.size(); ++i)
    {
        EXPECT_EQ(after.nodes[i].id, before.nodes[i].id);
        EXPECT_EQ(after.nodes[i].sizeRef, before.nodes[i].sizeRef);
        EXPECT_EQ(after.nodes[i].args, before.nodes[i].args);
    }
    EXPECT_EQ(windowsAfter.size(), windowsBefore.size());
}

TEST(BuiltinLayouts, AWindowOpenedLaterTakesItsStoredPlace)
{
    HeadlessImGui ui;
    WorkspaceUiState state;
    ASSERT_TRUE(ApplyWorkspaceXml(BuiltinLayoutBasic(), state));
    std::vector<std::string> open;
    for (int i = 0; i < kWindowRegistryRowCount; ++i)
        if (state.open[i])
            open.emplace_back(kWindowRegistryRows[i].title);
    for (int i = 0; i < 2; ++i)
        ui.MainFrame(open);
    open.emplace_back("SEND FEEDBACK");
    for (int i = 0; i < 2; ++i)
        ui.MainFrame(open);
    const DockNode* node = ui.dock->FindNode(0xA);
    ASSERT_EQ(node->windows.size(), 2u);
    EXPECT_EQ(node->windows[0], ImHashStr("PROPERTIES"));
    EXPECT_EQ(node->windows[1], ImHashStr("SEND FEEDBACK"));
    EXPECT_EQ(node->selectedTabId, DockLayer::TabId(ImHashStr("PROPERTIES")));
    ImVec2 min, max;
    EXPECT_TRUE(ui.dock->TabRect("SEND FEEDBACK", min, max));
}

// The node and tab order each window of a layout is stored with ("DockId=0x...,n").
std::map<std::string, std::pair<ImGuiID, int>> StoredDockIds(const std::string& xml)
{
    std::map<std::string, std::pair<ImGuiID, int>> ids;
    std::vector<LayoutWindowRecord> windows;
    DockSpaceRecord dockSpace;
    std::vector<std::string> allTitles;
    for (int i = 0; i < kWindowRegistryRowCount; ++i)
        allTitles.emplace_back(kWindowRegistryRows[i].title);
    ParseLayoutIniText(IniOf(xml), allTitles, windows, dockSpace);
    for (const LayoutWindowRecord& w : windows)
    {
        unsigned id = 0;
        int order = -1;
        if (std::sscanf(w.dockId.c_str(), "0x%X,%d", &id, &order) >= 1)
            ids[w.name] = {id, order};
    }
    return ids;
}

// The tool windows as the main window draws them: through the registry and each window's
// VWindowBase::Begin, after the menu bar and the dock space.
void RegistryFrame(HeadlessImGui& ui)
{
    ui.Frame([&] {
        if (ImGui::BeginMainMenuBar())
        {
            ImGui::MenuItem("File");
            ImGui::EndMainMenuBar();
        }
        ui.dock->MainDockSpace();
        DrawToolWindows();
    });
}

TEST(BuiltinLayouts, EveryOpenToolWindowDocksInItsNode)
{
    if (!WindowRegistry)
        BuildWindowRegistry();
    for (const BuiltinCase& c : kBuiltins)
    {
        SCOPED_TRACE(c.name);
        vxtest::ScopedAppFolders folders;
        HeadlessImGui ui;
        WorkspaceManager manager;
        manager.SwitchWorkspace(c.index, c.name);
        ASSERT_EQ(manager.currentIndex, c.index);
        for (int i = 0; i < 4; ++i)
            RegistryFrame(ui);

        const auto stored = StoredDockIds(c.text());
        std::map<ImGuiID, std::vector<ImGuiID>> openByLeaf;
        for (int index : c.open)
        {
            const std::string title = RegistryEntry(index)->title;
            SCOPED_TRACE(title);
            ASSERT_TRUE(stored.count(title));
            const ImGuiID node = stored.at(title).first;
            EXPECT_EQ(ui.dock->WindowDockId(title.c_str()), node);
            EXPECT_EQ(ui.dock->WindowDockOrder(title.c_str()), stored.at(title).second);
            const DockNode* leaf = ui.dock->DockedLeaf(ImHashStr(title.c_str()));
            ASSERT_NE(leaf, nullptr) << "floats";
            EXPECT_EQ(leaf->id, node);
            EXPECT_TRUE(leaf->visible);
            openByLeaf[node].push_back(ImHashStr(title.c_str()));

            // The selected tab is drawn on its leaf's rectangle; the others are not begun.
            ImGuiWindow* window = ImGui::FindWindowByName(title.c_str());
            if (leaf->selectedTabId == DockLayer::TabId(ImHashStr(title.c_str())))
            {
                ASSERT_NE(window, nullptr);
                EXPECT_TRUE(window->Active);
                EXPECT_FALSE(window->Collapsed);
                EXPECT_EQ(window->Pos.x, leaf->pos.x);
                EXPECT_EQ(window->Pos.y, leaf->pos.y);
                EXPECT_EQ(window->Size.x, leaf->size.x);
                EXPECT_EQ(window->Size.y, leaf->size.y);
            }
            else
            {
                EXPECT_TRUE(window == nullptr || !window->Active);
            }
            // A leaf with a tab bar shows a tab for each of its windows.
            ImVec2 min, max;
            if (!leaf->Has(DockNodeFlag_HiddenTabBar))
            {
                EXPECT_TRUE(ui.dock->TabRect(title.c_str(), min, max));
            }
        }
        // Each leaf holds exactly the open windows stored in it, one of them selected.
        for (auto& [node, windows] : openByLeaf)
        {
            const DockNode* leaf = ui.dock->FindNode(node);
            std::vector<ImGuiID> live = leaf->windows;
            std::sort(live.begin(), live.end());
            std::sort(windows.begin(), windows.end());
            EXPECT_EQ(live, windows) << std::hex << node;
            bool selectedOpen = false;
            for (ImGuiID w : windows)
                selectedOpen |= leaf->selectedTabId == DockLayer::TabId(w);
            EXPECT_TRUE(selectedOpen) << std::hex << node;
        }
        // Leaves of no open window give their space away; the dock space fills the work area.
        const DockNode* root = ui.dock->FindNode(0xE3F0A7A5);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->pos.y, ImGui::GetFrameHeight());
        EXPECT_EQ(root->size.x, 1920);
        CloseAllWindows();
    }
}

TEST(BuiltinLayouts, AFocusRequestBringsATabBehindOthersForward)
{
    if (!WindowRegistry)
        BuildWindowRegistry();
    vxtest::ScopedAppFolders folders;
    HeadlessImGui ui;
    WorkspaceManager manager;
    manager.SwitchWorkspace(-1, "Basic");
    for (int i = 0; i < 3; ++i)
        RegistryFrame(ui);
    ASSERT_TRUE(ImGui::FindWindowByName("ASSETS")->Active);

    RequestWindowFocus("OBJECTS");
    ui.Frame([&] {
        ServeWindowFocusRequest();
        ui.dock->MainDockSpace();
        DrawToolWindows();
    });
    RegistryFrame(ui);
    ImGuiWindow* objects = ImGui::FindWindowByName("OBJECTS");
    ASSERT_NE(objects, nullptr);
    EXPECT_TRUE(objects->Active);
    EXPECT_FALSE(ImGui::FindWindowByName("ASSETS")->Active);
    EXPECT_EQ(objects->Pos.x, ui.dock->FindNode(9)->pos.x);
    // The request is served once.
    ServeWindowFocusRequest();
    EXPECT_EQ(ui.dock->FindNode(9)->selectedTabId, DockLayer::TabId(ImHashStr("OBJECTS")));
    CloseAllWindows();
}

TEST(BuiltinLayouts, AFloatingToolWindowDraggedOntoANodeDocksThere)
{
    if (!WindowRegistry)
        BuildWindowRegistry();
    vxtest::ScopedAppFolders folders;
    HeadlessImGui ui;
    WorkspaceManager manager;
    manager.SwitchWorkspace(-1, "Basic");
    RegistryEntry(Window_Logs)->window->open = true;  // no place in the layout: it floats
    for (int i = 0; i < 3; ++i)
        RegistryFrame(ui);
    ImGuiWindow* logs = ImGui::FindWindowByName("LOGS");
    ASSERT_NE(logs, nullptr);
    EXPECT_FALSE(ui.dock->IsDocked(logs->ID));

    ImVec2 min, max;
    ASSERT_TRUE(ui.dock->DropTargetRect(8, ImGuiDir_None, min, max));  // the TIMELINES leaf
    const ImVec2 target((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    const ImVec2 grab(logs->Pos.x + 60, logs->Pos.y + 8);  // on the title bar
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = grab;
    RegistryFrame(ui);
    io.MouseDown[0] = true;
    RegistryFrame(ui);
    for (int i = 1; i <= 8; ++i)
    {
        io.MousePos = ImVec2(grab.x + (target.x - grab.x) * i / 8, grab.y + (target.y - grab.y) * i / 8);
        RegistryFrame(ui);
    }
    io.MouseDown[0] = false;
    RegistryFrame(ui);
    RegistryFrame(ui);
    EXPECT_EQ(ui.dock->WindowDockId("LOGS"), 8u);
    EXPECT_EQ(ui.dock->WindowDockOrder("LOGS"), 1);  // after TIMELINES
    const DockNode* leaf = ui.dock->DockedLeaf(logs->ID);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->selectedTabId, DockLayer::TabId(logs->ID));
    EXPECT_EQ(logs->Pos.x, leaf->pos.x);
    EXPECT_EQ(logs->Pos.y, leaf->pos.y);
    CloseAllWindows();
}

}  // namespace
