// The curve operations of a layer variable (reset, a key at a time, deselecting, removing marked
// keys) with their undo records, the value labels by curve type, and the outline a curve is
// drawn with.
#include "ui/HeadlessImGui.h"
#include "layers/LayerTestKit.h"
#include "timeline/VXTimelineGroup.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/CurveValueHelpers.h"
#include "variables/V1Curve.h"
#include "variables/VBooleanVariable.h"
#include "variables/VColorVariable.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

using namespace layertest;

namespace
{
class CurveValueHelperTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        timeline = MakeTimeline();
        layer = MakeLayer(timeline, 2.0f, 10.0f);
        layer->CreateNewLayerVariables();
        custom = layer->variables->FindGroup("Custom");
        ASSERT_NE(custom, nullptr);
    }
    template <class T>
    T* Add(int32_t type)
    {
        auto* v = dynamic_cast<T*>(custom->CreateVariable(type));
        EXPECT_NE(v, nullptr);
        custom->Vars.items.push_back(v);
        v->InputSource.SetSilently(InputSource_Curve);
        return v;
    }
    static void Keys(V1Curve* c, std::initializer_list<std::array<double, 3>> keys)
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
    static std::vector<std::array<double, 2>> KeysOf(const V1Curve* c)
    {
        std::vector<std::array<double, 2>> result;
        for (size_t i = 0; i < c->KeyCount(); ++i) result.push_back({c->KeyAt(i).time, c->KeyAt(i).value});
        return result;
    }
    TestTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
    VVariableSubList* custom = nullptr;
};
} // namespace

// A reset puts two keys at the variable's value: at 0 and 1 while the layer pans its curves,
// else at the layer's start and end in seconds. One undo step brings the old keys back.
TEST_F(CurveValueHelperTest, ResettingPutsTwoKeysAtTheCurrentValue)
{
    struct Row
    {
        bool pan;
        float minimum, maximum, value;
        std::vector<std::array<double, 2>> keys;
        bool normalized;
    };
    const Row rows[] = {
        {true, 0.0f, 10.0f, 10.0f, {{0.0, 1.0}, {1.0, 1.0}}, true},
        {false, 0.0f, 10.0f, 10.0f, {{2.0, 1.0}, {12.0, 1.0}}, false},
        {true, 0.0f, 10.0f, 2.5f, {{0.0, 0.25}, {1.0, 0.25}}, true},
    };
    for (const Row& row : rows)
    {
        auto* v = Add<VFloatVariable>(VariableType_Float);
        v->SetRange({row.minimum, row.maximum}, -1);
        v->SetValue(row.value, true);
        layer->PanWithLayer.SetSilently(row.pan);
        V1Curve* curve = v->CurveAt(0);
        Keys(curve, {{{0.0, 0.0, CurveKey_Linear}}, {{0.3, 0.7, CurveKey_Linear}}, {{1.0, 0.2, CurveKey_Linear}}});
        const auto before = KeysOf(curve);
        undo->ClearHistory();
        v->ResetCurves();
        EXPECT_EQ(KeysOf(curve), row.keys) << row.pan << " " << row.value;
        EXPECT_EQ(curve->normalized, row.normalized);
        EXPECT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(Undo());
        EXPECT_EQ(KeysOf(curve), before);
    }
}

TEST_F(CurveValueHelperTest, ResettingWithoutARangeGivesTheMiddle)
{
    auto* v = Add<VFloatVariable>(VariableType_Float);
    v->SetRange({5.0f, 5.0f}, -1);
    v->SetValue(5.0f, true);
    v->ResetCurves();
    for (const auto& k : KeysOf(v->CurveAt(0))) EXPECT_DOUBLE_EQ(k[1], 0.5);
}

