// The viewport's part of the main window's keys, over a real stage picture in Dear ImGui
// frames: the gizmo modes and axes only with the mouse over the picture, the camera modes and
// the stored camera positions of the keypad.
#include "ui/HeadlessImGui.h"
#include "core/util/LogCapture.h"
#include "stage/TransformGizmo.h"
#include "stage/StageTestKit.h"
#include "stage/ObjectsWindow.h"
#include "panels/MenuOpenRequests.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/KeyCodes.h"
#include "stage/StageViewport.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportSection.h"
#include "stage/objects/VThrower.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/StageHierarchy.h"
#include "ui/KeyboardState.h"
#include "app/panels/GlobalShortcuts.h"
#include "panels/ViewportToolbar.h"
#include "panels/ViewportWindow.h"
#include "ui/windows/VScrollableNodesWindow.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineToolWindows.h"

#include <imgui_internal.h>

#include <cstring>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

namespace
{
constexpr int GlobalShortcutsViewportLetter(char c) { return KeyCode_A + (c - 'a'); }

class GlobalShortcutsViewportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        SetStageViewport(&viewport);
        GizmoMode() = 0;
        GizmoAxesGlobal() = true;
        ClearStoredCameras();
        GetViewportSectionOptions().camMode = 0;
    }
    void TearDown() override
    {
        ClearStoredCameras();
        GetViewportSectionOptions().camMode = 0;
        GizmoMode() = 0;
        GizmoAxesGlobal() = true;
        SetStageViewport(nullptr);
    }

    // A frame of the 640 x 400 "Viewport" window, then the update step.
    void Frame()
    {
        ui.Frame([] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
        });
        HandleGlobalShortcuts();
    }
    void Press(int key, bool ctrl = false, bool alt = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyAlt = alt;
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        io.KeyCtrl = false;
        io.KeyAlt = false;
        Frame();
    }
    void MouseAt(ImVec2 at)
    {
        ImGui::GetIO().MousePos = at;
        Frame();
        Frame();
    }

    vxapp::EglHeadlessContext context;
    StageViewport viewport;
    HeadlessImGui ui{ImVec2(1280, 800)};
};

TEST_F(GlobalShortcutsViewportTest, GizmoKeysActOnlyOverThePicture)
{
    struct Case
    {
        char letter;
        int mode;
    };
    // Over the picture: T translate, R rotate, E scale.
    MouseAt(ImVec2(400, 200));
    for (const Case& c : {Case{'e', 2}, Case{'r', 1}, Case{'t', 0}, Case{'r', 1}})
    {
        Press(GlobalShortcutsViewportLetter(c.letter));
        EXPECT_EQ(GizmoMode(), c.mode) << c.letter;
    }
    Press(GlobalShortcutsViewportLetter('w'));
    EXPECT_FALSE(GizmoAxesGlobal());
    Press(GlobalShortcutsViewportLetter('w'));
    EXPECT_TRUE(GizmoAxesGlobal());
    // Ctrl+R and Ctrl+E leave the mode alone.
    Press(GlobalShortcutsViewportLetter('e'), true);
    EXPECT_EQ(GizmoMode(), 1);
    // With Alt the letters open their menus, over the picture too, and leave the gizmo alone.
    GetMenuOpenRequests() = MenuOpenRequests{};
    for (char letter : {'t', 'e', 'w'}) Press(GlobalShortcutsViewportLetter(letter), false, true);
    EXPECT_TRUE(GetMenuOpenRequests().tools);
    EXPECT_TRUE(GetMenuOpenRequests().edit);
    EXPECT_TRUE(GetMenuOpenRequests().window);
    EXPECT_EQ(GizmoMode(), 1);
    EXPECT_TRUE(GizmoAxesGlobal());
    GetMenuOpenRequests() = MenuOpenRequests{};

    // Away from the picture nothing changes.
    MouseAt(ImVec2(1000, 700));
    for (char letter : {'e', 't'}) Press(GlobalShortcutsViewportLetter(letter));
    Press(GlobalShortcutsViewportLetter('w'));
    EXPECT_EQ(GizmoMode(), 1);
    EXPECT_TRUE(GizmoAxesGlobal());
}

