// The root input nodes in the "DMX in" window, drawn by the tool windows pass in real Dear ImGui
// frames: their names after the machine, coverage, enabling by the checkboxes, the sACN port
// set-up that is locked while the node runs, and their status with Art-Net arriving over the
// loopback.
#include "dmx/DmxInWindowTestKit.h"

#include "dmx/DmxNodeWrapper.h"
#include "variables/VIntegerVariable.h"

using namespace vxdmx;
using dmxintest::DmxInWindowTest;

namespace
{
std::vector<uint8_t> InNodesArtDmx(int universe)
{
    ArtNetPacket p = ArtNetTemplate();
    uint8_t levels[512] = {9};
    PatchArtDmx(p, 0, 0, universe, levels);
    return std::vector<uint8_t>(p.begin(), p.end());
}
}  // namespace

// The port-count rule of the set-up popups, the typed sACN universe and the coverage texts.
TEST(DmxInputNodes, PortListsGrowByPositionAndShrinkFromTheEnd)
{
    struct Case
    {
        std::vector<int32_t> ports;
        int count;
        std::vector<int32_t> expected;
    } cases[] = {{{7, 9}, 4, {7, 9, 3, 4}}, {{1, 2, 3}, 1, {1}}, {{5}, -3, {}}, {{}, 2, {1, 2}}};
    for (Case& c : cases)
    {
        VXForeignCollectionProperty<int32_t> ports(nullptr, 135, &c.ports, nullptr, {});
        SetDmxPortCount(ports, c.count);
        EXPECT_EQ(c.ports, c.expected) << c.count;
    }
    EXPECT_EQ(SacnInputUniverse(0), 1);
    EXPECT_EQ(SacnInputUniverse(-5), 1);
    EXPECT_EQ(SacnInputUniverse(64000), kSacnLastUniverse) << "no universe a source cannot send on";
    EXPECT_EQ(SacnInputUniverse(70000), kSacnLastUniverse);
    EXPECT_EQ(DmxInUniverseCountText(1), "1 universe");
    EXPECT_EQ(DmxInUniverseCountText(2), "2 universes");
    EXPECT_EQ(DmxInUniverseListText({1, 2}), "Universes: 1, 2");
}

// The table names both nodes after the local machine entry, the sACN coverage follows the port
// list, and the nodes stay idle while nothing arrives.
TEST_F(DmxInWindowTest, TheNodesCarryTheMachineNameAndTheirCoverage)
{
    struct Case
    {
        std::vector<int32_t> ports;
        const char* coverage;
    } cases[] = {{{1}, "1 universe"}, {{1, 2}, "2 universes"}, {{}, "None"}};
    for (const Case& c : cases)
    {
        dmx->Engine().sacnInPorts = c.ports;
        const std::string text = BodyText();
        EXPECT_NE(text.find("stage-pc.ArtNet.In"), std::string::npos) << text;
        EXPECT_NE(text.find("stage-pc.sACN.In"), std::string::npos) << text;
        EXPECT_NE(text.find("All universes"), std::string::npos);
        EXPECT_NE(text.find(c.coverage), std::string::npos) << c.coverage << "\n" << text;
        EXPECT_EQ(text.find("Receiving"), std::string::npos);
        EXPECT_NE(text.find("Idle"), std::string::npos);
    }
}

// "Enabled" of the Art-Net node switches ReadDMX and the next frame starts the receiver; the
// sACN node's "Setup" opens its popup only while the node is off, and Escape closes the popup.
TEST_F(DmxInWindowTest, EnablingStartsTheReceiverAndLocksTheSacnSetup)
{
    ImVec2 enabled;
    ASSERT_TRUE(Locate(Window(), TableItem("default.artnetin.device", "Enabled###artnet.dmx"), {TableColumnX(5)}, enabled));
    Click(enabled);
    EXPECT_TRUE(dmx->Engine().ReadDMX.load());
    Frame();
    EXPECT_TRUE(dmx->Engine().IsReceivingArtNet());
    Click(enabled);
    Frame();
    EXPECT_FALSE(dmx->Engine().IsReceivingArtNet());

    ImVec2 setup;
    ASSERT_TRUE(Locate(Window(), TableItem("default.sacnin.device", "Setup###sacn.conf"), {TableColumnX(4)}, setup));
    Click(setup);
    ASSERT_NE(TopPopup(), nullptr);
    Press(UiKey_Escape);
    EXPECT_EQ(TopPopup(), nullptr);

    // While the node is enabled its groups are joined: the list cannot change.
    dmx->Engine().ReadSAcn = true;
    Frame();
    Click(setup);
    EXPECT_EQ(TopPopup(), nullptr);
    dmx->Engine().ReadSAcn = false;
    Frame();
    Click(setup);
    EXPECT_NE(TopPopup(), nullptr) << "off again, the set-up opens";
}

