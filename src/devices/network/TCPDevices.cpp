/*
 * Moves text over TCP with two device nodes, one listening for a client and one connecting to a
 * target. The receiver's thread accepts a client and puts what it reads into a queue, the log and
 * a pending list; the main thread pops the queue and relays the list. The sender uses a thread
 * just for connecting, while Send queues texts and Update writes them without waiting. In both,
 * mOpen tells the thread whether to go on, and closing clears it, shuts the socket down, joins the
 * thread and then closes the socket.
 */
#include "devices/network/TCPDevices.h"

#include "core/object/UndoController.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "devices/LocalMachineRole.h"
#include "remote_net/SocketRecords.h"
#include "ui/UiStyle.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
constexpr int kPaletteActive = 3;
constexpr int kPaletteInactive = 6;
constexpr int kPaletteSendingFailed = 13;
constexpr int kPaletteConnectingFailed = 14;
constexpr int kTcpListenBacklog = 10;
constexpr int kTcpConnectAttempts = 5;
}  // namespace

// ---- TCP receiver -------------------------------------------------------------------------

TCPReceiverDeviceNode::TCPReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : TCPReceiverDeviceNode(id, DeviceType_TcpReceiver, kTcpReceiverDefaultPort, position)
{
}

// Takes the type id and port as parameters, so that the constructor above and other receiver types
// can share this setup with values of their own.
TCPReceiverDeviceNode::TCPReceiverDeviceNode(uint32_t id, int32_t typeId, int32_t defaultPort, const glm::vec2& position)
    : VDeviceNode(id, typeId, position), mReader(MakeSharedReader())
{
    IsSender = false;
    nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit;
    Port.SetSilently(defaultPort);
}

TCPReceiverDeviceNode::~TCPReceiverDeviceNode()
{
    // The thread is woken and joined before any member it uses goes.
    if (mOpen) Disable();
}

// The receive thread works from these copies instead of the properties. They are taken before the
// thread starts and again at each RefreshStatus; the name is a string, so it is exchanged under
// the lock.
void TCPReceiverDeviceNode::CacheThreadValues()
{
    mLogEveryMessage = LogMessages.Value();
    std::lock_guard<std::mutex> lock(mThreadValuesLock);
    mNameForThread = NameText();
}

// True when the caller must open a socket on this machine; otherwise answer is what Open returns.
// If the device runs on another machine, mOpen becomes true without a socket or thread here. If
// enabling fails, both are false. A device already open here also gives false, so no second thread
// is started.
bool TCPReceiverDeviceNode::EnableToOpenHere(bool& answer)
{
    bool isLocal = false;
    std::string source;
    const bool enabled = Enable(isLocal, source, 1);
    // The interface chosen, here or on the machine that runs the device: the "Stream" rows
    // and the saved "Address" show it either way.
    if (enabled) Address = source;
    if (!enabled || !isLocal)
    {
        mOpen = enabled;
        answer = enabled;
        return false;
    }
    answer = false;
    return !mOpen;
}

bool TCPReceiverDeviceNode::Open()
{
    // The address is filled in again by EnableToOpenHere, so a failed enable leaves it empty
    // instead of showing an earlier interface.
    Address.clear();
    bool answer = false;
    if (!EnableToOpenHere(answer)) return answer;
    std::string error;
    bool opened = OpenReader(SocketKind_Stream, error);
    if (opened && !mReader->Listen(kTcpListenBacklog))
    {
        opened = false;
        error = "Failed to listen on socket.\n";
    }
    if (!opened)
    {
        // A socket that was made but not bound or listening is released here.
        if (!mReader->closed) mReader->Close();
        mLog.AppendLine("%s", error.c_str());
        LogAndForward("TCP", LogLevel_Error, "Failed to create reference: %s", error.c_str());
        return false;
    }
    if (mLog.Running) mLog.Clear();
    // The cached values and mOpen are set before the thread starts: AcceptLoop returns at once
    // when it finds mOpen false.
    CacheThreadValues();
    mOpen = true;
    mThread = std::thread(&TCPReceiverDeviceNode::AcceptLoop, this);
    return true;
}

// Address errors arrive as exceptions and other failures as a false result with error filled in;
// callers see both as false with a reason.
bool TCPReceiverDeviceNode::OpenReader(int32_t kind, std::string& error)
{
    try
    {
        return mReader->Open(Address, Port.Value(), kind, &error);
    }
    catch (const SocketAddressError& e)
    {
        error = e.what();
        return false;
    }
}

