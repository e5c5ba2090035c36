// Keyframe curves: keys, flattening, evaluation, change records, stored forms and curve lists.
#include "VariablesTestKit.h"

#include "core/object/UndoApplier.h"
#include "variables/V1Curve.h"

#include <cmath>

using namespace vartest;

namespace
{
const float kWhite[3] = {1.0f, 1.0f, 1.0f};

class CurveTest : public VariablesTest
{
protected:
    void SetUp() override
    {
        VariablesTest::SetUp();
        GetCurvePreferences() = CurvePreferences{};
        GetCurveProjectVersionSource() = [this] { return versionTag; };
    }
    void TearDown() override
    {
        GetCurveProjectVersionSource() = nullptr;
        GetCurvePreferences() = CurvePreferences{};
        VariablesTest::TearDown();
    }
    V1Curve* NewCurve(int32_t type) { return CreateCurveWithColor(AllocateObjectId(nullptr), kWhite, type); }
    // A curve read from a stored form.
    V1Curve* ReadCurve(const std::string& text, float offset = 0.0f, float scale = 0.0f)
    {
        rapidjson::Document doc = Parse(text);
        V1Curve* c = CreateObject<V1Curve>(AllocateObjectId(nullptr));
        c->ReadJson(doc, offset, scale);
        return c;
    }
    static void SetKeys(V1Curve* c, const std::vector<std::array<double, 3>>& keys)
    {
        c->Points.keys.clear();
        for (const auto& k : keys)
        {
            auto key = std::make_unique<CurveKey>();
            key->time = k[0];
            key->value = k[1];
            key->kind = static_cast<int32_t>(k[2]);
            c->Points.keys.push_back(std::move(key));
        }
        c->SortKeys();
    }
    static std::string Json(V1Curve* c)
    {
        std::string out;
        JsonWriter w(out, JsonWriter::CompactStyle());
        w.StartObject();
        c->WriteJson(w);
        w.EndObject();
        return out;
    }
    int64_t versionTag = -1;
};
} // namespace

TEST_F(CurveTest, ANewFloatCurveIsFlatAtTheMiddleOfItsRange)
{
    V1Curve* c = NewCurve(1);
    ASSERT_EQ(c->KeyCount(), 2u);
    EXPECT_EQ(c->VXType, VXType_SingleCurve);
    EXPECT_TRUE(c->normalized);
    EXPECT_EQ(c->KeyAt(0).time, 0.0);
    EXPECT_EQ(c->KeyAt(1).time, 1.0);
    EXPECT_EQ(c->KeyAt(0).kind, CurveKey_Linear);  // "DefaultFloatInterpolate" 1
    for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f}) EXPECT_DOUBLE_EQ(c->Evaluate(t, 10.0f, 20.0f).value, 15.0) << t;
}

TEST_F(CurveTest, NewKeysTakeTheKindsOfThePreferences)
{
    GetCurvePreferences().defaultFloatInterpolate = 0;
    GetCurvePreferences().defaultIntegerInterpolate = 2;
    EXPECT_EQ(NewCurve(1)->KeyAt(0).kind, CurveKey_CatmullRom);
    EXPECT_EQ(NewCurve(2)->KeyAt(1).kind, CurveKey_Stepped);
    EXPECT_STREQ(CurveKeyKindLabel(0), "Catmul-Rom");
    EXPECT_STREQ(CurveKeyKindLabel(2), "Stepped");
}

// With scale 10 a key within 1/30 after scaling takes the new value; one further away is added.
TEST_F(CurveTest, SetKeyMovesANearbyKeyOrAddsOne)
{
    struct Row
    {
        double existing;
        size_t keysAfter;
    };
    for (const Row& row : {Row{0.502, 3u}, Row{0.51, 4u}})
    {
        V1Curve* c = NewCurve(1);
        c->scale = 10.0f;
        const double first[2] = {row.existing, 0.2};
        c->SetKey(first, nullptr);
        ASSERT_EQ(c->KeyCount(), 3u);
        const double key[2] = {0.5, 0.9};
        c->SetKey(key, nullptr);
        EXPECT_EQ(c->KeyCount(), row.keysAfter) << row.existing;
        bool found = false;
        for (size_t i = 0; i < c->KeyCount(); ++i)
            if (c->KeyAt(i).value == 0.9) found = true;
        EXPECT_TRUE(found);
        for (size_t i = 1; i < c->KeyCount(); ++i) EXPECT_LE(c->KeyAt(i - 1).time, c->KeyAt(i).time);
    }
}

