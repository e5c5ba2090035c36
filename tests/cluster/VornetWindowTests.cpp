// The "Vornet management" window in real Dear ImGui frames with synthetic input, over machine
// entries made from peers' discovery documents: the column layout, the switch, the role combo
// and the drop of a machine on a cluster (both reach the discovery channel of an own network),
// the failover coverage's moves as undo steps, deleting rows, and "Establish cluster".
#include "cluster/DiscoveryPeerKit.h"
#include "cluster/MachineEditModel.h"
#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/VornetController.h"
#include "cluster/VornetTransfer.h"
#include "cluster/VornetWindow.h"
#include "app/cluster/VornetWindowRegistration.h"
#include "cluster/VornetClusterLink.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetDiscovery.h"
#include "core/wiring/Registrar.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"
#include "cluster/VorsyncFrame.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"

#include "support/OwnMulticastChild.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/SyncFollowerLink.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/LogCapture.h"
#include "ui/ImGuiTextCapture.h"
#include "platform_app/AppNetworkContext.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "support/ImGuiOffscreen.h"
#include "ui/FrameDriverKit.h"
#include "ui/TooltipText.h"
#include "ui/Tooltips.h"
#include "ui/UiTestKit.h"

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace asip = boost::asio::ip;

namespace
{
constexpr const char* kGroup = "239.18.7.9";
constexpr int kPort = 24447;
std::string g_address = kGroup;
int g_port = kPort;
std::string g_projects = "/srv/vornet";

// One step of an id path: a label or a pointer pushed with PushID.
struct IdPart
{
    IdPart(const char* text) : label(text) {}
    IdPart(const void* p) : pointer(p) {}
    const char* label = nullptr;
    const void* pointer = nullptr;
};

ImGuiID IdOf(ImGuiID seed, std::initializer_list<IdPart> path)
{
    ImGuiID id = seed;
    for (const IdPart& part : path)
        id = part.label ? ImHashStr(part.label, 0, id) : ImHashData(&part.pointer, sizeof(part.pointer), id);
    return id;
}

// The id of the row `index` that a list or cell draws a machine's name under (ui/Buttons.h
// NameSelectable, NameButton), in the id scope `scope`.
ImGuiID NameRowId(ImGuiID scope, int index) { return ImHashStr("##name", 0, ImHashData(&index, sizeof index, scope)); }

class VornetWindowTest : public ::testing::Test, public FrameDriver
{
protected:
    static constexpr float kWidth = 1500.0f, kHeight = 760.0f;
    static constexpr const char* kWindow = "VORNET MANAGEMENT";

    void SetUp() override
    {
        vxtest::InstallMachineEditModel(undo, controller, VornetSettingValues{&g_address, &g_port, &g_projects});
        VornetWindowLinks& links = GetVornetWindowLinks();
        links = VornetWindowLinks{};
        links.buildText = [] { return std::string("4.2.1 b77"); };
        links.projectName = [this] { return projectName; };
        links.nowNs = [this] { return now; };
        links.combineButtons = [this] { return combine; };
        // "Establish cluster" reads the project's name and saves through the cluster's own links.
        GetLocalMachineFacts().projectName = [this] { return projectName; };
        GetTransferHooks().saveProject = [this] {
            ++saves;
            return true;
        };

        // This machine: the Primary "stage" at 127.0.0.1.
        MachineList& list = GetMachineList();
        list.ClearPeers();
        list.nowNs = [this] { return now; };
        VorexaDeviceNode& local = list.Local();
        GetMachineList().SetLocalRole(MachineRole_Primary);
        local.info.MachineName = "stage";
        local.info.DataAddr = "127.0.0.1";
        local.SetName("Stage");
        local.SetGroupName("Group1");
        local.SetFailoverCandidates({});
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        GetMachineList().ClearPeers();
        GetMachineList().nowNs = nullptr;
        GetVornetWindowLinks() = VornetWindowLinks{};
        GetLocalMachineFacts().projectName = nullptr;
        GetTransferHooks().saveProject = nullptr;
        vxtest::RemoveMachineEditModel(undo, controller);
    }

    // A peer as discovery learns it: its own announcement from its own address.
    VorexaDeviceNode& Peer(const std::string& json, const std::string& address)
    {
        MachineList& list = GetMachineList();
        EXPECT_TRUE(list.QueueDiscoveryDocument(json, address));
        list.HandleDiscovery(false, false);
        VorexaDeviceNode* entry = list.FindByDataAddr(address);
        EXPECT_NE(entry, nullptr) << json;
        return *entry;
    }
    // This machine as a Secondary of the group "stage-p", whose Primary discovery has found at
    // 127.0.0.4; the Primary's entry.
    VorexaDeviceNode& SecondaryOfStagePrimary()
    {
        MachineList& list = GetMachineList();
        list.SetLocalRole(MachineRole_Secondary);
        list.Local().SetGroupName("stage-p");
        return Peer(R"({"DataAddr": "127.0.0.4", "MachineName": "stage-p", "NodeRole": 0, "Name": "Stage Primary",
                       "FullVersionName": "4.2.1 b77", "Project": "Show"})",
                    "127.0.0.4");
    }
    // This Primary's cluster: a Secondary and a Backup; and another cluster with its Primary.
    void MakeClusters()
    {
        secondary = &Peer(R"({"DataAddr": "127.0.0.2", "MachineName": "wall-l", "GroupName": "stage", "NodeRole": 1,
                             "Name": "Left wall", "FullVersionName": "4.2.1 b77", "Project": "Show"})",
                          "127.0.0.2");
        backup = &Peer(R"({"DataAddr": "127.0.0.3", "MachineName": "spare", "GroupName": "stage", "NodeRole": 2,
                          "Name": "Spare", "FullVersionName": "4.2.1 b77", "Project": "Show"})",
                       "127.0.0.3");
        otherPrimary = &Peer(R"({"DataAddr": "127.0.0.5", "MachineName": "foyer", "NodeRole": 0, "Name": "Foyer",
                                "FullVersionName": "4.1.0 b12", "Project": "Lobby"})",
                             "127.0.0.5");
    }

    void Frame() override { DrawFrame(false); }

    // One frame, and the text it drew.
    std::string DrawnText() { return DrawFrame(true); }

    std::string DrawFrame(bool logText)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, kHeight));
        ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        if (logText) ImGui::LogToBuffer();
        DrawVornetManagementWindow();
        std::string text;
        if (logText)
        {
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        }
        ImGui::End();
        ImGui::Render();
        return text;
    }

    ImGuiWindow* Window() const { return ImGui::FindWindowByName(kWindow); }
    // A list box of the coverage popup: a child window named after the popup and its id.
    static ImGuiWindow* ListWindow(const char* label)
    {
        ImGuiWindow* popup = TopPopup();
        if (!popup) return nullptr;
        char name[256];
        std::snprintf(name, sizeof name, "%s/%08X", popup->Name, IdOf(popup->ID, {"##coverage", label}));
        return ImGui::FindWindowByName(name);
    }
    ImGuiID WindowId() const { return Window() ? Window()->ID : 0; }

    // Where the pointer hovers the widget: the window swept in columns. (-1, -1) when none.
    ImVec2 Find(ImGuiID id, ImGuiWindow* within = nullptr)
    {
        Frame();
        for (float fx = 0.01f; fx < 1.0f; fx += 0.01f)
            for (float fy = 0.0f; fy < 1.0f;)
            {
                ImGuiWindow* w = within ? within : Window();
                if (!w) return ImVec2(-1, -1);
                const ImVec2 at(w->Pos.x + w->Size.x * fx, w->Pos.y + 2.0f + (w->Size.y - 2.0f) * fy);
                if (at.y > w->Pos.y + w->Size.y) break;
                MouseTo(at);
                Frame();
                // This frame's hovered item: the previous frame's may still be the last pointer spot's.
                if (GImGui->HoveredId == id) return at;
                fy += 6.0f / std::max(w->Size.y, 6.0f);
            }
        return ImVec2(-1, -1);
    }
    bool ClickId(ImGuiID id, ImGuiWindow* within = nullptr)
    {
        const ImVec2 at = Find(id, within);
        if (at.x < 0) return false;
        Click(at);
        return true;
    }
    // Presses at from, moves to `to` in steps with the button held, releases there.
    void Drag(ImVec2 from, ImVec2 to)
    {
        ImGuiIO& io = ImGui::GetIO();
        MouseTo(from);
        Frame();
        io.MouseDown[0] = true;
        Frame();
        for (int k = 1; k <= 10; ++k)
        {
            MouseTo(ImVec2(from.x + (to.x - from.x) * k / 10.0f, from.y + (to.y - from.y) * k / 10.0f));
            Frame();
        }
        Frames(2);
        io.MouseDown[0] = false;
        Frames(2);
    }

    // Ids of the window's widgets, as the window pushes them.
    ImGuiID EnabledBox() const { return IdOf(WindowId(), {"Enabled"}); }
    ImGuiID GroupIcon() const { return IdOf(WindowId(), {"local", "##header", "group.settings.button", "#image"}); }
    ImGuiID OthersCell(const VorexaDeviceNode& e, std::initializer_list<IdPart> rest) const
    {
        ImGuiID id = IdOf(WindowId(), {"local", "##others", &e});
        for (const IdPart& part : rest)
            id = part.label ? ImHashStr(part.label, 0, id) : ImHashData(&part.pointer, sizeof(part.pointer), id);
        return id;
    }
    ImGuiID OtherClusterCell(int k, const VorexaDeviceNode& e, std::initializer_list<IdPart> rest) const
    {
        ImGuiID id = ImHashData(&k, sizeof k, WindowId());
        id = IdOf(id, {"##cluster", &e});
        for (const IdPart& part : rest)
            id = part.label ? ImHashStr(part.label, 0, id) : ImHashData(&part.pointer, sizeof(part.pointer), id);
        return id;
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<VornetController> controller;
    VorexaDeviceNode* secondary = nullptr;
    VorexaDeviceNode* backup = nullptr;
    VorexaDeviceNode* otherPrimary = nullptr;
    std::string projectName = "Show";
    int64_t now = 100'000'000'000;
    bool combine = false;
    int saves = 0;
    float width = kWidth;
};

