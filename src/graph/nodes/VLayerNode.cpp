#include "graph/nodes/VLayerNode.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "graph/GraphLinks.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/StructuralPins.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

namespace
{
constexpr int32_t kDelayedTickType = 138;  // always goes on, even when it ran this frame
constexpr size_t kLogPartLength = 128;


// A name is looked up without its bracketed suffix: "Speed [x]" as "Speed". The cut falls
// before the character that precedes the first "[", unless the "[" opens the name.
std::string LookupName(const std::string& name)
{
    size_t bracket = name.find('[');
    if (bracket == std::string::npos || bracket == 0) return name;
    return name.substr(0, bracket - 1);
}

int CountMatches(const std::string& pinName, const std::string& query)
{
    int matches = 0;
    size_t start = 0;
    while (true)
    {
        size_t slash = pinName.find('/', start);
        std::string alternative = pinName.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (LookupName(alternative) == query) ++matches;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return matches;
}

std::string FormatArgs(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}
} // namespace

// What a pull of a plain pull node does when every node it reaches through data wires is a
// plain pull node and none has run this frame: the work list would visit them depth first,
// input by input, and update each once after its inputs. The plan is that visit written down
// (the nodes in update order, each with the pins and upstream nodes it was made from), so
// that a frame walks one array instead of the wires. It is checked against the wires before
// every use and made again when they differ.
struct NodePullPlan
{
    struct Input
    {
        VNodeInput* pin;
        VNodeOutput* first;      // the pin's first connection, or null
        VLayerNode* upstream;    // its node when the pull reaches one, or null
    };
    struct Step
    {
        VLayerNode* node;
        uint32_t firstInput;
        uint32_t inputCount;
    };
    std::vector<Step> steps;
    std::vector<Input> inputs;
    uint64_t destroyedCount = 0;
    // The input wiring count at which every recorded first connection was last seen to hold;
    // while the count stays, no input's connection list changed and they need no new look.
    uint64_t wiringCount = 0;
    bool built = false;
    bool usable = false;  // false: the visit reaches a node that is not plain, or a cycle
};

// Runs Execute on a work list of frames kept on the heap, so that pull chains and lifeline
// chains of any length cost no call-stack depth. Two hand-overs make that possible:
// an input's pull only runs the upstream node (nothing follows it), so a pull the list issues
// itself is captured and becomes a new frame; and the out-life pin is fired in two halves
// around the downstream frame, so its firing mark still spans the downstream run. Execute
// reached from anywhere else (a loop node's update firing its body, a pull made by node code)
// starts a nested run of the list above the frames already on it.
class NodeExecution
{
public:
    // Set by an input's pull just before it runs the upstream node's Execute.
    static bool& PullMark() { return Instance().pullMark; }

    static void Run(VLayerNode* node, VLayerNode* loopSource, bool fromPull)
    {
        NodeExecution& ex = Instance();
        if (ex.capture)
        {
            *ex.capture = Request{node, loopSource, fromPull, true};
            ex.capture = nullptr;
            return;
        }
        const size_t base = ex.frames.size();
        ex.Admit(node, loopSource, fromPull, SIZE_MAX);
        try
        {
            while (ex.frames.size() > base) ex.Step();
        }
        catch (...)
        {
            ex.capture = nullptr;
            while (ex.frames.size() > base) ex.Leave();
            throw;
        }
    }

private:
    enum class Phase
    {
        Enter,
        Inputs,
        Update,
        Fire,
        Done
    };
    struct Frame
    {
        VLayerNode* node;
        VLayerNode* source;
        Phase phase = Phase::Enter;
        size_t nextInput = 0;
        bool counted = false;  // activeRuns was raised for this frame
        bool firing = false;   // the node's out-life is firing into the frame above
        bool plainPull = false;  // pulled directly by a plain pull node
    };
    struct Request
    {
        VLayerNode* node = nullptr;
        VLayerNode* source = nullptr;
        bool fromPull = false;
        bool taken = false;
    };

    static NodeExecution& Instance()
    {
        static NodeExecution execution;  // main thread only, like all node evaluation
        return execution;
    }

