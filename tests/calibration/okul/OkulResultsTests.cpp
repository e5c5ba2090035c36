// Calibration results reach real projectors in one undo step, or the results file in Virtual mode.
#include "calibration/okul/OkulResults.h"
#include "calibration/okul/OkulRigKit.h"
#include "calibration/okul/OkulWorker.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/ProjectorStageKit.h"
#include "calibration/pose/PoseSetupModel.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "logicdata/LogicRegistration.h"
#include "stage/outputs/OutputsRegistration.h"
#include "render/RenderTestKit.h"
#include "stage/StageTestKit.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/objects/VProjector.h"
#include "support/TestFolders.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace
{
class OkulResultsTest : public calibrationkit::ProjectorStageTest
{
protected:
    void SetUp() override
    {
        ProjectorStageTest::SetUp();
        if (HasFatalFailure()) return;
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
    }
    void TearDown() override
    {
        SetProjectorCalibrationLink(nullptr);
        ProjectorStageTest::TearDown();
    }

    VProjector* AddProjector(const char* name, float x)
    {
        VProjector* p = CreateObjectWithNewId<VProjector>(glm::vec3(x, 1.0f, 5.0f), 9);
        root->AddActor(p);
        p->Name.SetText(name);
        p->Resolution.SetSilently({1920, 1080});
        p->OnOwnPropertyChanged(PropId_Resolution);
        p->UpdateWorldMatrix();
        return p;
    }

    OkulCalibrationResult ResultFor(VProjector& p, const glm::vec3& position, float hfovDegrees)
    {
        OkulCalibrationResult r;
        r.projectorId = p.VXId();
        r.projectorName = p.Name.Text();
        r.resolution = {1920, 1080};
        r.position = position;
        r.orientation = glm::normalize(glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0)) *
                                       glm::angleAxis(glm::radians(-8.0f), glm::vec3(1, 0, 0)));
        r.vfov = static_cast<float>(2.0 * std::atan(std::tan(0.5 * glm::radians(hfovDegrees)) / (16.0 / 9.0)) *
                                    180.0 / graycoderig::kPi);
        r.hshift = 0.1f;
        r.vshift = -0.05f;
        r.error = 0.25f;
        r.status = 0;
        for (int i = 0; i < 8; ++i)
        {
            r.projectorPoints.emplace_back(100.0f + 200.0f * i, 90.0f + 100.0f * i);
            r.worldPoints.emplace_back(0.5f * i, 0.25f * i, -1.0f);
        }
        r.outOfRange = r.HorizontalFov() > 150.0f || r.HorizontalFov() < 20.0f;
        return r;
    }

};

PoseSetupModel* ModelOf(VProjector& p)
{
    return p.PoseSetup ? dynamic_cast<PoseSetupModel*>(p.PoseSetup->EnsureContent()) : nullptr;
}
} // namespace

