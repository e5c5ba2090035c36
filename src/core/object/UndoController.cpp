#include "core/object/UndoController.h"
#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoApplier.h"
#include "core/object/VXDummyObject.h"
#include "core/object/VXProperty.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/ConsolePrint.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"

#include <algorithm>
#include <utility>

namespace
{
UndoController* gController = nullptr;
int gSuppressDepth = 0;

// The Primary this machine is connected to: a Primary entry whose machine name is our group.
MachineEntry* FindConnectedPrimary(MachineEntry* local)
{
    const std::string group = local->GroupName();
    for (MachineEntry* e : MachineEntryList())
    {
        if (e == local || !e) continue;
        if (e->NodeRole() == MachineRole_Primary && e->MachineName() == group) return e;
    }
    return nullptr;
}

// The live-edit delay in frames, the project setting "RTE.frames" on the global object.
int32_t LiveEditFrames()
{
    if (VXDummyObject* g = GlobalObject())
        if (auto* p = dynamic_cast<VXSimpleCallbackProperty<int32_t>*>(g->FindProperty(223)))
            return p->current;
    return 2;
}
}

ObjectModelHooks& GetObjectModelHooks()
{
    static ObjectModelHooks hooks;
    return hooks;
}

std::string JoinUndoRecords(const std::string& first, const std::string& second)
{
    // Both are {"UndoRedo": [...]} records: the second's events follow the first's in one
    // list, so that undo takes them back last to first.
    const size_t close = first.rfind(']');
    const size_t open = second.find('[');
    const size_t secondClose = second.rfind(']');
    if (close == std::string::npos || open == std::string::npos || secondClose == std::string::npos || secondClose <= open)
        return first;
    const std::string events = second.substr(open + 1, secondClose - open - 1);
    if (events.find_first_not_of(" ") == std::string::npos) return first;
    const bool firstEmpty = first.find_first_not_of(" ", first.find('[') + 1) == close;
    return first.substr(0, close) + (firstEmpty ? "" : ", ") + events + first.substr(close);
}

UndoController* GetUndoController() { return gController; }
void SetUndoController(UndoController* controller) { gController = controller; }
bool InTransaction() { return gController && gController->InTransaction(); }
int UndoSuppressDepth() { return gSuppressDepth; }
void RaiseUndoSuppress() { ++gSuppressDepth; }
void LowerUndoSuppress()
{
    if (gSuppressDepth > 0) --gSuppressDepth;
}

UndoController::UndoController()
{
    mBuffer.reserve(256);
    if (!gController) gController = this;
}

UndoController::~UndoController()
{
    if (gController == this) gController = nullptr;
}

void UndoController::BeginTransaction(const std::string& name)
{
    mEventsWritten = false;
    mBuffer.clear();
    mActionName = name;
    mWriter = std::make_unique<JsonWriter>(mBuffer, JsonWriter::UndoStyle());
    mWriter->StartObject();
    mWriter->Key("UndoRedo");
    mWriter->StartArray();
}

void UndoController::WriteEventHeader(int32_t event, int32_t stage)
{
    mCurrentStage = stage;
    mCurrentEvent = event;
    if (!mWriter) return;
    mWriter->Key("Stage");
    mWriter->Int(stage);
    mWriter->Key("Event");
    mWriter->Int(event);
}

void UndoController::CloseTransaction()
{
    mBuffer.clear();
    mWriter.reset();
    mActionName.clear();
}

void UndoController::ForwardRecord(const std::string& text)
{
    MachineEntry* local = MachineEntryList().empty() ? nullptr : MachineEntryList().front();
    if (local && local->NodeRole() != MachineRole_Primary &&
        local->DataConnectionState() == kDataConnectionConnected)
    {
        // A peer whose object list is out of step with ours would apply the record to the
        // wrong objects; keep the edit local until the project is in step again.
        MachineEntry* primary = FindConnectedPrimary(local);
        if (primary && primary->ObjectCountDiffers(mObjectCountSnapshot))
        {
            ConsolePrint("VXObjOutOfSync, not forwarding command");
            return;
        }
    }
    GetClusterLink().ForwardUndoRecord(text, true);
}

