// The pose setup's marker camera, an OptiTrack Prime camera of the test camera library: its
// markers taken into the setup's marker points (active ones by id, passive ones inside their
// search rectangle), the grab of the active markers with its failure messages, and an Okul
// camera in the "Optitrack" mode solving its pose from the camera's markers.
#include "calibration/cameras/prime/PrimeCameraWorld.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "calibration/okul2/Okul2Points.h"
#include "calibration/pose/PoseOptitrackMarkers.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "devices/window/DevicesWindowRegistration.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "stage/SceneRoot.h"
#include "calibration/pose/PoseEditorView.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiStyle.h"
#include "ui/Tooltips.h"
#include "ui/UiRegistration.h"
#include "core/object/vocabulary/ProjectArgumentTables.h"
#include "core/wiring/Subsystems.h"

#include <imgui_internal.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace
{
class PoseOptitrackMarkerTest : public primetest::PrimeCameraWorld
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PrimeCameraWorld::SetUp());
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        RegisterOkulCameraObject(*registrar);
    }
    void TearDown() override
    {
        PrimeCameraWorld::TearDown();
        UnregisterOkulCameraObject();
        SetProjectorCalibrationLink(nullptr);
    }
    // One frame of the camera's inspector sections in a fixed panel: `id` takes the id of
    // `label` in the scope the sections draw in; returns the text drawn.
    static std::string DrawInspectorFrame(HeadlessImGui& imgui, VOkulCamera& c, const char* label, ImGuiID& id)
    {
        std::string text;
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 1000));
            ImGui::Begin("panel");
            ImGui::PushID(c.PoseSetup);  // as the sections draw themselves
            id = ImGui::GetID(label);
            ImGui::PopID();
            text = TextDrawnBy([&] { DrawPoseInspectorSections(*c.PoseSetup, c); });
            ImGui::End();
        });
        return text;
    }
    // A streaming Prime camera device showing these markers.
    PrimeCameraReceiverDeviceNode* StreamingPrime(const std::vector<vxprime::TestMarker>& markers)
    {
        camera->SetMarkers(markers);
        PrimeCameraReceiverDeviceNode* device = AddPrime();
        if (!device) return nullptr;
        device->VideoType.Set(2);
        Select(*device, "Prime 13 #12345");
        Start(*device);
        if (!StepToMarkers(*device, markers.size())) return nullptr;
        return device;
    }
    static OptitrackPointData Marker(const std::string& name, bool active, glm::vec4 rect = glm::vec4(0.25f, 0.25f, 0.75f, 0.75f))
    {
        OptitrackPointData p;
        p.name = name;
        p.active = active;
        for (int i = 0; i < 4; ++i) p.nodes[i] = PoseNumber(rect[i]);
        return p;
    }
    static void UseSource(PoseSetupModel& model, const PrimeCameraReceiverDeviceNode* device)
    {
        model.HasOptitrackSource = device != nullptr;
        model.OptitrackSourceId = device ? device->VXId() : 0;
    }
    // An Okul camera at the origin on the stage, its setup taking its points from this marker
    // camera.
    static VOkulCamera* CameraOnMarkers(const PrimeCameraReceiverDeviceNode* device)
    {
        VOkulCamera* c = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
        GetSceneRoot()->AddActor(c);
        if (PoseSetupModel* model = c->SetupModel())
        {
            model->SelectionMode = 1;
            UseSource(*model, device);
        }
        return c;
    }
    // The Okul camera whose pose the markers give (160 x 128, 60 degrees wide), turned down by
    // tilt degrees.
    static VOkulCamera* AddTruthCamera(float tiltDegrees)
    {
        VOkulCamera* truth = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.3f, 1.5f, 1.0f));
        GetSceneRoot()->AddActor(truth);
        truth->Resolution.Set(glm::ivec2(160, 128), PropFlag_Edit);
        truth->OnOwnPropertyChanged(static_cast<int>(truth->Resolution.PropertyId));
        if (tiltDegrees != 0.0f) truth->Rotation.SetSilently(glm::angleAxis(glm::radians(-tiltDegrees), glm::vec3(1, 0, 0)));
        truth->HFov.Set(60.0f, PropFlag_Edit);
        truth->OnOwnPropertyChanged(static_cast<int>(truth->HFov.PropertyId));
        truth->UpdateWorldMatrix();
        return truth;
    }
    // Twelve marker points spread in front of it: an arc of eight and a row of four.
    static std::vector<glm::vec3> MarkerWorldPoints()
    {
        std::vector<glm::vec3> world;
        for (int i = 0; i < 8; ++i)
        {
            const float a = glm::radians(-25.0f + 50.0f * i / 7.0f);
            world.emplace_back(6.0f * std::sin(a), 0.8f + (i % 3) * 0.7f, -6.0f * std::cos(a));
        }
        for (int i = 0; i < 4; ++i) world.emplace_back(-1.5f + i * 1.0f, 0.3f, -3.5f - (i % 2) * 1.5f);
        return world;
    }
};

