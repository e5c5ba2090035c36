// The Expression node with the real muParser behind it: formulas over its inputs, the
// constants, bad formulas (a clear status, the last result kept), growing and shrinking the
// inputs, the undoable formula edit and the record.
#include "LogicTestKit.h"

#include "core/object/VXObject.h"
#include "graph/pins/TimecodePins.h"
#include "logic/VXExpressionNode.h"
#include "ui/UiTestKit.h"

#include <rapidjson/document.h>

#include <cmath>
#include <string>

using namespace logictest;

namespace
{
class ExpressionNodeTest : public LogicNodesTest
{
protected:
    VXExpressionNode* MakeExpression()
    {
        auto* node = dynamic_cast<VXExpressionNode*>(Make(kExpressionNodeType));
        EXPECT_NE(node, nullptr);
        return node;
    }
    static void Run(VLayerNode* node)
    {
        node->ranThisFrame = false;
        node->ResetFrameFlags();
        node->Execute(nullptr);
        node->RefreshStatus();
    }
    static float Result(VLayerNode* node) { return static_cast<VXFloatOutput*>(node->outputs.at(0))->value; }
    static void SetFormula(VXExpressionNode* node, const char* text)
    {
        node->ExpressionText.SetText(text);
        node->CompileExpression();
    }
};
} // namespace

TEST_F(ExpressionNodeTest, ANewNodeAddsItsTwoInputs)
{
    VXExpressionNode* node = MakeExpression();
    ASSERT_EQ(node->inputs.size(), 2u);
    EXPECT_EQ(node->inputs[0]->name, "x1");
    EXPECT_EQ(node->inputs[1]->name, "x2");
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->outputs[0]->name, "Result");
    EXPECT_NE(node->nodeFlags & NodeFlag_DynamicPins, 0u);
    EXPECT_STREQ(node->ExpressionText.Text(), "x1+x2");
    SetFloat(node, 0, 1.5f);
    SetFloat(node, 1, 2.0f);
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), 3.5f);
    EXPECT_TRUE(node->ErrorText.empty());
    EXPECT_EQ(node->statusBits, 0u);
    // Offered by the add-node menu of layer programs and projector chains alike.
    const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(kExpressionNodeType);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Name, "Expression");
    EXPECT_TRUE(NodeCatalogueEntryOffered(*entry, 1));
    EXPECT_TRUE(NodeCatalogueEntryOffered(*entry, 4));
}

TEST_F(ExpressionNodeTest, FormulasEvaluateWithTheNodesConstantsAndTheParsersOwn)
{
    struct Case
    {
        const char* formula;
        double expected;
    };
    const Case cases[] = {
        {"pi*2", 6.28318530718},
        {"tau", 6.28318530718},
        {"e", 2.71828182846},
        {"_pi", 3.141592653589793},
        {"sqrt(x1*x1+x2*x2)", 5.0},
        {"x1 > x2 ? x1 : x2", 4.0},
        {"min(x1, x2) + sum(1, 2, 3)", 9.0},
        {"x1^2", 9.0},
        {"1e40", INFINITY},  // narrowed to float
    };
    VXExpressionNode* node = MakeExpression();
    SetFloat(node, 0, 3.0f);
    SetFloat(node, 1, 4.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.formula);
        SetFormula(node, c.formula);
        Run(node);
        EXPECT_TRUE(node->ErrorText.empty()) << node->ErrorText;
        EXPECT_FLOAT_EQ(Result(node), static_cast<float>(c.expected));
    }
}

