// The Prime camera device in-process, over the test camera library and the device world: the
// open by the selected source's serial, the frames and markers it hands over, the marker
// queries with and without a mask, the settings it passes on, the removal handshake, the wait
// for a discovery after a load, and its JSON.
#include "calibration/cameras/prime/PrimeCameraDeviceNode.h"

#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/prime/PrimeCamerasRegistration.h"
#include "core/util/LogCapture.h"
#include "core/util/ProjectPath.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "calibration/cameras/prime/PrimeCameraWorld.h"
#include "devices/DeviceTestKit.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform/sdk/primecamera/PrimeCameraTestSdk.h"
#include "support/StepUntil.h"
#include "ui/HeadlessImGui.h"
#include "ui/KeyboardState.h"
#include "ui/ImGuiTextCapture.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include <unistd.h>

namespace
{
class PrimeCameraDeviceTest : public primetest::PrimeCameraWorld
{
protected:
    // A device without its preview, `configure` run on it (the mode a test starts in), selected
    // on the camera "Prime 13 #12345" and started.
    PrimeCameraReceiverDeviceNode* StartedWithoutPreview(
        const std::function<void(PrimeCameraReceiverDeviceNode&)>& configure = nullptr)
    {
        PrimeCameraReceiverDeviceNode* device = AddPrime();
        device->Preview.Set(false);
        if (configure) configure(*device);
        Select(*device, "Prime 13 #12345");
        Start(*device);
        return device;
    }
    // Refreshes the device until value holds wanted or the steps run out; what value holds then.
    static int Reaches(PrimeCameraReceiverDeviceNode& device, std::atomic<int>& value, int wanted)
    {
        vxtest::StepUntil([&] { return value.load() == wanted; }, [&] { device.RefreshStatus(); });
        return value.load();
    }
    // A device started in "ObjectMode" (2) whose camera streams in that mode, then handed to
    // an Okul capture, whose interleaved grey (3) the camera streams.
    void StartedInObjectModeThenCaptured(PrimeCameraReceiverDeviceNode*& device)
    {
        device = StartedWithoutPreview([](PrimeCameraReceiverDeviceNode& d) {
            d.VideoType.Set(2);  // "ObjectMode"
        });
        ASSERT_EQ(Reaches(*device, camera->videoType, 2), 2);
        ASSERT_EQ(device->SetCaptureMode(true), 3);
        ASSERT_EQ(Reaches(*device, camera->videoType, 3), 3);
    }
    // One frame of the device's inspector at the top-left corner; the inspector window's id.
    static ImGuiID InspectorFrame(HeadlessImGui& imgui, PrimeCameraReceiverDeviceNode& device)
    {
        ImGuiID windowId = 0;
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 1500));
            ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            windowId = ImGui::GetCurrentWindow()->ID;
            device.DrawSettings();
            ImGui::End();
        });
        return windowId;
    }
};

TEST_F(PrimeCameraDeviceTest, TheSourcesSerialOpensItsCameraAndFramesArrive)
{
    const std::vector<DeviceSource>* sources = controller->sources.GetFamilyList(DeviceFamily_Prime);
    ASSERT_EQ(sources->size(), 1u);
    EXPECT_EQ((*sources)[0].Name, "Prime 13 #12345");
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    ASSERT_TRUE(device);
    device->VideoType.Set(1);
    Select(*device, "Prime 13 #12345");
    Start(*device);
    EXPECT_EQ(device->SelectedSource(), "Prime 13 #12345");
    EXPECT_NE(device->DataLog()->Text().find("Starting Prime device \"Prime 13 #12345\""), std::string::npos);
    EXPECT_EQ(device->GetResolution(), glm::ivec2(160, 128));
    EXPECT_EQ(device->Frame.size(), cv::Size(160, 128));
    EXPECT_EQ(camera->videoType.load(), 1);
    // The device's defaults reach the camera with the start.
    EXPECT_EQ(camera->threshold.load(), 200);
    EXPECT_EQ(camera->irFilter.load(), 1);
    EXPECT_EQ(camera->illumination.load(), 0);

    device->Running.Set(false);
    device->RefreshStatus();
    EXPECT_FALSE(device->IsStreaming());
    EXPECT_FALSE(device->Opened());
    EXPECT_FALSE(camera->started.load());
}

TEST_F(PrimeCameraDeviceTest, SelectionsWithoutTheSerialOfACameraAreInvalid)
{
    const char* names[] = {"Prime 13 12345", "Prime 13 #", "Prime 13 #99999"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        PrimeCameraReceiverDeviceNode* device = AddPrime();
        controller->sources.AddSource(DeviceFamily_Prime, local->DataAddr(), name);
        Select(*device, name);
        vxtest::LogCapture log;
        device->Running.Set(true);
        device->RefreshStatus();
        EXPECT_FALSE(device->Running.Value());
        EXPECT_FALSE(device->IsStreaming());
        const std::string line = std::string("Selected Prime device \"") + name + "\" is invalid.";
        EXPECT_TRUE(log.Contains(line)) << log.Text();
        EXPECT_NE(device->DataLog()->Text().find(line), std::string::npos);
    }
}

