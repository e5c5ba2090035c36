#include "ui/dock/DockLayer.h"

#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/ProgramFaces.h"
#include "ui/ScopedFlags.h"
#include "ui/VWindowBase.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const char* const kTwoLeafIni =
    "[Window][Main dock space]\n"
    "Pos=0,19\n"
    "Size=1000,581\n"
    "Collapsed=0\n"
    "\n"
    "[Window][LEFT]\n"
    "Pos=0,19\n"
    "Size=300,581\n"
    "Collapsed=0\n"
    "DockId=0x00000001,0\n"
    "\n"
    "[Window][RIGHT A]\n"
    "Pos=302,19\n"
    "Size=698,581\n"
    "Collapsed=0\n"
    "DockId=0x00000002,0\n"
    "\n"
    "[Window][RIGHT B]\n"
    "Pos=302,19\n"
    "Size=698,581\n"
    "Collapsed=0\n"
    "DockId=0x00000002,1\n"
    "\n"
    "[Window][NOT DOCKED]\n"
    "Pos=60,60\n"
    "Size=200,100\n"
    "Collapsed=1\n"
    "\n"
    "[Window][NO ORDER]\n"
    "Pos=60,60\n"
    "Size=200,100\n"
    "Collapsed=0\n"
    "DockId=0x00000002\n"
    "\n"
    "[Docking][Data]\n"
    "DockSpace ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,19 Size=1000,581 Split=X\n"
    "DockNode ID=0x00000001 Parent=0xE3F0A7A5 SizeRef=300,581 Selected=0x00000000\n"
    "DockNode ID=0x00000002 Parent=0xE3F0A7A5 SizeRef=698,581 CentralNode=1 Selected=0x12345678\n"
    "\n";

// The same text as the dock layer writes it back (a zero Selected is not written).
std::string Canonical(std::string text)
{
    const std::string zero = " Selected=0x00000000";
    text.erase(text.find(zero), zero.size());
    return text;
}

const std::vector<std::string> kTwoLeafWindows = {"LEFT", "RIGHT A", "RIGHT B"};

TEST(DockLayer, IdsAreDearImGuiHashes)
{
    HeadlessImGui ui;
    const ImGuiID host = ImHashStr("Main dock space");
    EXPECT_EQ(host, 0x5A92E297u);
    EXPECT_EQ(ImHashStr("MyDockSpace", 0, host), 0xE3F0A7A5u);
    EXPECT_EQ(DockLayer::TabId(ImHashStr("VIEWPORT")), 0xA8041057u);
    EXPECT_EQ(DockLayer::TabId(ImHashStr("TIMELINE EDITOR")), 0x3357E8F7u);
    ImGuiID id = 0;
    ui.Frame([&] { id = ui.dock->MainDockSpace(); });
    EXPECT_EQ(id, 0xE3F0A7A5u);
    ASSERT_NE(ui.dock->FindNode(id), nullptr);
    EXPECT_EQ(ui.dock->FindNode(id)->hostWindowId, 0x5A92E297u);
}

// A layout three levels deep with a floating dock node, as the dock layer writes it.
const char* const kCanonicalIni =
    "[Window][Main dock space]\n"
    "Pos=0,19\n"
    "Size=1000,581\n"
    "Collapsed=0\n"
    "\n"
    "[Window][LEFT]\n"
    "Pos=0,19\n"
    "Size=300,581\n"
    "Collapsed=0\n"
    "DockId=0x00000001,0\n"
    "\n"
    "[Window][TOP]\n"
    "Pos=302,19\n"
    "Size=698,400\n"
    "Collapsed=0\n"
    "DockId=0x00000003,0\n"
    "\n"
    "[Window][BOTTOM A]\n"
    "Pos=302,421\n"
    "Size=698,179\n"
    "Collapsed=0\n"
    "DockId=0x00000004,0\n"
    "\n"
    "[Window][BOTTOM B]\n"
    "Pos=302,421\n"
    "Size=698,179\n"
    "Collapsed=0\n"
    "DockId=0x00000004,1\n"
    "\n"
    "[Window][FLOATING]\n"
    "Pos=400,200\n"
    "Size=300,200\n"
    "Collapsed=0\n"
    "DockId=0x00000005,0\n"
    "\n"
    "[Docking][Data]\n"
    "DockSpace ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,19 Size=1000,581 Split=X\n"
    "DockNode ID=0x00000001 Parent=0xE3F0A7A5 SizeRef=300,581 Selected=0xB1330A2B\n"
    "DockNode ID=0x00000002 Parent=0xE3F0A7A5 SizeRef=698,581 Split=Y\n"
    "DockNode ID=0x00000003 Parent=0x00000002 SizeRef=698,400 CentralNode=1 HiddenTabBar=1 Selected=0x2469BDEC\n"
    "DockNode ID=0x00000004 Parent=0x00000002 SizeRef=698,179 Selected=0x250026C2\n"
    "DockNode ID=0x00000005 Pos=400,200 Size=300,200 Selected=0xA97DEEA9\n"
    "\n";

