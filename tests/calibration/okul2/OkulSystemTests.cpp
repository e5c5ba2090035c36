// The Okul system object and the Okul v2 controller on a real stage with a headless GL context:
// the system's JSON as projects hold it, its saved references, the cameras and projectors added
// to it, removals, the controller's "OKULV2" section, its log and its flows on real worker
// threads over a real project folder.
#include "stage/objects/ObjectsTestKit.h"

#include "OkulRigSupport.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "core/object/MasterObjectList.h"
#include "core/util/ProjectPath.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageQueries.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include "render/shaders/GlDraw.h"

#include <epoxy/gl.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using stagetest::TestObject;

namespace
{
class OkulSystemTest : public objectstest::ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        RegisterOkulCameraObject(*registrar);
        registrar->Register(Subsystem_OkulV2, RegisterOkulV2, UnregisterOkulV2);
        ASSERT_TRUE(registrar->Run(ControllerRow::OkulV2Controller));
        controller = GetOkulControllerV2();
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override
    {
        controller = nullptr;
        ObjectsTest::TearDown();
        UnregisterOkulCameraObject();
        SetProjectorCalibrationLink(nullptr);
        SetCurrentProjectPath({});
    }
    VXOkulSystem* AddSystem()
    {
        VXOkulSystem* s = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
        s->Color.SetSilently({0.3f, 0.55f, 0.8f});
        root->AddActor(s);
        return s;
    }
    // Two Okul cameras on the stage, "Cam A" at the origin and "Cam B" 1 m along x, whose
    // geometry the system's cache holds (an identity lens without distortion, 1920 x 1080).
    std::pair<VOkulCamera*, VOkulCamera*> AddCachedCameras(VXOkulSystem& s)
    {
        VOkulCamera* a = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
        VOkulCamera* b = CreateObjectWithNewId<VOkulCamera>(glm::vec3(1.0f, 0.0f, 0.0f));
        a->Name.SetText("Cam A");
        b->Name.SetText("Cam B");
        root->AddActor(a);
        root->AddActor(b);
        for (VOkulCamera* camera : {a, b})
        {
            CachedCameraGeometry& g = s.Cache.cameras[camera->VXId()];
            g.cameraId = camera->VXId();
            g.K = cv::Mat::eye(3, 3, CV_64F);
            g.D = cv::Mat::zeros(1, 5, CV_64F);
            g.imageSize = {1920, 1080};
        }
        return {a, b};
    }
    VXOkulSystem* Read(const std::string& json)
    {
        VXOkulSystem* s = AsOkulSystem(Make(json));
        if (s) root->AddActor(s);
        return s;
    }
    static int Count(const CapturedLog& log, const std::string& text)
    {
        const std::string all = log.Text();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    static std::string Section(OKULControllerV2& c)
    {
        std::string text;
        JsonWriter w(text);
        c.WriteJson(w);
        return text;
    }
    // Steps the controller as the frame does until every flow is idle again; the workers are
    // real threads, so this waits on their states, not on a time.
    void RunFlows()
    {
        for (int frame = 0; frame < 100000; ++frame)
        {
            controller->Update();
            if (controller->AllFlowsIdle()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the flows never ended";
    }

    OKULControllerV2* controller = nullptr;
};

const char* const kCommon = R"({"VXId": 70,"VXType": 0,"Type": 19,"Name": "Okul system 0","Hidden": false,)"
                            R"("Locked": false,"Disabled": false,"NeverDownsample": false,"Label": false,)"
                            R"("RenderMode": 0,"Color": [0.3, 0.55, 0.8],"Opacity": 1.0,"Uniform": false,)"
                            R"("Pos": [1.0, 2.0, 3.0],"Rot": [0.0, 0.0, 0.0, 1.0],"Size": [1.0, 1.0, 1.0],)"
                            R"("WorkOn": [],"AutoWorkMode": 1,"DMXIndex": -1,"Notes": "",)";

// The "Data" of a system with every setting away from its default.
const char* const kChangedData =
    R"("Data": {"Cameras": [],"Projectors": [],"EmptyCameraFrames": 5,"EmptyProjectorFrames": 7,)"
    R"("UseProjectors": false,"UseVirtualFeeds": true,"UseActiveMarkers": true,"UseFixPrincipalPointCamera": true,)"
    R"("UseRenderPointCloud": false,"UseRenderDensePointCloud": false,"UsePointCloudRadiusMM": 2.5,)"
    R"("UseCalibrateProjectorsWithCameras": false,"UseFixPrincipalPointProjector": true,)"
    R"("UseFixFocalLengthProjector": true,"UseValidFOVRangeProjector": [30.0, 90.5],"DotBoxSize": 64,)"
    R"("WorldPoints": [{"VXId": 81,"VXType": 48,"Name": "Corner","ScreenPoints": []}],)"
    R"("Blob_MinThreshold": 40,"Blob_MaxThreshold": 200,"Blob_ThresholdStep": 5,"Blob_FilterByArea": false,)"
    R"("Blob_MinArea": 50,"Blob_MaxArea": 4000,"Blob_FilterByCircularity": false,"Blob_MinCircularity": 0.5,)"
    R"("Blob_FilterByConvexity": false,"Blob_MinConvexity": 0.75,"Blob_FilterByInertia": false,)"
    R"("Blob_MinInertiaRatio": 0.25,"Blob_FilterByColor": false,"Blob_Color": 0,"UseClipDistance": [0.5, 40.0]}})";

const char* const kDefaultData =
    R"("Data": {"Cameras": [],"Projectors": [],"EmptyCameraFrames": 3,"EmptyProjectorFrames": 3,)"
    R"("UseProjectors": true,"UseVirtualFeeds": false,"UseActiveMarkers": false,"UseFixPrincipalPointCamera": false,)"
    R"("UseRenderPointCloud": true,"UseRenderDensePointCloud": true,"UsePointCloudRadiusMM": 5.0,)"
    R"("UseCalibrateProjectorsWithCameras": true,"UseFixPrincipalPointProjector": false,)"
    R"("UseFixFocalLengthProjector": false,"UseValidFOVRangeProjector": [20.0, 150.0],"DotBoxSize": 48,)"
    R"("WorldPoints": [],"Blob_MinThreshold": 50,"Blob_MaxThreshold": 255,"Blob_ThresholdStep": 10,)"
    R"("Blob_FilterByArea": true,"Blob_MinArea": 100,"Blob_MaxArea": 2000,"Blob_FilterByCircularity": true,)"
    R"("Blob_MinCircularity": 0.75,"Blob_FilterByConvexity": true,"Blob_MinConvexity": 0.94999998,)"
    R"("Blob_FilterByInertia": true,"Blob_MinInertiaRatio": 0.5,"Blob_FilterByColor": true,"Blob_Color": 255,)"
    R"("UseClipDistance": [0.01, 20.0]}})";
}  // namespace

TEST_F(OkulSystemTest, ANewSystemIsNamedByTheSystemsOnTheStageAndWritesItsDefaults)
{
    VXOkulSystem* first = AddSystem();
    EXPECT_STREQ(first->Name.Text(), "Okul system 0");
    VXOkulSystem* second = AddSystem();
    EXPECT_STREQ(second->Name.Text(), "Okul system 1");
    const std::string text = Write(*first);
    EXPECT_NE(text.find(kDefaultData), std::string::npos) << text;
    EXPECT_FALSE(first->Cache.baked);
}

TEST_F(OkulSystemTest, SystemsAsProjectsHoldThemComeBackByteForByte)
{
    for (const char* data : {kDefaultData, kChangedData})
    {
        SCOPED_TRACE(data);
        const std::string stored = std::string(kCommon) + data;
        VXOkulSystem* s = Read(stored);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Write(*s), stored);
        ClearStage();
    }
}

TEST_F(OkulSystemTest, ReadSettingsAreTakenWithoutUndoRecords)
{
    VXOkulSystem* s = Read(std::string(kCommon) + kChangedData);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->EmptyCameraFrames.current, 5);
    EXPECT_EQ(s->DotBoxSize.current, 64);
    EXPECT_FALSE(s->UseRenderDensePointCloud);
    EXPECT_EQ(s->UseClipDistance.current, glm::vec2(0.5f, 40.0f));
    ASSERT_EQ(s->WorldPoints.Size(), 1u);
    EXPECT_STREQ(s->WorldPoints.Items()[0]->Name.Text(), "Corner");
    EXPECT_TRUE(undo->History().empty());
}

