#include "texnodes/TextureMaskNode.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "texnodes/EditorBackedNodes.h"
#include "texnodes/PolygonMask.h"
#include "texnodes/PolygonObjects.h"
#include "texnodes/TexturePinHelpers.h"
#include "texnodes/VMaskWindow.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace
{
constexpr const char* kTextureMaskNodeWindowKey = "Setup";
}

VTextureMaskNode::VTextureMaskNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VMaskWindow> w)
    : VLayerNode(id, kTextureMaskNodeType, position), window(std::move(w))
{
    resolutionPin = AddResolutionParameter(*this, "Resolution", glm::ivec2(1920, 1080));
    helperPin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Reference helper"));
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Mask"));
    nodeFlags = kEditorBackedNodeFlags;
    // The mask lives in the window, which lives exactly as long as the node.
    if (MaskBase* mask = Mask()) mask->changed.Connect([this] { CountVideoMemory(); });
}

VTextureMaskNode::~VTextureMaskNode() { window.reset(); }

MaskBase* VTextureMaskNode::Mask() const { return window ? window->mask.get() : nullptr; }

NodeTextureRef VTextureMaskNode::GetPreviewTexture() const { return outputPin ? outputPin->texture : nullptr; }

void VTextureMaskNode::CountVideoMemory()
{
    MaskBase* mask = Mask();
    if (!mask) return;
    float total = mask->maskFramebuffer ? FboMemoryMegabytes(mask->maskFramebuffer.get()) : 0.0f;
    for (VPolygon* polygon : mask->polygons)
        if (polygon->maskFbo) total += FboMemoryMegabytes(polygon->maskFbo.get());
    vramMB = total;
}

void VTextureMaskNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    MaskBase* mask = Mask();
    if (!outputPin || !mask) return;
    if (Passthrough.Value())
    {
        if (outputPin->texture) outputPin->SetValue(nullptr);
        return;
    }
    KeepPolygonsOwned();
    mask->helperTexture = helperPin && helperPin->IsConnected() ? helperPin->ReadTexture() : nullptr;
    const glm::ivec2 size = resolutionPin ? resolutionPin->GetValue() : glm::ivec2(1920, 1080);
    mask->Update(size.x, size.y, true);
    outputPin->SetValueWithCounter(mask->maskFramebuffer ? mask->MaskTexture() : nullptr, mask->changeCounter);
}

void VTextureMaskNode::KeepPolygonsOwned()
{
    MaskBase* mask = Mask();
    if (!mask) return;
    bool owned = mask->ownerId == VXId();
    for (const VPolygon* polygon : mask->polygons) owned = owned && polygon->parent == VXId();
    if (owned) return;
    mask->ownerId = VXId();
    for (VPolygon* polygon : mask->polygons) polygon->parent = VXId();
}

void VTextureMaskNode::RefreshStatus()
{
    // Every frame, also while the layer does not run the node: the editor may add a polygon.
    KeepPolygonsOwned();
    MaskBase* mask = Mask();
    if (!mask || !Passthrough.Value() || !mask->maskFramebuffer) return;
    // Bypassed: the mask is given back and made again by the next update.
    mask->ReleaseFramebuffer();
    CountVideoMemory();
}

void VTextureMaskNode::DrawEditor()
{
    if (window) window->Draw();
}

bool VTextureMaskNode::IsEditorOpen() { return window && window->IsEditorOpen(); }

void VTextureMaskNode::OpenEditor()
{
    if (window) window->OpenEditor();
}

void VTextureMaskNode::DrawNodeUi()
{
    if (window) DrawEditorNodeUi(*this, *window, outputPin);
}

bool VTextureMaskNode::ReadInnerObjectJson(const JsonValue& value)
{
    MaskBase* mask = Mask();
    return mask && mask->CreatePolygonFromJson(value);
}

bool VTextureMaskNode::ReadInnerObjectRef(const JsonValue& value)
{
    MaskBase* mask = Mask();
    unsigned id = 0;
    if (!mask || !ReadJsonUint("VXId", value, id)) return false;
    auto it = std::find_if(mask->polygons.begin(), mask->polygons.end(),
                           [id](const VPolygon* polygon) { return polygon->VXId() == id; });
    if (it == mask->polygons.end()) return false;
    mask->RemovePolygon(*it);
    if (window) window->ClearPointSelection();
    return true;
}

void VTextureMaskNode::WriteData(JsonWriter& writer)
{
    if (!window)
    {
        VLayerNode::WriteData(writer);
        return;
    }
    WriteEditorData(writer, kTextureMaskNodeWindowKey, *window);
}

void VTextureMaskNode::ReadData(const JsonValue& value)
{
    if (!window) return;
    if (MaskBase* mask = Mask()) mask->ownerId = VXId();
    ReadEditorData(value, kTextureMaskNodeWindowKey, *window);
}

VLayerNode* MakeTextureMaskNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // the pins are always the same three
    // The window's polygons name the node as their parent: the id the node is about to get.
    const uint32_t nodeId = IsObjectIdTaken(requestedId) ? kPendingObjectId : requestedId;
    auto window = std::make_unique<VMaskWindow>(nodeId);
    return CreateObject<VTextureMaskNode>(requestedId, position, std::move(window));
}

VLayerNode* CreateTextureMaskNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position)
{
    if (!FindEditorJson(json, kTextureMaskNodeWindowKey)) return nullptr;
    // The polygons are read with the node's record (ReadData), once the node is listed.
    return MakeTextureMaskNode(requestedId, position, true);
}