TEST_F(PoseOptitrackMarkerTest, MarkerPointsTakeTheCamerasMarkersByIdOrInsideTheirRectangle)
{
    // Camera 160 x 128: active markers 3 and 5, two unlabelled ones.
    PrimeCameraReceiverDeviceNode* device =
        StreamingPrime({{40.0f, 32.0f, 3}, {120.0f, 96.0f, 5}, {20.0f, 100.0f, 0}, {140.0f, 16.0f, 0}});
    ASSERT_NE(device, nullptr);
    PoseSetupModel model;
    model.SelectionMode = 1;
    model.OptitrackPoints = {Marker("3", true), Marker("5", true), Marker("8", true),
                             Marker("1", false, {0.0f, 0.5f, 0.5f, 1.0f}),   // holds (20, 100)
                             Marker("2", false, {1.0f, 0.0f, 0.75f, 0.25f}),  // corners either way: (140, 16)
                             Marker("4", false, {0.4f, 0.4f, 0.6f, 0.6f}),    // nothing unlabelled there
                             Marker("0", true)};
    for (OptitrackPointData& p : model.OptitrackPoints) p.marker = glm::vec2(0.3f), p.updated = true;

    CapturedLog log;
    EXPECT_FALSE(UpdateOptitrackMarkers(model));
    EXPECT_TRUE(log.Has("Pose estimation", "OptiTrack source not selected"));
    EXPECT_EQ(model.OptitrackPoints[0].marker, glm::vec2(0.3f));  // untouched

    UseSource(model, device);
    ASSERT_TRUE(UpdateOptitrackMarkers(model));
    struct Expect
    {
        bool updated;
        glm::vec2 marker;
    };
    const Expect expected[] = {{true, {40.0f / 160.0f, 32.0f / 128.0f}},
                               {true, {120.0f / 160.0f, 96.0f / 128.0f}},
                               {false, {-1.0f, -1.0f}},
                               {true, {20.0f / 160.0f, 100.0f / 128.0f}},
                               {true, {140.0f / 160.0f, 16.0f / 128.0f}},
                               {false, {-1.0f, -1.0f}},
                               {false, {-1.0f, -1.0f}}};
    for (size_t i = 0; i < model.OptitrackPoints.size(); ++i)
    {
        EXPECT_EQ(model.OptitrackPoints[i].updated, expected[i].updated) << i;
        EXPECT_FLOAT_EQ(model.OptitrackPoints[i].marker.x, expected[i].marker.x) << i;
        EXPECT_FLOAT_EQ(model.OptitrackPoints[i].marker.y, expected[i].marker.y) << i;
    }

    // A camera that stopped is said so, and nothing changes.
    device->Running.Set(false);
    device->RefreshStatus();
    device->RefreshStatus();
    ASSERT_FALSE(device->IsRunning());
    EXPECT_FALSE(UpdateOptitrackMarkers(model));
    EXPECT_TRUE(log.Has("Pose estimation", "OptiTrack source not running"));
    EXPECT_TRUE(model.OptitrackPoints[0].updated);
}