// A hand-edited box size is held to the range the panel keeps: a box of 1 pixel would make a
// dot of every projector pixel, millions per pattern image, on the pattern worker.
TEST_F(OkulSystemTest, AStoredDotBoxSizeIsHeldToItsRange)
{
    for (const auto& [stored, held] : {std::pair{1, 4}, std::pair{-5, 4}, std::pair{100000, 1024}, std::pair{64, 64}})
    {
        SCOPED_TRACE(stored);
        std::string data = kChangedData;
        const std::string key = "\"DotBoxSize\": 64";
        data.replace(data.find(key), key.size(), "\"DotBoxSize\": " + std::to_string(stored));
        VXOkulSystem* s = Read(std::string(kCommon) + data);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->DotBoxSize.current, held);
        ClearStage();
    }
}

// A pair no float holds (a hand-edited file) is no value of the setting, as for every float of
// a project: as an infinity it took every projector's angle as valid, and a save wrote it as 1,
// which then refused them all.
TEST_F(OkulSystemTest, AStoredPairBeyondAFloatKeepsTheSetting)
{
    for (const char* key : {"UseValidFOVRangeProjector", "UseClipDistance"})
    {
        SCOPED_TRACE(key);
        VXOkulSystem* s = Read(std::string(kCommon) + R"("Data": {")" + key + R"(": [10, 1e39]}})");
        ASSERT_NE(s, nullptr);
        const glm::vec2 held = std::string(key) == "UseClipDistance" ? glm::vec2(0.01f, 20.0f) : glm::vec2(20.0f, 150.0f);
        const glm::vec2 read = std::string(key) == "UseClipDistance" ? s->UseClipDistance.current
                                                                     : s->UseValidFOVRangeProjector.current;
        EXPECT_EQ(read, held);
        ClearStage();
    }
}

TEST_F(OkulSystemTest, SavedCamerasAndProjectorsResolveOnceAndAMissingOneIsLoggedOnce)
{
    TestObject* projector = Add(ViewportActorType_Projector);
    VOkulCamera* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    root->AddActor(camera);
    CapturedLog log;
    const std::string json = std::string(kCommon) + R"("Data": {"Cameras": [)" + std::to_string(camera->VXId()) +
                             R"(, 9999, "not a reference"],"Projectors": [)" + std::to_string(projector->VXId()) +
                             R"(, 8888]}})";
    VXOkulSystem* s = Read(json);
    ASSERT_NE(s, nullptr);
    s->UpdateFrame();
    s->UpdateFrame();
    EXPECT_EQ(s->Cameras.Items(), std::vector<ViewportActor*>{camera});
    EXPECT_EQ(s->Projectors.Items(), std::vector<ViewportActor*>{projector});
    EXPECT_EQ(Count(log, "Okul with ID=9999 not found"), 1);
    EXPECT_EQ(Count(log, "Projector with ID=8888 not found"), 1);
    EXPECT_TRUE(undo->History().empty());
}

