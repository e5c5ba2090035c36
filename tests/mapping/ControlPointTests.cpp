// The persistent control point and the list properties of the warp objects, through the real
// object model and undo history: JSON, change records, undo and redo.
#include "mapping/warping/PointListProperties.h"

#include "core/object/MasterObjectList.h"
#include "stage/canvas/MappingRegistration.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <limits>
#include <memory>

using namespace warping;

namespace
{
// A warp-and-blend-like owner of every list property.
class PointOwner : public VXObject
{
public:
    explicit PointOwner(uint32_t id)
        : VXObject(id, VXType_WarpAndBlend),
          Points(this, 183, RecordPropertyChange, QueueLiveEditCallback),
          Blend(this, 184, RecordPropertyChange, QueueLiveEditCallback),
          Numbers(this, 185, RecordPropertyChange, QueueLiveEditCallback),
          Nodes(this, 186, RecordPropertyChange, QueueLiveEditCallback)
    {
        AddProperty(&Points);
        AddProperty(&Blend);
        AddProperty(&Numbers);
        AddProperty(&Nodes);
    }
    void WriteJson(JsonWriter&) override {}
    void OnPropertyChanged(int id) override { changed.push_back(id); }

    WarpPointCollectionProperty Points;
    BlendPointCollectionProperty Blend;
    FloatCollectionProperty Numbers;
    AdvancedWarpNodeCollectionProperty Nodes;
    std::vector<int> changed;
};

class ControlPointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        SetUndoController(nullptr);
    }
    static std::string Json(const std::function<void(JsonWriter&)>& write)
    {
        std::string out;
        JsonWriter w(out);
        write(w);
        return out;
    }
    std::unique_ptr<UndoController> undo;
};

TEST_F(ControlPointTest, ANewPointWritesItsFivePositionsAsNumberPairs)
{
    AdvancedWarpNode* node = CreateObjectWithNewId<AdvancedWarpNode>();
    EXPECT_EQ(node->VXType, VXType_AdvancedWarpPoint);
    EXPECT_STREQ(VXTypeName(node->VXType), "AdvancedWarpPoint");
    ASSERT_EQ(node->Properties.size(), 5u);
    EXPECT_EQ(node->Properties[0]->PropertyId, 43u);
    EXPECT_EQ(node->Properties[4]->PropertyId, 223u);
    const std::string text = Json([&](JsonWriter& w) {
        w.StartObject();
        node->WriteJson(w);
        w.EndObject();
    });
    EXPECT_EQ(text, R"({"Node": [0.0, 0.0],"H0": [0.0, 0.0],"H1": [0.0, 0.0],"H2": [0.0, 0.0],"H3": [0.0, 0.0]})");
}

TEST_F(ControlPointTest, ReadingPresentKeysStoresThemWithoutAnUndoRecord)
{
    AdvancedWarpNode* node = CreateObjectWithNewId<AdvancedWarpNode>();
    node->Handle0.SetSilently({0.3f, 0.4f});
    undo->ClearHistory();
    rapidjson::Document doc;
    doc.Parse(R"({"Node": [0.25, 0.5], "H0": [1e39, 0.5], "H1": [1, "x"], "H2": [0.5], "H3": 7})");
    node->ReadJson(doc);
    EXPECT_EQ(node->Position.current, glm::vec2(0.25f, 0.5f));
    EXPECT_EQ(node->Position.previous, glm::vec2(0.25f, 0.5f));
    EXPECT_EQ(node->Position.committed, glm::vec2(0.25f, 0.5f));
    EXPECT_EQ(node->Handle0.current, glm::vec2(0.3f, 0.4f));
    EXPECT_EQ(node->Handle1.current, glm::vec2(0.0f));
    EXPECT_EQ(node->Handle2.current, glm::vec2(0.0f));
    EXPECT_EQ(node->Handle3.current, glm::vec2(0.0f));
    EXPECT_TRUE(undo->History().empty());
    EXPECT_FALSE(node->Changed);
}

TEST_F(ControlPointTest, APointEditIsUndoneAndTellsThePoint)
{
    AdvancedWarpNode* node = CreateObjectWithNewId<AdvancedWarpNode>();
    node->Position.Set({0.1f, 0.2f});
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Position.current, glm::vec2(0.0f));
    EXPECT_TRUE(node->Changed);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(node->Position.current, glm::vec2(0.1f, 0.2f));
}

