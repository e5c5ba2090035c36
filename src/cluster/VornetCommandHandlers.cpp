// What this machine does with the commands it receives: the Primary carries out and relays what
// the machines of its group send it, every other machine obeys its own Primary. A message is
// cut at every "|"; a command name is followed by its payload pieces. Everything in a message
// is outside input: counts and ids are parsed strictly, JSON through the outside-input parser,
// and a command whose pieces are missing ends the message.
#include "cluster/MachineEntry.h"
#include "cluster/MachineInfoJson.h"
#include "cluster/MachineList.h"
#include "cluster/VornetConnection.h"
#include "cluster/VornetCommandText.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetPayloads.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"

#include "assets/VAsset.h"
#include "core/object/LiveEdits.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/UndoRecordSender.h"
#include "core/object/VXObject.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/TextConversion.h"
#include "devices/DeviceController.h"
#include "devices/network/TextRelay.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/VNodeInputOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform/OutsideJson.h"
#include "stage/SceneRoot.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr int kReceivedUnknown = VornetCommandCount;
constexpr int64_t kAssetPresenceRoundNs = 500'000'000;
constexpr int kAssetPresenceRounds = 4;

std::vector<std::string> SplitReceivedMessage(const std::string& message)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;)
    {
        const size_t bar = message.find('|', start);
        pieces.push_back(message.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return pieces;
}

// A decimal count from a peer: digits only, within int32. False leaves value alone.
bool ParseReceivedCount(const std::string& text, int32_t& value)
{
    int32_t parsed = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, parsed);
    if (error != std::errc() || at != end || text.empty() || parsed < 0) return false;
    value = parsed;
    return true;
}

// The payload of Message: {"type": level, "text": text} and a line break, the text cut as
// every Message's is (a report may quote a peer's text of any length). A "|" in the text
// travels as its JSON escape, so that it cannot cut the message.
std::string ReceivedReportPayload(int level, const std::string& text)
{
    return RelayFrameText(BuildMessagePayloadText(level, text)) + "\n";
}

const char* ReceivedCommandName(int command)
{
    const char* name = VornetCommandName(command);
    return name ? name : "";
}

// Levels a peer names outside the logger's own are logged as warnings.
int ReceivedLogLevel(int level) { return level >= LogLevel_Info && level <= LogLevel_User ? level : LogLevel_Warning; }

// The object count a peer's record was made with, and the restart of its consistency stopwatch.
void NoteReceivedCount(VorexaDeviceNode& entry, const std::string& countText, int64_t nowNs)
{
    entry.consistencyStartNs = nowNs;
    int32_t count = 0;
    if (ParseReceivedCount(countText, count))
        entry.reportedObjectCount = count;
    else
        LogMessage("Vornet", LogLevel_Warning, "Ignored an object count that is not a number from \"%s (%s)\"",
                   entry.Name().c_str(), entry.DataAddr().c_str());
}

// Plays a peer's undo record as a cluster message; true when it applied.
bool ApplyReceivedRecord(const std::string& direction, const std::string& record, const VorexaDeviceNode& sender)
{
    UndoController* undo = GetUndoController();
    if (undo) undo->SetCurrentStage(UndoStage_ClusterMessage);
    ScopedUndoRecordSender from(&sender);
    return ApplyUndoRecord(record, direction == "U");
}

void AfterReceivedRecord()
{
    if (UndoController* undo = GetUndoController(); undo && !undo->InTransaction()) undo->TakeObjectCountSnapshot();
}

// The entry is still the sender's: listed, and with the sender's address. A record that removed
// the sender and made another machine's entry may have put the new one in the removed one's
// memory; that entry is not the sender.
bool StillListed(const VorexaDeviceNode* entry, const std::string& address)
{
    const auto& entries = GetMachineList().Entries();
    return std::any_of(entries.begin(), entries.end(), [entry, &address](const std::unique_ptr<VorexaDeviceNode>& e) {
        return e.get() == entry && e->DataAddr() == address;
    });
}

// An Update at pieces[at] is followed by its direction, count and record: the record is played
// and the sender's object count noted. False when the message ends before them (nothing is
// applied). A truncated message or a record that does not apply sets failed; the record is
// counted in failedRecords. A record may remove the sender's own entry (a machine's undo of its
// discovery, relayed to the group): senderGone is then set, and the entry is not touched again.
bool ApplyReceivedUpdate(const std::vector<std::string>& pieces, size_t at, VorexaDeviceNode& sender, int64_t nowNs,
                         size_t& failedRecords, bool& failed, bool& senderGone)
{
    if (at + 3 >= pieces.size())
    {
        failed = true;
        return false;
    }
    const std::string address = sender.DataAddr();
    if (!ApplyReceivedRecord(pieces[at + 1], pieces[at + 3], sender))
    {
        ++failedRecords;
        failed = true;
    }
    if (!StillListed(&sender, address))
    {
        senderGone = true;
        LogMessage("Vornet", LogLevel_Warning, "A record from \"%s\" removed its own machine entry: the rest of its message is left",
                   address.c_str());
        return true;
    }
    NoteReceivedCount(sender, pieces[at + 2], nowNs);
    return true;
}

