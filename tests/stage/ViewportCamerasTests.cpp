// Stored camera positions and distance measures as the project keeps them: the "Renderer" and
// "Viewport" sections written, read and written again byte for byte, the cap of 16 positions,
// a project change emptying them, a measure's undo step, and bad records logged and skipped.
#include "support/Utf8Check.h"
#include "stage/StageTestKit.h"

#include "core/object/MasterObjectList.h"
#include "core/util/LogMessage.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportMeasures.h"
#include "stage/ViewportSettings.h"
#include "core/util/Preferences.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"
#include "ui/UiTestKit.h"

#include <imgui_internal.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

using namespace stagetest;

namespace
{
class ViewportCamerasTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        ClearStoredCameras();
        ClearMeasures();
        SetStageViewport(&viewport);
    }
    void TearDown() override
    {
        SetStageViewport(nullptr);
        ClearMeasures();
        ClearStoredCameras();
        StageTest::TearDown();
    }
    // Both sections as a project file holds them.
    static std::string WriteRenderer()
    {
        std::string text;
        JsonWriter w(text, JsonWriter::PrettyStyle());
        WriteRendererSection(w);
        return text;
    }
    static std::string WriteViewport()
    {
        std::string text;
        JsonWriter w(text, JsonWriter::PrettyStyle());
        WriteViewportSection(w);
        return text;
    }
    // Both sections read into an emptied stage, the way a project change does it.
    void LoadBoth(const std::string& viewportText, const std::string& rendererText)
    {
        RunResets();
        rapidjson::Document v = Parse(viewportText), r = Parse(rendererText);
        ASSERT_FALSE(v.HasParseError()) << viewportText;
        ASSERT_FALSE(r.HasParseError()) << rendererText;
        EXPECT_TRUE(ReadViewportSection(v));
        ResolveStageObjectsAfterLoad();
        EXPECT_TRUE(ReadRendererSection(r));
    }
    // The stage's own reset steps, in their order.
    void RunResets()
    {
        std::vector<Registrar::ResetEntry> resets = registrar->Resets();
        std::stable_sort(resets.begin(), resets.end(), [](const auto& a, const auto& b) { return a.step < b.step; });
        for (const Registrar::ResetEntry& reset : resets) reset.work();
    }
    std::string RendererWithCameras(int count)
    {
        std::string text = R"({"Cam": [)";
        for (int i = 0; i < count; ++i)
        {
            if (i) text += ",";
            text += R"({"Name": "cam )" + std::to_string(i) + R"(", "Eye": [)" + std::to_string(i) +
                    R"(, 1, 2], "Rot": [0, 0, 0, 1], "Angle": 45})";
        }
        return text + "]}";
    }
    // A measure placed with the two clicks of the measuring mode.
    MeasureObject* PlaceMeasure(glm::vec3 a, glm::vec3 b)
    {
        ToggleMeasureMode();
        PlaceMeasurePoint(false, a);
        PlaceMeasurePoint(true, a);
        PlaceMeasurePoint(false, b);
        PlaceMeasurePoint(true, b);
        return GetMeasureList().items.empty() ? nullptr : GetMeasureList().items.back();
    }

    StageViewport viewport;
};
}  // namespace

TEST_F(ViewportCamerasTest, SaveLoadSaveGivesIdenticalViewportAndRendererBytes)
{
    Add(ViewportActorType_Primitive, {1, 0, 2}, "Plane");
    viewport.LookAt({3.25f, 1.7f, -4.1f}, {0.3f, 0.5f, 0.0f});
    viewport.look.viewAngle = 48;
    ASSERT_TRUE(StoreCameraPosition(viewport, "Front of house"));
    viewport.LookAt({-0.1f, 12.0f, 0.7f}, {0, 0, 0});
    viewport.look.viewAngle = 75;
    ASSERT_TRUE(StoreCameraPosition(viewport, "Top \"down\""));
    ASSERT_NE(PlaceMeasure({0.1f, 0.0f, -2.3f}, {1.7f, 0.25f, 3.0f}), nullptr);
    MeasureObject* hidden = PlaceMeasure({-1, 0, 0}, {1, 2, 3});
    ASSERT_NE(hidden, nullptr);
    hidden->Hidden.SetSilently(true);

    const std::string viewportText = WriteViewport();
    const std::string rendererText = WriteRenderer();
    EXPECT_NE(rendererText.find(R"("Name": "Front of house")"), std::string::npos) << rendererText;
    EXPECT_NE(viewportText.find(R"("Name": "Measure 2")"), std::string::npos) << viewportText;
    EXPECT_NE(viewportText.find(R"("Visible": false)"), std::string::npos) << viewportText;

    ASSERT_NO_FATAL_FAILURE(LoadBoth(viewportText, rendererText));
    ASSERT_EQ(StoredCameraPositions().size(), 2u);
    ASSERT_EQ(CountMeasures(), 2);
    EXPECT_EQ(GetMeasureList().items[0]->labelText, "5.54189 m");
    EXPECT_TRUE(GetMeasureList().items[1]->Hidden.Value());
    EXPECT_EQ(WriteViewport(), viewportText);
    EXPECT_EQ(WriteRenderer(), rendererText);

    // Going to a stored position takes its pose and angle.
    ASSERT_TRUE(ApplyStoredCamera(viewport, 0));
    EXPECT_NEAR(viewport.camera.eye.x, 3.25f, 1e-6f);
    EXPECT_EQ(viewport.look.viewAngle, 48);
    EXPECT_FLOAT_EQ(viewport.camera.verticalFovDegrees, 48.0f);
}

