// The Okul camera object on a real stage with a headless GL context: names, lens presets, its
// JSON (older forms too) and undo state, the frame it renders, its poses from a calibration and
// from point pairs, the handshake without a device, and the files it writes.
#include "stage/objects/VFixture.h"
#include "stage/objects/ObjectsTestKit.h"
#include "core/object/LiveEdits.h"
#include "stage/objects/VThrower.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "calibration/cameras/OkulLensData.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/pose/PoseEditorView.h"
#include "stage/StageViewport.h"
#include "stage/objects/Primitive.h"
#include "support/HelperSphereRadiusGuard.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"
#include "stage/ObjectsWindow.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ObjectHousekeeping.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "calibration/pose/PoseSetupModel.h"
#include "core/util/NodeTexture.h"
#include "ui/UiTestKit.h"
#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulReader.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/ProjectPath.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <epoxy/gl.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>
#include <type_traits>

namespace fs = std::filesystem;

namespace
{
class OkulCameraTest : public objectstest::ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        RegisterOkulCameraObject(*registrar);
    }
    void TearDown() override
    {
        ObjectsTest::TearDown();
        UnregisterOkulCameraObject();
        SetProjectorCalibrationLink(nullptr);
        SetCurrentProjectPath({});
    }
    VOkulCamera* AddCamera(const glm::vec3& position = glm::vec3(0.0f))
    {
        VOkulCamera* c = CreateObjectWithNewId<VOkulCamera>(position);
        c->Color.SetSilently({0.25f, 0.5f, 0.75f});
        root->AddActor(c);
        return c;
    }
    VOkulCamera* Read(const std::string& json)
    {
        VOkulCamera* c = AsOkulCamera(Make(json));
        if (c) root->AddActor(c);
        return c;
    }
    // A property changed as an edit, an undo or a peer changes it: set, then told.
    template <class P, class V>
    static void Change(VOkulCamera& c, P& property, const V& value)
    {
        property.Set(value, PropFlag_Edit);
        c.OnOwnPropertyChanged(static_cast<int>(property.PropertyId));
    }
    static int Count(const CapturedLog& log, const std::string& text)
    {
        const std::string all = log.Text();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    static std::string UndoState(VOkulCamera& c)
    {
        std::string text;
        JsonWriter w(text);
        c.WriteUndoState(w, true);
        c.WriteUndoState(w, false);
        return text;
    }
};

// A camera as a project holds it: pose setup, both point lists, a lens, an overlay, its
// capture settings; extraData goes at the end of "Data".
std::string StoredCamera(const std::string& extraData = "")
{
    return R"({"VXId": 40,"VXType": 0,"Type": 14,"Name": "Okul 0","Hidden": false,"Locked": false,)"
           R"("Disabled": false,"NeverDownsample": false,"Label": false,"RenderMode": 0,"Color": [0.25, 0.5, 0.75],)"
           R"("Opacity": 1.0,"Uniform": false,"Pos": [1.0, 2.0, 3.0],"Rot": [0.0, 0.0, 0.0, 1.0],)"
           R"("Size": [1.0, 1.0, 1.0],"WorkOn": [],"AutoWorkMode": 1,"DMXIndex": -1,"Notes": "",)"
           R"("PoseSetup": {"VXId": 41,"VXType": 22,"CalOnChange": true,"AutoAssignType": 0,"Helpers": false,)"
           R"("HelperLabels": false,"MarkerLabels": true,"MarkerPopup": false,"Results.Error": -1,)"
           R"("SelectionMode": 0,"ResolveAlgorithm": 0,"FilterVisiblePoints": false,"Points.Optitrack": [],)"
           R"("Points.Projected": [],"Points.Virtual": []},"Data": {"Okul": true,)"
           R"("Points.Manual": [{"VXId": 51,"VXType": 40,"WorldPos": [1.5, -2.25, 3],"Name": "Corner"}],)"
           R"("Points.Automated": [{"VXId": 52,"VXType": 40,"WorldPos": [0, 1, 2],"Name": "A 1","ZovAdaru": 901}],)"
           R"("Resolution": [1280, 1024],"Sources": [],"Lens": 2,"Overlay": 0.5,"Capture": {"VFov": 25.00009918,)"
           R"("VFovLocked": false,"VShift": 0.0,"HShift": 0.0,"Near": 0.01,"Far": 1000.0,"LockPP": false,)"
           R"("LockFL": false,"Frustum": true,"FixProjectionPts": true,"ReprojectionDelta": 10,)"
           R"("VRange": [20.0, 150.0]})" +
           extraData + "}}";
}
}  // namespace

TEST_F(OkulCameraTest, NamesCountTheCamerasAlreadyOnTheStage)
{
    VOkulCamera* first = AddCamera();
    EXPECT_STREQ(first->Name.Text(), "Okul 0");
    AddCamera();
    VOkulCamera* third = AddCamera();
    EXPECT_STREQ(third->Name.Text(), "Okul 2");
    EXPECT_EQ(first->Type, ViewportActorType_Okul);
    EXPECT_EQ(first->Resolution.current, glm::ivec2(2000, 2000));
    ASSERT_NE(first->PoseSetup, nullptr);
    EXPECT_EQ(first->PoseSetup->Owner, first);
    ASSERT_NE(first->StreamTarget, nullptr);
    EXPECT_EQ(first->StreamSize(), glm::ivec2(2000, 2000));
    // The body is read from the model file.
    EXPECT_TRUE(first->MeshBuilt);
}

TEST_F(OkulCameraTest, LensPresetsGiveTheAngleOfTheirFocalLength)
{
    VOkulCamera* c = AddCamera();
    struct Case
    {
        int32_t lens;
        float hfov;
    };
    const Case cases[] = {{2, 37.22f}, {3, 25.305f}, {0, 8.802f}, {12, 8.802f}, {-3, 8.802f}, {11, 17.023f}};
    for (const Case& k : cases)
    {
        c->VShift.SetSilently(12.0f);
        c->HShift.SetSilently(-3.0f);
        c->ApplyLensPreset(k.lens);
        EXPECT_NEAR(c->HFov.current, k.hfov, 0.01f) << k.lens;
        EXPECT_EQ(c->VShift.current, 0.0f) << k.lens;
        EXPECT_EQ(c->HShift.current, 0.0f) << k.lens;
        EXPECT_NEAR(c->ThrowRatio.current, 1.0f / (2.0f * std::tan(glm::radians(c->HFov.current) * 0.5f)), 1e-4f) << k.lens;
    }
    // A lens that arrives as a change (undo, a peer) applies its preset.
    Change(*c, c->Lens, static_cast<int32_t>(OkulLenseType_12mm));
    EXPECT_NEAR(c->HFov.current, 25.305f, 0.01f);
}

TEST_F(OkulCameraTest, AStoredCameraIsWrittenBackByteForByte)
{
    // A device not yet resolved is written back as read.
    const std::string stored = StoredCamera(R"(,"Device": 77)");
    VOkulCamera* c = Read(stored);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Write(*c), stored);
    EXPECT_TRUE(c->Okul.current);
    EXPECT_EQ(c->Lens.current, OkulLenseType_8mm);
    EXPECT_FLOAT_EQ(c->OverlayOpacity, 0.5f);
    EXPECT_EQ(c->Resolution.current, glm::ivec2(1280, 1024));
    EXPECT_EQ(c->StreamSize(), glm::ivec2(1280, 1024));
    ASSERT_EQ(c->ManualPoints.size(), 1u);
    EXPECT_EQ(c->ManualPoints[0].name, "Corner");
    EXPECT_EQ(c->ManualPoints[0].World(), glm::vec3(1.5f, -2.25f, 3.0f));
    ASSERT_EQ(c->AutomatedPoints.size(), 1u);
    EXPECT_EQ(c->AutomatedPoints[0].zovAdaruId, 901);
    // Reading "Lens" does not apply the preset: the angle is the stored one's.
    EXPECT_NEAR(c->VFov.current, 25.0001f, 1e-3f);
    ASSERT_NE(c->PoseSetup, nullptr);
    EXPECT_EQ(c->PoseSetup->VXId(), 41u);

    // Read again from what it wrote: the same text.
    const std::string once = Write(*c);
    RemoveObject(c);
    VOkulCamera* again = Read(once);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Write(*again), once);
}

TEST_F(OkulCameraTest, ReadingTakesItsDefaultsAndSkipsWhatIsNoReference)
{
    CapturedLog log;
    VOkulCamera* c = Read(R"({"VXId": 60, "VXType": 0, "Type": 14, "Name": "Cam", "Data": {"Okul": 1,
        "Projectors": [12, "ABCDEFGHIJKLMNOP", true, "short"], "Overlay": 7}})");
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->Okul.current) << "only JSON true sets the flag";
    EXPECT_EQ(c->Resolution.current, glm::ivec2(2464, 2056));
    EXPECT_EQ(c->StreamSize(), glm::ivec2(2464, 2056));
    EXPECT_FLOAT_EQ(c->OverlayOpacity, 1.0f);
    ASSERT_EQ(c->PendingProjectors.size(), 2u);
    EXPECT_EQ(c->PendingProjectors[0].id, 12);
    EXPECT_EQ(c->PendingProjectors[1].key, "ABCDEFGHIJKLMNOP");
    // Neither entry names a stage object: each is reported once, the list is emptied.
    c->UpdateFrame();
    EXPECT_TRUE(c->PendingProjectors.empty());
    EXPECT_EQ(Count(log, "Okul projector component not found (ID=12)"), 1);
    EXPECT_EQ(Count(log, "Okul projector component not found (ID=-1)"), 1);
    c->UpdateFrame();
    EXPECT_EQ(Count(log, "Okul projector component not found (ID=12)"), 1);
}