// Every result in range moves its projector, with its pairs, and the whole application is one
// undo step; a result out of range is logged with its horizontal angle and leaves its
// projector alone.
TEST_F(OkulResultsTest, ResultsApplyInOneUndoStep)
{
    VProjector* a = AddProjector("Left", -2.0f);
    VProjector* b = AddProjector("Right", 2.0f);
    VProjector* wide = AddProjector("Wide", 0.0f);
    const glm::vec3 aBefore = a->Position.current, bBefore = b->Position.current, wideBefore = wide->Position.current;
    const float aHfovBefore = a->HFov.current;
    std::vector<OkulCalibrationResult> results = {ResultFor(*a, {-1.5f, 2.0f, 6.0f}, 55.0f),
                                                  ResultFor(*b, {1.5f, 2.2f, 6.5f}, 48.0f),
                                                  ResultFor(*wide, {0.0f, 3.0f, 3.0f}, 160.0f)};
    ASSERT_TRUE(results[2].outOfRange);
    const size_t historyBefore = undo->History().size();

    graycoderig::QuietHost host;
    vxtest::TempFolder folder;
    ApplyOkulResults(results, OkulWorkerSettings{}, folder.Path(), host);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(host.Logged("FOV for \"Wide\" out of range (160.00 deg)."));

    EXPECT_NEAR(glm::length(a->Position.current - glm::vec3(-1.5f, 2.0f, 6.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(b->Position.current - glm::vec3(1.5f, 2.2f, 6.5f)), 0.0f, 1e-5f);
    EXPECT_NEAR(a->HFov.current, 55.0f, 0.01f);
    EXPECT_NEAR(a->HShift.current, 10.0f, 1e-4f);
    EXPECT_NEAR(a->VShift.current, -5.0f, 1e-4f);
    EXPECT_EQ(wide->Position.current, wideBefore);
    EXPECT_EQ(undo->History().size(), historyBefore + 1);

    PoseSetupModel* model = ModelOf(*a);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->VirtualPoints.size(), 8u);
    ASSERT_EQ(model->ProjectedPoints.size(), 8u);
    EXPECT_EQ(model->SolveStatus, 0);
    EXPECT_NEAR(static_cast<float>(model->ResultError), 0.25f, 1e-6f);
    EXPECT_EQ(model->VirtualPoints[2].name, "Point 3");
    EXPECT_NEAR(static_cast<float>(model->ProjectedPoints[1].screen[0]), 300.0f / 1920.0f, 1e-6f);
    EXPECT_EQ(model->ProjectedPoints[1].virtualPointId, static_cast<int64_t>(model->VirtualPoints[1].id));
    EXPECT_EQ(model->BuildCorrespondences().size(), 8u);
    PoseSetupModel* wideModel = ModelOf(*wide);
    ASSERT_NE(wideModel, nullptr);
    EXPECT_TRUE(wideModel->VirtualPoints.empty());

    const std::string pairs = a->PoseSetup->ContentJson();

    // Undo gives the projectors their poses and their points back together; redo both again.
    ASSERT_TRUE(undo->Undo());
    EXPECT_NEAR(glm::length(a->Position.current - aBefore), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(b->Position.current - bBefore), 0.0f, 1e-5f);
    EXPECT_NEAR(a->HFov.current, aHfovBefore, 1e-4f);
    EXPECT_TRUE(model->VirtualPoints.empty());
    EXPECT_TRUE(model->ProjectedPoints.empty());
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(a->PoseSetup->ContentJson(), pairs);
    EXPECT_EQ(model->BuildCorrespondences().size(), 8u);
}

// Virtual mode writes the results file and moves no projector.
TEST_F(OkulResultsTest, VirtualModeWritesTheResultsFileOnly)
{
    VProjector* a = AddProjector("Left", -2.0f);
    const glm::vec3 before = a->Position.current;
    std::vector<OkulCalibrationResult> results = {ResultFor(*a, {-1.5f, 2.0f, 6.0f}, 55.0f)};
    OkulWorkerSettings settings;
    settings.virtualMode = true;
    settings.kernel = 12;
    graycoderig::QuietHost host;
    vxtest::TempFolder folder;
    const auto working = folder / "okul";
    const size_t historyBefore = undo->History().size();
    ApplyOkulResults(results, settings, working, host);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(a->Position.current, before);
    EXPECT_EQ(undo->History().size(), historyBefore);
    const auto path = working / "okulVirtual_results.json";
    EXPECT_TRUE(host.Logged("OkulVirtual calibration results exported to \"" + path.string() + "\"."));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document d;
    d.Parse(text.str().c_str());
    ASSERT_TRUE(d.IsObject());
    EXPECT_EQ(d["Params"]["Kernel size"].GetInt(), 12);
    EXPECT_TRUE(d["Params"]["Thr.auto"].GetBool());
    const auto& r = d["Results"][0];
    EXPECT_STREQ(r["Projector"].GetString(), "Left");
    EXPECT_NEAR(r["Orientation"]["Loc"][2].GetDouble(), 6.0, 1e-5);
    EXPECT_NEAR(r["Frustum"]["HShift"].GetDouble(), 0.1, 1e-6);
    EXPECT_EQ(r["Data"]["Point count"].GetInt(), 8);
    // Arrays stay on one line.
    EXPECT_NE(text.str().find("\"Loc\": ["), std::string::npos);

    // A folder that cannot be made is logged as a failed export.
    std::ofstream(folder / "blocked") << "a file, not a folder";
    std::vector<OkulCalibrationResult> again = {ResultFor(*a, {0.0f, 0.0f, 0.0f}, 55.0f)};
    EXPECT_FALSE(WriteOkulResults(again, settings, folder / "blocked" / "okul", host));
    EXPECT_TRUE(host.Logged("Failed to export OkulVirtual calibration results to \"" +
                            (folder / "blocked" / "okul" / "okulVirtual_results.json").string() + "\"."));
}

// A run whose fit came out as no number (a degenerate set of points gives NaN or infinity) still
// writes a results file that reads back: each value that is no number is written as null, and
// the other values of the file stay what they were.
TEST_F(OkulResultsTest, ValuesThatAreNoNumberAreWrittenAsNullAndTheFileReadsBack)
{
    VProjector* a = AddProjector("Left", -2.0f);
    VProjector* b = AddProjector("Right", 2.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<OkulCalibrationResult> results = {ResultFor(*a, {-1.5f, 2.0f, 6.0f}, 55.0f),
                                                  ResultFor(*b, {1.5f, 2.2f, 6.5f}, 48.0f)};
    results[0].vfov = nan;
    results[0].error = inf;
    results[0].position.y = -inf;
    results[0].hshift = nan;
    OkulWorkerSettings settings;
    settings.virtualMode = true;
    graycoderig::QuietHost host;
    vxtest::TempFolder folder;
    const auto working = folder / "okul";
    ApplyOkulResults(results, settings, working, host);
    std::ifstream in(working / "okulVirtual_results.json");
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document d;
    d.Parse(text.str().c_str());
    ASSERT_FALSE(d.HasParseError()) << text.str();
    ASSERT_TRUE(d.IsObject());
    ASSERT_TRUE(d["Results"].IsArray());
    ASSERT_EQ(d["Results"].Size(), 2u);
    const auto& bad = d["Results"][0];
    EXPECT_STREQ(bad["Projector"].GetString(), "Left");
    EXPECT_TRUE(bad["Frustum"]["VFov"].IsNull());
    EXPECT_TRUE(bad["Frustum"]["HShift"].IsNull());
    EXPECT_NEAR(bad["Frustum"]["VShift"].GetDouble(), -0.05, 1e-6);
    EXPECT_TRUE(bad["Data"]["Reprojection error"].IsNull());
    EXPECT_EQ(bad["Data"]["Point count"].GetInt(), 8);
    ASSERT_EQ(bad["Orientation"]["Loc"].Size(), 3u);
    EXPECT_NEAR(bad["Orientation"]["Loc"][0].GetDouble(), -1.5, 1e-5);
    EXPECT_TRUE(bad["Orientation"]["Loc"][1].IsNull());
    EXPECT_NEAR(bad["Orientation"]["Loc"][2].GetDouble(), 6.0, 1e-5);
    const auto& good = d["Results"][1];
    EXPECT_STREQ(good["Projector"].GetString(), "Right");
    EXPECT_NEAR(good["Data"]["Reprojection error"].GetDouble(), 0.25, 1e-6);
    EXPECT_NEAR(good["Orientation"]["Loc"][1].GetDouble(), 2.2, 1e-5);
}

// A run's pairs replace the projector's points the way the pose setup replaces them: the
// selection of the points that went names none of the new ones.
TEST_F(OkulResultsTest, ResultsClearThePointSelection)
{
    VProjector* a = AddProjector("Left", -2.0f);
    std::vector<OkulCalibrationResult> first = {ResultFor(*a, {-1.5f, 2.0f, 6.0f}, 55.0f)};
    graycoderig::QuietHost host;
    vxtest::TempFolder folder;
    ApplyOkulResults(first, OkulWorkerSettings{}, folder.Path(), host);
    PoseSetupModel* model = ModelOf(*a);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->ProjectedPoints.size(), 8u);
    model->SelectedProjectedIndex = 3;
    model->SelectedVirtualIndex = 5;

    std::vector<OkulCalibrationResult> second = {ResultFor(*a, {-1.0f, 2.5f, 6.0f}, 50.0f)};
    ApplyOkulResults(second, OkulWorkerSettings{}, folder.Path(), host);
    ASSERT_EQ(model->ProjectedPoints.size(), 8u);
    EXPECT_EQ(model->SelectedProjectedIndex, -1);
    EXPECT_EQ(model->SelectedVirtualIndex, -1);
}
