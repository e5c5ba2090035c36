// The ZED wrapper library's loader and the ZED device over the tests' own wrapper module (one
// camera "ZED 2i", serial 31415926): the entry-point table with a whole module, one lacking a
// function and none at all; the device's pictures through the grab thread (upright texture,
// invert on the depth only), a failed camera start, two devices on one camera, and the open
// without the library, which fails with one line.
#include "devices/cameras/CameraDeviceWorld.h"
#include "devices/tracking/InspectorPanelText.h"
#include "ui/PanelTestKit.h"

#include "core/util/CvMatSlot.h"
#include "core/util/LogCapture.h"
#include "devices/cameras/zed/ZEDReceiverDeviceNode.h"
#include "platform/sdk/zed/ZedLibrary.h"
#include "core/util/ClusterLink.h"
#include "devices/DeviceRunOn.h"
#include "support/StandInMachineEntry.h"

#include <opencv2/core.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <dlfcn.h>
#include <cstdlib>

namespace
{
constexpr const char* kZedSource = "ZED 2i (31415926)";

// Points the loader at a module for one test; unset afterwards.
struct ZedModule
{
    explicit ZedModule(const char* path) { setenv(vxzed::kZedLibraryVariable, path, 1); }
    ~ZedModule() { unsetenv(vxzed::kZedLibraryVariable); }
};

TEST(ZedLibrary, AWholeModuleIsSharedAndOneLackingAFunctionIsRefused)
{
    {
        ZedModule none("/nonexistent/libZEDCamera.so");
        EXPECT_FALSE(vxzed::LoadZedLibrary());
        EXPECT_FALSE(vxzed::IsZedLibraryLoaded());
        EXPECT_NE(vxzed::ZedLibraryError().find("cannot load \"/nonexistent/libZEDCamera.so\""), std::string::npos)
            << vxzed::ZedLibraryError();
        // The stubs: no cameras, no resolutions, null handles, images released.
        std::vector<unsigned> serials{1};
        std::vector<std::string> names;
        vxzed::Zed().GetZEDCameraNamesAndSerials(serials, names);
        EXPECT_EQ(serials.size(), 1u);
        EXPECT_EQ(vxzed::Zed().LastZEDResolutionValue(), 0);
        EXPECT_EQ(vxzed::Zed().CreateZED(), nullptr);
        cv::Mat colour(4, 4, CV_8UC3);
        EXPECT_EQ(vxzed::Zed().GetZEDRGBImage(nullptr, nullptr, colour), 0);
        EXPECT_TRUE(colour.empty());
    }
    {
        ZedModule partial(VX_TEST_ZED_MODULE_WITHOUT_GRAB);
        EXPECT_FALSE(vxzed::LoadZedLibrary());
        EXPECT_FALSE(vxzed::IsZedLibraryLoaded());
        EXPECT_EQ(vxzed::ZedLibraryUseCount(), 0);
        EXPECT_NE(vxzed::ZedLibraryError().find("lacks \"GrabZEDData\""), std::string::npos) << vxzed::ZedLibraryError();
        EXPECT_EQ(vxzed::Zed().CreateZED(), nullptr);  // still the stubs: nothing of the module is used
    }
    ZedModule whole(VX_TEST_ZED_MODULE);
    ASSERT_TRUE(vxzed::LoadZedLibrary()) << vxzed::ZedLibraryError();
    ASSERT_TRUE(vxzed::LoadZedLibrary());
    EXPECT_EQ(vxzed::ZedLibraryUseCount(), 2);
    EXPECT_EQ(vxzed::Zed().LastZEDResolutionValue(), 4);
    std::string label;
    vxzed::Zed().ZEDResolutionValueToString(label, 2);
    EXPECT_EQ(label, "HD720");
    vxzed::ReleaseZedLibrary();
    EXPECT_TRUE(vxzed::IsZedLibraryLoaded());
    vxzed::ReleaseZedLibrary();
    EXPECT_FALSE(vxzed::IsZedLibraryLoaded());
    EXPECT_EQ(vxzed::Zed().LastZEDResolutionValue(), 0);
}

TEST(ZedSources, SerialsComeFromTheLastParentheses)
{
    struct Case
    {
        const char* source;
        unsigned serial;
    } cases[] = {{"ZED 2i (31415926)", 31415926u}, {"ZED (old) (42)", 42u}, {"12345", 12345u},
                 {"ZED 2i", 0u},                   {"ZED (77", 77u},        {"", 0u},
                 // Only a run of digits at the start is a serial, and only one an unsigned
                 // serial holds: a sign, a space or a number past 4294967295 names no camera
                 // (4294967297 must not become camera 1).
                 {"ZED (4294967295)", 4294967295u}, {"ZED (4294967297)", 0u}, {"ZED (99999999999999999999)", 0u},
                 {"ZED (-5)", 0u},                 {"ZED (+12)", 0u},       {"ZED ( 12)", 0u},
                 {"12abc", 12u}};
    for (const Case& c : cases) EXPECT_EQ(ZedSerialOfSource(c.source), c.serial) << c.source;
}

class ZedDeviceTest : public cameratest::CameraDeviceWorld
{
protected:
    void SetUp() override
    {
        CameraDeviceWorld::SetUp();
        RegisterDeviceMaker(DeviceType_ZedReceiver, &MakeDevice<ZEDReceiverDeviceNode>);
    }
    ZEDReceiverDeviceNode* AddZed(const std::string& source)
    {
        auto* d = AddCamera<ZEDReceiverDeviceNode>(DeviceType_ZedReceiver);
        if (!d) return nullptr;
        OfferAndSelect(*d, DeviceFamily_Zed, source);
        Switch(*d, true);
        return d;
    }
    template <class Fn>
    Fn ModuleControl(const char* name)
    {
        void* handle = dlopen(VX_TEST_ZED_MODULE, RTLD_NOW | RTLD_NOLOAD);
        void* address = handle ? dlsym(handle, name) : nullptr;
        if (handle) dlclose(handle);
        return reinterpret_cast<Fn>(address);
    }
    std::string Panel(VDeviceNode& device) { return trackertest::InspectorPanelText(imgui, device); }
    vxtest::LogCapture log;
    HeadlessImGui imgui;
};

TEST_F(ZedDeviceTest, GrabbedPicturesReachTheSlotsAndAnUprightTextureAndInvertTouchesOnlyDepth)
{
    ZedModule whole(VX_TEST_ZED_MODULE);
    ZEDReceiverDeviceNode* d = AddZed(kZedSource);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->LibraryLoaded()) << vxzed::ZedLibraryError();
    ASSERT_TRUE(FramesUntil([&] { return d->IsRunning() || !d->Running.Value(); })) << log.Text();
    ASSERT_TRUE(d->IsRunning()) << log.Text() << d->DataLogText();
    EXPECT_TRUE(log.Contains("ZED Initialization completed.")) << log.Text();
    EXPECT_NE(d->DataLogText().find("Initializing.\nInitialization completed.\n"), std::string::npos) << d->DataLogText();
    EXPECT_EQ(d->GetInfoText(), kZedSource);

