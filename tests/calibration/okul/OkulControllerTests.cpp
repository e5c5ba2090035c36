// The Okul controller's section of the project, its start checks with their messages, the
// frame step of a run that cannot go on, and the cluster's "Okul" requests.
#include "calibration/okul/OkulTestKit.h"

#include "core/util/JsonWriter.h"
#include "calibration/okul/OkulCameraBinding.h"
#include "calibration/okul/OkulRegistration.h"
#include "calibration/okul2/VorexaDotPattern.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "core/wiring/Registrar.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "stage/objects/VVideoScreen.h"
#include "stage/objects/ProjectorCalibrationOutput.h"
#include "ui/CapturedLog.h"
#include "support/StandInMachineEntry.h"
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetSyncConnection.h"
#include "core/wiring/Subsystems.h"

#include <rapidjson/document.h>

#include <fstream>
#include "support/StepUntil.h"

using namespace okultest;

namespace
{
// The project file's writer settings.
JsonWriter::Style FileStyle()
{
    JsonWriter::Style s;
    s.maxDecimalPlaces = 8;
    return s;
}

std::string Written(const OkulController& c)
{
    std::string out;
    JsonWriter w(out, FileStyle());
    c.WriteJson(w);
    return out;
}

// What the project kept of a section it could not read: the value written back as parsed.
std::string KeptAsRead(const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    std::string out;
    JsonWriter w(out, FileStyle());
    WriteJsonValue(w, d);
    return out;
}

void Read(OkulController& c, const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    ASSERT_FALSE(d.HasParseError()) << text;
    c.ReadJson(d);
}

const char* const kStored =
    R"({"Virtual": false, "ViewType": 2, "SelectionType": 1, "HelperShow": true, "HelperLabels": false,)"
    R"( "IncludeOkulPts": false, "Spacing": 48, "ProjectorLoop": 3, "CameraLoop": 2, "Kernel": 10, "Iterations": 40,)"
    R"( "Epsilon": 0.00025, "Range": [30.5, 120], "Advanced": true, "Thr.White": 100, "Thr.Black": 150,)"
    R"( "Thr.Auto": false, "Delta.Fix": false, "Delta": 7, "Expert": true, "Zoom.0": 3.5, "Zoom.1": 1.25,)"
    R"( "Pan.0": [-100.5, 20], "Pan.1": [4, -8.25]})";
}  // namespace

TEST_F(OkulTest, SectionRoundTripsByteForByteAndKeepsWhatEarlierSavesKeptAsRead)
{
    // A section saved until now was written back as it had been read; read and written by the
    // controller it comes out the same, and again after a second round.
    const std::string kept = KeptAsRead(kStored);
    Read(*okul, kStored);
    EXPECT_EQ(Written(*okul), kept);
    OkulController again;
    Read(again, Written(*okul));
    EXPECT_EQ(Written(again), kept);
    // The defaults, written and read back, stay the defaults.
    OkulController fresh, read;
    Read(read, Written(fresh));
    EXPECT_EQ(Written(read), Written(fresh));
    EXPECT_EQ(Written(fresh),
              R"({"Virtual": false,"ViewType": 0,"SelectionType": 0,"HelperShow": false,"HelperLabels": false,)"
              R"("IncludeOkulPts": true,"Spacing": 96,"ProjectorLoop": 1,"CameraLoop": 1,"Kernel": 14,"Iterations": 30,)"
              R"("Epsilon": 0.0001,"Range": [20.0, 150.0],"Advanced": false,"Thr.White": 128,"Thr.Black": 196,)"
              R"("Thr.Auto": true,"Delta.Fix": true,"Delta": 10,"Expert": false,"Zoom.0": 2.0,"Zoom.1": 2.0,)"
              R"("Pan.0": [-128.0, -64.0],"Pan.1": [-128.0, -64.0]})");
    // A section whose numbers were written with their fractions keeps them.
    const std::string withFractions = Written(fresh);
    EXPECT_EQ(KeptAsRead(withFractions), withFractions);
}