// Another machine on the discovery group: a plain socket that listens from its own address.
struct GroupListener : vxtest::GroupSocket
{
    explicit GroupListener(const std::string& address) : GroupSocket(kGroup, kPort, address) {}
};

using vxtest::DiscoveryFrames;

// A Primary's Vorsync session with one member: the machine's sync connection reaches a real
// listening link that accepts the leader's invitation as a follower does.
struct SessionWithMember
{
    VorsyncController vorsync{Host()};
    VornetSyncConnection far;

    static VorsyncHost Host()
    {
        VorsyncHost host;
        host.clusterEnabled = [] { return true; };
        host.sendCommand = [](int, VorexaDeviceNode&) { return true; };
        host.castAddress = [] { return std::string("239.29.28.66"); };
        return host;
    }
    // True once the machine is a member of the running session.
    bool Take(VorexaDeviceNode& machine)
    {
        far.SetFrameHandler([](const vorsync::SyncFrame& frame, VornetSyncConnection& link) {
            if (frame.type != vorsync::SyncFrame_Join) return;
            vorsync::SyncFrame reply;
            reply.type = vorsync::SyncFrame_Join;
            reply.frameNumber = frame.frameNumber;
            uint8_t bytes[vorsync::kHeaderSize];
            const size_t size = reply.Serialize(bytes, sizeof bytes);
            link.SendFrame(bytes, size, 0);
        });
        int32_t port = -1;
        if (!far.Listen("127.0.0.1", port) || !machine.syncConnection->Connect("127.0.0.1", "127.0.0.1", port))
            return false;
        if (!vxtest::Eventually([&] { return far.Announced() && machine.syncConnection->Announced(); }, [&] {
                far.Update();
                machine.syncConnection->Update();
            }))
            return false;
        SetVorsyncController(&vorsync);
        if (!vorsync.Start(true) || !vorsync.Session()->AddMember(machine)) return false;
        return vxtest::Eventually([&] { return vorsync.Session()->HasMember(machine); });
    }
    ~SessionWithMember()
    {
        vorsync.Stop();
        ForgetVorsyncController(&vorsync);
        far.Cancel();
    }
};
}  // namespace

TEST(VornetWindowLayout, ColumnsAppearInTheirOrderAsTheWindowWidens)
{
    // s = 1, N = 30: the trailing column past 60, Name past 120 + 64, Vornet past 184 + 196,
    // Vorsync past 380 + 196, Notes past 576 + 128, Project past 704 + 128.
    struct Case
    {
        float width;
        VornetColumns expected;
    };
    const Case cases[] = {
        {60.0f, {}},
        {61.0f, {false, false, false, false, false, true}},
        {185.0f, {true, false, false, false, false, true}},
        {381.0f, {true, true, false, false, false, true}},
        {577.0f, {true, true, true, false, false, true}},
        {705.0f, {true, true, true, false, true, true}},
        {833.0f, {true, true, true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        const VornetColumns got = VornetColumnLayout(c.width, 1.0f, 30.0f);
        EXPECT_EQ(got.trailing, c.expected.trailing) << c.width;
        EXPECT_EQ(got.name, c.expected.name) << c.width;
        EXPECT_EQ(got.vornet, c.expected.vornet) << c.width;
        EXPECT_EQ(got.vorsync, c.expected.vorsync) << c.width;
        EXPECT_EQ(got.notes, c.expected.notes) << c.width;
        EXPECT_EQ(got.project, c.expected.project) << c.width;
    }
    // The scale widens the text columns, not the icon columns.
    EXPECT_FALSE(VornetColumnLayout(577.0f, 2.0f, 30.0f).vornet);
}

TEST(VornetWindowLayout, SeenTextByWholeSeconds)
{
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "Seen: Just now"},     {4, "Seen: Just now"},         {5, "Seen: 5 sec back"},
        {60, "Seen: 60 sec back"}, {61, "Seen: Not recently"},    {4'294'967'295u, "Seen: Never"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(SeenText(seconds), text) << seconds;
}

TEST_F(VornetWindowTest, TickingEnabledSwitchesTheClusterOnAndShowsTheClusters)
{
    bool told = false;
    GetVornetWindowLinks().enabledChanged = [&](bool on) { told = on; };
    MakeClusters();
    Frames(2);
    ASSERT_TRUE(ClickId(EnabledBox()));
    EXPECT_TRUE(controller->enabled);
    EXPECT_TRUE(told);
    // Now the tables are drawn: the local cluster's group icon can be found.
    EXPECT_GE(Find(GroupIcon()).x, 0.0f);
    ASSERT_TRUE(ClickId(EnabledBox()));
    EXPECT_FALSE(controller->enabled);
    EXPECT_FALSE(told);
    EXPECT_LT(Find(GroupIcon()).x, 0.0f);
}

TEST_F(VornetWindowTest, SwitchedOffTheWindowSaysWhatTheSwitchDoes)
{
    MakeClusters();
    auto drawnText = [&] { return DrawnText(); };
    controller->enabled = false;
    const std::string off = drawnText();
    EXPECT_NE(off.find("Enabled"), std::string::npos) << off;
    EXPECT_NE(off.find("Vornet is off: this machine works alone."), std::string::npos) << off;
    controller->enabled = true;
    EXPECT_EQ(drawnText().find("Vornet is off"), std::string::npos);
}

// A machine that was to be Primary says so above its cluster's tables: while it listens before
// it takes the role, and once it has joined, as its Backup, the Primary it found running (here
// the Backup of its show, which had taken over and covers it).
TEST_F(VornetWindowTest, TheLocalClusterSaysThatThisMachineListensAndWhomItJoinedAsBackup)
{
    auto drawnText = [&] { return DrawnText(); };
    controller->nowNs = [this] { return now; };
    // The show's Backup, covering this machine.
    MachineList& list = GetMachineList();
    VorexaDeviceNode& spare = list.Append();
    spare.info.DataAddr = spare.info.SyncAddr = "127.0.0.3";
    spare.info.MachineName = "spare";
    spare.info.role = MachineRole_Backup;
    spare.SetName("Spare");
    spare.SetGroupName("stage");
    spare.SetFailoverCandidates({"127.0.0.1"});
    controller->enabled = true;
    controller->HoldPrimaryClaim();
    controller->ListenBeforeClaiming();
    const std::string listening = drawnText();
    EXPECT_NE(listening.find("Listening for a Primary of this cluster before taking the role"), std::string::npos)
        << listening;
    EXPECT_NE(listening.find("Listening before hosting"), std::string::npos) << listening;
    EXPECT_EQ(listening.find("Hosting Vornet"), std::string::npos) << listening;

    // It announces itself as the Primary: it took over while this machine was away.
    Peer(R"({"DataAddr": "127.0.0.3", "MachineName": "spare", "GroupName": "stage", "NodeRole": 0, "Name": "Spare",
            "FullVersionName": "4.2.1 b77", "Project": "Show"})",
         "127.0.0.3");
    controller->StepPrimaryClaim();
    ASSERT_EQ(list.Local().info.role, MachineRole_Backup);
    const std::string joined = drawnText();
    EXPECT_NE(joined.find("\"Spare (127.0.0.3)\" was already Primary of this cluster: this machine joined it as "
                          "Backup instead of taking the role."),
              std::string::npos)
        << joined;
    EXPECT_NE(joined.find("it shows this machine's outputs, and this machine covers it now"), std::string::npos)
        << joined;
    EXPECT_EQ(joined.find("Listening"), std::string::npos) << joined;
    list.Local().Disconnect();
}

