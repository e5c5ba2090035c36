// The settings panels and box controls of the network devices in real Dear ImGui frames (no
// renderer): the rows they show running and stopped, their status words, the TUIO cursor text;
// and the Backup rule of the senders.
#include "devices/network/NetworkDeviceTestKit.h"
#include "core/object/UndoController.h"
#include "devices/network/TCPDevices.h"
#include "devices/network/TUIOReceiverDeviceNode.h"
#include "devices/network/UDPDevices.h"
#include "remote_net/SocketRecords.h"
#include "support/StandInMachineEntry.h"
#include "core/util/MachineEntry.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <imgui_internal.h>

using namespace nettest;

namespace
{
class NetworkDevicePanelsTest : public NetworkDeviceTest
{
protected:
    std::string Drawn(const std::function<void()>& draw)
    {
        std::string text;
        imgui.Frame([&] {
            ImGui::Begin("Device");
            text = TextDrawnBy(draw);
            ImGui::End();
        });
        return text;
    }
    HeadlessImGui imgui;
};

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
}  // namespace

TEST_F(NetworkDevicePanelsTest, PanelsShowTheirRowsStoppedAndRunning)
{
    auto* tcpIn = CreateObjectWithNewId<TCPReceiverDeviceNode>(glm::vec2(0, 0));
    auto* tcpOut = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0));
    auto* udpIn = CreateObjectWithNewId<UDPReceiverDeviceNode>(glm::vec2(0, 0));
    auto* udpOut = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    auto* tuio = CreateObjectWithNewId<TUIOReceiverDeviceNode>(glm::vec2(0, 0));
    const struct
    {
        VDeviceNode* device;
        std::vector<const char*> stopped;
        const char* idle;
    } cases[] = {
        {tcpIn, {"Stream", "Port", "Log every message", "Data"}, "Inactive"},
        {tcpOut, {"Stream", "IP", "Port", "Send Hex", "Log every message", "Data"}, "Inactive"},
        {udpIn, {"Stream", "Port", "Log every message", "Data"}, "Inactive"},
        {udpOut, {"Stream", "IP", "Port", "Send Hex", "Log every message", "Data"}, "Inactive"},
        {tuio, {"Stream", "Port", "Log every message", "Data"}, "Inactive"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.device->NameText());
        const std::string settings = Drawn([&] { c.device->DrawSettings(); });
        for (const char* row : c.stopped) EXPECT_TRUE(Has(settings, row)) << row << "\n" << settings;
        const std::string controls = Drawn([&] { c.device->DrawNodeControls(); });
        EXPECT_TRUE(Has(controls, c.idle)) << controls;
    }
    // Running, the stream rows are read-only texts of the address and port.
    tcpOut->Running.SetSilently(true);
    const std::string running = Drawn([&] { tcpOut->DrawSettings(); });
    EXPECT_TRUE(Has(running, "127.0.0.1")) << running;
    EXPECT_TRUE(Has(running, "30262")) << running;
    udpIn->Running.SetSilently(true);
    EXPECT_TRUE(Has(Drawn([&] { udpIn->DrawNodeControls(); }), "Receiving"));

    // The TUIO panel writes its cursor text into the data log.
    TuioCursorRecord cursor;
    cursor.sessionId = 4;
    cursor.source = "pad";
    cursor.x = 0.5f;
    tuio->AddOrUpdateCursor(cursor);
    const std::string cursors = Drawn([&] { tuio->DrawSettings(); });
    EXPECT_TRUE(Has(cursors, "Index: 0")) << cursors;
    EXPECT_TRUE(Has(cursors, "Source name: pad")) << cursors;
    EXPECT_TRUE(Has(cursors, "Position: x = 0.50, y = 0.00")) << cursors;
}

// The "Port" field of a stopped device: a press of its "+" or "-" is an edit like a typed port,
// committed at once as one undo step (so undo and the other machines have it).
TEST_F(NetworkDevicePanelsTest, APortStepIsCommittedAsOneUndoStep)
{
    UndoController undo;
    SetUndoController(&undo);
    auto* tcpIn = CreateObjectWithNewId<TCPReceiverDeviceNode>(glm::vec2(0, 0));
    auto* tcpOut = CreateObjectWithNewId<TCPSenderDeviceNode>(glm::vec2(0, 0));
    auto* udpOut = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    const struct
    {
        VDeviceNode* device;
        VXProperty<int32_t>* port;
        const char* button;
        int32_t after;
    } cases[] = {
        {tcpIn, &tcpIn->Port, "+", 30263},
        {tcpOut, &tcpOut->TargetPort, "-", 30261},
        {udpOut, &udpOut->Port, "+", 30262},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.device->NameText());
        const int32_t before = c.port->Value();
        undo.ClearHistory();
        ImGuiID step = 0;
        const auto frame = [&] {
            imgui.Frame([&] {
                ImGui::Begin("Device");
                step = ImHashStr(c.button, 0, ImGui::GetID("Port"));
                c.device->DrawSettings();
                ImGui::End();
            });
        };
        frame();
        ImGui::ActivateItem(step);
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(c.port->Value(), c.after);
        EXPECT_EQ(undo.History().size(), 1u);
        ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(c.port->Value(), before);
    }
    SetUndoController(nullptr);
}

TEST_F(NetworkDevicePanelsTest, SendersDropEverythingOnABackupMachine)
{
    Reader peer;
    ASSERT_TRUE(peer.Open("127.0.0.1", 0, SocketKind_Datagram));
    auto* sender = CreateObjectWithNewId<UDPSenderDeviceNode>(glm::vec2(0, 0));
    sender->Port.SetSilently(peer.BoundPort());
    testing::internal::CaptureStdout();
    Start(*sender);
    ASSERT_TRUE(sender->IsOpen());
    sender->Send("queued while Primary");
    StandInMachineEntry backup;
    backup.SetRole(MachineRole_Backup);
    MachineEntryList().insert(MachineEntryList().begin(), &backup);
    sender->Send("dropped");
    EXPECT_EQ(1u, sender->QueuedTexts());
    sender->Update(nullptr);  // a Backup empties the queue and sends nothing
    EXPECT_EQ(0u, sender->QueuedTexts());
    MachineEntryList().erase(MachineEntryList().begin());
    sender->Send("sent");
    sender->Update(nullptr);
    char buffer[64];
    ASSERT_EQ(4, peer.ReceiveDatagram(buffer, sizeof buffer));
    EXPECT_EQ("sent", std::string(buffer, 4));
    Stop(*sender);
    testing::internal::GetCapturedStdout();
}