// Serves one client at a time. The next accept comes after the current client has left, so further
// clients wait in the listen backlog meanwhile.
void TCPReceiverDeviceNode::AcceptLoop()
{
    while (mOpen)
    {
        if (mReader->Accept() < 0)
        {
            // A failed accept is tried again while open; a short pause keeps a persistent
            // failure (no file descriptors left) from spinning.
            if (mOpen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        mConnected = true;
        ReceiveFromClient();
        mReader->CloseClient();
        mConnected = false;
    }
}

// Reads until the client leaves or the socket fails. TCP carries a stream without message limits,
// so a piece read here may hold part of a sent text or several of them, and each piece is passed
// on as it came.
void TCPReceiverDeviceNode::ReceiveFromClient()
{
    char buffer[kTcpReceiveSize + 1];
    std::ptrdiff_t n = 0;
    while (true)
    {
        std::memset(buffer, 0, sizeof buffer);
        n = mReader->ReceiveFromClient(buffer, kTcpReceiveSize);
        if (n <= 0) break;
        const SocketPeer peer = mReader->ClientPeer();
        // The length is given explicitly, so zero bytes within the data do not cut it short.
        TakeReceivedText(std::string(buffer, static_cast<size_t>(n)), PeerAddressText(peer.address, peer.port), "TCPReceiver");
    }
    // Zero bytes mean that the peer closed its side; a negative result is an error and is not
    // logged as a disconnect. mOpen is tested because closing the device here also ends the read.
    if (n == 0 && mOpen) mLog.AppendLine("Client has been disconnected.\n");
}

// Runs on the receive thread. The queue and the relay get the bytes whole, while the logs show
// them up to the first zero byte. A full queue drops the text for readers on this machine, but it
// is still logged and offered to the relay.
void TCPReceiverDeviceNode::TakeReceivedText(const std::string& bytes, const std::string& from, const char* category)
{
    const std::string shown = TextUpToZero(bytes);
    if (mLogEveryMessage)
    {
        std::string name;
        {
            // The lock covers just the copy of the name, so the main thread does not wait while
            // the message is logged.
            std::lock_guard<std::mutex> lock(mThreadValuesLock);
            name = mNameForThread;
        }
        LogMessage(category, LogLevel_Info, "%s\" received \"%s\" from \"%s\"", name.c_str(), shown.c_str(), from.c_str());
    }
    if (!mQueue.Push(bytes, ApplicationFrameNumber()))
        mLog.AppendLine("Queue full: a text of %zu bytes was dropped.\n", bytes.size());
    mLog.AppendLine("%s\n", shown.c_str());
    std::lock_guard<std::mutex> lock(mThreadValuesLock);
    // Only what the main thread can relay before the next device frame is kept.
    if (mPendingRelay.size() < TextReceiveQueue::kDefaultLimit) mPendingRelay.push_back(bytes);
}

// The list is swapped out under the lock and sent without it, so the receive thread can add texts
// while the relay is sending.
void TCPReceiverDeviceNode::RelayPending()
{
    std::vector<std::string> pending;
    {
        std::lock_guard<std::mutex> lock(mThreadValuesLock);
        pending.swap(mPendingRelay);
    }
    // Tested after the swap: texts that arrived while the relay was off are dropped here and not
    // sent late once it is turned on.
    if (!RelayActive) return;
    for (const std::string& bytes : pending) RelayText(bytes);
}

void TCPReceiverDeviceNode::RefreshStatus()
{
    CacheThreadValues();
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, nullptr);
}

void TCPReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    RelayPending();
}

// Push, Retire and Pop are given the same application frame number, so the queue measures the age
// of its texts by a single clock.
void TCPReceiverDeviceNode::OnFrameStart() { mQueue.Retire(ApplicationFrameNumber()); }

std::string TCPReceiverDeviceNode::PopMessage() { return mQueue.Pop(ApplicationFrameNumber()); }

bool TCPReceiverDeviceNode::HandleMessage(const std::string& text)
{
    // Relayed text is queued whole, as the Primary's receiver queued it, so a Read TCP node
    // reads the same bytes on every machine; the log shows it up to its first zero byte.
    mQueue.Push(text, ApplicationFrameNumber());
    mLog.AppendLine("%s\n", TextUpToZero(text).c_str());
    return true;
}