// A camera whose own name holds a '#' is listed with its serial after a last one, and the
// device that chose it opens that camera; a name that ends in its serial is listed as it is.
TEST_F(PrimeCameraDeviceTest, ACameraWhoseNameHoldsAHashIsListedWithItsSerialAndOpens)
{
    std::shared_ptr<vxprime::TestCamera> stage = manager->Add(23456, "Stage #2 left", 160, 128);
    manager->Add(34567, "Truss #3 #34567", 160, 128);
    RefreshPrimeSources();
    std::vector<std::string> names;
    for (const DeviceSource& source : *controller->sources.GetFamilyList(DeviceFamily_Prime)) names.push_back(source.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Prime 13 #12345", "Stage #2 left #23456", "Truss #3 #34567"}));

    PrimeCameraReceiverDeviceNode* device = AddPrime();
    ASSERT_TRUE(device);
    device->VideoType.Set(1);
    Select(*device, "Stage #2 left #23456");
    Start(*device);
    EXPECT_TRUE(stage->started.load());
    EXPECT_FALSE(camera->started.load());
    EXPECT_EQ(device->SelectedSource(), "Stage #2 left #23456");
}

TEST_F(PrimeCameraDeviceTest, MarkersByIdAndInARectanglePassTheMask)
{
    // Two markers of id 7 (the later one wins), one of id 9, two without a label.
    camera->SetMarkers({{20.0f, 20.0f, 7}, {120.0f, 100.0f, 7}, {80.0f, 64.0f, 9}, {40.0f, 90.0f, 0}, {140.0f, 20.0f, 0}});
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    device->VideoType.Set(2);
    Select(*device, "Prime 13 #12345");
    Start(*device);
    ASSERT_TRUE(StepToMarkers(*device, 5));
    device->Update(nullptr);
    EXPECT_EQ(device->MarkerCount(), 5);

    std::vector<std::tuple<int, int, int>> labelled;
    ASSERT_TRUE(device->CollectMarkers(labelled));
    ASSERT_EQ(labelled.size(), 3u);
    EXPECT_EQ(labelled[2], std::make_tuple(9, 80, 64));

    glm::vec2 at(-1.0f);
    ASSERT_TRUE(device->FindMarker(7, at));
    EXPECT_EQ(at, glm::vec2(120.0f, 100.0f));
    EXPECT_FALSE(device->FindMarker(3, at));
    // Unlabelled markers only; corners in either order describe one rectangle.
    struct Rect
    {
        glm::vec2 a, b;
        bool found;
        glm::vec2 at;
    };
    const Rect rects[] = {{{0.0f, 0.5f}, {0.5f, 1.0f}, true, {40.0f, 90.0f}},
                          {{0.5f, 1.0f}, {0.0f, 0.5f}, true, {40.0f, 90.0f}},
                          {{0.4f, 0.4f}, {0.6f, 0.6f}, false, {}},  // only the labelled marker 9
                          {{0.0f, 0.0f}, {1.0f, 1.0f}, true, {140.0f, 20.0f}}};
    for (const Rect& r : rects)
    {
        glm::vec2 found(-1.0f);
        EXPECT_EQ(device->FindMarkerInRect(r.a, r.b, found), r.found) << r.a.x << "," << r.a.y;
        if (r.found)
        {
            EXPECT_EQ(found, r.at);
        }
    }

    // A mask area over the lower right black: the later marker 7 is masked, the earlier wins.
    device->Mask.Set(true);
    VXSimplePolygon* area = device->AddMaskArea();
    area->Nodes.items = {glm::vec2(0.5f, 0.5f), glm::vec2(1.0f, 1.0f)};
    area->changed = true;
    device->RefreshStatus();
    ASSERT_FALSE(device->MaskImage.empty());
    ASSERT_TRUE(device->FindMarker(7, at));
    EXPECT_EQ(at, glm::vec2(20.0f, 20.0f));
    EXPECT_FALSE(device->PassesMask(120.0f, 100.0f));
    // Outside the mask image's bounds nothing passes.
    EXPECT_FALSE(device->PassesMask(160.0f, 10.0f));
    EXPECT_FALSE(device->PassesMask(10.0f, 128.0f));
    EXPECT_FALSE(device->PassesMask(-1.0f, 10.0f));
    EXPECT_TRUE(device->PassesMask(159.0f, 10.0f));
    // A point a lens model sent far off the picture, or to no number at all, lies outside too.
    const float inf = std::numeric_limits<float>::infinity();
    const glm::vec2 farOff[] = {{3.0e9f, 3.0e9f}, {inf, inf}, {10.0f, inf}, {inf, 10.0f},
                                {std::nanf(""), 10.0f}, {-inf, -inf}};
    for (const glm::vec2& p : farOff) EXPECT_FALSE(device->PassesMask(p.x, p.y)) << p.x << "," << p.y;
}

// Objects the library reports beyond any int, or at no number, are no markers: the lists hand
// on int coordinates, and only the marker on the picture is found.
TEST_F(PrimeCameraDeviceTest, ObjectsBeyondAnyIntCoordinateAreNoMarkers)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    camera->SetMarkers({{3.0e9f, 20.0f, 7},
                        {20.0f, -3.0e9f, 8},
                        {nan, 10.0f, 9},
                        {10.0f, inf, 10},
                        {-inf, 30.0f, 0},
                        {40.0f, 90.0f, 11},
                        {140.0f, 20.0f, 0}});
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    device->VideoType.Set(2);
    Select(*device, "Prime 13 #12345");
    Start(*device);
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->reader->MarkerCount() > 0; }, [&] { device->RefreshStatus(); }));
    EXPECT_EQ(device->reader->MarkerCount(), 2u);

    std::vector<std::tuple<int, int, int>> labelled;
    ASSERT_TRUE(device->CollectMarkers(labelled));
    EXPECT_EQ(labelled, (std::vector<std::tuple<int, int, int>>{{11, 40, 90}}));
    glm::vec2 at(-1.0f);
    for (int label : {7, 8, 9, 10}) EXPECT_FALSE(device->FindMarker(label, at)) << label;
    ASSERT_TRUE(device->FindMarkerInRect({0.0f, 0.0f}, {1.0f, 1.0f}, at));
    EXPECT_EQ(at, glm::vec2(140.0f, 20.0f));
}

