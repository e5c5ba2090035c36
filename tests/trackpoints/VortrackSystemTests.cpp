// The Vortrack sensor and system as stage objects: the new objects' settings, the system's saved
// form read back byte for byte, a simulated run on its real worker thread finding people at
// the props under a sensor, and the channel's datagrams read by a python listener on loopback.
#include "devices/DeviceTestKit.h"
#include "assets/VBatchAsset.h"
#include "devices/cameras/CVDevice.h"
#include "core/object/UpwardClasses.h"
#include "devices/tracking/peopletracker/MulticastCommunicationChannel.h"
#include "devices/tracking/peopletracker/VXVortrackSensor.h"
#include "devices/tracking/peopletracker/VXVortrackSystem.h"
#include "trackpoints/VortrackDatagram.h"
#include "render/shaders/GlDraw.h"

#include "platform_app/AppNetworkContext.h"
#include "platform_app/EglHeadlessContext.h"
#include "stage/SceneRoot.h"
#include "stage/StageDragDrop.h"
#include "stage/StageObjectJson.h"
#include "stage/objects/VProp.h"
#include "ui/HeadlessImGui.h"
#include "ui/CapturedLog.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/KeyboardState.h"
#include "ui/PanelTestKit.h"
#include "support/StandInMachineEntry.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"
#include "core/util/LogCapture.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/imgproc.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace vortrack_system_tests
{
std::string Text(ViewportActor& object)
{
    std::string out;
    JsonWriter w(out, JsonWriter::UndoStyle());
    w.StartObject();
    WriteObjectIdentity(object, w);
    object.WriteJson(w);
    w.EndObject();
    return out;
}


// A datagram to 127.0.0.1:port from a socket bound to `from`.
void SendFrom(const char* from, int port, const std::string& text)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from, &a.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << from;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
}

// A cluster machine whose data connection is up.
class ConnectedPeer : public StandInMachineEntry
{
public:
    int32_t DataConnectionState() const override { return kDataConnectionConnected; }
};

int TestPort() { return 24500 + int(getpid() % 400); }

class VortrackSystemTest : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        DeviceWorld::SetUp();
        RegisterStageObjectClass<VXVortrackSensor>(ViewportActorType_VortrackSensor);
        RegisterStageObjectClass<VXVortrackSystem>(ViewportActorType_VortrackSystem);
    }
    void TearDown() override
    {
        UnregisterStageObjectMaker(ViewportActorType_VortrackSensor);
        UnregisterStageObjectMaker(ViewportActorType_VortrackSystem);
        DeviceWorld::TearDown();
    }
    template <class T>
    T* Add(const glm::vec3& at)
    {
        auto* o = CreateObjectWithNewId<T>(at);
        scene->AddActor(o);
        return o;
    }
    // The object taken off the stage's list and removed.
    void TakeOffStage(ViewportActor* actor)
    {
        auto& actors = scene->ActorCollection.items;
        actors.erase(std::remove(actors.begin(), actors.end(), actor), actors.end());
        RemoveObject(actor);
    }
    // The sensor read from a saved text under this id; null where the text does not parse.
    static VXVortrackSensor* SensorFromText(uint32_t id, const std::string& text)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        if (doc.HasParseError()) return nullptr;
        return dynamic_cast<VXVortrackSensor*>(CreateActorFromJson(id, doc));
    }
};

TEST_F(VortrackSystemTest, NewObjectsAreNumberedAndTheSensorLooksDown)
{
    auto* s0 = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    auto* s1 = Add<VXVortrackSensor>({1.0f, 3.0f, 0.0f});
    auto* y0 = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    EXPECT_STREQ(s0->Name.Text(), "Vortrack sensor 0");
    EXPECT_STREQ(s1->Name.Text(), "Vortrack sensor 1");
    EXPECT_STREQ(y0->Name.Text(), "Vortrack system 0");
    EXPECT_FLOAT_EQ(s0->HFov.current, 86.0428f);
    EXPECT_FLOAT_EQ(s0->VFov.current, 50.0002f);
    EXPECT_EQ(s0->Resolution.current, glm::ivec2(0, 0));
    const glm::vec3 look = s0->Rotation.current * glm::vec3(0.0f, 0.0f, -1.0f);
    EXPECT_NEAR(look.y, -1.0f, 1e-5f);
    // The four depth-camera kinds, in order.
    EXPECT_EQ(s0->GetSourceDeviceTypes(), (std::vector<int32_t>{10036, 10034, 10035, 10038}));
    // So a dropped depth camera feeds it, another device does not.
    EXPECT_TRUE(DeviceFeedsActor(10038, *s0));
    EXPECT_FALSE(DeviceFeedsActor(10015, *s0));
    // Only sensors join a system's list, each once.
    EXPECT_TRUE(y0->TryAddObservedObjects({s0, y0, s0}));
    EXPECT_FALSE(y0->TryAddObservedObjects({s0}));
    ASSERT_EQ(y0->ListedSensors().size(), 1u);
    // A sensor without a source gives no frame feed.
    EXPECT_EQ(s0->SourceFeed(), nullptr);
}

TEST_F(VortrackSystemTest, SavedFormReadsBackByteForByte)
{
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->AddObservedObjects({sensor});
    s->InterpolationMultiplier.SetSilently(2.0f);
    s->FilterDistanceThreshold.SetSilently(77);
    s->ShowAdvanced = true;
    s->CastAddress.SetText("239.1.2.3");
    s->MorphType.SetSilently(3);
    const std::string saved = Text(*s);
    const std::string data = saved.substr(saved.find("\"Data\""));
    const std::string head = "\"Data\": {\"Running\": false,\"Sensors\": [" + std::to_string(sensor->VXId()) +
                             "],\"filterInvert\": false,\"filterThreshold\": 127,";
    EXPECT_EQ(data.rfind(head, 0), 0u) << data;
    EXPECT_NE(data.find("\"interpolationMultiplier\": 2.0"), std::string::npos) << data;
    EXPECT_NE(data.find("\"castAddress\": \"239.1.2.3\""), std::string::npos) << data;

    const std::string id = std::to_string(s->VXId());
    auto& actors = scene->ActorCollection.items;
    actors.erase(std::remove(actors.begin(), actors.end(), s), actors.end());
    RemoveObject(s);
    rapidjson::Document doc;
    doc.Parse(saved.c_str());
    ASSERT_FALSE(doc.HasParseError());
    ViewportActor* read = CreateActorFromJson(static_cast<uint32_t>(std::stoul(id)), doc);
    ASSERT_NE(read, nullptr);
    auto* back = dynamic_cast<VXVortrackSystem*>(read);
    ASSERT_NE(back, nullptr);
    back->ResolvePendingReferences();
    ASSERT_EQ(back->ListedSensors().size(), 1u);
    EXPECT_EQ(back->ListedSensors()[0], sensor);
    EXPECT_FLOAT_EQ(back->InterpolationMultiplier.current, 2.0f);
    EXPECT_EQ(back->FilterDistanceThreshold.current, 77);
    EXPECT_TRUE(back->ShowAdvanced);
    EXPECT_EQ(Text(*back), saved);

    // The sensor's own form too.
    const std::string sensorText = Text(*sensor);
    EXPECT_NE(sensorText.find("\"Data\": {\"Resolution\": [0, 0],\"Capture\": "), std::string::npos) << sensorText;
}

// A cast address longer than the 31 bytes the field holds is cut before the character that does
// not fit whole.
TEST_F(VortrackSystemTest, ALongCastAddressFromAFileIsCutAtACharacter)
{
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    const std::string a30(30, '1'), a31(31, '1');
    struct Case
    {
        std::string read;
        std::string kept;
    };
    const Case cases[] = {
        {"239.1.2.3", "239.1.2.3"},
        {a31 + "22", a31},
        {a30 + "\xC3\xA9", a30},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document doc;
        doc.SetObject();
        doc.AddMember("castAddress", rapidjson::Value(c.read.c_str(), doc.GetAllocator()), doc.GetAllocator());
        s->ReadDataJson(doc);
        EXPECT_EQ(std::string(s->CastAddress.Text()), c.kept) << c.read;
    }
}

// A number no float holds (a hand-edited or foreign file) would be an infinity that throws every
// person off the floor (prediction, interpolation, the inward offset) and that no save can write
// back: the field keeps its value. A number a float holds is taken as it is.
TEST_F(VortrackSystemTest, AFileNumberNoFloatHoldsKeepsTheTrackingSettings)
{
    struct Case
    {
        const char* key;
        const char* value;
        VXProperty<float> VXVortrackSystem::*field;
        float expected;
    };
    const Case cases[] = {
        {"predictionRate", "1e300", &VXVortrackSystem::PredictionRate, 1.0f},
        {"interpolationMultiplier", "-1e300", &VXVortrackSystem::InterpolationMultiplier, 1.0f},
        {"inward.factor", "1e39", &VXVortrackSystem::InwardFactor, 1.1f},
        {"maxDistance", "1e300", &VXVortrackSystem::MaxDistance, 50.0f},
        {"maxRadius", "1e300", &VXVortrackSystem::MaxRadius, 10.0f},
        {"maxIntensity", "1e300", &VXVortrackSystem::MaxIntensity, 25.0f},
        {"velocityDiff", "1e300", &VXVortrackSystem::VelocityDiff, 0.5f},
        {"showOpacity", "1e300", &VXVortrackSystem::ShowOpacity, 0.6f},
        {"predictionRate", "0.25", &VXVortrackSystem::PredictionRate, 0.25f},
        {"maxDistance", "\"80\"", &VXVortrackSystem::MaxDistance, 50.0f},
    };
    for (const Case& c : cases)
    {
        auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
        rapidjson::Document doc;
        doc.Parse((std::string("{\"") + c.key + "\": " + c.value + "}").c_str());
        ASSERT_FALSE(doc.HasParseError()) << c.key;
        s->ReadDataJson(doc);
        EXPECT_FLOAT_EQ((s->*c.field).current, c.expected) << c.key << " " << c.value;
    }
}

