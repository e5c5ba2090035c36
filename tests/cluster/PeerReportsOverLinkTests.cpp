// What a Primary learns of its machines and hands them, over a real data link on 127.0.0.1: the
// Primary asks for displays and device sources and its entry of the machine holds what the
// machine answered; a device's relayed data and a device-source refresh reach the machine.
// Both machines live in this one process: the local entry is the machine while it answers and
// the Primary while it asks and reads. Its data connection is the machine's end of the link;
// the Primary's entry of the machine ("Left") holds the Primary's end, and the machine knows
// its Primary by an entry of its own at the same address.
#include "cluster/FreshObjectModel.h"
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetClusterLink.h"
#include "cluster/VornetCommandText.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetPayloads.h"

#include "calibration/pose/PoseEditorView.h"
#include "stage/objects/PoseEstimationSetup.h"

#include "app/project/ProjectSettings.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/TCPDevices.h"
#include "graph/wires/VComment.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/SceneRoot.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string kLoopback = "127.0.0.1";

class PeerReportsOverLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objects.SetUp();

        MachineList& list = GetMachineList();
        list.ClearPeers();
        wasPublished = list.Published();
        list.SetPublished(true);
        VorexaDeviceNode& local = list.Local();
        saved = {local.info.role, local.info.MachineName, local.GroupName(), local.Name(), local.info.DataAddr};
        GetMachineList().SetLocalRole(MachineRole_Primary);
        local.info.MachineName = "stage-pc";
        local.SetGroupName("stage-pc");
        local.SetName("Main");
        local.info.DataAddr = kLoopback;

        controller.enabled = true;
        SetVornetController(&controller);
        SetClusterLink(&link);
        GetVornetReplyFacts() = VornetReplyFacts{};
    }
    void TearDown() override
    {
        MachineList& list = GetMachineList();
        if (left && left->dataConnection) left->dataConnection->Cancel();
        VorexaDeviceNode& local = list.Local();
        if (local.dataConnection) local.dataConnection->Cancel();
        list.ClearPeers();
        GetMachineList().SetLocalRole(saved.role);
        local.info.MachineName = saved.machineName;
        local.SetGroupName(saved.group);
        local.SetName(saved.name);
        local.info.DataAddr = saved.address;
        list.SetPublished(wasPublished);
        SetClusterLink(nullptr);
        SetVornetController(nullptr);
        GetVornetReplyFacts() = VornetReplyFacts{};
        if (devices)
        {
            devices->Clear();
            SetDeviceSources(nullptr);
            SetDeviceController(nullptr);
            devices.reset();
        }
        objects.TearDown();
    }

    // A machine entry appended to the list with its role, data address, name and group.
    static VorexaDeviceNode& AppendMachine(int32_t role, const std::string& address, const std::string& name,
                                           const std::string& group)
    {
        VorexaDeviceNode& machine = GetMachineList().Append();
        machine.info.role = role;
        machine.info.DataAddr = address;
        machine.SetName(name);
        machine.SetGroupName(group);
        return machine;
    }

    // The machine "Left" of this Primary's group, linked: the Primary's entry of it connects
    // out to the machine's listening end. False when the link does not come up.
    bool LinkTheMachine()
    {
        MachineList& list = GetMachineList();
        left = &AppendMachine(MachineRole_Secondary, kLoopback, "Left", "stage-pc");
        // The machine's own entry of its Primary, by which it knows whose orders to take.
        VorexaDeviceNode& primary = list.Append();
        primary.info.role = MachineRole_Primary;
        primary.info.MachineName = "stage-pc";
        primary.info.DataAddr = kLoopback;

        VornetDataConnection& machineEnd = *list.Local().dataConnection;
        VornetDataConnection& primaryEnd = *left->dataConnection;
        int32_t port = -1;
        if (!machineEnd.Listen(kLoopback, port) || !primaryEnd.Connect(kLoopback, kLoopback, port)) return false;
        return Polled([&] { return machineEnd.Announced() && primaryEnd.Announced(); }) &&
               left->DataConnectionState() == kDataConnectionConnected;
    }
    bool Polled(const std::function<bool()>& done)
    {
        return vxtest::PolledUntil(done, {GetMachineList().Local().dataConnection.get(), left->dataConnection.get()});
    }
    // The machine takes the Primary's next message, as its frame step does.
    bool MachineTakesTheNextMessage()
    {
        VorexaDeviceNode& local = GetMachineList().Local();
        GetMachineList().SetLocalRole(MachineRole_Secondary);
        const bool arrived = Polled([&] { return local.dataConnection->QueuedCount() > 0; });
        if (arrived) controller.ProcessPrimaryMessages();
        GetMachineList().SetLocalRole(MachineRole_Primary);
        return arrived;
    }
    // The Primary takes the machine's answer, as its frame step does.
    bool PrimaryTakesTheAnswer()
    {
        if (!Polled([&] { return left->dataConnection->QueuedCount() > 0; })) return false;
        controller.HandleGroupMessages();
        return true;
    }
    void MakeDeviceController()
    {
        devices = std::make_unique<DeviceController>();
        SetDeviceController(devices.get());
        SetDeviceSources(&devices->sources);
    }
    // An OSC receiver of the scene with "Transmit to others" on; null when the device
    // controller refuses it.
    OSCReceiverDeviceNode* AddForwardingReceiver()
    {
        auto* receiver = CreateObject<OSCReceiverDeviceNode>(AllocateObjectId(), glm::vec2(0.0f));
        if (!devices->AddDevice(receiver)) return nullptr;
        receiver->ForwardData.SetSilently(true);
        receiver->RelayActive = receiver->ComputeRelayActive();
        return receiver;
    }

    struct Saved
    {
        int32_t role = MachineRole_Primary;
        std::string machineName, group, name, address;
    } saved;
    bool wasPublished = false;
    VornetController controller;
    VornetClusterLink link;
    VorexaDeviceNode* left = nullptr;
    vxtest::FreshObjectModel objects;
    std::unique_ptr<DeviceController> devices;
};

