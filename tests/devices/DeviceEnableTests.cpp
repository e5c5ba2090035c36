// Where a device opens: Enable and IsSourceOnMachine over this machine's sources and those other
// machines of the cluster reported, the "Run on" selector in real Dear ImGui frames, and the
// removal of entries (an older entry without machine part included).
#include "devices/DeviceTestKit.h"

#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

namespace
{
using devtest::DeviceWorld;
using devtest::TestDevice;

class RunOnWorld : public DeviceWorld
{
protected:
    void SetUp() override
    {
        DeviceWorld::SetUp();
        peer = std::make_unique<StandInMachineEntry>();
        peer->SetAddress("10.0.0.9", "");
        peer->SetRole(MachineRole_Secondary);
        MachineEntryList().push_back(peer.get());
        peerMidi = {{"0", "Keys 0", "10.0.0.9"}};
        GetDeviceRunOnHooks().peerSources = [this](const MachineEntry* machine, int family) {
            return machine == peer.get() && family == DeviceFamily_MidiIn ? &peerMidi : nullptr;
        };
        GetDeviceSourceScanners().midiInputs = [] { return std::vector<std::string>{"Pads 0", "Keys 1"}; };
        controller->sources.Refresh(DeviceFamily_MidiIn);
    }
    void TearDown() override
    {
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), peer.get()), machines.end());
        GetDeviceRunOnHooks() = DeviceRunOnHooks();
        GetDeviceSourceScanners() = DeviceSourceScanners();
        DeviceWorld::TearDown();
    }
    // The distinct checkboxes down the selector window's left edge, top first, to bottom.
    static std::vector<ImVec2> BoxesDown(const std::function<void()>& frame, float bottom)
    {
        std::vector<ImVec2> found;
        ImGuiID last = 0;
        for (float y = 2.0f; y < bottom; y += 2.0f)
        {
            ImGui::GetIO().MousePos = ImVec2(14.0f, y);
            frame();
            frame();
            const ImGuiID id = GImGui->HoveredId;
            if (id != 0 && id != last) found.push_back(ImVec2(14.0f, y + 2.0f));
            last = id;
        }
        return found;
    }
    // A press and release there, a frame each.
    static void ClickAt(HeadlessImGui& ui, const std::function<void()>& frame, ImVec2 at)
    {
        ui.Mouse(at, false);
        frame();
        ui.Mouse(at, true);
        frame();
        ui.Mouse(at, false);
        frame();
    }

    // One frame of the device's selector for the family in a window at (0, 0); boxes gets the
    // centres of its first two checkboxes, and *changed (when given) turns true once the
    // selector reports a change.
    static std::function<void()> SelectorFrame(HeadlessImGui& ui, VDeviceNode* device, int family,
                                               std::vector<ImVec2>& boxes, bool* changed = nullptr)
    {
        return [&ui, device, family, &boxes, changed] {
            ui.Frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(500, 400));
                ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration);
                const ImVec2 start = ImGui::GetCursorScreenPos();
                const float h = ImGui::GetFrameHeight(), step = ImGui::GetFrameHeightWithSpacing();
                boxes = {ImVec2(start.x + h / 2, start.y + h / 2), ImVec2(start.x + h / 2, start.y + step + h / 2)};
                const bool edited = device->DrawRunOnSelector(family);
                if (changed) *changed = edited || *changed;
                ImGui::End();
            });
        };
    }

    std::unique_ptr<StandInMachineEntry> peer;
    std::vector<DeviceSource> peerMidi;
};