TEST_F(PoseOptitrackMarkerTest, AGrabKeepsTheNamedMarkersAndMovesTheOthersToTheNewOnes)
{
    PrimeCameraReceiverDeviceNode* device = StreamingPrime({{40.0f, 32.0f, 3}, {120.5f, 96.0f, 5}, {20.0f, 100.0f, 0}});
    ASSERT_NE(device, nullptr);
    PoseSetupModel model;
    UseSource(model, device);
    model.OptitrackPoints = {Marker("3", true)};
    ASSERT_TRUE(GrabOptitrackMarkers(model));
    // Each active marker is in one list: those a point names stay detected, the others are
    // the new ones the report offers to add (listed once, not under both headings).
    ASSERT_EQ(model.DetectedActiveMarkers.size(), 1u);
    EXPECT_EQ(model.DetectedActiveMarkers[0].id, 3);
    EXPECT_EQ(model.DetectedActiveMarkers[0].x, 40);
    EXPECT_EQ(model.DetectedActiveMarkers[0].y, 32);
    ASSERT_EQ(model.NewActiveMarkers.size(), 1u);
    EXPECT_EQ(model.NewActiveMarkers[0].id, 5);
    EXPECT_EQ(model.NewActiveMarkers[0].x, 120);
    EXPECT_EQ(model.NewActiveMarkers[0].y, 96);

    // Only unlabelled markers: none active.
    CapturedLog log;
    camera->SetMarkers({{20.0f, 100.0f, 0}, {30.0f, 60.0f, 0}});
    ASSERT_TRUE(vxtest::StepUntil(
        [&] {
            std::vector<std::tuple<int, int, int>> labelled;
            return device->CollectMarkers(labelled) && labelled.empty();
        },
        [&] { device->RefreshStatus(); }));
    EXPECT_FALSE(GrabOptitrackMarkers(model));
    EXPECT_TRUE(log.Has("Pose estimation", "No active markers detected"));
    // No marker at all: the camera gives no list.
    camera->SetMarkers({});
    ASSERT_TRUE(StepToMarkers(*device, 0));
    EXPECT_FALSE(GrabOptitrackMarkers(model));
    EXPECT_TRUE(log.Has("Pose estimation", "Failed to get active markers"));
    EXPECT_EQ(model.NewActiveMarkers.size(), 1u);  // the last good grab stays
}

TEST_F(PoseOptitrackMarkerTest, ANumberTooLargeForAMarkerIdNamesNoMarker)
{
    // The digits field holds up to 31 digits: a number past the largest id names no marker,
    // also when it wraps onto a small one (2^32 + 3 is not marker 3).
    PrimeCameraReceiverDeviceNode* device = StreamingPrime({{40.0f, 32.0f, 3}, {120.0f, 96.0f, 5}});
    ASSERT_NE(device, nullptr);
    PoseSetupModel model;
    model.SelectionMode = 1;
    UseSource(model, device);
    const char* names[] = {"4294967299", "18446744073709551619", "9999999999999999999999999999999", "-3"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        model.OptitrackPoints = {Marker(name, true), Marker("5", true)};
        ASSERT_TRUE(GrabOptitrackMarkers(model));
        ASSERT_EQ(model.NewActiveMarkers.size(), 1u);
        EXPECT_EQ(model.NewActiveMarkers[0].id, 3);
        ASSERT_TRUE(UpdateOptitrackMarkers(model));
        EXPECT_FALSE(model.OptitrackPoints[0].updated);
        EXPECT_EQ(model.OptitrackPoints[0].marker, glm::vec2(-1.0f, -1.0f));
        EXPECT_TRUE(model.OptitrackPoints[1].updated);
    }
}

// The Okul camera and the Prime camera are one physical camera: the markers are where the
// virtual points appear in its picture, and the solve in "Optitrack" mode finds its pose.
TEST_F(PoseOptitrackMarkerTest, AnOkulCameraInOptitrackModeSolvesItsPoseFromThePrimeMarkers)
{
    VOkulCamera* truth = AddTruthCamera(6.0f);
    const std::vector<glm::vec3> world = MarkerWorldPoints();
    std::vector<vxprime::TestMarker> markers;
    for (size_t i = 0; i < world.size(); ++i)
    {
        glm::vec2 pixel;
        ASSERT_TRUE(truth->ProjectPoint(world[i], pixel)) << i;
        ASSERT_TRUE(pixel.x > 2 && pixel.x < 158 && pixel.y > 2 && pixel.y < 126) << i << ": " << pixel.x << ", " << pixel.y;
        markers.push_back({pixel.x, pixel.y, static_cast<int>(i + 1)});
    }
    PrimeCameraReceiverDeviceNode* device = StreamingPrime(markers);
    ASSERT_NE(device, nullptr);

    VOkulCamera* c = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.5f, 1.3f, 1.3f));
    GetSceneRoot()->AddActor(c);
    c->Resolution.Set(glm::ivec2(160, 128), PropFlag_Edit);
    c->OnOwnPropertyChanged(static_cast<int>(c->Resolution.PropertyId));
    c->UpdateWorldMatrix();
    PoseSetupModel* model = c->SetupModel();
    ASSERT_NE(model, nullptr);
    model->SelectionMode = 1;
    UseSource(*model, device);
    for (size_t i = 0; i < world.size(); ++i)
    {
        PoseVirtualPointData v;
        v.id = static_cast<uint32_t>(5000 + i);
        for (int k = 0; k < 3; ++k) v.world[k] = PoseNumber(world[i][k]);
        v.name = "Point " + std::to_string(i + 1);
        model->VirtualPoints.push_back(v);
        OptitrackPointData m = Marker(std::to_string(i + 1), true);
        m.virtualPointId = v.id;
        model->OptitrackPoints.push_back(m);
    }
    // Before the markers are read every point is unknown: nothing to solve from.
    EXPECT_FALSE(c->SolvePoseFromPoints({}, {}).solved);
    ASSERT_TRUE(UpdateOptitrackMarkers(*model));
    const OkulPoseSolveResult r = c->SolvePoseFromPoints({}, {});
    ASSERT_TRUE(r.solved);
    EXPECT_EQ(r.count, 12);
    EXPECT_LT(r.error, 0.5f);
    EXPECT_LT(glm::distance(glm::vec3(c->WorldMatrix[3]), glm::vec3(truth->WorldMatrix[3])), 0.01f);
    EXPECT_NEAR(c->HFov.current, 60.0f, 0.2f);

    // The editor's Calibrate takes the same pairs.
    c->Position.SetSilently(glm::vec3(0.5f, 1.3f, 1.3f));
    c->UpdateWorldMatrix();
    ASSERT_TRUE(CalibratePoseSetup(*c->PoseSetup, false));
    EXPECT_EQ(model->SolveStatus, PoseSolveStatus_Solved);
    EXPECT_LT(glm::distance(glm::vec3(c->WorldMatrix[3]), glm::vec3(truth->WorldMatrix[3])), 0.01f);
}

