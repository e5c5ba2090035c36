#include "ObjectTestKit.h"
#include "core/util/LogCapture.h"

#include <rapidjson/document.h>
#include <functional>

using MasterObjectListTest = ObjectModelTest;

TEST_F(MasterObjectListTest, RequestedIdTakenGivesPendingUntilResolved)
{
    TestThing* a = CreateObject<TestThing>(5);
    TestThing* b = CreateObject<TestThing>(5);
    EXPECT_EQ(a->VXId(), 5u);
    EXPECT_EQ(b->VXId(), kPendingObjectId);
    EXPECT_EQ(b->RequestedId, 5u);
    EXPECT_EQ(FindObjectById(5), a);
    ResolvePendingObjectIds();
    EXPECT_EQ(b->VXId(), 1u);  // the counter starts at 0: the next free id is 1
    EXPECT_EQ(FindObjectById(1), b);
}

TEST_F(MasterObjectListTest, AllocationNeverReusesFreedIdsUntilReset)
{
    TestThing* a = CreateObjectWithNewId<TestThing>();
    TestThing* b = CreateObjectWithNewId<TestThing>();
    EXPECT_EQ(a->VXId(), 1u);
    EXPECT_EQ(b->VXId(), 2u);
    RemoveObject(a);
    EXPECT_EQ(CreateObjectWithNewId<TestThing>()->VXId(), 3u);
    ResetObjectIdCounter();
    EXPECT_EQ(CreateObjectWithNewId<TestThing>()->VXId(), 1u);  // free again
    EXPECT_EQ(CreateObjectWithNewId<TestThing>()->VXId(), 4u);  // 2 and 3 are live
}

TEST_F(MasterObjectListTest, CreationOrderKeptAcrossRemovals)
{
    std::vector<TestThing*> made;
    for (int i = 0; i < 200; ++i) made.push_back(CreateObjectWithNewId<TestThing>());
    for (int i = 0; i < 200; i += 2) RemoveObject(made[i]);
    auto all = AllObjects();
    ASSERT_EQ(all.size(), 100u);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], made[2 * i + 1]);
    EXPECT_EQ(MasterObjectCount(), 100u);
}

TEST_F(MasterObjectListTest, CreationScopeRemapsOldIdsAndKeys)
{
    TestThing* original = CreateObject<TestThing>(10);
    rapidjson::Document byId, byKey;
    byId.Parse(R"({"VXId": 10})");
    byKey.Parse(R"({"ID": "abcdefghijklmnop"})");
    {
        ScopedCreationScope scope;
        TestThing* copy = CreateObjectFromJson<TestThing>(byId);
        TestThing* old = CreateObjectFromJson<TestThing>(byKey);
        ASSERT_TRUE(copy && old);
        EXPECT_NE(copy->VXId(), 10u);
        EXPECT_EQ(FindObjectById(10), copy);          // the pasted copy, not the original
        EXPECT_EQ(FindObjectById(copy->VXId()), copy);  // ids outside the remap are unchanged
        EXPECT_EQ(FindObjectByKey("abcdefghijklmnop"), old);
        RemoveObject(old);
        EXPECT_EQ(FindObjectByKey("abcdefghijklmnop"), nullptr);  // mapped, but gone
        original->SetKey("ZZZZZZZZZZZZZZZZ");
        EXPECT_EQ(FindObjectByKey("ZZZZZZZZZZZZZZZZ"), original);  // not mapped: live keys
    }
    EXPECT_FALSE(HasObjectIdRemap());
    EXPECT_EQ(FindObjectById(10), original);
}

// A paste inside a template use shares one remap: the inner scope's end keeps what the outer
// one still needs, the outer end drops it, and an end with no scope open changes nothing.
TEST_F(MasterObjectListTest, NestedCreationScopesShareOneRemapUntilTheOuterEnds)
{
    CreateObject<TestThing>(10);
    rapidjson::Document byId;
    byId.Parse(R"({"VXId": 10})");
    BeginCreationScope();
    BeginCreationScope();
    EXPECT_EQ(CreationScopeDepth(), 2);
    TestThing* copy = CreateObjectFromJson<TestThing>(byId);
    ASSERT_NE(copy, nullptr);
    ReleaseCreationScope();
    uint32_t remapped = 0;
    EXPECT_TRUE(HasObjectIdRemap());
    EXPECT_TRUE(RemappedId(10, remapped));
    EXPECT_EQ(remapped, copy->VXId());
    ReleaseCreationScope();
    EXPECT_FALSE(HasObjectIdRemap());
    EXPECT_FALSE(RemappedId(10, remapped));
    ReleaseCreationScope();
    EXPECT_EQ(CreationScopeDepth(), 0);
    BeginCreationScope();
    EXPECT_EQ(CreationScopeDepth(), 1);
    EXPECT_FALSE(RemappedId(10, remapped));  // a new outer scope starts with empty maps
    ReleaseCreationScope();
}

