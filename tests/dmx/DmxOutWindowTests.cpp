// The "DMX out" window driven with real Dear ImGui frames and synthetic mouse input: "Add
// manually" adds a node in one undo step, and only a notice while sending runs; the port
// set-up popup grows a node's ports; the bin and its undo; "Send DMX" reaches a receiver on the
// loopback through a node added by hand; the channel grid's selection; and the window's
// picture.
#include "dmx/DmxOutWindow.h"
#include "dmx/DmxWindowTestKit.h"
#include "dmx/DmxSwatchKit.h"

#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/KeyboardState.h"

#include <rapidjson/document.h>
#include <algorithm>
#include <set>

using namespace vxdmx;
using dmxtest::DmxWindowTest;

namespace
{
class DmxOutWindowTest : public DmxWindowTest
{
protected:
    const char* WindowName() const override { return "DMX OUT"; }
    void DrawBody() override
    {
        if (captureText) drawnText = TextDrawnBy([] { DrawDmxOutWindow(); });
        else DrawDmxOutWindow();
    }

    DmxNodeWrapper* AddNode(const std::string& name, std::vector<int32_t> ports)
    {
        DmxNodeRecord record;
        record.name = name;
        record.ip = "127.0.0.1";
        record.portUniverses = std::move(ports);
        DmxNodeWrapper* node = CreateDmxNodeWrapperWithNewId(record);
        dmx->AppendNode(node, false);
        return node;
    }
    ImGuiID RowItem(int row, const char* label)
    {
        const std::string rowId = "dmx.Out.Node" + std::to_string(row);
        return IdOf(Window(), {"art_net_nodes", rowId.c_str(), label});
    }
    // Opens "Add manually" and picks an entry of its menu.
    void AddManually(const char* entry)
    {
        ASSERT_TRUE(ClickId(IdOf(Window(), {"Add manually"})));
        ImGuiWindow* menu = TopPopup();
        ASSERT_NE(menu, nullptr) << "no menu opened";
        ASSERT_TRUE(ClickId(IdOf(menu, {entry}), menu)) << entry;
    }
    bool PopupOpen(const char* name) { return ImGui::IsPopupOpen(IdOf(Window(), {name}), ImGuiPopupFlags_None); }
    // Frames until sending has started or stopped.
    bool WaitForSending(bool running)
    {
        for (int i = 0; i < 200 && dmx->Engine().IsSending() != running; ++i) Frame();
        return dmx->Engine().IsSending() == running;
    }

    // The ArtDmx universes that arrive while four send passes end (the first of them may have
    // begun before the change the test made).
    std::set<int> UniversesSent(const dmxtest::UdpPeer& receiver)
    {
        while (!receiver.Receive(0).empty()) {}
        std::set<int> universes;
        const uint32_t start = dmx->Engine().SequenceCounter();
        while (uint32_t((dmx->Engine().SequenceCounter() - start) & 0xFF) < 4)
        {
            Frame();
            const std::vector<uint8_t> d = receiver.Receive(20);
            const ReceivedDatagram r = ReadArtNet(d.data(), d.size());
            if (r.kind == ReceivedKind::ArtDmx) universes.insert(r.universe);
        }
        while (true)
        {
            const std::vector<uint8_t> d = receiver.Receive(0);
            if (d.empty()) break;
            const ReceivedDatagram r = ReadArtNet(d.data(), d.size());
            if (r.kind == ReceivedKind::ArtDmx) universes.insert(r.universe);
        }
        return universes;
    }

    bool captureText = false;
    std::string drawnText;
};

// A timeline manager holding one group, "Shows", of two timelines; the manager goes with the
// scope of the test that made it.
struct ShowsTimelines
{
    ~ShowsTimelines()
    {
        if (manager) DestroyTimelineManager();
    }
    TimelineManager* manager = nullptr;
    VXTimeline* first = nullptr;
    VXTimeline* second = nullptr;
};

void MakeShows(ShowsTimelines& shows, const char* firstName, const char* secondName)
{
    shows.manager = CreateTimelineManager();
    ASSERT_NE(shows.manager, nullptr);
    VXTimelineGroup* group = shows.manager->MakeGroup("Shows");
    shows.manager->Groups.Items().push_back(group);
    shows.first = group->CreateTimeline(firstName);
    shows.second = group->CreateTimeline(secondName);
    group->Timelines.Items() = {shows.first, shows.second};
}
}  // namespace