// A curve whose owner has not told it its span yet (a new variable on a layer of a stopped
// timeline) has no scale: a key set at a new time is added, and the keys it has keep their values.
TEST_F(CurveTest, SetKeyOnACurveWithoutItsSpanAddsAKeyAtANewTime)
{
    for (const float scale : {0.0f, -4.0f})
    {
        SCOPED_TRACE(scale);
        V1Curve* c = NewCurve(1);
        c->scale = scale;
        const double key[2] = {0.5, 0.9};
        c->SetKey(key, nullptr);
        ASSERT_EQ(c->KeyCount(), 3u) << "the key went onto an existing one";
        EXPECT_DOUBLE_EQ(c->KeyAt(0).value, 0.5);
        EXPECT_DOUBLE_EQ(c->KeyAt(1).time, 0.5);
        EXPECT_DOUBLE_EQ(c->KeyAt(1).value, 0.9);
        // Within a thirtieth of the span it is still the same key.
        const double again[2] = {0.51, 0.3};
        c->SetKey(again, nullptr);
        ASSERT_EQ(c->KeyCount(), 3u);
        EXPECT_DOUBLE_EQ(c->KeyAt(1).value, 0.3);
    }
}

TEST_F(CurveTest, TimeNormalizationConvertsOnEveryCall)
{
    V1Curve* c = NewCurve(1);
    SetKeys(c, {{{2.0, 0.0, 1}}, {{6.0, 1.0, 1}}});
    c->SetTimeNormalization(true, 2.0f, 4.0f);
    EXPECT_DOUBLE_EQ(c->KeyAt(0).time, 0.0);
    EXPECT_DOUBLE_EQ(c->KeyAt(1).time, 1.0);
    c->SetTimeNormalization(true, 2.0f, 4.0f);
    EXPECT_DOUBLE_EQ(c->KeyAt(0).time, -0.5);
    EXPECT_DOUBLE_EQ(c->KeyAt(1).time, -0.25);
    c->SetTimeNormalization(false, 2.0f, 4.0f);
    EXPECT_DOUBLE_EQ(c->KeyAt(1).time, 1.0);
    EXPECT_FALSE(c->normalized);
    // A span of no length leaves the times as numbers.
    c->SetTimeNormalization(true, 1.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(c->KeyAt(0).time));
}

TEST_F(CurveTest, RemapValuesKeepsAbsoluteValuesAndAnEmptyTargetGivesTheMiddle)
{
    V1Curve* c = NewCurve(1);
    SetKeys(c, {{{0.0, 0.0, 1}}, {{1.0, 1.0, 1}}, {{2.0, 0.25, 1}}});
    const float from[2] = {0.0f, 10.0f}, to[2] = {0.0f, 5.0f};
    c->RemapValues(from, to);  // 0, 10, 2.5 in 0..5: 0, 1 (clamped), 0.5
    EXPECT_DOUBLE_EQ(c->KeyAt(0).value, 0.0);
    EXPECT_DOUBLE_EQ(c->KeyAt(1).value, 1.0);
    EXPECT_DOUBLE_EQ(c->KeyAt(2).value, 0.5);
    const float flat[2] = {5.0f, 5.0f};
    c->RemapValues(from, flat);
    for (size_t i = 0; i < c->KeyCount(); ++i) EXPECT_DOUBLE_EQ(c->KeyAt(i).value, 0.5);
}

TEST_F(CurveTest, AFirstSteppedKeyStepsOnlyWithAThirdKey)
{
    V1Curve* c = NewCurve(1);
    SetKeys(c, {{{0.0, 0.0, 2}}, {{1.0, 1.0, 1}}});
    EXPECT_NEAR(c->Evaluate(0.5f, 0.0f, 1.0f).value, 0.5, 1e-9);  // a straight line
    SetKeys(c, {{{0.0, 0.0, 2}}, {{1.0, 1.0, 1}}, {{2.0, 0.0, 1}}});
    EXPECT_NEAR(c->Evaluate(0.5f, 0.0f, 1.0f).value, 0.0, 1e-9);  // holds until the second key
    EXPECT_NEAR(c->Evaluate(1.5f, 0.0f, 1.0f).value, 0.5, 1e-9);
}