// A key added on a straight curve keeps its shape; one within 1/30 s of a key moves that key.
TEST_F(CurveValueHelperTest, AKeyAtATimeKeepsTheCurvesShape)
{
    auto* v = Add<VFloatVariable>(VariableType_Float);
    v->SetRange({0.0f, 10.0f}, -1);
    V1Curve* curve = v->CurveAt(0);
    Keys(curve, {{{0.0, 0.0, CurveKey_Linear}}, {{1.0, 1.0, CurveKey_Linear}}});
    curve->scale = 10.0f;  // the layer's 10 s
    curve->offset = 2.0f;
    undo->BeginTransaction("Add key");
    v->AddKeyAtTime(0.5f);
    undo->EndTransaction(true);
    ASSERT_EQ(curve->KeyCount(), 3u);
    EXPECT_NEAR(curve->KeyAt(1).value, 0.5, 1e-6);
    for (float t : {0.25f, 0.75f}) EXPECT_NEAR(curve->Evaluate(t, 0.0f, 10.0f).value, t * 10.0f, 1e-4) << t;

    v->AddKeyAtTime(0.502f);  // 0.02 s away after scaling: the same key
    EXPECT_EQ(curve->KeyCount(), 3u);
    v->AddKeyAtTime(0.51f);   // 0.1 s away: a new key
    EXPECT_EQ(curve->KeyCount(), 4u);
    ASSERT_TRUE(Undo());
    // Only the selected curves take keys when one is selected.
    auto* c = Add<VColorVariable>(VariableType_Color);
    for (size_t i = 0; i < c->curveSet->size(); ++i) c->CurveAt(i)->scale = 10.0f;
    c->CurveAt(1)->selected = true;
    c->AddKeyAtTime(0.5f);
    EXPECT_EQ(c->CurveAt(0)->KeyCount(), 2u);
    EXPECT_EQ(c->CurveAt(1)->KeyCount(), 3u);
}

TEST_F(CurveValueHelperTest, DeselectingKeepsOneCurve)
{
    auto* c = Add<VColorVariable>(VariableType_Color);
    for (size_t i = 0; i < c->curveSet->size(); ++i)
    {
        c->CurveAt(i)->selected = true;
        c->CurveAt(i)->KeyAt(0).selected = true;
    }
    c->DeselectOtherCurves(c->CurveAt(2));
    for (size_t i = 0; i < c->curveSet->size(); ++i)
    {
        EXPECT_EQ(c->CurveAt(i)->selected, i == 2) << i;
        EXPECT_EQ(c->CurveAt(i)->KeyAt(0).selected, i == 2) << i;
    }
}

// Marked keys go with one record per curve that had any; a curve without marks keeps its keys
// and its history.
TEST_F(CurveValueHelperTest, RemovingMarkedKeysTouchesOnlyCurvesWithMarks)
{
    auto* c = Add<VColorVariable>(VariableType_Color);
    V1Curve* marked = c->CurveAt(0);
    Keys(marked, {{{0.0, 0.1, 1}}, {{0.5, 0.9, 1}}, {{1.0, 0.2, 1}}});
    marked->KeyAt(1).markedForRemoval = true;
    const size_t entries = undo->History().size();
    c->RemoveMarkedKeys();
    EXPECT_EQ(KeysOf(marked), (std::vector<std::array<double, 2>>{{0.0, 0.1}, {1.0, 0.2}}));
    EXPECT_EQ(c->CurveAt(1)->KeyCount(), 2u);
    EXPECT_EQ(undo->History().size(), entries + 1);
    c->RemoveMarkedKeys();
    EXPECT_EQ(undo->History().size(), entries + 1);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(marked->KeyCount(), 3u);
}

// A float curve runs along its line between the keys that stay once marked keys go, and so
// does its outline; undoing the removal gives the line through the key back.
TEST_F(CurveValueHelperTest, AFloatCurveFollowsTheKeysLeftAfterMarkedKeysGo)
{
    auto* v = Add<VFloatVariable>(VariableType_Float);
    v->SetRange({0.0f, 1.0f}, -1);
    V1Curve* curve = v->CurveAt(0);
    Keys(curve, {{{0.0, 0.1, CurveKey_Linear}}, {{0.5, 0.9, CurveKey_Linear}}, {{1.0, 0.2, CurveKey_Linear}}});
    ASSERT_NEAR(curve->Evaluate(0.5f, 0.0f, 1.0f).value, 0.9, 1e-4);
    curve->KeyAt(1).markedForRemoval = true;
    undo->BeginTransaction("Removing curve points");
    v->RemoveMarkedKeys();
    undo->EndTransaction(true);
    ASSERT_EQ(curve->KeyCount(), 2u);
    EXPECT_NEAR(curve->Evaluate(0.5f, 0.0f, 1.0f).value, 0.15, 1e-4);
    const float top = 0.0f, bottom = 100.0f;
    for (const glm::vec2& p : CurveOutlinePoints(*v, 0, glm::vec2(0.0f), top, bottom, 0.0f, 100.0f, 1000.0f,
                                                 glm::vec2(0.0f, 1.0f), true))
        EXPECT_GE(p.y, bottom * (1.0f - 0.2f) - 1e-3f) << "the outline still reaches the removed key at " << p.x;
    ASSERT_TRUE(Undo());
    ASSERT_EQ(curve->KeyCount(), 3u);
    EXPECT_NEAR(curve->Evaluate(0.5f, 0.0f, 1.0f).value, 0.9, 1e-4);
}