TEST_F(ExpressionNodeTest, BadFormulasSetAClearStatusAndKeepTheLastResult)
{
    const char* const bad[] = {
        "x3",          // a name without an input
        "x1+",         // unfinished
        "(x1",         // unbalanced
        "foo(x1)",     // unknown function
        "x1 x2",       // missing operator
        "",            // nothing at all
        "1/\x01",      // a control character
        "sin(x1,x2)",  // too many arguments
    };
    VXExpressionNode* node = MakeExpression();
    SetFloat(node, 0, 2.0f);
    SetFloat(node, 1, 5.0f);
    Run(node);
    ASSERT_FLOAT_EQ(Result(node), 7.0f);
    for (const char* formula : bad)
    {
        SCOPED_TRACE(formula);
        SetFormula(node, formula);
        SetFloat(node, 0, 100.0f);
        Run(node);
        EXPECT_FALSE(node->ErrorText.empty());
        EXPECT_FLOAT_EQ(Result(node), 7.0f);
        EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_InvalidInputOutput));
        node->StatusTooltip();
        EXPECT_NE(node->statusText.find("Invalid input or output"), std::string::npos) << node->statusText;
        SetFloat(node, 0, 2.0f);
    }
    // A good formula clears the error at its first evaluation.
    SetFormula(node, "x1*x2");
    Run(node);
    EXPECT_TRUE(node->ErrorText.empty());
    EXPECT_EQ(node->statusBits, 0u);
    EXPECT_FLOAT_EQ(Result(node), 10.0f);
}

TEST_F(ExpressionNodeTest, AFormulaNamingAMissingInputWorksOnceTheInputIsAdded)
{
    VXExpressionNode* node = MakeExpression();
    SetFormula(node, "x1+x2+x3");
    SetFloat(node, 0, 1.0f);
    SetFloat(node, 1, 2.0f);
    Run(node);
    EXPECT_NE(node->ErrorText.find("x3"), std::string::npos) << node->ErrorText;
    EXPECT_FLOAT_EQ(Result(node), 0.0f);

    node->AddVariableInput();
    ASSERT_EQ(node->inputs.size(), 3u);
    EXPECT_EQ(node->inputs[2]->name, "x3");
    SetFloat(node, 2, 4.0f);
    Run(node);
    EXPECT_TRUE(node->ErrorText.empty()) << node->ErrorText;
    EXPECT_FLOAT_EQ(Result(node), 7.0f);
    // Values change every frame without the names changing.
    SetFloat(node, 2, 40.0f);
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), 43.0f);
}

TEST_F(ExpressionNodeTest, ManyInputsEachCountUnderTheirOwnName)
{
    VXExpressionNode* node = MakeExpression();
    while (node->inputs.size() < 12) node->AddVariableInput();
    for (size_t i = 0; i < 12; ++i) SetFloat(node, i, static_cast<float>(i + 1));
    SetFormula(node, "x12*100 + x10 - x1");
    Run(node);
    EXPECT_TRUE(node->ErrorText.empty()) << node->ErrorText;
    EXPECT_FLOAT_EQ(Result(node), 1209.0f);
    // Back to a few inputs, and up again: each binding reads the pins it has.
    while (node->inputs.size() > 2) ASSERT_TRUE(node->RemoveLastInput());
    SetFormula(node, "x2 - x1");
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), 1.0f);
    while (node->inputs.size() < 10) node->AddVariableInput();
    SetFloat(node, 9, 50.0f);
    SetFormula(node, "x10 + x2");
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), 52.0f);
}

TEST_F(ExpressionNodeTest, InputsAreRemovedFromTheEndOnlyWhileUnwiredAndAddedByTheirPosition)
{
    VXExpressionNode* node = MakeExpression();
    node->AddVariableInput();
    ASSERT_EQ(node->inputs.size(), 3u);
    EXPECT_TRUE(node->RemoveLastInput());
    node->AddVariableInput();
    ASSERT_EQ(node->inputs.size(), 3u);
    EXPECT_EQ(node->inputs[2]->name, "x3");

    VXExpressionNode* source = MakeExpression();
    Wire(source->outputs[0], node->inputs[2]);
    EXPECT_FALSE(node->RemoveLastInput());
    EXPECT_EQ(node->inputs.size(), 3u);

    // Every input may go; a formula without variables still evaluates.
    VXExpressionNode* bare = MakeExpression();
    EXPECT_TRUE(bare->RemoveLastInput());
    EXPECT_TRUE(bare->RemoveLastInput());
    EXPECT_FALSE(bare->RemoveLastInput());
    SetFormula(bare, "2+3");
    Run(bare);
    EXPECT_FLOAT_EQ(Result(bare), 5.0f);
    // Each change of the pins was one undo step: undo brings the last removed input back.
    EXPECT_GE(static_cast<int>(undo->History().size()), 5);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(bare->inputs.size(), 1u);
    EXPECT_EQ(bare->inputs[0]->name, "x1");
}