#define LINK_OR_FAIL() ASSERT_TRUE(LinkTheMachine()) << "the data link on 127.0.0.1 did not come up"

bool SameDisplays(const std::vector<DisplayInfo>& a, const std::vector<DisplayInfo>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DisplayInfo& x, const DisplayInfo& y) {
        return x.Left == y.Left && x.Top == y.Top && x.Right == y.Right && x.Bottom == y.Bottom &&
               x.RefreshRate == y.RefreshRate;
    });
}
}  // namespace

// The outputs' "Refresh" asks every machine for its displays; the machine answers with the
// displays its window system reports, and the Primary's outputs draw the machine from them.
TEST_F(PeerReportsOverLink, AMachinesDisplaysReachThePrimarysOutputs)
{
    LINK_OR_FAIL();
    const std::vector<DisplayInfo> machineDisplays = {{-1920, 0, 0, 1080, 60}, {0, 0, 3840, 2160, 50}};
    GetVornetReplyFacts().displays = [&](std::vector<DisplayInfo>& out, int32_t& gui) {
        out = machineDisplays;
        gui = 1;
    };
    EXPECT_TRUE(MachineDisplays(left).empty());

    vxtest::LogText log;
    GetClusterLink().SendCommand(VornetCommand_GetDisplays, "", nullptr);
    EXPECT_TRUE(log.Has("Sending \"GetDisplays\" to \"Left (S) (127.0.0.1)\"")) << log.Text();
    ASSERT_TRUE(MachineTakesTheNextMessage()) << log.Text();
    EXPECT_TRUE(log.Has("Received: \"GetDisplays\" from \"Primary\"")) << log.Text();
    ASSERT_TRUE(PrimaryTakesTheAnswer()) << log.Text();
    EXPECT_TRUE(log.Has("Received: \"DisplaysInfo\" from \"Left (S) (127.0.0.1)\"")) << log.Text();

    EXPECT_TRUE(SameDisplays(left->ReportedDisplays(), machineDisplays));
    EXPECT_EQ(left->ReportedGuiDisplay(), 1);
    EXPECT_TRUE(SameDisplays(MachineDisplays(left), machineDisplays));
    const std::vector<MachineEntry*> drawn = DisplayMachines(true);
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), left), drawn.end()) << "the pane draws the machine";

    // The machine's next announcement on the discovery group describes the same displays, so
    // the Primary's entry, rewritten from it, keeps them.
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    const std::string announcement = controller.WriteAnnouncement();
    GetMachineList().SetLocalRole(MachineRole_Primary);
    left->ReadJson(vxtest::ParsePeer(announcement), false, false);
    EXPECT_TRUE(SameDisplays(left->ReportedDisplays(), machineDisplays)) << announcement;
    EXPECT_EQ(left->ReportedGuiDisplay(), 1) << announcement;

    // A machine whose displays went away says so, and the Primary forgets them.
    GetVornetReplyFacts().displays = [](std::vector<DisplayInfo>& out, int32_t& gui) {
        out.clear();
        gui = -1;
    };
    GetClusterLink().SendCommand(VornetCommand_GetDisplays, "", nullptr);
    ASSERT_TRUE(MachineTakesTheNextMessage());
    ASSERT_TRUE(PrimaryTakesTheAnswer());
    EXPECT_TRUE(left->ReportedDisplays().empty());
}

// Asked for its displays, a machine lists them afresh and each of its outputs takes the refresh
// rate of the display it now lies on (a display plugged in since the last scan); the answer
// carries the new list and the index of the display under the machine's main window.
TEST_F(PeerReportsOverLink, AMachineAskedForItsDisplaysRescansThemForItsOutputsAndTheAnswer)
{
    std::vector<DisplayInfo> plugged = {{0, 0, 1920, 1080, 60}};
    GetVideoOutputControllerHooks().enumerateDisplays = [&plugged](std::vector<DisplayInfo>& out) {
        out = plugged;
        return true;
    };
    VideoOutputController* outputs = CreateVideoOutputController(nullptr);
    ASSERT_NE(outputs, nullptr);
    VideoOutput* output = outputs->AddVideoOutput(1920, 1080);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->DisplayRefreshRate, 60) << "made on the first display";
    // Moved to where the machine's second display will be: it keeps the rate it had.
    output->Position.SetSilently(glm::ivec2(1920, 0));
    outputs->AssignDisplayRefreshRates();
    EXPECT_EQ(output->DisplayRefreshRate, 60);
    // Linked once the output is there: the machine's first message is the question.
    LINK_OR_FAIL();

    // The machine answers as the program's start-up has it answer: its window system's displays
    // and the display under its main window.
    GetVornetReplyFacts().displays = [](std::vector<DisplayInfo>& out, int32_t& gui) {
        const VideoOutputControllerHooks& hooks = GetVideoOutputControllerHooks();
        if (!hooks.enumerateDisplays || !hooks.enumerateDisplays(out)) out.clear();
        gui = 1;
    };
    plugged.push_back({1920, 0, 3840, 1080, 50});
    vxtest::LogText log;
    GetClusterLink().SendCommand(VornetCommand_GetDisplays, "", nullptr);
    ASSERT_TRUE(MachineTakesTheNextMessage()) << log.Text();
    EXPECT_EQ(GetDisplayList().size(), 2u);
    EXPECT_EQ(output->DisplayRefreshRate, 50) << "the output lies on the display plugged in";
    ASSERT_TRUE(PrimaryTakesTheAnswer()) << log.Text();
    EXPECT_TRUE(SameDisplays(left->ReportedDisplays(), plugged));
    EXPECT_EQ(left->ReportedGuiDisplay(), 1);

    DestroyVideoOutputController();
    GetVideoOutputControllerHooks().enumerateDisplays = nullptr;
}

