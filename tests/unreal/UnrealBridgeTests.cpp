// The Unreal Engine bridge over real parts: its "UnrealLink" section through the real JSON
// writer and reader, the shared blocks read and written by a Python stand-in of the engine's
// plugin, LiveLink datagrams and heartbeats received by that stand-in over real loopback
// sockets, and the window in real Dear ImGui frames with synthetic mouse input.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/render/RenderRegistration.h"
#include "core/util/ObjectHousekeeping.h"
#include "timeline/editor/ManagerTestKit.h"
#include "core/object/LiveEdits.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "assets/PresenceAssets.h"
#include "core/object/VXDummyObject.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/ProjectPath.h"
#include "core/util/WebLinks.h"
#include "unreal/LiveLinkPeer.h"
#include "unreal/UnrealBlocks.h"
#include "unreal/UnrealEngineBridge.h"
#include "unreal/UnrealLinkWindow.h"
#include "unreal/UnrealProcessControl.h"
#include "stage/SceneRoot.h"
#include "stage/StageRegistration.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"
#include "support/CommandOutput.h"
#include "support/FreeLoopbackPort.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"
#include "support/ImGuiOffscreen.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform/ProcessLauncher.h"
#include "platform/SharedMemory.h"

#include <imgui_internal.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string Peer()
{
    std::string command = "python3 ";
    command.append(VX_TEST_DATA_DIR).append("/unreal/unreal_peer.py");
    return command;
}

// The plugin's block names with this process's id after them: runs of these tests side by side
// (two checkouts, or a build beside another) each have blocks of their own.
UnrealEngineBridge::BlockNames ProcessBlockNames()
{
    UnrealEngineBridge::BlockNames names;
    const std::string own = "-test-" + std::to_string(getpid());
    for (std::string* name : {&names.timestep, &names.vxRealtime, &names.timecode, &names.ueRealtime, &names.runtime})
        *name += own;
    return names;
}

// A global object, an undo controller and a bridge on them.
class BridgeWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        bridge = std::make_unique<UnrealEngineBridge>();
        bridge->blockNames = names;
    }
    void TearDown() override
    {
        bridge.reset();
        ReleaseAllObjects();
        SetGlobalObject(nullptr);
        SetUndoController(nullptr);
        undo.reset();
    }

    const UnrealEngineBridge::BlockNames names = ProcessBlockNames();

    std::string Written()
    {
        std::string out;
        JsonWriter w(out);
        bridge->WriteJson(w);
        return out;
    }
    void Read(const std::string& text)
    {
        rapidjson::Document d;
        d.Parse(text.c_str());
        ASSERT_FALSE(d.HasParseError()) << text;
        bridge->ReadJson(d);
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<UnrealEngineBridge> bridge;
};

std::string Hex(const uint8_t* b, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i)
    {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}
}  // namespace

TEST_F(BridgeWorld, UnrealLinkSectionRoundTripsThroughAFreshBridge)
{
    bridge->renderSyncPolicy.SetSilently(0);
    bridge->genlockUnreal.SetSilently(true);
    bridge->sendTimecode.SetSilently(true);
    bridge->waitForTexture.SetSilently(true);
    bridge->waitTimeMs.SetSilently(12);
    bridge->liveLinkEnabled.SetSilently(true);
    bridge->liveLinkAddress.SetText("10.0.0.7");
    bridge->liveLinkUdpPort.SetSilently(21000);
    bridge->liveLinkTcpPort.SetSilently(21001);
    bridge->liveLinkOrigin.SetSilently(glm::vec3(1.5f, -2.0f, 3.25f));
    UnrealLaunchSettings& l = bridge->launchSettings;
    l.updateEnabled = true;
    l.updatePYR = false;
    l.useAllCores = true;
    l.renderOffscreen = false;
    l.noTextureStreaming = true;
    l.outputLogs = false;
    l.enableMultiGpu = true;
    l.renderApi = 1;
    l.communicationType = 2;
    l.udpMessagingAddress = "230.0.0.9";
    l.udpMessagingPort = 7777;
    l.generatedCommand = "UnrealEditor.exe -game";
    l.commandLineArguments = "-log";
    l.consoleCommands = "stat fps";
    l.SetConfigPath("/nowhere/gone.ndisplay");
    const std::string text = Written();

    // A missing config file and no selected asset or timeline leave their keys out.
    for (const char* absent : {"\"CFG\"", "\"Selected\"", "\"Timeline\""}) EXPECT_EQ(text.find(absent), std::string::npos) << absent;

    bridge = std::make_unique<UnrealEngineBridge>();
    Read(text);
    EXPECT_EQ(bridge->renderSyncPolicy.Value(), 0);
    EXPECT_TRUE(bridge->genlockUnreal.Value());
    EXPECT_TRUE(bridge->sendTimecode.Value());
    EXPECT_TRUE(bridge->waitForTexture.Value());
    EXPECT_EQ(bridge->waitTimeMs.Value(), 12);
    EXPECT_TRUE(bridge->liveLinkEnabled.Value());
    EXPECT_STREQ(bridge->liveLinkAddress.Text(), "10.0.0.7");
    EXPECT_EQ(bridge->liveLinkUdpPort.Value(), 21000);
    EXPECT_EQ(bridge->liveLinkTcpPort.Value(), 21001);
    EXPECT_EQ(bridge->liveLinkOrigin.Value(), glm::vec3(1.5f, -2.0f, 3.25f));
    const UnrealLaunchSettings& r = bridge->launchSettings;
    EXPECT_TRUE(r.updateEnabled);
    EXPECT_FALSE(r.updatePYR);
    EXPECT_TRUE(r.useAllCores);
    EXPECT_FALSE(r.renderOffscreen);
    EXPECT_TRUE(r.noTextureStreaming);
    EXPECT_FALSE(r.outputLogs);
    EXPECT_TRUE(r.enableMultiGpu);
    EXPECT_EQ(r.renderApi, 1);
    EXPECT_EQ(r.communicationType, 2);
    EXPECT_EQ(r.udpMessagingAddress, "230.0.0.9");
    EXPECT_EQ(r.udpMessagingPort, 7777);
    EXPECT_EQ(r.generatedCommand, "UnrealEditor.exe -game");
    EXPECT_EQ(r.commandLineArguments, "-log");
    EXPECT_EQ(r.consoleCommands, "stat fps");
    EXPECT_EQ(Written(), text);
}

TEST_F(BridgeWorld, AnExistingConfigFileIsWrittenAndAMissingOneKeepsItsStoredPath)
{
    vxtest::TempFolder folder;
    const fs::path config = folder / "stage config.ndisplay";
    std::ofstream(config) << "{}";
    bridge->launchSettings.SetConfigPath(config.string());
    EXPECT_TRUE(bridge->launchSettings.configPathHasBlank);
    const std::string text = Written();
    EXPECT_NE(text.find("\"CFG\""), std::string::npos) << text;
    bridge = std::make_unique<UnrealEngineBridge>();
    Read(text);
    EXPECT_EQ(bridge->launchSettings.ConfigPath(), config.string());
    EXPECT_TRUE(bridge->launchSettings.configPathHasBlank);

    bridge = std::make_unique<UnrealEngineBridge>();
    Read(R"({"CFG": "/nowhere/moved.ndisplay"})");
    EXPECT_EQ(bridge->launchSettings.ConfigPath(), "/nowhere/moved.ndisplay");
    EXPECT_FALSE(bridge->launchSettings.configPathHasBlank);
    // Longer than the buffer: refused with a log line, never cut into another file's name, and
    // no path of a project read before stays.
    {
        vxtest::LogCapture log;
        Read("{\"CFG\": \"/" + std::string(700, 'x') + "\"}");
        EXPECT_EQ(bridge->launchSettings.ConfigPath(), "");
        EXPECT_TRUE(log.Contains("nDisplay config path of 701 bytes not taken"));
    }
    // A chosen path that long is refused the same way and the one held stays.
    ASSERT_TRUE(bridge->launchSettings.SetConfigPath(config.string()));
    EXPECT_FALSE(bridge->launchSettings.SetConfigPath("/" + std::string(600, 'y')));
    EXPECT_EQ(bridge->launchSettings.ConfigPath(), config.string());
    // 519 bytes still fit whole.
    const std::string longest = "/" + std::string(518, 'z');
    EXPECT_TRUE(bridge->launchSettings.SetConfigPath(longest));
    EXPECT_EQ(bridge->launchSettings.ConfigPath(), longest);
}

// A project made on Windows names its config file with backslashes; the file is found among
// the project's Unreal files by the name after the last of them.
TEST_F(BridgeWorld, AConfigPathWrittenOnWindowsIsFoundInTheProjectsUnrealFolder)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vx");
    fs::create_directories(folder / "_UE");
    std::ofstream(folder / "_UE" / "stage.ndisplay") << "{}";
    Read(R"({"CFG": "C:\\Shows\\tour\\_UE\\stage.ndisplay"})");
    EXPECT_EQ(bridge->launchSettings.ConfigPath(), (folder / "_UE" / "stage.ndisplay").string());
    SetCurrentProjectPath({});
}