// W over the picture and the viewport menu's "Global" / "Local" buttons switch the gizmo's axes
// through one setter, which logs the switch under the gizmo's own category.
TEST_F(GlobalShortcutsViewportTest, TheWKeyAndTheMenuSwitchTheAxesWithOneLogLine)
{
    vxtest::LogCapture log;
    MouseAt(ImVec2(400, 200));
    Press(GlobalShortcutsViewportLetter('w'));
    EXPECT_FALSE(GizmoAxesGlobal());
    EXPECT_TRUE(log.Contains("[info][Gizmo] Switched to local system\n")) << log.Text();
    log.Reset();
    SetGizmoGlobalSystem(true);
    EXPECT_TRUE(GizmoAxesGlobal());
    EXPECT_TRUE(log.Contains("[info][Gizmo] Switched to global system\n")) << log.Text();
    log.Reset();
    Press(GlobalShortcutsViewportLetter('w'));
    SetGizmoGlobalSystem(false);
    EXPECT_FALSE(GizmoAxesGlobal());
    EXPECT_EQ(log.Text().find("[Viewport]"), std::string::npos) << log.Text();
}

TEST_F(GlobalShortcutsViewportTest, KeypadSwitchesCameraModesAndRecallsStoredPositions)
{
    MouseAt(ImVec2(1000, 700));
    Press(KeyCode_Keypad0 + 2);
    EXPECT_EQ(viewport.cameraMode, CameraMode_Pilot);
    EXPECT_EQ(GetViewportSectionOptions().camMode, CameraMode_Pilot);
    Press(KeyCode_Keypad0 + 1);
    EXPECT_EQ(viewport.cameraMode, CameraMode_Orbit);

    // Two stored positions: Ctrl+keypad 1 recalls the second; Ctrl+keypad 3 does nothing and
    // keypad 3 alone neither.
    viewport.LookAt({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(StoreCameraPosition(viewport, "A"));
    viewport.LookAt({-4.0f, 1.0f, 6.0f}, {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(StoreCameraPosition(viewport, "B"));
    viewport.LookAt({9.0f, 9.0f, 9.0f}, {0.0f, 0.0f, 0.0f});
    Press(KeyCode_Keypad0 + 1, true);
    EXPECT_LT(glm::distance(viewport.camera.eye, glm::vec3(-4.0f, 1.0f, 6.0f)), 1e-4f);
    // The recall is all keypad 1 does with Ctrl: the camera mode stays.
    viewport.cameraMode = CameraMode_Pilot;
    GetViewportSectionOptions().camMode = CameraMode_Pilot;
    Press(KeyCode_Keypad0 + 1, true);
    EXPECT_EQ(viewport.cameraMode, CameraMode_Pilot);
    const glm::vec3 before = viewport.camera.eye;
    Press(KeyCode_Keypad0 + 3, true);
    Press(KeyCode_Keypad0 + 3);
    EXPECT_LT(glm::distance(viewport.camera.eye, before), 1e-6f);

    // Keypad 0 with nothing selected: the default view from (5, 2, 5).
    Press(KeyCode_Keypad0);
    EXPECT_LT(glm::distance(viewport.camera.eye, glm::vec3(5.0f, 2.0f, 5.0f)), 1e-4f);
}

TEST_F(GlobalShortcutsViewportTest, NoKeyActsWhileTheViewportIsNavigated)
{
    MouseAt(ImVec2(400, 200));
    viewport.lookMode = true;
    Press(GlobalShortcutsViewportLetter('e'));
    EXPECT_EQ(GizmoMode(), 0);
    viewport.lookMode = false;
    Press(GlobalShortcutsViewportLetter('e'));
    EXPECT_EQ(GizmoMode(), 2);
}
}  // namespace

namespace
{
TEST_F(GlobalShortcutsViewportTest, TheInfoButtonOpensQuickTipsOnViewport)
{
    std::string opened;
    QuickTipsOpener = [&](const char* topic) { opened = topic; };
    Frame();
    ImGuiWindow* picture = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "ViewportWindow") && w->Active) picture = w;
    ASSERT_NE(picture, nullptr);
    const ImVec2 at(picture->Pos.x + picture->Size.x - 17.0f, picture->Pos.y + 17.0f);
    MouseAt(at);
    ImGui::GetIO().MouseDown[0] = true;
    Frame();
    Frame();
    ImGui::GetIO().MouseDown[0] = false;
    Frame();
    Frame();
    EXPECT_EQ(opened, "Viewport");
    // The button lets go of the mouse: the keys act again.
    EXPECT_FALSE(ImGui::IsAnyItemActive());
    QuickTipsOpener = nullptr;
}
}  // namespace

namespace
{
// F over a stage with one selected object far to the side: which modifiers frame it.
using stagetest::TestObject;
class FrameSelectionKeyTest : public stagetest::StageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        StageTest::SetUp();
        SetStageViewport(&viewport);
    }
    void TearDown() override
    {
        GetObjectsWindow().ClearSelection();
        GetMenuOpenRequests() = MenuOpenRequests{};
        SetStageViewport(nullptr);
        StageTest::TearDown();
    }
    void Frame()
    {
        ui.Frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Viewport", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawViewportWindowBody();
            ImGui::End();
            if (!cueList) return;
            ImGui::SetNextWindowPos(ImVec2(640, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 400));
            ImGui::Begin("Cue list", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            DrawCueBrowser();
            ImGui::End();
        });
        HandleGlobalShortcuts();
    }
    // A frame, then a letter key pressed with the modifiers given for one frame and let go for
    // the next, the modifiers with it.
    void PressLetter(char letter, bool ctrl, bool shift, bool alt = false)
    {
        Frame();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        io.KeyAlt = alt;
        io.KeysDown[GlobalShortcutsViewportLetter(letter)] = true;
        Frame();
        io.KeysDown[GlobalShortcutsViewportLetter(letter)] = false;
        io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
        Frame();
    }

    vxapp::EglHeadlessContext context;
    StageViewport viewport;
    HeadlessImGui ui{ImVec2(1280, 800)};
    bool cueList = false;  // the cue list window drawn beside the viewport
};
}  // namespace

