// The nodes that steer lifelines: branch (If), fan out (Sequence), alternate (Cycle), loop
// (For loop), gate (Run once) and time (Run every, Delayed tick). Everything a lifeline reaches
// runs at once, depth first, inside the frame it fires in; only the two timed nodes move work
// to later frames. A node hands the source it was given on to the lifelines it fires, except a
// loop, which fires its body with itself as the source so that the body runs again each turn.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <deque>

class VLifeOutput;

inline constexpr int32_t kForkNodeType = 3;
inline constexpr int32_t kIfNodeType = 4;
inline constexpr int32_t kSwitchCaseNodeType = 51;
inline constexpr int32_t kRunOnceNodeType = 99;
inline constexpr int32_t kRunEveryNodeType = 116;
inline constexpr int32_t kDelayedTickNodeType = 138;
inline constexpr int32_t kCycleNodeType = 153;
inline constexpr int32_t kForLoopNodeType = 174;
inline constexpr int32_t kIncrementNodeType = 118;

class VVariable;

// Fires "True" when its Boolean "Input" is true, else "False". No out-life.
class VIfNode : public VLayerNode
{
public:
    VIfNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// Compares "Input" with each "Switch" case and fires the "Case" output of every equal case in
// order, or "Default" when none is equal. A Float input with Vec2 cases matches a case whose
// x..y range holds it. Typed by its first wire (a wildcard).
class VSwitchCaseNode : public VLayerNode
{
public:
    VSwitchCaseNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;
    // A stored node with its outputs was typed: it is typed again.
    void ReadData(const JsonValue& value) override;
    // "Add case": a "Switch" of the first case's type (an Integer one counts on from the last
    // case) and its "Case" output. "Remove case": the last pair, when at least three inputs
    // remain and neither pin has a wire. Each one undo step.
    void AddCase();
    bool RemoveCase();
};

// Fires its "Run" outputs in order; each chain ends before the next output fires.
class VForkNode : public VLayerNode
{
public:
    VForkNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;
    // "Add lifeline" / "Remove lifeline" (the last output, when it has no wire); undoable.
    void AddLifeline();
    bool RemoveLifeline();
};

// Fires one output per run, moving on to the next each time; it starts at the second.
class VCycleNode : public VLayerNode
{
public:
    VCycleNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;
    // Appends "Tick <n>"; removes the last output when at least two remain and it is free.
    void AddLifeline();
    bool RemoveLifeline();

    int32_t index = 0;  // the output fired last
};

// Fires "Index tick" for Index = "First index" up to, not including, "Iterations".
class VXForLoopNode : public VLayerNode
{
public:
    // The most "Index tick" firings one firing of the loop runs.
    static constexpr int64_t kMaxForLoopPasses = 65536;

    VXForLoopNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// Passes the first "Run Once" pulse on to "Output" and then nothing until a "Reset" pulse.
class VRunOnceNode : public VLayerNode
{
public:
    VRunOnceNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;

    bool triggered = false;
};

// Runs every frame on its own and fires "Trigger" once a "Delay" has passed since its last
// firing, counted in seconds or in application frames ("Delay mode").
class VRunEveryNode : public VLayerNode
{
public:
    VRunEveryNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void ReadData(const JsonValue& value) override;

    // The last firing: a monotonic time in ns or an application frame number.
    bool markIsFrame = false;
    int64_t lastMark = 0;
};

// Fires "Tick" in the first frame evaluation at or after "Delay [s]" from each run; a delay of
// 0 or less fires at once inside the running chain.
class VDelayedTickNode : public VLayerNode
{
public:
    VDelayedTickNode(uint32_t id, const glm::vec2& position, bool startingPins);
    // Every request counts, also several in one frame: each run updates the node.
    void Execute(VLayerNode* loopSource) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void OnFrame() override;
    void DrawNodeUi() override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    VXProperty<bool> SingleTick;  // id 220: "Ticks do not stack"
    void AddDueTime(int64_t due);
    std::deque<int64_t> timeQueue;   // due times, ns
    // A request in frames: the frame it was made in and the frames it waits. Its age is taken
    // modulo 2^32 as the application frame counter wraps, so a wait crosses the wrap and a
    // counter set back (a project load) leaves no request waiting for it to catch up.
    struct FrameRequest
    {
        int64_t stamp = 0;
        int64_t frames = 0;
    };
    std::deque<FrameRequest> frameQueue;
    bool pending = false;
    bool tickFiring = false;  // "Tick" is firing: its chain is running now
};

// Adds "Amount" to a chosen variable each time it runs (silently, through the variable's
// clamping); typed by its first wire or by the variable it is given.
class VIncrementNode : public VLayerNode
{
public:
    VIncrementNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    VXObjectRefProperty<VVariable> Variable;  // id 182
    int32_t dataType = 0;                     // 0 until typed
    uint32_t pendingId = 0xffffffffu;
    bool pending = false;

private:
    // The stored variable, when it is one the node may add to; true when taken.
    bool ResolvePendingVariable();
};

VLayerNode* MakeIncrementNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeForkNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSwitchCaseNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeIfNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeRunOnceNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeRunEveryNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeDelayedTickNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeCycleNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeForLoopNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