TEST_F(OkulTest, OlderAndOddSectionsReadAsTheirLayoutSays)
{
    struct Case
    {
        const char* what;
        const char* json;
        std::function<void(const OkulController&)> check;
    };
    const Case cases[] = {
        {"no key keeps every default", "{}", [](const OkulController& c) {
             EXPECT_EQ(c.Spacing, 96);
             EXPECT_EQ(c.Range, glm::vec2(20.0f, 150.0f));
         }},
        {"a number for Range is ignored", R"({"Range": 5})", [](const OkulController& c) {
             EXPECT_EQ(c.Range, glm::vec2(20.0f, 150.0f));
         }},
        {"a short Range is ignored", R"({"Range": [5]})", [](const OkulController& c) {
             EXPECT_EQ(c.Range, glm::vec2(20.0f, 150.0f));
         }},
        {"Pause makes the projector loop 1", R"({"Pause": true, "ProjectorLoop": 5})", [](const OkulController& c) {
             EXPECT_EQ(c.ProjectorLoop.Value(), 1);
         }},
        {"Zoom and Pan of the older layout reach the projector canvas only",
         R"({"Zoom": 5, "Zoom.0": 7, "Zoom.1": 9, "Pan": [1, 2], "Pan.1": [3, 4]})", [](const OkulController& c) {
             EXPECT_EQ(c.TileView.zoom[0], 5.0f);
             EXPECT_EQ(c.TileView.zoom[1], 2.0f);
             EXPECT_EQ(c.TileView.pan[0], glm::vec2(1.0f, 2.0f));
             EXPECT_EQ(c.TileView.pan[1], glm::vec2(-128.0f, -64.0f));
         }},
        {"Virtual on loads off", R"({"Virtual": true})", [](const OkulController& c) {
             EXPECT_FALSE(c.Virtual.Value());
         }},
        {"an Epsilon beyond a float's range leaves the epsilon", R"({"Epsilon": 1e300})", [](const OkulController& c) {
             EXPECT_FLOAT_EQ(c.Epsilon, 0.0001f);
         }},
        // The window's combos would show the nearest choice ("Saved images", "Manual") while the
        // tiles showed the live feed and a click added no point.
        {"a source or point choice beyond the choices is passed over", R"({"ViewType": 3, "SelectionType": 2})",
         [](const OkulController& c) {
             EXPECT_EQ(c.ViewType, 0);
             EXPECT_EQ(c.SelectionType, 0);
         }},
        {"a negative source or point choice is passed over", R"({"ViewType": -1, "SelectionType": -1})",
         [](const OkulController& c) {
             EXPECT_EQ(c.ViewType, 0);
             EXPECT_EQ(c.SelectionType, 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CapturedLog log;
        OkulController controller;
        Read(controller, c.json);
        c.check(controller);
        EXPECT_TRUE(controller.PointSetsDirty.load());
        EXPECT_EQ(log.Has("Okul", "Okul virtual is disabled at the moment."), std::string(c.what) == "Virtual on loads off");
    }
}

TEST_F(OkulTest, CalibrationStartChecksRefuseWithTheirMessagesAndLeaveNoSession)
{
    struct Case
    {
        const char* what;
        std::function<void(OkulTest&)> build;
        const char* error;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no camera", [](OkulTest& t) { t.AddMappedProjector("P1", {64, 32}); }, "No active Okul camera component detected", {}},
        {"camera off", [](OkulTest& t) { t.AddCamera("C1", nullptr)->okul = false; t.AddMappedProjector("P1", {64, 32}); },
         "No active Okul camera component detected", {}},
        {"no projector", [](OkulTest& t) { t.AddCamera("C1", nullptr); }, "No active Projector component detected", {}},
        {"camera not streaming",
         [](OkulTest& t) {
             t.AddMappedProjector("P1", {64, 32});
             t.AddCamera("C1", nullptr)->device = OkulDevice_NotStreaming;
         },
         "Nothing to calibrate", {"\"C1\" not streaming and no offline data."}},
        {"projector not mapped",
         [](OkulTest& t) {
             VProjector* p = t.AddPlainProjector();
             p->Name.SetText("Loose");
             t.AddCamera("C1", p);
         },
         "Nothing to calibrate", {"\"Loose\" is not mapped."}},
        {"output not enabled",
         [](OkulTest& t) {
             t.AddMappedProjector("P1", {64, 32}, false);
             t.AddCamera("C1", nullptr);
         },
         "Nothing to calibrate", {"\"P1\" is mapped, but"}},
        {"custom pairs, nobody listed",
         [](OkulTest& t) {
             t.AddMappedProjector("P1", {64, 32});
             t.AddCamera("C1", nullptr);
             t.okul->Expert = true;
         },
         "No groups to calibrate", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.build(*this);
        EXPECT_FALSE(okul->StartCalibrationWorker(false));
        EXPECT_EQ(okul->ErrorText, c.error);
        EXPECT_EQ(okul->CalibrationStage.load(), 0);
        EXPECT_EQ(OkulSession(), nullptr);
        for (const std::string& line : c.lines) EXPECT_NE(okul->LogText().find(line), std::string::npos) << okul->LogText();
        // The next frame reports the error once.
        okul->Update();
        EXPECT_NE(okul->LogText().find(std::string("Error while calibrating: ") + c.error + "."), std::string::npos);
        EXPECT_EQ(okul->ErrorCode.load(), -1);
    }
}

TEST_F(OkulTest, ACaptureWithoutPartiesIsRefusedWithItsLine)
{
    struct Case
    {
        const char* what;
        std::function<void(OkulTest&)> build;
        const char* line;
    };
    const Case cases[] = {
        {"no camera", [](OkulTest&) {}, "No active Okul camera component detected."},
        {"camera not streaming", [](OkulTest& t) { t.AddCamera("C1", nullptr)->device = OkulDevice_NotStreaming; },
         "\"C1\" not streaming"},
        {"no projector", [](OkulTest& t) { t.AddCamera("C1", nullptr); }, "No active projector component detected."},
        {"projector outputs its calibration", [](OkulTest& t) {
             t.AddCamera("C1", nullptr);
             t.AddMappedProjector("P1", {64, 32})->SetCalibrationOutputMode(1);
         },
         "\"P1\" outputting calibration scene"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.build(*this);
        okul->GrabState = OkulGrab_Requested;
        ASSERT_TRUE(FramesUntilGrabIdle());
        EXPECT_NE(okul->LogText().find(c.line), std::string::npos) << okul->LogText();
        EXPECT_NE(okul->LogText().find("Failed to grab images."), std::string::npos);
        EXPECT_EQ(OkulSession(), nullptr);
    }
}

// A capture's groups: every projector with every camera in stage order, or with custom pairs
// each projector with the cameras that list it, a projector that none lists having no group;
// custom pairs that pair nothing are refused with "No groups to capture.".
TEST_F(OkulTest, ACapturesGroupsPairProjectorsWithTheCamerasThatSeeThem)
{
    const struct
    {
        const char* what;
        bool expert;
        // Per camera the projectors it lists, by their number (1, 2, 3).
        std::vector<std::vector<int>> lists;
        // Per group its projector and cameras, by their numbers; empty: refused.
        std::vector<std::pair<int, std::vector<int>>> groups;
    } cases[] = {
        {"every projector with every camera", false, {{}, {}}, {{1, {1, 2}}, {2, {1, 2}}, {3, {1, 2}}}},
        {"custom pairs", true, {{1}, {2, 1}}, {{1, {1, 2}}, {2, {2}}}},
        {"custom pairs that pair nothing", true, {{}, {}}, {}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        TearDown();
        SetUp();
        std::vector<VProjector*> projectors;
        for (const char* name : {"P1", "P2", "P3"}) projectors.push_back(AddMappedProjector(name, {64, 32}));
        std::vector<TestOkulCamera*> cameras;
        for (size_t i = 0; i < k.lists.size(); ++i)
        {
            cameras.push_back(AddCamera(i == 0 ? "C1" : "C2", projectors[0]));
            for (int p : k.lists[i]) cameras.back()->seen.push_back(projectors[size_t(p - 1)]->VXId());
        }
        okul->Expert = k.expert;
        okul->GrabState = OkulGrab_Start;
        okul->Update();
        if (k.groups.empty())
        {
            EXPECT_EQ(okul->GrabState.load(), OkulGrab_Failed);
            EXPECT_NE(okul->LogText().find("No groups to capture."), std::string::npos) << okul->LogText();
            EXPECT_EQ(OkulSession(), nullptr);
        }
        else
        {
            ASSERT_EQ(okul->GrabState.load(), OkulGrab_Grabbing);
            const std::shared_ptr<OkulCalibrateActor> session = OkulSession();
            ASSERT_NE(session, nullptr);
            ASSERT_EQ(session->groups.size(), k.groups.size());
            for (size_t g = 0; g < k.groups.size(); ++g)
            {
                SCOPED_TRACE(g);
                const OkulGroup& group = *session->groups[g];
                EXPECT_EQ(group.projector->projectorId, projectors[size_t(k.groups[g].first - 1)]->VXId());
                std::vector<ViewportActor*> seen, wanted;
                for (const auto& c : group.cameras) seen.push_back(c->camera);
                for (int c : k.groups[g].second) wanted.push_back(cameras[size_t(c - 1)]);
                EXPECT_EQ(seen, wanted);
            }
            okul->UserAbort = true;
        }
        ASSERT_TRUE(FramesUntilGrabIdle());
        EXPECT_EQ(OkulSession(), nullptr);
    }
}

// A machine has one calibration session: a grab does not start over a run that holds it (a
// calibration, an Okul v2 flow, the Primary's run served here), nor does its end release that
// run's session; and a calibration does not start while a grab is asked for.
TEST_F(OkulTest, AGrabAndACalibrationDoNotStartOverEachOthersRun)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    auto held = std::make_shared<OkulCalibrateActor>(1, false);
    ASSERT_TRUE(held->AddGroup(p, {c}));
    OkulSession() = held;
    okul->GrabState = OkulGrab_Start;
    ASSERT_TRUE(FramesUntilGrabIdle());
    EXPECT_EQ(OkulSession(), held) << "the other run keeps its session";
    EXPECT_EQ(okul->GrabThread, nullptr);
    EXPECT_NE(okul->LogText().find("A calibration run is in progress."), std::string::npos) << okul->LogText();
    EXPECT_NE(okul->LogText().find("Failed to grab images."), std::string::npos);
    OkulSession().reset();

    for (const int32_t state : {OkulGrab_Requested, OkulGrab_AskClear, OkulGrab_Start})
    {
        SCOPED_TRACE(state);
        okul->GrabState = state;
        EXPECT_FALSE(okul->StartCalibrationWorker(false));
        EXPECT_EQ(OkulSession(), nullptr);
        EXPECT_EQ(okul->CalibrationStage.load(), 0);
        EXPECT_EQ(okul->WorkerThread, nullptr);
    }
    okul->GrabState = OkulGrab_Idle;
    okul->calibrationWorker = [](OkulController& controller) { controller.CalibrationStage = 6; };
    ASSERT_TRUE(okul->StartCalibrationWorker(false)) << "with no grab on its way the calibration starts";
    EXPECT_TRUE(vxtest::StepUntil([&] { return okul->CalibrationStage.load() == 0; }, [&] { Frame(); }));
    EXPECT_EQ(OkulSession(), nullptr);
}

// Both starts refuse a projector shown twice (leaving its machine binding alone), a projector
// bound to a machine whose data connection is down, a Virtual run whose projectors observe
// nothing and, for a calibration, a working folder that cannot be made; each with its line and
// without a session left behind.
TEST_F(OkulTest, BothStartsRefuseWhatTheRunCannotReachWithTheirLines)
{
    StandInMachineEntry local, far;
    far.SetRole(1);
    far.SetAddress("10.0.0.2", "");
    struct ClearEntries
    {
        ~ClearEntries() { MachineEntryList().clear(); }
    } clearEntries;
    struct Case
    {
        const char* what;
        std::function<void(OkulTest&)> build;
        const char* captureLine;  // in the run's log, or in the program's log (category "Okul calibrate")
        const char* calibrationError;
        bool bindingSet;
    };
    const Case cases[] = {
        {"shown by two outputs",
         [](OkulTest& t) {
             VProjector* p = t.AddMappedProjector("P1", {64, 32});
             VideoOutput* second = t.outputs->AddVideoOutput(64, 32);
             std::vector<InputContentArea*> inputs{t.sources.back()->DefaultArea};
             second->AddBlocks(inputs, glm::vec2(0.0f), false);
             second->Bound.SetSilently(true);
             t.AddCamera("C1", p);
         },
         "\"P1\" mapped to more than 1 output.", "Nothing to calibrate", false},
        {"its machine not connected",
         [&far](OkulTest& t) {
             VProjector* p = t.AddMappedProjector("P1", {64, 32});
             t.outputs->Outputs.back()->Owner.SetSilently(&far);
             t.AddCamera("C1", p);
         },
         "\"P1\" not connected", "Could not create session. Not all parties connected.", true},
        {"virtual, observing nothing",
         [](OkulTest& t) {
             VProjector* p = t.AddMappedProjector("P1", {64, 32});
             t.AddCamera("C1", p);
             t.okul->Virtual.SetSilently(true);
         },
         "No viewport objects.", "No viewport objects", false},
        {"no working folder",
         [](OkulTest& t) {
             VProjector* p = t.AddMappedProjector("P1", {64, 32});
             t.AddCamera("C1", p);
             const fs::path file = t.okul->WorkingFolder().parent_path() / "not-a-folder";
             fs::create_directories(file.parent_path());
             std::ofstream(file) << "x";
             t.okul->workingFolderOverride = file / "okul";
         },
         nullptr, "Could not create working directories.", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MachineEntryList() = {&local, &far};
        c.build(*this);
        const uint32_t projector = OkulProjectors(true).front()->VXId();
        CapturedLog log;
        if (c.captureLine)
        {
            okul->GrabState = OkulGrab_Start;
            ASSERT_TRUE(FramesUntilGrabIdle());
            EXPECT_TRUE(okul->LogText().find(c.captureLine) != std::string::npos ||
                        log.Has("Okul calibrate", c.captureLine))
                << okul->LogText();
            EXPECT_NE(okul->LogText().find("Failed to grab images."), std::string::npos);
            EXPECT_EQ(OkulSession(), nullptr);
            EXPECT_EQ(okul->GrabThread, nullptr);
            EXPECT_EQ(OkulProjectorBinding(projector).empty(), !c.bindingSet);
            ClearOkulProjectorBindings();
        }
        EXPECT_FALSE(okul->StartCalibrationWorker(false));
        EXPECT_EQ(okul->ErrorText, c.calibrationError);
        EXPECT_EQ(OkulSession(), nullptr);
        EXPECT_EQ(okul->CalibrationStage.load(), 0);
        EXPECT_EQ(OkulProjectorBinding(projector).empty(), !c.bindingSet);
        MachineEntryList().clear();
    }
}

TEST_F(OkulTest, WithoutTheWorkerACalibrationEndsAsFailedAndReleasesEverything)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    AddCamera("C1", p);
    okul->calibrationWorker = nullptr;
    ASSERT_TRUE(okul->StartCalibrationWorker(false));
    ASSERT_NE(OkulSession(), nullptr);
    EXPECT_TRUE(okul->Busy());
    vxtest::StepUntil([&] { return okul->CalibrationStage.load() == 0; }, [&] { Frame(); });
    EXPECT_EQ(okul->CalibrationStage.load(), 0);
    EXPECT_EQ(OkulSession(), nullptr);
    EXPECT_EQ(okul->WorkerThread, nullptr);
    EXPECT_NE(okul->LogText().find("Error while calibrating: Calibration worker not available."), std::string::npos);
    EXPECT_EQ(p->CalibrationMode(), 0) << "the projector's calibration output is off again";
}

TEST_F(OkulTest, RunFromNodeMarksOnlyItsPartiesAndRemembersTheNodeOnlyWhenStarted)
{
    VProjector* a = AddMappedProjector("A", {64, 32});
    VProjector* b = AddMappedProjector("B", {64, 32});
    TestOkulCamera* c1 = AddCamera("C1", a);
    TestOkulCamera* c2 = AddCamera("C2", a);
    b->Okul.SetSilently(false);
    int groupsSeen = 0;
    okul->calibrationWorker = [&groupsSeen](OkulController& c) {
        groupsSeen = static_cast<int>(OkulSession()->groups.size());
        c.CalibrationStage = 6;
    };
    // Spacing 16 over 64 x 32: 4 x 2 grid points per camera, all seen.
    ASSERT_TRUE(okul->RunFromNode(77, true, 16, {b}, {c2}));
    EXPECT_TRUE(a->Okul.Value()) << "marks restored";
    EXPECT_FALSE(b->Okul.Value());
    EXPECT_TRUE(c1->okul);
    ASSERT_EQ(okul->OverrideGrids.size(), 2u);
    EXPECT_EQ(okul->OverrideGrids[0]->entries.size(), 8u);
    EXPECT_EQ(okul->PendingNodes, std::vector<uint32_t>{77});
    vxtest::StepUntil([&] { return okul->CalibrationStage.load() == 0; }, [&] { Frame(); });
    EXPECT_EQ(groupsSeen, 1);
    EXPECT_TRUE(okul->PendingNodes.empty());
    EXPECT_TRUE(okul->OverrideGrids.empty());

    // A start that fails frees the grid at once and remembers nothing.
    c1->device = c2->device = OkulDevice_NotStreaming;
    EXPECT_FALSE(okul->RunFromNode(78, true, 16, {}, {}));
    EXPECT_TRUE(okul->OverrideGrids.empty());
    EXPECT_TRUE(okul->PendingNodes.empty());
    // Spacing -1 or manual points: no grid.
    c1->device = c2->device = OkulDevice_Streaming;
    okul->calibrationWorker = [](OkulController& c) { c.CalibrationStage = 6; };
    ASSERT_TRUE(okul->RunFromNode(79, true, -1, {}, {}));
    EXPECT_TRUE(okul->OverrideGrids.empty());
}

TEST_F(OkulTest, HelperPointSetsFollowTheirSwitchesAndTheChosenList)
{
    TestOkulCamera* c1 = AddCamera("C1", nullptr);
    TestOkulCamera* c2 = AddCamera("C2", nullptr);
    c1->automated = {{{1, 2, 3}, {0.5f, 0.5f}}, {{4, 5, 6}, {0.1f, 0.1f}}};
    c2->manual = {{{7, 8, 9}, {0.2f, 0.2f}}};
    std::vector<std::vector<glm::vec3>> sets;
    okul->RebuildPointSets();
    EXPECT_TRUE(okul->PointSets().empty()) << "helpers off";
    EXPECT_FALSE(okul->GetHelperLabelPoints(sets));
    okul->HelperShow = true;
    okul->RebuildPointSets();
    ASSERT_EQ(okul->PointSets().size(), 1u) << "only C1 has auto-generated points";
    EXPECT_EQ(okul->PointSets()[0]->positions[1], glm::vec3(4, 5, 6));
    EXPECT_FALSE(okul->GetHelperLabelPoints(sets)) << "labels off";
    okul->HelperLabels = true;
    sets.clear();
    EXPECT_TRUE(okul->GetHelperLabelPoints(sets));
    EXPECT_EQ(sets.size(), 1u);
    okul->SelectionType = 1;
    okul->RebuildPointSets();
    ASSERT_EQ(okul->PointSets().size(), 1u);
    EXPECT_EQ(okul->PointSets()[0]->positions[0], glm::vec3(7, 8, 9));
    // Drawn into a real target without a GL error.
    GlFboRef target = vxtest::MakeTarget(64, 32);
    vxtest::BeginTarget(*target);
    okul->DrawPointSets();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OkulTest, SavedCameraImagesAreFoundByTheCameraIdOnly)
{
    TestOkulCamera* c = AddCamera("C1", nullptr);
    std::vector<std::filesystem::path> list;
    EXPECT_FALSE(okul->FindSavedCameraImages(*c, list)) << "no folder";
    const std::filesystem::path images = okul->WorkingFolder() / "Stage1_CameraImages";
    std::filesystem::create_directories(images / ("C" + std::to_string(c->VXId()) + "_folder.png"));
    for (const std::string& name : {"C" + std::to_string(c->VXId()) + "_P1_IMG000.png",
                                    "C" + std::to_string(c->VXId()) + "_P1_IMG001.jpg", std::string("C999999_P1_IMG000.png")})
        std::ofstream(images / name) << "x";
    EXPECT_TRUE(okul->FindSavedCameraImages(*c, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].filename(), "C" + std::to_string(c->VXId()) + "_P1_IMG000.png");
    // Removing by extension leaves the stage folders alone.
    std::ofstream(okul->WorkingFolder() / "a.png") << "x";
    std::ofstream(okul->WorkingFolder() / "b.png") << "x";
    okul->RemoveFilesByExtension(".png");
    EXPECT_FALSE(std::filesystem::exists(okul->WorkingFolder() / "a.png"));
    EXPECT_TRUE(std::filesystem::exists(images / ("C" + std::to_string(c->VXId()) + "_P1_IMG000.png")));
    EXPECT_NE(okul->LogText().find("Removed 2 files."), std::string::npos);
}

// ---- the cluster's requests ---------------------------------------------------------------------

TEST_F(OkulTest, RequestsOfThePrimaryDriveTheProjectorsOfThisMachine)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    EXPECT_EQ(BuildOkulRequest(p->VXId(), 8, 5), "{\"Object\":" + std::to_string(p->VXId()) + ",\"Stage\":8,\"Args\":5}\n");
    const auto request = [&](uint32_t id, int stage, int args) { return BuildOkulRequest(id, stage, args) + "|"; };

    EXPECT_TRUE(ApplyOkulProjectorRequest(request(p->VXId(), 3, -1))) << "stop without a session";
    EXPECT_EQ(OkulSession(), nullptr);
    EXPECT_TRUE(ApplyOkulProjectorRequest(request(p->VXId(), 2, -1)));
    EXPECT_TRUE(ApplyOkulProjectorRequest(request(p->VXId(), 2, -1)));
    ASSERT_NE(OkulSession(), nullptr);
    EXPECT_EQ(OkulSession()->groups.size(), 1u) << "one client for the projector";
    EXPECT_EQ(p->CalibrationMode(), 6);
    p->SetCalibrationOutputMode(9);
    p->UpdateFrame();
    ASSERT_TRUE(vxtest::StepUntil([&] { return !p->CalibrationOutput().WorkerRunning(); },
                                  [&] { p->UpdateFrame(); }));
    EXPECT_TRUE(ApplyOkulProjectorRequest(request(p->VXId(), 8, 5)));
    EXPECT_EQ(p->CalibrationOutput().PatternIndex(), 5);
    EXPECT_EQ(p->CalibrationMode(), 8);
    EXPECT_TRUE(ApplyOkulProjectorRequest(request(p->VXId(), 3, -1)));
    EXPECT_EQ(OkulSession(), nullptr);
    EXPECT_EQ(p->CalibrationMode(), 0);

    CapturedLog log;
    EXPECT_FALSE(ApplyOkulProjectorRequest(request(c->VXId(), 2, -1))) << "a camera is no projector";
    EXPECT_FALSE(ApplyOkulProjectorRequest(request(999999, 2, -1)));
    EXPECT_FALSE(ApplyOkulProjectorRequest("{\"Object\": 1, \"Stage\": 2}|")) << "Args missing";
    EXPECT_FALSE(ApplyOkulProjectorRequest("not json|"));
    EXPECT_TRUE(log.Has("Vornet", "Couldn't parse request"));
    // On the Primary: a report without a session is taken and changes nothing.
    EXPECT_TRUE(HandleOkulRequest(request(p->VXId(), 6, -1)));
    EXPECT_FALSE(HandleOkulRequest(request(999999, 6, -1)));
    EXPECT_FALSE(HandleOkulRequest("{"));
    EXPECT_TRUE(log.Has("Vornet", "Couldn't parse Okul request"));
    // With a session, the report reaches the projector's client; an unknown one nothing.
    OkulSession() = std::make_shared<OkulCalibrateActor>(1, false);
    ASSERT_TRUE(OkulSession()->AddGroup(p, {c}));
    EXPECT_FALSE(OkulSession()->AddGroup(p, {c})) << "a projector has one group";
    EXPECT_FALSE(OkulSession()->AddGroup(p, {}));
    EXPECT_TRUE(HandleOkulRequest(request(p->VXId(), 6, -1)));
    EXPECT_TRUE(OkulSession()->groups[0]->projector->IsReady());
    EXPECT_FALSE(OkulSession()->SetProjectorPattern(12345, 6));
}

// A capture of this machine holds the session its thread walks: a Primary's request for a
// projector here neither joins that projector into the capture nor ends it, and the capture
// goes on to the end with its own groups.
TEST_F(OkulTest, RequestsOfThePrimaryLeaveARunOfThisMachineAlone)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    AddCamera("C1", p);
    VProjector* served = AddMappedProjector("P2", {64, 32});
    served->Okul.SetSilently(false);
    const auto request = [&](int stage) { return BuildOkulRequest(served->VXId(), stage, -1) + "|"; };

    okul->GrabState = OkulGrab_Requested;
    ASSERT_TRUE(vxtest::StepUntil([&] { return OkulSession() != nullptr; }, [&] { Frame(); })) << okul->LogText();
    const std::shared_ptr<OkulCalibrateActor> run = OkulSession();
    const size_t groups = run->groups.size();
    ASSERT_EQ(groups, 1u);
    {
        CapturedLog log;
        for (const int stage : {2, 8, 3})
        {
            SCOPED_TRACE(stage);
            EXPECT_FALSE(ApplyOkulProjectorRequest(request(stage)));
            EXPECT_EQ(OkulSession(), run) << "the capture keeps its session";
            EXPECT_EQ(run->groups.size(), groups) << "and its groups";
            EXPECT_EQ(served->CalibrationMode(), 0) << "the projector goes on showing its picture";
        }
        EXPECT_TRUE(log.Has("Vornet", "Okul request 2 for \"P2\" is refused: a calibration run of this machine is in progress"));
    }
    ASSERT_TRUE(FramesUntilGrabIdle()) << okul->LogText();
    EXPECT_NE(okul->LogText().find("Images grabbed!"), std::string::npos) << okul->LogText();
    EXPECT_EQ(OkulSession(), nullptr);

    // Once the capture is over, the Primary's run is served again.
    EXPECT_TRUE(ApplyOkulProjectorRequest(request(2)));
    EXPECT_EQ(served->CalibrationMode(), 6);
    EXPECT_TRUE(ApplyOkulProjectorRequest(request(3)));
    EXPECT_EQ(OkulSession(), nullptr);
    EXPECT_EQ(served->CalibrationMode(), 0);
}

// On a machine that is not the Primary, the projectors' answers go to the Primary only for the
// session that serves its run: those of a run of this machine are that run's own, and a
// Primary's run with a client for the same projector would take them for its own answers.
TEST_F(OkulTest, OnlyTheSessionThatServesThePrimaryReportsToIt)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    AddCamera("C1", p);
    std::vector<std::string> reports;
    struct LinksBack
    {
        ~LinksBack() { GetOkulClusterLinks() = OkulClusterLinks{}; }
    } linksBack;
    GetOkulClusterLinks().isPrimary = [] { return false; };
    GetOkulClusterLinks().sendToPrimary = [&reports](const std::string& payload) {
        reports.push_back(payload);
        return true;
    };
    okul->GrabState = OkulGrab_Requested;
    const bool idle = FramesUntilGrabIdle();
    const std::string log = okul->LogText();
    ASSERT_TRUE(idle) << log;
    EXPECT_NE(log.find("Images grabbed!"), std::string::npos) << log;
    EXPECT_TRUE(reports.empty()) << reports.size() << " reports, the first " << (reports.empty() ? std::string() : reports.front());

    // The Primary's start: the projector's answer is its report.
    ASSERT_TRUE(ApplyOkulProjectorRequest(BuildOkulRequest(p->VXId(), 2, -1) + "|"));
    ASSERT_TRUE(vxtest::StepUntil([&] { return !reports.empty(); }, [&] { Frame(); }));
    EXPECT_EQ(reports.front(), BuildOkulRequest(p->VXId(), 6, -1) + "|");
    EXPECT_TRUE(ApplyOkulProjectorRequest(BuildOkulRequest(p->VXId(), 3, -1) + "|"));
}

// A machine that serves the Primary's run holds its projectors in their calibration output
// until the Primary's stop. A Primary that is gone mid-run never sends it: when the cluster
// loses the link to it (announced or not), or another machine takes its role, the served run
// ends here, with its line, the projectors show their picture again and this machine's own
// runs are no longer refused. While the link stands the run goes on.
TEST_F(OkulTest, AServedRunEndsWhenTheClusterLosesItsPrimary)
{
    enum Gone { LinkLost, LeavingAnnounced, RoleMoved };
    const struct
    {
        Gone gone;
        const char* why;
    } cases[] = {
        {LinkLost, "the link to the Primary was lost"},
        {LeavingAnnounced, "the Primary left"},
        {RoleMoved, "another machine is the Primary now"},
    };
    VProjector* p = AddMappedProjector("P1", {64, 32});
    AddCamera("C1", p);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The Okul controller and its cluster links as the program's start-up makes them.
        Registrar r;
        r.Register(Subsystem_Okul, RegisterOkulController, UnregisterOkulController);
        ASSERT_TRUE(r.Run(ControllerRow::OkulController));
        ASSERT_NE(GetOkulController(), nullptr);
        // This machine a Secondary of the group of the Primary at 127.0.0.2, linked to it.
        VornetController vornet{true};
        GetMachineList().ResetForStart();
        SetVornetController(&vornet);
        struct ClusterBack
        {
            ~ClusterBack()
            {
                GetMachineList().ResetForStart();
                SetVornetController(nullptr);
            }
        } clusterBack;
        vornet.takeOver = [](bool, VorexaDeviceNode*) {};
        VorexaDeviceNode& primary = GetMachineList().Append();
        primary.info.DataAddr = primary.info.SyncAddr = "127.0.0.2";
        primary.info.role = MachineRole_Primary;
        primary.info.MachineName = "peer";
        primary.SetName("Peer");
        VorexaDeviceNode& backup = GetMachineList().Append();
        backup.info.DataAddr = backup.info.SyncAddr = "127.0.0.3";
        backup.info.role = MachineRole_Backup;
        backup.info.MachineName = "backup";
        backup.SetName("Backup");
        vornet.SetLocalRole(MachineRole_Secondary, false);
        VorexaDeviceNode& local = GetMachineList().Local();
        local.SetGroupName("peer");
        primary.SetGroupName("peer");
        backup.SetGroupName("peer");
        VornetDataConnection farData;
        VornetSyncConnection farSync;
        ASSERT_TRUE(farData.Connect("127.0.0.2", local.info.DataAddr, local.info.PortData));
        ASSERT_TRUE(farSync.Connect("127.0.0.2", local.info.SyncAddr, local.info.PortSync));
        const auto deviceFrames = [&](auto done) {
            return vxtest::StepUntil(done, [&] {
                for (const auto& entry : GetMachineList().Entries()) entry->UpdateConnections();
                farData.Update();
                farSync.Update();
                Frame();
            });
        };
        ASSERT_TRUE(deviceFrames([&] { return local.IsConnected(false) && farData.Announced(); }));

        CapturedLog log;
        // The Primary's run: this machine's projector started and blanked for it.
        ASSERT_TRUE(ApplyOkulProjectorRequest(BuildOkulRequest(p->VXId(), OkulRequest_Start, -1) + "|"));
        ASSERT_TRUE(ApplyOkulProjectorRequest(BuildOkulRequest(p->VXId(), OkulRequest_Disable, -1) + "|"));
        ASSERT_NE(OkulSession(), nullptr);
        ASSERT_TRUE(OkulSession()->ServesPrimary);
        ASSERT_NE(p->CalibrationMode(), 0);
        for (int i = 0; i < 5; ++i)
        {
            for (const auto& entry : GetMachineList().Entries()) entry->UpdateConnections();
            farData.Update();
            farSync.Update();
            Frame();
        }
        EXPECT_NE(OkulSession(), nullptr) << "the run goes on while its Primary is there";
        EXPECT_NE(p->CalibrationMode(), 0);

        switch (c.gone)
        {
        case LinkLost:
        case LeavingAnnounced:
            if (c.gone == LeavingAnnounced) local.disconnectMemo = 5;
            farData.Cancel();
            farSync.Cancel();
            break;
        case RoleMoved:
        {
            const std::string swap = std::string("{\"Data\":{\"From\":\"127.0.0.2\",\"To\":\"127.0.0.3\",\"NewRole\":") +
                                     std::to_string(MachineRole_Primary) + "}}";
            ASSERT_TRUE(vornet.HandleRoleSwap(swap, &primary.info.DataAddr));
            break;
        }
        }
        // The cluster's own verdict on the loss first, then what it left of the run.
        ASSERT_TRUE(deviceFrames([&] {
            const std::string text = log.Text();
            return text.find("Unexpectedly disconnected from Primary. Resolving...") != std::string::npos ||
                   text.find("Expected disconnect.") != std::string::npos ||
                   text.find("RoleSwap message resolved.") != std::string::npos;
        })) << log.Text();
        EXPECT_EQ(OkulSession(), nullptr) << "the served run ended";
        EXPECT_TRUE(log.Has("Okul", std::string("The calibration run served for the Primary ended: ") + c.why + "."));
        EXPECT_EQ(p->CalibrationMode(), 0) << "the projector shows its picture again";
        // Without the session this machine's own runs start again ("A calibration run is in
        // progress." is the answer while one is held).
        farData.Cancel();
        farSync.Cancel();
    }
    SetOkulController(okul.get());
}

// A capture begun on the Primary is this machine's own run: when the machine stops being the
// Primary while it runs, the capture goes on to its end with its own groups, its projectors'
// answers stay its own (none goes to the new Primary as a report), and its end stops its
// clients and lets the session go, after which the new Primary's requests are served.
TEST_F(OkulTest, ACaptureOfAPrimaryThatStepsDownEndsAsItsOwnRun)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    AddCamera("C1", p);
    bool primary = true;
    std::vector<std::string> reports;
    struct LinksBack
    {
        ~LinksBack() { GetOkulClusterLinks() = OkulClusterLinks{}; }
    } linksBack;
    GetOkulClusterLinks().isPrimary = [&primary] { return primary; };
    GetOkulClusterLinks().sendToPrimary = [&reports](const std::string& payload) {
        reports.push_back(payload);
        return true;
    };
    okul->GrabState = OkulGrab_Requested;
    ASSERT_TRUE(vxtest::StepUntil([&] { return okul->GrabState.load() == OkulGrab_Grabbing; }, [&] { Frame(); }))
        << okul->LogText();
    const std::shared_ptr<OkulCalibrateActor> run = OkulSession();
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->ServesPrimary);
    primary = false;
    ASSERT_TRUE(FramesUntilGrabIdle()) << okul->LogText();
    EXPECT_NE(okul->LogText().find("Images grabbed!"), std::string::npos) << okul->LogText();
    EXPECT_EQ(OkulSession(), nullptr) << "the run's end lets its session go";
    EXPECT_EQ(p->CalibrationMode(), 0) << "and its projector shows its picture again";
    EXPECT_TRUE(reports.empty()) << reports.size() << " answers of this machine's run reported";

    ASSERT_TRUE(ApplyOkulProjectorRequest(BuildOkulRequest(p->VXId(), 2, -1) + "|"));
    ASSERT_NE(OkulSession(), nullptr);
    EXPECT_TRUE(OkulSession()->ServesPrimary);
    EXPECT_TRUE(ApplyOkulProjectorRequest(BuildOkulRequest(p->VXId(), 3, -1) + "|"));
    EXPECT_EQ(OkulSession(), nullptr);
}