TEST_F(ViewportCamerasTest, NoStoredPositionWritesAnEmptyRendererObject)
{
    EXPECT_EQ(WriteRenderer(), "{}") << "an empty object, no \"Cam\"";
}

TEST_F(ViewportCamerasTest, FortyCamerasInAFileKeepTheNewestSixteenWithALogLine)
{
    CapturedLog log;
    rapidjson::Document d = Parse(RendererWithCameras(40));
    EXPECT_TRUE(ReadRendererSection(d));
    ASSERT_EQ(StoredCameraPositions().size(), kMaxStoredCameras);
    EXPECT_EQ(StoredCameraPositions().front().name, "cam 24");
    EXPECT_EQ(StoredCameraPositions().back().name, "cam 39");
    EXPECT_TRUE(log.Has("Camera", "40 stored camera positions, only the newest 16 are kept")) << log.Text();
}

TEST_F(ViewportCamerasTest, TheSeventeenthStoredCameraDropsTheOldest)
{
    CapturedLog log;
    for (int i = 0; i < 17; ++i)
    {
        viewport.LookAt({static_cast<float>(i) + 1.0f, 2, 5}, {0, 0, 0});
        ASSERT_TRUE(StoreCameraPosition(viewport, "cam " + std::to_string(i)));
    }
    ASSERT_EQ(StoredCameraPositions().size(), 16u);
    EXPECT_EQ(StoredCameraPositions().front().name, "cam 1");
    EXPECT_EQ(StoredCameraPositions().back().name, "cam 16");
    EXPECT_FLOAT_EQ(StoredCameraPositions().back().eye.x, 17.0f);
    EXPECT_TRUE(log.Has("Camera", "Camera view stored"));
    // An empty name stores nothing.
    EXPECT_FALSE(StoreCameraPosition(viewport, ""));
    EXPECT_EQ(StoredCameraPositions().front().name, "cam 1");
}

using vxtest::IsWholeUtf8;

TEST_F(ViewportCamerasTest, ALongNameIsShortenedOnACharacterBoundaryWhetherStoredOrRead)
{
    std::string repeated[3];
    for (int i = 0; i < 100; ++i)
    {
        repeated[0] += "\xC3\xA9";              // two bytes
        repeated[1] += "\xE2\x82\xAC";          // three bytes
        repeated[2] += "x\xF0\x9F\x8E\xA5";     // one and four bytes
    }
    for (const std::string& name : repeated)
    {
        ClearStoredCameras();
        ASSERT_TRUE(StoreCameraPosition(viewport, name));
        rapidjson::Document d = Parse(R"({"Cam": [{"Name": ")" + name + R"("}]})");
        const std::string stored = StoredCameraPositions().back().name;
        ASSERT_TRUE(ReadRendererSection(d));
        const std::string read = StoredCameraPositions().back().name;
        for (const std::string& kept : {stored, read})
        {
            EXPECT_TRUE(IsWholeUtf8(kept)) << kept.size() << " bytes";
            EXPECT_LE(kept.size(), 127u);
            EXPECT_GE(kept.size(), 124u) << "no more is cut than the last character";
            EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << "the kept name is the start of the name";
        }
    }
}

