// The two camera families through their libraries: without a library (this machine) nothing
// is listed and a reader made from a project keeps its settings but never streams; with the
// rig's cameras installed as the library the search lists them, a camera chosen streams into
// an Okul camera device with the project's preset applied, and a camera that goes missing (or
// "None" chosen) turns the device's Running off.
#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulCameraReaders.h"
#include "calibration/cameras/OkulCamerasRegistration.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "support/GlObjectWorld.h"
#include "support/StepUntil.h"
#include "support/rig/VirtualRig.h"
#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace
{
class OkulCameraFamiliesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(vxtest::OpenGlObjectWorld(gl));
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Okul, RegisterOkulCameras, [] {});
        rig = vxtest::MakeLitWallRig(glm::ivec2(128, 128), glm::ivec2(32, 24), 50.0,
                                     [this] { return cv::Mat(24, 32, CV_8UC1, cv::Scalar(shown)); });
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        vxvimba::SetVimbaSystem(nullptr);
        vxdaheng::SetGalaxySystem(nullptr);
        registrar.reset();
        ResetOkulCameraBackEnds();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    static vxtest::RigPinhole View(glm::ivec2 size)
    {
        return vxtest::RigPinhole::LookAt(glm::vec3(0, 0, 2.2f), glm::vec3(0.0f), size, 40.0);
    }
    static std::string Json(OkulReader& reader)
    {
        std::string out;
        JsonWriter writer(out);
        reader.WriteJson(writer);
        return out;
    }
    static void Steps(OkulCameraDeviceNode& node, int count)
    {
        for (int i = 0; i < count; ++i) node.RefreshStatus();
    }

    vxapp::EglHeadlessContext gl;
    std::unique_ptr<Registrar> registrar;
    std::shared_ptr<vxtest::VirtualRig> rig;
    int shown = 255;  // the projector's grey level
};

TEST_F(OkulCameraFamiliesTest, WithoutTheLibrariesNothingIsListedAndReadersKeepTheirSettings)
{
    CapturedLog log;
    EXPECT_TRUE(SearchOkulDevices());
    EXPECT_TRUE(log.Has("Okul", "0 Okul devices found"));
    EXPECT_EQ(OkulCameraFamilyStatus(OkulCameraKind_Vimba), "not available");
    EXPECT_EQ(OkulCameraFamilyStatus(OkulCameraKind_Daheng), "not available");
    EXPECT_TRUE(DiscoveredVimbaCameras().empty());
    EXPECT_TRUE(DiscoveredDahengCameras().empty());
    EXPECT_STREQ(vxvimba::VimbaErrorText(-13), "Other error");
    EXPECT_STREQ(vxvimba::VimbaErrorText(-16), "No transport layers are found ");

    struct Case
    {
        OkulCameraKind kind;
        const char* stored;
        bool lensMembers;
    };
    const Case cases[] = {
        {OkulCameraKind_Vimba,
         R"({"Selected":"DEV_1","Settings":[{"Name":"3DCal","FlipX":true,"FlipY":false,"Exposure":25000.0,"Gain":2.0,"Gamma":0.75}],"Settings.Limits":[10.0,500000.0,0.0,32.0,0.25,4.0],"Settings.Index":0})",
         false},
        {OkulCameraKind_Daheng,
         R"({"Selected":"DH-1","Settings":[{"Name":"3DCal","FlipX":false,"FlipY":true,"Exposure":30000.0,"Gain":0.0,"Gamma":1.0}],"Settings.Limits":[20.0,1000000.0,0.0,24.0],"Settings.Index":0,"Lens":0,"Undistort":false})",
         true},
    };
    for (const Case& c : cases)
    {
        std::shared_ptr<OkulReader> reader = MakeOkulReaderOfKind(c.kind);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->CameraKind, c.kind);
        reader->SetLens(0);
        rapidjson::Document doc;
        doc.Parse(c.stored);
        reader->ReadJson(doc);
        // No camera is open, so applying the stored preset wrote nothing and nothing failed.
        EXPECT_EQ(reader->Log.Text(), "");
        EXPECT_EQ(reader->SelectedCameraId, doc["Selected"].GetString());
        EXPECT_EQ(reader->SelectedCamera, nullptr);
        EXPECT_FALSE(reader->StartStream());
        // Written back as it was stored (in the writer's spacing).
        std::string expected;
        JsonWriter writer(expected);
        WriteJsonValue(writer, doc);
        EXPECT_EQ(Json(*reader), expected);
        EXPECT_EQ(Json(*reader).find("\"Lens\"") != std::string::npos, c.lensMembers);
    }
    EXPECT_EQ(MakeOkulReaderOfKind(OkulCameraKind_None), nullptr);
}

