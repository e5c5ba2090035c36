// The node through which a node program reads or writes one variable. A getter has one output
// of the variable's data type that carries the variable's value every frame; a setter has
// in-life, out-life and one input whose value it writes into the variable when it runs. An
// Event variable is the exception: a setter triggers it, and a getter runs every frame on its
// own and fires its lifeline output once for each trigger it sees.
#pragma once

#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <string>

class VVariable;

inline constexpr int32_t kReferenceNodeTypeId = 8;
inline constexpr uint32_t kReferencedVariablePropertyId = 60;

class VReferenceNode : public VLayerNode
{
public:
    // A getter without variable and pins (the generic maker: a node read from a project or
    // pasted gets its pin from its record and its variable from its "Data").
    VReferenceNode(uint32_t id, const glm::vec2& position);
    // A node for the variable: referenced silently, the setter with its lifelines, the pin
    // built and synchronised.
    VReferenceNode(uint32_t id, const glm::vec2& position, VVariable* variable, bool getter);
    ~VReferenceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    // The referenced texture under the pins while the header's Preview toggle is on.
    void DrawNodeUi() override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    // A getter: its output's texture; a setter: the texture arriving at its wired input.
    NodeTextureRef GetPreviewTexture();
    void OpenEditor() override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    // The data pin for the referenced variable, named after it; recordUndo records its creation.
    bool BuildPins(bool recordUndo);
    // Deletes the inputs and then the outputs, last first, each removal recorded.
    bool RemovePins();
    // Resolves a reference read from a file: it must be a variable in the window's scope and of
    // the data pin's type. False, changing nothing, otherwise.
    bool ResolveReference();
    // Object-like values the pin keeps beside the value copy: a stage-object pin's object, an
    // asset pin's kind.
    void SyncObjectPinValue();
    // Points the node at another variable (a variable dropped on its header): a variable of
    // another type rebuilds the pin. False when the window is out of the variable's scope.
    bool Repoint(VVariable* variable);
    // An Event getter runs every frame by itself; a getter pointed at another variable joins or
    // leaves its window's self-running nodes with it.
    void FollowVariableKind();
    // Whether the window may reference the variable: a global variable from any window, a
    // layer's (or object's, area's) variable only from that owner's window.
    bool InScope(VVariable* variable) const;
    // The data pin: the first output of a getter, the first input of a setter.
    VNodeInputOutput* DataPin() const;
    // The data pin holds the referenced variable and what the variable's own pin refers to
    // (the asset, stage object or device of an object variable).
    void AppendHeldItemsOf(const VNodeInputOutput& pin, std::vector<VDragDropItem*>& items) const override;
    VVariable* Variable() const { return ReferencedVariable.Value(); }

    struct PendingRef
    {
        uint32_t id = 0xffffffffu;
        std::string key;
        bool byId = false;
        bool pending = false;
    };

    int32_t LastEventCount = 0;
    std::string PinLabel;
    PendingRef PendingReference;
    VXObjectRefProperty<VVariable> ReferencedVariable;  // id 60
    bool IsGetter = true;
    bool IsEvent = false;
};

// The maker of type 8 and the variable form the node window calls.
VLayerNode* MakeReferenceNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeReferenceNodeForVariable(uint32_t requestedId, const glm::vec2& position, VXObject* item, bool getter);
// Whether the node is a getter of an Event variable (the window runs those every frame).
bool IsSelfRunningReferenceNode(VLayerNode* node);