// A marker point moved onto its reprojection by "Adjust projected points" keeps its place as a
// fraction of the marker camera's picture, also when the Okul camera's own picture is larger.
TEST_F(PoseOptitrackMarkerTest, AnAdjustedMarkerPointStaysAFractionOfTheMarkerCamerasPicture)
{
    VOkulCamera* truth = AddTruthCamera(0.0f);
    const std::vector<glm::vec3> world = MarkerWorldPoints();
    std::vector<vxprime::TestMarker> markers;
    std::vector<glm::vec2> truePixels;
    for (size_t i = 0; i < world.size(); ++i)
    {
        glm::vec2 pixel;
        ASSERT_TRUE(truth->ProjectPoint(world[i], pixel)) << i;
        truePixels.push_back(pixel);
        // The first marker is seen 3 px off: within the 5 px the solve may adjust.
        const float dx = i == 0 ? 3.0f : 0.0f;
        markers.push_back({pixel.x + dx, pixel.y, static_cast<int>(i + 1)});
    }
    PrimeCameraReceiverDeviceNode* device = StreamingPrime(markers);
    ASSERT_NE(device, nullptr);

    VOkulCamera* c = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.5f, 1.3f, 1.3f));
    GetSceneRoot()->AddActor(c);
    c->Resolution.Set(glm::ivec2(320, 256), PropFlag_Edit);
    c->OnOwnPropertyChanged(static_cast<int>(c->Resolution.PropertyId));
    c->FixProjectionPts.SetSilently(true);
    c->ReprojectionDelta.SetSilently(5);
    c->VRange.SetSilently(glm::vec2(1.0f, 179.0f));
    c->UpdateWorldMatrix();
    PoseSetupModel* model = c->SetupModel();
    ASSERT_NE(model, nullptr);
    model->SelectionMode = 1;
    model->ResolveAlgorithm = 0;
    UseSource(*model, device);
    for (size_t i = 0; i < world.size(); ++i)
    {
        PoseVirtualPointData v;
        v.id = static_cast<uint32_t>(5000 + i);
        for (int k = 0; k < 3; ++k) v.world[k] = PoseNumber(world[i][k]);
        model->VirtualPoints.push_back(v);
        OptitrackPointData m = Marker(std::to_string(i + 1), true);
        m.virtualPointId = v.id;
        model->OptitrackPoints.push_back(m);
    }
    ASSERT_TRUE(UpdateOptitrackMarkers(*model));
    const glm::vec2 seen = model->OptitrackPoints[0].marker;
    EXPECT_NEAR(seen.x, (truePixels[0].x + 3.0f) / 160.0f, 1e-4f);
    ASSERT_TRUE(CalibratePoseSetup(*c->PoseSetup, false));
    const glm::vec2 adjusted = model->OptitrackPoints[0].marker;
    EXPECT_NE(adjusted, seen) << "the point 3 px off is moved onto its reprojection";
    // Onto the reprojection, which the 3 px off pulls a little towards it: nearer the true place
    // than where it was seen, in the marker camera's pixels.
    const glm::vec2 pixel = adjusted * glm::vec2(160.0f, 128.0f);
    EXPECT_LT(glm::distance(pixel, truePixels[0]), 2.5f) << pixel.x << ", " << pixel.y;
}