TEST_F(PrimeCameraDeviceTest, SettingsGoToTheCameraAndOnlyImageSettingsRefreshThePreview)
{
    PrimeCameraReceiverDeviceNode* device = StartedWithoutPreview();
    device->RefreshStatus();
    struct Case
    {
        std::function<void()> change;
        bool refresh;
    };
    const Case cases[] = {{[&] { device->AreaMin.Set(6.0f); }, false},
                          {[&] { device->MarkerOverlay.Set(false); }, false},
                          {[&] { device->Threshold.Set(90); }, true},
                          {[&] { device->ObjectColor.Set(glm::vec3(1.0f, 0.5f, 0.0f)); }, true}};
    for (const Case& c : cases)
    {
        // A frame taken clears the wish.
        const int before = device->GetFrameCounter();
        ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetFrameCounter() != before; }, [&] { device->RefreshStatus(); }));
        ASSERT_FALSE(device->PreviewWanted());
        c.change();
        EXPECT_EQ(device->PreviewWanted(), c.refresh);
    }
    ASSERT_TRUE(vxtest::StepUntil([&] { return camera->objectColour.load() == PackPrimeObjectColour(255, 127, 0); },
                                  [&] { device->RefreshStatus(); }));
    EXPECT_EQ(camera->threshold.load(), 90);
    EXPECT_FLOAT_EQ(device->reader->Settings().AreaMin, 6.0f);

    // The calibration's capture switches the camera's mode, not the device's setting.
    EXPECT_EQ(device->SetCaptureMode(true), 3);
    ASSERT_TRUE(vxtest::StepUntil([&] { return camera->videoType.load() == 3; }, [&] { device->RefreshStatus(); }));
    EXPECT_EQ(device->VideoType.Value(), 6);
    EXPECT_EQ(device->SetCaptureMode(false), 6) << "the device's own mode";
    ASSERT_TRUE(vxtest::StepUntil([&] { return camera->videoType.load() == 6; }, [&] { device->RefreshStatus(); }));

    device->SetHighlight(true);
    EXPECT_EQ(device->reader->LedMode(), 3);
    device->SetHighlight(false);
    EXPECT_EQ(device->reader->LedMode(), 0);
}

// The "Mode" list stores a position; the camera is told the mode that entry names, which
// differs from the position past "MJPEGMode" ("VideoMode" is mode 9, "SoftwareObjectMode" 10).
TEST_F(PrimeCameraDeviceTest, EveryModeOfTheListReachesTheCameraAsTheModeItNames)
{
    PrimeCameraReceiverDeviceNode* device = StartedWithoutPreview([](PrimeCameraReceiverDeviceNode& d) {
        d.VideoType.SetSilently(7);  // "VideoMode", as a project holds it
    });
    // (Each wait also ends on the position itself, so that a camera given the position fails
    // at once.)
    auto given = [&](int mode, int position) {
        vxtest::StepUntil([&] { const int v = camera->videoType.load(); return v == mode || v == position; },
                          [&] { device->RefreshStatus(); });
        return camera->videoType.load();
    };
    EXPECT_EQ(given(9, 7), 9) << "the camera's first mode";
    const int modes[] = {0, 1, 2, 3, 4, 5, 6, 9, 10};
    for (int position : {8, 2, 7, 6, 0})
    {
        SCOPED_TRACE(position);
        device->VideoType.Set(position);
        EXPECT_EQ(given(modes[position], position), modes[position]);
        EXPECT_EQ(device->VideoType.Value(), position) << "the device keeps the position";
    }
}

// An Okul capture streams the interleaved grey pictures it needs and, once over, gives the
// camera back the mode its device names, which it never changed.
TEST_F(PrimeCameraDeviceTest, AnOkulCaptureLeavesTheCameraInTheDevicesOwnModeAfterwards)
{
    PrimeCameraReceiverDeviceNode* device = StartedWithoutPreview([](PrimeCameraReceiverDeviceNode& d) {
        d.VideoType.Set(2);  // "ObjectMode"
    });
    auto reaches = [&](int mode) { return Reaches(*device, camera->videoType, mode); };
    ASSERT_EQ(reaches(2), 2);
    EXPECT_EQ(device->SetCaptureMode(true), 3);
    EXPECT_EQ(reaches(3), 3) << "interleaved grey for the capture";
    EXPECT_EQ(device->SetCaptureMode(false), 2);
    EXPECT_EQ(reaches(2), 2) << "the device's own mode again";
    EXPECT_EQ(device->VideoType.Value(), 2) << "the stored mode is the user's";
}

// A setting changed while an Okul capture runs reaches the camera alone: the capture's mode
// stays the reader's, so neither the change's own hand-over nor a restart of the stream during
// the capture gives the camera the device's mode before the capture is over.
TEST_F(PrimeCameraDeviceTest, ASettingChangedDuringAnOkulCaptureKeepsTheCapturesMode)
{
    PrimeCameraReceiverDeviceNode* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartedInObjectModeThenCaptured(device));
    auto reaches = [&](std::atomic<int>& value, int wanted) { return Reaches(*device, value, wanted); };
    const std::function<void()> changes[] = {[&] { device->Exposure.Set(300); }, [&] { device->Threshold.Set(77); },
                                             [&] { device->Led.Set(!device->Led.Value()); }};
    for (const std::function<void()>& change : changes)
    {
        change();
        EXPECT_EQ(device->reader->Settings().VideoType, 3) << "the capture's mode was replaced by the device's";
    }
    EXPECT_EQ(reaches(camera->exposure, 300), 300);
    EXPECT_EQ(reaches(camera->threshold, 77), 77);
    EXPECT_EQ(camera->videoType.load(), 3);
    // The stream started again while the capture runs comes back in the capture's mode.
    device->reader->StopStream();
    camera->videoType = -1;
    ASSERT_TRUE(device->reader->StartStream());
    EXPECT_EQ(reaches(camera->videoType, 3), 3);
    EXPECT_EQ(device->SetCaptureMode(false), 2);
    EXPECT_EQ(reaches(camera->videoType, 2), 2) << "the device's own mode once the capture is over";
    EXPECT_EQ(device->VideoType.Value(), 2);
}

// A "Mode" chosen while an Okul capture runs is the device's from then on, but the camera goes
// on streaming the capture's mode until the capture is over and takes the chosen one then.
TEST_F(PrimeCameraDeviceTest, AModeChosenDuringAnOkulCaptureAppliesWhenItEnds)
{
    PrimeCameraReceiverDeviceNode* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartedInObjectModeThenCaptured(device));
    auto reaches = [&](std::atomic<int>& value, int wanted) { return Reaches(*device, value, wanted); };
    device->VideoType.Set(6);  // "MJPEGMode"
    EXPECT_EQ(device->reader->Settings().VideoType, 3) << "the chosen mode replaced the capture's";
    // A later setting reaches the camera after any mode the choice handed on.
    device->Exposure.Set(301);
    EXPECT_EQ(reaches(camera->exposure, 301), 301);
    EXPECT_EQ(camera->videoType.load(), 3) << "the camera left the capture's mode while it ran";
    EXPECT_EQ(device->SetCaptureMode(false), 6);
    EXPECT_EQ(reaches(camera->videoType, 6), 6) << "the chosen mode once the capture is over";
    EXPECT_EQ(device->VideoType.Value(), 6);
}

