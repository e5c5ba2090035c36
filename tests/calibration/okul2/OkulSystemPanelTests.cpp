// The Okul system's panels in real Dear ImGui frames over a real stage: the world-point rows of
// the inspector, a row's delete icon (one undo step, and the point is no longer the one that
// takes stream references), and the stream references the Okul v2 window adds, one per camera.
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "stage/objects/ObjectsTestKit.h"

#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "calibration/CalibrationRegistration.h"
#include "calibration/tracker/TrackerPointTestKit.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "stage/ObjectsWindow.h"
#include "ui/CapturedLog.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <imgui_internal.h>

namespace
{
class OkulSystemPanelTest : public objectstest::ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        UiScale = 1.0f;
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        RegisterOkulCameraObject(*registrar);
        registrar->Register(Subsystem_OkulV2, RegisterOkulV2, UnregisterOkulV2);
        ASSERT_TRUE(registrar->Run(ControllerRow::OkulV2Controller));
        controller = GetOkulControllerV2();
        const rapidjson::Document d = Parse(
            R"({"VXId": 70,"VXType": 0,"Type": 19,"Name": "Rig","Data": {"WorldPoints": [)"
            R"({"VXId": 81,"VXType": 48,"Name": "First","ScreenPoints": []},)"
            R"({"VXId": 82,"VXType": 48,"Name": "Second","ScreenPoints": []}]}})");
        system = AsOkulSystem(CreateStageObject(d, false));
        ASSERT_NE(system, nullptr);
        root->AddActor(system);
    }
    void TearDown() override
    {
        controller = nullptr;
        ObjectsTest::TearDown();
        UnregisterOkulCameraObject();
        SetProjectorCalibrationLink(nullptr);
    }
    void Frame()
    {
        ui.Frame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(480, 1400));
            ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            system->DrawTypeSection();
            ImGui::End();
        });
    }
    // An Okul camera at the origin, on the stage under `name`.
    VOkulCamera* AddCamera(const char* name)
    {
        VOkulCamera* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
        root->AddActor(camera);
        camera->Name.SetText(name);
        return camera;
    }
    // The x of the delete icons down the table's last column.
    static float DeleteIconX()
    {
        const float icon = ImGui::GetFrameHeight();
        return 480.0f - ImGui::GetStyle().WindowPadding.x - icon * 0.5f - 2.0f;
    }
    // The item under the pointer at a point, after a frame with the pointer there.
    ImGuiID HoveredAt(float px, float py)
    {
        ImGui::GetIO().MousePos = ImVec2(px, py);
        Frame();
        return GImGui->HoveredId;
    }
    // The y of each of the first `count` delete icons down the table's last column, top first:
    // an item there that does not reach three icons to the left, each item counted once.
    std::vector<float> DeleteIconRows(size_t count)
    {
        const float icon = ImGui::GetFrameHeight();
        const float x = DeleteIconX();
        std::vector<float> rows;
        ImGuiID last = 0;
        for (float y = 10.0f; y < 1400.0f && rows.size() < count; y += 3.0f)
        {
            const ImGuiID there = HoveredAt(x, y);
            if (!there || there == last || HoveredAt(x - 3.0f * icon, y) == there) continue;
            last = there;
            rows.push_back(y);
        }
        return rows;
    }
    // Clicks the first delete icon down the table's last column: an item there that does not
    // reach three icons to the left (headers and fields span the width). False when no click
    // removed a world point.
    bool ClickFirstDeleteIcon()
    {
        const size_t before = system->WorldPoints.Size();
        ImGuiIO& io = ImGui::GetIO();
        const float icon = ImGui::GetFrameHeight();
        const float x = DeleteIconX();
        for (float y = 10.0f; y < 1400.0f; y += 4.0f)
        {
            const ImGuiID there = HoveredAt(x, y);
            if (!there || HoveredAt(x - 3.0f * icon, y) == there) continue;
            io.MousePos = ImVec2(x, y);
            Frame();
            io.MouseDown[0] = true;
            Frame();
            io.MouseDown[0] = false;
            Frame();
            return system->WorldPoints.Size() != before;
        }
        return false;
    }

    // The y of the first world point's row: where the first delete icon of the table is.
    float FirstRowY()
    {
        const float icon = ImGui::GetFrameHeight();
        const float x = DeleteIconX();
        for (float y = 10.0f; y < 1400.0f; y += 4.0f)
        {
            const ImGuiID there = HoveredAt(x, y);
            if (there && HoveredAt(x - 3.0f * icon, y) != there) return y;
        }
        return -1.0f;
    }
    // A press and release at a point, each in a frame that draw makes.
    template <typename Draw>
    static void ClickAtIn(ImVec2 at, Draw&& draw)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        draw();
        io.MouseDown[0] = true;
        draw();
        io.MouseDown[0] = false;
        draw();
    }
    void ClickAt(ImVec2 at)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }
    // In the open combo list: the tracker point on row `row` down the list (counted over every
    // stage object's points), clicked; false when no such entry is there.
    bool ChooseInCombo(int row)
    {
        // The list takes its size on the frames after it opened.
        Frame();
        Frame();
        if (GImGui->OpenPopupStack.empty()) return false;
        ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
        if (!list) return false;
        const ImGuiID entry = NameRowId(list, row);
        ImGuiIO& io = ImGui::GetIO();
        const ImRect r = list->Rect();
        for (float y = r.Min.y + 1.0f; y < r.Max.y; y += 2.0f)
        {
            io.MousePos = ImVec2((r.Min.x + r.Max.x) * 0.5f, y);
            Frame();
            if (GImGui->HoveredId != entry) continue;
            ClickAt(io.MousePos);
            return true;
        }
        return false;
    }

    HeadlessImGui ui{ImVec2(1280, 1400)};
    OKULControllerV2* controller = nullptr;
    VXOkulSystem* system = nullptr;
};
}  // namespace