struct ReceivedEventSenderScope
{
    ReceivedEventSenderScope(VornetController& c, const VorexaDeviceNode& sender) : controller(c), previous(c.objectEventSender)
    {
        c.objectEventSender = &sender;
    }
    ~ReceivedEventSenderScope() { controller.objectEventSender = previous; }
    VornetController& controller;
    const VorexaDeviceNode* previous;
};

// The controller's clock when a test steps it, else the machine list's, else the steady clock:
// the entries' stopwatches are read against the machine list's.
int64_t ReceivedNow(const std::function<int64_t()>& own)
{
    if (own) return own();
    if (const auto& list = GetMachineList().nowNs) return list();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ReceivedSyncSessionExists()
{
    VorsyncController* sync = GetVorsyncController();
    return sync && sync->Session();
}

// FadeUP, FadeDOWN, VolUP, VolDOWN: one step of the outputs' master opacity or volume.
// The Primary announced the end of this machine's link: the link ends as expected, no failure.
void TakePrimaryDisconnecting(VorexaDeviceNode& local)
{
    LogMessage("Vornet", LogLevel_Info, "Primary disconnecting");
    local.disconnectMemo = kMemoExpected;
    local.Disconnect();
}

void StepOutputs(int command)
{
    VideoOutputController* outputs = GetVideoOutputController();
    if (!outputs) return;
    if (command == VornetCommand_FadeUP) outputs->FadeUp();
    else if (command == VornetCommand_FadeDOWN) outputs->FadeDown();
    else if (command == VornetCommand_VolUP) outputs->VolumeUp();
    else outputs->VolumeDown();
}
}  // namespace

namespace
{
// The commands sent many to a frame (each forwarding device's data, live edits, undo records,
// object events) and the routine questions, answers and reports: a message that starts with one
// may be followed by the next in the same frame step, on either end of a link. Any other command
// (a project to open, a role swap, a disconnect, a save, a transfer request) ends its machine's
// share of the step, so that it still acts alone in its step.
bool FollowedInTheSameStep(const std::string& message)
{
    switch (VornetController::CommandIndex(std::string_view(message).substr(0, message.find('|'))))
    {
    case VornetCommand_DDD:
    case VornetCommand_RealtimeChange:
    case VornetCommand_Update:
    case VornetCommand_VXObjectEvent:
    case VornetCommand_RSDC:
    case VornetCommand_DataGet:
    case VornetCommand_DataInfo:
    case VornetCommand_RTI: return true;
    default: return false;
    }
}
}  // namespace

// ---- on the Primary ---------------------------------------------------------------------------