// A marker camera whose name holds "##" is shown by its whole name in the "OptiTrack device"
// combo's preview.
TEST_F(PoseOptitrackMarkerTest, TheMarkerCameraIsShownByItsWholeName)
{
    PrimeCameraReceiverDeviceNode* device = StreamingPrime({{40.0f, 32.0f, 3}});
    ASSERT_NE(device, nullptr);
    device->Name.SetSilently("Prime ##left");
    VOkulCamera* c = CameraOnMarkers(device);
    PoseSetupModel* model = c->SetupModel();
    ASSERT_NE(model, nullptr);
    HeadlessImGui imgui;
    std::string text;
    for (int frame = 0; frame < 2; ++frame)
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 1000));
            ImGui::Begin("panel");
            text = TextDrawnBy([&] { DrawPoseInspectorSections(*c->PoseSetup, *c); });
            ImGui::End();
        });
    EXPECT_NE(text.find("Prime ##left"), std::string::npos) << text;
}

// An Okul camera's inspector offers "Source" between typed points and the camera's markers; a
// choice there is one undo step and brings the marker section up. A projector's inspector has
// no such choice (see the projector's panel test).
TEST_F(PoseOptitrackMarkerTest, AnOkulCamerasInspectorSwitchesItsPointsSourceAsOneStep)
{
    VOkulCamera* c = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    GetSceneRoot()->AddActor(c);
    PoseSetupModel* model = c->SetupModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->SelectionMode, 0);
    HeadlessImGui imgui;
    std::string text;
    ImGuiID combo = 0;
    auto draw = [&] { text = DrawInspectorFrame(imgui, *c, "Source##pts_projected", combo); };
    draw();
    EXPECT_NE(text.find("Source"), std::string::npos) << text;
    EXPECT_NE(text.find("Auto assign"), std::string::npos) << "typed points first";
    EXPECT_EQ(text.find("OptiTrack device"), std::string::npos);

    const size_t steps = undo->History().size();
    ImGui::ActivateItem(combo);
    draw();
    draw();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << "the combo opens";
    ImGuiWindow* list = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);
    const int optitrack = 1;
    ImGui::ActivateItem(ImHashStr("Optitrack", 0, ImHashData(&optitrack, sizeof optitrack, list->ID)));
    draw();
    draw();
    draw();
    EXPECT_EQ(model->SelectionMode, 1);
    EXPECT_EQ(undo->History().size(), steps + 1) << "the choice is one step";
    EXPECT_NE(text.find("OptiTrack device"), std::string::npos) << text;
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(model->SelectionMode, 0);
}