// A run on another machine names its dot cell size with the request for dots: the projector's
// machine makes the dots the run counts and decodes, whatever its own Okul setting is; a request
// that names none (-1) leaves this machine's own.
TEST_F(OkulTest, ARequestForDotsMakesThemWithTheCellSizeOfTheRunThatAsks)
{
    VProjector* p = AddMappedProjector("P1", {240, 120});
    const auto request = [&](int stage, int args) { return BuildOkulRequest(p->VXId(), stage, args) + "|"; };
    const auto makeDots = [&](int args) {
        EXPECT_TRUE(ApplyOkulProjectorRequest(request(10, args)));
        p->UpdateFrame();
        EXPECT_TRUE(vxtest::StepUntil([&] { return !p->CalibrationOutput().WorkerRunning(); }, [&] { p->UpdateFrame(); }));
        return p->CalibrationOutput().Patterns().size();
    };
    ASSERT_TRUE(ApplyOkulProjectorRequest(request(2, -1)));
    const auto runs = MakeDotPattern(240, 120, 8);
    const auto own = MakeDotPattern(240, 120, GetProjectorCalibrationLink().DotBoxSize());
    ASSERT_TRUE(runs && own);
    ASSERT_NE(runs->DotImageCount(), own->DotImageCount());
    EXPECT_EQ(makeDots(8), static_cast<size_t>(runs->DotImageCount())) << "made with this machine's own cell size";
    EXPECT_EQ(makeDots(-1), static_cast<size_t>(own->DotImageCount()));
    EXPECT_TRUE(ApplyOkulProjectorRequest(request(3, -1)));
}