TEST_F(CurveValueHelperTest, ValueLabelsByCurveType)
{
    auto* f = Add<VFloatVariable>(VariableType_Float);
    f->SetRange({0.0f, 10.0f}, -1);
    EXPECT_EQ(CurveValueLabelText(*f, 0, CurveEvaluation{0.25, nullptr}, true), "2.50");
    EXPECT_EQ(CurveValueLabelText(*f, 0, CurveEvaluation{0.25, nullptr}, false), "0.25");

    auto* b = Add<VBooleanVariable>(VariableType_Boolean);
    EXPECT_EQ(CurveValueLabelText(*b, 0, CurveEvaluation{0.49, nullptr}, false), "False");
    EXPECT_EQ(CurveValueLabelText(*b, 0, CurveEvaluation{0.5, nullptr}, false), "True");

    auto* plain = Add<VIntegerVariable>(VariableType_Integer);
    EXPECT_EQ(CurveValueLabelText(*plain, 0, CurveEvaluation{2.6, nullptr}, false), "3");

    auto* named = Add<VIntegerVariable>(VariableType_Integer);
    named->Pin()->mode.SetSilently(1);
    named->Pin()->labels.SetSilently({"red", "green", "blue"});
    struct Row
    {
        double value;
        const char* text;
    };
    for (const Row& row : {Row{-0.2, "Invalid"}, Row{0.0, "red"}, Row{1.5, "green"}, Row{2.0, "green"},
                           Row{3.5, "blue"}, Row{99.0, "blue"}})
        EXPECT_EQ(CurveValueLabelText(*named, 0, CurveEvaluation{row.value, nullptr}, false), row.text) << row.value;
    named->Pin()->labels.SetSilently({});
    EXPECT_EQ(CurveValueLabelText(*named, 0, CurveEvaluation{1.0, nullptr}, false), "Invalid");
}

// A stepped integer curve is drawn with its step: 16 px before the first key, the corner under
// the second key, and on to the right edge.
TEST_F(CurveValueHelperTest, AnIntegerCurveOutlineShowsItsSteps)
{
    auto* v = Add<VIntegerVariable>(VariableType_Integer);
    V1Curve* curve = v->CurveAt(0);
    Keys(curve, {{{1.0, 0.0, CurveKey_Stepped}}, {{3.0, 1.0, CurveKey_Linear}}});
    // 100 px a second from x = 50, 100 px tall from y = 20, keys in seconds.
    const std::vector<glm::vec2> points =
        CurveOutlinePoints(*v, 0, {50.0f, 0.0f}, 20.0f, 120.0f, 0.0f, 100.0f, 800.0f, {0.0f, 10.0f}, false);
    EXPECT_EQ(points, (std::vector<glm::vec2>{{134, 120}, {150, 120}, {350, 120}, {350, 20}, {850, 20}}));

    // With the layer panning its curves the key times are fractions of its span.
    Keys(curve, {{{0.1, 0.5, CurveKey_Linear}}, {{0.3, 0.5, CurveKey_Linear}}});
    const std::vector<glm::vec2> panned =
        CurveOutlinePoints(*v, 0, {50.0f, 0.0f}, 20.0f, 120.0f, 0.0f, 100.0f, 100.0f, {2.0f, 10.0f}, true);
    ASSERT_EQ(panned.size(), 4u);
    EXPECT_FLOAT_EQ(panned[1].x, 350.0f);  // (0.1 * 10 + 2) s
    EXPECT_FLOAT_EQ(panned[3].x, 566.0f);  // 16 px past the last key
}

