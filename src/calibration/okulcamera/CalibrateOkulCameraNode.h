// The "Calibrate Okul camera" node: solves one Okul camera's pose from point pairs, its own or
// the world and screen points wired into the override pins, and reports the solve.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kCalibrateOkulCameraNodeType = 179;

class VXCalibrateOkulCameraNode : public VLayerNode
{
public:
    enum Pin : size_t
    {
        Input_Camera = 0,
        Input_Group = 1,
        Input_WorldPoints = 2,
        Input_ScreenPoints = 3,
        Output_Completed = 0,
        Output_Success = 1,
        Output_ProjectedPoints = 2,
        Output_ReprojectionError = 3,
    };

    VXCalibrateOkulCameraNode(uint32_t id, const glm::vec2& position);
    // A camera pin holding another kind of stage object: "Incompatible object".
    void RefreshStatus() override;
    // Too few wired override points: "Incompatible data type", nothing solved or fired.
    void Update(VLayerNode* loopSource) override;
};

VLayerNode* MakeCalibrateOkulCameraNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