TEST_F(ViewportCamerasTest, AProjectChangeEmptiesTheStoredCamerasAndMeasures)
{
    rapidjson::Document d = Parse(RendererWithCameras(3));
    EXPECT_TRUE(ReadRendererSection(d));
    ASSERT_NE(PlaceMeasure({0, 0, 0}, {1, 0, 0}), nullptr);
    // A second project's section replaces the list instead of adding to it.
    rapidjson::Document second = Parse(RendererWithCameras(2));
    EXPECT_TRUE(ReadRendererSection(second));
    EXPECT_EQ(StoredCameraPositions().size(), 2u);
    RunResets();
    EXPECT_TRUE(StoredCameraPositions().empty());
    EXPECT_EQ(CountMeasures(), 0);
    // A project without the section starts with none as well.
    rapidjson::Document none = Parse(R"({"Cam": "not a list"})");
    EXPECT_TRUE(ReadRendererSection(none));
    EXPECT_TRUE(StoredCameraPositions().empty());
}

TEST_F(ViewportCamerasTest, BadCameraAndMeasureRecordsAreLoggedOrDefaultedAndNothingElseIsLost)
{
    CapturedLog log;
    rapidjson::Document cams = Parse(
        R"({"Cam": [7, {"Name": "ok", "Eye": [1, 2], "Rot": [0, 0, 0, 0], "Angle": "wide"}, {"Name": "two"}]})");
    EXPECT_TRUE(ReadRendererSection(cams));
    ASSERT_EQ(StoredCameraPositions().size(), 2u);
    const StoredCameraPosition& ok = StoredCameraPositions()[0];
    EXPECT_EQ(ok.eye, glm::vec3(0.0f));  // a short eye keeps the default
    EXPECT_EQ(ok.rotation, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(ok.angle, 60);
    EXPECT_TRUE(log.Has("Camera", "1 stored camera positions are not objects, skipped")) << log.Text();

    ASSERT_NO_FATAL_FAILURE(LoadBoth(R"({"Measures": [
        {"VXId": 40, "VXType": 27, "Name": "A", "Pt1": [1, 2], "Pt2": [0, 0, 3]},
        {"VXId": 41, "VXType": 27, "Name": "B", "Visible": 0, "Pt1": [0, 0, 0], "Pt2": [3, 4, 0]},
        {"VXId": 42, "VXType": 27, "Pt1": [0, 0, 0], "Pt2": [0, 0, 1]},
        "garbage",
        {"VXType": 27, "Name": "no id"}]})",
                                     "{}"));
    ASSERT_EQ(CountMeasures(), 3);
    const MeasureList& list = GetMeasureList();
    EXPECT_FALSE(list.items[0]->point1Placed);
    EXPECT_TRUE(list.items[0]->point2Placed);
    EXPECT_TRUE(log.Has("Viewport", "Measure \"A\": \"Pt1\" is not three numbers")) << log.Text();
    EXPECT_FALSE(list.items[0]->Hidden.Value());  // no "Visible": shown
    EXPECT_TRUE(list.items[1]->Hidden.Value());  // only true is visible
    EXPECT_EQ(list.items[1]->labelText, "5.00000 m");
    EXPECT_STREQ(list.items[2]->Name.Text(), "Measure 3");
}

// A stored end point beyond what a float holds would become an infinite point, a label of
// "inf m" and, at the next save, another point: it is left unplaced as a broken one is.
TEST_F(ViewportCamerasTest, AMeasurePointBeyondAFloatIsLeftUnplaced)
{
    CapturedLog log;
    ASSERT_NO_FATAL_FAILURE(LoadBoth(R"({"Measures": [
        {"VXId": 50, "VXType": 27, "Name": "Far", "Pt1": [1e39, 0, 0], "Pt2": [0, 0, 3]},
        {"VXId": 51, "VXType": 27, "Name": "Deep", "Pt1": [0, 0, 0], "Pt2": [0, -3.5e38, 0]},
        {"VXId": 52, "VXType": 27, "Name": "Near", "Pt1": [0, 0, 0], "Pt2": [0, 3.0e38, 0]}]})",
                                     "{}"));
    ASSERT_EQ(CountMeasures(), 3);
    const MeasureList& list = GetMeasureList();
    EXPECT_FALSE(list.items[0]->point1Placed);
    EXPECT_TRUE(list.items[0]->point2Placed);
    EXPECT_TRUE(log.Has("Viewport", "Measure \"Far\": \"Pt1\"")) << log.Text();
    EXPECT_TRUE(list.items[1]->point1Placed);
    EXPECT_FALSE(list.items[1]->point2Placed);
    EXPECT_TRUE(log.Has("Viewport", "Measure \"Deep\": \"Pt2\"")) << log.Text();
    // The largest numbers a float holds are still points.
    EXPECT_TRUE(list.items[2]->point2Placed);
    EXPECT_EQ(list.items[2]->Point2.Value().y, 3.0e38f);
}

