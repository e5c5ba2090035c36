/*
 * Connects the type numbers of the texture nodes with the functions that build them. One table
 * pairs number and maker: registering walks it to fill the shared lookup, and unregistering walks
 * the same table to take the entries out again. The warp mesh node has a second entry, a JSON
 * maker, which both functions handle beside the table. The two functions mirror each other, so a
 * registration added by hand to one needs its counterpart in the other.
 */
#include "nodes/texture/TextureNodesRegistration.h"

#include "core/wiring/Registrar.h"
#include "graph/nodes/NodeFactories.h"
#include "nodes/texture/ChannelMixerNodes.h"
#include "nodes/texture/ChromakeyNode.h"
#include "nodes/texture/ColorGridNode.h"
#include "nodes/texture/FilterNodes.h"
#include "nodes/texture/GradientNode.h"
#include "nodes/texture/PatternGeneratorNodes.h"
#include "nodes/texture/RenderTextureNode.h"
#include "nodes/texture/SimpleShaderNodes.h"
#include "nodes/texture/TextureBlendNode.h"
#include "nodes/texture/TextureWarpMeshNode.h"
#include "nodes/texture/cv/CvBackgroundSubtractionNode.h"
#include "nodes/texture/cv/CvFindBlobsNode.h"
#include "nodes/texture/cv/CvImageNodes.h"
#include "nodes/texture/cv/CvOpticalFlowNode.h"

#include <utility>

namespace
{
// A row added here is registered and unregistered with no further code. The loops treat the rows
// independently, so their order matters only if a type number appears twice.
constexpr std::pair<int, LayerNodeMaker> kMakers[] = {
    {kRenderTextureNodeType, &MakeRenderTextureNode},
    {kColorToTextureNodeType, &MakeColorToTextureNode},
    {kTextureChannelMultiplyNodeType, &MakeTextureChannelMultiplyNode},
    {kTextureFlipNodeType, &MakeTextureFlipNode},
    {kTextureModifyNodeType, &MakeTextureAdjustNode},
    {kTextureInvertNodeType, &MakeTextureInvertNode},
    {kTextureLumaKeyNodeType, &MakeTextureLumaNode},
    {kTextureDistortNodeType, &MakeTextureDistortNode},
    {kCheckerboardNodeType, &MakeCheckerboardNode},
    {kColorGridNodeType, &MakeColorGridNode},
    {kTextureWarpMeshNodeType, &MakeTextureWarpMeshNode},
    {kGradientNodeType, &MakeGradientNode},
    {kTextureBlurNodeType, &MakeTextureBlurNode},
    {kTextureErodeNodeType, &MakeTextureErodeNode},
    {kEdgeDetectionNodeType, &MakeEdgeDetectionNode},
    {kVignetteNodeType, &MakeVignetteNode},
    {kTextureBlendNodeType, &MakeTextureBlendNode},
    {kTextureChannelMixerNodeType, &MakeTextureChannelMixerNode},
    {kTextureSwapNodeType, &MakeTextureSwapNode},
    {kChromakeyNodeType, &MakeChromakeyNode},
    {kCvThresholdNodeType, &MakeCvThresholdNode},
    {kCvErodeNodeType, &MakeCvErodeNode},
    {kCvDilateNodeType, &MakeCvDilateNode},
    {kCvColorConvertNodeType, &MakeCvColorConvertNode},
    {kCvFindBlobsNodeType, &MakeCvFindBlobsNode},
    {kCvBackgroundSubtractionNodeType, &MakeCvBackgroundSubtractionNode},
    {kCvOpticalFlowNodeType, &MakeCvOpticalFlowNode},
};
}

void RegisterTextureNodes(Registrar& registrar)
{
    (void)registrar;  // no program steps of their own: the nodes run inside node windows
    for (const auto& [typeId, maker] : kMakers) RegisterLayerNodeMaker(typeId, maker);
    // Nodes that own an editor window are re-created around the window their record holds.
    RegisterEditorNodeJsonMaker(kTextureWarpMeshNodeType, &CreateTextureWarpMeshNodeFromJson);
}

void UnregisterTextureNodes()
{
    // A maker is withdrawn only while it is still the one in force. If other code has since
    // registered its own maker for the number, the comparison fails and that maker stays.
    for (const auto& [typeId, maker] : kMakers)
        if (FindLayerNodeMaker(typeId) == maker) RegisterLayerNodeMaker(typeId, nullptr);
    // The same test of ownership, for the JSON maker that is kept outside the table.
    if (FindEditorNodeJsonMaker(kTextureWarpMeshNodeType) == &CreateTextureWarpMeshNodeFromJson)
        RegisterEditorNodeJsonMaker(kTextureWarpMeshNodeType, nullptr);
}