TEST_F(OkulCameraTest, ProjectorsResolveOnTheFirstFrameAndARemovedOneLeavesTheList)
{
    VPrimitive* wall = CreateObject<VPrimitive>(12, glm::vec3(0.0f, 0.0f, -3.0f));
    root->AddActor(wall);
    VOkulCamera* c = Read(R"({"VXId": 61, "VXType": 0, "Type": 14, "Name": "Cam", "Data": {"Projectors": [12]}})");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Projectors.Empty());
    c->UpdateFrame();
    EXPECT_EQ(c->Projectors.Items(), std::vector<ViewportActor*>{wall});
    EXPECT_NE(Write(*c).find(R"("Projectors": [12])"), std::string::npos);
    c->HandleObjectRemoved(RemovalPayload(static_cast<VXObject*>(wall)));
    EXPECT_TRUE(c->Projectors.Empty());
    EXPECT_EQ(Write(*c).find("Projectors"), std::string::npos) << "an empty list is not written";
}

TEST_F(OkulCameraTest, OlderManualPointsBecomeNamedPointsPairedOnlyAsFarAsBothListsGo)
{
    VOkulCamera* c = Read(R"({"VXId": 62, "VXType": 0, "Type": 14, "Name": "Cam", "Data": {
        "ManualWorld": [[1, 2, 3], [4, 5, 6], [7, 8, 9]], "ManualScreen": [[0.25, 0.5], [0.75, 0.125]],
        "Points.Manual": [{"VXId": 90, "VXType": 40, "WorldPos": [0, 0, 0], "Name": "Newer"}]}})");
    ASSERT_NE(c, nullptr);
    // The third world entry has no screen entry: it is not read past the end of the shorter list.
    ASSERT_EQ(c->ManualPoints.size(), 2u);
    EXPECT_EQ(c->ManualPoints[0].name, "Point 1");
    EXPECT_EQ(c->ManualPoints[1].name, "Point 2");
    EXPECT_EQ(c->ManualPoints[1].World(), glm::vec3(4, 5, 6));
    EXPECT_EQ(c->ManualPoints[1].projection, glm::vec2(0.75f, 0.125f));
    EXPECT_NE(c->ManualPoints[0].id, c->ManualPoints[1].id);
}

TEST_F(OkulCameraTest, UndoStateIsOneRecordAndRefusesShortArrays)
{
    VOkulCamera* c = AddCamera({1, 2, 3});
    c->Rotation.SetSilently(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)));
    c->HFov.SetSilently(50.0f);
    c->UpdateVerticalFov();
    const std::string text = UndoState(*c);
    rapidjson::Document d = Parse(text);
    ASSERT_FALSE(d.HasParseError()) << text;
    EXPECT_EQ(d["Type"].GetInt(), ViewportActorType_Okul);
    ASSERT_TRUE(d.HasMember("Previous") && d.HasMember("Current"));

    c->Position.SetSilently({9, 9, 9});
    c->HFov.SetSilently(20.0f);
    ASSERT_TRUE(c->ReadUndoState(d, true));
    EXPECT_EQ(c->Position.current, glm::vec3(1, 2, 3));
    EXPECT_NEAR(c->HFov.current, 50.0f, 1e-4f);

    struct Case
    {
        const char* record;
    };
    const Case refused[] = {
        {R"({"Current": {"Base": [1, 2, 3, 0, 0, 0], "Capture": {}}})"},
        {R"({"Current": {"Base": [1, 2, 3, 0, 0, 0, "x"], "Capture": {}}})"},
        {R"({"Current": {"Base": [1, 2, 3, 0, 0, 0, 1]}})"},
        {R"({"Previous": {"Base": [1, 2, 3, 0, 0, 0, 1], "Capture": {}}})"},
    };
    for (const Case& k : refused)
    {
        rapidjson::Document r = Parse(k.record);
        EXPECT_FALSE(c->ReadUndoState(r, false)) << k.record;
        EXPECT_EQ(c->Position.current, glm::vec3(1, 2, 3)) << k.record;
    }
}

TEST_F(OkulCameraTest, AResolutionChangeRemakesTheStreamTargetAndAnImpossibleOneFallsBack)
{
    VOkulCamera* c = AddCamera();
    Change(*c, c->Resolution, glm::ivec2(640, 480));
    EXPECT_EQ(c->StreamSize(), glm::ivec2(640, 480));
    Change(*c, c->Resolution, glm::ivec2(0, 480));
    EXPECT_EQ(c->Resolution.current, glm::ivec2(640, 480));
    EXPECT_EQ(c->StreamSize(), glm::ivec2(640, 480));
}

// A resolution that comes back by undo, redo or from a peer keeps the horizontal angle and
// derives the vertical one from the new aspect, as an edit in the inspector does: the lens the
// camera renders and solves with is the one its angles name.
TEST_F(OkulCameraTest, AResolutionUndoneOrFromAPeerKeepsTheHorizontalAngleAndItsAspect)
{
    VOkulCamera* c = AddCamera();
    Change(*c, c->Resolution, glm::ivec2(1920, 1080));
    const float hfov = c->HFov.current;
    const auto vfovFor = [hfov](glm::ivec2 r) {
        const float aspect = static_cast<float>(r.x) / static_cast<float>(r.y);
        return 2.0f * std::atan(std::tan(glm::radians(hfov) * 0.5f) / aspect) * 180.0f / 3.14159265f;
    };
    ASSERT_NEAR(c->VFov.current, vfovFor({1920, 1080}), 1e-3f);
    undo->ClearHistory();
    // The inspector's edit: one undo step for the resolution, the vertical angle derived.
    undo->BeginTransaction("Resolution");
    c->Resolution.Set({1280, 1024}, PropFlag_Edit);
    undo->EndTransaction(true);
    c->UpdateVerticalFov();
    c->UpdateThrowRatio();
    ASSERT_NEAR(c->VFov.current, vfovFor({1280, 1024}), 1e-3f);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(c->Resolution.current, glm::ivec2(1920, 1080));
    EXPECT_NEAR(c->HFov.current, hfov, 1e-4f);
    EXPECT_NEAR(c->VFov.current, vfovFor({1920, 1080}), 1e-3f) << "undone";
    ASSERT_TRUE(undo->Redo());
    EXPECT_NEAR(c->VFov.current, vfovFor({1280, 1024}), 1e-3f) << "redone";
    ApplyLiveEditsMessage(objectstest::LiveEditMessage(*c, PropId_Resolution, "[1280, 1024]", "[1000, 1000]"));
    EXPECT_EQ(c->Resolution.current, glm::ivec2(1000, 1000));
    EXPECT_NEAR(c->HFov.current, hfov, 1e-4f);
    EXPECT_NEAR(c->VFov.current, hfov, 1e-3f) << "a peer's square image";
    EXPECT_NEAR(c->ThrowRatio.current, 0.5f / std::tan(glm::radians(hfov) * 0.5f), 1e-4f);
}

TEST_F(OkulCameraTest, ProjectedPointsAreImagePixelsFromTheTopLeft)
{
    VOkulCamera* c = AddCamera({0, 1, 0});
    Change(*c, c->Resolution, glm::ivec2(800, 600));
    c->UpdateWorldMatrix();
    glm::vec2 pixel;
    EXPECT_TRUE(c->ProjectPoint({0, 1, -5}, pixel));
    EXPECT_NEAR(pixel.x, 400.0f, 1e-2f);
    EXPECT_NEAR(pixel.y, 300.0f, 1e-2f);
    // Above the axis is higher up in the picture, so nearer the top.
    EXPECT_TRUE(c->ProjectPoint({0, 1.5f, -5}, pixel));
    EXPECT_LT(pixel.y, 300.0f);
    EXPECT_FALSE(c->ProjectPoint({30, 1, -5}, pixel));
    EXPECT_FALSE(c->ProjectPoint({0, 1, 5}, pixel)) << "behind the camera";
}

