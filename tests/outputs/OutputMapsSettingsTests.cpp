// The settings panel of the "Output maps" window in real Dear ImGui frames over a real stage,
// real outputs and the real undo history: the objects list with its own selection and its
// hide/show buttons, the displays of this machine and of cluster peers taking outputs by drag
// and by double-click, a bound output moved to another display with and without Shift, the
// warning of a display whose refresh rate is not the project's, the peers' reported displays
// and the machines whose displays are shown.
#include "stage/outputs/VideoOutputController.h"

#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/ProjectPath.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/EdidManagement.h"
#include "stage/outputs/OutputsRegistration.h"
#include "ui/ImGuiTextCapture.h"
#include "outputs/ContentTestKit.h"
#include "outputs/EdidTestKit.h"
#include "outputs/VideoOutputTestKit.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageDragDrop.h"
#include "stage/StageTestKit.h"
#include "support/TestFolders.h"
#include "ui/KeyboardState.h"
#include "ui/TooltipText.h"
#include "ui/TreeContextMenus.h"
#include "ui/UiTestKit.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace
{
using stagetest::TestObject;
using vxtest::TestMachine;

constexpr float kPanelWidth = 420.0f;
constexpr float kListWidth = 320.0f;
constexpr float kPanelHeight = 1400.0f;

class OutputMapsSettingsTest : public stagetest::StageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        stagetest::StageTest::SetUp();
        RegisterOutputClasses();
        controller = CreateVideoOutputController(nullptr);
        CreateHeadlessUiContext();
        GetObjectsWindow() = ObjectsWindow{};
        GetOutputMapsListMenu() = ComplexOutputWindowContextMenu{};
        IsControlDown = IsShiftDown = IsAltDown = false;
        MachineEntryList() = {&local};
        DefaultClusterLink().enabled = false;
    }
    void TearDown() override
    {
        ClearDragPayload();
        ImGui::DestroyContext();
        GetObjectsWindow() = ObjectsWindow{};
        GetOutputMapsListMenu() = ComplexOutputWindowContextMenu{};
        DefaultClusterLink().enabled = false;
        DefaultClusterLink().sent.clear();
        MachineEntryList().clear();
        GetVideoOutputControllerHooks() = VideoOutputControllerHooks{};
        DestroyVideoOutputController();
        UnregisterOutputClasses();
        stagetest::StageTest::TearDown();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    // One frame of the settings panel in a window at the top-left corner (or of its objects
    // list alone, in a window narrow enough for the list's compact columns).
    void PanelFrame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(listOnly ? kListWidth : panelWidth, kPanelHeight));
        ImGui::Begin("OUTPUT MAPS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        controller->UpdateOutputWindows();
        if (listOnly)
            controller->DrawObjectsList();
        else
            controller->DrawSettingsPanel();
        ImGui::End();
        ImGui::Render();
    }
    float panelWidth = kPanelWidth;
    // One frame of one machine's displays drawn from a known origin.
    void DisplaysFrame(MachineEntry* machine)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("PHYSICAL", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        controller->DrawPhysicalOutputs(machine, kOrigin, ImGui::GetWindowDrawList(), kWidth);
        ImGui::End();
        ImGui::Render();
    }
    // Opens the menu of the display under `at` (one machine's displays drawn) and picks its
    // n-th item, items counted top down.
    void PickDisplayMenuItem(MachineEntry* machine, glm::vec2 at, int n)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f;
        MouseAt(at);
        DisplaysFrame(machine);
        io.DeltaTime = 1.0f / 60.0f;
        io.MouseDown[1] = true;
        DisplaysFrame(machine);
        io.MouseDown[1] = false;
        DisplaysFrame(machine);
        DisplaysFrame(machine);
        PickInTopPopup(machine, n);
    }
    // Clicks the n-th item (top down, at the popup's left) of the popup on top.
    void PickInTopPopup(MachineEntry* machine, int n)
    {
        ASSERT_FALSE(GImGui->OpenPopupStack.empty());
        const ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(menu, nullptr);
        std::vector<std::pair<ImGuiID, float>> items;
        const float x = menu->Pos.x + 20.0f;
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y; y += 2.0f)
        {
            MouseAt({x, y});
            DisplaysFrame(machine);
            DisplaysFrame(machine);
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && (items.empty() || items.back().first != id)) items.emplace_back(id, y);
        }
        ASSERT_GT(static_cast<int>(items.size()), n);
        const glm::vec2 at(x, items[static_cast<std::size_t>(n)].second + 2.0f);
        MouseAt(at);
        DisplaysFrame(machine);
        MouseAt(at, true);
        DisplaysFrame(machine);
        MouseAt(at);
        DisplaysFrame(machine);
        MouseAt({-100.0f, -100.0f});
        DisplaysFrame(machine);
        DisplaysFrame(machine);
    }
    void MouseAt(glm::vec2 p, bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(p.x, p.y);
        io.MouseDown[0] = down;
    }
    // Press and release at a point of the panel, a frame each.
    void ClickPanel(glm::vec2 p)
    {
        MouseAt(p);
        PanelFrame();
        MouseAt(p, true);
        PanelFrame();
        MouseAt(p);
        PanelFrame();
        PanelFrame();
    }
    // The item under the pointer after two frames at a point.
    ImGuiID HoveredAt(glm::vec2 p)
    {
        MouseAt(p);
        PanelFrame();
        PanelFrame();
        return GImGui->HoveredId;
    }
    // The points of the list's rows (on the name field) and, on each row, of its visibility
    // button: the list alone is drawn and the pointer moved over it as a user would. Below the
    // "Objects" header and the search field every new item down the name column is a row.
    struct ListRow
    {
        glm::vec2 name{0.0f};
        glm::vec2 visibility{-1.0f};
    };
    std::vector<ListRow> ListRows()
    {
        listOnly = true;
        std::vector<ListRow> rows;
        std::vector<ImGuiID> seen;
        const float nameX = 90.0f;
        for (float y = 1.0f; y < 400.0f; y += 3.0f)
        {
            const ImGuiID id = HoveredAt({nameX, y});
            if (id == 0 || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
            seen.push_back(id);
            if (seen.size() <= 2) continue;
            ListRow row;
            row.name = {nameX, y + 4.0f};
            // The compact list has one button right of the name: the visibility button.
            for (float x = kListWidth - 4.0f; x > nameX && row.visibility.x < 0.0f; x -= 2.0f)
            {
                const ImGuiID button = HoveredAt({x, row.name.y});
                if (button != 0 && button != id) row.visibility = {x - 3.0f, row.name.y};
            }
            rows.push_back(row);
        }
        MouseAt({-100.0f, -100.0f});
        PanelFrame();
        return rows;
    }

    // The button of display `index` as the panel names it (inside the machine's scope while
    // the cluster is on; machine null: no scope), found by moving the pointer down the middle of
    // the panel; (-1, -1) when it is not drawn.
    glm::vec2 FindDisplayButton(MachineEntry* machine, int index)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kPanelWidth, kPanelHeight));
        ImGui::Begin("OUTPUT MAPS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        if (machine) ImGui::PushID(machine);
        ImGui::PushID(index);
        const ImGuiID wanted = ImGui::GetID("phoutBtn");
        ImGui::PopID();
        if (machine) ImGui::PopID();
        ImGui::End();
        ImGui::Render();
        glm::vec2 found(-1.0f);
        for (float y = 1.0f; y < kPanelHeight && found.y < 0.0f; y += 3.0f)
            if (HoveredAt({kPanelWidth * 0.5f, y}) == wanted) found = {kPanelWidth * 0.5f, y + 6.0f};
        MouseAt({-100.0f, -100.0f});
        PanelFrame();
        return found;
    }

    static constexpr glm::vec2 kOrigin{20.0f, 100.0f};
    static constexpr float kWidth = 400.0f;

    vxapp::EglHeadlessContext gl;
    VideoOutputController* controller = nullptr;
    bool listOnly = false;
    TestMachine local{"10.0.0.1"};
};

// ---- the general settings ----------------------------------------------------------------------

