// The warp-and-blend object: its new state, the grid rebuilt when the subdivision changes (with
// undo), levels kept within the engine's limit, the engine following the settings, and JSON
// (round trip, older files and hostile values).
#include "mapping/WarpAndBlend.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "stage/canvas/MappingRegistration.h"
#include "support/ObjectRecordText.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
class WarpAndBlendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
        warp = CreateObjectWithNewId<WarpAndBlend>();
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        registrar.reset();
        SetUndoController(nullptr);
        undo.reset();
    }

    static std::string Json(VXObject& object) { return vxtest::ObjectRecordText(object); }
    void Read(const std::string& text)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        ASSERT_FALSE(doc.HasParseError()) << text;
        warp->ReadJson(doc);
    }
    std::vector<glm::vec2> Shown() const
    {
        std::vector<glm::vec2> out;
        for (size_t i = 0; i < warp->Engine->GetNumControlPoints(); ++i) out.push_back(warp->Engine->GetControlPoint(i));
        return out;
    }
    std::vector<glm::vec2> Raw() const
    {
        std::vector<glm::vec2> out;
        for (size_t i = 0; i < warp->Engine->GetNumControlPoints(); ++i) out.push_back(warp->Engine->GetControlPointRaw(i));
        return out;
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    WarpAndBlend* warp = nullptr;
};
}  // namespace