// Art-Net from a desk on the loopback turns the Art-Net node's status to "Receiving" at the
// statistics tick; a second after the last packet the next tick turns it back to "Idle".
TEST_F(DmxInWindowTest, TheStatusFollowsArrivingArtNet)
{
    dmx->Engine().ReadDMX = true;
    Frame();
    ASSERT_TRUE(dmx->Engine().IsReceivingArtNet());
    dmxtest::UdpPeer desk;
    ASSERT_TRUE(dmxtest::WaitFor([&] {
        desk.Send(InNodesArtDmx(1), artNetPort);
        return dmx->Engine().ArtNetReceiving();
    }));
    std::string text = BodyText();
    EXPECT_NE(text.find("Receiving"), std::string::npos) << text;
    ASSERT_TRUE(dmxtest::WaitFor([&] { return !dmx->Engine().ArtNetReceiving(); }));
    text = BodyText();
    EXPECT_EQ(text.find("Receiving"), std::string::npos) << text;
}

// Through the registration's DMX-in buffer: an Integer variable of a layer patched to universe 2
// channel 5 and driven by DMX takes the level an ArtDmx from a desk on the loopback carries.
TEST_F(DmxInWindowTest, ALayerVariableReadsWhatTheArtNetNodeReceives)
{
    VXTimeline* show = AddGroup(1)->Timelines.Items()[0];
    VLayer* layer = AddDmxLayer(show, "Wash", 0);
    VVariableSubList* custom = layer->variables->GroupList()[2];
    auto* level = dynamic_cast<VIntegerVariable*>(custom->CreateVariable(VariableType_Integer));
    ASSERT_NE(level, nullptr);
    custom->Vars.items.push_back(level);
    level->InputSource.SetSilently(InputSource_Dmx);
    level->Normalize.SetSilently(false);
    layer->SetDmxAddress(2, 5);
    ASSERT_EQ(level->VarOffset, 2 * 512 + 4);

    dmx->Engine().ReadDMX = true;
    Frame();
    ASSERT_TRUE(dmx->Engine().IsReceivingArtNet());
    ArtNetPacket p = ArtNetTemplate();
    uint8_t levels[512] = {};
    levels[4] = 73;  // within the variable's default range
    PatchArtDmx(p, 0, 0, 2, levels);
    dmxtest::UdpPeer desk;
    desk.Send(std::vector<uint8_t>(p.begin(), p.end()), artNetPort);
    ASSERT_TRUE(dmxtest::WaitFor([&] { return dmx->Universes().Counter(2) == 1; }));
    level->Update();
    EXPECT_EQ(level->Value(), 73);
}

// The sACN set-up popup builds only the port rows in view: at the largest count (63,999 ports)
// a frame that shows the first port's stepper does not make the last one's, which is made once
// the popup is scrolled to it, while a port in the middle is not.
TEST_F(DmxInWindowTest, TheSacnSetupBuildsOnlyThePortRowsInView)
{
    dmxStreamController& engine = dmx->Engine();
    engine.sacnInPorts.resize(std::size_t(kSacnLastUniverse));
    for (std::size_t i = 0; i < engine.sacnInPorts.size(); ++i) engine.sacnInPorts[i] = int32_t(i + 1);
    ImVec2 setup;
    ASSERT_TRUE(Locate(Window(), TableItem("default.sacnin.device", "Setup###sacn.conf"), {TableColumnX(4)}, setup));
    Click(setup);
    Frames(2);
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    // Whether a frame computes the id of a port's stepper, as the ID stack tool's hook sees it.
    const auto built = [&](int port) {
        char label[48];
        std::snprintf(label, sizeof label, "Universe on port %d##sacn", port);
        const ImGuiID id = ImHashStr(label, 0, popup->ID);
        ImGuiStackTool& tool = GImGui->DebugStackTool;
        SetRegistryWindowDrawer(vxdmx::kDmxInWindow, [&] {
            tool.StackLevel = -1;
            tool.Results.resize(0);
            GImGui->DebugHookIdInfo = id;
            vxdmx::DrawDmxInWindowBody();
            GImGui->DebugHookIdInfo = 0;
        });
        Frame();
        SetRegistryWindowDrawer(vxdmx::kDmxInWindow, [] { vxdmx::DrawDmxInWindowBody(); });
        const bool made = tool.StackLevel >= 0 && !tool.Results.empty() && tool.Results.back().ID == id;
        tool.StackLevel = -1;
        tool.Results.resize(0);
        return made;
    };
    const int last = kSacnLastUniverse - 1;
    EXPECT_TRUE(built(0)) << "the first port is in view";
    EXPECT_FALSE(built(last)) << "the last port is out of view";
    popup->Scroll.y = popup->ScrollMax.y;
    Frame();
    EXPECT_TRUE(built(last)) << "scrolled to the end";
    EXPECT_FALSE(built(last / 2)) << "a port in the middle is out of view";
    Press(UiKey_Escape);
    ASSERT_EQ(TopPopup(), nullptr);
}