// "Art-Net Node" and "sACN Node": a node on the selected interface with one port on universe 1,
// each one history entry; undo takes the node object away, redo brings it back with its id.
TEST_F(DmxOutWindowTest, AddManuallyMakesANodeInOneUndoStep)
{
    Frame();
    AddManually("Art-Net Node");
    ASSERT_EQ(dmx->Nodes().size(), 1u);
    const DmxNodeWrapper* node = dmx->Nodes()[0];
    const uint32_t id = node->VXId();
    EXPECT_EQ(node->Record().name, "Art-Net.Manual");
    EXPECT_EQ(node->Record().ip, "127.0.0.1");
    EXPECT_EQ(node->Record().portUniverses, (std::vector<int32_t>{1}));
    EXPECT_EQ(node->Record().protocol, 0);
    EXPECT_TRUE(node->Record().enabled);
    EXPECT_EQ(undo->History().size(), 1u);

    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(dmx->Nodes().empty());
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(dmx->Nodes().size(), 1u);
    EXPECT_EQ(dmx->Nodes()[0]->VXId(), id);
    EXPECT_EQ(dmx->Nodes()[0]->Record().name, "Art-Net.Manual");

    AddManually("sACN Node");
    ASSERT_EQ(dmx->Nodes().size(), 2u);
    EXPECT_EQ(dmx->Nodes()[1]->Record().name, "sACN.Manual");
    EXPECT_EQ(dmx->Nodes()[1]->Record().protocol, 1);
    captureText = true;
    Frame();
    // An sACN node's universes each go to their own group, 239.255 followed by the universe's
    // high and then its low byte (E1.31): the address column says so, in that order.
    EXPECT_NE(drawnText.find("239.255.uniHIGH.uniLOW"), std::string::npos) << drawnText;
    EXPECT_EQ(drawnText.find("uniLOW.uniHIGH"), std::string::npos) << drawnText;
    EXPECT_NE(drawnText.find("1 universe"), std::string::npos) << drawnText;
    EXPECT_EQ(drawnText.find("1 universes"), std::string::npos) << drawnText;
}

// "Send DMX" starts the send thread: a node added by hand on the loopback receives the queued
// level as ArtDmx. Meanwhile the set-up is locked: "Add manually" opens only the notice (Escape
// closes it) and "Setup" cannot be pressed. Unticked, sending stops.
TEST_F(DmxOutWindowTest, SendDmxFeedsAManualNodeAndLocksTheSetUp)
{
    dmxtest::UdpPeer receiver(dmxtest::AnyFreePort{});
    ASSERT_TRUE(receiver.bound);
    UseArtNetPort(receiver.port);
    Frame();
    AddManually("Art-Net Node");
    ASSERT_EQ(dmx->Nodes().size(), 1u);
    const ImVec2 setup = Find(RowItem(0, "Setup"));
    ASSERT_GE(setup.x, 0.0f) << "Setup not found while nothing runs";

    const size_t entries = undo->History().size();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Send DMX"})));
    EXPECT_TRUE(dmx->Engine().SendDMX.load());
    EXPECT_EQ(undo->History().size(), entries + 1) << "the tick is one undo step";
    ASSERT_TRUE(WaitForSending(true));
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i)
    {
        // Set DMX writes last one fill: the queue is fed every frame, as its nodes do.
        dmx->QueueWrite(1, 4, 201);
        Frame();
        const std::vector<uint8_t> d = receiver.Receive(20);
        // ArtDmx: universe 1 (little-endian at 14), levels from byte 18.
        seen = d.size() >= 18 + 5 && d[8] == 0x00 && d[9] == 0x50 && d[14] == 1 && d[18 + 4] == 201;
    }
    EXPECT_TRUE(seen) << "no ArtDmx with the queued level reached the node's address";

    ASSERT_TRUE(ClickId(IdOf(Window(), {"Add manually"})));
    EXPECT_TRUE(PopupOpen("local_add_manual_dmx_node_menu_running"));
    EXPECT_FALSE(PopupOpen("local_add_manual_dmx_node_menu"));
    captureText = true;
    Frame();
    captureText = false;
    Press(UiKey_Escape);
    EXPECT_FALSE(PopupOpen("local_add_manual_dmx_node_menu_running"));
    EXPECT_EQ(dmx->Nodes().size(), 1u);
    // Disabled, the button takes no hover and opens nothing.
    Click(setup);
    EXPECT_FALSE(ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopupId));

    // Undone, the tick switches sending off again.
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(dmx->Engine().SendDMX.load());
    ASSERT_TRUE(WaitForSending(false));
    captureText = true;
    Frame();
    EXPECT_NE(drawnText.find("Not sending DMX data"), std::string::npos) << drawnText;
}

// The port set-up popup: with "Edit number of ports" ticked, two presses of "+" grow a node from
// 2 to 4 ports with universes 3 and 4 whatever the first two carry, each press one undo step;
// a port's own stepper edits its universe. The Enabled box makes no history entry.
TEST_F(DmxOutWindowTest, ThePortPopupGrowsANodeByPositionsAndEnabledIsNoEdit)
{
    DmxNodeWrapper* node = AddNode("Stage left", {7, 9});
    Frame();
    ASSERT_TRUE(ClickId(RowItem(0, "Setup")));
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(ClickId(IdOf(popup, {"Edit number of ports"}), popup));
    EXPECT_TRUE(node->Record().editNumberOfPorts);
    // The step buttons are small: the popup is swept in narrow columns.
    std::vector<float> narrow;
    for (float f = 0.02f; f < 1.0f; f += 0.02f) narrow.push_back(f);
    const ImVec2 plus = Find(IdOf(popup, {"# of ports###node.list", "+"}), popup, narrow);
    ASSERT_GE(plus.x, 0.0f);
    Click(plus);
    Click(plus);
    EXPECT_EQ(node->Record().portUniverses, (std::vector<int32_t>{7, 9, 3, 4}));
    EXPECT_EQ(undo->History().size(), 2u);
    const ImVec2 portPlus = Find(IdOf(popup, {"Universe on port #0", "+"}), popup, narrow);
    ASSERT_GE(portPlus.x, 0.0f);
    Click(portPlus);
    EXPECT_EQ(node->Record().portUniverses, (std::vector<int32_t>{8, 9, 3, 4}));
    Press(UiKey_Escape);
    EXPECT_EQ(TopPopup(), nullptr);

    ASSERT_TRUE(undo->Undo());  // the universe edit
    ASSERT_TRUE(undo->Undo());  // the second port added
    EXPECT_EQ(node->Record().portUniverses, (std::vector<int32_t>{7, 9, 3}));

    const size_t entries = undo->History().size();
    // The Enabled column sits left of the bin's.
    std::vector<float> enabledColumn;
    for (float f = 0.88f; f < 0.95f; f += 0.005f) enabledColumn.push_back(f);
    const ImVec2 box = Find(RowItem(0, "##node.enabled"), nullptr, enabledColumn);
    ASSERT_GE(box.x, 0.0f);
    Click(box);
    EXPECT_FALSE(node->Record().enabled);
    EXPECT_EQ(undo->History().size(), entries);
}

