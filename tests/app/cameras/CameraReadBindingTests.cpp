// The camera read nodes, Set data's Prime camera settings and the device-to-image pin
// conversion over the real camera devices, as the cameras' registration binds them: a Prime
// test camera's markers searched through its mask, its settings written by Set data down to
// the camera, a RealSense test camera's frames shared with Read RealSense and handed to a
// Device-to-OpenCV pin, and the frames of a ZED camera of the tests' wrapper module read by Read ZED.
#include "devices/cameras/CameraDeviceWorld.h"

#include "calibration/cameras/prime/PrimeCameraDeviceNode.h"
#include "calibration/cameras/prime/PrimeCamerasRegistration.h"
#include "calibration/cameras/prime/PrimeCameraWorld.h"
#include "core/util/CvMatSlot.h"
#include "core/util/LogCapture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "app/cameras/CameraReadBindings.h"
#include "devices/cameras/realsense/RealSenseReceiverDeviceNode.h"
#include "devices/cameras/zed/ZEDReceiverDeviceNode.h"
#include "catalogue/VLayerWindow.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VectorPins.h"
#include "graph/wires/VConnection.h"
#include "devicenodes/CameraReadNodes.h"
#include "logicdata/VSetObjectDataNode.h"
#include "platform/sdk/primecamera/PrimeCameraTestSdk.h"
#include "platform/sdk/realsense/RealSenseTestSdk.h"
#include "platform/sdk/zed/ZedLibrary.h"

#include <cstdlib>

#include <opencv2/core.hpp>
#include <rapidjson/document.h>

namespace
{
template <class Pin>
Pin* InputAt(VLayerNode* node, size_t i)
{
    return i < node->inputs.size() ? dynamic_cast<Pin*>(node->inputs[i]) : nullptr;
}

void PickDevice(VLayerNode* node, VDeviceNode* device)
{
    auto* pin = InputAt<VDeviceInput>(node, 0);
    ASSERT_NE(pin, nullptr);
    pin->reference.SetSilently(device);
}

class PrimeCameraNodesTest : public primetest::PrimeCameraWorld
{
protected:
    void SetUp() override
    {
        PrimeCameraWorld::SetUp();
        BindCameraReadLinks();
    }
    void TearDown() override
    {
        UnbindCameraReadLinks();
        PrimeCameraWorld::TearDown();
    }
    // A Prime device on the test camera, streaming in object mode.
    PrimeCameraReceiverDeviceNode* StartPrime()
    {
        auto* device = dynamic_cast<PrimeCameraReceiverDeviceNode*>(CreateDeviceNodeOfType(DeviceType_PrimeCameraReceiver, {}));
        if (!device) return nullptr;
        controller->AddDevice(device);
        device->VideoType.Set(2);
        const DeviceSource source{std::string(), "Prime 13 #12345", local->DataAddr()};
        device->WorkOn.AppendSilently(RunOnKey(source, DeviceFamily_Prime, local->DataAddr()));
        device->Running.Set(true);
        // Frame steps: the discovery the new device started is collected, then the device opens.
        EXPECT_TRUE(vxtest::StepUntil([&] { return device->GetFrameCounter() > 0 || !device->Running.Value(); }, [&] {
            PrimeCameraSystem::Get().Collect();
            device->RefreshStatus();
        }));
        return device;
    }
};
}  // namespace