// "Latency on Primary" is an int field with step buttons: each press of "+" or "-" is an undo
// step of its own (a press begins and ends on the button, where the field itself is never seen
// left), and undo walks the value back press by press.
TEST_F(OutputMapsSettingsTest, EachStepPressOfLatencyOnPrimaryIsAnUndoStep)
{
    PanelFrame();
    ImGuiID field = 0, plus = 0, minus = 0;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kPanelWidth, kPanelHeight));
    ImGui::Begin("OUTPUT MAPS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
    field = ImGui::GetID("Latency on Primary");
    ImGui::PushOverrideID(field);
    plus = ImGui::GetID("+");
    minus = ImGui::GetID("-");
    ImGui::PopID();
    ImGui::End();
    ImGui::Render();
    float row = -1.0f;
    for (float y = 1.0f; y < 600.0f && row < 0.0f; y += 2.0f)
        if (HoveredAt({40.0f, y}) == field) row = y + 3.0f;
    ASSERT_GE(row, 0.0f);
    glm::vec2 plusAt(-1.0f), minusAt(-1.0f);
    for (float x = 40.0f; x < kPanelWidth; x += 2.0f)
    {
        const ImGuiID id = HoveredAt({x, row});
        if (id == plus && plusAt.x < 0.0f) plusAt = {x + 3.0f, row};
        if (id == minus && minusAt.x < 0.0f) minusAt = {x + 3.0f, row};
    }
    ASSERT_GE(plusAt.x, 0.0f);
    ASSERT_GE(minusAt.x, 0.0f);

    const int initial = controller->LatencyOnPrimary.Value();
    undo->ClearHistory();
    // (button, the value after its press)
    const std::pair<glm::vec2, int> presses[] = {{plusAt, initial + 1}, {plusAt, initial + 2}, {minusAt, initial + 1}};
    std::size_t steps = 0;
    for (const auto& [at, value] : presses)
    {
        ImGui::GetIO().DeltaTime = 1.0f;  // a second apart: no double click
        PanelFrame();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ClickPanel(at);
        EXPECT_EQ(controller->LatencyOnPrimary.Value(), value);
        EXPECT_EQ(undo->History().size(), ++steps);
    }
    for (int value : {initial + 2, initial + 1, initial})
    {
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(controller->LatencyOnPrimary.Value(), value);
    }

    // A value typed over the old one (double-click, Ctrl+A, Enter) is one undo step too.
    {
        undo->ClearHistory();
        ImGuiIO& io = ImGui::GetIO();
        const glm::vec2 value(40.0f, row);
        io.DeltaTime = 1.0f;
        PanelFrame();
        io.DeltaTime = 1.0f / 60.0f;
        for (int click = 0; click < 2; ++click)
        {
            MouseAt(value, true);
            PanelFrame();
            MouseAt(value);
            PanelFrame();
        }
        io.KeysDown['A'] = io.KeyCtrl = true;
        PanelFrame();
        io.KeysDown['A'] = io.KeyCtrl = false;
        io.AddInputCharactersUTF8("6");
        PanelFrame();
        io.KeysDown[UiKey_Enter] = true;
        PanelFrame();
        io.KeysDown[UiKey_Enter] = false;
        PanelFrame();
        PanelFrame();
        EXPECT_EQ(controller->LatencyOnPrimary.Value(), 6);
        EXPECT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(controller->LatencyOnPrimary.Value(), initial);
    }

    // The field holds 0 to 8: a step past either end keeps the end and records nothing.
    // (the value held, the button pressed)
    const std::pair<int, glm::vec2> ends[] = {{0, minusAt}, {kMaxLatencyOnPrimary, plusAt}};
    for (const auto& [end, at] : ends)
    {
        controller->LatencyOnPrimary.SetSilently(end);
        undo->ClearHistory();
        ImGui::GetIO().DeltaTime = 1.0f;
        PanelFrame();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ClickPanel(at);
        EXPECT_EQ(controller->LatencyOnPrimary.Value(), end);
        EXPECT_TRUE(undo->History().empty()) << end;
    }
}

// The "Load EDID" list: the ".txt" files of the project's "EDIDs" folder, whatever the case of
// the extension, and neither other files nor folders; each scan forgets the row picked before.
TEST_F(OutputMapsSettingsTest, TheEdidListHoldsTheTxtFilesOfTheProjectsEdidsFolder)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vx_edidlist_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "EDIDs" / "d.txt");
    for (const char* name : {"a.TXT", "b.txt", "c.edid", "e.txt.bak"}) std::ofstream(root / "EDIDs" / name) << "x";
    SetCurrentProjectPath(root / "show.vxp");
    controller->SelectedEdid = 1;
    controller->ScanEdidFolder();
    std::vector<std::string> files = controller->EdidFiles;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.TXT", "b.txt"}));
    EXPECT_EQ(controller->SelectedEdid, -1);
    SetCurrentProjectPath({});
    fs::remove_all(root);
}