TEST_F(FrameSelectionKeyTest, FFramesTheSelectionWithOrWithoutCtrlButNotWithShiftOrAlt)
{
    struct Case
    {
        const char* what;
        bool ctrl, shift, alt;
        bool frames;
    };
    const glm::vec3 where(6.0f, 0.0f, 0.0f);
    TestObject* object = Add(ViewportActorType_NullObject, where);
    object->UpdateWorldMatrix();
    GetObjectsWindow().SelectActor(object, false, false);
    ImGui::GetIO().MousePos = ImVec2(1000, 700);
    for (const Case& c : {Case{"F", false, false, false, true}, Case{"Ctrl+F", true, false, false, true},
                          Case{"Shift+F", false, true, false, false}, Case{"Alt+F", false, false, true, false}})
    {
        viewport.LookAt({0.0f, 0.0f, 8.0f}, {0.0f, 0.0f, 0.0f});
        PressLetter('f', c.ctrl, c.shift, c.alt);
        GetMenuOpenRequests() = MenuOpenRequests{};
        // Framed: the camera looks straight at the object.
        const glm::vec3 eye = viewport.camera.eye;
        const glm::vec3 toObject = glm::normalize(where - eye);
        const glm::vec3 toOldTarget = glm::normalize(glm::vec3(0.0f) - eye);
        const glm::vec3 forward = -glm::vec3(glm::inverse(viewport.camera.ViewMatrix())[2]);
        if (c.frames)
            EXPECT_GT(glm::dot(toObject, forward), 0.999f) << c.what;
        else
            EXPECT_GT(glm::dot(toOldTarget, forward), 0.999f) << c.what;
    }
}