// "Refresh devices" asks every machine for its device sources; the Primary's entry of the
// machine keeps the lists the machine's own scan found, and the "Run on" lists read them there.
TEST_F(PeerReportsOverLink, AMachinesDeviceSourcesReachThePrimarysEntry)
{
    LINK_OR_FAIL();
    DeviceSourceList machineSources;
    machineSources.adapterSource = [] {
        vxplatform::NetworkAdapterInfo eth;
        eth.name = "stage-net";
        eth.mac = "0A-0B-0C-0D-0E-0F";
        eth.up = true;
        eth.ipv4 = {"10.0.0.7"};
        return std::vector<vxplatform::NetworkAdapterInfo>{eth};
    };
    machineSources.Refresh(DeviceFamily_Network);
    const std::vector<DeviceSource>* scanned = machineSources.GetFamilyList(DeviceFamily_Network);
    ASSERT_TRUE(scanned && !scanned->empty());
    GetVornetReplyFacts().sources = [&]() -> const DeviceSourceList* { return &machineSources; };

    vxtest::LogText log;
    GetClusterLink().SendCommand(VornetCommand_GetDevices, "", nullptr);
    ASSERT_TRUE(MachineTakesTheNextMessage()) << log.Text();
    EXPECT_TRUE(log.Has("Received: \"GetDevices\" from \"Primary\"")) << log.Text();
    ASSERT_TRUE(PrimaryTakesTheAnswer()) << log.Text();
    EXPECT_TRUE(log.Has("Received: \"DevicesInfo\" from \"Left (S) (127.0.0.1)\"")) << log.Text();

    const std::vector<DeviceSource>& stored = left->info.sources[0];
    ASSERT_EQ(stored.size(), scanned->size()) << log.Text();
    for (size_t k = 0; k < stored.size(); ++k)
    {
        EXPECT_EQ(stored[k].Name, (*scanned)[k].Name);
        EXPECT_EQ(stored[k].Details, (*scanned)[k].Details);
    }
    EXPECT_NE(std::find_if(stored.begin(), stored.end(), [](const DeviceSource& s) { return s.Name == "stage-net"; }),
              stored.end());
}

// A receiver on the Primary with "Transmit to others" relays what it received; the machine's
// device of the same id offers it to its readers. A refresh of device sources on the Primary
// makes the machine scan again.
TEST_F(PeerReportsOverLink, RelayedDeviceDataAndRefreshRequestsReachTheMachine)
{
    LINK_OR_FAIL();
    MakeDeviceController();
    OSCReceiverDeviceNode* receiver = AddForwardingReceiver();
    ASSERT_NE(receiver, nullptr);
    ASSERT_TRUE(receiver->RelayActive) << "the Primary relays with \"Transmit to others\" on";

    vxtest::LogText log;
    // A text with the link's own separators in it arrives whole.
    receiver->RelayData(R"({"Data": [["/cue|go", 2, 5]]})");
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    receiver->RelayActive = receiver->ComputeRelayActive();
    EXPECT_FALSE(receiver->RelayActive) << "only the Primary relays";
    receiver->Running.SetSilently(true);
    ASSERT_TRUE(MachineTakesTheNextMessage()) << log.Text();
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    receiver->Update(nullptr);
    GetMachineList().SetLocalRole(MachineRole_Primary);
    OscMessage found;
    ASSERT_TRUE(receiver->FindMessage("/cue|go", found)) << log.Text();
    ASSERT_EQ(found.arguments.size(), 1u);
    EXPECT_EQ(found.arguments[0].integer, 5);

    vxtest::LogText refresh;
    devices->sources.RequestRefresh(DeviceFamily_MidiIn);
    EXPECT_TRUE(refresh.Has("Sending \"DRT\" to \"Left (S) (127.0.0.1)\"")) << refresh.Text();
    vxtest::LogText onTheMachine;
    ASSERT_TRUE(MachineTakesTheNextMessage()) << refresh.Text();
    EXPECT_TRUE(onTheMachine.Has("Received: \"DRT\" from \"Primary\"")) << onTheMachine.Text();
    EXPECT_TRUE(onTheMachine.Has("Loading MIDI ...")) << onTheMachine.Text();
}