// The switch as the program binds it: switched off, the output on the Secondary loses its
// machine and Bound while this machine's keeps both; switched on again, nothing is unmapped.
TEST_F(VornetWindowTest, SwitchingTheClusterOffUnmapsTheOutputsOfOtherMachines)
{
    vxapp::EglHeadlessContext context;
    if (!context.Create(vxapp::RendererOptions{})) GTEST_SKIP() << "no headless GL context";
    VornetClusterLink link;
    SetClusterLink(&link);
    RegisterOutputClasses();
    VideoOutputController* outputs = CreateVideoOutputController(nullptr);
    ASSERT_NE(outputs, nullptr);
    GetVornetWindowLinks().enabledChanged = [](bool) { UnmapOutputsForClusterSwitch(); };
    controller->enabled = true;
    MakeClusters();
    GetMachineList().SetPublished(true);  // the outputs find this machine first, as in the program
    VideoOutput* mine = outputs->AddVideoOutput(1920, 1080);
    VideoOutput* theirs = outputs->AddVideoOutput(1920, 1080);
    for (VideoOutput* output : {mine, theirs})
    {
        output->Bound.SetSilently(true);
        output->Mapped.SetSilently(true);
    }
    mine->Owner.SetSilently(&GetMachineList().Local());
    theirs->Owner.SetSilently(secondary);
    Frames(2);

    vxtest::LogCapture log;
    ASSERT_TRUE(ClickId(EnabledBox()));
    EXPECT_FALSE(controller->enabled);
    EXPECT_EQ(theirs->Owner.Value(), nullptr);
    EXPECT_FALSE(theirs->Bound.Value());
    EXPECT_EQ(mine->Owner.Value(), &GetMachineList().Local());
    EXPECT_TRUE(mine->Bound.Value());
    EXPECT_TRUE(log.Contains("Found 1 video outputs mapped to other machines. Unmapping because Vornet is disabled."));

    theirs->Owner.SetSilently(secondary);
    theirs->Bound.SetSilently(true);
    vxtest::LogCapture second;
    ASSERT_TRUE(ClickId(EnabledBox()));
    EXPECT_TRUE(controller->enabled);
    EXPECT_EQ(theirs->Owner.Value(), secondary);
    EXPECT_TRUE(theirs->Bound.Value());
    EXPECT_FALSE(second.Contains("Unmapping"));

    DestroyVideoOutputController();
    UnregisterOutputClasses();
    GetMachineList().SetPublished(false);
    SetClusterLink(nullptr);
}

// "Automatic failover" beside a Backup's name is one undoable change each way, and "Setup" is
// offered only while it is on.
TEST_F(VornetWindowTest, TheAutomaticFailoverSwitchIsOneUndoStepAndOffersSetupWhileOn)
{
    controller->enabled = true;
    MakeClusters();
    ASSERT_FALSE(backup->AutoFailover());
    Frames(2);
    const ImGuiID box = OthersCell(*backup, {"##backup", "Automatic failover"});
    const ImGuiID setup = OthersCell(*backup, {"##backup", "Setup"});
    EXPECT_LT(Find(setup).x, 0.0f) << "no Setup while off";
    const size_t before = undo->History().size();
    ASSERT_TRUE(ClickId(box));
    EXPECT_TRUE(backup->AutoFailover());
    EXPECT_EQ(undo->History().size(), before + 1);
    Frames(2);
    EXPECT_GE(Find(setup).x, 0.0f) << "Setup while on";
    ASSERT_TRUE(ClickId(box));
    EXPECT_FALSE(backup->AutoFailover());
    EXPECT_EQ(undo->History().size(), before + 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(backup->AutoFailover());
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(backup->AutoFailover());
}

TEST_F(VornetWindowTest, FailoverMovesAreOneUndoStepEach)
{
    controller->enabled = true;
    MakeClusters();
    backup->SetAutoFailover(true);
    Frames(2);
    ASSERT_TRUE(ClickId(OthersCell(*backup, {"##backup", "Setup"})));
    Frames(3);  // the popup finds its size
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    // Left: the Primary and Secondaries not covered yet; pick the Secondary, move it over.
    ImGuiWindow* available = ListWindow("##avatm");
    ASSERT_NE(available, nullptr);
    ASSERT_TRUE(ClickId(NameRowId(IdOf(available->ID, {"127.0.0.2"}), 0), available));
    EXPECT_EQ(controller->failoverSelection, std::vector<std::string>{"127.0.0.2"});
    const size_t before = undo->History().size();
    ASSERT_TRUE(ClickId(IdOf(TopPopup()->ID, {"##coverage", ">"}), TopPopup()));
    EXPECT_EQ(backup->FailoverCandidates(), std::vector<std::string>{"127.0.0.2"});
    EXPECT_TRUE(controller->failoverSelection.empty());
    ASSERT_EQ(undo->History().size(), before + 1);
    EXPECT_NE(controller->pendingPropertyUpdate.find("\"PropId\": 84"), std::string::npos) << controller->pendingPropertyUpdate;

    // Right: the candidate (items pushed by their index); pick it, move it back.
    ImGuiWindow* selected = ListWindow("##seltm");
    ASSERT_NE(selected, nullptr);
    const int first = 0;
    ASSERT_TRUE(ClickId(NameRowId(selected->ID, first), selected));
    ASSERT_TRUE(ClickId(IdOf(TopPopup()->ID, {"##coverage", "<"}), TopPopup()));
    EXPECT_TRUE(backup->FailoverCandidates().empty());
    ASSERT_EQ(undo->History().size(), before + 2);

    // Each step undoes whole.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(backup->FailoverCandidates(), std::vector<std::string>{"127.0.0.2"});
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(backup->FailoverCandidates().empty());
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(backup->FailoverCandidates(), std::vector<std::string>{"127.0.0.2"});
}

TEST_F(VornetWindowTest, DeletingMarksTheRowAndConnectedMachinesAreNotOffered)
{
    controller->enabled = true;
    MakeClusters();
    Frames(2);
    // The bin of an unconnected machine of this cluster marks it, and the marked row goes at
    // the end of the click's frame with its entry: the list is asked again, not the entry.
    MachineList& list = GetMachineList();
    ASSERT_TRUE(ClickId(OthersCell(*secondary, {"bin_icon", "#image"})));
    EXPECT_EQ(list.FindByDataAddr("127.0.0.2"), nullptr);
    // Another cluster's popup has a full-width "Delete".
    ASSERT_TRUE(ClickId(OtherClusterCell(1, *otherPrimary, {"settings.button", "#image"})));
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(ClickId(IdOf(popup->ID, {"Delete"}), popup));
    EXPECT_EQ(list.FindByDataAddr("127.0.0.5"), nullptr);
    const VorexaDeviceNode* kept = list.FindByDataAddr("127.0.0.3");
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->removeMark);
}

// The bin of a row removes the machine as one undo step; undo brings it back as it was, redo
// removes it again.
TEST_F(VornetWindowTest, ADeletedRowComesBackWithUndo)
{
    controller->enabled = true;
    MakeClusters();
    secondary->SetNotes("rack 3");
    Frames(2);
    const size_t before = undo->History().size();
    ASSERT_TRUE(ClickId(OthersCell(*secondary, {"bin_icon", "#image"})));
    Frames(1);
    MachineList& list = GetMachineList();
    EXPECT_EQ(list.FindByDataAddr("127.0.0.2"), nullptr);
    EXPECT_EQ(undo->History().size(), before + 1);

    ASSERT_TRUE(undo->Undo());
    const VorexaDeviceNode* back = list.FindByDataAddr("127.0.0.2");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Name(), "Left wall");
    EXPECT_EQ(back->info.MachineName, "wall-l");
    EXPECT_EQ(back->NodeRole(), MachineRole_Secondary);
    EXPECT_EQ(back->GroupName(), "stage");
    EXPECT_EQ(back->Notes(), "rack 3");
    EXPECT_NE(list.FindByDataAddr("127.0.0.3"), nullptr) << "the others stay";
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(list.FindByDataAddr("127.0.0.2"), nullptr);
}

// "Invite to" names this cluster's key in a label of at most 47 characters; the invite moves
// the machine into this cluster as one undo step. A name that looks like a format is drawn as
// it stands.
TEST_F(VornetWindowTest, InviteToALongClusterKeyAndAFormatLikeName)
{
    controller->enabled = true;
    const std::string key(60, 'k');
    GetMachineList().Local().info.MachineName = key;
    VorexaDeviceNode& stranger = Peer(R"({"DataAddr": "127.0.0.6", "MachineName": "kiosk", "GroupName": "foyer",
                                          "NodeRole": 1, "Name": "%s%s%n%s"})",
                                      "127.0.0.6");
    Frames(2);
    const std::string label = "Invite to " + key.substr(0, 37);
    const size_t before = undo->History().size();
    ASSERT_TRUE(ClickId(NameRowId(OtherClusterCell(1, stranger, {"##vornet"}), 0)));
    EXPECT_EQ(stranger.GroupName(), key);
    EXPECT_EQ(undo->History().size(), before + 1);
    // Now one of this cluster: its label is the name as it stands.
    EXPECT_EQ(MachineLabelText(stranger), "%s%s%n%s (S)");
    EXPECT_GE(Find(OthersCell(stranger, {"bin_icon", "#image"})).x, 0.0f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(stranger.GroupName(), "foyer");
}

// The popup's "Cluster ID" starts from the row's cluster; an edit that ends with a change moves
// the machine to that cluster as one undo step and closes the popup.
TEST_F(VornetWindowTest, EditingTheClusterIdMovesTheMachine)
{
    controller->enabled = true;
    MakeClusters();
    Frames(2);
    ASSERT_TRUE(ClickId(OthersCell(*secondary, {"settings.button", "#image"})));
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(controller->clusterIdEdit, "stage");
    const size_t before = undo->History().size();
    ASSERT_TRUE(ClickId(IdOf(popup->ID, {"Cluster ID"}), popup));
    // The click leaves the caret at the text's start.
    ImGui::GetIO().AddInputCharactersUTF8("east-");
    Frames(2);
    Press(UiKey_Enter);
    Frames(2);
    EXPECT_EQ(secondary->GroupName(), "east-stage");
    EXPECT_EQ(undo->History().size(), before + 1);
    EXPECT_EQ(TopPopup(), nullptr);
    // Now a cluster of its own, drawn among the other clusters.
    EXPECT_EQ(controller->ClusterKeys(), (std::vector<std::string>{"stage", "east-stage", "foyer"}));
}