// F over the cue list puts the keyboard into its search field and nothing else: the main
// window's F leaves the selection unframed. Alt+F stays the File menu there too.
TEST_F(FrameSelectionKeyTest, FOverTheCueListFocusesItsSearchAndDoesNotFrameTheSelection)
{
    struct Case
    {
        const char* what;
        bool ctrl, alt;
        bool searchTakesKeys, fileMenu;
    };
    ASSERT_NE(CreateTimelineManager(), nullptr);
    cueList = true;
    const glm::vec3 where(6.0f, 0.0f, 0.0f);
    TestObject* object = Add(ViewportActorType_NullObject, where);
    object->UpdateWorldMatrix();
    GetObjectsWindow().SelectActor(object, false, false);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(960, 300);
    for (const Case& c : {Case{"F", false, false, true, false}, Case{"Ctrl+F", true, false, true, false},
                          Case{"Alt+F", false, true, false, true}})
    {
        viewport.LookAt({0.0f, 0.0f, 8.0f}, {0.0f, 0.0f, 0.0f});
        GetMenuOpenRequests() = MenuOpenRequests{};
        PressLetter('f', c.ctrl, false, c.alt);
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_EQ(io.WantTextInput, c.searchTakesKeys) << c.what;
        EXPECT_EQ(GetMenuOpenRequests().file, c.fileMenu) << c.what;
        const glm::vec3 eye = viewport.camera.eye;
        const glm::vec3 forward = -glm::vec3(glm::inverse(viewport.camera.ViewMatrix())[2]);
        EXPECT_GT(glm::dot(glm::normalize(glm::vec3(0.0f) - eye), forward), 0.999f)
            << c.what << ": the selection was framed as well";
        ImGui::ClearActiveID();
        GetTimelineManager()->CueSearchFocusRequest = false;
        Frame();
    }
    cueList = false;
    DestroyTimelineManager();
}

// Keypad 0 without Ctrl: through the one selected thrower, projector or Okul camera, from half
// a unit along its view towards a point a unit and a half along it; anything else (another
// kind, two aiming objects, nothing) gives the default view from (5, 2, 5) at the origin.
TEST_F(FrameSelectionKeyTest, KeypadZeroLooksThroughTheOneSelectedAimingObjectElseHome)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> selected;
        bool through;
    };
    const glm::vec3 where(2.0f, 1.0f, 3.0f);
    // Turned a quarter round the vertical: the object's own -z looks along world -x.
    const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 view(-1.0f, 0.0f, 0.0f);
    const Case cases[] = {
        {"projector", {ViewportActorType_Projector}, true},
        {"thrower", {ViewportActorType_Thrower}, true},
        {"Okul camera", {ViewportActorType_Okul}, true},
        {"null object", {ViewportActorType_NullObject}, false},
        {"two projectors", {ViewportActorType_Projector, ViewportActorType_Projector}, false},
        {"nothing", {}, false},
    };
    ImGui::GetIO().MousePos = ImVec2(1000, 700);
    for (const Case& c : cases)
    {
        ClearStage();
        GetObjectsWindow().ClearSelection();
        for (int32_t type : c.selected)
        {
            TestObject* object = Add(type, where);
            object->Rotation.SetSilently(turn);
            object->UpdateWorldMatrix();
            GetObjectsWindow().SelectActor(object, true, false);
        }
        ASSERT_EQ(GetObjectsWindow().SelectedObjects.size(), c.selected.size()) << c.what;
        viewport.LookAt({0.0f, 9.0f, 9.0f}, {0.0f, 0.0f, 0.0f});
        Frame();
        ImGui::GetIO().KeysDown[KeyCode_Keypad0] = true;
        Frame();
        ImGui::GetIO().KeysDown[KeyCode_Keypad0] = false;
        Frame();
        const glm::vec3 eye = viewport.camera.eye;
        const glm::vec3 forward = -glm::vec3(glm::inverse(viewport.camera.ViewMatrix())[2]);
        const glm::vec3 expectEye = c.through ? where + 0.5f * view : glm::vec3(5.0f, 2.0f, 5.0f);
        const glm::vec3 expectForward = c.through ? view : glm::normalize(-expectEye);
        EXPECT_LT(glm::distance(eye, expectEye), 1e-3f) << c.what;
        EXPECT_GT(glm::dot(forward, expectForward), 0.999f) << c.what;
    }
    GetObjectsWindow().ClearSelection();
}