TEST_F(ExpressionNodeTest, WiredInputsFollowTheFloatReadingRules)
{
    VXExpressionNode* node = MakeExpression();
    SetFormula(node, "x1*10 + x2");
    VLayerNode* source = CreateObjectWithNewId<VLayerNode>(71, glm::vec2(0.0f));
    window->AddNode(source);
    auto* tc = static_cast<VXTimeCodeOutput*>(source->AddOutput(PinDataType_Timecode, "Time"));
    auto* number = static_cast<VIntegerOutput*>(source->AddOutput(PinDataType_Integer, "Number"));
    SetProjectTimecodeRate(25.0f);
    tc->value.seconds = 2;
    tc->value.frames = 5;
    tc->negative = true;
    number->value = 99;
    Wire(tc, node->inputs[0]);
    SetFloat(node, 1, 7.0f);
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), -22.0f + 7.0f);
    // An Integer output is not a Float: it gives 0.
    Wire(number, node->inputs[1]);
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), -22.0f);
    SetProjectTimecodeRate(60.0f);
}

TEST_F(ExpressionNodeTest, AnInputNameTheParserRefusesIsAnErrorUntilThatInputGoes)
{
    // Names come from stored files too: a pin named as no variable can be.
    VXExpressionNode* node = MakeExpression();
    SetFormula(node, "x1");
    SetFloat(node, 0, 3.0f);
    Run(node);
    ASSERT_FLOAT_EQ(Result(node), 3.0f);
    node->AddInput(PinDataType_Float, "2bad");
    SetFloat(node, 0, 4.0f);
    Run(node);
    EXPECT_FALSE(node->ErrorText.empty());
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_InvalidInputOutput));
    EXPECT_FLOAT_EQ(Result(node), 3.0f);
    EXPECT_TRUE(node->RemoveLastInput());
    Run(node);
    EXPECT_TRUE(node->ErrorText.empty()) << node->ErrorText;
    EXPECT_FLOAT_EQ(Result(node), 4.0f);
    // Two inputs of one name: the later one's value counts.
    node->AddInput(PinDataType_Float, "x1");
    SetFloat(node, 2, 8.0f);
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), 8.0f);
}

TEST_F(ExpressionNodeTest, ACommittedEditIsOneUndoStepThatRecompiles)
{
    VXExpressionNode* node = MakeExpression();
    SetFloat(node, 0, 2.0f);
    SetFloat(node, 1, 3.0f);
    const int before = static_cast<int>(undo->History().size());
    std::snprintf(node->ExpressionText.Buffer(), 256, "%s", "x1*x2");
    node->ExpressionText.Commit();
    node->CompileExpression();
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), 6.0f);
    EXPECT_EQ(static_cast<int>(undo->History().size()), before + 1);
    undo->Undo();
    EXPECT_STREQ(node->ExpressionText.Text(), "x1+x2");
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), 5.0f);
    undo->Redo();
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), 6.0f);
}