// A stored node may carry more ports than a count typed by hand may ask for (an sACN LED
// processor takes thousands of universes): stepping its count down takes one port from the end
// and keeps every other, and stepping it up cuts none.
TEST_F(DmxOutWindowTest, StepTheCountOfANodeWithMorePortsThanATypedCountKeepsItsPorts)
{
    std::vector<int32_t> universes;
    for (int32_t i = 0; i < 1030; ++i) universes.push_back(2000 + i);
    DmxNodeWrapper* node = AddNode("LED wall", universes);
    Frame();
    ASSERT_TRUE(ClickId(RowItem(0, "Setup")));
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(ClickId(IdOf(popup, {"Edit number of ports"}), popup));
    // The count's step buttons lie in the popup's first rows, above a thousand port steppers:
    // only those rows are swept, row by row, for both buttons at once.
    const ImGuiID plusId = IdOf(popup, {"# of ports###node.list", "+"});
    const ImGuiID minusId = IdOf(popup, {"# of ports###node.list", "-"});
    ImVec2 plus(-1, -1), minus(-1, -1);
    for (float dy = 2.0f; dy < 160.0f && (plus.x < 0 || minus.x < 0); dy += 3.0f)
        for (float fx = 0.02f; fx < 1.0f && (plus.x < 0 || minus.x < 0); fx += 0.02f)
        {
            const ImVec2 at(popup->Pos.x + popup->Size.x * fx, popup->Pos.y + dy);
            MouseTo(at);
            Frame();
            Frame();  // the hover a frame reports is the one of the frame before it
            if (GImGui->HoveredIdPreviousFrame == plusId) plus = at;
            if (GImGui->HoveredIdPreviousFrame == minusId) minus = at;
        }
    ASSERT_GE(plus.x, 0.0f);
    ASSERT_GE(minus.x, 0.0f);

    Click(plus);
    EXPECT_EQ(node->Record().portUniverses.size(), 1030u) << "a step up cut the stored ports";
    EXPECT_EQ(node->Record().portUniverses, universes);
    Click(minus);
    universes.pop_back();
    EXPECT_EQ(node->Record().portUniverses.size(), 1029u) << "a step down took more than the last port";
    EXPECT_EQ(node->Record().portUniverses, universes);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Record().portUniverses.size(), 1030u);
}

// The bin removes the node object in one undo step; undo brings the node back into the list
// with its record and id, where the send thread's pass finds it again: its universes go out
// once more, and redo takes them away again.
TEST_F(DmxOutWindowTest, TheBinRemovesANodeAndUndoBringsItBack)
{
    dmxtest::UdpPeer receiver(dmxtest::AnyFreePort{});
    ASSERT_TRUE(receiver.bound);
    UseArtNetPort(receiver.port);
    AddNode("Truss", {2, 5});
    DmxNodeWrapper* kept = AddNode("Floor", {6});
    const uint32_t id = dmx->Nodes()[0]->VXId();
    Frame();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"art_net_nodes", "dmx.Out.Node0", "bin_label", "deleteIcon"})));
    ASSERT_EQ(dmx->Nodes().size(), 1u);
    EXPECT_EQ(dmx->Nodes()[0], kept);
    EXPECT_EQ(FindObjectById(id), nullptr);

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(dmx->Nodes().size(), 2u);
    const DmxNodeWrapper* back = dmx->Nodes()[0];
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(back->Record().name, "Truss");
    EXPECT_EQ(back->Record().portUniverses, (std::vector<int32_t>{2, 5}));
    std::string written;
    JsonWriter w(written, JsonWriter::CompactStyle());
    dmx->WriteSettings(w);
    EXPECT_NE(written.find("\"Name\":\"Truss\""), std::string::npos) << written;

    dmx->Engine().SendDMX = true;
    ASSERT_TRUE(WaitForSending(true));
    EXPECT_EQ(UniversesSent(receiver), (std::set<int>{2, 5, 6})) << "the node undo brought back is sent";
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(UniversesSent(receiver), (std::set<int>{6})) << "the node redo removed is not";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(UniversesSent(receiver), (std::set<int>{2, 5, 6}));
}

