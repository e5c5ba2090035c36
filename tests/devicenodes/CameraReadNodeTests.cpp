// The camera read nodes in a real node window over camera devices that keep their frames in
// image holders as the camera devices do (one image object overwritten in place, a counter
// per new frame): their pins and makers, when "New data" fires, the Resolution they give, that
// outputs share the device's image object, the typed status, Read Prime's object-mode check
// and Get Vortrack data's validation and scale.
#include "DeviceNodeTestKit.h"

#include "core/util/CvMatSlot.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/cameras/CameraImageLinks.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/NodeTypeRecord.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "devicenodes/CameraReadNodes.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/objects/MarkerAndNull.h"

#include <epoxy/gl.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <strings.h>

using namespace devicenodetest;

namespace
{
// A camera device of one type with its two image holders, its preview and, as a Prime
// camera, its mode and the markers it sees inside its mask.
class HolderCamera : public VDeviceNode
{
public:
    HolderCamera(uint32_t id, int32_t type) : VDeviceNode(id, type, glm::vec2(0.0f)) {}
    void WriteDeviceJson(JsonWriter&) override {}
    void ReadDeviceJson(const JsonValue&) override {}
    std::shared_ptr<NodeTexture> GetTexture() override { return texture; }
    // A new frame as the device's per-frame step stores it: cloned into the same image object.
    void NewFrame(int cols, int rows, uint8_t value, bool colour = true)
    {
        depth.SetClone(cv::Mat(rows, cols, CV_16UC1, cv::Scalar(value * 256)));
        if (colour) this->colour.SetClone(cv::Mat(rows, cols, CV_8UC3, cv::Scalar(value, 0, 255 - value)));
    }
    CvMatSlot depth, colour;
    NodeTextureRef texture;
    int32_t videoType = 2;
    std::vector<std::pair<int32_t, glm::vec2>> markers;
};

// A node with an OpenCV input, so that an output counts as connected.
class ImageSink : public VLayerNode
{
public:
    ImageSink(uint32_t id, const glm::vec2& position) : VLayerNode(id, 71, position)
    {
        AddInput(PinDataType_OpenCV, "Image");
    }
};

class CameraReadNodesTest : public DeviceNodesTest
{
protected:
    void SetUp() override
    {
        DeviceNodesTest::SetUp();
        RegisterCameraReadNodeMakers();
        CameraImageLinks& links = GetCameraImageLinks();
        links.imageSlot = [](VDeviceNode& device, CameraStream stream) -> const CvMatSlot* {
            auto* camera = dynamic_cast<HolderCamera*>(&device);
            if (!camera) return nullptr;
            return stream == CameraStream_Depth ? &camera->depth : &camera->colour;
        };
        links.primeVideoType = [](VDeviceNode& device, int32_t& mode) {
            auto* camera = dynamic_cast<HolderCamera*>(&device);
            if (camera) mode = camera->videoType;
            return camera != nullptr;
        };
        links.findPrimeMarker = [](VDeviceNode& device, int32_t label, glm::vec2& out) {
            auto* camera = dynamic_cast<HolderCamera*>(&device);
            bool found = false;
            for (const auto& [l, at] : camera ? camera->markers : decltype(camera->markers){})
                if (l == label) out = at, found = true;
            return found;
        };
    }
    void TearDown() override
    {
        GetCameraImageLinks() = CameraImageLinks();
        GetVortrackNodeLinks() = VortrackNodeLinks();
        UnregisterCameraReadNodeMakers();
        DeviceNodesTest::TearDown();
    }
    HolderCamera* Camera(int32_t type) { return CreateObjectWithNewId<HolderCamera>(type); }
    // A reader on the device, its New data watched by a probe.
    VCameraReadNode* Reader(int32_t type, VDeviceNode* device, logictest::ProbeNode** probe)
    {
        auto* node = dynamic_cast<VCameraReadNode*>(Make(type));
        EXPECT_NE(node, nullptr);
        if (!node) return nullptr;
        if (device) GiveDevice(node, device);
        *probe = Probe(std::to_string(type));
        Wire(node->outputs.at(0), (*probe)->InLife);
        return node;
    }
    void Connect(VNodeOutput* output)
    {
        auto* sink = CreateObjectWithNewId<ImageSink>(glm::vec2(0.0f));
        window->AddNode(sink);
        Wire(output, sink->inputs.at(0));
    }
    static glm::ivec2 Resolution(VLayerNode* node) { return static_cast<VXResolutionOutput*>(node->outputs.at(2))->value; }
    static void Run(VLayerNode* node)
    {
        node->RefreshStatus();
        node->Update(nullptr);
    }
};

struct PinRow
{
    int32_t type;
    const char* catalogueName;
    std::vector<const char*> inputs;
    std::vector<const char*> outputs;
    uint32_t flags;
    bool selfRunning;
    int32_t accepts;  // the Device pin's one type, or the System pin's stage-object type
};
}  // namespace