TEST_F(OkulCameraTest, ApplyPoseTakesTheFlaggedPartsAndAlwaysClearsTheLensOverride)
{
    VOkulCamera* c = AddCamera({1, 1, 1});
    struct Case
    {
        uint32_t flags;
        glm::vec3 position;
        float hfov;
    };
    CapturePose pose;
    pose.position = {4, 5, 6};
    pose.hfovDegrees = 70.0f;
    pose.aspect = 0.25f;
    pose.nearClip = 3.0f;
    const Case cases[] = {
        {ApplyPose_Aspect | ApplyPose_Near | ApplyPose_Far, {1, 1, 1}, 43.0214f},
        {ApplyPose_Position, {4, 5, 6}, 43.0214f},
        {ApplyPose_HFov, {4, 5, 6}, 70.0f},
    };
    for (const Case& k : cases)
    {
        c->Lens.SetSilently(OkulLenseType_8mm);
        c->HFov.SetSilently(43.0214f);
        EXPECT_TRUE(c->ApplyPose(pose, k.flags));
        EXPECT_EQ(c->Lens.current, OkulLenseType_None) << k.flags;
        EXPECT_EQ(c->Position.current, k.position) << k.flags;
        EXPECT_NEAR(c->HFov.current, k.hfov, 1e-3f) << k.flags;
        EXPECT_EQ(c->Resolution.current, glm::ivec2(2000, 2000)) << k.flags;
        EXPECT_NEAR(c->Near.current, 0.01f, 1e-6f) << k.flags;
    }
    // NaN and infinite parts (a division by zero upstream of the node) leave the camera's own.
    CapturePose broken;
    broken.position = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    broken.rotation = glm::quat(std::numeric_limits<float>::infinity(), 0, 0, 0);
    broken.hfovDegrees = std::numeric_limits<float>::quiet_NaN();
    const glm::quat rotation = c->Rotation.current;
    c->ApplyPose(broken, ApplyPose_Position | ApplyPose_Rotation | ApplyPose_HFov);
    EXPECT_EQ(c->Position.current, glm::vec3(4, 5, 6));
    EXPECT_EQ(c->Rotation.current, rotation);
    EXPECT_NEAR(c->HFov.current, 70.0f, 1e-3f);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) EXPECT_TRUE(std::isfinite(c->WorldMatrix[col][row])) << col << row;
}

TEST_F(OkulCameraTest, ACalibratedPoseUnderARotatedParentKeepsTheGivenWorldPose)
{
    VPrimitive* parent = CreateObjectWithNewId<VPrimitive>(glm::vec3(2.0f, 0.0f, 0.0f));
    parent->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    // A scaled parent too: its size must not move the child.
    parent->Size.SetSilently({2.0f, 2.0f, 2.0f});
    root->AddActor(parent);
    parent->UpdateWorldMatrix();
    VOkulCamera* c = AddCamera();
    c->Parent.SetSilently(parent);
    c->UpdateWorldMatrix();
    const glm::vec3 world(1.0f, 2.0f, 3.0f);
    const glm::quat orientation = glm::angleAxis(glm::radians(20.0f), glm::normalize(glm::vec3(1, 2, 0)));
    ASSERT_TRUE(c->ApplyCalibratedPose(world, orientation, 30.0f, 0.1f, -0.2f, true));
    const glm::vec3 eye(c->WorldMatrix[3]);
    EXPECT_NEAR(glm::distance(eye, world), 0.0f, 1e-4f);
    const glm::quat got = glm::normalize(glm::quat_cast(glm::mat3(c->WorldMatrix)));
    EXPECT_NEAR(std::abs(glm::dot(got, orientation)), 1.0f, 1e-5f);
    EXPECT_NE(c->Position.current, world) << "stored relative to the parent";
    EXPECT_NEAR(c->HShift.current, 10.0f, 1e-4f);
    EXPECT_NEAR(c->VShift.current, -20.0f, 1e-4f);
    // A square image: the horizontal angle equals the vertical one.
    EXPECT_NEAR(c->HFov.current, 30.0f, 1e-3f);
    // One undo step takes the whole pose back.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(c->Position.current, glm::vec3(0.0f));
    EXPECT_NEAR(c->HFov.current, 43.0214f, 1e-3f);
}

namespace
{
// World points around a camera's view: on a curved screen and the floor, not in one plane.
std::vector<glm::vec3> RigPoints()
{
    std::vector<glm::vec3> points;
    for (int i = 0; i < 8; ++i)
    {
        const float a = glm::radians(-28.0f + 56.0f * i / 7.0f);
        points.emplace_back(6.0f * std::sin(a), 0.8f + (i % 3) * 0.7f, -6.0f * std::cos(a));
    }
    for (int i = 0; i < 4; ++i) points.emplace_back(-1.5f + i * 1.0f, 0.0f, -3.5f - (i % 2) * 1.5f);
    return points;
}

void AddPairs(PoseSetupModel& model, const std::vector<glm::vec3>& world, const std::vector<glm::vec2>& screen)
{
    for (size_t i = 0; i < world.size(); ++i)
    {
        PoseVirtualPointData v;
        v.id = static_cast<uint32_t>(1000 + i);
        for (int k = 0; k < 3; ++k) v.world[k] = PoseNumber(world[i][k]);
        v.name = "Point " + std::to_string(i + 1);
        model.VirtualPoints.push_back(v);
        PoseProjectedPointData p;
        p.id = static_cast<uint32_t>(2000 + i);
        p.screen[0] = PoseNumber(screen[i].x);
        p.screen[1] = PoseNumber(screen[i].y);
        p.virtualPointId = v.id;
        model.ProjectedPoints.push_back(p);
    }
}
}  // namespace

TEST_F(OkulCameraTest, TwelvePairsSolveThePoseWithinACentimetreForEachAlgorithm)
{
    // The true camera: where the pairs were seen from.
    VOkulCamera* truth = AddCamera({0.4f, 1.6f, 1.0f});
    Change(*truth, truth->Resolution, glm::ivec2(1920, 1080));
    truth->Rotation.SetSilently(glm::angleAxis(glm::radians(-8.0f), glm::vec3(1, 0, 0)) *
                                glm::angleAxis(glm::radians(5.0f), glm::vec3(0, 1, 0)));
    Change(*truth, truth->HFov, 62.0f);
    truth->UpdateWorldMatrix();
    const std::vector<glm::vec3> world = RigPoints();
    std::vector<glm::vec2> screen;
    for (const glm::vec3& w : world)
    {
        glm::vec2 pixel;
        ASSERT_TRUE(truth->ProjectPoint(w, pixel)) << w.x << " " << w.y << " " << w.z << " -> " << pixel.x << " " << pixel.y;
        screen.push_back(pixel / glm::vec2(1920.0f, 1080.0f));
    }
    for (int algorithm : {0, 1, 2})
    {
        VOkulCamera* c = AddCamera({0.6f, 1.4f, 1.2f});
        Change(*c, c->Resolution, glm::ivec2(1920, 1080));
        c->Rotation.SetSilently(glm::angleAxis(glm::radians(3.0f), glm::vec3(0, 1, 0)));
        c->UpdateWorldMatrix();
        // The iterative solve finds the pose alone: it keeps the lens it is given.
        if (algorithm == 2)
        {
            Change(*c, c->HFov, 62.0f);
            c->LockFL.SetSilently(true);
        }
        PoseSetupModel* model = c->SetupModel();
        ASSERT_NE(model, nullptr);
        model->ResolveAlgorithm = algorithm;
        AddPairs(*model, world, screen);
        const OkulPoseSolveResult r = c->SolvePoseFromPoints({}, {});
        ASSERT_TRUE(r.solved) << algorithm;
        EXPECT_EQ(r.count, 12) << algorithm;
        EXPECT_LT(r.error, 0.5f) << algorithm;
        EXPECT_LT(glm::distance(glm::vec3(c->WorldMatrix[3]), glm::vec3(truth->WorldMatrix[3])), 0.01f) << algorithm;
        const glm::quat a = glm::normalize(glm::quat_cast(glm::mat3(c->WorldMatrix)));
        const glm::quat b = glm::normalize(glm::quat_cast(glm::mat3(truth->WorldMatrix)));
        const float angle = glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(a, b)))));
        EXPECT_LT(angle, 0.1f) << algorithm;
        EXPECT_NEAR(c->HFov.current, 62.0f, 0.1f) << algorithm;
        EXPECT_NEAR(c->HShift.current, 0.0f, 0.5f) << algorithm;
        EXPECT_NEAR(c->VShift.current, 0.0f, 0.5f) << algorithm;
    }
}

TEST_F(OkulCameraTest, PairsThatCannotSolveLeaveThePoseAlone)
{
    VOkulCamera* c = AddCamera({0, 1, 0});
    c->UpdateWorldMatrix();
    PoseSetupModel* model = c->SetupModel();
    ASSERT_NE(model, nullptr);
    std::vector<glm::vec3> world = RigPoints();
    world.resize(7);
    std::vector<glm::vec2> screen(7, glm::vec2(0.5f));
    for (int i = 0; i < 7; ++i) screen[i] = glm::vec2(0.1f + 0.1f * i, 0.2f + 0.07f * (i % 3));
    screen[1] = screen[4] = glm::vec2(-1.0f, -1.0f);
    AddPairs(*model, world, screen);
    struct Case
    {
        const char* what;
        std::vector<glm::vec3> world;
        std::vector<glm::vec2> screen;
    };
    const Case cases[] = {
        {"two unseen points leave five", {}, {}},
        {"lists of two lengths", RigPoints(), {}},
        {"five override points", {}, std::vector<glm::vec2>(5, glm::vec2(0.5f))},
    };
    for (const Case& k : cases)
    {
        const OkulPoseSolveResult r = c->SolvePoseFromPoints(k.world, k.screen);
        EXPECT_FALSE(r.solved) << k.what;
        EXPECT_EQ(r.count, 0) << k.what;
        EXPECT_EQ(r.error, -1.0f) << k.what;
        EXPECT_EQ(c->Position.current, glm::vec3(0, 1, 0)) << k.what;
    }
    // Marker points need a tracking camera's stream: refused with the setup's warning.
    CapturedLog log;
    model->SelectionMode = 1;
    EXPECT_FALSE(c->SolvePoseFromPoints({}, {}).solved);
    EXPECT_TRUE(log.Has("3DCal", "OptiTrack source not selected"));
}