    // Puts a frame for the node on the list, unless the node is still in progress and this
    // entry would close a cycle: a pull that reaches it (a data-wire cycle; the puller then
    // uses the node's last output values and is marked as a closed loop), or a fire that
    // reaches it while its own out-life is firing (a lifeline cycle, which the "Delayed
    // tick" node or a loop body would otherwise go round forever).
    void Admit(VLayerNode* node, VLayerNode* source, bool fromPull, size_t puller)
    {
        if (!node) return;
        if (node->activeRuns > 0 && (fromPull || node->firingRuns > 0))
        {
            // Only a node still pulling its own inputs closes a cycle of data wires, and the
            // puller then reads its output of an earlier run. One that has updated (firing its
            // out-life, or a loop running its body) hands out what it has just made: the node
            // it fired reading it, or a body reading the loop's index, is in no cycle.
            if (fromPull && puller != SIZE_MAX && StillPulling(node)) frames[puller].node->closedLoop = true;
            return;
        }
        frames.push_back(Frame{node, source});
    }

    // Whether the node's latest run on the list has not reached its update yet.
    bool StillPulling(const VLayerNode* node) const
    {
        for (size_t i = frames.size(); i-- > 0;)
            if (frames[i].node == node) return frames[i].phase == Phase::Enter || frames[i].phase == Phase::Inputs;
        return false;
    }

    void Leave()
    {
        Frame& f = frames.back();
        if (f.firing)
        {
            if (f.node->OutLife) f.node->OutLife->EndFire();
            --f.node->firingRuns;
        }
        if (f.counted) --f.node->activeRuns;
        frames.pop_back();
    }

    static VNodeOutput* FirstConnection(const VNodeInput* input)
    {
        return input && !input->connections.empty() ? input->connections.front() : nullptr;
    }
    // The node a pull through the input reaches, as VNodeInput::Pull finds it.
    static VLayerNode* PulledNode(const VNodeInput* input)
    {
        if (!input || input->connections.empty() || input->DataTypeId() == PinDataType_Lifeline) return nullptr;
        VNodeOutput* source = input->connections.front();
        return source ? source->ownerNode : nullptr;
    }

    // Writes down the depth-first visit a pull of root makes. The plan is usable only when
    // every node reached is a plain pull node and no pull reaches a node still being visited;
    // a failed plan keeps the nodes it visited, so that it is made again only once their
    // wires change.
    static void BuildPlan(VLayerNode* root, NodePullPlan& plan)
    {
        plan.steps.clear();
        plan.inputs.clear();
        plan.usable = false;
        plan.built = true;
        plan.destroyedCount = VNodeInputOutput::DestroyedCount();
        plan.wiringCount = VNodeInputOutput::InputWiringCount();
        auto begin = [&plan](VLayerNode* n) {
            const uint32_t first = static_cast<uint32_t>(plan.inputs.size());
            for (VNodeInput* pin : n->inputs)
                plan.inputs.push_back(NodePullPlan::Input{pin, FirstConnection(pin), PulledNode(pin)});
            return NodePullPlan::Step{n, first, static_cast<uint32_t>(n->inputs.size())};
        };
        struct Visit
        {
            NodePullPlan::Step step;
            uint32_t next;
        };
        std::vector<Visit> path{{begin(root), 0}};
        std::unordered_set<VLayerNode*> onPath{root}, done;
        while (!path.empty())
        {
            Visit& v = path.back();
            if (v.next < v.step.inputCount)
            {
                VLayerNode* upstream = plan.inputs[v.step.firstInput + v.next++].upstream;
                if (!upstream || done.count(upstream)) continue;
                if (!upstream->plainPullNode || onPath.count(upstream))
                {
                    for (const Visit& open : path) plan.steps.push_back(open.step);
                    return;
                }
                onPath.insert(upstream);
                path.push_back(Visit{begin(upstream), 0});
                continue;
            }
            plan.steps.push_back(v.step);
            onPath.erase(v.step.node);
            done.insert(v.step.node);
            path.pop_back();
        }
        plan.usable = true;
    }

