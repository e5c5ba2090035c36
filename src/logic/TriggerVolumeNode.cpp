#include "logic/TriggerVolumeNode.h"

#include "core/object/MasterObjectList.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "logic/LogicNodeSupport.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/vec4.hpp>

namespace
{
constexpr int32_t kPrimitiveStageType = 11;

void Fire(VXTriggerVolumeNode& node, size_t index)
{
    if (index >= node.outputs.size()) return;
    if (auto* life = dynamic_cast<VLifeOutput*>(node.outputs[index])) life->Fire(&node);
}
}  // namespace

int32_t CountPointsInVolume(int32_t shape, const glm::mat4& model, const std::vector<glm::vec3>& points)
{
    if (shape != kTriggerVolumeCube && shape != kTriggerVolumeSphere) return -1;
    const glm::mat4 inverse = glm::inverse(model);
    int32_t inside = 0;
    for (const glm::vec3& p : points)
    {
        const glm::vec3 q(inverse * glm::vec4(p, 1.0f));
        const bool in = shape == kTriggerVolumeCube
                            ? q.x >= -0.5f && q.x <= 0.5f && q.y >= -0.5f && q.y <= 0.5f && q.z >= -0.5f && q.z <= 0.5f
                            : q.x * q.x + q.y * q.y + q.z * q.z <= 0.25f;
        if (in) ++inside;
    }
    return inside;
}

VXTriggerVolumeNode::VXTriggerVolumeNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kTriggerVolumeNodeType, position)
{
    CreateInLife();
    AddInput(PinDataType_Vec3Array, "Positions");
    if (auto* primitive = dynamic_cast<VFullElementInput*>(AddInput(PinDataType_ViewportObject, "Primitive")))
        primitive->acceptedTypes = {kPrimitiveStageType};
    AddOutput(PinDataType_Lifeline, "Inside", "At least one point inside volume");
    AddOutput(PinDataType_Lifeline, "On Enter", "Number of points in volume increased");
    AddOutput(PinDataType_Lifeline, "On Exit", "Number of points in volume decreased");
    AddOutput(PinDataType_Integer, "Positions inside");
}

VXTriggerVolumeNode::~VXTriggerVolumeNode() = default;

void VXTriggerVolumeNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.size() <= kPrimitiveInput || outputs.size() <= kCountOutput) return;
    VXObject* object = GetInputObject(inputs[kPrimitiveInput]);
    if (!object) return;
    const auto& shapeOf = GetStagePinLinks().primitiveShape;
    int32_t shape = -1;
    glm::mat4 model(1.0f);
    if (!shapeOf || !shapeOf(object, shape, model)) return;
    const auto* positions = dynamic_cast<const VArrayInput<glm::vec3>*>(inputs[kPositionsInput]);
    const int32_t inside = CountPointsInVolume(shape, model, positions ? positions->GetValue() : std::vector<glm::vec3>{});
    if (inside < 0) return;

    WriteIntegerOutput(outputs[kCountOutput], inside);
    if (inside > 0) Fire(*this, kInsideOutput);
    if (inside > LastInsideCount) Fire(*this, kEnterOutput);
    else if (inside < LastInsideCount) Fire(*this, kExitOutput);
    LastInsideCount = inside;
}

VLayerNode* MakeTriggerVolumeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VXTriggerVolumeNode>(requestedId, position);
}