// A Primary asks a projector only to start, stop, blank, un-blank, make its patterns or show
// one; any other number in a request (a reply code, a state, a stray value) leaves the show's
// picture alone and is refused.
TEST_F(OkulTest, ARequestWithACodeNoPrimarySendsLeavesTheProjectorAsItWas)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    const auto request = [&](int stage) { return BuildOkulRequest(p->VXId(), stage, -1) + "|"; };
    for (const int stage : {0, 1, 6, 7, 12, -1, 12345})
    {
        SCOPED_TRACE(stage);
        CapturedLog log;
        EXPECT_FALSE(ApplyOkulProjectorRequest(request(stage)));
        EXPECT_EQ(p->CalibrationMode(), 0) << "the projector goes on showing its picture";
        EXPECT_EQ(OkulSession(), nullptr);
        EXPECT_TRUE(log.Has("Vornet", "Okul request " + std::to_string(stage) + " for \"P1\" is not one to carry out"));
    }
    // Before a start, the projector shows its picture and takes no other request of a run.
    for (const int stage : {4, 5, 8, 9, 10, 11})
    {
        SCOPED_TRACE(stage);
        CapturedLog log;
        EXPECT_FALSE(ApplyOkulProjectorRequest(request(stage)));
        EXPECT_EQ(p->CalibrationMode(), 0);
        EXPECT_FALSE(p->CalibrationOutput().WorkerRunning());
        EXPECT_TRUE(log.Has("Vornet", "Okul request " + std::to_string(stage) + " for \"P1\" comes before its start"));
    }
    // The codes a run sends still drive it.
    EXPECT_TRUE(ApplyOkulProjectorRequest(request(2)));
    EXPECT_EQ(p->CalibrationMode(), 6);
    EXPECT_TRUE(ApplyOkulProjectorRequest(request(5)));
    EXPECT_EQ(p->CalibrationMode(), 6);
    EXPECT_TRUE(ApplyOkulProjectorRequest(request(3)));
    EXPECT_EQ(p->CalibrationMode(), 0);
}

