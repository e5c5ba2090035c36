#include "devices/network/UDPDevices.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "devices/LocalMachineRole.h"
#include "remote_net/SocketRecords.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <imgui.h>

// ---- UDP receiver -------------------------------------------------------------------------

UDPReceiverDeviceNode::UDPReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : TCPReceiverDeviceNode(id, DeviceType_UdpReceiver, kUdpDefaultPort, position)
{
}

UDPReceiverDeviceNode::~UDPReceiverDeviceNode()
{
    // Joined here, while the receive loop's object is still whole.
    if (mOpen) Disable();
}

bool UDPReceiverDeviceNode::Open()
{
    // An enable that fails names no interface: the address listened on before is not shown
    // nor saved as where the receiver listens.
    Address.clear();
    bool answer = false;
    if (!EnableToOpenHere(answer)) return answer;
    std::string error;
    if (!OpenReader(SocketKind_Datagram, error))
    {
        if (!mReader->closed) mReader->Close();
        LogAndForward("UDP", LogLevel_Error, "Failed to initialise device: %s", error.c_str());
        mLog.AppendLine("%s", error.c_str());
        return false;
    }
    // The socket on the adapter's address hears what is sent to it; the adapter's network
    // broadcasts (a desk that broadcasts its messages) come on sockets of their own.
    const std::string missing = mReader->AddAdapterBroadcasts();
    // The log of this opening starts here: what it cannot hear is its first line.
    if (mLog.Running) mLog.Clear();
    if (!missing.empty())
    {
        LogAndForward("UDP", LogLevel_Warning, "Device listens on %s but %s", Address.c_str(), missing.c_str());
        mLog.AppendLine("%s\n", missing.c_str());
    }
    mOversized = 0;
    CacheThreadValues();
    mOpen = true;
    mThread = std::thread(&UDPReceiverDeviceNode::ReceiveThread, this);
    return true;
}

void UDPReceiverDeviceNode::ReceiveThread()
{
    while (mOpen) ReceiveLoop();
}

void UDPReceiverDeviceNode::ReceiveLoop()
{
    // The socket answers a datagram's whole length (MSG_TRUNC), so one longer than the buffer
    // is told apart from one that filled it exactly.
    char buffer[kUdpDatagramSize];
    while (mOpen)
    {
        std::memset(buffer, 0, sizeof buffer);
        SocketPeer sender;
        const std::ptrdiff_t n = mReader->ReceiveDatagram(buffer, sizeof buffer, &sender);
        if (!mOpen) return;  // woken by the close
        if (n < 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        if (n == 0)
        {
            mLog.AppendLine("Client is disconnected!\n");
            return;
        }
        if (static_cast<size_t>(n) > kUdpDatagramSize)
        {
            // Cut by the socket: the text would be a fragment, so the datagram is lost whole, as
            // a datagram too long for the receive is.
            ++mOversized;
            continue;
        }
        const std::string text(buffer, strnlen(buffer, static_cast<size_t>(n)));
        const std::string from = sender.family == 0 ? std::string("Device") : PeerAddressText(sender.address, sender.port);
        TakeReceivedText(text, from, "UDPReceiver");
    }
}

void UDPReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    TCPReceiverDeviceNode::ReadDeviceJson(value);
    int port = Port.Value();
    if (ReadJsonInt("Local port", value, port)) Port.SetSilently(port);
}

// ---- UDP sender ---------------------------------------------------------------------------

UDPSenderDeviceNode::UDPSenderDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_UdpSender, position),
      TargetAddress(this, kUdpTargetAddressPropertyId, "127.0.0.1", RecordPropertyChange),
      Hex(this, kNetworkHexPropertyId, false, RecordPropertyChange),
      mWriter(MakeSharedWriter())
{
    AddProperty(&TargetAddress);
    AddProperty(&Hex);
    IsSender = true;
    nodeFlags |= DeviceFlag_CanRunOnMachines;
    Port.SetSilently(kUdpDefaultPort);
}

UDPSenderDeviceNode::~UDPSenderDeviceNode()
{
    if (mOpen) Disable();
}