TEST_F(ControlPointTest, AnAddedPointIsRemovedByUndoAndMadeAgainByRedo)
{
    RegisterMappingClasses();
    undo->BeginTransaction("");
    AdvancedWarpNode* node = CreateObjectWithNewId<AdvancedWarpNode>();
    node->Position.SetSilently({0.25f, 0.75f});
    node->Handle2.SetSilently({0.5f, 1.0f});
    const uint32_t id = node->VXId();
    undo->RecordObjectCreated(*node);
    undo->EndTransaction(true);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(undo->Redo());
    auto* again = dynamic_cast<AdvancedWarpNode*>(FindObjectById(id));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Position.current, glm::vec2(0.25f, 0.75f));
    EXPECT_EQ(again->Handle2.current, glm::vec2(0.5f, 1.0f));
    UnregisterMappingClasses();

    // A reader without a valid reference makes nothing.
    rapidjson::Document doc;
    doc.Parse(R"({"Node": [1, 1]})");
    EXPECT_EQ(CreateAdvancedWarpNodeFromJson(doc), nullptr);
}

TEST_F(ControlPointTest, TwoNumberArraysAreReadOnlyWhenWellFormed)
{
    rapidjson::Document doc;
    // "g" and "h" hold numbers that no float holds (a hand-edited file, a peer's payload).
    doc.Parse(R"({"a": [1.5, -2], "b": [1, 2, 3], "c": [1], "d": "x", "e": [1, null], "f": {"x": 1},
                  "g": [1e39, 0.5], "h": [0.5, -1e300]})");
    struct Case
    {
        const char* key;
        bool ok;
    };
    for (const Case& c : {Case{"a", true}, Case{"b", false}, Case{"c", false}, Case{"d", false}, Case{"e", false},
                          Case{"f", false}, Case{"g", false}, Case{"h", false}, Case{"missing", false}})
    {
        glm::vec2 v(9.0f, 9.0f);
        EXPECT_EQ(ReadJsonVec2(c.key, doc, v), c.ok) << c.key;
        EXPECT_EQ(v, c.ok ? glm::vec2(1.5f, -2.0f) : glm::vec2(9.0f, 9.0f)) << c.key;
    }
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Json([&](JsonWriter& w) { WriteJsonVec2(w, {0.5f, inf}); }), "[0.5, 1]");
    // The property's change record writes the infinity the same way.
    AdvancedWarpNode* node = CreateObjectWithNewId<AdvancedWarpNode>();
    node->Position.Store({0.5f, inf});
    EXPECT_EQ(Json([&](JsonWriter& w) { node->Position.SerializeChange(w, nullptr); }),
              R"({"Prev": [0.0, 0.0],"Current": [0.5, 1]})");
}

// ---- point edits of a perspective with a grid -------------------------------------------------
class WarpPointsTest : public ControlPointTest
{
protected:
    void SetUp() override
    {
        ControlPointTest::SetUp();
        owner = CreateObjectWithNewId<PointOwner>();
        warp = MakeWarpPerspectiveBilinear();
        warp->SetNumControlX(3);
        warp->SetNumControlY(3);
        warp->Reset();
        owner->Points.Warp = warp;
        owner->Blend.Warp = warp;
        owner->Points.BuildEntries();
        undo->ClearHistory();
    }
    PointOwner* owner = nullptr;
    WarpPerspectiveBilinearRef warp;
};

