/*
 * Graph nodes that read depth and colour images, marker coordinates or tracked people and put them
 * on output pins. The three depth-camera readers share a base: Update resolves the device, asks a
 * link function for the stream's image slot, and HandOver shares the image with the output pin and
 * compares change counters to detect a new frame. FireNewData then triggers the nodes behind the
 * lifeline pin. The other two nodes read through link functions as well, so each node copes with a
 * link that is not installed. The maker table at the end makes all five types available to the
 * graph.
 */
#include "devicenodes/CameraReadNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/CvMatSlot.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/cameras/CameraImageLinks.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "devicenodes/DeviceIoNode.h"
#include "stage/ViewportActor.h"
#include "ui/DrawingHelpers.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace
{
// The output pins in the order the depth-camera readers have them.
enum : size_t
{
    Out_NewData = 0,
    Out_Output = 1,
    Out_Resolution = 2,
    Out_ImageRgb = 3,
};

// Null when the index is past the end or the pin has another type, so callers can ask for a pin
// that their node does not have.
template <class Pin>
Pin* OutputAt(const std::vector<VNodeOutput*>& pins, size_t index)
{
    return index < pins.size() ? dynamic_cast<Pin*>(pins[index]) : nullptr;
}

// The held image's counter and size, or -1 and (0, 0) while that output is not connected: an
// unconnected output never holds a frame back.
struct Held
{
    int32_t counter = -1;
    glm::ivec2 size{0, 0};
    bool twoDimensional = false;
};

Held HeldBy(const VCVMatOutput* output)
{
    Held held;
    if (!output || !output->IsConnected()) return held;
    held.counter = output->changeCounter;
    held.size = {output->image->cols, output->image->rows};
    // OpenCV gives a matrix of more than two dimensions -1 for rows and cols, so the size is
    // meaningful only when this is true.
    held.twoDimensional = output->image->dims == 2 && !output->image->empty();
    return held;
}

// An 8-bit BGRA upload of the image as a new texture (grey, BGR, BGRA; deeper images scaled to
// bytes); null for an empty image or one of another kind.
NodeTextureRef MakePreviewTexture(const cv::Mat& image)
{
    if (image.empty() || image.dims != 2) return nullptr;
    cv::Mat bytes;
    // Shares the pixels without copying; the conversions in the other branches write to a new
    // buffer.
    if (image.depth() == CV_8U) bytes = image;
    else if (image.depth() == CV_16U) image.convertTo(bytes, CV_8U, 1.0 / 256.0);
    else if (image.depth() == CV_32F) image.convertTo(bytes, CV_8U, 255.0);
    else return nullptr;
    cv::Mat bgra;
    if (bytes.channels() == 4) bgra = bytes;
    else if (bytes.channels() == 3) cv::cvtColor(bytes, bgra, cv::COLOR_BGR2BGRA);
    else if (bytes.channels() == 1) cv::cvtColor(bytes, bgra, cv::COLOR_GRAY2BGRA);
    else return nullptr;
    // The upload below reads the rows as one packed block. A matrix that is a region of a larger
    // one has gaps between its rows, and the clone closes them.
    if (!bgra.isContinuous()) bgra = bgra.clone();
    NodeTextureRef texture = NodeTexture::Create(bgra.cols, bgra.rows, GL_RGBA8);
    if (!texture) return nullptr;
    glBindTexture(GL_TEXTURE_2D, texture->GetId());
    // Other uploads count on the unpack alignment they find: it is put back after this one.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // A row 3 pixels wide takes 12 bytes; with an alignment of 8 left by other code, GL would step
    // 16 bytes per row and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, bgra.cols, bgra.rows, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}
}  // namespace

VortrackNodeLinks& GetVortrackNodeLinks()
{
    // One set of links for the whole program, created empty at the first call.
    static VortrackNodeLinks links;
    return links;
}

// ---- shared -----------------------------------------------------------------------------------

VCameraReadNode::VCameraReadNode(uint32_t id, int32_t type, const glm::vec2& position, int32_t accepted,
                                 bool colourOutput)
    : VLayerNode(id, type, position), acceptedDevice(accepted)
{
    nodeFlags |= NodeFlag_PreviewIcon;
    if (auto* device = dynamic_cast<VDeviceInput*>(AddInput(PinDataType_Device, "Input")))
        device->acceptedDeviceTypes = {accepted};
    // The order of these calls gives the pins their Out_ indices. The colour pin comes last, so a
    // node without it keeps the other three in place and ImageRgb() returns null.
    AddOutput(PinDataType_Lifeline, "New data");
    AddOutput(PinDataType_OpenCV, "Output");
    AddOutput(PinDataType_Resolution, "Resolution");
    if (colourOutput) AddOutput(PinDataType_OpenCV, "Image RGB");
}

void VCameraReadNode::RefreshStatus() { RefreshTypedDeviceStatus(*this, FirstDevicePin(*this), {acceptedDevice}); }

VDeviceNode* VCameraReadNode::AcceptedDevice() const
{
    return DeviceOfTypes(ResolveDevice(FirstDevicePin(*this)), {acceptedDevice});
}

VCVMatOutput* VCameraReadNode::Output() const { return OutputAt<VCVMatOutput>(outputs, Out_Output); }
VCVMatOutput* VCameraReadNode::ImageRgb() const { return OutputAt<VCVMatOutput>(outputs, Out_ImageRgb); }

const CvMatSlot* VCameraReadNode::Slot(VDeviceNode& device, int32_t stream)
{
    // Until the link is installed this returns null, which callers treat like a device without
    // that stream.
    const auto& slot = GetCameraImageLinks().imageSlot;
    return slot ? slot(device, static_cast<CameraStream>(stream)) : nullptr;
}

bool VCameraReadNode::HandOver(VCVMatOutput* output, const CvMatSlot& slot)
{
    if (!output) return false;
    // Must be worked out before the counter is overwritten below. Counters are compared, not
    // pixels: with 7 on both sides the result is false, though the image pointer is still
    // assigned.
    const bool changed = output->changeCounter != slot.GetChangeCounter();
    // The output shares the slot's image object, so no pixels are copied per frame.
    output->image = slot.GetImageShared();
    output->changeCounter = slot.GetChangeCounter();
    return changed;
}

void VCameraReadNode::Empty(VCVMatOutput* output)
{
    if (!output) return;
    // A fresh empty image of its own: the device's image object is never released under it.
    const bool held = !output->image->empty();
    if (held || output->image.use_count() > 1) output->image = std::make_shared<cv::Mat>();
    // The counter moves only when a picture really goes away. Repeated calls on an output that is
    // already empty therefore do not look like new frames.
    if (held) output->changeCounter = AdvanceTextureCounter(output->changeCounter);
}

void VCameraReadNode::SetResolution(const glm::ivec2& size)
{
    if (auto* out = OutputAt<VXResolutionOutput>(outputs, Out_Resolution)) out->value = size;
}

void VCameraReadNode::FireNewData(VLayerNode* loopSource)
{
    if (auto* life = OutputAt<VLifeOutput>(outputs, Out_NewData)) life->Fire(loopSource);
}

void VCameraReadNode::DrawPreview()
{
    if (!preview || outputs.empty() || !previewTexture) return;
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)previewTexture->GetId(), previewTexture->GetWidth(),
                               previewTexture->GetHeight()};
    float width = contentWidth;
    bool flip = false;
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 position = ImGui::GetCursorScreenPos();
    // A node without a name of its own is labelled with its type name.
    DrawTextureThumbnail(thumbnail, Name.Value().empty() ? GetTypeName() : Name.Value(), &flip, &width, &position, &tint);
}

