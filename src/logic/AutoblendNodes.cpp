#include "logic/AutoblendNodes.h"

#include "core/object/MasterObjectList.h"
#include "graph/nodes/VNode.h"
#include "graph/pins/TexturePins.h"
#include "logic/LogicNodeSupport.h"
#include "ui/DrawingHelpers.h"

#include <imgui.h>

AutoblendNodeLinks& GetAutoblendNodeLinks()
{
    static AutoblendNodeLinks links;
    return links;
}

VAutoblendNode::VAutoblendNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kAutoblendNodeType, position)
{
    maskPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Blend mask"));
    // Part of every projector program: it can be bypassed and previewed, not deleted.
    nodeFlags = NodeFlag_BypassIcon | NodeFlag_NoDelete | NodeFlag_PreviewIcon;
}

VAutoblendNode::~VAutoblendNode() = default;

void VAutoblendNode::SetBlendTexture(NodeTextureRef texture, int32_t counter)
{
    blendTexture = std::move(texture);
    blendCounter = counter;
}

void VAutoblendNode::RefreshStatus()
{
    const auto& mute = GetAutoblendNodeLinks().muteNodes;
    muted = mute && mute();
    forcedBypass = muted;
    ClearStatusBits(statusBits);
    if (muted) SetStatusBits(NodeStatus_AutoBlendMuted);
}

void VAutoblendNode::Update(VLayerNode*)
{
    if (!maskPin) return;
    if ((statusBits & NodeStatus_AutoBlendMuted) || Passthrough.Value())
    {
        maskPin->SetValue(nullptr);
        return;
    }
    // A new version, or another picture (a mask released or made anew) under the same version.
    const unsigned held = maskPin->texture ? maskPin->texture->GetId() : 0u;
    const unsigned given = blendTexture ? blendTexture->GetId() : 0u;
    if (maskPin->changeCounter != blendCounter || held != given) maskPin->SetValueWithCounter(blendTexture, blendCounter);
}

NodeTextureRef VAutoblendNode::GetPreviewTexture() const { return maskPin ? maskPin->texture : nullptr; }

void VAutoblendNode::DrawNodeUi()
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

VXRunAutoblendNode::VXRunAutoblendNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kRunAutoblendNodeType, position)
{
    CreateInLife();
    CreateOutLife();
    AddInput(PinDataType_Boolean, "Every frame");
    nodeFlags |= NodeFlag_PerformanceHeavy;
}

void VXRunAutoblendNode::Update(VLayerNode*)
{
    const AutoblendNodeLinks& links = GetAutoblendNodeLinks();
    if (!links.everyFrame || !links.setEveryFrame || !links.requestBlend) return;
    const bool everyFrame = !inputs.empty() && ReadBooleanInput(inputs[0]);
    if (everyFrame)
    {
        if (!links.everyFrame()) links.setEveryFrame(true);
        return;
    }
    if (links.everyFrame()) links.setEveryFrame(false);
    links.requestBlend();
}

VLayerNode* MakeAutoblendNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VAutoblendNode>(requestedId, position);
}

VLayerNode* MakeRunAutoblendNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VXRunAutoblendNode>(requestedId, position);
}
