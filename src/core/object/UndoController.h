// The one recorder of edits: events written into an open transaction become one bounded
// history entry, which is also forwarded, unchanged, to the cluster peers.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class JsonWriter;
class VXCallbackPropertyBase;
class VXObject;

enum UndoStage : int32_t
{
    UndoStage_Property = 0,
    UndoStage_AssetRepository = 2,
    UndoStage_OutputMaps = 5,
    UndoStage_Objects = 8,
    UndoStage_ClusterMessage = 9,
    UndoStage_None = 10,
};

enum UndoEvent : int32_t
{
    UndoEvent_Added = 0,
    UndoEvent_Removed = 1,
    UndoEvent_Modify = 2,
    UndoEvent_NodeIOChange = 3,
    UndoEvent_SourceChange = 4,
    UndoEvent_ValueChange = 5,
    UndoEvent_PropertyChange = 6,
    UndoEvent_Create = 7,
    UndoEvent_Destroy = 8,
    UndoEvent_Recreate = 9,
    UndoEvent_AssetRepositoryChange = 13,
};

struct UndoEntry
{
    std::string label;
    std::string record;
};

// A property edit waiting to be sent to the peers while the user still drags it.
struct PendingLiveEdit
{
    VXCallbackPropertyBase* property = nullptr;
    void* change = nullptr;
    int32_t countdown = 0;
};

constexpr size_t kMaxHistoryEntries = 33;

class UndoController
{
public:
    UndoController();
    ~UndoController();

    // Callers open a transaction only while this controller has none open; nesting is not
    // supported.
    void BeginTransaction(const std::string& name);
    // This controller's transaction is open (its writer exists).
    bool InTransaction() const { return mWriter != nullptr; }
    // Stores stage and event and writes their members into the event object the caller started.
    void WriteEventHeader(int32_t event, int32_t stage);
    void EndTransaction(bool commit);
    void EndTransactionForwardOnly();
    void PushHistory(const std::string& name, const std::string& text);
    std::string EventLabel() const;
    void ClearHistory();

    bool Undo();
    bool Redo();

    // Event writers; a transaction must be open.
    void RecordObjectCreated(VXObject& object);
    void RecordObjectRemoved(VXObject& object);
    // A removal from an ordered list: "ListIndex" keeps the object's place in it, so that the
    // undo puts it back there.
    void RecordObjectRemovedAt(VXObject& object, uint32_t listIndex);
    // Pins and content sources write their own JSON into "Data" through these.
    void RecordDataEvent(int32_t stage, int32_t event, const std::string& dataJson);
    void RecordContentSourceEvent(int32_t event, const std::string& sourceJson);

    // The writer of the open transaction (null when closed), for owners that write events.
    JsonWriter* Writer() { return mWriter.get(); }
    void MarkEventsWritten() { mEventsWritten = true; }
    // Whether the open transaction holds a change so far.
    bool EventsWritten() const { return mEventsWritten; }

    // ---- live edits ----
    bool QueueLiveEdit(VXCallbackPropertyBase* property, void* change);
    void SendLiveEdits();
    // Drops the queued live edits of an object that is being removed, of a property that is
    // being destroyed (or all, for a reset).
    void DropLiveEditsOf(const VXObject* object);
    void DropLiveEditsOfProperty(const VXCallbackPropertyBase* property);
    bool OnOwnThread() const { return std::this_thread::get_id() == mThread; }
    void DropAllLiveEdits();
    const std::vector<std::unique_ptr<PendingLiveEdit>>& PendingLiveEdits() const { return mPending; }
    // A committed record supersedes the live edit of the same property.
    void CancelLiveEdit(uint32_t ownerId, uint32_t propId);

    void TakeObjectCountSnapshot();
    uint32_t ObjectCountSnapshot() const { return mObjectCountSnapshot; }

