// Read PSN and Send PSN: one tracker out of a PosiStageNet receiver's next frame, by id or by
// name; one tracker record handed to a PosiStageNet sender for its next send. Which of id and
// name is decided once, by the data type the node is given on its first wire.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kReadPsnNodeType = 36;
inline constexpr int32_t kSendPsnNodeType = 107;
inline constexpr const char* kPsnDefaultTrackerName = "TrackerName";

class VReadPSNNode : public VLayerNode
{
public:
    VReadPSNNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    // Integer: "Tracker index"; String: "Tracker name" holding "TrackerName".
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    // A stored node that carries its real pins is typed already.
    void ReadJson(const JsonValue& value) override;
};

class VSendPSNNode : public VLayerNode
{
public:
    VSendPSNNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void ReadJson(const JsonValue& value) override;

    uint32_t RunCounter = 0;  // the timestamp of the next record
};

VLayerNode* MakeReadPsnNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSendPsnNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
void RegisterPsnNodeMakers();
// Takes out the makers RegisterPsnNodeMakers put in (those still in the table).
void UnregisterPsnNodeMakers();