TEST_F(WarpAndBlendTest, ANewObjectIsATwoByTwoGridWithItsBoundariesAtTheEdges)
{
    EXPECT_EQ(warp->VXType, VXType_WarpAndBlend);
    const uint32_t order[] = {183, 184, 185, 220, 221, 222, 223, 224, 225, 226};
    ASSERT_EQ(warp->Properties.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(warp->Properties[i]->PropertyId, order[i]);
    EXPECT_EQ(warp->Engine->GetNumControlPoints(), 4u);
    ASSERT_EQ(warp->Points.Entries.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(warp->Points.Entries[static_cast<size_t>(k)].index, k);
    EXPECT_EQ(warp->Shown(glm::vec2(0.0f), glm::vec2(1.0f), 1), glm::vec2(1.0f, 0.0f));  // corner 1: upper right
    EXPECT_EQ(warp->Shown(glm::vec2(0.0f), glm::vec2(1.0f), 3), glm::vec2(0.0f, 1.0f));  // corner 3: bottom left

    rapidjson::Document doc;
    doc.Parse(Json(*warp).c_str());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_EQ(doc["VXType"].GetInt(), 13);
    auto numbers = [&](const char* key) {
        std::vector<double> out;
        for (const auto& v : doc[key].GetArray()) out.push_back(v.GetDouble());
        return out;
    };
    EXPECT_EQ(numbers("SPoints"), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(numbers("Bounds"), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(numbers("Splits"), (std::vector<double>{0, 0}));
    EXPECT_EQ(numbers("Points"), (std::vector<double>{0, 0, 0, 1, 1, 0, 2, 1, 1, 3, 0, 1}));
    EXPECT_EQ(doc["Helpers.Size"].GetInt(), 16);
    EXPECT_EQ(warp->Engine->MarkerRadius, 16);
    EXPECT_DOUBLE_EQ(doc["Exponent"].GetDouble(), 2.0);
    EXPECT_DOUBLE_EQ(doc["LuminanceValue"].GetDouble(), 0.5);
}

TEST_F(WarpAndBlendTest, OneMoreColumnKeepsTheCornersAndPlacesTheNewPointsInsideTheQuadAndUndoesAsOneStep)
{
    // A quad that is not the picture: the new points follow it.
    const glm::vec2 corners[4] = {{0.1f, 0.1f}, {0.9f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.8f}};
    for (size_t i = 0; i < 4; ++i) warp->Engine->SetControlPoint(i, corners[i]);
    const std::vector<glm::vec2> before = Raw();
    undo->ClearHistory();

    warp->CommitSplits({1, 0});
    EXPECT_EQ(warp->Splits.Value(), glm::ivec2(1, 0));
    EXPECT_EQ(warp->Columns(), 3u);
    EXPECT_EQ(warp->Rows(), 2u);
    ASSERT_EQ(warp->Points.Entries.size(), 6u);
    EXPECT_EQ(undo->History().size(), 1u);
    // Corner indices of 3 × 2: 0 upper left, 1 upper right, 4 bottom right, 5 bottom left.
    const size_t cornerIndex[4] = {0, 1, 4, 5};
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(warp->IsCorner(cornerIndex[k]));
        EXPECT_NEAR(glm::distance(warp->Engine->GetControlPoint(cornerIndex[k]), corners[k]), 0.0f, 1e-5f) << k;
    }
    // The new grid points sit at their regular places (0.5, 0) and (0.5, 1) of the quad.
    EXPECT_EQ(warp->Engine->GetControlPointRaw(2), glm::vec2(0.5f, 0.0f));
    EXPECT_EQ(warp->Engine->GetControlPointRaw(3), glm::vec2(0.5f, 1.0f));
    EXPECT_EQ(warp->Engine->GetControlPoint(2), warp->Engine->Project({0.5f, 0.0f}));

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Splits.Value(), glm::ivec2(0, 0));
    EXPECT_EQ(warp->Engine->GetNumControlPoints(), 4u);
    EXPECT_EQ(warp->Points.Entries.size(), 4u);
    const std::vector<glm::vec2> after = Raw();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(glm::distance(after[i], before[i]), 0.0f, 1e-5f) << i;
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(warp->Engine->GetNumControlPoints(), 6u);
    EXPECT_EQ(warp->Splits.Value(), glm::ivec2(1, 0));
    // The redo gives back the grid the edit made: the quad where it was and the new points at
    // their places inside it.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(glm::distance(warp->Engine->GetControlPoint(cornerIndex[k]), corners[k]), 0.0f, 1e-5f) << k;
    EXPECT_NEAR(glm::distance(warp->Engine->GetControlPointRaw(2), glm::vec2(0.5f, 0.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(warp->Engine->GetControlPointRaw(3), glm::vec2(0.5f, 1.0f)), 0.0f, 1e-5f);
}

// A change of the levels, undone and redone, gives back each grid point for point, also when
// the two grids hold as many points (3 x 2 and 2 x 3), where one grid's places read into the
// other would move its corners.
TEST_F(WarpAndBlendTest, ALevelChangeUndoneAndRedoneGivesBackEachGridPointForPoint)
{
    const struct
    {
        glm::ivec2 from, to;
    } cases[] = {{{1, 0}, {0, 1}}, {{0, 1}, {1, 0}}, {{0, 0}, {1, 1}}, {{1, 1}, {0, 0}}, {{1, 0}, {2, 0}}};
    const glm::vec2 corners[4] = {{0.1f, 0.1f}, {0.9f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.8f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << c.from.x << ", " << c.from.y << ") to (" << c.to.x << ", " << c.to.y << ")");
        warp->CommitSplits(c.from);
        // A quad that is not the picture and one grid point off its regular place.
        const size_t N = warp->Engine->GetNumControlPoints(), R = warp->Rows();
        const size_t cornerIndex[4] = {0, R - 1, N - 1, N - R};
        for (size_t k = 0; k < 4; ++k) warp->Engine->SetControlPoint(cornerIndex[k], corners[k]);
        for (size_t i = 0; i < N; ++i)
            if (!warp->IsCorner(i))
            {
                warp->Engine->SetControlPointRaw(i, warp->Engine->GetControlPointRaw(i) + glm::vec2(0.05f, 0.03f));
                break;
            }
        const std::vector<glm::vec2> before = Raw();
        undo->ClearHistory();
        warp->CommitSplits(c.to);
        const std::vector<glm::vec2> after = Raw();
        auto same = [](const std::vector<glm::vec2>& a, const std::vector<glm::vec2>& b) {
            if (a.size() != b.size()) return testing::AssertionFailure() << a.size() << " points, expected " << b.size();
            for (size_t i = 0; i < a.size(); ++i)
                if (glm::distance(a[i], b[i]) > 1e-5f)
                    return testing::AssertionFailure() << "point " << i << " at (" << a[i].x << ", " << a[i].y
                                                       << "), expected (" << b[i].x << ", " << b[i].y << ")";
            return testing::AssertionSuccess();
        };
        ASSERT_TRUE(undo->Undo());
        EXPECT_TRUE(same(Raw(), before)) << "after the undo";
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(warp->Splits.Value(), c.to);
        EXPECT_TRUE(same(Raw(), after)) << "after the redo";
    }
}

TEST_F(WarpAndBlendTest, LevelsAreRaisedToZeroAndKeptWithinTheEnginesPointLimitEverywhere)
{
    struct Case
    {
        glm::ivec2 asked, kept;
    } cases[] = {
        {{-2, 1}, {0, 1}}, {{3, 2}, {3, 2}}, {{40, 0}, {11, 0}}, {{31, 31}, {6, 6}}, {{-7, 40}, {0, 11}}, {{0, 12}, {0, 11}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.asked.x << "," << c.asked.y);
        // The editor's commit and the property's own callback.
        warp->CommitSplits(c.asked);
        EXPECT_EQ(warp->Splits.Value(), c.kept);
        EXPECT_EQ(warp->Engine->GetNumControlPoints(), warp->Columns() * warp->Rows());
        EXPECT_EQ(warp->Columns(), static_cast<size_t>(WarpAndBlend::PointsForLevel(c.kept.x)));
        EXPECT_EQ(warp->Rows(), static_cast<size_t>(WarpAndBlend::PointsForLevel(c.kept.y)));
        EXPECT_EQ(warp->Points.Entries.size(), warp->Engine->GetNumControlPoints());
        warp->CommitSplits({0, 0});
        warp->Splits.Set(c.asked);
        EXPECT_EQ(warp->Splits.Value(), c.kept);
        EXPECT_EQ(warp->Points.Entries.size(), warp->Columns() * warp->Rows());
        warp->CommitSplits({0, 0});
        // A stored file: the reader keeps the levels within the limit as well.
        Read("{\"Splits\": [" + std::to_string(c.asked.x) + ", " + std::to_string(c.asked.y) + "]}");
        EXPECT_EQ(warp->Splits.Value(), c.kept);
        EXPECT_EQ(warp->Engine->GetNumControlPoints(), warp->Columns() * warp->Rows());
        EXPECT_EQ(warp->Points.Entries.size(), warp->Engine->GetNumControlPoints());
        warp->CommitSplits({0, 0});
    }
    // Beyond the int range a stored level saturates rather than wrapping.
    Read(R"({"Splits": [1e12, -1e12]})");
    EXPECT_EQ(warp->Splits.Value(), glm::ivec2(11, 0));
}

TEST_F(WarpAndBlendTest, AFileWithMovedPointsReadsBackToTheSameRawValuesAndBytes)
{
    warp->CommitSplits({1, 1});
    warp->Engine->SetControlPoint(0, {0.05f, 0.1f});
    warp->Engine->SetControlPoint(8, {0.95f, 0.9f});
    warp->Engine->SetControlPoint(4, {0.55f, 0.45f});
    warp->WEnabled.SetSilently(true);
    warp->SEnabled.SetSilently(true);
    warp->Helpers.SetSilently(true);
    warp->Mode.SetSilently(warping::WarpMode_Linear);
    warp->HelpersSize.SetSilently(9);
    warp->Engine->MarkerRadius = 9;
    warp->BlendPoints.Points[0].value = 0.2f;
    warp->BlendPoints.Points[3].value = 0.75f;
    warp->Exponent.SetSilently(3.5f);
    warp->LuminanceValue.SetSilently(0.25f);
    const std::string json = Json(*warp);
    const std::vector<glm::vec2> raw = Raw();

    auto* other = CreateObjectWithNewId<WarpAndBlend>();
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    other->ReadJson(doc);
    ASSERT_EQ(other->Engine->GetNumControlPoints(), 9u);
    for (size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(other->Engine->GetControlPointRaw(i), raw[i]) << i;
    EXPECT_EQ(other->Engine->MarkerRadius, other->HelpersSize.Value());
    EXPECT_TRUE(other->Engine->WarpEnabled);
    EXPECT_TRUE(other->Engine->SoftEdge);
    EXPECT_TRUE(other->Engine->ShowGrid);
    EXPECT_EQ(other->Engine->Mode, warping::WarpMode_Linear);
    EXPECT_FLOAT_EQ(other->Engine->Edges[0], 0.2f);
    EXPECT_FLOAT_EQ(other->Engine->Edges[3], 0.75f);
    EXPECT_FLOAT_EQ(other->Engine->GetBlendExponent(), 3.5f);
    EXPECT_FLOAT_EQ(other->Engine->GetBlendLuminance().y, 0.25f);
    // Everything but the identity is the same text.
    const std::string again = Json(*other);
    EXPECT_EQ(again.substr(again.find("\"LuminanceValue\"")), json.substr(json.find("\"LuminanceValue\"")));
}

// Places and boundaries whose float needs more than the file's eight decimal places cut from
// its exact value: read back they are the same floats, and saving again writes the same text.
TEST_F(WarpAndBlendTest, PointsBoundariesAndBoundsNearTheEdgeReadBackAsTheSameFloats)
{
    warp->CommitSplits({1, 0});
    warp->Engine->SetControlPoint(0, {0.0999f, 0.0036f});
    warp->Engine->SetControlPoint(2, {0.5f, 0.081234567f});
    warp->BlendPoints.Points[0].value = 0.0999f;
    warp->BlendPoints.Points[1].value = 0.0036f;
    warp->BlendPoints.ApplyToWarp();
    warp->Bounds = {0.0036f, 0.0999f, 0.9f, 1.0f};
    warp->LuminanceValue.SetSilently(0.0999f);
    const std::string json = Json(*warp);
    const std::vector<glm::vec2> raw = Raw();

    auto* other = CreateObjectWithNewId<WarpAndBlend>();
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    other->ReadJson(doc);
    ASSERT_EQ(other->Engine->GetNumControlPoints(), raw.size());
    for (size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(other->Engine->GetControlPointRaw(i), raw[i]) << i;
    EXPECT_EQ(other->BlendPoints.Values(), warp->BlendPoints.Values());
    EXPECT_EQ(other->Bounds, warp->Bounds);
    EXPECT_EQ(other->LuminanceValue.Value(), 0.0999f);
    const std::string again = Json(*other);
    EXPECT_EQ(again.substr(again.find("\"LuminanceValue\"")), json.substr(json.find("\"LuminanceValue\"")));
}

TEST_F(WarpAndBlendTest, OlderFilesModesAndTheExponentLimit)
{
    Read(R"({"Linear": true, "Mode": 0})");
    EXPECT_EQ(warp->Mode.Value(), warping::WarpMode_Linear);
    warp->Mode.SetSilently(warping::WarpMode_CatmullRom);
    Read(R"({"Linear": false, "Mode": 1})");
    EXPECT_EQ(warp->Mode.Value(), warping::WarpMode_CatmullRom);  // "Linear" alone decides
    Read(R"({"Mode": 1})");
    EXPECT_EQ(warp->Mode.Value(), warping::WarpMode_Linear);

    // A mode number the panel does not offer (a Bezier 2, a damaged 7 or -1) keeps the mode
    // the object has, so that the panel and the picture agree.
    for (const char* record : {R"({"Mode": 2})", R"({"Mode": 7})", R"({"Mode": -1})", R"({"Mode": 1e12})"})
    {
        SCOPED_TRACE(record);
        Read(record);
        EXPECT_EQ(warp->Mode.Value(), warping::WarpMode_Linear);
        EXPECT_EQ(warp->Engine->Mode, warping::WarpMode_Linear);
    }

    Read(R"({"Exponent": 0.2})");
    EXPECT_FLOAT_EQ(warp->Exponent.Value(), 0.2f);
    EXPECT_FLOAT_EQ(warp->Engine->GetBlendExponent(), 1.0f);
    Read(R"({"Exponent": 250})");
    EXPECT_FLOAT_EQ(warp->Exponent.Value(), 250.0f);
    EXPECT_FLOAT_EQ(warp->Engine->GetBlendExponent(), 100.0f);
    warp->Exponent.Set(0.5f);
    warp->OnPropertyChanged(WarpAndBlend::Prop_Exponent);
    EXPECT_FLOAT_EQ(warp->Engine->GetBlendExponent(), 1.0f);

    Read(R"({"Helpers.Size": 31})");
    EXPECT_EQ(warp->HelpersSize.Value(), 31);
    EXPECT_EQ(warp->Engine->MarkerRadius, 31);
}

TEST_F(WarpAndBlendTest, ShortOrWrongTypedValuesAreLoggedAndKeepWhatTheObjectHad)
{
    warp->CommitSplits({1, 0});
    warp->Engine->SetControlPoint(2, {0.4f, 0.1f});
    warp->BlendPoints.Points[1].value = 0.3f;
    warp->BlendPoints.ApplyToWarp();
    warp->Bounds = {0.1f, 0.2f, 0.9f, 0.8f};
    const std::vector<glm::vec2> raw = Raw();
    const std::array<float, 4> blend = warp->BlendPoints.Values();
    const std::array<float, 4> bounds = warp->Bounds;
    const glm::ivec2 splits = warp->Splits.Value();

    const char* records[] = {
        R"({"SPoints": [0.5, 0.5]})",
        R"({"SPoints": {"0": 1}})",
        R"({"SPoints": [0.5, "x", 1, 1]})",
        R"({"Bounds": [0, 0, 1]})",
        R"({"Bounds": "all"})",
        R"({"Bounds": [0, 0, null, 1]})",
        R"({"Bounds": [0, 1e39, 1, 1]})",
        R"({"SPoints": [0.5, 0.5, -1e39, 1]})",
        R"({"Splits": [2]})",
        R"({"Splits": {"x": 2, "y": 2}})",
        R"({"Splits": ["2", 1]})",
        R"({"Points": [0, 0.5]})",
        R"({"Points": [0, 0.5, 0.5, 2, 0.4]})",
        R"({"Points": [0, "a", 0.5]})",
        R"({"Points": {"0": [0.5, 0.5]}})",
        R"({"Points": [99, 0.5, 0.5, -4, 0.5, 0.5]})",
        // A place no float holds, at a corner and at a grid point (index 2 of the 3 x 2 grid).
        R"({"Points": [0, 1e39, 0.5]})",
        R"({"Points": [2, 0.5, -1e39]})",
    };
    for (const char* record : records)
    {
        SCOPED_TRACE(record);
        Read(record);
        EXPECT_EQ(warp->BlendPoints.Values(), blend);
        EXPECT_EQ(warp->Engine->Edges[1], 0.3f);
        EXPECT_EQ(warp->Bounds, bounds);
        EXPECT_EQ(warp->Splits.Value(), splits);
        EXPECT_EQ(Raw(), raw);
    }
    // A luminance or exponent beyond a float is no value: the object and its engine keep theirs.
    const float exponent = warp->Exponent.Value(), luminance = warp->LuminanceValue.Value();
    Read(R"({"Exponent": 1e39, "LuminanceValue": -1e39})");
    EXPECT_EQ(warp->Exponent.Value(), exponent);
    EXPECT_EQ(warp->LuminanceValue.Value(), luminance);
    EXPECT_FLOAT_EQ(warp->Engine->GetBlendLuminance().x, luminance);
    EXPECT_FLOAT_EQ(warp->Engine->GetBlendExponent(), std::clamp(exponent, 1.0f, 100.0f));
    // The well-formed keys next to a broken one are still read.
    Read(R"({"Bounds": [0, 0], "SPoints": [0.1, 0.2, 0.8, 0.9], "Exponent": 4})");
    EXPECT_EQ(warp->Bounds, bounds);
    EXPECT_FLOAT_EQ(warp->BlendPoints.Points[2].value, 0.8f);
    EXPECT_FLOAT_EQ(warp->Exponent.Value(), 4.0f);
}

TEST_F(WarpAndBlendTest, TheEngineFollowsTheSettingsAfterUndo)
{
    undo->ClearHistory();
    warp->WEnabled.Set(true);
    warp->OnPropertyChanged(WarpAndBlend::Prop_WEnabled);
    warp->Helpers.Set(true);
    warp->OnPropertyChanged(WarpAndBlend::Prop_Helpers);
    EXPECT_TRUE(warp->Engine->WarpEnabled);
    EXPECT_TRUE(warp->Engine->ShowGrid);
    warp->LuminanceValue.Set(0.8f);
    warp->OnPropertyChanged(WarpAndBlend::Prop_Luminance);
    EXPECT_FLOAT_EQ(warp->Engine->GetBlendLuminance().z, 0.8f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(warp->Engine->GetBlendLuminance().z, 0.5f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(warp->Engine->ShowGrid);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(warp->Engine->WarpEnabled);
    EXPECT_FALSE(warp->Engine->ShowGrid);
}

TEST_F(WarpAndBlendTest, ResetWarpAndResetBlendAreOneUndoStepEach)
{
    warp->CommitSplits({2, 1});
    warp->Engine->SetControlPoint(0, {0.2f, 0.2f});
    warp->Engine->SetControlPoint(7, {0.4f, 0.6f});
    const std::vector<glm::vec2> moved = Raw();
    undo->ClearHistory();
    warp->ResetWarp();
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(warp->Splits.Value(), glm::ivec2(0));
    EXPECT_EQ(Shown(), (std::vector<glm::vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Splits.Value(), glm::ivec2(2, 1));
    const std::vector<glm::vec2> back = Raw();
    ASSERT_EQ(back.size(), moved.size());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(glm::distance(back[i], moved[i]), 0.0f, 1e-5f) << i;

    warp->BlendPoints.Points[0].value = 0.3f;
    warp->BlendPoints.Commit();
    warp->Exponent.Set(5.0f);
    undo->ClearHistory();
    warp->ResetBlend();
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(warp->BlendPoints.Values(), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_FLOAT_EQ(warp->Exponent.Value(), 2.0f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(warp->BlendPoints.Points[0].value, 0.3f);
    EXPECT_FLOAT_EQ(warp->Engine->Edges[0], 0.3f);
    EXPECT_FLOAT_EQ(warp->Exponent.Value(), 5.0f);
}

TEST_F(WarpAndBlendTest, ALiveEditOfMovingPointsIsAWellFormedMoveRecordThatAPeerApplies)
{
    // A drag under way: the selected corner snapshotted and moved, not yet committed.
    warp->Points.Entries[2].selected = true;
    warp->Points.SnapshotSelected(true);
    warp->Engine->MoveControlPoint(2, {0.1f, -0.2f});
    // The live edit's record carries no change type of its own.
    std::string text;
    {
        JsonWriter w(text);
        warp->Points.SerializeChange(w, nullptr);
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    ASSERT_TRUE(doc.IsObject()) << text;
    EXPECT_EQ(doc["ChangeType"].GetInt(), 1);

    auto* peer = CreateObjectWithNewId<WarpAndBlend>();
    ASSERT_TRUE(peer->Points.DeserializeChange(doc, false));
    EXPECT_EQ(peer->Engine->GetControlPointRaw(2), warp->Engine->GetControlPointRaw(2));
    EXPECT_EQ(peer->Engine->GetControlPoint(0), glm::vec2(0.0f));
    // An unknown change type still writes a value that readers refuse.
    text.clear();
    {
        JsonWriter w(text);
        warp->Points.SerializeChange(w, reinterpret_cast<void*>(intptr_t{7}));
    }
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    EXPECT_FALSE(peer->Points.DeserializeChange(doc, false));
}