TEST_F(OkulSystemPanelTest, ADeletedWorldPointRowIsOneUndoStepAndNoLongerTakesReferences)
{
    Frame();
    Frame();
    OKUL2WorldPoint* first = system->WorldPoints.Items()[0];
    controller->ActiveWorldPoint = first;
    ASSERT_TRUE(ClickFirstDeleteIcon());
    ASSERT_EQ(system->WorldPoints.Size(), 1u);
    EXPECT_STREQ(system->WorldPoints.Items()[0]->Name.Text(), "Second");
    EXPECT_EQ(FindObjectById(81), nullptr);
    EXPECT_EQ(controller->ActiveWorldPoint, nullptr) << "the removed point is not kept as the active one";
    Frame();  // drawing again after the removal reads nothing that is gone
    ASSERT_TRUE(Undo());
    ASSERT_EQ(system->WorldPoints.Size(), 2u);
    EXPECT_STREQ(system->WorldPoints.Items()[0]->Name.Text(), "First");
    EXPECT_EQ(system->WorldPoints.Items()[0]->VXId(), 81u);
    Frame();
    ASSERT_TRUE(Redo());
    ASSERT_EQ(system->WorldPoints.Size(), 1u);
    EXPECT_STREQ(system->WorldPoints.Items()[0]->Name.Text(), "Second");
    EXPECT_EQ(FindObjectById(81), nullptr);
    Frame();
    ASSERT_TRUE(Undo());
    ASSERT_EQ(system->WorldPoints.Size(), 2u);
    EXPECT_STREQ(system->WorldPoints.Items()[0]->Name.Text(), "First");
    Frame();
}

TEST_F(OkulSystemPanelTest, AWorldPointTakesOneStreamReferencePerCamera)
{
    VOkulCamera* left = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    VOkulCamera* right = CreateObjectWithNewId<VOkulCamera>(glm::vec3(1.0f));
    root->AddActor(left);
    root->AddActor(right);
    left->Name.SetText("Left");
    OKUL2WorldPoint* point = system->WorldPoints.Items()[0];
    controller->ActiveWorldPoint = point;
    CapturedLog log;
    struct Case
    {
        VOkulCamera* camera;
        bool taken;
    };
    const Case cases[] = {{left, true}, {right, true}, {left, false}};
    for (const Case& c : cases)
    {
        controller->ActiveWorldPoint = point;
        controller->RecalibrateRequest = false;
        OKUL2ScreenPoint* screen = controller->AddStreamReference(*point, *c.camera, {0.25f, 0.75f});
        EXPECT_EQ(screen != nullptr, c.taken);
        EXPECT_EQ(controller->RecalibrateRequest, c.taken);
        EXPECT_EQ(controller->ActiveWorldPoint != nullptr, c.taken) << "a refusal ends adding references";
    }
    ASSERT_EQ(point->ScreenPoints.Size(), 2u);
    EXPECT_STREQ(point->ScreenPoints.Items()[0]->Name.Text(), "Left point");
    EXPECT_EQ(point->ScreenPoints.Items()[0]->ScreenPos.current, glm::vec2(0.25f, 0.75f));
    EXPECT_EQ(point->ScreenPoints.Items()[0]->Owner.current, static_cast<VXObject*>(left));
    EXPECT_TRUE(log.Has("OKUL2", "Each point cannot be present more than once per camera"));
    // The rows show the references; undo takes the last one back.
    Frame();
    Frame();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(point->ScreenPoints.Size(), 1u);
    Frame();
}

TEST_F(OkulSystemPanelTest, TheAddedWorldPointIsNamedByTheOnesBeforeIt)
{
    OKUL2WorldPoint* added = controller->AddWorldPoint(*system);
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(added->Name.Text(), "World point 2");
    ASSERT_EQ(system->WorldPoints.Size(), 3u);
    const uint32_t id = added->VXId();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(system->WorldPoints.Size(), 2u);
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(Redo());
    ASSERT_EQ(system->WorldPoints.Size(), 3u);
    EXPECT_EQ(system->WorldPoints.Items()[2]->VXId(), id);
}