// "Padding" under the "UI" header takes a typed value down to 8 and no lower.
TEST_F(OutputMapsSettingsTest, PaddingTypedBelowEightBecomesEight)
{
    ImGuiID header = 0, padding = 0;
    ImGui::NewFrame();
    ImGui::Begin("OUTPUT MAPS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
    header = ImGui::GetID("UI");
    padding = ImGui::GetID("Padding##videoOutputLayoutPadding");
    ImGui::End();
    ImGui::Render();
    auto find = [&](ImGuiID wanted) {
        for (float y = 1.0f; y < kPanelHeight; y += 2.0f)
            if (HoveredAt({60.0f, y}) == wanted) return glm::vec2(60.0f, y + 3.0f);
        return glm::vec2(-1.0f);
    };
    const glm::vec2 ui = find(header);
    ASSERT_GE(ui.y, 0.0f);
    ClickPanel(ui);
    const glm::vec2 field = find(padding);
    ASSERT_GE(field.y, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    for (const auto& [typed, held] : {std::pair{"3", 8}, std::pair{"20", 20}, std::pair{"-5", 8}})
    {
        io.DeltaTime = 1.0f;
        PanelFrame();
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyCtrl = true;
        ClickPanel(field);  // Ctrl+click: typed input
        io.KeyCtrl = false;
        io.KeysDown['A'] = io.KeyCtrl = true;
        PanelFrame();
        io.KeysDown['A'] = io.KeyCtrl = false;
        io.AddInputCharactersUTF8(typed);
        PanelFrame();
        io.KeysDown[UiKey_Enter] = true;
        PanelFrame();
        io.KeysDown[UiKey_Enter] = false;
        PanelFrame();
        PanelFrame();
        EXPECT_EQ(controller->Padding, held) << typed;
    }
}

// ---- the objects list --------------------------------------------------------------------------

// The list's visibility button selects its row into the output maps' own selection (the
// Objects window's stays empty) and hides or shows that selection at the panel's next draw;
// a collection's button takes the collection with what it holds. The flags are view state
// of this window and leave no undo step.
TEST_F(OutputMapsSettingsTest, InTheMappingLayoutsNarrowColumnEveryLabelFits)
{
    // The column the built-in "Mapping" workspace gives the panel.
    panelWidth = 240.0f;
    PanelFrame();
    PanelFrame();
    const ImGuiWindow* window = ImGui::FindWindowByName("OUTPUT MAPS");
    ASSERT_NE(window, nullptr);
    // Nothing reaches past the window's work area (a label cut at its edge would).
    EXPECT_LE(window->DC.CursorMaxPos.x, window->WorkRect.Max.x + 0.5f);
}

TEST_F(OutputMapsSettingsTest, TheObjectsListHidesAndShowsItsOwnSelection)
{
    VXObjectCollection* folder = NewObjectCollection("Stage");
    TestObject* inFolder = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector C");
    MoveIntoObjectCollection(inFolder, *folder);
    folder->Open = false;
    TestObject* a = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector A");
    TestObject* b = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector B");
    undo->ClearHistory();

    const std::vector<ListRow> rows = ListRows();  // Stage, A, B (the folder is closed)
    ASSERT_EQ(rows.size(), 3u);
    for (const ListRow& row : rows) ASSERT_GT(row.visibility.x, row.name.x) << "each row has its visibility button";

    ClickPanel(rows[1].visibility);
    EXPECT_FALSE(a->ShownInOutputMaps);
    EXPECT_TRUE(b->ShownInOutputMaps);
    EXPECT_EQ(controller->SelectedObjects, std::vector<ViewportActor*>{a});
    EXPECT_TRUE(GetObjectsWindow().SelectedObjects.empty()) << "the browser's selection is not the list's";
    EXPECT_FALSE(GetOutputMapsListMenu().pending);
    EXPECT_TRUE(undo->History().empty());

    // The same button again shows it.
    ClickPanel(rows[1].visibility);
    EXPECT_TRUE(a->ShownInOutputMaps);

    // Ctrl on B's name adds it; the button of a selected row acts on the whole selection.
    ImGui::GetIO().KeyCtrl = true;
    ClickPanel(rows[2].name);
    ImGui::GetIO().KeyCtrl = false;
    PanelFrame();
    EXPECT_EQ(controller->SelectedObjects, (std::vector<ViewportActor*>{a, b}));
    ClickPanel(rows[2].visibility);
    EXPECT_FALSE(a->ShownInOutputMaps);
    EXPECT_FALSE(b->ShownInOutputMaps);

    // A collection's button takes the collection and its members alone, and hides both.
    ClickPanel(rows[0].visibility);
    EXPECT_FALSE(folder->ShownInOutputMaps);
    EXPECT_FALSE(inFolder->ShownInOutputMaps);
    EXPECT_EQ(controller->SelectedObjects, std::vector<ViewportActor*>{inFolder});
    ASSERT_EQ(controller->SelectedCollections.size(), 1u);
    EXPECT_EQ(controller->SelectedCollections[0], static_cast<VXItemCollection*>(folder));
    EXPECT_FALSE(a->ShownInOutputMaps) << "the earlier selection was let go first";
    EXPECT_TRUE(undo->History().empty());
}

// The object menu's "Hide" and "Show" in the output context go through the same record, and
// a drag started on the list carries the list's selection.
TEST_F(OutputMapsSettingsTest, TheMenuRecordAndTheDragHookReachTheListsSelection)
{
    VXObjectCollection* folder = NewObjectCollection("Stage");
    TestObject* a = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector A");
    TestObject* b = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector B");
    controller->SelectedObjects = {a};
    controller->SelectedCollections = {folder};

    GetOutputMapsListMenu().RequestAction(OutputListMenu_Hide);
    PanelFrame();
    EXPECT_FALSE(a->ShownInOutputMaps);
    EXPECT_FALSE(folder->ShownInOutputMaps);
    EXPECT_TRUE(b->ShownInOutputMaps);
    // The record was reset and stays quiet until the next request.
    EXPECT_FALSE(GetOutputMapsListMenu().pending);
    EXPECT_EQ(GetOutputMapsListMenu().offered, 0u);
    a->ShownInOutputMaps = true;
    PanelFrame();
    EXPECT_TRUE(a->ShownInOutputMaps);
    GetOutputMapsListMenu().RequestAction(OutputListMenu_Show);
    PanelFrame();
    EXPECT_TRUE(folder->ShownInOutputMaps);

    std::vector<VXObjectCollection*> folders;
    std::vector<ViewportActor*> objects;
    ASSERT_TRUE(GetStageDragDropHooks().outputMapsSelection);
    GetStageDragDropHooks().outputMapsSelection(folders, objects);
    EXPECT_EQ(folders, std::vector<VXObjectCollection*>{folder});
    EXPECT_EQ(objects, std::vector<ViewportActor*>{a});
}

// Objects and collections that go leave both selection lists of the output maps.
TEST_F(OutputMapsSettingsTest, RemovedObjectsAndCollectionsLeaveTheListsSelection)
{
    VXObjectCollection* folder = NewObjectCollection("Stage");
    TestObject* a = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector A");
    TestObject* b = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Projector B");
    controller->SelectedObjects = {a, b};
    controller->SelectedCollections = {folder};
    controller->OnObjectRemoved(RemovalPayload(static_cast<VXObject*>(a)));
    controller->OnObjectRemoved(RemovalPayload(static_cast<VXObject*>(folder)));
    EXPECT_EQ(controller->SelectedObjects, std::vector<ViewportActor*>{b});
    EXPECT_TRUE(controller->SelectedCollections.empty());
    controller->ClearSelection();
    EXPECT_TRUE(controller->SelectedObjects.empty());
}

// ---- the displays -------------------------------------------------------------------------------

// An output dragged onto a display and let go there is mapped onto it in one undo step that
// undo takes back; a double-click on the other display makes a new output of its size mapped
// there, one step more.
TEST_F(OutputMapsSettingsTest, DisplaysTakeOutputsByDropAndByDoubleClick)
{
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out = {{0, 0, 1920, 1080, 60}, {1920, 0, 3840, 1080, 60}};
        return true;
    };
    controller->EnumerateDisplays();
    VideoOutput* output = controller->AddVideoOutput(1280, 720);
    undo->ClearHistory();
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&local), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 2u);
    const glm::vec2 second((boxes[1].x + boxes[1].z) * 0.5f, (boxes[1].y + boxes[1].w) * 0.5f);
    const glm::vec2 first((boxes[0].x + boxes[0].z) * 0.5f, (boxes[0].y + boxes[0].w) * 0.5f);

    // The drag of the output is under way (its own pane started it) while the pointer comes
    // over the second display and the button is let go.
    MouseAt(second, true);
    DisplaysFrame(&local);
    SetDragPayload(static_cast<ContentSourceCollection*>(output), 1);
    DisplaysFrame(&local);
    MouseAt(second);
    DisplaysFrame(&local);
    EXPECT_EQ(DragDropState().payload, nullptr);
    EXPECT_TRUE(output->Mapped.Value());
    EXPECT_EQ(output->Position.Value(), glm::ivec2(1920, 0));
    EXPECT_EQ(output->Owner.Value(), &local);
    EXPECT_FALSE(output->Bound.Value()) << "without Shift the output opens no window";
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(output->Mapped.Value());
    ASSERT_TRUE(undo->Redo());
    EXPECT_TRUE(output->Mapped.Value());

    // Two presses in quick succession on the first display.
    for (int press = 0; press < 2; ++press)
    {
        MouseAt(first, true);
        DisplaysFrame(&local);
        MouseAt(first);
        DisplaysFrame(&local);
    }
    ASSERT_EQ(controller->Outputs.size(), 2u);
    VideoOutput* made = controller->Outputs[1];
    EXPECT_EQ(made->Resolution.Value(), glm::ivec2(1920, 1080));
    EXPECT_EQ(made->Position.Value(), glm::ivec2(0, 0));
    EXPECT_TRUE(made->Mapped.Value());
    EXPECT_EQ(made->Owner.Value(), &local);
    EXPECT_EQ(made->DisplayRefreshRate, 60) << "the refresh rates are assigned again";
    EXPECT_EQ(undo->History().size(), 2u);
}

// An input area dropped on a display makes an output of the area's size (the whole content's
// for a default area) mapped there, whose single area, lettered 'A', shows the input area; the
// drop is one undo step, and its undo and redo take the output with its area away and back.
TEST_F(OutputMapsSettingsTest, AnInputAreaDroppedOnADisplayMakesAMappedOutputShowingIt)
{
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out = {{0, 0, 1920, 1080, 60}, {1920, 0, 3840, 1080, 60}};
        return true;
    };
    controller->EnumerateDisplays();
    auto* object = CreateObjectWithNewId<vxtest::TestContentObject>(glm::ivec2(1280, 720));
    ContentSource* source = controller->AddContentSourceFor(object);
    ASSERT_NE(source, nullptr);
    InputContentArea* cut = source->AddAreaAt({100, 50}, {640, 360});
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&local), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 2u);
    const glm::vec2 second((boxes[1].x + boxes[1].z) * 0.5f, (boxes[1].y + boxes[1].w) * 0.5f);

    struct Case
    {
        const char* name;
        InputContentArea* input;
        glm::ivec2 size;
    };
    for (const Case& c : {Case{"whole content", source->DefaultArea, {1280, 720}}, Case{"cut area", cut, {640, 360}}})
    {
        SCOPED_TRACE(c.name);
        undo->ClearHistory();
        // A second away from the last press: the next one makes no double-click.
        ImGui::GetIO().DeltaTime = 1.0f;
        DisplaysFrame(&local);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        MouseAt(second, true);
        DisplaysFrame(&local);
        SetDragPayload(c.input, 1);
        DisplaysFrame(&local);
        MouseAt(second);
        DisplaysFrame(&local);
        EXPECT_EQ(DragDropState().payload, nullptr);
        auto check = [&] {
            ASSERT_EQ(controller->Outputs.size(), 1u);
            VideoOutput* made = controller->Outputs[0];
            EXPECT_EQ(made->Resolution.Value(), c.size);
            EXPECT_EQ(made->Position.Value(), glm::ivec2(1920, 0));
            EXPECT_TRUE(made->Mapped.Value());
            EXPECT_FALSE(made->Bound.Value());
            EXPECT_EQ(made->Owner.Value(), &local);
            ASSERT_EQ(made->Blocks.size(), 1u);
            EXPECT_EQ(made->Blocks[0]->InputArea, c.input);
            EXPECT_EQ(made->Blocks[0]->Letter, 'A');
            EXPECT_EQ(made->Blocks[0]->UlDock.Value(), glm::ivec2(0, 0));
            EXPECT_EQ(made->Blocks[0]->Resolution.Value(), c.size);
        };
        check();
        EXPECT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(undo->Undo());
        controller->FrameHousekeeping();
        EXPECT_TRUE(controller->Outputs.empty());
        ASSERT_TRUE(undo->Redo());
        controller->FrameHousekeeping();
        check();
        controller->Outputs[0]->DeleteWithoutUndo = true;
        controller->FrameHousekeeping();
        ASSERT_TRUE(controller->Outputs.empty());
    }
}