TEST_F(OkulCameraTest, TheStreamShowsTheObservedObjectsAndAGrabIsTakenOnce)
{
    VOkulCamera* c = AddCamera({0, 0, 2});
    Change(*c, c->Resolution, glm::ivec2(64, 48));
    c->UpdateWorldMatrix();
    VPrimitive* wall = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -3.0f), PrimitiveType_Cube);
    wall->Size.SetSilently({1, 1, 1});
    wall->Color.SetSilently({1, 0, 0});
    root->AddActor(wall);
    wall->UpdateWorldMatrix();
    EXPECT_FALSE(c->TryAddObservedObjects({c}));
    ASSERT_TRUE(c->TryAddObservedObjects({wall}));
    EXPECT_FALSE(c->TryAddObservedObjects({wall})) << "already observed";

    // Without a device a grab request is taken into the stream's picture, and the state waits.
    c->CaptureState = OkulCapture_GrabRequested;
    c->UpdateFrame();
    EXPECT_EQ(c->CaptureState.load(), OkulCapture_Waiting);
    const cv::Mat grabbed = c->TakeGrabbedImage();
    ASSERT_EQ(grabbed.cols, 64);
    ASSERT_EQ(grabbed.rows, 48);
    // The stream starts transparent: the cube covers the middle, the corners stay clear.
    EXPECT_EQ(grabbed.at<cv::Vec4b>(24, 32)[3], 255);
    EXPECT_EQ(grabbed.at<cv::Vec4b>(1, 1)[3], 0);
    EXPECT_TRUE(c->TakeGrabbedImage().empty()) << "handed over once";
    // The render needs no device frame (a Virtual run's cameras have no device): the update
    // after the skip reports it ready.
    c->UpdateFrame();
    EXPECT_EQ(c->CaptureState.load(), OkulCapture_Waiting) << "the skip";
    c->UpdateFrame();
    EXPECT_EQ(c->CaptureState.load(), OkulCapture_FrameReady);
    // A frame of the device, without a device, never comes.
    c->CaptureState = OkulCapture_FrameRequested;
    for (int i = 0; i < 3; ++i) c->UpdateFrame();
    EXPECT_EQ(c->CaptureState.load(), OkulCapture_Waiting) << "no device: never ready";

    // The view rendered into another target is opaque.
    GlFboRef target = vxtest::MakeTarget(64, 48);
    c->RenderView(target);
    EXPECT_EQ(c->ContentState, ContentState_Visualizer);
}

// The camera draws its views in the middle of someone else's frame (the pose setup reads its
// depth from a click, the stream in the update): the depth and blend state it found is the
// state it leaves.
TEST_F(OkulCameraTest, DrawingTheViewsLeavesTheDepthAndBlendStateAsItFoundIt)
{
    VOkulCamera* c = AddCamera({0, 0, 2});
    Change(*c, c->Resolution, glm::ivec2(32, 24));
    c->UpdateWorldMatrix();
    VPrimitive* wall = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -3.0f), PrimitiveType_Cube);
    root->AddActor(wall);
    wall->UpdateWorldMatrix();
    ASSERT_TRUE(c->TryAddObservedObjects({wall}));
    GlFboRef target = vxtest::MakeTarget(32, 24);

    auto expectState = [](bool depthTest, bool depthWrite, bool blend, const char* what) {
        GLboolean write = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, depthTest) << what;
        EXPECT_EQ(write == GL_TRUE, depthWrite) << what;
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, blend) << what;
    };
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    c->UpdateFrame();
    expectState(true, false, true, "after the stream");
    c->RenderView(target);
    expectState(true, false, true, "after another view");

    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    c->UpdateFrame();
    c->RenderView(target);
    expectState(false, true, false, "with everything off");
}

namespace
{
// Pixels of `target` that are cyan, the marker colour of a red object.
int CyanPixels(const GlFbo& target)
{
    std::vector<unsigned char> rgba(static_cast<size_t>(target.GetWidth()) * target.GetHeight() * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, target.GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.GetWidth(), target.GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] < 60 && rgba[i + 1] > 150 && rgba[i + 2] > 150) ++n;
    return n;
}
}  // namespace

// The stream shows each observed object's tracker-follow points in the colour opposite the
// object's own, as the viewport and a projector's wireframe do, so that they can be lined up
// through the camera as well.
TEST_F(OkulCameraTest, TheStreamShowsTheTrackerFollowPointsOfTheObservedObjects)
{
    const vxtest::HelperSphereRadiusGuard radius(300);
    VOkulCamera* c = AddCamera({0, 0, 2});
    Change(*c, c->Resolution, glm::ivec2(160, 120));
    c->UpdateWorldMatrix();
    VPrimitive* box = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -3.0f), PrimitiveType_Cube);
    box->Color.SetSilently({1.0f, 0.0f, 0.0f});
    root->AddActor(box);
    box->UpdateWorldMatrix();
    ASSERT_TRUE(c->TryAddObservedObjects({box}));
    c->UpdateFrame();
    ASSERT_NE(c->GetContentTexture(), nullptr);
    EXPECT_EQ(CyanPixels(*c->GetContentTexture()->Framebuffer()), 0) << "no points yet";

    // A point just in front of the cube's face, towards the camera.
    ZovAdaruPoint* point = CreateObjectWithNewId<ZovAdaruPoint>();
    point->Pos.SetSilently(glm::vec3(0.0f, 0.0f, 0.8f));
    box->TrackFolObjPts.items.push_back(point);
    box->TrackFolRender.SetSilently(true);
    box->RebuildSpheres();
    c->UpdateFrame();
    EXPECT_GT(CyanPixels(*c->GetContentTexture()->Framebuffer()), 20) << "the sphere before the cube";
    box->TrackFolObjPts.items.clear();
    RemoveObject(point);
}

// "Draw helper spheres" of the camera's pose setup puts a sphere in the camera's colour at every
// virtual point in the stage viewport, as a projector's setup does.
TEST_F(OkulCameraTest, HelperSpheresShowAtThePoseSetupsPointsInTheViewport)
{
    const vxtest::HelperSphereRadiusGuard radius(300);
    StageViewport viewport;
    viewport.Resize(160, 90);
    viewport.LookAt({0.0f, 0.0f, 3.0f}, {0.0f, 0.0f, 0.0f});
    VOkulCamera* c = AddCamera({0.0f, 0.0f, 8.0f});  // behind the viewport's eye: its body is not seen
    c->Color.SetSilently({0.0f, 1.0f, 0.0f});
    c->Frustum.SetSilently(false);
    c->UpdateWorldMatrix();
    PoseSetupModel* model = c->PoseSetup ? PoseModelOf(*c->PoseSetup) : nullptr;
    ASSERT_NE(model, nullptr);
    AddVirtualPoint(*model, glm::vec3(0.0f), glm::vec2(0.5f), {1920, 1080});
    auto greenInViewport = [&] {
        viewport.DrawFrame();
        std::vector<unsigned char> rgba(160 * 90 * 4);
        glBindTexture(GL_TEXTURE_2D, viewport.GetImageTexture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        int n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i] < 60 && rgba[i + 1] > 150 && rgba[i + 2] < 60) ++n;
        return n;
    };
    EXPECT_EQ(greenInViewport(), 0) << "off by default";
    model->Helpers = true;
    model->HelpersDirty = true;
    EXPECT_GT(greenInViewport(), 20) << "the sphere at the point";
}

TEST_F(OkulCameraTest, ExportedPicturesStayInTheExportsFolderWhateverTheName)
{
    vxtest::TempFolder folder;
    const fs::path project = folder.Path() / "show" / "show.vx";
    fs::create_directories(project.parent_path());
    SetCurrentProjectPath(project);
    VOkulCamera* c = AddCamera();
    Change(*c, c->Resolution, glm::ivec2(16, 16));
    c->Name.SetText("../../escaped/cam");
    c->UpdateFrame();
    c->ExportContentTexture();
    std::vector<fs::path> written;
    for (const auto& e : fs::recursive_directory_iterator(folder.Path()))
        if (e.path().extension() == ".png") written.push_back(e.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].parent_path(), project.parent_path() / "Exports");
    EXPECT_EQ(FileSafeName("../a/b\\c"), "___a_b_c");
    EXPECT_EQ(FileSafeName(""), "_");
    EXPECT_EQ(FileSafeName("Okul 0"), "Okul 0");
}

TEST_F(OkulCameraTest, TheCapturedImageOfThisCameraIsFoundInTheProjectFolder)
{
    vxtest::TempFolder folder;
    const fs::path project = folder.Path() / "show.vx";
    const fs::path images = folder.Path() / "Okul" / "Stage1_CameraImages";
    fs::create_directories(images);
    cv::Mat picture(8, 12, CV_8UC3, cv::Scalar(10, 20, 30));
    ASSERT_TRUE(cv::imwrite((images / "C17_P3_IMG002.png").string(), picture));
    SetCurrentProjectPath(project);
    VOkulCamera* other = Read(R"({"VXId": 7, "VXType": 0, "Type": 14, "Name": "A", "Data": {}})");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->CaptureTexture, nullptr);
    VOkulCamera* c = Read(R"({"VXId": 17, "VXType": 0, "Type": 14, "Name": "B", "Data": {}})");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->CaptureTexture, nullptr);
    EXPECT_EQ(c->CaptureTexture->GetWidth(), 12);
    EXPECT_EQ(c->CaptureTexture->GetHeight(), 8);
    // Without a project no folder is searched.
    SetCurrentProjectPath({});
    VOkulCamera* none = Read(R"({"VXId": 27, "VXType": 0, "Type": 14, "Name": "C", "Data": {}})");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->CaptureTexture, nullptr);
}