// The ZovAdaru combo of a world point lists the tracker points of every stage object that follows
// a tracker, under the object's name; a choice is one undo step, the row shows the point's own
// position, and removing the object takes the world points placed at its points with it.
TEST_F(OkulSystemPanelTest, AWorldPointIsPairedWithATrackerPointFromTheCombo)
{
    auto* holder = CreateObjectWithNewId<VPrimitive>(glm::vec3(2.0f, 0.0f, 0.0f), PrimitiveType_Plane);
    holder->Name.SetText("Truss");
    root->AddActor(holder);
    holder->UpdateWorldMatrix();
    VXObject* a = trackertest::AddTrackerPoint(*holder, "A", glm::vec3(0.0f, 1.0f, 0.0f));
    VXObject* b = trackertest::AddTrackerPoint(*holder, "B", glm::vec3(0.25f, 0.5f, 0.75f));
    OKUL2WorldPoint* first = system->WorldPoints.Items()[0];
    OKUL2WorldPoint* second = system->WorldPoints.Items()[1];
    undo->ClearHistory();
    Frame();
    Frame();
    const float row = FirstRowY();
    ASSERT_GT(row, 0.0f);
    ClickAt(ImVec2(120.0f, row));
    ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << "the combo opened";
    ASSERT_TRUE(ChooseInCombo(0)) << "A is offered under Truss";
    EXPECT_EQ(first->ZovAdaru.current, a);
    ClickAt(ImVec2(120.0f, row));
    ASSERT_TRUE(ChooseInCombo(1));
    EXPECT_EQ(first->ZovAdaru.current, b);
    EXPECT_EQ(undo->History().size(), 2u) << "each choice is one step";
    glm::vec3 world(0.0f);
    ASSERT_TRUE(TrackerPointWorldPosition(b, world));
    EXPECT_EQ(world, glm::vec3(2.25f, 0.5f, 0.75f));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(first->ZovAdaru.current, a);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(first->ZovAdaru.current, b);
    Frame();

    // The stage object goes: the world point at its point goes too, the other stays.
    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(holder, false, false);
    const uint32_t firstId = first->VXId();
    DeleteSelectionAsUndoStep();
    ASSERT_EQ(system->WorldPoints.Size(), 1u);
    EXPECT_EQ(system->WorldPoints.Items()[0], second);
    EXPECT_EQ(FindObjectById(firstId), nullptr);
    objects.ClearSelection();
    Frame();
}

// A tracker point's name is the user's text: "Pin##1" and "Pin##2" are listed whole, each
// pairs its own point, and the combo shows the chosen one whole.
TEST_F(OkulSystemPanelTest, TrackerPointsAreListedAndShownByTheirWholeNames)
{
    auto* holder = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    holder->Name.SetText("Truss");
    root->AddActor(holder);
    holder->UpdateWorldMatrix();
    trackertest::AddTrackerPoint(*holder, "Pin##1", glm::vec3(0.0f, 1.0f, 0.0f));
    VXObject* second = trackertest::AddTrackerPoint(*holder, "Pin##2", glm::vec3(1.0f, 0.0f, 0.0f));
    OKUL2WorldPoint* first = system->WorldPoints.Items()[0];
    Frame();
    Frame();
    const float row = FirstRowY();
    ASSERT_GT(row, 0.0f);
    ClickAt(ImVec2(120.0f, row));
    Frame();
    Frame();
    const std::string letters = LettersOfTopPopup();
    EXPECT_NE(letters.find("Pin##1"), std::string::npos) << letters;
    EXPECT_NE(letters.find("Pin##2"), std::string::npos) << letters;
    ASSERT_TRUE(ChooseInCombo(1));
    EXPECT_EQ(first->ZovAdaru.current, second);
    Frame();
    ImGuiWindow* inspector = ImGui::FindWindowByName("Inspector");
    ASSERT_NE(inspector, nullptr);
    const std::string shown = LettersDrawnInWindow(inspector);
    EXPECT_NE(shown.find("Pin##2"), std::string::npos) << shown;
}

// The inspector's world-point rows never offer the stream-reference button: references are
// placed in the Okul v2 window's camera tiles.
TEST_F(OkulSystemPanelTest, TheInspectorsWorldPointRowsOfferNoStreamReferenceButton)
{
    controller->ActiveWorldPoint = system->WorldPoints.Items()[0];
    std::string text;
    for (int i = 0; i < 2; ++i)
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(480, 1400));
            ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            text = TextDrawnBy([&] { system->DrawTypeSection(); });
            ImGui::End();
        });
    EXPECT_NE(text.find("Choose at least 3 ZovAdaru points"), std::string::npos) << text;
    EXPECT_EQ(text.find("stream reference"), std::string::npos) << text;
    controller->ActiveWorldPoint = nullptr;
}

// The system's integer steppers, as the operator tunes the dot detection: a press of "+" is one
// undo step, a number typed into the field is held to the setting's range and is one step too,
// and undo gives the value back.
TEST_F(OkulSystemPanelTest, EachStepperEditIsOneUndoStepWithinItsRange)
{
    struct Case
    {
        const char* label;
        VXProperty<int>* property;
        int start;
        const char* typed;
        int held;
    } cases[] = {
        {"Empty camera frames", &system->EmptyCameraFrames, 3, "100", 32},
        {"Pattern box size [px]", &system->DotBoxSize, 16, "1", 4},
        {"Max threshold", &system->Blob_MaxThreshold, 200, "300", 255},
        {"Threshold step", &system->Blob_ThresholdStep, 5, "0", 1},
        {"Min area", &system->Blob_MinArea, 25, "20000", 10000},
    };
    system->Blob_FilterByArea.SetSilently(true);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        c.property->SetSilently(c.start);
        undo->ClearHistory();
        Frame();
        ImGuiWindow* inspector = ImGui::FindWindowByName("Inspector");
        ASSERT_NE(inspector, nullptr);
        const ImGuiID field = ImHashStr(c.label, 0, inspector->ID);
        const ImGuiID plus = ImHashStr("+", 0, field);
        // The field's row, then its "+" along that row.
        float row = -1.0f;
        for (float y = 10.0f; y < 1400.0f && row < 0.0f; y += 3.0f)
        {
            io.MousePos = ImVec2(20.0f, y);
            Frame();
            if (GImGui->HoveredId == field) row = y;
        }
        ASSERT_GT(row, 0.0f) << "the stepper is drawn";
        float plusX = -1.0f;
        for (float x = 20.0f; x < 480.0f && plusX < 0.0f; x += 2.0f)
        {
            io.MousePos = ImVec2(x, row);
            Frame();
            if (GImGui->HoveredId == plus) plusX = x;
        }
        ASSERT_GT(plusX, 0.0f) << "its + button is drawn";
        ClickAt(ImVec2(plusX, row));
        EXPECT_EQ(c.property->current, c.start + 1);
        EXPECT_EQ(undo->History().size(), 1u) << "one press, one step";

        // A typed number: a double click on the value opens the field.
        io.MousePos = ImVec2(20.0f, row);
        io.DeltaTime = 0.5f;
        Frame();
        io.DeltaTime = 1.0f / 60.0f;
        for (int click = 0; click < 2; ++click)
        {
            io.MouseDown[0] = true;
            Frame();
            io.MouseDown[0] = false;
            Frame();
        }
        io.AddInputCharactersUTF8(c.typed);
        Frame();
        io.KeysDown[UiKey_Enter] = true;
        Frame();
        io.KeysDown[UiKey_Enter] = false;
        Frame();
        EXPECT_EQ(c.property->current, c.held) << "held to its range";
        EXPECT_EQ(c.property->committed, c.held);
        EXPECT_EQ(undo->History().size(), 2u);
        ASSERT_TRUE(Undo());
        EXPECT_EQ(c.property->current, c.start + 1);
        ASSERT_TRUE(Undo());
        EXPECT_EQ(c.property->current, c.start);
        Frame();
    }
}

