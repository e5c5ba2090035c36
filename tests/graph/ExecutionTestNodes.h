// Small real node classes for the execution tests: float pins that carry a value, a one-in
// one-out float node that adds one, a Tick-like trigger node and a loop node that runs its
// body a set number of times. Every update is written to a shared log.
#pragma once

#include "GraphTestKit.h"

#include <string>
#include <vector>

class FloatOutput : public VNodeOutput
{
public:
    explicit FloatOutput(VLayerNode* owner, float initial = 0.0f) : VNodeOutput(1, "Out", owner), value(initial) {}
    float value;
};

class FloatInput : public VNodeInput
{
public:
    explicit FloatInput(VLayerNode* owner) : VNodeInput(1, "In", owner) {}
    float Value() const
    {
        if (connections.empty()) return own;
        return static_cast<FloatOutput*>(connections.front())->value;
    }
    float own = 0.0f;
};

inline void Wire(VNodeOutput* output, VNodeInput* input)
{
    output->AddConnection(input);
    input->Connect(output);
}

// Writes one entry per update; nodes share the log of their test.
struct UpdateLog
{
    std::vector<std::string> entries;
};

class AddOneNode : public VLayerNode
{
public:
    AddOneNode(uint32_t id, UpdateLog* log, std::string label, bool lifelines, int32_t typeId = 71)
        : VLayerNode(id, typeId, glm::vec2(0.0f)), log(log), label(std::move(label))
    {
        in = static_cast<FloatInput*>(AppendInput(std::make_unique<FloatInput>(this)));
        out = static_cast<FloatOutput*>(AppendOutput(std::make_unique<FloatOutput>(this)));
        if (lifelines)
        {
            CreateInLife();
            CreateOutLife();
        }
    }
    void WriteJson(JsonWriter& w) override { WriteJsonBase(w); }
    void Update(VLayerNode* loopSource) override
    {
        ++updates;
        seenInput = in->Value();
        out->value = seenInput + 1.0f;
        firedBeforeUpdate = OutLife && OutLife->updatedThisFrame;
        if (log) log->entries.push_back(label);
        lastLoopSource = loopSource;
        if (throwInUpdate) throw std::runtime_error("update failed");
    }

    UpdateLog* log;
    std::string label;
    FloatInput* in = nullptr;
    FloatOutput* out = nullptr;
    int updates = 0;
    float seenInput = 0.0f;
    bool firedBeforeUpdate = false;
    bool throwInUpdate = false;
    VLayerNode* lastLoopSource = nullptr;
};

// Fires its out-life without a loop source, as the layer's Tick node does each frame.
class TickLikeNode : public VLayerNode
{
public:
    explicit TickLikeNode(uint32_t id) : VLayerNode(id, 1, glm::vec2(0.0f)) { CreateOutLife(); }
    void WriteJson(JsonWriter& w) override { WriteJsonBase(w); }
    void Trigger() override
    {
        if (!Passthrough.Value()) OutLife->Fire(nullptr);
    }
};

// Runs its body output once per pass with itself as the loop source, then goes on.
class LoopNode : public VLayerNode
{
public:
    LoopNode(uint32_t id, UpdateLog* log, int passes) : VLayerNode(id, 174, glm::vec2(0.0f)), log(log), passes(passes)
    {
        CreateInLife();
        CreateOutLife();
        body = static_cast<VLifeOutput*>(AddOutput(PinDataType_Event, "Loop"));
        index = static_cast<FloatOutput*>(AppendOutput(std::make_unique<FloatOutput>(this)));
    }
    void WriteJson(JsonWriter& w) override { WriteJsonBase(w); }
    void Update(VLayerNode*) override
    {
        ++updates;
        for (int i = 0; i < passes; ++i)
        {
            index->value = static_cast<float>(i);
            if (log) log->entries.push_back("pass");
            body->Fire(this);
        }
    }

    UpdateLog* log;
    int passes;
    VLifeOutput* body = nullptr;
    FloatOutput* index = nullptr;
    int updates = 0;
};

// What the per-frame housekeeping does for every node of an active layer.
inline void ClearFrameMarks(const std::vector<VLayerNode*>& nodes)
{
    for (VLayerNode* node : nodes)
    {
        node->ranThisFrame = false;
        node->ResetFrameFlags();
    }
}
