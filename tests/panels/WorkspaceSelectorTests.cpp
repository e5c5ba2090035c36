// The workspace selector in real frames over the real workspace manager and its files: a click
// saves the current layout and switches, the popup renames with the name check, built-in
// workspaces cannot be renamed or deleted, the neighbour items and the arrows of a long list;
// "New workspace" asks for a name in the menu bar's popup and the manager makes the workspace.
#include "MenuBarPanelsTestKit.h"

#include "ui/CapturedLog.h"
#include "core/util/Preferences.h"
#include "ui/workspace/WorkspaceManager.h"

#include <algorithm>
#include <memory>

namespace
{
using menubartest::MenuBarTest;
constexpr const char* kPopup = "workspace_select##add_menu";
constexpr const char* kPlaceholder = "<placeholder/>";

class WorkspaceSelectorTest : public MenuBarTest
{
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        ResetManager();
        manager().folder = folders.Folder() / "Workspaces";
        std::filesystem::create_directories(manager().folder);
        WorkspaceSelectorOffset() = 0;
    }
    void TearDown() override
    {
        ResetManager();
        MenuBarTest::TearDown();
    }
    static WorkspaceManager& manager() { return GetWorkspaceManager(); }
    static void ResetManager()
    {
        WorkspaceManager& m = manager();
        m.list.clear();
        m.currentIndex = -1;
        m.pendingSwitchIndex = WorkspaceManager::kNoPendingSwitch;
        m.pendingAction = WorkspaceAction_None;
        m.pendingTarget = nullptr;
        m.nameBuffer.clear();
        m.newWorkspacePopupRequest = false;
        m.pendingNewName.clear();
    }
    // A user workspace with a file (index >= 0) or a built-in one without.
    WorkspaceEntry* Add(const std::string& name, int index)
    {
        auto entry = std::make_unique<WorkspaceEntry>();
        entry->name = name;
        entry->index = index;
        if (index >= 0)
        {
            entry->filePath = manager().folder / (name + ".xml");
            vxtest::WriteFile(entry->filePath, kPlaceholder);
        }
        manager().list.push_back(std::move(entry));
        return manager().list.back().get();
    }
    bool Button(const std::string& label, ImVec2& at, bool* enabled = nullptr)
    {
        for (const PlacedSelectorItem& item : PlacedWorkspaceSelectorItems())
            if (item.label == label)
            {
                at = Centre(item.min, item.max);
                if (enabled) *enabled = item.enabled;
                return true;
            }
        return false;
    }
    void OpenMenuOf(const std::string& label)
    {
        Frame();
        ImVec2 at;
        ASSERT_TRUE(Button(label, at)) << label;
        Click(at, 1);
        ASSERT_TRUE(PopupOpen(kPopup));
    }
    // Replaces the name field's text and leaves the field with Enter.
    void EnterName(const std::string& name, const char* field = "Name##workspace_name")
    {
        ImGuiWindow* popup = TopPopup();
        ASSERT_TRUE(ClickItem(popup, field));
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        Press('a');
        io.KeyCtrl = false;
        if (name.empty()) Press(8);
        else Type(name.c_str());
        Press(UiKey_Enter);
    }
    CapturedLog log;
};

TEST_F(WorkspaceSelectorTest, AClickSavesTheCurrentLayoutAndSwitches)
{
    Add("Basic", -1);
    WorkspaceEntry* show = Add("Show", 0);
    Add("Rehearsal", 1);
    manager().currentIndex = show->index;
    Frame();
    ImVec2 at;
    ASSERT_TRUE(Button("Rehearsal", at));
    Click(at);
    EXPECT_EQ(manager().pendingSwitchIndex, 1);
    // The layout being left was written into its own file first.
    EXPECT_NE(vxtest::ReadFile(show->filePath), kPlaceholder);
    EXPECT_EQ(vxtest::ReadFile(manager().folder / "Rehearsal.xml"), kPlaceholder);
}

TEST_F(WorkspaceSelectorTest, RenamingChecksTheNameAndKeepsTheOldOneWhenItFails)
{
    Add("Show", 0);
    WorkspaceEntry* rehearsal = Add("Rehearsal", 1);
    manager().currentIndex = 0;
    OpenMenuOf("Rehearsal");
    struct Case
    {
        const char* name;
        const char* warning;
    };
    for (const Case& c : {Case{"", "Name is empty."}, Case{"Bad/name", "Name contains invalid characters."},
                          Case{"Show", "Workspace with this name already exists."}})
    {
        EnterName(c.name);
        EXPECT_TRUE(log.Has("Workspaces", c.warning)) << c.name;
        EXPECT_EQ(manager().pendingAction, WorkspaceAction_None) << c.name;
        EXPECT_TRUE(PopupOpen(kPopup)) << c.name;
    }
    EnterName("Dress 2");
    EXPECT_FALSE(PopupOpen(kPopup));
    EXPECT_EQ(manager().pendingAction, WorkspaceAction_Rename);
    EXPECT_EQ(manager().pendingTarget, rehearsal);
    manager().ProcessPendingAction();
    EXPECT_EQ(rehearsal->name, "Dress 2");
    EXPECT_TRUE(std::filesystem::exists(manager().folder / "Dress 2.xml"));
    EXPECT_FALSE(std::filesystem::exists(manager().folder / "Rehearsal.xml"));
    Frame();
    ImVec2 at;
    EXPECT_TRUE(Button("Dress 2", at));
}