// A screen point's delete icon in its world point's rows: the reference goes as one undo step
// (its erase from the list and its removal), the world point stays, and undo brings it back.
TEST_F(OkulSystemPanelTest, AScreenPointsDeleteIconRemovesItAsOneUndoStep)
{
    VOkulCamera* left = AddCamera("Left");
    OKUL2WorldPoint* point = system->WorldPoints.Items()[0];
    OKUL2ScreenPoint* screen = controller->AddStreamReference(*point, *left, {0.25f, 0.75f});
    ASSERT_NE(screen, nullptr);
    const uint32_t screenId = screen->VXId();
    undo->ClearHistory();
    Frame();
    Frame();
    // The delete icons down the last column, in order: the first world point's, then its screen
    // point's, then the second world point's.
    const float x = DeleteIconX();
    const std::vector<float> icons = DeleteIconRows(3);
    ASSERT_EQ(icons.size(), 3u) << "two world points and one screen point";
    ClickAt(ImVec2(x, icons[1]));
    EXPECT_EQ(point->ScreenPoints.Size(), 0u);
    EXPECT_EQ(FindObjectById(screenId), nullptr);
    EXPECT_EQ(system->WorldPoints.Size(), 2u) << "the world point stays";
    EXPECT_EQ(undo->History().size(), 1u);
    Frame();
    ASSERT_TRUE(Undo());
    ASSERT_EQ(point->ScreenPoints.Size(), 1u);
    EXPECT_EQ(point->ScreenPoints.Items()[0]->VXId(), screenId);
    EXPECT_EQ(point->ScreenPoints.Items()[0]->Owner.current, static_cast<VXObject*>(left));
    Frame();
    ASSERT_TRUE(Redo());
    EXPECT_EQ(point->ScreenPoints.Size(), 0u) << "redo takes it out again";
    EXPECT_EQ(FindObjectById(screenId), nullptr);
    Frame();
    ASSERT_TRUE(Undo());
    ASSERT_EQ(point->ScreenPoints.Size(), 1u);
    EXPECT_EQ(point->ScreenPoints.Items()[0]->VXId(), screenId);
    EXPECT_EQ(point->ScreenPoints.Items()[0]->Owner.current, static_cast<VXObject*>(left));
    EXPECT_FLOAT_EQ(point->ScreenPoints.Items()[0]->ScreenPos.current.x, 0.25f);
    Frame();
}

// A stream reference's row is edited in place, as the operator corrects a mis-clicked point:
// a name typed into its field is one undo step once the field is left, a drag of its position
// is one step when it is let go, and undo gives each back. The world point's own row shows
// its tracker pairing: "None" without one, else the point's place in its holder.
TEST_F(OkulSystemPanelTest, AStreamReferencesNameAndPositionAreEditedInItsRow)
{
    VOkulCamera* left = AddCamera("Left");
    OKUL2WorldPoint* point = system->WorldPoints.Items()[0];
    OKUL2ScreenPoint* screen = controller->AddStreamReference(*point, *left, {0.25f, 0.75f});
    ASSERT_NE(screen, nullptr);
    screen->Name.SetText("");
    undo->ClearHistory();
    Frame();
    Frame();
    {
        ImGuiWindow* inspector = ImGui::FindWindowByName("Inspector");
        ASSERT_NE(inspector, nullptr);
        const std::string shown = LettersDrawnInWindow(inspector);
        EXPECT_NE(shown.find("None"), std::string::npos) << "an unpaired world point: " << shown;
        EXPECT_EQ(shown.find("Local="), std::string::npos) << shown;
    }
    // The rows' delete icons down the last column: the world point's, then its reference's.
    ImGuiIO& io = ImGui::GetIO();
    const std::vector<float> rows = DeleteIconRows(2);
    ASSERT_EQ(rows.size(), 2u);
    const float row = rows[1];

    // The name: typed, then left by a click on the window's empty foot.
    ClickAt(ImVec2(120.0f, row));
    ASSERT_NE(GImGui->ActiveId, 0u) << "the name field took the click";
    io.AddInputCharactersUTF8("Pin 3");
    Frame();
    EXPECT_EQ(undo->History().size(), 0u) << "nothing is recorded while typing";
    ClickAt(ImVec2(240.0f, 1380.0f));
    EXPECT_EQ(std::string(screen->Name.Text()), "Pin 3");
    ASSERT_EQ(undo->History().size(), 1u) << "one step once the field is left";

    // The position: its first field dragged to the right and let go.
    const glm::vec2 placed = screen->ScreenPos.current;
    io.MousePos = ImVec2(300.0f, row);
    Frame();
    io.MouseDown[0] = true;
    Frame();
    for (float dx = 10.0f; dx <= 60.0f; dx += 10.0f)
    {
        io.MousePos = ImVec2(300.0f + dx, row);
        Frame();
    }
    io.MouseDown[0] = false;
    Frame();
    EXPECT_GT(screen->ScreenPos.current.x, placed.x) << "the drag moved the point";
    EXPECT_EQ(screen->ScreenPos.current.y, placed.y);
    ASSERT_EQ(undo->History().size(), 2u) << "the drag is one step";

    ASSERT_TRUE(Undo());
    EXPECT_EQ(screen->ScreenPos.current, placed);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(std::string(screen->Name.Text()), "");

    // Paired, the row shows the tracker point's place in its holder's space.
    auto* holder = CreateObjectWithNewId<VPrimitive>(glm::vec3(2.0f, 0.0f, 0.0f), PrimitiveType_Plane);
    root->AddActor(holder);
    holder->UpdateWorldMatrix();
    point->ZovAdaru.SetSilently(trackertest::AddTrackerPoint(*holder, "B", glm::vec3(0.25f, 0.5f, 0.75f)));
    Frame();
    Frame();
    ImGuiWindow* inspector = ImGui::FindWindowByName("Inspector");
    ASSERT_NE(inspector, nullptr);
    const std::string shown = LettersDrawnInWindow(inspector);
    EXPECT_NE(shown.find("Local=[0.250,0.500,0.750]"), std::string::npos) << "drawn without blanks: " << shown;
}