TEST_F(VortrackSystemTest, AProjectSavedWhileTrackingStartsTrackingWhenLoaded)
{
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->AddObservedObjects({sensor});
    Add<VProp>({1.0f, 0.0f, 0.5f});
    s->SimulatorMode.SetSilently(true);
    s->Running.SetSilently(true);
    const std::string saved = Text(*s);  // saved before any frame: never started here
    ASSERT_NE(saved.find("\"Running\": true"), std::string::npos) << saved;
    ASSERT_FALSE(s->IsStarted());
    const std::string id = std::to_string(s->VXId());
    auto& actors = scene->ActorCollection.items;
    actors.erase(std::remove(actors.begin(), actors.end(), s), actors.end());
    RemoveObject(s);

    vxtest::LogCapture log;
    rapidjson::Document doc;
    doc.Parse(saved.c_str());
    ASSERT_FALSE(doc.HasParseError());
    auto* back = dynamic_cast<VXVortrackSystem*>(CreateActorFromJson(static_cast<uint32_t>(std::stoul(id)), doc));
    ASSERT_NE(back, nullptr);
    back->ResolvePendingReferences();
    EXPECT_TRUE(back->Running.current);
    // The first frame after the load starts the run; its cycles find the prop's person.
    back->UpdateFrame();
    EXPECT_TRUE(back->IsStarted());
    EXPECT_TRUE(log.Contains("Vortrack started")) << log.Text();
    ASSERT_TRUE(vxtest::StepUntil([&] { return !back->people.empty(); }, [&] { back->UpdateFrame(); }));
    back->Running.SetSilently(false);
    back->UpdateFrame();
    back->UpdateFrame();
    EXPECT_FALSE(back->IsStarted());
    EXPECT_TRUE(log.Contains("Vortrack stopped"));
}

// A sensor let down onto the floor sees the floor a hair's breadth wide: the simulated hit
// would be a disc billions of pixels across. It is drawn as one that covers the image, and
// the worker goes on finding the prop under the lens.
TEST_F(VortrackSystemTest, ASimulatedSensorAlmostOnTheFloorStillFindsThePropUnderIt)
{
    auto* sensor = Add<VXVortrackSensor>({0.0f, 5e-10f, 0.0f});
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->AddObservedObjects({sensor});
    Add<VProp>({0.0f, 0.0f, 0.0f});
    s->SimulatorMode.SetSilently(true);
    s->Running.SetSilently(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return !s->people.empty(); }, [&] { s->UpdateFrame(); }));
    EXPECT_NEAR(s->people[0]->displayX, 0.0f, 1e-6f);
    EXPECT_NEAR(s->people[0]->displayZ, 0.0f, 1e-6f);
    s->Running.SetSilently(false);
    s->UpdateFrame();
    s->UpdateFrame();
    EXPECT_FALSE(s->IsStarted());
}

// The worker sleeps between cycles: with nothing to do it turns its loop once for each cycle
// it is handed, however long the main thread takes between them.
TEST_F(VortrackSystemTest, AWorkerWithNothingToDoWaitsForItsNextCycle)
{
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->Running.SetSilently(true);
    s->UpdateFrame();
    ASSERT_TRUE(s->IsStarted());
    uint64_t handed = 1;
    for (int frame = 0; frame < 10; ++frame)
    {
        // The cycle ends; the main thread's frame goes on for a while before the next one.
        ASSERT_TRUE(vxtest::StepUntil([&] { return !s->cycleFlag.load(); }, [] { std::this_thread::yield(); }));
        const uint64_t before = s->workerTurns.load();
        for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        EXPECT_EQ(s->workerTurns.load(), before) << "frame " << frame << ": the worker turned without a cycle";
        s->UpdateFrame();
        ++handed;
    }
    ASSERT_TRUE(vxtest::StepUntil([&] { return !s->cycleFlag.load(); }, [] { std::this_thread::yield(); }));
    EXPECT_LE(s->workerTurns.load(), handed);
    s->Running.SetSilently(false);
    s->UpdateFrame();
    s->UpdateFrame();
    EXPECT_FALSE(s->IsStarted());
}

TEST_F(VortrackSystemTest, ASimulatedRunFindsPeopleAtThePropsUnderTheSensor)
{
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->AddObservedObjects({sensor});
    Add<VProp>({1.0f, 0.0f, 0.5f});
    Add<VProp>({-1.0f, 0.0f, -0.5f});
    Add<VProp>({40.0f, 0.0f, 0.0f});  // far outside the sensor's view
    s->SimulatorMode.SetSilently(true);
    s->Running.SetSilently(true);

    // Frames until the worker's cycles have put both people on the floor (the worker runs on
    // its own thread; each frame hands it one cycle).
    ASSERT_TRUE(vxtest::StepUntil([&] { return s->people.size() >= 2; }, [&] { s->UpdateFrame(); }));
    EXPECT_TRUE(s->IsStarted());
    ASSERT_EQ(s->people.size(), 2u);
    for (const glm::vec2 want : {glm::vec2(1.0f, 0.5f), glm::vec2(-1.0f, -0.5f)})
    {
        const bool hit = std::any_of(s->people.begin(), s->people.end(), [&](const auto& p) {
            return std::hypot(p->displayX - want.x, p->displayZ - want.y) < 0.01f;
        });
        EXPECT_TRUE(hit) << want.x << "," << want.y << " first at " << s->people[0]->displayX << ","
                         << s->people[0]->displayZ << " second at " << s->people[1]->displayX << ","
                         << s->people[1]->displayZ;
    }
    EXPECT_EQ(s->people[0]->point.sensorId, int32_t(sensor->VXId()));
    EXPECT_EQ(s->ReportedPeople().size(), 2u);

    // Removing the sensor while running takes its entry out of the farm between cycles; its
    // people stay until they are lost.
    s->RemoveObservedObjects({sensor});
    vxtest::StepUntil([&] { return !s->farm || s->farm->empty(); }, [&] { s->UpdateFrame(); });
    ASSERT_TRUE(s->farm);
    EXPECT_TRUE(s->farm->empty());

    // Stopping: the first frame stops, the next releases the farm and the people.
    s->Running.SetSilently(false);
    s->UpdateFrame();
    EXPECT_FALSE(s->IsStarted());
    s->UpdateFrame();
    EXPECT_EQ(s->farm, nullptr);
    EXPECT_TRUE(s->people.empty());
}

// "Missed frames" is 0 to 60 in the panel; a file's larger count keeps a lost person no longer
// than 60 tracking steps. Kept for its count, the person would drift on along its velocity for
// as long and hold one of the "Max results" places, so that no one new would be tracked.
TEST_F(VortrackSystemTest, AFileCountOfMissedFramesKeepsALostPersonNoLongerThanThePanelsLongest)
{
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->AddObservedObjects({sensor});
    auto* prop = Add<VProp>({1.0f, 0.0f, 0.5f});
    rapidjson::Document doc;
    doc.Parse(R"({"simulatorMode": true, "extendLifetime": true, "maxMissedFrames": 100000, "Running": true})");
    s->ReadDataJson(doc);
    ASSERT_TRUE(vxtest::StepUntil([&] { return s->people.size() == 1u; }, [&] { s->UpdateFrame(); }));

    // The prop leaves the stage: from the next cycle on, no point is made for it.
    prop->Hidden.SetSilently(true);
    const int lostAt = s->cyclesDone;
    ASSERT_TRUE(vxtest::StepUntil([&] { return s->people.empty() || s->cyclesDone > lostAt + 200; },
                                  [&] { s->UpdateFrame(); }));
    EXPECT_TRUE(s->people.empty()) << "still tracked " << s->cyclesDone - lostAt << " steps after it was lost";
    // Kept for the longest the panel offers (a cycle that was under way still saw the prop).
    EXPECT_GE(s->cyclesDone - lostAt, 60);
    EXPECT_LE(s->cyclesDone - lostAt, 63);
    s->Running.SetSilently(false);
    s->UpdateFrame();
    s->UpdateFrame();
}

// "Validation frames" is 0 to 60 in the panel; with a file's larger count a person is
// reported, and drawn, once it was tracked for 60 updates, not for the file's 100000 (half an
// hour of a show in which the system reports nobody).
TEST_F(VortrackSystemTest, AFileCountOfValidationFramesReportsAPersonTrackedForThePanelsLongest)
{
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->AddObservedObjects({sensor});
    Add<VProp>({1.0f, 0.0f, 0.5f});
    rapidjson::Document doc;
    doc.Parse(R"({"simulatorMode": true, "validationFrames": 100000, "Running": true})");
    s->ReadDataJson(doc);
    ASSERT_TRUE(vxtest::StepUntil([&] { return s->people.size() == 1u && s->people[0]->age >= 60; },
                                  [&] { s->UpdateFrame(); }));
    EXPECT_EQ(s->ReportedPeople().size(), 1u) << "tracked for " << s->people[0]->age << " updates";
    EXPECT_EQ(s->ValidationFrames.current, 100000) << "the stored count stays";
    s->Running.SetSilently(false);
    s->UpdateFrame();
    s->UpdateFrame();
}