TEST_F(WarpPointsTest, ADragOfTwoGridPointsIsOneRecordThatUndoesAndRedoesBoth)
{
    ASSERT_EQ(owner->Points.Entries.size(), 9u);
    owner->Points.Entries[4].selected = true;
    owner->Points.Entries[5].selected = true;
    owner->Points.Entries[8].selected = true;  // a corner: not part of a grid snapshot
    owner->Points.SnapshotSelected(false);
    ASSERT_EQ(owner->Points.Previous.size(), 2u);
    warp->SetControlPointRaw(4, {0.6f, 0.55f});
    warp->SetControlPointRaw(5, {0.45f, 0.9f});
    owner->Points.CommitMoves();
    EXPECT_TRUE(owner->Points.Previous.empty());
    ASSERT_EQ(undo->History().size(), 1u);
    const std::string& record = undo->History().back().record;
    EXPECT_NE(record.find(R"("ChangeType": 1,"Data": [[4, 0.5, 0.5, 0.60000002, 0.55000001], [5, 0.5, 1.0, 0.44999998, 0.89999997]])"),
              std::string::npos)
        << record;

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->GetControlPointRaw(4), glm::vec2(0.5f, 0.5f));
    EXPECT_EQ(warp->GetControlPointRaw(5), glm::vec2(0.5f, 1.0f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(warp->GetControlPointRaw(4), glm::vec2(0.6f, 0.55f));
    EXPECT_EQ(warp->GetControlPointRaw(5), glm::vec2(0.45f, 0.9f));

    // A commit without a snapshot writes nothing.
    owner->Points.CommitMoves();
    EXPECT_EQ(undo->History().size(), 1u);
}

TEST_F(WarpPointsTest, AResetOfEveryPointIsOneRecordOfTheWholeList)
{
    owner->Points.SnapshotAll();
    ASSERT_EQ(owner->Points.Previous.size(), 9u);
    warp->SetControlPointRaw(0, {0.1f, 0.1f});  // inner corner 0
    warp->SetControlPointRaw(4, {0.3f, 0.3f});
    owner->Points.CommitAll();
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->GetInner()->GetControlPoint(0), glm::vec2(0.0f));
    EXPECT_EQ(warp->GetControlPointRaw(4), glm::vec2(0.5f, 0.5f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(warp->GetInner()->GetControlPoint(0), glm::vec2(0.1f, 0.1f));
    EXPECT_EQ(warp->GetControlPointRaw(4), glm::vec2(0.3f, 0.3f));
}

TEST_F(WarpPointsTest, PointRecordsOfTheWrongShapeAreRefusedOrSkipped)
{
    struct Case
    {
        const char* json;
        bool ok;
    };
    const Case cases[] = {
        {R"({"Data": []})", false},                                  // no change type
        {R"({"ChangeType": 1})", false},                             // no data
        {R"({"ChangeType": 1, "Data": [[4, 0.9, 0.9], [99, 1, 1, 1, 1], "x"]})", true},  // all skipped
        {R"({"ChangeType": 2, "Previous": [[0.9, 0.9]]})", true},    // too short: nothing set
        {R"({"ChangeType": 2, "Previous": [[0.9], [1, 1], [1, 1], [1, 1], [1, 1], [1, 1], [1, 1], [1, 1], [1, 1]]})", false},
        {R"({"ChangeType": 2})", false},
        {R"({"ChangeType": 7})", false},
        // A number no float holds refuses the whole side, as a pair of the wrong shape does.
        {R"({"ChangeType": 2, "Previous": [[1e39, 0.9], [1, 1], [1, 1], [1, 1], [0.9, 0.9], [1, 1], [1, 1], [1, 1], [1, 1]]})", false},
    };
    for (const Case& c : cases)
    {
        owner->changed.clear();
        rapidjson::Document doc;
        doc.Parse(c.json);
        EXPECT_EQ(owner->Points.DeserializeChange(doc, true), c.ok) << c.json;
        EXPECT_EQ(warp->GetControlPointRaw(4), glm::vec2(0.5f, 0.5f)) << c.json;
        EXPECT_EQ(warp->GetInner()->GetControlPoint(0), glm::vec2(0.0f)) << c.json;
    }
}

// ---- blend edges ---------------------------------------------------------------------------------
TEST_F(WarpPointsTest, BlendValuesBecomeTheWarpsStoredEdges)
{
    const float values[4] = {0.1f, 0.0f, 0.8f, 1.0f};
    for (int i = 0; i < 4; ++i) owner->Blend.Points[i].value = values[i];
    owner->Blend.ApplyToWarp();
    EXPECT_EQ(warp->Edges, glm::vec4(0.1f, 0.0f, 0.8f, 1.0f));
    EXPECT_NEAR(warp->GetBlendEdges().z, 0.2f, 1e-6);
    EXPECT_EQ(warp->GetBlendEdges().w, 0.0f);
    // A value beyond its end is held there itself, so that the list and the edge drawn agree;
    // one that is no number keeps the edge it had.
    owner->Blend.Points[2].value = 1.3f;
    owner->Blend.Points[0].value = -0.5f;
    owner->Blend.ApplyToWarp();
    EXPECT_EQ(warp->Edges, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(owner->Blend.Values(), (std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f}));
    owner->Blend.Points[1].value = 0.4f;
    owner->Blend.ApplyToWarp();
    owner->Blend.Points[1].value = std::nanf("");
    owner->Blend.ApplyToWarp();
    EXPECT_EQ(owner->Blend.Points[1].value, 0.4f);
    EXPECT_EQ(warp->Edges.y, 0.4f);
}

TEST_F(WarpPointsTest, ABlendEditIsUndoneAndRedoneWhole)
{
    owner->Blend.Points[0].value = 0.25f;
    owner->Blend.Points[3].value = 0.75f;
    owner->Blend.ApplyToWarp();
    owner->Blend.Commit();
    EXPECT_EQ(owner->Blend.PreviousValues, (std::array<float, 4>{0.25f, 0.0f, 1.0f, 0.75f}));
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_NE(undo->History().back().record.find(R"({"Current": [0.25, 0.0, 1.0, 0.75],"Previous": [0.0, 0.0, 1.0, 1.0]})"),
              std::string::npos)
        << undo->History().back().record;
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(owner->Blend.Values(), (std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_EQ(warp->Edges, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(warp->Edges, glm::vec4(0.25f, 0.0f, 1.0f, 0.75f));
    EXPECT_EQ(owner->Blend.PreviousValues, (std::array<float, 4>{0.25f, 0.0f, 1.0f, 0.75f}));
}

TEST_F(WarpPointsTest, ABlendRecordWithoutFourNumbersChangesNothing)
{
    for (const char* json : {R"({"Current": [0.5, 0.5]})", R"({"Current": [0.5, 0.5, "a", 1]})", R"({"Previous": [0, 0, 0, 0]})",
                             R"({"Current": [0.5, 0.5, 0.5, 0.5, 0.5]})", R"({"Current": [1e39, 0, 1, 1]})"})
    {
        rapidjson::Document doc;
        doc.Parse(json);
        EXPECT_FALSE(owner->Blend.DeserializeChange(doc, false)) << json;
        EXPECT_EQ(owner->Blend.Values(), (std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f})) << json;
    }
}

// ---- value and object lists ---------------------------------------------------------------------
TEST_F(WarpPointsTest, ANumberListRecordsModifiesAndUndoesThem)
{
    for (int i = 0; i < 4; ++i) owner->Numbers.items.push_back(0.0f);
    owner->Numbers.SetAt(2, 0.5f);
    owner->Numbers.SetAt(2, 0.5f);  // no change, no record
    ASSERT_EQ(undo->History().size(), 1u);
    owner->Numbers.BeginBatch();
    owner->Numbers.SetAt(0, 0.1f);
    owner->Numbers.SetAt(0, 0.2f);
    owner->Numbers.SetAt(1, std::numeric_limits<float>::infinity());
    owner->Numbers.FlushChanges();
    ASSERT_EQ(undo->History().size(), 2u);
    EXPECT_NE(undo->History().back().record.find(R"("After": [0.2, 1, 0.5, 0.0],"Changes": [{"Kind": 2,"Item": 0.0,"Index": 1}, {"Kind": 2,"Item": 0.0,"Index": 0}])"), std::string::npos)
        << undo->History().back().record;
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(owner->Numbers.items, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.0f}));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(owner->Numbers.items, (std::vector<float>(4, 0.0f)));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(owner->Numbers.items, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.0f}));
}

TEST_F(WarpPointsTest, APointListRebuildsFromLivePointsAndFailsOnAMissingOne)
{
    AdvancedWarpNode* a = CreateObjectWithNewId<AdvancedWarpNode>();
    AdvancedWarpNode* b = CreateObjectWithNewId<AdvancedWarpNode>();
    owner->Nodes.PushBack(a);
    owner->Nodes.PushBack(b);
    owner->Nodes.Clear();
    ASSERT_EQ(undo->History().size(), 3u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(owner->Nodes.Items(), (std::vector<AdvancedWarpNode*>{a, b}));
    // An id that names another kind of object does not resolve to a point.
    const std::string record = R"({"IsChange": true, "After": [)" + std::to_string(owner->VXId()) +
                               R"(], "Changes": [{"Kind": 0, "Index": 0}]})";
    rapidjson::Document doc;
    doc.Parse(record.c_str());
    EXPECT_FALSE(owner->Nodes.DeserializeChange(doc, true));
}
}  // namespace