// A world point's delete icon leaves its stream references alive outside any list; a camera
// deleted after that, and brought back by undo, is the one they name when undo brings the world
// point back too: never the camera object that was freed, which the window, the calibration and
// the next save would read.
TEST_F(OkulSystemPanelTest, AStreamReferenceOfADeletedWorldPointComesBackNamingTheCameraAsItIsNow)
{
    VOkulCamera* left = AddCamera("Left");
    OKUL2WorldPoint* point = system->WorldPoints.Items()[0];
    OKUL2ScreenPoint* screen = controller->AddStreamReference(*point, *left, {0.25f, 0.75f});
    ASSERT_NE(screen, nullptr);
    const uint32_t cameraId = left->VXId(), screenId = screen->VXId();
    undo->ClearHistory();
    Frame();
    ASSERT_TRUE(ClickFirstDeleteIcon());
    ASSERT_EQ(system->WorldPoints.Size(), 1u);

    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(left, false, false);
    DeleteSelectionAsUndoStep();
    left = nullptr;
    objects.ClearSelection();
    ASSERT_EQ(FindObjectById(cameraId), nullptr);
    Frame();

    ASSERT_TRUE(Undo());  // the camera's deletion
    VXObject* camera = FindObjectById(cameraId);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(Undo());  // the world point's removal
    ASSERT_EQ(system->WorldPoints.Size(), 2u);
    OKUL2WorldPoint* back = system->WorldPoints.Items()[0];
    ASSERT_EQ(back->ScreenPoints.Size(), 1u);
    EXPECT_EQ(back->ScreenPoints.Items()[0]->VXId(), screenId);
    EXPECT_EQ(back->ScreenPoints.Items()[0]->Owner.current, camera);
    Frame();
    std::string text;
    JsonWriter w(text);
    w.StartObject();
    back->WriteJson(w);
    w.EndObject();
    EXPECT_NE(text.find("\"Owner\": " + std::to_string(cameraId)), std::string::npos) << text;
}

// What the projector options and the blob filters show, by their settings: the focal lock only
// for the linear and the Zhang solvers, the field-of-view range only while the focal length is
// free, and each filter's fields only while the filter is on, their values kept while hidden.
TEST_F(OkulSystemPanelTest, TheOptionsShowTheFieldsTheirSettingsAskFor)
{
    // The last item each section draws, and how far down it ends.
    ImGuiID last = 0;
    float end = 0.0f;
    auto draw = [&](void (VXOkulSystem::*section)()) {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(480, 1400));
            ImGui::Begin("Options", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            (system->*section)();
            last = GImGui->LastItemData.ID;
            end = ImGui::GetCursorPosY();
            ImGui::End();
        });
    };
    ImGuiID principal = 0, focal = 0;
    ui.Frame([&] {
        ImGui::Begin("Options");
        principal = ImGui::GetID("Lock principal point / lens shift");
        focal = ImGui::GetID("Lock focal point / throw ratio");
        ImGui::End();
    });
    struct Case
    {
        ThreeDCalAlgorithm algorithm;
        bool focalLocked;
        int shown;  // 0 up to the principal-point lock, 1 and the focal lock, 2 and the range
    };
    const Case cases[] = {
        {ThreeDCalAlgorithm_LinearProjection, false, 2},
        {ThreeDCalAlgorithm_LinearProjection, true, 1},
        {ThreeDCalAlgorithm_ZhangRadialTangential, false, 2},
        {ThreeDCalAlgorithm_IterativeLMRANSAC, false, 0},
        {ThreeDCalAlgorithm_IterativeLMRANSAC, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "algorithm " << int(c.algorithm) << (c.focalLocked ? ", focal locked" : ""));
        system->Algorithm.SetSilently(c.algorithm);
        system->UseFixFocalLengthProjector.SetSilently(c.focalLocked);
        draw(&VXOkulSystem::DrawProjectorCalibrationOptions);
        draw(&VXOkulSystem::DrawProjectorCalibrationOptions);
        EXPECT_EQ(last == principal, c.shown == 0);
        EXPECT_EQ(last == focal, c.shown == 1);
        EXPECT_TRUE((last != principal && last != focal) || c.shown < 2) << "the range comes last";
    }

    // Each filter off takes its fields away and keeps their values.
    system->Blob_MinArea.SetSilently(123);
    system->Blob_MinCircularity.SetSilently(0.5f);
    draw(&VXOkulSystem::DrawBlobDetectionSettings);
    draw(&VXOkulSystem::DrawBlobDetectionSettings);
    const float all = end;
    for (VXProperty<bool>* filter : {&system->Blob_FilterByArea, &system->Blob_FilterByCircularity,
                                     &system->Blob_FilterByConvexity, &system->Blob_FilterByInertia,
                                     &system->Blob_FilterByColor})
    {
        filter->SetSilently(false);
        draw(&VXOkulSystem::DrawBlobDetectionSettings);
        EXPECT_LT(end, all) << "its fields went";
        filter->SetSilently(true);
        draw(&VXOkulSystem::DrawBlobDetectionSettings);
        EXPECT_FLOAT_EQ(end, all) << "and came back";
    }
    EXPECT_EQ(system->Blob_MinArea.current, 123);
    EXPECT_FLOAT_EQ(system->Blob_MinCircularity.current, 0.5f);
}

