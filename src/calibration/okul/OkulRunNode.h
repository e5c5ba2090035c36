// "Run Okul calibration" (node 180): starts a calibration run of the Okul controller for the
// projectors and Okul cameras on its Component pins and fires "Completed" in the frame after
// the run has ended. It acts only on the Primary and while no run is in progress.
#pragma once

#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kRunOkulCalibrationNodeType = 180;

class VXRunOkulCalibrationNode : public VLayerNode
{
public:
    VXRunOkulCalibrationNode(uint32_t id, const glm::vec2& position, bool startingPins);

    // After its inputs were read from a project: a node of an older build whose pins do not
    // start with the "Clear export directory" switch offers to be made anew.
    void OnPropertyChanged(int propertyId) override;
    void RefreshStatus() override;
    void Update(VLayerNode* loopSource) override;
    void OnFrame() override;
    void DrawNodeUi() override;
    // A Component pin more (Viewport object, Okul cameras and projectors); the last one less
    // while more than the first stays and it is unconnected.
    void AddComponent();
    bool RemoveComponent();

    bool CalibrationCompleted = false;
};

VLayerNode* MakeRunOkulCalibrationNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