TEST_F(ExpressionNodeTest, TheRecordKeepsTheFormulaAndThePins)
{
    VXExpressionNode* node = MakeExpression();
    node->AddVariableInput();
    SetFormula(node, "sin(x1)+x3");
    std::string record;
    {
        JsonWriter w(record);
        w.StartObject();
        WriteObjectIdentity(*node, w);
        node->WriteJson(w);
        w.EndObject();
    }
    rapidjson::Document doc;
    doc.Parse(record.c_str());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["Data"]["Expr"].GetString(), "sin(x1)+x3");

    const int before = static_cast<int>(undo->History().size());
    auto* back = dynamic_cast<VXExpressionNode*>(CreateNodeWithId(900, doc, kExpressionNodeType, nullptr, glm::vec2(0.0f)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<int>(undo->History().size()), before);
    EXPECT_STREQ(back->ExpressionText.Text(), "sin(x1)+x3");
    ASSERT_EQ(back->inputs.size(), 3u);
    EXPECT_EQ(back->inputs[2]->name, "x3");
    ASSERT_EQ(back->outputs.size(), 1u);
    static_cast<VXFloatInput*>(back->inputs[2])->value.SetSilently(1.0f);
    Run(back);
    EXPECT_TRUE(back->ErrorText.empty()) << back->ErrorText;
    EXPECT_FLOAT_EQ(Result(back), 1.0f);

    // Hostile "Data": a wrong type leaves the default formula, an overlong one is cut to 255.
    for (const char* data : {R"({"Expr": 5})", R"([1, 2])", R"("x1")"})
    {
        SCOPED_TRACE(data);
        rapidjson::Document d;
        d.Parse(data);
        VXExpressionNode* fresh = MakeExpression();
        fresh->ReadData(d);
        EXPECT_STREQ(fresh->ExpressionText.Text(), "x1+x2");
    }
    rapidjson::Document longDoc;
    const std::string longFormula = "1" + std::string(400, '+') + "1";
    longDoc.SetObject();
    longDoc.AddMember("Expr", rapidjson::Value(longFormula.c_str(), longDoc.GetAllocator()), longDoc.GetAllocator());
    VXExpressionNode* cut = MakeExpression();
    cut->ReadData(longDoc);
    EXPECT_EQ(std::string(cut->ExpressionText.Text()).size(), 255u);
    // A text beyond ASCII is cut before the first character that does not fit whole: 254 bytes
    // and no half of a two-byte letter.
    rapidjson::Document accentDoc;
    std::string accented = "12";
    while (accented.size() < 300) accented += "é";
    accentDoc.SetObject();
    accentDoc.AddMember("Expr", rapidjson::Value(accented.c_str(), accentDoc.GetAllocator()), accentDoc.GetAllocator());
    VXExpressionNode* accentCut = MakeExpression();
    accentCut->ReadData(accentDoc);
    EXPECT_EQ(std::string(accentCut->ExpressionText.Text()), accented.substr(0, 254));
    Run(cut);
    EXPECT_FALSE(cut->ErrorText.empty());
}

TEST_F(ExpressionNodeTest, AFormulaTypedInTheSettingsCountsOnceTheFieldIsLeft)
{
    VXExpressionNode* node = MakeExpression();
    SetFloat(node, 0, 2.0f);
    SetFloat(node, 1, 3.0f);
    Run(node);
    ASSERT_FLOAT_EQ(Result(node), 5.0f);

    ImGuiContext* context = CreateHeadlessUiContext();
    bool focus = true;
    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        if (focus) ImGui::SetKeyboardFocusHere();
        focus = false;
        node->DrawSettings();
        ImGui::End();
        ImGui::Render();
    };
    frame();
    frame();
    const size_t before = undo->History().size();
    ImGui::GetIO().AddInputCharactersUTF8("x1*x2");
    frame();
    frame();
    // The field edits the text in place, but the formula in force is still the old one.
    EXPECT_STREQ(node->ExpressionText.Text(), "x1*x2");
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), 5.0f);
    EXPECT_EQ(undo->History().size(), before);

    ImGui::GetIO().KeysDown[UiKey_Enter] = true;
    frame();
    ImGui::GetIO().KeysDown[UiKey_Enter] = false;
    frame();
    EXPECT_EQ(undo->History().size(), before + 1);
    Run(node);
    EXPECT_FLOAT_EQ(Result(node), 6.0f);

    // A parser message with format characters is drawn as it stands.
    SetFormula(node, "%s%n%x(");
    Run(node);
    ASSERT_FALSE(node->ErrorText.empty());
    frame();
    EXPECT_FLOAT_EQ(Result(node), 6.0f);
    ImGui::DestroyContext(context);
}