// ---- Read RealSense ---------------------------------------------------------------------------

VReadRealSenseNode::VReadRealSenseNode(uint32_t id, const glm::vec2& position)
    : VCameraReadNode(id, kReadRealSenseNodeType, position, DeviceType_RealSenseReceiver, true)
{
}

void VReadRealSenseNode::Update(VLayerNode* loopSource)
{
    // The outputs keep their last images while a status bit is set; only the preview is dropped.
    if (statusBits != 0)
    {
        previewTexture.reset();
        return;
    }
    VDeviceNode* device = ResolveDevice(FirstDevicePin(*this));
    if (!device) return;
    // Taken before the type check and without looking at the counters, so the preview follows the
    // device even when no new image is handed over.
    previewTexture = device->GetTexture();
    if (device->DeviceType() != DeviceType_RealSenseReceiver) return;
    bool changed = false;
    // An empty slot is passed over, which leaves the last depth image and resolution on the
    // outputs.
    if (const CvMatSlot* depth = Slot(*device, CameraStream_Depth); depth && !depth->IsEmpty())
    {
        SetResolution({depth->GetImage().cols, depth->GetImage().rows});
        changed = HandOver(Output(), *depth) || changed;
    }
    // HandOver stands to the left of || on purpose: the other way round, a new depth image would
    // short-circuit the call and the colour output would miss its frame.
    if (const CvMatSlot* colour = Slot(*device, CameraStream_Colour); colour && !colour->IsEmpty())
        changed = HandOver(ImageRgb(), *colour) || changed;
    // One trigger for both streams, fired after both outputs are filled so that the nodes behind
    // it see the two images together.
    if (changed) FireNewData(loopSource);
}