// Can be called again without effect on the socket, since a closed device returns early. A device
// that runs elsewhere has mOpen set but no thread, hence the joinable test.
void TCPReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    if (!mOpen) return;
    // Cleared before the shutdown: a thread woken while this was still true would go back to
    // accepting.
    mOpen = false;
    // Shut down first: that wakes the accept or receive the thread waits in; then join, then
    // close the sockets nobody uses any more.
    mReader->Shutdown();
    if (mThread.joinable()) mThread.join();
    mReader->Close();
    mConnected = false;
}

int32_t TCPReceiverDeviceNode::BoundPort() const { return mReader->BoundPort(); }

void TCPReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // While the device runs its address and port are shown as text; the fields to change them
        // appear when it is stopped.
        if (Running.Value())
            DrawRunningStreamRows("IP", Address, Port.Value());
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

void TCPReceiverDeviceNode::DrawNodeControls()
{
    DrawDeviceRunCheckbox(*this, "Receive");
    DrawDeviceActivity(IsRunning(), "Receiving");
}

void TCPReceiverDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Member("Address", Address);
    writer.Key("Local Port");
    writer.Int(Port.Value());
    writer.Member("Name", mReader->Name());
    writer.EndObject();
}

void TCPReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    ReadJsonString("Address", value, Address);
    int port = Port.Value();
    // A missing key leaves the port as it is, so the constructor's default holds for files without
    // it.
    if (ReadJsonInt("Local Port", value, port)) Port.SetSilently(port);
    std::string name;
    if (ReadJsonString("Name", value, name)) mReader->SetName(name);
}

// ---- TCP sender ---------------------------------------------------------------------------

TCPSenderDeviceNode::TCPSenderDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_TcpSender, position),
      TargetAddress(this, kTcpTargetAddressPropertyId, "127.0.0.1", RecordPropertyChange),
      TargetPort(this, kTcpTargetPortPropertyId, kTcpSenderDefaultPort, RecordPropertyChange),
      Hex(this, kNetworkHexPropertyId, false, RecordPropertyChange),
      mWriter(MakeSharedWriter())
{
    AddProperty(&TargetAddress);
    AddProperty(&TargetPort);
    AddProperty(&Hex);
    IsSender = true;
    nodeFlags |= DeviceFlag_CanRunOnMachines;
}

TCPSenderDeviceNode::~TCPSenderDeviceNode()
{
    // The thread is tested as well as mOpen, because destroying a std::thread that is still
    // joinable ends the program.
    if (mOpen || mConnectThread.joinable()) Close();
}

// A failed send counts as running: the connection is kept, and a later send that succeeds sets the
// state back to Sending.
bool TCPSenderDeviceNode::IsRunning()
{
    const int state = mState.load();
    return state == TcpSenderState_Connected || state == TcpSenderState_Sending || state == TcpSenderState_SendingFailed;
}

// True means that connecting has begun, not that it worked. The outcome arrives later through
// mState, which RefreshStatus reads.
bool TCPSenderDeviceNode::Open()
{
    if (mOpen) return false;
    mSource.clear();
    bool isLocal = false;
    const bool enabled = Enable(isLocal, mSource, 1);
    if (!enabled || !isLocal)
    {
        // On another machine the device counts as open here, with no writer prepared and no thread
        // started.
        mOpen = enabled;
        return enabled;
    }
    mState = TcpSenderState_Inactive;
    std::string error;
    // The target is looked up by the connect thread: a slow name server never holds the frame.
    if (!mWriter->Prepare(TargetAddress.Value(), TargetPort.Value(), &error))
    {
        LogAndForward("TCP", LogLevel_Error, "Failed to initialize device: %s", error.c_str());
        mLog.AppendLine("%s", error.c_str());
        return false;
    }
    if (mLog.Running) mLog.Clear();
    // The attempts, the flag and the state are set before the thread starts, since ConnectLoop
    // reads and changes them from then on.
    mAttempts = kTcpConnectAttempts;
    mUnresolved = false;
    mState = TcpSenderState_Connecting;
    mOpen = true;
    mConnectThread = std::thread(&TCPSenderDeviceNode::ConnectLoop, this);
    return true;
}

