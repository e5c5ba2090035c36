// The tool windows pass in real Dear ImGui frames: its fixed order, closed windows, the notices
// of Primary-only windows on other machines, the PJLink scan button, Escape over the DMX
// windows and the spacing of the layer editors' step.
#include "UiTestKit.h"

#include "core/util/MachineEntry.h"
#include "ui/ToolWindowsPass.h"
#include "ui/WindowRegistry.h"

#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
class LocalMachine : public MachineEntry
{
public:
    explicit LocalMachine(int32_t role) : mRole(role) {}
    int32_t NodeRole() const override { return mRole; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return mName; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mName; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    int32_t mRole;
    std::string mName = "local";
};

class ToolWindowsPassTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        if (!WindowRegistry) BuildWindowRegistry();
        CloseAllWindows();
        ClearToolWindowSteps();
        for (int i = 0; i < kWindowCount; ++i) SetRegistryWindowDrawer(i, nullptr);
        MachineEntryList().clear();
    }
    void TearDown() override
    {
        ClearToolWindowSteps();
        for (int i = 0; i < kWindowCount; ++i) SetRegistryWindowDrawer(i, nullptr);
        CloseAllWindows();
        MachineEntryList().clear();
        ImGuiDemoWindowSwitch() = false;
        UiFrameTest::TearDown();
    }
    void Open(int index) { RegistryEntry(index)->window->open = true; }
    std::unique_ptr<LocalMachine> machine;
    void BeLocal(int32_t role)
    {
        machine = std::make_unique<LocalMachine>(role);
        MachineEntryList().push_back(machine.get());
    }
};

TEST_F(ToolWindowsPassTest, TheStepsAreNumberedInOrderWithTheirWindows)
{
    for (int i = 0; i < kToolWindowStepCount; ++i) EXPECT_EQ(kToolWindowSteps[i].number, i + 1);
    struct Case
    {
        int step;
        std::vector<int> windows;
    } cases[] = {{1, {7}},  {2, {9}},       {3, {8}},  {4, {0}},  {5, {44}}, {6, {}},       {8, {15}}, {9, {26}},
                 {12, {1}}, {14, {10}},     {15, {13}}, {16, {11}}, {17, {43}}, {19, {2}},  {21, {17}}, {24, {6}},
                 {25, {5}}, {28, {38}},     {29, {27, 36}}, {31, {28, 39, 41}}, {33, {14}}, {34, {25}}, {37, {}}};
    for (const Case& c : cases)
    {
        std::vector<int> windows;
        for (int index : kToolWindowSteps[c.step - 1].windows)
            if (index >= 0) windows.push_back(index);
        EXPECT_EQ(windows, c.windows) << "step " << c.step;
        for (int index : c.windows) EXPECT_EQ(ToolWindowStepOfRegistryWindow(index), c.step);
    }
    // Windows drawn outside the ordered steps.
    for (int index : {19, 20, 21, 22, 23, 24, 30}) EXPECT_EQ(ToolWindowStepOfRegistryWindow(index), 0) << index;
}

TEST_F(ToolWindowsPassTest, EveryWindowIsDrawnOnceInThePassOrder)
{
    // Each registry body and each owner's slot writes what it is; every window is open.
    std::vector<std::string> drawn;
    for (int i = 0; i < kWindowCount; ++i)
    {
        Open(i);
        SetRegistryWindowDrawer(i, [i, &drawn] { drawn.push_back("w" + std::to_string(i)); });
    }
    for (const ToolWindowStepRow& row : kToolWindowSteps)
        if (row.windows[0] < 0 && !(row.rules & ToolStepRule_DemoWindow))
            ToolWindowStep(row.number).draw = [n = row.number, &drawn] { drawn.push_back("s" + std::to_string(n)); };
    // Step 14's owner draws the window whole when it has bound its slot.
    ToolWindowStep(14).draw = [&drawn] { drawn.push_back("s14"); };
    // Primary: the Primary-only windows draw their bodies; PJLink draws its own lines.
    RawFrame([] { DrawToolWindows(); });

    std::vector<std::string> expected;
    for (int i = 0; i < kWindowCount; ++i)
        if (ToolWindowStepOfRegistryWindow(i) == 0) expected.push_back("w" + std::to_string(i));
    for (const ToolWindowStepRow& row : kToolWindowSteps)
    {
        if (row.rules & (ToolStepRule_DemoWindow | ToolStepRule_ScanButton)) continue;
        if (row.windows[0] < 0 || row.number == 14)
        {
            expected.push_back("s" + std::to_string(row.number));
            continue;
        }
        for (int index : row.windows)
            if (index >= 0) expected.push_back("w" + std::to_string(index));
    }
    EXPECT_EQ(drawn, expected);
    // A few fixed neighbours of the table, spelled out.
    auto at = [&](const std::string& s) { return std::find(drawn.begin(), drawn.end(), s) - drawn.begin(); };
    EXPECT_LT(at("w21"), at("w7"));   // Properties before the ordered steps, Logs first among them
    EXPECT_LT(at("w7"), at("w9"));    // Logs, Debugger, Console
    EXPECT_LT(at("w9"), at("w8"));
    EXPECT_LT(at("s6"), at("w15"));   // layer editors before Okul 1.0
    EXPECT_LT(at("w13"), at("w11"));  // Performance before Project settings
    EXPECT_LT(at("s18"), at("w2"));   // stage object editors before Devices
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "w10"), 0);  // Preferences: its owner drew step 14
}

