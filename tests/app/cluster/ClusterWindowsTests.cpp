// The workload and project-transfer windows in real Dear ImGui frames, drawn through the bodies
// the cluster's registration puts at their registry rows: their tables' column counts by
// width, the notice while the cluster is off, and the transfer buttons.
#include "app/cluster/ClusterWindows.h"

#include "app/MainMenuBar.h"
#include "app/project/ProjectManager.h"
#include "cluster/MachineList.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetDataConnection.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"
#include "cluster/VornetController.h"
#include "core/wiring/Registrar.h"
#include "layers/RunOnAssignment.h"
#include "layers/VLayer.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/StageTestKit.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineManagerSeams.h"
#include "ui/PanelTestKit.h"
#include "ui/UiTestKit.h"
#include "ui/WindowRegistry.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The window drawn through the body the cluster's registration puts at its registry row, as
// the start-up hands it to the window registry, over the controller the program reaches.
class TransferWindowTest : public uitest::PanelHarness<::testing::Test>
{
protected:
    void SetUp() override
    {
        if (!WindowRegistry) WindowRegistry = BuildWindowRegistry();
        CreateHeadlessUiContext();
        controller.enabled = true;
        RegisterClusterWindows(windows);
        for (const Registrar::WindowEntry& entry : windows.WindowBodies())
            if (entry.window == kProjectTransferWindowRow) body = entry.draw;
        ASSERT_TRUE(body) << "the cluster's registration draws the project-transfer window at its row";
        drawn = body;
        SetVornetController(&controller);
    }
    void TearDown() override
    {
        SetVornetController(nullptr);
        controller.transferQueue.clear();
        ImGui::DestroyContext();
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 500), [this] {
            if (drawn) drawn();
        });
    }
    // The lowest item at the left half: the "Transfer" button; -1 when there is none.
    float TransferButtonY()
    {
        const auto items = ItemsDown(60.0f, 0.0f, 500.0f);
        return items.empty() ? -1.0f : items.back().second + 2.0f;
    }
    // The main menu's WINDOW menu, dropped down by a click on its title, and a click on the
    // entry of this label in it; false when the title or the entry is not found. The panel
    // draws the window's body again afterwards.
    bool ChooseFromWindowMenu(const char* label)
    {
        drawn = [] { DrawWindowMenu(); };
        bool chosen = false;
        const float title = FindItem("WINDOW", ImVec2(400, 500), 60.0f, 200.0f);
        if (title > 0.0f)
        {
            Click(60.0f, title + 2.0f);
            // The menu takes its size from its entries over its first frames.
            Redraw();
            Redraw();
            const ImGuiWindow* menu = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
            if (menu)
            {
                const ImGuiID wanted = ImHashStr(label, 0, menu->ID);
                const float x = menu->Pos.x + 30.0f;
                for (const auto& [id, y] : PopupEntriesDown(x, menu->Pos.y, menu->Pos.y + menu->Size.y))
                    if (id == wanted)
                    {
                        Click(x, y + 2.0f);
                        chosen = true;
                        break;
                    }
            }
        }
        drawn = body;
        // The main window's next frame serves the focus request the entry made.
        ImGui::NewFrame();
        ServeWindowFocusRequest();
        ImGui::Render();
        return chosen;
    }

    VornetController controller;
    Registrar windows;
    std::function<void()> body;
    std::function<void()> drawn;
};
}  // namespace

TEST(WorkloadTables, ColumnsFollowTheAvailableWidth)
{
    struct Case
    {
        float width, scale;
        int plain, viewport;
    };
    // a = 128 * scale; plain: 2 above 2a, 3 above 3a; viewport (D = W - a, u = 1.5a): 2 above
    // u, 3 above u + a, 4 above u + 2a.
    const Case cases[] = {
        {256.0f, 1.0f, 1, 1}, {257.0f, 1.0f, 2, 1}, {321.0f, 1.0f, 2, 2}, {385.0f, 1.0f, 3, 2},
        {449.0f, 1.0f, 3, 3}, {577.0f, 1.0f, 3, 4}, {577.0f, 2.0f, 2, 1},
    };
    for (const Case& k : cases)
    {
        EXPECT_EQ(WorkloadPlainColumns(k.width, k.scale), k.plain) << k.width << " at " << k.scale;
        EXPECT_EQ(WorkloadViewportColumns(k.width, k.scale), k.viewport) << k.width << " at " << k.scale;
    }
}