TEST_F(OkulCameraFamiliesTest, AnAlliedVisionRigCameraIsListedChosenAndStreamsWithTheProjectsPreset)
{
    auto library = std::make_unique<vxtest::RigVimbaCameras>(rig);
    vxtest::RigVimbaCameras* cameras = library.get();
    cameras->Add("DEV_A", "Mako G-507B", View(glm::ivec2(96, 72)));
    cameras->Add("DEV_B", "Mako G-507B", View(glm::ivec2(64, 48)));
    vxvimba::SetVimbaSystem(std::move(library));

    auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    EXPECT_EQ(OkulCameraFamilyStatus(OkulCameraKind_Vimba), "2 found");
    ASSERT_EQ(DiscoveredVimbaCameras().size(), 2u);
    EXPECT_EQ(DiscoveredVimbaCameras()[0]->Name, "Mako G-507B");
    ASSERT_TRUE(ChooseOkulCamera(node->Reader, 1));
    ASSERT_EQ(node->GetReader()->CameraKind, OkulCameraKind_Vimba);
    EXPECT_EQ(node->GetReader()->SelectedCameraId, "DEV_A");

    // The project's settings: the second preset, pending until the stream starts.
    rapidjson::Document doc;
    doc.Parse(R"({"Selected":"DEV_A","Settings":[{"Name":"3DCal","Exposure":30000.0},{"Name":"Projector calibration","FlipX":true,"Exposure":800.0,"Gain":8.0,"Gamma":2.0}],"Settings.Index":1})");
    node->GetReader()->ReadJson(doc);
    EXPECT_TRUE(node->GetReader()->SettingsPending);
    node->Running.Set(true);
    Steps(*node, 2);
    ASSERT_TRUE(node->IsStreaming());
    // The capture thread sets the camera up, then takes the start's frame.
    ASSERT_TRUE(vxtest::StepRigDevice(*node, *cameras, [&] { return node->GetFrameCounter() == 1; }));
    EXPECT_FALSE(node->IsIn3DCalPreset());
    EXPECT_EQ(cameras->pixelFormat, 0x01080001);
    EXPECT_EQ(cameras->cameras[0].floats["ExposureTimeAbs"], 800.0);
    EXPECT_EQ(cameras->cameras[0].floats["Gamma"], 2.0);
    EXPECT_TRUE(cameras->cameras[0].bools["ReverseX"]);
    EXPECT_FALSE(node->GetReader()->SettingsPending);
    // The start's frame, then one per request.
    EXPECT_EQ(node->GetFrameCounter(), 1);
    EXPECT_EQ(node->GetResolution(), glm::ivec2(96, 72));
    EXPECT_EQ(node->Frame.size(), cv::Size(96, 72));
    ASSERT_TRUE(vxtest::GrabRigFrame(*node, *cameras));
    EXPECT_EQ(node->GetFrameCounter(), 2);
    EXPECT_EQ(cameras->images.load(), 2);
    // A black picture (its first byte 0, like a dark calibration pattern) is a frame too.
    shown = 0;
    ASSERT_TRUE(vxtest::GrabRigFrame(*node, *cameras));
    EXPECT_EQ(node->GetFrameCounter(), 3);
    EXPECT_EQ(cv::countNonZero(node->Frame), 0);
    shown = 255;
    // A search while streaming lists the cameras again without restarting the library under
    // the open camera.
    SearchOkulDevices();
    EXPECT_EQ(cameras->startups, 1);
    Steps(*node, 2);
    EXPECT_TRUE(node->IsStreaming());
    // The camera's limits are what the settings keep.
    const std::string written = Json(*node->GetReader());
    EXPECT_NE(written.find("\"Settings.Limits\": [20.0, 1000000.0, 0.0, 24.0, 0.25, 4.0]"), std::string::npos) << written;

    // Unplugged: the next search stops the stream, forgets the camera, and Running goes off.
    cameras->Plug("DEV_A", false);
    SearchOkulDevices();
    EXPECT_FALSE(node->IsStreaming());
    EXPECT_EQ(node->GetReader()->SelectedCamera, nullptr);
    Steps(*node, 2);
    EXPECT_FALSE(node->Running.Value());

    // The other camera chosen and started; "None" in the combo turns Running off again.
    ASSERT_TRUE(ChooseOkulCamera(node->Reader, 1));
    EXPECT_EQ(node->GetReader()->SelectedCameraId, "DEV_B");
    node->Running.Set(true);
    Steps(*node, 2);
    ASSERT_TRUE(node->IsStreaming());
    ASSERT_TRUE(vxtest::StepRigDevice(*node, *cameras, [&] { return node->GetResolution() != glm::ivec2(0, 0); }));
    EXPECT_EQ(node->GetResolution(), glm::ivec2(64, 48));
    ASSERT_TRUE(ChooseOkulCamera(node->Reader, 0));
    Steps(*node, 2);
    EXPECT_FALSE(node->Running.Value());
    EXPECT_FALSE(node->IsStreaming());

    // A second camera device searches again without starting the library again; the last one
    // to go shuts the library down.
    auto* second = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    EXPECT_EQ(cameras->startups, 1);
    EXPECT_EQ(OkulCameraLibrary::Get().LiveCameraNodes, 2);
    RemoveObject(second);
    EXPECT_TRUE(cameras->started);
    RemoveObject(node);
    EXPECT_FALSE(cameras->started);
    EXPECT_EQ(OkulCameraLibrary::Get().LiveCameraNodes, 0);
}