TEST_F(RunOnWorld, EnableDecidesWhereTheDeviceOpens)
{
    struct Case
    {
        const char* what;
        int32_t type;
        bool cluster;
        std::vector<std::string> workOn;
        bool enabled;
        bool isLocal;
        const char* source;
        const char* logLine;
    };
    const Case cases[] = {
        {"no cluster, no source family, empty list: here, by the local address", DeviceType_NdiSender, false, {},
         true, true, "10.0.0.2", "\"NDI Sender 0\" enabled (local)"},
        {"cluster, no source family, empty list: here, \"local\"", DeviceType_NdiSender, true, {}, true, true, "local",
         "\"NDI Sender 0\" enabled (local)"},
        {"cluster, the other machine ticked: runs there", DeviceType_NdiSender, true, {"10.0.0.9"}, true, false,
         "10.0.0.9", "\"NDI Sender 0\" enabled (other)"},
        {"cluster, this machine ticked", DeviceType_NdiSender, true, {"10.0.0.9", "10.0.0.2"}, true, true, "10.0.0.2",
         "enabled (local)"},
        {"no cluster, another machine ticked: here all the same", DeviceType_NdiSender, false, {"10.0.0.9"}, true,
         true, "10.0.0.2", "enabled (local)"},
        {"a source family without a choice", DeviceType_OscReceiver, false, {}, false, false, "",
         "Failed to initialize \"OSC Receiver 0\": Source not selected"},
        {"an adapter opens its IP address", DeviceType_OscReceiver, false, {"eth0~10.0.0.2"}, true, true, "10.0.0.2",
         "enabled (local)"},
        {"localhost", DeviceType_OscReceiver, false, {"localhost~10.0.0.2"}, true, true, "127.0.0.1",
         "enabled (local)"},
        {"an adapter of a machine that is gone", DeviceType_OscReceiver, false, {"eth0~10.0.0.77"}, false, false, "",
         "Failed to enable \"OSC Receiver 0\""},
        {"a MIDI port of this machine", DeviceType_MidiReceiver, true, {"Keys 1~10.0.0.2"}, true, true, "Keys 1",
         "enabled (local)"},
        {"a MIDI port the other machine reported", DeviceType_MidiReceiver, true, {"Keys 0~10.0.0.9"}, true, false,
         "Keys 0", "enabled (other)"},
        {"the other machine's port without a cluster", DeviceType_MidiReceiver, false, {"Keys 0~10.0.0.9"}, false,
         false, "", "Failed to enable"},
        {"an older entry of a Name alone matches here", DeviceType_MidiReceiver, true, {"Pads 0"}, true, true,
         "Pads 0", "enabled (local)"},
    };
    for (const Case& c : cases)
    {
        controller->Clear();
        DefaultClusterLink().enabled = c.cluster;
        TestDevice* device = Add(c.type);
        ASSERT_NE(device, nullptr) << c.what;
        device->nodeFlags |= DeviceFlag_CanRunOnMachines;
        for (const std::string& key : c.workOn) device->WorkOn.AppendSilently(key);
        CapturedLog log;
        bool isLocal = false;
        std::string source;
        const bool enabled = device->Enable(isLocal, source, device->family);
        EXPECT_EQ(enabled, c.enabled) << c.what;
        EXPECT_TRUE(log.Has("Device", c.logLine)) << c.what << "\n" << log.Text();
        EXPECT_TRUE(log.Has("Device", "Enabling \"" + device->NameText() + "\" ...")) << c.what;
        if (!c.enabled) continue;
        EXPECT_EQ(isLocal, c.isLocal) << c.what;
        EXPECT_EQ(source, c.source) << c.what;
        EXPECT_EQ(device->RunsElsewhere(), !c.isLocal) << c.what;
    }
}

// Running is the wish; the next device frame applies it, and a failed open turns it off again.
TEST_F(RunOnWorld, TheEnableStepAppliesRunningAtTheNextDeviceFrame)
{
    TestDevice* device = Add(DeviceType_OscReceiver);
    device->Running.SetSilently(true);
    EXPECT_FALSE(device->EnabledState);
    controller->DeviceFrame();
    EXPECT_FALSE(device->Running.Value()) << "no source chosen";
    device->WorkOn.AppendSilently("eth0~10.0.0.2");
    device->Running.SetSilently(true);
    controller->DeviceFrame();
    EXPECT_TRUE(device->EnabledState);
    EXPECT_TRUE(device->openHere);
    EXPECT_EQ(device->openedSource, "10.0.0.2");
}