// A device stopped and started again while an Okul capture runs streams in the capture's mode,
// and the device's own mode comes back when the capture is over.
TEST_F(PrimeCameraDeviceTest, ADeviceReopenedDuringAnOkulCaptureStreamsTheCapturesMode)
{
    PrimeCameraReceiverDeviceNode* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartedInObjectModeThenCaptured(device));
    auto reaches = [&](std::atomic<int>& value, int wanted) { return Reaches(*device, value, wanted); };
    device->Running.Set(false);
    device->RefreshStatus();
    ASSERT_FALSE(device->Opened());
    camera->videoType = -1;
    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->IsStreaming(); }, [&] { device->RefreshStatus(); }));
    EXPECT_EQ(device->reader->Settings().VideoType, 3);
    EXPECT_EQ(reaches(camera->videoType, 3), 3) << "the reopened camera streams the capture's mode";
    EXPECT_EQ(device->SetCaptureMode(false), 2);
    EXPECT_EQ(reaches(camera->videoType, 2), 2);
    EXPECT_EQ(device->VideoType.Value(), 2);
}

TEST_F(PrimeCameraDeviceTest, RemovalIsReadyOnceAsked)
{
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    EXPECT_FALSE(device->IsReleased());
    device->BeginRelease();
    EXPECT_TRUE(device->IsReleased());
}

// After a load the device waits for the discovery the load started, then opens.
TEST_F(PrimeCameraDeviceTest, TheFirstOpenAfterALoadWaitsForTheDiscovery)
{
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    Select(*device, "Prime 13 #12345");
    rapidjson::Document doc;
    doc.Parse(R"({"VideoType": 1, "Threshold": 40})");
    device->ReadDeviceJson(doc);
    device->Running.SetSilently(true);
    controller->sources.Refresh(DeviceFamily_Prime);
    ASSERT_TRUE(PrimeCameraSystem::Get().DiscoveryHeld());
    device->RefreshStatus();
    EXPECT_TRUE(device->Running.Value());
    EXPECT_FALSE(device->Opened());
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetFrameCounter() > 0; }, [&] {
        PrimeCameraSystem::Get().Collect();
        device->RefreshStatus();
    }));
    EXPECT_TRUE(device->IsStreaming());
    EXPECT_EQ(camera->threshold.load(), 40);
}

// A camera plugged in after the last Prime discovery: a device made for it (a project opened
// now) looks for the Prime cameras itself, its first open waits for that discovery and it
// streams the camera, rather than finding its source invalid and switching Running off.
TEST_F(PrimeCameraDeviceTest, ADeviceMadeForACameraPluggedInLaterFindsIt)
{
    std::shared_ptr<vxprime::TestCamera> later = manager->Add(777, "Prime 41 #777", 96, 64);
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    ASSERT_NE(device, nullptr);
    Select(*device, "Prime 41 #777");
    rapidjson::Document doc;
    doc.Parse(R"({"VideoType": 1})");
    device->ReadDeviceJson(doc);
    device->Running.SetSilently(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetFrameCounter() > 0 || !device->Running.Value(); }, [&] {
        PrimeCameraSystem::Get().Collect();
        device->RefreshStatus();
    }));
    EXPECT_TRUE(device->Running.Value()) << "the device found its camera's source invalid";
    EXPECT_TRUE(device->IsStreaming());
    EXPECT_EQ(device->GetResolution(), glm::ivec2(96, 64));
}

TEST_F(PrimeCameraDeviceTest, ACameraGoneTurnsTheDeviceOff)
{
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    Select(*device, "Prime 13 #12345");
    Start(*device);
    manager->Remove(12345);
    vxtest::LogCapture log;
    RefreshPrimeSources();
    device->RefreshStatus();
    EXPECT_FALSE(device->Running.Value());
    EXPECT_FALSE(device->IsStreaming());
    EXPECT_TRUE(log.Contains("Selected Prime device \"Prime 13 #12345\" stopped.")) << log.Text();
}