// The colours of what was drawn within a couple of pixels of a point in the last frame.
std::vector<ImU32> ShapeColoursAt(glm::vec2 point)
{
    const ImDrawData* data = ImGui::GetDrawData();
    std::vector<ImU32> colours;
    for (int l = 0; data && l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (std::fabs(v.pos.x - point.x) <= 2.5f &&
                std::fabs(v.pos.y - point.y) <= 2.5f && std::find(colours.begin(), colours.end(), v.col) == colours.end())
                colours.push_back(v.col);
    return colours;
}

// A Bound output with its window open on one display, dropped on the machine's other display:
// its window closes, it moves there and stays unbound; dropped with Shift held it ends Bound
// and its window opens again at the new place. Each drop is one undo step.
TEST_F(OutputMapsSettingsTest, ABoundOutputDroppedOnAnotherDisplayClosesItsWindowAndWithShiftOpensItThere)
{
    vxtest::HeadlessOutputHost host;
    ASSERT_TRUE(host.OpenMain());
    host.main->MakeContextCurrent();
    controller->Environment.host = &host;
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out = {{0, 0, 1920, 1080, 60}, {1920, 0, 3840, 1080, 60}};
        return true;
    };
    controller->EnumerateDisplays();
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&local), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 2u);
    const glm::vec2 second((boxes[1].x + boxes[1].z) * 0.5f, (boxes[1].y + boxes[1].w) * 0.5f);
    // One frame as the program runs it: the housekeeping serves window requests, the panel is
    // drawn, the output maps take their step (which lets a closed window go).
    auto frame = [&] {
        controller->ServeOutputWindowRequests();
        DisplaysFrame(&local);
        controller->UpdateOutputWindows();
    };

    for (bool shift : {false, true})
    {
        SCOPED_TRACE(shift ? "with Shift" : "without Shift");
        VideoOutput* output = controller->AddVideoOutput(1920, 1080);
        output->MapToDisplay(&local, {0, 0}, true);
        frame();
        ASSERT_TRUE(output->HasWindow());
        vxapp::AppWindow* before = output->GetWindow();
        EXPECT_EQ(before->GetPosX(), 0);
        const int opened = host.opened;
        undo->ClearHistory();

        // The output's drag comes over the second display; the button is let go there.
        MouseAt(second, true);
        frame();
        SetDragPayload(static_cast<ContentSourceCollection*>(output), 1);
        frame();
        IsShiftDown = shift;
        MouseAt(second);
        frame();
        IsShiftDown = false;
        frame();

        EXPECT_EQ(DragDropState().payload, nullptr);
        EXPECT_TRUE(before->IsClosed()) << "the window on the first display closed";
        EXPECT_EQ(output->Position.Value(), glm::ivec2(1920, 0));
        EXPECT_TRUE(output->Mapped.Value());
        EXPECT_EQ(output->Owner.Value(), &local);
        EXPECT_EQ(output->Bound.Value(), shift);
        EXPECT_EQ(output->HasWindow(), shift);
        if (shift)
        {
            ASSERT_NE(output->GetWindow(), nullptr);
            EXPECT_NE(output->GetWindow(), before);
            EXPECT_EQ(host.opened, opened + 1);
            EXPECT_EQ(output->GetWindow()->GetPosX(), 1920);
            EXPECT_EQ(output->GetWindow()->GetPosY(), 0);
        }
        else
        {
            EXPECT_EQ(host.opened, opened) << "no window opens without Shift";
        }
        EXPECT_EQ(undo->History().size(), 1u);
        output->CloseWindow(true);
        // Past the double-click time, so that the next press is a press of its own.
        MouseAt({-100.0f, -100.0f});
        for (int idle = 0; idle < 30; ++idle) frame();
    }
    controller->Environment.host = nullptr;
    gl.MakeCurrent();
}

// A display whose refresh rate is not the project's 60 frames a second gets the warning
// outline and, hovered, the mismatch line with its own rate; a display at 60 Hz keeps the plain
// outline and its "Display" tooltip ends with 60 Hz.
TEST_F(OutputMapsSettingsTest, ADisplayAt59HzWithAProjectAt60GetsTheWarningOutlineAndTheMismatchLine)
{
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out = {{0, 0, 1920, 1080, 59}, {1920, 0, 3840, 1080, 60}};
        return true;
    };
    GetVideoOutputControllerHooks().refreshRate = [] { return 60; };  // the project's 60/1
    controller->EnumerateDisplays();
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&local), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 2u);
    // The tooltip's text with the pointer over the middle of a display (a new tooltip takes a
    // frame to find its size before it draws its lines in full).
    auto hoveredText = [&](const glm::vec4& box) {
        MouseAt({(box.x + box.z) * 0.5f, (box.y + box.w) * 0.5f});
        for (int frame = 0; frame < 3; ++frame) DisplaysFrame(&local);
        return LastTooltipText();
    };

    const std::string at59 = hoveredText(boxes[0]);

    EXPECT_NE(at59.find("Warning"), std::string::npos) << at59;
    EXPECT_NE(at59.find("Refresh rate mismatch (59 Hz)"), std::string::npos) << at59;
    EXPECT_EQ(at59.find("Display"), std::string::npos) << at59;
    // The outer corners: the two boxes share their middle edge.
    const std::vector<ImU32> outline59 = ShapeColoursAt({boxes[0].x, boxes[0].w});
    EXPECT_NE(std::find(outline59.begin(), outline59.end(), PaletteColorU32(13)), outline59.end());

    const std::string at60 = hoveredText(boxes[1]);
    EXPECT_NE(at60.find("Display"), std::string::npos) << at60;
    EXPECT_NE(at60.find("1920 x 1080px\n@ 1920,0px\n60 Hz"), std::string::npos) << at60;
    EXPECT_EQ(at60.find("Warning"), std::string::npos) << at60;
    EXPECT_EQ(at60.find("mismatch"), std::string::npos) << at60;
    const std::vector<ImU32> outline60 = ShapeColoursAt({boxes[1].z, boxes[1].w});
    EXPECT_NE(std::find(outline60.begin(), outline60.end(), PaletteColorU32(30)), outline60.end());
    EXPECT_EQ(std::find(outline60.begin(), outline60.end(), PaletteColorU32(13)), outline60.end());
}

// Two displays side by side, 1920 x 1080 each, drawn 400 px wide: each box is 200 x 112.5 px,
// a cross marks the top-left corner of the display at (0, 0) (here the second one), and "GUI"
// stands in the middle of the display with the main window, drawn only where the box holds it.
TEST_F(OutputMapsSettingsTest, TheDrawingMarksTheMainDisplaysCornerAndTheDisplayWithTheMainWindow)
{
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out = {{-1920, 0, 0, 1080, 60}, {0, 0, 1920, 1080, 60}};
        return true;
    };
    GetVideoOutputControllerHooks().guiDisplayIndex = [] { return 0; };
    controller->EnumerateDisplays();
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&local), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 2u);
    for (const glm::vec4& b : boxes)
    {
        EXPECT_FLOAT_EQ(b.z - b.x, 200.0f);
        EXPECT_FLOAT_EQ(b.w - b.y, 112.5f);
    }
    EXPECT_FLOAT_EQ(boxes[1].x, kOrigin.x + 200.0f);

    // The vertices of one colour in the last frame.
    auto verticesOf = [](ImU32 colour) {
        std::vector<glm::vec2> at;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == colour) at.emplace_back(v.pos.x, v.pos.y);
        return at;
    };
    auto inside = [](const glm::vec2& p, const glm::vec4& b) { return p.x > b.x && p.x < b.z && p.y > b.y && p.y < b.w; };
    const auto frame = [&](float width) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("PHYSICAL", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        controller->DrawPhysicalOutputs(&local, kOrigin, ImGui::GetWindowDrawList(), width);
        ImGui::End();
        ImGui::Render();
    };
    frame(kWidth);

    // The cross: two lines 16 px long through the main display's corner, in the text colour.
    const glm::vec2 corner(boxes[1].x, boxes[1].y);
    for (const glm::vec2 end : {glm::vec2(-8.0f, 0.0f), glm::vec2(8.0f, 0.0f), glm::vec2(0.0f, -8.0f), glm::vec2(0.0f, 8.0f)})
    {
        const std::vector<ImU32> colours = ShapeColoursAt(corner + end);
        EXPECT_NE(std::find(colours.begin(), colours.end(), PaletteColorU32(2)), colours.end()) << end.x << ", " << end.y;
    }
    const std::vector<ImU32> atOrigin = ShapeColoursAt(kOrigin + glm::vec2(8.0f, 0.0f));
    EXPECT_EQ(std::find(atOrigin.begin(), atOrigin.end(), PaletteColorU32(2)), atOrigin.end())
        << "the cross is not at the drawing's own corner";

    // "GUI": in the middle of the first display's box, half transparent, not in the other box.
    const std::vector<glm::vec2> gui = verticesOf(PaletteColorU32(2, 0.5f));
    ASSERT_FALSE(gui.empty());
    glm::vec2 low(1e9f), high(-1e9f);
    for (const glm::vec2& p : gui)
    {
        EXPECT_TRUE(inside(p, boxes[0])) << p.x << ", " << p.y;
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    EXPECT_NEAR((low.x + high.x) * 0.5f, (boxes[0].x + boxes[0].z) * 0.5f, 2.0f);
    EXPECT_NEAR((low.y + high.y) * 0.5f, (boxes[0].y + boxes[0].w) * 0.5f, 3.0f);

    // Drawn 20 px wide the boxes are smaller than the word: it is left out, the boxes stay.
    frame(20.0f);
    EXPECT_TRUE(verticesOf(PaletteColorU32(2, 0.5f)).empty());
    EXPECT_FALSE(verticesOf(PaletteColorU32(30)).empty());
}