// A workspace named longer than a fixed field keeps its whole name when renamed in the popup:
// cut to the field, the name took no typed letter, and an edit renamed it to the cut name.
TEST_F(WorkspaceSelectorTest, ALongNameIsRenamedWhole)
{
    Add("Show", 0);
    const std::string name(200, 'w');
    WorkspaceEntry* wide = Add(name, 1);
    manager().currentIndex = 0;
    Frames(2);
    OpenMenuOf(name);
    ASSERT_TRUE(ClickItem(TopPopup(), "Name##workspace_name"));
    Type("x");
    Press(UiKey_Enter);
    EXPECT_FALSE(PopupOpen(kPopup));
    ASSERT_EQ(manager().pendingAction, WorkspaceAction_Rename);
    manager().ProcessPendingAction();
    EXPECT_EQ(wide->name.size(), name.size() + 1);
    EXPECT_EQ(std::count(wide->name.begin(), wide->name.end(), 'w'), 200);
}

TEST_F(WorkspaceSelectorTest, ABuiltInWorkspaceCannotBeRenamedOrDeletedButCanBeReset)
{
    WorkspaceEntry* basic = Add("Basic", -1);
    Add("Show", 0);
    manager().currentIndex = -1;
    OpenMenuOf("Basic");
    ImGuiWindow* popup = TopPopup();
    ImVec2 field;
    ASSERT_TRUE(FindItem(popup, "Name##workspace_name", field));
    Click(field);
    Type("X");
    EXPECT_EQ(GImGui->ActiveId, 0u);  // the disabled field takes no keys
    ImVec2 item;
    ASSERT_TRUE(FindItem(popup, "Delete", item));
    Click(item);
    EXPECT_EQ(manager().pendingAction, WorkspaceAction_None);
    EXPECT_TRUE(PopupOpen(kPopup));
    ASSERT_TRUE(ClickItem(popup, "Reset default workspace"));
    EXPECT_EQ(manager().pendingAction, WorkspaceAction_ResetToBuiltin);
    EXPECT_EQ(manager().pendingTarget, basic);
    EXPECT_FALSE(PopupOpen(kPopup));
}

TEST_F(WorkspaceSelectorTest, NeighbourItemsStopAtTheEndsOfTheList)
{
    Add("Show", 0);
    Add("Rehearsal", 1);
    manager().currentIndex = 1;
    OpenMenuOf("Rehearsal");
    ImGuiWindow* popup = TopPopup();
    ImVec2 next;
    ASSERT_TRUE(FindItem(popup, "Next workspace", next));
    Click(next);
    EXPECT_EQ(manager().pendingSwitchIndex, WorkspaceManager::kNoPendingSwitch);
    EXPECT_TRUE(PopupOpen(kPopup));
    // "Reset default workspace" only for a built-in name.
    ImVec2 reset;
    EXPECT_FALSE(FindItem(popup, "Reset default workspace", reset));
    ASSERT_TRUE(ClickItem(popup, "Previous workspace"));
    EXPECT_EQ(manager().pendingSwitchIndex, 0);
    EXPECT_FALSE(PopupOpen(kPopup));
}

// Leaving a workspace by its menu's neighbour items keeps the layout arranged in it, as a click
// on another workspace's button does: the file of the workspace left is written before the
// switch, and the neighbour's file is not touched.
TEST_F(WorkspaceSelectorTest, TheNeighbourItemsSaveTheLayoutBeingLeft)
{
    struct Case
    {
        const char* item;
        const char* neighbour;
        int requested;
    };
    for (const Case& c : {Case{"Previous workspace", "Show", 0}, Case{"Next workspace", "Dress", 2}})
    {
        SCOPED_TRACE(c.item);
        ResetManager();
        Add("Show", 0);
        WorkspaceEntry* rehearsal = Add("Rehearsal", 1);
        Add("Dress", 2);
        manager().currentIndex = rehearsal->index;
        OpenMenuOf("Rehearsal");
        ASSERT_TRUE(ClickItem(TopPopup(), c.item));
        EXPECT_EQ(manager().pendingSwitchIndex, c.requested);
        EXPECT_NE(vxtest::ReadFile(rehearsal->filePath), kPlaceholder) << "the layout left was not saved";
        EXPECT_EQ(vxtest::ReadFile(manager().folder / (std::string(c.neighbour) + ".xml")), kPlaceholder);
    }
}