TEST_F(VornetWindowTest, EstablishClusterWithAnUnsavedProjectOnlyLogs)
{
    vxtest::LogText log;
    controller->enabled = true;
    combine = true;
    projectName.clear();
    Frames(2);
    const ImGuiID establish = IdOf(WindowId(), {"local", "##control", "Establish cluster"});
    ASSERT_TRUE(ClickId(establish));
    EXPECT_TRUE(log.Has("Project not saved.")) << log.Text();
    EXPECT_EQ(saves, 0);
    projectName = "Show";
    ASSERT_TRUE(ClickId(establish));
    EXPECT_TRUE(log.Has("##### Establishing Vornet cluster ... #####"));
    EXPECT_EQ(saves, 1);
}

TEST_F(VornetWindowTest, ScreenshotOfTwoClusters)
{
    controller->enabled = true;
    MakeClusters();
    backup->SetAutoFailover(true);
    secondary->lastSeenNs = now - 7'000'000'000;
    vxapp::EglHeadlessContext context;
    if (!context.Create(vxapp::RendererOptions{})) GTEST_SKIP() << "no headless GL context";
    vxtest::ImGuiOffscreen target(static_cast<int>(kWidth), static_cast<int>(kHeight));
    ASSERT_TRUE(target.Ready());
    MouseTo(ImVec2(kWidth - 5.0f, kHeight - 5.0f));
    for (int i = 0; i < 3; ++i)
    {
        target.NewFrame();
        Frame();
    }
    const vxapp::WindowImage image = target.Draw();
    const std::filesystem::path file = std::filesystem::path(VX_CLUSTER_SHOT_DIR) / "VornetWindow_TwoClusters.png";
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(vxapp::WriteWindowImagePng(file, image));
}

// The role combo of an idle machine and a Primary dropped on this cluster's group icon both
// tell that machine its new role on the discovery group; a machine of this cluster dropped there
// stays as it is.
TEST_F(VornetWindowTest, TheRoleComboAndADroppedPrimarySendRoleChangesAndThisClustersOwnMachinesDoNot)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([this] {
        GroupListener listener("127.0.0.2");
        controller->enabled = true;
        DiscoveryFrames(*controller, 12);
        CHILD_CHECK(controller->discovery->IsOpen());
        MakeClusters();
        DiscoveryFrames(*controller, 40);
        listener.Drain();

        // The Secondary becomes an Editor.
        Frames(2);
        CHILD_CHECK(ClickId(OthersCell(*secondary, {"##vornet", "##newrole"})));
        ImGuiWindow* combo = TopPopup();
        CHILD_CHECK(combo != nullptr);
        CHILD_CHECK(ClickId(IdOf(combo->ID, {"Editor"}), combo));
        CHILD_CHECK(controller->discovery->pendingRequest == DiscoveryMessage_RoleChange);
        CHILD_CHECK(controller->discovery->newRole == MachineRole_Editor);
        CHILD_CHECK(controller->discovery->pendingText == "127.0.0.2");
        char expected[MulticastController::kBufferSize];
        const int n = controller->discovery->BuildNewRoleMessage(expected);
        CHILD_CHECK(n > 0);
        DiscoveryFrames(*controller, 3);
        bool sent = false;
        for (const std::string& d : listener.Drain())
            sent = sent || d == std::string(expected, MulticastController::kHeaderSize + static_cast<size_t>(n));
        CHILD_CHECK(sent);

        // The other cluster's Primary dragged onto this cluster's group icon joins as a Secondary.
        const size_t before = undo->History().size();
        const ImVec2 from = Find(OtherClusterCell(1, *otherPrimary, {"settings.button", "#image"}));
        const ImVec2 to = Find(GroupIcon());
        CHILD_CHECK(from.x >= 0 && to.x >= 0);
        Drag(from, to);
        CHILD_CHECK(otherPrimary->GroupName() == "stage");
        CHILD_CHECK(otherPrimary->needsDataGet);
        CHILD_CHECK(undo->History().size() == before + 1);
        CHILD_CHECK(controller->discovery->pendingRequest == DiscoveryMessage_RoleChange);
        CHILD_CHECK(controller->discovery->newRole == MachineRole_Secondary);
        CHILD_CHECK(controller->discovery->pendingText == "127.0.0.5");

        // A machine already in this cluster is not moved into it: this Primary's own row, or
        // a Secondary's, let go on the icon changes nobody's role and records nothing.
        DiscoveryFrames(*controller, 3);
        listener.Drain();
        VorexaDeviceNode& local = GetMachineList().Local();
        const ImGuiID ownIcon = IdOf(WindowId(), {"local", "##local", &local, "settings.button", "#image"});
        for (const ImGuiID icon : {ownIcon, OthersCell(*secondary, {"settings.button", "#image"})})
        {
            const size_t recorded = undo->History().size();
            const ImVec2 own = Find(icon);
            CHILD_CHECK(own.x >= 0);
            Drag(own, Find(GroupIcon()));
            CHILD_CHECK(controller->discovery->pendingRequest == DiscoveryMessage_None);
            CHILD_CHECK(local.info.role == MachineRole_Primary);
            CHILD_CHECK(secondary->info.role == MachineRole_Secondary);
            CHILD_CHECK(undo->History().size() == recorded);
        }
        return 0;
    }));
}

// While a Vorsync session runs the switch cannot be turned off, and the window says why.
TEST_F(VornetWindowTest, TheSwitchIsLockedWhileAVorsyncSessionRuns)
{
    controller->enabled = true;
    MakeClusters();
    Frames(2);
    // Where the box is, found while it still takes the pointer.
    const ImVec2 box = Find(EnabledBox());
    ASSERT_GE(box.x, 0.0f);
    SessionWithMember session;
    ASSERT_TRUE(session.Take(*secondary));
    auto drawnText = [&] { return DrawnText(); };
    bool told = false;
    GetVornetWindowLinks().enabledChanged = [&](bool) { told = true; };
    EXPECT_NE(drawnText().find("Cannot disable Vornet while Vorsync is active."), std::string::npos);
    // A click on the box changes nothing.
    Click(box);
    EXPECT_TRUE(controller->enabled);
    EXPECT_FALSE(told);

    // Once the session is over the switch is free again.
    session.vorsync.EndSession();
    ASSERT_TRUE(vxtest::Eventually([&] { return !session.vorsync.HasSession(); }, [&] { session.vorsync.InviteMembers(); }));
    EXPECT_EQ(drawnText().find("Cannot disable Vornet"), std::string::npos);
    Click(box);
    EXPECT_FALSE(controller->enabled);
    EXPECT_TRUE(told);
}