// A peer's displays are the ones it reported: a double-click there maps a new output onto
// the peer's display, owned by the peer; a peer that reported nothing draws no display.
TEST_F(OutputMapsSettingsTest, APeersReportedDisplaysTakeOutputsForThatPeer)
{
    TestMachine peer("10.0.0.2", MachineRole_Secondary);
    MachineEntryList() = {&local, &peer};
    peer.SetReportedDisplays({{-1280, 0, 0, 1024, 60}, {0, 0, 2560, 1440, 60}}, 1);
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&peer), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_FLOAT_EQ(boxes[0].z - boxes[0].x, 1280.0f * kWidth / 3840.0f);
    const glm::vec2 left((boxes[0].x + boxes[0].z) * 0.5f, (boxes[0].y + boxes[0].w) * 0.5f);
    for (int press = 0; press < 2; ++press)
    {
        MouseAt(left, true);
        DisplaysFrame(&peer);
        MouseAt(left);
        DisplaysFrame(&peer);
    }
    ASSERT_EQ(controller->Outputs.size(), 1u);
    EXPECT_EQ(controller->Outputs[0]->Owner.Value(), &peer);
    EXPECT_EQ(controller->Outputs[0]->Position.Value(), glm::ivec2(-1280, 0));
    EXPECT_EQ(controller->Outputs[0]->Resolution.Value(), glm::ivec2(1280, 1024));

    TestMachine silent("10.0.0.3", MachineRole_Secondary);
    EXPECT_TRUE(MachineDisplays(&silent).empty());
    EXPECT_TRUE(PhysicalOutputBoxes(MachineDisplays(&silent), kOrigin, kWidth).empty());
    DisplaysFrame(&silent);  // draws its empty row without dividing by a width of nothing
}

// A right-click on a display opens its menu: "Create matching output" makes an output of the
// display's size that is not mapped, "Create and map matching output" one mapped to the display
// on this machine, and on a display that shows an output "Unmap all" unmaps every output of
// this machine in one undo step.
TEST_F(OutputMapsSettingsTest, TheDisplaysMenuCreatesMatchingOutputsAndUnmapsThemAll)
{
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out = {{0, 0, 1920, 1080, 60}, {1920, 0, 3200, 720, 60}};
        return true;
    };
    controller->EnumerateDisplays();
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&local), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 2u);
    auto middle = [](const glm::vec4& b) { return glm::vec2((b.x + b.z) * 0.5f, (b.y + b.w) * 0.5f); };
    auto pick = [&](const glm::vec4& box, int n) { PickDisplayMenuItem(&local, middle(box), n); };

    pick(boxes[1], 0);  // Create matching output
    ASSERT_EQ(controller->Outputs.size(), 1u);
    EXPECT_EQ(controller->Outputs[0]->Resolution.Value(), glm::ivec2(1280, 720));
    EXPECT_FALSE(controller->Outputs[0]->Mapped.Value());

    pick(boxes[0], 1);  // Create and map matching output
    pick(boxes[1], 1);
    ASSERT_EQ(controller->Outputs.size(), 3u);
    for (const auto& [output, place, size] : {std::tuple{controller->Outputs[1], glm::ivec2(0, 0), glm::ivec2(1920, 1080)},
                                              std::tuple{controller->Outputs[2], glm::ivec2(1920, 0), glm::ivec2(1280, 720)}})
    {
        EXPECT_TRUE(output->Mapped.Value());
        EXPECT_EQ(output->Owner.Value(), &local);
        EXPECT_EQ(output->Position.Value(), place);
        EXPECT_EQ(output->Resolution.Value(), size);
    }

    undo->ClearHistory();
    pick(boxes[0], 3);  // Unmap all (after "Unmap")
    EXPECT_FALSE(controller->Outputs[1]->Mapped.Value());
    EXPECT_FALSE(controller->Outputs[2]->Mapped.Value());
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(controller->Outputs[1]->Mapped.Value());
    EXPECT_TRUE(controller->Outputs[2]->Mapped.Value());
}

// "Export EDID" in a peer's display menu opens the name popup with the default name; its OK
// writes the placeholder file for the name here and asks the peer, by its data address, to
// export.
TEST_F(OutputMapsSettingsTest, ExportingAPeersEdidWritesThePlaceholderHereAndAsksThePeer)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vx_edidexport_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    SetCurrentProjectPath(root / "show.vxp");
    TestMachine peer("10.0.0.2", MachineRole_Secondary);
    MachineEntryList() = {&local, &peer};
    DefaultClusterLink().enabled = true;
    DefaultClusterLink().sent.clear();
    peer.SetReportedDisplays({{0, 0, 1920, 1080, 60}}, 0);
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&peer), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 1u);
    PickDisplayMenuItem(&peer, {(boxes[0].x + boxes[0].z) * 0.5f, (boxes[0].y + boxes[0].w) * 0.5f}, 2);
    const std::string name = MakeDefaultEdidName({0, 0}, &peer);
    EXPECT_EQ(controller->EdidExportName, name);
    PickInTopPopup(&peer, 1);  // OK, after the name field
    std::ifstream placeholder(root / "EDIDs" / (name + ".txt"));
    const std::string text((std::istreambuf_iterator<char>(placeholder)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "THIS EDID IS OWNED BY ANOTHER MACHINE");
    ASSERT_EQ(DefaultClusterLink().sent.size(), 1u);
    EXPECT_EQ(DefaultClusterLink().sent[0].command, VornetCommand_EDID);
    std::string expected;
    BuildEdidRequest(EdidRequest_Export, {0, 0}, &peer, name, expected);
    EXPECT_EQ(DefaultClusterLink().sent[0].payload, expected);
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());
    SetCurrentProjectPath({});
    fs::remove_all(root);
}

// "Load EDID" in a peer's display menu lists the project's EDID files; OK without a row picked
// does nothing, and with one picked it asks the peer to load that file.
TEST_F(OutputMapsSettingsTest, LoadingAnEdidOntoAPeersDisplayAsksThePeerForThePickedFile)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vx_edidload_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "EDIDs");
    std::ofstream(root / "EDIDs" / "wall.txt") << "x";
    SetCurrentProjectPath(root / "show.vxp");
    TestMachine peer("10.0.0.2", MachineRole_Secondary);
    MachineEntryList() = {&local, &peer};
    DefaultClusterLink().enabled = true;
    DefaultClusterLink().sent.clear();
    peer.SetReportedDisplays({{0, 0, 1920, 1080, 60}}, 0);
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&peer), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 1u);
    PickDisplayMenuItem(&peer, {(boxes[0].x + boxes[0].z) * 0.5f, (boxes[0].y + boxes[0].w) * 0.5f}, 3);
    ASSERT_EQ(controller->EdidFiles, std::vector<std::string>{"wall.txt"});
    PickInTopPopup(&peer, 1);  // OK with no row picked
    EXPECT_TRUE(DefaultClusterLink().sent.empty());
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    PickInTopPopup(&peer, 0);  // the row
    EXPECT_EQ(controller->SelectedEdid, 0);
    PickInTopPopup(&peer, 1);  // OK
    ASSERT_EQ(DefaultClusterLink().sent.size(), 1u);
    EXPECT_EQ(DefaultClusterLink().sent[0].command, VornetCommand_EDID);
    std::string expected;
    BuildEdidRequest(EdidRequest_Load, {0, 0}, &peer, "wall.txt", expected);
    EXPECT_EQ(DefaultClusterLink().sent[0].payload, expected);
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());
    SetCurrentProjectPath({});
    fs::remove_all(root);
}