TEST_F(VortrackSystemTest, DatagramsReachAPythonListenerAndOwnEchoesAreNotQueued)
{
    // A python listener on 127.0.0.2 takes one datagram and prints what its JSON holds.
    const int port = 24000 + int(getpid() % 400);
    char script[1024];
    std::snprintf(script, sizeof script,
                  "python3 -c \"import socket,json,sys\n"
                  "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                  "s.bind(('127.0.0.2',%d))\n"
                  "s.settimeout(60)\n"
                  "print('ready',flush=True)\n"
                  "d,a=s.recvfrom(65536)\n"
                  "n,b=d.split(b'@',1)\n"
                  "j=json.loads(b)\n"
                  "print(n.decode(),j['Name'],j['IP'],j['Sensors'][0]['ID'],j['Sensors'][0]['Points'][0][6],"
                  "len(j['Sensors'][0]['Points']),flush=True)\"",
                  port);
    FILE* listener = popen(script, "r");
    ASSERT_NE(listener, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, listener), nullptr);
    EXPECT_STREQ(line, "ready\n");

    auto channel = MakeMulticastChannel("127.0.0.1", uint16_t(port), "233.86.79.83");
    EXPECT_EQ(channel->Open(), 0);
    ASSERT_TRUE(channel->IsSocketOpen());
    VortrackDatagramWriter w("node-a", "127.0.0.1");
    w.BeginSensor(12);
    VortrackPoint p;
    p.x = 1.25f;
    p.frame = 471;
    w.AddPoint(p);
    VortrackPoint bad = p;
    bad.z = std::numeric_limits<float>::quiet_NaN();
    w.AddPoint(bad);
    w.EndSensor();
    const std::string datagram = VortrackDatagram("VTS-7", w.Finish());
    EXPECT_TRUE(channel->Send(datagram.data(), datagram.size(), {"", "not an address", "127.0.0.2"}));
    ASSERT_NE(fgets(line, sizeof line, listener), nullptr);
    EXPECT_STREQ(line, "VTS-7 node-a 127.0.0.1 12 471 1\n");
    pclose(listener);

    // Of three datagrams to the channel, the one from its own address and the one from a host
    // that is not among its peers are not queued. Loopback cannot join the group; the channel
    // receives all the same.
    channel->SetAcceptedSenders({"127.0.0.3"});
    SendFrom("127.0.0.1", port, "VTS-1@own");
    SendFrom("127.0.0.4", port, "VTS-3@stranger");
    SendFrom("127.0.0.3", port, "VTS-2@peer");
    std::vector<VortrackReceivedDatagram> got;
    vxtest::StepUntil([&] { return !got.empty(); }, [&] {
        PollAppNetworkContext();
        got = channel->TakeReceived();
    });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sender, "127.0.0.3");
    EXPECT_EQ(got[0].bytes, "VTS-2@peer");
    // Closing ends the pending receive; nothing arrives afterwards.
    channel->Close();
    PollAppNetworkContext();
    SendFrom("127.0.0.3", port, "VTS-2@late");
    PollAppNetworkContext();
    EXPECT_TRUE(channel->TakeReceived().empty());
}

TEST_F(VortrackSystemTest, RemotePointsComeOnlyFromConnectedMachinesAndNotWhileTheClusterIsOff)
{
    const int port = TestPort();
    local->SetAddress("127.0.0.1", "0A-0B-0C-0D-0E-0F");
    ConnectedPeer peer;
    peer.SetAddress("127.0.0.3", "0A-0B-0C-0D-0E-10");
    MachineEntryList().push_back(&peer);
    struct Unlist
    {
        MachineEntry* entry;
        ~Unlist()
        {
            auto& list = MachineEntryList();
            list.erase(std::remove(list.begin(), list.end(), entry), list.end());
        }
    } unlist{&peer};

    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->AddObservedObjects({sensor});
    s->CastPort.SetSilently(port);
    s->Running.SetSilently(true);
    DefaultClusterLink().enabled = true;
    s->UpdateFrame();
    ASSERT_TRUE(s->IsStarted());
    ASSERT_TRUE(s->channelOpen);

    const std::string id = std::to_string(sensor->VXId());
    auto body = [&](float x, float z) {
        return "{\"Sensors\": [{\"ID\": " + id + ",\"Points\": [[" + std::to_string(x) + ", " + std::to_string(z) +
               ", 1, 1, 0.3, 1.7, 5]]}]}";
    };
    auto personAt = [&](float x, float z) {
        return std::any_of(s->people.begin(), s->people.end(), [&](const auto& p) {
            return std::hypot(p->displayX - x, p->displayZ - z) < 0.01f;
        });
    };
    // Frames until the program's network poll and the tracker have taken what was sent.
    auto frames = [&](const std::function<bool()>& done) {
        return vxtest::StepUntil(done, [&] {
            PollAppNetworkContext();
            s->UpdateFrame();
        });
    };

    SendFrom("127.0.0.5", port, "VTS-9@" + body(1.0f, 2.0f));  // not a cluster machine
    SendFrom("127.0.0.3", port, "XYZ-9@" + body(3.0f, 3.0f));  // not a tracker's name
    SendFrom("127.0.0.3", port, "VTS-9@" + body(4.0f, 5.0f));
    ASSERT_TRUE(frames([&] { return personAt(4.0f, 5.0f); }));
    EXPECT_FALSE(personAt(1.0f, 2.0f));
    EXPECT_FALSE(personAt(3.0f, 3.0f));
    ASSERT_EQ(s->people.size(), 1u);
    EXPECT_EQ(s->people[0]->point.sensorId, 0);

    // While the cluster is off, what arrives is drained and dropped, not kept for later.
    DefaultClusterLink().enabled = false;
    SendFrom("127.0.0.3", port, "VTS-9@" + body(7.0f, 7.0f));
    int polls = 0;
    frames([&] { return ++polls > 200; });
    EXPECT_TRUE(s->channel->TakeReceived().empty());
    DefaultClusterLink().enabled = true;
    polls = 0;
    frames([&] { return ++polls > 200; });
    EXPECT_FALSE(personAt(7.0f, 7.0f));

    s->Running.SetSilently(false);
    s->UpdateFrame();
    s->UpdateFrame();
    PollAppNetworkContext();
}

// A started system on 127.0.0.1 with one connected peer on 127.0.0.3, and the frames of the
// program's loop: the network poll, then the system's frame step.
class VortrackPeerTest : public VortrackSystemTest
{
protected:
    void SetUp() override
    {
        VortrackSystemTest::SetUp();
        local->SetAddress("127.0.0.1", "0A-0B-0C-0D-0E-0F");
        peer.SetAddress("127.0.0.3", "0A-0B-0C-0D-0E-10");
        MachineEntryList().push_back(&peer);
        sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
        system = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
        system->AddObservedObjects({sensor});
        system->CastPort.SetSilently(port);
        system->Running.SetSilently(true);
        DefaultClusterLink().enabled = true;
        system->UpdateFrame();
    }
    void TearDown() override
    {
        system->Running.SetSilently(false);
        system->UpdateFrame();
        system->UpdateFrame();
        PollAppNetworkContext();
        DefaultClusterLink().enabled = false;
        auto& list = MachineEntryList();
        list.erase(std::remove(list.begin(), list.end(), &peer), list.end());
        VortrackSystemTest::TearDown();
    }
    std::string Points(float x, float z) const
    {
        return "VTS-9@{\"Sensors\": [{\"ID\": " + std::to_string(sensor->VXId()) + ",\"Points\": [[" +
               std::to_string(x) + ", " + std::to_string(z) + ", 1, 1, 0.3, 1.7, 5]]}]}";
    }
    bool PersonAt(float x, float z) const
    {
        return std::any_of(system->people.begin(), system->people.end(), [&](const auto& p) {
            return std::hypot(p->displayX - x, p->displayZ - z) < 0.01f;
        });
    }
    bool FramesUntil(const std::function<bool()>& done)
    {
        return vxtest::StepUntil(done, [&] {
            PollAppNetworkContext();
            system->UpdateFrame();
        });
    }

    const int port = TestPort();
    ConnectedPeer peer;
    VXVortrackSensor* sensor = nullptr;
    VXVortrackSystem* system = nullptr;
};

TEST_F(VortrackPeerTest, AnEmptyDatagramDoesNotDeafenTheChannelAndIsReportedOnce)
{
    ASSERT_TRUE(system->IsStarted());
    ASSERT_TRUE(system->channelOpen);
    vxtest::LogCapture log;
    // A port scan sends empty datagrams; the peer's points come after them.
    SendFrom("127.0.0.3", port, "");
    SendFrom("127.0.0.9", port, "");
    SendFrom("127.0.0.3", port, "");
    SendFrom("127.0.0.3", port, Points(4.0f, 5.0f));
    EXPECT_TRUE(FramesUntil([&] { return PersonAt(4.0f, 5.0f); }));
    EXPECT_TRUE(system->channel->Receiving());
    EXPECT_EQ(vxtest::CountOf(log.Text(), "received an empty datagram"), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("Vortrack channel on 127.0.0.1:" + std::to_string(port) +
                             " received an empty datagram from 127.0.0.3; it ignores it and goes on receiving"))
        << log.Text();

    // And the next points of the peer still arrive.
    SendFrom("127.0.0.3", port, "");
    SendFrom("127.0.0.3", port, Points(-2.0f, 1.0f));
    EXPECT_TRUE(FramesUntil([&] { return PersonAt(-2.0f, 1.0f); }));
}