    const cv::Mat& depth = d->DepthImage().GetImage();
    ASSERT_EQ(depth.type(), CV_8UC3);
    EXPECT_EQ(depth.at<cv::Vec3b>(20, 5), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(depth.at<cv::Vec3b>(20, 40), cv::Vec3b(200, 200, 200));
    EXPECT_EQ(d->ColourImage().GetImage().at<cv::Vec3b>(2, 2), cv::Vec3b(255, 0, 0));
    const cameratest::Pixels p = cameratest::ReadBack(*d->GetTexture());
    ASSERT_EQ(p.width, 64);
    ASSERT_EQ(p.height, 48);
    EXPECT_EQ(p.At(10, 0), (cameratest::Rgba8{0, 255, 0, 255}));   // the camera's top band on top
    EXPECT_EQ(p.At(10, 47), (cameratest::Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(p.At(50, 47), (cameratest::Rgba8{200, 200, 200, 255}));
    // The node graph sees another picture only when the grab gave one.
    const int counter = d->DepthImage().GetChangeCounter();
    d->Invert.Set(true);
    ASSERT_TRUE(FramesUntil([&] {
        const cv::Mat& m = d->DepthImage().GetImage();
        return d->DepthImage().GetChangeCounter() != counter && !m.empty() && m.at<cv::Vec3b>(20, 5)[0] == 255;
    }));
    EXPECT_EQ(d->DepthImage().GetImage().at<cv::Vec3b>(20, 40), cv::Vec3b(55, 55, 55));
    EXPECT_EQ(d->ColourImage().GetImage().at<cv::Vec3b>(2, 2), cv::Vec3b(255, 0, 0));  // colour unchanged
    EXPECT_EQ(cameratest::ReadBack(*d->GetTexture()).At(10, 47), (cameratest::Rgba8{255, 255, 255, 255}));
    EXPECT_NE(Panel(*d).find("FPS: 30"), std::string::npos);

    d->Running.Set(false);
    Frame();
    Frame();
    EXPECT_FALSE(d->Started());
    EXPECT_FALSE(d->GetTexture());
    EXPECT_TRUE(d->DepthImage().IsEmpty());
    EXPECT_NE(d->DataLogText().find("Stopping.\n"), std::string::npos);
}

TEST_F(ZedDeviceTest, ACameraThatDoesNotStartIsReportedAndTriedAgainWhileRunningStaysOn)
{
    ZedModule whole(VX_TEST_ZED_MODULE);
    // A listed source whose serial the module does not know: InitZED fails.
    ZEDReceiverDeviceNode* d = AddZed("ZED 2i (1111)");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return d->DataLogText().find("Error initializing: CAMERA NOT DETECTED") != std::string::npos; }))
        << d->DataLogText();
    EXPECT_TRUE(log.Contains("Error initializing ZED.")) << log.Text();
    EXPECT_TRUE(d->Running.Value());
    EXPECT_FALSE(d->IsRunning());
    // A grab error ends the grab; the device stops and opens again.
    d->Running.Set(false);
    Frame();
    auto setGrabError = ModuleControl<void (*)(int)>("TestZedSetGrabError");
    ASSERT_NE(setGrabError, nullptr);
    setGrabError(7);
    ZEDReceiverDeviceNode* e = AddZed(kZedSource);
    ASSERT_TRUE(FramesUntil([&] { return e->DataLogText().find("Error initializing: CAMERA STREAM FAILED") != std::string::npos; }))
        << e->DataLogText();
    setGrabError(0);
    EXPECT_TRUE(e->Running.Value());
    ASSERT_TRUE(FramesUntil([&] { return e->IsRunning(); })) << e->DataLogText();
}

