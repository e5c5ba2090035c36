// The DMX page of the Project settings driven with real Dear ImGui frames: the interface list
// ends with the loopback entry, a click on it makes it the DMX interface and logs it, and
// nothing can be changed while DMX In runs; the Art-Net transmission type offers Unicast and
// Broadcast; and the page's picture.
#include "dmx/DmxSettingsTab.h"
#include "dmx/DmxWindowTestKit.h"

#include "catalogue/VLayerWindow.h"

#include "ui/ImGuiTextCapture.h"

using namespace vxdmx;
using dmxtest::DmxWindowTest;

namespace
{
class DmxSettingsTabTest : public DmxWindowTest
{
protected:
    const char* WindowName() const override { return "PROJECT SETTINGS"; }
    void DrawBody() override
    {
        if (interfaces.empty()) drawnText = TextDrawnBy([] { DrawDmxSettingsTab(); });
        else drawnText = TextDrawnBy([this] { DrawDmxInterfaceList(*dmx, interfaces); });
    }

    ImGuiID LoopbackRadio()
    {
        // The last row, as a name row (ui/Buttons.h NameRadioButton) draws it.
        const int row = static_cast<int>(ListDmxInterfaces().size()) - 1;
        return ImHashStr("##name", 0, ImHashData(&row, sizeof row, Window()->ID));
    }
    bool WaitForArtNetReceive(bool running)
    {
        for (int i = 0; i < 200 && dmx->Engine().IsReceivingArtNet() != running; ++i) Frame();
        return dmx->Engine().IsReceivingArtNet() == running;
    }

    std::string drawnText;
    std::vector<DmxInterfaceEntry> interfaces;  // drawn alone instead of the tab when given
};
}  // namespace

// An interface's description is the machine owner's word: a "##" in it is shown whole, and two
// interfaces of one description stay two entries, each taking its own click.
TEST_F(DmxSettingsTabTest, InterfaceNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    interfaces = {{"10.0.0.5", "show##net", ""}, {"10.0.0.6", "show##net", ""}};
    Frame();
    EXPECT_NE(drawnText.find("10.0.0.5 (show##net)"), std::string::npos) << drawnText;
    EXPECT_NE(drawnText.find("10.0.0.6 (show##net)"), std::string::npos) << drawnText;
    // The second entry, as a name row (ui/Buttons.h NameRadioButton) draws it.
    const int row = 1;
    ASSERT_TRUE(ClickId(ImHashStr("##name", 0, ImHashData(&row, sizeof row, Window()->ID))));
    EXPECT_EQ(dmx->Network().receiverIp, "10.0.0.6");
    EXPECT_EQ(dmx->Network().receiverDescription, "show##net");
}

TEST_F(DmxSettingsTabTest, TheInterfaceListEndsWithTheLoopbackEntry)
{
    const std::vector<DmxInterfaceEntry> list = ListDmxInterfaces();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().address, "127.0.0.1");
    EXPECT_EQ(list.back().description, "localhost");
}

// While the Art-Net input runs the page says why and its radio buttons take no click; once it
// stops, a click on the loopback entry makes it the DMX interface and logs "DMX NIC set to".
TEST_F(DmxSettingsTabTest, LockedWhileDmxInRunsAndANicClickLogsIt)
{
    CapturedLog log;
    dmx->Network().receiverIp = "10.251.0.9";  // listed nowhere: no entry is selected
    Frame();
    const ImVec2 loopback = Find(LoopbackRadio());
    ASSERT_GE(loopback.x, 0.0f) << drawnText;

    dmx->Engine().ReadDMX = true;
    ASSERT_TRUE(WaitForArtNetReceive(true)) << log.Text();
    Frame();
    EXPECT_NE(drawnText.find("Unable to change the NIC due to the activity in the DMX In and/or DMX Out windows."),
              std::string::npos)
        << drawnText;
    Click(loopback);
    EXPECT_EQ(dmx->Network().receiverIp, "10.251.0.9");
    EXPECT_FALSE(log.Has("Vornet", "DMX NIC set to"));

    dmx->Engine().ReadDMX = false;
    ASSERT_TRUE(WaitForArtNetReceive(false));
    Frame();
    EXPECT_EQ(drawnText.find("Unable to change the NIC"), std::string::npos);
    Click(loopback);
    EXPECT_EQ(dmx->Network().receiverIp, "127.0.0.1");
    EXPECT_EQ(dmx->Network().receiverDescription, "localhost");
    EXPECT_TRUE(log.Has("Vornet", "DMX NIC set to \"127.0.0.1\"")) << log.Text();
}

