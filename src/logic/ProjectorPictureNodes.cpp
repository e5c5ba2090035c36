#include "logic/ProjectorPictureNodes.h"

#include "core/object/MasterObjectList.h"
#include "graph/nodes/VNode.h"
#include "graph/pins/TexturePins.h"
#include "ui/DrawingHelpers.h"

#include <imgui.h>

namespace
{
// Part of every projector program: bypassable and previewed, never deleted or copied.
constexpr uint32_t kProjectorPictureFlags = NodeFlag_BypassIcon | NodeFlag_NoDelete | NodeFlag_PreviewIcon;

// The node's picture at the width of its body, while its preview is on and it ran this frame.
void DrawPicturePreview(VLayerNode& node, const NodeTextureRef& texture)
{
    if (!node.ranThisFrame || !node.preview || !texture) return;
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)texture->GetId(), texture->GetWidth(), texture->GetHeight()};
    float width = node.contentWidth;
    bool flip = true;
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 position = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, node.GetTypeName(), &flip, &width, &position, &tint);
}

// Bypassed by the user or by its program: the node hands on no picture.
bool HandsOnNothing(const VLayerNode& node) { return node.Passthrough.Value() || node.forcedBypass; }
}  // namespace

VXDepthImageNode::VXDepthImageNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kDepthImageNodeType, position)
{
    depthPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Depth image"));
    nodeFlags = kProjectorPictureFlags;
}

VXDepthImageNode::~VXDepthImageNode() = default;

void VXDepthImageNode::SetDepthTexture(NodeTextureRef texture, int32_t counter)
{
    depthTexture = std::move(texture);
    depthCounter = counter;
}

void VXDepthImageNode::Update(VLayerNode*)
{
    if (!depthPin) return;
    if (HandsOnNothing(*this))
        depthPin->SetValue(nullptr);
    else
        depthPin->SetValueWithCounter(depthTexture, depthCounter);
}

NodeTextureRef VXDepthImageNode::GetPreviewTexture() const { return depthPin ? depthPin->texture : nullptr; }

void VXDepthImageNode::DrawNodeUi() { DrawPicturePreview(*this, GetPreviewTexture()); }

VXProjectedPointsNode::VXProjectedPointsNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kProjectedPointsNodeType, position)
{
    texturePin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Texture"));
    nodeFlags = kProjectorPictureFlags;
}

VXProjectedPointsNode::~VXProjectedPointsNode() = default;

void VXProjectedPointsNode::SetTexture(NodeTextureRef texture) { pointsTexture = std::move(texture); }

void VXProjectedPointsNode::Update(VLayerNode*)
{
    if (!texturePin) return;
    NodeTextureRef given = HandsOnNothing(*this) ? nullptr : pointsTexture;
    // The version advances for another picture, a picture gone or one drawn anew, not every
    // frame.
    const unsigned held = texturePin->texture ? texturePin->texture->GetId() : 0u;
    const unsigned next = given ? given->GetId() : 0u;
    const uint64_t generation = given ? given->ContentGeneration() : 0u;
    if (held != next || generation != shownGeneration || texturePin->changeCounter == -1)
        texturePin->SetValue(std::move(given));
    shownGeneration = generation;
}

NodeTextureRef VXProjectedPointsNode::GetPreviewTexture() const { return texturePin ? texturePin->texture : nullptr; }

void VXProjectedPointsNode::DrawNodeUi() { DrawPicturePreview(*this, GetPreviewTexture()); }

VLayerNode* MakeDepthImageNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXDepthImageNode>(requestedId, position);
}

VLayerNode* MakeProjectedPointsNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXProjectedPointsNode>(requestedId, position);
}