TEST_F(CameraReadNodesTest, EveryNodeComesFromItsMakerWithItsPinsInOrder)
{
    const PinRow rows[] = {
        {kReadRealSenseNodeType, "Read RealSense", {"Input"}, {"New data", "Output", "Resolution", "Image RGB"}, 0x10, true,
         DeviceType_RealSenseReceiver},
        {kReadZEDNodeType, "Read ZED", {"Input"}, {"New data", "Output", "Resolution", "Image RGB"}, 0x10, true,
         DeviceType_ZedReceiver},
        {kReadOAKNodeType, "Read OAK", {"Input"}, {"New data", "Output", "Resolution"}, 0x10, true, DeviceType_DepthAiReceiver},
        {kReadPrimeNodeType, "Read Prime", {"Device", "Label"}, {"Success", "Coordinate"}, 0x2, false,
         DeviceType_PrimeCameraReceiver},
        {kGetVortrackDataNodeType, "Get Vortrack data", {"System"}, {"Transform array"}, 0x0, false, 18},
    };
    for (const PinRow& row : rows)
    {
        SCOPED_TRACE(row.catalogueName);
        VLayerNode* node = Make(row.type);
        ASSERT_NO_FATAL_FAILURE(ExpectNamedPins(node, row.catalogueName, row.inputs, row.outputs));
        EXPECT_EQ(node->nodeFlags, row.flags);
        EXPECT_EQ(IsSelfRunningNodeType(row.type), row.selfRunning);
        // The add-node menu offers the node for wires of the types its pins have.
        const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(row.type);
        ASSERT_NE(entry, nullptr);
        for (VNodeOutput* out : node->outputs)
            EXPECT_NE(std::find(entry->OutputTypes.begin(), entry->OutputTypes.end(), out->DataTypeId()),
                      entry->OutputTypes.end())
                << out->name;
        for (int32_t type : entry->OutputTypes)
            EXPECT_TRUE(std::any_of(node->outputs.begin(), node->outputs.end(),
                                    [&](VNodeOutput* out) { return out->DataTypeId() == type; }))
                << "catalogue output type " << type;
        if (auto* device = dynamic_cast<VDeviceInput*>(node->inputs[0]))
            EXPECT_EQ(device->acceptedDeviceTypes, std::vector<int32_t>{row.accepts});
        else if (auto* system = dynamic_cast<VFullElementInput*>(node->inputs[0]))
            EXPECT_EQ(system->acceptedTypes, std::vector<int32_t>{row.accepts});
        else
            ADD_FAILURE() << "the first input takes a device or a stage object";
    }
    EXPECT_EQ(static_cast<VIntegerInput*>(Make(kReadPrimeNodeType)->inputs[1])->GetValue(), 0);
}

TEST_F(CameraReadNodesTest, ReadRealSenseSharesTheDevicesImagesAndFiresForEachNewFrame)
{
    HolderCamera* camera = Camera(DeviceType_RealSenseReceiver);
    logictest::ProbeNode* probe = nullptr;
    VCameraReadNode* node = Reader(kReadRealSenseNodeType, camera, &probe);
    // No frame yet: nothing fires and Resolution stays as it was.
    Frame();
    EXPECT_EQ(probe->runs, 0);
    EXPECT_EQ(Resolution(node), glm::ivec2(0, 0));
    EXPECT_TRUE(node->Output()->image->empty());

    camera->NewFrame(8, 6, 10);
    Frame();
    EXPECT_EQ(probe->runs, 1);
    EXPECT_EQ(Resolution(node), glm::ivec2(8, 6));
    // The outputs hold the device's very image objects and counters.
    EXPECT_EQ(node->Output()->image, camera->depth.GetImageShared());
    EXPECT_EQ(node->ImageRgb()->image, camera->colour.GetImageShared());
    EXPECT_EQ(node->Output()->changeCounter, camera->depth.GetChangeCounter());
    Frame();
    EXPECT_EQ(probe->runs, 1) << "an unchanged frame fires nothing";
    camera->NewFrame(4, 2, 20);
    Frame();
    EXPECT_EQ(probe->runs, 2);
    EXPECT_EQ(Resolution(node), glm::ivec2(4, 2));
    EXPECT_EQ(node->Output()->image->at<uint16_t>(1, 3), 20 * 256) << "the new pixels through the shared object";

    // Another device class: "Incompatible device", the preview goes and nothing fires.
    camera->texture = NodeTexture::Wrap(77, 8, 6, GL_RGBA8);
    Frame();
    EXPECT_EQ(node->GetPreviewTexture(), camera->texture);
    HolderCamera* zed = Camera(DeviceType_ZedReceiver);
    static_cast<VDeviceInput*>(node->inputs[0])->RemoveConnections();
    window->ApplyPendingEdits();
    GiveDevice(node, zed);
    zed->NewFrame(8, 6, 30);
    Frame();
    EXPECT_EQ(node->statusBits, uint32_t(NodeStatus_IncompatibleDevice));
    EXPECT_EQ(node->GetPreviewTexture(), nullptr);
    EXPECT_EQ(probe->runs, 2);
}

