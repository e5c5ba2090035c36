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
#include <cstdint>

namespace
{
constexpr const char* kWindowKey = "CropWindow";

// An edge in input pixels, truncated toward zero (a corner typed in whole pixels gives that
// pixel); false for one the 32-bit pixel range does not hold (a corner far outside the picture,
// or no number at all).
bool EdgeFromFraction(float size, float fraction, int64_t& out)
{
    const double v = CropPixels(size, fraction, fraction);
    if (!(v >= static_cast<double>(INT32_MIN) && v <= static_cast<double>(INT32_MAX))) return false;
    out = static_cast<int64_t>(v);
    return true;
}
bool InPixelRange(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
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
    // Worked out in 64 bits: an upper-left plus a size near the top of the pin's range must not
    // wrap round to a rectangle that looks valid.
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool inRange = true;
    if (upperLeftPin && upperLeftPin->IsConnected())
    {
        const glm::ivec2 v = upperLeftPin->GetValue();
        x0 = v.x;
        y0 = v.y;
    }
    else
        inRange = EdgeFromFraction(w, crop->upperLeft.Value().x, x0) && EdgeFromFraction(h, crop->upperLeft.Value().y, y0);
    if (sizePin && sizePin->IsConnected())
    {
        const glm::ivec2 v = sizePin->GetValue();
        x1 = x0 + v.x;
        y1 = y0 + v.y;
    }
    else
        inRange = inRange && EdgeFromFraction(w, crop->bottomRight.Value().x, x1) &&
                  EdgeFromFraction(h, crop->bottomRight.Value().y, y1);
    inRange = inRange && InPixelRange(x1) && InPixelRange(y1) && InPixelRange(x1 - x0) && InPixelRange(y1 - y0);
    if (statusBits != 0) ClearStatusBits(statusBits);
    if (!inRange || x1 - x0 < 1 || y1 - y0 < 1)
    {
        if (outputPin->texture) outputPin->SetValue(nullptr);
        SetStatusBits(NodeStatus_InvalidInputOutput);
        statusChanged = true;
        lastCounter = -1;
        return;
    }
    const glm::ivec2 ul(static_cast<int>(x0), static_cast<int>(y0));
    const glm::ivec2 lr(static_cast<int>(x1), static_cast<int>(y1));

    bool dirty = false;
    const glm::ivec2 extent = lr - ul;
    // A size the GPU refused leaves the framebuffer EnsureFbo fell back to: it is kept (and
    // drawn into) until the size changes, rather than let go and asked for again every frame.
    if (!FboServesSize(framebuffer, extent.x, extent.y))
    {
        const bool remade = EnsureFbo(extent.x, extent.y, framebuffer, 0);
        const bool refused = framebuffer && (framebuffer->GetWidth() != extent.x || framebuffer->GetHeight() != extent.y);
        if (remade || refused) dirty = true;
    }
    if (!mOutputTexture || mOutputTexture->Framebuffer() != framebuffer)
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
    if (!framebuffer)
    {
        // Not even the fallback could be made: nothing to hand on.
        if (outputPin->texture) outputPin->SetValue(nullptr);
        return;
    }
    if (!dirty) return;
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