// The link marks where a message begins and ends with two words of its own. A relayed text, a
// note or a name that holds them arrives whole on the machine and starts nothing there: the
// bytes a show device received on the Primary cannot end the relay early and pass the rest
// off as the Primary's own command. Plain texts that hold them are not sent.
TEST_F(PeerReportsOverLink, TextHoldingTheLinksMarkersArrivesWholeAndStartsNothing)
{
    LINK_OR_FAIL();
    MakeDeviceController();
    OSCReceiverDeviceNode* receiver = AddForwardingReceiver();
    ASSERT_NE(receiver, nullptr);
    ASSERT_TRUE(receiver->RelayActive);

    const std::string hostile = "/aBatchDataTransferEndBatchDataTransferBegFadeDOWNBatchDataTransferEndb";
    vxtest::LogText log;
    receiver->RelayData(R"({"Data": [[")" + hostile + R"(", 2, 5]]})");
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    receiver->Running.SetSilently(true);
    ASSERT_TRUE(MachineTakesTheNextMessage()) << log.Text();
    EXPECT_EQ(GetMachineList().Local().dataConnection->QueuedCount(), 0u) << "one relay is one message";
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    receiver->Update(nullptr);
    GetMachineList().SetLocalRole(MachineRole_Primary);
    EXPECT_FALSE(log.Has("FadeDOWN")) << log.Text();
    OscMessage found;
    EXPECT_TRUE(receiver->FindMessage(hostile, found)) << log.Text();

    // A machine's note in its report reads back whole on the Primary.
    GetVornetReplyFacts().displays = [](std::vector<DisplayInfo>& out, int32_t& gui) {
        out = {{0, 0, 1280, 720, 60}};
        gui = 0;
    };
    ASSERT_TRUE(controller.SendCommand(VornetCommand_Message,
                                       R"({"type": 0, "text": "rack BatchDataTransferEnd 2"})", left));
    ASSERT_TRUE(MachineTakesTheNextMessage()) << log.Text();
    EXPECT_TRUE(log.Has("Message: \"rack BatchDataTransferEnd 2\" from Primary")) << log.Text();

    struct Plain
    {
        int command;
        std::string payload;
    };
    for (const Plain& c : {Plain{VornetCommand_Save, "ShowBatchDataTransferEnd.vx"},
                           Plain{VornetCommand_SnapshotsDelete, "a.vx;BatchDataTransferBeg"}})
    {
        std::string text, error;
        EXPECT_FALSE(vornet::BuildCommandText(c.command, c.payload, text, error)) << c.payload;
        EXPECT_FALSE(error.empty());
    }
    std::string text, error;
    EXPECT_TRUE(vornet::BuildCommandText(VornetCommand_Save, "Batch Data.vx", text, error)) << error;

    // A peer's edits the Primary passes on may spell a marker with an escape's digits: they go
    // on without it, and read the same.
    const std::string edits = R"({"Edits":["ºtchDataTransferEndFadeDOWN","BatchDataTransferBeg|"]})";
    ASSERT_TRUE(vornet::BuildCommandText(VornetCommand_RealtimeChange, edits, text, error)) << error;
    EXPECT_FALSE(vornet::HoldsFrameMarker(text)) << text;
    const std::string piece = text.substr(text.find('|') + 1, text.rfind('|') - text.find('|') - 1);
    rapidjson::Document sent, original;
    sent.Parse(piece.c_str());
    original.Parse(edits.c_str());
    ASSERT_FALSE(sent.HasParseError()) << piece;
    EXPECT_TRUE(sent == original) << piece;
}

// The Primary relays the data of every forwarding device each frame, so one frame of the Primary
// brings the machine several messages. The machine's frame step takes all that had come: no
// queue grows frame by frame, and every device has its own frame's data in that frame. A
// command of another kind (here a Message) still has a step of its own: what came behind it is
// taken by the next step.
TEST_F(PeerReportsOverLink, EveryRelayOfAFrameIsTakenInOneStepAndNoQueueGrows)
{
    LINK_OR_FAIL();
    MakeDeviceController();
    OSCReceiverDeviceNode* first = AddForwardingReceiver();
    OSCReceiverDeviceNode* second = AddForwardingReceiver();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->RelayActive && second->RelayActive);
    first->Running.SetSilently(true);
    second->Running.SetSilently(true);
    VornetDataConnection& machineEnd = *GetMachineList().Local().dataConnection;
    vxtest::LogText log;
    for (int frame = 1; frame <= 5; ++frame)
    {
        const size_t before = machineEnd.QueuedCount();
        first->RelayData(R"({"Data": [["/first", 2, )" + std::to_string(frame) + "]]}");
        second->RelayData(R"({"Data": [["/second", 2, )" + std::to_string(frame) + "]]}");
        ASSERT_TRUE(Polled([&] { return machineEnd.QueuedCount() >= before + 2; })) << "frame " << frame;
        GetMachineList().SetLocalRole(MachineRole_Secondary);
        controller.ProcessPrimaryMessages();
        EXPECT_EQ(machineEnd.QueuedCount(), 0u) << "frame " << frame << ": relays left for later steps";
        first->Update(nullptr);
        second->Update(nullptr);
        GetMachineList().SetLocalRole(MachineRole_Primary);
        for (auto [device, address] : {std::pair{first, "/first"}, std::pair{second, "/second"}})
        {
            OscMessage found;
            ASSERT_TRUE(device->FindMessage(address, found)) << address << ", frame " << frame << "\n" << log.Text();
            ASSERT_EQ(found.arguments.size(), 1u);
            EXPECT_EQ(found.arguments[0].integer, frame) << address;
        }
    }

    ASSERT_TRUE(controller.SendCommand(VornetCommand_Message, R"({"type": 0, "text": "cue 5 standing by"})", left));
    first->RelayData(R"({"Data": [["/first", 2, 6]]})");
    ASSERT_TRUE(Polled([&] { return machineEnd.QueuedCount() >= 2; }));
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    controller.ProcessPrimaryMessages();
    EXPECT_TRUE(log.Has("Message: \"cue 5 standing by\" from Primary")) << log.Text();
    EXPECT_EQ(machineEnd.QueuedCount(), 1u) << "the relay behind the Message waits for the next step";
    controller.ProcessPrimaryMessages();
    EXPECT_EQ(machineEnd.QueuedCount(), 0u);
    first->Update(nullptr);
    GetMachineList().SetLocalRole(MachineRole_Primary);
    OscMessage found;
    ASSERT_TRUE(first->FindMessage("/first", found));
    EXPECT_EQ(found.arguments[0].integer, 6);
}

