#include "logicdata/LogicRegistration.h"

#include "core/wiring/Registrar.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "logic/ArithmeticNodes.h"
#include "logic/AutoblendNodes.h"
#include "logicdata/CameraGeometryNodes.h"
#include "logic/EventNodes.h"
#include "logic/ExplodeMergeNodes.h"
#include "logic/ForeachNode.h"
#include "logic/JsonNodes.h"
#include "logic/StringNodes.h"
#include "logic/FlowNodes.h"
#include "logic/SessionEventNodes.h"
#include "logic/VConverterNode.h"
#include "variables/VVariable.h"
#include "logic/VReferenceNode.h"
#include "logicdata/ByIndexNodes.h"
#include "logicdata/ObjectPlacementNodes.h"
#include "logicdata/VGetObjectDataNode.h"
#include "logicdata/VSetObjectDataNode.h"
#include "variables/VVariable.h"
#include "logic/ProjectorPictureNodes.h"
#include "logic/ProjectorTextureNodes.h"
#include "logic/TriggerVolumeNode.h"
#include "logicdata/ConsoleLogNodes.h"
#include "logicdata/ProcessNodes.h"
#include "logicdata/ProjectFileNodes.h"
#include "logicdata/SystemInfoNodes.h"
#include "logicdata/ZelkPinTableNode.h"
#include "stage/objects/VBatch.h"
#include "logic/ValueNodes.h"
#include "logic/VXExpressionNode.h"
#include "logicdata/LayerFadeNodes.h"
#include "logicdata/TimelineControlNodes.h"

#include <array>
#include <iterator>
#include <utility>