TEST_F(VortrackPeerTest, TheChannelKeepsOnlyTheDatagramsOfTheConnectedMachines)
{
    ASSERT_TRUE(system->IsStarted());
    vxtest::LogCapture log;
    SendFrom("127.0.0.5", port, "VTS-4@stranger");
    SendFrom("127.0.0.5", port, "VTS-4@stranger again");
    SendFrom("127.0.0.3", port, "VTS-9@peer");
    // Only the network poll runs: what waits in the channel is read here, not by the system.
    std::vector<VortrackReceivedDatagram> got;
    auto fromPeer = [&] {
        return std::any_of(got.begin(), got.end(), [](const VortrackReceivedDatagram& d) { return d.sender == "127.0.0.3"; });
    };
    ASSERT_TRUE(vxtest::StepUntil(fromPeer, [&] {
        PollAppNetworkContext();
        for (VortrackReceivedDatagram& d : system->channel->TakeReceived()) got.push_back(std::move(d));
    }));
    std::string senders;
    for (const VortrackReceivedDatagram& d : got) senders += d.sender + " ";
    ASSERT_EQ(got.size(), 1u) << senders;
    EXPECT_EQ(got[0].bytes, "VTS-9@peer");
    EXPECT_EQ(vxtest::CountOf(log.Text(), "ignores datagrams from 127.0.0.5, which is no connected cluster machine"), 1u)
        << log.Text();
}

// The group is joined for receiving only; the points travel from machine to machine. A cast
// address typed wrong (no address at all) is a group the channel cannot join, like one the
// interface refuses: the channel still sends this machine's points to the peer and takes the
// peer's, and the log says which group it did not join.
TEST_F(VortrackPeerTest, ACastAddressThatIsNoAddressStillExchangesThePointsWithThePeer)
{
    system->Running.SetSilently(false);
    system->UpdateFrame();
    system->UpdateFrame();
    system->SimulatorMode.SetSilently(true);
    Add<VProp>({0.5f, 0.0f, 0.0f});
    const int listener = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.3", &at.sin_addr);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);

    vxtest::LogCapture log;
    system->CastAddress.SetText("233.86.79");
    system->Running.SetSilently(true);
    system->UpdateFrame();
    ASSERT_TRUE(system->IsStarted());
    EXPECT_TRUE(log.Contains("did not join 233.86.79")) << log.Text();

    std::string got;
    EXPECT_TRUE(FramesUntil([&] {
        char bytes[65536];
        const ssize_t n = recv(listener, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n > 0) got.assign(bytes, std::size_t(n));
        return !got.empty();
    }));
    EXPECT_EQ(got.rfind("VTS-" + std::to_string(system->VXId()) + "@", 0), 0u) << got;
    close(listener);

    SendFrom("127.0.0.3", port, Points(4.0f, 5.0f));
    EXPECT_TRUE(FramesUntil([&] { return PersonAt(4.0f, 5.0f); }));
}

// A Secondary whose own entry holds the link its Primary connected in on.
class LinkedSecondary : public StandInMachineEntry
{
public:
    LinkedSecondary() { SetRole(MachineRole_Secondary); }
    int32_t DataConnectionState() const override { return kDataConnectionConnected; }
};

TEST_F(VortrackSystemTest, ASecondarySendsToThePrimaryThatConnectedToItAndTakesItsPoints)
{
    const int port = TestPort();
    // This machine is a Secondary on 127.0.0.1; the Primary (127.0.0.3) connected to it, so
    // the Primary's entry here holds no link of its own.
    LinkedSecondary self;
    self.SetAddress("127.0.0.1", "0A-0B-0C-0D-0E-0F");
    StandInMachineEntry primary, other;
    primary.SetAddress("127.0.0.3", "0A-0B-0C-0D-0E-10");
    other.SetAddress("127.0.0.4", "0A-0B-0C-0D-0E-11");
    other.SetRole(MachineRole_Secondary);
    auto& list = MachineEntryList();
    MachineEntry* const before = list.front();
    list.front() = &self;
    list.push_back(&primary);
    list.push_back(&other);
    struct Restore
    {
        MachineEntry *before, *a, *b;
        ~Restore()
        {
            auto& l = MachineEntryList();
            l.front() = before;
            l.erase(std::remove_if(l.begin(), l.end(), [&](MachineEntry* e) { return e == a || e == b; }), l.end());
        }
    } restore{before, &primary, &other};

    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->AddObservedObjects({sensor});
    s->CastPort.SetSilently(port);
    s->Running.SetSilently(true);
    DefaultClusterLink().enabled = true;
    s->UpdateFrame();
    ASSERT_TRUE(s->IsStarted());
    ASSERT_TRUE(s->channelOpen);

    const std::string id = std::to_string(sensor->VXId());
    auto personAt = [&](float x, float z) {
        return std::any_of(s->people.begin(), s->people.end(), [&](const auto& p) {
            return std::hypot(p->displayX - x, p->displayZ - z) < 0.01f;
        });
    };
    SendFrom("127.0.0.4", port, "VTS-9@{\"Sensors\": [{\"ID\": " + id + ",\"Points\": [[6, 6, 1, 1, 0.3, 1.7, 5]]}]}");
    SendFrom("127.0.0.3", port, "VTS-9@{\"Sensors\": [{\"ID\": " + id + ",\"Points\": [[2, -1, 1, 1, 0.3, 1.7, 5]]}]}");
    vxtest::StepUntil([&] { return personAt(2.0f, -1.0f); }, [&] {
        PollAppNetworkContext();
        s->UpdateFrame();
    });
    // Its points go to the Primary alone: the other Secondary is not linked to this one.
    {
        std::lock_guard<std::mutex> lock(s->destinationMutex);
        EXPECT_EQ(s->destinations, std::vector<std::string>{"127.0.0.3"});
    }
    EXPECT_TRUE(personAt(2.0f, -1.0f));
    EXPECT_FALSE(personAt(6.0f, 6.0f));

    s->Running.SetSilently(false);
    s->UpdateFrame();
    s->UpdateFrame();
    PollAppNetworkContext();
}

// A depth camera of the OAK kind that hands its frames to the tracker through a feed.
class FeedingCamera : public CVDevice
{
public:
    FeedingCamera(uint32_t id, const glm::vec2& position) : CVDevice(id, 10036, position) {}
    std::shared_ptr<VortrackDepthFeed> feed = std::make_shared<VortrackDepthFeed>();
};

// The device casts and the depth feed through which the tracker reads a FeedingCamera, given for
// a test's span and put back as they were after it.
class FeedingCameraHooks
{
public:
    FeedingCameraHooks()
    {
        UpwardCast<VDeviceNode>::fn = [](VXObject* o) { return dynamic_cast<VDeviceNode*>(o); };
        UpwardCast<VDeviceNode>::toObject = [](VDeviceNode* d) { return static_cast<VXObject*>(d); };
        GetVortrackSourceHooks().feed = [](VDeviceNode& d) {
            auto* c = dynamic_cast<FeedingCamera*>(&d);
            return c ? c->feed : nullptr;
        };
    }
    ~FeedingCameraHooks()
    {
        GetVortrackSourceHooks() = savedHooks;
        UpwardCast<VDeviceNode>::fn = savedFn;
        UpwardCast<VDeviceNode>::toObject = savedToObject;
    }
    FeedingCameraHooks(const FeedingCameraHooks&) = delete;
    FeedingCameraHooks& operator=(const FeedingCameraHooks&) = delete;

private:
    decltype(UpwardCast<VDeviceNode>::fn) savedFn = UpwardCast<VDeviceNode>::fn;
    decltype(UpwardCast<VDeviceNode>::toObject) savedToObject = UpwardCast<VDeviceNode>::toObject;
    VortrackSourceHooks savedHooks = GetVortrackSourceHooks();
};