void UndoController::EndTransaction(bool commit)
{
    if (!mWriter) return;
    mWriter->EndArray();
    mWriter->EndObject();
    const uint64_t token = std::exchange(mJoinToken, 0);
    // Records applied from the history or from a peer must not make history of their own.
    if (commit && mEventsWritten && !IsApplyingUndoRecord())
    {
        std::string text = mBuffer + "\n";
        if (!mHistorySuspended)
        {
            const bool joins = token != 0 && token == mJoinedToken && mJoinedCounter == mEditCounter && !mHistory.empty() &&
                               mPosition == static_cast<int32_t>(mHistory.size());
            if (joins)
            {
                mHistory.back().record = JoinUndoRecords(mHistory.back().record, text);
                ++mEditCounter;
            }
            else
                PushHistory(mActionName, text);
            mJoinedToken = token;
            mJoinedCounter = mEditCounter;
            // Peers apply every repeat as it comes; only the local history is joined.
            ForwardRecord(text);
        }
    }
    CloseTransaction();
    TakeObjectCountSnapshot();
}

void UndoController::EndTransactionForwardOnly()
{
    if (!mWriter) return;
    mWriter->EndArray();
    mWriter->EndObject();
    if (mEventsWritten && !IsApplyingUndoRecord())
    {
        GetClusterLink().ForwardUndoRecord(mBuffer, true);
        ++mEditCounter;
    }
    CloseTransaction();
    TakeObjectCountSnapshot();
}

void UndoController::PushHistory(const std::string& name, const std::string& text)
{
    if (mHistory.size() > kMaxHistoryEntries - 1)
    {
        mHistory.pop_front();
        mPosition = std::max(0, mPosition - 1);
    }
    if (mPosition >= 0 && mPosition < static_cast<int32_t>(mHistory.size()))
    {
        auto it = mHistory.begin();
        std::advance(it, mPosition);
        mHistory.erase(it, mHistory.end());
    }
    mHistory.push_back({name.empty() ? EventLabel() : name, text});
    mPosition = static_cast<int32_t>(mHistory.size());
    ++mEditCounter;
}

std::string UndoController::EventLabel() const
{
    if (mCurrentStage == UndoStage_ClusterMessage) return "VornetMessage";
    switch (mCurrentEvent)
    {
    case 0: return "Create";
    case 1: return "Destroy";
    case 2: return "Modify";
    case 3: return "Node IO change";
    case 4: return "Source change";
    case 5: return "Value change";
    case 6: return "Property change";
    case 7: return "Create";
    case 8: return "Destroy";
    case 9: return "Recreate";
    default: return "Unknown";
    }
}

void UndoController::ClearHistory()
{
    mHistory.clear();
    mPosition = -1;
    mJoinedToken = 0;
}

static bool ProjectBusy()
{
    auto& busy = GetObjectModelHooks().isProjectBusy;
    return busy && busy();
}

bool UndoController::Undo()
{
    if (ProjectBusy() || mPosition < 1) return false;
    LogMessage("Main", LogLevel_Info, "Undo");
    mJoinedToken = 0;
    --mPosition;
    auto it = mHistory.begin();
    std::advance(it, mPosition);
    std::string copy = it->record;
    if (!ApplyUndoRecord(copy, true))
        LogMessage("Main", LogLevel_Warning, "Unable to Undo command in full");
    if (GetClusterLink().IsEnabled()) GetClusterLink().ForwardUndoRecord(copy, false);
    if (!InTransaction()) TakeObjectCountSnapshot();
    return true;
}