// A device that stops by itself switches Running off as an edit, when its open fails and when
// the discovery loses its camera: the undo history and the cluster's copies see it off.
TEST_F(PrimeCameraDeviceTest, AFailedOpenOrALostCameraSwitchesRunningOffForUndoAndPeers)
{
    const auto toldOff = [] {
        const auto& sent = DefaultClusterLink().sent;
        return std::count_if(sent.begin(), sent.end(), [](const SentClusterMessage& m) {
            return m.payload.find("\"Current\": false") != std::string::npos;
        });
    };
    PrimeCameraReceiverDeviceNode* invalid = AddPrime();
    controller->sources.AddSource(DeviceFamily_Prime, local->DataAddr(), "Prime 13 #99999");
    Select(*invalid, "Prime 13 #99999");
    undo->ClearHistory();
    DefaultClusterLink().sent.clear();
    invalid->Running.Set(true);
    size_t history = undo->History().size();
    invalid->RefreshStatus();
    invalid->RefreshStatus();
    EXPECT_FALSE(invalid->Running.Value());
    EXPECT_EQ(undo->History().size(), history + 1);
    EXPECT_EQ(toldOff(), 1);

    PrimeCameraReceiverDeviceNode* device = AddPrime();
    Select(*device, "Prime 13 #12345");
    Start(*device);
    history = undo->History().size();
    DefaultClusterLink().sent.clear();
    manager->Remove(12345);
    RefreshPrimeSources();
    device->RefreshStatus();
    device->RefreshStatus();
    EXPECT_FALSE(device->Running.Value());
    EXPECT_EQ(undo->History().size(), history + 1);
    EXPECT_EQ(toldOff(), 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(device->Running.Value());
}

TEST_F(PrimeCameraDeviceTest, JsonKeepsTheSettingsInOrder)
{
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    device->ObjectColor.Set(glm::vec3(0.25f, 0.5f, 1.0f));
    device->Gain.Set(PrimeVideoGainType_4Medium);
    device->AreaMax.Set(INFINITY);
    std::string text;
    {
        JsonWriter writer(text);
        device->WriteDeviceJson(writer);
    }
    const char* keys[] = {"\"Led\"",          "\"ObjectColor\"", "\"VideoType\"", "\"MJPEGQuality\"", "\"Threshold\"",
                          "\"IrFilter\"",     "\"Exposure\"",    "\"Gain\"",      "\"TextOverlay\"",  "\"MarkerOverlay\"",
                          "\"Preview\"",      "\"Undistort\"",   "\"Lens\"",      "\"Mask\"",         "\"Inverse\"",
                          "\"AreaMin\"",      "\"AreaMax\"",     "\"Aspect\"",    "\"RoundMin\"",     "\"RoundMax\"",
                          "\"Reader\""};
    size_t at = 0;
    for (const char* key : keys)
    {
        const size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in " << text;
        at = found;
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    EXPECT_DOUBLE_EQ(doc["AreaMax"].GetDouble(), 1.0);
    // The device chooses its camera by its source: its reader keeps nothing of its own.
    EXPECT_TRUE(doc["Reader"].IsObject());
    EXPECT_EQ(doc["Reader"].MemberCount(), 0u);

    PrimeCameraReceiverDeviceNode* copy = AddPrime();
    copy->ReadDeviceJson(doc);
    EXPECT_EQ(copy->ObjectColor.Value(), glm::vec3(0.25f, 0.5f, 1.0f));
    EXPECT_EQ(copy->Gain.Value(), PrimeVideoGainType_4Medium);
    EXPECT_FLOAT_EQ(copy->AreaMax.Value(), 1.0f);
    // A colour that is not three numbers is left as it was.
    rapidjson::Document bad;
    bad.Parse(R"({"ObjectColor": [1, "x", 0], "Threshold": "high"})");
    copy->ReadDeviceJson(bad);
    EXPECT_EQ(copy->ObjectColor.Value(), glm::vec3(0.25f, 0.5f, 1.0f));
    EXPECT_EQ(copy->Threshold.Value(), 200);
    // A number no float holds keeps the setting: as an infinity it would filter every object
    // out and come back from the next save as 1.
    rapidjson::Document huge;
    huge.Parse(R"({"AreaMin": 1e39, "Aspect": -1e300, "RoundMin": 0.25})");
    copy->ReadDeviceJson(huge);
    EXPECT_FLOAT_EQ(copy->AreaMin.Value(), 4.0f);
    EXPECT_FLOAT_EQ(copy->Aspect.Value(), 0.9f);
    EXPECT_FLOAT_EQ(copy->RoundMin.Value(), 0.25f);
}

// A stored object colour outside 0..1 reaches the camera held to its bytes, never wrapped
// round to another colour.
TEST_F(PrimeCameraDeviceTest, AStoredObjectColourOutsideItsRangeReachesTheCameraHeld)
{
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    struct Case
    {
        const char* json;
        int red, green, blue;
    };
    const Case cases[] = {
        {R"({"ObjectColor": [1.0, 0.5, 0.0]})", 255, 127, 0},
        {R"({"ObjectColor": [2.0, -0.5, 0.25]})", 255, 0, 63},
        {R"({"ObjectColor": [1e30, -1e30, 1.0000001]})", 255, 0, 255},
        {R"({"ObjectColor": [1e300, -1e300, 0.999]})", 255, 0, 254},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document doc;
        doc.Parse(c.json);
        ASSERT_FALSE(doc.HasParseError()) << c.json;
        device->ReadDeviceJson(doc);
        const PrimeCameraSettings s = device->reader->Settings();
        EXPECT_EQ(s.Red, c.red) << c.json;
        EXPECT_EQ(s.Green, c.green) << c.json;
        EXPECT_EQ(s.Blue, c.blue) << c.json;
    }
}

// Stored camera settings outside the ranges the panel offers reach the camera held to those
// ranges, as the gain is, never as numbers no panel could have set.
TEST_F(PrimeCameraDeviceTest, StoredCameraSettingsOutsideTheirRangesReachTheCameraHeld)
{
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    struct Case
    {
        const char* json;
        int position, mode, quality, threshold, exposure;
    };
    const Case cases[] = {
        {R"({"VideoType": 50, "MJPEGQuality": 500, "Threshold": 1000, "Exposure": 100000})", 8, 10, 100, 255, 32767},
        {R"({"VideoType": -3, "MJPEGQuality": -1, "Threshold": -7, "Exposure": -250})", 0, 0, 0, 0, 0},
        {R"({"VideoType": 7, "MJPEGQuality": 80, "Threshold": 12, "Exposure": 4000})", 7, 9, 80, 12, 4000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        rapidjson::Document doc;
        doc.Parse(c.json);
        ASSERT_FALSE(doc.HasParseError());
        device->ReadDeviceJson(doc);
        EXPECT_EQ(device->VideoType.Value(), c.position);
        EXPECT_EQ(device->MjpegQuality.Value(), c.quality);
        EXPECT_EQ(device->Threshold.Value(), c.threshold);
        EXPECT_EQ(device->Exposure.Value(), c.exposure);
        const PrimeCameraSettings s = device->reader->Settings();
        EXPECT_EQ(s.VideoType, c.mode);
        EXPECT_EQ(s.MjpegQuality, c.quality);
        EXPECT_EQ(s.Threshold, c.threshold);
        EXPECT_EQ(s.Exposure, c.exposure);
    }
}

// The pixel under the pointer on the image's far edges is the last row or column, and the
// export writes the image without moving the process's working directory.
TEST_F(PrimeCameraDeviceTest, FarEdgePixelsAndTheExportStayInside)
{
    cv::Mat frame(4, 3, CV_8UC1, cv::Scalar(0));
    frame.at<uint8_t>(3, 2) = 77;
    int value = -1;
    ASSERT_TRUE(FramePixelAt(frame, 1.0f, 1.0f, value));
    EXPECT_EQ(value, 77);

    PrimeCameraReceiverDeviceNode* device = AddPrime();
    device->Name.SetSilently("PrimeExportCheck");
    Select(*device, "Prime 13 #12345");
    Start(*device);
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetPreviewCount() > 0; }, [&] {
        device->Update(nullptr);
        device->RefreshStatus();
    }));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vx_prime_export_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    SetCurrentProjectPath(folder / "Show.vx");
    const std::filesystem::path before = std::filesystem::current_path();
    const std::string written = device->ExportImage();
    SetCurrentProjectPath({});
    EXPECT_FALSE(written.empty());
    EXPECT_TRUE(std::filesystem::exists(written)) << written;
    EXPECT_EQ(std::filesystem::current_path(), before);
    std::filesystem::remove_all(folder);
}