TEST_F(VortrackSystemTest, DepthFramesOfTheSourceBecomePeopleAndARemovedSourceIsLetGo)
{
    const FeedingCameraHooks feeding;

    auto* camera = CreateObjectWithNewId<FeedingCamera>(glm::vec2(0.0f));
    scene->DeviceNodeCollection.items.push_back(camera);
    camera->Running.SetSilently(true);
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    sensor->SetSourceDevice(camera);
    ASSERT_EQ(sensor->SourceDevice(), camera);
    sensor->Resolution.SetSilently({640, 480});
    sensor->OnOwnPropertyChanged(int(PropId_Resolution));
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->AddObservedObjects({sensor});
    s->Inward.SetSilently(false);
    s->Running.SetSilently(true);

    auto frameWith = [](const std::vector<cv::Point>& discs) {
        cv::Mat m = cv::Mat::zeros(480, 640, CV_8UC1);
        for (const cv::Point& c : discs) cv::circle(m, c, 30, cv::Scalar(200), cv::FILLED);
        return m;
    };
    auto personAt = [&](const glm::vec3& p) {
        return std::any_of(s->people.begin(), s->people.end(), [&](const auto& q) {
            return std::hypot(q->displayX - p.x, q->displayZ - p.z) < 0.03f;
        });
    };
    auto frames = [&](const std::function<bool()>& done) { return vxtest::StepUntil(done, [&] { s->UpdateFrame(); }); };
    // A frame the image steps cannot read (32-bit integers) gives nothing and ends nothing.
    camera->feed->Publish(cv::Mat(480, 640, CV_32SC1, cv::Scalar(5)));
    int tries = 0;
    frames([&] { return ++tries > 100; });
    EXPECT_TRUE(s->IsStarted());
    EXPECT_TRUE(s->people.empty());

    const std::vector<cv::Point> discs = {{160, 120}, {480, 360}};
    camera->feed->Publish(frameWith(discs));
    const glm::vec3 a = sensor->ImageToStage(160.0f, 120.0f), b = sensor->ImageToStage(480.0f, 360.0f);
    ASSERT_TRUE(frames([&] { return personAt(a) && personAt(b); }));
    ASSERT_EQ(s->people.size(), 2u);
    const int32_t firstId = s->people[0]->id;
    // The people follow a small step of the discs as the same people.
    camera->feed->Publish(frameWith({{166, 120}, {486, 360}}));
    const glm::vec3 a2 = sensor->ImageToStage(166.0f, 120.0f);
    ASSERT_TRUE(frames([&] { return personAt(a2); }));
    EXPECT_EQ(s->people.size(), 2u);
    EXPECT_EQ(s->people[0]->id, firstId);

    // The device's removal clears the sensor's source as part of the removal's step.
    undo->BeginTransaction("Remove device");
    sensor->HandleObjectRemoved(RemovalPayload(static_cast<VDeviceNode*>(camera)));
    undo->EndTransaction(true);
    EXPECT_EQ(sensor->SourceDevice(), nullptr);
    EXPECT_EQ(sensor->SourceFeed(), nullptr);
    // The cycles go on without the device (no frame, the points kept).
    int n = 0;
    frames([&] { return ++n > 50; });
    EXPECT_EQ(s->people.size(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(sensor->SourceDevice(), camera);

    s->Running.SetSilently(false);
    s->UpdateFrame();
    s->UpdateFrame();
}

// A tracker-follow device leaving the project clears the object's tracker inside the removal's
// own undo step, so that taking the removal back gives the object its tracker again.
TEST_F(VortrackSystemTest, UndoingTheRemovalOfTheTrackerFollowDeviceGivesTheObjectItsTrackerBack)
{
    const FeedingCameraHooks casts;
    auto* tracker = CreateObjectWithNewId<FeedingCamera>(glm::vec2(0.0f));
    scene->DeviceNodeCollection.items.push_back(tracker);
    auto* follower = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    follower->TrackFolDevice.Set(tracker);
    ASSERT_EQ(follower->TrackFolDevice.current, tracker);
    undo->ClearHistory();
    undo->BeginTransaction("Remove device");
    // As the stage passes the device removal on to each object.
    follower->HandleObjectRemoved(RemovalPayload(static_cast<VDeviceNode*>(tracker)));
    undo->EndTransaction(true);
    EXPECT_EQ(follower->TrackFolDevice.current, nullptr) << "a removed device must not stay the tracker";
    ASSERT_TRUE(undo->Undo()) << "the object's letting go is part of the removal's step";
    EXPECT_EQ(follower->TrackFolDevice.current, tracker) << "undone, the removal gives the object its tracker back";
}

class VortrackInspectorTest : public uitest::PanelHarness<VortrackSystemTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(kSize, [&] { system->DrawInspector(); });
    }
    std::string PanelText()
    {
        std::string text;
        PanelFrame(kSize, [&] { text = TextDrawnBy([&] { system->DrawInspector(); }); });
        return text;
    }
    // Clicks the full-width button and reports whether Running changed.
    bool ClickRunButton(const char* label)
    {
        const bool before = system->Running.current;
        const float y = FindItemUnder(static_cast<int>(system->VXId()), label, 200.0f, kSize.y);
        if (y < 0.0f) return false;
        Click(200.0f, y + 4.0f);
        Mouse(0, 0, false);
        return system->Running.current != before;
    }
    const ImVec2 kSize{420.0f, 1400.0f};
    HeadlessImGui imgui{ImVec2(1000, 1400)};
    VXVortrackSystem* system = nullptr;
};

TEST_F(VortrackInspectorTest, StartWantsASensorAndThePrimaryAndStopEndsTheRun)
{
    system = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    std::string text = PanelText();
    for (const char* label : {"Stream", "Sources", "Tracking", "Vortrack", "Simulate", "Start", "Input", "Results"})
        EXPECT_NE(text.find(label), std::string::npos) << label << "\n" << text;
    // No sensor listed: "Start" does nothing.
    EXPECT_FALSE(ClickRunButton("Start"));

    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    system->AddObservedObjects({sensor});
    // A Secondary starts only through the Running property the Primary sends.
    local->SetRole(MachineRole_Secondary);
    DefaultClusterLink().enabled = true;
    EXPECT_FALSE(ClickRunButton("Start"));
    local->SetRole(MachineRole_Primary);
    DefaultClusterLink().enabled = false;

    const std::size_t before = undo->History().size();
    system->SimulatorMode.SetSilently(true);
    ASSERT_TRUE(ClickRunButton("Start"));
    EXPECT_EQ(undo->History().size(), before + 1);
    system->UpdateFrame();
    ASSERT_TRUE(system->IsStarted());
    text = PanelText();
    EXPECT_NE(text.find("Stop"), std::string::npos) << text;
    EXPECT_NE(text.find("Preview"), std::string::npos) << text;
    ASSERT_TRUE(ClickRunButton("Stop"));
    system->UpdateFrame();
    EXPECT_FALSE(system->IsStarted());
    system->UpdateFrame();
    EXPECT_EQ(system->farm, nullptr);
}

// "Cast port", "Max results" and "Velocity buffer" are steppers: a press of "+" or "-" steps the
// value by one within the field's range, one undo step each; a press past the range does nothing.
TEST_F(VortrackInspectorTest, TheSteppersStepByOneWithinTheirRangeAsOneUndoStepEach)
{
    system = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    const int owner = static_cast<int>(system->VXId());
    for (const char* header : {"Stream", "Results"})
    {
        const float y = FindItemUnder(owner, header, 200.0f, kSize.y);
        ASSERT_GE(y, 0.0f) << header;
        Click(200.0f, y + 4.0f);
        Mouse(700.0f, kSize.y - 10.0f, false);
    }
    struct Case
    {
        const char* label;
        VXProperty<int32_t>* property;
        int32_t start;
        const char* button;
        int32_t after;
    };
    const Case cases[] = {
        {"Cast port", &system->CastPort, 24443, "+", 24444}, {"Cast port", &system->CastPort, 65535, "+", 65535},
        {"Max results", &system->FilterMaxResults, 5, "-", 4}, {"Max results", &system->FilterMaxResults, 128, "+", 128},
        {"Velocity buffer", &system->VelBufSize, 5, "+", 6},   {"Velocity buffer", &system->VelBufSize, 1, "-", 1},
    };
    for (const Case& c : cases)
    {
        c.property->SetSilently(c.start);
        const float y = FindItemUnder(owner, c.label, 40.0f, kSize.y);
        ASSERT_GE(y, 0.0f) << c.label << "\n" << PanelText();
        ImGui::NewFrame();
        ImGui::Begin(uitest::kPanelWindow);
        ImGui::PushID(owner);
        const ImGuiID stepper = ImGui::GetID(c.label);
        ImGui::PopID();
        ImGui::End();
        ImGui::Render();
        const ImGuiID wanted = ImHashStr(c.button, 0, stepper);
        float at = -1.0f;
        for (float x = 2.0f; x < kSize.x && at < 0.0f; x += 2.0f)
        {
            Mouse(x, y + 4.0f, false);
            Redraw();
            if (GImGui->HoveredId == wanted) at = x;
        }
        ASSERT_GE(at, 0.0f) << c.label << " has no \"" << c.button << "\" button";
        const std::size_t before = undo->History().size();
        Click(at, y + 4.0f);
        Mouse(700.0f, kSize.y - 10.0f, false);
        EXPECT_EQ(c.property->current, c.after) << c.label << " " << c.start;
        EXPECT_EQ(undo->History().size(), before + (c.after != c.start ? 1u : 0u)) << c.label << " " << c.start;
    }
}