TEST_F(RunOnWorld, DeselectRemovesTheEntryThatSelectedTheKey)
{
    TestDevice* device = Add(DeviceType_AudioReceiver);
    device->WorkOn.AppendSilently("Line in#{k1}");
    device->WorkOn.AppendSilently("Mic#{k2}~10.0.0.2");
    device->WorkOn.AppendSilently("Mic#{k3}~10.0.0.9");
    EXPECT_TRUE(device->IsSelected("Line in#{k1}~10.0.0.2"));
    device->Deselect("Line in#{k1}~10.0.0.2");
    EXPECT_FALSE(device->IsSelected("Line in#{k1}~10.0.0.2"));
    EXPECT_EQ(device->WorkOn.Items(), (std::vector<std::string>{"Mic#{k2}~10.0.0.2", "Mic#{k3}~10.0.0.9"}));
    device->Deselect("nothing~10.0.0.2");
    EXPECT_EQ(device->WorkOn.Items().size(), 2u);
    device->DeselectMachineAddress("10.0.0.9");
    EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{"Mic#{k2}~10.0.0.2"});
}

// The selector without a cluster: this machine's sources as checkboxes, one choice per machine,
// whatever a family keeps in its sources' Addr (the machine for MIDI ports, the camera's id for
// OAK cameras, the sensor's own address for SICK Visionary sensors).
TEST_F(RunOnWorld, TickingASecondSourceOfAMachineReplacesTheFirst)
{
    const struct
    {
        int32_t type;
        int family;
        std::vector<DeviceSource> sources;  // empty: the MIDI ports the world scanned
        const char* first;
        const char* second;
        const char* firstName;
        const char* opened;  // what Enable hands the device for the second choice
    } cases[] = {
        {DeviceType_MidiReceiver, DeviceFamily_MidiIn, {}, "Pads 0~10.0.0.2", "Keys 1~10.0.0.2", "Pads 0", "Keys 1"},
        {DeviceType_DepthAiReceiver, DeviceFamily_Oak,
         {{"", "OAK-D (18443010A1)", "18443010A1"}, {"", "OAK-D (18443010B2)", "18443010B2"}},
         "OAK-D (18443010A1)~10.0.0.2", "OAK-D (18443010B2)~10.0.0.2", "OAK-D (18443010A1)", "OAK-D (18443010B2)"},
        {DeviceType_SickVisionaryReceiver, DeviceFamily_SickVisionary,
         {{"", "V3SXX5-1", "192.168.1.10"}, {"", "V3SXX5-1", "192.168.1.11"}}, "V3SXX5-1#192.168.1.10~10.0.0.2",
         "V3SXX5-1#192.168.1.11~10.0.0.2", "V3SXX5-1", "V3SXX5-1#192.168.1.11"},
    };
    for (const auto& c : cases)
    {
        controller->Clear();
        if (!c.sources.empty()) *controller->sources.GetFamilyList(c.family) = c.sources;
        TestDevice* device = Add(c.type);
        ASSERT_NE(device, nullptr) << c.first;
        HeadlessImGui ui;
        std::vector<ImVec2> boxes;
        bool changed = false;
        const auto frame = SelectorFrame(ui, device, c.family, boxes, &changed);
        auto click = [&](int box) {
            frame();
            ui.Mouse(boxes[box], false);
            frame();
            ui.Mouse(boxes[box], true);
            frame();
            ui.Mouse(boxes[box], false);
            frame();
        };
        CapturedLog log;
        click(0);
        EXPECT_TRUE(changed) << c.first;
        EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{c.first});
        EXPECT_TRUE(log.Has("Device source", std::string("\"") + c.firstName + "\" selected")) << c.first;
        click(1);
        EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{c.second});
        // The device opens the source ticked last.
        bool isLocal = false;
        std::string opened;
        EXPECT_TRUE(device->Enable(isLocal, opened, c.family)) << c.second;
        EXPECT_EQ(opened, c.opened);
        click(1);
        EXPECT_TRUE(device->WorkOn.Items().empty()) << c.second;
        // Each tick is one undoable change of the list.
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{c.second});
        controller->Clear();
        if (!c.sources.empty()) controller->sources.GetFamilyList(c.family)->clear();
    }
}