TEST_F(TransferWindowTest, WithTheClusterOffOnlyTheWayToTheClusterWindowIsOffered)
{
    controller.enabled = false;
    const float open = FindItem("Open Vornet management window", ImVec2(400, 500), 60.0f, 500.0f);
    ASSERT_GT(open, 0.0f);
    EXPECT_EQ(ItemsDown(60.0f, 0.0f, 500.0f).size(), 1u);
    Click(60.0f, open + 2.0f);
    EXPECT_TRUE(RegistryEntry(kVornetManagementWindowRow)->window->open);
    EXPECT_TRUE(controller.transferLog.Text().empty());
}

TEST_F(TransferWindowTest, TransferOnAnUnsavedProjectOnlyWritesProjectNotSaved)
{
    controller.transferLog.AppendLine("earlier line\n");
    controller.transferFlagB = true;
    Redraw();
    const float y = TransferButtonY();
    ASSERT_GT(y, 0.0f);
    Click(60.0f, y);
    EXPECT_EQ(controller.transferLog.Text(), "Project not saved\n");
    EXPECT_TRUE(controller.transferFlagA);
    EXPECT_FALSE(controller.transferFlagB);
}

TEST_F(TransferWindowTest, DuringATransferTheButtonsAndEscapeDoNothing)
{
    // A queued copy job is a running transfer.
    controller.transferQueue.push_back(std::make_unique<TransferJob>("show.vx", "copy"));
    controller.projectsConsistent = false;
    WindowRegistryEntry* self = RegistryEntry(kProjectTransferWindowRow);
    self->window->open = true;
    Redraw();
    const float y = TransferButtonY();
    ASSERT_GT(y, 0.0f);
    Click(60.0f, y);
    Click(300.0f, y);
    ImGui::GetIO().KeysDown[UiKey_Escape] = true;
    Redraw();
    ImGui::GetIO().KeysDown[UiKey_Escape] = false;
    Redraw();
    EXPECT_TRUE(controller.transferLog.Text().empty());
    EXPECT_FALSE(controller.projectsConsistent);
    EXPECT_TRUE(self->window->open);

    // Once it is over, "Cancel" marks the projects as consistent and closes the window.
    controller.transferQueue.clear();
    Click(300.0f, y);
    EXPECT_TRUE(controller.projectsConsistent);
    EXPECT_FALSE(self->window->open);
}

// The transfer log takes the whole "Logs" section below its controls, however tall the window
// is, so that a long transfer's lines are not read through a strip of a fixed height.
TEST_F(TransferWindowTest, TheTransferLogFillsItsSection)
{
    for (int i = 0; i < 80; ++i) controller.transferLog.AppendLine("Adding file_%02d.mov\n", i);
    for (const float height : {500.0f, 900.0f})
    {
        SCOPED_TRACE(height);
        for (int frame = 0; frame < 3; ++frame)
            PanelFrame(ImVec2(400, height), [this] { body(); });
        const ImGuiWindow* section = nullptr;
        const ImGuiWindow* log = nullptr;
        for (const ImGuiWindow* w : GImGui->Windows)
        {
            const std::string name = w->Name;
            if (name.find("/LogsSection_") != std::string::npos && name.find("scrolling_log") == std::string::npos)
                section = w;
            if (name.find("/scrolling_log_") != std::string::npos) log = w;
        }
        ASSERT_NE(section, nullptr);
        ASSERT_NE(log, nullptr);
        EXPECT_GT(log->Size.y, 0.0f);
        // The log ends where its section's room ends, within the section's own padding.
        EXPECT_NEAR(log->Pos.y + log->Size.y, section->InnerRect.Max.y, section->WindowPadding.y + 1.0f);
    }
}

