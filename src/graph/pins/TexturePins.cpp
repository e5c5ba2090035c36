#include "graph/pins/TexturePins.h"

#include "graph/nodes/VLayerNode.h"

#include <imgui.h>
#include <opencv2/core.hpp>

#include <cstdio>

namespace
{
constexpr float kInputWidgetWidth = 160.0f;
std::filesystem::path gLastExportFolder;

template <class Output>
Output* FirstSource(const std::vector<VNodeOutput*>& connections)
{
    return connections.empty() ? nullptr : dynamic_cast<Output*>(connections.front());
}
}

int32_t AdvanceTextureCounter(int32_t counter) { return counter < 0 || counter >= 255 ? 0 : counter + 1; }

const std::filesystem::path& LastTextureExportFolder() { return gLastExportFolder; }

// ---- textures ------------------------------------------------------------------------------

VTextureInput::VTextureInput(const std::string& pinName, VLayerNode* owner)
    : VNodeInput(PinDataType_Texture, pinName, owner)
{
    displayType = 48;
    widgetWidth = kInputWidgetWidth;
}

VTextureInput::VTextureInput(PinOwnerVariable* owner) : VNodeInput(PinDataType_Texture, "Value", owner)
{
    displayType = 48;
    widgetWidth = kInputWidgetWidth;
}

VTextureOutput* VTextureInput::Source() const { return FirstSource<VTextureOutput>(connections); }

NodeTextureRef VTextureInput::ReadTexture()
{
    if (connections.empty())
    {
        lastSource = nullptr;
        shifted = false;
        return texture;
    }
    VTextureOutput* source = Source();
    if (!source)
    {
        lastSource = nullptr;
        shifted = false;
        return nullptr;
    }
    // Outputs count their versions each on their own: two still pictures set once show the
    // same number, so a wire moved from one to the other must not read as the same picture.
    if (source != lastSource)
    {
        shifted = changeCounter == source->changeCounter;
        lastSource = source;
    }
    changeCounter = shifted ? AdvanceTextureCounter(source->changeCounter) : source->changeCounter;
    return source->texture;
}

void VTextureInput::SetTexture(NodeTextureRef value)
{
    texture = std::move(value);
    changeCounter = AdvanceTextureCounter(changeCounter);
    setCounter = AdvanceTextureCounter(setCounter);
    ++writes;
}

VTextureOutput::VTextureOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_Texture, pinName, owner)
{
    displayType = 48;
}

void VTextureOutput::SetValue(NodeTextureRef value)
{
    bool advance = value || texture;
    texture = std::move(value);
    if (advance) changeCounter = AdvanceTextureCounter(changeCounter);
    handedCounter = kNoHandedCounter;
}

void VTextureOutput::SetValueWithCounter(NodeTextureRef value, int32_t counter)
{
    const bool handedNew = value != texture || counter != handedCounter;
    texture = std::move(value);
    handedCounter = counter;
    if (!handedNew) return;
    // A bypass that hands on its input's number where the output showed the same number for
    // its own picture would leave the next node on the old picture.
    changeCounter = counter != changeCounter ? counter : AdvanceTextureCounter(counter);
}

std::string VTextureOutput::WatchText() const
{
    if (!texture) return "No texture";
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d px", texture->GetWidth(), texture->GetHeight());
    return text;
}

void VTextureOutput::DrawContextMenuItems()
{
    if (ImGui::MenuItem("Export")) Export();
}

bool VTextureOutput::Export(std::filesystem::path* written)
{
    if (!texture) return false;
    std::string name = ownerNode ? ownerNode->GetTypeName() : std::string("Texture");
    std::filesystem::path path;
    if (!ExportTextureAsPng(texture->View(), name, path)) return false;
    // Remembered for the next dialog; changing the working directory would move every
    // relative path the program still opens.
    gLastExportFolder = path.parent_path();
    if (written) *written = path;
    return true;
}

// ---- images --------------------------------------------------------------------------------

VCVMatInput::VCVMatInput(const std::string& pinName, VLayerNode* owner)
    : VNodeInput(PinDataType_OpenCV, pinName, owner), image(std::make_shared<cv::Mat>())
{
    displayType = 56;
    widgetWidth = kInputWidgetWidth;
}

VCVMatInput::VCVMatInput(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_OpenCV, "Value", owner), image(std::make_shared<cv::Mat>())
{
    displayType = 56;
    widgetWidth = kInputWidgetWidth;
}

VCVMatInput::~VCVMatInput() = default;

std::shared_ptr<cv::Mat> VCVMatInput::GetValue(int32_t* counter) const
{
    if (VCVMatOutput* source = FirstSource<VCVMatOutput>(connections))
    {
        if (counter) *counter = source->changeCounter;
        return source->image;
    }
    if (counter) *counter = changeCounter;
    return image;
}

VCVMatOutput::VCVMatOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_OpenCV, pinName, owner), image(std::make_shared<cv::Mat>())
{
    displayType = 56;
}

VCVMatOutput::~VCVMatOutput() = default;

void VCVMatOutput::SetMat(const cv::Mat& source, int32_t counter)
{
    if (&source != image.get()) source.copyTo(*image);
    changeCounter = counter;
}

std::string VCVMatOutput::WatchText() const
{
    if (image->empty()) return "No data";
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d px", image->cols, image->rows);
    return text;
}

// ---- audio ---------------------------------------------------------------------------------

VAudioBufferInput::VAudioBufferInput(const std::string& pinName, VLayerNode* owner)
    : VNodeInput(PinDataType_Audio, pinName, owner)
{
    displayType = 58;
    widgetWidth = kInputWidgetWidth;
}

VAudioBufferInput::VAudioBufferInput(PinOwnerVariable* owner) : VNodeInput(PinDataType_Audio, "Value", owner)
{
    displayType = 58;
    widgetWidth = kInputWidgetWidth;
}

AudioSampleBufferRef VAudioBufferInput::GetValue() const
{
    if (connections.empty()) return buffer;
    auto* source = dynamic_cast<VAudioBufferOutput*>(connections.front());
    return source ? source->buffer : nullptr;
}

VAudioBufferOutput::VAudioBufferOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_Audio, pinName, owner)
{
    displayType = 58;
}

void VAudioBufferOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* input = dynamic_cast<VAudioBufferInput*>(other)) buffer = input->buffer;
}

std::string VAudioBufferOutput::WatchText() const
{
    char text[64];
    std::snprintf(text, sizeof text, "Buffer size: %d", buffer ? buffer->frames * buffer->channels : 0);
    return text;
}