// A node's name and address longer than a fixed field keep every letter and take what is
// typed: a stored project may hold any length, and a field cut to its buffer took no letter and
// stored the value cut short.
TEST_F(DmxOutWindowTest, ANodesTextFieldsTakeTypingAtAnyLength)
{
    const std::string longText(300, 'n');
    struct Case
    {
        const char* field;
        std::string DmxNodeRecord::* value;
    };
    for (const Case& c : {Case{"##name", &DmxNodeRecord::name}, Case{"##ip", &DmxNodeRecord::ip}})
    {
        DmxNodeWrapper* node = AddNode("Truss", {2});
        node->Record().*c.value = longText;
        Frame();
        ASSERT_TRUE(ClickId(RowItem(0, c.field))) << c.field;
        ImGui::GetIO().AddInputCharacter('x');
        Frame();
        ImGui::ClearActiveID();
        Frame();
        const std::string& edited = node->Record().*c.value;
        EXPECT_EQ(edited.size(), 301u) << c.field;
        EXPECT_EQ(std::count(edited.begin(), edited.end(), 'n'), 300) << c.field;
        dmx->ClearNodes();
    }
}

// In the debug display (remote support on) a node's name field has a tooltip (the node's
// VXId); otherwise it has none.
TEST_F(DmxOutWindowTest, TheDebugDisplayShowsANodesIdOnItsName)
{
    AddNode("Truss", {2});
    Frame();
    const ImGuiID name = RowItem(0, "##name");
    for (bool debug : {false, true})
    {
        SetRemoteSupportMode(debug);
        // Whether a frame that hovered the field also showed a tooltip.
        bool tipOnName = false;
        beforeFrame = [&] {
            const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
            if (GImGui->HoveredId == name && tip && tip->LastFrameActive == GImGui->FrameCount) tipOnName = true;
        };
        const ImVec2 at = Find(name);
        beforeFrame = nullptr;
        ASSERT_GE(at.x, 0.0f) << debug;
        EXPECT_EQ(tipOnName, debug);
    }
    SetRemoteSupportMode(false);
}

// A node a peer adds arrives as its object and the list's change record: the send thread
// feeds it from the next pass on.
TEST_F(DmxOutWindowTest, ANodeAPeerAddsIsSent)
{
    dmxtest::UdpPeer receiver(dmxtest::AnyFreePort{});
    ASSERT_TRUE(receiver.bound);
    UseArtNetPort(receiver.port);
    const DmxNodeWrapper* kept = AddNode("Floor", {6});
    dmx->Engine().SendDMX = true;
    ASSERT_TRUE(WaitForSending(true));
    EXPECT_EQ(UniversesSent(receiver), (std::set<int>{6}));

    DmxNodeRecord record;
    record.name = "Peer";
    record.ip = "127.0.0.1";
    record.portUniverses = {9};
    const DmxNodeWrapper* added = CreateDmxNodeWrapperWithNewId(record);
    const std::string event = "{\"ObjectId\":" + std::to_string(GlobalObject()->VXId()) +
                              ",\"PropId\":136,\"Data\":{\"IsChange\":true,\"After\":[" + std::to_string(kept->VXId()) +
                              "," + std::to_string(added->VXId()) + "],\"Changes\":[{\"Kind\":0,\"Index\":1}]}}";
    rapidjson::Document doc;
    doc.Parse(event.c_str());
    ASSERT_TRUE(ApplyPropertyUndoEvent(doc, false));
    ASSERT_EQ(dmx->Nodes().size(), 2u);
    EXPECT_EQ(UniversesSent(receiver), (std::set<int>{6, 9}));
}

// A channel button selects its channel, a second click clears it, and the window's Escape
// slot clears it as well.
TEST_F(DmxOutWindowTest, ChannelButtonsSelectAndEscapeClears)
{
    Frame();
    const ImGuiID third = IdOf(Window(), {"DMX_buttons", "###ch2"});
    // The grid's third button: two buttons and their spacing from the left edge.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float x = style.WindowPadding.x + 2.0f * (34.0f + style.ItemSpacing.x) + 17.0f;
    const ImVec2 at = Find(third, nullptr, {x / kWidth});
    ASSERT_GE(at.x, 0.0f);
    Click(at);
    EXPECT_EQ(dmx->Engine().outView.selectedChannel, 2);
    Click(at);
    EXPECT_EQ(dmx->Engine().outView.selectedChannel, -1);
    Click(at);
    ClearDmxOutSelection();
    EXPECT_EQ(dmx->Engine().outView.selectedChannel, -1);
}

// Each channel button is a channel swatch: its number above a line across the middle and its
// level below, on a grey of the level; a level up to 127 is written white and its number in a
// grey that brightens with it, a higher level black with a darker number; the button under the
// pointer keeps its grey and gains a border.
TEST_F(DmxOutWindowTest, EachChannelButtonShowsItsChannelAndLevelAsASwatch)
{
    struct Case
    {
        int channel, level;
    };
    const Case cases[] = {{0, 0}, {1, 127}, {2, 128}, {3, 255}};
    dmx->Engine().outView.universe = 4;
    beforeFrame = [&] {
        std::lock_guard<std::mutex> lock(dmx->SendLock());
        if (uint8_t* out = dmx->Universes().Out(4))
            for (const Case& c : cases) out[c.channel] = uint8_t(c.level);
    };
    Frames(3);
    // The first row of buttons: its top is where the pointer stops hovering the first button.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float side = 34.0f;
    auto left = [&](int c) { return Window()->Pos.x + style.WindowPadding.x + float(c) * (side + style.ItemSpacing.x); };
    const ImGuiID first = IdOf(Window(), {"DMX_buttons", "###ch0"});
    ImVec2 at = Find(first, nullptr, {(left(0) + side * 0.5f) / kWidth});
    ASSERT_GE(at.x, 0.0f);
    for (MouseTo(at), Frame(); GImGui->HoveredIdPreviousFrame == first; Frame()) MouseTo(ImVec2(at.x, at.y -= 1.0f));
    const float top = at.y + 1.0f;
    auto rect = [&](int c) { return ImRect(ImVec2(left(c), top), ImVec2(left(c) + side, top + side)); };
    MouseTo(ImVec2(kWidth - 5.0f, kHeight - 5.0f));
    Frames(2);
    for (const Case& c : cases) dmxtest::ExpectUnhoveredSwatch(Window(), rect(c.channel), c.level);
    MouseTo(rect(2).GetCenter());
    Frames(2);
    const dmxtest::CellColours hovered = dmxtest::ColoursInCell(Window(), rect(2));
    EXPECT_TRUE(hovered.other.count(PaletteColorU32(2))) << "the border of the hovered button";
    EXPECT_TRUE(hovered.other.count(dmxtest::Grey(0.1f + 0.9f * 128.0f / 255.0f))) << "the hovered button keeps its grey";
}