// The same layout as the docking branch writes it: each dock line indented by two blanks per
// level of depth and its keyword padded so that the "ID=" column lines up (deepest level 2),
// here saved with CR LF line ends and with the flags of one node in another order.
const char* const kDockingBranchIni =
    "[Window][Main dock space]\r\n"
    "Pos=0,19\r\n"
    "Size=1000,581\r\n"
    "Collapsed=0\r\n"
    "\r\n"
    "[Window][LEFT]\r\n"
    "Pos=0,19\r\n"
    "Size=300,581\r\n"
    "Collapsed=0\r\n"
    "DockId=0x00000001,0\r\n"
    "\r\n"
    "[Window][TOP]\r\n"
    "Pos=302,19\r\n"
    "Size=698,400\r\n"
    "Collapsed=0\r\n"
    "DockId=0x00000003,0\r\n"
    "\r\n"
    "[Window][BOTTOM A]\r\n"
    "Pos=302,421\r\n"
    "Size=698,179\r\n"
    "Collapsed=0\r\n"
    "DockId=0x00000004,0\r\n"
    "\r\n"
    "[Window][BOTTOM B]\r\n"
    "Pos=302,421\r\n"
    "Size=698,179\r\n"
    "Collapsed=0\r\n"
    "DockId=0x00000004,1\r\n"
    "\r\n"
    "[Window][FLOATING]\r\n"
    "Pos=400,200\r\n"
    "Size=300,200\r\n"
    "Collapsed=0\r\n"
    "DockId=0x00000005,0\r\n"
    "\r\n"
    "[Docking][Data]\r\n"
    "DockSpace     ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,19 Size=1000,581 Split=X\r\n"
    "  DockNode    ID=0x00000001 Parent=0xE3F0A7A5 SizeRef=300,581 Selected=0xB1330A2B\r\n"
    "  DockNode    ID=0x00000002 Parent=0xE3F0A7A5 SizeRef=698,581 Split=Y\r\n"
    "    DockNode  ID=0x00000003 Parent=0x00000002 SizeRef=698,400 HiddenTabBar=1 CentralNode=1 Selected=0x2469BDEC\r\n"
    "    DockNode  ID=0x00000004 Parent=0x00000002 SizeRef=698,179 Selected=0x250026C2\r\n"
    "DockNode      ID=0x00000005 Pos=400,200 Size=300,200 Selected=0xA97DEEA9\r\n"
    "\r\n";

std::string WithLineFeeds(std::string text)
{
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// Everything the settings text stores, of every node and docked window, for comparing trees.
std::string TreeOf(const DockLayer& dock)
{
    std::string out;
    char line[256];
    for (ImGuiID id : {0xE3F0A7A5u, 1u, 2u, 3u, 4u, 5u})
    {
        const DockNode* n = dock.FindNode(id);
        if (!n)
        {
            std::snprintf(line, sizeof(line), "%08X missing\n", id);
            out += line;
            continue;
        }
        std::snprintf(line, sizeof(line), "%08X parent=%08X space=%d window=%08X pos=%g,%g size=%g,%g ref=%g,%g split=%d flags=%u sel=%08X children=%08X,%08X\n",
                      n->id, n->parentId, int(n->isDockSpace), n->hostWindowId, n->pos.x, n->pos.y, n->size.x, n->size.y,
                      n->sizeRef.x, n->sizeRef.y, int(n->split), n->flags, n->selectedTabId, n->children[0], n->children[1]);
        out += line;
    }
    for (const char* w : {"LEFT", "TOP", "BOTTOM A", "BOTTOM B", "FLOATING"})
    {
        std::snprintf(line, sizeof(line), "%s in %08X,%d\n", w, dock.WindowDockId(w), dock.WindowDockOrder(w));
        out += line;
    }
    return out;
}

TEST(DockLayer, CanonicalTextLoadsAndSavesByteForByte)
{
    for (const std::string& text : {std::string(kCanonicalIni), Canonical(kTwoLeafIni)})
    {
        HeadlessImGui ui(ImVec2(1000, 600));
        ui.LoadIni(text);
        EXPECT_EQ(ui.SaveIni(), text);

        // Loading again replaces the layout instead of adding to it.
        ui.LoadIni(text);
        EXPECT_EQ(ui.SaveIni(), text);

        // A fresh context reads the output unchanged.
        const std::string saved = ui.SaveIni();
        HeadlessImGui other(ImVec2(1000, 600));
        other.LoadIni(saved);
        EXPECT_EQ(other.SaveIni(), text);
    }
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kCanonicalIni);
    const DockNode* bottom = ui.dock->FindNode(4);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->parentId, 2u);
    EXPECT_EQ(ui.dock->FindNode(2)->children[1], 4u);
    EXPECT_EQ(ui.dock->FindNode(3)->flags, unsigned(DockNodeFlag_CentralNode | DockNodeFlag_HiddenTabBar));
    EXPECT_EQ(ui.dock->WindowDockOrder("BOTTOM B"), 1);
}