// A camera that takes long to open holds the library's InitZED on the grab thread: switching the
// device off or deleting it meanwhile returns at once, the camera is closed and its handles
// freed once the open is over, and the device opens again when switched on.
TEST_F(ZedDeviceTest, SwitchingOffOrDeletingWhileTheCameraOpensDoesNotWaitForTheOpen)
{
    ZedModule whole(VX_TEST_ZED_MODULE);
    // The test's own hold keeps the module, and its controls, loaded after the devices go.
    ASSERT_TRUE(vxzed::LoadZedLibrary()) << vxzed::ZedLibraryError();
    auto hold = ModuleControl<void (*)(bool)>("TestZedHoldInit");
    auto waiting = ModuleControl<bool (*)()>("TestZedInitWaiting");
    auto cameras = ModuleControl<int (*)()>("TestZedLiveCameras");
    auto closes = ModuleControl<int (*)()>("TestZedCloses");
    ASSERT_TRUE(hold && waiting && cameras && closes);
    for (const bool deleteIt : {false, true})
    {
        SCOPED_TRACE(deleteIt ? "deleted" : "switched off");
        ZEDReceiverDeviceNode* d = AddZed(kZedSource);
        ASSERT_NE(d, nullptr);
        hold(true);
        ASSERT_TRUE(FramesUntil([&] { return waiting(); })) << d->DataLogText();
        const int closed = closes();
        if (deleteIt)
            controller->Clear();
        else
        {
            d->Running.Set(false);
            Frame();
            Frame();
            EXPECT_FALSE(d->Started());
        }
        EXPECT_TRUE(waiting()) << "the main thread waited for the camera's open";
        EXPECT_EQ(closes(), closed) << "the camera is closed once its open is over";
        hold(false);
        EXPECT_TRUE(FramesUntil([&] {
            controller->UpdateStatus();
            return cameras() == (deleteIt ? 0 : 1);
        })) << cameras();
        EXPECT_EQ(closes(), closed + 1);
        if (!deleteIt)
        {
            d->Running.Set(true);
            ASSERT_TRUE(FramesUntil([&] { return d->IsRunning(); })) << d->DataLogText();
            controller->Clear();
            // The running grab closes its camera on its own thread: let that close land before
            // the next round counts closes.
            ASSERT_TRUE(FramesUntil([&] {
                controller->UpdateStatus();
                return cameras() == 0;
            })) << cameras();
        }
    }
    EXPECT_EQ(vxzed::ZedLibraryUseCount(), 1) << "no grab holds the library any more";
    vxzed::ReleaseZedLibrary();
}