TEST_F(CurveTest, ASplineRunsThroughItsKeysAndStaysInRange)
{
    V1Curve* c = NewCurve(1);
    SetKeys(c, {{{0.0, 0.0, 0}}, {{1.0, 1.0, 0}}, {{2.0, 0.0, 0}}, {{3.0, 1.0, 0}}});
    ASSERT_GT(c->polyline.size(), 4u);
    for (size_t i = 1; i < c->polyline.size(); ++i) EXPECT_LE(c->polyline[i - 1].time, c->polyline[i].time);
    for (const CurvePoint& p : c->polyline)
    {
        EXPECT_GE(p.value, 0.0);
        EXPECT_LE(p.value, 1.0);
    }
    EXPECT_NEAR(c->Evaluate(1.0f, 0.0f, 1.0f).value, 1.0, 1e-3);
    EXPECT_NEAR(c->Evaluate(2.0f, 0.0f, 1.0f).value, 0.0, 1e-3);
    // Between keys the spline bends: not the straight line's value.
    EXPECT_GT(std::fabs(c->Evaluate(0.25f, 0.0f, 1.0f).value - 0.25), 0.001);
    // Coincident keys cannot make a spline: the segment falls back to a straight line.
    SetKeys(c, {{{1.0, 0.2, 0}}, {{1.0, 0.2, 0}}, {{1.0, 0.8, 0}}});
    for (const CurvePoint& p : c->polyline) EXPECT_TRUE(std::isfinite(p.time) && std::isfinite(p.value));
}

TEST_F(CurveTest, KeyByKeyEvaluationOfWholeNumberAndObjectCurves)
{
    V1Curve* integer = NewCurve(2);
    SetKeys(integer, {{{0.0, 0.0, 1}}, {{1.0, 1.0, 1}}});
    EXPECT_DOUBLE_EQ(integer->Evaluate(0.5f, 10.0f, 20.0f).value, 15.0);
    integer->KeyAt(0).kind = CurveKey_Stepped;
    EXPECT_DOUBLE_EQ(integer->Evaluate(0.5f, 10.0f, 20.0f).value, 10.0);

    VVariableSubList* group = Custom();
    V1Curve* objects = NewCurve(19);
    SetKeys(objects, {{{0.0, 0.1, 1}}, {{1.0, 0.9, 1}}});
    objects->KeyAt(0).object = group;
    objects->KeyAt(1).object = global;
    // Exactly at a key's time the object of the key before it is in force.
    EXPECT_EQ(objects->Evaluate(1.0f, 0.0f, 1.0f).object, group);
    EXPECT_EQ(objects->Evaluate(0.0f, 0.0f, 1.0f).object, nullptr);
    // Before the first key no key is in force: its value holds, with no object.
    const CurveEvaluation before = objects->Evaluate(-0.5f, 0.0f, 1.0f);
    EXPECT_EQ(before.object, nullptr);
    EXPECT_NEAR(before.value, 0.1, 1e-6);
    EXPECT_EQ(objects->Evaluate(1.5f, 0.0f, 1.0f).object, global);
}

TEST_F(CurveTest, StoredFormsOfEveryVersionAreRead)
{
    struct Row
    {
        int64_t version;
        const char* json;
        std::vector<std::array<double, 3>> keys;  // time, value, kind
    };
    const Row rows[] = {
        // The oldest flat pairs, every key linear; an odd trailing number is dropped.
        {202205251199, R"({"Type":1,"Points":[0,0.2,1,0.8,5]})", {{{0, 0.2, 1}}, {{1, 0.8, 1}}}},
        {202205301300, R"({"Type":1,"Points":[[0,0.2,0],[1,0.8,2]]})", {{{0, 0.2, 0}}, {{1, 0.8, 2}}}},
        // "KeyFrames" with kind 0 on an Integer curve step.
        {-1, R"({"Type":2,"KeyFrames":[[0,0.1,-2,0],[1,0.9,-2,1]]})", {{{0, 0.1, 2}}, {{1, 0.9, 1}}}},
        {-1, R"({"Type":2,"Keys":[[1,0.9,-2,0],[0,0.1,-2,0]]})", {{{0, 0.1, 0}}, {{1, 0.9, 0}}}},
        // Fewer than two keys give the two default keys.
        {-1, R"({"Type":1,"Keys":[[0.5,0.5,-2,1]]})", {{{0.1, 0.5, 1}}, {{0.9, 0.5, 1}}}},
        {-1, R"({"Type":1,"Keys":"broken"})", {{{0.1, 0.5, 1}}, {{0.9, 0.5, 1}}}},
    };
    for (const Row& row : rows)
    {
        versionTag = row.version;
        log.Reset();
        V1Curve* c = ReadCurve(row.json);
        ASSERT_EQ(c->KeyCount(), row.keys.size()) << row.json;
        for (size_t i = 0; i < row.keys.size(); ++i)
        {
            EXPECT_DOUBLE_EQ(c->KeyAt(i).time, row.keys[i][0]) << row.json;
            EXPECT_DOUBLE_EQ(c->KeyAt(i).value, row.keys[i][1]) << row.json;
            EXPECT_EQ(c->KeyAt(i).kind, static_cast<int32_t>(row.keys[i][2])) << row.json;
        }
        if (row.keys[0][0] == 0.1)
        {
            EXPECT_TRUE(log.Contains("fewer than two keys")) << row.json;
        }
    }
}