bool VornetController::HandleMachineCommand(const std::string& message, VorexaDeviceNode& sender)
{
    const std::vector<std::string> pieces = SplitReceivedMessage(message);
    const int64_t now = ReceivedNow(nowNs);
    bool parseFailed = false;
    size_t failedRecords = 0;
    // Copies: a reply handled on the way may rewrite the entry.
    const std::string senderName = sender.Name();
    const std::string senderAddress = sender.DataAddr();
    const char* name = senderName.c_str();
    const char* address = senderAddress.c_str();
    const std::string none;

    size_t p = 0;
    bool stop = false;
    while (p < pieces.size() && !stop)
    {
        const int command = CommandIndex(pieces[p]);
        const std::string& payload = p + 1 < pieces.size() ? pieces[p + 1] : none;
        size_t used = 2;
        switch (command)
        {
        case kReceivedUnknown:
        case VornetCommand_DataGet:
        case VornetCommand_DDD: stop = true; continue;
        case VornetCommand_DataInfo:
            HandleMachineReply(VornetCommand_DataInfo, payload, sender);
            sender.needsDataInfo = true;
            break;
        case VornetCommand_RealtimeChange:
            if (!ApplyLiveEditsMessage(payload)) parseFailed = true;
            RelayToGroup(command, payload, &sender);
            break;
        case VornetCommand_RSDC: RelayToGroup(command, payload, nullptr); break;
        case VornetCommand_Update:
        {
            bool senderGone = false;
            GetMachineList().TakeRefusedRights();
            if (!ApplyReceivedUpdate(pieces, p, sender, now, failedRecords, parseFailed, senderGone))
            {
                stop = true;
                continue;
            }
            // The group hears the record all the same, unless it asked for rights only this
            // machine gives: the others would take them from the Primary's hand. A sender the
            // record removed is no longer there to be left out, nor to send anything more.
            if (GetMachineList().TakeRefusedRights())
                LogMessage("Vornet", LogLevel_Warning, "A record from \"%s (%s)\" asked for rights: not passed on", name, address);
            else
            {
                // Any direction but "U" was played as a redo: the group hears it as one, so every
                // machine plays what this one played.
                const std::string direction = pieces[p + 1] == "U" ? "U" : "R";
                RelayToGroup(command, direction + "|" + pieces[p + 2] + "|" + pieces[p + 3], senderGone ? nullptr : &sender);
            }
            AfterReceivedRecord();
            idCheckRequested = true;
            if (senderGone)
            {
                stop = true;
                continue;
            }
            used = 4;
            break;
        }
        case VornetCommand_JoinSyncSession:
        {
            VorsyncController* sync = GetVorsyncController();
            VorsyncSession* session = sync ? sync->Session() : nullptr;
            if (session && sender.IsConnected(true) && session->AddMember(sender))
                LogMessage("Vorsync", LogLevel_Info, "\"%s (%s)\" added to Vorsync.", name, address);
            break;
        }
        case VornetCommand_VXObjectEvent:
        {
            ReceivedEventSenderScope scope(*this, sender);
            HandleObjectEvent(payload);
            break;
        }
        case VornetCommand_RTI: HandleRealtimeInfo(payload, sender); break;
        default:
        {
            LogMessage("Vornet", LogLevel_Info, "Received: \"%s\" from \"%s (%c) (%s)\"", ReceivedCommandName(command), name,
                       MachineRoleLetter(sender.NodeRole()), address);
            switch (command)
            {
            case VornetCommand_Test:
            case VornetCommand_Disconnect:
            case VornetCommand_RoleSwap: break;
            case VornetCommand_GetDisplays:
            case VornetCommand_GetDevices:
            case VornetCommand_IDCheck:
            case VornetCommand_AutoBlend:
            case VornetCommand_GenUEConfigFile:
            case VornetCommand_GenUECommand:
            case VornetCommand_LaunchUE:
            case VornetCommand_KillUE: stop = true; continue;
            case VornetCommand_OpenProject:
            case VornetCommand_DisplaysInfo:
            case VornetCommand_DevicesInfo:
            case VornetCommand_OpenConf: HandleMachineReply(command, payload, sender); break;
            case VornetCommand_Message: HandleMessageCommand(payload, sender); break;
            case VornetCommand_Save:
            {
                // The Primary carries out what the machines of its own group ask of the project,
                // and the group follows a save it tried, failed or not. A Save it refused (another
                // project's name, a name that is no bare project file) goes no further: the
                // machines would take it as the Primary's and leave their project for that one.
                const VornetCommandOutcome outcome = receivedLinks.projectCommand
                                                         ? receivedLinks.projectCommand(command, payload, true)
                                                         : VornetCommandOutcome::Failed;
                if (outcome == VornetCommandOutcome::Refused) break;
                if (outcome == VornetCommandOutcome::Failed)
                    LogMessage("Vornet", LogLevel_Warning, "Couldn't save project file \"%s\"", payload.c_str());
                RelayToGroup(command, payload, &sender);
                break;
            }
            case VornetCommand_Okul:
                if (!receivedLinks.okulRequest || !receivedLinks.okulRequest(payload, sender)) parseFailed = true;
                break;
            case VornetCommand_LeaveSyncSession:
                if (VorsyncController* sync = GetVorsyncController()) sync->RemoveMember(sender.syncConnection.get());
                break;
            case VornetCommand_CreateSync:
                if (VorsyncController* sync = GetVorsyncController(); sync && !sync->Session())
                    sync->Start(!enabled || GetMachineList().Local().NodeRole() == MachineRole_Primary);
                break;
            case VornetCommand_DestroySync:
                if (VorsyncController* sync = GetVorsyncController(); sync && sync->Session()) sync->EndSession();
                break;
            case VornetCommand_SnapshotsRestore:
            case VornetCommand_SnapshotsRename:
            case VornetCommand_SnapshotsDelete:
            case VornetCommand_AssetReload:
            case VornetCommand_AssetPresence:
                if (receivedLinks.projectCommand && receivedLinks.projectCommand(command, payload, true) == VornetCommandOutcome::Done)
                    RelayToGroup(command, payload, nullptr);
                break;
            case VornetCommand_FadeUP:
            case VornetCommand_FadeDOWN:
            case VornetCommand_VolUP:
            case VornetCommand_VolDOWN:
                StepOutputs(command);
                RelayToGroup(command, payload, nullptr);
                break;
            case VornetCommand_Disconnecting:
                sender.disconnectMemo = 5;
                SendSimpleCommand(VornetCommand_Disconnecting, &sender);
                sender.SetWantConnected(false);
                LogMessage("Vornet", LogLevel_Info, "\"%s (%s)\" disconnecting", name, address);
                break;
            case VornetCommand_EDID:
                // An Editor's or a machine's request reaches only the Primary, and the display
                // it names may be a third machine's: it goes on to the group, where its owner
                // carries it out and the others write their placeholders.
                if (VideoOutputController* outputs = GetVideoOutputController(); outputs && outputs->HandleEdidRequest(payload))
                    RelayToGroup(command, payload, &sender);
                break;
            case VornetCommand_DRT:
                if (DeviceController* devices = GetDeviceController(); devices && devices->HandleDeviceRefreshRequest(payload))
                    RelayToGroup(command, payload, &sender);
                break;
            case VornetCommand_QAR:
                if (receivedLinks.qaRemoteCommand) receivedLinks.qaRemoteCommand(payload);
                break;
            case VornetCommand_QAP:
                if (receivedLinks.qaRemoteReport) receivedLinks.qaRemoteReport(payload, sender);
                break;
            case VornetCommand_ProjTransferRequest:
                if (sender.NodeRole() != MachineRole_Editor) break;
                if (sender.ProjectTransferRequest())
                    StartProjectTransfer({&sender});
                else
                    SendCommand(VornetCommand_Message, ReceivedReportPayload(LogLevel_Warning, "You don't have permission to request project transfer"),
                                &sender);
                break;
            case VornetCommand_AstTransferRequest:
                if (sender.NodeRole() != MachineRole_Editor) break;
                if (sender.AssetTransferRequest())
                {
                    std::string error;
                    if (!ParseAssetTransferRequest(payload, error))
                        SendCommand(VornetCommand_Message, ReceivedReportPayload(LogLevel_Warning, error), &sender);
                }
                else
                    SendCommand(VornetCommand_Message, ReceivedReportPayload(LogLevel_Warning, "You don't have permission to request asset transfer"),
                                &sender);
                break;
            default: break;
            }
        }
        }
        p += used;
    }

    if (failedRecords > 0)
        LogMessage("Vornet", LogLevel_Warning, "Failed to process %d commands from \"%s (%s)\".", static_cast<int>(failedRecords),
                   name, address);
    else if (parseFailed)
        LogMessage("Vornet", LogLevel_Warning, "Failed to parse command from \"%s (%s)\".", name, address);
    return true;
}