namespace
{
constexpr std::pair<int, LayerNodeMaker> kMakers[] = {
    {kOnLayerBeginNodeType, &MakeOnLayerBeginNode},
    {kOnTickNodeType, &MakeOnTickNode},
    {kOnLayerEndNodeType, &MakeOnLayerEndNode},
    {kOnShutdownNodeType, &MakeOnShutdownNode},
    {kReferenceNodeTypeId, &MakeReferenceNode},
    {kForkNodeType, &MakeForkNode},
    {kIfNodeType, &MakeIfNode},
    {kSwitchCaseNodeType, &MakeSwitchCaseNode},
    {kRunOnceNodeType, &MakeRunOnceNode},
    {kRunEveryNodeType, &MakeRunEveryNode},
    {kDelayedTickNodeType, &MakeDelayedTickNode},
    {kCycleNodeType, &MakeCycleNode},
    {kForLoopNodeType, &MakeForLoopNode},
    {kIncrementNodeType, &MakeIncrementNode},
    {kOnProjectLoadedNodeType, &MakeOnProjectLoadedNode},
    {kOnSyncSessionJoinNodeType, &MakeOnSyncSessionJoinNode},
    {kOnSyncSessionLeaveNodeType, &MakeOnSyncSessionLeaveNode},
    {kOnSyncSessionToPrimaryNodeType, &MakeOnSyncSessionToPrimaryNode},
    {kOnSyncSessionToSecondaryNodeType, &MakeOnSyncSessionToSecondaryNode},
    {kConverterNodeType, &MakeConverterNode},
    {kInputTextureNodeType, &MakeInputTextureNode},
    {kOutputTextureNodeType, &MakeOutputTextureNode},
    {kTriggerVolumeNodeType, &MakeTriggerVolumeNode},
    // The automatic blend's nodes; they reach the blend through its links.
    {kAutoblendNodeType, &MakeAutoblendNode},
    {kRunAutoblendNodeType, &MakeRunAutoblendNode},
    // The pictures a projector hands its program.
    {kDepthImageNodeType, &MakeDepthImageNode},
    {kProjectedPointsNodeType, &MakeProjectedPointsNode},
};

// The nodes that reach the operator, the machine and the world outside the node graph: the
// console and the log, project files, launch arguments, performance, time and date, scripts,
// the nDisplay instance, video output windows and the pin table.
constexpr std::pair<int, LayerNodeMaker> kSystemNodeMakers[] = {
    {kPrintToConsoleNodeType, &MakePrintToConsoleNode},
    {kGetLaunchArgumentNodeType, &MakeGetLaunchParameterNode},
    {kGetPerformanceNodeType, &MakeGetPerformanceNode},
    {kGetSystemTimeNodeType, &MakeGetSystemTimeNode},
    {kSetVideoOutputStateNodeType, &MakeSetVideoOutputStateNode},
    {kRunBatFileNodeType, &MakeRunBatFileNode},
    {kKillNDisplayNodeType, &MakeKillNDisplayNode},
    {kLaunchNDisplayNodeType, &MakeLaunchNDisplayNode},
    {kSaveProjectNodeType, &MakeSaveProjectNode},
    {kOpenProjectNodeType, &MakeOpenProjectNode},
    {kGetSystemDateNodeType, &MakeGetSystemDateNode},
    {kWriteToLogNodeType, &MakeWriteToLogNode},
    {kZelkPinTableNodeType, &MakeZelkPinTableNode},
};

// JSON, texts and lists: packing and unpacking, splitting, appending and measuring, taking
// composite values apart and putting them together, and looping over a list.
constexpr std::pair<int, LayerNodeMaker> kStructuredDataNodeMakers[] = {
    {kExplodeNodeType, &MakeExplodeNode},
    {kSetStringNodeType, &MakeSetStringNode},
    {kSplitStringNodeType, &MakeSplitStringNode},
    {kSubstringNodeType, &MakeSubstringNode},
    {kSizeNodeType, &MakeSizeNode},
    {kAppendNodeType, &MakeAppendNode},
    {kMergeNodeType, &MakeMergeNode},
    {kForeachNodeType, &MakeForeachNode},
    {kJsonPackNodeType, &MakeJsonPackNode},
    {kJsonUnpackNodeType, &MakeJsonUnpackNode},
};

// The nodes that read and write the data of timelines, layers, stage objects, outputs and
// assets, and find them by index.
constexpr std::pair<int, LayerNodeMaker> kObjectDataNodeMakers[] = {
    {kAssetByIndexNodeType, &MakeAssetByIndexNode},
    {kObjectByIndexNodeType, &MakeObjectByIndexNode},
    {kMappingByIndexNodeType, &MakeMappingByIndexNode},
    {kGetItemByIndexNodeType, &MakeGetItemByIndexNode},
    {kSetObjectTransformNodeType, &MakeSetObjectTransformNode},
    {kGetObjectTransformNodeType, &MakeGetObjectTransformNode},
    {kGetLayerDataNodeType, &MakeGetLayerDataNode},
    {kGetObjectNameNodeType, &MakeGetObjectNameNode},
    {kGetObjectDataNodeType, &MakeGetObjectDataNode},
    {kSetObjectDataNodeType, &MakeSetObjectDataNode},
};

// Nodes that steer timelines, and the layer state and fade nodes.
constexpr std::pair<int, LayerNodeMaker> kTimelineNodeMakers[] = {
    {kTimelinePlayNodeType, &MakeTimelinePlayNode},
    {kGoToMarkerNodeType, &MakeGoToMarkerNode},
    {kGoToSectionNodeType, &MakeGoToSectionNode},
    {kFadeInNodeType, &MakeFadeInNode},
    {kFadeOutNodeType, &MakeFadeOutNode},
    {kSetLayerStateNodeType, &MakeSetLayerStateNode},
    {kRunOnMarkerNodeType, &MakeRunOnMarkerNode},
    {kTimelineTimeNodeType, &MakeTimelineTimeNode},
    {kSetTimelineStateNodeType, &MakeSetTimelineStateNode},
    {kGetTimelineStateNodeType, &MakeGetTimelineStateNode},
    {kSetTimelineTimeNodeType, &MakeSetTimelineTimeNode},
    {kGoToLandmarkNodeType, &MakeGoToLandmarkNode},
    {kGetSectionNodeType, &MakeGetSectionNode},
    {kGetMarkerNodeType, &MakeGetMarkerNode},
};

// Camera and pose geometry: field of view, camera records and offsets, coordinate systems.
constexpr std::pair<int, LayerNodeMaker> kCameraGeometryNodeMakers[] = {
    {kCreateCameraPropertiesNodeType, &MakeCreateCapturePropertiesNode},
    {kCalculateFovNodeType, &MakeCalcFOVNode},
    {kCameraOffsetNodeType, &MakeCameraOffsetNode},
    {kPoseOffsetNodeType, &MakePoseOffsetNode},
    {kCoordinateSystemTransformNodeType, &MakeCoordinateSystemTransformNode},
};

// One maker per arithmetic type id, each handing its id to the shared maker.
template <int TypeId>
VLayerNode* MakeArithmeticOfType(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return MakeArithmeticNode(TypeId, requestedId, position, startingPins);
}

template <size_t... I>
constexpr std::array<std::pair<int, LayerNodeMaker>, sizeof...(I)> ArithmeticMakers(std::index_sequence<I...>)
{
    return {{{kArithmeticNodeTypes[I], &MakeArithmeticOfType<kArithmeticNodeTypes[I]>}...}};
}
constexpr auto kArithmeticMakers = ArithmeticMakers(std::make_index_sequence<std::size(kArithmeticNodeTypes)>());

// The value generators and shapers, one maker per type id as for the arithmetic nodes, and
// the expression node.
template <int TypeId>
VLayerNode* MakeValueOfType(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return MakeValueNode(TypeId, requestedId, position, startingPins);
}

template <size_t... I>
constexpr std::array<std::pair<int, LayerNodeMaker>, sizeof...(I) + 1> ValueMakers(std::index_sequence<I...>)
{
    return {{{kValueNodeTypes[I], &MakeValueOfType<kValueNodeTypes[I]>}..., {kExpressionNodeType, &MakeExpressionNode}}};
}
constexpr auto kValueNodeMakers = ValueMakers(std::make_index_sequence<std::size(kValueNodeTypes)>());

template <class Visit>
void ForEachMaker(Visit visit)
{
    for (const auto& [typeId, maker] : kMakers) visit(typeId, maker);
    for (const auto& [typeId, maker] : kArithmeticMakers) visit(typeId, maker);
    for (const auto& [typeId, maker] : kSystemNodeMakers) visit(typeId, maker);
    for (const auto& [typeId, maker] : kStructuredDataNodeMakers) visit(typeId, maker);
    for (const auto& [typeId, maker] : kValueNodeMakers) visit(typeId, maker);
    for (const auto& [typeId, maker] : kObjectDataNodeMakers) visit(typeId, maker);
    for (const auto& [typeId, maker] : kTimelineNodeMakers) visit(typeId, maker);
    for (const auto& [typeId, maker] : kCameraGeometryNodeMakers) visit(typeId, maker);
}
} // namespace