bool UDPSenderDeviceNode::Open()
{
    if (mOpen) return false;
    mSource.clear();
    bool isLocal = false;
    const bool enabled = Enable(isLocal, mSource, 1);
    if (!enabled || !isLocal)
    {
        mOpen = enabled;
        return enabled;
    }
    std::string error;
    if (!mWriter->Open(TargetAddress.Value(), Port.Value(), SocketKind_Datagram, &error))
    {
        LogAndForward("UDP", LogLevel_Error, "Failed to initialise device: %s", error.c_str());
        mLog.AppendLine("%s", error.c_str());
        return false;
    }
    if (mLog.Running) mLog.Clear();
    mOpen = true;
    return true;
}

void UDPSenderDeviceNode::RefreshStatus()
{
    // A target given by name is looked up after Open, off the frame; one that is not found
    // switches the device off as a failed Open does.
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, [this] {
        if (RunsElsewhere() || mWriter->DatagramTargetState() != Writer::DatagramTarget::Unresolved) return;
        LogAndForward("UDP", LogLevel_Error, "Failed to initialise device: %s", kSocketTextUnresolvedWriter);
        mLog.AppendLine("%s", kSocketTextUnresolvedWriter);
        Disable();
        EnabledState = false;
        Running.Set(false, 0);
    });
}

void UDPSenderDeviceNode::Send(const std::string& text)
{
    if (text.empty() || !mOpen || RunsElsewhere() || LocalMachineIsBackup()) return;
    if (mQueue.size() >= kQueueLimit) return;
    mQueue.push_back(text);
}

void UDPSenderDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (RunsElsewhere() || mQueue.empty()) return;
    if (LocalMachineIsBackup())
    {
        mQueue.clear();
        return;
    }
    // The texts wait for the target's lookup (bounded as the queue is): sent while it runs,
    // they would go nowhere and still be logged as sent.
    if (mWriter->DatagramTargetState() == Writer::DatagramTarget::LookingUp) return;
    for (const std::string& queued : mQueue)
    {
        const std::string text = Hex.Value() ? ToHexString(queued) : queued;
        if (mWriter->SendDatagram(text.data(), text.size()) < 0)
        {
            std::fputs("Failed to send buffer!\n", stdout);
            std::fflush(stdout);
        }
        const std::string shown = TextUpToZero(text);
        mLog.AppendLine("%s\n", shown.c_str());
        if (LogMessages.Value())
            LogMessage("UDPSender", LogLevel_Info, "%s\" sending \"%s\" to \"%s\"", NameText().c_str(), shown.c_str(),
                       PeerAddressText(TargetAddress.Value(), Port.Value()).c_str());
    }
    mQueue.clear();
}

void UDPSenderDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    if (!mOpen) return;
    mWriter->Close();
    mOpen = false;
    mQueue.clear();
}

void UDPSenderDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
            DrawRunningStreamRows("IP", TargetAddress.Value(), Port.Value());
        else
        {
            DrawRunOnSelector(DeviceFamily_Network);
            DrawDeviceAddressField(TargetAddress);
            DrawDevicePortField(*this);
        }
        bool hex = Hex.Value();
        if (ImGui::Checkbox("Send Hex", &hex)) Hex.Set(hex);
        DrawLogEveryMessageOption(*this);
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen)) mLog.Draw(true);
}

void UDPSenderDeviceNode::DrawNodeControls()
{
    DrawDeviceRunCheckbox(*this, "Send");
    DrawDeviceActivity(Running.Value(), "Sending");
}

void UDPSenderDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Member("Target address", TargetAddress.Value());
    writer.Key("Target port");
    writer.Int(Port.Value());
    writer.Member("Name", mWriter->name);
    writer.EndObject();
}

void UDPSenderDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    std::string address;
    if (ReadJsonString("Target address", value, address)) TargetAddress.SetSilently(address);
    int port = 0;
    if (ReadJsonInt("Target port", value, port)) Port.SetSilently(port);
    ReadJsonString("Name", value, mWriter->name);
}
