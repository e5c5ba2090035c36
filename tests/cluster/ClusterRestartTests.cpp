// The Preferences window's Vornet rows over a running cluster, in real Dear ImGui frames with
// synthetic input, on an own network: a new discovery port typed there restarts the cluster,
// which announces itself on the new port and no longer on the old one; with the cluster off the
// port is only kept.
#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetClusterLink.h"
#include "cluster/VornetController.h"
#include "app/cluster/VornetFrameStepRegistration.h"
#include "core/util/ClusterLink.h"
#include "core/util/Preferences.h"
#include "platform_app/AppNetworkContext.h"
#include "support/OwnMulticastChild.h"
#include "support/TestFolders.h"
#include "ui/FrameDriverKit.h"
#include "ui/UiTestKit.h"
#include "panels/settings/PreferencesWindow.h"

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace clusterrestarttest
{
namespace asip = boost::asio::ip;

constexpr const char* kGroup = "239.18.7.12";
constexpr int kOldPort = 24453, kNewPort = 24454;
constexpr int kDelete = 127;

// Another machine listening on the discovery group at one port.
struct PortListener
{
    explicit PortListener(int port) : socket(AppNetworkContext())
    {
        socket.open(asip::udp::v4());
        socket.set_option(asip::udp::socket::reuse_address(true));
        socket.bind(asip::udp::endpoint(asip::make_address_v4(kGroup), static_cast<uint16_t>(port)));
        socket.set_option(asip::multicast::join_group(asip::make_address_v4(kGroup), asip::make_address_v4("127.0.0.2")));
        socket.non_blocking(true);
    }
    int Drain()
    {
        int count = 0;
        for (;;)
        {
            char buffer[11000];
            asip::udp::endpoint source;
            boost::system::error_code error;
            socket.receive_from(boost::asio::buffer(buffer), source, 0, error);
            if (error) return count;
            ++count;
        }
    }
    asip::udp::socket socket;
};

class ClusterRestartTest : public ::testing::Test, protected FrameDriver
{
protected:
    void SetUp() override
    {
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(900, 1400);
        ImGui::GetIO().KeyMap[ImGuiKey_Delete] = kDelete;
        GetPreferencesWindowLinks() = PreferencesWindowLinks{};
        ShellPreferenceValues& values = PreferencesWindowOwnValues();
        values = ShellPreferenceValues{};
        values.clusterCastAddress = kGroup;
        values.clusterCastPort = kOldPort;
        // The controller reads the group and port where the window writes them, as at start-up.
        controller = std::make_unique<VornetController>(
            false, VornetSettingValues{&values.clusterCastAddress, &values.clusterCastPort, &values.clusterProjectsPath});
        SetVornetController(controller.get());
        SetClusterLink(&link);
        GetMachineList().ResetForStart();
        GetMachineList().Local().info.DataAddr = "127.0.0.1";
        PreferencesWindowLinks& links = GetPreferencesWindowLinks();
        links.clusterEnabled = [] { return GetClusterLink().IsEnabled(); };
        BindPreferencesClusterLinks();
    }
    void TearDown() override
    {
        GetPreferencesWindowLinks() = PreferencesWindowLinks{};
        GetMachineList().ResetForStart();
        SetClusterLink(nullptr);
        SetVornetController(nullptr);
        controller.reset();
        ImGui::DestroyContext();
        GetPreferencesStore().Close();
    }

    void Frame() override
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 1300));
        ImGui::Begin("PREFS", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        DrawPreferencesVornetTab();
        ImGui::End();
        ImGui::Render();
    }
    // One frame step of the cluster, with time for datagrams to arrive.
    void ClusterFrames(int count)
    {
        for (int k = 0; k < count; ++k)
        {
            controller->CheckTakeover();
            for (int round = 0; round < 10; ++round)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                PollAppNetworkContext();
            }
        }
    }
    // Types the text into the number field of that label, as a user does: a double click,
    // the old text wiped, the new one typed and Enter.
    bool TypeNumber(const char* label, const char* text)
    {
        Frames(2);
        ImGuiWindow* window = ImGui::FindWindowByName("PREFS");
        if (!window) return false;
        const ImGuiID wanted = ImHashStr(label, 0, window->ID);
        ImVec2 at(-1, -1);
        for (float y = window->Pos.y + 2.0f; y < window->Pos.y + window->Size.y && at.x < 0; y += 3.0f)
        {
            MouseTo(ImVec2(window->Pos.x + 24.0f, y));
            Frame();
            if (GImGui->HoveredId == wanted) at = ImVec2(window->Pos.x + 24.0f, y);
        }
        if (at.x < 0) return false;
        ImGui::GetIO().DeltaTime = 0.5f;
        Frame();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        for (int i = 0; i < 2; ++i)
        {
            ImGui::GetIO().MouseDown[0] = true;
            Frame();
            ImGui::GetIO().MouseDown[0] = false;
            Frame();
        }
        for (int i = 0; i < 8; ++i) Press(8);
        for (int i = 0; i < 8; ++i) Press(kDelete);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Frame();
        Press(UiKey_Enter);
        Frames(2);
        return true;
    }

    vxtest::ScopedAppFolders folders;
    VornetClusterLink link;
    std::unique_ptr<VornetController> controller;
};