// The inspector in real interface frames: while streaming in object mode it shows the source,
// the connection, the marker count, the preview with its export and the object filter; with
// Running off the source choice and "No preview".
TEST_F(PrimeCameraDeviceTest, TheInspectorShowsTheStreamAndTheObjectFilter)
{
    camera->SetMarkers({{20.0f, 20.0f, 7}, {80.0f, 64.0f, 9}, {40.0f, 90.0f, 0}});
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    device->VideoType.Set(2);
    Select(*device, "Prime 13 #12345");
    Start(*device);
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->MarkerCount() == 3 && device->GetPreviewCount() > 0; }, [&] {
        device->Update(nullptr);
        device->RefreshStatus();
    }));
    HeadlessImGui imgui{ImVec2(800, 1600)};
    const auto panel = [&] {
        std::string text;
        imgui.Frame([&] {
            ImGui::SetNextWindowSize(ImVec2(400, 1500));
            ImGui::Begin("Inspector");
            text = TextDrawnBy([&] { device->DrawSettings(); });
            ImGui::End();
        });
        return text;
    };
    std::string text = panel();
    for (const char* line : {"Reader: Prime 13 #12345", "Status: Connected", "Number of objects: 3", "Export image",
                             "ObjectMode", "Object filter:", "Area Min [px]", "Marker overlay", "1:Low"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("MJPEG quality"), std::string::npos);

    device->Running.Set(false);
    device->RefreshStatus();
    device->Update(nullptr);
    text = panel();
    EXPECT_NE(text.find("No preview"), std::string::npos) << text;
    EXPECT_NE(text.find("Refresh"), std::string::npos) << text;
    EXPECT_EQ(text.find("Status: Connected"), std::string::npos) << text;
}

// "Identify" hands the streaming camera's reader the identify blink (the reader's own tests
// follow the blink on the ring to its end); while Running is off the button does nothing.
TEST_F(PrimeCameraDeviceTest, IdentifyReachesTheReaderOnlyWhileRunning)
{
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    Select(*device, "Prime 13 #12345");
    Start(*device);
    HeadlessImGui imgui{ImVec2(800, 1600)};
    ImGuiID windowId = InspectorFrame(imgui, *device);
    const ImGuiID button = ImHashStr("Identify", 0, windowId);
    // The button is looked for in the state it is pressed in: the rows above it differ while
    // the camera streams and while it does not (and a disabled button takes no hover).
    const auto locate = [&] {
        ImVec2 found(-1.0f, -1.0f);
        for (ImVec2 p(12.0f, 2.0f); p.y < 300.0f && found.x < 0.0f; p.y += 3.0f)
        {
            imgui.Mouse(p, false);
            InspectorFrame(imgui, *device);
            if (GImGui->HoveredId == button) found = p;
        }
        return found;
    };
    const auto click = [&](ImVec2 at) {
        imgui.Mouse(at, false);
        InspectorFrame(imgui, *device);
        imgui.Mouse(at, true);
        InspectorFrame(imgui, *device);
        imgui.Mouse(at, false);
        InspectorFrame(imgui, *device);
    };
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->IsStreaming(); }, [&] { device->RefreshStatus(); }));
    const ImVec2 whileStreaming = locate();
    ASSERT_GE(whileStreaming.x, 0.0f) << "no Identify button";

    device->Running.Set(false);
    device->RefreshStatus();
    click(whileStreaming);
    EXPECT_FALSE(device->reader->Identifying());
    EXPECT_EQ(device->reader->LedMode(), 0);

    device->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->IsStreaming(); }, [&] { device->RefreshStatus(); }));
    const ImVec2 at = locate();
    ASSERT_GE(at.x, 0.0f) << "no Identify button";
    click(at);
    EXPECT_TRUE(device->reader->Identifying());
    EXPECT_EQ(device->reader->LedMode(), 1);
}

// With "Generate preview" off the preview stays as it is frame after frame; "Refresh texture"
// takes the next new frame into it once.
TEST_F(PrimeCameraDeviceTest, RefreshTextureTakesOneFrameIntoAPreviewThatIsNotGenerated)
{
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    Select(*device, "Prime 13 #12345");
    Start(*device);
    const auto step = [&] {
        device->Update(nullptr);
        device->RefreshStatus();
    };
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetPreviewCount() > 0; }, step));
    device->Preview.Set(false);
    HeadlessImGui imgui{ImVec2(800, 1600)};
    const ImGuiID windowId = InspectorFrame(imgui, *device);
    const ImGuiID button = ImHashStr("Refresh texture##okulStream", 0, windowId);
    ImVec2 at(-1.0f, -1.0f);
    for (ImVec2 p(12.0f, 2.0f); p.y < 1500.0f && at.x < 0.0f; p.y += 3.0f)
    {
        imgui.Mouse(p, false);
        InspectorFrame(imgui, *device);
        if (GImGui->HoveredId == button) at = p;
    }
    ASSERT_GE(at.x, 0.0f) << "no Refresh texture button";

    // New frames arrive, the preview keeps its picture.
    step();
    const int shown = device->GetPreviewCount();
    const int frame = device->GetFrameCounter();
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetFrameCounter() >= frame + 3; }, step));
    EXPECT_EQ(device->GetPreviewCount(), shown);

    imgui.Mouse(at, true);
    InspectorFrame(imgui, *device);
    imgui.Mouse(at, false);
    InspectorFrame(imgui, *device);
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetPreviewCount() == shown + 1; }, step));
    const int after = device->GetFrameCounter();
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetFrameCounter() >= after + 3; }, step));
    EXPECT_EQ(device->GetPreviewCount(), shown + 1);
}