TEST_F(OkulTest, SessionOperationsWithoutTheirCurrentPartiesSayWhy)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    OkulCalibrateActor session(1, false);
    cv::Mat image;
    EXPECT_EQ(session.ShowPattern(0), 2);
    EXPECT_EQ(session.GetCameraFrame(image), 2);
    EXPECT_TRUE(session.AllGroupsReady()) << "an empty session passes";
    ASSERT_TRUE(session.AddGroup(p, {c}));
    session.SelectGroup(0);
    EXPECT_EQ(session.ShowPattern(-3), 0);
    EXPECT_EQ(session.currentPattern, 0) << "a negative index shows pattern 0";
    session.currentCamera = session.groups[0]->cameras[0].get();
    EXPECT_EQ(session.GetCameraFrame(image), 1) << "no frame yet";
}

// A camera client's mask is where the camera's rendered view shows the stage, on the picture as
// the camera delivers it, top row first: a surface in the upper half of the view is usable
// there and nowhere else, for the frames of a real camera and for the camera's own render.
TEST_F(OkulTest, ACamerasMaskLiesWhereItsViewShowsTheStage)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f, 0.0f, 3.0f));
    root->AddActor(camera);
    camera->Resolution.SetSilently({64, 32});
    // A screen above the camera's axis: it fills the top of the view and leaves the bottom empty.
    auto* plane = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f, 0.6f, 0.0f), glm::ivec2(64, 32));
    plane->Size.SetSilently({3.0f, 1.0f, 0.01f});
    root->AddActor(plane);
    root->UpdateTransforms();
    ASSERT_TRUE(camera->TryAddObservedObjects({plane}));
    ASSERT_TRUE(p->TryAddObservedObjects({plane}));
    BindOkulCameraLinks();
    camera->Okul.SetSilently(true);
    camera->GrabRequested = true;
    camera->UpdateFrame();
    const cv::Mat view = camera->TakeGrabbedImage();
    ASSERT_FALSE(view.empty());
    cv::Mat seen;
    cv::extractChannel(view, seen, 3);
    const int top = seen.rows / 8, bottom = seen.rows - 1 - seen.rows / 8, middle = seen.cols / 2;
    ASSERT_GT(seen.at<uint8_t>(top, middle), 0) << "the plane fills the top of the camera's view";
    ASSERT_EQ(seen.at<uint8_t>(bottom, middle), 0) << "and leaves its bottom empty";

    // Virtual mode: no device needs to stream, as here.
    okul->Virtual.SetSilently(true);
    okul->calibrationWorker = nullptr;
    ASSERT_TRUE(okul->StartCalibrationWorker(false)) << okul->ErrorText;
    ASSERT_NE(OkulSession(), nullptr);
    const std::vector<VOkulCameraClient*> clients = OkulSession()->GetCameraClients();
    ASSERT_EQ(clients.size(), 1u);
    const cv::Mat& mask = clients[0]->mask;
    ASSERT_EQ(mask.size(), seen.size());
    EXPECT_EQ(mask.at<uint8_t>(top, middle), 255) << "usable where the camera sees the plane";
    EXPECT_EQ(mask.at<uint8_t>(bottom, middle), 0) << "not where it sees nothing";
    cv::Mat expected;
    cv::threshold(seen, expected, 1, 255, cv::THRESH_BINARY);
    EXPECT_EQ(cv::countNonZero(expected != mask), 0) << "the mask is the view's coverage, row for row";
    vxtest::StepUntil([&] { return okul->CalibrationStage.load() == 0; }, [&] { Frame(); });
    UnbindOkulCameraLinks();
}