// The render settings in the inspector: each switch asks for the clouds to be built again
// ("Render point cloud" as one undo step, the dense switch without one), and the dense switch
// and the radius are offered only while the clouds are drawn.
TEST_F(OkulSystemPanelTest, TheRenderSwitchesAskForTheCloudsAgain)
{
    auto draw = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(480, 400));
            ImGui::Begin("Rendering", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            system->DrawRenderModeSection();
            ImGui::End();
        });
    };
    ImGuiWindow* window = nullptr;
    draw();
    draw();
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name) == "Rendering") window = w;
    ASSERT_NE(window, nullptr);
    // Clicks the item with that label; false when it is not drawn.
    auto click = [&](const char* label) {
        const ImGuiID id = window->GetID(label);
        ImGuiIO& io = ImGui::GetIO();
        for (float y = window->Pos.y + 1.0f; y < window->Pos.y + window->Size.y; y += 2.0f)
        {
            io.MousePos = ImVec2(window->Pos.x + 20.0f, y);
            draw();
            if (GImGui->HoveredId != id) continue;
            io.MouseDown[0] = true;
            draw();
            io.MouseDown[0] = false;
            draw();
            return true;
        }
        return false;
    };
    undo->ClearHistory();
    system->RebuildRequest = false;
    ASSERT_TRUE(click("Render dense point cloud"));
    EXPECT_FALSE(system->UseRenderDensePointCloud);
    EXPECT_TRUE(system->RebuildRequest);
    EXPECT_EQ(undo->History().size(), 0u) << "the dense switch is no edit of a property";

    system->RebuildRequest = false;
    ASSERT_TRUE(click("Render point cloud"));
    EXPECT_FALSE(system->UseRenderPointCloud.current);
    EXPECT_TRUE(system->RebuildRequest);
    EXPECT_EQ(undo->History().size(), 1u);
    draw();
    EXPECT_FALSE(click("Render dense point cloud")) << "hidden while no cloud is drawn";
    EXPECT_FALSE(click("Point radius [mm]"));
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(system->UseRenderPointCloud.current);
}

// The switches of the panels as the operator clicks them: each editable one is one undo step that
// undo gives back; the read-only ones are drawn but a click changes nothing.
TEST_F(OkulSystemPanelTest, EachPanelSwitchIsOneUndoStepAndTheReadOnlyOnesStayPut)
{
    // No title bar: a click at the top would fold the window away.
    constexpr ImGuiWindowFlags kPanelFlags =
        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse;
    struct Case
    {
        void (VXOkulSystem::*section)();
        const char* label;
        VXProperty<bool>* property;
        bool editable;
    };
    const Case cases[] = {
        {&VXOkulSystem::DrawCameraSection, "Use virtual feeds", &system->UseVirtualFeeds, true},
        {&VXOkulSystem::DrawProjectorSection, "Use projectors", &system->UseProjectors, false},
        {&VXOkulSystem::DrawActiveMarkersSection, "Use ActiveMarkers", &system->UseActiveMarkers, false},
        {&VXOkulSystem::DrawProjectorCalibrationOptions, "Always calibrate after cameras",
         &system->UseCalibrateProjectorsWithCameras, true},
        {&VXOkulSystem::DrawProjectorCalibrationOptions, "Lock principal point / lens shift",
         &system->UseFixPrincipalPointProjector, true},
        {&VXOkulSystem::DrawBlobDetectionSettings, "Filter by color", &system->Blob_FilterByColor, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto draw = [&] {
            ui.Frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(480, 1400));
                ImGui::Begin("Panel", nullptr, kPanelFlags);
                (system->*c.section)();
                ImGui::End();
            });
        };
        draw();
        draw();
        ImGuiWindow* window = ImGui::FindWindowByName("Panel");
        ASSERT_NE(window, nullptr);
        const ImGuiID id = window->GetID(c.label);
        ImGuiIO& io = ImGui::GetIO();
        float row = -1.0f;
        for (float y = 1.0f; y < 1400.0f && row < 0.0f; y += 2.0f)
        {
            io.MousePos = ImVec2(14.0f, y);
            draw();
            if (GImGui->HoveredId == id) row = y;
        }
        const bool before = c.property->current;
        undo->ClearHistory();
        if (c.editable)
        {
            ASSERT_GT(row, 0.0f) << "the switch is drawn";
            ClickAtIn(ImVec2(14.0f, row), draw);
            EXPECT_EQ(c.property->current, !before);
            EXPECT_EQ(c.property->committed, !before);
            EXPECT_EQ(undo->History().size(), 1u) << "one click, one step";
            ASSERT_TRUE(Undo());
            EXPECT_EQ(c.property->current, before);
        }
        else
        {
            std::string drawn;
            ui.Frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(480, 1400));
                ImGui::Begin("Panel", nullptr, kPanelFlags);
                drawn = TextDrawnBy([&] { (system->*c.section)(); });
                ImGui::End();
            });
            EXPECT_NE(drawn.find(c.label), std::string::npos) << "drawn: " << drawn;
            ASSERT_GT(row, 0.0f) << "the switch is drawn where the mouse finds it";
            ClickAtIn(ImVec2(14.0f, row), draw);
            EXPECT_EQ(c.property->current, before) << "read-only";
            EXPECT_EQ(undo->History().size(), 0u);
        }
        draw();
    }
}