// Ids and keys change only through AssignObjectId and SetKey; both keep the lookups right.
TEST_F(MasterObjectListTest, IdAndKeyWritesKeepLookupsRight)
{
    TestThing* a = CreateObject<TestThing>(30);
    TestThing* b = CreateObject<TestThing>(31);
    AssignObjectId(a, 40);
    EXPECT_EQ(a->VXId(), 40u);
    EXPECT_EQ(FindObjectById(30), nullptr);
    EXPECT_EQ(FindObjectById(40), a);
    EXPECT_FALSE(IsObjectIdTaken(30));
    AssignObjectId(b, kPendingObjectId);  // back to pending: found by no number
    EXPECT_EQ(FindObjectById(31), nullptr);
    ResolvePendingObjectIds();
    EXPECT_NE(b->VXId(), kPendingObjectId);
    EXPECT_EQ(FindObjectById(b->VXId()), b);

    struct Case
    {
        const char* key;
        const char* stored;  // what Key() holds afterwards
    };
    const Case cases[] = {
        {"AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA"},
        {"BBBBBBBBBBBBBBBB", "BBBBBBBBBBBBBBBB"},  // replaces the first: it is no longer found
        {"short", ""},                             // not 16 letters: the key is cleared
        {nullptr, ""},
    };
    const char* previous = nullptr;
    for (const Case& c : cases)
    {
        a->SetKey(c.key);
        EXPECT_STREQ(a->Key(), c.stored) << (c.key ? c.key : "null");
        if (*c.stored)
        {
            EXPECT_EQ(FindObjectByKey(c.stored), a);
        }
        if (previous && std::string(previous) != c.stored)
        {
            EXPECT_EQ(FindObjectByKey(previous), nullptr);
        }
        if (*c.stored) previous = c.stored;
    }
    // An object changes neither lookup of another.
    b->SetKey("CCCCCCCCCCCCCCCC");
    AssignObjectId(a, 50);
    EXPECT_EQ(FindObjectByKey("CCCCCCCCCCCCCCCC"), b);
    EXPECT_EQ(FindObjectById(50), a);
    RemoveObject(b);
    EXPECT_EQ(FindObjectByKey("CCCCCCCCCCCCCCCC"), nullptr);
}

TEST_F(MasterObjectListTest, ReaderRuleByIdKeyAndInvalid)
{
    rapidjson::Document d;
    d.Parse(R"([{"VXId": 77}, {"ID": "ABCDEFGHIJKLMNOP"}, {"ID": "short"}, {"Name": "x"},
                {"ID": "ABCDEFGHIJKLMNOPQ"}])");
    TestThing* byId = CreateObjectFromJson<TestThing>(d[0]);
    TestThing* byKey = CreateObjectFromJson<TestThing>(d[1]);
    ASSERT_TRUE(byId && byKey);
    EXPECT_EQ(byId->VXId(), 77u);
    EXPECT_EQ(byKey->VXId(), kPendingObjectId);
    EXPECT_STREQ(byKey->Key(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(FindObjectByKey("ABCDEFGHIJKLMNOP"), byKey);
    // A key that is not exactly 16 characters is no reference at all.
    EXPECT_EQ(CreateObjectFromJson<TestThing>(d[2]), nullptr);
    EXPECT_EQ(CreateObjectFromJson<TestThing>(d[3]), nullptr);
    EXPECT_EQ(CreateObjectFromJson<TestThing>(d[4]), nullptr);
    EXPECT_FALSE(ReadObjectRef(d[2]).valid);

    EnterFreshIdScope();
    TestThing* fresh = CreateObjectFromJson<TestThing>(d[0]);
    LeaveFreshIdScope();
    EXPECT_EQ(fresh->VXId(), kPendingObjectId);
}

// A record whose stored id another object already holds gets a fresh id at once, never the
// pending one, unless a project is being read in stages, and the operator is told which
// objects met; inside a paste's scopes the copies'
// own rules still hold. A record without a usable reference is dropped with a line.
TEST_F(MasterObjectListTest, ATakenStoredIdGivesAFreshIdWithAWarning)
{
    vxtest::LogCapture log;
    TestThing* holder = CreateObject<TestThing>(5020);
    rapidjson::Document d;
    d.Parse(R"([{"VXId": 5020}, {"VXId": 5021}, {"Name": "Lost", "VXId": ""}])");

    TestThing* reader = CreateObjectFromJson<TestThing>(d[0]);
    ASSERT_TRUE(reader);
    EXPECT_NE(reader->VXId(), kPendingObjectId);
    EXPECT_NE(reader->VXId(), 5020u);
    EXPECT_EQ(FindObjectById(5020), holder);
    EXPECT_EQ(FindObjectById(reader->VXId()), reader);
    EXPECT_TRUE(log.Contains("reads id 5020, which")) << log.Text();
    EXPECT_TRUE(log.Contains("it gets id " + std::to_string(reader->VXId()))) << log.Text();

    log.Reset();
    TestThing* free = CreateObjectFromJson<TestThing>(d[1]);
    ASSERT_TRUE(free);
    EXPECT_EQ(free->VXId(), 5021u);
    EXPECT_FALSE(log.Contains("reads id")) << log.Text();

    EXPECT_EQ(CreateObjectFromJson<TestThing>(d[2]), nullptr);
    EXPECT_TRUE(log.Contains("A stored record \"Lost\" has no valid \"VXId\" or \"ID\": it was dropped.")) << log.Text();

    log.Reset();
    EnterFreshIdScope();
    EXPECT_EQ(CreateObjectFromJson<TestThing>(d[0])->VXId(), kPendingObjectId);
    LeaveFreshIdScope();
    {
        ScopedCreationScope scope;
        EXPECT_NE(CreateObjectFromJson<TestThing>(d[0])->VXId(), 5020u);
    }
    EXPECT_FALSE(log.Contains("reads id")) << log.Text();

    // While a project is read in stages the record waits for the ids its last stage hands out.
    SetStagedProjectRead(true);
    TestThing* waiting = CreateObjectFromJson<TestThing>(d[0]);
    SetStagedProjectRead(false);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->VXId(), kPendingObjectId);
    EXPECT_EQ(waiting->RequestedId, 5020u);
    EXPECT_TRUE(log.Contains("reads id 5020, which")) << log.Text();
    EXPECT_TRUE(log.Contains("it gets a new id once the project is read")) << log.Text();
    EXPECT_EQ(FindObjectById(5020), holder);
}