// The marker section of the inspector in real Dear ImGui frames: the camera chosen, marker
// points added, their markers taken from the camera, the grab's report, the list cleared; each
// press one undo step.
TEST_F(PoseOptitrackMarkerTest, TheInspectorSectionAddsMarkerPointsAndTakesTheCamerasMarkers)
{
    PrimeCameraReceiverDeviceNode* device = StreamingPrime({{40.0f, 32.0f, 3}, {120.0f, 96.0f, 5}, {20.0f, 100.0f, 0}});
    ASSERT_NE(device, nullptr);
    // The Okul camera's picture is larger than the marker camera's (160 x 128): marker points
    // are fractions of the marker camera's picture, however they come into the list.
    VOkulCamera* c = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    GetSceneRoot()->AddActor(c);
    c->Resolution.Set(glm::ivec2(320, 256), PropFlag_Edit);
    c->OnOwnPropertyChanged(static_cast<int>(c->Resolution.PropertyId));
    PoseSetupModel* model = c->SetupModel();
    ASSERT_NE(model, nullptr);
    model->SelectionMode = 1;
    UseSource(*model, device);

    HeadlessImGui imgui;
    InitUiStyle(1.0f);  // the palette the section draws in; its fonts are built again
    unsigned char* pixels = nullptr;
    int fw = 0, fh = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &fw, &fh);
    std::string text;
    ImGuiID controls = 0;
    auto draw = [&] { text = DrawInspectorFrame(imgui, *c, "optitrack_controls", controls); };
    auto press = [&](const char* label) {
        draw();
        ImGui::ActivateItem(ImHashStr(label, 0, controls));
        draw();
        draw();
    };
    draw();
    const std::string deviceName = device->NameText();
    for (const char* piece : {"OptiTrack device", deviceName.c_str(), "Markers:", " Active marker", "Virtual pair",
                              "Offset [px]", "Update projected points", "Grab all projected points", "Reset all offsets",
                              "Clear all points", "Add active marker", "Add passive marker"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;

    const size_t steps = undo->History().size();
    press("Add active marker");
    press("Add passive marker");
    ASSERT_EQ(model->OptitrackPoints.size(), 2u);
    EXPECT_EQ(model->OptitrackPoints[0].name, "1");
    EXPECT_TRUE(model->OptitrackPoints[0].active);
    EXPECT_EQ(model->OptitrackPoints[1].name, "2");
    EXPECT_FALSE(model->OptitrackPoints[1].active);
    EXPECT_EQ(undo->History().size(), steps + 2) << "one step each";

    // Marker 3 is seen; the passive point's rectangle holds the unlabelled marker.
    model->OptitrackPoints[0].name = "3";
    for (int k = 0; k < 4; ++k) model->OptitrackPoints[1].nodes[k] = PoseNumber(k < 2 ? 0.0f : 0.5f);
    model->OptitrackPoints[1].nodes[3] = PoseNumber(1.0f);
    press("Update projected points");
    EXPECT_TRUE(model->OptitrackPoints[0].updated);
    EXPECT_FLOAT_EQ(model->OptitrackPoints[0].marker.x, 0.25f);
    EXPECT_FLOAT_EQ(model->OptitrackPoints[1].marker.y, 100.0f / 128.0f);
    draw();
    EXPECT_NE(text.find("Updated"), std::string::npos) << text;

    press("Clear all points");
    EXPECT_TRUE(model->OptitrackPoints.empty());

    // With no marker point left the grab reports both active markers as new.
    press("Grab all projected points");
    ImGuiWindow* report = ImGui::FindWindowByName("show_active_optitrack_report");
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->Active);
    ASSERT_EQ(model->NewActiveMarkers.size(), 2u);
    EXPECT_EQ(model->NewActiveMarkers[0].id, 3);
    EXPECT_EQ(model->NewActiveMarkers[1].id, 5);

    // "Yes" (the left button of the report's answer row) adds them as active marker points.
    ImGuiWindow* answers = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow == report && std::string(w->Name).find("active_dialog") != std::string::npos) answers = w;
    ASSERT_NE(answers, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(answers->Pos.x + answers->Size.x * 0.25f, answers->Pos.y + answers->Size.y - 4.0f);
    draw();
    io.MouseDown[0] = true;
    draw();
    io.MouseDown[0] = false;
    draw();
    draw();
    ASSERT_EQ(model->OptitrackPoints.size(), 2u);
    EXPECT_EQ(model->OptitrackPoints[0].name, "3");
    EXPECT_EQ(model->OptitrackPoints[1].name, "5");
    EXPECT_TRUE(model->OptitrackPoints[1].active);
    EXPECT_TRUE(model->OptitrackPoints[1].updated);
    EXPECT_FLOAT_EQ(model->OptitrackPoints[1].marker.x, 120.0f / 160.0f);
    EXPECT_FLOAT_EQ(model->OptitrackPoints[1].marker.y, 96.0f / 128.0f);
    EXPECT_TRUE(model->NewActiveMarkers.empty());
    EXPECT_TRUE(model->DetectedActiveMarkers.empty());
    EXPECT_FALSE(report->Active);
    // Taking the camera's markers again finds them where the report put them.
    const glm::vec2 added[2] = {model->OptitrackPoints[0].marker, model->OptitrackPoints[1].marker};
    press("Update projected points");
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(model->OptitrackPoints[i].updated) << i;
        EXPECT_FLOAT_EQ(model->OptitrackPoints[i].marker.x, added[i].x) << i;
        EXPECT_FLOAT_EQ(model->OptitrackPoints[i].marker.y, added[i].y) << i;
    }
}
// A marker point's menu, opened by a right click on its number in the table: "Reset offset"
// puts its offset back to zero, "Duplicate" (offered for passive markers only) appends a passive
// marker with the same rectangle and the next number, "Delete" takes the point out; each is one
// undo step.
TEST_F(PoseOptitrackMarkerTest, AMarkerPointsMenuResetsDuplicatesAndDeletes)
{
    // The points' own undo events, as the calibration's registration installs them.
    for (int32_t kind : kPosePointKinds) RegisterObjectUndoHandlers(kind, CalibrationPointUndoHandlers(kind));
    struct Unregister
    {
        ~Unregister()
        {
            for (int32_t kind : kPosePointKinds) UnregisterObjectUndoHandlers(kind);
        }
    } unregister;
    VOkulCamera* c = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    GetSceneRoot()->AddActor(c);
    PoseSetupModel* model = c->SetupModel();
    ASSERT_NE(model, nullptr);
    model->SelectionMode = 1;
    model->OptitrackPoints = {Marker("7", true), Marker("9", false, {0.1f, 0.2f, 0.3f, 0.4f})};
    model->OptitrackPoints[1].offset[0] = 5;
    model->OptitrackPoints[1].offset[1] = -3;

    HeadlessImGui imgui;
    InitUiStyle(1.0f);
    unsigned char* pixels = nullptr;
    int fw = 0, fh = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &fw, &fh);
    ImGuiID table = 0;
    auto draw = [&] { DrawInspectorFrame(imgui, *c, "##projectedoptitrackpoints.active", table); };
    ImGuiIO& io = ImGui::GetIO();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The number field of row `row` under the mouse; false when it is not drawn.
    auto hoverNumber = [&](int row) {
        draw();
        const ImGuiID id = ImHashStr("##tag", 0, ImHashData(&row, sizeof row, table));
        for (float x = 100.0f; x < 400.0f; x += 20.0f)
            for (float y = 0.0f; y < 1000.0f; y += 3.0f)
            {
                io.MousePos = ImVec2(x, y);
                draw();
                if (g.HoveredId == id) return true;
            }
        return false;
    };
    // Opens the row's menu and picks the item; false when the item is not offered.
    auto pick = [&](int row, const char* item) {
        if (!hoverNumber(row)) return false;
        io.MouseDown[1] = true;
        draw();
        io.MouseDown[1] = false;
        draw();
        if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return false;
        ImGuiWindow* menu = g.OpenPopupStack.back().Window;
        const ImGuiID id = ImHashStr(item, 0, menu->ID);
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y; y += 3.0f)
        {
            io.MousePos = ImVec2(menu->Pos.x + 20.0f, y);
            draw();
            if (g.HoveredId != id) continue;
            io.MouseDown[0] = true;
            draw();
            io.MouseDown[0] = false;
            draw();
            draw();
            return true;
        }
        // A click beside the menu closes it.
        io.MousePos = ImVec2(890.0f, 990.0f);
        draw();
        io.MouseDown[0] = true;
        draw();
        io.MouseDown[0] = false;
        draw();
        return false;
    };

    size_t steps = undo->History().size();
    ASSERT_TRUE(pick(1, "Reset offset"));
    EXPECT_EQ(model->OptitrackPoints[1].offset[0], 0);
    EXPECT_EQ(model->OptitrackPoints[1].offset[1], 0);
    EXPECT_EQ(undo->History().size(), steps + 1);

    EXPECT_FALSE(pick(0, "Duplicate")) << "an active marker is not duplicated";
    steps = undo->History().size();
    ASSERT_TRUE(pick(1, "Duplicate"));
    ASSERT_EQ(model->OptitrackPoints.size(), 3u);
    EXPECT_EQ(model->OptitrackPoints[2].name, "3");
    EXPECT_FALSE(model->OptitrackPoints[2].active);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(float(model->OptitrackPoints[2].nodes[k]), float(model->OptitrackPoints[1].nodes[k])) << k;
    EXPECT_EQ(undo->History().size(), steps + 1);

    ASSERT_TRUE(pick(0, "Delete"));
    ASSERT_EQ(model->OptitrackPoints.size(), 2u);
    EXPECT_EQ(model->OptitrackPoints[0].name, "9");
    EXPECT_EQ(undo->History().size(), steps + 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(c->SetupModel()->OptitrackPoints.size(), 3u) << "undo brings it back";
}
}  // namespace