// EDID files whose names hold "##" are listed whole in "Load EDID", and the row picked is its file's.
TEST_F(OutputMapsSettingsTest, EdidFileNamesHoldingLabelMarkupAreListedWhole)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vx_edidnames_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "EDIDs");
    for (const char* name : {"wall ##1.txt", "wall ##2.txt"}) std::ofstream(root / "EDIDs" / name) << "x";
    SetCurrentProjectPath(root / "show.vxp");
    TestMachine peer("10.0.0.2", MachineRole_Secondary);
    MachineEntryList() = {&local, &peer};
    DefaultClusterLink().enabled = true;
    DefaultClusterLink().sent.clear();
    peer.SetReportedDisplays({{0, 0, 1920, 1080, 60}}, 0);
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&peer), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 1u);
    PickDisplayMenuItem(&peer, {(boxes[0].x + boxes[0].z) * 0.5f, (boxes[0].y + boxes[0].w) * 0.5f}, 3);
    ASSERT_EQ(controller->EdidFiles.size(), 2u);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    std::string letters;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive) letters += LettersDrawnInWindow(w);
    EXPECT_NE(letters.find("wall##1.txt"), std::string::npos) << letters;
    EXPECT_NE(letters.find("wall##2.txt"), std::string::npos) << letters;
    PickInTopPopup(&peer, 1);  // the second row
    EXPECT_EQ(controller->SelectedEdid, 1);
    SetCurrentProjectPath({});
    fs::remove_all(root);
}

// "Unload EDID" and "Unload all EDIDs" in a peer's display menu send the unload request for
// that peer: for the display, or with ARG0 "All" for every display (at 0, 0).
TEST_F(OutputMapsSettingsTest, TheUnloadItemsOfAPeersDisplayAskThePeer)
{
    TestMachine peer("10.0.0.2", MachineRole_Secondary);
    MachineEntryList() = {&local, &peer};
    DefaultClusterLink().enabled = true;
    peer.SetReportedDisplays({{-1920, 0, 0, 1080, 60}, {0, 0, 1920, 1080, 60}}, 1);
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&peer), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 2u);
    const glm::vec2 left((boxes[0].x + boxes[0].z) * 0.5f, (boxes[0].y + boxes[0].w) * 0.5f);
    // (menu item, the display named, ARG0)
    const std::tuple<int, glm::ivec2, const char*> cases[] = {{4, {-1920, 0}, ""}, {5, {0, 0}, "All"}};
    for (const auto& [item, display, arg] : cases)
    {
        DefaultClusterLink().sent.clear();
        PickDisplayMenuItem(&peer, left, item);
        ASSERT_EQ(DefaultClusterLink().sent.size(), 1u) << item;
        EXPECT_EQ(DefaultClusterLink().sent[0].command, VornetCommand_EDID);
        std::string expected;
        BuildEdidRequest(EdidRequest_Unload, display, &peer, arg, expected);
        EXPECT_EQ(DefaultClusterLink().sent[0].payload, expected) << item;
    }
}

// The EDID items of this machine's own display: each writes its command into the run file of
// the project's "EDIDs" folder for the display's card and connector, and tells the cluster the
// request, which the other machines answer by their placeholders (an export) or leave alone.
TEST_F(OutputMapsSettingsTest, TheEdidItemsOfThisMachinesDisplayWriteTheRunFileAndTellTheCluster)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vx_edidlocal_" + std::to_string(::getpid()));
    fs::remove_all(root);
    struct Restore
    {
        fs::path root;
        ~Restore()
        {
            NotifyEdidHelper({});
            GetEdidPlatformHooks() = EdidPlatformHooks{};
            SetCurrentProjectPath({});
            fs::remove_all(root);
        }
    } restore{root};
    const std::vector<uint8_t> edid = edidtest::ValidEdid();
    vxtest::WriteFile(root / "drm" / "card0-DP-1" / "status", "connected\n");
    vxtest::WriteFile(root / "drm" / "card0-DP-1" / "edid", std::string(edid.begin(), edid.end()));
    EdidPlatformHooks& hooks = GetEdidPlatformHooks();
    hooks.drmFolder = root / "drm";
    hooks.displayNameAt = [](glm::ivec2 p) { return p == glm::ivec2(0, 0) ? std::string("card0-DP-1") : std::string(); };
    const fs::path edids = root / "show" / "EDIDs";
    fs::create_directories(edids);
    vxtest::WriteFile(edids / "wall.txt", "x");
    SetCurrentProjectPath(root / "show" / "show.vxp");
    NotifyEdidHelper(edids);
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out = {{0, 0, 1920, 1080, 60}};
        return true;
    };
    controller->EnumerateDisplays();
    TestMachine peer("10.0.0.2", MachineRole_Secondary);
    MachineEntryList() = {&local, &peer};
    DefaultClusterLink().enabled = true;
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(&local), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 1u);
    const glm::vec2 centre((boxes[0].x + boxes[0].z) * 0.5f, (boxes[0].y + boxes[0].w) * 0.5f);
    const std::string name = MakeDefaultEdidName({0, 0}, &local);
    ASSERT_TRUE(IsBareEdidName(name)) << name;

    struct Case
    {
        const char* what;
        int item;                 // in the display's menu
        std::vector<int> popup;   // then in the popup it opens
        std::string command;      // the run file afterwards
        int type;
        glm::ivec2 display;
        std::string arg;
    } cases[] = {
        {"Export EDID", 2, {1}, "-gpu 0 -disp 0 -export " + (edids / (name + ".txt")).string(), EdidRequest_Export, {0, 0}, name},
        {"Load EDID", 3, {0, 1}, "-gpu 0 -disp 0 -load " + (edids / "wall.txt").string(), EdidRequest_Load, {0, 0}, "wall.txt"},
        {"Unload EDID", 4, {}, "-gpu 0 -disp 0 -unload", EdidRequest_Unload, {0, 0}, ""},
        {"Unload all EDIDs", 5, {}, "-gpu 0 -disp 0 -unload\n", EdidRequest_Unload, {0, 0}, "All"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove(edids / kEdidRunFileName);
        DefaultClusterLink().sent.clear();
        PickDisplayMenuItem(&local, centre, c.item);
        for (int row : c.popup) PickInTopPopup(&local, row);
        EXPECT_TRUE(GImGui->OpenPopupStack.empty());
        EXPECT_EQ(vxtest::ReadFile(edids / kEdidRunFileName), c.command);
        ASSERT_EQ(DefaultClusterLink().sent.size(), 1u);
        EXPECT_EQ(DefaultClusterLink().sent[0].command, VornetCommand_EDID);
        std::string expected;
        BuildEdidRequest(c.type, c.display, &local, c.arg, expected);
        EXPECT_EQ(DefaultClusterLink().sent[0].payload, expected);
    }
    EXPECT_FALSE(fs::exists(edids / (name + ".txt"))) << "this machine's export leaves the file to the helper";
}

// A right-click on a peer's display keeps that peer for the EDID popups it opens; a peer that
// leaves the project while they are open is forgotten there too, so no popup acts for an entry
// that is gone.
TEST_F(OutputMapsSettingsTest, ARemovedPeerIsForgottenByTheEdidPopups)
{
    auto peer = std::make_unique<TestMachine>("10.0.0.2", MachineRole_Secondary);
    MachineEntryList() = {&local, peer.get()};
    peer->SetReportedDisplays({{0, 0, 1920, 1080, 60}}, 0);
    const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(MachineDisplays(peer.get()), kOrigin, kWidth);
    ASSERT_EQ(boxes.size(), 1u);
    const glm::vec2 at((boxes[0].x + boxes[0].z) * 0.5f, (boxes[0].y + boxes[0].w) * 0.5f);
    ImGuiIO& io = ImGui::GetIO();
    MouseAt(at);
    DisplaysFrame(peer.get());
    io.MouseDown[1] = true;
    DisplaysFrame(peer.get());
    io.MouseDown[1] = false;
    DisplaysFrame(peer.get());
    ASSERT_EQ(controller->EdidMachine, peer.get());

    controller->OnObjectRemoved(RemovalPayload(static_cast<MachineEntry*>(peer.get())));
    MachineEntryList() = {&local};
    EXPECT_EQ(controller->EdidMachine, nullptr);
    peer.reset();
    DisplaysFrame(&local);
}