// What the inspector tells about the camera: off, the machine choice and "Refresh"; on and
// grabbing, the chosen source, "Connected" and the camera's rate; on with a camera that does not
// open, "Not connected" and no picture.
TEST_F(ZedDeviceTest, TheInspectorSaysWhetherTheCameraIsConnected)
{
    ZedModule whole(VX_TEST_ZED_MODULE);
    struct Case
    {
        const char* source;
        bool on;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    } cases[] = {
        {kZedSource, false, {"Refresh", "Receiver not active", "Invert"}, {"Sender:", "Status:"}},
        {kZedSource, true, {"Sender: ZED 2i (31415926)", "Status: Connected", "FPS: 30"}, {"Refresh", "Receiver not active"}},
        {"ZED 2i (1111)", true, {"Sender: ZED 2i (1111)", "Status: Not connected", "Receiver not active"}, {"Refresh", "FPS:"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.source) + (c.on ? " on" : " off"));
        auto* d = AddCamera<ZEDReceiverDeviceNode>(DeviceType_ZedReceiver);
        ASSERT_NE(d, nullptr);
        OfferAndSelect(*d, DeviceFamily_Zed, c.source);
        Switch(*d, c.on);
        if (c.on)
            ASSERT_TRUE(FramesUntil([&] {
                return d->IsRunning() || d->DataLogText().find("Error initializing") != std::string::npos;
            })) << d->DataLogText();
        else
            Frame();
        const std::string text = Panel(*d);
        for (const char* piece : c.shown) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
        for (const char* piece : c.hidden) EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
        controller->Clear();
    }
}

TEST_F(ZedDeviceTest, TheSecondDeviceOnOneCameraFindsItTaken)
{
    ZedModule whole(VX_TEST_ZED_MODULE);
    ZEDReceiverDeviceNode* first = AddZed(kZedSource);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return first->IsRunning(); })) << log.Text();
    ZEDReceiverDeviceNode* second = AddZed(kZedSource);
    Frame();
    Frame();
    EXPECT_FALSE(second->Running.Value());
    EXPECT_FALSE(second->Started());
    EXPECT_TRUE(log.Contains("Selected ZED device \"ZED 2i (31415926)\" is taken.")) << log.Text();
    EXPECT_TRUE(first->IsRunning());
    // The opened camera stays in the discovery's list through its device.
    std::vector<VDeviceNode*> devices{first, second};
    EXPECT_EQ(ZedCameraSources(devices), std::vector<std::string>{kZedSource});
}

TEST_F(ZedDeviceTest, WithoutAWholeLibraryTheOpenFailsWithOneLineAndTheDeviceKeepsItsSettings)
{
    struct Case
    {
        const char* module;
        const char* reason;
    } cases[] = {{"/nonexistent/libZEDCamera.so", "cannot load \"/nonexistent/libZEDCamera.so\""},
                 {VX_TEST_ZED_MODULE_WITHOUT_GRAB, "lacks \"GrabZEDData\""}};
    for (const Case& c : cases)
    {
        ZedModule module(c.module);
        log.Reset();
        ZEDReceiverDeviceNode* d = AddZed(kZedSource);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->LibraryLoaded());
        rapidjson::Document doc;
        doc.Parse(R"({"CameraSerial": 31415926, "DistanceMin": 0.5, "DistanceMax": 8.0, "Resolution": 3, "FPS": 60, "Invert": true})");
        d->ReadDeviceJson(doc);
        Frame();
        Frame();
        Frame();
        EXPECT_FALSE(d->Running.Value()) << c.module;
        EXPECT_FALSE(d->Started());
        const std::string text = log.Text();
        const std::string line = "Initializing ZED Camera Device failed";
        ASSERT_NE(text.find(line), std::string::npos) << text;
        EXPECT_EQ(text.find(line), text.rfind(line)) << "one line per start\n" << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(Panel(*d).find("requires a CUDA-enabled GPU"), std::string::npos);
        std::string json;
        {
            JsonWriter w(json, JsonWriter::CompactStyle());
            d->WriteDeviceJson(w);
        }
        EXPECT_EQ(json, R"({"CameraSerial":31415926,"DistanceMin":0.5,"DistanceMax":8.0,"Resolution":3,"FPS":60,"Invert":true})");
        controller->Clear();
    }
}

