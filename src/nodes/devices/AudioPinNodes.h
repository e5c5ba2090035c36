// Get audio and Set audio: a sound buffer out of an audio asset (or an audio-capable device),
// and an Audio pin aimed at an NDI sender. Both are typed once by their first wire.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kGetAudioNodeType = 31;
inline constexpr int32_t kSetAudioNodeType = 32;

// Input "Input" of the chosen type, output "Result" (Audio).
class VGetAudioNode : public VLayerNode
{
public:
    VGetAudioNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    // The conversion from the Input to Audio; 0 until chosen or first derived.
    int32_t conversion = 0;
};

// Inputs "Input" (the chosen type) and "Audio"; running it has no further effect: the NDI
// sender takes no audio from it.
class VSetAudioNode : public VLayerNode
{
public:
    VSetAudioNode(uint32_t id, const glm::vec2& position, bool startingPins);
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    void OnPropertyChanged(int propertyId) override;
    void RefreshStatus() override;

    VNodeInput* audioInput = nullptr;  // null until the node is typed
};

VLayerNode* MakeGetAudioNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSetAudioNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
void RegisterAudioPinNodeMakers();