// ---- Read ZED ---------------------------------------------------------------------------------

VReadZEDNode::VReadZEDNode(uint32_t id, const glm::vec2& position)
    : VCameraReadNode(id, kReadZEDNodeType, position, DeviceType_ZedReceiver, true)
{
}

void VReadZEDNode::Update(VLayerNode* loopSource)
{
    if (statusBits != 0) return;
    VDeviceNode* device = AcceptedDevice();
    const CvMatSlot* depth = device ? Slot(*device, CameraStream_Depth) : nullptr;
    // Without a device or a depth slot both outputs are cleared, so no old picture stays behind.
    // The resolution and the preview are left as they are.
    if (!depth)
    {
        Empty(Output());
        Empty(ImageRgb());
        return;
    }
    // What the connected outputs hold: "Output" first, else "Image RGB".
    const Held held = Output() && Output()->IsConnected() ? HeldBy(Output()) : HeldBy(ImageRgb());
    // The depth counter alone decides whether there is a new frame; a colour image that changes on
    // its own waits for the next depth image.
    if (depth->GetChangeCounter() == held.counter) return;
    HandOver(Output(), *depth);
    if (const CvMatSlot* colour = Slot(*device, CameraStream_Colour)) HandOver(ImageRgb(), *colour);
    // held was copied before HandOver replaced the image, so size and trigger depend on the
    // previous picture. If the output was empty, the first frame is stored with resolution (0, 0)
    // and no trigger; the second sends the first one's size and fires.
    if (held.twoDimensional)
    {
        if (Output() && Output()->IsConnected()) previewTexture = device->GetTexture();
        SetResolution(held.size);
        FireNewData(loopSource);
    }
    else
    {
        SetResolution({0, 0});
        previewTexture.reset();
    }
}

// ---- Read OAK ---------------------------------------------------------------------------------

VXReadOAKNode::VXReadOAKNode(uint32_t id, const glm::vec2& position)
    : VCameraReadNode(id, kReadOAKNodeType, position, DeviceType_DepthAiReceiver, false)
{
}

VXReadOAKNode::~VXReadOAKNode() { previewTexture.reset(); }

void VXReadOAKNode::Update(VLayerNode* loopSource)
{
    if (statusBits != 0) return;
    VDeviceNode* device = AcceptedDevice();
    const CvMatSlot* image = device ? Slot(*device, CameraStream_Depth) : nullptr;
    // A missing slot clears the output, whereas a slot that is merely empty, tested below, leaves
    // the last image in place.
    if (!image)
    {
        Empty(Output());
        return;
    }
    const Held held = HeldBy(Output());
    // For an unconnected output held.counter is -1, so a slot with an ordinary counter passes this
    // test on every update.
    if (image->IsEmpty() || image->GetChangeCounter() == held.counter) return;
    HandOver(Output(), *image);
    // Builds a new texture for each image that gets this far, so Update needs a current GL
    // context. An image that MakePreviewTexture cannot convert clears the preview.
    if (Output()) previewTexture = MakePreviewTexture(*Output()->image);
    // A connected output holding a 640 by 480 image sends (640, 480). With no connection held.size
    // is still its default, so (0, 0) is sent.
    SetResolution(Output() && Output()->IsConnected() ? glm::ivec2(Output()->image->cols, Output()->image->rows)
                                                      : held.size);
    FireNewData(loopSource);
}

// ---- Read Prime -------------------------------------------------------------------------------

VXReadPrimeCoordinatesNode::VXReadPrimeCoordinatesNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kReadPrimeNodeType, position)
{
    nodeFlags |= NodeFlag_BypassIcon;
    if (auto* device = dynamic_cast<VDeviceInput*>(AddInput(PinDataType_Device, "Device")))
        device->acceptedDeviceTypes = {DeviceType_PrimeCameraReceiver};
    AddInput(PinDataType_Integer, "Label");
    AddOutput(PinDataType_Boolean, "Success");
    AddOutput(PinDataType_Vec2, "Coordinate");
}

void VXReadPrimeCoordinatesNode::RefreshStatus()
{
    RefreshTypedDeviceStatus(*this, FirstDevicePin(*this), {DeviceType_PrimeCameraReceiver});
}

