// The Trigger volume node: each time its lifeline runs it counts the given positions that lie
// inside a cube or sphere primitive of the stage and fires "Inside" while any does, "On Enter"
// when the count grew and "On Exit" when it shrank. A plane or cone primitive, or none, leaves
// every output as it was.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <vector>

inline constexpr int32_t kTriggerVolumeNodeType = 214;

// The two shapes a trigger volume takes, as the primitives number them.
inline constexpr int32_t kTriggerVolumeCube = 1;
inline constexpr int32_t kTriggerVolumeSphere = 2;

// How many of the points lie inside the unit shape (cube of side 1, sphere of radius 0.5, both
// centred on the origin) that the model matrix places; the surface counts as inside. -1 for a
// shape that is neither a cube nor a sphere.
int32_t CountPointsInVolume(int32_t shape, const glm::mat4& model, const std::vector<glm::vec3>& points);

class VXTriggerVolumeNode : public VLayerNode
{
public:
    VXTriggerVolumeNode(uint32_t id, const glm::vec2& position);
    ~VXTriggerVolumeNode() override;
    void Update(VLayerNode* loopSource) override;

    // Indexes of the pins.
    static constexpr size_t kPositionsInput = 0;
    static constexpr size_t kPrimitiveInput = 1;
    static constexpr size_t kInsideOutput = 0;
    static constexpr size_t kEnterOutput = 1;
    static constexpr size_t kExitOutput = 2;
    static constexpr size_t kCountOutput = 3;

    // The count of the previous run; not saved.
    int32_t LastInsideCount = 0;
};

VLayerNode* MakeTriggerVolumeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