// On a laptop's main window (1280 px and less) the status bar's items crowd the menu bar: the
// three built-in workspaces still stand whole beside the menus, with no arrows, and the status
// items give way from their left end (the project's name first), the statistics button last.
TEST_F(WorkspaceSelectorTest, TheBuiltInWorkspacesStandWholeOnANarrowMainWindow)
{
    for (const char* name : {"Basic", "Playback", "Mapping"}) Add(name, -1 - static_cast<int>(manager().list.size()));
    manager().currentIndex = -1;
    GetTopStatusBarLinks().projectName = [] { return std::string("A show with a long name for the festival stage"); };
    for (float width : {700.0f, 900.0f, 1100.0f, 1280.0f})
    {
        SCOPED_TRACE(width);
        ImGui::GetIO().DisplaySize = ImVec2(width, 800.0f);
        Frame();
        Frame();
        ImVec2 at;
        EXPECT_FALSE(Button("##left", at)) << "the workspaces need the arrows";
        for (const char* name : {"Basic", "Playback", "Mapping"}) EXPECT_TRUE(Button(name, at)) << name;
        bool stats = false;
        for (const PlacedStatusItem& item : PlacedTopStatusBarItems()) stats = stats || item.name == "stats";
        EXPECT_TRUE(stats) << "the statistics button went";
    }
    GetTopStatusBarLinks().projectName = nullptr;
}

TEST_F(WorkspaceSelectorTest, ArrowsScrollALongListAndStopAtItsEnds)
{
    for (int i = 0; i < 24; ++i) Add("W" + std::to_string(i), i);
    manager().currentIndex = 0;
    Frame();
    ImVec2 left, right;
    bool leftOn = true, rightOn = false;
    ASSERT_TRUE(Button("##left", left, &leftOn));
    ASSERT_TRUE(Button("##right", right, &rightOn));
    EXPECT_FALSE(leftOn);
    EXPECT_TRUE(rightOn);
    ImVec2 first;
    EXPECT_TRUE(Button("W0", first));

    int clicks = 0;
    while (rightOn && clicks < 30)
    {
        Click(right);
        ++clicks;
        Frame();  // the arrows' state as the new offset leaves it
        ASSERT_TRUE(Button("##right", right, &rightOn));
    }
    EXPECT_LT(clicks, 24);
    EXPECT_EQ(WorkspaceSelectorOffset(), clicks);
    // From there on every button fits, the last one among them.
    ImVec2 last;
    EXPECT_TRUE(Button("W23", last));
    EXPECT_FALSE(Button("W0", first));
    ASSERT_TRUE(Button("##left", left, &leftOn));
    EXPECT_TRUE(leftOn);
    Click(left);
    EXPECT_EQ(WorkspaceSelectorOffset(), clicks - 1);
    Frame();
    ASSERT_TRUE(Button("##right", right, &rightOn));
    EXPECT_TRUE(rightOn);
}
}  // namespace

TEST_F(WorkspaceSelectorTest, NewWorkspaceAsksForANameAndShowsTheLayoutUnderIt)
{
    constexpr const char* kNewPopup = "New workspace";
    constexpr const char* kField = "Name##new_workspace";
    WorkspaceEntry* show = Add("Show", 0);
    Add("Workspace_1", 1);
    manager().currentIndex = show->index;
    OpenMenuOf("Show");
    ASSERT_TRUE(ClickItem(TopPopup(), "New workspace"));
    // The selector's menu closes; the menu bar's popup opens with a free name.
    Frame();
    EXPECT_FALSE(PopupOpen(kPopup));
    ASSERT_TRUE(PopupOpen(kNewPopup));
    Frames(2);  // the keyboard focus asked for lands in the frame after
    ImGuiInputTextState* field = ImGui::GetInputTextState(ImHashStr(kField, 0, TopPopup()->ID));
    ASSERT_NE(field, nullptr) << "the name field has the keyboard";
    EXPECT_EQ(std::string(field->TextA.Data), "Workspace_2");

    // A name the check refuses creates nothing, and the popup stays.
    for (const char* refused : {"", "Bad/name", "Show"})
    {
        EnterName(refused, kField);
        EXPECT_TRUE(PopupOpen(kNewPopup)) << refused;
        EXPECT_TRUE(manager().pendingNewName.empty()) << refused;
    }
    EnterName("Stage", kField);
    EXPECT_FALSE(PopupOpen(kNewPopup));
    EXPECT_EQ(manager().pendingNewName, "Stage");

    // The next per-frame step writes the live layout under the new name and shows it; the
    // workspace left keeps its layout in its own file.
    manager().FrameStep();
    const WorkspaceEntry* stage = manager().FindEntryByName("Stage");
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(manager().currentIndex, stage->index);
    EXPECT_EQ(stage->filePath, manager().folder / "Stage.xml");
    const std::string saved = vxtest::ReadFile(stage->filePath);
    EXPECT_NE(saved.find("<setup>"), std::string::npos) << saved;
    EXPECT_NE(vxtest::ReadFile(show->filePath), kPlaceholder);
    std::string stored;
    GetPreferenceString("Workspace", stored, false);
    EXPECT_EQ(stored, "Stage");
    EXPECT_TRUE(log.Has("Workspaces", "\"Stage\" created"));
    Frame();
    ImVec2 at;
    EXPECT_TRUE(Button("Stage", at));
}