// The blob detector follows the filter as the user types it into the panel while the system
// tracks, each time just after a cycle was handed over: the people go when "Min diameter [px]"
// shuts the discs out and come back when it lets them through, each edit one undo step.
TEST_F(VortrackInspectorTest, AMinimumDiameterTypedWhileTrackingFiltersTheNextFrames)
{
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    io.KeyMap[ImGuiKey_A] = 'A';
    const FeedingCameraHooks feeding;

    auto* camera = CreateObjectWithNewId<FeedingCamera>(glm::vec2(0.0f));
    scene->DeviceNodeCollection.items.push_back(camera);
    camera->Running.SetSilently(true);
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    sensor->SetSourceDevice(camera);
    sensor->Resolution.SetSilently({640, 480});
    sensor->OnOwnPropertyChanged(int(PropId_Resolution));
    system = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    system->AddObservedObjects({sensor});
    system->Inward.SetSilently(false);
    system->Running.SetSilently(true);

    // Two discs of 60 px: a filter from 40 px lets them through, one from 100 px does not.
    cv::Mat frame = cv::Mat::zeros(480, 640, CV_8UC1);
    cv::circle(frame, {160, 120}, 30, cv::Scalar(200), cv::FILLED);
    cv::circle(frame, {480, 360}, 30, cv::Scalar(200), cv::FILLED);
    // Each step hands over a cycle with a frame it has not seen yet.
    auto step = [&] {
        camera->feed->Publish(frame.clone());
        system->UpdateFrame();
    };
    ASSERT_TRUE(vxtest::StepUntil([&] { return system->people.size() == 2u; }, step));

    const float input = FindItemUnder(static_cast<int>(system->VXId()), "Input", 200.0f, kSize.y);
    ASSERT_GE(input, 0.0f);
    Click(200.0f, input + 4.0f);
    for (int round = 0; round < 10; ++round)
    {
        const bool shut = round % 2 == 0;
        const float field = FindItemUnder(static_cast<int>(system->VXId()), "Min diameter [px]", 40.0f, kSize.y);
        ASSERT_GE(field, 0.0f) << PanelText();
        const std::size_t before = undo->History().size();
        RetypeAt(40.0f, field + 1.0f, shut ? "100" : "40");
        // The value lands with the Enter, right after this frame's hand-over.
        step();
        ASSERT_EQ(system->FilterAreaMin.current, shut ? 100 : 40) << PanelText();
        EXPECT_EQ(undo->History().size(), before + 1);
        const bool settled = vxtest::StepUntil(
            [&] { return shut ? system->people.empty() : system->people.size() == 2u; }, step,
            std::chrono::seconds(20));
        ASSERT_TRUE(settled) << "round " << round << ": min diameter " << system->FilterAreaMin.current << ", "
                             << system->people.size() << " people";
    }
    Mouse(700.0f, kSize.y - 10.0f, false);

    system->Running.SetSilently(false);
    system->UpdateFrame();
    system->UpdateFrame();
}

// "Stream" holds the channel's port and multicast group: typed while the system is stopped,
// each one undo step, and the next start listens there; while it tracks they take nothing.
TEST_F(VortrackInspectorTest, TheStreamsPortAndGroupAreTypedWhileStoppedAndTheNextStartTakesThem)
{
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
    io.KeyMap[ImGuiKey_A] = 'A';
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    system = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    system->AddObservedObjects({sensor});
    system->SimulatorMode.SetSilently(true);
    const int owner = static_cast<int>(system->VXId());
    const float stream = FindItemUnder(owner, "Stream", 200.0f, kSize.y);
    ASSERT_GE(stream, 0.0f);
    Click(200.0f, stream + 4.0f);
    auto retype = [&](const char* label, const std::string& text) {
        const float y = FindItemUnder(owner, label, 40.0f, kSize.y);
        if (y < 0.0f) return false;
        RetypeAt(40.0f, y + 1.0f, text.c_str());
        Mouse(700.0f, kSize.y - 10.0f, false);
        Redraw();
        return true;
    };
    const int port = TestPort() + 1;
    std::size_t before = undo->History().size();
    ASSERT_TRUE(retype("Cast port", std::to_string(port))) << PanelText();
    EXPECT_EQ(system->CastPort.current, port);
    EXPECT_EQ(undo->History().size(), before + 1);
    before = undo->History().size();
    ASSERT_TRUE(retype("Cast address", "233.86.79.90"));
    EXPECT_STREQ(system->CastAddress.Text(), "233.86.79.90");
    EXPECT_EQ(undo->History().size(), before + 1);

    system->Running.SetSilently(true);
    system->UpdateFrame();
    ASSERT_TRUE(system->IsStarted());
    ASSERT_TRUE(system->channel);
    EXPECT_EQ(system->channel->Port(), port);
    before = undo->History().size();
    ASSERT_TRUE(retype("Cast port", "25000"));
    EXPECT_EQ(system->CastPort.current, port);
    EXPECT_EQ(undo->History().size(), before);

    system->Running.SetSilently(false);
    system->UpdateFrame();
    system->UpdateFrame();
}

// The textures (other than the font's) that the last panel frame drew.
std::vector<GLuint> PanelTextures()
{
    std::vector<GLuint> out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
            if (!cmd.UserCallback && cmd.TextureId != ImGui::GetIO().Fonts->TexID)
                out.push_back(GLuint(reinterpret_cast<intptr_t>(cmd.TextureId)));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The white pixels of a texture: the simulated people's discs in a sensor's picture.
int WhitePixels(GLuint texture)
{
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    int white = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] == 255 && pixels[i + 1] == 255 && pixels[i + 2] == 255) ++white;
    return white;
}

// The inspector's "Preview" shows each sensor's newest picture while tracking, whether or not
// the viewport shows the tracking results.
TEST_F(VortrackInspectorTest, ThePreviewShowsEachSensorsNewestPictureWithTheResultsHiddenInTheViewport)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    system = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    system->AddObservedObjects({sensor});
    Add<VProp>({1.0f, 0.0f, 0.5f});
    system->SimulatorMode.SetSilently(true);
    system->VisualizeResults.SetSilently(false);
    system->Running.SetSilently(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return system->people.size() == 1u; }, [&] { system->UpdateFrame(); }));
    auto preview = [&] {
        PanelFrame(kSize, [&] {
            ImGui::SetNextItemOpen(true);
            system->DrawPreviewSection();
        });
        return PanelTextures();
    };
    std::vector<GLuint> shown = preview();
    ASSERT_EQ(shown.size(), 1u) << "the sensor's picture";
    const int one = WhitePixels(shown[0]);
    EXPECT_GT(one, 100) << "one person's disc";

    // A second person walks in: the next pictures show both discs.
    Add<VProp>({-1.0f, 0.0f, -0.5f});
    ASSERT_TRUE(vxtest::StepUntil([&] { return system->people.size() == 2u; }, [&] { system->UpdateFrame(); }));
    system->UpdateFrame();
    shown = preview();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GT(WhitePixels(shown[0]), one * 3 / 2) << "two people's discs";

    system->Running.SetSilently(false);
    system->UpdateFrame();
    system->UpdateFrame();
}

TEST_F(VortrackSystemTest, TheSensorsResolutionFollowsItsRunningSource)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    auto* camera = CreateObjectWithNewId<FeedingCamera>(glm::vec2(0.0f));
    scene->DeviceNodeCollection.items.push_back(camera);
    ASSERT_TRUE(camera->SetPreviewImage(cv::Mat(480, 640, CV_8UC3, cv::Scalar(10, 20, 30))));
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    sensor->SetSourceDevice(camera);

    // A source that does not run leaves the resolution alone.
    sensor->UpdateFrame();
    EXPECT_EQ(sensor->Resolution.current, glm::ivec2(0, 0));
    camera->Running.SetSilently(true);
    DefaultClusterLink().enabled = true;
    const std::size_t undoBefore = undo->History().size();
    sensor->UpdateFrame();
    EXPECT_EQ(sensor->Resolution.current, glm::ivec2(640, 480));
    // The peers hear of the new size as a live edit; nothing enters the undo history.
    const auto& pending = undo->PendingLiveEdits();
    EXPECT_TRUE(std::any_of(pending.begin(), pending.end(), [&](const auto& p) {
        return p->property == &sensor->Resolution;
    }));
    EXPECT_EQ(undo->History().size(), undoBefore);
    DefaultClusterLink().enabled = false;
    const float hfov = sensor->HFov.current * 0.017453292f;
    EXPECT_NEAR(sensor->VFov.current * 0.017453292f, 2.0f * std::atan(std::tan(hfov * 0.5f) / (640.0f / 480.0f)), 1e-4f);
    EXPECT_NEAR(sensor->GetAspectRatio(), 640.0f / 480.0f, 1e-6f);

    // "None": the next frame goes back to 0 x 0.
    sensor->SetSourceDevice(nullptr);
    sensor->UpdateFrame();
    EXPECT_EQ(sensor->Resolution.current, glm::ivec2(0, 0));
    camera->Running.SetSilently(false);
    camera->DropPreview();
}

TEST_F(VortrackSystemTest, PeopleModelsOfTheSceneLoadAndABrokenOneIsLeftOut)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("vortrack-models-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "man.obj") << "o Figure\nv 0 0 0\nv 0.5 0 0\nv 0 1.8 0\nf 1 2 3\n";
    std::ofstream(folder / "broken.obj") << "this is no model\n";
    auto* good = CreateObjectWithNewId<VBatchAsset>(folder / "man.obj");
    auto* broken = CreateObjectWithNewId<VBatchAsset>(folder / "broken.obj");
    auto* missing = CreateObjectWithNewId<VBatchAsset>(folder / "gone.obj");
    scene->PropModels = {good, broken, missing};
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    scene->PropModels.clear();
    ASSERT_EQ(s->peopleModels.size(), 1u);
    EXPECT_EQ(s->peopleModels[0]->VertexCount(), 3u);
    for (const glm::vec2& ramp : s->colourRamps)
    {
        EXPECT_GE(ramp.x, 0.0f);
        EXPECT_LT(ramp.x, 0.5f);
        EXPECT_GE(ramp.y, 0.5f);
        EXPECT_LT(ramp.y, 1.0f);
    }
    std::filesystem::remove_all(folder);
}
}  // namespace vortrack_system_tests