namespace
{
// A camera reader whose frames the test hands it, of a fixed size; frames carry one grey value.
class HandFedReader : public OkulReader
{
public:
    explicit HandFedReader(glm::ivec2 size) : size(size) {}
    glm::ivec2 GetResolution() override { return size; }
    void RequestFrame() override
    {
        ++requests;
        if (onRequest) onRequest();
    }
    void Feed(int value) { StoreFrame(cv::Mat(size.y, size.x, CV_8UC1, cv::Scalar(value)), wrapAbove); }
    glm::ivec2 size;
    // Above this the frame counter starts again at 0, as a camera that counts round does.
    int wrapAbove = 0;
    int requests = 0;
    // Runs while the camera asks for its frame, as the calibration's worker may at that moment.
    std::function<void()> onRequest;
};

class OkulCameraDeviceTest : public OkulCameraTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OkulCameraTest::SetUp());
        device = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
        reader = std::make_shared<HandFedReader>(glm::ivec2(1280, 1024));
        device->SetReader(reader);
        camera = AddCamera();
    }
    void TearDown() override
    {
        SetOkulEmptyCameraFrames(nullptr);
        OkulCameraTest::TearDown();
    }
    // A new camera frame reaches the device node in its frame step, then the camera's.
    void FrameWithNewImage(int value = 100)
    {
        reader->Feed(value);
        device->RefreshStatus();
        camera->UpdateFrame();
    }
    void FrameWithoutImage()
    {
        device->RefreshStatus();
        camera->UpdateFrame();
    }
    OkulCameraDeviceNode* device = nullptr;
    std::shared_ptr<HandFedReader> reader;
    VOkulCamera* camera = nullptr;
};
}  // namespace

// An Okul v2 reconstruction over a camera that streams with an undistort lens: the camera
// deleted while the worker runs stops the run before the camera goes (the worker holds its own
// copy of the cache), the Okul v2 window says why and the flows wind down.
TEST_F(OkulCameraDeviceTest, DeletingTheCameraOfAnOkulV2ReconstructionStopsIt)
{
    registrar->Register(Subsystem_OkulV2, RegisterOkulV2, UnregisterOkulV2);
    ASSERT_TRUE(registrar->Run(ControllerRow::OkulV2Controller));
    OKULControllerV2* controller = GetOkulControllerV2();
    ASSERT_NE(controller, nullptr);
    LensRecord lens;
    lens.LensId = OkulLenseType_Slimx12018mm;
    lens.CameraMatrix = (cv::Mat_<double>(3, 3) << 900, 0, 640, 0, 900, 512, 0, 0, 1);
    lens.Distortion = (cv::Mat_<double>(1, 5) << -0.1, 0.01, 0, 0, 0);
    OkulCameraLibrary::Get().SetLensTable({lens});
    camera->Name.SetText("Cam");
    camera->SetSourceDevice(device);
    device->Undistort.SetSilently(true);
    device->Lens.SetSilently(OkulLenseType_Slimx12018mm);
    FrameWithNewImage(80);
    VXOkulSystem* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
    system->Name.SetText("Rig");
    root->AddActor(system);
    stagetest::TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f, 2.0f, 0.0f), "Beamer");
    ASSERT_TRUE(system->TryAddObservedObjects({camera, projector}));
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    controller->ParentSystem.SetSilently(system);
    controller->StartReconstruction();
    for (int frame = 0; frame < 100 && controller->ReconstructionState() < OkulFlow_Running; ++frame)
        controller->Update();
    ASSERT_GE(controller->ReconstructionState(), OkulFlow_Running) << controller->LogText();

    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(camera, false, false);
    DeleteSelectionAsUndoStep();
    const std::string stopped = controller->LogText();
    EXPECT_NE(stopped.find("Run stopped: camera \"Cam\" was removed from \"Rig\"."), std::string::npos) << stopped;
    for (int frame = 0; frame < 100000 && !controller->AllFlowsIdle(); ++frame)
    {
        controller->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(controller->AllFlowsIdle());
    const std::string text = controller->LogText();
    EXPECT_EQ(text.find("Collecting user world point references ..."), std::string::npos) << "no alignment follows";
    OkulCameraLibrary::Get().SetLensTable({});
    SetCurrentProjectPath({});
}

// "Show projected point popup": the selected virtual point of the pose editor view gets a
// magnifier of the camera's capture beside it, 64 texels to each side; without the switch, or
// with no point selected, nothing of the capture is drawn there.
TEST_F(OkulCameraDeviceTest, TheMarkerPopupMagnifiesTheCaptureAroundTheSelectedPoint)
{
    camera->SetSourceDevice(device);
    device->RefreshPreview();
    FrameWithNewImage(90);
    FrameWithoutImage();
    const std::shared_ptr<NodeTexture> capture = camera->GetCaptureTexture();
    ASSERT_NE(capture, nullptr);
    PoseSetupModel* model = PoseModelOf(*camera->PoseSetup);
    ASSERT_NE(model, nullptr);
    AddVirtualPoint(*model, glm::vec3(0.0f), {0.25f, 0.5f}, camera->Resolution.current);
    ImGuiContext* context = CreateHeadlessUiContext();
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(capture->GetId()));
    // The capture's quads drawn by the view, with their uvs (top left first).
    auto drawn = [&](bool popup, int selected) {
        model->MarkerPopup = popup;
        model->SelectedVirtualIndex = selected;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1200.0f, 700.0f));
        ImGui::Begin("pose view");
        PoseViewLayout layout;
        layout.virtualMin = {0.0f, 0.0f};
        layout.virtualMax = {600.0f, 480.0f};
        layout.projectedMin = {600.0f, 0.0f};
        layout.projectedMax = {1200.0f, 480.0f};
        layout.resolution = camera->Resolution.current;
        DrawPoseEditorView(*camera->PoseSetup, *camera, layout, false);
        std::vector<ImVec2> uvs;
        const ImDrawList* list = ImGui::GetWindowDrawList();
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            if (cmd.TextureId == id && cmd.ElemCount >= 6)
                uvs.push_back(list->VtxBuffer[list->IdxBuffer[int(cmd.IdxOffset)]].uv);
        ImGui::End();
        ImGui::Render();
        return uvs;
    };
    EXPECT_TRUE(drawn(false, 0).empty());
    EXPECT_TRUE(drawn(true, -1).empty());
    const std::vector<ImVec2> shown = drawn(true, 0);
    ASSERT_EQ(shown.size(), 1u);
    // 1280 x 1024 texels: the top left of the square is 64 texels left of and above the point.
    EXPECT_NEAR(shown[0].x, 0.25f - 64.0f / 1280.0f, 1e-4f);
    EXPECT_NEAR(shown[0].y, 0.5f + 64.0f / 1024.0f, 1e-4f);
    ImGui::DestroyContext(context);
}

// The menu of an Okul camera's pose editor view, drawn as the calibration's registration binds
// the camera's canvas: "Refresh device texture" asks the camera's device for a new frame; a
// camera without a device offers it too and nothing happens.
TEST_F(OkulCameraDeviceTest, ThePoseViewsMenuRefreshesTheDeviceTexture)
{
    ImGuiContext* context = CreateHeadlessUiContext();
    ImGui::GetIO().DisplaySize = ImVec2(1200.0f, 700.0f);
    PoseCanvasLayout layout;
    layout.pictureMin = {0.0f, 0.0f};
    layout.pictureMax = {600.0f, 480.0f};
    layout.outputMin = {600.0f, 0.0f};
    layout.outputMax = {1200.0f, 480.0f};
    layout.resolution = camera->Resolution.current;
    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1200.0f, 700.0f));
        ImGui::Begin("pose view");
        DrawOkulCameraPoseCanvas(*camera->PoseSetup, *camera, layout, ImGui::IsWindowHovered());
        ImGui::End();
        ImGui::Render();
    };
    // A right click over the projected half, then the item picked in the menu; false when the
    // menu or the item is not there.
    auto pick = [&](const char* item) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(900.0f, 300.0f);
        frame();
        frame();
        io.MouseDown[1] = true;
        frame();
        io.MouseDown[1] = false;
        frame();
        ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return false;
        ImGuiWindow* menu = g.OpenPopupStack.back().Window;
        const ImGuiID id = ImHashStr(item, 0, menu->ID);
        for (float y = menu->Pos.y + 2.0f; y < menu->Pos.y + menu->Size.y; y += 3.0f)
        {
            io.MousePos = ImVec2(menu->Pos.x + 20.0f, y);
            frame();
            if (g.HoveredId != id) continue;
            io.MouseDown[0] = true;
            frame();
            io.MouseDown[0] = false;
            frame();
            return true;
        }
        return false;
    };
    // No device: offered, and nothing to ask.
    EXPECT_TRUE(pick("Refresh device texture"));
    EXPECT_EQ(reader->requests, 0);
    camera->SetSourceDevice(device);
    FrameWithNewImage();
    const int before = reader->requests;
    ASSERT_TRUE(pick("Refresh device texture"));
    EXPECT_EQ(reader->requests, before + 1);
    EXPECT_TRUE(pick("Add point here")) << "the menu's first item stays";
    ImGui::DestroyContext(context);
}

