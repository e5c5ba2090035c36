// What the output maps do to the main window, on real windows of the headless back end with a
// recording window policy and a manual clock: full screen on the display under the window (and
// the two-screen workspace rule), the keyboard lock of a Secondary with its delays, its
// bring-to-front and its notice drawn in real Dear ImGui frames, and the output areas' layout
// windows drawn and cleared with the map.
#include "stage/outputs/VideoOutputController.h"

#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/LogCapture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StageReferencePins.h"
#include "stage/StageRegistration.h"
#include "stage/ViewportActor.h"
#include "logicdata/LogicRegistration.h"
#include "texnodes/TextureNodesRegistration.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/ContentAreaWindowEditor.h"
#include "outputs/VideoOutputTestKit.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/workspace/WorkspaceManager.h"
#include "ui/HeadlessImGui.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using vxapp::WindowPolicy_BringToFront;
using vxapp::WindowPolicy_KeyboardLock;
using vxapp::WindowPolicy_Maximise;

class OutputMapsMainWindowTest : public vxtest::VideoOutputTest
{
protected:
    void SetUp() override
    {
        vxtest::VideoOutputTest::SetUp();
        CreateGlobalObject();
        GetVideoOutputControllerHooks().nowSeconds = [this] { return host->clock.Now(); };
        GetVideoOutputControllerHooks().notify = [this](int level, const std::string& text) {
            notifications.push_back(std::to_string(level) + " " + text);
        };
        controller = CreateVideoOutputController(host.get());
        MachineEntryList() = {&local};
        host->main->SetPos(100, 50);
        host->main->SetSize(800, 600);
        host->policy.ClearCalls();
    }
    void TearDown() override
    {
        SetTwoScreenWorkspace(false);
        DestroyVideoOutputController();
        GetVideoOutputControllerHooks() = VideoOutputControllerHooks{};
        vxtest::VideoOutputTest::TearDown();
    }

    // A listed workspace with the two-screen flag as the current one, or none.
    static void SetTwoScreenWorkspace(bool on)
    {
        WorkspaceManager& workspaces = GetWorkspaceManager();
        auto& list = workspaces.list;
        for (auto it = list.begin(); it != list.end();)
            it = (*it)->name == "Two screens test" ? list.erase(it) : it + 1;
        workspaces.currentIndex = -1;
        if (!on) return;
        auto entry = std::make_unique<WorkspaceEntry>();
        entry->name = "Two screens test";
        entry->index = 900;
        entry->twoScreens = true;
        list.push_back(std::move(entry));
        workspaces.currentIndex = 900;
    }

    glm::ivec4 MainGeometry() const
    {
        return {host->main->GetPosX(), host->main->GetPosY(), host->main->GetWidth(), host->main->GetHeight()};
    }

    void Advance(double seconds) { host->clock.Advance(seconds); }

    vxtest::TestMachine local{"127.0.0.1", MachineRole_Secondary};
    VideoOutputController* controller = nullptr;
    std::vector<std::string> notifications;
};

// ---- full screen ------------------------------------------------------------------------------