TEST_F(PrimeCameraNodesTest, ReadPrimeFindsTheLabelledMarkerThroughTheCamerasMask)
{
    // Two markers of label 7 (the later one wins while no mask hides it), one of label 9.
    camera->SetMarkers({{20.0f, 20.0f, 7}, {120.0f, 100.0f, 7}, {80.0f, 64.0f, 9}});
    PrimeCameraReceiverDeviceNode* device = StartPrime();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsStreaming());
    ASSERT_TRUE(StepToMarkers(*device, 3));

    auto* node = CreateObjectWithNewId<VXReadPrimeCoordinatesNode>(glm::vec2(0.0f));
    PickDevice(node, device);
    auto* label = InputAt<VIntegerInput>(node, 1);
    auto* success = static_cast<VBooleanOutput*>(node->outputs[0]);
    auto* coordinate = static_cast<VVec2Output*>(node->outputs[1]);
    const auto read = [&](int32_t l) {
        label->value.SetSilently(l);
        node->RefreshStatus();
        node->Update(nullptr);
    };
    read(7);
    EXPECT_EQ(node->statusBits, 0u);
    EXPECT_TRUE(success->value);
    EXPECT_EQ(coordinate->value, glm::vec2(120.0f, 100.0f));
    read(3);
    EXPECT_FALSE(success->value);
    EXPECT_EQ(coordinate->value, glm::vec2(120.0f, 100.0f)) << "kept";

    // The lower right of the picture masked off: the earlier marker of label 7 is the one seen.
    device->Mask.Set(true);
    VXSimplePolygon* area = device->AddMaskArea();
    area->Nodes.items = {glm::vec2(0.5f, 0.5f), glm::vec2(1.0f, 1.0f)};
    area->changed = true;
    device->RefreshStatus();
    ASSERT_FALSE(device->MaskImage.empty());
    read(7);
    EXPECT_TRUE(success->value);
    EXPECT_EQ(coordinate->value, glm::vec2(20.0f, 20.0f));

    // Out of object mode the node says so and keeps its outputs.
    device->VideoType.Set(6);
    read(9);
    EXPECT_EQ(node->statusBits, uint32_t(NodeStatus_IncompatibleDataType));
    EXPECT_EQ(coordinate->value, glm::vec2(20.0f, 20.0f));

    // A Device-to-OpenCV pin on the Prime camera: the frame its reader took last.
    VCVMatOutput image("Image", node);
    ASSERT_TRUE(ConvertPinValue(node->inputs[0], &image, PinConversion_DeviceToOpenCV));
    EXPECT_EQ(image.image->cols, 160);
    EXPECT_EQ(image.image->rows, 128);
    EXPECT_EQ(image.changeCounter, device->GetFrameCounter() & 0xff);

    // The frame the pin hands on is the one the camera's mask was applied to: the lower right
    // is dark, the rest keeps the picture's background.
    const int taken = device->GetFrameCounter();
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetFrameCounter() != taken; }, [&] { device->RefreshStatus(); }));
    ASSERT_TRUE(ConvertPinValue(node->inputs[0], &image, PinConversion_DeviceToOpenCV));
    ASSERT_EQ(image.image->rows, 128);
    EXPECT_EQ(image.image->at<uint8_t>(120, 150), 0);
    EXPECT_EQ(image.image->at<uint8_t>(5, 5), 10);
    RemoveObject(node);
}

TEST_F(PrimeCameraNodesTest, SetDataWritesThePrimeCamerasSettingsDownToTheCamera)
{
    PrimeCameraReceiverDeviceNode* device = StartPrime();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsStreaming());
    auto* node = CreateObjectWithNewId<VSetObjectDataNode>(glm::vec2(0.0f), true);
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, 86));
    ASSERT_EQ(node->inputs.size(), 6u);
    EXPECT_EQ(node->inputs[0]->DataTypeId(), PinDataType_Device);
    PickDevice(node, device);
    InputAt<VBooleanInput>(node, 1)->value.SetSilently(true);   // Led
    InputAt<VBooleanInput>(node, 2)->value.SetSilently(false);  // IrFilter
    InputAt<VIntegerInput>(node, 3)->value.SetSilently(2);      // Mode
    InputAt<VIntegerInput>(node, 4)->value.SetSilently(420);    // Exposure
    InputAt<VIntegerInput>(node, 5)->value.SetSilently(12);     // Gain, beyond the last
    node->RefreshStatus();
    node->Update(nullptr);
    EXPECT_TRUE(device->Led.Value());
    EXPECT_FALSE(device->IrFilter.Value());
    EXPECT_EQ(device->Exposure.Value(), 420);
    EXPECT_EQ(static_cast<int>(device->Gain.Value()), 7) << "kept to 0..7";
    // The camera takes them from the reader's capture thread.
    ASSERT_TRUE(vxtest::StepUntil([&] { return camera->exposure.load() == 420 && camera->imagerGain.load() == 7; },
                                  [&] { device->RefreshStatus(); }));
    EXPECT_EQ(camera->irFilter.load(), 0);
    RemoveObject(node);
}