    // ---- gestures that repeat an edit ----
    // A held step button repeats its edit every few frames; the repeats of one press are one
    // history entry. The gesture marks each of its edits with its press token before the edit
    // is recorded: the next committed transaction then joins the entry that the same token's
    // previous transaction made, as long as that entry is still the newest one and nothing
    // was recorded or undone since. The mark serves one commit; 0 clears it.
    void JoinNextStepToGesture(uint64_t token) { mJoinToken = token; }

    const std::list<UndoEntry>& History() const { return mHistory; }
    int32_t Position() const { return mPosition; }
    int32_t EditCounter() const { return mEditCounter; }
    bool HistorySuspended() const { return mHistorySuspended; }
    void SetHistorySuspended(bool on) { mHistorySuspended = on; }
    // Set while a layer template's content is read into a new layer, from its nodes to its
    // template note; the content is the template's, not an edit of the user's.
    bool TemplateLoading() const { return mTemplateLoading; }
    void SetTemplateLoading(bool on) { mTemplateLoading = on; }
    int32_t CurrentStage() const { return mCurrentStage; }
    // Stage 9 while a cluster peer's record is applied: its history entry reads "VornetMessage".
    void SetCurrentStage(int32_t stage) { mCurrentStage = stage; }
    int32_t CurrentEvent() const { return mCurrentEvent; }

private:
    void ForwardRecord(const std::string& text);
    void RecordObjectEvent(int32_t event, VXObject& object, const uint32_t* listIndex = nullptr);
    void CloseTransaction();

    std::vector<std::unique_ptr<PendingLiveEdit>> mPending;
    std::thread::id mThread = std::this_thread::get_id();
    uint64_t mJoinToken = 0;        // the mark of the next commit
    uint64_t mJoinedToken = 0;      // the mark of the newest entry (0: none)
    int32_t mJoinedCounter = -1;    // the edit counter right after the newest entry was made
    bool mHistorySuspended = false;
    bool mTemplateLoading = false;
    int32_t mCurrentStage = UndoStage_None;
    int32_t mCurrentEvent = 0;
    std::list<UndoEntry> mHistory;
    int32_t mPosition = -1;
    bool mEventsWritten = false;
    int32_t mEditCounter = 0;
    std::string mActionName;
    std::string mBuffer;
    std::unique_ptr<JsonWriter> mWriter;
    uint32_t mObjectCountSnapshot = 0;
};

// One record holding the events of `first` followed by those of `second`.
std::string JoinUndoRecords(const std::string& first, const std::string& second);

// The process-wide controller (null before start-up creates it).
UndoController* GetUndoController();
void SetUndoController(UndoController* controller);

// The process-wide controller has a transaction open; false when there is none.
bool InTransaction();
// While above 0, RecordPropertyChange records nothing (the project manager clears, creates or
// opens a project meanwhile).
int UndoSuppressDepth();
void RaiseUndoSuppress();
void LowerUndoSuppress();
struct ScopedUndoSuppress
{
    ScopedUndoSuppress() { RaiseUndoSuppress(); }
    ~ScopedUndoSuppress() { LowerUndoSuppress(); }
};

// One user action as one undo step: opens a transaction on the process-wide controller unless
// the caller holds one open already, and commits it when the scope ends.
class ScopedUndoStep
{
public:
    explicit ScopedUndoStep(const std::string& name)
    {
        UndoController* undo = GetUndoController();
        if (undo && !undo->InTransaction())
        {
            undo->BeginTransaction(name);
            mOpened = undo;
        }
    }
    ~ScopedUndoStep()
    {
        if (mOpened && mOpened->InTransaction()) mOpened->EndTransaction(true);
    }
    ScopedUndoStep(const ScopedUndoStep&) = delete;
    ScopedUndoStep& operator=(const ScopedUndoStep&) = delete;

private:
    UndoController* mOpened = nullptr;
};

// The standard change callback of every property.
void RecordPropertyChange(VXCallbackPropertyBase& property, void* change, int flags);
// The standard second callback: queues a live edit to the peers.
void QueueLiveEditCallback(VXCallbackPropertyBase& property, void* change, int flags);

// Undo and Redo through the process-wide controller; false when there is none.
bool Undo();
bool Redo();