TEST_F(OutputMapsMainWindowTest, FullScreenCoversTheDisplayUnderTheWindowAndLeavingItMaximisesThere)
{
    struct Case
    {
        const char* what;
        glm::ivec2 windowAt;
        glm::ivec4 target;  // x, y, width, height
    } cases[] = {
        {"on the first display", {100, 50}, {0, 0, 1920, 1080}},
        {"on the second display", {2000, 300}, {1920, 0, 2560, 1440}},
        // A corner on the right-hand edge belongs to the next display (right is exclusive).
        {"on the shared edge", {1920, 0}, {1920, 0, 2560, 1440}},
        // No display holds it: the full-HD default at the origin.
        {"off every display", {-500, -500}, {0, 0, 1920, 1080}},
    };
    host->displays = {{"left", 0, 0, 1920, 1080, 60.0f}, {"right", 1920, 0, 2560, 1440, 50.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vxtest::LogCapture log;
        host->policy.ClearCalls();
        host->main->SetBorderless(false);
        host->main->SetPos(c.windowAt.x, c.windowAt.y);
        SetMainWindowFullScreen(true);
        EXPECT_TRUE(IsMainWindowFullScreen());
        EXPECT_TRUE(host->main->IsBorderless());
        EXPECT_EQ(MainGeometry(), c.target);
        EXPECT_TRUE(log.Contains("Entered full screen mode"));
        EXPECT_EQ(host->policy.CountCalls(host->main->GetId(), WindowPolicy_Maximise), 0);

        SetMainWindowFullScreen(false);
        EXPECT_FALSE(IsMainWindowFullScreen());
        EXPECT_FALSE(host->main->IsBorderless());
        EXPECT_EQ(MainGeometry(), c.target);
        EXPECT_EQ(host->policy.CountCalls(host->main->GetId(), WindowPolicy_Maximise), 1);
        EXPECT_TRUE(host->main->IsMaximised());
        EXPECT_TRUE(log.Contains("Exited full screen mode"));
        EXPECT_TRUE(log.Contains("Full screen")) << log.Text();
    }
}

TEST_F(OutputMapsMainWindowTest, ATwoScreenWorkspaceRefusesFullScreenAndSpansTwoDisplaysOnTheNextFrame)
{
    host->displays = {{"left", 0, 0, 1920, 1080, 60.0f}};
    SetTwoScreenWorkspace(true);
    vxtest::LogCapture log;
    SetMainWindowFullScreen(true);
    EXPECT_TRUE(log.Contains("Full screen disabled in 2-screen workspaces"));
    EXPECT_FALSE(log.Contains("Entered full screen mode"));
    EXPECT_TRUE(IsMainWindowFullScreen());
    EXPECT_TRUE(host->main->IsBorderless());
    // Nothing moves before the frame step.
    EXPECT_EQ(MainGeometry(), glm::ivec4(100, 50, 800, 600));
    controller->UpdateOutputWindows();
    EXPECT_EQ(MainGeometry(), glm::ivec4(0, 0, 3840, 1080));
    EXPECT_EQ(controller->PendingMainWindowPosition, glm::ivec2(0));
    EXPECT_EQ(controller->PendingMainWindowSize, glm::ivec2(0));

    // Leaving full screen there keeps the span and warns of nothing.
    log.Reset();
    SetMainWindowFullScreen(false);
    controller->UpdateOutputWindows();
    EXPECT_FALSE(log.Contains("Full screen disabled"));
    EXPECT_TRUE(IsMainWindowFullScreen());
    EXPECT_EQ(MainGeometry(), glm::ivec4(0, 0, 3840, 1080));
}

// ---- dialogs of the main window -----------------------------------------------------------

// While the main window asks something, an output window kept above the others would cover the
// question: it stays above no other window meanwhile and the main window comes to the front;
// afterwards it is above the others again. Its own setting never changes.
TEST_F(OutputMapsMainWindowTest, AMainWindowDialogComesOverOutputWindowsKeptOnTopUntilItCloses)
{
    VideoOutput* onTop = CreateVideoOutput(AllocateObjectId(), &controller->Environment, {64, 32});
    VideoOutput* plain = CreateVideoOutput(AllocateObjectId(), &controller->Environment, {64, 32});
    plain->TopMost.SetSilently(false);
    for (VideoOutput* output : {onTop, plain})
    {
        output->Owner.SetSilently(&local);
        output->RequestOpenWindow = true;
        output->ServeWindowRequests();
        ASSERT_TRUE(output->HasWindow());
        controller->Outputs.push_back(output);
    }
    ASSERT_TRUE(onTop->GetWindow()->IsAlwaysOnTop());
    host->policy.ClearCalls();

    controller->SetMainWindowDialogShown(true);
    EXPECT_FALSE(onTop->GetWindow()->IsAlwaysOnTop());
    EXPECT_FALSE(plain->GetWindow()->IsAlwaysOnTop());
    EXPECT_EQ(host->policy.CountCalls(host->main->GetId(), WindowPolicy_BringToFront), 1);
    // A dialog still open next frame changes nothing more.
    controller->SetMainWindowDialogShown(true);
    EXPECT_EQ(host->policy.CountCalls(host->main->GetId(), WindowPolicy_BringToFront), 1);

    controller->SetMainWindowDialogShown(false);
    EXPECT_TRUE(onTop->GetWindow()->IsAlwaysOnTop());
    EXPECT_FALSE(plain->GetWindow()->IsAlwaysOnTop());
    EXPECT_TRUE(onTop->TopMost.Value());
    EXPECT_FALSE(plain->TopMost.Value());
    // The outputs go while the controller whose environment they use still lives.
    controller->Outputs.clear();
    RemoveObject(onTop);
    RemoveObject(plain);
}

// The run loop hands every window but the main one to the outputs: the first output in the
// controller's order whose window has that number draws it, and a number no output's window has
// is drawn by none.
TEST_F(OutputMapsMainWindowTest, AnOutputWindowIsDrawnByTheFirstOutputThatHasItsNumber)
{
    VideoOutput* first = CreateVideoOutput(AllocateObjectId(), &controller->Environment, {64, 32});
    VideoOutput* second = CreateVideoOutput(AllocateObjectId(), &controller->Environment, {64, 32});
    for (VideoOutput* output : {first, second})
    {
        output->Owner.SetSilently(&local);
        output->RequestOpenWindow = true;
        output->ServeWindowRequests();
        ASSERT_TRUE(output->HasWindow());
        controller->Outputs.push_back(output);
    }
    const auto& drawWindow = GetOutputsAppSeams().drawWindow;
    ASSERT_TRUE(drawWindow);
    ASSERT_NE(first->WindowNumber, second->WindowNumber);

    first->GetWindow()->MakeContextCurrent();
    EXPECT_TRUE(drawWindow(first->WindowNumber));
    EXPECT_EQ(first->FramesDrawn, 1u);
    EXPECT_EQ(second->FramesDrawn, 0u);

    // Two outputs that claim one window: only the first in the outputs' order draws it.
    second->WindowNumber = first->WindowNumber;
    EXPECT_TRUE(drawWindow(first->WindowNumber));
    EXPECT_EQ(first->FramesDrawn, 2u);
    EXPECT_EQ(second->FramesDrawn, 0u);

    // A window index that no output's window has: nothing is drawn.
    EXPECT_FALSE(drawWindow(host->main->GetId()));
    EXPECT_FALSE(drawWindow(first->WindowNumber + 1000));
    EXPECT_EQ(first->FramesDrawn, 2u);
    EXPECT_EQ(second->FramesDrawn, 0u);
    host->main->MakeContextCurrent();

    controller->Outputs.clear();
    RemoveObject(first);
    RemoveObject(second);
}

// ---- the keyboard lock of a Secondary ---------------------------------------------------------

TEST_F(OutputMapsMainWindowTest, ADisableRequestLocksTheMainWindowBringsTheNewestWindowForwardAndNotifiesOnce)
{
    VideoOutput* output = controller->AddVideoOutput(64, 32);
    output->Owner.SetSilently(&local);
    output->RequestOpenWindow = true;
    output->ServeWindowRequests();
    ASSERT_TRUE(output->HasWindow());
    // A request nobody timed is served in the next frame.
    controller->KeyboardDisableRequest = true;
    controller->UpdateOutputWindows();
    EXPECT_FALSE(controller->KeyboardDisableRequest);
    EXPECT_TRUE(local.IsKeyboardDisabled());
    EXPECT_TRUE(host->main->IsKeyboardLocked());
    EXPECT_EQ(host->policy.CountCalls(host->main->GetId(), WindowPolicy_KeyboardLock), 1);
    EXPECT_EQ(notifications, std::vector<std::string>{"0 Keyboard disabled"});
    EXPECT_TRUE(controller->KeyboardNoticePending);
    EXPECT_TRUE(controller->FocusPending);

    // A locked main window takes no dropped files.
    int drops = 0;
    auto connection = host->main->GetSignalFileDrop().connect([&drops](const vxapp::FileDropEvent&) { ++drops; });
    host->main->DeliverFileDrop({"/tmp/clip.mov"}, 10, 10);
    EXPECT_EQ(drops, 0);

    // Two seconds later the newest window comes forward, once.
    ASSERT_FALSE(host->windows.empty());
    vxapp::AppWindow* newest = host->windows.back().get();
    host->policy.ClearCalls();
    Advance(1.9);
    controller->UpdateOutputWindows();
    EXPECT_EQ(host->policy.CountCalls(newest->GetId(), WindowPolicy_BringToFront), 0);
    Advance(0.2);
    controller->UpdateOutputWindows();
    EXPECT_FALSE(controller->FocusPending);
    const int raised = host->policy.CountCalls(newest->GetId(), WindowPolicy_BringToFront);
    EXPECT_GE(raised, 1);

    // A second request while locked is dropped without a second notice.
    controller->KeyboardDisableRequest = true;
    controller->KeyboardNoticePending = false;
    controller->UpdateOutputWindows();
    EXPECT_FALSE(controller->KeyboardDisableRequest);
    EXPECT_FALSE(controller->KeyboardNoticePending);
    EXPECT_EQ(notifications.size(), 1u);

    // While locked the main window stays where it is.
    const glm::ivec4 before = MainGeometry();
    const bool wasFullScreen = IsMainWindowFullScreen();
    SetMainWindowFullScreen(!wasFullScreen);
    EXPECT_EQ(MainGeometry(), before);
    EXPECT_EQ(IsMainWindowFullScreen(), wasFullScreen);

    // The enable request waits for its stopwatch when its requester started one.
    controller->KeyboardEnableRequest = true;
    controller->EnableStopwatch.Start(host->clock.Now());
    Advance(1.0);
    controller->UpdateOutputWindows();
    EXPECT_TRUE(local.IsKeyboardDisabled());
    EXPECT_TRUE(controller->KeyboardEnableRequest);
    Advance(1.5);
    controller->UpdateOutputWindows();
    EXPECT_FALSE(local.IsKeyboardDisabled());
    EXPECT_FALSE(host->main->IsKeyboardLocked());
    EXPECT_FALSE(controller->KeyboardEnableRequest);
    EXPECT_EQ(notifications.back(), "0 Keyboard enabled");
    host->main->DeliverFileDrop({"/tmp/clip.mov"}, 10, 10);
    EXPECT_EQ(drops, 1);

    // An enable request with the keyboard already on is dropped.
    controller->KeyboardEnableRequest = true;
    controller->UpdateOutputWindows();
    EXPECT_FALSE(controller->KeyboardEnableRequest);
    EXPECT_EQ(notifications.size(), 2u);
}

TEST_F(OutputMapsMainWindowTest, WithoutAMachineEntryKeyboardRequestsAreDropped)
{
    MachineEntryList().clear();
    controller->KeyboardDisableRequest = true;
    controller->UpdateOutputWindows();
    EXPECT_FALSE(controller->KeyboardDisableRequest);
    EXPECT_FALSE(host->main->IsKeyboardLocked());
    EXPECT_TRUE(notifications.empty());
}

// ---- drawn among the main window's tool windows -----------------------------------------------

TEST_F(OutputMapsMainWindowTest, TheKeyboardNoticeOpensOnceAtTheMainWindowCentreAndOkOrEscapeClosesIt)
{
    // Enter presses the notice's OK button; Escape closes it as well.
    for (int key : {UiKey_Enter, UiKey_Escape})
    {
        SCOPED_TRACE(key);
        HeadlessImGui imgui{ImVec2(1600, 900)};
        auto frame = [&] { imgui.Frame([&] { controller->DrawEditorsAndKeyboardNotice(); }); };
        auto notice = [] { return ImGui::FindWindowByName("Keyboard disabled on Secondaries"); };
        frame();
        EXPECT_EQ(notice(), nullptr);

        controller->KeyboardNoticePending = true;
        frame();
        EXPECT_FALSE(controller->KeyboardNoticePending);
        frame();
        ImGuiWindow* window = notice();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->Active);
        EXPECT_TRUE(window->Flags & ImGuiWindowFlags_Modal);
        // Centred on the main window's centre, as wide as the text's longest line.
        EXPECT_NEAR(window->Pos.x + window->Size.x / 2, 800.0f, 1.0f);
        EXPECT_NEAR(window->Pos.y + window->Size.y / 2, 450.0f, 1.0f);
        EXPECT_GT(window->Size.x, 400.0f);

        // It stays up frame after frame until the key.
        frame();
        EXPECT_TRUE(notice()->Active);
        ImGui::GetIO().KeysDown[key] = true;
        frame();
        ImGui::GetIO().KeysDown[key] = false;
        frame();
        frame();
        EXPECT_FALSE(notice()->Active);
    }
}