void VornetController::HandleGroupMessages()
{
    // An Editor dragging a value sends a live edit every frame and its reports between them:
    // taking one message of each machine a step left the rest to later steps, a queue that grew
    // for as long as the drag lasted. Each machine's share is what it had sent when the step
    // began, in order, as on the other end of the link. A message is taken under the lock and
    // handled after it is let go: what it sets off (a record's change callbacks asking every
    // machine for its data, a relay, a disconnect) counts or walks the machines under the same
    // lock.
    struct Share
    {
        VorexaDeviceNode* sender;
        std::string address;
        size_t waiting;
    };
    std::vector<Share> shares;
    MachineList& list = GetMachineList();
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::unique_ptr<VorexaDeviceNode>& entry : list.Entries())
            if (entry && !entry->IsLocal() && entry->dataConnection)
                shares.push_back({entry.get(), entry->DataAddr(), entry->dataConnection->QueuedCount()});
    }
    for (Share& share : shares)
    {
        while (share.waiting > 0)
        {
            // A message may have changed this machine's part: the rest waits for the step that
            // fits it.
            if (list.Local().NodeRole() != MachineRole_Primary) return;
            std::string message;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // A message handled before may have removed a sender (an undo record of its
                // entry), and an entry made after it may stand where the removed one stood: the
                // sender is the entry at that place only while it still has the sender's address.
                const auto& entries = list.Entries();
                const bool present =
                    std::any_of(entries.begin(), entries.end(), [&share](const std::unique_ptr<VorexaDeviceNode>& e) {
                        return e.get() == share.sender && e->DataAddr() == share.address;
                    });
                if (!present)
                {
                    LogMessage("Vornet", LogLevel_Warning, "A message from \"%s\" dropped: its machine entry was removed meanwhile",
                               share.address.c_str());
                    break;
                }
                if (!share.sender->PopMessage(message)) break;
            }
            --share.waiting;
            const bool more = FollowedInTheSameStep(message);
            HandleMachineCommand(message, *share.sender);
            if (!more) break;
        }
    }
}

void VornetController::MachineSyncStep()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::string idCheck;
    if (idCheckRequested)
    {
        JsonWriter w(idCheck);
        w.StartObject();
        w.Key("NewStackID");
        w.Uint(static_cast<uint32_t>(ProjectObjectCount()));
        w.EndObject();
    }
    for (const std::unique_ptr<VorexaDeviceNode>& entry : GetMachineList().Entries())
    {
        if (!entry || entry->IsLocal() || entry->DataConnectionState() != VornetConnection_Connected) continue;
        if (idCheckRequested)
            SendCommand(VornetCommand_IDCheck, idCheck, entry.get());
        else if (entry->needsDataGet)
        {
            SendSimpleCommand(VornetCommand_DataGet, entry.get());
            entry->needsDataGet = false;
        }
        else if (entry->needsDataInfo)
        {
            SendMachineInfo(VornetCommand_DataInfo, entry.get());
            entry->needsDataInfo = false;
        }
    }
    idCheckRequested = false;
}

bool VornetController::StartAssetPresenceCheck()
{
    std::vector<PresenceRecord> pending;
    for (const std::unique_ptr<VorexaDeviceNode>& entry : GetMachineList().Entries())
        if (entry && !entry->IsLocal() && entry->DataConnectionState() == VornetConnection_Connected)
            pending.push_back({entry.get(), entry->serial, entry->assetsUpdateId, false});
    if (pending.empty()) return false;
    SendSimpleCommand(VornetCommand_AssetPresence);
    assetPresence.pending = std::move(pending);
    assetPresence.active = true;
    assetPresence.rounds = 0;
    assetPresence.startNs = ReceivedNow(nowNs);
    return true;
}

