#include "texnodes/TextureResizeNode.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/LogMessage.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "render/shaders/GlTexture.h"
#include "texnodes/cv/CvWorkerNode.h"
#include "ui/DrawingHelpers.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace
{
constexpr int kInputsChanged = 998;
constexpr int kOutputsChanged = 999;
}  // namespace

VTextureResizeNode::VTextureResizeNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kTextureResizeNodeType, position)
{
    // Until the first wire chooses the type, the node only offers its input.
    if (startingPins) AddInput(PinDataType_Texture, "Input");
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_BypassIcon | NodeFlag_PreviewIcon | NodeFlag_DynamicPins;
}

VTextureResizeNode::~VTextureResizeNode() { Release(); }

bool VTextureResizeNode::RebuildPins(int32_t fromType, int32_t toType)
{
    if (fromType != toType || (fromType != PinDataType_Texture && fromType != PinDataType_OpenCV)) return false;
    if (fromType == PinDataType_Texture) nodeFlags |= NodeFlag_PreviewIcon;
    else nodeFlags &= ~static_cast<uint32_t>(NodeFlag_PreviewIcon);
    Release();
    // Through the shared deletion, which first has the node window let go of the pins (a wire
    // dragged from or waiting to link to one would keep its address).
    const std::vector<VNodeInput*> oldInputs = std::exchange(inputs, {});
    const std::vector<VNodeOutput*> oldOutputs = std::exchange(outputs, {});
    for (VNodeInput* pin : oldInputs) DestroyPin(pin);
    for (VNodeOutput* pin : oldOutputs) DestroyPin(pin);
    AddInput(fromType, "Input");
    AddInput(PinDataType_Resolution, "Resolution");
    AddOutput(fromType, "Output");
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    OnPropertyChanged(kInputsChanged);
    OnPropertyChanged(kOutputsChanged);
    return true;
}

void VTextureResizeNode::BindInputs()
{
    textureIn = nullptr;
    imageIn = nullptr;
    resolutionPin = nullptr;
    if (!inputs.empty())
    {
        textureIn = dynamic_cast<VTextureInput*>(inputs[0]);
        if (!textureIn) imageIn = dynamic_cast<VCVMatInput*>(inputs[0]);
    }
    for (VNodeInput* pin : inputs)
        if (auto* r = dynamic_cast<VXResolutionInput*>(pin)) resolutionPin = r;
}

void VTextureResizeNode::BindOutputs()
{
    textureOut = nullptr;
    imageOut = nullptr;
    if (outputs.empty()) return;
    textureOut = dynamic_cast<VTextureOutput*>(outputs[0]);
    if (!textureOut) imageOut = dynamic_cast<VCVMatOutput*>(outputs[0]);
}

void VTextureResizeNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == kInputsChanged)
    {
        BindInputs();
        // Values read from a file afterwards replace it.
        if (resolutionPin) resolutionPin->value.SetSilently(storedSize);
        // Pins read back from a file are the fixed ones: the node no longer adapts.
        if (resolutionPin) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    }
    else if (propertyId == kOutputsChanged)
        BindOutputs();
    else
        VLayerNode::OnPropertyChanged(propertyId);
}

void VTextureResizeNode::ReadData(const JsonValue& value)
{
    (void)value;
    BindInputs();
    BindOutputs();
}

void VTextureResizeNode::Release()
{
    if (renderTarget)
    {
        renderTarget.reset();
        targetTexture.reset();
        if (textureOut) textureOut->SetValue(nullptr);
        UpdateVramUsage();
    }
    if (imageOut)
    {
        // A matrix given back in an idle frame is made again when the node next runs, also on
        // an input that has not changed meanwhile (a still image upstream keeps its version).
        if (imageOut->image && !imageOut->image->empty()) imagePending = true;
        ReleaseOutputImage(*imageOut);
    }
}

void VTextureResizeNode::UpdateVramUsage() { vramMB = renderTarget ? FboMemoryMegabytes(renderTarget.get()) : 0.0f; }

void VTextureResizeNode::OnFrameEnd()
{
    if (!ranThisFrame) Release();
}

void VTextureResizeNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (textureIn) UpdateTexture();
    else if (imageOut) UpdateImage();
}