// The Daheng reader takes its images on a capture thread of its own, one per request: each
// request gives a frame (a dark one too), none is asked for on the main thread, and the counter
// runs to 128 and starts again at 0.
TEST_F(OkulCameraFamiliesTest, ADahengRigCameraTakesOneImagePerRequestAndCountsThemRound)
{
    auto library = std::make_unique<vxtest::RigGalaxyCameras>(rig);
    library->Add("DH-7", "MER-500", View(glm::ivec2(32, 24)));
    vxtest::RigGalaxyCameras& cameras = *library;
    vxdaheng::SetGalaxySystem(std::move(library));
    auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    ASSERT_EQ(DiscoveredDahengCameras().size(), 1u);
    ASSERT_TRUE(ChooseOkulCamera(node->Reader, 1));
    ASSERT_EQ(node->GetReader()->CameraKind, OkulCameraKind_Daheng);
    node->Running.Set(true);
    ASSERT_TRUE(vxtest::StepRigDevice(*node, cameras, [&] { return node->GetFrameCounter() == 1; }));
    ASSERT_TRUE(node->IsStreaming());
    auto& reader = dynamic_cast<DahengReader&>(*node->GetReader());
    EXPECT_TRUE(reader.CaptureThreadRunning());
    const std::string log = reader.Log.Text();
    for (const char* line : {"Requesting image data ...", "Data received ...", "Converting data ...", "Done"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(node->Frame.size(), cv::Size(32, 24));

    // A black picture is a frame like any other.
    shown = 0;
    ASSERT_TRUE(vxtest::GrabRigFrame(*node, cameras));
    EXPECT_EQ(cv::countNonZero(node->Frame), 0);
    shown = 255;

    int last = node->GetFrameCounter();
    bool wrapped = false;
    for (int i = 0; i < 140 && !wrapped; ++i)
    {
        ASSERT_TRUE(vxtest::GrabRigFrame(*node, cameras));
        const int now = node->GetFrameCounter();
        EXPECT_LE(now, 128);
        if (now < last) wrapped = true;
        last = now;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(cameras.requestsFromMainThread.load(), 0);

    // A feature the camera refuses fails the write, and the preset's application says why.
    EXPECT_EQ(cameras.inits, 1);
    cameras.cameras[0].refuses = "Gain";
    EXPECT_FALSE(reader.WriteFeatures());
    reader.Log.Clear();
    EXPECT_TRUE(reader.ApplyPreset());
    EXPECT_NE(reader.Log.Text().find("Gain refused"), std::string::npos);
    cameras.cameras[0].refuses.clear();
    EXPECT_TRUE(reader.WriteFeatures());

    node->Running.Set(false);
    Steps(*node, 2);  // Running taken over, then the stream stopped
    EXPECT_FALSE(reader.CaptureThreadRunning());
    EXPECT_FALSE(cameras.cameras[0].open);
}

// The Daheng camera is set up as the calibration takes its pictures: 8-bit grey, a 3 s heartbeat,
// stream 0 grabbing single frames; each picture is one acquisition started by its command; the
// features are written with the stream closed; the stream is stopped and closed before the device.
TEST_F(OkulCameraFamiliesTest, ADahengCameraIsSetUpForSingleGreyFramesAndEachImageIsOneAcquisition)
{
    auto library = std::make_unique<vxtest::RigGalaxyCameras>(rig);
    library->Add("DH-7", "MER-500", View(glm::ivec2(32, 24)));
    vxtest::RigGalaxyCameras& cameras = *library;
    vxdaheng::SetGalaxySystem(std::move(library));
    auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    ASSERT_TRUE(ChooseOkulCamera(node->Reader, 1));
    node->Running.Set(true);
    ASSERT_TRUE(vxtest::StepRigDevice(*node, cameras, [&] { return node->GetFrameCounter() == 1; }));
    ASSERT_TRUE(vxtest::GrabRigFrame(*node, cameras));
    auto& reader = dynamic_cast<DahengReader&>(*node->GetReader());

    std::vector<std::string> calls = cameras.Calls();
    const std::vector<std::string> setUp = {"OpenDevice DH-7",
                                            "SetEnum DH-7 PixelFormat=Mono8",
                                            "SetInt DH-7 GevHeartbeatTimeout=3000",
                                            "OpenStream DH-7",
                                            "SetEnum DH-7 AcquisitionMode=SingleFrame",
                                            "StartGrabbing DH-7"};
    ASSERT_GE(calls.size(), setUp.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(setUp.size())), setUp);
    int images = 0;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        if (calls[i] != "CaptureImage DH-7") continue;
        ++images;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(calls[i - 1], "ExecuteCommand DH-7 AcquisitionStart") << i;
    }
    EXPECT_GE(images, 2);

    // Features go to the camera with its stream closed, which is opened and started again.
    cameras.ClearCalls();
    EXPECT_TRUE(reader.WriteFeatures());
    calls = cameras.Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "StopGrabbing DH-7");
    EXPECT_EQ(calls[1], "CloseStream DH-7");
    EXPECT_EQ(calls[calls.size() - 2], "OpenStream DH-7");
    EXPECT_EQ(calls.back(), "StartGrabbing DH-7");
    ASSERT_TRUE(vxtest::GrabRigFrame(*node, cameras));  // pictures still come

    cameras.ClearCalls();
    node->Running.Set(false);
    Steps(*node, 2);
    calls = cameras.Calls();
    EXPECT_EQ(calls, (std::vector<std::string>{"StopGrabbing DH-7", "CloseStream DH-7", "CloseDevice DH-7"}));
}

