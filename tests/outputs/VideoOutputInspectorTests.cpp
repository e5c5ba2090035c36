// The output's menu in real Dear ImGui frames with synthetic clicks: the settings each override
// mode shows, Freeze as one undo step, Delete raising the delete request, Export writing the
// shown picture.
#include "stage/outputs/VideoOutput.h"

#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"
#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"
#include "outputs/VideoOutputTestKit.h"
#include "support/Utf8Check.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
class VideoOutputInspectorTest : public uitest::PanelHarness<vxtest::VideoOutputTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 980), [this] {
            if (shown) shown->DrawInspector();
        });
    }
    // The y of the item with this label in the panel, searched from `top` down; -1 where
    // there is none. Passing over "Content override" opens its submenu over the rows below.
    float Find(const char* label, float top = 0.0f)
    {
        ImGui::NewFrame();
        ImGui::Begin(uitest::kPanelWindow);
        const ImGuiID wanted = ImGui::GetID(label);
        ImGui::End();
        ImGui::Render();
        for (const auto& [id, y] : ItemsDown(20.0f, top, 900.0f))
            if (id == wanted) return y;
        return -1.0f;
    }

    // "Map to discovered" opened by passing over it: its list, or null when it did not open.
    const ImGuiWindow* OpenMapToDiscovered()
    {
        const float menu = Find("Map to discovered");
        if (menu < 0.0f) return nullptr;
        Mouse(20.0f, menu + 1.0f, false);
        Redraw();
        Redraw();
        const ImGuiWindow* list = nullptr;
        for (const ImGuiWindow* w : GImGui->Windows)
            if (w->WasActive && (w->Flags & ImGuiWindowFlags_Popup) && std::string(w->Name).find("##Menu") != std::string::npos)
                list = w;
        return list;
    }

    HeadlessImGui imgui{ImVec2(1280, 1000)};
    VideoOutput* shown = nullptr;
};

TEST_F(VideoOutputInspectorTest, EachOverrideModeShowsItsOwnSettings)
{
    shown = Output();
    struct Case
    {
        int32_t mode;
        const char* label;
        bool present;
    } cases[] = {
        {0, "1/Column##thick", false},       {9, "1/Column##thick", true},     {11, "Line thickness##thick", true},
        {12, "Symbols", true},               {8, "Circle box size##thick", true}, {1, "Circle box size##thick", false},
    };
    for (const Case& c : cases)
    {
        shown->Override.SetSilently(c.mode);
        // Below the "Content override" menu row.
        EXPECT_EQ(Find(c.label, 136.0f) >= 0.0f, c.present) << c.mode << " " << c.label;
    }
}

TEST_F(VideoOutputInspectorTest, FreezeIsOneUndoStepAndDeleteOnlyRaisesTheRequest)
{
    vxtest::LogCapture log;
    shown = Output();
    shown->Name.SetText("Main");
    undo->ClearHistory();
    const float freeze = Find("Freeze");
    ASSERT_GE(freeze, 0.0f);
    Click(20.0f, freeze + 1.0f);
    EXPECT_TRUE(shown->Freeze.Value());
    EXPECT_TRUE(env.recountFrozen);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_GE(Find("Unfreeze"), 0.0f);

    const float del = Find("Delete");
    ASSERT_GE(del, 0.0f);
    Click(20.0f, del + 1.0f);
    EXPECT_TRUE(shown->DeleteRequested);
    EXPECT_TRUE(log.Contains("Removing \"Main\""));
    EXPECT_TRUE(IsObjectListed(shown));
    // Enable and Unmap belong to mapped outputs only.
    EXPECT_LT(Find("Enable"), 0.0f);
    shown->Mapped.SetSilently(true);
    EXPECT_GE(Find("Enable"), 0.0f);
}