void VornetController::CheckAssetPresence()
{
    AssetPresenceCheck& check = assetPresence;
    if (!check.active) return;
    const int64_t now = ReceivedNow(nowNs);
    if (now - check.startNs <= kAssetPresenceRoundNs) return;
    ++check.rounds;
    for (PresenceRecord& record : check.pending)
    {
        if (record.answered) continue;
        // A machine that left the list meanwhile cannot answer any more. An entry made since in
        // its place in memory is another machine, which was not asked: the serial tells them apart.
        bool known = false;
        for (const std::unique_ptr<VorexaDeviceNode>& entry : GetMachineList().Entries())
            known = known || (entry.get() == record.machine && entry->serial == record.machineSerial);
        if (known && record.machine->assetsUpdateId == record.askedUpdateId)
        {
            if (check.rounds >= kAssetPresenceRounds)
            {
                LogMessage("Vornet", LogLevel_Warning, "Not everyone responded in time for asset presence check");
                check.pending.clear();
                check.active = false;
            }
            else
                check.startNs = now;
            return;
        }
        record.answered = true;
    }
    size_t assets = 0;
    bool missing = false;
    if (SceneRoot* root = GetSceneRoot())
        for (const std::vector<VAsset*>* list : {&root->RepositoryAssets.Items(), &root->DispersedAssets.Items()})
            for (const VAsset* asset : *list)
                if (asset)
                {
                    ++assets;
                    missing = missing || !asset->missingMachines.empty();
                }
    if (!missing && assets > 0) LogMessage("Vornet", LogLevel_Success, "All assets present where they should be");
    check.pending.clear();
    check.active = false;
}

// ---- on every other machine ---------------------------------------------------------------------

void VornetController::ProcessPrimaryMessages()
{
    MachineList& list = GetMachineList();
    if (list.Local().NodeRole() == MachineRole_Primary) return;
    // The messages held in the steps before come first, once their sender's announcement is an
    // entry; a sender still unknown after the held time is refused. Until then the messages
    // that come join them, in order.
    const bool waitForSender = !heldPrimaryMessages.empty() && !heldPrimaryMessages.front().first.empty() &&
                               !list.FindByDataAddr(heldPrimaryMessages.front().first) &&
                               ReceivedNow(nowNs) - heldPrimarySinceNs < kHeldPrimaryNs;
    while (!waitForSender && !heldPrimaryMessages.empty())
    {
        if (list.Local().NodeRole() == MachineRole_Primary) return;
        auto [peer, message] = std::move(heldPrimaryMessages.front());
        heldPrimaryMessages.pop_front();
        if (!TakePrimaryMessage(std::move(message), peer, false)) return;
    }
    // A Primary sends several messages in one of its frames: taking one a step left the others
    // to later steps, a queue that grew with every frame, and the machine saw the Primary's
    // devices later and later. The step takes what had come when it began, in order.
    size_t waiting = list.Local().dataConnection ? list.Local().dataConnection->QueuedCount() : 0;
    while (waiting-- > 0)
    {
        // A message may have changed this machine's part (a role swap): the rest waits for the
        // step that fits it.
        VorexaDeviceNode& local = list.Local();
        if (local.NodeRole() == MachineRole_Primary) return;
        std::string message;
        if (!local.PopMessage(message)) return;
        const std::string peer = local.dataConnection ? local.dataConnection->PeerAddress() : std::string();
        if (!TakePrimaryMessage(std::move(message), peer, true)) return;
    }
}

bool VornetController::TakePrimaryMessage(std::string message, const std::string& peer, bool mayHold)
{
    VorexaDeviceNode& local = GetMachineList().Local();
    // Behind a held message the others of the step wait too: they keep their order.
    if (mayHold && !heldPrimaryMessages.empty() && heldPrimaryMessages.size() < kHeldPrimaryMessages)
    {
        heldPrimaryMessages.emplace_back(peer, std::move(message));
        return true;
    }
    // Only this machine's own Primary gives it orders: any other peer's message is dropped.
    // A machine in no cluster yet joins the discovered Primary that linked to it.
    VorexaDeviceNode* primary = OwnPrimaryAt(peer);
    if (!primary) primary = JoinLinkedPrimary(peer);
    if (!primary && CommandIndex(std::string_view(message).substr(0, message.find('|'))) == VornetCommand_Disconnecting)
    {
        // The peer ends the link it made: that ends nothing but this link, whoever the peer
        // is, and is no failure. A group just renamed after a new Primary no longer counts
        // the old one as its own, which lets its links go this way.
        heldPrimaryMessages.clear();
        TakePrimaryDisconnecting(local);
        return false;
    }
    if (!primary)
    {
        // A sender this machine has no entry of may be a Primary whose announcement came in
        // the same step: the step's discovery, after the messages, makes its entry.
        if (mayHold && !peer.empty() && !GetMachineList().FindByDataAddr(peer) &&
            heldPrimaryMessages.size() < kHeldPrimaryMessages)
        {
            if (heldPrimaryMessages.empty())
            {
                heldPrimarySinceNs = ReceivedNow(nowNs);
                // Its announcement need not come by itself: a scan this machine made before the
                // sender took the role found no Primary there, and a Primary announces only in
                // answer to a scan. The network is asked again while the messages wait.
                RequestScan();
            }
            heldPrimaryMessages.emplace_back(peer, std::move(message));
            return true;
        }
        LogMessage("Vornet", LogLevel_Warning, "Refused a message from \"%s\": not this machine's Primary", peer.c_str());
        return true;
    }
    const bool more = FollowedInTheSameStep(message);
    HandlePrimaryCommand(std::move(message), *primary);
    return more;
}