bool UndoController::Redo()
{
    if (ProjectBusy() || mPosition < 0 || mPosition >= static_cast<int32_t>(mHistory.size()))
        return false;
    LogMessage("Main", LogLevel_Info, "Redo");
    mJoinedToken = 0;
    auto it = mHistory.begin();
    std::advance(it, mPosition);
    std::string copy = it->record;
    ++mPosition;
    if (!ApplyUndoRecord(copy, false))
        LogMessage("Main", LogLevel_Warning, "Unable to Undo command in full");
    if (GetClusterLink().IsEnabled()) GetClusterLink().ForwardUndoRecord(copy, true);
    if (!InTransaction()) TakeObjectCountSnapshot();
    return true;
}

void UndoController::RecordObjectEvent(int32_t event, VXObject& object, const uint32_t* listIndex)
{
    if (!mWriter) return;
    mWriter->StartObject();
    WriteEventHeader(event, UndoStage_Objects);
    mWriter->Key("Data");
    mWriter->StartObject();
    WriteObjectIdentity(object, *mWriter);
    object.WriteJson(*mWriter);
    if (listIndex)
    {
        mWriter->Key("ListIndex");
        mWriter->Uint(*listIndex);
    }
    mWriter->EndObject();
    mWriter->EndObject();
    mEventsWritten = true;
}

void UndoController::RecordObjectCreated(VXObject& object)
{
    RecordObjectEvent(UndoEvent_Create, object);
}

// Called before the object goes, so that the record holds its last state.
void UndoController::RecordObjectRemoved(VXObject& object)
{
    RecordObjectEvent(UndoEvent_Destroy, object);
}

void UndoController::RecordObjectRemovedAt(VXObject& object, uint32_t listIndex)
{
    RecordObjectEvent(UndoEvent_Destroy, object, &listIndex);
}

void UndoController::RecordDataEvent(int32_t stage, int32_t event, const std::string& dataJson)
{
    if (!mWriter) return;
    mWriter->StartObject();
    WriteEventHeader(event, stage);
    mWriter->Key("Data");
    mWriter->RawValue(dataJson);
    mWriter->EndObject();
    mEventsWritten = true;
}

void UndoController::RecordContentSourceEvent(int32_t event, const std::string& sourceJson)
{
    if (!mWriter) return;
    mWriter->StartObject();
    WriteEventHeader(event, UndoStage_OutputMaps);
    mWriter->Key("IsSource");
    mWriter->Bool(true);
    mWriter->Key("IsOutput");
    mWriter->Bool(false);
    mWriter->Key("Data");
    mWriter->RawValue(sourceJson);
    mWriter->EndObject();
    mEventsWritten = true;
}

void UndoController::TakeObjectCountSnapshot()
{
    mObjectCountSnapshot = static_cast<uint32_t>(ProjectObjectCount());
}

// ---- live edits ------------------------------------------------------------------------------

bool UndoController::QueueLiveEdit(VXCallbackPropertyBase* property, void* change)
{
    if (!property || !GetClusterLink().IsEnabled()) return false;
    uint32_t owner = property->Owner ? property->Owner->VXId() : kNullObjectRef;
    for (const auto& p : mPending)
        if (p->property->Owner && p->property->Owner->VXId() == owner &&
            p->property->PropertyId == property->PropertyId)
            return false;
    auto edit = std::make_unique<PendingLiveEdit>();
    edit->property = property;
    edit->change = change;
    // A stored delay below 0 sends in the same frame, as 0 does; taking it as 0 keeps the
    // countdown's step below 0 from passing the lowest value a 32-bit number holds.
    edit->countdown = std::max(LiveEditFrames(), 0);
    mPending.push_back(std::move(edit));
    return true;
}