// "Map to discovered" with the cluster on: this machine's displays and those another machine of
// the group reported, each with its Map and +Enable; +Enable on the other machine's display
// gives the output to that machine there, as one undo step.
TEST_F(VideoOutputInspectorTest, MapToDiscoveredOffersTheDisplaysOfTheGroupsOtherMachines)
{
    struct GroupPeer : vxtest::TestMachine
    {
        using TestMachine::TestMachine;
        std::string GroupName() const override { return group; }
        std::string group;
    };
    vxtest::LogCapture log;
    vxtest::TestMachine local("10.0.0.1");
    GroupPeer peer("10.0.0.9", MachineRole_Secondary);
    peer.group = local.MachineName();
    peer.SetReportedDisplays({DisplayInfo{1920, 0, 5760, 2160, 60}}, 0);
    GroupPeer stranger("10.0.0.7", MachineRole_Secondary);
    stranger.group = "another group";
    stranger.SetReportedDisplays({DisplayInfo{0, 0, 1280, 720, 60}}, 0);
    MachineEntryList() = {&local, &peer, &stranger};
    env.clusterEnabled = [] { return true; };
    env.localDisplays = {{0, 0, 1920, 1080, 60}};
    shown = Output();
    shown->Name.SetText("Wall");
    undo->ClearHistory();

    const ImGuiWindow* list = OpenMapToDiscovered();
    ASSERT_NE(list, nullptr);
    // The "+Enable" column is the list's last.
    const float x = list->Pos.x + list->Size.x - 24.0f;
    const auto buttons = PopupEntriesDown(x, list->Pos.y, list->Pos.y + list->Size.y);
    ASSERT_EQ(buttons.size(), 2u) << "this machine's display and the group peer's, not the other group's";
    Click(x, buttons[1].second + 2.0f);
    EXPECT_EQ(shown->Owner.Value(), &peer);
    EXPECT_EQ(shown->Position.Value(), glm::ivec2(1920, 0));
    EXPECT_TRUE(shown->Mapped.Value());
    EXPECT_TRUE(shown->Bound.Value());
    EXPECT_TRUE(log.Contains("\"Wall\" mapped to 1920 x 0 and enabled"));
    EXPECT_EQ(undo->History().size(), 1u);
    MachineEntryList().clear();
}

// A peer's display whose reported edges give no size (the wrong way round, or at the two ends of
// the integer range) is no row of "Map to discovered"; its sound display still is.
TEST_F(VideoOutputInspectorTest, MapToDiscoveredLeavesOutAPeersDisplaysOfNoSize)
{
    struct GroupPeer : vxtest::TestMachine
    {
        using TestMachine::TestMachine;
        std::string GroupName() const override { return group; }
        std::string group;
    };
    vxtest::TestMachine local("10.0.0.1");
    GroupPeer peer("10.0.0.9", MachineRole_Secondary);
    peer.group = local.MachineName();
    peer.SetReportedDisplays({DisplayInfo{INT32_MIN, 0, INT32_MAX, 1080, 60}, DisplayInfo{0, INT32_MIN, 1920, INT32_MAX, 60},
                              DisplayInfo{500, 0, 100, 1080, 60}, DisplayInfo{0, 0, 1280, 800, 60}},
                             3);
    EXPECT_EQ(peer.ReportedDisplays().size(), 1u);
    EXPECT_EQ(peer.ReportedGuiDisplay(), 0);
    MachineEntryList() = {&local, &peer};
    env.clusterEnabled = [] { return true; };
    env.localDisplays = {{0, 0, 1920, 1080, 60}};
    shown = Output();
    shown->Name.SetText("Wall");

    const ImGuiWindow* list = OpenMapToDiscovered();
    ASSERT_NE(list, nullptr);
    const float x = list->Pos.x + list->Size.x - 24.0f;
    const auto buttons = PopupEntriesDown(x, list->Pos.y, list->Pos.y + list->Size.y);
    ASSERT_EQ(buttons.size(), 2u) << "this machine's display and the peer's 1280 x 800 only";
    Click(x, buttons[1].second + 2.0f);
    EXPECT_EQ(shown->Owner.Value(), &peer);
    EXPECT_EQ(shown->Position.Value(), glm::ivec2(0, 0));
    MachineEntryList().clear();
}

// A mapped, enabled output: in remote-support mode alone the menu has "Vsync", and a click on it
// switches the window's vertical sync as one undo step.
TEST_F(VideoOutputInspectorTest, VsyncIsOfferedInRemoteSupportModeOnly)
{
    shown = Output();
    shown->Mapped.SetSilently(true);
    shown->Bound.SetSilently(true);
    undo->ClearHistory();
    struct SupportMode
    {
        ~SupportMode() { SetRemoteSupportMode(false); }
    } offAfterwards;
    SetRemoteSupportMode(false);
    EXPECT_LT(Find("Vsync"), 0.0f);
    SetRemoteSupportMode(true);
    const float y = Find("Vsync");
    ASSERT_GE(y, 0.0f);
    EXPECT_TRUE(shown->VSync.Value());
    Click(20.0f, y + 1.0f);
    EXPECT_FALSE(shown->VSync.Value());
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(shown->VSync.Value());
}