// A machine that follows a Primary shows the Primary's cursor in a projector's pose editor:
// while its link to the Primary is up, its own mouse over the projected half writes nothing (the
// Primary's value arrives); with the link down it is written, as on a machine alone. The
// machine's link is its own entry's, and the entry it keeps of its Primary holds none.
TEST_F(PeerReportsOverLink, AFollowerLinkedToItsPrimaryLeavesThePoseCursorToThePrimary)
{
    LINK_OR_FAIL();
    auto* setup = CreateObjectWithNewId<PoseEstimationSetup>(nullptr);
    ASSERT_NE(setup, nullptr);
    const glm::vec2 primarys(0.25f, 0.25f), own(0.75f, 0.5f);
    setup->CursorPosition.SetSilently(primarys);
    VorexaDeviceNode& local = GetMachineList().Local();
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    ASSERT_EQ(local.DataConnectionState(), kDataConnectionConnected);
    PublishPoseCursor(*setup, own);
    EXPECT_EQ(setup->CursorPosition.current, primarys) << "the follower wrote its own cursor over the Primary's";

    local.dataConnection->Cancel();
    ASSERT_TRUE(Polled([&] { return local.DataConnectionState() != kDataConnectionConnected; }));
    PublishPoseCursor(*setup, own);
    EXPECT_EQ(setup->CursorPosition.current, own) << "without its Primary the machine shows its own mouse";
    GetMachineList().SetLocalRole(MachineRole_Primary);
    RemoveObject(setup);
}

// A show device's text (a TCP receiver's bytes) relayed by the Primary reaches the same device
// on the machine byte for byte, whatever bars, marker words, escapes or line breaks it holds,
// and each relay is one message that starts nothing else.
TEST_F(PeerReportsOverLink, RelayedDeviceTextArrivesByteForByte)
{
    LINK_OR_FAIL();
    MakeDeviceController();
    auto* device = CreateObject<TCPReceiverDeviceNode>(AllocateObjectId(), glm::vec2(0.0f));
    ASSERT_TRUE(devices->AddDevice(device));
    device->ForwardData.SetSilently(true);
    const std::string texts[] = {
        "a|b \\u0041 BatchDataTransfer",
        "BatchDataTransferEnd|FadeDOWN|BatchDataTransferBeg",
        "\\u004BatchDataTransferEnd \\u004batch",
        "\\u007c \\u0042 \\u005c \\\\u0042 \\u007C \\",
        "{\"Text\": \"a|b\", \"Cue\": \"\\u0042\"}",
        "ends with a bar|",
        "|",
        "SET LEVEL 5\r\n",
        "two\nlines\n",
        "plain text",
        // A client's bytes past a zero byte: the Primary's Read TCP nodes get them, so the
        // machines' do too.
        std::string("cue 5\0tail", 10),
    };
    vxtest::LogText log;
    for (const std::string& text : texts)
    {
        GetMachineList().SetLocalRole(MachineRole_Primary);
        device->RelayActive = device->ComputeRelayActive();
        ASSERT_TRUE(device->RelayActive) << "the Primary relays with \"Transmit to others\" on";
        // What the link sends is the command text BuildCommandText makes of the relay.
        std::string built, error;
        ASSERT_TRUE(vornet::BuildCommandText(VornetCommand_DDD, std::to_string(device->VXId()) + "|" + text + "|\n",
                                             built, error))
            << error;
        EXPECT_FALSE(vornet::HoldsFrameMarker(built)) << built;
        EXPECT_EQ(std::count(built.begin(), built.end(), '|'), 4) << built;
        device->RelayText(text);
        ASSERT_TRUE(MachineTakesTheNextMessage()) << text << "\n" << log.Text();
        EXPECT_EQ(GetMachineList().Local().dataConnection->QueuedCount(), 0u) << "one relay is one message";
        EXPECT_EQ(device->PopMessage(), text);
        device->OnFrameStart();
        device->OnFrameStart();
    }
    EXPECT_FALSE(log.Has("FadeDOWN")) << log.Text();
}

