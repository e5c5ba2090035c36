// The pins without a typed value: lifelines that order execution, the event input pressed
// like a button, blank pins that keep a row free and group-name pins that head a collapsible
// group of pins.
#pragma once

#include "graph/pins/VNodeInputOutput.h"

class LayerState;

class VLifeInput : public VNodeInput
{
public:
    explicit VLifeInput(VLayerNode* owner);
};

class VLifeOutput : public VNodeOutput
{
public:
    explicit VLifeOutput(VLayerNode* owner);

    // Runs the node of the connected input; nothing when unconnected.
    void Fire(VLayerNode* loopSource) override;
    // The two halves of Fire, for node execution that runs the downstream node itself:
    // BeginFire marks the pin and gives the connected input; false when unconnected, and then
    // nothing is marked. Each marking BeginFire is ended by one EndFire. A fire reached again
    // from its own downstream run nests: the mark stays until the outermost fire ends.
    bool BeginFire(VNodeInput*& target);
    void EndFire();

    bool firing = false;

private:
    int32_t fireDepth = 0;  // fires of this pin under way
};

class VXEventInput : public VNodeInput
{
public:
    // index: the pin's position in its node's inputs when made.
    VXEventInput(VLayerNode* owner, int32_t index);
    VXEventInput(PinOwnerVariable* owner);

    // Counts "Trigger" exactly; any other command is ignored.
    void HandleCommand(std::string command) override;
    void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags) override;

    // Counts a trigger unless the pin's layer exists and is not active (force skips the test).
    bool TryTrigger(bool force);
    // Counts a trigger and tells the cluster peers.
    void Trigger();
    // What a press of the event button does: triggers when the pin has no layer or its layer
    // is playing; a press while the layer is not playing does nothing.
    void Press();
    // The layer the pin belongs to, through its variable's list or its node's window.
    LayerState* OwningLayer() const;
    // The button label: the name, cut so that the label fits 40 characters, and "###event".
    std::string ButtonLabel() const;

    int32_t counter = 0;
    int32_t index = -1;
};

class VXBlankInput : public VNodeInput
{
public:
    explicit VXBlankInput(VLayerNode* owner, std::string name = {});
};

class VXBlankOutput : public VNodeOutput
{
public:
    explicit VXBlankOutput(VLayerNode* owner, std::string name = {});
};

class VXGroupSeparatorInput : public VNodeInput
{
public:
    VXGroupSeparatorInput(VLayerNode* owner, std::string name);

    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    // Makes the pin a member of this group when it is not one yet.
    void AddToGroup(VNodeInputOutput* pin);

    std::vector<VNodeInputOutput*> members;
    bool collapsed = false;
};

class VXGroupSeparatorOutput : public VNodeOutput
{
public:
    VXGroupSeparatorOutput(VLayerNode* owner, std::string name);

    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    void AddToGroup(VNodeInputOutput* pin);

    std::vector<VNodeInputOutput*> members;
    bool collapsed = false;
};

// Once all pins of a node are read: each pin whose stored group id equals the id text of a
// group-name pin of the same side becomes a member of that group.
void ResolvePinGroups(const std::vector<VNodeInput*>& inputs, const std::vector<VNodeOutput*>& outputs);