TEST_F(ToolWindowsPassTest, PropertiesOpensWithoutTheFirstUseSize)
{
    Open(21);
    Open(7);
    RawFrame([] { DrawToolWindows(); });
    RawFrame([] { DrawToolWindows(); });
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGuiWindow* logs = ImGui::FindWindowByName("LOGS");
    ImGuiWindow* properties = ImGui::FindWindowByName("PROPERTIES");
    ASSERT_NE(logs, nullptr);
    ASSERT_NE(properties, nullptr);
    EXPECT_FLOAT_EQ(logs->Size.x, display.x * 0.75f);
    EXPECT_NE(properties->Size.x, display.x * 0.75f);
}

TEST_F(ToolWindowsPassTest, AClosedWindowDrawsNothing)
{
    int bodies = 0;
    SetRegistryWindowDrawer(11, [&bodies] { ++bodies; });
    RawFrame([] { DrawToolWindows(); });
    EXPECT_EQ(bodies, 0);
    EXPECT_EQ(ImGui::FindWindowByName("PROJECT SETTINGS"), nullptr);
    Open(11);
    RawFrame([] { DrawToolWindows(); });
    EXPECT_EQ(bodies, 1);
    ImGuiWindow* window = ImGui::FindWindowByName("PROJECT SETTINGS");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Active);
    RegistryEntry(11)->window->open = false;
    RawFrame([] { DrawToolWindows(); });
    RawFrame([] { DrawToolWindows(); });
    EXPECT_EQ(bodies, 1);
    EXPECT_FALSE(window->Active);
}

TEST_F(ToolWindowsPassTest, OtherMachinesShowOnlyTheNoticesOfPrimaryOnlyWindows)
{
    int okulBodies = 0, pjlinkLists = 0;
    SetRegistryWindowDrawer(15, [&okulBodies] { ++okulBodies; });
    SetRegistryWindowDrawer(26, [&okulBodies] { ++okulBodies; });
    GetPJLinkWindowLinks().drawWindow = [&pjlinkLists] { ++pjlinkLists; };
    GetPJLinkWindowLinks().sendSearch = [] {};
    for (int index : {15, 26, 38}) Open(index);

    struct Case
    {
        int32_t role;
        bool primary;
    } cases[] = {{MachineRole_Secondary, false}, {MachineRole_Backup, false}, {MachineRole_Editor, false},
                 {MachineRole_Primary, true}};
    const char* okul = "Okul is only enabled on Primary machine.";
    const char* pjlink = "PJLink only operates on the Primary machine.";
    for (const Case& c : cases)
    {
        MachineEntryList().clear();
        BeLocal(c.role);
        for (int frame = 0; frame < 2; ++frame) RawFrame([] { DrawToolWindows(); });
        okulBodies = pjlinkLists = 0;
        RawFrame([] { DrawToolWindows(); });
        // Elsewhere the window holds its one line and nothing else: the content is that text.
        for (const auto& [title, notice] : {std::pair{"OKUL 1.0", okul}, {"OKUL 2.0 (BETA)", okul}, {"PJLINK", pjlink}})
        {
            ImGuiWindow* window = ImGui::FindWindowByName(title);
            ASSERT_NE(window, nullptr) << title;
            const ImVec2 text = ImGui::CalcTextSize(notice);
            if (!c.primary)
            {
                EXPECT_FLOAT_EQ(window->ContentSize.x, text.x) << title << " " << c.role;
                EXPECT_FLOAT_EQ(window->ContentSize.y, text.y) << title << " " << c.role;
            }
        }
        EXPECT_EQ(okulBodies, c.primary ? 2 : 0) << c.role;
        EXPECT_EQ(pjlinkLists, c.primary ? 1 : 0) << c.role;
        // The scan button exists only on the Primary.
        ImGuiWindow* window = ImGui::FindWindowByName("PJLINK");
        MouseTo(window->ContentRegionRect.Min.x + 20.0f, window->ContentRegionRect.Min.y + 5.0f);
        RawFrame([] { DrawToolWindows(); });
        RawFrame([] { DrawToolWindows(); });
        EXPECT_EQ(GImGui->HoveredId == ImHashStr("Scan Network", 0, window->ID), c.primary) << c.role;
        MouseTo(-100.0f, -100.0f);
    }
}