TEST_F(OkulCameraDeviceTest, ABoundDeviceGivesItsSizeAndFrames)
{
    EXPECT_EQ(camera->GetSourceDeviceTypes(), (std::vector<int32_t>{10024, 10037}));
    camera->SetSourceDevice(device);
    EXPECT_EQ(camera->SourceDevice.current, device);
    // One update: the device's 1280 x 1024 replaces the 2000 x 2000 of a new camera.
    FrameWithNewImage(42);
    EXPECT_EQ(camera->Resolution.current, glm::ivec2(1280, 1024));
    EXPECT_EQ(camera->StreamSize(), glm::ivec2(1280, 1024));
    const cv::Mat frame = camera->LatestFrameCopy();
    ASSERT_EQ(frame.cols, 1280);
    EXPECT_EQ(frame.at<uint8_t>(10, 10), 42);
    EXPECT_NE(Write(*camera).find(R"("Device": )" + std::to_string(device->VXId())), std::string::npos);
    // Anything but a camera device is refused; a removed device is let go.
    VPrimitive* other = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f));
    camera->SetSourceDevice(other);
    EXPECT_EQ(camera->SourceDevice.current, nullptr);
    camera->SetSourceDevice(device);
    camera->HandleObjectRemoved(RemovalPayload(static_cast<VXObject*>(device)));
    EXPECT_EQ(camera->SourceDevice.current, nullptr);
    EXPECT_EQ(Write(*camera).find(R"("Device")"), std::string::npos);
}

// A device of another aspect, taken when it is bound, when its picture size changes and when a
// stored binding is resolved: the horizontal angle stays and the vertical one follows the
// device's aspect, as for a resolution typed in, so the lens the camera renders and solves
// with is its "HFOV".
TEST_F(OkulCameraDeviceTest, ADevicesPictureSizeKeepsTheHorizontalAngleAndItsAspect)
{
    const float hfov = camera->HFov.current;
    const auto vfovFor = [hfov](glm::ivec2 r) {
        const float aspect = static_cast<float>(r.x) / static_cast<float>(r.y);
        return 2.0f * std::atan(std::tan(glm::radians(hfov) * 0.5f) / aspect) * 180.0f / 3.14159265f;
    };
    ASSERT_EQ(camera->Resolution.current, glm::ivec2(2000, 2000));
    camera->SetSourceDevice(device);
    ASSERT_EQ(camera->Resolution.current, glm::ivec2(1280, 1024));
    EXPECT_NEAR(camera->HFov.current, hfov, 1e-4f);
    EXPECT_NEAR(camera->VFov.current, vfovFor({1280, 1024}), 1e-3f) << "bound";
    EXPECT_NEAR(camera->ThrowRatio.current, 0.5f / std::tan(glm::radians(hfov) * 0.5f), 1e-4f);

    reader->size = glm::ivec2(800, 600);
    FrameWithNewImage();
    ASSERT_EQ(camera->Resolution.current, glm::ivec2(800, 600));
    EXPECT_NEAR(camera->HFov.current, hfov, 1e-4f);
    EXPECT_NEAR(camera->VFov.current, vfovFor({800, 600}), 1e-3f) << "the device's picture resized";

    const std::string json = R"({"VXId": 70, "VXType": 0, "Type": 14, "Name": "Cam", "Data": {"Resolution": [1000, 1000], )"
                             R"("Capture": {"VFov": 40.0}, "Device": )" + std::to_string(device->VXId()) + "}}";
    VOkulCamera* stored = Read(json);
    ASSERT_NE(stored, nullptr);
    const float storedHfov = stored->HFov.current;
    ASSERT_NEAR(storedHfov, 40.0f, 1e-3f);
    stored->UpdateFrame();
    ASSERT_EQ(stored->Resolution.current, glm::ivec2(800, 600));
    EXPECT_NEAR(stored->HFov.current, storedHfov, 1e-4f);
    const float aspect = 800.0f / 600.0f;
    EXPECT_NEAR(stored->VFov.current,
                2.0f * std::atan(std::tan(glm::radians(storedHfov) * 0.5f) / aspect) * 180.0f / 3.14159265f, 1e-3f)
        << "a stored binding resolved";
}

// A device whose picture is larger than the GPU can render: the camera takes the device's size,
// keeps streaming at the size it had, and asks the GPU once, not again each frame (each refusal
// is a log line, and each try makes and drops a stand-in framebuffer).
TEST_F(OkulCameraDeviceTest, ADevicePictureTooLargeForTheGpuIsRefusedOnce)
{
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    const glm::ivec2 huge(limit + 16, 8);
    reader->size = huge;
    CapturedLog log;
    camera->SetSourceDevice(device);
    const glm::ivec2 before = camera->StreamSize();
    for (int frame = 0; frame < 6; ++frame) FrameWithNewImage(frame);
    EXPECT_EQ(camera->Resolution.current, huge) << "the device's size";
    EXPECT_EQ(camera->StreamSize(), before) << "the stream keeps the size it had";
    EXPECT_NE(camera->GetContentTexture(), nullptr);
    EXPECT_EQ(Count(log, "refused"), 1) << log.Text();
    // A size the GPU can render is made at once.
    reader->size = glm::ivec2(640, 480);
    FrameWithNewImage(7);
    EXPECT_EQ(camera->StreamSize(), glm::ivec2(640, 480));
}

// Two camera devices that have each shown one picture (their counters alike): the camera shows
// and captures the device it is bound to now, and with none bound no device picture at all.
TEST_F(OkulCameraDeviceTest, AnotherDeviceBoundShowsItsOwnPictureAndNoneShowsNone)
{
    OkulCameraDeviceNode* second = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    auto secondReader = std::make_shared<HandFedReader>(glm::ivec2(1280, 1024));
    second->SetReader(secondReader);
    const auto showPicture = [](OkulCameraDeviceNode& node, HandFedReader& feeder, int value) {
        node.RefreshPreview();
        feeder.Feed(value);
        node.RefreshStatus();
    };
    showPicture(*device, *reader, 40);
    showPicture(*second, *secondReader, 90);
    ASSERT_NE(device->GetTexture(), nullptr);
    ASSERT_NE(second->GetTexture(), nullptr);
    ASSERT_EQ(device->GetPreviewCount(), second->GetPreviewCount());
    ASSERT_EQ(device->GetFrameCounter(), second->GetFrameCounter());

    struct Step
    {
        const char* what;
        OkulCameraDeviceNode* bind;
        int frameValue;  // -1: no frame expected
    };
    for (const Step& k : {Step{"first", device, 40}, Step{"second", second, 90}, Step{"none", nullptr, -1},
                          Step{"first again", device, 40}})
    {
        camera->SetSourceDevice(k.bind);
        camera->UpdateFrame();
        const std::shared_ptr<NodeTexture> shown = camera->DeviceTexture;
        if (!k.bind)
        {
            EXPECT_EQ(shown, nullptr) << k.what;
            EXPECT_EQ(camera->GetCaptureTexture(), nullptr) << k.what;
            continue;
        }
        ASSERT_NE(shown, nullptr) << k.what;
        EXPECT_EQ(shown->GetId(), k.bind->GetTexture()->GetId()) << k.what;
        const cv::Mat frame = camera->LatestFrameCopy();
        ASSERT_FALSE(frame.empty()) << k.what;
        EXPECT_EQ(frame.at<uint8_t>(10, 10), k.frameValue) << k.what;
    }
}

TEST_F(OkulCameraDeviceTest, AStoredDeviceIsBoundAtTheFirstFrame)
{
    const std::string json = R"({"VXId": 70, "VXType": 0, "Type": 14, "Name": "Cam", "Data": {"Device": )" +
                             std::to_string(device->VXId()) + "}}";
    VOkulCamera* c = Read(json);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->SourceDevice.current, nullptr);
    c->UpdateFrame();
    EXPECT_EQ(c->SourceDevice.current, device);
    EXPECT_EQ(c->Resolution.current, glm::ivec2(1280, 1024));
}

TEST_F(OkulCameraDeviceTest, ARequestedFrameIsReadyAfterTheFramesToWait)
{
    camera->SetSourceDevice(device);
    FrameWithNewImage();
    struct Case
    {
        int32_t wait;
        int newFramesBeforeReady;
    };
    for (const Case& k : {Case{0, 1}, Case{2, 3}})
    {
        SetOkulEmptyCameraFrames([&k] { return k.wait; });
        const int requestsBefore = reader->requests;
        camera->CaptureState = OkulCapture_FrameRequested;
        FrameWithoutImage();
        EXPECT_EQ(camera->CaptureState.load(), OkulCapture_Waiting) << k.wait;
        EXPECT_EQ(reader->requests, requestsBefore + 1) << "the device is asked for a frame";
        // Frames without a newer camera image change nothing.
        FrameWithoutImage();
        FrameWithoutImage();
        EXPECT_EQ(camera->CaptureState.load(), OkulCapture_Waiting) << k.wait;
        for (int i = 0; i < k.newFramesBeforeReady; ++i)
        {
            EXPECT_EQ(camera->CaptureState.load(), OkulCapture_Waiting) << k.wait << " " << i;
            FrameWithNewImage(200 + i);
        }
        EXPECT_EQ(camera->CaptureState.load(), OkulCapture_FrameReady) << k.wait;
        camera->CaptureState = OkulCapture_Idle;
    }
}