TEST_F(OutputMapsMainWindowTest, ATwoScreenWorkspacePlacesTheNoticeAtAQuarterOfTheWindow)
{
    SetTwoScreenWorkspace(true);
    HeadlessImGui imgui{ImVec2(3840, 1080)};
    controller->KeyboardNoticePending = true;
    imgui.Frame([&] { controller->DrawEditorsAndKeyboardNotice(); });
    imgui.Frame([&] { controller->DrawEditorsAndKeyboardNotice(); });
    ImGuiWindow* window = ImGui::FindWindowByName("Keyboard disabled on Secondaries");
    ASSERT_NE(window, nullptr);
    // The anchor is half of half the window, and the box's own quarter point sits on it.
    EXPECT_NEAR(window->Pos.x + window->Size.x / 4, 960.0f, 1.0f);
    EXPECT_NEAR(window->Pos.y + window->Size.y / 4, 270.0f, 1.0f);
}

class OutputLayoutWindowsTest : public OutputMapsMainWindowTest
{
protected:
    void SetUp() override
    {
        OutputMapsMainWindowTest::SetUp();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
    }
    void TearDown() override
    {
        DestroyVideoOutputController();
        ReleaseAllObjects();
        registrar.reset();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
        OutputMapsMainWindowTest::TearDown();
    }
    std::unique_ptr<Registrar> registrar;
};