// A change record (an undo, a peer's edit) can leave a float curve with a single key: the strip
// then draws that key's value, flat, and not the shape of the keys that are gone.
TEST_F(CurveValueHelperTest, AFloatCurveLeftWithOneKeyIsDrawnFlatAtThatKey)
{
    auto* v = Add<VFloatVariable>(VariableType_Float);
    V1Curve* curve = v->CurveAt(0);
    Keys(curve, {{{1.0, 0.0, CurveKey_Linear}}, {{2.0, 1.0, CurveKey_Linear}}, {{3.0, 0.0, CurveKey_Linear}}});
    rapidjson::Document record;
    record.Parse(R"({"Current": [[2.0, 0.5, -2, 1]]})");
    ASSERT_TRUE(curve->Points.DeserializeChange(record, false));
    ASSERT_EQ(curve->KeyCount(), 1u);
    const std::vector<glm::vec2> points =
        CurveOutlinePoints(*v, 0, {50.0f, 0.0f}, 20.0f, 120.0f, 0.0f, 100.0f, 800.0f, {0.0f, 10.0f}, false);
    EXPECT_EQ(points, (std::vector<glm::vec2>{{234, 70}, {250, 70}, {850, 70}}));
}

// Drawn in a real frame: the outline and one mark per key; a hovered key adds its frame and,
// with values shown, its label.
TEST_F(CurveValueHelperTest, ACurveDrawsItsKeysAndTheHoveredKeysLabel)
{
    auto* v = Add<VFloatVariable>(VariableType_Float);
    v->SetRange({0.0f, 10.0f}, -1);
    V1Curve* curve = v->CurveAt(0);
    Keys(curve, {{{0.0, 0.2, CurveKey_CatmullRom}}, {{0.5, 0.8, CurveKey_Stepped}}, {{1.0, 0.4, CurveKey_Linear}}});
    HeadlessImGui ui(ImVec2(800, 400));
    auto vertices = [&](bool showValues) {
        int count = 0;
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 400));
            ImGui::Begin("Curves");
            ImDrawList* list = ImGui::GetWindowDrawList();
            const int before = list->VtxBuffer.Size;
            DrawCurve(list, *v, 0, {20.0f, 0.0f}, 50.0f, 250.0f, 0.0f, 60.0f, 700.0f, {0.0f, 10.0f}, true, showValues);
            count = list->VtxBuffer.Size - before;
            ImGui::End();
        });
        return count;
    };
    const int plain = vertices(true);
    EXPECT_GT(plain, 0);
    curve->KeyAt(1).hovered = true;
    const int framed = vertices(false);
    const int labelled = vertices(true);
    EXPECT_GT(framed, plain);
    EXPECT_GT(labelled, framed);
    EXPECT_EQ(CurveValueLabelText(*v, 0, CurveEvaluation{curve->KeyAt(1).value, nullptr}, true), "8.00");
}

// An object's name longer than a label holds is cut between characters: the label never ends
// in half a letter.
TEST_F(CurveValueHelperTest, AnObjectLabelIsCutBetweenCharacters)
{
    auto* canvas = Add<VCanvasVariable>(VariableType_Canvas);
    ASSERT_NE(canvas, nullptr);
    VXTimelineGroup group(AllocateObjectId(nullptr));
    VXTimelineGroup* named = &group;
    std::string name = "ab";
    for (int i = 0; i < 30; ++i) name += "\xC3\xA9";  // 62 bytes; the 27th letter spans bytes 55 and 56
    named->Name.SetText(name);
    ASSERT_EQ(std::string(named->GetName()), name);
    std::string expected = "ab";
    for (int i = 0; i < 26; ++i) expected += "\xC3\xA9";  // 55 bytes would end inside the 27th
    EXPECT_EQ(CurveValueLabelText(*canvas, 0, CurveEvaluation{0.5, named}, false), expected);
    EXPECT_EQ(CurveValueLabelText(*canvas, 0, CurveEvaluation{0.5, nullptr}, false), "None");
}
