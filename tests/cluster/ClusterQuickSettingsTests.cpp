// The top status bar's machine button and its quick settings, in real Dear ImGui frames of the
// main menu bar with synthetic input, over the real controller and machine list: the button
// opens "vornet_quick_settings", a role chosen there becomes this machine's role, releases the
// genlock source and is announced on the discovery group of an own network; the colour edited
// there is this machine's colour, one undo step, announced as a property update, and the
// canvases are drawn again; Escape closes the popup.
#include "cluster/DiscoveryPeerKit.h"
#include "cluster/MachineEditModel.h"
#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetClusterLink.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDiscovery.h"
#include "cluster/VornetWindow.h"
#include "app/cluster/VornetWindowRegistration.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ClusterLink.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceController.h"
#include "platform_app/AppNetworkContext.h"
#include "support/OwnMulticastChild.h"
#include "panels/MenuBarPanelsTestKit.h"

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quicksettingstest
{
namespace asip = boost::asio::ip;
constexpr const char* kGroup = "239.18.7.11";
constexpr int kPort = 24451;
std::string g_address = kGroup;
int g_port = kPort;
std::string g_projects = "/srv/vornet";
constexpr int kEscape = 27;

// Another machine on the discovery group.
struct GroupListener : vxtest::GroupSocket
{
    GroupListener() : GroupSocket(kGroup, kPort, "127.0.0.2") {}
};

// The number after "key": in a JSON text; -1 when the key is not there.
int NumberAfter(const std::string& text, const std::string& key)
{
    size_t at = text.find("\"" + key + "\"");
    if (at == std::string::npos) return -1;
    at = text.find(':', at);
    if (at == std::string::npos) return -1;
    ++at;
    while (at < text.size() && text[at] == ' ') ++at;
    return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) ? std::atoi(text.c_str() + at) : -1;
}

class QuickSettingsTest : public menubartest::MenuBarTest
{
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        ImGui::GetIO().KeyMap[ImGuiKey_Escape] = kEscape;
        vxtest::InstallMachineEditModel(undo, controller, VornetSettingValues{&g_address, &g_port, &g_projects});
        SetClusterLink(&link);
        SetDeviceController(&devices);
        GetVornetWindowLinks() = VornetWindowLinks{};
        GetVornetWindowLinks().resetCanvasOverrides = [this] { ++canvasRefreshes; };

        MachineList& list = GetMachineList();
        list.ResetForStart();
        list.SetPublished(true);
        VorexaDeviceNode& local = list.Local();
        local.info.MachineName = "stage";
        local.info.DataAddr = "127.0.0.1";
        local.SetName("Stage");
        local.SetEditColor(glm::vec3(1.0f, 1.0f, 0.0f));
        GetLocalMachineFacts().clusterEnabled = [] { return GetClusterLink().IsEnabled(); };
        // What the cluster's own registrations bind: the announcement of entry edits and the
        // status bar's quick settings.
        RegisterDiscovery(registrar);
        BindClusterQuickSettings();
    }
    void TearDown() override
    {
        GetTopStatusBarLinks().drawClusterQuickSettings = nullptr;
        GetLocalMachineFacts().clusterEnabled = nullptr;
        UnregisterDiscovery();
        MachineList& list = GetMachineList();
        list.ResetForStart();
        list.SetPublished(false);
        GetVornetWindowLinks() = VornetWindowLinks{};
        SetDeviceController(nullptr);
        SetClusterLink(nullptr);
        vxtest::RemoveMachineEditModel(undo, controller);
        MenuBarTest::TearDown();
    }

    // The controller's discovery steps, with time for datagrams to arrive between them.
    void DiscoveryFrames(int count) { vxtest::DiscoveryFrames(*controller, count); }
    // The pointer over the window until the widget of that id is hovered; its point in at.
    bool FindId(ImGuiWindow* window, ImGuiID wanted, ImVec2& at)
    {
        if (!window) return false;
        Frames(2);
        const ImVec2 min = window->Pos, max(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
        for (float fx : {0.0f, 0.15f, 0.5f, 0.85f})
            for (float y = min.y + 1.0f; y < max.y; y += 2.0f)
            {
                // The first column lies just inside the padding, where small buttons start.
                const ImVec2 p(min.x + 14.0f + (max.x - min.x - 14.0f) * fx, y);
                MouseTo(p);
                Frame();
                if (GImGui->HoveredId == wanted)
                {
                    at = p;
                    return true;
                }
            }
        return false;
    }
    // Opens the quick settings from the machine button; the popup's window.
    ImGuiWindow* OpenQuickSettings()
    {
        Frames(2);
        ImVec2 at;
        if (!StatusItem("machine", at)) return nullptr;
        Click(at);
        Frames(2);
        return PopupOpen("vornet_quick_settings") ? TopPopup() : nullptr;
    }
    bool ChooseRole(ImGuiWindow* popup, const char* role)
    {
        if (!ClickItem(popup, "Role##pts_projected")) return false;
        ImGuiWindow* combo = TopPopup();
        if (!combo || combo == popup) return false;
        return ClickItem(combo, role);
    }
    // Opens the colour's picker from its button and drags across its square.
    bool DragColour(ImGuiWindow* popup)
    {
        ImVec2 button;
        if (!FindId(popup, ImHashStr("##ColorButton", 0, ImHashStr("Machine color", 0, popup->ID)), button))
            return false;
        Click(button);
        Frames(2);
        ImGuiWindow* picker = TopPopup();
        if (!picker || picker == popup) return false;
        // The saturation-value square fills the picker's left part below its title.
        const ImVec2 from(picker->Pos.x + 30.0f, picker->Pos.y + 50.0f);
        const ImVec2 to(picker->Pos.x + picker->Size.x * 0.4f, picker->Pos.y + picker->Size.y * 0.7f);
        ImGuiIO& io = ImGui::GetIO();
        MouseTo(from);
        Frame();
        io.MouseDown[0] = true;
        Frame();
        for (int k = 1; k <= 6; ++k)
        {
            MouseTo(ImVec2(from.x + (to.x - from.x) * k / 6.0f, from.y + (to.y - from.y) * k / 6.0f));
            Frame();
        }
        io.MouseDown[0] = false;
        Frames(2);
        return true;
    }

    Registrar registrar;
    VornetClusterLink link;
    DeviceController devices;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<VornetController> controller;
    int canvasRefreshes = 0;
};