// Holding Ctrl over the preview reads the pixel under the pointer while the button is down; the
// mask areas stay drawn and editable the rest of the time, Ctrl held or not.
TEST_F(PrimeCameraDeviceTest, CtrlReadsThePixelOnlyWhileTheButtonIsDownAndTheMaskStaysDrawn)
{
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    Select(*device, "Prime 13 #12345");
    Start(*device);
    device->Mask.Set(true);
    VXSimplePolygon* area = device->AddMaskArea();
    area->Nodes.items = {glm::vec2(0.2f, 0.2f), glm::vec2(0.6f, 0.6f)};
    ASSERT_TRUE(vxtest::StepUntil([&] { return device->GetPreviewCount() > 0; }, [&] {
        device->Update(nullptr);
        device->RefreshStatus();
    }));
    HeadlessImGui imgui{ImVec2(800, 1600)};
    ImVec2 imageMin(0, 0), imageMax(0, 0);
    int editorVertices = -1;
    bool tooltipShown = false;
    std::string text;
    const auto frame = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 1500));
            ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            text = TextDrawnBy([&] { device->DrawSettings(); });
            ImGui::End();
            editorVertices = -1;
            tooltipShown = false;
            for (ImGuiWindow* w : GImGui->Windows)
                if (w->Active && std::string(w->Name).rfind("##Tooltip", 0) == 0) tooltipShown = true;
            for (ImGuiWindow* w : GImGui->Windows)
                if (std::string(w->Name).find("polygonEditor") != std::string::npos)
                {
                    editorVertices = w->DrawList->VtxBuffer.Size;
                    imageMin = w->InnerRect.Min;
                    imageMax = w->InnerRect.Max;
                }
        });
    };
    ImGuiIO& io = ImGui::GetIO();
    const auto at = [&](ImVec2 p, bool ctrl, bool down) {
        io.KeyCtrl = ctrl;
        imgui.Mouse(p, down);
        frame();
        frame();
    };
    const ImVec2 away(790.0f, 1590.0f);
    at(away, false, false);
    ASSERT_GT(editorVertices, 0) << text;
    const int drawnWithoutCtrl = editorVertices;
    struct Case
    {
        const char* what;
        bool ctrl, onImage, down;
        bool valueShown;
    };
    const Case cases[] = {
        {"Ctrl held, pointer away", true, false, false, false},
        {"Ctrl held over the image, button up", true, true, false, false},
        {"button down over the image without Ctrl", false, true, true, false},
        {"Ctrl held over the image, button down", true, true, true, true},
    };
    for (const Case& c : cases)
    {
        // A spot of the image outside the area and its handles.
        const ImVec2 spot(imageMin.x + 0.9f * (imageMax.x - imageMin.x), imageMin.y + 0.1f * (imageMax.y - imageMin.y));
        at(away, false, false);
        at(c.onImage ? spot : away, c.ctrl, c.down);
        // The pixel's value is the only tooltip the image gives.
        EXPECT_EQ(tooltipShown, c.valueShown) << c.what;
        if (!c.valueShown)
        {
            EXPECT_EQ(editorVertices, drawnWithoutCtrl) << c.what;
        }
        at(c.onImage ? spot : away, false, false);
    }
    EXPECT_EQ(area->Nodes.items[0], glm::vec2(0.2f, 0.2f));
    EXPECT_EQ(area->Nodes.items[1], glm::vec2(0.6f, 0.6f));

    // An area being dragged when Ctrl comes down goes on with the drag to the pointer.
    const auto onImage = [&](float u, float v) {
        return ImVec2(imageMin.x + u * (imageMax.x - imageMin.x), imageMin.y + v * (imageMax.y - imageMin.y));
    };
    at(onImage(0.4f, 0.4f), false, false);
    at(onImage(0.4f, 0.4f), false, true);
    at(onImage(0.45f, 0.4f), false, true);
    at(onImage(0.5f, 0.4f), true, true);
    EXPECT_FALSE(tooltipShown);
    at(onImage(0.5f, 0.4f), true, false);
    io.KeyCtrl = false;
    frame();
    EXPECT_NEAR(area->Nodes.items[0].x, 0.3f, 0.02f);
    EXPECT_NEAR(area->Nodes.items[1].x, 0.7f, 0.02f);
    EXPECT_NEAR(area->Nodes.items[0].y, 0.2f, 0.02f);
}