    enum class PlanCheck
    {
        Stale,    // the wires changed: make the plan again
        NotNow,   // a node has run this frame or is in progress: the list visits the wires
        Ready
    };
    PlanCheck CheckPlan(NodePullPlan& plan) const
    {
        if (!plan.built || plan.destroyedCount != VNodeInputOutput::DestroyedCount()) return PlanCheck::Stale;
        // Connection lists of inputs change only through Connect and Disconnect, which count
        // each change, or just before their pin is destroyed; while neither count moved, the
        // recorded first connections hold without reading the pins.
        const uint64_t wiring = VNodeInputOutput::InputWiringCount();
        const bool wiresKnown = plan.wiringCount == wiring;
        // With no other frame on the list, no node is in progress.
        const bool othersRunning = frames.size() > 1;
        bool ready = true;
        const NodePullPlan::Input* recorded = plan.inputs.data();
        for (const NodePullPlan::Step& step : plan.steps)
        {
            const VLayerNode* n = step.node;
            const std::vector<VNodeInput*>& pins = n->inputs;
            if (pins.size() != step.inputCount) return PlanCheck::Stale;
            const NodePullPlan::Input* in = recorded + step.firstInput;
            VNodeInput* const* pin = pins.data();
            // A pin's owner and data type are fixed when it is made, so the same pin with
            // the same first connection still reaches the same node.
            for (uint32_t k = 0; k < step.inputCount; ++k)
                if (pin[k] != in[k].pin) return PlanCheck::Stale;
            if (!wiresKnown)
                for (uint32_t k = 0; k < step.inputCount; ++k)
                    if (FirstConnection(in[k].pin) != in[k].first) return PlanCheck::Stale;
            // A record may give such a node lifelines; the plan updates its nodes but fires
            // no out-life, so a node that has one runs through the list's own phases.
            if (n->ranThisFrame || n->OutLife || (othersRunning && n->activeRuns > 0)) ready = false;
        }
        plan.wiringCount = wiring;
        return ready ? PlanCheck::Ready : PlanCheck::NotNow;
    }

    // Runs the pull of a plain pull node, about to be entered with no loop source, by its plan;
    // false when the plan does not apply this time and the list must visit the wires itself.
    bool RunPlan(VLayerNode* root)
    {
        if (!root->pullPlan) root->pullPlan = std::make_unique<NodePullPlan>();
        NodePullPlan& plan = *root->pullPlan;
        PlanCheck check = CheckPlan(plan);
        if (check == PlanCheck::Stale)
        {
            BuildPlan(root, plan);
            check = CheckPlan(plan);
        }
        if (check != PlanCheck::Ready || !plan.usable) return false;
        const size_t count = plan.steps.size();
        for (size_t i = 0; i < count; ++i)
        {
            const NodePullPlan::Step& step = plan.steps[i];
            VLayerNode* n = step.node;
            // An update is an indirect call the processor cannot look past; the node a few
            // steps on is asked for in the meantime, so that its update does not wait for it.
            if (i + kPlanLookAhead < count)
            {
                const VLayerNode* ahead = plan.steps[i + kPlanLookAhead].node;
                __builtin_prefetch(ahead);
                __builtin_prefetch(&ahead->nodeFlags);
                __builtin_prefetch(&ahead->outputs);
            }
            if (step.inputCount > 0) n->closedLoop = false;
            // The check above found the node's pins to be the recorded ones, which lie in
            // one array in run order.
            const NodePullPlan::Input* in = plan.inputs.data() + step.firstInput;
            for (uint32_t k = 0; k < step.inputCount; ++k)
                if (in[k].pin) in[k].pin->updatedThisFrame = true;
            RunUpdate(n, nullptr);
            n->ranThisFrame = true;
        }
        return true;
    }