// A file that names a camera or projector twice lists it once: removing it then leaves no entry
// behind that still points at it.
TEST_F(OkulSystemTest, ACameraOrProjectorNamedTwiceIsListedOnceAndGoesWhole)
{
    TestObject* projector = Add(ViewportActorType_Projector);
    VOkulCamera* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    root->AddActor(camera);
    const std::string c = std::to_string(camera->VXId()), p = std::to_string(projector->VXId());
    VXOkulSystem* s = Read(std::string(kCommon) + R"("Data": {"Cameras": [)" + c + "," + c + R"(],"Projectors": [)" +
                           p + "," + p + "," + p + "]}}");
    ASSERT_NE(s, nullptr);
    s->UpdateFrame();
    EXPECT_EQ(s->Cameras.Items(), std::vector<ViewportActor*>{camera});
    EXPECT_EQ(s->Projectors.Items(), std::vector<ViewportActor*>{projector});
    s->HandleObjectRemoved(RemovalPayload(static_cast<VXObject*>(camera)));
    s->HandleObjectRemoved(RemovalPayload(static_cast<VXObject*>(projector)));
    EXPECT_TRUE(s->Cameras.Empty());
    EXPECT_TRUE(s->Projectors.Empty());
}

TEST_F(OkulSystemTest, AddedCamerasAndProjectorsAreOneUndoableChangePerList)
{
    VXOkulSystem* s = AddSystem();
    VOkulCamera* a = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    VOkulCamera* b = CreateObjectWithNewId<VOkulCamera>(glm::vec3(1.0f));
    root->AddActor(a);
    root->AddActor(b);
    TestObject* projector = Add(ViewportActorType_Projector);
    TestObject* screen = Add(ViewportActorType_Primitive);
    const std::vector<ViewportActor*> picked{a, b, projector, screen, a};
    EXPECT_TRUE(s->TryAddObservedObjects(picked));
    EXPECT_EQ(s->Cameras.Items(), (std::vector<ViewportActor*>{a, b}));
    EXPECT_EQ(s->Projectors.Items(), std::vector<ViewportActor*>{projector});
    EXPECT_FALSE(s->TryAddObservedObjects(picked)) << "nothing new";
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(s->Projectors.Empty());
    EXPECT_EQ(s->Cameras.Size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(s->Cameras.Empty());
}

TEST_F(OkulSystemTest, RemovingACameraTheCacheHoldsClearsTheCache)
{
    VXOkulSystem* s = AddSystem();
    VOkulCamera* a = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    VOkulCamera* b = CreateObjectWithNewId<VOkulCamera>(glm::vec3(1.0f));
    root->AddActor(a);
    root->AddActor(b);
    s->TryAddObservedObjects({a, b});
    s->Cache.cameras[a->VXId()].cameraId = a->VXId();
    s->Cache.baked = true;
    // A camera the cache does not hold leaves it baked.
    s->HandleObjectRemoved(RemovalPayload(static_cast<VXObject*>(b)));
    EXPECT_TRUE(s->Cache.baked);
    EXPECT_EQ(s->Cameras.Items(), std::vector<ViewportActor*>{a});
    s->HandleObjectRemoved(RemovalPayload(static_cast<VXObject*>(a)));
    EXPECT_FALSE(s->Cache.baked);
    EXPECT_TRUE(s->Cameras.Empty());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(s->Cameras.Items(), std::vector<ViewportActor*>{a});
}

TEST_F(OkulSystemTest, AWorldPointThatGoesIsNoLongerTheActivePoint)
{
    VXOkulSystem* s = Read(std::string(kCommon) + kChangedData);
    ASSERT_NE(s, nullptr);
    OKUL2WorldPoint* point = s->WorldPoints.Items()[0];
    controller->ActiveWorldPoint = point;
    const rapidjson::Document event = Parse(R"({"VXId": 81})");
    ASSERT_TRUE(ApplyOkul2PointUndoEvent(event, VXType_OKUL2WorldPoint, true));
    EXPECT_EQ(controller->ActiveWorldPoint, nullptr);
    EXPECT_EQ(FindObjectById(81), nullptr);
    EXPECT_TRUE(s->WorldPoints.Empty()) << "the system's list lets go of it";
    // Other kinds and ids that name nothing are not this reader's.
    EXPECT_FALSE(ApplyOkul2PointUndoEvent(event, VXType_OKUL2WorldPoint, true));
    EXPECT_FALSE(ApplyOkul2PointUndoEvent(event, VXType_PoseVirtualPoint, true));
}

TEST_F(OkulSystemTest, EscapeEndsAddingStreamReferences)
{
    VXOkulSystem* s = Read(std::string(kCommon) + kChangedData);
    ASSERT_NE(s, nullptr);
    controller->ActiveWorldPoint = s->WorldPoints.Items()[0];
    int key = 'a';
    controller->OnKey(key);
    EXPECT_NE(controller->ActiveWorldPoint, nullptr);
    key = 27;
    controller->OnKey(key);
    EXPECT_EQ(controller->ActiveWorldPoint, nullptr);
}

// ---- the controller's section ---------------------------------------------------------------------

TEST_F(OkulSystemTest, TheSettingsSectionComesBackByteForByte)
{
    VXOkulSystem* s = AddSystem();
    TestObject* projector = Add(ViewportActorType_Projector);
    const std::string id = std::to_string(s->VXId()), pid = std::to_string(projector->VXId());
    for (const std::string& stored :
         {std::string(R"({"StoreCapturedImages": true,"CaptureNew": false,"UsePatternPreview": false,)"
                      R"("UseExportPointCloud": true,"PreviewIndex": 0})"),
          R"({"StoreCapturedImages": false,"CaptureNew": true,"UsePatternPreview": true,"UseExportPointCloud": false,)"
          R"("ParentSystem": )" + id + R"(,"BlobProjector": )" + pid + R"(,"PreviewIndex": 3})"})
    {
        SCOPED_TRACE(stored);
        controller->ReadJson(Parse(stored));
        EXPECT_EQ(Section(*controller), stored);
    }
    EXPECT_EQ(controller->ParentSystem.current, s);
    EXPECT_EQ(controller->BlobProjector.current, projector);
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(OkulSystemTest, BadSettingsReadAsTheirRulesSay)
{
    TestObject* projector = Add(ViewportActorType_Projector);
    CapturedLog log;
    const std::string stored = R"({"StoreCapturedImages": 1,"ParentSystem": )" + std::to_string(projector->VXId()) +
                               R"(,"BlobProjector": 4242})";
    controller->ReadJson(Parse(stored));
    EXPECT_FALSE(controller->StoreCapturedImages) << "a number is not true";
    EXPECT_EQ(controller->ParentSystem.current, nullptr) << "a projector is not an Okul system";
    EXPECT_EQ(controller->BlobProjector.current, nullptr);
    EXPECT_EQ(Count(log, "Count not find Okul system with ID=" + std::to_string(projector->VXId())), 1);
    // Absent keys and a section that is not an object leave the defaults.
    controller->ReadJson(Parse("[1, 2]"));
    controller->ReadJson(Parse("{}"));
    EXPECT_TRUE(controller->UseExportPointCloud.current);
    EXPECT_EQ(controller->PreviewIndex, 0);
    // The previews know four pictures: a stored number beyond them is passed over, as a missing
    // one is, since the window would name "Blob detection" while the tiles loaded "All blobs".
    const struct
    {
        const char* stored;
        int32_t read;
    } pictures[] = {{R"({"PreviewIndex": 2})", 2}, {R"({"PreviewIndex": 7})", 2}, {R"({"PreviewIndex": -1})", 2},
                    {R"({"PreviewIndex": 3})", 3}, {R"({"PreviewIndex": 4})", 3}};
    for (const auto& p : pictures)
    {
        controller->ReadJson(Parse(p.stored));
        EXPECT_EQ(controller->PreviewIndex, p.read) << p.stored;
    }
}

TEST_F(OkulSystemTest, TheLogCutsLongLinesAndKeepsPercentSigns)
{
    CapturedLog log;
    const std::string longText(400, 'x');
    controller->Log(0, "%s", longText.c_str());
    controller->Log(0, "%s", "100% of %d dots");
    const std::string text = controller->LogText();
    EXPECT_NE(text.find(std::string(255, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(256, 'x')), std::string::npos);
    EXPECT_NE(text.find("100% of %d dots\n"), std::string::npos);
    EXPECT_EQ(Count(log, "100% of %d dots"), 1);
}

// A cut that falls inside a character (a path or name in another script) drops the whole
// character: the run's log never shows half of one.
TEST_F(OkulSystemTest, TheLogCutsALongLineBeforeACharacterItCannotHoldWhole)
{
    const std::string head(254, 'x');
    controller->Log(0, "%s", (head + "\xC3\xA9 tail").c_str());
    const std::string text = controller->LogText();
    EXPECT_NE(text.find(head + "\n"), std::string::npos);
    EXPECT_EQ(text.find('\xC3'), std::string::npos) << "no lead byte left without its character";
}

// ---- flows -----------------------------------------------------------------------------------------

TEST_F(OkulSystemTest, ACalibrationWithoutABakedReconstructionEndsWithAnError)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    VXOkulSystem* s = AddSystem();
    controller->ParentSystem.Set(s);
    CapturedLog log;
    controller->StartCalibration();
    RunFlows();
    const std::string text = controller->LogText();
    for (const char* line : {"Calibrating ...", "Collecting user world point references ...", "Done with error ..."})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("Done ...\n"), std::string::npos);
    // The window says why, not only that the run failed.
    EXPECT_NE(text.find("Cannot refine: Unit geometry has not been baked yet."), std::string::npos) << text;
    EXPECT_FALSE(s->Cache.baked);
}

// A calibration through the window over a reconstruction whose two units share only their
// first camera (B never saw the right projector, C never the left one): the right projector is
// calibrated, and the window's log names the left one and why it is not.
TEST_F(OkulSystemTest, TheWindowNamesAProjectorOutsideTheLastUnitsFrameAndWhy)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    okulrig::Rig rig = okulrig::StandardRig(0.0, false);
    rig.cameras.push_back(okulrig::ThirdCamera());
    rig.projectors = {rig.projectors[0], rig.projectors[2]};
    VXOkulSystem* s = AddSystem();
    std::vector<ViewportActor*> listed;
    for (okulrig::Device& d : rig.cameras)
    {
        VOkulCamera* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(d.position));
        camera->Name.SetText(d.name);
        root->AddActor(camera);
        d.id = camera->VXId();
        listed.push_back(camera);
    }
    for (okulrig::Device& d : rig.projectors)
    {
        TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(d.position), d.name.c_str());
        d.id = projector->VXId();
        listed.push_back(projector);
    }
    ASSERT_TRUE(s->TryAddObservedObjects(listed));
    // What the reconstruction flow leaves in the system.
    for (size_t p = 0; p < rig.projectors.size(); ++p)
    {
        UnitGeometryInput unit = rig.Unit(p);
        unit.cameras[p == 0 ? 2 : 1].observations.clear();
        ASSERT_EQ(ReconstructUnit(unit, {}, s->Cache).outcome, UnitOutcome::Baked);
    }
    RefineUnitsJointly(s->Cache);

    controller->ParentSystem.Set(s);
    controller->StartCalibration();
    RunFlows();
    const std::string text = controller->LogText();
    EXPECT_NE(text.find("\"Projector L\" is not in the last unit's frame: 1 registered camera in common, 2 needed. "
                        "Skipping."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Projector R reprojection error: "), std::string::npos) << text;
    EXPECT_NE(text.find("Done ...\n"), std::string::npos) << text;
}

// Removing a listed camera or projector, or deleting the system, while the alignment runs: the
// run stops before the edit goes on (its worker reads a copy of the cache), the window says
// why, nothing of the run is applied and the flows wind down. Under the sanitizer build the
// same run is clean.
TEST_F(OkulSystemTest, EditsOfTheRigDuringARunStopItAndTheWindowSaysWhy)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    enum Edit
    {
        RemoveCamera,
        RemoveProjector,
        DeleteSystem,
    };
    struct Case
    {
        Edit edit;
        const char* line;
    };
    const Case cases[] = {
        {RemoveCamera, "Run stopped: camera \"Cam B\" was removed from \"Rig\"."},
        {RemoveProjector, "Run stopped: projector \"Beamer\" was removed from \"Rig\"."},
        {DeleteSystem, "Run stopped: Okul system \"Rig\" was deleted."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        VXOkulSystem* s = AddSystem();
        s->Name.SetText("Rig");
        const auto [a, b] = AddCachedCameras(*s);
        TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f, 2.0f, 0.0f), "Beamer");
        s->TryAddObservedObjects({a, b, projector});
        s->Cache.projectors[projector->VXId()].projectorId = projector->VXId();
        s->Cache.baked = true;
        controller->ParentSystem.Set(s);
        controller->StartCalibration();
        for (int frame = 0; frame < 100 && controller->CalibrationState() < OkulFlow_Running; ++frame)
            controller->Update();
        ASSERT_GE(controller->CalibrationState(), OkulFlow_Running);

        ObjectsWindow& objects = GetObjectsWindow();
        objects.ClearSelection();
        objects.SelectActor(c.edit == RemoveCamera ? static_cast<ViewportActor*>(b)
                            : c.edit == RemoveProjector ? static_cast<ViewportActor*>(projector)
                                                        : static_cast<ViewportActor*>(s),
                            false, false);
        DeleteSelectionAsUndoStep();
        const std::string stopped = controller->LogText();
        EXPECT_NE(stopped.find(c.line), std::string::npos) << stopped;
        RunFlows();
        const std::string text = controller->LogText();
        EXPECT_EQ(text.find("Done ...\n"), std::string::npos) << text;
        EXPECT_TRUE(controller->poseResults.empty());
        EXPECT_FALSE(controller->RunStopped()) << "the next run starts afresh";

        // What is left goes for the next case.
        objects.ClearSelection();
        for (ViewportActor* left : CollectEveryActor())
            if (left) objects.SelectActor(left, false, false);
        DeleteSelectionAsUndoStep();
        controller->Update();
    }
}