// Choosing a solver in the projector options' "Algorithm" combo is one undo step.
TEST_F(OkulSystemPanelTest, ChoosingASolverIsOneUndoStep)
{
    auto draw = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(480, 600));
            ImGui::Begin("Calibrate", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            system->DrawProjectorCalibrationOptions();
            ImGui::End();
        });
    };
    system->Algorithm.SetSilently(ThreeDCalAlgorithm_LinearProjection);
    undo->ClearHistory();
    draw();
    draw();
    ImGuiWindow* window = ImGui::FindWindowByName("Calibrate");
    ASSERT_NE(window, nullptr);
    const ImGuiID combo = window->GetID("Algorithm");
    ImGuiIO& io = ImGui::GetIO();
    float row = -1.0f;
    for (float y = 1.0f; y < 600.0f && row < 0.0f; y += 2.0f)
    {
        io.MousePos = ImVec2(40.0f, y);
        draw();
        if (GImGui->HoveredId == combo) row = y;
    }
    ASSERT_GT(row, 0.0f) << "the combo is drawn";
    ClickAtIn(ImVec2(40.0f, row), draw);
    draw();
    draw();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << "the combo opened";
    ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);
    const ImGuiID item = ImHashStr("Iterative LM (+RANSAC)", 0, list->ID);
    bool chosen = false;
    for (float y = list->Pos.y + 1.0f; y < list->Pos.y + list->Size.y && !chosen; y += 2.0f)
    {
        io.MousePos = ImVec2(list->Pos.x + 20.0f, y);
        draw();
        if (GImGui->HoveredId != item) continue;
        ClickAtIn(io.MousePos, draw);
        chosen = true;
    }
    ASSERT_TRUE(chosen) << "the solver is listed";
    EXPECT_EQ(system->Algorithm.current, ThreeDCalAlgorithm_IterativeLMRANSAC);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(system->Algorithm.current, ThreeDCalAlgorithm_LinearProjection);
    draw();
}

// The inspector's two pickers, as the operator fills the rig: "Okul cameras:" offers the Okul
// cameras of the stage and "Projectors:" the projectors, each "+" takes the object into its own
// list and each "-" lets it go, every click one undo step.
TEST_F(OkulSystemPanelTest, ThePickersTakeCamerasAndProjectorsIntoTheirOwnLists)
{
    VOkulCamera* camera = AddCamera("Left cam");
    ViewportActor* projector = Add(ViewportActorType_Projector, glm::vec3(1.0f), "Beamer");
    // The picker tables' own child windows, top to bottom: the cameras' pair, then the projectors'.
    auto children = [](const char* part) {
        std::vector<ImGuiWindow*> found;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).find(part) != std::string::npos) found.push_back(w);
        std::sort(found.begin(), found.end(), [](ImGuiWindow* a, ImGuiWindow* b) { return a->Pos.y < b->Pos.y; });
        return found;
    };
    // Clicks the first button in a child window: its only items are the "+" or "-" buttons.
    auto clickIn = [this](ImGuiWindow* child) {
        ImGuiIO& io = ImGui::GetIO();
        for (float y = child->Pos.y + 1.0f; y < child->Pos.y + child->Size.y; y += 2.0f)
            for (float x = child->Pos.x + 1.0f; x < child->Pos.x + child->Size.x; x += 3.0f)
            {
                io.MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredWindow != child || GImGui->HoveredId == 0) continue;
                ClickAt(io.MousePos);
                return true;
            }
        return false;
    };
    struct Case
    {
        const char* part;  // the source or the selected side
        size_t picker;     // 0 the cameras', 1 the projectors'
        size_t cameras, projectors;
    };
    const Case cases[] = {
        {"RenderContentSourcesTableExEx_src", 0, 1, 0},
        {"RenderContentSourcesTableExEx_src", 1, 1, 1},
        {"RenderContentSourcesTableExEx_dst", 0, 0, 1},
    };
    undo->ClearHistory();
    size_t steps = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.part << " " << c.picker);
        Frame();
        Frame();
        const std::vector<ImGuiWindow*> sides = children(c.part);
        ASSERT_EQ(sides.size(), 2u) << "one pair of tables per picker";
        ASSERT_TRUE(clickIn(sides[c.picker]));
        EXPECT_EQ(system->Cameras.Size(), c.cameras);
        EXPECT_EQ(system->Projectors.Size(), c.projectors);
        EXPECT_EQ(undo->History().size(), ++steps) << "one click, one step";
    }
    EXPECT_EQ(system->Projectors.Items()[0], projector);
    Frame();
    // The projector is no camera candidate, nor the camera a projector one: with the camera let
    // go and the projector taken, the cameras' side offers the camera alone, the projectors' none.
    const std::vector<ImGuiWindow*> sources = children("RenderContentSourcesTableExEx_src");
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_FALSE(clickIn(sources[1])) << "nothing left to offer the projectors' list";
    ASSERT_TRUE(Undo());
    ASSERT_EQ(system->Cameras.Size(), 1u);
    EXPECT_EQ(system->Cameras.Items()[0], static_cast<ViewportActor*>(camera));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(system->Projectors.Size(), 0u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(system->Cameras.Size(), 0u);
    Frame();
}