// In Virtual mode a capture takes the camera's render of the stage as its frame: the picture its
// tile shows, in the RGBA order of every colour frame the capture turns grey, top row first.
TEST_F(OkulTest, AVirtualFrameIsTheCamerasRenderInRgbaTopRowFirstTakenOnce)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f, 0.0f, 3.0f));
    root->AddActor(camera);
    camera->Resolution.SetSilently({64, 32});
    auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f, 0.6f, 0.0f), glm::ivec2(64, 32));
    screen->Size.SetSilently({3.0f, 1.0f, 0.01f});
    root->AddActor(screen);
    root->UpdateTransforms();
    // The screen shows its edit colour, one whose red and blue differ.
    screen->SetContentOverrideMode(ContentOverride_EditColor);
    screen->ResetFrameContent();
    screen->UpdateFrame();
    ASSERT_TRUE(camera->TryAddObservedObjects({screen}));
    BindOkulCameraLinks();
    OkulCalibrateActor session(1, true);
    ASSERT_TRUE(session.AddGroup(p, {camera}));
    session.SelectGroup(0);
    session.currentCamera = session.groups[0]->cameras[0].get();
    session.currentCamera->RequestFrame(true);
    for (int i = 0; i < 4 && camera->CaptureState.load() != OkulCamera_Ready; ++i) camera->UpdateFrame();
    ASSERT_EQ(camera->CaptureState.load(), OkulCamera_Ready);
    cv::Mat frame;
    ASSERT_EQ(session.GetCameraFrame(frame), 0);
    ASSERT_EQ(frame.type(), CV_8UC4);
    cv::Mat shown;
    ASSERT_TRUE(ReadTextureAsShown(camera->GetContentTexture()->View(), shown));
    const cv::Vec4b seen = shown.at<cv::Vec4b>(shown.rows / 8, shown.cols / 2);
    ASSERT_EQ(seen[3], 255) << "the screen fills the top of the view";
    ASSERT_NE(seen[0], seen[2]) << "in a colour whose red and blue differ";
    EXPECT_EQ(cv::countNonZero(frame.reshape(1) != shown.reshape(1)), 0) << "the frame is the picture, channel for channel";
    // The render is taken with the frame: without a new one there is nothing to take.
    cv::Mat again;
    EXPECT_EQ(session.GetCameraFrame(again), 1);
    EXPECT_TRUE(again.empty());
    UnbindOkulCameraLinks();
}