// Deleting the marker camera lets the setup's choice of it go within the deletion's undo step:
// the undo that brings the camera back brings the choice back, and the redo lets it go again.
TEST_F(PoseOptitrackMarkerTest, UndoingTheMarkerCamerasDeletionBringsBackTheSetupsChoiceOfIt)
{
    // The stage objects hear of every removal, a removed device is known as an object and its
    // undo record brings it back, as the program's start-up binds them.
    registrar->Register(Subsystem_StageObjects, RegisterStageObjectsSubsystem, UnregisterStageObjectsSubsystem);
    registrar->Register(Subsystem_Panels, RegisterDevicesWindow, UnregisterDevicesWindow);
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    ASSERT_NE(device, nullptr);
    const uint32_t id = device->VXId();
    VOkulCamera* c = CameraOnMarkers(device);
    PoseSetupModel* model = c->SetupModel();
    ASSERT_NE(model, nullptr);

    device->EditorState[kEditorStateSelected] = true;
    undo->BeginTransaction("");
    controller->DeleteSelected();
    undo->EndTransaction(true);
    EXPECT_FALSE(model->HasOptitrackSource) << "the deleted camera is no source";
    EXPECT_EQ(PoseOptitrackSource(*model), nullptr);

    ASSERT_TRUE(undo->Undo());
    model = c->SetupModel();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->HasOptitrackSource);
    EXPECT_EQ(model->OptitrackSourceId, id);
    EXPECT_NE(PoseOptitrackSource(*model), nullptr) << "the camera brought back is the source again";

    ASSERT_TRUE(undo->Redo());
    model = c->SetupModel();
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->HasOptitrackSource);
}