// The items of a mapped output, each clicked in the menu: what it leaves of Bound, Mapped and
// the owner, its log line, and one undo step (none for "Always on top", which asks the window).
TEST_F(VideoOutputInspectorTest, TheMappedOutputsItemsAreOneUndoStepEachWithTheirLogLine)
{
    struct Case
    {
        bool bound;
        const char* item;
        bool boundAfter, mappedAfter;
        const char* logged;  // null: no line
        size_t steps;
    } cases[] = {
        {true, "Disable", false, true, "\"Out\" disabled", 1},
        {true, "Disable & unmap", false, false, "\"Out\" disabled and unmapped", 1},
        {false, "Unmap", false, false, "\"Out\" unmapped", 1},
        {false, "Enable", true, true, "\"Out\" enabled", 1},
        {true, "Always on top", true, true, nullptr, 0},
    };
    vxtest::TestMachine local("10.0.0.1");
    MachineEntryList() = {&local};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        vxtest::LogCapture log;
        shown = Output();
        shown->Name.SetText("Out");
        shown->Owner.SetSilently(&local);
        shown->Mapped.SetSilently(true);
        shown->Bound.SetSilently(c.bound);
        undo->ClearHistory();
        const float y = Find(c.item);
        ASSERT_GE(y, 0.0f);
        Click(20.0f, y + 1.0f);
        EXPECT_EQ(shown->Bound.Value(), c.boundAfter);
        EXPECT_EQ(shown->Mapped.Value(), c.mappedAfter);
        EXPECT_EQ(shown->Owner.Value(), c.mappedAfter ? &local : nullptr);
        EXPECT_EQ(undo->History().size(), c.steps);
        if (c.logged) EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        else EXPECT_TRUE(shown->EventHandler.PendingCtrlT);
        if (c.steps)
        {
            // One undo gives the state the menu was opened on.
            ASSERT_TRUE(undo->Undo());
            EXPECT_EQ(shown->Bound.Value(), c.bound);
            EXPECT_TRUE(shown->Mapped.Value());
            EXPECT_EQ(shown->Owner.Value(), &local);
        }
    }
    MachineEntryList().clear();
}