// The camera libraries go down with the last camera device; a reader still held elsewhere (a
// calibration tool's share) is stopped first, so no camera is open across the shut-down.
TEST_F(OkulCameraFamiliesTest, NoCameraStaysOpenAcrossTheLibrariesShutDown)
{
    auto library = std::make_unique<vxtest::RigGalaxyCameras>(rig);
    library->Add("DH-7", "MER-500", View(glm::ivec2(32, 24)));
    vxtest::RigGalaxyCameras& cameras = *library;
    vxdaheng::SetGalaxySystem(std::move(library));
    auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    ASSERT_TRUE(ChooseOkulCamera(node->Reader, 1));
    node->Running.Set(true);
    ASSERT_TRUE(vxtest::StepRigDevice(*node, cameras, [&] { return node->GetFrameCounter() == 1; }));
    std::shared_ptr<OkulReader> held = node->GetReader();
    // The node's reader is replaced by one that never streamed; the held one still streams.
    node->Reader = std::make_shared<OkulReader>();
    ASSERT_TRUE(held->Streaming.load());
    RemoveObject(node);
    EXPECT_FALSE(cameras.initialised);
    EXPECT_EQ(cameras.uninitsWithOpenCameras, 0);
    EXPECT_FALSE(held->Streaming.load());
}

