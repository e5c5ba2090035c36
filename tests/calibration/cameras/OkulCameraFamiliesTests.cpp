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
#include "platform/app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "support/rig/VirtualRig.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>

namespace
{
class OkulCameraFamiliesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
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

TEST_F(OkulCameraFamiliesTest, ADahengRigCameraTakesOneImagePerRequestAndCountsThemRound)
{
    auto library = std::make_unique<vxtest::RigGalaxyCameras>(rig);
    library->Add("DH-7", "MER-500", View(glm::ivec2(32, 24)));
    vxdaheng::SetGalaxySystem(std::move(library));
    auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    ASSERT_EQ(DiscoveredDahengCameras().size(), 1u);
    ASSERT_TRUE(ChooseOkulCamera(node->Reader, 1));
    ASSERT_EQ(node->GetReader()->CameraKind, OkulCameraKind_Daheng);
    node->Running.Set(true);
    Steps(*node, 3);  // the wish, the start with its request, the capture's last steps
    ASSERT_TRUE(node->IsStreaming());
    const std::string log = node->GetReader()->Log.Text();
    for (const char* line : {"Requesting image data ...", "Data received ...", "Converting data ...", "Done"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(node->Frame.size(), cv::Size(32, 24));
    // Every request a frame; the counter runs to 128 and starts again at 0.
    int last = node->GetFrameCounter();
    bool wrapped = false;
    for (int i = 0; i < 140 && !wrapped; ++i)
    {
        node->RequestFrame();
        Steps(*node, 2);
        const int now = node->GetFrameCounter();
        ASSERT_NE(now, last);
        EXPECT_LE(now, 128);
        if (now < last) wrapped = true;
        last = now;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(last, 0);

    // A feature the camera refuses fails the write, and the preset's application says why.
    vxtest::RigGalaxyCameras& cameras = static_cast<vxtest::RigGalaxyCameras&>(vxdaheng::GetGalaxySystem());
    EXPECT_EQ(cameras.inits, 1);
    cameras.cameras[0].refuses = "Gain";
    EXPECT_FALSE(node->GetReader()->WriteFeatures());
    node->GetReader()->Log.Clear();
    EXPECT_TRUE(node->GetReader()->ApplyPreset());
    EXPECT_NE(node->GetReader()->Log.Text().find("Gain refused"), std::string::npos);
    cameras.cameras[0].refuses.clear();
    EXPECT_TRUE(node->GetReader()->WriteFeatures());
}
}  // namespace