// The alignment's dot cloud goes into the project the run was started in: a project saved
// elsewhere (or another one opened) while the run's thread works takes none of it, and the
// thread never reads the project path the main thread changes meanwhile.
TEST_F(OkulSystemTest, TheDotCloudGoesToTheProjectTheRunStartedIn)
{
    vxtest::TempFolder folder;
    const fs::path first = folder / "first";
    const fs::path second = folder / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    SetCurrentProjectPath(first / "show.vx");
    VXOkulSystem* s = AddSystem();
    const auto [a, b] = AddCachedCameras(*s);
    s->TryAddObservedObjects({a, b});
    s->Cache.dotCloud = {{0, cv::Point3f(0.0f, 0.0f, 1.0f)}, {1, cv::Point3f(0.5f, 0.0f, 1.0f)}, {2, cv::Point3f(0.0f, 0.5f, 1.0f)}};
    s->Cache.virtualBaseline = 1.0f;
    s->Cache.baked = true;
    controller->ParentSystem.Set(s);
    controller->StartCalibration();
    for (int frame = 0; frame < 100 && controller->CalibrationState() < OkulFlow_Running; ++frame) controller->Update();
    ASSERT_GE(controller->CalibrationState(), OkulFlow_Running);
    // "Save as" into another folder while the run's thread works.
    SetCurrentProjectPath(second / "show.vx");
    RunFlows();
    const std::string name = std::to_string(s->VXId()) + "_DOTPC.ply";
    EXPECT_TRUE(fs::is_regular_file(first / "Okul" / "Stage3_PointClouds" / name)) << controller->LogText();
    EXPECT_FALSE(fs::exists(second / "Okul")) << "the cloud went to the project saved meanwhile";
}