void VXReadPrimeCoordinatesNode::Update(VLayerNode*)
{
    if (!DeviceNodeMayRun(*this)) return;
    VDeviceNode* device = DeviceOfTypes(ResolveDevice(FirstDevicePin(*this)), {DeviceType_PrimeCameraReceiver});
    if (!device) return;
    const CameraImageLinks& links = GetCameraImageLinks();
    int32_t mode = -1;
    // When the video type cannot be read, the node stops here without setting a status bit, and
    // the outputs keep their values.
    if (!links.primeVideoType || !links.primeVideoType(*device, mode)) return;
    // Markers are found only in object mode; the outputs keep their values otherwise.
    constexpr int32_t kObjectMode = 2;
    if (mode != kObjectMode)
    {
        SetStatusBits(NodeStatus_IncompatibleDataType);
        return;
    }
    const auto* label = inputs.size() > 1 ? dynamic_cast<const VIntegerInput*>(inputs[1]) : nullptr;
    auto* success = OutputAt<VBooleanOutput>(outputs, 0);
    auto* coordinate = OutputAt<VVec2Output>(outputs, 1);
    if (!success || !coordinate || !links.findPrimeMarker) return;
    // The search writes to a copy that starts from the current coordinate. A miss sets Success to
    // false but leaves the last found position on the pin.
    glm::vec2 found = coordinate->value;
    // The label falls back to 0 if the pin is missing.
    success->value = links.findPrimeMarker(*device, label ? label->GetValue() : 0, found);
    if (success->value) coordinate->value = found;
}

// ---- Get Vortrack data ------------------------------------------------------------------------

VXGetVortrackDataNode::VXGetVortrackDataNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kGetVortrackDataNodeType, position)
{
    if (auto* system = dynamic_cast<VFullElementInput*>(AddInput(PinDataType_ViewportObject, "System")))
        system->acceptedTypes = {kVortrackSystemActorType};
    AddOutput(PinDataType_TransformArray, "Transform array");
}

void VXGetVortrackDataNode::RefreshStatus()
{
    // The status is worked out afresh each time. An input without a system sets no bit here;
    // Update simply returns in that case.
    ClearStatusBits(statusBits);
    ViewportActor* system = inputs.empty() ? nullptr : InputActor(inputs.front());
    if (system && system->Type != kVortrackSystemActorType) SetStatusBits(NodeStatus_IncompatibleDataType);
}

void VXGetVortrackDataNode::Update(VLayerNode*)
{
    if (statusBits != 0) return;
    ViewportActor* system = inputs.empty() ? nullptr : InputActor(inputs.front());
    const auto& read = GetVortrackNodeLinks().read;
    VortrackSystemReading reading;
    // A missing system, a missing link or a failed reading leaves the last array on the output.
    if (!system || !read || !read(*system, reading)) return;
    auto* out = OutputAt<VXTransformArrayOutput>(outputs, 0);
    if (!out) return;
    // Cleared before the running test, so a system that has stopped gives an empty array rather
    // than its last people.
    out->value.clear();
    if (!reading.running) return;
    for (const VortrackTrackedReading& person : reading.people)
    {
        // With validationFrames at 10, a person seen in 9 frames is skipped and one seen in 10 is
        // output. Skipped people leave no gap, so an array index does not identify a person from
        // one update to the next.
        if (person.seenFrames < reading.validationFrames) continue;
        transform3d t;
        // The floor position is two-dimensional and its y becomes the depth axis: (1.5, 2) gives
        // (1.5, 0, 2).
        t.position = {person.floor.x, 0.0f, person.floor.y};
        t.rotation = glm::vec3(0.0f);
        // A person of size 0.5 and height 1.8 scales to (0.5, 1.8, 0.5); forceScale replaces that
        // with 1 on every axis.
        t.scale = reading.forceScale ? glm::vec3(1.0f) : glm::vec3(person.size, person.height, person.size);
        out->value.push_back(t);
    }
}

// ---- makers -----------------------------------------------------------------------------------

namespace
{
// Fits a node's constructor to the LayerNodeMaker signature; the last argument is not used by
// these nodes.
template <class Node>
VLayerNode* MakeNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<Node>(requestedId, position);
}

// Registration and unregistration both walk this table, so a node type added here is covered by
// both.
constexpr std::pair<int32_t, LayerNodeMaker> kCameraReadNodeMakers[] = {
    {kReadZEDNodeType, &MakeNode<VReadZEDNode>},
    {kReadRealSenseNodeType, &MakeNode<VReadRealSenseNode>},
    {kReadOAKNodeType, &MakeNode<VXReadOAKNode>},
    {kGetVortrackDataNodeType, &MakeNode<VXGetVortrackDataNode>},
    {kReadPrimeNodeType, &MakeNode<VXReadPrimeCoordinatesNode>},
};
}  // namespace

void RegisterCameraReadNodeMakers()
{
    for (const auto& [type, maker] : kCameraReadNodeMakers) RegisterLayerNodeMaker(type, maker);
}

void UnregisterCameraReadNodeMakers()
{
    // Passes the maker along with the type, naming the same pair that was registered.
    for (const auto& [type, maker] : kCameraReadNodeMakers) UnregisterLayerNodeMaker(type, maker);
}