// The combo offers the two types Art-Net receivers take; Broadcast shows its target.
TEST_F(DmxSettingsTabTest, TheArtNetTransmissionTypeOffersUnicastAndBroadcast)
{
    Frame();
    EXPECT_NE(drawnText.find("One-to-one transmission"), std::string::npos) << drawnText;
    EXPECT_NE(drawnText.find("sACN uses Multicast mode only"), std::string::npos) << drawnText;
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Transmission type##artnet"})));
    ImGuiWindow* list = TopPopup();
    ASSERT_NE(list, nullptr);
    EXPECT_LT(Find(IdOf(list, {"Multicast"}), list).x, 0.0f) << "Multicast is not offered";
    ASSERT_TRUE(ClickId(IdOf(list, {"Broadcast"}), list));
    EXPECT_EQ(dmx->Network().artnetConnType, 2);
    Frame();
    EXPECT_NE(drawnText.find("Target IP = 255.255.255.255"), std::string::npos) << drawnText;
    // sACN's multicast group is named with the universe's high byte first, as it is sent.
    {
        std::lock_guard<std::mutex> lock(dmx->SendLock());
        dmx->Network().sacnConnType = 1;
    }
    Frame();
    EXPECT_NE(drawnText.find("Target IP = 239.255.uniHIGH.uniLOW"), std::string::npos) << drawnText;
}

// A stored type the send treats as unicast (1, written by hand) is named as it is sent.
TEST_F(DmxSettingsTabTest, AStoredArtNetTypeIsNamedAsItIsSent)
{
    {
        std::lock_guard<std::mutex> lock(dmx->SendLock());
        dmx->Network().artnetConnType = 1;
    }
    Frame();
    EXPECT_EQ(drawnText.find("{ Multicast } Transmission type"), std::string::npos) << drawnText;
    EXPECT_NE(drawnText.find("{ Unicast } Transmission type"), std::string::npos) << drawnText;
    EXPECT_NE(drawnText.find("One-to-one transmission"), std::string::npos) << drawnText;
    EXPECT_EQ(dmx->Network().artnetConnType, 1) << "only what is shown follows the send";
}

TEST_F(DmxSettingsTabTest, APictureOfThePage)
{
    dmx->Engine().ReadDMX = true;
    ASSERT_TRUE(WaitForArtNetReceive(true));
    const std::filesystem::path file = std::filesystem::path(VX_DMX_SHOT_DIR) / "dmx-settings-tab.png";
    ASSERT_TRUE(SaveScreenshot(file));
    EXPECT_TRUE(std::filesystem::file_size(file) > 5000);
}

// The interface and the Art-Net type are stored with the project but kept outside the undo
// history: each choice must still leave the project unsaved, or closing it would drop the
// choice without asking "Save changes?".
TEST_F(DmxSettingsTabTest, EachChoiceOfThePageLeavesTheProjectUnsaved)
{
    int marks = 0;
    GetProjectModifiedSink() = [&marks] { ++marks; };
    struct Unbind
    {
        ~Unbind() { GetProjectModifiedSink() = nullptr; }
    } unbind;
    dmx->Network().receiverIp = "10.251.0.9";
    Frame();
    ASSERT_TRUE(ClickId(LoopbackRadio()));
    EXPECT_EQ(dmx->Network().receiverIp, "127.0.0.1");
    EXPECT_EQ(marks, 1) << "the interface choice";
    ASSERT_TRUE(ClickId(IdOf(Window(), {"Transmission type##artnet"})));
    ImGuiWindow* list = TopPopup();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(ClickId(IdOf(list, {"Broadcast"}), list));
    EXPECT_EQ(dmx->Network().artnetConnType, 2);
    EXPECT_EQ(marks, 2) << "the Art-Net type";
}

// The page is drawn every frame but asks the system for its interfaces only when it is opened and
// then every couple of seconds: a frame-by-frame read walks every adapter twice per frame.
TEST_F(DmxSettingsTabTest, TheInterfaceListIsReadWhenThePageOpensNotEveryFrame)
{
    const int before = DmxInterfaceListReads();
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(DmxInterfaceListReads() - before, 1);
    EXPECT_NE(drawnText.find("127.0.0.1 (localhost)"), std::string::npos) << drawnText;

    ImGui::GetIO().DeltaTime = 2.5f;
    Frame();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    Frame();
    EXPECT_EQ(DmxInterfaceListReads() - before, 2) << "a page left open reads the list again after a while";

    interfaces = {{"10.0.0.5", "show", ""}};  // another page is shown for a frame
    Frame();
    interfaces.clear();
    Frame();
    Frame();
    EXPECT_EQ(DmxInterfaceListReads() - before, 3) << "a page opened anew reads the list at once";
    EXPECT_NE(drawnText.find("127.0.0.1 (localhost)"), std::string::npos) << drawnText;
}