namespace vortrack_system_tests
{
class VortrackSourceComboTest : public uitest::PanelHarness<VortrackSystemTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(kSize, [&] { sensor->DrawSourcesSection(); });
    }
    FeedingCamera* AddCamera(const std::string& name)
    {
        auto* camera = CreateObjectWithNewId<FeedingCamera>(glm::vec2(0.0f));
        camera->Name.SetSilently(name);
        scene->DeviceNodeCollection.items.push_back(camera);
        return camera;
    }
    const ImVec2 kSize{420.0f, 900.0f};
    HeadlessImGui imgui{ImVec2(1000, 900)};
    VXVortrackSensor* sensor = nullptr;
};

// Every depth camera of the scene is its own entry of "Device node", whatever its name: names
// that agree over their first hundred bytes, or that hold characters of several bytes, are
// still told apart and each can be chosen.
TEST_F(VortrackSourceComboTest, EveryCameraIsAnEntryOfItsOwnAndCanBeChosen)
{
    sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    const std::string longName(120, 'x');
    const std::string wide = "Tiefenkamera \xC3\xBC\xC3\xBC\xC3\xBC";
    std::string wideLong;
    while (wideLong.size() < 110) wideLong += wide;
    const std::vector<std::string> names = {"Stage left", longName + " left", longName + " right",
                                            wideLong + " one", wideLong + " two"};
    std::vector<FeedingCamera*> cameras;
    for (const std::string& n : names) cameras.push_back(AddCamera(n));

    for (std::size_t pick = 0; pick < cameras.size(); ++pick)
    {
        SCOPED_TRACE(names[pick]);
        sensor->SetSourceDevice(nullptr);
        Redraw();
        const float combo = FindItem("Device node", kSize, 200.0f, 200.0f);
        ASSERT_GE(combo, 0.0f);
        Click(200.0f, combo + 4.0f);
        const auto entries = PopupEntriesDown(200.0f, combo + 12.0f, 600.0f);
        // "None" and one entry per camera.
        ASSERT_EQ(entries.size(), cameras.size() + 1);
        Click(200.0f, entries[pick + 1].second + 2.0f);
        Mouse(0.0f, 0.0f, false);
        Redraw();
        EXPECT_EQ(sensor->SourceDevice(), cameras[pick]);
    }
    // "None" lets the chosen camera go.
    const float combo = FindItem("Device node", kSize, 200.0f, 200.0f);
    ASSERT_GE(combo, 0.0f);
    Click(200.0f, combo + 4.0f);
    const auto entries = PopupEntriesDown(200.0f, combo + 12.0f, 600.0f);
    ASSERT_FALSE(entries.empty());
    Click(200.0f, entries[0].second + 2.0f);
    Mouse(0.0f, 0.0f, false);
    Redraw();
    EXPECT_EQ(sensor->SourceDevice(), nullptr);
}
}  // namespace vortrack_system_tests

namespace vortrack_system_tests
{
// A saved sensor comes back with its source device, its picture size and its angles, whether
// the device is read before it or after it (then the end of the load finds it); keys a file
// leaves out keep the new sensor's values.
TEST_F(VortrackSystemTest, ASavedSensorComesBackWithItsSourceResolutionAndAngles)
{
    auto* camera = CreateObjectWithNewId<FeedingCamera>(glm::vec2(0.0f));
    scene->DeviceNodeCollection.items.push_back(camera);
    auto* sensor = Add<VXVortrackSensor>({0.5f, 3.0f, -1.0f});
    sensor->SetSourceDevice(camera);
    sensor->Resolution.SetSilently({640, 480});
    sensor->OnOwnPropertyChanged(int(PropId_Resolution));
    sensor->HFov.SetSilently(70.0f);
    sensor->OnOwnPropertyChanged(int(PropId_HFov));
    const float vfov = sensor->VFov.current;
    const std::string saved = Text(*sensor);
    const uint32_t id = sensor->VXId();
    TakeOffStage(sensor);

    VXVortrackSensor* back = SensorFromText(id, saved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->SourceDevice(), camera);
    EXPECT_EQ(back->Resolution.current, glm::ivec2(640, 480));
    EXPECT_NEAR(back->HFov.current, 70.0f, 1e-3f);
    EXPECT_NEAR(back->VFov.current, vfov, 1e-3f);
    EXPECT_NEAR(back->GetAspectRatio(), 640.0f / 480.0f, 1e-6f);
    RemoveObject(back);

    // The source is read before its device exists: the end of the load ties it.
    const uint32_t cameraId = camera->VXId();
    scene->DeviceNodeCollection.items.clear();
    RemoveObject(camera);
    back = SensorFromText(id, saved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->SourceDevice(), nullptr);
    auto* again = CreateObject<FeedingCamera>(cameraId, glm::vec2(0.0f));
    scene->DeviceNodeCollection.items.push_back(again);
    back->FinalizeAfterLoad();
    EXPECT_EQ(back->SourceDevice(), again);
    RemoveObject(back);

    // Without "Data" members the new sensor's values stand.
    const std::string bare = saved.substr(0, saved.find("\"Data\"")) + "\"Data\": {}}";
    back = SensorFromText(id, bare);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Resolution.current, glm::ivec2(0, 0));
    EXPECT_FLOAT_EQ(back->HFov.current, 86.0428f);
    EXPECT_EQ(back->SourceDevice(), nullptr);
    RemoveObject(back);
}

// A sensor set up where its camera never ran (an editing machine, a show prepared offline) has
// no picture size, so its horizontal angle cannot be had from the vertical one and the size:
// the angles typed in come back as typed, and with them the floor the sensor sees.
TEST_F(VortrackSystemTest, ASensorWithoutAPictureSizeKeepsItsAnglesThroughItsSavedForm)
{
    auto* camera = CreateObjectWithNewId<FeedingCamera>(glm::vec2(0.0f));
    scene->DeviceNodeCollection.items.push_back(camera);
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    sensor->SetSourceDevice(camera);
    for (auto [property, id] : {std::pair{&sensor->HFov, PropId_HFov}, std::pair{&sensor->VFov, PropId_VFov}})
    {
        property->SetSilently(90.0f);
        sensor->OnOwnPropertyChanged(int(id));
    }
    ASSERT_EQ(sensor->Resolution.current, glm::ivec2(0, 0));
    const std::string saved = Text(*sensor);
    const uint32_t id = sensor->VXId();
    TakeOffStage(sensor);

    VXVortrackSensor* back = SensorFromText(id, saved);
    ASSERT_NE(back, nullptr);
    EXPECT_NEAR(back->HFov.current, 90.0f, 1e-3f);
    EXPECT_NEAR(back->VFov.current, 90.0f, 1e-3f);
    EXPECT_NEAR(back->GetAspectRatio(), 1.0f, 1e-5f);
    const glm::vec2 floor = back->GetFloorExtent();
    EXPECT_NEAR(floor.x, 6.0f, 1e-3f);
    EXPECT_NEAR(floor.y, 6.0f, 1e-3f);
    RemoveObject(back);

    // A stored angle no lens has is held to the field's ends, as the vertical one is.
    const auto withAngle = [&](const char* angle) {
        std::string text = saved;
        const std::string key = "\"HFov\":";
        const std::size_t at = text.find(key);
        if (at == std::string::npos) return text;
        const std::size_t end = text.find_first_of(",}", at);
        return text.substr(0, at + key.size()) + angle + text.substr(end);
    };
    for (auto [angle, held] : {std::pair{"1e30", 179.0f}, std::pair{"-5", 1.0f}, std::pair{"0", 1.0f}})
    {
        SCOPED_TRACE(angle);
        back = SensorFromText(id, withAngle(angle));
        ASSERT_NE(back, nullptr);
        EXPECT_FLOAT_EQ(back->HFov.current, held);
        RemoveObject(back);
    }
    scene->DeviceNodeCollection.items.clear();
    RemoveObject(camera);
}
}  // namespace vortrack_system_tests

namespace vortrack_system_tests
{
// A file whose system names itself and a prop among its "Sensors": the system follows sensors
// only, so the others are left out with a warning and are not written back.
TEST_F(VortrackSystemTest, AStoredSensorListKeepsOnlyTheSensors)
{
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    auto* prop = Add<VProp>({1.0f, 0.0f, 0.0f});
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    CapturedLog log;
    rapidjson::Document doc;
    const std::string data = "{\"Sensors\": [" + std::to_string(s->VXId()) + ", " + std::to_string(prop->VXId()) +
                             ", " + std::to_string(sensor->VXId()) + "]}";
    doc.Parse(data.c_str());
    ASSERT_FALSE(doc.HasParseError());
    s->ReadDataJson(doc);
    s->ResolvePendingReferences();
    ASSERT_EQ(s->ObservedObjects.items.size(), 1u) << log.Text();
    EXPECT_EQ(s->ObservedObjects.items[0], sensor);
    for (const std::string& refused : {std::string(s->Name.Text()), std::string(prop->Name.Text())})
        EXPECT_TRUE(log.Has("ViewportActor", "\"" + std::string(s->Name.Text()) + "\" cannot observe \"" + refused +
                                                 "\""))
            << refused << "\n"
            << log.Text();
}
}  // namespace vortrack_system_tests