TEST_F(BridgeWorld, BadUnrealLinkValuesKeepWhatWasThere)
{
    struct Case
    {
        const char* json;
        std::function<void(UnrealEngineBridge&)> check;
    };
    const Case cases[] = {
        // A short "Advanced" array sets only the elements it has.
        {R"({"Advanced": [false]})",
         [](UnrealEngineBridge& b) {
             EXPECT_FALSE(b.launchSettings.outputLogs);
             EXPECT_FALSE(b.launchSettings.enableMultiGpu);
             EXPECT_EQ(b.launchSettings.udpMessagingAddress, "230.0.0.1");
             EXPECT_EQ(b.launchSettings.udpMessagingPort, 6666);
         }},
        {R"({"Advanced": []})", [](UnrealEngineBridge& b) { EXPECT_TRUE(b.launchSettings.outputLogs); }},
        {R"({"Advanced": [true, "yes", "dx11", 1, 5, "port"]})",
         [](UnrealEngineBridge& b) {
             EXPECT_FALSE(b.launchSettings.enableMultiGpu);
             EXPECT_EQ(b.launchSettings.renderApi, 0);
             EXPECT_EQ(b.launchSettings.communicationType, 1);
             EXPECT_EQ(b.launchSettings.udpMessagingAddress, "230.0.0.1");
             EXPECT_EQ(b.launchSettings.udpMessagingPort, 6666);
         }},
        // Only an IPv4 address becomes the LiveLink address.
        {R"({"LiveLink": {"Address": "unreal.example.com"}})",
         [](UnrealEngineBridge& b) { EXPECT_STREQ(b.liveLinkAddress.Text(), "127.0.0.1"); }},
        {R"({"LiveLink": {"Address": "10.0.0.1; rm -rf"}})",
         [](UnrealEngineBridge& b) { EXPECT_STREQ(b.liveLinkAddress.Text(), "127.0.0.1"); }},
        {R"({"LiveLink": {"Address": "192.168.100.200", "UDPport": 70000, "TCPport": -1, "Origin": [1, "a", 3]}})",
         [](UnrealEngineBridge& b) {
             EXPECT_STREQ(b.liveLinkAddress.Text(), "192.168.100.200");
             EXPECT_EQ(b.liveLinkUdpPort.Value(), 20000);
             EXPECT_EQ(b.liveLinkTcpPort.Value(), 20001);
             EXPECT_EQ(b.liveLinkOrigin.Value(), glm::vec3(1.0f, 0.0f, 3.0f));
         }},
        // A number no float holds would be an infinite origin in every datagram and "1" in the
        // next save: that element keeps its value.
        {R"({"LiveLink": {"Origin": [1e39, 2, -1e300]}})",
         [](UnrealEngineBridge& b) { EXPECT_EQ(b.liveLinkOrigin.Value(), glm::vec3(0.0f, 2.0f, 0.0f)); }},
        // A bool member of another type is false; a policy name that is none of the three stays.
        {R"({"SendTimecode": 1, "Offscreen": "true", "RenderSyncPolicy": "Genlock"})",
         [](UnrealEngineBridge& b) {
             EXPECT_FALSE(b.sendTimecode.Value());
             EXPECT_FALSE(b.launchSettings.renderOffscreen);
             EXPECT_EQ(b.renderSyncPolicy.Value(), 2);
         }},
        {R"({"WaitUEDelay": 99999, "Timeline": 4242})",
         [](UnrealEngineBridge& b) {
             EXPECT_EQ(b.waitTimeMs.Value(), UnrealEngineBridge::kMaxWaitTimeMs);
             EXPECT_TRUE(b.pendingTimeline.pending);
             EXPECT_EQ(b.pendingTimeline.id, 4242u);
             // No such timeline by the end of the load: none, and nothing pending.
             b.UpdateLink();
             b.ResolvePendingTimeline(true);
             EXPECT_FALSE(b.pendingTimeline.pending);
             EXPECT_EQ(b.parentTimeline.Value(), nullptr);
         }},
        {R"({"Selected": 99999})", [](UnrealEngineBridge& b) { EXPECT_EQ(b.projectAsset.Value(), nullptr); }},
    };
    for (const Case& c : cases)
    {
        bridge = std::make_unique<UnrealEngineBridge>();
        Read(c.json);
        SCOPED_TRACE(c.json);
        c.check(*bridge);
    }
}

TEST_F(BridgeWorld, StoredReferencesResolveOnTheNextLinkStepAndGoWithTheirObjects)
{
    VXTimeline* timeline = CreateObject<VXTimeline>(500, true);
    VUEAsset* asset = CreateObject<VUEAsset>(501, fs::path("/shows/Game.uproject"));
    ASSERT_TRUE(timeline && asset);
    Read(R"({"Timeline": 500, "Selected": 501, "SendTimecode": true})");
    // The timelines of a project being loaded may not all exist yet: taken on the next step.
    EXPECT_EQ(bridge->parentTimeline.Value(), nullptr);
    EXPECT_EQ(bridge->projectAsset.Value(), asset);
    bridge->UpdateTimecode();
    bridge->UpdateLink();
    EXPECT_EQ(bridge->parentTimeline.Value(), timeline);
    ASSERT_TRUE(bridge->timecodeProvider);
    EXPECT_EQ(bridge->timecodeProvider->timeline, timeline);
    const std::string text = Written();
    EXPECT_NE(text.find("\"Timeline\": 500"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Selected\": 501"), std::string::npos) << text;

    bridge->OnObjectRemoved(asset);
    EXPECT_EQ(bridge->projectAsset.Value(), nullptr);
    // No other timeline to follow: the reference is cleared and the provider follows.
    bridge->OnObjectRemoved(timeline);
    EXPECT_EQ(bridge->parentTimeline.Value(), nullptr);
    EXPECT_EQ(bridge->timecodeProvider->timeline, nullptr);
    bridge->sendTimecode.SetSilently(false);
    bridge->UpdateTimecode();
    fs::remove(fs::path("/dev/shm") / names.timecode);
}

// The bridge hears of removals through the removal notice its start-up registration binds,
// with the payloads the program's removals send: a removed parent timeline gives way to another
// timeline, a removed Unreal asset empties the selection, and a projector that goes leaves the
// frame's LiveLink subjects at once.
// The bridge's log holds 1,024 lines, however long each of its lines is, before it starts again:
// the lines of one nDisplay file for a few projectors (a few kilobytes) are all there after it.
TEST_F(BridgeWorld, TheLogKeepsItsLinesUpToItsLineLimit)
{
    std::string line(250, 'x');
    for (int i = 0; i < UnrealEngineBridge::kLogLineLimit; ++i) bridge->Log(0, "%04d %s", i, line.c_str());
    const std::string text = bridge->log.Text();
    EXPECT_NE(text.find("0000 x"), std::string::npos) << text.size() << " characters kept";
    EXPECT_NE(text.find("1023 x"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), UnrealEngineBridge::kLogLineLimit);
}

TEST(UnrealBridgeRegistration, RemovalsReachTheBridgeThroughTheProgramsRemovalNotice)
{
    std::unique_ptr<UndoController> undo;
    ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
    CreateGlobalObject();
    std::unique_ptr<Registrar> registrar = managertest::RunTimelineRegistrations();
    registrar->Register(Subsystem_Render, RegisterRender, UnregisterRender);
    ASSERT_TRUE(registrar->Run(ControllerRow::UnrealBridge));
    UnrealEngineBridge* bridge = GetUnrealEngineBridge();
    ASSERT_NE(bridge, nullptr);
    TimelineManager* manager = GetTimelineManager();
    ASSERT_NE(manager, nullptr);
    RegisterStageClasses();
    auto root = std::make_unique<SceneRoot>();
    SetSceneRoot(root.get());

    VXTimelineGroup* group = manager->MakeGroup("Show");
    for (int i = 0; i < 2; ++i) group->Timelines.items.push_back(group->CreateTimeline(std::string()));
    manager->Groups.items.push_back(group);
    VXTimeline* first = group->Timelines.Items()[0];
    VXTimeline* second = group->Timelines.Items()[1];
    bridge->SetParentTimeline(first, false);
    manager->RemoveTimeline(first);
    EXPECT_EQ(bridge->parentTimeline.Value(), second);

    VUEAsset* asset = CreateObjectWithNewId<VUEAsset>(fs::path("/shows/Game.uproject"));
    ASSERT_NE(asset, nullptr);
    bridge->projectAsset.SetSilently(asset);
    NotifyObjectRemoved(RemovalPayload(static_cast<VAsset*>(asset)));
    EXPECT_EQ(bridge->projectAsset.Value(), nullptr);

    auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 2);
    ASSERT_NE(projector, nullptr);
    root->AddActor(projector);
    bridge->CollectLiveLinkSubjects();
    ASSERT_EQ(bridge->liveLinkSubjects.size(), 1u);
    NotifyObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(projector)));
    EXPECT_TRUE(bridge->liveLinkSubjects.empty());

    registrar.reset();
    ReleaseAllObjects();
    SetSceneRoot(nullptr);
    UnregisterStageClasses();
    SetGlobalObject(nullptr);
    SetUndoController(nullptr);
    FreeNodeCatalogue();
}

// A project's timelines are read stages after its link section: a source not there yet waits
// for the step that finds it, and one still missing when the load ends is let go.
TEST_F(BridgeWorld, ATimecodeSourceReadBeforeItsTimelineIsTakenOnceItIsThere)
{
    Read(R"({"Timeline": 510})");
    bridge->UpdateLink();
    bridge->UpdateLink();
    EXPECT_EQ(bridge->parentTimeline.Value(), nullptr);
    VXTimeline* timeline = CreateObject<VXTimeline>(510, true);
    ASSERT_NE(timeline, nullptr);
    bridge->UpdateLink();
    EXPECT_EQ(bridge->parentTimeline.Value(), timeline);
    bridge->ResolvePendingTimeline(true);
    EXPECT_EQ(bridge->parentTimeline.Value(), timeline) << "the end of the load keeps what was found";

    Read(R"({"Timeline": 511})");
    bridge->ResolvePendingTimeline(true);
    VXTimeline* late = CreateObject<VXTimeline>(511, true);
    ASSERT_NE(late, nullptr);
    bridge->UpdateLink();
    EXPECT_EQ(bridge->parentTimeline.Value(), timeline) << "a timeline made after the load is not taken";
}