// The panel draws every machine of this group but the Editors with the cluster on, and only
// this machine with it off; a too narrow panel draws no display at all.
TEST_F(OutputMapsSettingsTest, TheMachinesWhoseDisplaysAreShown)
{
    struct Peer : TestMachine
    {
        Peer(std::string address, int32_t role, std::string group) : TestMachine(std::move(address), role), group(std::move(group)) {}
        std::string GroupName() const override { return group; }
        std::string group;
    };
    // A Primary matches by its machine name, every other entry by its group name.
    Peer secondary("10.0.0.2", MachineRole_Secondary, "10.0.0.1");
    Peer backup("10.0.0.3", MachineRole_Backup, "10.0.0.1");
    Peer editor("10.0.0.4", MachineRole_Editor, "10.0.0.1");
    Peer elsewhere("10.0.0.5", MachineRole_Secondary, "Hall B");
    MachineEntryList() = {&local, &secondary, &editor, &elsewhere, &backup};
    EXPECT_EQ(DisplayMachines(false), (std::vector<MachineEntry*>{&local, &secondary, &backup}));
    EXPECT_EQ(DisplayMachines(true), (std::vector<MachineEntry*>{&secondary, &backup}));
    MachineEntryList().clear();
    EXPECT_TRUE(DisplayMachines(false).empty());

    // The whole panel with the cluster on draws this machine's display and then the peer's,
    // each in the scope of its entry; a double-click on the peer's maps an output for it.
    MachineEntryList() = {&local, &secondary, &editor};
    editor.SetReportedDisplays({{0, 0, 800, 600, 60}}, 0);
    secondary.SetReportedDisplays({{0, 0, 1920, 1080, 50}}, 0);
    DefaultClusterLink().enabled = true;
    const glm::vec2 own = FindDisplayButton(&local, 0);
    const glm::vec2 peers = FindDisplayButton(&secondary, 0);
    ASSERT_GT(own.y, 0.0f) << "this machine's display is drawn";
    ASSERT_GT(peers.y, own.y) << "the peer's display is drawn below it";
    EXPECT_LT(FindDisplayButton(&editor, 0).y, 0.0f) << "an Editor's displays are not drawn";
    for (int press = 0; press < 2; ++press)
    {
        MouseAt(peers, true);
        PanelFrame();
        MouseAt(peers);
        PanelFrame();
    }
    ASSERT_EQ(controller->Outputs.size(), 1u);
    EXPECT_EQ(controller->Outputs[0]->Owner.Value(), &secondary);

    // Off: this machine alone, outside any entry's scope.
    DefaultClusterLink().enabled = false;
    EXPECT_GT(FindDisplayButton(nullptr, 0).y, 0.0f);
    EXPECT_LT(FindDisplayButton(&secondary, 0).y, 0.0f);
}

// The OUTPUTS pane's menu offers the sizes of this machine's displays and, with the cluster on,
// those the other machines of this group reported (not an Editor's, not another group's),
// each size once, this machine's first; choosing one adds an output of that size.
TEST_F(OutputMapsSettingsTest, TheOutputsMenuOffersThePeersDiscoveredSizes)
{
    struct Grouped : TestMachine
    {
        Grouped(std::string address, int32_t role, std::string group) : TestMachine(std::move(address), role), group(std::move(group)) {}
        std::string GroupName() const override { return group; }
        std::string group;
    };
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out = {{0, 0, 1920, 1080, 60}, {1920, 0, 3840, 1080, 60}};
        return true;
    };
    controller->EnumerateDisplays();
    Grouped peer("10.0.0.2", MachineRole_Secondary, "10.0.0.1");
    Grouped editor("10.0.0.3", MachineRole_Editor, "10.0.0.1");
    Grouped elsewhere("10.0.0.4", MachineRole_Secondary, "Hall B");
    peer.SetReportedDisplays({{0, 0, 1920, 1080, 60}, {1920, 0, 4480, 1440, 60}}, 0);
    editor.SetReportedDisplays({{0, 0, 800, 600, 60}}, 0);
    elsewhere.SetReportedDisplays({{0, 0, 1024, 768, 60}}, 0);
    MachineEntryList() = {&local, &peer, &editor, &elsewhere};

    // The window body fills the display; a right-click on empty OUTPUTS space opens the menu.
    auto mainFrame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("OUTPUT MAPS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 room = ImGui::GetContentRegionAvail();
        controller->DrawMain({at.x, at.y}, {room.x, room.y});
        ImGui::End();
        ImGui::Render();
    };
    // Where the menu shows an item, found by moving the pointer down the open menu; (-1, -1)
    // when the menu has no such item.
    auto itemAt = [&](const char* label) {
        ImGuiWindow* menu = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
        if (!menu) return glm::vec2(-1.0f);
        const ImGuiID wanted = ImHashStr(label, 0, menu->ID);
        const float x = menu->Pos.x + menu->Size.x * 0.5f;
        for (float y = menu->Pos.y; y < menu->Pos.y + menu->Size.y; y += 2.0f)
        {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            mainFrame();
            mainFrame();
            if (GImGui->HoveredId == wanted) return glm::vec2(x, y + 3.0f);
        }
        return glm::vec2(-1.0f);
    };
    auto openMenu = [&] {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(1200.0f, 700.0f);
        mainFrame();
        io.MouseDown[1] = true;
        mainFrame();
        io.MouseDown[1] = false;
        mainFrame();
        mainFrame();
    };

    DefaultClusterLink().enabled = true;
    openMenu();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << "the menu is open";
    const glm::vec2 own = itemAt("1920 x 1080 px##0;discovered");
    const glm::vec2 peers = itemAt("2560 x 1440 px##1;discovered");
    EXPECT_GT(own.y, 0.0f);
    ASSERT_GT(peers.y, own.y);
    for (const char* absent : {"800 x 600 px##2;discovered", "1024 x 768 px##2;discovered", "1920 x 1080 px##2;discovered"})
        EXPECT_LT(itemAt(absent).y, 0.0f) << absent;
    MouseAt(peers);
    mainFrame();
    MouseAt(peers, true);
    mainFrame();
    MouseAt(peers);
    mainFrame();
    ASSERT_EQ(controller->Outputs.size(), 1u);
    EXPECT_EQ(controller->Outputs[0]->Resolution.Value(), glm::ivec2(2560, 1440));
    EXPECT_EQ(controller->Outputs[0]->Owner.Value(), nullptr) << "an output from the menu has no owner yet";

    // With the cluster off only this machine's sizes are offered.
    DefaultClusterLink().enabled = false;
    mainFrame();
    openMenu();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    EXPECT_GT(itemAt("1920 x 1080 px##0;discovered").y, 0.0f);
    EXPECT_LT(itemAt("2560 x 1440 px##1;discovered").y, 0.0f);
}

// A peer's displays far apart, at the two ends of the integer range, are drawn in their order
// side by side within the drawing's width: the distance from the leftmost display is not
// taken round past the largest integer.
TEST_F(OutputMapsSettingsTest, DisplaysAtTheEndsOfTheIntegerRangeAreDrawnInOrderWithinTheWidth)
{
    constexpr int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const struct
    {
        std::vector<DisplayInfo> displays;
    } cases[] = {
        {{{lo, 0, lo + 1920, 1080, 60}, {hi - 1920, 0, hi, 1080, 60}}},
        {{{lo, lo, lo + 1920, lo + 1080, 60}, {0, hi - 1080, 1920, hi, 60}}},
        {{{-1920, 0, 0, 1080, 60}, {hi - 1920, 0, hi, 1080, 60}}},
    };
    for (const auto& c : cases)
    {
        const std::vector<glm::vec4> boxes = PhysicalOutputBoxes(c.displays, kOrigin, kWidth);
        ASSERT_EQ(boxes.size(), c.displays.size());
        for (const glm::vec4& b : boxes)
        {
            EXPECT_GE(b.x, kOrigin.x - 0.5f);
            EXPECT_LE(b.z, kOrigin.x + kWidth + 0.5f);
            EXPECT_GE(b.y, kOrigin.y - 0.5f);
            EXPECT_LE(b.x, b.z);
            EXPECT_LE(b.y, b.w);
        }
        EXPECT_LE(boxes[0].x, boxes[1].x);
        EXPECT_NEAR(std::max(boxes[0].z, boxes[1].z), kOrigin.x + kWidth, 0.5f);
    }
}