TEST_F(ViewportCamerasTest, AFinishedMeasureIsOneUndoStepAndRedoKeepsItsId)
{
    const size_t before = undo->History().size();
    MeasureObject* m = PlaceMeasure({0, 0, 0}, {0, 0, 0});
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(IsMeasureModeActive());
    EXPECT_EQ(m->labelText, "0.00000 m");
    EXPECT_STREQ(m->Name.Text(), "Measure 1");
    EXPECT_EQ(undo->History().size(), before + 1);
    const uint32_t id = m->VXId();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(CountMeasures(), 0);
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(CountMeasures(), 1);
    EXPECT_EQ(GetMeasureList().items[0]->VXId(), id);
    EXPECT_EQ(GetMeasureList().items[0]->labelText, "0.00000 m");

    // Removing the selected measure clears the selection; one before it shifts it down.
    PlaceMeasure({0, 0, 0}, {1, 0, 0});
    PlaceMeasure({0, 0, 0}, {2, 0, 0});
    GetMeasureList().selected = 2;
    RemoveMeasure(0);
    EXPECT_EQ(GetMeasureList().selected, 1);
    RemoveMeasure(1);
    EXPECT_EQ(GetMeasureList().selected, -1);
    EXPECT_EQ(CountMeasures(), 1);
    // Toggling the mode twice leaves no pending object behind.
    const size_t objects = MasterObjectCount();
    ToggleMeasureMode();
    EXPECT_TRUE(IsMeasureModeActive());
    ToggleMeasureMode();
    EXPECT_FALSE(IsMeasureModeActive());
    EXPECT_EQ(MasterObjectCount(), objects);
}