TEST_F(MasterObjectListTest, ReferenceValues)
{
    rapidjson::Document d;
    d.Parse(R"([12, "abcdefghijklmnop", "abc", true, null])");
    ObjectRef n = ReadObjectRefValue(d[0]);
    EXPECT_TRUE(n.valid && n.byId);
    EXPECT_EQ(n.id, 12);
    ObjectRef k = ReadObjectRefValue(d[1]);
    EXPECT_TRUE(k.valid && !k.byId);
    EXPECT_EQ(k.id, -1);
    for (int i : {2, 3, 4}) EXPECT_FALSE(ReadObjectRefValue(d[i]).valid) << i;
    // Ids are 32 bits: past them a number names nothing, never the id of its low bits.
    d.Parse(R"([4294967295, 4294967297, 21474836481.0, -4294967295, 1e300, 7.0])");
    EXPECT_EQ(ReadObjectRefValue(d[0]).id, 4294967295u);
    for (int i : {1, 2, 3, 4}) EXPECT_FALSE(ReadObjectRefValue(d[i]).valid) << i;
    EXPECT_TRUE(ReadObjectRefValue(d[5]).valid);
    EXPECT_EQ(ReadObjectRefValue(d[5]).id, 7u);
}

TEST_F(MasterObjectListTest, GlobalObjectCannotBeRemoved)
{
    VXDummyObject* g = CreateGlobalObject();
    EXPECT_EQ(g->VXId(), kGlobalObjectId);
    EXPECT_EQ(GlobalObject(), g);
    RemoveObject(g);
    EXPECT_EQ(FindObjectById(kGlobalObjectId), g);
    EXPECT_EQ(MasterObjectCount(), 1u);
}

// A live object already holding the global object's id (a stray object of an earlier start in
// this process) leaves the new global object pending, never two objects on one id.
TEST_F(MasterObjectListTest, GlobalObjectWhoseIdIsTakenIsCreatedPending)
{
    TestThing* squatter = CreateObject<TestThing>(kGlobalObjectId);
    ASSERT_EQ(squatter->VXId(), kGlobalObjectId);
    VXDummyObject* g = CreateGlobalObject();
    EXPECT_EQ(g->VXId(), kPendingObjectId);
    EXPECT_EQ(GlobalObject(), g);
    EXPECT_EQ(FindObjectById(kGlobalObjectId), squatter);
    EXPECT_EQ(static_cast<int>(g->VXType), 8);
}

TEST_F(MasterObjectListTest, TypeNamesAndTraceLines)
{
    EXPECT_STREQ(VXTypeName(0), "ViewportActor");
    EXPECT_STREQ(VXTypeName(23), "AssetCollection");
    EXPECT_STREQ(VXTypeName(49), "OKUL2ScreenPoint");
    EXPECT_STREQ(VXTypeName(50), "Unknown type");
    EXPECT_STREQ(VXTypeName(-1), "Unknown type");

    std::vector<std::string> lines;
    int h = ConnectObjectTrace([&](const char* line) { lines.push_back(line); });
    CreateObject<TestThing>(42, VXType_Asset);
    EmitObjectTrace("%s", std::string(400, 'x').c_str());
    DisconnectObjectTrace(h);
    CreateObject<TestThing>(43);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "vxob\tCreateObject {Asset (42) Added}");
    EXPECT_EQ(lines[1].size(), 255u);
}

