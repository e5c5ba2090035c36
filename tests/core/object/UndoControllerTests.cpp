#include "ObjectTestKit.h"
#include "core/util/LogCapture.h"

using UndoControllerTest = ObjectModelTest;

namespace
{
void PushN(UndoController& u, int n)
{
    for (int i = 0; i < n; ++i) u.PushHistory("e" + std::to_string(i), "{\"UndoRedo\": []}\n");
}
}

TEST_F(UndoControllerTest, PropertyEditBecomesOneEntryAndOneForwardedRecord)
{
    TestThing* t = CreateObject<TestThing>(7);
    t->Count.Set(3);
    ASSERT_EQ(undo->History().size(), 1u);
    const UndoEntry& e = undo->History().back();
    EXPECT_EQ(e.label, "Property change");
    EXPECT_EQ(e.record,
              "{\"UndoRedo\": [{\"Stage\": 0,\"Event\": 6,\"ObjectId\": 7,\"PropId\": 1,"
              "\"Data\": {\"Prev\": 0,\"Current\": 3}}]}\n");
    EXPECT_EQ(undo->Position(), 1);
    EXPECT_EQ(undo->EditCounter(), 1);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].command, 10);
    EXPECT_EQ(Sent()[0].payload, "R|1|" + e.record);
}

