#include "graph/nodes/VLayerNode.h"

#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "graph/GraphLinks.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/StructuralPins.h"

#include <cstdio>
#include <vector>

namespace
{
constexpr int32_t kDelayedTickType = 138;  // always goes on, even when it ran this frame
constexpr size_t kLogPartLength = 128;

std::string CutUtf8(std::string text, size_t length)
{
    if (text.size() <= length) return text;
    size_t keep = length;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    text.resize(keep);
    return text;
}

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
            if (fromPull && puller != SIZE_MAX) frames[puller].node->closedLoop = true;
            return;
        }
        frames.push_back(Frame{node, source});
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

    void Step()
    {
        const size_t index = frames.size() - 1;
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
            f.counted = true;
            ++n->activeRuns;
            f.phase = Phase::Inputs;
            return;
        }
        case Phase::Inputs:
        {
            if (f.nextInput >= n->inputs.size())
            {
                f.phase = Phase::Update;
                return;
            }
            VNodeInput* input = n->inputs[f.nextInput++];
            // Read again before every input: a pull can run this node through its own
            // lifeline, and then the rest of its inputs are skipped.
            if (!s && n->ranThisFrame)
            {
                n->closedLoop = true;
                return;
            }
            n->closedLoop = false;
            if (!input) return;
            input->updatedThisFrame = true;
            Request request;
            capture = &request;
            input->Pull(s);
            capture = nullptr;
            // f may have moved; the frame is found again by its index.
            if (request.taken) Admit(request.node, request.source, request.fromPull, index);
            return;
        }
        case Phase::Update:
            f.phase = Phase::Fire;
            if (!n->ranThisFrame) n->RunTimedUpdate(s);  // may run a nested list (loop bodies)
            n->ranThisFrame = (s == nullptr);
            return;
        case Phase::Fire:
        {
            f.phase = Phase::Done;
            if (!n->OutLife) return;
            VNodeInput* target = n->OutLife->BeginFire();
            if (!n->OutLife->firing) return;
            f.firing = true;
            ++n->firingRuns;
            if (!target || !target->ownerNode) return;
            // Through the node's own Execute, as a fire would, which hands the run back here.
            Request request;
            capture = &request;
            target->ownerNode->Execute(s);
            capture = nullptr;
            if (request.taken) Admit(request.node, request.source, request.fromPull, index);
            return;
        }
        case Phase::Done: Leave(); return;
        }
    }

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

VNodeInput* VLayerNode::AddInput(int32_t dataTypeId, const char* name, const char* tooltip, const char* attribute)
{
    std::unique_ptr<VNodeInput> pin =
        CreateInputPin(dataTypeId, name ? name : "", this, static_cast<int32_t>(inputs.size()));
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
    return CutUtf8(who, kLogPartLength) + ": " + CutUtf8(message, kLogPartLength);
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