TEST_F(CurveTest, WrittenCurvesReadBackWithTheirObjects)
{
    V1Curve* c = NewCurve(19);
    SetKeys(c, {{{0.0, 0.25, 2}}, {{0.5, 0.75, 1}}});
    c->KeyAt(1).object = Custom();
    c->normalized = false;
    const std::string text = Json(c);
    EXPECT_EQ(text, "{\"Keys\":[[0.0,0.25,-2,2],[0.5,0.75," + std::to_string(Custom()->VXId()) +
                        ",1]],\"Type\":19,\"Abs\":false}");
    V1Curve* back = ReadCurve(text);
    EXPECT_EQ(Json(back), text);
    EXPECT_EQ(back->KeyAt(1).object, Custom());
}

// A key set inside a transaction is one undoable change of the key list.
TEST_F(CurveTest, SetKeyIsUndoneAndRedoneAsOneChange)
{
    V1Curve* c = NewCurve(1);
    c->scale = 1.0f;
    undo->BeginTransaction("Key");
    const double key[2] = {0.5, 0.9};
    c->SetKey(key, nullptr);
    undo->EndTransaction(true);
    ASSERT_EQ(c->KeyCount(), 3u);
    EXPECT_NEAR(c->Evaluate(0.5f, 0.0f, 1.0f).value, 0.9, 1e-9);
    ASSERT_TRUE(Undo());
    ASSERT_EQ(c->KeyCount(), 2u);
    EXPECT_NEAR(c->Evaluate(0.5f, 0.0f, 1.0f).value, 0.5, 1e-9);
    ASSERT_TRUE(Redo());
    ASSERT_EQ(c->KeyCount(), 3u);
    EXPECT_NEAR(c->Evaluate(0.5f, 0.0f, 1.0f).value, 0.9, 1e-9);
}

// A record without the side to apply leaves the keys as they are.
TEST_F(CurveTest, ABrokenChangeRecordKeepsTheKeys)
{
    V1Curve* c = NewCurve(1);
    rapidjson::Document doc = Parse(R"({"Current":[[0,0,-2,1],[1,1,-2,1]]})");
    EXPECT_FALSE(c->Points.DeserializeChange(doc, true));
    EXPECT_EQ(c->KeyCount(), 2u);
    EXPECT_TRUE(c->Points.DeserializeChange(doc, false));
    EXPECT_DOUBLE_EQ(c->KeyAt(1).value, 1.0);
}

TEST_F(CurveTest, ComponentCurvesAreColouredByTheirCount)
{
    struct Row
    {
        size_t count;
        std::vector<std::array<float, 3>> colors;
    };
    const Row rows[] = {
        {1, {{{1, 1, 1}}}},
        {2, {{{0.93f, 0.11f, 0.14f}}, {{0.65f, 0.85f, 0.18f}}}},
        {5, {{{0.93f, 0.11f, 0.14f}}, {{0.65f, 0.85f, 0.18f}}, {{0.168f, 0.109f, 0.929f}}, {{1, 1, 1}}, {{0.93f, 0.11f, 0.14f}}}},
    };
    for (const Row& row : rows)
    {
        CurveList list;
        CreateComponentCurves(list, std::vector<float>(row.count, 0.0f), 1);
        ASSERT_EQ(list.size(), row.count);
        for (size_t i = 0; i < row.count; ++i)
            for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(list.curves[i]->color[k], row.colors[i][k]);
        const size_t before = MasterObjectCount();
        DestroyCurveList(list);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(MasterObjectCount(), before - row.count);
    }
}