// The remove cells of the virtual, projected and marker point tables explain themselves as every
// delete icon does: hovered, each shows its icon's tooltip "Delete" at once.
TEST_F(PoseOptitrackMarkerTest, ThePointTablesRemoveCellsShowTheDeleteTooltip)
{
    // The tooltip tables as the start-up installs them with the user interface.
    BuildActionTable();
    auto tables = std::make_unique<Registrar>();
    tables->Register(Subsystem_UserInterface, RegisterUserInterface, UnregisterUserInterface);
    int64_t now = 1000;
    SetTooltipClock([&] { return now; });
    VOkulCamera* c = CameraOnMarkers(nullptr);
    PoseSetupModel* model = c->SetupModel();
    ASSERT_NE(model, nullptr);
    AddVirtualPoint(*model, glm::vec3(0.0f, 1.0f, -3.0f), glm::vec2(0.5f), {1920, 1080});
    AddProjectedPoint(*model, glm::vec2(0.25f), {1920, 1080});
    model->OptitrackPoints.push_back(Marker("1", true));

    HeadlessImGui imgui;
    InitUiStyle(1.0f);
    unsigned char* pixels = nullptr;
    int fw = 0, fh = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &fw, &fh);
    const struct
    {
        const char* table;
        int mode;       // the points source the table is shown with
        int column;     // the remove cell's column
    } cases[] = {{"##worldPointsEdit", 0, 3}, {"##projectedPointsEdit", 0, 3}, {"##projectedoptitrackpoints.active", 1, 5}};
    ImGuiIO& io = ImGui::GetIO();
    const int row = 0;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.table);
        model->SelectionMode = k.mode;
        ImGuiID tableId = 0;
        io.MousePos = ImVec2(-100.0f, -100.0f);
        DrawInspectorFrame(imgui, *c, k.table, tableId);
        DrawInspectorFrame(imgui, *c, k.table, tableId);
        ImGuiTable* table = ImGui::TableFindByID(tableId);
        ASSERT_NE(table, nullptr);
        const ImGuiID icon = ImHashStr("deleteIcon", 0, ImHashData(&row, sizeof row, tableId));
        const float x = (table->Columns[k.column].MinX + table->Columns[k.column].MaxX) * 0.5f;
        bool found = false;
        for (float y = table->OuterRect.Min.y; y < table->OuterRect.Max.y && !found; y += 2.0f)
        {
            io.MousePos = ImVec2(x, y);
            DrawInspectorFrame(imgui, *c, k.table, tableId);
            found = GImGui->HoveredIdPreviousFrame == icon;
        }
        EXPECT_TRUE(found) << "the remove cell was not found";
        if (!found) continue;
        // No time passes: the tooltip is there at once and, once laid out, as wide as its one line.
        for (int frame = 0; frame < 3; ++frame) DrawInspectorFrame(imgui, *c, k.table, tableId);
        const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        const bool shown = tip && tip->Active;
        EXPECT_TRUE(shown) << "no tooltip";
        if (shown)
        {
            EXPECT_NEAR(tip->ContentSize.x, ImGui::CalcTextSize("Delete").x, 1.0f);
        }
    }
    SetTooltipClock(nullptr);
    tables.reset();
    ActionTable.clear();
}
