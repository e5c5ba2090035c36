#include "texnodes/TextureNodesRegistration.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/util/JsonReaders.h"
#include "core/wiring/Registrar.h"
#include "mapping/SoftedgeBase.h"
#include "mapping/WarpAndBlend.h"
#include "graph/nodes/NodeFactories.h"
#include "texnodes/ChannelMixerNodes.h"
#include "texnodes/ChromakeyNode.h"
#include "texnodes/ColorGridNode.h"
#include "texnodes/CubeMapNodes.h"
#include "texnodes/FileTextNodes.h"
#include "texnodes/FilterNodes.h"
#include "texnodes/FrameDelayNode.h"
#include "texnodes/GeometryNodes.h"
#include "texnodes/GradientNode.h"
#include "texnodes/LensDistortNode.h"
#include "texnodes/PatternGeneratorNodes.h"
#include "texnodes/RenderTextureNode.h"
#include "texnodes/SimpleShaderNodes.h"
#include "texnodes/TextTextureNodes.h"
#include "texnodes/TextureCropNode.h"
#include "texnodes/TextureMaskNode.h"
#include "texnodes/TextureBlendNode.h"
#include "texnodes/TextureBridgeNodes.h"
#include "texnodes/TextureLutNode.h"
#include "texnodes/TextureResizeNode.h"
#include "texnodes/TextureSoftedgeNode.h"
#include "texnodes/TextureWarpMeshNode.h"
#include "texnodes/TextureWarpPerspectiveNode.h"
#include "texnodes/TextureWarpNode.h"
#include "texnodes/cv/CvBackgroundSubtractionNode.h"
#include "texnodes/cv/CvCombineNode.h"
#include "texnodes/cv/CvCombiner.h"
#include "texnodes/cv/CvFindBlobsNode.h"
#include "texnodes/cv/CvImageNodes.h"
#include "texnodes/cv/CvOpticalFlowNode.h"

#include <utility>

namespace
{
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
    {kTextureSoftedgeNodeType, &MakeTextureSoftedgeNode},
    {kTextureWarpPerspectiveNodeType, &MakeTextureWarpPerspectiveNode},
    {kTextureWarpNodeType, &MakeTextureWarpNode},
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
    {kGetTextureNodeType, &MakeGetTextureNode},
    {kTextureResolutionNodeType, &MakeTextureResolutionNode},
    {kSetTextureNodeType, &MakeSetTextureNode},
    {kAddFrameDelayNodeType, &MakeAddFrameDelayNode},
    {kReadFromFileNodeType, &MakeReadFromFileNode},
    {kWriteToFileNodeType, &MakeWriteToFileNode},
    {kCvCombineNodeType, &MakeCvCombineNode},
    {kTextureLutNodeType, &MakeTextureLutNode},
    {kStringToTextureNodeType, &MakeStringToTextureNode},
    {kTextureLabelNodeType, &MakeTextureLabelNode},
    {kLensDistortNodeType, &MakeLensDistortNode},
    {kTextureRotateNodeType, &MakeTextureRotateNode},
    {kTextureScrollNodeType, &MakeTextureScrollNode},
    {kToEquirectangularMapNodeType, &MakeToEquirectangularMapNode},
    {kToCubeMapNodeType, &MakeToCubeMapNode},
    {kTextureResizeNodeType, &MakeTextureResizeNode},
    {kCvBackgroundSubtractionNodeType, &MakeCvBackgroundSubtractionNode},
    {kCvOpticalFlowNodeType, &MakeCvOpticalFlowNode},
    {kTextureCropNodeType, &MakeTextureCropNode},
    {kTextureMaskNodeType, &MakeTextureMaskNode},
};

// The inner objects of nodes (polygons of the combiner and the mask) come back and go again
// through the node that owns them, named by the record's "Parent".
VLayerNode* InnerObjectOwner(const JsonValue& data)
{
    unsigned parent = 0;
    if (!ReadJsonUint("Parent", data, parent)) return nullptr;
    return dynamic_cast<VLayerNode*>(FindObjectById(parent));
}

// The setup objects of editor-backed nodes are kind 18 too, without a "Parent": they live and
// go with their node, so a record of one only refreshes the object its id names.
SoftedgeBase* NamedSetupObject(const JsonValue& data)
{
    unsigned id = 0;
    if (!ReadJsonUint("VXId", data, id)) return nullptr;
    return dynamic_cast<SoftedgeBase*>(FindObjectById(id));
}

ObjectUndoHandlers NodeInnerObjectUndoHandlers()
{
    ObjectUndoHandlers handlers;
    handlers.recreate = [](const JsonValue& data) {
        if (SoftedgeBase* object = NamedSetupObject(data))
        {
            object->ReadJson(data);
            return true;
        }
        VLayerNode* node = InnerObjectOwner(data);
        return node && node->ReadInnerObjectJson(data);
    };
    handlers.remove = [](const JsonValue& data) {
        if (NamedSetupObject(data)) return true;
        VLayerNode* node = InnerObjectOwner(data);
        return node && node->ReadInnerObjectRef(data);
    };
    return handlers;
}