// A run of one system that has ended belongs to nobody: removing that system, or a camera it
// lists, while another system's capture has started leaves the new run going.
TEST_F(OkulSystemTest, AfterARunEndsRemovingItsRigLeavesTheNextSystemsRunGoing)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    for (const bool systemGoes : {true, false})
    {
        SCOPED_TRACE(systemGoes ? "the old system deleted" : "a camera of the old system removed");
        VXOkulSystem* old = AddSystem();
        old->Name.SetText("Old");
        const auto [a, b] = AddCachedCameras(*old);
        ASSERT_TRUE(old->TryAddObservedObjects({a, b}));
        old->Cache.baked = true;
        controller->ParentSystem.Set(old);
        controller->StartCalibration();
        RunFlows();
        ASSERT_NE(controller->LogText().find("Done ...\n"), std::string::npos) << controller->LogText();

        VXOkulSystem* next = AddSystem();
        next->Name.SetText("New");
        controller->ParentSystem.Set(next);
        controller->StartCapture();
        ASSERT_FALSE(controller->AllFlowsIdle());

        ObjectsWindow& objects = GetObjectsWindow();
        objects.ClearSelection();
        objects.SelectActor(systemGoes ? static_cast<ViewportActor*>(old) : static_cast<ViewportActor*>(b), false,
                            false);
        DeleteSelectionAsUndoStep();
        const std::string text = controller->LogText();
        EXPECT_EQ(text.find("Run stopped"), std::string::npos) << text;
        EXPECT_FALSE(controller->RunStopped());
        EXPECT_FALSE(controller->abort.load());
        EXPECT_EQ(controller->CaptureState(), OkulFlow_Configure) << "the new run is still going";
        RunFlows();
        EXPECT_EQ(controller->LogText().find("Run stopped"), std::string::npos) << controller->LogText();

        objects.ClearSelection();
        for (ViewportActor* left : CollectEveryActor())
            if (left) objects.SelectActor(left, false, false);
        DeleteSelectionAsUndoStep();
        controller->Update();
    }
}

