// The Expression node: one number computed from a typed-in formula whose variables are the
// node's Float inputs (x1, x2, ...). Each node owns its own parser; the formula is compiled
// when it changes and evaluated whenever a downstream node pulls the result.
#pragma once

#include "core/object/VXProperty.h"
#include "graph/nodes/VLayerNode.h"
#include "logic/ResolvedInputs.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr int32_t kExpressionNodeType = 204;
inline constexpr uint32_t kExpressionTextPropertyId = 220;

class VXFloatOutput;

class VXExpressionNode : public VLayerNode
{
public:
    // startingPins: inputs x1 and x2 and the output "Result" (a node read from a file gets
    // its pins from the file).
    VXExpressionNode(uint32_t id, const glm::vec2& position, bool startingPins);
    ~VXExpressionNode() override;

    // Undo, redo and peers' edits of the formula take effect at once.
    void OnPropertyChanged(int propertyId) override;
    // Binds the inputs' values to their names and evaluates. A parser error keeps the last
    // result and leaves its message in ErrorText.
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    void DrawNodeUi() override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    // Hands the current formula text to the parser; errors show at the next evaluation.
    void CompileExpression();
    // The buttons of the node body: a new Float input named after its position, and the
    // removal of the last input while it has no wire. Both undoable.
    void AddVariableInput();
    bool RemoveLastInput();

    std::string ErrorText;
    VXSizedStringProperty<256> ExpressionText;  // id 220

private:
    struct Parser;
    bool InputsChanged() const;
    void BindInputs();

    std::unique_ptr<Parser> parser;
    ResolvedInputs in;
    ResolvedOutput<VXFloatOutput> out;
    // The inputs as last bound to the parser and where each one's value goes (a handful are
    // kept here, more in the parser's record); read at every update, so kept close.
    static constexpr size_t kInlineInputs = 8;
    const VNodeInput* boundPinsInline[kInlineInputs] = {};
    double* targetsInline[kInlineInputs] = {};
    double valuesInline[kInlineInputs] = {};
    const VNodeInput* const* boundPins = boundPinsInline;
    double* const* targets = targetsInline;
    size_t boundCount = 0;
    uint64_t boundDestroyedCount = 0;
    bool bound = false;
    bool evaluationBlocked = false;  // a refused name or text stands until the next bind or compile
};

VLayerNode* MakeExpressionNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