// A search keeps the record of a camera found again (matched by serial number), even when
// the library lists it under another id; a Daheng camera gone stays listed, marked not found,
// and cannot be started.
TEST_F(OkulCameraFamiliesTest, SearchesKeepTheRecordsOfCamerasFoundAgain)
{
    auto vimba = std::make_unique<vxtest::RigVimbaCameras>(rig);
    vimba->Add("DEV_A", "Mako", View(glm::ivec2(32, 24)));
    vxtest::RigVimbaCameras& vimbaCameras = *vimba;
    vxvimba::SetVimbaSystem(std::move(vimba));
    auto daheng = std::make_unique<vxtest::RigGalaxyCameras>(rig);
    daheng->Add("DH-7", "MER-500", View(glm::ivec2(32, 24)));
    vxtest::RigGalaxyCameras& dahengCameras = *daheng;
    vxdaheng::SetGalaxySystem(std::move(daheng));
    auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    ASSERT_EQ(DiscoveredVimbaCameras().size(), 1u);
    ASSERT_EQ(DiscoveredDahengCameras().size(), 1u);
    const OkulCameraRecord* vimbaRecord = DiscoveredVimbaCameras()[0].get();
    const OkulCameraRecord* dahengRecord = DiscoveredDahengCameras()[0].get();
    SearchOkulDevices();
    EXPECT_EQ(DiscoveredVimbaCameras()[0].get(), vimbaRecord);
    EXPECT_EQ(DiscoveredDahengCameras()[0].get(), dahengRecord);

    // The Allied Vision library lists the camera under a new id, same serial.
    vimbaCameras.cameras[0].serial = "DEV_A-SN";
    vimbaCameras.cameras[0].id = "DEV_A2";
    SearchOkulDevices();
    ASSERT_EQ(DiscoveredVimbaCameras().size(), 1u);
    EXPECT_EQ(DiscoveredVimbaCameras()[0].get(), vimbaRecord);
    EXPECT_EQ(vimbaRecord->Id, "DEV_A2");

    ASSERT_TRUE(ChooseOkulCamera(node->Reader, 2));
    std::shared_ptr<OkulReader> reader = node->GetReader();
    ASSERT_EQ(reader->SelectedCamera, dahengRecord);
    dahengCameras.cameras[0].plugged = false;
    SearchOkulDevices();
    ASSERT_EQ(DiscoveredDahengCameras().size(), 1u);
    EXPECT_EQ(DiscoveredDahengCameras()[0].get(), dahengRecord);
    EXPECT_TRUE(dahengRecord->NotFound);
    EXPECT_TRUE(reader->ClosedByReader);
    EXPECT_EQ(reader->SelectedCamera, nullptr);
    reader->SelectCamera(static_cast<DahengCameraRecord*>(DiscoveredDahengCameras()[0].get()));
    EXPECT_FALSE(reader->StartStream());
    dahengCameras.cameras[0].plugged = true;
    SearchOkulDevices();
    EXPECT_FALSE(dahengRecord->NotFound);
    EXPECT_EQ(DiscoveredDahengCameras()[0].get(), dahengRecord);
    RemoveObject(node);
}
// One Allied Vision camera, "DEV_F", whose library answers each call with the code the test
// sets: 0 for all of them until a case makes one fail.
class FaultyVimba final : public vxvimba::VimbaSystem
{
public:
    bool Available() const override { return true; }
    int Startup() override { return vxvimba::Vimba_Success; }
    int GetCameras(std::vector<vxvimba::CameraInfo>& out) override
    {
        out.clear();
        if (listCode != vxvimba::Vimba_Success) return listCode;
        out.push_back({"DEV_F", "Manta", "Manta G-125B", "SN-F"});
        return vxvimba::Vimba_Success;
    }
    int OpenCamera(const std::string&) override { return openCode; }
    int CloseCamera(const std::string&) override { return vxvimba::Vimba_Success; }
    int GetFeatureNames(const std::string&, std::vector<std::string>& names) override
    {
        names = {"ReverseX", "ReverseY", "ExposureTimeAbs", "Gain", "Gamma", "PixelFormat"};
        return vxvimba::Vimba_Success;
    }
    int GetBool(const std::string&, const std::string&, bool& value) override
    {
        value = false;
        return vxvimba::Vimba_Success;
    }
    int GetFloat(const std::string&, const std::string&, double& value, double& minimum, double& maximum) override
    {
        value = 1.0;
        minimum = 0.0;
        maximum = 1000.0;
        return vxvimba::Vimba_Success;
    }
    int SetBool(const std::string&, const std::string& feature, bool) override { return Written(feature); }
    int SetFloat(const std::string&, const std::string& feature, double) override { return Written(feature); }
    int SetInt(const std::string&, const std::string&, int64_t) override { return vxvimba::Vimba_Success; }
    int RunCommand(const std::string&, const std::string&) override { return vxvimba::Vimba_Success; }
    int AcquireSingleImage(const std::string&, int, vxvimba::Image& out) override
    {
        if (imageCode != vxvimba::Vimba_Success) return imageCode;
        out.width = 4;
        out.height = 2;
        out.pixels.assign(8, 7);
        return vxvimba::Vimba_Success;
    }