TEST_F(CurveTest, CurveListsFollowTheReadersIdRules)
{
    CurveList list;
    CreateComponentCurves(list, {0.0f}, 1);
    const uint32_t oldId = list.curves[0]->VXId();
    rapidjson::Document doc = Parse(
        R"({"Curves":[{"VXId":7001,"VXType":14,"Keys":[[0,0.3,-2,1],[1,0.6,-2,1]],"Type":1,"Abs":true},
                      {"ID":"ABCDEFGHIJKLMNOP","VXType":14,"Keys":[[0,0.3,-2,1],[1,0.6,-2,1]],"Type":1,"Abs":true},
                      {"VXType":14,"Keys":[]}]})");
    ReadCurveList(list, doc, 2.0f, 4.0f);
    EXPECT_EQ(FindObjectById(oldId), nullptr);
    ASSERT_EQ(list.size(), 2u);  // no reference: no curve
    EXPECT_TRUE(list.active);
    EXPECT_EQ(list.curves[0]->VXId(), 7001u);
    EXPECT_EQ(list.curves[1]->VXId(), kPendingObjectId);
    EXPECT_STREQ(list.curves[1]->Key(), "ABCDEFGHIJKLMNOP");
    EXPECT_FLOAT_EQ(list.curves[0]->offset, 2.0f);
    EXPECT_FLOAT_EQ(list.curves[0]->scale, 4.0f);

    // Inside a creation scope every curve gets a fresh id.
    {
        ScopedCreationScope scope;
        ReadCurveList(list, doc, 0.0f, 1.0f);
    }
    ASSERT_EQ(list.size(), 3u);
    for (V1Curve* c : list.curves) EXPECT_NE(c->VXId(), kPendingObjectId);

    // Files from before curves had ids give every curve the pending id.
    versionTag = 202205131259;
    ReadCurveList(list, doc, 0.0f, 1.0f);
    ASSERT_EQ(list.size(), 3u);
    for (V1Curve* c : list.curves) EXPECT_EQ(c->VXId(), kPendingObjectId);
    DestroyCurveList(list);
}

// A recorded curve creation is undone by removing the curve from its variable and redone with
// the same id and keys.
TEST_F(CurveTest, ACurvesCreationIsUndoneAndRedone)
{
    VFloatVariable* v = AddFloat(Custom());
    undo->BeginTransaction("Curve");
    CreateComponentCurves(*v->curveSet, {0.0f}, 1);
    V1Curve* c = v->curveSet->curves.back();
    c->scale = 1.0f;
    undo->RecordObjectCreated(*c);
    const double key[2] = {0.25, 0.75};
    c->SetKey(key, nullptr);
    undo->EndTransaction(true);
    const uint32_t id = c->VXId();
    const size_t curves = v->curveSet->size();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(v->curveSet->size(), curves - 1);
    ASSERT_TRUE(Redo());
    auto* back = dynamic_cast<V1Curve*>(FindObjectById(id));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->KeyCount(), 3u);
    EXPECT_DOUBLE_EQ(back->KeyAt(1).value, 0.75);
}

// "Segments" is the number of samples per spline segment; a stored value beyond what the
// preferences window offers (3..999), negative or zero, still gives a curve of bounded size.
TEST_F(CurveTest, ASegmentCountFromThePreferencesIsKeptWithinItsRange)
{
    struct Case
    {
        int stored;
        size_t samples;  // samples of the one spline segment of a two-key curve
    };
    const Case cases[] = {{16, 17}, {-16, 17}, {0, 2}, {999, 1000}, {5'000'000, 1000}, {-5'000'000, 1000}};
    for (const Case& c : cases)
    {
        GetCurvePreferences().segments = c.stored;
        V1Curve* curve = NewCurve(1);
        SetKeys(curve, {{{0.0, 0.0, 0}}, {{1.0, 1.0, 0}}});
        EXPECT_EQ(curve->polyline.size(), c.samples) << c.stored;
        EXPECT_NEAR(curve->Evaluate(1.0f, 0.0f, 1.0f).value, 1.0, 1e-3) << c.stored;
    }
}