// A machine's edit of the project setting "Always transfer all assets" reaches the Primary as an
// Update record. Applying it asks every machine for its data again, which counts the connected
// machines under the lock the Primary holds while it takes the messages: the Primary must go
// on (its frame step returns) and the machine is asked for its data.
TEST_F(PeerReportsOverLink, AMachinesProjectSettingEditLeavesThePrimaryRunning)
{
    LINK_OR_FAIL();
    ProjectSettings settings;
    ASSERT_TRUE(settings.transferAllAssets.current);

    // The record the machine's undo controller forwards when it turns the setting off.
    RecordingClusterLink recorder;
    recorder.enabled = true;
    SetClusterLink(&recorder);
    objects.undo->BeginTransaction("");
    settings.transferAllAssets.Set(false);
    objects.undo->EndTransaction(true);
    SetClusterLink(&link);
    ASSERT_EQ(recorder.sent.size(), 1u);
    const std::string update = recorder.sent.front().payload;
    settings.transferAllAssets.SetSilently(true);

    // The machine sends it over the link; the Primary's frame step takes it.
    VorexaDeviceNode& local = GetMachineList().Local();
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    ASSERT_TRUE(controller.SendCommand(VornetCommand_Update, update, &local));
    GetMachineList().SetLocalRole(MachineRole_Primary);
    ASSERT_TRUE(Polled([&] { return left->dataConnection->QueuedCount() > 0; }));

    vxtest::LogText log;
    std::packaged_task<void()> step([this] { controller.HandleGroupMessages(); });
    std::future<void> done = step.get_future();
    std::thread primary(std::move(step));
    const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned)
    {
        // The step hangs on the controller's lock, which the rest of the program would wait on
        // too: the run ends here as failed rather than blocking.
        std::fprintf(stderr, "the Primary's frame step did not return after the machine's edit\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    primary.join();
    EXPECT_FALSE(settings.transferAllAssets.current) << log.Text();
    EXPECT_FALSE(log.Has("Failed to process")) << log.Text();
    // The machine is asked for its data.
    ASSERT_TRUE(Polled([&] { return local.dataConnection->QueuedCount() > 0; })) << log.Text();
    std::string asked;
    ASSERT_TRUE(local.dataConnection->PopMessage(asked));
    EXPECT_EQ(asked.rfind("DataGet|", 0), 0u) << asked;
}

namespace
{
// The JSON piece of a "RealtimeChange" message as it travels: the name, the payload, a bar.
std::string LiveEditPayload(const std::string& message)
{
    const size_t bar = message.find('|');
    if (message.compare(0, bar, "RealtimeChange") != 0 || message.size() < bar + 2 || message.back() != '|') return "";
    return message.substr(bar + 1, message.size() - bar - 2);
}

// The position that a "RealtimeChange" payload carries for one object; -1s when it carries none.
glm::vec3 CarriedPosition(const std::string& payload, uint32_t objectId)
{
    rapidjson::Document doc;
    doc.Parse(payload.c_str(), payload.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("Edits") || !doc["Edits"].IsArray()) return glm::vec3(-1.0f);
    for (const auto& e : doc["Edits"].GetArray())
        if (e["ObjectId"].GetUint() == objectId && e["PropId"].GetUint() == 43)
        {
            const auto& c = e["Data"]["Current"];
            return glm::vec3(c[0].GetFloat(), c[1].GetFloat(), c[2].GetFloat());
        }
    return glm::vec3(-1.0f);
}
}  // namespace

// A value being dragged travels as the frame's "RealtimeChange" over the real links: the
// Primary's drag reaches every machine of its group, which applies it at once (not as an
// undo step) and has the node's drag anchor follow; a machine's drag reaches its Primary,
// which applies it and passes the same edit on to the group's other machines, never back to
// the machine it came from.
TEST_F(PeerReportsOverLink, ADraggedValueReachesTheMachinesAndTheirDragsReachThePrimaryAndTheOthers)
{
    LINK_OR_FAIL();
    // A second machine of the group, "Right": the Primary's entry of it connects to its end.
    VorexaDeviceNode& right = AppendMachine(MachineRole_Secondary, kLoopback, "Right", "stage-pc");
    VornetDataConnection rightEnd;
    int32_t port = -1;
    ASSERT_TRUE(rightEnd.Listen(kLoopback, port));
    ASSERT_TRUE(right.dataConnection->Connect(kLoopback, kLoopback, port));
    ASSERT_TRUE(vxtest::PolledUntil([&] { return rightEnd.Announced() && right.dataConnection->Announced(); },
                                    {&rightEnd, right.dataConnection.get()}));
    auto nextAtRight = [&] {
        std::string text;
        vxtest::PolledUntil([&] { return rightEnd.PopMessage(text); }, {&rightEnd});
        return text;
    };

    auto* box = CreateObjectWithNewId<VComment>(VXType_LayerElement, glm::vec2(0.0f), glm::vec2(96.0f, 48.0f),
                                                glm::vec4(1.0f));
    UndoController& undo = *objects.undo;
    VorexaDeviceNode& local = GetMachineList().Local();

    // 1. The Primary drags the box; in the second frame the drag goes to the group.
    box->Position.Store(glm::vec3(240.0f, 96.0f, 0.0f));
    box->Position.NotifyEdited();
    undo.SendLiveEdits();
    EXPECT_EQ(local.dataConnection->QueuedCount(), 0u) << "nothing leaves before the countdown runs out";
    undo.SendLiveEdits();
    undo.SendLiveEdits();
    // The machine's copy of the box still stands where it stood.
    box->Position.SetSilently(glm::vec3(0.0f));
    ASSERT_TRUE(MachineTakesTheNextMessage());
    EXPECT_EQ(box->Position.current, glm::vec3(240.0f, 96.0f, 0.0f));
    EXPECT_EQ(box->DragAnchorPosition, glm::vec2(240.0f, 96.0f));
    EXPECT_TRUE(undo.History().empty()) << "a live edit is applied, not recorded";
    EXPECT_EQ(CarriedPosition(LiveEditPayload(nextAtRight()), box->VXId()), glm::vec3(240.0f, 96.0f, 0.0f));

    // 2. The machine drags the box: its edit goes to its Primary alone.
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    box->Position.Store(glm::vec3(480.0f, 48.0f, 0.0f));
    box->Position.NotifyEdited();
    for (int frame = 0; frame < 3; ++frame) undo.SendLiveEdits();
    GetMachineList().SetLocalRole(MachineRole_Primary);
    // The Primary's copy still stands where the first drag left it.
    box->Position.SetSilently(glm::vec3(240.0f, 96.0f, 0.0f));
    ASSERT_TRUE(PrimaryTakesTheAnswer());
    EXPECT_EQ(box->Position.current, glm::vec3(480.0f, 48.0f, 0.0f));
    EXPECT_EQ(box->DragAnchorPosition, glm::vec2(480.0f, 48.0f));
    // Relayed to the other machine of the group, not back to the sender: the sender's next
    // message is the one sent after the relay.
    EXPECT_EQ(CarriedPosition(LiveEditPayload(nextAtRight()), box->VXId()), glm::vec3(480.0f, 48.0f, 0.0f));
    ASSERT_TRUE(controller.SendCommand(VornetCommand_Message, R"({"type": 0, "text": "after the relay"})", left));
    ASSERT_TRUE(Polled([&] { return local.dataConnection->QueuedCount() > 0; }));
    std::string first;
    ASSERT_TRUE(local.dataConnection->PopMessage(first));
    EXPECT_EQ(first.rfind("Message|", 0), 0u) << first;
    rightEnd.Cancel();
}

// An Editor dragging a value sends its live edit every frame and its periodic report between
// them, so one frame of the Editor brings its Primary two messages. The Primary's frame step
// takes all that had come: no queue grows for as long as the drag lasts, the Primary has each
// frame's position in that frame and each report as it was sent. A command of another kind
// (here a Message) still has a step of its own: the edit behind it is taken by the next step.
TEST_F(PeerReportsOverLink, AnEditorsDragAndReportsAreTakenInTheirFrameAndNoQueueGrowsOnThePrimary)
{
    LINK_OR_FAIL();
    left->info.role = MachineRole_Editor;
    auto* box = CreateObjectWithNewId<VComment>(VXType_LayerElement, glm::vec2(0.0f), glm::vec2(96.0f, 48.0f),
                                                glm::vec4(1.0f));
    UndoController& undo = *objects.undo;
    VornetDataConnection& primaryEnd = *left->dataConnection;
    int32_t rate = 0;
    GetVornetReplyFacts().drawRate = [&rate] { return double(rate); };
    vxtest::LogText log;
    // One frame of the Editor: the drag moves the box, and the report goes too when asked for.
    auto editorFrame = [&](const glm::vec3& at, bool report) {
        GetMachineList().SetLocalRole(MachineRole_Editor);
        box->Position.Store(at);
        box->Position.NotifyEdited();
        // The edit leaves once the live-edit delay has run out.
        for (int i = 0; i < 3; ++i) undo.SendLiveEdits();
        if (report)
        {
            controller.reportStartNs = 0;
            controller.SendRealtimeInfo();
        }
        GetMachineList().SetLocalRole(MachineRole_Primary);
        // The Primary's copy of the box stands where it stood.
        box->Position.SetSilently(glm::vec3(0.0f));
    };

    for (int frame = 1; frame <= 6; ++frame)
    {
        const size_t before = primaryEnd.QueuedCount();
        const bool report = frame % 2 == 1;
        if (report) rate = 50 + frame;
        const glm::vec3 at(40.0f * frame, 12.0f * frame, 0.0f);
        editorFrame(at, report);
        ASSERT_TRUE(Polled([&] { return primaryEnd.QueuedCount() >= before + (report ? 2 : 1); })) << "frame " << frame;
        controller.HandleGroupMessages();
        EXPECT_EQ(primaryEnd.QueuedCount(), 0u) << "frame " << frame << ": the Editor's messages left for later steps";
        EXPECT_EQ(box->Position.current, at) << "frame " << frame;
        EXPECT_EQ(left->reportedRateFps, rate) << "frame " << frame;
    }
    EXPECT_FALSE(log.Has("Failed to")) << log.Text();

    GetMachineList().SetLocalRole(MachineRole_Editor);
    ASSERT_TRUE(controller.SendCommand(VornetCommand_Message, R"({"type": 0, "text": "lens swapped"})",
                                       &GetMachineList().Local()));
    editorFrame(glm::vec3(300.0f, 90.0f, 0.0f), false);
    ASSERT_TRUE(Polled([&] { return primaryEnd.QueuedCount() >= 2; }));
    controller.HandleGroupMessages();
    EXPECT_TRUE(log.Has("Message: \"lens swapped\" from \"Left (127.0.0.1)\"")) << log.Text();
    EXPECT_EQ(primaryEnd.QueuedCount(), 1u) << "the edit behind the Message waits for the next step";
    EXPECT_EQ(box->Position.current, glm::vec3(0.0f));
    controller.HandleGroupMessages();
    EXPECT_EQ(primaryEnd.QueuedCount(), 0u);
    EXPECT_EQ(box->Position.current, glm::vec3(300.0f, 90.0f, 0.0f));
}

// An Editor's EDID request goes to the Primary alone; the display it names belongs to another
// machine of the group, so the Primary passes the request on to its machines (not back to the
// Editor), and the owner carries it out there. Kept on the Primary, the request would never
// reach the display's machine, while the Editor's log said nothing of it.
TEST_F(PeerReportsOverLink, AnEditorsEdidRequestReachesTheMachinesOfTheGroup)
{
    LINK_OR_FAIL();
    VorexaDeviceNode& desk = AppendMachine(MachineRole_Editor, "10.0.0.5", "Desk", "stage-pc");
    VideoOutputController* outputs = CreateVideoOutputController(nullptr);
    ASSERT_NE(outputs, nullptr);

    struct Case
    {
        const char* request;
        bool relayed;
    };
    const Case cases[] = {
        {R"({"Data":{"Type":3,"Display":[0,0],"Owner":"10.0.0.9","ARG0":""}})", true},
        {R"({"Data":{"Type":1,"Display":[1920,0],"Owner":"10.0.0.9","ARG0":"wall"}})", true},
        // What the Primary cannot read is no request and goes no further.
        {R"({"Data":5})", false},
    };
    for (const Case& c : cases)
    {
        vxtest::LogText log;
        controller.HandleMachineCommand(std::string("EDID|") + c.request + "|", desk);
        EXPECT_EQ(log.Has("Sending \"EDID\" to \"Left (S) (127.0.0.1)\""), c.relayed) << c.request << "\n" << log.Text();
        if (!c.relayed) continue;
        ASSERT_TRUE(MachineTakesTheNextMessage()) << c.request << "\n" << log.Text();
        EXPECT_TRUE(log.Has("Received: \"EDID\" from \"Primary\"")) << log.Text();
    }
    DestroyVideoOutputController();
}

// A machine of the group asks its Primary to save. What the Primary tried reaches the rest of
// the group, failed or not, and each machine saves as the Primary did; a Save the Primary refused
// (another project's name) goes to nobody, or every machine would take it as the Primary's own
// and leave its project for the named one while the Primary kept its own.
TEST_F(PeerReportsOverLink, OnlyASaveThePrimaryTriedReachesTheRestOfTheGroup)
{
    LINK_OR_FAIL();
    VorexaDeviceNode& right = AppendMachine(MachineRole_Secondary, "10.0.0.3", "Right", "stage-pc");
    VornetCommandOutcome outcome = VornetCommandOutcome::Done;
    controller.receivedLinks.projectCommand = [&outcome](int, const std::string&, bool) { return outcome; };
    struct Case
    {
        VornetCommandOutcome outcome;
        bool relayed;
        bool failureLogged;
    };
    const Case cases[] = {
        {VornetCommandOutcome::Refused, false, false},
        {VornetCommandOutcome::Failed, true, true},
        {VornetCommandOutcome::Done, true, false},
    };
    for (const Case& c : cases)
    {
        outcome = c.outcome;
        vxtest::LogText log;
        controller.HandleMachineCommand("Save|Other.vx|", right);
        const int index = static_cast<int>(c.outcome);
        EXPECT_EQ(log.Has("Sending \"Save\" to \"Left (S) (127.0.0.1)\""), c.relayed) << index << "\n" << log.Text();
        EXPECT_EQ(log.Has("Couldn't save project file \"Other.vx\""), c.failureLogged) << index << "\n" << log.Text();
        if (!c.relayed) continue;
        ASSERT_TRUE(MachineTakesTheNextMessage()) << index << "\n" << log.Text();
        EXPECT_TRUE(log.Has("Received: \"Save\" from \"Primary\"")) << log.Text();
    }
}

// A record whose direction piece is neither "U" nor "R" is played as a redo on the Primary; the
// machines of the group hear it as the redo it was played as, so every machine ends the same.
TEST_F(PeerReportsOverLink, ARecordWithAnOddDirectionReachesTheMachinesAsTheRedoThePrimaryPlayed)
{
    LINK_OR_FAIL();
    VorexaDeviceNode& right = AppendMachine(MachineRole_Secondary, "10.0.0.3", "Right", "stage-pc");
    VornetDataConnection& machineEnd = *GetMachineList().Local().dataConnection;
    vxtest::LogText log;
    controller.HandleMachineCommand(R"(Update|X|5|{"UndoRedo": []}|)", right);
    EXPECT_FALSE(log.Has("Not sending")) << log.Text();
    ASSERT_TRUE(Polled([&] { return machineEnd.QueuedCount() > 0; })) << log.Text();
    std::string message;
    ASSERT_TRUE(machineEnd.PopMessage(message));
    EXPECT_EQ(message.rfind("Update|R|5|", 0), 0u) << message;
}

// The operator's fades on the Primary reach every machine of its group over the link: each
// machine fades its own master opacity or volume, to the end the command names. Asked to
// disconnect, a machine answers that it is disconnecting.
TEST_F(PeerReportsOverLink, AMachineFadesWithThePrimaryAndAnswersADisconnect)
{
    LINK_OR_FAIL();
    VideoOutputController* outputs = CreateVideoOutputController(nullptr);
    ASSERT_NE(outputs, nullptr);
    double now = 100.0;
    GetVideoOutputControllerHooks().nowSeconds = [&now] { return now; };
    struct Case
    {
        int command;
        float opacityBefore, volumeBefore;
        float opacityAfter, volumeAfter;
    };
    const Case cases[] = {
        {VornetCommand_FadeDOWN, 1.0f, 1.0f, 0.0f, 1.0f},
        {VornetCommand_FadeUP, 0.0f, 0.5f, 1.0f, 0.5f},
        {VornetCommand_VolDOWN, 0.5f, 1.0f, 0.5f, 0.0f},
        {VornetCommand_VolUP, 1.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(VornetCommandName(c.command));
        outputs->MasterOpacity.SetSilently(c.opacityBefore);
        outputs->MasterVolume.SetSilently(c.volumeBefore);
        vxtest::LogText log;
        GetClusterLink().SendCommand(c.command, "", nullptr);
        ASSERT_TRUE(MachineTakesTheNextMessage()) << log.Text();
        EXPECT_TRUE(log.Has(std::string("Received: \"") + VornetCommandName(c.command) + "\" from \"Primary\"")) << log.Text();
        EXPECT_TRUE(outputs->IsFadingOpacity() || outputs->IsFadingVolume()) << "the fade runs on the machine";
        // Past the end of the longest fade.
        now += 10.0;
        outputs->UpdateOutputWindows();
        EXPECT_FLOAT_EQ(outputs->MasterOpacity.Value(), c.opacityAfter);
        EXPECT_FLOAT_EQ(outputs->MasterVolume.Value(), c.volumeAfter);
    }
    GetVideoOutputControllerHooks().nowSeconds = nullptr;
    DestroyVideoOutputController();

    GetClusterLink().SendCommand(VornetCommand_Disconnect, "", nullptr);
    ASSERT_TRUE(MachineTakesTheNextMessage());
    VornetDataConnection& primaryEnd = *left->dataConnection;
    ASSERT_TRUE(Polled([&] { return primaryEnd.QueuedCount() > 0; }));
    std::string answer;
    ASSERT_TRUE(primaryEnd.PopMessage(answer));
    EXPECT_EQ(answer.rfind("Disconnecting|", 0), 0u) << answer;
}