// A projector made with the id 0 (a hand-edited file names it) waits for a real id, and until
// it has one it can be asked for nothing: its requests go by id. The session refuses it at once,
// where its client would have waited for answers until the run's time-out.
TEST_F(OkulTest, AProjectorWithTheIdZeroIsRefusedAtOnce)
{
    auto* p = CreateObject<VProjector>(0u, glm::vec3(0.0f), 2);
    root->AddActor(p);
    p->Name.SetText("P0");
    ASSERT_EQ(p->VXId(), kPendingObjectId);
    TestOkulCamera* c = AddCamera("C1", p);
    CapturedLog log;
    OkulCalibrateActor session(1, false);
    EXPECT_FALSE(session.AddGroup(p, {c}));
    EXPECT_EQ(session.AddProjectorOnly(p), nullptr);
    EXPECT_TRUE(session.groups.empty());
    EXPECT_TRUE(log.Has("Okul calibrate", "\"P0\" has no object id and cannot be calibrated"));
    // The others are taken as before.
    VProjector* other = AddMappedProjector("P1", {64, 32});
    EXPECT_TRUE(session.AddGroup(other, {c}));
}

namespace {
// A 64x64 viewport with no floor, looking straight down at the origin.
void AimFromAbove(StageViewport& viewport)
{
    viewport.Resize(64, 64);
    viewport.look.drawFloor = false;
    viewport.LookAt({0.001f, 0.5f, 0.0f}, {0, 0, 0});
}

// Places camera c off to the side with its one helper point at the origin, shown as a sphere.
void ShowOneHelperAtOrigin(TestOkulCamera* c, OkulController& okul)
{
    c->Position.SetSilently(glm::vec3(-40.0f, 0.0f, -40.0f));
    c->automated = {{{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f}}};
    okul.HelperShow = true;
    okul.RebuildPointSets();
    GetObjectsWindow().BuildHelperSphere();
}
} // namespace

// The viewport draws the helper spheres over its stage: seen from above, a camera's point at
// the origin is a spot of the camera's colour in the middle of the picture.
TEST_F(OkulTest, TheViewportDrawsTheHelperSpheresInTheCamerasColour)
{
    TestOkulCamera* c = AddCamera("C1", nullptr);
    ShowOneHelperAtOrigin(c, *okul);
    StageViewport viewport;
    AimFromAbove(viewport);
    viewport.links.drawCalibrationHelpers = [this] { okul->DrawPointSets(); };
    viewport.DrawFrame();
    std::vector<unsigned char> pixels(64 * 64 * 4);
    glBindTexture(GL_TEXTURE_2D, viewport.GetImageTexture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto at = [&pixels](int x, int y) {
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * 64 + x) * 4];
        return glm::ivec3(p[0], p[1], p[2]);
    };
    const glm::ivec3 sky = at(2, 2);
    const glm::ivec3 sphere = at(32, 32);
    EXPECT_NE(sphere, sky);
    EXPECT_GT(sphere.g, sphere.r + 60) << "green of the camera";
    viewport.links.drawCalibrationHelpers = nullptr;
    viewport.DrawFrame();
    glBindTexture(GL_TEXTURE_2D, viewport.GetImageTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(at(32, 32), at(2, 2)) << "without the link nothing is drawn there";
}

// The viewport keeps its last picture while nothing it draws from has changed; the helper
// spheres are among what it draws. On a stage left without a calibration camera (nothing the
// picture could not be kept for), the spheres that camera's points made go with the next
// rebuild.
TEST_F(OkulTest, TheViewportDropsTheHelperSpheresOfACameraThatWent)
{
    TestOkulCamera* c = AddCamera("C1", nullptr);
    ShowOneHelperAtOrigin(c, *okul);
    StageViewport viewport;
    AimFromAbove(viewport);
    // As the Okul registration binds them on the program's viewport.
    viewport.links.drawCalibrationHelpers = [this] { okul->DrawPointSets(); };
    viewport.links.calibrationHelpersKey = [this](std::vector<float>& key) { okul->AppendPointSetsKey(key); };
    std::vector<unsigned char> pixels(64 * 64 * 4);
    auto centreIsSky = [&] {
        viewport.DrawFrame();
        glBindTexture(GL_TEXTURE_2D, viewport.GetImageTexture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        auto at = [&pixels](int x, int y) {
            const unsigned char* q = &pixels[(static_cast<size_t>(y) * 64 + x) * 4];
            return glm::ivec3(q[0], q[1], q[2]);
        };
        return at(32, 32) == at(2, 2);
    };
    EXPECT_FALSE(centreIsSky()) << "the camera's sphere";
    EraseFromList(root->ActorCollection, static_cast<ViewportActor*>(c), false);
    EXPECT_FALSE(centreIsSky()) << "the sets are not rebuilt yet";
    okul->RebuildPointSets();
    ASSERT_TRUE(okul->PointSets().empty());
    EXPECT_TRUE(centreIsSky()) << "a stale sphere of a camera that went";
    viewport.links.drawCalibrationHelpers = nullptr;
    viewport.links.calibrationHelpersKey = nullptr;
}

// The run's links on the stage's own Okul camera: its part in the run, the capture handshake of
// a session's client, the projectors it covers and its auto-generated points.
TEST_F(OkulTest, TheLinksReachTheStagesOkulCamera)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f, 1.0f, 3.0f));
    root->AddActor(camera);
    BindOkulCameraLinks();
    const OkulCameraLinks& links = GetOkulCameraLinks();
    camera->Okul.SetSilently(false);
    EXPECT_TRUE(OkulCameras(true).empty());
    links.setTakesPart(*camera, true);
    ASSERT_EQ(OkulCameras(true).size(), 1u);
    EXPECT_EQ(links.deviceState(*camera), OkulDevice_None) << "no device bound";

    OkulCalibrateActor session(1, false);
    ASSERT_TRUE(session.AddGroup(p, {camera}));
    VOkulCameraClient& client = *session.groups[0]->cameras[0];
    client.Start(false);
    EXPECT_EQ(camera->CaptureState.load(), OkulCamera_Ready);
    EXPECT_TRUE(client.IsReady());
    client.Stop();
    EXPECT_EQ(camera->CaptureState.load(), OkulCamera_Idle);

    okul->AddCameraProjector(*p, *camera);
    okul->AddCameraProjector(*p, *camera);
    EXPECT_EQ(links.projectors(*camera), std::vector<uint32_t>{p->VXId()}) << "added once";
    okul->RemoveCameraProjector(*p, *camera);
    EXPECT_TRUE(camera->Projectors.Empty());

    links.setAutoPoints(*camera, {{{1, 2, 3}, {0.25f, 0.5f}}});
    ASSERT_EQ(camera->AutomatedPoints.size(), 1u);
    const std::vector<OkulCameraPoint> points = links.points(*camera, false);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].world, glm::vec3(1, 2, 3));
    EXPECT_EQ(points[0].position, glm::vec2(0.25f, 0.5f));
    UnbindOkulCameraLinks();
}