// Undoing the removal of the object that holds a world point's tracker point brings the world
// point back, paired with that tracker point again; redoing it takes both away once more.
TEST_F(OkulSystemPanelTest, UndoingTheRemovalOfATrackerPointsHolderBringsItsWorldPointBackPaired)
{
    auto* holder = CreateObjectWithNewId<VPrimitive>(glm::vec3(2.0f, 0.0f, 0.0f), PrimitiveType_Plane);
    holder->Name.SetText("Truss");
    root->AddActor(holder);
    holder->UpdateWorldMatrix();
    VXObject* a = trackertest::AddTrackerPoint(*holder, "A", glm::vec3(0.0f, 1.0f, 0.0f));
    OKUL2WorldPoint* first = system->WorldPoints.Items()[0];
    OKUL2WorldPoint* second = system->WorldPoints.Items()[1];
    first->ZovAdaru.SetSilently(a);
    const uint32_t firstId = first->VXId(), pointId = a->VXId(), holderId = holder->VXId();
    undo->ClearHistory();
    Frame();

    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(holder, false, false);
    DeleteSelectionAsUndoStep();
    objects.ClearSelection();
    ASSERT_EQ(system->WorldPoints.Size(), 1u);
    ASSERT_EQ(FindObjectById(firstId), nullptr);
    Frame();

    ASSERT_TRUE(Undo());
    Frame();
    ASSERT_NE(FindObjectById(holderId), nullptr) << "the holder is back";
    ASSERT_EQ(system->WorldPoints.Size(), 2u) << "the world point is back in the list";
    auto* back = dynamic_cast<OKUL2WorldPoint*>(FindObjectById(firstId));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(system->WorldPoints.Items()[0], back) << "in its place";
    EXPECT_EQ(system->WorldPoints.Items()[1], second);
    ASSERT_NE(back->ZovAdaru.current, nullptr) << "paired again";
    EXPECT_EQ(back->ZovAdaru.current->VXId(), pointId);
    glm::vec3 world(0.0f);
    ASSERT_TRUE(TrackerPointWorldPosition(back->ZovAdaru.current, world));
    EXPECT_EQ(world, glm::vec3(2.0f, 1.0f, 0.0f));

    ASSERT_TRUE(Redo());
    Frame();
    EXPECT_EQ(FindObjectById(holderId), nullptr);
    ASSERT_EQ(system->WorldPoints.Size(), 1u);
    EXPECT_EQ(system->WorldPoints.Items()[0], second);
    EXPECT_EQ(FindObjectById(firstId), nullptr);
}

// A camera of the rig deleted from the stage leaves its list and its stream references; undo
// brings the camera back into the list and its references back to it, redo takes both again.
TEST_F(OkulSystemPanelTest, UndoingTheRemovalOfARigCameraGivesItBackItsPlaceAndItsReferences)
{
    VOkulCamera* camera = AddCamera("Left");
    ASSERT_TRUE(system->TryAddObservedObjects({camera}));
    OKUL2WorldPoint* point = system->WorldPoints.Items()[0];
    OKUL2ScreenPoint* screen = controller->AddStreamReference(*point, *camera, {0.25f, 0.75f});
    ASSERT_NE(screen, nullptr);
    controller->ActiveWorldPoint = nullptr;
    const uint32_t cameraId = camera->VXId();
    undo->ClearHistory();
    Frame();

    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(camera, false, false);
    DeleteSelectionAsUndoStep();
    objects.ClearSelection();
    ASSERT_EQ(FindObjectById(cameraId), nullptr);
    EXPECT_TRUE(system->Cameras.Empty());
    ASSERT_EQ(point->ScreenPoints.Size(), 1u);
    EXPECT_EQ(point->ScreenPoints.Items()[0]->Owner.current, nullptr);
    Frame();

    ASSERT_TRUE(Undo());
    Frame();
    VXObject* back = FindObjectById(cameraId);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(system->Cameras.Size(), 1u);
    EXPECT_EQ(static_cast<VXObject*>(system->Cameras.Items()[0]), back);
    ASSERT_EQ(point->ScreenPoints.Size(), 1u);
    EXPECT_EQ(point->ScreenPoints.Items()[0]->Owner.current, back);
    EXPECT_EQ(point->ScreenPoints.Items()[0]->ScreenPos.current, glm::vec2(0.25f, 0.75f));

    ASSERT_TRUE(Redo());
    Frame();
    EXPECT_EQ(FindObjectById(cameraId), nullptr);
    EXPECT_TRUE(system->Cameras.Empty());
    ASSERT_EQ(point->ScreenPoints.Size(), 1u);
    EXPECT_EQ(point->ScreenPoints.Items()[0]->Owner.current, nullptr);
}