TEST_F(OkulSystemTest, ARecalibrateRequestWaitsForABakedCacheAndIdleFlows)
{
    VXOkulSystem* s = AddSystem();
    controller->ParentSystem.Set(s);
    controller->RecalibrateRequest = true;
    controller->Update();
    EXPECT_FALSE(controller->RecalibrateRequest) << "cleared without a baked cache";
    EXPECT_EQ(controller->CalibrationState(), OkulFlow_Idle);

    s->Cache.baked = true;
    controller->StartReconstruction();
    controller->RecalibrateRequest = true;
    controller->UpdateReconstruction();  // a flow is running: the request stays
    EXPECT_NE(controller->ReconstructionState(), OkulFlow_Idle);
    RunFlows();
    EXPECT_TRUE(controller->RecalibrateRequest) << "still pending while the reconstruction ran";
    controller->Update();
    EXPECT_FALSE(controller->RecalibrateRequest);
    EXPECT_NE(controller->CalibrationState(), OkulFlow_Idle) << "the calibration started";
    RunFlows();
    EXPECT_NE(controller->LogText().find("Collecting user world point references ..."), std::string::npos);
}

// A reconstruction that is done hands over to the calibration: "Building dense preview ..." and
// "Done ..." in its last frame, then its "Cleaning up ...", while the calibration it started
// skips its "Calibrating ..." and "Collecting ..." lines (the one shared announce flag was taken).
TEST_F(OkulSystemTest, TheReconstructionsDoneStateHandsOverToTheCalibrationQuietly)
{
    VXOkulSystem* s = AddSystem();
    controller->ParentSystem.Set(s);
    controller->ClearLog();
    controller->SetReconstructionState(OkulFlow_Done);
    controller->Update();
    const std::string first = controller->LogText();
    EXPECT_NE(first.find("Building dense preview ...\nDone ..."), std::string::npos) << first;
    EXPECT_EQ(controller->ReconstructionState(), OkulFlow_CleanUp);
    EXPECT_NE(controller->CalibrationState(), OkulFlow_Idle) << "the calibration follows";
    RunFlows();
    const std::string log = controller->LogText();
    EXPECT_NE(log.find("Done ...\nCleaning up ..."), std::string::npos) << log;
    EXPECT_EQ(log.find("Calibrating ..."), std::string::npos) << log;
    EXPECT_EQ(log.find("Collecting user world point references ..."), std::string::npos) << log;
}

TEST_F(OkulSystemTest, AReconstructionWithoutCamerasOrAProjectFolderIsRefused)
{
    VXOkulSystem* s = AddSystem();
    controller->ParentSystem.Set(s);
    TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Beamer");
    s->TryAddObservedObjects({projector});
    // No project file: no working directory.
    controller->StartReconstruction();
    RunFlows();
    EXPECT_NE(controller->LogText().find("Working directory does not exist."), std::string::npos)
        << controller->LogText();
    EXPECT_EQ(controller->LogText().find("Export directory does not exist."), std::string::npos)
        << "that line belongs to the capture: " << controller->LogText();

    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    controller->StartReconstruction();
    RunFlows();
    const std::string text = controller->LogText();
    EXPECT_NE(text.find("Adding \"Beamer\"."), std::string::npos) << text;
    EXPECT_NE(text.find("Failed to create group for \"Beamer\". Aborting ..."), std::string::npos) << text;
    for (const char* stage : {"Stage0_ProjectorPatterns", "Stage1_CameraImages", "Stage3_PointClouds"})
        EXPECT_TRUE(fs::is_directory(folder.Path() / "Okul" / stage)) << stage;
}