// The blocks go by this process's own names, so a run beside another meets only its own.
TEST_F(BridgeWorld, PluginReadsTheTimecodeBlockAndTheBridgeReadsThePluginsBlocks)
{
    // The plugin made its blocks first, as it does when the engine runs.
    vxtest::CommandOutput(Peer() + " block " + names.timecode + " 16");
    vxtest::CommandOutput(Peer() + " block " + names.runtime + " 1024 '{\"ver\":\"1.0.0\",\"proj\":\"Show\",\"lvl\":\"L1\",\"csp\":\"VX step\"}'");
    bridge->sendTimecode.SetSilently(true);
    bridge->genlockUnreal.SetSilently(true);
    bridge->publishedPluginVersion = {1, 2, 0};
    // The first frame makes the providers, the next writes.
    bridge->UpdateTimecode();
    bridge->UpdateGenlock();
    ASSERT_TRUE(bridge->timecodeProvider);
    ASSERT_TRUE(bridge->genlockProvider);
    ASSERT_TRUE(bridge->runtimeBlock && bridge->ueRealtimeBlock && bridge->vxRealtimeBlock);
    bridge->UpdateTimecode();
    bridge->UpdateGenlock();

    // No parent timeline: zero timecode and the project rate (settings 16 and 17 are not there
    // in this world: 0/1).
    const auto expected = BuildTimecodeRecord(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(vxtest::CommandOutput(Peer() + " block " + names.timecode + " 16"), Hex(expected.data(), expected.size()));
    const std::string realtime = vxtest::CommandOutput(Peer() + " block " + names.vxRealtime + " 8");
    EXPECT_EQ(realtime.size(), 16u);

    bridge->lastRuntimeReadNs = 0;
    bridge->UpdateLink();
    EXPECT_TRUE(bridge->runtimeInfo.valid);
    EXPECT_EQ(bridge->runtimeInfo.project, "Show");
    EXPECT_EQ(bridge->runtimeInfo.level, "L1");
    EXPECT_TRUE(bridge->runtimeInfo.timestepProviderReported);
    EXPECT_FALSE(bridge->runtimeInfo.timecodeProviderReported);
    EXPECT_TRUE(bridge->runtimeInfo.updateAvailable);
    EXPECT_FALSE(bridge->realtimeMapped) << "the plugin wrote no realtime record";

    // Switching genlock off closes the runtime and both realtime blocks in the same frame.
    bridge->genlockUnreal.SetSilently(false);
    bridge->UpdateGenlock();
    EXPECT_FALSE(bridge->genlockProvider);
    EXPECT_FALSE(bridge->runtimeBlock || bridge->ueRealtimeBlock || bridge->vxRealtimeBlock);
    bridge->sendTimecode.SetSilently(false);
    bridge->UpdateTimecode();
    EXPECT_FALSE(bridge->timecodeProvider);
    for (const std::string& name : {names.timecode, names.runtime}) fs::remove(fs::path("/dev/shm") / name);
}

TEST(LiveLinkPeerNetwork, DatagramsReachTheTargetAndConnectionsHearHeartbeats)
{
    vxtest::TempFolder folder;
    const fs::path out = folder / "peer.out";
    const std::string pid = vxtest::CommandOutput(Peer() + " livelink 20000 20001 1 60 > " + out.string() + " 2>&1 & echo $!");
    ASSERT_FALSE(pid.empty());
    ASSERT_TRUE(vxtest::StepUntil([&] { return vxtest::CommandOutput("head -1 " + out.string()) == "ready"; },
                                  [] { std::this_thread::sleep_for(20ms); }, std::chrono::seconds(30)));
    {
        LiveLinkPeer peer("127.0.0.1", 20000, 20001);
        // Sends until the stand-in is connected and a heartbeat came: three subjects per step.
        auto lines = [&] { return vxtest::CommandOutput("wc -l < " + out.string()); };
        int steps = 0;
        ASSERT_TRUE(vxtest::StepUntil([&] { return peer.ConnectionCount() > 0 && steps >= 10; },
                                      [&] {
                                          for (uint32_t id : {7u, 8u, 9u})
                                          {
                                              LiveLinkSubjectData s;
                                              s.subjectId = id;
                                              const auto packet = BuildLiveLinkPacket(s);
                                              peer.SendDatagram(packet.data(), packet.size());
                                          }
                                          ++steps;
                                          std::this_thread::sleep_for(10ms);
                                      },
                                      std::chrono::seconds(30)));
        ASSERT_TRUE(vxtest::StepUntil([&] { return lines() == "2"; }, [] { std::this_thread::sleep_for(50ms); },
                                      std::chrono::seconds(60)));
        // The stand-in hung up: its connection goes at the next prune once a heartbeat failed.
        EXPECT_TRUE(vxtest::StepUntil([&] { return !peer.PruneClosed().empty() || peer.ConnectionCount() == 0; },
                                      [] { std::this_thread::sleep_for(50ms); }, std::chrono::seconds(30)));
    }
    std::istringstream text(vxtest::CommandOutput("tail -1 " + out.string()));
    rapidjson::Document d;
    const std::string line = text.str();
    d.Parse(line.c_str());
    ASSERT_FALSE(d.HasParseError()) << line;
    EXPECT_GE(d["heartbeats"].GetInt(), 1);
    const auto& datagrams = d["datagrams"];
    ASSERT_GE(datagrams.Size(), 30u);
    for (const auto& g : datagrams.GetArray())
    {
        EXPECT_EQ(g["len"].GetInt(), 120);
        EXPECT_EQ(g["total"].GetInt(), 120);
        EXPECT_EQ(g["flags"].GetInt(), 0x8003);
        EXPECT_EQ(g["one"].GetInt(), 1);
    }
    // Subjects arrive in the order they were sent.
    EXPECT_EQ(datagrams[0]["id"].GetInt(), 7);
    EXPECT_EQ(datagrams[1]["id"].GetInt(), 8);
    EXPECT_EQ(datagrams[2]["id"].GetInt(), 9);
}

// A send that fails (here a datagram larger than UDP carries) is told in the log under
// "LiveLink", once for a run of failures: an engine gone for a minute would otherwise fill the
// output at the frame rate. A send that goes through ends the run; the next failure is told again.
TEST(LiveLinkPeerNetwork, FailedSendsAreLoggedOncePerRunOfFailures)
{
    const int receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(receiver, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(20020);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(receiver, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    vxtest::LogCapture log;
    const auto told = [&] {
        const std::string text = log.Text();
        int n = 0;
        for (size_t at = text.find("[LiveLink] Send error"); at != std::string::npos;
             at = text.find("[LiveLink] Send error", at + 1))
            ++n;
        return n;
    };
    const std::vector<uint8_t> tooLarge(70000, 0x55);
    const std::array<uint8_t, 4> small{1, 2, 3, 4};
    testing::internal::CaptureStderr();
    {
        LiveLinkPeer peer("127.0.0.1", 20020, 20021);
        for (int i = 0; i < 20; ++i) peer.SendDatagram(tooLarge.data(), tooLarge.size());
        ASSERT_TRUE(vxtest::StepUntil([&] { return told() >= 1; }, [] { std::this_thread::sleep_for(10ms); },
                                      std::chrono::seconds(30)));
        // One that goes through, then a new run of failures.
        peer.SendDatagram(small.data(), small.size());
        pollfd p{receiver, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 30000), 1);
        // The datagram's arrival does not say its send's completion has run: failures sent after
        // it may complete before it, still in the first run. So failures go on being sent, as the
        // owner sends one a frame, until one after that completion is told. Sends still under
        // way when the peer closes are not told, so the second run is waited for while the peer
        // is open.
        EXPECT_TRUE(vxtest::StepUntil([&] { return told() >= 2; },
                                      [&] {
                                          peer.SendDatagram(tooLarge.data(), tooLarge.size());
                                          std::this_thread::sleep_for(10ms);
                                      },
                                      std::chrono::seconds(30)));
    }  // every send has completed once the peer is gone
    const std::string errors = testing::internal::GetCapturedStderr();
    ::close(receiver);
    EXPECT_EQ(told(), 2) << log.Text();
    EXPECT_TRUE(log.Contains("[error][LiveLink] Send error to 127.0.0.1:20020: Message too long")) << log.Text();
    EXPECT_EQ(errors.find("Send error"), std::string::npos) << errors;
}

TEST(LiveLinkPeerNetwork, ATakenPortFailsAtBindAndTheAcceptorStaysOnTheLiveLinkAddress)
{
    LiveLinkPeer first("127.0.0.1", 20010, 20011);
    try
    {
        LiveLinkPeer second("127.0.0.1", 20010, 20011);
        ADD_FAILURE() << "a second acceptor on a taken port";
    }
    catch (const std::exception& e)
    {
        EXPECT_NE(std::string(e.what()).find("bind"), std::string::npos) << e.what();
    }
    // A loopback target keeps the heartbeat port on loopback: nothing outside needs it.
    const std::string all = vxtest::CommandOutput("ss -ltnH 'sport = :20011'");
    EXPECT_NE(all.find("127.0.0.1:20011"), std::string::npos) << all;
    EXPECT_EQ(all.find("0.0.0.0:20011"), std::string::npos) << all;
}

TEST(LiveLinkPeerNetwork, ConnectionsBeyondTheCapAreClosedAsTheyArrive)
{
    LiveLinkPeer peer("127.0.0.1", 20020, 20021);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(20021);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> clients;
    for (size_t i = 0; i < LiveLinkPeer::kMaxConnections + 3; ++i)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        clients.push_back(fd);
        // One at a time, so that the first ones are the ones kept.
        ASSERT_TRUE(vxtest::StepUntil([&] { return peer.ConnectionCount() >= std::min(i + 1, LiveLinkPeer::kMaxConnections) &&
                                                   (i < LiveLinkPeer::kMaxConnections || [&] {
                                                        char byte;
                                                        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
                                                    }()); },
                                      [] { std::this_thread::sleep_for(5ms); }, std::chrono::seconds(30)));
    }
    EXPECT_EQ(peer.ConnectionCount(), LiveLinkPeer::kMaxConnections);
    for (int fd : clients) ::close(fd);
}

// Connections that hung up keep no place under the cap: with no subject to send (no datagram,
// so no prune by the owner), an engine that reconnected as often as the cap allows is still
// taken in once the earlier connections' heartbeats have failed, and hears its heartbeat.
TEST(LiveLinkPeerNetwork, ConnectionsThatHungUpDoNotKeepTheNextOneOut)
{
    LiveLinkPeer peer("127.0.0.1", 20046, 20047);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(20047);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto connectClient = [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    for (size_t i = 0; i < LiveLinkPeer::kMaxConnections; ++i)
    {
        const int fd = connectClient();
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(vxtest::StepUntil([&] { return peer.ConnectionCount() >= i + 1; },
                                      [] { std::this_thread::sleep_for(5ms); }, std::chrono::seconds(30)));
        // Hung up with a reset: the first heartbeat written to it fails.
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    }
    // A connection is refused (closed at once) while the cap holds; one taken in hears the
    // 4-byte heartbeat.
    std::vector<uint8_t> heard;
    ASSERT_TRUE(vxtest::StepUntil(
        [&] { return heard.size() == 4; },
        [&] {
            const int fd = connectClient();
            if (fd < 0) return;
            pollfd wait{fd, POLLIN, 0};
            uint8_t bytes[4];
            size_t got = 0;
            while (got < 4 && ::poll(&wait, 1, 5000) > 0)
            {
                const ssize_t n = ::recv(fd, bytes + got, 4 - got, 0);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            ::close(fd);
            if (got == 4) heard.assign(bytes, bytes + 4);
            else std::this_thread::sleep_for(100ms);
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(heard, (std::vector<uint8_t>{0xEF, 0xBE, 0x37, 0x13}));
}

// A peer closed while connections are still arriving (the address edited, the project cleared,
// the program ending with the plugin connected) shuts down: a connection taken in at that moment
// is closed with the others instead of keeping its heartbeat, and the closing, alive.
TEST(LiveLinkPeerNetwork, APeerClosedWhileConnectionsArriveShutsDown)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(20091);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int round = 0; round < 5000; ++round)
    {
        auto peer = std::make_unique<LiveLinkPeer>("127.0.0.1", 20090, 20091);
        std::vector<int> clients;
        std::mutex clientsLock;
        std::thread client([&] {
            for (size_t i = 0; i + 2 < LiveLinkPeer::kMaxConnections; ++i)
            {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                if (fd < 0) return;
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
                {
                    ::close(fd);
                    return;
                }
                std::lock_guard<std::mutex> lock(clientsLock);
                clients.push_back(fd);
            }
        });
        // Closed as soon as the first connection is in, while the next ones are being taken.
        ASSERT_TRUE(vxtest::StepUntil([&] { return peer->ConnectionCount() >= 1; }, [] { std::this_thread::yield(); },
                                      std::chrono::seconds(10)));
        auto closing = std::async(std::launch::async, [&] { peer.reset(); });
        // Each connection that hears heartbeats keeps a pool thread at work until it is closed.
        const bool closed = closing.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        client.join();
        {
            std::lock_guard<std::mutex> lock(clientsLock);
            for (int fd : clients) ::close(fd);
        }
        closing.get();
        ASSERT_TRUE(closed) << "round " << round << ": the peer's closing waited on a connection it had not closed";
    }
}

// An accept that fails for as long as the program has no descriptor left is tried again at a
// pace, reported once for the whole run, and the waiting connection is taken in once
// descriptors are free again.
TEST(LiveLinkPeerNetwork, ALastingAcceptErrorIsReportedOnceAndTheConnectionIsTakenInAfter)
{
    vxtest::TempFolder folder;
    const std::string outPath = (folder / "peer.out").string();
    LiveLinkPeer peer("127.0.0.1", 20130, 20131);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(20131);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    // The peer's output goes to a file, read back through a descriptor opened beforehand.
    std::fflush(stdout);
    const int savedOut = ::dup(1);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open(outPath.c_str(), O_RDONLY);
    ASSERT_GE(savedOut, 0);
    ASSERT_GE(out, 0);
    ASSERT_GE(in, 0);
    ::dup2(out, 1);
    ::close(out);
    auto output = [in] {
        std::string text;
        char buffer[65536];
        off_t at = 0;
        for (ssize_t n; (n = ::pread(in, buffer, sizeof buffer, at)) > 0; at += n) text.append(buffer, size_t(n));
        return text;
    };
    // No descriptor left: the limit at the highest one open, and every free one below it taken.
    int highest = 0;
    if (DIR* fds = ::opendir("/proc/self/fd"))
    {
        while (dirent* e = ::readdir(fds)) highest = std::max(highest, std::atoi(e->d_name));
        ::closedir(fds);
    }
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit lowered{rlim_t(highest + 1), limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
    const bool connected = ::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    const bool failed = vxtest::StepUntil([&] { return output().find("accept error") != std::string::npos; },
                                          [] { std::this_thread::sleep_for(5ms); }, std::chrono::seconds(30));
    // A while with the error lasting: long enough for a peer that tries again at once to try
    // thousands of times.
    std::this_thread::sleep_for(300ms);
    for (int fd : fillers) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    const bool accepted = vxtest::StepUntil([&] { return peer.ConnectionCount() == 1; },
                                            [] { std::this_thread::sleep_for(5ms); }, std::chrono::seconds(30));
    std::fflush(stdout);
    ::dup2(savedOut, 1);
    ::close(savedOut);
    const std::string text = output();
    ::close(in);
    ::close(client);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(failed) << text.substr(0, 2000);
    EXPECT_TRUE(accepted) << text.substr(0, 2000);
    size_t errors = 0;
    for (size_t at = text.find("accept error"); at != std::string::npos; at = text.find("accept error", at + 1)) ++errors;
    EXPECT_EQ(errors, 1u) << text.substr(0, 2000);
    EXPECT_NE(text.find("accepted, remote endpoint: 127.0.0.1:"), std::string::npos) << text.substr(0, 2000);
}

TEST_F(BridgeWorld, ALiveLinkPortInUseIsLoggedAndTheFrameGoesOn)
{
    LiveLinkPeer taken("127.0.0.1", 20030, 20031);
    bridge->liveLinkEnabled.SetSilently(true);
    bridge->liveLinkUdpPort.SetSilently(20030);
    bridge->liveLinkTcpPort.SetSilently(20031);
    bridge->UpdateLiveLink();
    bridge->UpdateLiveLink();
    EXPECT_FALSE(bridge->liveLink);
    const std::string log = bridge->log.Text();
    EXPECT_NE(log.find("LiveLink could not open 127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("bind"), std::string::npos) << log;
    // Tried once, not on every frame.
    EXPECT_EQ(log.find("could not open"), log.rfind("could not open")) << log;
    // Another port through the address field's commit opens it.
    bridge->liveLinkTcpPort.SetSilently(20032);
    bridge->CommitLiveLinkAddress();
    EXPECT_TRUE(bridge->liveLink);
    bridge->liveLinkEnabled.SetSilently(false);
}

// A port taken by another program fails the open once; the operator's way out, another port
// in the window, is tried on the next frame, as an edited address is, and the same ports are
// not tried again frame after frame.
TEST_F(BridgeWorld, ALiveLinkThatCouldNotOpenIsTriedAgainWhenAPortChanges)
{
    LiveLinkPeer taken("127.0.0.1", 20034, 20035);
    bridge->liveLinkEnabled.SetSilently(true);
    bridge->liveLinkUdpPort.SetSilently(20034);
    bridge->liveLinkTcpPort.SetSilently(20035);
    auto attempts = [this] {
        const std::string log = bridge->log.Text();
        size_t n = 0;
        for (size_t at = log.find("could not open"); at != std::string::npos; at = log.find("could not open", at + 1)) ++n;
        return n;
    };
    bridge->UpdateLiveLink();
    bridge->UpdateLiveLink();
    ASSERT_FALSE(bridge->liveLink);
    EXPECT_EQ(attempts(), 1u);
    // Another UDP port: tried, and refused again, since the acceptor's TCP port is still taken.
    bridge->liveLinkUdpPort.Set(20036);
    bridge->UpdateLiveLink();
    bridge->UpdateLiveLink();
    EXPECT_FALSE(bridge->liveLink);
    EXPECT_EQ(attempts(), 2u);
    // A free TCP port opens it.
    bridge->liveLinkTcpPort.Set(20037);
    bridge->UpdateLiveLink();
    ASSERT_TRUE(bridge->liveLink) << bridge->log.Text();
    EXPECT_EQ(bridge->liveLink->TargetText(), "127.0.0.1:20036");
    bridge->liveLinkEnabled.SetSilently(false);
}

// A LiveLink port outside 1..65535, from a cluster peer's live edit or a redone edit, opens no
// peer and says so in the bridge's log: cut to 16 bits it named another port (65536 + p is p).
// A port put right on the next edit opens the peer there. Each step is the frame's link update.
TEST_F(BridgeWorld, ALiveLinkPortOutsideTheSixteenBitsIsRefusedNotWrapped)
{
    const int udpFree = vxtest::FreeLoopbackPort(SOCK_DGRAM);
    const int tcpFree = vxtest::FreeLoopbackPort(SOCK_STREAM);
    const uint32_t global = GlobalObject()->VXId();
    auto liveEdit = [global](uint32_t prop, int32_t from, int32_t to) {
        return ApplyLiveEditsMessage("{\"Edits\": [{\"ObjectId\": " + std::to_string(global) + ", \"PropId\": " +
                                     std::to_string(prop) + ", \"Data\": {\"Prev\": " + std::to_string(from) +
                                     ", \"Current\": " + std::to_string(to) + "}}]}");
    };
    struct Row
    {
        const char* how;
        bool udp;        // the UDP port, else the TCP port
        int32_t bad;     // the value that arrives
        bool redone;     // a recorded edit undone and redone, else a peer's live edit
    } rows[] = {
        {"UDP past 65535", true, 65536 + udpFree, false},
        {"TCP past 65535", false, 65536 + tcpFree, false},
        {"TCP below 0", false, tcpFree - 65536, false},
        {"UDP 0", true, 0, false},
        {"redone TCP past 65535", false, 65536 + tcpFree, true},
    };
    bridge->liveLinkEnabled.SetSilently(true);
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.how);
        bridge->liveLink.reset();
        bridge->liveLinkUdpPort.SetSilently(udpFree);
        bridge->liveLinkTcpPort.SetSilently(tcpFree);
        bridge->log.Clear();
        VXProperty<int32_t>& port = r.udp ? bridge->liveLinkUdpPort : bridge->liveLinkTcpPort;
        const int32_t good = port.Value();
        const uint32_t prop = r.udp ? UnrealEngineBridge::Prop_LiveLinkUdpPort : UnrealEngineBridge::Prop_LiveLinkTcpPort;
        if (r.redone)
        {
            undo->ClearHistory();
            {
                ScopedUndoStep step("port");
                port.Set(r.bad);
            }
            ASSERT_TRUE(undo->Undo());
            ASSERT_EQ(port.Value(), good);
            ASSERT_TRUE(undo->Redo());
        }
        else
            ASSERT_TRUE(liveEdit(prop, good, r.bad));
        ASSERT_EQ(port.Value(), r.bad);
        bridge->UpdateLink();
        bridge->UpdateLink();
        EXPECT_FALSE(bridge->liveLink) << "opened on " << bridge->liveLink->TargetText();
        const std::string log = bridge->log.Text();
        const std::string line = std::string("LiveLink ") + (r.udp ? "UDP" : "TCP") + " port " + std::to_string(r.bad) +
                                 " is no port";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << "said once, not at every frame: " << log;

        ASSERT_TRUE(liveEdit(prop, r.bad, good));
        bridge->UpdateLink();
        ASSERT_TRUE(bridge->liveLink) << bridge->log.Text();
        EXPECT_EQ(bridge->liveLink->TargetText(), "127.0.0.1:" + std::to_string(udpFree));
    }
    bridge->liveLink.reset();
    bridge->liveLinkEnabled.SetSilently(false);
}

// The LiveLink address is where the engine runs, mostly another machine of the show network:
// the peer opens for such a target too, its datagrams go there, and the engine's connection
// back to this machine, on any of its addresses, hears the heartbeat.
TEST_F(BridgeWorld, ALiveLinkTargetOnAnotherMachineOpensAndItsConnectionHearsTheHeartbeat)
{
    // An address of the documentation range, which no interface of this machine holds.
    bridge->liveLinkAddress.SetText("192.0.2.10");
    bridge->liveLinkEnabled.SetSilently(true);
    bridge->liveLinkUdpPort.SetSilently(20070);
    bridge->liveLinkTcpPort.SetSilently(20071);
    bridge->UpdateLiveLink();
    const std::string log = bridge->log.Text();
    ASSERT_TRUE(bridge->liveLink) << log;
    EXPECT_NE(log.find("LiveLink sends to 192.0.2.10:20070"), std::string::npos) << log;
    EXPECT_EQ(bridge->liveLink->TargetText(), "192.0.2.10:20070");

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(20071);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0) << std::strerror(errno);
    // The first heartbeat is due two seconds after the connection was taken.
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    uint8_t beat[4] = {};
    size_t got = 0;
    while (got < sizeof beat)
    {
        const ssize_t n = ::recv(fd, beat + got, sizeof beat - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    ASSERT_EQ(got, sizeof beat);
    EXPECT_EQ(beat[0], 0xEF);
    EXPECT_EQ(beat[1], 0xBE);
    EXPECT_EQ(beat[2], 0x37);
    EXPECT_EQ(beat[3], 0x13);
    bridge->liveLinkEnabled.SetSilently(false);
    bridge->liveLink.reset();
}

// A cleared project leaves no LiveLink peer of its own behind: the next project's LiveLink
// opens on that project's ports (and address), not the ones the peer was opened with.
TEST_F(BridgeWorld, AClearedProjectsLiveLinkPeerGivesWayToTheNextProjectsPorts)
{
    auto listening = [](int port) {
        return vxtest::CommandOutput("ss -ltnH 'sport = :" + std::to_string(port) + "'").find("127.0.0.1:" +
                                                                                          std::to_string(port)) !=
               std::string::npos;
    };
    bridge->liveLinkEnabled.SetSilently(true);
    bridge->liveLinkUdpPort.SetSilently(20050);
    bridge->liveLinkTcpPort.SetSilently(20051);
    bridge->UpdateLiveLink();
    ASSERT_TRUE(bridge->liveLink);
    ASSERT_TRUE(listening(20051));

    bridge->Reset();
    EXPECT_FALSE(bridge->liveLink) << "the cleared project's peer stays open";
    EXPECT_FALSE(listening(20051));
    Read(R"({"LiveLink": {"Enabled": true, "Address": "127.0.0.1", "UDPport": 20060, "TCPport": 20061}})");
    bridge->UpdateLiveLink();
    ASSERT_TRUE(bridge->liveLink);
    EXPECT_TRUE(listening(20061));
    EXPECT_FALSE(listening(20051));

    // A project read over a running peer (no clear between) takes its ports too.
    Read(R"({"LiveLink": {"Enabled": true, "Address": "127.0.0.1", "UDPport": 20070, "TCPport": 20071}})");
    bridge->UpdateLiveLink();
    EXPECT_TRUE(listening(20071));
    EXPECT_FALSE(listening(20061));
    bridge->liveLinkEnabled.SetSilently(false);
}

// The address LiveLink sends to is the one the window shows: an address edit that is undone,
// redone or comes from a cluster peer takes effect on the next frame, like the edit itself;
// a text still being typed does not.
TEST_F(BridgeWorld, AnUndoneOrRedoneLiveLinkAddressIsWhereTheNextFrameSends)
{
    bridge->liveLinkEnabled.SetSilently(true);
    bridge->liveLinkUdpPort.SetSilently(20080);
    bridge->liveLinkTcpPort.SetSilently(20081);
    bridge->UpdateLiveLink();
    ASSERT_TRUE(bridge->liveLink);
    ASSERT_EQ(bridge->liveLink->TargetText(), "127.0.0.1:20080");

    // The window's edit: typed into the field, committed as one step when the edit ends.
    auto type = [this](const char* text) { std::snprintf(bridge->liveLinkAddress.Buffer(), 16, "%s", text); };
    type("127.0.0.2");
    {
        ScopedUndoStep step("LiveLink address");
        bridge->CommitLiveLinkAddress();
    }
    bridge->UpdateLiveLink();
    ASSERT_TRUE(bridge->liveLink);
    EXPECT_EQ(bridge->liveLink->TargetText(), "127.0.0.2:20080");

    struct Step
    {
        bool undo;
        const char* shown;
    };
    for (const Step& s : {Step{true, "127.0.0.1"}, Step{false, "127.0.0.2"}})
    {
        ASSERT_TRUE(s.undo ? undo->Undo() : undo->Redo());
        EXPECT_STREQ(bridge->liveLinkAddress.Text(), s.shown);
        bridge->UpdateLiveLink();
        ASSERT_TRUE(bridge->liveLink);
        EXPECT_EQ(bridge->liveLink->TargetText(), std::string(s.shown) + ":20080")
            << (s.undo ? "after the undo" : "after the redo");
    }

    // Mid-edit the field holds a valid address already; the peer waits for the edit's end.
    type("127.0.0.3");
    bridge->UpdateLiveLink();
    EXPECT_EQ(bridge->liveLink->TargetText(), "127.0.0.2:20080");
    // A cluster peer's live edit (its change record applied here) is an ended edit.
    rapidjson::Document change;
    change.Parse(R"({"Prev": "127.0.0.2", "Current": "127.0.0.4"})");
    ASSERT_TRUE(bridge->liveLinkAddress.DeserializeChange(change, false));
    bridge->UpdateLiveLink();
    EXPECT_EQ(bridge->liveLink->TargetText(), "127.0.0.4:20080");
    bridge->liveLinkEnabled.SetSilently(false);
}

namespace
{
// A UDP socket on 127.0.0.1 that collects what arrives without waiting.
class DatagramSink
{
public:
    explicit DatagramSink(uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    }
    ~DatagramSink()
    {
        if (fd >= 0) ::close(fd);
    }
    // Every datagram waiting, each as received (up to 2 KiB).
    std::vector<std::vector<uint8_t>> Take()
    {
        std::vector<std::vector<uint8_t>> out;
        uint8_t buffer[2048];
        for (;;)
        {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) break;
            out.emplace_back(buffer, buffer + n);
        }
        return out;
    }
    int fd = -1;
    bool bound = false;
};

uint32_t U32At(const std::vector<uint8_t>& p, size_t at)
{
    return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}

float F32At(const std::vector<uint8_t>& p, size_t at)
{
    const uint32_t bits = U32At(p, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Opens LiveLink with its datagrams on udpPort (connections on the next port), takes the first
// frame's two datagrams and expects them to carry the same pose matrix.
void ExpectTheFramesTwoPosesAlike(UnrealEngineBridge& bridge, int32_t udpPort)
{
    bridge.liveLinkUdpPort.SetSilently(udpPort);
    bridge.liveLinkTcpPort.SetSilently(udpPort + 1);
    bridge.liveLinkEnabled.SetSilently(true);
    DatagramSink sink(static_cast<uint16_t>(udpPort));
    ASSERT_TRUE(sink.bound);
    bridge.UpdateLiveLink();
    ASSERT_TRUE(bridge.liveLink) << bridge.log.Text();
    std::vector<std::vector<uint8_t>> got;
    ASSERT_TRUE(vxtest::StepUntil(
        [&] {
            for (auto& d : sink.Take()) got.push_back(std::move(d));
            return got.size() >= 2;
        },
        [] { std::this_thread::sleep_for(2ms); }, std::chrono::seconds(10)));
    ASSERT_EQ(got.size(), 2u);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(F32At(got[0], 36 + 4 * static_cast<size_t>(k)), F32At(got[1], 36 + 4 * static_cast<size_t>(k)), 1e-3f)
            << "matrix element " << k;
}
}  // namespace

// Every frame with LiveLink on, each projector and thrower exported to nDisplay goes out as one
// 120-byte datagram: its object id, the timecode timeline's playhead, its place (origin added,
// in centimetres with the second and third axes swapped), resolution and lens; objects not
// exported send nothing, and with LiveLink off nothing is sent.
TEST_F(BridgeWorld, EachExportedProjectorAndThrowerIsOneDatagramAFrame)
{
    // The stage's classes as its registration binds them: a stage object names its object id.
    RegisterStageClasses();
    auto root = std::make_unique<SceneRoot>();
    SetSceneRoot(root.get());
    auto* front = CreateObjectWithNewId<VProjector>(glm::vec3(1.0f, 2.0f, 3.0f), 2);
    auto* hidden = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 2);
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(-4.0f, 0.5f, 2.0f));
    hidden->NDisplayEnabled.SetSilently(false);
    front->HShift.SetSilently(25.0f);
    front->VShift.SetSilently(-10.0f);
    for (ViewportActor* a : std::initializer_list<ViewportActor*>{front, hidden, thrower})
    {
        a->UpdateWorldMatrix();
        root->AddActor(a);
    }
    VXTimeline* timeline = CreateObject<VXTimeline>(500, true);
    ASSERT_TRUE(timeline);
    timeline->PlayheadTimecode.hours = 1;
    timeline->PlayheadTimecode.minutes = 2;
    timeline->PlayheadTimecode.seconds = 3;
    timeline->PlayheadTimecode.frames = 4;
    bridge->parentTimeline.SetSilently(timeline);
    bridge->liveLinkOrigin.SetSilently(glm::vec3(0.5f, 0.0f, -1.0f));
    bridge->liveLinkUdpPort.SetSilently(20040);
    bridge->liveLinkTcpPort.SetSilently(20041);
    DatagramSink sink(20040);
    ASSERT_TRUE(sink.bound);

    // What a frame sent: the datagrams that arrive before a one-byte marker sent after it
    // through the same peer, which keeps their order.
    auto frameDatagrams = [&] {
        const uint8_t marker = 0xEE;
        bridge->liveLink->SendDatagram(&marker, 1);
        std::vector<std::vector<uint8_t>> got;
        EXPECT_TRUE(vxtest::StepUntil(
            [&] {
                for (auto& d : sink.Take()) got.push_back(std::move(d));
                return !got.empty() && got.back().size() == 1;
            },
            [] { std::this_thread::sleep_for(2ms); }, std::chrono::seconds(10)));
        if (!got.empty()) got.pop_back();
        return got;
    };

    bridge->UpdateLiveLink();
    EXPECT_FALSE(bridge->liveLink) << "no peer while LiveLink is off";
    bridge->liveLinkEnabled.SetSilently(true);
    for (int frame = 0; frame < 2; ++frame)
    {
        bridge->UpdateLiveLink();
        ASSERT_TRUE(bridge->liveLink) << bridge->log.Text();
        const std::vector<std::vector<uint8_t>> got = frameDatagrams();
        ASSERT_EQ(got.size(), 2u) << "frame " << frame;
        ASSERT_EQ(bridge->liveLinkSubjects.size(), 2u);
        struct Want
        {
            ViewportActor* actor;
            VpCaptureDevice* device;
        };
        const Want wants[] = {{front, front}, {thrower, thrower}};
        for (size_t i = 0; i < 2; ++i)
        {
            const std::vector<uint8_t>& p = got[i];
            ASSERT_EQ(p.size(), 120u);
            EXPECT_EQ(U32At(p, 0), 120u);
            EXPECT_EQ(U32At(p, 12), ObjectCaster<ViewportActor>::ToObject(wants[i].actor)->VXId()) << i;
            EXPECT_EQ(Hex(&p[16], 16), "01000000020000000300000004000000") << "the parent timeline's timecode";
            const glm::vec3 at = wants[i].actor->GetWorldPosition() + glm::vec3(0.5f, 0.0f, -1.0f);
            EXPECT_NEAR(F32At(p, 36 + 12 * 4), at.x * 100.0f, 1e-2f) << i;
            EXPECT_NEAR(F32At(p, 36 + 13 * 4), at.z * 100.0f, 1e-2f) << i;
            EXPECT_NEAR(F32At(p, 36 + 14 * 4), at.y * 100.0f, 1e-2f) << i;
            const glm::ivec2 resolution = wants[i].device->GetResolution();
            EXPECT_EQ(U32At(p, 100), uint32_t(resolution.x)) << i;
            EXPECT_EQ(U32At(p, 104), uint32_t(resolution.y)) << i;
            EXPECT_FLOAT_EQ(F32At(p, 108), wants[i].device->HFov.Value()) << i;
            EXPECT_FLOAT_EQ(F32At(p, 112), wants[i].device->HShift.Value() / 100.0f) << i;
            EXPECT_FLOAT_EQ(F32At(p, 116), wants[i].device->VShift.Value() / 100.0f) << i;
        }
        EXPECT_FLOAT_EQ(F32At(got[0], 112), 0.25f);
    }
    // The window lists the frame's subjects by object id and name.
    CreateHeadlessUiContext();
    const std::string text = DrawnWindowText("UnrealLink", ImVec2(700, 1400), [&] { DrawUnrealLinkWindow(*bridge); });
    ImGui::DestroyContext();
    EXPECT_NE(text.find("LiveLink Subjects: 2"), std::string::npos) << text;
    for (ViewportActor* a : std::initializer_list<ViewportActor*>{front, thrower})
    {
        VXObject* o = ObjectCaster<ViewportActor>::ToObject(a);
        const std::string line = "\n" + std::to_string(o->VXId()) + " - " + o->GetName() + "\n";
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(text.find("\n" + std::to_string(ObjectCaster<ViewportActor>::ToObject(hidden)->VXId()) + " - "),
              std::string::npos)
        << text;
    bridge->liveLinkEnabled.SetSilently(false);
    bridge->UpdateLiveLink();
    // No peer, so nothing is sent.
    ASSERT_FALSE(bridge->liveLink) << "LiveLink switched off keeps its peer open";
    EXPECT_TRUE(sink.Take().empty()) << "LiveLink switched off again";
    EXPECT_TRUE(bridge->liveLinkSubjects.empty());
    bridge->liveLink.reset();
    ReleaseAllObjects();
    SetSceneRoot(nullptr);
    UnregisterStageClasses();
}

// A projector inside a turned group and a lone one turned the same way stand alike in the world:
// their datagrams carry the same pose, as the nDisplay file gives their cameras the same one.
TEST_F(BridgeWorld, AGroupedProjectorSendsItsPoseInTheWorld)
{
    RegisterStageClasses();
    auto root = std::make_unique<SceneRoot>();
    SetSceneRoot(root.get());
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    auto* group = CreateObjectWithNewId<VProjector>(glm::vec3(10.0f, 0.0f, 0.0f), 2);
    auto* inside = CreateObjectWithNewId<VProjector>(glm::vec3(1.0f, 2.0f, 3.0f), 2);
    auto* lone = CreateObjectWithNewId<VProjector>(glm::vec3(13.0f, 2.0f, -1.0f), 2);
    group->NDisplayEnabled.SetSilently(false);
    group->Rotation.SetSilently(quarter);
    inside->Parent.SetSilently(group);
    lone->Rotation.SetSilently(quarter);
    for (ViewportActor* a : std::initializer_list<ViewportActor*>{group, inside, lone})
    {
        a->UpdateWorldMatrix();
        root->AddActor(a);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTheFramesTwoPosesAlike(*bridge, 20042));
    bridge->liveLink.reset();
    ReleaseAllObjects();
    SetSceneRoot(nullptr);
    UnregisterStageClasses();
}

// A projector turned by a peer's rotation of no unit length (here 10^20 times the quarter turn
// about the first axis) sends the pose of that turn, as a projector turned by the unit one does:
// not a matrix of NaNs the engine would place its camera by.
TEST_F(BridgeWorld, APeersRotationOfNoUnitLengthSendsTheTurnItStandsFor)
{
    RegisterStageClasses();
    auto root = std::make_unique<SceneRoot>();
    SetSceneRoot(root.get());
    auto* remote = CreateObjectWithNewId<VProjector>(glm::vec3(1.0f, 2.0f, 3.0f), 2);
    auto* local = CreateObjectWithNewId<VProjector>(glm::vec3(1.0f, 2.0f, 3.0f), 2);
    local->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
    root->AddActor(remote);
    root->AddActor(local);
    ASSERT_TRUE(ApplyLiveEditsMessage("{\"Edits\": [{\"ObjectId\": " + std::to_string(remote->VXId()) +
                                      ", \"PropId\": 45, \"Data\": {\"Prev\": [0, 0, 0, 1], \"Current\": [1e20, 0, 0, 1e20]}}]}"));
    remote->UpdateWorldMatrix();
    local->UpdateWorldMatrix();
    ASSERT_NO_FATAL_FAILURE(ExpectTheFramesTwoPosesAlike(*bridge, 20044));
    bridge->liveLink.reset();
    ReleaseAllObjects();
    SetSceneRoot(nullptr);
    UnregisterStageClasses();
}

// A projector whose stored turn is no rotation at all (four zeros, a near-zero quaternion, a
// half turn about an axis of length zero) faces ahead: its datagram carries the same finite
// matrix as an unturned one at the same place, never NaN that would throw the engine's camera
// away.
TEST_F(BridgeWorld, AZeroStoredTurnSendsTheUnturnedPose)
{
    RegisterStageClasses();
    auto root = std::make_unique<SceneRoot>();
    SetSceneRoot(root.get());
    struct Case
    {
        const char* name;
        glm::quat turn;
    };
    const Case cases[] = {
        {"unturned", glm::quat(1.0f, 0.0f, 0.0f, 0.0f)},
        {"four zeros", glm::quat(0.0f, 0.0f, 0.0f, 0.0f)},
        {"near zero", glm::quat(1e-30f, 0.0f, 1e-30f, 0.0f)},
        {"axis of length zero", glm::angleAxis(glm::pi<float>(), glm::vec3(0.0f))},
    };
    std::vector<VProjector*> projectors;
    for (const Case& c : cases)
    {
        auto* p = CreateObjectWithNewId<VProjector>(glm::vec3(1.0f, 2.0f, 3.0f), 2);
        p->Rotation.SetSilently(c.turn);
        p->UpdateWorldMatrix();
        root->AddActor(p);
        projectors.push_back(p);
    }
    bridge->liveLinkUdpPort.SetSilently(20102);
    bridge->liveLinkTcpPort.SetSilently(20103);
    bridge->liveLinkEnabled.SetSilently(true);
    DatagramSink sink(20102);
    ASSERT_TRUE(sink.bound);
    bridge->UpdateLiveLink();
    ASSERT_TRUE(bridge->liveLink) << bridge->log.Text();
    const uint8_t marker = 0xEE;
    bridge->liveLink->SendDatagram(&marker, 1);
    std::vector<std::vector<uint8_t>> got;
    ASSERT_TRUE(vxtest::StepUntil(
        [&] {
            for (auto& d : sink.Take()) got.push_back(std::move(d));
            return !got.empty() && got.back().size() == 1;
        },
        [] { std::this_thread::sleep_for(2ms); }, std::chrono::seconds(10)));
    got.pop_back();
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i)
    {
        ASSERT_EQ(got[i].size(), 120u);
        ASSERT_EQ(U32At(got[i], 12), ObjectCaster<ViewportActor>::ToObject(projectors[i])->VXId());
        for (int k = 0; k < 16; ++k)
        {
            const float value = F32At(got[i], 36 + 4 * size_t(k));
            EXPECT_TRUE(std::isfinite(value)) << cases[i].name << " entry " << k;
            EXPECT_NEAR(value, F32At(got[0], 36 + 4 * size_t(k)), 1e-4f) << cases[i].name << " entry " << k;
        }
    }
    bridge->liveLinkEnabled.SetSilently(false);
    bridge->liveLink.reset();
    ReleaseAllObjects();
    SetSceneRoot(nullptr);
    UnregisterStageClasses();
}

// ---- the window --------------------------------------------------------------------------------

class UnrealLinkWindowFrames : public BridgeWorld
{
protected:
    void SetUp() override
    {
        BridgeWorld::SetUp();
        CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        BridgeWorld::TearDown();
    }

    void Frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 700));
        ImGui::Begin("UnrealLink", nullptr, ImGuiWindowFlags_NoDecoration);
        DrawUnrealLinkWindow(*bridge);
        ImGui::End();
        ImGui::Render();
    }
    // In the field being edited: Ctrl+A selects its text, the text typed replaces it and Enter
    // ends the edit.
    void ReplaceTextInFocusedField(const char* text)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        io.KeysDown['A'] = true;
        Frame();
        io.KeysDown['A'] = false;
        io.KeyCtrl = false;
        Frame();
        for (const char* c = text; *c; ++c)
        {
            io.AddInputCharacter(static_cast<unsigned>(*c));
            Frame();
        }
        io.KeysDown[UiKey_Enter] = true;
        Frame();
        io.KeysDown[UiKey_Enter] = false;
        Frame();
    }
    // Moves the mouse over the window until the item with this label is hovered.
    bool FindItem(const char* label, ImVec2& at)
    {
        Frame();
        const ImGuiID id = ImGui::FindWindowByName("UnrealLink")->GetID(label);
        for (float y = 4; y < 700; y += 4)
            for (float x = 10; x < 400; x += 24)
            {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id)
                {
                    at = ImVec2(x, y);
                    return true;
                }
            }
        return false;
    }
    void Click(const ImVec2& at)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        Frame();
    }
};