void UndoController::SendLiveEdits()
{
    if (!GetClusterLink().IsEnabled() || mPending.empty()) return;
    bool anyDue = false;
    for (auto& p : mPending)
        if (--p->countdown < 0) anyDue = true;
    if (!anyDue) return;

    std::string payload;
    JsonWriter w(payload, JsonWriter::LiveEditStyle());
    w.StartObject();
    w.Key("Edits");
    w.StartArray();
    for (auto& p : mPending)
    {
        if (p->countdown >= 0) continue;
        w.StartObject();
        w.Key("ObjectId");
        w.Uint(p->property->Owner ? p->property->Owner->VXId() : kNullObjectRef);
        w.Key("PropId");
        w.Uint(p->property->PropertyId);
        w.Key("Data");
        p->property->SerializeChange(w, p->change);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();

    MachineEntry* local = MachineEntryList().empty() ? nullptr : MachineEntryList().front();
    MachineEntry* target = (local && local->NodeRole() != MachineRole_Primary) ? local : nullptr;
    GetClusterLink().SendCommand(VornetCommand_RealtimeChange, payload, target);

    mPending.erase(std::remove_if(mPending.begin(), mPending.end(),
                                  [](const auto& p) { return p->countdown < 0; }),
                   mPending.end());
}

void UndoController::CancelLiveEdit(uint32_t ownerId, uint32_t propId)
{
    mPending.erase(std::remove_if(mPending.begin(), mPending.end(),
                                  [&](const auto& p) {
                                      return p->property->Owner && p->property->Owner->VXId() == ownerId &&
                                             p->property->PropertyId == propId;
                                  }),
                   mPending.end());
}

void UndoController::DropLiveEditsOf(const VXObject* object)
{
    mPending.erase(std::remove_if(mPending.begin(), mPending.end(),
                                  [&](const auto& p) { return p->property->Owner == object; }),
                   mPending.end());
}

void UndoController::DropLiveEditsOfProperty(const VXCallbackPropertyBase* property)
{
    mPending.erase(std::remove_if(mPending.begin(), mPending.end(),
                                  [&](const auto& p) { return p->property == property; }),
                   mPending.end());
}

void UndoController::DropAllLiveEdits()
{
    mPending.clear();
}

void ForgetQueuedLiveEdits(const VXCallbackPropertyBase* property)
{
    // Edits are queued on the controller's own (main) thread only; a property that a worker
    // made and destroys was never queued, and the queue is not the worker's to touch.
    if (gController && gController->OnOwnThread()) gController->DropLiveEditsOfProperty(property);
}

// ---- the standard callbacks -----------------------------------------------------------------

void RecordPropertyChange(VXCallbackPropertyBase& property, void* change, int flags)
{
    UndoController* undo = gController;
    if (!undo || gSuppressDepth > 0 || (flags & (PropFlag_FromRecord | PropFlag_Intermediate)))
        return;
    uint32_t ownerId = property.Owner ? property.Owner->VXId() : kNullObjectRef;
    undo->CancelLiveEdit(ownerId, property.PropertyId);

    bool opened = false;
    if (!undo->InTransaction())
    {
        undo->BeginTransaction("");
        opened = true;
    }
    JsonWriter& w = *undo->Writer();
    w.StartObject();
    undo->WriteEventHeader(UndoEvent_PropertyChange, UndoStage_Property);
    w.Key("ObjectId");
    w.Uint(ownerId);
    w.Key("PropId");
    w.Uint(property.PropertyId);
    w.Key("Data");
    property.SerializeChange(w, change);
    w.EndObject();
    undo->MarkEventsWritten();

    // The embedded input value of a layer variable: its curve follows the layer's time.
    if (property.PropertyId == 147)
    {
        VXObject* owner = FindObjectById(ownerId);
        auto& hook = GetObjectModelHooks().onVariableInputRecorded;
        if (owner && owner->VXType == VXType_LayerVariable && hook) hook(*owner);
    }

    if (opened)
    {
        if (flags & PropFlag_ForwardOnly) undo->EndTransactionForwardOnly();
        else undo->EndTransaction(true);
    }
}

void QueueLiveEditCallback(VXCallbackPropertyBase& property, void* change, int)
{
    if (gController) gController->QueueLiveEdit(&property, change);
}

bool Undo() { return gController && gController->Undo(); }
bool Redo() { return gController && gController->Redo(); }