namespace vortrack_system_tests
{
// A system deleted while it tracks (the Objects window's delete, a new project) stops its run
// on the way out: the worker is joined, the log says so, and a sensor deleted while a run goes
// on leaves the run tracking without it.
TEST_F(VortrackSystemTest, ASystemDeletedWhileTrackingEndsItsRunAndADeletedSensorLeavesIt)
{
    auto* kept = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    auto* gone = Add<VXVortrackSensor>({4.0f, 3.0f, 0.0f});
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->AddObservedObjects({kept, gone});
    Add<VProp>({0.5f, 0.0f, 0.0f});
    Add<VProp>({4.5f, 0.0f, 0.0f});
    s->SimulatorMode.SetSilently(true);
    s->Running.SetSilently(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return s->people.size() >= 2; }, [&] { s->UpdateFrame(); }));

    auto& actors = scene->ActorCollection.items;
    actors.erase(std::remove(actors.begin(), actors.end(), gone), actors.end());
    const uint32_t goneId = gone->VXId();
    const RemovalPayload payload(static_cast<VXObject*>(gone));
    for (ViewportActor* a : actors) a->HandleObjectRemoved(payload);
    RemoveObject(gone);
    ASSERT_EQ(s->ListedSensors().size(), 1u);
    ASSERT_TRUE(vxtest::StepUntil(
        [&] {
            return s->farm && s->farm->size() == 1u && (*s->farm)[0].sensorId == kept->VXId() &&
                   !s->cycleFlag.load();
        },
        [&] { s->UpdateFrame(); }));
    for (int i = 0; i < 5; ++i) s->UpdateFrame();
    EXPECT_TRUE(s->IsStarted());
    for (const VortrackFarmEntry& e : *s->farm) EXPECT_NE(e.sensorId, goneId);

    vxtest::LogCapture log;
    actors.erase(std::remove(actors.begin(), actors.end(), s), actors.end());
    RemoveObject(s);
    EXPECT_TRUE(log.Contains("Vortrack stopped")) << log.Text();
}
}  // namespace vortrack_system_tests

namespace vortrack_system_tests
{
// A depth camera's picture reaches the tracker upright (row 0 the top of what the camera sees),
// so a pixel is where the sensor's own camera sees a floor point: mapped back to the floor it is
// that point again, however the sensor stands, turns about its view and whatever its picture's
// size (none yet: 512 wide at the angles' aspect).
TEST_F(VortrackSystemTest, APicturesPixelMapsToTheFloorPointTheSensorsCameraSeesThere)
{
    struct Case
    {
        glm::vec3 sensor;
        float yawDegrees;  // about the world's vertical, after looking down
        glm::ivec2 resolution;
        glm::vec3 floor;
    } cases[] = {
        {{0.0f, 3.0f, 0.0f}, 0.0f, {640, 480}, {1.0f, 0.0f, 0.5f}},
        {{0.0f, 3.0f, 0.0f}, 0.0f, {640, 480}, {-1.2f, 0.0f, -0.8f}},
        {{2.0f, 4.0f, -1.0f}, 0.0f, {640, 400}, {2.5f, 0.0f, 0.2f}},
        {{0.0f, 3.0f, 0.0f}, 90.0f, {640, 480}, {0.7f, 0.0f, 1.1f}},
        {{1.0f, 2.5f, 1.0f}, -35.0f, {512, 424}, {0.2f, 0.0f, 1.6f}},
        {{0.0f, 3.0f, 0.0f}, 0.0f, {0, 0}, {0.9f, 0.0f, -1.3f}},
    };
    for (const Case& c : cases)
    {
        auto* sensor = Add<VXVortrackSensor>(c.sensor);
        const glm::quat down(glm::radians(glm::vec3(-90.0f, 0.0f, 0.0f)));
        sensor->Rotation.SetSilently(glm::angleAxis(glm::radians(c.yawDegrees), glm::vec3(0, 1, 0)) * down);
        sensor->UpdateWorldMatrix();
        sensor->Resolution.SetSilently(c.resolution);
        sensor->OnOwnPropertyChanged(int(PropId_Resolution));
        const glm::vec2 size = c.resolution.x ? glm::vec2(c.resolution)
                                              : glm::vec2(512.0f, 512.0f / sensor->GetAspectRatio());
        glm::vec2 pixel;
        ASSERT_TRUE(sensor->GetCamera()->WorldToPixels(c.floor, size, pixel));
        ASSERT_TRUE(pixel.x > 0.0f && pixel.x < size.x && pixel.y > 0.0f && pixel.y < size.y) << pixel.x << "," << pixel.y;
        const glm::vec3 back = sensor->ImageToStage(pixel.x, pixel.y);
        EXPECT_NEAR(back.x, c.floor.x, 1e-3f) << "yaw " << c.yawDegrees << " at " << c.floor.x << "," << c.floor.z;
        EXPECT_NEAR(back.y, 0.0f, 1e-3f) << "yaw " << c.yawDegrees << " at " << c.floor.x << "," << c.floor.z;
        EXPECT_NEAR(back.z, c.floor.z, 1e-3f) << "yaw " << c.yawDegrees << " at " << c.floor.x << "," << c.floor.z;
    }
}

// The system drawn as the viewport draws it, seen from straight above into a real framebuffer:
// x to the right and z down the picture, 16 pixels to the metre around the origin.
class VortrackDrawTest : public VortrackSystemTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        VortrackSystemTest::SetUp();
    }
    // The colours (0..255) at these floor points (x, z).
    std::vector<glm::ivec3> Draw(VXVortrackSystem& s, const std::vector<glm::vec2>& at)
    {
        GLuint fbo = 0, colour = 0, depth = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        // Depth-tested, as the viewport draws its objects.
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glViewport(0, 0, kSize, kSize);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        {
            glmat::ScopedMatrices keep;
            glmat::SetProjection(glm::ortho(-4.0f, 4.0f, -4.0f, 4.0f, 0.1f, 20.0f));
            glmat::SetModelView(glm::lookAt(glm::vec3(0, 10, 0), glm::vec3(0), glm::vec3(0, 0, -1)));
            s.DrawInViewport(false);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<glm::ivec3> out;
        for (const glm::vec2& p : at)
        {
            unsigned char c[4] = {};
            glReadPixels(int(kSize / 2 + 16.0f * p.x), int(kSize / 2 - 16.0f * p.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c);
            out.emplace_back(c[0], c[1], c[2]);
        }
        glDisable(GL_DEPTH_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &depth);
        glDeleteRenderbuffers(1, &colour);
        glDeleteFramebuffers(1, &fbo);
        return out;
    }
    static constexpr int kSize = 128;
    vxapp::EglHeadlessContext gl;
};

// A simulated person on the floor a green sensor sees: the sensor's picture lies on that floor
// in half its colour with the person's disc white where the person stands, the person's box
// stands there in the sensor's colour once validated, and "Show tracking results" off draws
// neither.
TEST_F(VortrackDrawTest, TheSensorsPictureLiesOnItsFloorWithThePersonsBoxOverItsDisc)
{
    auto* sensor = Add<VXVortrackSensor>({0.0f, 3.0f, 0.0f});
    sensor->Color.SetSilently(glm::vec3(0.0f, 1.0f, 0.0f));
    auto* s = Add<VXVortrackSystem>({0.0f, 0.0f, 0.0f});
    s->AddObservedObjects({sensor});
    const glm::vec2 person(1.0f, 0.9f), mirror(1.0f, -0.9f), beyond(0.0f, 3.5f);
    Add<VProp>({person.x, 0.0f, person.y});
    s->SimulatorMode.SetSilently(true);
    s->SimulatorHitSize.SetSilently(60);
    s->ShowOpacity.SetSilently(1.0f);
    s->ForceScale.SetSilently(false);
    s->ValidationFrames.SetSilently(1000);
    s->Running.SetSilently(true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return s->people.size() == 1u && !s->previews.empty(); },
                                  [&] { s->UpdateFrame(); }));
    // Seen from the sensor, whose up is -z, the person stands below its picture's middle.
    EXPECT_GT(s->people[0]->point.imageY, 0.5f);

    // Not validated yet: no box, the picture alone.
    std::vector<glm::ivec3> c = Draw(*s, {person, mirror, beyond});
    EXPECT_EQ(c[0], glm::ivec3(255, 255, 255)) << "the disc under the person";
    EXPECT_EQ(c[1], glm::ivec3(0, 128, 0)) << "the floor the sensor sees";
    EXPECT_EQ(c[2], glm::ivec3(0, 0, 0)) << "beyond the sensor's floor";

    s->ValidationFrames.SetSilently(0);
    c = Draw(*s, {person, mirror});
    EXPECT_EQ(c[0], glm::ivec3(0, 255, 0)) << "the person's box, lit from above";
    EXPECT_EQ(c[1], glm::ivec3(0, 128, 0));

    s->VisualizeResults.SetSilently(false);
    c = Draw(*s, {person, mirror});
    EXPECT_EQ(c[0], glm::ivec3(0, 0, 0));
    EXPECT_EQ(c[1], glm::ivec3(0, 0, 0));

    s->Running.SetSilently(false);
    s->UpdateFrame();
    s->UpdateFrame();
}
}  // namespace vortrack_system_tests