// A drag in the inspector's object settings reaches the camera while it lasts and is one undo
// step when it ends, for the object colour as for the object filter's fields.
TEST_F(PrimeCameraDeviceTest, ADraggedObjectSettingIsOneUndoStep)
{
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    device->VideoType.SetSilently(2);
    HeadlessImGui imgui{ImVec2(800, 1600)};
    ImGuiID windowId = 0;
    const auto frame = [&] { windowId = InspectorFrame(imgui, *device); };
    const auto mouse = [&](ImVec2 p, bool down) {
        imgui.Mouse(p, down);
        frame();
    };
    // Moves the pointer along the row (or down the column) until the widget is hovered.
    const auto find = [&](ImGuiID id, ImVec2 from, ImVec2 step, ImVec2& at) {
        for (ImVec2 p = from; p.x < 400.0f && p.y < 1500.0f; p = ImVec2(p.x + step.x, p.y + step.y))
        {
            mouse(p, false);
            if (GImGui->HoveredId == id)
            {
                at = p;
                return true;
            }
        }
        return false;
    };
    frame();
    struct Case
    {
        const char* widget;  // the colour editor or the field
        const char* part;    // the colour's component field, or null for a field of its own
        std::function<float()> value;
        std::function<float()> reader;  // what the capture thread is handed
    };
    const Case cases[] = {
        {"Object color", "##Z", [&] { return device->ObjectColor.Value().b; },
         [&] { return float(device->reader->Settings().Blue); }},
        {"Area Min [px]", nullptr, [&] { return device->AreaMin.Value(); },
         [&] { return device->reader->Settings().AreaMin; }},
    };
    for (const Case& c : cases)
    {
        const ImGuiID widgetId = ImHashStr(c.widget, 0, windowId);
        // A colour editor's first component field sits at the row's left edge.
        const ImGuiID rowId = c.part ? ImHashStr("##X", 0, widgetId) : widgetId;
        ImVec2 row, at;
        ASSERT_TRUE(find(rowId, ImVec2(12.0f, 2.0f), ImVec2(0.0f, 3.0f), row)) << c.widget;
        at = row;
        if (c.part)
        {
            ASSERT_TRUE(find(ImHashStr(c.part, 0, widgetId), row, ImVec2(4.0f, 0.0f), at)) << c.widget;
        }

        undo->ClearHistory();
        const float start = c.value(), handed = c.reader();
        mouse(at, false);
        mouse(at, true);
        for (int i = 1; i <= 8; ++i) mouse(ImVec2(at.x + 5.0f * i, at.y), true);
        EXPECT_GT(c.value(), start) << c.widget << ": the drag changes the setting";
        EXPECT_GT(c.reader(), handed) << c.widget << ": and the camera follows it while it lasts";
        mouse(ImVec2(at.x + 40.0f, at.y), false);
        frame();
        EXPECT_EQ(undo->History().size(), 1u) << c.widget;
        undo->Undo();
        EXPECT_FLOAT_EQ(c.value(), start) << c.widget << ": one undo gives back the value before the drag";
    }
}

// The Okul camera device takes a Prime reader as its third reader kind.
TEST_F(PrimeCameraDeviceTest, TheOkulCameraReadsAPrimeCamera)
{
    auto* okul = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    rapidjson::Document doc;
    doc.Parse(R"({"OkulType": 3, "Reader": {}})");
    okul->ReadDeviceJson(doc);
    ASSERT_TRUE(dynamic_cast<PrimeReader*>(okul->GetReader().get()));
    std::shared_ptr<OkulReader> reader = std::make_shared<OkulReader>();
    const int choice = static_cast<int>(DiscoveredVimbaCameras().size() + DiscoveredDahengCameras().size()) + 1;
    ASSERT_TRUE(ChooseOkulCamera(okul->Reader, choice));
    ASSERT_EQ(okul->GetReader()->CameraKind, OkulCameraKind_Prime);
    EXPECT_EQ(okul->GetReader()->SelectedCameraId, "12345");
    okul->Running.Set(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return okul->GetFrameCounter() > 0; }, [&] { okul->RefreshStatus(); }));
    EXPECT_EQ(okul->Frame.size(), cv::Size(160, 128));
    okul->Running.Set(false);
    okul->RefreshStatus();
    okul->RefreshStatus();
    EXPECT_FALSE(okul->IsStreaming());

    // The Okul camera keeps its Prime camera in the project; a copy read back selects it.
    std::string text;
    {
        JsonWriter writer(text);
        okul->WriteDeviceJson(writer);
    }
    EXPECT_NE(text.find("\"OkulType\": 3"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Selected\": \"12345\""), std::string::npos) << text;
    auto* copy = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    rapidjson::Document saved;
    saved.Parse(text.c_str());
    copy->ReadDeviceJson(saved);
    ASSERT_TRUE(copy->GetReader()->SelectedCamera);
    EXPECT_EQ(copy->GetReader()->SelectedCameraId, "12345");
    RemoveObject(copy);
    RemoveObject(okul);
}
}  // namespace

// A number typed into a camera field reaches the camera as it is typed and is one undo step.
TEST_F(PrimeCameraDeviceTest, ATypedCameraSettingIsOneUndoStep)
{
    PrimeCameraReceiverDeviceNode* device = AddPrime();
    HeadlessImGui imgui{ImVec2(800, 1600)};
    ImGuiID windowId = 0;
    const auto frame = [&] { windowId = InspectorFrame(imgui, *device); };
    frame();
    struct Case
    {
        const char* field;
        const char* typed;
        int expected;
        std::function<int()> value;
        std::function<int()> reader;
    };
    const Case cases[] = {
        {"Threshold", "180", 180, [&] { return int(device->Threshold.Value()); },
         [&] { return int(device->reader->Settings().Threshold); }},
        {"Exposure", "4321", 4321, [&] { return int(device->Exposure.Value()); },
         [&] { return int(device->reader->Settings().Exposure); }},
    };
    for (const Case& c : cases)
    {
        const ImGuiID id = ImHashStr(c.field, 0, windowId);
        ImVec2 at;
        bool found = false;
        for (ImVec2 p(12.0f, 2.0f); p.y < 1500.0f && !found; p.y += 3.0f)
        {
            imgui.Mouse(p, false);
            frame();
            if (GImGui->HoveredId == id)
            {
                at = p;
                found = true;
            }
        }
        ASSERT_TRUE(found) << c.field;
        undo->ClearHistory();
        const int before = c.value();
        // A double click opens the field for typing with its text selected.
        for (int click = 0; click < 2; ++click)
        {
            imgui.Mouse(at, true);
            frame();
            imgui.Mouse(at, false);
            frame();
        }
        ASSERT_EQ(GImGui->ActiveId, id) << c.field << ": the field takes the typing";
        ImGuiIO& io = ImGui::GetIO();
        for (const char* ch = c.typed; *ch; ++ch)
        {
            io.AddInputCharacter(static_cast<unsigned>(*ch));
            frame();
        }
        io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
        io.KeysDown[UiKey_Enter] = true;
        frame();
        io.KeysDown[UiKey_Enter] = false;
        frame();
        frame();
        EXPECT_EQ(c.value(), c.expected) << c.field;
        EXPECT_EQ(c.reader(), c.expected) << c.field << ": the camera is given the typed value";
        EXPECT_EQ(undo->History().size(), 1u) << c.field << ": one typed number, one undo step";
        undo->Undo();
        EXPECT_EQ(c.value(), before) << c.field << ": one undo gives back the value before the typing";
    }
}
