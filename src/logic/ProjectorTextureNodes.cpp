#include "logic/ProjectorTextureNodes.h"

#include "core/object/MasterObjectList.h"
#include "graph/pins/TexturePins.h"
#include "ui/DrawingHelpers.h"

#include <imgui.h>

namespace
{
constexpr uint32_t kTextureEndFlags = NodeFlag_PreviewIcon | NodeFlag_NoDelete | NodeFlag_BypassIcon;
}

VProjectorInputNode::VProjectorInputNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kInputTextureNodeType, position)
{
    texturePin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Texture"));
    nodeFlags = kTextureEndFlags;
}

VProjectorInputNode::~VProjectorInputNode() = default;

void VProjectorInputNode::SetInputTexture(NodeTextureRef texture)
{
    if (!texturePin) return;
    if (Passthrough.Value()) texture = nullptr;
    // The version advances for another picture, a picture gone or one drawn anew, not every
    // frame: a still projector picture is not worked on again by the program's nodes. A
    // texture that is no framebuffer's may change unseen, so it counts as new each time.
    const unsigned held = texturePin->texture ? texturePin->texture->GetId() : 0u;
    const unsigned next = texture ? texture->GetId() : 0u;
    const uint64_t generation = texture ? texture->ContentGeneration() : 0u;
    const bool unseen = texture && generation == 0u;
    if (held != next || generation != shownGeneration || unseen || texturePin->changeCounter == -1)
        texturePin->SetValue(std::move(texture));
    shownGeneration = generation;
}

NodeTextureRef VProjectorInputNode::GetPreviewTexture() const { return texturePin ? texturePin->texture : nullptr; }

VProjectorOutputNode::VProjectorOutputNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kOutputTextureNodeType, position)
{
    CreateInLife();
    texturePin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Texture"));
    nodeFlags = kTextureEndFlags;
}

VProjectorOutputNode::~VProjectorOutputNode() = default;

NodeTextureRef VProjectorOutputNode::GetOutputTexture()
{
    if (Passthrough.Value() || !texturePin || !texturePin->IsConnected()) return nullptr;
    return texturePin->ReadTexture();
}

NodeTextureRef VProjectorOutputNode::GetPreviewTexture()
{
    if (!texturePin || !texturePin->IsConnected()) return nullptr;
    return texturePin->ReadTexture();
}

void VProjectorOutputNode::DrawNodeUi()
{
    NodeTextureRef texture = GetPreviewTexture();
    if (!ranThisFrame || !preview || !texture) return;
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)texture->GetId(), texture->GetWidth(), texture->GetHeight()};
    float width = contentWidth;
    bool flip = true;
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 position = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, GetTypeName(), &flip, &width, &position, &tint);
}

VLayerNode* MakeInputTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VProjectorInputNode>(requestedId, position);
}

VLayerNode* MakeOutputTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VProjectorOutputNode>(requestedId, position);
}