TEST(DockLayer, DockingBranchTextLoadsToTheSameTreeAndIsWrittenCanonical)
{
    HeadlessImGui reference(ImVec2(1000, 600));
    reference.LoadIni(kCanonicalIni);
    const std::string tree = TreeOf(*reference.dock);
    ASSERT_EQ(tree.find("missing"), std::string::npos) << tree;

    struct Case
    {
        const char* what;
        std::string text;
        std::string canonical;
        std::string tree;
    } cases[] = {
        {"indented and padded, CR LF", kDockingBranchIni, kCanonicalIni, tree},
        {"indented and padded, LF", WithLineFeeds(kDockingBranchIni), kCanonicalIni, tree},
        {"a zero Selected", kTwoLeafIni, Canonical(kTwoLeafIni), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeadlessImGui ui(ImVec2(1000, 600));
        ui.LoadIni(c.text);
        if (!c.tree.empty())
        {
            EXPECT_EQ(TreeOf(*ui.dock), c.tree);
        }
        const std::string saved = ui.SaveIni();
        EXPECT_NE(saved, c.text);  // not written back as it was read
        EXPECT_EQ(saved, c.canonical);
    }
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    EXPECT_EQ(ui.dock->WindowDockId("RIGHT B"), 2u);
    EXPECT_EQ(ui.dock->WindowDockOrder("RIGHT B"), 1);
    EXPECT_EQ(ui.dock->WindowDockOrder("NO ORDER"), -1);
    EXPECT_EQ(ui.dock->WindowDockId("NOT DOCKED"), 0u);
}

TEST(DockLayer, NodesThatDoNotFitTheTreeAreLoggedAndLeftOut)
{
    const std::string head = "[Docking][Data]\n"
                             "DockSpace ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,19 Size=1000,581 Split=X\n";
    const std::string first = "DockNode ID=0x00000001 Parent=0xE3F0A7A5 SizeRef=300,581 Selected=0xB1330A2B\n";
    const std::string second = "DockNode ID=0x00000002 Parent=0xE3F0A7A5 SizeRef=698,581 Selected=0x2469BDEC\n";
    // A floating root with a chain of single children 200 deep: the tree is walked recursively
    // every frame, so nodes past the bound are left out.
    std::string chain = "DockNode ID=0x00001000 Pos=5,5 Size=10,10 Split=X\n";
    for (int i = 1; i <= 200; ++i)
    {
        char line[96];
        std::snprintf(line, sizeof line, "DockNode ID=0x%08X Parent=0x%08X SizeRef=10,10 Split=X\n", 0x1000 + i, 0x1000 + i - 1);
        chain += line;
    }
    struct Case
    {
        const char* what;
        std::string extra;  // after the dock space and its two children
        const char* message;
        ImGuiID leftOut;
    } cases[] = {
        {"deeper than the bound", chain, "Dock node 0x00001081 lies deeper than 128 levels; it is left out.", 0x1081},
        {"parent comes later",
         "DockNode ID=0x00000007 Parent=0x00000006 SizeRef=10,10 Selected=0x250026C2\n"
         "DockNode ID=0x00000006 Pos=5,5 Size=10,10 Split=X\n",
         "Dock node 0x00000007 comes before its parent 0x00000006; it is left out.", 7},
        {"third child", "DockNode ID=0x00000003 Parent=0xE3F0A7A5 SizeRef=5,581 Selected=0x250026C2\n",
         "Dock node 0x00000003 is a third child of 0xE3F0A7A5; it is left out.", 3},
        {"listed twice", "DockNode ID=0x00000001 Parent=0xE3F0A7A5 SizeRef=1,1\n",
         "Dock node 0x00000001 is listed twice; the second one is left out.", 0},
        {"not a node", "Docknode ID=0x00000008\n", "Docking settings line \"Docknode ID=0x00000008\" is not a dock node", 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CapturedLog log;
        HeadlessImGui ui(ImVec2(1000, 600));
        ui.LoadIni(head + first + second + c.extra + "\n");
        EXPECT_TRUE(log.Has("Workspace", c.message)) << log.Text();
        if (c.leftOut != 0)
        {
            EXPECT_EQ(ui.dock->FindNode(c.leftOut), nullptr);
        }
        // The rest of the tree is kept as it was read.
        const std::string saved = ui.SaveIni();
        EXPECT_NE(saved.find(head + first + second), std::string::npos) << saved;
        EXPECT_EQ(ui.dock->FindNode(1)->sizeRef.x, 300);
    }
    // A well-formed layout logs nothing.
    CapturedLog log;
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kDockingBranchIni);
    EXPECT_EQ(log.Text(), "");
}

TEST(DockLayer, LoadingALayoutWithoutDockingUndocksEveryWindow)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    ui.LoadIni("[Window][LEFT]\nPos=1,2\nSize=3,4\nCollapsed=0\n\n");
    EXPECT_EQ(ui.dock->WindowDockId("LEFT"), 0u);
    EXPECT_EQ(ui.dock->FindNode(0xE3F0A7A5), nullptr);
    EXPECT_EQ(ui.SaveIni().find("DockId"), std::string::npos);
}