TEST_F(UnrealLinkWindowFrames, TickingSendTimecodeAndLiveLinkIsOneUndoStepEach)
{
    bridge->genlockUnreal.SetSilently(true);
    bridge->waitForTexture.SetSilently(true);
    bridge->sendTimecode.SetSilently(true);
    const size_t before = undo->History().size();

    ImVec2 timecode, liveLink;
    ASSERT_TRUE(FindItem("Send timecode to UE##uelink", timecode));
    // Off: "Wait For UE Texture" goes off with it, in the same step.
    Click(timecode);
    EXPECT_FALSE(bridge->sendTimecode.Value());
    EXPECT_FALSE(bridge->waitForTexture.Value());
    EXPECT_EQ(undo->History().size(), before + 1);

    ASSERT_TRUE(FindItem("Enabled", liveLink));
    Click(liveLink);
    EXPECT_TRUE(bridge->liveLinkEnabled.Value());
    EXPECT_EQ(undo->History().size(), before + 2);

    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(bridge->liveLinkEnabled.Value());
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(bridge->sendTimecode.Value());
    EXPECT_TRUE(bridge->waitForTexture.Value());
    bridge->liveLinkEnabled.SetSilently(false);
}

// The texture wait needs both exchanges: switching either off in the window ends the wait in the
// same undo step, and while the timecode is not sent the wait's box cannot be ticked and says
// why.
TEST_F(UnrealLinkWindowFrames, EitherExchangeSwitchedOffEndsTheTextureWaitInTheSameStep)
{
    struct Row
    {
        const char* label;
        VXProperty<bool>* property;
    };
    for (const Row& r : {Row{"Send timecode to UE##uelink", &bridge->sendTimecode},
                         Row{"Genlock Unreal Engine##uelink", &bridge->genlockUnreal}})
    {
        SCOPED_TRACE(r.label);
        bridge->genlockUnreal.SetSilently(true);
        bridge->sendTimecode.SetSilently(true);
        bridge->waitForTexture.SetSilently(true);
        // The undone step of the row before stays as a redo entry: each row starts afresh.
        undo->ClearHistory();
        ImVec2 box;
        ASSERT_TRUE(FindItem(r.label, box));
        Click(box);
        EXPECT_FALSE(r.property->Value());
        EXPECT_FALSE(bridge->waitForTexture.Value());
        EXPECT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(undo->Undo());
        EXPECT_TRUE(r.property->Value());
        EXPECT_TRUE(bridge->waitForTexture.Value());
    }

    bridge->genlockUnreal.SetSilently(true);
    bridge->sendTimecode.SetSilently(false);
    bridge->waitForTexture.SetSilently(false);
    undo->ClearHistory();
    ImVec2 wait;
    ASSERT_TRUE(FindItem("Wait For UE Texture##uelink", wait));
    Click(wait);
    EXPECT_FALSE(bridge->waitForTexture.Value()) << "ticked while no timecode is sent";
    EXPECT_TRUE(undo->History().empty());
    const std::string text = DrawnWindowText("Sync", ImVec2(700, 700), [this] { DrawUnrealLinkWindow(*bridge); });
    EXPECT_NE(text.find("You need to enable Send TC to UE in order to use this feature."), std::string::npos) << text;
    bridge->genlockUnreal.SetSilently(false);
}