    // The upstream node of a plain pull node's input when its pull may be put on the list
    // directly: the upstream node is a plain pull node too, so the pin's Pull and that node's
    // Execute are the ones here and would only hand the same request back. direct false: the
    // general pull must run; direct true and null: there is nothing to pull.
    static VLayerNode* DirectPullSource(const VNodeInput* input, bool& direct)
    {
        direct = true;
        if (input->connections.empty() || input->DataTypeId() == PinDataType_Lifeline) return nullptr;
        VNodeOutput* source = input->connections.front();
        if (!source || !source->ownerNode) return nullptr;
        if (!source->ownerNode->plainPullNode)
        {
            direct = false;
            return nullptr;
        }
        return source->ownerNode;
    }

    static void RunUpdate(VLayerNode* n, VLayerNode* s)
    {
        if (n->plainPullNode && !n->IsSelectedOnCanvas())
        {
            n->updateMs = 0.0f;
            n->Update(s);
        }
        else
            n->RunTimedUpdate(s);
    }

    // Runs the top frame's phases until it leaves or puts a new frame above itself.
    void Step()
    {
        const size_t index = frames.size() - 1;
        for (;;)
        {
            // Found again every time: a pull, a fire or a nested run may move the list.
            Frame& f = frames[index];
            VLayerNode* n = f.node;
            VLayerNode* s = f.source;
            switch (f.phase)
            {
            case Phase::Enter:
            {
                bool run = !n->ranThisFrame || (n->inputs.empty() && !n->OutLife);
                if (s)
                {
                    if (s == n)
                    {
                        n->ranThisFrame = true;
                        run = false;
                    }
                    else
                        run = true;
                }
                if (!run && n->TypeId() != kDelayedTickType)
                {
                    Leave();
                    return;
                }
                // A pull from a plain pull node is part of a plan that did not apply; only
                // the other entries try their own.
                if (!s && n->plainPullNode && !f.plainPull && RunPlan(n))
                {
                    Leave();  // not counted: the plan ran the node and its upstream
                    return;
                }
                f.counted = true;
                ++n->activeRuns;
                f.phase = Phase::Inputs;
                continue;
            }
            case Phase::Inputs:
            {
                if (f.nextInput >= n->inputs.size())
                {
                    f.phase = Phase::Update;
                    continue;
                }
                VNodeInput* input = n->inputs[f.nextInput++];
                // Read again before every input: a pull can run this node through its own
                // lifeline, and then the rest of its inputs are skipped.
                if (!s && n->ranThisFrame)
                {
                    n->closedLoop = true;
                    continue;
                }
                n->closedLoop = false;
                if (!input) continue;
                input->updatedThisFrame = true;
                if (n->plainPullNode)
                {
                    bool direct = false;
                    VLayerNode* upstream = DirectPullSource(input, direct);
                    if (direct)
                    {
                        if (!upstream) continue;
                        Admit(upstream, s, true, index);
                        if (frames.size() == index + 1) continue;
                        frames.back().plainPull = true;
                        return;
                    }
                }
                Request request;
                capture = &request;
                input->Pull(s);
                capture = nullptr;
                // f may have moved; the frame is found again by its index.
                if (request.taken) Admit(request.node, request.source, request.fromPull, index);
                if (frames.size() != index + 1) return;
                continue;
            }
            case Phase::Update:
                f.phase = Phase::Fire;
                if (!n->ranThisFrame) RunUpdate(n, s);  // may run a nested list (loop bodies)
                n->ranThisFrame = (s == nullptr);
                continue;
            case Phase::Fire:
            {
                f.phase = Phase::Done;
                if (!n->OutLife) continue;
                VNodeInput* target = nullptr;
                if (!n->OutLife->BeginFire(target)) continue;
                f.firing = true;
                ++n->firingRuns;
                if (!target || !target->ownerNode) continue;
                // Through the node's own Execute, as a fire would, which hands the run back here.
                Request request;
                capture = &request;
                target->ownerNode->Execute(s);
                capture = nullptr;
                if (request.taken) Admit(request.node, request.source, request.fromPull, index);
                if (frames.size() != index + 1) return;
                continue;
            }
            case Phase::Done: Leave(); return;
            }
        }
    }