// A peer's display information as it arrives: five integers per display and the GUI index;
// records of another shape are left out, and a value without "Displays" changes nothing.
TEST_F(OutputMapsSettingsTest, APeersDisplayInformationIsReadIntoItsEntry)
{
    TestMachine peer("10.0.0.2", MachineRole_Secondary);
    const struct
    {
        const char* json;
        bool read;
        size_t displays;
        int32_t gui;
    } cases[] = {
        {R"({"Displays": [{"Data": [0, 0, 1920, 1080, 60]}, {"Data": [1920, 0, 3840, 1200, 50]}], "GUI": 1})", true, 2, 1},
        {R"({"Displays": [{"Data": [0, 0, 1920]}, {"Data": [0, 0, 1, "x", 60]}, 7, {"Data": [0, 0, 800, 600, 60]}]})", true, 1, -1},
        {R"({"Displays": []})", true, 0, -1},
        // Displays of no size are left out and the main window's index follows its display.
        {R"({"Displays": [{"Data": [500, 0, 100, 1080, 60]}, {"Data": [-2147483648, 0, 2147483647, 1080, 60]}, {"Data": [0, 0, 800, 600, 60]}], "GUI": 2})", true, 1, 0},
        {R"({"Displays": [{"Data": [0, 0, 800, 600, 60]}, {"Data": [0, 0, 0, 600, 60]}], "GUI": 1})", true, 1, -1},
        {R"({"GUI": 0})", false, 0, -1},
        {R"([1, 2])", false, 0, -1},
    };
    for (const auto& c : cases)
    {
        peer.SetReportedDisplays({{0, 0, 10, 10, 60}}, 5);
        rapidjson::Document d;
        d.Parse(c.json);
        EXPECT_EQ(ReadMachineDisplaysJson(d, peer), c.read) << c.json;
        if (!c.read)
        {
            EXPECT_EQ(peer.ReportedDisplays().size(), 1u) << c.json;
            EXPECT_EQ(peer.ReportedGuiDisplay(), 5) << c.json;
            continue;
        }
        EXPECT_EQ(peer.ReportedDisplays().size(), c.displays) << c.json;
        EXPECT_EQ(peer.ReportedGuiDisplay(), c.gui) << c.json;
    }
    rapidjson::Document d;
    d.Parse(cases[0].json);
    ASSERT_TRUE(ReadMachineDisplaysJson(d, peer));
    EXPECT_EQ(peer.ReportedDisplays()[1].Bottom, 1200);
    EXPECT_EQ(peer.ReportedDisplays()[1].RefreshRate, 50);
}
}  // namespace

// "Refresh" reads this machine's displays again and, on the cluster's Primary, asks every
// machine for its own: the request leaves as GetDisplays to everybody. Elsewhere it only
// reads this machine's.
TEST_F(OutputMapsSettingsTest, RefreshAsksTheMachinesForTheirDisplaysOnThePrimaryOnly)
{
    int scans = 0;
    GetVideoOutputControllerHooks().enumerateDisplays = [&scans](std::vector<DisplayInfo>& out) {
        ++scans;
        out = {{0, 0, 1920, 1080, 60}};
        return true;
    };
    DefaultClusterLink().enabled = true;
    DefaultClusterLink().sent.clear();
    PanelFrame();
    ImGuiWindow* panel = ImGui::FindWindowByName("OUTPUT MAPS");
    ASSERT_NE(panel, nullptr);
    const ImGuiID refresh = ImHashStr("Refresh", 0, panel->ID);
    glm::vec2 at(-1.0f);
    for (float y = 0.0f; y < kPanelHeight && at.y < 0.0f; y += 3.0f)
        if (HoveredAt({kPanelWidth * 0.5f, y}) == refresh) at = {kPanelWidth * 0.5f, y};
    ASSERT_GE(at.y, 0.0f) << "the panel shows \"Refresh\"";

    struct Case
    {
        int32_t role;
        size_t sent;
    };
    for (const Case c : {Case{MachineRole_Primary, 1}, Case{MachineRole_Secondary, 0}, Case{MachineRole_Editor, 0}})
    {
        local.role = c.role;
        DefaultClusterLink().sent.clear();
        const int before = scans;
        ClickPanel(at);
        EXPECT_EQ(scans, before + 1) << "this machine's displays are read again, role " << c.role;
        ASSERT_EQ(DefaultClusterLink().sent.size(), c.sent) << "role " << c.role;
        if (c.sent == 0) continue;
        EXPECT_EQ(DefaultClusterLink().sent[0].command, VornetCommand_GetDisplays);
        EXPECT_EQ(DefaultClusterLink().sent[0].target, nullptr);
    }
    local.role = MachineRole_Primary;
}

namespace
{
// With an output picked in the panes (its whole area selected) the panel ends with the machine
// it is mapped to, while the cluster is on, and its colour editor, whose drag is one undo step;
// more than two displays bring the advice to combine them.
TEST_F(OutputMapsSettingsTest, APickedOutputShowsItsMachineAndItsColourAndManyDisplaysTheAdvice)
{
    GetVideoOutputControllerHooks().enumerateDisplays = [](std::vector<DisplayInfo>& out) {
        out = {{0, 0, 1920, 1080, 60}, {1920, 0, 3840, 1080, 60}, {3840, 0, 5760, 1080, 60}};
        return true;
    };
    controller->EnumerateDisplays();
    VideoOutput* mapped = controller->AddVideoOutput(1280, 720);
    VideoOutput* loose = controller->AddVideoOutput(640, 480);
    VideoOutput* unpicked = controller->AddVideoOutput(800, 600);
    mapped->MapToDisplay(&local, {0, 0}, false);
    mapped->RootBlock->SelectMode = 1;
    loose->RootBlock->SelectMode = 1;
    undo->ClearHistory();
    auto panelText = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kPanelWidth, kPanelHeight));
        ImGui::Begin("OUTPUT MAPS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        const std::string text = TextDrawnBy([&] { controller->DrawSettingsPanel(); });
        ImGui::End();
        ImGui::Render();
        return text;
    };
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };

    std::string text = panelText();
    EXPECT_NE(text.find("With multiple outputs, the best approach is to combine them into a Mosaic."), std::string::npos);
    EXPECT_EQ(count(text, "Mapped to:"), 0u) << "the machine is named only in a cluster";
    EXPECT_EQ(count(text, "Edit color"), 2u) << "one colour editor per picked output";
    DefaultClusterLink().enabled = true;
    text = panelText();
    EXPECT_EQ(count(text, "Mapped to: " + local.Name()), 1u) << text;
    EXPECT_EQ(count(text, "Mapped to: None"), 1u) << text;
    EXPECT_EQ(count(text, "Edit color"), 2u) << "an output not picked has none";
    (void)unpicked;

    // The red channel of the first colour editor (the mapped output's), dragged to the right.
    DefaultClusterLink().enabled = false;
    ImGuiID red = 0;
    {
        ImGui::NewFrame();
        ImGui::Begin("OUTPUT MAPS");
        ImGui::PushID(mapped);
        ImGui::PushID("Edit color");
        red = ImGui::GetID("##X");
        ImGui::PopID();
        ImGui::PopID();
        ImGui::End();
        ImGui::Render();
    }
    glm::vec2 at(-1.0f);
    for (float y = kPanelHeight - 2.0f; y > 0.0f && at.y < 0.0f; y -= 3.0f)
        if (HoveredAt({40.0f, y}) == red) at = {40.0f, y};
    ASSERT_GT(at.y, 0.0f) << "the colour editor is drawn";
    const glm::vec3 before = mapped->Color.Value();
    const glm::vec3 otherBefore = loose->Color.Value();
    MouseAt(at, true);
    PanelFrame();
    for (int i = 1; i <= 3; ++i)
    {
        MouseAt(at + glm::vec2(10.0f * static_cast<float>(i), 0.0f), true);
        PanelFrame();
    }
    EXPECT_TRUE(undo->History().empty()) << "nothing is recorded while it is dragged";
    MouseAt(at + glm::vec2(30.0f, 0.0f));
    PanelFrame();
    PanelFrame();
    EXPECT_GT(mapped->Color.Value().x, before.x);
    EXPECT_EQ(loose->Color.Value(), otherBefore) << "the other picked output keeps its colour";
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(mapped->Color.Value().x, before.x, 1e-6f);
}
}  // namespace