// "Timecode source" lists "None" and every timeline of every group; a choice is one undo step,
// and the timecode provider follows it.
TEST_F(UnrealLinkWindowFrames, TheTimecodeSourceChoiceIsOneUndoStepAndTheProviderFollowsIt)
{
    auto* group = CreateObject<VXTimelineGroup>(400);
    VXTimeline* show = CreateObject<VXTimeline>(401, true);
    VXTimeline* encore = CreateObject<VXTimeline>(402, true);
    ASSERT_TRUE(group && show && encore);
    show->Name.SetText("Show");
    encore->Name.SetText("Encore");
    group->Timelines.Items() = {show, encore};
    GetTimelineGroupHooks().allGroups = [group] { return std::vector<VXTimelineGroup*>{group}; };
    bridge->sendTimecode.SetSilently(true);
    bridge->UpdateTimecode();
    ASSERT_TRUE(bridge->timecodeProvider);
    const size_t before = undo->History().size();

    // Opens the combo and clicks the entry of `label` (a timeline's entry is a name row under
    // its pointer in the id stack, "None" a plain entry under none).
    auto choose = [&](const char* label, const void* pushed) {
        ImVec2 combo;
        ASSERT_TRUE(FindItem("##parentTimeline", combo));
        Click(combo);
        ImGuiWindow* popup = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
        ASSERT_NE(popup, nullptr) << "the combo opened no list";
        const int row = 0;
        const ImGuiID item = pushed ? ImHashStr("##name", 0, ImHashData(&row, sizeof row, ImHashData(&pushed, sizeof pushed, popup->ID)))
                                    : ImHashStr(label, 0, popup->ID);
        for (float y = popup->Pos.y + 2; y < popup->Pos.y + popup->Size.y; y += 3)
        {
            ImGui::GetIO().MousePos = ImVec2(popup->Pos.x + 20, y);
            Frame();
            if (GImGui->HoveredId == item || GImGui->HoveredIdPreviousFrame == item)
            {
                Click(ImVec2(popup->Pos.x + 20, y));
                return;
            }
        }
        FAIL() << label << " is not in the list";
    };

    choose("Encore", encore);
    EXPECT_EQ(bridge->parentTimeline.Value(), encore);
    EXPECT_EQ(bridge->timecodeProvider->timeline, encore);
    EXPECT_EQ(undo->History().size(), before + 1);
    choose("None", nullptr);
    EXPECT_EQ(bridge->parentTimeline.Value(), nullptr);
    EXPECT_EQ(bridge->timecodeProvider->timeline, nullptr);
    EXPECT_EQ(undo->History().size(), before + 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(bridge->parentTimeline.Value(), encore);
    // The next frame's timecode block carries the timeline undo brought back.
    encore->PlayheadTimecode.hours = 7;
    encore->PlayheadTimecode.minutes = 8;
    bridge->UpdateTimecode();
    {
        std::ifstream block(fs::path("/dev/shm") / names.timecode, std::ios::binary);
        char bytes[2] = {};
        ASSERT_TRUE(block.read(bytes, 2));
        EXPECT_EQ(bytes[0], 7) << "hours of the timecode source after the undo";
        EXPECT_EQ(bytes[1], 8) << "minutes of the timecode source after the undo";
    }

    GetTimelineGroupHooks().allGroups = nullptr;
    bridge->sendTimecode.SetSilently(false);
    bridge->UpdateTimecode();
    fs::remove(fs::path("/dev/shm") / names.timecode);
}

// Timelines named alike up to a "##" are offered and shown as the timecode source by their
// whole names, and each entry is its own timeline.
TEST_F(UnrealLinkWindowFrames, TimelineNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    auto* group = CreateObject<VXTimelineGroup>(400);
    VXTimeline* first = CreateObject<VXTimeline>(401, true);
    VXTimeline* second = CreateObject<VXTimeline>(402, true);
    ASSERT_TRUE(group && first && second);
    first->Name.SetText("Show##a");
    second->Name.SetText("Show##b");
    group->Timelines.Items() = {first, second};
    GetTimelineGroupHooks().allGroups = [group] { return std::vector<VXTimelineGroup*>{group}; };
    bridge->parentTimeline.SetSilently(first);
    auto text = [this] { return DrawnWindowText("UnrealLink", ImVec2(700, 700), [this] { DrawUnrealLinkWindow(*bridge); }); };
    const std::string before = text();
    EXPECT_NE(before.find("Show##a"), std::string::npos) << before;

    ImVec2 combo;
    ASSERT_TRUE(FindItem("##parentTimeline", combo));
    Click(combo);
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
    ASSERT_NE(popup, nullptr) << "the combo opened no list";
    const std::string listed = LettersDrawnInWindow(popup);
    EXPECT_NE(listed.find("Show##a"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Show##b"), std::string::npos) << listed;
    // None, Show##a, Show##b: the third row is the second timeline.
    std::vector<std::pair<ImGuiID, float>> rows;
    for (float y = popup->Pos.y + 2; y < popup->Pos.y + popup->Size.y; y += 3)
    {
        ImGui::GetIO().MousePos = ImVec2(popup->Pos.x + 20, y);
        Frame();
        const ImGuiID id = GImGui->HoveredId;
        if (id != 0 && (rows.empty() || rows.back().first != id)) rows.push_back({id, y});
    }
    ASSERT_EQ(rows.size(), 3u);
    Click(ImVec2(popup->Pos.x + 20, rows[2].second + 1));
    EXPECT_EQ(bridge->parentTimeline.Value(), second);
    const std::string after = text();
    EXPECT_NE(after.find("Show##b"), std::string::npos) << after;
    GetTimelineGroupHooks().allGroups = nullptr;
}

// With genlock on and no engine running, the plugin's realtime block is made here and holds
// zeros: the status names no Unreal figures until a plugin has written its record into it.
TEST_F(UnrealLinkWindowFrames, TheUnrealFiguresShowOnlyOnceThePluginWroteItsRecord)
{
    for (const std::string& name : {names.ueRealtime, names.vxRealtime, names.runtime, names.timestep})
        fs::remove(fs::path("/dev/shm") / name);
    auto status = [this] {
        return DrawnWindowText("Status", ImVec2(600, 400), [this] { DrawUnrealSyncStatus(*bridge); });
    };
    bridge->genlockUnreal.SetSilently(true);
    for (int frame = 0; frame < 3; ++frame)
    {
        bridge->UpdateGenlock();
        bridge->UpdateLink();
    }
    ASSERT_TRUE(bridge->genlockProvider && bridge->ueRealtimeBlock);
    std::string text = status();
    EXPECT_EQ(text.find("UE "), std::string::npos) << text;

    {
        // The plugin's record: tick 1234, 10:20:30:12, 60/1.
        auto plugin = vxplatform::SharedMemory::OpenOrCreate(names.ueRealtime, kUeRealtimeBlockSize);
        ASSERT_TRUE(plugin);
        const uint8_t record[kUeRealtimeRecordSize] = {0xD2, 0x04, 0, 0, 10, 20, 30, 12, 60, 0, 0, 0, 1, 0, 0, 0};
        ASSERT_TRUE(plugin->WriteBytes(0, record, sizeof record));
    }
    bridge->UpdateGenlock();
    bridge->UpdateLink();
    text = status();
    EXPECT_NE(text.find("UE FPS: 60.00"), std::string::npos) << text;
    EXPECT_NE(text.find("UE Tick: 1234"), std::string::npos) << text;
    EXPECT_NE(text.find("UE Timecode: 10:20:30:12"), std::string::npos) << text;

    bridge->genlockUnreal.SetSilently(false);
    bridge->UpdateGenlock();
    EXPECT_EQ(status(), "");
    for (const std::string& name : {names.ueRealtime, names.vxRealtime, names.runtime, names.timestep})
        fs::remove(fs::path("/dev/shm") / name);
}

// The plugin's run-time text reaches the status: its project, level and providers, and, for a
// plugin older than the published one, the update notice whose "Download" says in the log that
// no address is known while the update service has named none.
TEST_F(UnrealLinkWindowFrames, ThePluginsRunTimeTextFillsTheStatusAndAnOlderPluginAsksForItsUpdate)
{
    for (const std::string& name : {names.ueRealtime, names.vxRealtime, names.runtime, names.timestep})
        fs::remove(fs::path("/dev/shm") / name);
    ClearWebLinks();
    auto plugin = vxplatform::SharedMemory::OpenOrCreate(names.runtime, kRuntimeBlockSize);
    ASSERT_TRUE(plugin);
    auto status = [this] {
        return DrawnWindowText("Status", ImVec2(600, 400), [this] { DrawUnrealSyncStatus(*bridge); });
    };
    auto pluginWrites = [&](const std::string& text) {
        ASSERT_TRUE(plugin->WriteText(text));
        bridge->lastRuntimeReadNs = 0;
        bridge->UpdateGenlock();
        bridge->UpdateLink();
    };
    bridge->genlockUnreal.SetSilently(true);
    bridge->publishedPluginVersion = {2, 1, 0};
    bridge->UpdateGenlock();
    pluginWrites(R"({"ver":"2.0.9","proj":"Show","lvl":"Main","tcp":"VX timecode","pid":"4242"})");
    std::string text = status();
    for (const char* line : {"Project: \"Show\"", "Level: \"Main\"", "Timecode provider: \"VX timecode\"",
                             "Timestep provider: \"None\"", "Plugin version: \"2.0.9\"",
                             "New plugin version available. Please update."})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

    ImVec2 at;
    ASSERT_TRUE(FindItem("Download##uelink", at));
    Click(at);
    EXPECT_NE(bridge->log.Text().find("No download address of the plugin is known yet"), std::string::npos)
        << bridge->log.Text();

    // The published version is older: no notice; a version that is no dotted number takes the
    // plugin's lines away.
    bridge->publishedPluginVersion = {1, 5, 0};
    pluginWrites(R"({"ver":"2.0.0","proj":"Show"})");
    text = status();
    EXPECT_NE(text.find("Plugin version: \"2.0.0\""), std::string::npos) << text;
    EXPECT_EQ(text.find("New plugin version"), std::string::npos) << text;
    pluginWrites(R"({"ver":"2.x","proj":"Show"})");
    EXPECT_EQ(status().find("Project:"), std::string::npos) << status();

    bridge->genlockUnreal.SetSilently(false);
    bridge->UpdateGenlock();
    plugin.reset();
    for (const std::string& name : {names.ueRealtime, names.vxRealtime, names.runtime, names.timestep})
        fs::remove(fs::path("/dev/shm") / name);
}

// The window as it looks with every section filled: the genlock status from the plugin's blocks,
// two LiveLink subjects' count, the log. Saved for a look (VX_KEEP_PICTURES names a folder).
TEST_F(UnrealLinkWindowFrames, PictureOfTheFilledWindow)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    bridge->genlockUnreal.SetSilently(true);
    bridge->sendTimecode.SetSilently(true);
    bridge->waitForTexture.SetSilently(true);
    bridge->liveLinkEnabled.SetSilently(true);
    bridge->genlockProvider = std::make_shared<UnrealEngineGenlockProvider>();
    bridge->realtimeMapped = true;
    bridge->realtimeView = UnrealRealtimeRecord{1234, 10, 20, 30, 12, 60, 1};
    bridge->runtimeInfo.valid = true;
    bridge->runtimeInfo.updateAvailable = true;
    bridge->runtimeInfo.project = "Show";
    bridge->runtimeInfo.level = "Main";
    bridge->runtimeInfo.pluginVersion = "1.0.0";
    bridge->Log(0, "LiveLink sends to %s:%d", "127.0.0.1", 20000);
    vxapp::WindowImage image;
    {
        vxtest::ImGuiOffscreen target(700, 700);
        ASSERT_TRUE(target.Ready());
        for (int i = 0; i < 3; ++i)
        {
            target.NewFrame();
            Frame();
        }
        image = target.Draw();
    }
    bridge->genlockProvider.reset();
    bridge->liveLinkEnabled.SetSilently(false);
    const fs::path png = fs::path(::testing::TempDir()) / "unreallink-window.png";
    ASSERT_TRUE(vxapp::WriteWindowImagePng(png, image));
    if (const char* keep = std::getenv("VX_KEEP_PICTURES"))
        fs::copy_file(png, fs::path(keep) / png.filename(), fs::copy_options::overwrite_existing);
    // Text was drawn: light pixels on the dark window in its upper part.
    int light = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (image.rgba[(static_cast<size_t>(y) * image.width + x) * 4] > 180) ++light;
    EXPECT_GT(light, 500);
}

// ---- the staged open of the real program ----

namespace
{
std::string ShowWithTimecodeSource()
{
    return R"({
  "Version": "4.0.0-dev",
  "Timelines": [{"VXId": 301, "Name": "Opening"}, {"VXId": 302, "Name": "Finale"}],
  "UnrealLink": {"Timeline": 302, "SendTimecode": false}
})";
}

// Once the open is over, the link's timecode source and its section as a save writes it.
class UnrealLinkOpenApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (recorded || !vxtest::ProjectOpenEnded(loading)) return;
        if (UnrealEngineBridge* bridge = GetUnrealEngineBridge())
        {
            if (const VXTimeline* timeline = bridge->parentTimeline.Value()) sourceId = timeline->VXId();
            timelineRead = dynamic_cast<VXTimeline*>(FindObjectById(302)) != nullptr;
            JsonWriter writer(section);
            bridge->WriteJson(writer);
        }
        recorded = true;
        quit();
    }

    uint32_t sourceId = 0;
    bool timelineRead = false;
    std::string section;
    bool recorded = false;