TEST_F(UndoControllerTest, EmptyTransactionLeavesNoTraceButSnapshots)
{
    CreateObjectWithNewId<TestThing>();
    undo->BeginTransaction("nothing");
    EXPECT_TRUE(InTransaction());
    undo->EndTransaction(true);
    EXPECT_FALSE(InTransaction());
    EXPECT_TRUE(undo->History().empty());
    EXPECT_EQ(undo->EditCounter(), 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(undo->ObjectCountSnapshot(), 1u);
}

TEST_F(UndoControllerTest, HistoryBoundAndRedoTail)
{
    struct Case
    {
        int held, undone;
        size_t sizeAfter;
    } cases[] = {{33, 0, 33}, {33, 3, 30}, {32, 2, 31}, {5, 0, 6}};
    for (const Case& c : cases)
    {
        UndoController u;
        PushN(u, c.held);
        for (int i = 0; i < c.undone; ++i) ASSERT_TRUE(u.Undo());
        u.PushHistory("new", "{\"UndoRedo\": []}\n");
        EXPECT_EQ(u.History().size(), c.sizeAfter) << c.held << "/" << c.undone;
        EXPECT_EQ(u.Position(), static_cast<int32_t>(c.sizeAfter));
        EXPECT_EQ(u.History().back().label, "new");
    }
}

TEST_F(UndoControllerTest, ClearHistoryRefusesUndoAndRedoUntilNextPush)
{
    PushN(*undo, 2);
    undo->ClearHistory();
    EXPECT_FALSE(undo->Undo());
    EXPECT_FALSE(undo->Redo());
    PushN(*undo, 1);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(undo->Position(), 1);
}

TEST_F(UndoControllerTest, UndoRedoRestoreValuesAndForwardDirections)
{
    DefaultClusterLink().enabled = true;
    TestThing* t = CreateObject<TestThing>(3);
    t->Count.Set(1);
    t->Count.Set(2);
    Sent().clear();
    EXPECT_TRUE(Undo());
    EXPECT_EQ(t->Count.current, 1);
    EXPECT_TRUE(Undo());
    EXPECT_EQ(t->Count.current, 0);
    EXPECT_FALSE(Undo());
    EXPECT_TRUE(Redo());
    EXPECT_EQ(t->Count.current, 1);
    // Applying records writes no new history.
    EXPECT_EQ(undo->History().size(), 2u);
    ASSERT_EQ(Sent().size(), 3u);
    EXPECT_EQ(Sent()[0].payload.substr(0, 2), "U|");
    EXPECT_EQ(Sent()[2].payload.substr(0, 2), "R|");
    EXPECT_EQ(t->changed, (std::vector<int>{1, 1, 1}));
}

// The project manager's busy message (shown or fading out) holds back undo and redo; the
// history, the values and the peers stay as they were until it goes.
TEST_F(UndoControllerTest, BusyProjectRefusesUndoAndRedo)
{
    struct BusyMessage
    {
        int count = 0;
        bool fading = false;
    } message;
    GetObjectModelHooks().isProjectBusy = [&] { return message.count > 0 || message.fading; };
    DefaultClusterLink().enabled = true;
    vxtest::LogCapture log;
    TestThing* t = CreateObject<TestThing>(3);
    t->Count.Set(1);
    t->Count.Set(2);
    ASSERT_TRUE(Undo());  // one entry to redo
    Sent().clear();
    log.Reset();

    const BusyMessage busy[] = {{1, false}, {0, true}, {2, true}};
    for (const BusyMessage& b : busy)
    {
        message = b;
        EXPECT_FALSE(Undo()) << b.count << b.fading;
        EXPECT_FALSE(Redo()) << b.count << b.fading;
        EXPECT_EQ(t->Count.current, 1);
        EXPECT_EQ(undo->Position(), 1);
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(log.Contains("Undo"));
    EXPECT_FALSE(log.Contains("Redo"));

    message = {};
    EXPECT_TRUE(Redo());
    EXPECT_EQ(t->Count.current, 2);
    EXPECT_TRUE(Undo());
    EXPECT_EQ(t->Count.current, 1);
}

TEST_F(UndoControllerTest, FlagsDecideWhatIsRecorded)
{
    TestThing* t = CreateObject<TestThing>(3);
    t->Count.Set(1, PropFlag_FromRecord);
    t->Count.Set(2, PropFlag_Intermediate);
    EXPECT_TRUE(undo->History().empty());
    EXPECT_TRUE(Sent().empty());

    t->Count.Set(3, PropFlag_ForwardOnly);
    EXPECT_TRUE(undo->History().empty());
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].payload.back(), '}');  // forwarded without the line feed
    EXPECT_EQ(undo->EditCounter(), 1);

    {
        ScopedUndoSuppress suppress;
        t->Count.Set(4);
    }
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(UndoControllerTest, EditsInsideAnOpenTransactionJoinIt)
{
    TestThing* t = CreateObject<TestThing>(3);
    undo->BeginTransaction("Move things");
    t->Count.Set(1, PropFlag_ForwardOnly);  // the flag has no effect inside a transaction
    t->Level.Set(0.5f);
    EXPECT_TRUE(Sent().empty());
    undo->EndTransaction(true);
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(undo->History().back().label, "Move things");
    EXPECT_NE(undo->History().back().record.find("\"PropId\": 2"), std::string::npos);
    EXPECT_EQ(Sent().size(), 1u);
}

// A transaction belongs to the controller that opened it: a second controller (a tool that
// keeps a history of its own) neither opens nor closes the process-wide one's.
TEST_F(UndoControllerTest, TransactionsBelongToTheirController)
{
    TestThing* t = CreateObject<TestThing>(3);
    UndoController other;
    EXPECT_EQ(GetUndoController(), undo.get());

    other.BeginTransaction("Elsewhere");
    EXPECT_TRUE(other.InTransaction());
    EXPECT_FALSE(undo->InTransaction());
    EXPECT_FALSE(InTransaction());  // asks the process-wide controller
    t->Count.Set(1);                // recorded by the process-wide controller in one step
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(other.InTransaction());
    other.EndTransaction(true);
    EXPECT_TRUE(other.History().empty());  // nothing was written into it

    undo->BeginTransaction("Here");
    EXPECT_TRUE(InTransaction());
    EXPECT_FALSE(other.InTransaction());
    t->Count.Set(2);
    {
        UndoController gone;
        gone.BeginTransaction("Dropped");
    }  // destroyed while open: the process-wide transaction stays open
    EXPECT_TRUE(InTransaction());
    t->Level.Set(0.5f);
    undo->EndTransaction(true);
    ASSERT_EQ(undo->History().size(), 2u);
    EXPECT_EQ(undo->History().back().label, "Here");
    EXPECT_NE(undo->History().back().record.find("\"PropId\": 2"), std::string::npos);
    EXPECT_FALSE(InTransaction());
}

TEST_F(UndoControllerTest, SuspendedHistoryKeepsNothing)
{
    TestThing* t = CreateObject<TestThing>(3);
    undo->SetHistorySuspended(true);
    t->Count.Set(1);
    EXPECT_TRUE(undo->History().empty());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(UndoControllerTest, OutOfStepPrimaryIsNotSentRecords)
{
    TestMachine local, primary;
    local.role = MachineRole_Secondary;
    local.machineName = "render1";
    local.groupName = "stage";
    local.state = kDataConnectionConnected;
    primary.machineName = "stage";
    primary.knowsCount = true;
    primary.reportedCount = 99;
    MachineEntryList() = {&local, &primary};

    TestThing* t = CreateObject<TestThing>(3);
    t->Count.Set(1);
    EXPECT_EQ(undo->History().size(), 1u);  // kept locally
    EXPECT_TRUE(Sent().empty());

    primary.reportedCount = 1;  // in step again
    t->Count.Set(2);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(UndoControllerTest, ObjectEventsCarryIdentityAndMembers)
{
    TestThing* t = CreateObject<TestThing>(12);
    t->Count.SetSilently(4);
    undo->BeginTransaction("");
    undo->RecordObjectCreated(*t);
    undo->EndTransaction(true);
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_EQ(undo->History().back().label, "Create");
    EXPECT_EQ(undo->History().back().record,
              "{\"UndoRedo\": [{\"Stage\": 8,\"Event\": 7,\"Data\": {\"VXId\": 12,\"VXType\": 3,"
              "\"Count\": 4}}]}\n");
}

// An entry whose object went without a record of its own (a peer or a reset took it) cannot be
// applied: undo and redo still step over it, still tell the peers, and the log says so.
TEST_F(UndoControllerTest, AnEntryThatCannotBeAppliedStillMovesAndIsForwarded)
{
    DefaultClusterLink().enabled = true;
    vxtest::LogCapture log;
    TestThing* t = CreateObject<TestThing>(5);
    t->Count.Set(4);
    ASSERT_EQ(undo->History().size(), 1u);
    RemoveObject(t);
    Sent().clear();
    log.Reset();
    struct Step
    {
        bool (*apply)();
        int32_t position;
        const char* logged;
        const char* direction;
    } steps[] = {{&Undo, 0, "Undo", "U|"}, {&Redo, 1, "Redo", "R|"}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.logged);
        EXPECT_TRUE(s.apply());
        EXPECT_EQ(undo->Position(), s.position);
        EXPECT_TRUE(log.Contains(s.logged));
        EXPECT_TRUE(log.Contains("Unable to Undo command in full"));
        ASSERT_FALSE(Sent().empty());
        EXPECT_EQ(Sent().back().payload.substr(0, 2), s.direction);
        log.Reset();
    }
    EXPECT_EQ(Sent().size(), 2u);
}

// An entry made without a name takes the label of the last event header written; a record
// from a cluster peer (stage 9) is labelled "VornetMessage" whatever its event.
TEST_F(UndoControllerTest, UnnamedEntriesTakeTheirLastEventsLabel)
{
    struct Case
    {
        int32_t event, stage;
        const char* label;
    } cases[] = {{0, 8, "Create"},        {1, 8, "Destroy"},        {2, 0, "Modify"},          {3, 8, "Node IO change"},
                 {4, 5, "Source change"}, {5, 0, "Value change"},   {6, 0, "Property change"}, {7, 8, "Create"},
                 {8, 8, "Destroy"},       {9, 8, "Recreate"},       {13, 2, "Unknown"},        {-1, 0, "Unknown"},
                 {6, 9, "VornetMessage"}, {13, 9, "VornetMessage"}, {7, 10, "Create"}};
    for (const Case& c : cases)
    {
        UndoController u;
        u.BeginTransaction("");
        u.Writer()->StartObject();
        u.WriteEventHeader(c.event, c.stage);
        u.Writer()->EndObject();
        u.MarkEventsWritten();
        u.EndTransaction(true);
        ASSERT_EQ(u.History().size(), 1u) << c.event << "/" << c.stage;
        EXPECT_EQ(u.History().back().label, c.label) << c.event << "/" << c.stage;
    }
    // A named transaction keeps its name.
    UndoController named;
    named.BeginTransaction("Paste");
    named.Writer()->StartObject();
    named.WriteEventHeader(7, 8);
    named.Writer()->EndObject();
    named.MarkEventsWritten();
    named.EndTransaction(true);
    ASSERT_EQ(named.History().size(), 1u);
    EXPECT_EQ(named.History().back().label, "Paste");
}