// A mode or exposure wired into Set data from elsewhere in the graph may be any integer: the
// device and its camera take it held to what the camera's panel offers, as a project's are.
TEST_F(PrimeCameraNodesTest, SetDataHoldsTheModeAndExposureToTheCamerasRanges)
{
    PrimeCameraReceiverDeviceNode* device = StartPrime();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsStreaming());
    auto* node = CreateObjectWithNewId<VSetObjectDataNode>(glm::vec2(0.0f), true);
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, 86));
    PickDevice(node, device);
    const int lastMode = OptiTrackVideoModeDeviceChoices - 1;
    const struct
    {
        int32_t mode, exposure;
        int32_t heldMode, heldExposure;
    } cases[] = {
        {20, -5, lastMode, 0},      // past the "Mode" entries, below any exposure
        {-3, 40000, 0, 32767},      // before the first entry, above the panel's largest
        {1, 300, 1, 300},           // within: as given
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.exposure));
        InputAt<VIntegerInput>(node, 3)->value.SetSilently(c.mode);
        InputAt<VIntegerInput>(node, 4)->value.SetSilently(c.exposure);
        node->RefreshStatus();
        node->Update(nullptr);
        EXPECT_EQ(device->VideoType.Value(), c.heldMode);
        EXPECT_EQ(device->Exposure.Value(), c.heldExposure);
        const int cameraMode = OptiTrackVideoModeLabels[static_cast<std::size_t>(c.heldMode)].value;
        EXPECT_TRUE(vxtest::StepUntil(
            [&] { return camera->exposure.load() == c.heldExposure && camera->videoType.load() == cameraMode; },
            [&] { device->RefreshStatus(); }))
            << "the camera has exposure " << camera->exposure.load() << ", mode " << camera->videoType.load();
    }
    RemoveObject(node);
}

namespace
{
class RealSenseNodesTest : public cameratest::CameraDeviceWorld
{
protected:
    void SetUp() override
    {
        CameraDeviceWorld::SetUp();
        RegisterDeviceMaker(DeviceType_RealSenseReceiver, &MakeDevice<RealSenseReceiverDeviceNode>);
        BindCameraReadLinks();
    }
    void TearDown() override
    {
        UnbindCameraReadLinks();
        RegisterDeviceMaker(DeviceType_RealSenseReceiver, nullptr);
        CameraDeviceWorld::TearDown();
    }
    std::unique_ptr<vxrs::RealSenseTestSdk> sdk = std::make_unique<vxrs::RealSenseTestSdk>();
    vxtest::LogCapture log;
};
}  // namespace

TEST_F(RealSenseNodesTest, TheCamerasFramesReachReadRealSenseAndADeviceToOpenCVPin)
{
    auto* d = AddCamera<RealSenseReceiverDeviceNode>(DeviceType_RealSenseReceiver);
    ASSERT_NE(d, nullptr);
    OfferAndSelect(*d, DeviceFamily_RealSense,
                   std::string(vxrs::kTestCameraName) + " (" + vxrs::kTestCameraSerial + ")");
    rapidjson::Document doc;
    doc.Parse(R"({"stereo_resolution": 0})");  // 424 x 240
    d->ReadDeviceJson(doc);
    Switch(*d, true);
    ASSERT_TRUE(FramesUntil([&] { return d->IsRunning() || !d->Running.Value(); })) << log.Text();
    ASSERT_TRUE(FramesUntil([&] { return !d->DepthImage().IsEmpty(); })) << log.Text();

    auto* node = CreateObjectWithNewId<VReadRealSenseNode>(glm::vec2(0.0f));
    PickDevice(node, d);
    node->RefreshStatus();
    node->Update(nullptr);
    EXPECT_EQ(node->statusBits, 0u);
    // The outputs share the device's image objects; Resolution is the depth picture's.
    EXPECT_EQ(node->Output()->image, d->DepthImage().GetImageShared());
    EXPECT_EQ(node->ImageRgb()->image, d->ColorImage().GetImageShared());
    EXPECT_EQ(static_cast<VXResolutionOutput*>(node->outputs[2])->value, glm::ivec2(424, 240));
    ASSERT_TRUE(node->GetPreviewTexture());
    EXPECT_EQ(node->GetPreviewTexture()->GetId(), d->GetTexture()->GetId()) << "the device's own texture";

    // A Device-to-OpenCV pin on the camera: its depth picture and counter.
    VCVMatOutput image("Image", node);
    const int counter = d->DepthImage().GetChangeCounter();
    ASSERT_TRUE(ConvertPinValue(node->inputs[0], &image, PinConversion_DeviceToOpenCV));
    ASSERT_EQ(image.image->cols, 424);
    ASSERT_EQ(image.image->rows, 240);
    EXPECT_EQ(cv::norm(*image.image, d->DepthImage().GetImage(), cv::NORM_INF), 0.0);
    EXPECT_EQ(image.changeCounter, counter);
    // The next frame's counter follows.
    ASSERT_TRUE(FramesUntil([&] { return d->DepthImage().GetChangeCounter() != counter; }));
    ASSERT_TRUE(ConvertPinValue(node->inputs[0], &image, PinConversion_DeviceToOpenCV));
    EXPECT_EQ(image.changeCounter, d->DepthImage().GetChangeCounter());

    // Another device gives no picture: the image is released.
    auto* other = CreateObjectWithNewId<devtest::TestDevice>(DeviceType_PrimeCameraReceiver + 100, glm::vec2(0.0f));
    PickDevice(node, other);
    EXPECT_FALSE(ConvertPinValue(node->inputs[0], &image, PinConversion_DeviceToOpenCV));
    EXPECT_TRUE(image.image->empty());
    PickDevice(node, nullptr);
    RemoveObject(node);
    RemoveObject(other);
}