// The Primary's Vorsync cell of a member tells, under the link's address, port and state, the
// round trip that the member's state frames took last; a machine that is no member has no
// such line.
TEST_F(VornetWindowTest, AMembersVorsyncTooltipTellsItsRenderTime)
{
    controller->enabled = true;
    MakeClusters();
    SessionWithMember session;
    ASSERT_TRUE(session.Take(*secondary));
    secondary->syncConnection->stats.roundTrip[vorsync::SyncFrame_State].AddSample(3.5f);
    secondary->syncConnection->stats.roundTrip[vorsync::SyncFrame_State].AddSample(4.25f);
    Frames(2);
    int64_t tooltipNs = 0;
    SetTooltipClock([&tooltipNs] { return tooltipNs += 2'000'000'000; });
    // Across the row of each machine at the height of its settings icon: every tooltip met.
    auto tooltipsAlong = [&](const VorexaDeviceNode& machine) {
        const ImVec2 icon = Find(OthersCell(machine, {"settings.button", "#image"}));
        std::vector<std::string> seen;
        if (icon.x < 0) return seen;
        for (float x = 2.0f; x < kWidth; x += 3.0f)
        {
            MouseTo(ImVec2(x, icon.y));
            Frames(2);
            const std::string tip = LastTooltipText();
            if (!tip.empty() && (seen.empty() || seen.back() != tip)) seen.push_back(tip);
        }
        return seen;
    };
    auto joined = [](const std::vector<std::string>& tips) {
        std::string all;
        for (const std::string& t : tips) all += "[" + t + "] ";
        return all;
    };
    const std::vector<std::string> member = tooltipsAlong(*secondary);
    const std::string port = std::to_string(secondary->info.PortSync);
    const std::string expected =
        "Address: " + secondary->info.SyncAddr + "\nPort: " + port + "\nConnected, Active\nRender: 4.25 ms";
    EXPECT_NE(std::find(member.begin(), member.end(), expected), member.end()) << joined(member);

    const std::vector<std::string> other = tooltipsAlong(*backup);
    EXPECT_FALSE(other.empty());
    for (const std::string& tip : other) EXPECT_EQ(tip.find("Render:"), std::string::npos) << tip;
    SetTooltipClock(nullptr);
}

// A Backup dragged onto the settings icon of this Primary's own row takes the Primary's role;
// dropped onto a Secondary of this cluster it takes that Secondary's place. Any other machine
// dropped there starts no swap.
TEST_F(VornetWindowTest, ABackupDroppedOnARowStartsARoleSwap)
{
    controller->enabled = true;
    struct Case
    {
        const char* name;
        const char* dragged;  // the machine's address
        const char* onto;     // null: this machine's own row
        const char* line;     // null: no swap
    };
    const Case cases[] = {
        {"Backup onto this Primary", "127.0.0.3", nullptr, "Forcing new primary: \"Spare (127.0.0.3)\""},
        {"Backup onto a Secondary", "127.0.0.3", "127.0.0.2", "Forcing backup server: \"Spare (127.0.0.3)\""},
        {"Secondary onto this Primary", "127.0.0.2", nullptr, nullptr},
        {"Backup onto itself", "127.0.0.3", "127.0.0.3", nullptr},
    };
    for (const Case& c : cases)
    {
        MachineList& list = GetMachineList();
        list.ClearPeers();
        list.SetLocalRole(MachineRole_Primary);
        MakeClusters();
        Frames(2);
        const ImGuiID target = c.onto ? OthersCell(*list.FindByDataAddr(c.onto), {"settings.button", "#image"})
                                      : IdOf(WindowId(), {"local", "##local", &list.Local(), "settings.button", "#image"});
        const ImVec2 from = Find(OthersCell(*list.FindByDataAddr(c.dragged), {"settings.button", "#image"}));
        const ImVec2 to = Find(target);
        ASSERT_TRUE(from.x >= 0 && to.x >= 0) << c.name;
        vxtest::LogCapture log;
        Drag(from, to);
        if (c.line)
            EXPECT_TRUE(log.Contains(c.line)) << c.name << "\n" << log.Text();
        else
            EXPECT_FALSE(log.Contains("Forcing")) << c.name << "\n" << log.Text();
    }
}

namespace
{
// The far end of a machine's data link on the loopback, and the messages it takes.
struct FarDataEnd
{
    VornetDataConnection far;
    VorexaDeviceNode* machine = nullptr;
    bool Link(VorexaDeviceNode& entry)
    {
        machine = &entry;
        int32_t port = -1;
        if (!far.Listen("127.0.0.1", port) || !entry.dataConnection->Connect("127.0.0.1", "127.0.0.1", port)) return false;
        return vxtest::Eventually([&] { return far.Announced() && entry.IsConnected(false); }, [&] {
            far.Update();
            entry.dataConnection->Update();
        });
    }
    // Whether a message of the command comes within a while.
    bool Takes(int command)
    {
        const std::string head = std::string(VornetCommandName(command)) + "|";
        return vxtest::Eventually([&] {
            std::string text;
            while (far.PopMessage(text))
                if (text.rfind(head, 0) == 0) return true;
            return false;
        }, [&] { far.Update(); });
    }
    ~FarDataEnd()
    {
        if (machine) machine->Disconnect();
        far.Cancel();
    }
};
}  // namespace

// The control row under this Primary's row: "Connect all" reaches for every machine of the
// cluster that is not linked yet (not those of other clusters), "Disconnect all" lets them go,
// "Refresh data" asks every linked machine for its data, and "Begin Vorsync" and "End Vorsync"
// start and end the frame sync.
TEST_F(VornetWindowTest, TheControlRowConnectsRefreshesAndDisconnectsTheCluster)
{
    controller->enabled = true;
    MakeClusters();
    Frames(2);
    auto control = [this](const char* label) { return IdOf(WindowId(), {"local", "##control", label}); };
    // Ports where nothing listens on the loopback: the attempts are refused at once.
    for (VorexaDeviceNode* e : {secondary, backup, otherPrimary}) e->info.PortData = e->info.PortSync = 9;
    {
        vxtest::LogText log;
        ASSERT_TRUE(ClickId(control("Connect all")));
        EXPECT_TRUE(log.Has("Connecting to \"127.0.0.2:9 (Left wall)\"")) << log.Text();
        EXPECT_TRUE(log.Has("Connecting to \"127.0.0.3:9 (Spare)\"")) << log.Text();
        EXPECT_FALSE(log.Has("127.0.0.5")) << "another cluster's Primary\n" << log.Text();
    }
    secondary->Disconnect();
    backup->Disconnect();

    FarDataEnd wall;
    ASSERT_TRUE(wall.Link(*secondary));
    ASSERT_TRUE(ClickId(control("Refresh data")));
    EXPECT_TRUE(wall.Takes(VornetCommand_DataGet));
    ASSERT_TRUE(ClickId(control("Disconnect all")));
    EXPECT_FALSE(secondary->WantConnected());
    EXPECT_TRUE(vxtest::Eventually([&] { return !secondary->IsConnected(false); }, [&] { wall.far.Update(); }));

    SessionWithMember sync;
    SetVorsyncController(&sync.vorsync);
    ASSERT_TRUE(ClickId(control("Begin Vorsync")));
    EXPECT_TRUE(sync.vorsync.HasSession());
    Frames(2);
    ASSERT_TRUE(ClickId(control("End Vorsync")));
    EXPECT_TRUE(vxtest::Eventually([&] { return !sync.vorsync.HasSession(); }, [&] { sync.vorsync.InviteMembers(); }));
}

// Whether the far end of a link that closed had taken a message of the command first. The far
// end is not polled: like a machine's own upkeep, it keeps what the link brought before it
// closed. `heard` holds every message it took.
namespace
{
bool HeardBeforeTheClose(VornetDataConnection& far, int command, std::string& heard)
{
    const std::string head = std::string(VornetCommandName(command)) + "|";
    return vxtest::Eventually([&] {
        std::string text;
        while (far.PopMessage(text)) heard += text;
        return heard.find(head) != std::string::npos;
    });
}
}  // namespace

// Switching the cluster off in the window is this machine leaving it: the linked machines hear
// "Disconnecting" before the links go, so that none of them takes the silence for a failure
// (a Backup would take over from this Primary, a Primary would hand this machine's role to a
// backup server), and the links are let go by the upkeep as the switch is off.
TEST_F(VornetWindowTest, SwitchingTheClusterOffTellsTheLinkedMachinesThisOneLeaves)
{
    controller->enabled = true;
    MakeClusters();
    FarDataEnd wall;
    ASSERT_TRUE(wall.Link(*secondary));
    Frames(2);
    ASSERT_TRUE(ClickId(EnabledBox()));
    ASSERT_FALSE(controller->enabled);
    for (const auto& entry : GetMachineList().Entries()) entry->UpdateConnections();
    EXPECT_FALSE(secondary->IsConnected(false));
    std::string heard;
    EXPECT_TRUE(HeardBeforeTheClose(wall.far, VornetCommand_Disconnecting, heard))
        << "the linked machine hears this one leave; it heard \"" << heard << "\"";
}

// The same on a Secondary: its Primary hears it leave.
TEST_F(VornetWindowTest, ASecondarySwitchingTheClusterOffTellsItsPrimaryItLeaves)
{
    controller->enabled = true;
    MachineList& list = GetMachineList();
    SecondaryOfStagePrimary();
    VorexaDeviceNode& local = list.Local();
    VornetDataConnection primaryData;
    int32_t port = -1;
    ASSERT_TRUE(local.dataConnection->Listen("127.0.0.1", port));
    ASSERT_TRUE(primaryData.Connect("127.0.0.1", "127.0.0.1", port));
    ASSERT_TRUE(vxtest::Eventually([&] { return local.IsConnected(false) && primaryData.Announced(); }, [&] {
        primaryData.Update();
        local.dataConnection->Update();
    }));
    Frames(2);
    ASSERT_TRUE(ClickId(EnabledBox()));
    ASSERT_FALSE(controller->enabled);
    local.UpdateConnections();
    EXPECT_FALSE(local.IsConnected(false));
    std::string heard;
    EXPECT_TRUE(HeardBeforeTheClose(primaryData, VornetCommand_Disconnecting, heard))
        << "the Primary hears this machine leave; it heard \"" << heard << "\"";
    primaryData.Cancel();
}

// A linked machine's Vornet cell: "Access check" tests the Primary's write access to its
// projects folder (here it names none, and says so), "Disconnect" tells it to disconnect.
TEST_F(VornetWindowTest, ALinkedMachinesRowChecksAccessAndDisconnectsIt)
{
    controller->enabled = true;
    MakeClusters();
    FarDataEnd wall;
    ASSERT_TRUE(wall.Link(*secondary));
    Frames(2);
    vxtest::LogText log;
    ASSERT_TRUE(ClickId(OthersCell(*secondary, {"##vornet", "Access check"})));
    EXPECT_TRUE(log.Has("\"Left wall\": Vornet projects directory not set")) << log.Text();
    ASSERT_TRUE(ClickId(OthersCell(*secondary, {"##vornet", "Disconnect"})));
    EXPECT_TRUE(wall.Takes(VornetCommand_Disconnect));
}

// Another cluster's machine linked to this Primary: "Test connection" says what it sends and
// the machine takes the bare Test command.
TEST_F(VornetWindowTest, TestConnectionSendsTheBareTestCommand)
{
    controller->enabled = true;
    MakeClusters();
    FarDataEnd foyer;
    ASSERT_TRUE(foyer.Link(*otherPrimary));
    Frames(2);
    vxtest::LogText log;
    ASSERT_TRUE(ClickId(OtherClusterCell(1, *otherPrimary, {"##vornet", "Test connection"})));
    EXPECT_TRUE(log.Has("Sending \"Test\" to \"Foyer (P) (127.0.0.5)\"")) << log.Text();
    EXPECT_TRUE(vxtest::Eventually([&] {
        std::string text;
        while (foyer.far.PopMessage(text))
            if (text == "Test|") return true;
        return false;
    }, [&] { foyer.far.Update(); }));
}

// On a Secondary the window offers its own links: "Open port" listens for the Primary, "Request
// Vornet connection" on the Primary's row asks it to connect, "Regenerate port" gives the ports
// up for new ones; and a Primary of another cluster can be joined.
TEST_F(VornetWindowTest, ASecondaryOpensItsPortsAsksToBeConnectedAndJoinsAnotherCluster)
{
    controller->enabled = true;
    MachineList& list = GetMachineList();
    VorexaDeviceNode& primary = SecondaryOfStagePrimary();
    VorexaDeviceNode& local = list.Local();
    VorexaDeviceNode& foyer = Peer(R"({"DataAddr": "127.0.0.5", "MachineName": "foyer", "NodeRole": 0, "Name": "Foyer",
                                      "FullVersionName": "4.2.1 b77", "Project": "Lobby"})",
                                   "127.0.0.5");
    Frames(2);
    auto own = [&](const char* cell, const char* label) {
        return IdOf(WindowId(), {"local", "##local", &local, cell, label});
    };
    {
        vxtest::LogText log;
        ASSERT_TRUE(ClickId(own("##vornet", "Open port")));
        EXPECT_TRUE(log.Has("Sync port opened")) << log.Text();
        EXPECT_TRUE(local.IsConnecting(false));
        EXPECT_GT(local.info.PortData, 0);
    }
    {
        vxtest::LogText log;
        ASSERT_TRUE(ClickId(OthersCell(primary, {"Request Vornet connection"})));
        EXPECT_TRUE(log.Has("Sending Connect instructions")) << log.Text();
    }
    ASSERT_TRUE(ClickId(own("##vornet", "Regenerate port")));
    EXPECT_EQ(local.info.PortData, -1);
    EXPECT_EQ(local.info.PortSync, -1);
    EXPECT_FALSE(local.IsConnecting(false) || local.IsConnected(false));

    const size_t before = undo->History().size();
    ASSERT_TRUE(ClickId(OtherClusterCell(1, foyer, {"Join this cluster"})));
    EXPECT_EQ(local.GroupName(), "foyer");
    EXPECT_EQ(undo->History().size(), before + 1);
    local.Disconnect();
    list.SetLocalRole(MachineRole_Primary);
}