// A camera whose frame counter runs 0 .. 128 and then starts again: a frame asked for just
// before the counter comes round is still a newer frame, so the capture does not wait for ever.
TEST_F(OkulCameraDeviceTest, AFrameAfterTheCountersWrapIsANewerFrame)
{
    reader->wrapAbove = 128;
    camera->SetSourceDevice(device);
    struct Case
    {
        int framesBefore;  // camera frames before the request
        int32_t wait;
        int newFramesBeforeReady;
    };
    for (const Case& k : {Case{128, 0, 1}, Case{127, 2, 3}, Case{129 + 40, 1, 2}})
    {
        reader->FrameCounter = 0;
        camera->LastDeviceFrameCounter = -1;
        for (int i = 0; i < k.framesBefore; ++i) FrameWithNewImage(i % 200);
        SetOkulEmptyCameraFrames([&k] { return k.wait; });
        camera->CaptureState = OkulCapture_FrameRequested;
        FrameWithoutImage();
        ASSERT_EQ(camera->CaptureState.load(), OkulCapture_Waiting) << k.framesBefore;
        const int32_t asked = camera->RequestFrameCounter;
        FrameWithoutImage();
        EXPECT_EQ(camera->CaptureState.load(), OkulCapture_Waiting) << "no newer image yet, " << k.framesBefore;
        for (int i = 0; i < k.newFramesBeforeReady; ++i)
        {
            EXPECT_EQ(camera->CaptureState.load(), OkulCapture_Waiting) << k.framesBefore << " " << i;
            FrameWithNewImage(50 + i);
        }
        EXPECT_EQ(camera->CaptureState.load(), OkulCapture_FrameReady)
            << "asked at counter " << asked << ", now " << camera->LastDeviceFrameCounter;
        camera->CaptureState = OkulCapture_Idle;
    }
}

// The calibration's worker stops a capture (3, then 0) while the camera is still asking its
// device for the requested frame: the camera's step does not write its own state over the stop,
// which left the camera waiting, and then ready, after the run had ended.
TEST_F(OkulCameraDeviceTest, ACaptureStoppedWhileTheFrameIsAskedForStaysStopped)
{
    camera->SetSourceDevice(device);
    FrameWithNewImage();
    SetOkulEmptyCameraFrames([] { return 0; });
    reader->onRequest = [this] {
        camera->CaptureState = OkulCapture_StopStream;
        camera->CaptureState = OkulCapture_Idle;
    };
    const int requestsBefore = reader->requests;
    camera->CaptureState = OkulCapture_FrameRequested;
    FrameWithoutImage();
    EXPECT_EQ(reader->requests, requestsBefore + 1);
    EXPECT_EQ(camera->CaptureState.load(), OkulCapture_Idle);
    FrameWithNewImage();
    EXPECT_EQ(camera->CaptureState.load(), OkulCapture_Idle) << "no capture runs";
    reader->onRequest = nullptr;
}

TEST_F(OkulCameraDeviceTest, AGrabIsTakenAtOnceAndTheNextFrameOnlyClearsTheSkip)
{
    camera->SetSourceDevice(device);
    FrameWithNewImage();
    camera->CaptureState = OkulCapture_GrabRequested;
    FrameWithNewImage();
    EXPECT_EQ(camera->CaptureState.load(), OkulCapture_Waiting);
    EXPECT_FALSE(camera->TakeGrabbedImage().empty());
    EXPECT_TRUE(camera->SkipNextWait);
    // The next update clears the skip flag only, even with a newer image.
    FrameWithNewImage();
    EXPECT_EQ(camera->CaptureState.load(), OkulCapture_Waiting);
    EXPECT_FALSE(camera->SkipNextWait);
    FrameWithNewImage();
    EXPECT_EQ(camera->CaptureState.load(), OkulCapture_FrameReady);
}

TEST_F(OkulCameraDeviceTest, AWorkerCopyingFramesNeverSeesAFrameBeingReplaced)
{
    camera->SetSourceDevice(device);
    reader->size = glm::ivec2(320, 240);
    FrameWithNewImage(1);
    // The worker copies the latest frame while the main thread replaces it, frame after frame;
    // every copy must be one whole frame of a single value.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, copies{0};
    std::thread worker([&] {
        while (!stop.load())
        {
            const cv::Mat copy = camera->LatestFrameCopy();
            if (copy.empty()) continue;
            double lo = 0.0, hi = 0.0;
            cv::minMaxLoc(copy, &lo, &hi);
            if (lo != hi) ++torn;
            ++copies;
        }
    });
    for (int i = 0; i < 300 || copies.load() < 50; ++i) FrameWithNewImage(i % 250);
    stop = true;
    worker.join();
    EXPECT_EQ(torn.load(), 0);
    // The copy is the worker's own: the camera's next frame does not change it.
    const cv::Mat kept = camera->LatestFrameCopy();
    const uint8_t before = kept.at<uint8_t>(0, 0);
    FrameWithNewImage((before + 7) % 250);
    EXPECT_EQ(kept.at<uint8_t>(0, 0), before);
}

TEST_F(OkulCameraTest, AProjectsViewportSectionWithACameraIsWrittenBackAsItCame)
{
    // The section as a project holds it: the camera's element comes back character for
    // character, and a second load and save changes nothing.
    const std::string camera = StoredCamera();
    rapidjson::Document d = Parse(R"({"Objects": [)" + camera + "]}");
    ASSERT_FALSE(d.HasParseError());
    ASSERT_TRUE(ReadViewportSection(d));
    ResolveStageObjectsAfterLoad();
    ASSERT_EQ(StageOkulCameras().size(), 1u);
    const std::string once = WriteSection();
    EXPECT_NE(once.find(camera), std::string::npos) << once;
    ClearStage();
    rapidjson::Document again = Parse(once);
    ASSERT_TRUE(ReadViewportSection(again));
    ResolveStageObjectsAfterLoad();
    EXPECT_EQ(WriteSection(), once);
}

// A new camera's lens is one its angles agree on at its own square picture, so a save and a
// reopen give back the lens it was made with.
TEST_F(OkulCameraTest, ANewCamerasLensComesBackUnchangedFromASaveAndReopen)
{
    VOkulCamera* made = AddCamera();
    const float hfov = made->HFov.current;
    EXPECT_NEAR(hfov, 43.0214f, 1e-3f);
    // Square picture: both angles are the same.
    EXPECT_NEAR(made->VFov.current, hfov, 1e-3f);
    EXPECT_NEAR(made->ThrowRatio.current, 1.0f / (2.0f * std::tan(glm::radians(hfov) * 0.5f)), 1e-4f);
    const float ratio = made->ThrowRatio.current;
    const glm::mat4 projection = made->GetCamera()->ProjectionMatrix();

    vxtest::TempFolder folder;
    const fs::path file = folder.Path() / "show.vx";
    vxtest::WriteFile(file, R"({"Viewport": )" + WriteSection() + "}");
    ClearStage();
    rapidjson::Document d = Parse(vxtest::ReadFile(file));
    ASSERT_TRUE(d.IsObject() && d.HasMember("Viewport"));
    ASSERT_TRUE(ReadViewportSection(d["Viewport"]));
    ResolveStageObjectsAfterLoad();
    ASSERT_EQ(StageOkulCameras().size(), 1u);
    VOkulCamera* back = StageOkulCameras()[0];
    EXPECT_NEAR(back->HFov.current, hfov, 1e-3f);
    EXPECT_NEAR(back->VFov.current, hfov, 1e-3f);
    // The camera made first is gone with the cleared stage: its values were kept above.
    EXPECT_NEAR(back->ThrowRatio.current, ratio, 1e-4f);
    stagetest::ExpectMatNear(back->GetCamera()->ProjectionMatrix(), projection, 1e-4f);
}

TEST_F(OkulCameraDeviceTest, DebugFramesAreWrittenIntoTheExportsFolderWhateverTheName)
{
    vxtest::TempFolder folder;
    const fs::path project = folder.Path() / "show" / "show.vx";
    fs::create_directories(project.parent_path());
    SetCurrentProjectPath(project);
    camera->SetSourceDevice(device);
    camera->Name.SetText("../../../out/cam");
    SetProjectorOkulDebug(true);
    // Idle: no frame is written; while a capture runs, each new frame is.
    FrameWithNewImage(10);
    camera->CaptureState = OkulCapture_Waiting;
    FrameWithNewImage(20);
    SetProjectorOkulDebug(false);
    FrameWithNewImage(30);
    std::vector<fs::path> written;
    for (const auto& e : fs::recursive_directory_iterator(folder.Path()))
        if (e.path().extension() == ".png") written.push_back(e.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].parent_path(), project.parent_path() / "Exports");
    EXPECT_EQ(written[0].filename().string().rfind("OkulDebug=", 0), 0u) << written[0];
}