// A machine without the wrapper library (an operator's Primary without a CUDA GPU) still runs
// a ZED camera on the machine that has it: the library is needed only where the camera opens.
TEST_F(ZedDeviceTest, WithoutTheLibraryHereTheCameraStillRunsOnAnotherMachine)
{
    const cameratest::PeerOfferingCamera peer(kZedSource, DeviceFamily_Zed);
    DefaultClusterLink().enabled = true;
    ZedModule module("/nonexistent/libZEDCamera.so");
    log.Reset();
    auto* d = AddCamera<ZEDReceiverDeviceNode>(DeviceType_ZedReceiver);
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(d->LibraryLoaded());
    d->WorkOn.AppendSilently(std::string(kZedSource) + "~10.0.0.9");
    Switch(*d, true);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(d->Running.Value()) << log.Text();
    EXPECT_TRUE(d->Started());
    EXPECT_TRUE(d->RunsElsewhere());
    EXPECT_FALSE(log.Contains("Initializing ZED Camera Device failed")) << log.Text();
    controller->Clear();
}

// The device settings as a user edits them in the panel: a distance typed beyond 0.1 to 20 m is
// brought into range when the edit ends, and a press of the frame rate's "+" is an edit of its
// own; the library is given the values the device then holds.
class ZedPanelTest : public uitest::PanelHarness<ZedDeviceTest>
{
protected:
    void Redraw() override { PanelFrame(kPanelSize, [&] { device->DrawSettings(); }); }
    const ImVec2 kPanelSize{700.0f, 900.0f};
    ZEDReceiverDeviceNode* device = nullptr;
};

TEST_F(ZedPanelTest, EditedSettingsAreBroughtIntoRangeAndReachTheLibrary)
{
    ZedModule whole(VX_TEST_ZED_MODULE);
    device = AddCamera<ZEDReceiverDeviceNode>(DeviceType_ZedReceiver);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->LibraryLoaded()) << vxzed::ZedLibraryError();
    auto lastSettings = ModuleControl<void (*)(float&, float&, int&, int&)>("TestZedLastSettings");
    ASSERT_NE(lastSettings, nullptr);
    Redraw();
    struct Case
    {
        const char* field;
        const char* typed;
        float distanceMin, distanceMax;
    } cases[] = {
        {"Maximum distance", "50", 0.1f, 20.0f},
        {"Maximum distance", "7.5", 0.1f, 7.5f},
        {"Minimum distance", "0.01", 0.1f, 7.5f},
        {"Minimum distance", "2", 2.0f, 7.5f},
        // The two distances are not held against each other: a minimum past the maximum stands.
        {"Minimum distance", "9", 9.0f, 7.5f},
    };
    for (const Case& c : cases)
    {
        ImVec2 at(-1.0f, -1.0f);
        for (float x = 20.0f; x < kPanelSize.x && at.x < 0.0f; x += 20.0f)
            if (const float y = FindItem(c.field, kPanelSize, x, kPanelSize.y); y >= 0.0f) at = ImVec2(x, y + 2.0f);
        ASSERT_GE(at.x, 0.0f) << c.field;
        RetypeAt(at.x, at.y, c.typed);
        Mouse(0.0f, kPanelSize.y - 10.0f, false);
        Redraw();
        // A click on the empty panel below ends any edit still open.
        LetASecondPass();
        Click(kPanelSize.x - 10.0f, kPanelSize.y - 10.0f);
        EXPECT_FLOAT_EQ(device->DistanceMin.Value(), c.distanceMin) << c.field << " " << c.typed;
        EXPECT_FLOAT_EQ(device->DistanceMax.Value(), c.distanceMax) << c.field << " " << c.typed;
        float minimum = 0.0f, maximum = 0.0f;
        int resolution = 0, fps = 0;
        lastSettings(minimum, maximum, resolution, fps);
        EXPECT_FLOAT_EQ(minimum, c.distanceMin) << c.field << " " << c.typed;
        EXPECT_FLOAT_EQ(maximum, c.distanceMax) << c.field << " " << c.typed;
    }

    // "FPS" by its "+" button: each press is an edit of its own that reaches the library and
    // can be undone.
    ImVec2 plus(-1.0f, -1.0f);
    {
        float rowY = -1.0f;
        for (float x = 20.0f; x < kPanelSize.x && rowY < 0.0f; x += 20.0f) rowY = FindItem("FPS", kPanelSize, x, kPanelSize.y);
        ASSERT_GE(rowY, 0.0f);
        ImGuiID wanted = 0;
        PanelFrame(kPanelSize, [&] {
            ImGui::PushOverrideID(ImGui::GetID("FPS"));
            wanted = ImGui::GetID("+");
            ImGui::PopID();
        });
        for (float x = 20.0f; x < kPanelSize.x && plus.x < 0.0f; x += 4.0f)
            for (const auto& [id, y] : ItemsDown(x, rowY - 4.0f, rowY + 12.0f))
                if (id == wanted) plus = ImVec2(x, y + 2.0f);
    }
    ASSERT_GE(plus.x, 0.0f);
    const size_t before = undo->History().size();
    for (int press = 1; press <= 2; ++press)
    {
        LetASecondPass();
        Click(plus.x, plus.y);
        Mouse(0.0f, kPanelSize.y - 10.0f, false);
        Redraw();
        EXPECT_EQ(device->FPS.Value(), press);
        float minimum = 0.0f, maximum = 0.0f;
        int resolution = 0, fps = -1;
        lastSettings(minimum, maximum, resolution, fps);
        EXPECT_EQ(fps, press) << "press " << press << ": the library was not given the frame rate";
    }
    EXPECT_EQ(undo->History().size(), before + 2) << "each press is one undo step";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(device->FPS.Value(), 1);
}
}  // namespace