// The settings popup of a linked machine of this cluster: "Open project" tells it to open the
// project, "Transfer project" starts a transfer to it; both show the transfer window. For a
// machine without a link both wait.
TEST_F(VornetWindowTest, TheManageItemsOpenOrTransferTheProjectOnALinkedMachine)
{
    controller->enabled = true;
    MakeClusters();
    int transferWindows = 0;
    GetVornetWindowLinks().openProjectTransferWindow = [&] { ++transferWindows; };
    FarDataEnd wall;
    ASSERT_TRUE(wall.Link(*secondary));
    Frames(2);
    auto popupItem = [&](VorexaDeviceNode& machine, const char* label) {
        if (!ClickId(OthersCell(machine, {"settings.button", "#image"}))) return false;
        Frames(2);
        ImGuiWindow* popup = TopPopup();
        return popup && ClickId(IdOf(popup->ID, {label}), popup);
    };
    ASSERT_TRUE(popupItem(*secondary, "Open project##selected"));
    EXPECT_TRUE(wall.Takes(VornetCommand_OpenProject));
    EXPECT_EQ(transferWindows, 1);
    EXPECT_EQ(TopPopup(), nullptr) << "the item closes the popup";

    // "Transfer project" sends the project whatever an assets-only transfer chose before (the
    // assets window's buttons and an Editor's asset request select assets alone): without a
    // saved project there is nothing to send, and it says so.
    controller->transferFlagA = false;
    controller->transferFlagB = true;
    vxtest::LogCapture log;
    ASSERT_TRUE(popupItem(*secondary, "Transfer project##selected"));
    EXPECT_EQ(transferWindows, 2);
    EXPECT_EQ(controller->transferLog.Text().rfind("Collecting files...\n", 0), 0u) << controller->transferLog.Text();
    EXPECT_TRUE(log.Contains("Project not saved"));
    EXPECT_TRUE(controller->transferFlagA) << "the project files are chosen";
    EXPECT_FALSE(controller->transferFlagB) << "the assets follow on request";

    // Without a link the items are there but disabled: a click does nothing.
    popupItem(*backup, "Open project##selected");
    EXPECT_EQ(transferWindows, 2);
}

// An Editor's permissions in its popup: each box is the machine's own property, one undo step,
// and goes to the other machines as a property update.
TEST_F(VornetWindowTest, AnEditorsPermissionsAreUndoableMachineProperties)
{
    controller->enabled = true;
    // The edits reach the other machines through the binding the start-up makes.
    Registrar registrar;
    RegisterDiscovery(registrar);
    VorexaDeviceNode& editor = Peer(R"({"DataAddr": "127.0.0.7", "MachineName": "desk", "GroupName": "stage",
                                       "NodeRole": 3, "Name": "Desk", "FullVersionName": "4.2.1 b77"})",
                                    "127.0.0.7");
    Frames(2);
    struct Case
    {
        const char* label;
        bool (VorexaDeviceNode::*get)() const;
        int32_t propId;
    };
    const Case cases[] = {
        {"Play state editing", &VorexaDeviceNode::PlayStateEditing, MachineProp_PlayStateEditing},
        {"Request Project transfer", &VorexaDeviceNode::ProjectTransferRequest, MachineProp_ProjectTransferRequest},
        {"Request Asset transfer", &VorexaDeviceNode::AssetTransferRequest, MachineProp_AssetTransferRequest},
    };
    for (const Case& c : cases)
    {
        const bool was = (editor.*c.get)();
        ASSERT_TRUE(ClickId(OthersCell(editor, {"settings.button", "#image"}))) << c.label;
        Frames(2);
        ImGuiWindow* popup = TopPopup();
        ASSERT_NE(popup, nullptr) << c.label;
        undo->ClearHistory();
        ASSERT_TRUE(ClickId(IdOf(popup->ID, {c.label}), popup)) << c.label;
        EXPECT_EQ((editor.*c.get)(), !was) << c.label;
        EXPECT_EQ(undo->History().size(), 1u) << c.label;
        EXPECT_NE(controller->pendingPropertyUpdate.find("\"PropId\": " + std::to_string(c.propId)), std::string::npos)
            << c.label << " " << controller->pendingPropertyUpdate;
        ImGui::ClosePopupsOverWindow(nullptr, false);
        Frames(2);
        ASSERT_TRUE(undo->Undo()) << c.label;
        EXPECT_EQ((editor.*c.get)(), was) << c.label;
    }
    UnregisterDiscovery();
}

// With a session running, a member's Vorsync cell kicks it out, and a linked machine that is no
// member is invited in (it is sent JoinSyncSession).
TEST_F(VornetWindowTest, KickOutAndInviteInFollowTheSession)
{
    controller->enabled = true;
    MakeClusters();
    FarDataEnd wall;
    ASSERT_TRUE(wall.Link(*secondary));
    SessionWithMember session;
    ASSERT_TRUE(session.Take(*secondary));
    Frames(2);
    {
        vxtest::LogText log;
        ASSERT_TRUE(ClickId(OthersCell(*secondary, {"##vorsync", "Kick out"})));
        EXPECT_FALSE(session.vorsync.Session()->HasMember(*secondary));
        EXPECT_TRUE(log.Has("Kicking \"Left wall (127.0.0.2)\" from Vorsync.")) << log.Text();
    }
    vxtest::LogText log;
    ASSERT_TRUE(ClickId(OthersCell(*secondary, {"##vorsync", "Invite in"})));
    EXPECT_TRUE(log.Has("Inviting \"Left wall (Left wall)\" to Vorsync.")) << log.Text();
    EXPECT_TRUE(wall.Takes(VornetCommand_JoinSyncSession));
}

// A machine's name is its owner's word: "Invite to" shows a cluster key holding "##" whole and
// still invites; the failover lists show such a name whole, two machines of one name apart.
TEST_F(VornetWindowTest, MachineNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    controller->enabled = true;
    const std::string own = GetMachineList().Local().info.MachineName;
    GetMachineList().Local().info.MachineName = "stage##2";
    VorexaDeviceNode& stranger = Peer(R"({"DataAddr": "127.0.0.6", "MachineName": "kiosk", "GroupName": "foyer",
                                          "NodeRole": 1, "Name": "Kiosk"})",
                                      "127.0.0.6");
    Frames(2);
    const std::string text = DrawnText();
    EXPECT_NE(text.find("Invite to stage##2"), std::string::npos) << text;
    ASSERT_TRUE(ClickId(NameRowId(OtherClusterCell(1, stranger, {"##vornet"}), 0)));
    EXPECT_EQ(stranger.GroupName(), "stage##2");
    ASSERT_TRUE(undo->Undo());

    GetMachineList().Local().info.MachineName = own;
    MakeClusters();
    secondary->SetName("wall##1");
    VorexaDeviceNode& twin = Peer(R"({"DataAddr": "127.0.0.4", "MachineName": "wall-r", "GroupName": "stage", "NodeRole": 1,
                                      "Name": "wall##1", "FullVersionName": "4.2.1 b77", "Project": "Show"})",
                                  "127.0.0.4");
    (void)twin;
    backup->SetAutoFailover(true);
    Frames(2);
    ASSERT_TRUE(ClickId(OthersCell(*backup, {"##backup", "Setup"})));
    Frames(3);
    ImGuiWindow* available = ListWindow("##avatm");
    ASSERT_NE(available, nullptr);
    const std::string letters = LettersDrawnInWindow(available);
    const std::size_t first = letters.find("wall##1(S)");
    ASSERT_NE(first, std::string::npos) << letters;
    EXPECT_NE(letters.find("wall##1(S)", first + 1), std::string::npos) << letters;
    ASSERT_TRUE(ClickId(NameRowId(IdOf(available->ID, {"127.0.0.4"}), 0), available));
    EXPECT_EQ(controller->failoverSelection, std::vector<std::string>{"127.0.0.4"});
}