TEST_F(CameraReadNodesTest, ReadZEDFiresFromTheSecondFrameAndOnlyWithAConnectedOutput)
{
    HolderCamera* camera = Camera(DeviceType_ZedReceiver);
    camera->texture = NodeTexture::Wrap(78, 8, 6, GL_RGBA8);
    logictest::ProbeNode *probe = nullptr, *idleProbe = nullptr;
    VCameraReadNode* node = Reader(kReadZEDNodeType, camera, &probe);
    VCameraReadNode* idle = Reader(kReadZEDNodeType, camera, &idleProbe);
    Connect(node->Output());

    camera->NewFrame(8, 6, 10);
    Frame();
    // The first frame after connecting sets the images without firing.
    EXPECT_EQ(probe->runs, 0);
    EXPECT_EQ(node->Output()->image, camera->depth.GetImageShared());
    EXPECT_EQ(node->ImageRgb()->image, camera->colour.GetImageShared());
    camera->NewFrame(8, 6, 11);
    Frame();
    EXPECT_EQ(probe->runs, 1);
    EXPECT_EQ(Resolution(node), glm::ivec2(8, 6));
    EXPECT_EQ(node->GetPreviewTexture(), camera->texture);
    Frame();
    EXPECT_EQ(probe->runs, 1) << "the same frame";
    camera->NewFrame(8, 6, 12);
    Frame();
    EXPECT_EQ(probe->runs, 2);

    // Neither output connected: it never fires and Resolution stays (0, 0).
    EXPECT_EQ(idleProbe->runs, 0);
    EXPECT_EQ(Resolution(idle), glm::ivec2(0, 0));

    // No ZED device on the pin: both images empty, the device's own are left alone.
    static_cast<VDeviceInput*>(node->inputs[0])->RemoveConnections();
    window->ApplyPendingEdits();
    Frame();
    EXPECT_TRUE(node->Output()->image->empty());
    EXPECT_TRUE(node->ImageRgb()->image->empty());
    EXPECT_FALSE(camera->depth.IsEmpty());
    EXPECT_FALSE(camera->colour.IsEmpty());
}

TEST_F(CameraReadNodesTest, ReadOAKHandsOverEachFrameWithANewPreviewAndEmptiesWithoutADevice)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    HolderCamera* camera = Camera(DeviceType_DepthAiReceiver);
    logictest::ProbeNode* probe = nullptr;
    VCameraReadNode* node = Reader(kReadOAKNodeType, camera, &probe);
    Frame();
    EXPECT_EQ(probe->runs, 0) << "no image yet";

    // "Output" not connected: every update hands the image over and fires, each with a new
    // preview of the image's pixels.
    camera->NewFrame(4, 2, 200, false);
    Frame();
    EXPECT_EQ(probe->runs, 1);
    const NodeTextureRef first = node->GetPreviewTexture();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 4);
    EXPECT_EQ(first->GetHeight(), 2);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, first->GetId(), 0);
    uint8_t rgba[4] = {0, 0, 0, 0};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    EXPECT_EQ(rgba[0], 200) << "the 16-bit depth scaled to bytes, grey";
    EXPECT_EQ(rgba[2], 200);
    EXPECT_EQ(Resolution(node), glm::ivec2(0, 0)) << "nothing held while unconnected";
    Frame();
    EXPECT_EQ(probe->runs, 2);
    EXPECT_NE(node->GetPreviewTexture(), first);

    // Connected: only new frames, with their size.
    Connect(node->Output());
    Frame();
    const int runs = probe->runs;
    Frame();
    EXPECT_EQ(probe->runs, runs);
    camera->NewFrame(6, 3, 100, false);
    Frame();
    EXPECT_EQ(probe->runs, runs + 1);
    EXPECT_EQ(Resolution(node), glm::ivec2(6, 3));

    // The Device pin switched to none empties the Output image, not the device's.
    static_cast<VDeviceInput*>(node->inputs[0])->RemoveConnections();
    window->ApplyPendingEdits();
    Frame();
    EXPECT_TRUE(node->Output()->image->empty());
    EXPECT_FALSE(camera->depth.IsEmpty());
    window.reset();  // the nodes and their previews go with this context
    ReleaseAllObjects();
}