VorexaDeviceNode* VornetController::JoinLinkedPrimary(const std::string& peerAddress)
{
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    if (peerAddress.empty() || local.NodeRole() == MachineRole_Primary) return nullptr;
    // A machine that was given a group, or knows a Primary of its own, waits for that one.
    if (local.GroupName() != kDefaultMachineGroup) return nullptr;
    VorexaDeviceNode* found = nullptr;
    for (const std::unique_ptr<VorexaDeviceNode>& entry : list.Entries())
    {
        if (!entry || entry->IsLocal() || entry->NodeRole() != MachineRole_Primary) continue;
        if (list.InLocalGroup(*entry)) return nullptr;
        if (entry->DataAddr() == peerAddress) found = entry.get();
    }
    // Only a machine heard announcing itself as a Primary, with a name its group can take.
    if (!found || found->info.MachineName.empty()) return nullptr;
    local.SetGroupName(found->info.MachineName);
    LogMessage("Vornet", LogLevel_Info, "Joined the cluster of \"%s (%s)\", which linked to this machine.",
               found->Name().c_str(), peerAddress.c_str());
    return OwnPrimaryAt(peerAddress);
}

VorexaDeviceNode* VornetController::OwnPrimaryAt(const std::string& peerAddress)
{
    MachineList& list = GetMachineList();
    if (peerAddress.empty()) return nullptr;
    for (const std::unique_ptr<VorexaDeviceNode>& entry : list.Entries())
        if (entry && !entry->IsLocal() && entry->DataAddr() == peerAddress && entry->NodeRole() == MachineRole_Primary &&
            list.InLocalGroup(*entry))
            return entry.get();
    return nullptr;
}