namespace
{
// "Invert" is a click in the panel's "Texture" section, active while the device runs: the click
// changes the setting as one undo step, and undo brings the depth back as it was.
TEST_F(ZedPanelTest, AClickOnInvertIsOneUndoStep)
{
    ZedModule whole(VX_TEST_ZED_MODULE);
    device = AddCamera<ZEDReceiverDeviceNode>(DeviceType_ZedReceiver);
    ASSERT_NE(device, nullptr);
    Redraw();
    ImVec2 at(-1.0f, -1.0f);
    for (float x = 4.0f; x < kPanelSize.x && at.x < 0.0f; x += 4.0f)
        if (const float y = FindItem("Invert", kPanelSize, x, kPanelSize.y); y >= 0.0f) at = ImVec2(x, y + 4.0f);
    ASSERT_GE(at.x, 0.0f) << "no Invert checkbox drawn";
    const size_t before = undo->History().size();
    for (bool expected : {true, false})
    {
        LetASecondPass();
        Click(at.x, at.y);
        Mouse(0.0f, kPanelSize.y - 10.0f, false);
        Redraw();
        EXPECT_EQ(device->Invert.Value(), expected);
    }
    EXPECT_EQ(undo->History().size(), before + 2) << "each click is one undo step";
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(device->Invert.Value());
}
// "Resolution" lists the library's resolutions by their names; a choice is one undo step and
// reaches the library at once.
TEST_F(ZedPanelTest, AResolutionChosenFromTheListReachesTheLibrary)
{
    ZedModule whole(VX_TEST_ZED_MODULE);
    device = AddCamera<ZEDReceiverDeviceNode>(DeviceType_ZedReceiver);
    ASSERT_NE(device, nullptr);
    auto lastSettings = ModuleControl<void (*)(float&, float&, int&, int&)>("TestZedLastSettings");
    ASSERT_NE(lastSettings, nullptr);
    Redraw();
    float x = -1.0f, y = -1.0f;
    for (float tryX = 20.0f; tryX < kPanelSize.x && y < 0.0f; tryX += 20.0f)
        if (const float found = FindItem("Resolution", kPanelSize, tryX, kPanelSize.y); found >= 0.0f)
        {
            x = tryX;
            y = found + 4.0f;
        }
    ASSERT_GE(y, 0.0f) << "no Resolution combo drawn";
    const size_t before = undo->History().size();
    LetASecondPass();
    Click(x, y);
    const auto entries = PopupEntriesDown(x, y, y + 160.0f);
    ASSERT_EQ(entries.size(), 4u) << "one entry per library resolution";
    // The last entry is the library's value 3 ("VGA").
    LetASecondPass();
    Click(x, entries.back().second + 2.0f);
    Mouse(0.0f, kPanelSize.y - 10.0f, false);
    Redraw();
    EXPECT_EQ(device->Resolution.Value(), 3);
    float minimum = 0.0f, maximum = 0.0f;
    int resolution = -1, fps = 0;
    lastSettings(minimum, maximum, resolution, fps);
    EXPECT_EQ(resolution, 3);
    EXPECT_EQ(undo->History().size(), before + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(device->Resolution.Value(), 2);
}
}  // namespace