    static constexpr size_t kPlanLookAhead = 4;
    std::vector<Frame> frames;
    Request* capture = nullptr;  // set only while the list itself pulls or fires
    bool pullMark = false;       // the next Execute was reached through a data wire
};

VLayerNode::VLayerNode(uint32_t id, VXObjectType kind, int32_t type, const glm::vec2& position)
    : VNode(id, kind, type, position)
{
}

VLayerNode::VLayerNode(uint32_t id, int32_t type, const glm::vec2& position)
    : VNode(id, VXType_LayerElement, type, position)
{
}

VLayerNode::~VLayerNode()
{
    if (OutLife)
    {
        OutLife->Disconnect(static_cast<VNodeInput*>(nullptr));
        delete OutLife;
    }
    if (InLife)
    {
        InLife->Disconnect(static_cast<VNodeOutput*>(nullptr));
        delete InLife;
    }
    for (VNodeInput* pin : inputs)
    {
        if (!pin) continue;
        pin->Disconnect(static_cast<VNodeOutput*>(nullptr));
        delete pin;
    }
    for (VNodeOutput* pin : outputs)
    {
        if (!pin) continue;
        pin->Disconnect(static_cast<VNodeInput*>(nullptr));
        delete pin;
    }
    inputs.clear();
    outputs.clear();
}

void VLayerNode::Execute(VLayerNode* loopSource)
{
    bool& mark = NodeExecution::PullMark();
    const bool fromPull = mark;
    mark = false;
    NodeExecution::Run(this, loopSource, fromPull);
}

void VLayerNode::ExecuteForPull(VLayerNode* loopSource)
{
    NodeExecution::PullMark() = true;
    Execute(loopSource);
    NodeExecution::PullMark() = false;
}

LayerState* VLayerNode::OwningLayer() { return window ? window->OwnerLayer() : nullptr; }

void VLayerNode::RemoveConnectionOfPin(VNodeInputOutput* pin)
{
    if (window) window->RemoveConnectionOfPin(pin);
}

void VLayerNode::ResetFrameFlags()
{
    if (InLife) InLife->updatedThisFrame = false;
    if (OutLife) OutLife->updatedThisFrame = false;
    for (VNodeInput* pin : inputs)
        if (pin) pin->updatedThisFrame = false;
    for (VNodeOutput* pin : outputs)
        if (pin) pin->updatedThisFrame = false;
}

int32_t VLayerNode::GetDisplayType()
{
    if (!outputs.empty() && outputs.front()) return outputs.front()->displayType;
    if (!inputs.empty() && inputs.front()) return inputs.front()->displayType;
    return (InLife || OutLife) ? 3 : 32;
}

void VLayerNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.EndObject();
}

VNodeInput* VLayerNode::AppendInput(std::unique_ptr<VNodeInput> pin)
{
    if (!pin) return nullptr;
    pin->isOutput = false;
    inputs.push_back(pin.release());
    return inputs.back();
}

VNodeOutput* VLayerNode::AppendOutput(std::unique_ptr<VNodeOutput> pin)
{
    if (!pin) return nullptr;
    pin->isOutput = true;
    outputs.push_back(pin.release());
    return outputs.back();
}

int32_t VLayerNode::NewInputIndex() const
{
    // Undo records and live edits find a pin's value by its property id, so two properties of
    // one id would send a change to the wrong pin.
    std::unordered_set<uint32_t> held;
    for (const VXCallbackPropertyBase* p : Properties)
        if (p) held.insert(p->PropertyId);
    const auto free = [&](int32_t index) {
        for (int32_t slot = 0; slot < PinSlot_Count; ++slot)
            if (held.count(NodePinPropertyId(static_cast<PinPropertySlot>(slot), index))) return false;
        return true;
    };
    const int32_t count = static_cast<int32_t>(inputs.size());
    if (free(count)) return count;
    // A pin brought back into the gap it left gets its own ids again.
    for (int32_t index = 0;; ++index)
        if (free(index)) return index;
}