// The preview upload packs its rows tightly for itself; the unpack alignment every other
// upload counts on is left at what it was.
TEST_F(CameraReadNodesTest, PreviewUploadLeavesTheUnpackAlignmentAsItFoundIt)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    HolderCamera* camera = Camera(DeviceType_DepthAiReceiver);
    logictest::ProbeNode* probe = nullptr;
    VCameraReadNode* node = Reader(kReadOAKNodeType, camera, &probe);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    camera->NewFrame(3, 2, 90, false);
    Frame();
    ASSERT_TRUE(node->GetPreviewTexture());
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    window.reset();
    ReleaseAllObjects();
}

TEST_F(CameraReadNodesTest, ReadPrimeFindsTheLabelledMarkerOnlyInObjectMode)
{
    HolderCamera* camera = Camera(DeviceType_PrimeCameraReceiver);
    VLayerNode* node = Make(kReadPrimeNodeType);
    GiveDevice(node, camera);
    auto* success = static_cast<VBooleanOutput*>(node->outputs[0]);
    auto* coordinate = static_cast<VVec2Output*>(node->outputs[1]);
    camera->markers = {{3, {10.0f, 20.0f}}, {0, {1.0f, 2.0f}}, {3, {30.0f, 40.0f}}};
    struct Case
    {
        const char* name;
        int32_t mode, label;
        bool success;
        glm::vec2 coordinate;
        uint32_t status;
    };
    const Case cases[] = {
        {"the last marker of the label wins", 2, 3, true, {30.0f, 40.0f}, 0},
        {"label 0", 2, 0, true, {1.0f, 2.0f}, 0},
        {"an unseen label keeps the coordinate", 2, 5, false, {1.0f, 2.0f}, 0},
        {"MJPEG mode: incompatible, outputs kept", 6, 3, false, {1.0f, 2.0f}, NodeStatus_IncompatibleDataType},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        camera->videoType = c.mode;
        SetInt(node, 1, c.label);
        Run(node);
        EXPECT_EQ(success->value, c.success);
        EXPECT_EQ(coordinate->value, c.coordinate);
        EXPECT_EQ(node->statusBits, c.status);
    }
    // Passthrough: nothing is looked up.
    camera->videoType = 2;
    SetInt(node, 1, 3);
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(coordinate->value, glm::vec2(1.0f, 2.0f));
}

TEST_F(CameraReadNodesTest, GetVortrackDataGivesTheValidatedPeopleOfARunningSystem)
{
    auto* system = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f));
    system->Type = static_cast<ViewportActorType>(kVortrackSystemActorType);
    auto* other = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f));
    VortrackSystemReading reading;
    reading.validationFrames = 5;
    reading.people = {{{1.0f, 2.0f}, 0.5f, 1.8f, 5}, {{3.0f, 4.0f}, 0.4f, 1.6f, 4}, {{5.0f, 6.0f}, 0.6f, 1.7f, 9}};
    GetVortrackNodeLinks().read = [&](ViewportActor& actor, VortrackSystemReading& out) {
        if (&actor != system) return false;
        out = reading;
        return true;
    };
    VLayerNode* node = Make(kGetVortrackDataNodeType);
    auto* pin = static_cast<VFullElementInput*>(node->inputs[0]);
    pin->reference.SetSilently(system);
    auto* out = static_cast<VXTransformArrayOutput*>(node->outputs[0]);

    Run(node);
    EXPECT_TRUE(out->value.empty()) << "a stopped system gives an empty array";
    reading.running = true;
    Run(node);
    ASSERT_EQ(out->value.size(), 2u) << "seen 4 frames of 5: left out";
    EXPECT_EQ(out->value[0].position, glm::vec3(1.0f, 0.0f, 2.0f));
    EXPECT_EQ(out->value[0].rotation, glm::vec3(0.0f));
    EXPECT_EQ(out->value[0].scale, glm::vec3(0.5f, 1.8f, 0.5f));
    EXPECT_EQ(out->value[1].position, glm::vec3(5.0f, 0.0f, 6.0f));
    reading.forceScale = true;
    Run(node);
    ASSERT_EQ(out->value.size(), 2u);
    for (const transform3d& t : out->value) EXPECT_EQ(t.scale, glm::vec3(1.0f));

    // Another kind of stage object: "Incompatible data type", the array is left as it is.
    pin->reference.SetSilently(other);
    Run(node);
    EXPECT_EQ(node->statusBits, uint32_t(NodeStatus_IncompatibleDataType));
    EXPECT_EQ(out->value.size(), 2u);
}