    std::atomic<int> listCode{vxvimba::Vimba_Success};
    std::atomic<int> openCode{vxvimba::Vimba_Success};
    std::atomic<int> imageCode{vxvimba::Vimba_Success};
    std::mutex lock;
    std::string failingFeature;
    int featureCode = vxvimba::Vimba_Success;

private:
    int Written(const std::string& feature)
    {
        std::lock_guard<std::mutex> guard(lock);
        return feature == failingFeature ? featureCode : vxvimba::Vimba_Success;
    }
};

// What the operator is told when the Allied Vision library fails: a list that cannot be had
// keeps the cameras known, a camera that does not open is no stream, a feature the camera
// refuses fails the write (a float one with a line naming it) and the preset's application
// writes the library's text into the reader log, and an image not taken in time is no frame
// while the next request is answered. The settings name the camera by its serial number.
TEST(VimbaLibraryFaults, EachFailureIsReportedAndTheReaderGoesOn)
{
    auto owned = std::make_unique<FaultyVimba>();
    FaultyVimba& library = *owned;
    vxvimba::SetVimbaSystem(std::move(owned));
    InstallOkulCameraLibraryBackEnds();
    ASSERT_EQ(SearchOkulCameraFamily(OkulCameraKind_Vimba), 1);
    {
        CapturedLog log;
        library.listCode = vxvimba::Vimba_NoTransportLayer;
        EXPECT_EQ(SearchOkulCameraFamily(OkulCameraKind_Vimba), 1);
        EXPECT_TRUE(log.Has("Okul", "Failed to retrieve Okul device list")) << log.Text();
        EXPECT_EQ(DiscoveredVimbaCameras().size(), 1u);
        library.listCode = vxvimba::Vimba_Success;
    }
    auto* camera = static_cast<VimbaCameraRecord*>(FindDiscoveredCamera(OkulCameraKind_Vimba, "DEV_F"));
    ASSERT_NE(camera, nullptr);
    VimbaReader reader;
    reader.SelectCamera(camera);
    {
        CapturedLog log;
        library.openCode = vxvimba::Vimba_DeviceNotOpen;
        EXPECT_FALSE(reader.StartStream());
        EXPECT_TRUE(log.Has("Okul", "Open camera error: {-5}")) << log.Text();
        EXPECT_FALSE(reader.CaptureThreadRunning());
        library.openCode = vxvimba::Vimba_Success;
    }
    ASSERT_TRUE(reader.StartStream());
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.CameraReady.load(); }, [] {}));
    // The settings name the camera by the serial number on its case; "Selected" keeps the id.
    {
        HeadlessImGui imgui;
        std::string drawn;
        imgui.Frame([&] {
            ImGui::Begin("Okul camera");
            drawn = TextDrawnBy([&] { reader.DrawSettings(); });
            ImGui::End();
        });
        EXPECT_NE(drawn.find("(SN-F)"), std::string::npos) << drawn;
        EXPECT_EQ(drawn.find("DEV_F"), std::string::npos) << drawn;
        EXPECT_EQ(reader.SelectedCameraId, "DEV_F");
    }

    struct FeatureCase
    {
        const char* feature;
        int code;
        const char* line;  // the warning, or none for a boolean feature
    };
    const FeatureCase cases[] = {
        {"Gain", vxvimba::Vimba_InvalidValue, "Failed to update feature: \"Gain\""},
        {"Gamma", vxvimba::Vimba_Timeout, "Failed to update feature: \"Gamma\""},
        {"ReverseY", vxvimba::Vimba_BadHandle, nullptr},
    };
    for (const FeatureCase& c : cases)
    {
        {
            std::lock_guard<std::mutex> guard(library.lock);
            library.failingFeature = c.feature;
            library.featureCode = c.code;
        }
        CapturedLog log;
        reader.Log.Clear();
        EXPECT_FALSE(reader.WriteFeatures()) << c.feature;
        EXPECT_EQ(reader.LastError.load(), c.code) << c.feature;
        if (c.line) EXPECT_TRUE(log.Has("Okul", c.line)) << c.feature << "\n" << log.Text();
        else EXPECT_FALSE(log.Has("Okul", "Failed to update feature")) << c.feature << "\n" << log.Text();
        EXPECT_TRUE(reader.ApplyPreset()) << c.feature;
        EXPECT_NE(reader.Log.Text().find(vxvimba::VimbaErrorText(c.code)), std::string::npos)
            << c.feature << "\n" << reader.Log.Text();
    }
    {
        std::lock_guard<std::mutex> guard(library.lock);
        library.failingFeature.clear();
    }
    EXPECT_TRUE(reader.WriteFeatures());

    library.imageCode = vxvimba::Vimba_Timeout;
    reader.RequestFrame();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.ImagesFailed.load() == 1; }, [] {}));
    EXPECT_EQ(reader.FrameCounter.load(), 0);
    EXPECT_EQ(reader.GetResolution(), glm::ivec2(0, 0));
    library.imageCode = vxvimba::Vimba_Success;
    reader.RequestFrame();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader.FrameCounter.load() == 1; }, [] {}));
    EXPECT_EQ(reader.GetResolution(), glm::ivec2(4, 2));

    EXPECT_TRUE(reader.StopStream());
    EXPECT_FALSE(reader.CaptureThreadRunning());
    ResetOkulCameraBackEnds();
    vxvimba::SetVimbaSystem(nullptr);
}
}  // namespace