// The previews make the "Okul" folder of a project that has none yet, like every other flow,
// and go on to look for their groups.
TEST_F(OkulSystemTest, PreviewsMakeAMissingWorkingDirectoryAndGoOn)
{
    VXOkulSystem* s = AddSystem();
    controller->ParentSystem.Set(s);
    TestObject* projector = Add(ViewportActorType_Projector, glm::vec3(0.0f), "Beamer");
    s->TryAddObservedObjects({projector});
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    ASSERT_FALSE(fs::exists(folder.Path() / "Okul"));
    controller->StartPreviews(false);
    RunFlows();
    const std::string text = controller->LogText();
    EXPECT_TRUE(fs::is_directory(folder.Path() / "Okul")) << text;
    EXPECT_EQ(text.find("Working directory does not exist."), std::string::npos) << text;
    EXPECT_NE(text.find("Adding \"Beamer\"."), std::string::npos) << text;

    // Without a project file there is no folder to make.
    SetCurrentProjectPath(fs::path());
    controller->StartPreviews(false);
    RunFlows();
    EXPECT_NE(controller->LogText().find("Working directory does not exist."), std::string::npos)
        << controller->LogText();
}

TEST_F(OkulSystemTest, PoseResultsReachTheirCamerasInOneUndoStepWithTheirError)
{
    VOkulCamera* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    root->AddActor(camera);
    TestObject* screen = Add(ViewportActorType_Primitive);
    CalibrationPoseResult result;
    result.position = {1.0f, 2.0f, 3.0f};
    result.orientation = glm::angleAxis(glm::radians(10.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    result.vfov = 30.0f;
    result.error = 0.75f;
    result.objectId = camera->VXId();
    CalibrationPoseResult other = result;
    other.objectId = screen->VXId();  // not a camera or projector: skipped
    controller->poseResults = {result, other};
    controller->ApplyPoseResults();
    EXPECT_TRUE(controller->poseResults.empty());
    EXPECT_NEAR(glm::distance(glm::vec3(camera->WorldMatrix[3]), result.position), 0.0f, 1e-4f);
    float error = -1.0f;
    int count = 0;
    ASSERT_TRUE(camera->GetReprojectionError(error, count));
    EXPECT_FLOAT_EQ(error, 0.75f);
    EXPECT_EQ(screen->Position.current, glm::vec3(0.0f));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(camera->Position.current, glm::vec3(0.0f));
}

// A dense cloud placed beside the dot cloud is read while the dense switch is on, whether or
// not the dot file is there; with the switch off it is neither read nor missed.
TEST_F(OkulSystemTest, ADenseCloudFileIsReadOnlyWhileTheDenseSwitchIsOn)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    VXOkulSystem* s = AddSystem();
    const fs::path clouds = folder.Path() / "Okul" / "Stage3_PointClouds";
    fs::create_directories(clouds);
    const fs::path dense = clouds / (std::to_string(s->VXId()) + "_GCPC.ply");
    std::ofstream(dense) << "ply\r\nformat ascii 1.0\r\nelement vertex 4\r\nproperty float x\r\nproperty float y\r\n"
                            "property float z\r\nproperty uint8 red\r\nproperty uint8 green\r\nproperty uint8 blue\r\n"
                            "end_header\r\n0 0 0 255 0 0\r\n1 0 0 255 0 0\r\n0 1 0 255 0 0\r\n0 0 1 255 0 0\r\n";
    struct Case
    {
        bool denseWanted;
        bool dotFile;
        int denseBuilt, dotBuilt, missing;
        size_t densePoints;
    };
    const Case cases[] = {
        {true, false, 1, 0, 0, 4},   // dense alone: read, the dot file's absence says nothing
        {true, true, 1, 1, 0, 4},    // both
        {false, true, 0, 1, 0, 0},   // switch off: the dense file is not touched
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dense " << c.denseWanted << " dot file " << c.dotFile);
        std::error_code ec;
        fs::remove(s->DotCloudPath(folder.Path() / "Okul"), ec);
        if (c.dotFile)
            std::ofstream(s->DotCloudPath(folder.Path() / "Okul"))
                << "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
                   "end_header\n0 0 0\n1 1 1\n";
        s->UseRenderDensePointCloud = c.denseWanted;
        CapturedLog log;
        s->RebuildRequest = true;
        s->UpdateFrame();
        EXPECT_EQ(Count(log, "Building dense point cloud"), c.denseBuilt);
        EXPECT_EQ(Count(log, "Building point cloud"), c.dotBuilt);
        EXPECT_EQ(Count(log, "_GCPC.ply\" missing."), c.missing);
        EXPECT_EQ(s->DensePositions.size(), c.densePoints);
        EXPECT_EQ(s->DenseBatch != nullptr, c.denseBuilt == 1);
        if (s->DenseBatch)
        {
            EXPECT_EQ(s->DenseBatch->InstanceCount(), 4);
        }
        if (c.densePoints)
        {
            EXPECT_EQ(s->DensePositions[3], glm::vec3(0.0f, 0.0f, 1.0f));
        }
    }
    // Saved and read back, the switch keeps its value.
    s->UseRenderDensePointCloud = false;
    std::string text;
    {
        JsonWriter w(text);
        w.StartObject();
        s->WriteJson(w);
        w.EndObject();
    }
    EXPECT_NE(text.find("\"UseRenderDensePointCloud\": false"), std::string::npos) << text;
}

TEST_F(OkulSystemTest, TheDotCloudIsBuiltFromItsFileAndReleasedWhenSwitchedOff)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    VXOkulSystem* s = AddSystem();
    const fs::path clouds = folder.Path() / "Okul" / "Stage3_PointClouds";
    fs::create_directories(clouds);
    std::ofstream(s->DotCloudPath(folder.Path() / "Okul"))
        << "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
           "end_header\n0 0 0\n1 0 0\n0 1 0\n";
    CapturedLog log;
    s->RebuildRequest = true;
    s->UpdateFrame();
    ASSERT_EQ(s->DotPositions.size(), 3u);
    ASSERT_NE(s->DotBatch, nullptr);
    EXPECT_EQ(s->DotBatch->InstanceCount(), 3);
    EXPECT_EQ(Count(log, "Building point cloud"), 1);
    // No dense file while the dense cloud is wanted: one warning, no dense cloud.
    EXPECT_EQ(Count(log, "_GCPC.ply\" missing."), 1);
    EXPECT_EQ(s->DenseBatch, nullptr);
    // Drawn into a real framebuffer under identity matrices: the sphere at the origin covers
    // the middle of the picture in the system's colour.
    s->UsePointCloudRadiusMM.SetSilently(200.0f);
    s->RebuildRequest = true;
    s->UpdateFrame();
    ASSERT_NE(s->DotBatch, nullptr);
    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    {
        glmat::ScopedMatrices keep;
        glmat::SetModelView(glm::mat4(1.0f));
        glmat::SetProjection(glm::mat4(1.0f));
        s->DrawInViewport(true);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    unsigned char middle[4] = {}, corner[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
    glReadPixels(2, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &fbo);
    EXPECT_GT(middle[2], 100) << int(middle[0]) << " " << int(middle[1]) << " " << int(middle[2]);
    EXPECT_GT(middle[2], middle[0]) << "the system's bluish colour";
    EXPECT_EQ(corner[2], 0);
    s->UpdateFrame();
    EXPECT_EQ(Count(log, "Building point cloud"), 2) << "rebuilt only on request";

    s->UseRenderPointCloud.Set(false);
    s->OnOwnPropertyChanged(PropId_OkulSystemRenderPointCloud);
    s->UpdateFrame();
    EXPECT_TRUE(s->DotPositions.empty());
    EXPECT_EQ(s->DotBatch, nullptr);
}

// A file whose "Cameras" name a projector and the system itself, and whose "Projectors" name a
// camera: each list keeps only its own kind, and the others are left out with a warning.
TEST_F(OkulSystemTest, StoredCamerasAndProjectorsKeepOnlyTheirOwnKind)
{
    TestObject* projector = Add(ViewportActorType_Projector);
    VOkulCamera* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    root->AddActor(camera);
    CapturedLog log;
    const std::string c = std::to_string(camera->VXId()), p = std::to_string(projector->VXId());
    VXOkulSystem* s = Read(std::string(kCommon) + R"("Data": {"Cameras": [)" + c + "," + p + R"(, 70],"Projectors": [)" +
                           c + "," + p + "]}}");
    ASSERT_NE(s, nullptr);
    s->UpdateFrame();
    EXPECT_EQ(s->Cameras.Items(), std::vector<ViewportActor*>{camera}) << log.Text();
    EXPECT_EQ(s->Projectors.Items(), std::vector<ViewportActor*>{projector}) << log.Text();
    EXPECT_EQ(Count(log, "cannot observe \"" + std::string(projector->Name.Text()) + "\""), 1) << log.Text();
    EXPECT_EQ(Count(log, "cannot observe \"" + std::string(camera->Name.Text()) + "\""), 1) << log.Text();
    EXPECT_EQ(Count(log, "\"Okul system 0\" cannot observe \"Okul system 0\""), 1) << log.Text();
}

// Cameras and the system itself deleted from the stage as the user deletes them, one undo step
// each: undo brings back what the rig listed, in its order, and redo takes it away again.
TEST_F(OkulSystemTest, DeletedRigMembersAndTheRigComeBackWithUndo)
{
    VXOkulSystem* s = AddSystem();
    VOkulCamera* a = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    VOkulCamera* b = CreateObjectWithNewId<VOkulCamera>(glm::vec3(1.0f));
    root->AddActor(a);
    root->AddActor(b);
    TestObject* projector = Add(ViewportActorType_Projector);
    ASSERT_TRUE(s->TryAddObservedObjects({a, b, projector}));
    const uint32_t systemId = s->VXId(), aId = a->VXId(), bId = b->VXId(), projectorId = projector->VXId();
    undo->ClearHistory();
    auto ids = [](const std::vector<ViewportActor*>& items) {
        std::vector<uint32_t> out;
        for (const ViewportActor* item : items) out.push_back(item ? item->VXId() : 0u);
        return out;
    };
    auto deleteAsUser = [](ViewportActor* object) {
        ObjectsWindow& objects = GetObjectsWindow();
        objects.ClearSelection();
        objects.SelectActor(object, false, false);
        DeleteSelectionAsUndoStep();
    };

    deleteAsUser(a);
    ASSERT_EQ(FindObjectById(aId), nullptr);
    EXPECT_EQ(ids(s->Cameras.Items()), std::vector<uint32_t>{bId});
    ASSERT_TRUE(undo->Undo());
    ASSERT_NE(FindObjectById(aId), nullptr);
    EXPECT_EQ(ids(s->Cameras.Items()), (std::vector<uint32_t>{aId, bId}));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(ids(s->Cameras.Items()), std::vector<uint32_t>{bId});
    ASSERT_TRUE(undo->Undo());

    deleteAsUser(s);
    ASSERT_EQ(FindObjectById(systemId), nullptr);
    ASSERT_TRUE(undo->Undo());
    auto* back = AsOkulSystem(FindObjectById(systemId));
    ASSERT_NE(back, nullptr);
    back->UpdateFrame();
    EXPECT_EQ(ids(back->Cameras.Items()), (std::vector<uint32_t>{aId, bId}));
    EXPECT_EQ(ids(back->Projectors.Items()), std::vector<uint32_t>{projectorId});
}