// A projector with "Okul" on draws the cameras' captured point sets, as spheres in the
// camera's colour where its lens sees them, into its picture and into the wireframe overlay of
// its calibration picture; with "Okul" off it does not.
TEST_F(OkulTest, AProjectorTakingPartDrawsTheCapturedPointSets)
{
    TestOkulCamera* c = AddCamera("C1", nullptr);
    c->Color.SetSilently({0.0f, 1.0f, 0.0f});
    c->automated = {{{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f}}};
    okul->HelperShow = true;
    okul->RebuildPointSets();
    GetObjectsWindow().BuildHelperSphere();
    // The projector 2 m in front of the point, looking at it; it observes a surface that is
    // hidden, so that only the point sets reach its picture.
    VProjector* p = AddProjector({0.0f, 0.0f, 2.0f}, 9);
    VPrimitive* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -5.0f), PrimitiveType_Plane);
    root->AddActor(plane);
    plane->Hidden.SetSilently(true);
    root->UpdateTransforms();
    ASSERT_TRUE(p->TryAddObservedObjects({plane}));
    p->BuildDefaultNodeProgram();
    const struct
    {
        const char* picture;
        bool calibration;
    } rows[] = {{"its picture", false}, {"the calibration picture's wireframe overlay", true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.picture);
        p->RenderCalibrationPoints.SetSilently(row.calibration);
        p->RenderWireframe.SetSilently(row.calibration);
        auto centre = [&] {
            p->ResetFrameContent();
            p->UpdateFrame();
            const cv::Mat picture =
                row.calibration ? ReadFramebuffer(p->PoseSetup->CalibrationPicture) : ReadPicture(*p);
            EXPECT_FALSE(picture.empty());
            if (picture.empty()) return glm::ivec4(-1);
            const cv::Vec4b px = picture.at<cv::Vec4b>(picture.rows / 2, picture.cols / 2);
            return glm::ivec4(px[0], px[1], px[2], px[3]);
        };
        const auto green = [](glm::ivec4 px) { return px.g > 200 && px.r < 60 && px.b < 60; };
        p->Okul.SetSilently(true);
        const glm::ivec4 on = centre();
        EXPECT_TRUE(green(on)) << "the camera's green sphere: " << on.r << " " << on.g << " " << on.b;
        EXPECT_EQ(on.a, 255);
        p->Okul.SetSilently(false);
        const glm::ivec4 off = centre();
        EXPECT_FALSE(green(off)) << "not taking part: no sphere";
        if (!row.calibration)
        {
            EXPECT_EQ(off, glm::ivec4(0)) << "nothing but the hidden surface";
        }
    }
}

// A project reset puts the calibration's settings back to their defaults, through the reset
// step the Okul registration plugs in; the helper labels switch is the user's and stays.
TEST_F(OkulTest, TheProjectResetRestoresTheSettingsButKeepsTheHelperLabels)
{
    Registrar r;
    RegisterOkulController(r);
    okul->Expert = okul->HelperShow = okul->HelperLabels = okul->Advanced = true;
    okul->IncludeOkulPts = okul->ThrAuto = okul->DeltaFix = false;
    okul->ViewType = okul->SelectionType = 2;
    okul->Spacing = 40;
    okul->Kernel = okul->Iterations = 3;
    okul->Epsilon = 0.5f;
    okul->Range = glm::vec2(1.0f, 2.0f);
    okul->ThrWhite = okul->ThrBlack = 7;
    okul->Delta = 1;
    int ran = 0;
    for (const Registrar::ResetEntry& entry : r.Resets())
        if (entry.step == 18)
        {
            entry.work();
            ++ran;
        }
    ASSERT_EQ(ran, 1);
    EXPECT_FALSE(okul->Expert);
    EXPECT_FALSE(okul->HelperShow);
    EXPECT_EQ(okul->ViewType, 0);
    EXPECT_EQ(okul->SelectionType, 0);
    EXPECT_TRUE(okul->IncludeOkulPts);
    EXPECT_EQ(okul->Spacing, 96);
    EXPECT_EQ(okul->Kernel, 14);
    EXPECT_EQ(okul->Iterations, 30);
    EXPECT_FLOAT_EQ(okul->Epsilon, 0.0001f);
    EXPECT_EQ(okul->Range, glm::vec2(30.0f, 150.0f));
    EXPECT_FALSE(okul->Advanced);
    EXPECT_EQ(okul->ThrWhite, 128);
    EXPECT_EQ(okul->ThrBlack, 196);
    EXPECT_TRUE(okul->ThrAuto);
    EXPECT_EQ(okul->Delta, 10);
    EXPECT_TRUE(okul->DeltaFix);
    EXPECT_TRUE(okul->HelperLabels);
}

// The progress dialogs name each step by its label and fill each bar by the step: the camera's
// bar is full at step 3 ("Done ...") and falls back to 4 / 11 when filtering starts; a step
// beyond the labels shows no text.
TEST(OkulProgress, EachStepHasItsLabelAndItsShareOfTheBar)
{
    struct Case
    {
        OkulProgressBar bar;
        int step;
        float fraction;
    } cases[] = {
        {OkulBar_GrabbingProjector, 0, 0.0f},   {OkulBar_GrabbingProjector, 2, 0.5f},
        {OkulBar_GrabbingProjector, 4, 1.0f},   {OkulBar_GrabbingCamera, 1, 1.0f / 3.0f},
        {OkulBar_GrabbingCamera, 3, 1.0f},      {OkulBar_CalibratingOverall, 3, 0.5f},
        {OkulBar_CalibratingOverall, 6, 1.0f},  {OkulBar_CalibratingProjector, 4, 0.5f},
        {OkulBar_CalibratingProjector, 8, 1.0f}, {OkulBar_CalibratingCamera, 2, 2.0f / 3.0f},
        {OkulBar_CalibratingCamera, 3, 1.0f},   {OkulBar_CalibratingCamera, 4, 4.0f / 11.0f},
        {OkulBar_CalibratingCamera, 11, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(OkulProgressFraction(c.bar, c.step), c.fraction) << c.bar << " step " << c.step;

    EXPECT_STREQ(OkulCalibrationStageLabel(0), "Idle");
    EXPECT_STREQ(OkulCalibrationStageLabel(4), "Collecting data ...");
    EXPECT_STREQ(OkulCalibrationStageLabel(6), "Cleanup ...");
    EXPECT_STREQ(OkulProjectorStageLabel(2), "Generating graycodes ...");
    EXPECT_STREQ(OkulProjectorStageLabel(8), "Computing frustum ...");
    EXPECT_STREQ(OkulCameraStageLabel(3), "Done ...");
    EXPECT_STREQ(OkulCameraStageLabel(4), "Filtering points ...");
    EXPECT_STREQ(OkulCameraStageLabel(11), "Exporting decoded points ...");
    for (int beyond : {-1, 12})
        EXPECT_STREQ(OkulCameraStageLabel(beyond), "") << beyond;
    EXPECT_STREQ(OkulCalibrationStageLabel(7), "");
    EXPECT_STREQ(OkulProjectorStageLabel(9), "");
}

// A project closed while a capture runs (the project reset, as the program's start-up binds
// it): the run ends, every client is stopped, so the projectors leave their calibration
// output, and the session goes.
TEST_F(OkulTest, ClosingTheProjectMidRunStopsTheRunsProjectors)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    AddCamera("C1", p);
    Registrar r;
    r.Register(Subsystem_Okul, RegisterOkulController, UnregisterOkulController);
    ASSERT_TRUE(r.Run(ControllerRow::OkulController));
    OkulController* bound = GetOkulController();
    ASSERT_NE(bound, nullptr);
    bound->workingFolderOverride = folders.DataDir() / "okul-bound";
    bound->waitLimitMs = 20000;
    // The stage's test cameras in place of the camera devices the registration binds.
    BindTestCameraLinks();
    const auto frame = [&] {
        bound->Update();
        for (VProjector* s : StageProjectors()) s->UpdateFrame();
        for (VideoOutput* o : outputs->Outputs)
            if (o) o->NotePresentedFrame();
        for (ViewportActor* c : OkulCameras(false))
            if (auto* t = AsTestCamera(*c)) t->Step();
    };
    bound->GrabState = OkulGrab_Requested;
    ASSERT_TRUE(vxtest::StepUntil([&] { return OkulSession() != nullptr && p->CalibrationMode() != 0; }, frame))
        << bound->LogText();

    for (const Registrar::ResetEntry& reset : r.Resets()) reset.work();
    RunOkulMainThreadCalls();
    EXPECT_EQ(OkulSession(), nullptr);
    EXPECT_EQ(p->CalibrationMode(), 0) << "the projector still shows its calibration output";
    // The next frames wind the capture's state down; nothing starts the projector again.
    EXPECT_TRUE(vxtest::StepUntil([&] { return !bound->Busy(); }, frame)) << bound->LogText();
    EXPECT_EQ(p->CalibrationMode(), 0);
}