TEST(DockLayer, DockedWindowsFillTheirLeavesBelowTheMenuBar)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    for (int i = 0; i < 3; ++i)
        ui.MainFrame(kTwoLeafWindows);

    const DockNode* root = ui.dock->FindNode(0xE3F0A7A5);
    ASSERT_NE(root, nullptr);
    const float menuBar = ImGui::GetFrameHeight();
    EXPECT_EQ(root->pos.y, menuBar);
    EXPECT_EQ(root->size.x, 1000);
    EXPECT_EQ(root->size.y, 600 - menuBar);

    const DockNode* left = ui.dock->FindNode(1);
    const DockNode* right = ui.dock->FindNode(2);
    // The central node takes what the other side's reference size leaves.
    EXPECT_EQ(left->size.x, 300);
    EXPECT_EQ(right->pos.x, 300 + DockLayer::kSplitterSize);
    EXPECT_EQ(right->size.x, 1000 - 300 - DockLayer::kSplitterSize);

    ImGuiWindow* leftWindow = ImGui::FindWindowByName("LEFT");
    ASSERT_NE(leftWindow, nullptr);
    EXPECT_EQ(leftWindow->Pos.x, left->pos.x);
    EXPECT_EQ(leftWindow->Pos.y, left->pos.y);
    EXPECT_EQ(leftWindow->Size.x, left->size.x);

    // Only the selected tab is drawn; an unknown selection falls back to the first tab.
    EXPECT_EQ(right->selectedTabId, DockLayer::TabId(ImHashStr("RIGHT A")));
    EXPECT_TRUE(ImGui::FindWindowByName("RIGHT A")->Active);
    ImGuiWindow* b = ImGui::FindWindowByName("RIGHT B");
    EXPECT_TRUE(b == nullptr || !b->Active);
    ASSERT_EQ(right->windows.size(), 2u);
    EXPECT_EQ(right->windows[0], ImHashStr("RIGHT A"));
}

TEST(DockLayer, ClickingATabSelectsIt)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    for (int i = 0; i < 3; ++i)
        ui.MainFrame(kTwoLeafWindows);
    ImVec2 min, max;
    ASSERT_TRUE(ui.dock->TabRect("RIGHT B", min, max));
    const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    ui.Mouse(c, false);
    ui.MainFrame(kTwoLeafWindows);
    ui.Mouse(c, true);
    ui.MainFrame(kTwoLeafWindows);
    ui.Mouse(c, false);
    ui.MainFrame(kTwoLeafWindows);
    ui.MainFrame(kTwoLeafWindows);
    EXPECT_EQ(ui.dock->FindNode(2)->selectedTabId, DockLayer::TabId(ImHashStr("RIGHT B")));
    ImGuiWindow* b = ImGui::FindWindowByName("RIGHT B");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->Active);
    EXPECT_FALSE(ImGui::FindWindowByName("RIGHT A")->Active);
}

TEST(DockLayer, DraggingTheSplitterChangesSizeRef)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    for (int i = 0; i < 3; ++i)
        ui.MainFrame(kTwoLeafWindows);
    ImVec2 min, max;
    ASSERT_TRUE(ui.dock->SplitterRect(0xE3F0A7A5, min, max));
    EXPECT_EQ(max.x - min.x, DockLayer::kSplitterSize);
    const ImVec2 grab((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    ui.Drag(grab, ImVec2(grab.x + 120, grab.y + 40), kTwoLeafWindows);

    EXPECT_EQ(ui.dock->FindNode(1)->sizeRef.x, 420);
    EXPECT_EQ(ui.dock->FindNode(1)->sizeRef.y, 581);
    EXPECT_EQ(ui.dock->FindNode(2)->sizeRef.x, 1000 - 420 - DockLayer::kSplitterSize);
    EXPECT_EQ(ui.dock->FindNode(1)->size.x, 420);
    EXPECT_NE(ui.SaveIni().find("DockNode ID=0x00000001 Parent=0xE3F0A7A5 SizeRef=420,581 "), std::string::npos);

    // Off the splitter, nothing changes.
    ui.Drag(ImVec2(150, 300), ImVec2(250, 300), kTwoLeafWindows);
    EXPECT_EQ(ui.dock->FindNode(1)->sizeRef.x, 420);
}

TEST(DockLayer, DraggingAFloatingWindowOntoATargetDocksIt)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    const std::vector<std::string> windows = {"FLOAT"};
    auto frame = [&] {
        ui.Frame([&] {
            ImGuiID id = ui.dock->MainDockSpace();
            (void)id;
            ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(ImVec2(200, 120), ImGuiCond_FirstUseEver);
            if (ui.dock->Begin("FLOAT"))
                ImGui::TextUnformatted("floating");
            ui.dock->End();
        });
    };
    for (int i = 0; i < 2; ++i)
        frame();
    EXPECT_EQ(ui.dock->WindowDockId("FLOAT"), 0u);

    ImVec2 min, max;
    ASSERT_TRUE(ui.dock->DropTargetRect(0xE3F0A7A5, ImGuiDir_None, min, max));
    const ImVec2 target((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    const ImVec2 grab(150, 108);  // on the title bar
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = grab;
    frame();
    io.MouseDown[0] = true;
    frame();
    for (int i = 1; i <= 8; ++i)
    {
        io.MousePos = ImVec2(grab.x + (target.x - grab.x) * i / 8, grab.y + (target.y - grab.y) * i / 8);
        frame();
    }
    io.MouseDown[0] = false;
    frame();
    frame();
    EXPECT_EQ(ui.dock->WindowDockId("FLOAT"), 0xE3F0A7A5u);
    const DockNode* root = ui.dock->FindNode(0xE3F0A7A5);
    ImGuiWindow* w = ImGui::FindWindowByName("FLOAT");
    EXPECT_EQ(w->Pos.x, root->pos.x);
    EXPECT_EQ(w->Pos.y, root->pos.y);
    EXPECT_EQ(w->Size.x, root->size.x);
    EXPECT_NE(ui.SaveIni().find("DockId=0xE3F0A7A5,0\n"), std::string::npos);
}

TEST(DockLayer, DroppingOnASideTargetSplitsTheLeaf)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    std::vector<std::string> windows = kTwoLeafWindows;
    windows.push_back("NEW");
    for (int i = 0; i < 3; ++i)
        ui.MainFrame(windows);
    ImGuiWindow* w = ImGui::FindWindowByName("NEW");
    ASSERT_NE(w, nullptr);
    ImVec2 min, max;
    ASSERT_TRUE(ui.dock->DropTargetRect(2, ImGuiDir_Down, min, max));
    const ImVec2 target((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    ui.Drag(ImVec2(w->Pos.x + 20, w->Pos.y + 5), target, windows);

    const ImGuiID leaf = ui.dock->WindowDockId("NEW");
    const DockNode* node = ui.dock->FindNode(leaf);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parentId, 2u);
    const DockNode* split = ui.dock->FindNode(2);
    EXPECT_EQ(split->split, DockSplit::Y);
    EXPECT_EQ(split->children[1], leaf);
    // The leaf's windows and its central flag moved to the other half.
    const ImGuiID old = split->children[0];
    EXPECT_EQ(ui.dock->WindowDockId("RIGHT A"), old);
    EXPECT_TRUE(ui.dock->FindNode(old)->Has(DockNodeFlag_CentralNode));
    EXPECT_EQ(old, 3u);  // new node ids count up from 1, skipping used ones
    EXPECT_EQ(leaf, 4u);
}

TEST(DockLayer, PullingATabOffTheBarMakesTheWindowFloat)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    for (int i = 0; i < 3; ++i)
        ui.MainFrame(kTwoLeafWindows);
    ImVec2 min, max;
    ASSERT_TRUE(ui.dock->TabRect("RIGHT A", min, max));
    const ImVec2 grab(min.x + 5, (min.y + max.y) * 0.5f);
    ui.Drag(grab, ImVec2(grab.x + 50, grab.y + 150), kTwoLeafWindows);

    EXPECT_EQ(ui.dock->WindowDockId("RIGHT A"), 0u);
    ImGuiWindow* w = ImGui::FindWindowByName("RIGHT A");
    EXPECT_TRUE(w->Active);
    EXPECT_FALSE(w->Flags & ImGuiWindowFlags_NoTitleBar);
    // The tab bar of the leaf keeps the other window, which is now shown.
    EXPECT_EQ(ui.dock->FindNode(2)->selectedTabId, DockLayer::TabId(ImHashStr("RIGHT B")));
    ImGuiWindow* b = ImGui::FindWindowByName("RIGHT B");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->Active);
    const std::string ini = ui.SaveIni();
    const size_t entry = ini.find("[Window][RIGHT A]\n");
    ASSERT_NE(entry, std::string::npos);
    EXPECT_EQ(ini.substr(entry, ini.find("\n\n", entry) - entry).find("DockId"), std::string::npos);
}

