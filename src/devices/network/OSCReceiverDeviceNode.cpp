#include "devices/network/OSCReceiverDeviceNode.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceSourceList.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "devices/DeviceTypes.h"
#include "devices/network/OscAddressPattern.h"
#include "devices/network/OscCodec.h"
#include "devices/network/OscNetwork.h"
#include "devices/network/vxReceiverUDP.h"

#include <imgui.h>

#include <algorithm>

namespace
{
constexpr const char* kTypeName = "OSCReceiver";
}

OSCReceiverDeviceNode::OSCReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_OscReceiver, position)
{
    IsSender = false;
    nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit;
    Port.SetSilently(kOscReceiverDefaultPort);
}

OSCReceiverDeviceNode::~OSCReceiverDeviceNode()
{
    if (mReceiver) mReceiver->Close();
    mReceiver.reset();
}

int OSCReceiverDeviceNode::BoundPort() const { return mReceiver ? mReceiver->LocalEndpoint().port() : 0; }

bool OSCReceiverDeviceNode::Open()
{
    // The run-on selection names a network adapter: the source handed back is the address of
    // the interface to bind, here or on the machine that runs the device.
    bool isLocal = false;
    std::string source;
    if (!Enable(isLocal, source, DeviceFamily_Network)) return false;
    mAddress = source;
    if (!isLocal)
    {
        mOpen = true;
        return true;
    }
    std::string error;
    boost::asio::ip::udp::endpoint local;
    if (!MakeOscEndpoint(mAddress, Port.Value(), local, error))
    {
        AppendLog("Failed to start.\n" + error + "\n");
        LogMessage("OSC", LogLevel_Error, "Failed to initialize device: %s", error.c_str());
        return false;
    }
    auto receiver = std::make_shared<vxReceiverUDP>(Latency);
    if (!receiver->Bind(local, error))
    {
        AppendLog("Failed to start.\n" + error + "\n");
        LogMessage("OSC", LogLevel_Error, "Failed to initialize device: %s", error.c_str());
        return false;
    }
    mReceiver = receiver;
    // A transient receive error (a controller that went away answering with port-unreachable,
    // an interrupted call, buffers short for a moment) leaves the socket sound: reception goes
    // on. Any other error ends it until the device is opened again.
    mReceiver->HandleReceive(&vxReceiverUDP::IsTransientReceiveError);
    ClearLog();
    // The socket on the adapter's address hears what is sent to it; the adapter's network
    // broadcasts (a desk or tablet that broadcasts its OSC) come on sockets of their own. What
    // this opening cannot hear is the first line of its log.
    if (!receiver->BroadcastProblem().empty())
    {
        AppendLog(receiver->BroadcastProblem() + "\n");
        LogMessage("OSC", LogLevel_Warning, "Device listens on %s but %s", mAddress.c_str(),
                   receiver->BroadcastProblem().c_str());
    }
    mOpen = true;
    return true;
}

void OSCReceiverDeviceNode::RefreshStatus()
{
    // A failed open switches Running off as an edit, so the undo history and the cluster's
    // copies of this device show it off too rather than listening on a port it never bound.
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, [this] { StepFrame(); });
}

void OSCReceiverDeviceNode::StepFrame()
{
    if (mReceiver)
    {
        mReceiver->AdvanceFrame();
        std::string text;
        if (!mReceiver->FormatMessages(text) || text.empty()) return;
        ClearLog();
        AppendLog(text);
        if (LogMessages.Value())
        {
            std::string oneLine = text;
            std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
            LogMessage(kTypeName, LogLevel_Info, "%s\" received \"%s\" from \"%s\"", NameText().c_str(),
                       oneLine.c_str(), "Someone");
        }
        return;
    }
    if (mReadableRelayed.empty()) return;
    const std::string text = FormatRelayedMessages(mReadableRelayed);
    if (text.empty()) return;
    ClearLog();
    AppendLog(text);
}

void OSCReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    mReadableRelayed.clear();
    mRelayedPatterns.clear();
    if (Running.Value() && !mReceiver) mReadableRelayed = mIncomingRelayed;
    mIncomingRelayed.clear();
    // A peer's relayed frame is outside input like a datagram: it offers the lookups as many
    // patterns as a frame received here does.
    for (std::size_t i = 0; i < mReadableRelayed.size() && mRelayedPatterns.size() < vxReceiverUDP::kFramePatternLimit; ++i)
        if (IsOscAddressPattern(mReadableRelayed[i].address)) mRelayedPatterns.push_back(i);
    if (!RelayActive || !mReceiver) return;
    const std::string text = SerializeMessages(mReceiver->DeliveredFrame());
    if (!text.empty()) RelayData(text);
}

bool OSCReceiverDeviceNode::HandleMessage(const std::string& text) { return ParseRelayedMessages(text); }

bool OSCReceiverDeviceNode::ParseRelayedMessages(const std::string& text)
{
    return ParseOscRelay(text, mIncomingRelayed);
}

std::string OSCReceiverDeviceNode::SerializeMessages(const std::vector<OscMessage>& messages)
{
    return SerializeOscRelay(messages);
}

std::string OSCReceiverDeviceNode::FormatRelayedMessages(const std::vector<OscMessage>& messages)
{
    return FormatOscMessages(messages);
}

void OSCReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    if (mOpen && mReceiver)
    {
        // The closing flag makes a completion already queued change nothing; the queued
        // completion holds the receiver until it has run.
        mReceiver->Close();
        mReceiver.reset();
    }
    mOpen = false;
}

bool OSCReceiverDeviceNode::FindMessage(const std::string& address, OscMessage& out)
{
    if (mReceiver) return mReceiver->FindMessage(address, out);
    // The relayed frame answers by the same rule as the delivered one.
    std::size_t exact = kNoOscMessage;
    for (std::size_t i = 0; i < mReadableRelayed.size() && exact == kNoOscMessage; ++i)
        if (!mReadableRelayed[i].address.empty() && mReadableRelayed[i].address == address) exact = i;
    const std::size_t first = FirstOscMessageFor(mReadableRelayed, exact, mRelayedPatterns, address);
    if (first == kNoOscMessage) return false;
    out = mReadableRelayed[first];
    return true;
}

std::vector<OscMessage> OSCReceiverDeviceNode::DeliveredFrame() const
{
    return mReceiver ? mReceiver->DeliveredFrame() : std::vector<OscMessage>();
}

bool OSCReceiverDeviceNode::HistoryEmpty() const { return !mReceiver || mReceiver->HistoryEmpty(); }

void OSCReceiverDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Address");
    writer.String(mAddress);
    writer.Key("Local Port");
    writer.Int(Port.Value());
    writer.Key("Latency");
    writer.Int(Latency);
    writer.EndObject();
}

void OSCReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    ReadJsonString("Address", value, mAddress);
    int number = 0;
    if (ReadJsonInt("Local Port", value, number)) Port.SetSilently(number);
    if (ReadJsonInt("Latency", value, number)) Latency = number;
}

void OSCReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
            DrawRunningStreamRows("Address", mAddress, Port.Value());
        else
        {
            DrawRunOnSelector(DeviceFamily_Network);
            DrawDevicePortField(*this);
        }
        DrawLogEveryMessageOption(*this);
        DrawTransmitOption();
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen)) mLog.Draw(true);
}

void OSCReceiverDeviceNode::DrawNodeControls()
{
    DrawDeviceRunCheckbox(*this, "Receive");
    DrawDeviceActivity(Running.Value(), "Receiving");
}