bool VornetController::HandlePrimaryCommand(std::string message, VorexaDeviceNode& primary)
{
    const std::vector<std::string> pieces = SplitReceivedMessage(message);
    const int64_t now = ReceivedNow(nowNs);
    VorexaDeviceNode& local = GetMachineList().Local();
    bool success = true;
    size_t failedRecords = 0;
    const std::string none;
    auto report = [this](int level, const std::string& text) { pendingReport = ReceivedReportPayload(level, text); };
    auto reportFailure = [&report](int command) {
        report(LogLevel_Warning, std::string("Could not execute: ") + ReceivedCommandName(command));
    };

    size_t p = 0;
    bool stop = false;
    while (p < pieces.size() && !stop)
    {
        const int command = CommandIndex(pieces[p]);
        if (command == kReceivedUnknown) break;
        switch (command)
        {
        case VornetCommand_RealtimeChange:
        case VornetCommand_DDD:
        case VornetCommand_Update:
        case VornetCommand_VXObjectEvent:
        case VornetCommand_RSDC:
        case VornetCommand_JoinSyncSession:
        case VornetCommand_DataGet:
        case VornetCommand_DataInfo: break;
        default: LogMessage("Vornet", LogLevel_Info, "Received: \"%s\" from \"%s\"", ReceivedCommandName(command), "Primary");
        }
        const std::string& payload = p + 1 < pieces.size() ? pieces[p + 1] : none;
        size_t used = 2;
        switch (command)
        {
        case VornetCommand_Test:
            if (receivedLinks.projectCommand) receivedLinks.projectCommand(command, std::string(), true);
            break;
        case VornetCommand_DataGet: SendMachineInfo(VornetCommand_DataInfo); break;
        case VornetCommand_DataInfo: HandleMachineReply(VornetCommand_DataInfo, payload, primary); break;
        case VornetCommand_OpenProject:
        {
            std::string reply;
            if (HandleOpenProjectRequest(payload, reply)) SendCommandDirect(VornetCommand_OpenProject, reply);
            std::error_code ec;
            if (!projectToOpen.empty())
            {
                const fs::path path = Utf8ToPath(projectToOpen);
                if (fs::is_regular_file(path, ec) && receivedLinks.openProjectForCluster)
                    receivedLinks.openProjectForCluster(path);
                projectToOpen.clear();
            }
            break;
        }
        case VornetCommand_Message: HandleMessageCommand(payload, local); break;
        case VornetCommand_RealtimeChange:
            if (!ApplyLiveEditsMessage(payload)) success = false;
            break;
        case VornetCommand_Save:
            if (receivedLinks.projectCommand) receivedLinks.projectCommand(command, payload, true);
            break;
        case VornetCommand_DDD:
        {
            // Device id, then the device's data.
            if (p + 2 >= pieces.size())
            {
                success = false;
                stop = true;
                continue;
            }
            uint32_t id = 0;
            const std::string& idText = pieces[p + 1];
            auto [at, error] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
            if (!idText.empty() && error == std::errc() && at == idText.data() + idText.size())
            {
                // The device gets the bytes the Primary's device got: the link's escape undone.
                if (DeviceController* devices = GetDeviceController())
                    devices->HandleRelayedDeviceData(pieces[p + 1] + "|" +
                                                     vornet::UnescapeDeviceDataFromFrame(pieces[p + 2]) + "|");
            }
            used = 3;
            break;
        }
        case VornetCommand_RSDC: break;
        case VornetCommand_Okul:
            if (!receivedLinks.okulProjectorRequest || !receivedLinks.okulProjectorRequest(payload)) success = false;
            break;
        case VornetCommand_Update:
        {
            bool failed = false, primaryGone = false;
            const bool whole = ApplyReceivedUpdate(pieces, p, primary, now, failedRecords, failed, primaryGone);
            if (failed) success = false;
            if (!whole)
            {
                stop = true;
                continue;
            }
            AfterReceivedRecord();
            if (primaryGone)
            {
                stop = true;
                continue;
            }
            used = 4;
            break;
        }
        case VornetCommand_AutoBlend:
            if (payload == "BlendScene" && receivedLinks.blendScene)
                receivedLinks.blendScene();
            else if (payload == "BlendScene")
                report(LogLevel_Warning, "Couldn't blend scene. The autoblend is not available.");
            else
                report(LogLevel_Warning, "Couldn't blend scene. Unknown command: \"" + payload + "\".");
            used = 3;
            break;
        case VornetCommand_GenUEConfigFile:
        case VornetCommand_GenUECommand:
        case VornetCommand_LaunchUE:
        case VornetCommand_KillUE:
        {
            static const char* const done[] = {"nDisplay config file generated", "nDisplay launch command generated",
                                               "nDisplay launched", "nDisplay killed"};
            static const char* const failed[] = {"Failed to generate nDisplay config file",
                                                 "Failed to generate nDisplay launch command", "Failed to launch nDisplay",
                                                 "Failed to kill nDisplay"};
            const int at = command - VornetCommand_GenUEConfigFile;
            if (receivedLinks.nDisplayCommand && receivedLinks.nDisplayCommand(command))
                report(LogLevel_Info, done[at]);
            else
                report(LogLevel_Warning, failed[at]);
            break;
        }
        case VornetCommand_JoinSyncSession:
            if (ReceivedSyncSessionExists())
                report(LogLevel_Warning, "Already in Vorsync");
            else
                SendSimpleCommand(VornetCommand_JoinSyncSession, &local);
            break;
        case VornetCommand_LeaveSyncSession:
            if (ReceivedSyncSessionExists())
            {
                SendSimpleCommand(VornetCommand_LeaveSyncSession, &local);
                GetVorsyncController()->EndSession();
            }
            break;
        case VornetCommand_CreateSync:
        case VornetCommand_DestroySync:
        case VornetCommand_DisplaysInfo:
        case VornetCommand_DevicesInfo:
        case VornetCommand_RTI:
        case VornetCommand_OpenConf: stop = true; continue;
        case VornetCommand_VXObjectEvent:
        {
            ReceivedEventSenderScope scope(*this, primary);
            HandleObjectEvent(payload);
            break;
        }
        case VornetCommand_SnapshotsRestore:
        case VornetCommand_SnapshotsRename:
        case VornetCommand_SnapshotsDelete:
        case VornetCommand_AssetReload:
        case VornetCommand_AssetPresence:
            if (!receivedLinks.projectCommand || receivedLinks.projectCommand(command, payload, true) != VornetCommandOutcome::Done)
                reportFailure(command);
            break;
        case VornetCommand_GetDisplays:
            if (VideoOutputController* outputs = GetVideoOutputController())
            {
                outputs->EnumerateDisplays();
                outputs->AssignDisplayRefreshRates();
            }
            SendMachineInfo(VornetCommand_DisplaysInfo);
            break;
        case VornetCommand_FadeUP:
        case VornetCommand_FadeDOWN:
        case VornetCommand_VolUP:
        case VornetCommand_VolDOWN:
            StepOutputs(command);
            break;
        case VornetCommand_Disconnect: SendSimpleCommand(VornetCommand_Disconnecting, &local); break;
        case VornetCommand_Disconnecting: TakePrimaryDisconnecting(local); break;
        case VornetCommand_RoleSwap:
            if (!HandleRoleSwap(payload, &primary.info.DataAddr)) reportFailure(command);
            break;
        case VornetCommand_EDID:
            if (VideoOutputController* outputs = GetVideoOutputController()) outputs->HandleEdidRequest(payload);
            break;
        case VornetCommand_GetDevices: SendMachineInfo(VornetCommand_DevicesInfo); break;
        case VornetCommand_IDCheck: HandleIdCheck(payload); break;
        case VornetCommand_DRT:
            if (DeviceController* devices = GetDeviceController()) devices->HandleDeviceRefreshRequest(payload);
            break;
        case VornetCommand_QAR:
            if (!receivedLinks.qaRemoteCommand || !receivedLinks.qaRemoteCommand(payload)) reportFailure(command);
            break;
        case VornetCommand_QAP:
            if (!receivedLinks.qaRemoteReport || !receivedLinks.qaRemoteReport(payload, primary)) reportFailure(command);
            break;
        case VornetCommand_ProjTransferRequest:
        case VornetCommand_AstTransferRequest:
        default: break;
        }
        p += used;
    }

    if (failedRecords > 0)
    {
        LogMessage("Vornet", LogLevel_Warning, "Failed to process %d commands from Primary.", static_cast<int>(failedRecords));
        report(LogLevel_Warning, "Couldn't execute last action.");
    }
    else if (!success)
    {
        LogMessage("Vornet", LogLevel_Warning, "Failed to parse command from Primary.");
        report(LogLevel_Warning, "Couldn't execute last action.");
    }
    return success;
}