// While the machines' project files differ the window says so above what a transfer syncs.
TEST_F(TransferWindowTest, InconsistentProjectsAreWarnedAboveWhatIsSynced)
{
    auto shown = [this] {
        std::string text;
        PanelFrame(ImVec2(400, 500), [&] {
            ImGui::LogToBuffer();
            body();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    };
    const std::string synced = "What will be synced is:\nProject file\nFixture files (if in use)\nUE config files (if in use)";
    controller.projectsConsistent = true;
    EXPECT_EQ(shown().rfind(synced, 0), 0u) << shown();
    controller.projectsConsistent = false;
    const std::string warned = shown();
    EXPECT_EQ(warned.rfind("Project files are not the same across Vornet cluster, so they need to be synced.", 0), 0u)
        << warned;
    EXPECT_NE(warned.find(synced), std::string::npos) << warned;
}

// "Transfer" on a saved project copies it to the connected machines of the cluster: the log
// says the transfer started and the copies wait in the queue, which holds the buttons.
TEST_F(TransferWindowTest, TransferOnASavedProjectQueuesItForTheConnectedMachines)
{
    vxtest::ScopedAppFolders folders;
    const std::filesystem::path project = folders.Folder() / "work" / "Show" / "Show.vx";
    vxtest::WriteFile(project, "{\"project\": 1}");
    SetCurrentProjectPath(project);
    ProjectManager pm;
    pm.projectName = "Show";
    SetProjectManager(&pm);
    MachineList& list = GetMachineList();
    list.ClearPeers();
    VorexaDeviceNode& wall = list.Append();
    wall.info.DataAddr = "10.0.0.5";
    wall.info.role = MachineRole_Secondary;
    wall.info.MachineName = "wall";
    wall.info.VNPP = "\\\\10.0.0.5\\ProjA\\";
    wall.SetName("Wall");
    wall.SetGroupName(list.Local().GetAddress());
    // Its data link reaches a real far end on the loopback.
    VornetDataConnection far;
    int32_t port = -1;
    ASSERT_TRUE(far.Listen("127.0.0.1", port));
    ASSERT_TRUE(wall.dataConnection->Connect("127.0.0.1", "127.0.0.1", port));
    ASSERT_TRUE(vxtest::Eventually([&] { return far.Announced() && wall.IsConnected(false); }, [&] {
        far.Update();
        wall.dataConnection->Update();
    }));

    // The user opens the window from the WINDOW menu's Vornet group.
    WindowRegistryEntry* self = RegistryEntry(kProjectTransferWindowRow);
    ASSERT_NE(self, nullptr);
    ASSERT_NE(self->window, nullptr);
    self->window->open = false;
    ASSERT_TRUE(ChooseFromWindowMenu(self->displayName.c_str())) << self->displayName;
    EXPECT_TRUE(self->window->open);

    controller.transferFlagB = false;
    Redraw();
    const float y = TransferButtonY();
    ASSERT_GT(y, 0.0f);
    Click(60.0f, y);
    const std::string text = controller.transferLog.Text();
    EXPECT_NE(text.find("Collecting files...\nAdding Project file ...\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Transfer started\n"), std::string::npos) << text;
    ASSERT_EQ(controller.transferQueue.size(), 1u);
    EXPECT_TRUE(controller.TransfersQueued());
    EXPECT_TRUE(controller.transferFlagA);

    wall.Disconnect();
    far.Cancel();
    list.ClearPeers();
    SetProjectManager(nullptr);
    SetCurrentProjectPath({});
}

namespace
{
class WorkloadRowsTest : public stagetest::StageTest
{
};

std::vector<std::string> ObjectNames(const std::vector<ViewportActor*>& objects)
{
    std::vector<std::string> names;
    for (const ViewportActor* object : objects) names.push_back(object->Name.Text());
    return names;
}
}  // namespace

TEST_F(WorkloadRowsTest, CanvasesAreListedOnlyAsCanvasesAndObjectsOnlyWhenTheyRunOnAssignedMachines)
{
    Add(ViewportActorType_Canvas, {0, 0, 0}, "Wall");
    Add(ViewportActorType_Projector, {0, 0, 0}, "Beamer");       // runs on assigned machines
    Add(ViewportActorType_Primitive, {0, 0, 0}, "Crate");        // does not
    Add(ViewportActorType_Projector, {1, 0, 0}, "Second beamer");
    EXPECT_EQ(ObjectNames(WorkloadCanvases()), (std::vector<std::string>{"Wall"}));
    EXPECT_EQ(ObjectNames(WorkloadViewportObjects()), (std::vector<std::string>{"Beamer", "Second beamer"}));
}

// ---- the workload window as the start-up registers it ---------------------------------------

namespace
{
// The stage, two timeline groups, the video outputs and a machine "Studio" besides this one;
// the window drawn through the body the cluster's registration puts at its registry row.
class WorkloadWindowTest : public uitest::PanelHarness<stagetest::StageTest>
{
protected:
    static constexpr float kWide = 900.0f, kTall = 1400.0f;

    void SetUp() override
    {
        StageTest::SetUp();
        if (!WindowRegistry) WindowRegistry = BuildWindowRegistry();
        if (!gl.Create(vxapp::RendererOptions{})) GTEST_SKIP() << "no headless GL context";
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(kWide, kTall);
        controller.enabled = true;
        RegisterClusterWindows(windows);
        for (const Registrar::WindowEntry& entry : windows.WindowBodies())
            if (entry.window == kWorkloadWindowRow) body = entry.draw;

        MachineList& list = GetMachineList();
        list.ClearPeers();
        list.Local().info.DataAddr = "127.0.0.1";
        list.Local().SetName("Stage");
        studio = &list.Append();
        studio->info.DataAddr = "127.0.0.2";
        studio->info.MachineName = "studio";
        studio->info.role = MachineRole_Secondary;
        studio->SetName("Studio");
        list.SetPublished(true);

        RegisterOutputClasses();
        outputs = CreateVideoOutputController(nullptr);
        ASSERT_NE(outputs, nullptr);

        manager = CreateTimelineManager();
        ASSERT_NE(manager, nullptr);
        // The timeline manager's parts: what asks for the workload again reaches it.
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineManagerParts, UnregisterTimelineManagerParts);
        SetVornetController(&controller);
    }
    void TearDown() override
    {
        SetVornetController(nullptr);
        if (manager) DestroyTimelineManager();
        if (outputs) DestroyVideoOutputController();
        if (outputs) UnregisterOutputClasses();
        MachineList& list = GetMachineList();
        list.SetPublished(false);
        list.ClearPeers();
        if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
        StageTest::TearDown();
    }
    void Redraw() override { PanelFrame(ImVec2(width, kTall), [this] { body(); }); }
    // What one frame of the window shows, as the library logs its text.
    std::string Shown()
    {
        std::string text;
        PanelFrame(ImVec2(width, kTall), [&] {
            ImGui::LogToBuffer();
            body();
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
    // A collapsing header of the window, opened as a click on it would.
    void OpenHeader(const char* label)
    {
        PanelFrame(ImVec2(width, kTall), [&] { ImGui::GetStateStorage()->SetInt(ImGui::GetID(label), 1); });
    }
    // A timeline of its own in a group of its own name, with layers.
    VXTimeline* Timeline(VXTimelineGroup* group, const char* name, std::initializer_list<const char*> layers)
    {
        VXTimeline* timeline = group->CreateTimeline(name);
        timeline->Name.SetText(name);
        group->Timelines.items.push_back(timeline);
        float start = 0.0f;
        for (const char* layerName : layers)
        {
            VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), timeline, start, 10.0f, 0.0f);
            layer->Name.SetText(layerName);
            timeline->Layers.Items().push_back(layer);
            start += 10.0f;
        }
        return timeline;
    }
    // The y of the mode combo of the row pushed under `id`, found down the Mode column; -1 when
    // there is none. Rows push their ids inside their table's.
    float ModeComboY(int id)
    {
        for (const auto& [item, y] : ItemsDown(width - 60.0f, 0.0f, kTall))
            for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i)
                if (ImGuiTable* table = GImGui->Tables.TryGetMapData(i))
                    if (item == ImHashStr("##silent", 0, ImHashData(&id, sizeof id, table->ID))) return y;
        return -1.0f;
    }
    VXTimelineGroup* Group(const char* name)
    {
        VXTimelineGroup* group = manager->MakeGroup(name);
        manager->Groups.items.push_back(group);
        return group;
    }
    // Two outputs (one on the studio, one of no machine), two canvases (the floor downsampled
    // and on the studio by hand), a projector and a primitive, and two groups of timelines.
    void Populate()
    {
        VideoOutput* side = outputs->AddVideoOutput(1920, 1080);
        side->Name.SetText("Side screen");
        side->Owner.SetSilently(studio);
        VideoOutput* spare = outputs->AddVideoOutput(1920, 1080);
        spare->Name.SetText("Spare screen");
        wallCanvas = Add(ViewportActorType_Canvas, {0, 0, 0}, "Wall");
        floorCanvas = Add(ViewportActorType_Canvas, {1, 0, 0}, "Floor");
        floorCanvas->Downsampled = true;
        floorCanvas->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
        floorCanvas->WorkOn.current = {"127.0.0.2"};
        Add(ViewportActorType_Projector, {0, 0, 0}, "Beamer");
        Add(ViewportActorType_Primitive, {0, 0, 0}, "Crate");
        VXTimelineGroup* first = Group("Acts");
        Timeline(first, "Opening", {"Intro"});
        Timeline(first, "Middle", {"Dance"});
        VXTimelineGroup* second = Group("Encores");
        Timeline(second, "Finale", {"Bows", "Confetti"});
        undo->ClearHistory();
    }

    vxapp::EglHeadlessContext gl;
    VornetController controller;
    Registrar windows;
    std::function<void()> body;
    VorexaDeviceNode* studio = nullptr;
    VideoOutputController* outputs = nullptr;
    TimelineManager* manager = nullptr;
    stagetest::TestObject* wallCanvas = nullptr;
    stagetest::TestObject* floorCanvas = nullptr;
    float width = kWide;
};
}  // namespace

// The outputs by their owner ("Not set" without one), the canvases and the objects that run on
// assigned machines with where they run and their modes, and the timelines, the last group's
// last timeline first, each with its layers; then the ways to the assets and devices windows.
TEST_F(WorkloadWindowTest, EveryOutputCanvasObjectAndLayerIsListedWithWhereItRuns)
{
    ASSERT_TRUE(body) << "the cluster's registration draws the workload window at its row";
    Populate();
    OpenHeader("Canvases");
    OpenHeader("Viewport objects");
    Redraw();
    EXPECT_EQ(Shown(), "[ Re-check workload distribution ]\n"
                       "### Video outputs ###\n"
                       "|  Name | Run on | |\n"
                       "| Side screen | Studio |\n"
                       "| Spare screen | Not set |\n"
                       "### Canvases ###\n"
                       "|  Name | Run on | Mode |\n"
                       "| Wall | Everywhere | { Automatic } |\n"
                       "| Floor | Studio (S) | { Manual } |\n"
                       "### Viewport objects ###\n"
                       "|  Name | Type | Run on | Mode |\n"
                       "| Beamer | Projector | Everywhere | { Automatic } |\n"
                       "### Finale ###\n"
                       "|  Name | Run on | Mode |\n"
                       "| Bows | Everywhere | { Automatic } |\n"
                       "| Confetti | Everywhere | { Automatic } |\n"
                       "### Middle ###\n"
                       "|  Name | Run on | Mode |\n"
                       "| Dance | Everywhere | { Automatic } |\n"
                       "### Opening ###\n"
                       "|  Name | Run on | Mode |\n"
                       "| Intro | Everywhere | { Automatic } |\n"
                       "### Assets ###\n"
                       "### Devices ###");

    // Downsampled, a canvas that runs everywhere says so.
    floorCanvas->AutoWorkMode.SetSilently(AutoWorkMode_Automatic);
    floorCanvas->WorkOn.current.clear();
    EXPECT_NE(Shown().find("| Floor | Everywhere (downsampled) | { Automatic } |"), std::string::npos);
}

// A viewport object that runs on several machines lists each of them on its own line, where a
// canvas or a layer sums them up as "Multiple"; a downsampled object that runs everywhere says so.
TEST_F(WorkloadWindowTest, AViewportObjectListsEachOfItsMachinesAndSaysWhenItIsDownsampled)
{
    ASSERT_TRUE(body);
    Populate();
    stagetest::TestObject* beamer = nullptr;
    for (ViewportActor* object : WorkloadViewportObjects())
        if (std::string(object->Name.Text()) == "Beamer") beamer = static_cast<stagetest::TestObject*>(object);
    ASSERT_NE(beamer, nullptr);
    OpenHeader("Canvases");
    OpenHeader("Viewport objects");
    for (ViewportActor* object : {static_cast<ViewportActor*>(beamer), static_cast<ViewportActor*>(wallCanvas)})
        object->ShownOnMachines = {"127.0.0.1", "127.0.0.2"};
    Redraw();
    const std::string shown = Shown();
    const size_t objects = shown.find("### Viewport objects ###");
    const size_t timelines = shown.find("### Finale ###");
    ASSERT_NE(objects, std::string::npos) << shown;
    ASSERT_NE(timelines, std::string::npos) << shown;
    const std::string objectRows = shown.substr(objects, timelines - objects);
    EXPECT_NE(objectRows.find("Stage ("), std::string::npos) << objectRows;
    EXPECT_NE(objectRows.find("Studio (S)"), std::string::npos) << objectRows;
    EXPECT_EQ(objectRows.find("Multiple"), std::string::npos) << objectRows;
    EXPECT_NE(shown.substr(0, objects).find("| Wall | Multiple |"), std::string::npos) << shown;

    beamer->ShownOnMachines.clear();
    beamer->Downsampled = true;
    EXPECT_NE(Shown().find("| Beamer | Projector | Everywhere (downsampled) | { Automatic } |"), std::string::npos)
        << Shown();
}

// A timeline is headed by its whole name: a "##" or "###" in it is text, not label markup, and
// two timelines whose names end alike each list their own layers.
TEST_F(WorkloadWindowTest, TimelinesWhoseNamesHoldLabelMarkupAreHeadedByTheirWholeNames)
{
    ASSERT_TRUE(body);
    VXTimelineGroup* group = Group("Acts");
    Timeline(group, "Act ##1", {"Wall %d"});
    Timeline(group, "Act ###2", {"Floor"});
    Timeline(group, "Encore ###2", {"Bows"});
    const std::string shown = Shown();
    for (const char* header : {"### Act ##1 ###", "### Act ###2 ###", "### Encore ###2 ###"})
        EXPECT_NE(shown.find(header), std::string::npos) << header << " in:\n" << shown;
    for (const char* row : {"| Wall %d | Everywhere | { Automatic } |", "| Floor |", "| Bows |"})
        EXPECT_NE(shown.find(row), std::string::npos) << row << " in:\n" << shown;
}

// Narrowed, the tables keep their names and drop "Run on" and "Mode" from the right.
TEST_F(WorkloadWindowTest, ANarrowWindowShowsTheNamesOnly)
{
    Populate();
    OpenHeader("Canvases");
    struct Case
    {
        float width;
        const char* canvasRow;
        const char* outputRows;
    };
    // a = 128: "Run on" above 2a, "Mode" above 3a (the panel's padding takes its part).
    const Case cases[] = {{200.0f, "| Wall |\n", "| Side screen |\n| Spare screen |\n"},
                          {320.0f, "| Wall | Everywhere |\n", "| Side screen | Studio |\n| Spare screen | Not set |\n"},
                          {420.0f, "| Wall | Everywhere | { Automatic } |\n",
                           "| Side screen | Studio |\n| Spare screen | Not set |\n"}};
    for (const Case& c : cases)
    {
        width = c.width;
        Redraw();
        const std::string shown = Shown();
        EXPECT_NE(shown.find(c.canvasRow), std::string::npos) << c.width << "\n" << shown;
        EXPECT_NE(shown.find(c.outputRows), std::string::npos) << c.width << "\n" << shown;
    }
}

// "Re-check workload distribution" asks for the assignment to be worked out again, and a mode
// chosen in a row's combo is the object's own undoable change, which asks the same.
TEST_F(WorkloadWindowTest, TheButtonAndAModeChosenInPlaceAskForTheWorkloadAgain)
{
    Populate();
    OpenHeader("Canvases");
    Redraw();
    manager->PostLoadCountdown = -1;
    const float recheck = FindItem("Re-check workload distribution", ImVec2(width, kTall), 100.0f, 60.0f);
    ASSERT_GT(recheck, 0.0f);
    Click(100.0f, recheck + 2.0f);
    EXPECT_EQ(manager->PostLoadCountdown, 2);

    // The Wall's combo, in its row's Mode cell at the right.
    manager->PostLoadCountdown = -1;
    const float combo = ModeComboY(static_cast<int>(wallCanvas->VXId()));
    ASSERT_GT(combo, 0.0f);
    Click(width - 60.0f, combo + 2.0f);
    const auto entries = PopupEntriesDown(width - 60.0f, combo, combo + 120.0f);
    ASSERT_EQ(entries.size(), 2u) << "Automatic and Manual";
    const size_t before = undo->History().size();
    Click(width - 60.0f, entries[1].second + 2.0f);
    EXPECT_EQ(wallCanvas->AutoWorkMode.Value(), AutoWorkMode_Manual);
    EXPECT_EQ(undo->History().size(), before + 1);
    EXPECT_EQ(manager->PostLoadCountdown, 2);
    EXPECT_NE(Shown().find("| Wall | Everywhere | { Manual } |"), std::string::npos);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(wallCanvas->AutoWorkMode.Value(), AutoWorkMode_Automatic);
}

// Off, the window holds the way to the cluster window and nothing of the show.
TEST_F(WorkloadWindowTest, WithTheClusterOffOnlyTheWayToTheClusterWindowIsOffered)
{
    Populate();
    controller.enabled = false;
    EXPECT_EQ(Shown(), "Enable Vornet to use this feature.\n[ Open Vornet management window ]");
    const float open = FindItem("Open Vornet management window", ImVec2(width, kTall), 60.0f, 200.0f);
    ASSERT_GT(open, 0.0f);
    EXPECT_EQ(ItemsDown(60.0f, 0.0f, kTall).size(), 1u);
    RegistryEntry(kVornetManagementWindowRow)->window->open = false;
    Click(60.0f, open + 2.0f);
    EXPECT_TRUE(RegistryEntry(kVornetManagementWindowRow)->window->open);
}

// Assets and devices are assigned in their own windows: the workload window's headers hold the
// way there.
TEST_F(WorkloadWindowTest, TheAssetsAndDevicesHeadersOpenTheirOwnWindows)
{
    struct Case
    {
        const char* header;
        int row;
    };
    const Case cases[] = {{"Assets", 23}, {"Devices", 2}};
    for (const Case& c : cases)
    {
        WindowRegistryEntry* entry = RegistryEntry(c.row);
        ASSERT_NE(entry, nullptr) << c.header;
        ASSERT_NE(entry->window, nullptr) << c.header;
        entry->window->open = false;
        OpenHeader(c.header);
        const std::string label = "Open " + entry->displayName + " window";
        const float y = FindItem(label.c_str(), ImVec2(width, kTall), 100.0f, kTall);
        ASSERT_GT(y, 0.0f) << label;
        Click(100.0f, y + 2.0f);
        EXPECT_TRUE(entry->window->open) << c.header;
    }
}
