#include "logic/VXExpressionNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/StringHelpers.h"
#include "graph/pins/ValuePins.h"
#include "logic/LogicNodeSupport.h"

#include <imgui.h>
#include <muParser.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace
{
// Takes a pin off the node with its wires, through its window: a queued wire to the pin or a
// drag from it ends with the pin.
void VXExpressionNodeDropPin(VNodeInputOutput* pin) { DestroyPin(pin); }
} // namespace

// The node's parser and what goes beyond the inputs kept in the node. Binding a variable makes
// the parser read the formula again at its next evaluation, which costs a thousand times an
// evaluation; so the inputs are bound once and bound again only when they change (a pin's
// name is fixed when the pin is made, so the same pins mean the same names), while the values
// behind the bound addresses are refreshed at every update.
struct VXExpressionNode::Parser
{
    mu::Parser parser;
    std::vector<const VNodeInput*> boundPins;  // beyond the node's own few
    std::vector<double*> targets;
    std::vector<double> values;                // fixed in size while bound
    std::string bindError;                     // the parser's refusal of a name, while the inputs stay
    std::string compileError;                  // the parser's refusal of the text handed to it

    Parser()
    {
        parser.DefineConst("pi", 3.14159265359);
        parser.DefineConst("tau", 6.28318530718);
        parser.DefineConst("e", 2.71828182846);
    }
};

bool VXExpressionNode::InputsChanged() const
{
    if (!bound || inputs.size() != boundCount || boundDestroyedCount != VNodeInputOutput::DestroyedCount())
        return true;
    for (size_t i = 0; i < boundCount; ++i)
        if (inputs[i] != boundPins[i]) return true;
    return false;
}

// One variable per distinct input name, in ascending name order; an input seen later under the
// same name takes the same entry, so its value wins when the values are filled in order.
void VXExpressionNode::BindInputs()
{
    Parser& p = *parser;
    p.parser.ClearVar();
    p.bindError.clear();
    std::map<std::string, size_t> slots;
    for (const VNodeInput* input : inputs) slots.emplace(input ? input->name : std::string(), 0);
    size_t next = 0;
    for (auto& [name, slot] : slots) slot = next++;

    boundCount = inputs.size();
    const bool fitsInNode = boundCount <= kInlineInputs && slots.size() <= kInlineInputs;
    p.boundPins.assign(fitsInNode ? 0 : boundCount, nullptr);
    p.targets.assign(fitsInNode ? 0 : boundCount, nullptr);
    p.values.assign(fitsInNode ? 0 : slots.size(), 0.0);
    double* values = fitsInNode ? valuesInline : p.values.data();
    const VNodeInput** pins = fitsInNode ? boundPinsInline : p.boundPins.data();
    double** slotsOfInputs = fitsInNode ? targetsInline : p.targets.data();
    std::fill(values, values + slots.size(), 0.0);
    for (size_t i = 0; i < boundCount; ++i)
    {
        pins[i] = inputs[i];
        slotsOfInputs[i] = &values[slots[inputs[i] ? inputs[i]->name : std::string()]];
    }
    boundPins = pins;
    targets = slotsOfInputs;
    boundDestroyedCount = VNodeInputOutput::DestroyedCount();
    bound = true;
    try
    {
        for (const auto& [name, slot] : slots) p.parser.DefineVar(name, &values[slot]);
    }
    catch (const mu::Parser::exception_type& error)
    {
        p.bindError = error.GetMsg();
    }
    evaluationBlocked = !p.bindError.empty() || !p.compileError.empty();
}

VXExpressionNode::VXExpressionNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kExpressionNodeType, position),
      ExpressionText(this, kExpressionTextPropertyId, "x1+x2", RecordPropertyChange)
{
    plainPullNode = true;
    AddProperty(&ExpressionText);
    if (startingPins)
    {
        AddInput(PinDataType_Float, "x1");
        AddInput(PinDataType_Float, "x2");
        AddOutput(PinDataType_Float, "Result");
    }
    nodeFlags |= NodeFlag_DynamicPins;
    parser = std::make_unique<Parser>();
    CompileExpression();
}

VXExpressionNode::~VXExpressionNode() = default;

void VXExpressionNode::CompileExpression()
{
    parser->compileError.clear();
    try
    {
        parser->parser.SetExpr(ExpressionText.Text());
    }
    catch (const mu::Parser::exception_type& error)
    {
        parser->compileError = error.GetMsg();
    }
    evaluationBlocked = !parser->bindError.empty() || !parser->compileError.empty();
}

void VXExpressionNode::OnPropertyChanged(int propertyId)
{
    VLayerNode::OnPropertyChanged(propertyId);
    if (propertyId == static_cast<int>(kExpressionTextPropertyId)) CompileExpression();
}

void VXExpressionNode::Update(VLayerNode*)
{
    if (InputsChanged()) BindInputs();
    in.Refresh(inputs);
    for (size_t i = 0; i < boundCount; ++i) *targets[i] = in.Float(i);
    if (evaluationBlocked)
    {
        ErrorText = parser->bindError.empty() ? parser->compileError : parser->bindError;
        return;
    }
    try
    {
        const double result = parser->parser.Eval();
        if (VXFloatOutput* o = out.Get(outputs)) o->value = static_cast<float>(result);
        if (!ErrorText.empty()) ErrorText.clear();
    }
    catch (const mu::Parser::exception_type& error)
    {
        ErrorText = error.GetMsg();
    }
}

void VXExpressionNode::RefreshStatus()
{
    const uint32_t wanted = ErrorText.empty() ? 0u : static_cast<uint32_t>(NodeStatus_InvalidInputOutput);
    if (statusBits == wanted) return;
    statusBits = wanted;
    statusChanged = true;
}

void VXExpressionNode::DrawSettings()
{
    // The field edits the current text in place; the edit counts once it loses focus.
    ImGui::InputText("Expression", ExpressionText.Buffer(), 255);
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        ExpressionText.Commit();
        CompileExpression();
    }
    if (!ErrorText.empty())
    {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.8f, 0.0f, 1.0f));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(ErrorText.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
}

void VXExpressionNode::AddVariableInput()
{
    char name[32];
    std::snprintf(name, sizeof name, "x%d", static_cast<int>(inputs.size()) + 1);
    if (VNodeInput* pin = AddInput(PinDataType_Float, name)) RecordPinEdit(*pin, true);
    OnPinsChanged();
}

bool VXExpressionNode::RemoveLastInput()
{
    if (inputs.empty()) return false;
    VNodeInput* last = inputs.back();
    if (!last || last->IsConnected()) return false;
    RecordPinEdit(*last, false);
    inputs.pop_back();
    VXExpressionNodeDropPin(last);
    OnPinsChanged();
    return true;
}

void VXExpressionNode::DrawNodeUi()
{
    if (NodeButton("Add new input")) AddVariableInput();
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (NodeButton("Remove last input")) RemoveLastInput();
}

void VXExpressionNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Expr");
    writer.String(ExpressionText.Text());
    writer.EndObject();
}

void VXExpressionNode::ReadData(const JsonValue& value)
{
    std::string text;
    // A stored formula too long for the field keeps its whole characters only.
    if (value.IsObject() && ReadJsonString("Expr", value, text)) ExpressionText.SetText(CutTextAtCharacter(text, 255));
    CompileExpression();
}

VLayerNode* MakeExpressionNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VXExpressionNode>(requestedId, position, startingPins);
}