// The name is shown as it is typed and becomes one undo step when the field is left: one undo
// gives the whole old name back.
TEST_F(VideoOutputInspectorTest, ATypedNameIsOneUndoStep)
{
    shown = Output();
    shown->Name.SetText("Old");
    undo->ClearHistory();
    const float y = Find("Name");
    ASSERT_GE(y, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    Click(200.0f, y + 1.0f);  // the whole text is selected: typing replaces it
    for (const char* c : {"F", "r", "o", "n", "t"})
    {
        io.AddInputCharactersUTF8(c);
        Redraw();
    }
    EXPECT_STREQ(shown->Name.Text(), "Front");
    EXPECT_TRUE(undo->History().empty()) << "nothing is recorded while typing";
    io.KeysDown[UiKey_Enter] = true;
    Redraw();
    io.KeysDown[UiKey_Enter] = false;
    Redraw();
    EXPECT_STREQ(shown->Name.Text(), "Front");
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(shown->Name.Text(), "Old");
}

// The menu may close while one of its fields is being edited (a click beside it while a name
// is typed, Escape while the fade is dragged): the edit ends there, and what it changed is one
// undo step, as when the field is left itself.
TEST_F(VideoOutputInspectorTest, AnEditCutShortByTheMenuClosingIsStillOneUndoStep)
{
    const struct
    {
        const char* label;
        bool drag;  // dragged with the button held, else typed after a click
    } cases[] = {{"Name", false}, {"Fade", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        shown = Output();
        shown->Name.SetText("Old");
        shown->Fade.SetSilently(0.5f);
        undo->ClearHistory();
        // The rows below "Content override" are looked for from below it: passing over it opens
        // its submenu over them.
        const float y = c.drag ? Find(c.label, Find("Content override") + 16.0f) : Find(c.label);
        ASSERT_GE(y, 0.0f);
        if (c.drag)
        {
            Mouse(100.0f, y + 1.0f, false);
            Redraw();
            for (float x = 100.0f; x <= 140.0f; x += 10.0f)
            {
                Mouse(x, y + 1.0f, true);
                Redraw();
            }
        }
        else
        {
            Click(200.0f, y + 1.0f);
            for (const char* key : {"S", "i", "d", "e"})
            {
                ImGui::GetIO().AddInputCharactersUTF8(key);
                Redraw();
            }
        }
        auto value = [&] { return std::string(shown->Name.Text()) + " " + std::to_string(shown->Fade.Value()); };
        const std::string edited = value();
        ASSERT_NE(edited, "Old 0.500000");
        // The menu closes: its fields are drawn no more, while the output's per-frame step runs.
        VideoOutput* closed = std::exchange(shown, nullptr);
        for (int frame = 0; frame < 3; ++frame)
        {
            closed->UpdateWindow();
            Redraw();
        }
        Mouse(0.0f, 0.0f, false);
        Redraw();
        shown = closed;
        EXPECT_EQ(value(), edited);
        ASSERT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(value(), "Old 0.500000");
    }
}

// Dragging "UL" moves the output's corner and, once the drag ends, asks its window to move
// there, as one undo step.
TEST_F(VideoOutputInspectorTest, AnUlDragAsksTheWindowToMoveWhenItEnds)
{
    shown = Output();
    undo->ClearHistory();
    // The field's first number: its own ID under the label's.
    ImGui::NewFrame();
    ImGui::Begin(uitest::kPanelWindow);
    ImGui::PushID("UL");
    ImGui::PushID(0);
    const ImGuiID first = ImGui::GetID("");
    ImGui::PopID();
    ImGui::PopID();
    ImGui::End();
    ImGui::Render();
    float y = -1.0f;
    for (const auto& [id, at] : ItemsDown(20.0f, 0.0f, 400.0f))
        if (id == first) y = at;
    ASSERT_GE(y, 0.0f);
    LetASecondPass();
    Mouse(20.0f, y + 1.0f, false);
    Redraw();
    Mouse(20.0f, y + 1.0f, true);
    Redraw();
    for (int i = 1; i <= 8; ++i)
    {
        Mouse(20.0f + 10.0f * static_cast<float>(i), y + 1.0f, true);
        Redraw();
    }
    EXPECT_GT(shown->Position.Value().x, 0);
    Mouse(100.0f, y + 1.0f, false);
    Redraw();
    EXPECT_TRUE(shown->RequestMove);
    EXPECT_EQ(undo->History().size(), 1u);
}

// A stored name of 127 bytes whose last letter does not fit the field's 126: the field holds
// the letters before it whole, so typing at the end keeps every letter it shows.
TEST_F(VideoOutputInspectorTest, TheNameFieldCutsALongNameBeforeALetter)
{
    std::string stored;
    for (int i = 0; i < 62; ++i) stored += "\xC3\xA9";  // 124 bytes of "e acute"
    stored += "\xE2\x82\xAC";                          // and a euro sign: 127 bytes
    shown = Output();
    shown->Name.SetText(stored);
    ASSERT_EQ(std::string(shown->Name.Text()), stored);
    const float y = Find("Name");
    ASSERT_GE(y, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    constexpr int kEndKey = 279;  // the back end's code of End
    io.KeyMap[ImGuiKey_End] = kEndKey;
    Click(200.0f, y + 1.0f);
    io.KeysDown[kEndKey] = true;
    Redraw();
    io.KeysDown[kEndKey] = false;
    Redraw();
    io.AddInputCharactersUTF8("x");
    Redraw();
    io.KeysDown[UiKey_Enter] = true;
    Redraw();
    io.KeysDown[UiKey_Enter] = false;
    Redraw();
    EXPECT_EQ(std::string(shown->Name.Text()), stored.substr(0, 124) + "x");
    EXPECT_TRUE(vxtest::IsWholeUtf8(shown->Name.Text()));
}
}  // namespace

namespace
{
// "Export" writes the picture the output shows as a PNG into the project's "Exports" folder,
// named after the output; with no picture to show yet (a delay ring not filled) it says so and
// writes nothing.
TEST_F(VideoOutputInspectorTest, ExportWritesTheShownPictureOrSaysThereIsNone)
{
    vxtest::LogCapture log;
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder.Path() / "show.vxp");
    SetShellOpenProgram("true");
    const std::filesystem::path exports = folder.Path() / "Exports";
    auto written = [&] {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(exports, ec)) files.push_back(e.path().filename().string());
        return files;
    };
    shown = Output({8, 8});
    shown->Name.SetText("Main");
    shown->Override.SetSilently(6);
    shown->SetDelayFrames(2);

    float item = Find("Export");
    ASSERT_GE(item, 0.0f);
    Click(20.0f, item + 1.0f);
    EXPECT_TRUE(log.Contains("Couldn't export texture from \"Main\""));
    EXPECT_TRUE(written().empty());

    shown->SetDelayFrames(0);
    shown->RenderContent();
    item = Find("Export");
    ASSERT_GE(item, 0.0f);
    Click(20.0f, item + 1.0f);
    const std::vector<std::string> files = written();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("Main", 0), 0u) << files[0];
    EXPECT_EQ(std::filesystem::path(files[0]).extension(), ".png");
    EXPECT_GT(std::filesystem::file_size(exports / files[0]), 0u);
    SetShellOpenProgram("xdg-open");
    SetCurrentProjectPath({});
}
}  // namespace