private:
    bool loading = false;
};
}  // namespace

TEST(UnrealLinkProjectOpen, TheTimecodeSourceTimelineIsKeptThroughAStagedOpen)
{
    vxtest::ScopedAppFolders folders;
    const fs::path file = folders.Folder() / "show" / "Show.vx";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << ShowWithTimecodeSource();

    UnrealLinkOpenApp app;
    ASSERT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", file, "VXRunShDataUnrealLinkOpen"), 0);
    ASSERT_TRUE(app.recorded) << "the project never finished opening";
    ASSERT_TRUE(app.timelineRead);
    EXPECT_EQ(app.sourceId, 302u) << "the timeline the link names";
    rapidjson::Document saved;
    saved.Parse(app.section.c_str());
    ASSERT_TRUE(saved.IsObject()) << app.section;
    ASSERT_TRUE(saved.HasMember("Timeline")) << app.section;
    EXPECT_EQ(saved["Timeline"].GetUint(), 302u);
}

// "Wait For UE Texture" paces the texture-share wait from the bridge's genlock step: while it is
// on, every step stores the time of that step, with genlock on or off; while it is off, the time
// stored last stays as it was.
TEST_F(BridgeWorld, TheGenlockStepStoresItsTimeForTheTextureWaitWhileTheWaitIsOn)
{
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    for (const bool genlock : {false, true})
    {
        SCOPED_TRACE(genlock);
        bridge->genlockUnreal.SetSilently(genlock);
        bridge->waitForTexture.SetSilently(true);
        bridge->lastTimestepWriteNs = 0;
        const int64_t before = now();
        bridge->UpdateGenlock();
        const int64_t stored = bridge->lastTimestepWriteNs;
        EXPECT_GE(stored, before);
        EXPECT_LE(stored, now());
        bridge->waitForTexture.SetSilently(false);
        bridge->UpdateGenlock();
        EXPECT_EQ(bridge->lastTimestepWriteNs, stored);
    }
    bridge->genlockUnreal.SetSilently(false);
    bridge->UpdateGenlock();
    for (const std::string& name : {names.ueRealtime, names.vxRealtime, names.runtime, names.timestep})
        fs::remove(fs::path("/dev/shm") / name);
}