// The button reads "name (address) (role letter)" only while the cluster is on; a click opens
// the quick settings and Escape closes them.
TEST_F(QuickSettingsTest, TheMachineButtonOpensTheQuickSettingsAndEscapeClosesThem)
{
    Frames(2);
    ImVec2 at;
    EXPECT_FALSE(StatusItem("machine", at)) << "no machine button while the cluster is off";
    controller->enabled = true;
    Frames(2);
    EXPECT_EQ(CurrentTopStatusBarLabels().machine, "Stage (127.0.0.1) (P)");
    ImGuiWindow* popup = OpenQuickSettings();
    ASSERT_NE(popup, nullptr);
    ImVec2 role, colour;
    EXPECT_TRUE(FindItem(popup, "Role##pts_projected", role));
    EXPECT_TRUE(FindId(popup, ImHashStr("##ColorButton", 0, ImHashStr("Machine color", 0, popup->ID)), colour));
    Press(kEscape);
    Frames(2);
    EXPECT_FALSE(PopupOpen("vornet_quick_settings"));
}

// A role chosen in the quick settings is this machine's role, the genlock source is released,
// and the other machines hear of it on the discovery group; the button shows the new letter.
TEST_F(QuickSettingsTest, ARoleChosenThereIsAnnouncedAndReleasesTheGenlock)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([this] {
        vxtest::LogText log;
        GroupListener listener;
        controller->enabled = true;
        DiscoveryFrames(12);
        CHILD_CHECK(controller->discovery->IsOpen());
        listener.Drain();
        devices.genlockDeviceId = 41;

        ImGuiWindow* popup = OpenQuickSettings();
        CHILD_CHECK(popup != nullptr);
        CHILD_CHECK(ChooseRole(popup, "Secondary"));
        CHILD_CHECK(GetMachineList().Local().info.role == MachineRole_Secondary);
        CHILD_CHECK(devices.genlockDeviceId == 0);
        CHILD_CHECK(log.Has("DeltaGenlock released"));
        CHILD_CHECK(controller->discovery->pendingRequest == DiscoveryMessage_Answer);
        DiscoveryFrames(3);
        bool heard = false;
        for (const std::string& datagram : listener.Drain())
            heard = heard || NumberAfter(datagram, "NodeRole") == MachineRole_Secondary;
        CHILD_CHECK(heard);
        Frames(2);
        CHILD_CHECK(CurrentTopStatusBarLabels().machine == "Stage (127.0.0.1) (S)");
        return 0;
    }));
}

// The colour edited in the quick settings is this machine's colour: one undo step for the whole
// drag, the canvases drawn again once, and the change sent to the other machines.
TEST_F(QuickSettingsTest, TheColourEditedThereIsOneUndoStepAndRefreshesTheCanvases)
{
    controller->enabled = true;
    ImGuiWindow* popup = OpenQuickSettings();
    ASSERT_NE(popup, nullptr);
    const glm::vec3 before = GetMachineList().Local().EditColor();
    const size_t steps = undo->History().size();
    controller->pendingPropertyUpdate.clear();
    ASSERT_TRUE(DragColour(popup));
    const glm::vec3 after = GetMachineList().Local().EditColor();
    EXPECT_NE(after, before);
    EXPECT_EQ(undo->History().size(), steps + 1);
    EXPECT_EQ(canvasRefreshes, 1);
    EXPECT_EQ(NumberAfter(controller->pendingPropertyUpdate, "PropId"), MachineProp_EditColor);
    // The step takes the colour back as it was before the drag.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(GetMachineList().Local().EditColor(), before);
}
}  // namespace quicksettingstest