// The object of the kind that the record's "VXId" names; null when there is none.
template <class T>
T* NamedObject(const JsonValue& data)
{
    unsigned id = 0;
    if (!data.IsObject() || !ReadJsonUint("VXId", data, id)) return nullptr;
    return dynamic_cast<T*>(FindObjectById(id));
}

// The warp-and-blend object of a Texture warp & blend node and the setup object of a CV
// Combine node live and go with their node, whose own record makes them again with their
// stored ids. A record of one of them therefore acts on the object its id names: bringing it
// back reads the recorded state into it (false when no such object lives); taking it away is
// left to its node, whose removal takes the object with it.
ObjectUndoHandlers WarpAndBlendUndoHandlers()
{
    ObjectUndoHandlers handlers;
    handlers.recreate = [](const JsonValue& data) {
        WarpAndBlend* warp = NamedObject<WarpAndBlend>(data);
        if (!warp) return false;
        warp->ReadJson(data);
        return true;
    };
    handlers.remove = [](const JsonValue& data) { return data.IsObject(); };
    return handlers;
}

// A combiner's quads match its node's image inputs one to one, so a record with another
// number of quads is not read into it.
ObjectUndoHandlers CombinerUndoHandlers()
{
    ObjectUndoHandlers handlers;
    handlers.recreate = [](const JsonValue& data) {
        CVCombiner* combiner = NamedObject<CVCombiner>(data);
        if (!combiner) return false;
        const JsonValue* quads = FindJsonMember("Polygons", data);
        const size_t recorded = quads && quads->IsArray() ? quads->Size() : 0;
        if (recorded != combiner->polygons.size()) return false;
        combiner->ReadJson(data);
        return true;
    };
    handlers.remove = [](const JsonValue& data) { return data.IsObject(); };
    return handlers;
}
}

void RegisterTextureNodes(Registrar& registrar)
{
    // No program steps of their own: the nodes run inside node windows.
    for (const auto& [typeId, maker] : kMakers) RegisterLayerNodeMaker(typeId, maker);
    // Nodes that own an editor window are re-created around the window their record holds.
    RegisterEditorNodeJsonMaker(kTextureWarpMeshNodeType, &CreateTextureWarpMeshNodeFromJson);
    RegisterEditorNodeJsonMaker(kTextureWarpPerspectiveNodeType, &CreateTextureWarpPerspectiveNodeFromJson);
    RegisterEditorNodeJsonMaker(kTextureWarpNodeType, &CreateTextureWarpNodeFromJson);
    RegisterEditorNodeJsonMaker(kCvCombineNodeType, &CreateCvCombineNodeFromJson);
    RegisterEditorNodeJsonMaker(kTextureCropNodeType, &CreateTextureCropNodeFromJson);
    RegisterEditorNodeJsonMaker(kTextureMaskNodeType, &CreateTextureMaskNodeFromJson);
    RegisterEditorNodeJsonMaker(kTextureSoftedgeNodeType, &CreateTextureSoftedgeNodeFromJson);
    registrar.UndoHandlers(VXType_NodeInnerObject, NodeInnerObjectUndoHandlers());
    registrar.UndoHandlers(VXType_WarpAndBlend, WarpAndBlendUndoHandlers());
    registrar.UndoHandlers(VXType_CVCombiner, CombinerUndoHandlers());
}

void UnregisterTextureNodes()
{
    for (const auto& [typeId, maker] : kMakers) UnregisterLayerNodeMaker(typeId, maker);
    if (FindEditorNodeJsonMaker(kTextureWarpMeshNodeType) == &CreateTextureWarpMeshNodeFromJson)
        RegisterEditorNodeJsonMaker(kTextureWarpMeshNodeType, nullptr);
    if (FindEditorNodeJsonMaker(kTextureWarpPerspectiveNodeType) == &CreateTextureWarpPerspectiveNodeFromJson)
        RegisterEditorNodeJsonMaker(kTextureWarpPerspectiveNodeType, nullptr);
    if (FindEditorNodeJsonMaker(kTextureWarpNodeType) == &CreateTextureWarpNodeFromJson)
        RegisterEditorNodeJsonMaker(kTextureWarpNodeType, nullptr);
    if (FindEditorNodeJsonMaker(kCvCombineNodeType) == &CreateCvCombineNodeFromJson)
        RegisterEditorNodeJsonMaker(kCvCombineNodeType, nullptr);
    if (FindEditorNodeJsonMaker(kTextureCropNodeType) == &CreateTextureCropNodeFromJson)
        RegisterEditorNodeJsonMaker(kTextureCropNodeType, nullptr);
    if (FindEditorNodeJsonMaker(kTextureMaskNodeType) == &CreateTextureMaskNodeFromJson)
        RegisterEditorNodeJsonMaker(kTextureMaskNodeType, nullptr);
    if (FindEditorNodeJsonMaker(kTextureSoftedgeNodeType) == &CreateTextureSoftedgeNodeFromJson)
        RegisterEditorNodeJsonMaker(kTextureSoftedgeNodeType, nullptr);
}
