// Read UE data and Send UE data: named values exchanged with an Unreal Engine project through
// the Unreal Engine data devices. Each node carries a list of pairs, a "Key" text and a typed
// "Value" pin; the node body adds pairs of a chosen type, removes the last one and (Read UE
// data) fills the list from the keys the device sees. Every such edit is one undo step.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kReadUEDataNodeType = 120;
inline constexpr int32_t kSendUEDataNodeType = 121;

// Input 0 "Device", output 0 "New message"; from 1 on input i is a "Key" and output i its
// "Value".
class VReadUEDataNode : public VLayerNode
{
public:
    VReadUEDataNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
    void OnPropertyChanged(int id) override;
    void RefreshStatus() override;
    void DrawNodeUi() override;

    bool AddPair(int32_t dataType);
    bool RemoveLastPair();
    bool AutoPopulate();
};

// Input 0 "Device"; then pairs of inputs: "Key" (String) and "Value" of the pair's type.
class VSendUEDataNode : public VLayerNode
{
public:
    VSendUEDataNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
    void OnPropertyChanged(int id) override;
    void RefreshStatus() override;
    void DrawNodeUi() override;

    bool AddPair(int32_t dataType);
    bool RemoveLastPair();
};

VLayerNode* MakeReadUEDataNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSendUEDataNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
void RegisterUEDataNodeMakers();
// Takes out the makers RegisterUEDataNodeMakers put in (those still in the table).
void UnregisterUEDataNodeMakers();