TEST(DockLayer, TabMenuUndocks)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    for (int i = 0; i < 3; ++i)
        ui.MainFrame(kTwoLeafWindows);
    ImVec2 min, max;
    ASSERT_TRUE(ui.dock->TabRect("RIGHT B", min, max));
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(min.x + 5, min.y + 5);
    ui.MainFrame(kTwoLeafWindows);
    io.MouseDown[1] = true;
    ui.MainFrame(kTwoLeafWindows);
    io.MouseDown[1] = false;
    ui.MainFrame(kTwoLeafWindows);
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* candidate : GImGui->Windows)
        if ((candidate->Flags & ImGuiWindowFlags_Popup) && candidate->Active)
            popup = candidate;
    ASSERT_NE(popup, nullptr);
    io.MousePos = ImVec2(popup->Pos.x + 20, popup->Pos.y + popup->WindowPadding.y + 5);  // "Undock"
    ui.MainFrame(kTwoLeafWindows);
    io.MouseDown[0] = true;
    ui.MainFrame(kTwoLeafWindows);
    io.MouseDown[0] = false;
    ui.MainFrame(kTwoLeafWindows);
    EXPECT_EQ(ui.dock->WindowDockId("RIGHT B"), 0u);
    EXPECT_EQ(ui.dock->WindowDockId("RIGHT A"), 2u);
}