// Tries up to mAttempts times and stops early on success, on a name that does not resolve, or when
// closing. mState is written last, because RefreshStatus takes a final state as the sign that it
// can join this thread.
void TCPSenderDeviceNode::ConnectLoop()
{
    bool connected = false;
    while (mAttempts > 0)
    {
        const Writer::ConnectResult result = mWriter->Connect();
        if (result == Writer::ConnectResult::Unresolved)
        {
            mUnresolved = true;
            break;
        }
        if (result == Writer::ConnectResult::Connected)
        {
            // This flag is what lets Send and Update through, so nothing is queued or written
            // while the connection is still being made.
            mWriter->connected = true;
            connected = true;
            break;
        }
        std::fputs("Failed to connect!\n", stdout);
        std::fflush(stdout);
        --mAttempts;
        if (!mOpen) break;  // closing
    }
    if (connected)
    {
        EnabledState = true;
        mLog.AppendLine("Connected!\n");
        mState = TcpSenderState_Connected;
    }
    else
    {
        mLog.AppendLine("Connecting failed!\n");
        mState = TcpSenderState_ConnectingFailed;
    }
}

// Does nothing once the thread has been joined, so RefreshStatus can call it again and again while
// the state stays Connected.
void TCPSenderDeviceNode::JoinConnectThread()
{
    if (mConnectThread.joinable()) mConnectThread.join();
}

void TCPSenderDeviceNode::RefreshStatus()
{
    // Read once and kept: Close sets mState back to Inactive, so the test for an unresolved target
    // below would fail if it read the member again.
    const int state = mState.load();
    if (state == TcpSenderState_Connected || state == TcpSenderState_ConnectingFailed) JoinConnectThread();
    if (state == TcpSenderState_ConnectingFailed) Close();
    // A target that does not resolve switches the device off, as a failed open does.
    if (state == TcpSenderState_ConnectingFailed && mUnresolved.exchange(false))
    {
        LogAndForward("TCP", LogLevel_Error, "Failed to initialize device: %s", kSocketTextUnresolvedWriter);
        mLog.AppendLine("%s", kSocketTextUnresolvedWriter);
        EnabledState = false;
        Running.Set(false);
    }
    RunDeviceEnableStep(*this, mOpen, [this] { return Open(); }, nullptr);
}

// Only queues; Update does the sending. A text that comes while there is no connection is dropped,
// not kept for later, and so is one that finds the queue full, which leaves the order of the
// queued texts unchanged.
void TCPSenderDeviceNode::Send(const std::string& text)
{
    if (text.empty() || !mOpen || !mWriter->connected || RunsElsewhere() || LocalMachineIsBackup()) return;
    if (mQueue.size() >= kQueueLimit) return;
    mQueue.push_back(text);
}

void TCPSenderDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!mWriter->connected || RunsElsewhere() || (mQueue.empty() && mUnsent.empty())) return;
    // A backup machine discards what it holds, so texts queued before it took that role are not
    // sent if it later leaves it.
    if (LocalMachineIsBackup())
    {
        mQueue.clear();
        mUnsent.clear();
        return;
    }
    // This runs on the main thread: the socket takes what it has room for, and a peer that
    // reads slowly, or not at all, leaves the rest waiting for a later frame instead of
    // holding this one. A text the socket took only part of goes on first, so that the
    // stream carries every text whole and in order.
    const auto failed = [this] {
        mState = TcpSenderState_SendingFailed;
        mQueue.clear();
        mUnsent.clear();
    };
    if (!mUnsent.empty())
    {
        // If 10 bytes were left and the socket takes 4, the remaining 6 stay in mUnsent and the
        // queue is not touched in this frame.
        const int32_t n = mWriter->SendWithoutWaiting(mUnsent.data(), mUnsent.size());
        if (n < 0) return failed();
        mUnsent.erase(0, static_cast<size_t>(n));
        if (!mUnsent.empty()) return;
    }
    // Counts the texts that are finished with. They are erased together after the loop, so the
    // indices stay valid while it runs.
    size_t done = 0;
    for (; done < mQueue.size(); ++done)
    {
        const std::string& queued = mQueue[done];
        // The conversion happens at sending, so a change of the option also affects texts already
        // queued. What waits in mUnsent was converted before and goes on in that form.
        const std::string text = Hex.Value() ? ToHexString(queued) : queued;
        const int32_t n = mWriter->SendWithoutWaiting(text.data(), text.size());
        if (n < 0) return failed();
        // done is not raised here, so this text stays at the front of the queue and is tried again
        // in a later frame.
        if (n == 0) break;  // no room now
        mState = TcpSenderState_Sending;
        const std::string shown = TextUpToZero(text);
        mLog.AppendLine("%s\n", shown.c_str());
        if (LogMessages.Value())
            LogMessage("TCPSender", LogLevel_Info, "%s\" sending \"%s\" to \"%s\"", NameText().c_str(), shown.c_str(),
                       PeerAddressText(TargetAddress.Value(), TargetPort.Value()).c_str());
        if (static_cast<size_t>(n) < text.size())
        {
            // With 4 bytes of a 10-byte text taken, the last 6 move to mUnsent. The text then
            // counts as done, since keeping it in the queue would send its beginning twice.
            mUnsent = text.substr(static_cast<size_t>(n));
            ++done;
            break;
        }
    }
    mQueue.erase(mQueue.begin(), mQueue.begin() + static_cast<std::ptrdiff_t>(done));
}