namespace
{
// A node with an OpenCV input, so that an output counts as connected.
class ImageSink : public VLayerNode
{
public:
    ImageSink(uint32_t id, const glm::vec2& position) : VLayerNode(id, 71, position)
    {
        AddInput(PinDataType_OpenCV, "Image");
    }
};

class ZedNodesTest : public cameratest::CameraDeviceWorld
{
protected:
    void SetUp() override
    {
        setenv(vxzed::kZedLibraryVariable, VX_TEST_ZED_MODULE, 1);
        CameraDeviceWorld::SetUp();
        RegisterDeviceMaker(DeviceType_ZedReceiver, &MakeDevice<ZEDReceiverDeviceNode>);
        BindCameraReadLinks();
    }
    void TearDown() override
    {
        UnbindCameraReadLinks();
        RegisterDeviceMaker(DeviceType_ZedReceiver, nullptr);
        CameraDeviceWorld::TearDown();
        unsetenv(vxzed::kZedLibraryVariable);
    }
    vxtest::LogCapture log;
};
}  // namespace

TEST_F(ZedNodesTest, ReadZEDGivesTheCamerasResolutionFromItsSecondFrame)
{
    auto* d = AddCamera<ZEDReceiverDeviceNode>(DeviceType_ZedReceiver);
    ASSERT_NE(d, nullptr);
    OfferAndSelect(*d, DeviceFamily_Zed, "ZED 2i (31415926)");
    Switch(*d, true);
    ASSERT_TRUE(d->LibraryLoaded()) << vxzed::ZedLibraryError();
    ASSERT_TRUE(FramesUntil([&] { return d->IsRunning() || !d->Running.Value(); })) << log.Text();
    ASSERT_TRUE(d->IsRunning()) << log.Text();

    VLayerWindow window;
    auto* node = CreateObjectWithNewId<VReadZEDNode>(glm::vec2(0.0f));
    auto* sink = CreateObjectWithNewId<ImageSink>(glm::vec2(0.0f));
    ASSERT_TRUE(window.AddNode(node));
    ASSERT_TRUE(window.AddNode(sink));
    window.AddConnection(CreateObjectWithNewId<VConnection>(node->Output(), sink->inputs[0]));
    PickDevice(node, d);
    const auto step = [&] {
        node->RefreshStatus();
        node->Update(nullptr);
        return static_cast<VXResolutionOutput*>(node->outputs[2])->value;
    };
    // The first frame sets the images without firing: Resolution stays (0, 0).
    EXPECT_EQ(step(), glm::ivec2(0, 0));
    EXPECT_EQ(node->Output()->image, d->DepthImage().GetImageShared());
    EXPECT_EQ(node->ImageRgb()->image, d->ColourImage().GetImageShared());
    // A new frame of the camera: the camera's resolution and its texture as the preview.
    const int counter = d->DepthImage().GetChangeCounter();
    ASSERT_TRUE(FramesUntil([&] { return d->DepthImage().GetChangeCounter() != counter; }));
    EXPECT_EQ(step(), glm::ivec2(64, 48));
    ASSERT_TRUE(node->GetPreviewTexture());
    EXPECT_EQ(node->GetPreviewTexture()->GetId(), d->GetTexture()->GetId());
    EXPECT_EQ(node->Output()->image->at<cv::Vec3b>(20, 40), cv::Vec3b(200, 200, 200)) << "the camera's pixels";
    PickDevice(node, nullptr);
    window.ClearContent();
}
