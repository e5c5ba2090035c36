#include "calibration/okulcamera/CalibrateOkulCameraNode.h"

#include "calibration/okulcamera/VOkulCamera.h"
#include "core/object/MasterObjectList.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "stage/ViewportActor.h"

VXCalibrateOkulCameraNode::VXCalibrateOkulCameraNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kCalibrateOkulCameraNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    if (auto* camera = dynamic_cast<VFullElementInput*>(AddInput(PinDataType_ViewportObject, "Camera")))
        camera->acceptedTypes = {ViewportActorType_Okul};
    auto* group = dynamic_cast<VXGroupSeparatorInput*>(AddInput(PinDataType_GroupName, "World to screen points"));
    VNodeInput* world = AddInput(PinDataType_Vec3Array, "World points override");
    VNodeInput* screen = AddInput(PinDataType_Vec2Array, "Screen points override");
    if (group)
    {
        group->AddToGroup(world);
        group->AddToGroup(screen);
    }
    AddOutput(PinDataType_Lifeline, "Completed");
    AddOutput(PinDataType_Boolean, "Success");
    AddOutput(PinDataType_Integer, "Projected points");
    AddOutput(PinDataType_Float, "Reprojection error");
    nodeFlags |= NodeFlag_PerformanceHeavy;
}

void VXCalibrateOkulCameraNode::RefreshStatus()
{
    ClearStatusBits(NodeStatusWarningMask);
    if (inputs.size() <= Input_Camera) return;
    const ViewportActor* actor = AsViewportActor(GetInputObject(inputs[Input_Camera]));
    if (actor && actor->Type != ViewportActorType_Okul) SetStatusBits(NodeStatus_IncompatibleObject);
}

void VXCalibrateOkulCameraNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.size() <= Input_ScreenPoints || outputs.size() <= Output_ReprojectionError) return;
    RefreshStatus();
    if (statusBits & NodeStatusWarningMask) return;
    VOkulCamera* camera = AsOkulCamera(GetInputObject(inputs[Input_Camera]));
    if (!camera) return;
    std::vector<glm::vec3> world;
    std::vector<glm::vec2> screen;
    const VNodeInput* worldPin = inputs[Input_WorldPoints];
    const VNodeInput* screenPin = inputs[Input_ScreenPoints];
    if (worldPin->IsConnected())
        if (const auto* pin = dynamic_cast<const VArrayInput<glm::vec3>*>(worldPin)) world = pin->GetValue();
    if (screenPin->IsConnected())
        if (const auto* pin = dynamic_cast<const VArrayInput<glm::vec2>*>(screenPin)) screen = pin->GetValue();
    if ((worldPin->IsConnected() && world.size() < 6) || (screenPin->IsConnected() && screen.size() < 6))
    {
        SetStatusBits(NodeStatus_IncompatibleDataType);
        return;
    }
    const OkulPoseSolveResult result = camera->CalibrateFromPoints(world, screen);
    if (auto* out = dynamic_cast<VBooleanOutput*>(outputs[Output_Success])) out->value = result.solved;
    if (auto* out = dynamic_cast<VIntegerOutput*>(outputs[Output_ProjectedPoints])) out->value = result.count;
    if (auto* out = dynamic_cast<VXFloatOutput*>(outputs[Output_ReprojectionError])) out->value = result.error;
    if (auto* life = dynamic_cast<VLifeOutput*>(outputs[Output_Completed])) life->Fire(nullptr);
}

VLayerNode* MakeCalibrateOkulCameraNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXCalibrateOkulCameraNode>(requestedId, position);
}