// The connection panel as the operator reads and sets it: the interface and transmission types;
// "Send Art-Net Timecode" without "Send DMX" says to enable it and offers the source timeline,
// "None" and every timeline of every group, a choice being one undo step; "ArtSync" and the
// stream rate only while sending; below the grid "Not sending DMX data", then "Select a channel",
// then the chosen channel's history.
// The window says how Art-Net is sent as the engine sends it: broadcast only for the broadcast
// type (2), with the node's address standing in for 255.255.255.255; any other type a project
// file may hold (1 written by hand) is sent to the node's own address, and the window says so.
TEST_F(DmxOutWindowTest, TheArtNetTypeShownIsTheOneSent)
{
    dmxtest::UdpPeer receiver(dmxtest::AnyFreePort{});
    ASSERT_TRUE(receiver.bound);
    UseArtNetPort(receiver.port);
    AddNode("Truss", {1});
    struct Case
    {
        int type;
        const char* mode;
        const char* address;
    };
    const Case cases[] = {{0, "ArtNet: Unicast", "| { 127.0.0.1 } |"},
                          {1, "ArtNet: Unicast", "| { 127.0.0.1 } |"},
                          {2, "ArtNet: Broacast", "| 255.255.255.255 |"}};
    for (const Case& c : cases)
    {
        {
            std::lock_guard<std::mutex> lock(dmx->SendLock());
            dmx->Network().artnetConnType = c.type;
        }
        captureText = true;
        Frame();
        captureText = false;
        EXPECT_NE(drawnText.find(c.mode), std::string::npos) << c.type << "\n" << drawnText;
        EXPECT_NE(drawnText.find(c.address), std::string::npos) << c.type << "\n" << drawnText;
    }
    // A type the window calls unicast reaches the node's own address.
    {
        std::lock_guard<std::mutex> lock(dmx->SendLock());
        dmx->Network().artnetConnType = 1;
    }
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Send DMX"})));
    ASSERT_TRUE(WaitForSending(true));
    EXPECT_EQ(UniversesSent(receiver), std::set<int>{1});
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(WaitForSending(false));
}

// Timelines whose names hold "##" are offered as timecode sources by their whole names, each
// under its own row, and the chosen one is shown whole.
TEST_F(DmxOutWindowTest, TimecodeSourceNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    ShowsTimelines shows;
    ASSERT_NO_FATAL_FAILURE(MakeShows(shows, "Act ##1", "Act ##2"));
    VXTimeline* second = shows.second;
    Frame();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Send Art-Net Timecode"})));
    Frame();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"##parentTimeline"})));
    ImGuiWindow* combo = TopPopup();
    ASSERT_NE(combo, nullptr) << "the source combo did not open";
    Frame();
    const std::string listed = LettersDrawnInWindow(combo);
    EXPECT_NE(listed.find("NoneAct##1Act##2"), std::string::npos) << listed;
    ASSERT_TRUE(ClickId(NameRowId(combo, static_cast<int>(second->VXId())), combo));
    EXPECT_EQ(dmx->TimelineId(), second->VXId());
    Frame();
    EXPECT_NE(LettersDrawnInWindow(Window()).find("Act##2"), std::string::npos) << LettersDrawnInWindow(Window());
}