// The tab of the window that draws its leaf's bar has a menu of its own: another leaf's
// selected tab (RIGHT A, drawn by its own window too) neither adds its "Undock" to it nor
// goes with it.
TEST(DockLayer, TabMenuOfASelectedTabHoldsOneUndockForItsWindowAlone)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    for (int i = 0; i < 3; ++i)
        ui.MainFrame(kTwoLeafWindows);
    ImVec2 min, max;
    ASSERT_TRUE(ui.dock->TabRect("LEFT", min, max));
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(min.x + 5, min.y + 5);
    ui.MainFrame(kTwoLeafWindows);
    io.MouseDown[1] = true;
    ui.MainFrame(kTwoLeafWindows);
    io.MouseDown[1] = false;
    ui.MainFrame(kTwoLeafWindows);
    ui.MainFrame(kTwoLeafWindows);
    std::vector<ImGuiWindow*> popups;
    for (ImGuiWindow* candidate : GImGui->Windows)
        if ((candidate->Flags & ImGuiWindowFlags_Popup) && candidate->Active)
            popups.push_back(candidate);
    ASSERT_EQ(popups.size(), 1u);
    ImGuiWindow* popup = popups.front();
    // One menu line: a second "Undock" would make it two lines high.
    EXPECT_LT(popup->ContentSize.y, 1.5f * ImGui::GetTextLineHeightWithSpacing()) << popup->ContentSize.y;
    io.MousePos = ImVec2(popup->Pos.x + 20, popup->Pos.y + popup->WindowPadding.y + 5);
    ui.MainFrame(kTwoLeafWindows);
    io.MouseDown[0] = true;
    ui.MainFrame(kTwoLeafWindows);
    io.MouseDown[0] = false;
    ui.MainFrame(kTwoLeafWindows);
    // LEFT's emptied leaf merges back: the right-hand windows stay docked, in the dock space.
    EXPECT_EQ(ui.dock->WindowDockId("LEFT"), 0u);
    EXPECT_NE(ui.dock->WindowDockId("RIGHT A"), 0u);
    EXPECT_EQ(ui.dock->WindowDockId("RIGHT B"), ui.dock->WindowDockId("RIGHT A"));
}

TEST(DockLayer, UndockingTheLastWindowOfALeafMergesItBack)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    for (int i = 0; i < 2; ++i)
        ui.MainFrame(kTwoLeafWindows);
    ASSERT_TRUE(ui.dock->DockWindow("LEFT", 2, ImGuiDir_Right));  // alone in node 1: node 1 goes
    EXPECT_EQ(ui.dock->FindNode(1), nullptr);
    const ImGuiID leaf = ui.dock->WindowDockId("LEFT");
    ASSERT_NE(ui.dock->FindNode(leaf), nullptr);

    ui.dock->UndockWindow("LEFT");
    EXPECT_EQ(ui.dock->WindowDockId("LEFT"), 0u);
    EXPECT_EQ(ui.dock->FindNode(leaf), nullptr);
    // The dock space took over what was left: the central leaf with the right-hand windows.
    const DockNode* root = ui.dock->FindNode(0xE3F0A7A5);
    EXPECT_TRUE(root->IsLeaf());
    EXPECT_TRUE(root->Has(DockNodeFlag_CentralNode));
    EXPECT_EQ(ui.dock->WindowDockId("RIGHT B"), 0xE3F0A7A5u);
    ui.MainFrame(kTwoLeafWindows);
    ui.MainFrame(kTwoLeafWindows);
    EXPECT_EQ(ImGui::FindWindowByName("RIGHT A")->Pos.x, root->pos.x);
}

TEST(DockLayer, DockMenuListsTheVisibleLeaves)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    std::vector<std::string> windows = kTwoLeafWindows;
    windows.push_back("NEW");
    for (int i = 0; i < 3; ++i)
        ui.MainFrame(windows);
    ImGuiWindow* w = ImGui::FindWindowByName("NEW");
    // Right-click on the title bar opens the dock menu; its "Dock into" entry lists the leaves.
    const ImVec2 title(w->Pos.x + 10, w->Pos.y + 5);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = title;
    ui.MainFrame(windows);
    io.MouseDown[1] = true;
    ui.MainFrame(windows);
    io.MouseDown[1] = false;
    ui.MainFrame(windows);
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* candidate : GImGui->Windows)
        if ((candidate->Flags & ImGuiWindowFlags_Popup) && candidate->Active)
            popup = candidate;
    ASSERT_NE(popup, nullptr);
    // Hover "Dock into" to open its menu, then click the first leaf ("LEFT").
    io.MousePos = ImVec2(popup->Pos.x + 20, popup->Pos.y + popup->WindowPadding.y + 5);
    for (int i = 0; i < 3; ++i)
        ui.MainFrame(windows);
    ImGuiWindow* sub = nullptr;
    for (ImGuiWindow* candidate : GImGui->Windows)
        if ((candidate->Flags & ImGuiWindowFlags_ChildMenu) && candidate->Active)
            sub = candidate;
    ASSERT_NE(sub, nullptr);
    const ImVec2 item(sub->Pos.x + 20, sub->Pos.y + sub->WindowPadding.y + 5);
    io.MousePos = item;
    ui.MainFrame(windows);
    io.MouseDown[0] = true;
    ui.MainFrame(windows);
    io.MouseDown[0] = false;
    ui.MainFrame(windows);
    EXPECT_EQ(ui.dock->WindowDockId("NEW"), 1u);
}

}  // namespace

namespace {

TEST(DockLayer, AWindowBegunBeforeTheDockSpaceStaysInItsLeaf)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    auto frame = [&] {
        ui.Frame([&] {
            // LEFT comes before the dock space, the others after it.
            if (ui.dock->Begin("LEFT"))
                ImGui::TextUnformatted("left");
            ui.dock->End();
            ui.dock->MainDockSpace();
            for (const char* name : {"RIGHT A", "RIGHT B"})
            {
                ui.dock->Begin(name);
                ui.dock->End();
            }
        });
    };
    for (int i = 0; i < 4; ++i)
        frame();
    const DockNode* left = ui.dock->FindNode(1);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->visible);
    EXPECT_TRUE(ui.dock->IsDocked(ImHashStr("LEFT")));
    ImGuiWindow* window = ImGui::FindWindowByName("LEFT");
    EXPECT_EQ(window->Pos.x, left->pos.x);
    EXPECT_EQ(window->Pos.y, left->pos.y);
    EXPECT_EQ(window->Size.x, left->size.x);
    EXPECT_EQ(window->Size.y, left->size.y);
    EXPECT_TRUE(window->Flags & ImGuiWindowFlags_NoTitleBar);
}