// Shift+F turns each selected thrower, projector or Okul camera to what it observes, all of
// them as one undo step; a second Shift+F leaves the mode and the turn as they are, and an
// object of another kind is not turned.
TEST_F(FrameSelectionKeyTest, ShiftFTurnsTheSelectedAimingObjectsToWhatTheyObserveInOneStep)
{
    VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 5.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    TestObject* target = Add(ViewportActorType_Primitive, {3.0f, 0.0f, 5.0f});
    TestObject* other = Add(ViewportActorType_NullObject, {0.0f, 0.0f, -2.0f});
    for (ViewportActor* a : std::vector<ViewportActor*>{thrower, target, other}) a->UpdateWorldMatrix();
    thrower->AddObservedObjects({target});
    GetObjectsWindow().SelectActor(thrower, false, false);
    GetObjectsWindow().SelectActor(other, true, false);
    const glm::quat otherTurn = other->Rotation.current;
    undo->ClearHistory();
    ImGui::GetIO().MousePos = ImVec2(1000, 700);
    PressLetter('f', false, true);
    EXPECT_TRUE(thrower->LookAtMode);
    const glm::vec3 forward = thrower->Rotation.current * glm::vec3(0.0f, 0.0f, -1.0f);
    EXPECT_GT(glm::dot(forward, glm::vec3(1.0f, 0.0f, 0.0f)), 0.999f) << "the thrower looks at its target";
    EXPECT_EQ(other->Rotation.current, otherTurn);
    EXPECT_EQ(undo->History().size(), 1u);

    const glm::quat aimed = thrower->Rotation.current;
    PressLetter('f', false, true);
    EXPECT_FALSE(thrower->LookAtMode) << "the second press leaves the mode";
    EXPECT_EQ(thrower->Rotation.current, aimed);

    ASSERT_TRUE(undo->Undo());
    EXPECT_LT(glm::dot(thrower->Rotation.current * glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(1.0f, 0.0f, 0.0f)), 0.5f)
        << "undone in one step";
    GetObjectsWindow().ClearSelection();
}

// Ctrl+W with nothing selected has nothing to duplicate: it neither pastes what an earlier
// Ctrl+C left on the clipboard nor empties the clipboard that holds it, and records no step.
TEST_F(FrameSelectionKeyTest, CtrlWWithNothingSelectedLeavesTheStageAndTheClipboardAsTheyWere)
{
    VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(1.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    thrower->UpdateWorldMatrix();
    GetObjectsWindow().SelectActor(thrower, false, false);
    GetObjectsWindow().CopySelectionToClipboard(true);
    const std::string copied = GetClipboardText();
    ASSERT_FALSE(copied.empty());
    GetObjectsWindow().ClearSelection();
    undo->ClearHistory();
    ImGui::GetIO().MousePos = ImVec2(1000, 700);

    PressLetter('w', true, false);

    EXPECT_EQ(CountViewportActorsOfType(ViewportActorType_Thrower), 1u) << "the earlier copy was pasted";
    EXPECT_EQ(GetClipboardText(), copied) << "the clipboard lost what Ctrl+C put there";
    EXPECT_TRUE(undo->History().empty());
    EXPECT_TRUE(GetObjectsWindow().SelectedObjects.empty());
}

// Ctrl+W duplicates the stage selection as one undo step and gives the clipboard back what it
// held, so that a later Ctrl+V pastes the operator's own copy, not the duplicate a second time;
// the undo takes the copy away.
TEST_F(FrameSelectionKeyTest, CtrlWDuplicatesTheSelectionInOneStepAndKeepsTheClipboard)
{
    VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(1.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    thrower->UpdateWorldMatrix();
    GetObjectsWindow().SelectActor(thrower, false, false);
    SetClipboardText("{\"Source\": \"Viewport\"}");
    undo->ClearHistory();
    ImGui::GetIO().MousePos = ImVec2(1000, 700);
    ASSERT_EQ(CountViewportActorsOfType(ViewportActorType_Thrower), 1u);

    PressLetter('w', true, false);

    EXPECT_EQ(CountViewportActorsOfType(ViewportActorType_Thrower), 2u);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(GetClipboardText(), "{\"Source\": \"Viewport\"}");
    // The copy is selected, not the original.
    ASSERT_EQ(GetObjectsWindow().SelectedObjects.size(), 1u);
    EXPECT_NE(GetObjectsWindow().SelectedObjects.front(), thrower);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(CountViewportActorsOfType(ViewportActorType_Thrower), 1u);
    GetObjectsWindow().ClearSelection();
}