// A still-running Unreal editor that a previous run left is found from the id its plugin wrote
// into the run-time block and ended at the next start, however long its command line (the
// /proc record of a real instance runs to many kilobytes): the check reads the program's file,
// not its arguments, and a record that ends within the block is read whole.
TEST_F(BridgeWorld, ALeftoverEditorWithALongCommandLineIsEnded)
{
    vxtest::TempFolder folder;
    const fs::path editor = folder / "engine" / "UnrealEditor";
    fs::create_directories(editor.parent_path());
    fs::copy_file(VX_TEST_UNREAL_ENGINE, editor);
    std::vector<std::string> argv = {editor.string(), (folder / "Show.uproject").string(), "-game"};
    for (int i = 0; i < 200; ++i) argv.push_back("-ExecCmds=\"r.SetNearClipPlane " + std::to_string(i) + " stat fps\"");
    setenv("VX_TEST_ENGINE_RUNTIME", names.runtime.c_str(), 1);
    const pid_t pid = vxplatform::ProcessLauncher::StartOwned(editor.string(), argv);
    unsetenv("VX_TEST_ENGINE_RUNTIME");
    ASSERT_GT(pid, 0);
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string pidText = "\"pid\": \"" + std::to_string(pid) + "\"";
    ASSERT_TRUE(vxtest::StepUntil(
        [&] {
            std::ifstream block(fs::path("/dev/shm") / names.runtime, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(block)), std::istreambuf_iterator<char>());
            return bytes.find(pidText) != std::string::npos;
        },
        [] { usleep(2000); }));
    std::ifstream cmdline(proc + "/cmdline", std::ios::binary);
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    ASSERT_GT(args.size(), 4096u);

    KillLeftoverUnrealInstance(*bridge);
    EXPECT_NE(bridge->log.Text().find("Ended leftover Unreal process " + std::to_string(pid)), std::string::npos)
        << bridge->log.Text();
    EXPECT_TRUE(vxtest::StepUntil(
        [&] {
            std::ifstream stat(proc + "/stat");
            const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const size_t close = text.rfind(')');
            return close == std::string::npos || text.size() <= close + 2 || text[close + 2] == 'Z';
        },
        [] { usleep(2000); }));
    vxplatform::ProcessLauncher::StopOwned(pid, std::chrono::seconds(5));
    fs::remove(fs::path("/dev/shm") / names.runtime);
}