TEST_F(DmxOutWindowTest, TheConnectionPanelShowsItsStateAndPicksTheTimecodeSource)
{
    ShowsTimelines shows;
    ASSERT_NO_FATAL_FAILURE(MakeShows(shows, "Opening", "Finale"));
    VXTimeline* second = shows.second;
    const auto drawn = [this] {
        captureText = true;
        Frame();
        captureText = false;
        return drawnText;
    };

    std::string text = drawn();
    for (const char* shown : {"Selected NIC: 127.0.0.1", "ArtNet: Unicast, sACN: Multicast", "Not sending DMX data"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    for (const char* hidden : {"ArtSync", "Stream framerate", "Timecode source:", "Enable 'Send DMX'"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << "\n" << text;

    ASSERT_TRUE(ClickId(IdOf(Window(), {"Send Art-Net Timecode"})));
    EXPECT_TRUE(dmx->Engine().SendArtNetTC.load());
    text = drawn();
    EXPECT_NE(text.find("Enable 'Send DMX'"), std::string::npos) << text;
    EXPECT_NE(text.find("Timecode source:"), std::string::npos) << text;

    const size_t entries = undo->History().size();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"##parentTimeline"})));
    ImGuiWindow* combo = TopPopup();
    ASSERT_NE(combo, nullptr) << "the source combo did not open";
    const int secondId = static_cast<int>(second->VXId());
    const ImGuiID finale = NameRowId(combo, secondId);
    EXPECT_GE(Find(IdOf(combo, {"None"}), combo).x, 0.0f) << "no \"None\" item";
    ASSERT_TRUE(ClickId(finale, combo));
    EXPECT_EQ(dmx->TimelineId(), second->VXId());
    EXPECT_EQ(undo->History().size(), entries + 1) << "the choice is one undo step";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(dmx->TimelineId(), 0u);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(dmx->TimelineId(), second->VXId());

    ASSERT_TRUE(ClickId(IdOf(Window(), {"Send DMX"})));
    ASSERT_TRUE(WaitForSending(true));
    text = drawn();
    for (const char* shown : {"ArtSync", "Stream framerate", "Select a channel"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    EXPECT_EQ(text.find("Enable 'Send DMX'"), std::string::npos) << text;
    dmx->Engine().outView.selectedChannel = 2;
    text = drawn();
    EXPECT_NE(text.find("Channel 3 history"), std::string::npos) << text;
}

TEST_F(DmxOutWindowTest, APictureOfTheWindow)
{
    AddNode("Stage left", {1, 2, 3});
    DmxNodeWrapper* sacn = AddNode("Balcony", {7});
    sacn->Record().protocol = 1;
    dmx->Engine().SendDMX = true;
    for (int i = 0; i < 50 && !dmx->Engine().IsSending(); ++i) Frame();
    dmx->Engine().outView.selectedChannel = 9;
    beforeFrame = [this] {
        for (int c = 0; c < 64; ++c) dmx->QueueWrite(1, c, c * 4);
    };
    Frames(60);
    const std::filesystem::path file = std::filesystem::path(VX_DMX_SHOT_DIR) / "dmx-out-window.png";
    ASSERT_TRUE(SaveScreenshot(file));
    EXPECT_TRUE(std::filesystem::file_size(file) > 10000);
}

// "Scan Art-Net nodes" starts a scan on the selected interface: the button then reads
// "Scanning" and takes no click, and "Add manually" gives only the notice.
TEST_F(DmxOutWindowTest, ScanStartsAScanAndLocksTheButtons)
{
    CapturedLog log;
    Frame();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Scan Art-Net nodes"})));
    EXPECT_NE(dmx->Engine().ScanState(), 0u);
    EXPECT_TRUE(log.Has("DMX", "Scanning for DMX nodes on NIC \"127.0.0.1\"")) << log.Text();
    captureText = true;
    Frame();
    captureText = false;
    EXPECT_NE(drawnText.find("Scanning"), std::string::npos) << drawnText;
    EXPECT_EQ(drawnText.find("Scan Art-Net nodes"), std::string::npos) << drawnText;
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Add manually"})));
    EXPECT_TRUE(PopupOpen("local_add_manual_dmx_node_menu_running"));
    EXPECT_TRUE(dmx->Nodes().empty());
}

namespace
{
class ClusterMachine : public MachineEntry
{
public:
    ClusterMachine(std::string machineName, std::string name, int32_t role, std::string address, std::string group)
        : mMachineName(std::move(machineName)), mName(std::move(name)), mRole(role), mAddress(std::move(address)),
          mGroup(std::move(group))
    {
    }
    int32_t NodeRole() const override { return mRole; }
    const std::string& MachineName() const override { return mMachineName; }
    std::string GroupName() const override { return mGroup; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    std::string mMachineName, mName;
    int32_t mRole;
    std::string mAddress, mGroup;
};

// This machine the Primary of "stage-a", a Secondary and an Editor of its cluster, and a
// Secondary of another cluster.
class DmxOutRunOnTest : public DmxOutWindowTest
{
protected:
    void SetUp() override
    {
        DmxOutWindowTest::SetUp();
        saved = MachineEntryList();
        MachineEntryList() = {&primary, &secondary, &editor, &stranger};
        DefaultClusterLink().enabled = true;
    }
    void TearDown() override
    {
        DefaultClusterLink().enabled = false;
        MachineEntryList() = saved;
        DmxOutWindowTest::TearDown();
    }
    std::string Drawn()
    {
        captureText = true;
        Frame();
        captureText = false;
        return drawnText;
    }

    ClusterMachine primary{"stage-a", "Stage A", MachineRole_Primary, "127.0.0.1", "Group1"};
    ClusterMachine secondary{"stage-b", "Stage B", MachineRole_Secondary, "10.0.0.2", "stage-a"};
    ClusterMachine editor{"booth", "Booth", MachineRole_Editor, "10.0.0.3", "stage-a"};
    ClusterMachine stranger{"far", "Far", MachineRole_Secondary, "10.0.9.9", "elsewhere"};
    std::vector<MachineEntry*> saved;
};
}  // namespace

// In a cluster the node table has its "Run on" column: the summary of the machines that send
// to the node and "Edit", whose popup lists this cluster's machines other than Editors. Each
// tick is one undo step; "Everywhere" empties the list again; the list is what the send pass
// reads. Without the cluster the column is not there.
TEST_F(DmxOutRunOnTest, TheRunOnColumnPicksTheMachinesThatSendToANode)
{
    DmxNodeWrapper* node = AddNode("Truss", {1});
    Frame();
    std::string text = Drawn();
    EXPECT_NE(text.find("Run on"), std::string::npos) << text;
    EXPECT_NE(text.find("Everywhere"), std::string::npos) << text;

    ASSERT_TRUE(ClickId(RowItem(0, "Edit")));
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr) << "no run-on popup";
    // Editors do not send, and the other cluster's machine is not this cluster's to pick.
    // The machines' rows are drawn under their numbers: a third row is not there.
    EXPECT_EQ(Find(NameRowId(popup, 2), popup).x, -1.0f);

    const size_t entries = undo->History().size();
    ASSERT_TRUE(ClickId(NameRowId(popup, 1), popup));  // "Stage B (S)"
    EXPECT_EQ(node->Record().workOn, (std::vector<std::string>{"10.0.0.2"}));
    EXPECT_EQ(undo->History().size(), entries + 1);
    ASSERT_TRUE(ClickId(NameRowId(popup, 0), popup));  // "Stage A (P)"
    EXPECT_EQ(node->Record().workOn, (std::vector<std::string>{"10.0.0.2", "127.0.0.1"}));
    EXPECT_EQ(undo->History().size(), entries + 2);
    Press(UiKey_Escape);
    EXPECT_EQ(TopPopup(), nullptr);
    text = Drawn();
    EXPECT_NE(text.find("Multiple"), std::string::npos) << text;

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Record().workOn, (std::vector<std::string>{"10.0.0.2"}));
    text = Drawn();
    EXPECT_NE(text.find("Stage B (S)"), std::string::npos) << text;

    ASSERT_TRUE(ClickId(RowItem(0, "Edit")));
    popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(ClickId(IdOf(popup, {"Everywhere"}), popup));
    EXPECT_TRUE(node->Record().workOn.empty());
    Press(UiKey_Escape);

    DefaultClusterLink().enabled = false;
    text = Drawn();
    EXPECT_EQ(text.find("Run on"), std::string::npos) << text;
    EXPECT_EQ(Find(RowItem(0, "Edit")).x, -1.0f);
}

// The nodes a scan finds become objects of the show, and only the Primary of a running cluster
// hands out their ids: a Secondary's "Scan Art-Net nodes" starts nothing and says why, and the
// replies a scan of its own collected before it became a follower make no node. Alone again
// (the cluster switched off) it scans.
TEST_F(DmxOutRunOnTest, AFollowerOfAPrimaryScansNothingAndSaysWhy)
{
    MachineEntryList() = {&secondary, &primary};
    CapturedLog log;
    Frame();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Scan Art-Net nodes"})));
    EXPECT_EQ(dmx->Engine().ScanState(), 0u);
    EXPECT_FALSE(dmx->Engine().IsSending());
    EXPECT_TRUE(PopupOpen("dmx_scan_on_primary_notice"));
    EXPECT_TRUE(log.Has("DMX", vxdmx::kScanOnPrimaryNotice)) << log.Text();
    EXPECT_FALSE(log.Has("DMX", "Scanning for DMX nodes")) << log.Text();
    ImGuiWindow* notice = TopPopup();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(ClickId(IdOf(notice, {"OK"}), notice));
    EXPECT_FALSE(PopupOpen("dmx_scan_on_primary_notice"));

    vxdmx::PollReplyNode found;
    found.ip = "10.0.0.20";
    found.name = "Truss";
    found.universes = {1, 2};
    EXPECT_EQ(dmx->AddDiscoveredNodes({found}), 0);
    EXPECT_TRUE(dmx->Nodes().empty());
    EXPECT_TRUE(undo->History().empty());

    DefaultClusterLink().enabled = false;
    Frame();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Scan Art-Net nodes"})));
    EXPECT_NE(dmx->Engine().ScanState(), 0u) << log.Text();
    EXPECT_EQ(dmx->AddDiscoveredNodes({found}), 1);
}

// The Primary's scan: the machines of its cluster answer ArtPoll as receivers too, but each takes
// its show from the Primary and is no lighting node to feed; the venue's nodes are added.
TEST_F(DmxOutRunOnTest, ThePrimarysScanLeavesTheClustersMachinesOut)
{
    vxdmx::PollReplyNode peer;
    peer.ip = "10.0.0.2";  // the Secondary's data address
    peer.name = "stage-b.ArtNet.In";
    peer.universes = {1};
    vxdmx::PollReplyNode venue = peer;
    venue.ip = "10.0.0.20";
    venue.name = "Truss";
    EXPECT_EQ(dmx->AddDiscoveredNodes({peer, venue}), 1);
    ASSERT_EQ(dmx->Nodes().size(), 1u);
    EXPECT_EQ(dmx->Nodes()[0]->Record().ip, "10.0.0.20");
}

// A node the Primary's scan finds is fed by the Primary, which reached it: its "Run on" names the
// Primary, so that the cluster's other machines do not feed it too, each with its own levels.
// The send pass reads it so, and undo takes the node with its list. Outside a cluster a found
// node runs on the one machine there is ("Run on" empty).
TEST_F(DmxOutRunOnTest, ANodeThePrimarysScanFindsRunsOnThePrimary)
{
    vxdmx::PollReplyNode venue;
    venue.ip = "10.0.0.20";
    venue.name = "Truss";
    venue.universes = {1, 2};
    ASSERT_EQ(dmx->AddDiscoveredNodes({venue}), 1);
    ASSERT_EQ(dmx->Nodes().size(), 1u);
    EXPECT_EQ(dmx->Nodes()[0]->Record().workOn, (std::vector<std::string>{"127.0.0.1"}));
    const std::string text = Drawn();
    EXPECT_NE(text.find("Stage A (P)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Everywhere"), std::string::npos) << text;
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(dmx->Nodes().empty());
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(dmx->Nodes().size(), 1u);
    EXPECT_EQ(dmx->Nodes()[0]->Record().workOn, (std::vector<std::string>{"127.0.0.1"}));

    DefaultClusterLink().enabled = false;
    venue.ip = "10.0.0.21";
    ASSERT_EQ(dmx->AddDiscoveredNodes({venue}), 1);
    ASSERT_EQ(dmx->Nodes().size(), 2u);
    EXPECT_TRUE(dmx->Nodes()[1]->Record().workOn.empty());
}

// "Add manually" on a follower of a running Primary adds nothing, as the scan does not: the node
// would take an id of the follower's where only the Primary hands them out. It says why, and
// OK closes the notice. On the Primary the menu opens and adds the node.
TEST_F(DmxOutRunOnTest, AFollowerAddsNoNodeByHandAndSaysWhy)
{
    MachineEntryList() = {&secondary, &primary};
    CapturedLog log;
    Frame();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Add manually"})));
    EXPECT_TRUE(PopupOpen("dmx_add_on_primary_notice"));
    EXPECT_FALSE(PopupOpen("local_add_manual_dmx_node_menu"));
    ImGuiWindow* notice = TopPopup();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(ClickId(IdOf(notice, {"OK"}), notice));
    EXPECT_FALSE(PopupOpen("dmx_add_on_primary_notice"));
    // Nor does a caller other than the button add one.
    EXPECT_EQ(AddManualDmxNode(0), nullptr);
    EXPECT_TRUE(log.Has("DMX", vxdmx::kAddNodeOnPrimaryNotice)) << log.Text();
    EXPECT_TRUE(dmx->Nodes().empty());
    EXPECT_TRUE(undo->History().empty());

    MachineEntryList() = {&primary, &secondary};
    Frame();
    AddManually("Art-Net Node");
    ASSERT_EQ(dmx->Nodes().size(), 1u);
    EXPECT_EQ(dmx->Nodes()[0]->Record().name, "Art-Net.Manual");
}

// Unticking "Send DMX" stops the sending and with it the timecode, in one undo step: the undo
// sends levels and timecode again, the redo stops both.
TEST_F(DmxOutWindowTest, UndoingSendDmxOffBringsTheTimecodeBack)
{
    Frame();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Send DMX"})));
    ASSERT_TRUE(WaitForSending(true));
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Send Art-Net Timecode"})));
    ASSERT_TRUE(dmx->Engine().SendArtNetTC.load());
    const size_t entries = undo->History().size();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Send DMX"})));
    ASSERT_TRUE(WaitForSending(false));
    EXPECT_FALSE(dmx->Engine().SendDMX.load());
    EXPECT_FALSE(dmx->Engine().SendArtNetTC.load());
    EXPECT_EQ(undo->History().size(), entries + 1) << "one step";

    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(WaitForSending(true));
    EXPECT_TRUE(dmx->Engine().SendDMX.load());
    EXPECT_TRUE(dmx->Engine().SendArtNetTC.load()) << "the undo left the timecode off";

    ASSERT_TRUE(undo->Redo());
    ASSERT_TRUE(WaitForSending(false));
    EXPECT_FALSE(dmx->Engine().SendDMX.load());
    EXPECT_FALSE(dmx->Engine().SendArtNetTC.load());
    // The timecode ticked while nothing is sent asks for "Send DMX" and stays as set.
    captureText = true;
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Send Art-Net Timecode"})));
    Frame();
    captureText = false;
    EXPECT_TRUE(dmx->Engine().SendArtNetTC.load());
    EXPECT_NE(drawnText.find("Enable 'Send DMX'"), std::string::npos) << drawnText;
}

// Ticking "Send DMX" while the timecode is already ticked is one step that the undo takes
// back whole: the sending stops and the timecode with it, on record, so the redo sends both
// again instead of levels alone.
TEST_F(DmxOutWindowTest, RedoingSendDmxOnBringsTheTimecodeTickedBeforeBack)
{
    Frame();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Send Art-Net Timecode"})));
    ASSERT_TRUE(dmx->Engine().SendArtNetTC.load());
    ASSERT_FALSE(dmx->Engine().SendDMX.load());
    const size_t entries = undo->History().size();
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Send DMX"})));
    ASSERT_TRUE(WaitForSending(true));
    EXPECT_TRUE(dmx->Engine().SendArtNetTC.load());
    EXPECT_EQ(undo->History().size(), entries + 1) << "one step";

    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(undo->Undo());
        ASSERT_TRUE(WaitForSending(false));
        EXPECT_FALSE(dmx->Engine().SendDMX.load());
        EXPECT_FALSE(dmx->Engine().SendArtNetTC.load()) << "stopping the sending ends the timecode";

        ASSERT_TRUE(undo->Redo());
        ASSERT_TRUE(WaitForSending(true));
        EXPECT_TRUE(dmx->Engine().SendDMX.load());
        EXPECT_TRUE(dmx->Engine().SendArtNetTC.load()) << "the redo left the timecode off (round " << round << ")";
    }
}