void RegisterLogicNodes(Registrar& registrar)
{
    // The last stage of a project load: the loaded programs' On project loaded nodes fire in
    // their next evaluation.
    registrar.LoadStage(25, [](const rapidjson::Value&) { NotifyProjectLoadedNodes(); });
    // Scripts the Run .bat file nodes started are collected when they end, also after the last
    // such node is gone.
    registrar.Update(UpdateRow::VariablesAndLayers, [] { ReapEndedScripts(); });
    ForEachMaker([](int typeId, LayerNodeMaker maker) { RegisterLayerNodeMaker(typeId, maker); });
    // Variables dropped on a node window become reference nodes; Event getters run every frame.
    RegisterReferenceNodeMaker(&MakeReferenceNodeForVariable);
    GetSelfRunningReferenceQuery() = &IsSelfRunningReferenceNode;
    GetReferencedVariableQuery() = [](VLayerNode* node) -> VXObject* {
        auto* reference = dynamic_cast<VReferenceNode*>(node);
        return reference ? static_cast<VXObject*>(reference->Variable()) : nullptr;
    };
    GetReferenceRepointQuery() = [](VLayerNode& node, VXObject* item) {
        auto* reference = dynamic_cast<VReferenceNode*>(&node);
        auto* variable = dynamic_cast<VVariable*>(item);
        return reference && variable && reference->Repoint(variable);
    };
    // The pin-table node gives a 3D model its mesh directly.
    GetModelMeshLinks().replaceMesh = [](ViewportActor* object, TriMesh mesh) {
        auto* model = dynamic_cast<VBatch*>(object);
        if (!model) return;
        TriangleMesh made;
        made.positions = std::move(mesh.positions);
        if (mesh.normals.size() == made.positions.size()) made.normals = std::move(mesh.normals);
        if (mesh.texCoords0.size() == made.positions.size()) made.texCoords = std::move(mesh.texCoords0);
        const uint32_t count = static_cast<uint32_t>(made.positions.size());
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
            if (mesh.indices[i] < count && mesh.indices[i + 1] < count && mesh.indices[i + 2] < count)
                made.indices.insert(made.indices.end(), {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});
        model->ReleaseMesh();
        model->SetMesh(made);
    };
}

void UnregisterLogicNodes()
{
    SetSyncRoleProvider(nullptr);
    if (FindReferenceNodeMaker() == &MakeReferenceNodeForVariable) RegisterReferenceNodeMaker(nullptr);
    GetSelfRunningReferenceQuery() = nullptr;
    GetReferencedVariableQuery() = nullptr;
    GetReferenceRepointQuery() = nullptr;
    GetModelMeshLinks().replaceMesh = nullptr;
    ForEachMaker(&UnregisterLayerNodeMaker);
}