VNodeInput* VLayerNode::AddInput(int32_t dataTypeId, const char* name, const char* tooltip, const char* attribute)
{
    std::unique_ptr<VNodeInput> pin = CreateInputPin(dataTypeId, name ? name : "", this, NewInputIndex());
    if (!pin) return nullptr;
    if (tooltip) pin->tooltip = tooltip;
    if (attribute) pin->attribute = attribute;
    return AppendInput(std::move(pin));
}

VNodeOutput* VLayerNode::AddOutput(int32_t dataTypeId, const char* name, const char* tooltip, const char* attribute)
{
    std::unique_ptr<VNodeOutput> pin = CreateOutputPin(dataTypeId, name ? name : "", this);
    if (!pin) return nullptr;
    if (tooltip) pin->tooltip = tooltip;
    if (attribute) pin->attribute = attribute;
    return AppendOutput(std::move(pin));
}

void VLayerNode::CreateInLife()
{
    delete InLife;
    InLife = new VLifeInput(this);
}

void VLayerNode::CreateOutLife()
{
    delete OutLife;
    OutLife = new VLifeOutput(this);
}

size_t VLayerNode::FindInput(const std::string& name, int* count, bool groupNamesOnly) const
{
    const std::string query = LookupName(name);
    size_t found = inputs.size();
    int total = 0;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const VNodeInput* pin = inputs[i];
        if (!pin || (groupNamesOnly && pin->DataTypeId() != PinDataType_GroupName)) continue;
        int matches = CountMatches(pin->name, query);
        if (matches == 0) continue;
        total += matches;
        found = i;
    }
    if (count) *count = total;
    return found;
}

bool VLayerNode::InputAnswersTo(size_t at, const std::string& name) const
{
    return at < inputs.size() && inputs[at] && CountMatches(inputs[at]->name, LookupName(name)) > 0;
}

bool VLayerNode::OutputAnswersTo(size_t at, const std::string& name) const
{
    return at < outputs.size() && outputs[at] && CountMatches(outputs[at]->name, LookupName(name)) > 0;
}

size_t VLayerNode::FindOutput(const std::string& name, int* count) const
{
    const std::string query = LookupName(name);
    size_t found = outputs.size();
    int total = 0;
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        if (!outputs[i]) continue;
        int matches = CountMatches(outputs[i]->name, query);
        if (matches == 0) continue;
        total += matches;
        found = i;
    }
    if (count) *count = total;
    return found;
}

bool VLayerNode::NotifyObjectRemoved(RemovalPayload payload)
{
    for (VNodeInput* pin : inputs)
        if (pin) pin->OnObjectRemoved(payload);
    for (VNodeOutput* pin : outputs)
        if (pin) pin->OnObjectRemoved(payload);
    return OnObjectRemoved(payload);
}

std::string VLayerNode::LogLineText(const std::string& message)
{
    std::string who = GetTypeName();
    if (LayerState* layer = OwningLayer()) who = who + " in \"" + layer->LayerName() + "\"";
    return CutTextAtCharacter(who, kLogPartLength) + ": " + CutTextAtCharacter(message, kLogPartLength);
}

void VLayerNode::LogMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = FormatArgs(format, args);
    va_end(args);
    ::LogMessage("Node", LogLevel_Info, "%s", LogLineText(message).c_str());
}

float VLayerNode::GetLayerFade()
{
    LayerState* layer = OwningLayer();
    if (!layer || !layer->IsActive()) return 0.0f;
    return layer->LayerFade() * layer->TimelineFadeFactor();
}

void ResolveStoredReferencesOfAllNodes()
{
    for (VXObject* object : AllObjects())
        if (auto* node = dynamic_cast<VLayerNode*>(object))
            for (VNodeInput* pin : node->inputs)
                if (pin) pin->ResolveReferences();
}

bool IsTypingPlaceholder(const VNodeInputOutput& pin)
{
    const VLayerNode* node = pin.ownerNode;
    if (!node || !(node->nodeFlags & NodeFlag_AdaptivePins)) return false;
    if (pin.isOutput) return node->outputs.size() == 1 && node->outputs.front() == &pin;
    return node->inputs.size() == 1 && node->inputs.front() == &pin;
}