TEST_F(ToolWindowsPassTest, PJLinkScanButtonSearchesAndShowsTheRunningScan)
{
    BeLocal(MachineRole_Primary);
    bool scanning = false;
    int searches = 0, lists = 0;
    PJLinkWindowLinks& links = GetPJLinkWindowLinks();
    links.scanning = [&scanning] { return scanning; };
    links.sendSearch = [&searches, &scanning] {
        ++searches;
        scanning = true;
    };
    links.drawWindow = [&lists] { ++lists; };
    Open(38);
    RawFrame([] { DrawToolWindows(); });
    RawFrame([] { DrawToolWindows(); });
    ImGuiWindow* window = ImGui::FindWindowByName("PJLINK");
    ASSERT_NE(window, nullptr);
    const ImVec2 button(window->ContentRegionRect.Min.x + 20.0f, window->ContentRegionRect.Min.y + 5.0f);
    auto click = [this] {
        MouseDown(true);
        RawFrame([] { DrawToolWindows(); });
        MouseDown(false);
        RawFrame([] { DrawToolWindows(); });
    };
    MouseTo(button.x, button.y);
    RawFrame([] { DrawToolWindows(); });
    EXPECT_EQ(GImGui->HoveredId, ImHashStr("Scan Network", 0, window->ID));
    click();
    EXPECT_EQ(searches, 1);

    // While the search runs: the disabled "Scanning..." button alone, which starts nothing.
    lists = 0;
    RawFrame([] { DrawToolWindows(); });
    EXPECT_EQ(lists, 0);
    EXPECT_NE(GImGui->HoveredId, ImHashStr("Scan Network", 0, window->ID));
    click();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(lists, 0);
    EXPECT_FLOAT_EQ(window->ContentSize.y, ImGui::GetFrameHeight());

    // The search over: the button and the list again.
    scanning = false;
    RawFrame([] { DrawToolWindows(); });
    RawFrame([] { DrawToolWindows(); });
    EXPECT_EQ(GImGui->HoveredId, ImHashStr("Scan Network", 0, window->ID));
    EXPECT_GE(lists, 1);
}

TEST_F(ToolWindowsPassTest, EscapeOverTheDmxWindowsClearsTheirSelection)
{
    int clearedIn = 0, clearedOut = 0;
    ToolWindowStep(24).escape = [&clearedIn] { ++clearedIn; };
    ToolWindowStep(25).escape = [&clearedOut] { ++clearedOut; };
    Open(6);
    RawFrame([] { DrawToolWindows(); });
    RawFrame([] { DrawToolWindows(); });
    ImGuiWindow* window = ImGui::FindWindowByName("DMX IN");
    ASSERT_NE(window, nullptr);
    auto pressEscape = [this] {
        Key(UiKey_Escape, true);
        RawFrame([] { DrawToolWindows(); });
        Key(UiKey_Escape, false);
        RawFrame([] { DrawToolWindows(); });
    };
    // Elsewhere: nothing.
    MouseTo(window->Pos.x + window->Size.x + 50.0f, window->Pos.y + window->Size.y + 50.0f);
    RawFrame([] { DrawToolWindows(); });
    pressEscape();
    EXPECT_EQ(clearedIn, 0);
    // Over the DMX In window: its selection, not the DMX Out one.
    MouseTo(window->Pos.x + window->Size.x * 0.5f, window->Pos.y + window->Size.y * 0.5f);
    RawFrame([] { DrawToolWindows(); });
    pressEscape();
    EXPECT_EQ(clearedIn, 1);
    EXPECT_EQ(clearedOut, 0);
}

TEST_F(ToolWindowsPassTest, TheLayerStepSetsItsSpacingOnlyWithLayerOwners)
{
    ImGui::GetStyle().WindowPadding = ImVec2(3.0f, 5.0f);
    bool owners = false;
    ImVec2 seen(-1.0f, -1.0f), after(-1.0f, -1.0f);
    ToolWindowStepSlots& layers = ToolWindowStep(6);
    layers.active = [&owners] { return owners; };
    layers.draw = [&seen] { seen = ImGui::GetStyle().WindowPadding; };
    ToolWindowStep(7).draw = [&after] { after = ImGui::GetStyle().WindowPadding; };
    RawFrame([] { DrawToolWindows(); });
    EXPECT_EQ(seen.x, 3.0f);
    EXPECT_EQ(seen.y, 5.0f);
    EXPECT_EQ(GImGui->StyleVarStack.Size, 0);
    owners = true;
    RawFrame([] { DrawToolWindows(); });
    EXPECT_EQ(seen.x, 8.0f);
    EXPECT_EQ(seen.y, 8.0f);
    EXPECT_EQ(after.x, 3.0f);  // popped before the next step
    EXPECT_EQ(after.y, 5.0f);
}

TEST_F(ToolWindowsPassTest, TheDemoWindowFollowsItsSwitch)
{
    RawFrame([] { DrawToolWindows(); });
    EXPECT_EQ(ImGui::FindWindowByName("Dear ImGui Demo"), nullptr);
    ImGuiDemoWindowSwitch() = true;
    RawFrame([] { DrawToolWindows(); });
    EXPECT_NE(ImGui::FindWindowByName("Dear ImGui Demo"), nullptr);
}
}  // namespace