TEST_F(OutputLayoutWindowsTest, AnOpenLayoutOfAnOutputAreaIsDrawnEachFrameAndClearSelectionReachesIt)
{
    VideoOutput* output = controller->AddVideoOutput(64, 32);
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    output->Blocks.push_back(area);
    area->CreateLayout();
    ContentAreaWindowEditor* layout = AreaLayoutOf(*area);
    ASSERT_NE(layout, nullptr);
    output->RootBlock->CreateLayout();
    ContentAreaWindowEditor* rootLayout = AreaLayoutOf(*output->RootBlock);
    ASSERT_NE(rootLayout, nullptr);

    HeadlessImGui imgui{ImVec2(1600, 900)};
    auto drawn = [](ContentAreaWindowEditor* l) {
        ImGuiWindow* w = ImGui::FindWindowByName(l->GetTitle().c_str());
        return w && w->Active;
    };
    imgui.Frame([&] { controller->DrawEditorsAndKeyboardNotice(); });
    EXPECT_FALSE(drawn(layout));  // closed layouts draw nothing
    layout->OpenWindow();
    rootLayout->OpenWindow();
    imgui.Frame([&] {
        controller->DrawEditorsAndKeyboardNotice();
        EXPECT_TRUE(drawn(layout));
        EXPECT_TRUE(drawn(rootLayout));
    });

    // The map's ClearSelection empties the layouts' selections too.
    ASSERT_FALSE(layout->nodes.empty());
    SetElementSelected(*layout->nodes.front(), true);
    SetElementSelected(*rootLayout->nodes.front(), true);
    controller->ClearSelection();
    EXPECT_FALSE(IsElementSelected(*layout->nodes.front()));
    EXPECT_FALSE(IsElementSelected(*rootLayout->nodes.front()));
}
}  // namespace