// An entry from an older project names a source alone, and so chooses it on every machine that
// offers it. Ticking another source of this machine takes that choice off here, as it would a
// key of this machine: else the older entry stayed first in the list and the device went on
// opening it. A machine of the group that offers the same source keeps it, by its own key.
TEST_F(RunOnWorld, TickingASourceTakesAnOlderEntryOffThisMachineOnly)
{
    struct Case
    {
        std::vector<DeviceSource> peerOffers;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{{"0", "Keys 0", "10.0.0.9"}}, {"Keys 1~" + LocalDataAddress()}},
        {{{"0", "Pads 0", "10.0.0.9"}}, {"Pads 0~10.0.0.9", "Keys 1~" + LocalDataAddress()}},
    };
    for (const Case& c : cases)
    {
        peerMidi = c.peerOffers;
        TestDevice* device = Add(DeviceType_MidiReceiver);
        ASSERT_NE(device, nullptr);
        device->WorkOn.AppendSilently("Pads 0");
        ASSERT_TRUE(device->IsSelected("Pads 0~" + LocalDataAddress()));
        HeadlessImGui ui;
        std::vector<ImVec2> boxes;
        const auto frame = SelectorFrame(ui, device, DeviceFamily_MidiIn, boxes);
        frame();
        ClickAt(ui, frame, boxes[1]);
        EXPECT_EQ(device->WorkOn.Items(), c.after);
        EXPECT_FALSE(device->IsSelected("Pads 0~" + LocalDataAddress()));
        bool isLocal = false;
        std::string opened;
        EXPECT_TRUE(device->Enable(isLocal, opened, DeviceFamily_MidiIn));
        EXPECT_EQ(opened, "Keys 1");
        // One tick, one undo step: the older entry comes back as it was.
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{"Pads 0"});
        controller->Clear();
    }
}

// A key of this machine may name any of its adapters' addresses (one saved while another adapter
// carried the machine's data): it is this machine's choice as well, and goes when another source
// of this machine is ticked, or it stayed first in the list and the device kept opening it.
TEST_F(RunOnWorld, TickingASourceTakesOffThisMachinesEntryUnderAnotherAdapterAddress)
{
    controller->sources.GetFamilyList(DeviceFamily_Network)->push_back({"0A-0B-0C-0D-0E-10", "wlan0", "10.0.0.3"});
    TestDevice* device = Add(DeviceType_MidiReceiver);
    ASSERT_NE(device, nullptr);
    device->WorkOn.AppendSilently("Pads 0~10.0.0.3");
    HeadlessImGui ui;
    std::vector<ImVec2> boxes;
    const auto frame = SelectorFrame(ui, device, DeviceFamily_MidiIn, boxes);
    frame();
    ClickAt(ui, frame, boxes[1]);
    EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{"Keys 1~" + LocalDataAddress()});
    bool isLocal = false;
    std::string opened;
    EXPECT_TRUE(device->Enable(isLocal, opened, DeviceFamily_MidiIn));
    EXPECT_EQ(opened, "Keys 1");
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{"Pads 0~10.0.0.3"});
}

// The machines' selector of a device without a source family, in a cluster: "Everywhere" is
// ticked and locked while the list is empty; ticking this machine is one undoable change and
// logged; "Everywhere" clicked then empties the list again and says so.
// Source names come from drivers and peers: one holding "##" is shown whole beside its box, and
// two that agree up to it are two boxes, each ticking its own source.
TEST_F(RunOnWorld, SourceNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    GetDeviceSourceScanners().midiInputs = [] { return std::vector<std::string>{"Pads##left", "Pads##right"}; };
    controller->sources.Refresh(DeviceFamily_MidiIn);
    TestDevice* device = Add(DeviceType_MidiReceiver);
    ASSERT_NE(device, nullptr);
    HeadlessImGui ui;
    ImVec2 second;
    std::string shown;
    auto frame = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 400));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration);
            const ImVec2 start = ImGui::GetCursorScreenPos();
            const float h = ImGui::GetFrameHeight(), step = ImGui::GetFrameHeightWithSpacing();
            second = ImVec2(start.x + h / 2, start.y + step + h / 2);
            shown = TextDrawnBy([&] { device->DrawRunOnSelector(DeviceFamily_MidiIn); });
            ImGui::End();
        });
    };
    frame();
    EXPECT_NE(shown.find("Pads##left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Pads##right"), std::string::npos) << shown;
    ui.Mouse(second, false);
    frame();
    ui.Mouse(second, true);
    frame();
    ui.Mouse(second, false);
    frame();
    EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{"Pads##right~10.0.0.2"});
}