// Also used to clean up after a failed connect and by the destructor, so it must work with or
// without a socket and a thread.
void TCPSenderDeviceNode::Close()
{
    NoteDeviceDisabled(*this);
    // A connect still under way ends at once; the thread is joined before the socket closes.
    mWriter->Shutdown();
    const bool wasOpen = mOpen;
    // Cleared before the join, so that ConnectLoop gives up after the attempt under way and does
    // not use up the rest.
    mOpen = false;
    JoinConnectThread();
    if (wasOpen || mWriter->Socket() >= 0) mWriter->Close();
    // Set after the join, because the connect thread writes its own final state as it ends and
    // would overwrite this one.
    mState = TcpSenderState_Inactive;
    mQueue.clear();
    mUnsent.clear();
}

void TCPSenderDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
            DrawRunningStreamRows("IP", TargetAddress.Value(), TargetPort.Value());
        else
        {
            DrawRunOnSelector(DeviceFamily_Network);
            DrawDeviceAddressField(TargetAddress);
            DrawDevicePortField(TargetPort);
        }
        bool hex = Hex.Value();
        // Unlike the target, this option can be changed while the device runs; Update reads it for
        // each text it takes from the queue.
        if (ImGui::Checkbox("Send Hex", &hex)) Hex.Set(hex);
        DrawLogEveryMessageOption(*this);
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen)) mLog.Draw(true);
}

void TCPSenderDeviceNode::DrawNodeControls()
{
    DrawDeviceRunCheckbox(*this, "Send");
    ImGui::SameLine();
    switch (State())
    {
    case TcpSenderState_Connecting: ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.2f, 1.0f), "Connecting ..."); break;
    case TcpSenderState_Connected: TextPaletteColor(kPaletteActive, "Connected"); break;
    case TcpSenderState_Sending: TextPaletteColor(kPaletteActive, "Sending"); break;
    case TcpSenderState_SendingFailed: TextPaletteColor(kPaletteSendingFailed, "Sending failed"); break;
    case TcpSenderState_ConnectingFailed: TextPaletteColor(kPaletteConnectingFailed, "Connecting failed"); break;
    default: TextPaletteColor(kPaletteInactive, "Inactive"); break;
    }
}

void TCPSenderDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Member("Target address", TargetAddress.Value());
    writer.Key("Target port");
    writer.Int(TargetPort.Value());
    writer.Member("Name", mWriter->name);
    writer.Key("Hex");
    writer.Bool(Hex.Value());
    writer.EndObject();
}

// Keys that are absent leave the current values, so the defaults from the constructor remain for
// them.
void TCPSenderDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    std::string address;
    if (ReadJsonString("Target address", value, address)) TargetAddress.SetSilently(address);
    int port = 0;
    if (ReadJsonInt("Target port", value, port)) TargetPort.SetSilently(port);
    ReadJsonString("Name", value, mWriter->name);
    // The object test comes first, as rapidjson asserts when HasMember is asked of another kind of
    // value. Anything but a JSON true, a number 1 for instance, switches the option off.
    if (value.IsObject() && value.HasMember("Hex")) Hex.SetSilently(value["Hex"].IsTrue());
}