// "Invite to" and a cluster key of letters of two bytes: the label keeps whole letters.
TEST_F(VornetWindowTest, InviteToAClusterKeyOfWideLettersIsCutBetweenLetters)
{
    controller->enabled = true;
    std::string key;
    for (int i = 0; i < 30; ++i) key += "\xC3\xA9";  // 60 bytes of "é"
    GetMachineList().Local().info.MachineName = key;
    VorexaDeviceNode& stranger = Peer(R"({"DataAddr": "127.0.0.6", "MachineName": "kiosk", "GroupName": "foyer",
                                          "NodeRole": 1, "Name": "Kiosk"})",
                                      "127.0.0.6");
    Frames(2);
    // "Invite to " is 10 bytes; 37 more hold 18 letters whole.
    const std::string label = "Invite to " + key.substr(0, 36);
    ASSERT_TRUE(ClickId(NameRowId(OtherClusterCell(1, stranger, {"##vornet"}), 0)));
    EXPECT_EQ(stranger.GroupName(), key);
}

// What the Primary's rows tell on hover: a machine of another build says "version mismatch";
// a machine whose project differs lists the problems under "Inconsistent projects"; one that
// matches shows its projects path. The info button opens the quick tips on Vornet.
TEST_F(VornetWindowTest, TheRowsTooltipsTellMismatchesAndTheInfoButtonOpensTheTips)
{
    controller->enabled = true;
    MakeClusters();
    GetVornetWindowLinks().objectCount = [] { return 40u; };
    secondary->reportedObjectCount = 41;
    secondary->info.VNPP = "\\\\127.0.0.2\\Projects\\";
    backup->reportedObjectCount = 40;
    backup->info.VNPP = "\\\\127.0.0.3\\Projects\\";
    backup->info.FullVersionName = "4.1.0 b12";
    Frames(2);
    int64_t tooltipNs = 0;
    SetTooltipClock([&tooltipNs] { return tooltipNs += 2'000'000'000; });
    auto tooltipsAlong = [&](const VorexaDeviceNode& machine) {
        const ImVec2 icon = Find(OthersCell(machine, {"settings.button", "#image"}));
        std::string all;
        if (icon.x < 0) return all;
        for (float x = 2.0f; x < kWidth; x += 3.0f)
        {
            MouseTo(ImVec2(x, icon.y));
            Frames(2);
            const std::string tip = LastTooltipText();
            if (!tip.empty() && all.find("[" + tip + "]") == std::string::npos) all += "[" + tip + "]";
        }
        return all;
    };
    const std::string left = tooltipsAlong(*secondary);
    EXPECT_NE(left.find("[Inconsistent projects\nInconsistent project files in the cluster]"), std::string::npos) << left;
    EXPECT_EQ(left.find("version mismatch"), std::string::npos) << left;
    const std::string spare = tooltipsAlong(*backup);
    EXPECT_NE(spare.find("Build: 4.1.0 b12\nversion mismatch]"), std::string::npos) << spare;
    EXPECT_NE(spare.find("[Vornet projects network path\n\\\\127.0.0.3\\Projects\\]"), std::string::npos) << spare;
    projectName = "Gala";
    const std::string renamed = tooltipsAlong(*backup);
    EXPECT_NE(renamed.find("[Inconsistent projects\nProject name mismatch]"), std::string::npos) << renamed;
    SetTooltipClock(nullptr);

    std::string topic;
    GetVornetWindowLinks().openQuickTips = [&](const char* t) { topic = t; };
    ASSERT_TRUE(ClickId(IdOf(WindowId(), {"info", "#image"})));
    EXPECT_EQ(topic, "Vornet");
}

// A Secondary linked to its Primary (both its links up): the Primary's row asks for a Vorsync
// session, or, while the Primary reports one, to join or stop it; an Editor asks for the
// project; its own row closes the link, and leaves a session it follows.
TEST_F(VornetWindowTest, ALinkedSecondaryAsksItsPrimaryForSessionsAndClosesItsLink)
{
    controller->enabled = true;
    MachineList& list = GetMachineList();
    VorexaDeviceNode& primary = SecondaryOfStagePrimary();
    VorexaDeviceNode& local = list.Local();
    // The Primary's ends of this machine's links.
    VornetDataConnection primaryData;
    vxtest::SyncFollowerLink sync;
    ASSERT_TRUE(sync.Open());
    int32_t port = -1;
    ASSERT_TRUE(local.dataConnection->Listen("127.0.0.1", port));
    ASSERT_TRUE(primaryData.Connect("127.0.0.1", "127.0.0.1", port));
    ASSERT_TRUE(vxtest::Eventually([&] { return local.IsConnected(false) && local.IsConnected(true); }, [&] {
        primaryData.Update();
        local.dataConnection->Update();
    }));
    auto takes = [&](int command) {
        const std::string head = std::string(VornetCommandName(command)) + "|";
        return vxtest::Eventually([&] {
            std::string text;
            while (primaryData.PopMessage(text))
                if (text.rfind(head, 0) == 0) return true;
            return false;
        }, [&] { primaryData.Update(); });
    };
    Frames(2);
    ASSERT_TRUE(ClickId(OthersCell(primary, {"Request Vorsync start"})));
    EXPECT_TRUE(takes(VornetCommand_CreateSync));
    primary.inVorsyncSession = true;
    Frames(2);
    ASSERT_TRUE(ClickId(OthersCell(primary, {"Join Vorsync"})));
    EXPECT_TRUE(takes(VornetCommand_JoinSyncSession));
    ASSERT_TRUE(ClickId(OthersCell(primary, {"Request Vorsync stop"})));
    EXPECT_TRUE(takes(VornetCommand_DestroySync));
    list.SetLocalRole(MachineRole_Editor);
    Frames(2);
    ASSERT_TRUE(ClickId(OthersCell(primary, {"Request Project transfer"})));
    EXPECT_TRUE(takes(VornetCommand_ProjTransferRequest));
    list.SetLocalRole(MachineRole_Secondary);

    // Following the Primary's session, this machine's own row leaves it.
    VorsyncController follower(SessionWithMember::Host());
    SetVorsyncController(&follower);
    ASSERT_TRUE(sync.Join(follower));
    Frames(2);
    auto own = [&](const char* cell, const char* label) {
        return IdOf(WindowId(), {"local", "##local", &local, cell, label});
    };
    ASSERT_TRUE(ClickId(own("##vorsync", "Leave Vorsync")));
    EXPECT_TRUE(takes(VornetCommand_LeaveSyncSession));
    EXPECT_TRUE(vxtest::Eventually([&] { return !follower.HasSession(); }, [&] { follower.InviteMembers(); }));

    ASSERT_TRUE(ClickId(own("##vornet", "Close connection")));
    EXPECT_FALSE(local.WantConnected());
    EXPECT_TRUE(takes(VornetCommand_Disconnecting));
    follower.Stop();
    ForgetVorsyncController(&follower);
    local.Disconnect();
    primaryData.Cancel();
    list.SetLocalRole(MachineRole_Primary);
}

// "Regenerate port" on a Secondary that follows the Primary's Vorsync session: the session ends
// first and its End frame reaches the Primary over the sync link; the frame of the click goes on
// at once, and the links are given up for new ports on a frame after the session has ended.
TEST_F(VornetWindowTest, RegeneratingThePortEndsTheSessionFirstWithoutHoldingTheFrame)
{
    controller->enabled = true;
    MachineList& list = GetMachineList();
    SecondaryOfStagePrimary();
    VorexaDeviceNode& local = list.Local();
    VornetDataConnection primaryData;
    vxtest::SyncFollowerLink sync;
    std::atomic<int> ends{0};
    sync.primaryEnd.SetFrameHandler([&](const vorsync::SyncFrame& frame, VornetSyncConnection&) {
        if (frame.type == vorsync::SyncFrame_End) ++ends;
    });
    ASSERT_TRUE(sync.Open());
    local.info.PortSync = sync.own->LocalPort();
    ASSERT_TRUE(local.dataConnection->Listen("127.0.0.1", local.info.PortData));
    // From the Primary entry's address, so that its answers are taken as the Primary's.
    ASSERT_TRUE(primaryData.Connect("127.0.0.4", "127.0.0.1", local.info.PortData));
    ASSERT_TRUE(vxtest::Eventually([&] { return local.IsConnected(false) && local.IsConnected(true); }, [&] {
        primaryData.Update();
        local.dataConnection->Update();
    }));
    VorsyncController follower(SessionWithMember::Host());
    SetVorsyncController(&follower);
    ASSERT_TRUE(sync.Join(follower));
    local.inVorsyncSession = true;
    const int32_t dataPort = local.info.PortData;
    Frames(2);

    vxtest::LogText log;
    ASSERT_TRUE(ClickId(IdOf(WindowId(), {"local", "##local", &local, "##vornet", "Regenerate port"})));
    EXPECT_TRUE(log.Has("Regenerating port number")) << log.Text();
    EXPECT_TRUE(log.Has("Ending Vorsync")) << log.Text();
    // The click's frame did not wait for the session thread: the links are still those of the
    // session that is ending.
    EXPECT_TRUE(local.IsConnected(false));
    EXPECT_EQ(local.info.PortData, dataPort);

    // The entry's per-frame step gives the ports up once the session is over, not before.
    ASSERT_TRUE(vxtest::Eventually([&] { return !follower.HasSession(); }, [&] {
        follower.InviteMembers();
        local.UpdateConnections();
    }));
    local.UpdateConnections();
    EXPECT_TRUE(vxtest::Eventually([&] { return ends.load() == 1; }))
        << "the session's end went out before the link was cut";
    // Then the machine says it is going, and the links go with the Primary's answer.
    std::string goodbye;
    ASSERT_TRUE(vxtest::Eventually([&] { return primaryData.PopMessage(goodbye); }, [&] { primaryData.Update(); }));
    EXPECT_EQ(goodbye.rfind("Disconnecting", 0), 0u) << goodbye;
    EXPECT_TRUE(local.IsConnected(false)) << "the links wait for the answer";
    ASSERT_TRUE(primaryData.Send("Disconnecting|"));
    ASSERT_TRUE(vxtest::Eventually([&] { return local.dataConnection->QueuedCount() > 0; }));
    controller->ProcessPrimaryMessages();
    local.UpdateConnections();
    EXPECT_FALSE(local.IsConnected(false) || local.IsConnected(true));
    EXPECT_FALSE(local.inVorsyncSession);
    EXPECT_TRUE(vxtest::Eventually([&] { return primaryData.State() != VornetConnection_Connected; },
                                   [&] { primaryData.Update(); }));

    ForgetVorsyncController(&follower);
    local.SetWantConnected(false);
    local.Disconnect();
    primaryData.Cancel();
    list.SetLocalRole(MachineRole_Primary);
}

// In the coverage editor a double click moves one machine across at once, each move one undo
// step; a Ctrl+click takes a selected machine out of the selection again.
TEST_F(VornetWindowTest, ADoubleClickMovesAMachineAcrossTheCoverageLists)
{
    controller->enabled = true;
    MakeClusters();
    backup->SetAutoFailover(true);
    Frames(2);
    ASSERT_TRUE(ClickId(OthersCell(*backup, {"##backup", "Setup"})));
    Frames(3);
    ImGuiWindow* available = ListWindow("##avatm");
    ASSERT_NE(available, nullptr);
    const ImVec2 at = Find(NameRowId(IdOf(available->ID, {"127.0.0.2"}), 0), available);
    ASSERT_GE(at.x, 0.0f);
    // Selected, then Ctrl+click: out of the selection again.
    Click(at);
    EXPECT_EQ(controller->failoverSelection, std::vector<std::string>{"127.0.0.2"});
    Frames(40);  // past the double-click time
    ImGui::GetIO().KeyCtrl = true;
    Click(at);
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_TRUE(controller->failoverSelection.empty());
    Frames(40);

    const size_t before = undo->History().size();
    Click(at);
    Click(at);
    EXPECT_EQ(backup->FailoverCandidates(), std::vector<std::string>{"127.0.0.2"});
    EXPECT_TRUE(controller->failoverSelection.empty());
    EXPECT_EQ(undo->History().size(), before + 1);
    Frames(40);

    ImGuiWindow* selected = ListWindow("##seltm");
    ASSERT_NE(selected, nullptr);
    const int first = 0;
    const ImVec2 right = Find(NameRowId(selected->ID, first), selected);
    ASSERT_GE(right.x, 0.0f);
    Click(right);
    Click(right);
    EXPECT_TRUE(backup->FailoverCandidates().empty());
    EXPECT_EQ(undo->History().size(), before + 2);
}

// A machine's Name and Notes are edited in their cells: what is typed is the machine's when the
// field is left with Enter, one undo step each, and it goes to the other machines.
TEST_F(VornetWindowTest, TheNameAndNotesCellsAreCommittedWhenEditingEnds)
{
    controller->enabled = true;
    Registrar registrar;
    RegisterDiscovery(registrar);
    MakeClusters();
    Frames(2);
    VorexaDeviceNode& local = GetMachineList().Local();
    struct Case
    {
        const char* name;
        ImGuiID field;
        std::function<std::string()> value;
        std::string expected;
        int32_t propId;
    };
    const Case cases[] = {
        {"a machine's notes", OthersCell(*secondary, {"##notes"}), [this] { return secondary->Notes(); }, "rack 4",
         MachineProp_Notes},
        {"this Primary's name", IdOf(WindowId(), {"local", "##local", &local, "##name"}), [&] { return local.Name(); },
         "Main Stage", MachineProp_Name},
    };
    for (const Case& c : cases)
    {
        undo->ClearHistory();
        const std::string was = c.value();
        ASSERT_TRUE(ClickId(c.field)) << c.name;
        // The whole text is replaced: all of it selected, then the new text typed.
        ASSERT_EQ(GImGui->ActiveId, c.field) << c.name;
        GImGui->InputTextState.SelectAll();
        ImGui::GetIO().AddInputCharactersUTF8(c.expected.c_str());
        Frames(2);
        EXPECT_EQ(c.value(), was) << c.name << ": nothing is taken while the field is edited";
        Press(UiKey_Enter);
        Frames(2);
        EXPECT_EQ(c.value(), c.expected) << c.name;
        EXPECT_EQ(undo->History().size(), 1u) << c.name;
        EXPECT_NE(controller->pendingPropertyUpdate.find("\"PropId\": " + std::to_string(c.propId)), std::string::npos)
            << c.name << " " << controller->pendingPropertyUpdate;
        ASSERT_TRUE(undo->Undo()) << c.name;
        EXPECT_EQ(c.value(), was) << c.name;
    }
    UnregisterDiscovery();
}

// While a machine is being reached the Primary's row waits and offers "Cancel", which stops
// reaching for it; an idle machine that reports a Vorsync session cannot be given a new role.
TEST_F(VornetWindowTest, CancelStopsReachingAMachineAndTheRoleWaitsForTheSessionToEnd)
{
    controller->enabled = true;
    MakeClusters();
    // Nothing listens there: the attempts go on until they are cancelled.
    secondary->info.PortData = secondary->info.PortSync = 9;
    ASSERT_TRUE(secondary->Connect());
    ASSERT_TRUE(secondary->IsConnecting(false));
    Frames(2);
    ASSERT_TRUE(ClickId(OthersCell(*secondary, {"##vornet", "Cancel"})));
    EXPECT_FALSE(secondary->WantConnected());
    EXPECT_FALSE(secondary->IsConnecting(false) || secondary->IsConnected(false));

    // Idle: the role combo opens, unless the machine says it is in a session.
    Frames(2);
    const ImVec2 combo = Find(OthersCell(*backup, {"##vornet", "##newrole"}));
    ASSERT_GE(combo.x, 0.0f);
    Click(combo);
    EXPECT_NE(TopPopup(), nullptr);
    ImGui::ClosePopupsOverWindow(nullptr, false);
    Frames(2);
    backup->inVorsyncSession = true;
    Frames(2);
    Click(combo);
    EXPECT_EQ(TopPopup(), nullptr);
    backup->Disconnect();
}

// A colour dragged in the popup's picker follows the drag and is one undo step once the button
// is let go; only this machine's own colour refreshes the canvases' override pictures, once.
TEST_F(VornetWindowTest, AColourDraggedInThePickerIsOneUndoStepAndRefreshesOnlyThisMachinesOverrides)
{
    controller->enabled = true;
    MakeClusters();
    int refreshes = 0;
    GetVornetWindowLinks().resetCanvasOverrides = [&refreshes] { ++refreshes; };
    Frames(2);
    VorexaDeviceNode& local = GetMachineList().Local();
    struct Case
    {
        const char* name;
        VorexaDeviceNode* entry;
        ImGuiID settings;
        int refreshes;
    };
    const Case cases[] = {
        {"this machine", &local, IdOf(WindowId(), {"local", "##local", &local, "settings.button", "#image"}), 1},
        {"a Secondary", secondary, OthersCell(*secondary, {"settings.button", "#image"}), 0},
    };
    for (const Case& c : cases)
    {
        c.entry->SetEditColor(glm::vec3(1.0f));
        undo->ClearHistory();
        refreshes = 0;
        ASSERT_TRUE(ClickId(c.settings)) << c.name;
        ImGuiWindow* popup = TopPopup();
        ASSERT_NE(popup, nullptr) << c.name;
        ASSERT_TRUE(ClickId(IdOf(popup->ID, {"Machine color", "##ColorButton"}), popup)) << c.name;
        ImGuiWindow* picker = TopPopup();
        ASSERT_NE(picker, nullptr) << c.name;
        ASSERT_NE(picker, popup) << c.name;
        const ImVec2 at = Find(IdOf(picker->ID, {"##picker", "sv"}), picker);
        ASSERT_GE(at.x, 0.0f) << c.name;
        Drag(at, ImVec2(at.x + 40.0f, at.y + 40.0f));
        const glm::vec3 dragged = c.entry->EditColor();
        EXPECT_NE(dragged, glm::vec3(1.0f)) << c.name;
        EXPECT_EQ(undo->History().size(), 1u) << c.name << ": the whole drag is one step";
        EXPECT_EQ(refreshes, c.refreshes) << c.name;
        Press(UiKey_Escape);
        Press(UiKey_Escape);
        Frames(2);
        ASSERT_TRUE(undo->Undo()) << c.name;
        EXPECT_EQ(c.entry->EditColor(), glm::vec3(1.0f)) << c.name;
    }
}