bool VornetController::HandleOpenProjectRequest(const std::string& payload, std::string& reply)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, payload))
    {
        LogMessage("Vornet", LogLevel_Warning, "Couldn't parse request");
        return false;
    }
    projectToOpen.clear();
    std::string error;
    std::string name;
    const JsonValue* data = nullptr;
    if (!doc.IsObject() || !FindJsonContainerMember("Data", doc, data) || !data->IsObject())
        error = "Couldn't find Data tag";
    else if (!ReadJsonString("Name", *data, name))
        error = "Couldn't find Name tag";
    else if (name.find('.') == std::string::npos)
        error = "Couldn't find file extension";
    // The name is a peer's: only a bare file name is looked for, never a path.
    else if (name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos ||
             name == "." || name == "..")
    {
        LogMessage("Vornet", LogLevel_Warning, "Refused file name from the Primary: \"%s\"", name.c_str());
        error = "Not a file name: \"" + name + "\"";
    }
    else
    {
        const std::string& folderText = ProjectsPath();
        const fs::path folder = Utf8ToPath(folderText);
        std::error_code ec;
        if (folderText.empty() || !fs::is_directory(folder, ec))
            error = "Vornet directory (\"" + folderText + "\") does not exist";
        else
        {
            const fs::path wanted = Utf8ToPath(name);
            fs::path found;
            // Entries that cannot be read (a vanished file, a folder without access) are passed by.
            auto matches = [&wanted](const fs::directory_entry& entry) {
                std::error_code e;
                return entry.is_regular_file(e) && entry.path().filename() == wanted;
            };
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end && found.empty(); it.increment(ec))
            {
                if (matches(*it))
                {
                    found = it->path();
                    break;
                }
                std::error_code e;
                if (!it->is_directory(e)) continue;
                for (fs::directory_iterator sub(it->path(), e), subEnd; !e && sub != subEnd; sub.increment(e))
                    if (matches(*sub))
                    {
                        found = sub->path();
                        break;
                    }
            }
            if (found.empty())
                error = "Could not find \"" + name + "\" in root or in any first level subdirectory.";
            else
                projectToOpen = PathToUtf8(found);
        }
    }
    std::string json;
    JsonWriter w(json);
    w.StartObject();
    w.Key("Data");
    w.StartObject();
    if (!error.empty())
    {
        w.Key("Error");
        w.String(error);
    }
    w.EndObject();
    w.EndObject();
    reply = RelayFrameText(json) + "\n";
    return true;
}

bool VornetController::HandleObjectEvent(const std::string& payload)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, payload) || !doc.IsObject()) return false;
    if (!doc.HasMember("Sender") || !doc.HasMember("Event")) return false;
    ObjectEventRecord event;
    if (!ReadObjectEventJson(doc, event)) return false;
    VXObject* object = FindObjectById(event.sender);
    if (!object) return false;
    if (event.pinIndex == -1)
    {
        object->HandleCommand(event.event);
        return true;
    }
    VLayerNode* node = dynamic_cast<VLayerNode*>(object);
    if (!node || event.pinIndex < 0 || static_cast<size_t>(event.pinIndex) >= node->inputs.size()) return false;
    VNodeInputOutput* pin = node->inputs[static_cast<size_t>(event.pinIndex)];
    if (!pin) return false;
    pin->HandleCommand(event.event);
    return true;
}

bool VornetController::HandleMessageCommand(const std::string& payload, VorexaDeviceNode& entry)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, payload) || !doc.IsObject())
    {
        LogMessage("Vornet", LogLevel_Warning, "Couldn't parse message");
        return false;
    }
    int level = 0;
    std::string text;
    if (!ReadJsonInt("type", doc, level))
    {
        LogMessage("Vornet", LogLevel_Warning, "Couldn't find type object");
        return false;
    }
    if (!ReadJsonString("text", doc, text))
    {
        LogMessage("Vornet", LogLevel_Warning, "Couldn't find text object");
        return false;
    }
    if (GetMachineList().Local().NodeRole() == MachineRole_Primary)
        LogMessage("Vornet", ReceivedLogLevel(level), "Message: \"%s\" from \"%s (%s)\"", text.c_str(), entry.Name().c_str(),
                   entry.DataAddr().c_str());
    else
        LogMessage("Vornet", ReceivedLogLevel(level), "Message: \"%s\" from Primary", text.c_str());
    return true;
}