void VTextureResizeNode::UpdateTexture()
{
    if (!textureOut) return;
    NodeTextureRef input = textureIn->ReadTexture();
    const int32_t counter = textureIn->changeCounter;
    if (Passthrough.Value())
    {
        Release();
        textureOut->SetValueWithCounter(input, counter);
        lastCounter = -1;
        return;
    }
    const glm::ivec2 size = resolutionPin ? resolutionPin->GetValue() : storedSize;
    if (!input || size.x < 1 || size.y < 1)
    {
        if (textureOut->texture) textureOut->SetValue(nullptr);
        lastCounter = -1;
        return;
    }
    bool render = false;
    // A size the GPU refused keeps the stand-in EnsureFbo left: it is not asked for (and drawn
    // into) again every frame while the size stays.
    if (!FboServesSize(renderTarget, size.x, size.y))
    {
        GlFbo* before = renderTarget.get();
        EnsureFbo(size.x, size.y, renderTarget, 0);
        if (renderTarget.get() != before) targetTexture = NodeTexture::OfFramebuffer(renderTarget);
        UpdateVramUsage();
        render = true;
    }
    if (counter != lastCounter) render = true;
    if (size != storedSize)
    {
        storedSize = size;
        render = true;
    }
    lastCounter = counter;
    if (!render || !renderTarget) return;
    {
        // Stretched or shrunk bilinear and held at the picture's edges, whichever node made it:
        // a framebuffer's own picture takes the nearest texel when shrunk and repeats past its
        // edges, so each border column took in part of the opposite one.
        ScopedSampler resample(0, GL_LINEAR, GL_CLAMP_TO_EDGE);
        if (!DrawTextureIntoTarget(*renderTarget, input->GetId())) return;
    }
    ++renderCount;
    textureOut->SetValue(targetTexture);
}

void VTextureResizeNode::UpdateImage()
{
    const glm::ivec2 size = resolutionPin ? resolutionPin->GetValue() : storedSize;
    int32_t counter = -1;
    std::shared_ptr<cv::Mat> input = imageIn ? imageIn->GetValue(&counter) : nullptr;
    if (Passthrough.Value())
    {
        AssignOutputImage(*imageOut, input, counter);
        imagePending = true;
        imageChanged = true;
        return;
    }
    if (size != storedSize || counter != lastCounter || input.get() != lastData) imageChanged = true;
    const bool connected = imageIn && imageIn->IsConnected();
    if (!input || input->empty() || !connected)
    {
        imagePending = true;
        if (imageChanged)
        {
            ReleaseOutputImage(*imageOut);
            lastCounter = counter;
            lastData = input.get();
        }
    }
    else if (size.x > 0 && size.y > 0 && (imageChanged || imagePending))
    {
        lastCounter = counter;
        lastData = input.get();
        if (input->cols == size.x && input->rows == size.y)
        {
            StoreImageClone(*imageOut, *input);
            ShowSizeRefused(false);
        }
        else if (ResizedImageFits(size, input->elemSize()) && ResizeInto(*input, size))
            ShowSizeRefused(false);
        else
        {
            // A wired resolution may ask for more than a matrix can hold: the output is
            // empty and the node says why, until a size that fits comes.
            ReleaseOutputImage(*imageOut);
            ShowSizeRefused(true);
        }
        ++renderCount;
        storedSize = size;
        imagePending = false;
    }
    imageChanged = false;
}

bool VTextureResizeNode::ResizedImageFits(glm::ivec2 size, size_t bytesPerPixel)
{
    if (size.x < 1 || size.y < 1) return false;
    const uint64_t pixels = static_cast<uint64_t>(size.x) * static_cast<uint64_t>(size.y);
    // OpenCV counts a matrix's pixels in an int.
    if (pixels > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
    return pixels * std::max<uint64_t>(bytesPerPixel, 1) <= kMaxResizedImageBytes;
}

bool VTextureResizeNode::ResizeInto(const cv::Mat& input, glm::ivec2 size)
{
    cv::Mat resized;
    try
    {
        cv::resize(input, resized, cv::Size(size.x, size.y), 0.0, 0.0, cv::INTER_LINEAR);
    }
    catch (const cv::Exception& e)
    {
        LogMessage("Texture resize could not resize a %d x %d image to %d x %d: %s", input.cols, input.rows, size.x,
                   size.y, e.what());
        return false;
    }
    catch (const std::bad_alloc&)
    {
        LogMessage("Texture resize has no memory for a %d x %d image", size.x, size.y);
        return false;
    }
    // A new matrix: holders of the previous one keep their picture.
    imageOut->image = std::make_shared<cv::Mat>(std::move(resized));
    imageOut->changeCounter = AdvanceTextureCounter(imageOut->changeCounter);
    return true;
}

void VTextureResizeNode::ShowSizeRefused(bool refused)
{
    if (refused && !(statusBits & NodeStatus_InvalidInputOutput)) SetStatusBits(NodeStatus_InvalidInputOutput);
    if (!refused && (statusBits & NodeStatus_InvalidInputOutput)) ClearStatusBits(NodeStatus_InvalidInputOutput);
}

void VTextureResizeNode::DrawNodeUi()
{
    if (!ranThisFrame || !preview || !textureOut || !textureOut->texture || !textureOut->IsConnected()) return;
    const NodeTexture& t = *textureOut->texture;
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)t.GetId(), t.GetWidth(), t.GetHeight()};
    float width = contentWidth;
    bool flip = true;
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 position = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, GetTypeName(), &flip, &width, &position, &tint);
}

VLayerNode* MakeTextureResizeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VTextureResizeNode>(requestedId, position, startingPins);
}