TEST_F(RunOnWorld, TheMachinesSelectorTicksMachinesAndEverywhereEmptiesTheList)
{
    DefaultClusterLink().enabled = true;
    TestDevice* device = Add(DeviceType_NdiSender);
    device->nodeFlags |= DeviceFlag_CanRunOnMachines;
    HeadlessImGui ui;
    bool changed = false;
    auto frame = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 400));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration);
            changed = device->DrawRunOnSelector(DeviceFamily_None) || changed;
            ImGui::End();
        });
    };
    auto boxes = [&] { return BoxesDown(frame, 200.0f); };
    auto click = [&](ImVec2 at) { ClickAt(ui, frame, at); };
    CapturedLog log;
    // Locked while empty: only the machines' boxes take the pointer.
    std::vector<ImVec2> found = boxes();
    ASSERT_EQ(found.size(), 2u) << "the boxes of this machine and of the other one of the group";
    click(found[0]);
    EXPECT_TRUE(changed);
    EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{GetLocalMachine()->DataAddr()});
    EXPECT_TRUE(log.Has("Device source", "\"" + GetLocalMachine()->MachineName() + "\" selected"));
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(device->WorkOn.Items().empty());
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(device->WorkOn.Items().size(), 1u);

    // Now "Everywhere" is a box of its own, above the machine's; a click empties the list.
    found = boxes();
    ASSERT_EQ(found.size(), 3u);
    changed = false;
    DefaultClusterLink().sent.clear();
    click(found[0]);
    EXPECT_TRUE(device->WorkOn.Items().empty());
    EXPECT_TRUE(log.Has("Device source", "Everywhere selected"));
    EXPECT_FALSE(changed) << "a click on Everywhere is not a machine change";
    // It is an edit of the list all the same: the peers are told, and undo ticks the machine again.
    ASSERT_EQ(DefaultClusterLink().sent.size(), 1u) << "the other machines run the device by their own copy of the list";
    EXPECT_EQ(DefaultClusterLink().sent[0].command, 10);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{GetLocalMachine()->DataAddr()});
    ASSERT_TRUE(undo->Redo());
    EXPECT_TRUE(device->WorkOn.Items().empty());
    DefaultClusterLink().enabled = false;
}