TEST_F(MasterObjectListTest, RemovalSnapshotsObjectCountOutsideTransactions)
{
    TestThing* a = CreateObjectWithNewId<TestThing>();
    CreateObjectWithNewId<TestThing>();
    RemoveObject(a);
    EXPECT_EQ(undo->ObjectCountSnapshot(), 1u);
}

TEST_F(MasterObjectListTest, JsonReadSuppressionNestsAndNeverGoesBelowZero)
{
    EXPECT_EQ(SuppressReadJsonDepth(), 0);
    {
        ScopedSuppressReadJson outer;
        EXPECT_EQ(SuppressReadJsonDepth(), 1);
        {
            ScopedSuppressReadJson inner;
            EXPECT_EQ(SuppressReadJsonDepth(), 2);
        }
        EXPECT_EQ(SuppressReadJsonDepth(), 1);
    }
    EXPECT_EQ(SuppressReadJsonDepth(), 0);
    LeaveSuppressReadJson();  // an unbalanced leave is ignored
    EXPECT_EQ(SuppressReadJsonDepth(), 0);
    EnterSuppressReadJson();
    EXPECT_EQ(SuppressReadJsonDepth(), 1);
    LeaveSuppressReadJson();
}

// The id a null reference is written with is never an object's, so a stored "none" never finds
// one: a record whose own "VXId" is -1 or 4294967295 gets a fresh id at once, an object made
// with that id or given it later waits for a real one.
TEST_F(MasterObjectListTest, TheNullReferenceIdIsNeverGivenToAnObject)
{
    rapidjson::Document d;
    d.Parse(R"([{"VXId": -1}, {"VXId": 4294967295}])");
    struct Case
    {
        const char* name;
        std::function<TestThing*()> make;
        bool realAtOnce;
    };
    const Case cases[] = {
        {"made with that id", [] { return CreateObject<TestThing>(kNullObjectRef); }, false},
        {"given it later",
         [] {
             TestThing* t = CreateObjectWithNewId<TestThing>();
             AssignObjectId(t, kNullObjectRef);
             return t;
         },
         false},
        {"read with -1", [&] { return CreateObjectFromJson<TestThing>(d[0]); }, true},
        {"read with 4294967295", [&] { return CreateObjectFromJson<TestThing>(d[1]); }, true},
    };
    for (const Case& c : cases)
    {
        TestThing* made = c.make();
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_NE(made->VXId(), kNullObjectRef) << c.name;
        EXPECT_EQ(made->VXId() != kPendingObjectId, c.realAtOnce) << c.name;
        EXPECT_EQ(FindObjectById(kNullObjectRef), nullptr) << c.name;
        ResolvePendingObjectIds();
        EXPECT_NE(made->VXId(), kNullObjectRef) << c.name;
        EXPECT_NE(made->VXId(), kPendingObjectId) << c.name;
        EXPECT_EQ(FindObjectById(made->VXId()), made) << c.name;
    }
    EXPECT_EQ(FindObjectById(kNullObjectRef), nullptr);
}

// The counter hands out ids from 1 up, and 0 stands for "none" in the lookups that take an id,
// so a record whose own "VXId" is 0 (a hand-edited file, a peer's record) is given a fresh id at
// once by every reader: a reference to it, written and read back, finds it again.
TEST_F(MasterObjectListTest, ARecordWithIdZeroGetsAFreshIdThatReferencesFind)
{
    rapidjson::Document d;
    d.Parse(R"({"VXId": 0})");
    const ReaderId rid = ChooseReaderId(d);
    EXPECT_TRUE(rid.create);
    EXPECT_NE(rid.id, 0u);
    EXPECT_NE(rid.id, kPendingObjectId);
    EXPECT_EQ(HolderOfStoredId(rid), nullptr);

    TestThing* read = CreateObjectFromJson<TestThing>(d);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->VXId(), 0u);
    EXPECT_NE(read->VXId(), kPendingObjectId);
    EXPECT_EQ(FindObjectById(read->VXId()), read);
    EXPECT_EQ(FindObjectById(0), nullptr);

    TestThing* made = CreateObject<TestThing>(0);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->VXId(), 0u) << "an object made with id 0 waits for a real one";
    ResolvePendingObjectIds();
    EXPECT_NE(made->VXId(), 0u);
    EXPECT_NE(made->VXId(), kPendingObjectId);
    EXPECT_EQ(FindObjectById(made->VXId()), made);
    EXPECT_EQ(FindObjectById(0), nullptr);
}
