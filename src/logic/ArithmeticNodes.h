// The nodes that turn input values into output values: arithmetic (Add, Subtract, Multiply,
// Divide, Negative, Absolute value, Vector length, Mod, Float round, Float sqrt), logic (Not,
// Boolean logic) and comparisons (Equals, Larger, Smaller and their "or equal" forms, In
// range). They have no lifelines: a downstream node pulls them. Most are wildcards: made with
// one Float placeholder, they take their type from the first wire dropped on them.
#pragma once

#include "graph/nodes/TypedArithmetic.h"
#include "graph/nodes/VLayerNode.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace cv
{
class Mat;
}

inline constexpr int32_t kEqualsNodeType = 12;
inline constexpr int32_t kLargerNodeType = 13;
inline constexpr int32_t kLargerOrEqualNodeType = 14;
inline constexpr int32_t kSmallerNodeType = 15;
inline constexpr int32_t kSmallerOrEqualNodeType = 16;
inline constexpr int32_t kSumNodeType = 17;
inline constexpr int32_t kDivideNodeType = 18;
inline constexpr int32_t kMultiplyNodeType = 19;
inline constexpr int32_t kNegativeNodeType = 25;
inline constexpr int32_t kBoolInvertNodeType = 74;
inline constexpr int32_t kBoolLogicNodeType = 77;
inline constexpr int32_t kSubtractNodeType = 151;
inline constexpr int32_t kInRangeNodeType = 158;
inline constexpr int32_t kModulosNodeType = 177;
inline constexpr int32_t kFloatRoundNodeType = 194;
inline constexpr int32_t kVectorLengthNodeType = 195;
inline constexpr int32_t kFloatSqrtNodeType = 202;
inline constexpr int32_t kAbsoluteValueNodeType = 203;

// The shared body of the wildcard nodes: the placeholder, the retyping and the add/remove
// buttons of the nodes that grow.
class VWildcardNode : public VLayerNode
{
public:
    VWildcardNode(uint32_t id, int32_t typeId, const glm::vec2& position, bool startingPins, uint32_t flags,
                  const char* placeholder = "Input");
    // Refuses a type that no conversion of the node's catalogue entry takes (unless the node
    // takes any), then replaces the placeholder by the typed pins.
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    // The typed pins for the type; false when a pin of the type cannot be made.
    virtual bool BuildTypedPins(int32_t type) = 0;
    virtual bool AcceptsAnyType() const { return false; }
    // A stored node whose pins were typed (it has its output) is typed again.
    void ReadData(const JsonValue& value) override;
    bool IsTyped() const { return (nodeFlags & NodeFlag_AdaptivePins) == 0; }

protected:
    // "Add <what>" appends an input of the type; "Remove <what>" removes the last input when
    // at least three remain and it has no wire. Both undoable.
    void DrawGrowButtons(const char* addLabel, const char* removeLabel, int32_t type, const char* pinName);
    void AddGrownInput(int32_t type, const char* pinName);
    bool RemoveGrownInput();
};

// One arithmetic operation over all inputs into "Result".
class VArithmeticNode : public VWildcardNode
{
public:
    VArithmeticNode(uint32_t id, int32_t typeId, const glm::vec2& position, bool startingPins,
                    ArithmeticOperation operation);
    void Update(VLayerNode* loopSource) override;
    ArithmeticOperation operation;

private:
    FloatSumPins floatSum;  // a Float sum, the common case, resolved between frames
};

class VSumNode : public VArithmeticNode
{
public:
    VSumNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool BuildTypedPins(int32_t type) override;
    void DrawNodeUi() override;
    void AddAddend();
    bool RemoveAddend() { return RemoveGrownInput(); }
};

struct SubtractWorker;

// Subtract also takes images: typed OpenCV it computes Result = Input - Subtrahend pixel by
// pixel on a worker thread of its own. The main thread hands the two images over when they
// change and picks the result up at a later update; the node's mutex is held by the worker for
// a whole computation and by Update for its whole image path.
class VSubtractNode : public VArithmeticNode
{
public:
    VSubtractNode(uint32_t id, const glm::vec2& position, bool startingPins);
    ~VSubtractNode() override;
    bool BuildTypedPins(int32_t type) override;
    void DrawNodeUi() override;
    void Update(VLayerNode* loopSource) override;
    // Starts the worker while the node's window is evaluated, stops it otherwise.
    void RefreshStatus() override;
    void StopWorker() override;
    // Files from before the "Absolute value" input get it appended.
    void ReadData(const JsonValue& value) override;