TEST(DockLayer, DockingIntoASplitDockSpaceTakesItsCentralNode)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    ui.MainFrame(kTwoLeafWindows);
    // The dock space holds a layout: the window goes to the central leaf, as the last tab.
    ASSERT_TRUE(ui.dock->DockWindow("LOGS", 0xE3F0A7A5));
    EXPECT_EQ(ui.dock->WindowDockId("LOGS"), 2u);
    EXPECT_EQ(ui.dock->WindowDockOrder("LOGS"), 2);
    EXPECT_TRUE(ui.dock->FindNode(0xE3F0A7A5)->children[0] != 0);
    std::vector<std::string> windows = kTwoLeafWindows;
    windows.push_back("LOGS");
    for (int i = 0; i < 2; ++i)
        ui.MainFrame(windows);
    EXPECT_TRUE(ui.dock->IsDocked(ImHashStr("LOGS")));
    EXPECT_TRUE(ImGui::FindWindowByName("LOGS")->Active);  // docking selects it
}

}  // namespace

namespace {

TEST(DockLayer, SelectingATabBringsItsWindowForward)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    for (int i = 0; i < 3; ++i)
        ui.MainFrame(kTwoLeafWindows);
    EXPECT_FALSE(ui.dock->SelectTab("NOT DOCKED"));
    ASSERT_TRUE(ui.dock->SelectTab("RIGHT B"));
    ui.MainFrame(kTwoLeafWindows);
    EXPECT_TRUE(ImGui::FindWindowByName("RIGHT B")->Active);
    EXPECT_FALSE(ImGui::FindWindowByName("RIGHT A")->Active);

    // A window opened only now: its selection holds until it is first begun.
    ASSERT_TRUE(ui.dock->SelectTab("NO ORDER"));
    std::vector<std::string> windows = kTwoLeafWindows;
    windows.push_back("NO ORDER");
    ui.MainFrame(windows);
    ui.MainFrame(windows);
    EXPECT_TRUE(ImGui::FindWindowByName("NO ORDER")->Active);
    EXPECT_EQ(ui.dock->FindNode(2)->selectedTabId, DockLayer::TabId(ImHashStr("NO ORDER")));
}

}  // namespace

namespace {

// A docked window taller than its leaf scrolls under its tab bar: scrolled to its end, its last
// line shows inside the window, and nothing of its content is drawn over the tab bar.
TEST(DockLayer, ADockedWindowTallerThanItsLeafScrollsToItsLastLineBelowTheTabBar)
{
    HeadlessImGui ui(ImVec2(1000, 600));
    UseProgramFaces();
    ui.LoadIni(kTwoLeafIni);
    bool scrollToEnd = false;
    ImVec2 firstMin, lastMax;
    float contentClipTop = 0.0f;
    auto frame = [&] {
        ui.Frame([&] {
            if (ImGui::BeginMainMenuBar())
            {
                ImGui::MenuItem("File");
                ImGui::EndMainMenuBar();
            }
            ui.dock->MainDockSpace();
            for (const std::string& name : kTwoLeafWindows)
            {
                if (ui.dock->Begin(name.c_str()))
                {
                    if (name == "LEFT")
                    {
                        contentClipTop = ImGui::GetWindowDrawList()->GetClipRectMin().y;
                        for (int i = 0; i < 80; ++i)
                        {
                            ImGui::Text("Line %d", i);
                            if (i == 0) firstMin = ImGui::GetItemRectMin();
                        }
                        lastMax = ImGui::GetItemRectMax();
                        if (scrollToEnd) ImGui::SetScrollY(ImGui::GetScrollMaxY());
                    }
                    else
                        ImGui::TextUnformatted(name.c_str());
                }
                ui.dock->End();
            }
        });
    };
    for (int i = 0; i < 3; ++i) frame();
    const DockNode* left = ui.dock->FindNode(1);
    ASSERT_NE(left, nullptr);
    const float tabBarBottom = left->pos.y + ImGui::GetFrameHeight();
    ImGuiWindow* window = ImGui::FindWindowByName("LEFT");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->ScrollbarY);
    EXPECT_GE(firstMin.y, tabBarBottom) << "the first line starts under the tab bar";

    scrollToEnd = true;
    frame();
    scrollToEnd = false;
    frame();
    frame();
    ASSERT_GT(window->Scroll.y, 0.0f);
    EXPECT_LE(lastMax.y, window->InnerRect.Max.y + 0.5f)
        << "scrolled to its end, the last line is still " << lastMax.y - window->InnerRect.Max.y << " px below the window";
    EXPECT_LT(firstMin.y, tabBarBottom) << "the first line scrolled away";
    EXPECT_GE(contentClipTop, tabBarBottom) << "the content is drawn over the tab bar";
}