// The layouts of an output's areas (and of its root block) hold stage objects in their nodes'
// pins; when one of them is deleted, every layout lets go of it, also a node still waiting for
// the layout's next upkeep.
TEST_F(OutputLayoutWindowsTest, AStageObjectDeletedLeavesThePinsOfTheOutputsLayouts)
{
    // The pins know a stage object's removal by the stage's classes.
    RegisterStageClasses();
    VideoOutput* output = controller->AddVideoOutput(64, 32);
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    output->Blocks.push_back(area);
    area->CreateLayout();
    output->RootBlock->CreateLayout();
    ContentAreaWindowEditor* layout = AreaLayoutOf(*area);
    ContentAreaWindowEditor* rootLayout = AreaLayoutOf(*output->RootBlock);
    ASSERT_TRUE(layout && rootLayout);
    auto* doomed = CreateObjectWithNewId<ViewportActor>(glm::vec3(0.0f), glm::vec3(1.0f));
    auto holder = [&](ContentAreaWindowEditor& program, bool adopted) {
        VLayerNode* node = CreateObject<VLayerNode>(AllocateObjectId(nullptr), 5000, glm::vec2(0.0f));
        auto* pin = dynamic_cast<VFullElementInput*>(node->AddInput(PinDataType_ViewportObject, "Object"));
        EXPECT_NE(pin, nullptr);
        if (pin) pin->reference.SetSilently(doomed);
        node->window = &program;
        if (adopted) EXPECT_TRUE(program.AddNode(node));
        else program.QueueNode(node);
        return pin;
    };
    VFullElementInput* inArea = holder(*layout, true);
    VFullElementInput* inRoot = holder(*rootLayout, true);
    VFullElementInput* waiting = holder(*layout, false);
    ASSERT_TRUE(inArea && inRoot && waiting);

    controller->OnObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(doomed)));
    layout->ApplyPendingEdits();
    EXPECT_EQ(inArea->reference.current, nullptr);
    EXPECT_EQ(inRoot->reference.current, nullptr);
    EXPECT_EQ(waiting->reference.current, nullptr);
    UnregisterStageClasses();
}