    bool IsImageForm() const;
    // Whether the node's window is evaluated this frame.
    bool IsLive();
    bool HasWorker() const { return worker != nullptr; }
    bool IsWorkerRunning() const;
    bool HasWorkerThread() const;
    bool IsWorkerIdle() const;
    // How many times work was handed to the worker.
    int32_t HandOverCount() const { return handOvers; }

    int32_t lastInputCounter = -1;
    int32_t lastSubtrahendCounter = -1;
    const void* lastInputData = nullptr;
    const void* lastSubtrahendData = nullptr;
    bool dirty = false;
    bool absoluteWanted = false;
    // Empty: a plain std::thread. Replaceable so that a refused thread can be tested.
    std::function<std::shared_ptr<std::thread>(std::function<void()>)> threadStarter;

private:
    void StartWorker();
    void HandOver(bool changed, const std::shared_ptr<cv::Mat>& input, int32_t inputCounter,
                  const std::shared_ptr<cv::Mat>& subtrahend, int32_t subtrahendCounter);
    void WorkerLoop();
    void TakeWorkerFailure();

    std::unique_ptr<SubtractWorker> worker;
    std::mutex mutex;
    int32_t handOvers = 0;
    bool startFailureLogged = false;
};

class VMultiplyNode : public VArithmeticNode
{
public:
    VMultiplyNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool BuildTypedPins(int32_t type) override;
    void DrawNodeUi() override;
    void AddFactor() { AddGrownInput(1, "Factor"); }
};

class VDivideNode : public VArithmeticNode
{
public:
    VDivideNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool BuildTypedPins(int32_t type) override;
};

class VNegativeNode : public VArithmeticNode
{
public:
    VNegativeNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool BuildTypedPins(int32_t type) override;
    bool AcceptsAnyType() const override { return true; }
};

class VXAbsoluteValueNode : public VWildcardNode
{
public:
    VXAbsoluteValueNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool BuildTypedPins(int32_t type) override;
    void Update(VLayerNode* loopSource) override;
};

class VXVectorLengthNode : public VWildcardNode
{
public:
    VXVectorLengthNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool BuildTypedPins(int32_t type) override;
    void Update(VLayerNode* loopSource) override;
};

// "Remainder" = X mod Y with the sign of X; 0 for Y = 0.
class VXModulosNode : public VLayerNode
{
public:
    VXModulosNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VXFloatRoundNode : public VLayerNode
{
public:
    VXFloatRoundNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VXFloatSQRTNode : public VLayerNode
{
public:
    VXFloatSQRTNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VBoolInvertNode : public VLayerNode
{
public:
    VBoolInvertNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

enum BoolLogicOperator : int32_t
{
    BoolLogic_And = 0,
    BoolLogic_Or,
    BoolLogic_Nand,
    BoolLogic_Nor,
    BoolLogic_Xor,
    BoolLogic_Xnor,
};

class VBoolLogicNode : public VLayerNode
{
public:
    VBoolLogicNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;
    std::string GetOperationLabel() override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    VXProperty<int32_t> Operator;  // id 220
};

// Compares the first two inputs into "Result" (false for an unhandled type). Larger and
// Smaller read their mode from "Or equal"; the others have a fixed mode.
class VComparisonNode : public VWildcardNode
{
public:
    VComparisonNode(uint32_t id, int32_t typeId, const glm::vec2& position, bool startingPins, ComparisonMode mode,
                    ComparisonMode orEqualMode, bool hasOrEqual);
    bool BuildTypedPins(int32_t type) override;
    void Update(VLayerNode* loopSource) override;
    // Files from before "Or equal" bring two inputs; the input is appended.
    void ReadData(const JsonValue& value) override;

    ComparisonMode mode;
    ComparisonMode orEqualMode;
    bool hasOrEqual;
};

class VLargerOrEqualToAAndSmallerOrEqualToBNode : public VWildcardNode
{
public:
    VLargerOrEqualToAAndSmallerOrEqualToBNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool BuildTypedPins(int32_t type) override;
    void Update(VLayerNode* loopSource) override;
};

// Makers of every type above, by type id; null for any other id.
VLayerNode* MakeArithmeticNode(int32_t typeId, uint32_t requestedId, const glm::vec2& position, bool startingPins);
// The type ids MakeArithmeticNode makes.
inline constexpr int32_t kArithmeticNodeTypes[] = {12, 13, 14, 15, 16, 17, 18, 19, 25, 74, 77,
                                                   151, 158, 177, 194, 195, 202, 203};