TEST_F(OkulCameraTest, AnOfflineSourceIsOneOfTheCalibrationsImagesOfThisCamera)
{
    vxtest::TempFolder folder;
    const fs::path image = folder.Path() / "C3_P1_IMG000.png";
    ASSERT_TRUE(cv::imwrite(image.string(), cv::Mat(6, 10, CV_8UC3, cv::Scalar(1, 2, 3))));
    VOkulCamera* c = AddCamera();
    EXPECT_FALSE(c->SelectSource(0)) << "no calibration gives images";
    SetOkulOfflineImages([&image](const VOkulCamera&) { return std::vector<fs::path>{image}; });
    ASSERT_TRUE(c->SelectSource(0));
    EXPECT_EQ(c->OfflineSourceName, "C3_P1_IMG000.png");
    ASSERT_NE(c->OfflineSourceTexture, nullptr);
    EXPECT_EQ(c->OfflineSourceTexture->GetWidth(), 10);
    EXPECT_FALSE(c->SelectSource(1));
    EXPECT_TRUE(c->OfflineSourceName.empty());
    EXPECT_EQ(c->OfflineSourceTexture, nullptr);
    // An image of the list that cannot be read (cut short by a full disk, say) is not
    // available either: the Okul window then says so and falls back to the first image.
    const fs::path broken = folder.Path() / "C3_P1_IMG001.png";
    {
        std::ofstream out(broken, std::ios::binary);
        out << "\x89PNG\r\n";
    }
    SetOkulOfflineImages([&](const VOkulCamera&) { return std::vector<fs::path>{image, broken}; });
    ASSERT_TRUE(c->SelectSource(0));
    EXPECT_FALSE(c->SelectSource(1));
    EXPECT_TRUE(c->OfflineSourceName.empty());
    EXPECT_EQ(c->OfflineSourceTexture, nullptr);
    SetOkulOfflineImages(nullptr);
}

TEST_F(OkulCameraDeviceTest, BindingADeviceIsOneUndoStep)
{
    {
        ScopedUndoStep step("Bind device");
        camera->SetSourceDevice(device);
    }
    EXPECT_EQ(camera->SourceDevice.current, device);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(camera->SourceDevice.current, nullptr);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(camera->SourceDevice.current, device);
}

TEST_F(OkulCameraTest, TheFirstFrameAfterReadingPlacesTheWorldPointsInTheImage)
{
    VOkulCamera* c = Read(R"({"VXId": 80, "VXType": 0, "Type": 14, "Name": "Cam", "Pos": [0, 1, 0], "Data": {
        "Resolution": [800, 600], "Points.Manual": [{"VXId": 81, "VXType": 40, "WorldPos": [0, 1, -4], "Name": "A"}],
        "Points.Automated": [{"VXId": 82, "VXType": 40, "WorldPos": [40, 1, -4], "Name": "B"}]}})");
    ASSERT_NE(c, nullptr);
    c->UpdateWorldMatrix();
    EXPECT_TRUE(c->ReprojectPoints);
    c->UpdateFrame();
    EXPECT_FALSE(c->ReprojectPoints);
    EXPECT_NEAR(c->ManualPoints[0].projection.x, 0.5f, 1e-4f);
    EXPECT_NEAR(c->ManualPoints[0].projection.y, 0.5f, 1e-4f);
    EXPECT_GT(c->AutomatedPoints[0].projection.x, 1.0f) << "outside the image, to the right";
}

// A file whose camera names itself, a thrower, a surface and a fixture among its "Sources": a
// camera looks at surfaces and at the fixtures its "Sources" table offers, so the others are left
// out with a warning.
TEST_F(OkulCameraTest, ACamerasStoredSourcesKeepOnlyTheSurfacesAndFixtures)
{
    CapturedLog log;
    RegisterThrowerKind();
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    VPrimitive* wall = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -3.0f));
    root->AddActor(wall);
    auto* panel = CreateObjectWithNewId<VFixture>(glm::vec3(1.0f, 0.0f, -3.0f));
    root->AddActor(panel);
    VOkulCamera* c = Read(R"({"VXId": 63, "VXType": 0, "Type": 14, "Name": "Cam", "Data": {"Sources": [63, )" +
                          std::to_string(thrower->VXId()) + ", " + std::to_string(wall->VXId()) + ", " +
                          std::to_string(panel->VXId()) + "]}}");
    ASSERT_NE(c, nullptr);
    c->ResolvePendingReferences();
    ASSERT_EQ(c->ObservedObjects.Size(), 2u) << log.Text();
    EXPECT_EQ(c->ObservedObjects.Items()[0], wall);
    EXPECT_EQ(c->ObservedObjects.Items()[1], panel);
    for (const std::string& refused : {std::string("Cam"), std::string(thrower->Name.Text())})
        EXPECT_TRUE(log.Has("ViewportActor", "\"Cam\" cannot observe \"" + refused + "\"")) << refused << "\n"
                                                                                          << log.Text();
}

// A pasted camera's world points are new points: each of the copy's points is written under the
// id its object holds, not the original's, so the copy's record, which a redo and the cluster's
// machines make the copy from, brings back the points its later edits name.
TEST_F(OkulCameraTest, APastedCamerasPointsAreWrittenUnderTheirOwnIds)
{
    const std::string stored = StoredCamera();
    VOkulCamera* c = Read(stored);
    ASSERT_NE(c, nullptr);
    ObjectsWindow& window = GetObjectsWindow();
    window.ClearSelection();
    window.SelectActor(c, false, false);
    window.CopySelectionToClipboard(false);
    ASSERT_FALSE(GetClipboardText().empty());
    {
        ScopedUndoStep step("Paste");
        window.PasteFromClipboard();
    }
    auto copyOf = [c]() -> VOkulCamera* {
        for (VXObject* o : AllObjects())
            if (auto* camera = dynamic_cast<VOkulCamera*>(o); camera && camera != c) return camera;
        return nullptr;
    };
    auto idsWritten = [](VOkulCamera& camera) {
        rapidjson::Document written;
        written.Parse(Write(camera).c_str());
        EXPECT_FALSE(written.HasParseError());
        std::vector<uint32_t> ids;
        for (const char* list : {"Points.Manual", "Points.Automated"})
            for (const auto& e : written["Data"][list].GetArray()) ids.push_back(e["VXId"].GetUint());
        return ids;
    };
    auto idsHeld = [](VOkulCamera& camera) {
        std::vector<uint32_t> ids;
        for (PoseVirtualPointList* list : {&camera.ManualPointObjects, &camera.AutomatedPointObjects})
            for (VXObject* point : list->Points.Items()) ids.push_back(point->VXId());
        return ids;
    };
    VOkulCamera* copy = copyOf();
    ASSERT_NE(copy, nullptr);
    const std::vector<uint32_t> held = idsHeld(*copy);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_NE(held[0], 51u);
    EXPECT_NE(held[1], 52u);
    EXPECT_EQ(idsWritten(*copy), held);

    // Undone and redone, the copy comes back from its record with the same points.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(copyOf(), nullptr);
    ASSERT_TRUE(undo->Redo());
    copy = copyOf();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(idsHeld(*copy), held);
    EXPECT_EQ(idsWritten(*copy), held);
    // The original keeps its stored points.
    EXPECT_EQ(Write(*c), stored);
}

// A camera copied together with a projector it covers lists the projector's copy, as a group
// pasted with its members holds the copies; copied alone it lists the original.
TEST_F(OkulCameraTest, ACameraPastedWithItsProjectorListsTheProjectorsCopy)
{
    VPrimitive* projector = CreateObject<VPrimitive>(12, glm::vec3(0.0f, 0.0f, -3.0f));
    root->AddActor(projector);
    VOkulCamera* c = Read(R"({"VXId": 61, "VXType": 0, "Type": 14, "Name": "Cam", "Data": {"Projectors": [12]}})");
    ASSERT_NE(c, nullptr);
    c->UpdateFrame();
    const std::vector<ViewportActor*> original{projector};
    ASSERT_EQ(c->Projectors.Items(), original);

    auto paste = [](const std::vector<ViewportActor*>& chosen) {
        ObjectsWindow& window = GetObjectsWindow();
        window.ClearSelection();
        for (ViewportActor* a : chosen) window.SelectActor(a, false, false);
        window.CopySelectionToClipboard(false);
        ASSERT_FALSE(GetClipboardText().empty());
        ScopedUndoStep step("Paste");
        window.PasteFromClipboard();
    };
    std::vector<VXObject*> before = AllObjects();
    auto made = [&before](auto* kind) {
        using T = std::remove_pointer_t<decltype(kind)>;
        T* found = nullptr;
        for (VXObject* o : AllObjects())
            if (auto* t = dynamic_cast<T*>(o); t && std::find(before.begin(), before.end(), o) == before.end()) found = t;
        return found;
    };
    ASSERT_NO_FATAL_FAILURE(paste({c, projector}));
    VOkulCamera* copy = made(static_cast<VOkulCamera*>(nullptr));
    VPrimitive* projectorCopy = made(static_cast<VPrimitive*>(nullptr));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(projectorCopy, nullptr);
    copy->UpdateFrame();
    EXPECT_EQ(copy->Projectors.Items(), std::vector<ViewportActor*>{projectorCopy});
    EXPECT_EQ(c->Projectors.Items(), original);

    before = AllObjects();
    ASSERT_NO_FATAL_FAILURE(paste({c}));
    copy = made(static_cast<VOkulCamera*>(nullptr));
    ASSERT_NE(copy, nullptr);
    copy->UpdateFrame();
    EXPECT_EQ(copy->Projectors.Items(), original);
}