// In a cluster the sources' selector lists this machine's sources under "This machine" and then
// each other machine of the group with what it reported; ticking the other machine's source
// runs the device there, ticking one of this machine's keeps the other machine's choice, and a
// machine that reported nothing says so.
TEST_F(RunOnWorld, InAClusterTheSourcesSelectorPicksSourcesOfEachMachineOfTheGroup)
{
    DefaultClusterLink().enabled = true;
    TestDevice* device = Add(DeviceType_MidiReceiver);
    ASSERT_NE(device, nullptr);
    device->nodeFlags |= DeviceFlag_CanRunOnMachines;
    HeadlessImGui ui;
    std::string shown;
    bool changed = false;
    auto frame = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 400));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration);
            shown = TextDrawnBy([&] { changed = device->DrawRunOnSelector(DeviceFamily_MidiIn) || changed; });
            ImGui::End();
        });
    };
    auto boxes = [&] { return BoxesDown(frame, 300.0f); };
    auto click = [&](ImVec2 at) { ClickAt(ui, frame, at); };
    frame();
    const std::string peerRow = peer->MachineName() + " (S)";
    for (const std::string& part : {std::string("Machine:"), std::string("This machine (P)"),
                                    std::string("Pads 0"), std::string("Keys 1"), peerRow, std::string("Keys 0")})
        EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
    EXPECT_LT(shown.find("Keys 1"), shown.find(peerRow)) << shown;
    EXPECT_LT(shown.find(peerRow), shown.find("Keys 0")) << shown;
    EXPECT_EQ(shown.find("No sources"), std::string::npos) << shown;

    std::vector<ImVec2> found = boxes();
    ASSERT_EQ(found.size(), 3u) << "two ports here, one on the other machine";
    CapturedLog log;
    click(found[2]);
    EXPECT_TRUE(changed);
    EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{"Keys 0~10.0.0.9"});
    EXPECT_TRUE(log.Has("Device source", "\"Keys 0\" selected"));
    bool isLocal = true;
    std::string opened;
    EXPECT_TRUE(device->Enable(isLocal, opened, DeviceFamily_MidiIn));
    EXPECT_FALSE(isLocal);
    EXPECT_TRUE(device->RunsElsewhere());

    // One source per machine: this machine's choice joins the other machine's.
    click(found[0]);
    EXPECT_EQ(device->WorkOn.Items(), (std::vector<std::string>{"Keys 0~10.0.0.9", "Pads 0~10.0.0.2"}));
    EXPECT_TRUE(device->Enable(isLocal, opened, DeviceFamily_MidiIn));
    EXPECT_TRUE(isLocal);
    EXPECT_EQ(opened, "Pads 0");
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(device->WorkOn.Items(), std::vector<std::string>{"Keys 0~10.0.0.9"});

    // The other machine reports no port now: its row says so and offers no box.
    peerMidi.clear();
    frame();
    EXPECT_NE(shown.find(peerRow), std::string::npos) << shown;
    EXPECT_NE(shown.find("No sources", shown.find(peerRow)), std::string::npos) << shown;
    EXPECT_EQ(boxes().size(), 2u);

    // Without the cluster only this machine's ports are offered, under no machine row.
    DefaultClusterLink().enabled = false;
    frame();
    EXPECT_EQ(shown.find("Machine:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Pads 0"), std::string::npos) << shown;
}
}  // namespace

// "Transmit to others" is offered only where a relay can happen (a cluster, a device that runs
// on machines and may transmit); a machine that is not the Primary says that the option acts
// on the Primary alone. A click is one undo step.
TEST_F(RunOnWorld, TheTransmitOptionShowsWhereADeviceCanRelayAndIsOneUndoStep)
{
    struct Case
    {
        const char* what;
        bool cluster;
        uint32_t flags;
        int32_t role;
        bool offered;
        bool note;
    } cases[] = {
        {"no cluster", false, DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit, MachineRole_Primary, false, false},
        {"a device that may not transmit", true, DeviceFlag_CanRunOnMachines, MachineRole_Primary, false, false},
        {"a device that does not run on machines", true, DeviceFlag_CanTransmit, MachineRole_Primary, false, false},
        {"the Primary", true, DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit, MachineRole_Primary, true, false},
        {"a Secondary", true, DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit, MachineRole_Secondary, true, true},
    };
    TestDevice* device = Add(DeviceType_OscReceiver);
    ASSERT_NE(device, nullptr);
    HeadlessImGui ui;
    std::string shown;
    auto frame = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 200));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration);
            shown = TextDrawnBy([&] { device->DrawTransmitOption(); });
            ImGui::End();
        });
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DefaultClusterLink().enabled = c.cluster;
        local->SetRole(c.role);
        device->nodeFlags &= ~(DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit);
        device->nodeFlags |= c.flags;
        frame();
        EXPECT_EQ(shown.find("Transmit to others") != std::string::npos, c.offered) << shown;
        EXPECT_EQ(shown.find("Affects only Primary node.") != std::string::npos, c.note) << shown;
        EXPECT_EQ(BoxesDown(frame, 100.0f).size(), c.offered ? 1u : 0u);
    }

    local->SetRole(MachineRole_Primary);
    const std::vector<ImVec2> found = BoxesDown(frame, 100.0f);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_FALSE(device->ForwardData.Value());
    ClickAt(ui, frame, found[0]);
    EXPECT_TRUE(device->ForwardData.Value());
    EXPECT_TRUE(device->ComputeRelayActive()) << "the Primary relays once the option is on";
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(device->ForwardData.Value());
    ASSERT_TRUE(undo->Redo());
    EXPECT_TRUE(device->ForwardData.Value());
    DefaultClusterLink().enabled = false;
}