TEST_F(ViewportCamerasTest, WarningLinesAndHeadings)
{
    struct Case
    {
        int kind;
        const char* heading;
        const char* line;
    } const cases[] = {
        {0, "Mapping:", "\"Plane\" has shaded source"},
        {1, "QA:", "!No Vornet Entry"},
        {2, "QA:", "!No Vornet repository"},
        {3, "Vornet:", "No active Vorsync"},  // the reported name is not part of it
        {5, "Vornet:", "\"Plane\" is in the same cluster but is not connected"},
        {9, "Assets:", "\"Plane\" is outside asset repository"},
        {10, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(ViewportWarningHeading(c.kind), c.heading) << c.kind;
        EXPECT_EQ(FormatViewportWarning(c.kind, "Plane"), c.line) << c.kind;
    }
    // Each heading once, where its group first shows; kinds 1 and 2 share one.
    const std::vector<StageWarning> warnings = {
        {ViewportWarning_NoVornetEntry, ""},   {ViewportWarning_ShadedSource, "Plane"},
        {ViewportWarning_NoVornetRepository, ""}, {42, "odd"},
        {ViewportWarning_ShadedSource, "Wall"}, {ViewportWarning_NoActiveVorsync, "Primary (P)"}};
    std::string printed;
    for (const ViewportWarningLine& line : ViewportWarningLines(warnings))
        printed += (line.kind == ViewportWarningLine::Separator ? std::string("---")
                    : line.kind == ViewportWarningLine::Heading ? "[" + line.text + "]"
                                                                : line.text) +
                   "\n";
    EXPECT_EQ(printed, "[QA:]\n!No Vornet Entry\n---\n[Mapping:]\n\"Plane\" has shaded source\n!No Vornet repository\n"
                       "\n\"Wall\" has shaded source\n---\n[Vornet:]\nNo active Vorsync\n");
    // A name is never read as a format.
    EXPECT_EQ(FormatViewportWarning(0, "%s%n"), "\"%s%n\" has shaded source");
}

TEST_F(ViewportCamerasTest, ResetRestoresTheLookAndKeepsTheCameraMode)
{
    viewport.look.backgroundColour = glm::vec3(1, 0, 0);
    viewport.look.tileCount = 40;
    viewport.look.tileSize = 7;
    viewport.look.viewAngle = 90;
    viewport.look.drawFloor = false;
    viewport.look.showWarnings = false;
    viewport.look.hideVirtualObjects = true;
    viewport.cameraMode = CameraMode_Pilot;
    viewport.smoothCamera = true;
    GetObjectsWindow().ShowLabels = true;
    HelperSphereRadius() = 250;
    GetObjectsWindow().BuildHelperSphere();
    const uint32_t sphereBefore = GetObjectsWindow().HelperSphereVersion();
    ResetViewportPreferences();
    // The helper sphere is made again at the default radius of 10 mm.
    EXPECT_NE(GetObjectsWindow().HelperSphereVersion(), sphereBefore);
    float farthest = 0.0f;
    for (const glm::vec3& p : GetObjectsWindow().HelperSphere().positions) farthest = std::max(farthest, glm::length(p));
    EXPECT_NEAR(farthest, 0.01f, 1e-6f);
    const ViewportSettings defaults;
    EXPECT_EQ(viewport.look.backgroundColour, defaults.backgroundColour);
    EXPECT_EQ(viewport.look.floorColour, glm::vec3(0.15f, 0.17f, 0.2f));
    EXPECT_EQ(viewport.look.tileCount, 10);
    EXPECT_EQ(viewport.look.tileSize, 1);
    EXPECT_EQ(viewport.look.viewAngle, 60);
    EXPECT_EQ(GetViewportSectionOptions().viewAngle, 60);
    EXPECT_FLOAT_EQ(viewport.camera.verticalFovDegrees, 60.0f);
    EXPECT_TRUE(viewport.look.drawFloor);
    EXPECT_TRUE(viewport.look.showWarnings);
    EXPECT_FALSE(viewport.look.hideVirtualObjects);
    EXPECT_FALSE(GetObjectsWindow().ShowLabels);
    EXPECT_EQ(HelperSphereRadius(), 10);
    EXPECT_EQ(viewport.cameraMode, CameraMode_Pilot);
    EXPECT_TRUE(viewport.smoothCamera);
    // The grid was rebuilt for ten tiles: two centre lines and 4 x 20 others.
    EXPECT_EQ(viewport.gridLines.size(), 4u + 8u * 10u);
    EXPECT_EQ(FormatColourPreference(defaults.backgroundColour), "0.600000;0.640000;0.690000");
}

TEST_F(ViewportCamerasTest, StoredLookPreferencesComeBackAtTheNextStart)
{
    vxtest::ScopedAppFolders folders;
    viewport.look.gridColour = glm::vec3(1.0f, 0.5f, 0.25f);
    viewport.look.tileCount = 12;
    HelperSphereRadius() = 35;
    StoreViewportPreferences();
    SetShowWarnings(false);
    EXPECT_FALSE(viewport.look.showWarnings);

    PreferencesStore& store = GetPreferencesStore();
    ASSERT_TRUE(store.Open());
    std::string grid;
    int32_t tiles = 0, radius = 0;
    bool warnings = true;
    EXPECT_TRUE(store.ReadValue("GridColor", grid, false));
    EXPECT_TRUE(store.ReadInt("TileCount", tiles, false));
    EXPECT_TRUE(store.ReadInt("HelpSphereRadius", radius, false));
    EXPECT_TRUE(store.ReadBool("ShowWarnings", warnings, false));
    store.Close();
    EXPECT_EQ(grid, "1.000000;0.500000;0.250000");
    EXPECT_EQ(tiles, 12);
    EXPECT_EQ(radius, 35);
    EXPECT_FALSE(warnings);

    // The start-up hands the stored look to a new viewport, held to its ranges.
    StageViewport fresh;
    ViewportSettings stored;
    stored.gridColour = glm::vec3(1.0f, 0.5f, 0.25f);
    stored.tileCount = 500;
    stored.tileSize = 0;
    stored.showWarnings = false;
    ApplyViewportPreferences(fresh, stored, -4);
    EXPECT_EQ(fresh.look.tileCount, 64);
    EXPECT_EQ(fresh.look.tileSize, 1);
    EXPECT_FALSE(fresh.look.showWarnings);
    EXPECT_EQ(fresh.gridLines.back().colour, glm::vec3(1.0f, 0.5f, 0.25f));
    EXPECT_EQ(HelperSphereRadius(), 1);
    HelperSphereRadius() = 10;
}

// The Objects window makes its helper sphere before the preferences are read; the stored radius
// handed over at start-up sizes the spheres from the first frame, as the radius field does.
TEST_F(ViewportCamerasTest, TheStoredHelperSphereRadiusSizesTheSpheresFromTheStart)
{
    auto sphereRadius = [] {
        float farthest = 0.0f;
        for (const glm::vec3& p : GetObjectsWindow().HelperSphere().positions) farthest = std::max(farthest, glm::length(p));
        return farthest;
    };
    HelperSphereRadius() = 10;
    GetObjectsWindow().BuildHelperSphere();
    struct Case
    {
        int stored;
        float metres;
    };
    const Case cases[] = {{35, 0.035f}, {10, 0.01f}, {0, 0.001f}, {-4, 0.001f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        ApplyViewportPreferences(viewport, ViewportSettings{}, c.stored);
        EXPECT_NEAR(sphereRadius(), c.metres, 1e-6f);
    }
    HelperSphereRadius() = 10;
    GetObjectsWindow().BuildHelperSphere();
}

namespace
{
// The measure's inspector in real Dear ImGui frames.
class MeasureInspectorTest : public uitest::PanelHarness<ViewportCamerasTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 400), [this] {
            if (shown) shown->DrawInspector();
        });
    }
    // The y of a component of a three-number field (0 x, 1 y, 2 z) and its x, found by moving
    // the pointer over the panel.
    bool FindComponent(const char* label, int component, float& x, float& y)
    {
        ImGuiID wanted = 0;
        PanelFrame(ImVec2(420, 400), [&] {
            ImGui::PushID(label);
            ImGui::PushID(component);
            wanted = ImGui::GetID("");
            ImGui::PopID();
            ImGui::PopID();
        });
        for (float tryY = 0.0f; tryY < 380.0f; tryY += 4.0f)
            for (const float tryX : ItemsAcross(tryY, 400.0f, 4.0f))
            {
                Mouse(tryX, tryY, false);
                Redraw();
                Redraw();
                if (GImGui->HoveredId == wanted)
                {
                    x = tryX;
                    y = tryY;
                    return true;
                }
            }
        return false;
    }

    HeadlessImGui imgui{ImVec2(1280, 1000)};
    MeasureObject* shown = nullptr;
};
}  // namespace

