#include "texnodes/TextureCropNode.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "texnodes/EditorBackedNodes.h"
#include "render/shaders/GlDraw.h"
#include "ui/CropBase.h"
#include "ui/windows/VCropWindow.h"

#include <rapidjson/document.h>

#include <cmath>

namespace
{
constexpr const char* kWindowKey = "CropWindow";
}

VTextureCropNode::VTextureCropNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VCropWindow> w)
    : VLayerNode(id, kTextureCropNodeType, position), window(std::move(w))
{
    inputPin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Input"));
    auto* advanced = static_cast<VXGroupSeparatorInput*>(AddInput(PinDataType_GroupName, "Advanced"));
    upperLeftPin = static_cast<VXResolutionInput*>(AddInput(PinDataType_Resolution, "Upper left [px]"));
    sizePin = static_cast<VXResolutionInput*>(AddInput(PinDataType_Resolution, "Size [px]"));
    // Their values only come through wires: unconnected, the editor's rectangle counts.
    for (VNodeInput* pin : {static_cast<VNodeInput*>(upperLeftPin), static_cast<VNodeInput*>(sizePin)})
        if (pin) pin->flags |= PinFlag_NoValue;
    if (advanced)
    {
        advanced->AddToGroup(upperLeftPin);
        advanced->AddToGroup(sizePin);
    }
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Output"));
    nodeFlags = kEditorBackedNodeFlags;
}

VTextureCropNode::~VTextureCropNode()
{
    framebuffer.reset();
    mOutputTexture.reset();
    window.reset();
}

CropBase* VTextureCropNode::Crop() const { return window ? window->crop : nullptr; }

NodeTextureRef VTextureCropNode::GetPreviewTexture() const { return outputPin ? outputPin->texture : nullptr; }

void VTextureCropNode::Release()
{
    if (!framebuffer) return;
    framebuffer.reset();
    mOutputTexture.reset();
    if (outputPin) outputPin->SetValue(nullptr);
    if (window) window->inputTexture.reset();
    UpdateVramUsage();
}

void VTextureCropNode::UpdateVramUsage() { vramMB = framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f; }

void VTextureCropNode::OnFrameEnd()
{
    if (!ranThisFrame) Release();
}

void VTextureCropNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!inputPin || !outputPin) return;
    NodeTextureRef input = inputPin->IsConnected() ? inputPin->ReadTexture() : nullptr;
    if (window) window->inputTexture = input;
    if (Passthrough.Value())
    {
        Release();
        outputPin->SetValueWithCounter(input, inputPin->changeCounter);
        lastCounter = -1;
        return;
    }
    CropBase* crop = Crop();
    if (!input || !crop)
    {
        if (outputPin->texture) outputPin->SetValue(nullptr);
        lastCounter = -1;
        return;
    }
    const float w = static_cast<float>(input->GetWidth()), h = static_cast<float>(input->GetHeight());
    glm::ivec2 ul(static_cast<int>(w * crop->upperLeft.Value().x), static_cast<int>(h * crop->upperLeft.Value().y));
    if (upperLeftPin && upperLeftPin->IsConnected()) ul = upperLeftPin->GetValue();
    glm::ivec2 lr(static_cast<int>(w * crop->bottomRight.Value().x), static_cast<int>(h * crop->bottomRight.Value().y));
    if (sizePin && sizePin->IsConnected()) lr = ul + sizePin->GetValue();
    if (statusBits != 0) ClearStatusBits(statusBits);
    if (lr.x - ul.x < 1 || lr.y - ul.y < 1)
    {
        if (outputPin->texture) outputPin->SetValue(nullptr);
        SetStatusBits(NodeStatus_InvalidInputOutput);
        statusChanged = true;
        lastCounter = -1;
        return;
    }

    bool dirty = false;
    const glm::ivec2 extent = lr - ul;
    if (EnsureFbo(extent.x, extent.y, framebuffer, 0) || !mOutputTexture)
    {
        mOutputTexture = framebuffer ? NodeTexture::OfFramebuffer(framebuffer) : nullptr;
        UpdateVramUsage();
        dirty = true;
    }
    if (inputPin->changeCounter != lastCounter)
    {
        lastCounter = inputPin->changeCounter;
        dirty = true;
    }
    const glm::ivec4 rect(ul.x, ul.y, lr.x, lr.y);
    if (rect != lastRect)
    {
        lastRect = rect;
        dirty = true;
    }
    if (!dirty || !framebuffer) return;
    // The input's pixel area (y down) in texture coordinates (y up); outside the input the
    // texture's wrap mode decides what shows.
    const GlRect area{rect.x / w, 1.0f - rect.w / h, rect.z / w, 1.0f - rect.y / h};
    if (!DrawTextureIntoTarget(*framebuffer, input->GetId(), area)) return;
    ++renderCount;
    outputPin->SetValue(mOutputTexture);
}

void VTextureCropNode::RefreshStatus()
{
    if (Passthrough.Value() || !window) return;
    CropBase* crop = Crop();
    const bool ul = upperLeftPin && upperLeftPin->IsConnected();
    const bool size = sizePin && sizePin->IsConnected();
    if (crop)
    {
        crop->upperLeftOverridden = ul;
        crop->bottomRightOverridden = size;
    }
    window->Overridden = ul || size;
}

void VTextureCropNode::DrawEditor()
{
    if (window) window->DrawEditor();
}

bool VTextureCropNode::IsEditorOpen() { return window && window->IsEditorOpen(); }

void VTextureCropNode::OpenEditor()
{
    if (window) window->OpenEditor();
}

void VTextureCropNode::DrawNodeUi()
{
    if (window) DrawEditorNodeUi(*this, *window, outputPin);
}

void VTextureCropNode::WriteData(JsonWriter& writer)
{
    if (!window)
    {
        VLayerNode::WriteData(writer);
        return;
    }
    WriteEditorData(writer, kWindowKey, *window);
}

void VTextureCropNode::ReadData(const JsonValue& value)
{
    if (window) ReadEditorData(value, kWindowKey, *window);
}

VLayerNode* MakeTextureCropNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // the pins are always the same five
    auto* crop = CreateObjectWithNewId<CropBase>();
    auto window = std::make_unique<VCropWindow>(crop);
    return CreateObject<VTextureCropNode>(requestedId, position, std::move(window));
}

VLayerNode* CreateTextureCropNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position)
{
    const JsonValue* editor = FindEditorJson(json, kWindowKey);
    if (!editor) return nullptr;
    return CreateEditorNodeAroundWindow<VTextureCropNode>(requestedId, position, [editor] {
        std::unique_ptr<VCropWindow> window = editor->IsObject() ? VCropWindow::CreateFromJson(*editor) : nullptr;
        // A window record without a crop of its own gives the whole image.
        if (!window) window = std::make_unique<VCropWindow>(CreateObjectWithNewId<CropBase>());
        return window;
    });
}