TEST(DockLayer, AToolWindowDockedAloneCarriesThePinAndATabBesideAnotherDoesNot)
{
    // The tool windows begin through their window state as the program draws them; the pin
    // button of a window is pressed where it sits, left of the window's top-right square.
    HeadlessImGui ui(ImVec2(1000, 600));
    ui.LoadIni(kTwoLeafIni);
    VWindowBase left, rightA, rightB;
    left.open = rightA.open = rightB.open = true;
    auto frame = [&] {
        ui.Frame([&] {
            if (ImGui::BeginMainMenuBar())
            {
                ImGui::MenuItem("File");
                ImGui::EndMainMenuBar();
            }
            ui.dock->MainDockSpace();
            for (auto [state, name] : {std::pair{&left, "LEFT"}, {&rightA, "RIGHT A"}, {&rightB, "RIGHT B"}})
                if (state->Begin(name))
                {
                    ImGui::TextUnformatted(name);
                    ImGui::End();
                }
        });
    };
    for (int i = 0; i < 3; ++i) frame();
    struct Case
    {
        const char* window;
        bool pinned;
    } cases[] = {{"LEFT", true}, {"RIGHT A", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.window);
        ImGuiWindow* w = ImGui::FindWindowByName(c.window);
        ASSERT_NE(w, nullptr);
        const float h = ImGui::GetFrameHeight();
        const ImVec2 pin(w->Pos.x + w->Size.x - 1.5f * h, w->Pos.y + 0.5f * h);
        ui.Mouse(pin, false);
        frame();
        ui.Mouse(pin, true);
        frame();
        ui.Mouse(pin, false);
        frame();
        frame();
        EXPECT_EQ(w->StateStorage.GetBool(ImHashStr("##is_pinned", 0, w->ID), false), c.pinned);
    }
}

// The two orders in which the right leaf's two tabs are begun.
struct TabOrder
{
    const char* first;
    const char* second;
};
constexpr TabOrder kRightLeafOrders[] = {{"RIGHT A", "RIGHT B"}, {"RIGHT B", "RIGHT A"}};

// Where a window begun for the first time (a dialog that opens) stands and how large it is.
struct FreshWindow
{
    ImVec2 pos, size;
};
FreshWindow BeginFreshWindow()
{
    ImGui::Begin("FRESH", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::TextUnformatted("fresh");
    const FreshWindow fresh{ImGui::GetWindowPos(), ImGui::GetWindowSize()};
    ImGui::End();
    return fresh;
}

}  // namespace

TEST(DockLayer, AToolWindowBehindAnotherTabLeavesTheNextWindowItsOwnPlaceAndSize)
{
    // Of the two tabs of the right leaf one is behind the other and is not begun; begun as the
    // tool windows are, with the first-use size and during a layout reset, it must not hand its
    // place and size to the window that begins after it (a dialog opening the same frame).
    for (const TabOrder& c : kRightLeafOrders)
    {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        HeadlessImGui ui(ImVec2(1000, 600));
        ui.LoadIni(kTwoLeafIni);
        VWindowBase first, second;
        first.open = second.open = true;
        LayoutResetStamp = "20270103120000";
        ScopeExit clearStamp([] { LayoutResetStamp.clear(); });
        FreshWindow fresh;
        for (int i = 0; i < 3; ++i)
            ui.Frame([&] {
                ui.dock->MainDockSpace();
                for (auto [state, name] : {std::pair{&first, c.first}, {&second, c.second}})
                    if (state->Begin(name, 0, 1))
                    {
                        ImGui::TextUnformatted(name);
                        ImGui::End();
                    }
                // Begun the first time on the last frame, as a dialog that opens then.
                if (i < 2) return;
                fresh = BeginFreshWindow();
            });
        EXPECT_FALSE(fresh.size.x == 750.0f && fresh.size.y == 450.0f)
            << "the window took the hidden tab's first-use size";
        EXPECT_LT(fresh.size.x, 200.0f);
        EXPECT_EQ(fresh.pos.x, 60.0f);
        EXPECT_EQ(fresh.pos.y, 60.0f);
    }
}

TEST(DockLayer, AWindowBehindAnotherTabLeavesTheNextWindowItsOwnPlaceAndSize)
{
    // Begun through the dock layer with a place and size set for it, as a window set up for
    // ImGui::Begin is: a tab behind another is not begun, and what was set for it must not
    // reach the window that begins after it (a dialog opening the same frame).
    for (const TabOrder& c : kRightLeafOrders)
    {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        HeadlessImGui ui(ImVec2(1000, 600));
        ui.LoadIni(kTwoLeafIni);
        FreshWindow fresh;
        for (int i = 0; i < 3; ++i)
            ui.Frame([&] {
                ui.dock->MainDockSpace();
                for (const char* name : {c.first, c.second})
                {
                    ImGui::SetNextWindowPos(ImVec2(400, 300));
                    ImGui::SetNextWindowSize(ImVec2(500, 250));
                    if (ui.dock->Begin(name))
                        ImGui::TextUnformatted(name);
                    ui.dock->End();
                }
                // Begun the first time on the last frame, as a dialog that opens then.
                if (i < 2) return;
                fresh = BeginFreshWindow();
            });
        EXPECT_LT(fresh.size.x, 200.0f) << "the window took the hidden tab's size";
        EXPECT_EQ(fresh.pos.x, 60.0f);
        EXPECT_EQ(fresh.pos.y, 60.0f);
    }
}