// Dragging a number of a point in the measure's inspector moves that end and shows the new
// distances and label; the drag is one undo step.
TEST_F(MeasureInspectorTest, ADraggedPointMovesTheEndAndShowsTheNewDistancesAsOneUndoStep)
{
    shown = PlaceMeasure({0, 0, 0}, {3, 0, 4});
    ASSERT_NE(shown, nullptr);
    Redraw();
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(FindComponent("Point 2", 2, x, y));
    const size_t before = undo->History().size();
    // A drag of the z number to the left, at 1 m a pixel.
    LetASecondPass();
    Mouse(x, y, false);
    Redraw();
    Mouse(x, y, true);
    Redraw();
    for (int i = 1; i <= 8; ++i)
    {
        Mouse(x - static_cast<float>(i), y, true);
        Redraw();
    }
    Mouse(x - 8.0f, y, false);
    Redraw();
    Redraw();
    const glm::vec3 moved = shown->Point2.Value();
    EXPECT_EQ(glm::vec2(moved.x, moved.y), glm::vec2(3, 0));
    EXPECT_LT(moved.z, 4.0f - 1.0f);
    char label[32];
    std::snprintf(label, sizeof label, "%.5f m", static_cast<double>(glm::length(moved)));
    EXPECT_EQ(shown->labelText, label);
    const std::string text = DrawnWindowText(uitest::kPanelWindow, ImVec2(420, 400), [this] { shown->DrawInspector(); });
    char overZ[48];
    std::snprintf(overZ, sizeof overZ, "Distance over z: %.3f m", static_cast<double>(std::fabs(moved.z)));
    EXPECT_NE(text.find("Distance over x: 3.000 m"), std::string::npos) << text;
    EXPECT_NE(text.find(overZ), std::string::npos) << text;
    // The drag is one undo step.
    EXPECT_EQ(undo->History().size(), before + 1);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(CountMeasures(), 1) << "the undo took the edit, not the measure";
    EXPECT_EQ(shown->Point2.Value(), glm::vec3(3, 0, 4));
    EXPECT_EQ(shown->labelText, "5.00000 m");
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(shown->Point2.Value(), moved);
}