// A running cluster moves to the port typed in the Preferences and stays on.
TEST_F(ClusterRestartTest, ANewDiscoveryPortRestartsTheRunningClusterOnIt)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([this] {
        PortListener before(kOldPort), after(kNewPort);
        controller->enabled = true;
        ClusterFrames(6);
        CHILD_CHECK(controller->discovery->IsOpen());
        CHILD_CHECK(controller->discovery->port == kOldPort);
        CHILD_CHECK(before.Drain() > 0);
        CHILD_CHECK(after.Drain() == 0);

        CHILD_CHECK(TypeNumber("Multicast port##vornet", "24454"));
        CHILD_CHECK(PreferencesWindowOwnValues().clusterCastPort == kNewPort);
        CHILD_CHECK(controller->enabled);
        // Left: the channel on the old port is shut until the next frame step joins again.
        CHILD_CHECK(!controller->discovery->IsOpen());
        before.Drain();
        ClusterFrames(6);
        CHILD_CHECK(controller->enabled);
        CHILD_CHECK(controller->discovery->IsOpen());
        CHILD_CHECK(controller->discovery->port == kNewPort);
        CHILD_CHECK(after.Drain() > 0);
        CHILD_CHECK(before.Drain() == 0);
        return 0;
    }));
}

// With the cluster off the new port is kept for the next start and nothing is opened.
TEST_F(ClusterRestartTest, AStoppedClusterOnlyKeepsTheNewPort)
{
    ASSERT_TRUE(TypeNumber("Multicast port##vornet", "24454"));
    EXPECT_EQ(PreferencesWindowOwnValues().clusterCastPort, kNewPort);
    EXPECT_FALSE(controller->enabled);
    EXPECT_FALSE(controller->discovery->IsOpen());
}
}  // namespace clusterrestarttest

namespace clusterrestarttest
{
// A discovery port that is no UDP port (a preferences file edited by hand or written by another
// build holds 70000) opens nothing: cut to 16 bits it would be port 4464, where the cluster would
// announce itself to nobody and hear nobody, without a word.
TEST_F(ClusterRestartTest, ADiscoveryPortBeyondSixteenBitsOpensNoChannel)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([this] {
        PortListener wrapped(70000 % 65536);
        PreferencesWindowOwnValues().clusterCastPort = 70000;
        controller->enabled = true;
        ClusterFrames(6);
        CHILD_CHECK(!controller->discovery->IsOpen());
        CHILD_CHECK(!controller->enabled);
        CHILD_CHECK(wrapped.Drain() == 0);
        return 0;
    }));
}
}  // namespace clusterrestarttest