// The window's number fields: a value typed and confirmed with Enter is one undo step, held to
// the field's range, and undo gives back the value from before the edit.
TEST_F(UnrealLinkWindowFrames, ATypedPortOrWaitTimeIsOneUndoStepHeldToItsRange)
{
    ImGui::GetIO().KeyMap[ImGuiKey_A] = 'A';
    bridge->genlockUnreal.SetSilently(true);
    bridge->sendTimecode.SetSilently(true);
    bridge->waitForTexture.SetSilently(true);
    struct Row
    {
        const char* label;
        VXProperty<int32_t>* property;
        const char* typed;
        int32_t expected;
    } rows[] = {
        {"UDP port", &bridge->liveLinkUdpPort, "20123", 20123},
        {"TCP port", &bridge->liveLinkTcpPort, "70000", 65535},
        {"UE Wait time (ms)##uelink", &bridge->waitTimeMs, "40000", UnrealEngineBridge::kMaxWaitTimeMs},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.label);
        const int32_t old = r.property->Value();
        undo->ClearHistory();
        ImVec2 at;
        ASSERT_TRUE(FindItem(r.label, at)) << "the field was not found";
        // A double click opens the field for typing; Ctrl+A selects the number it held.
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f;  // the row before's clicks are not counted with these
        Frame();
        io.DeltaTime = 1.0f / 60.0f;
        Click(at);
        Click(at);
        ReplaceTextInFocusedField(r.typed);
        Frame();
        EXPECT_EQ(r.property->Value(), r.expected);
        EXPECT_EQ(undo->History().size(), 1u) << "one edit, one undo step";
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(r.property->Value(), old) << "undo gives back the value from before the edit";
    }
    bridge->genlockUnreal.SetSilently(false);
    bridge->sendTimecode.SetSilently(false);
    bridge->waitForTexture.SetSilently(false);
}

// LiveLink switched off in the window listens on no port: its peer closes on the next frame, and
// an address edited while it is off opens none. Switched on again, it opens on the edited address.
TEST_F(UnrealLinkWindowFrames, LiveLinkSwitchedOffListensOnNoPortAndAnAddressEditOpensNone)
{
    auto listening = [](int port) {
        return vxtest::CommandOutput("ss -ltnH 'sport = :" + std::to_string(port) + "'").find(":" + std::to_string(port)) !=
               std::string::npos;
    };
    bridge->liveLinkUdpPort.SetSilently(20150);
    bridge->liveLinkTcpPort.SetSilently(20151);
    ASSERT_FALSE(listening(20151)) << "another program holds the test's port";
    ImVec2 enabled, address;
    ASSERT_TRUE(FindItem("Enabled", enabled));
    Click(enabled);
    ASSERT_TRUE(bridge->liveLinkEnabled.Value());
    bridge->UpdateLink();
    ASSERT_TRUE(bridge->liveLink) << bridge->log.Text();
    EXPECT_TRUE(listening(20151));

    Click(enabled);
    ASSERT_FALSE(bridge->liveLinkEnabled.Value());
    bridge->UpdateLink();
    EXPECT_FALSE(bridge->liveLink) << "the peer stays open while LiveLink is off";
    EXPECT_FALSE(listening(20151));

    // The address typed into its field while LiveLink is off, the edit ended with Enter.
    ASSERT_TRUE(FindItem("LiveLink address", address));
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_A] = 'A';
    io.DeltaTime = 1.0f;
    Frame();
    io.DeltaTime = 1.0f / 60.0f;
    Click(address);
    ReplaceTextInFocusedField("127.0.0.2");
    ASSERT_STREQ(bridge->liveLinkAddress.Text(), "127.0.0.2");
    EXPECT_FALSE(bridge->liveLink) << "the address edit opened a peer while LiveLink is off";
    bridge->UpdateLink();
    EXPECT_FALSE(bridge->liveLink);
    EXPECT_FALSE(listening(20151));

    Click(enabled);
    ASSERT_TRUE(bridge->liveLinkEnabled.Value());
    bridge->UpdateLink();
    ASSERT_TRUE(bridge->liveLink) << bridge->log.Text();
    EXPECT_EQ(bridge->liveLink->TargetText(), "127.0.0.2:20150");
    EXPECT_TRUE(listening(20151));
    bridge->liveLinkEnabled.SetSilently(false);
    bridge->liveLink.reset();
}
