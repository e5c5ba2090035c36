#include "GraphTestKit.h"

#include "core/object/LiveEdits.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "graph/GraphRegistration.h"

#include <functional>

namespace
{
using NodeBaseTest = GraphTest;

void AddCatalogueEntry(int32_t typeId, const char* name, uint32_t flags = 0)
{
    auto entry = std::make_unique<NodeTypeRecord>();
    entry->typeId = typeId;
    entry->name = name;
    entry->flags = flags;
    NodeTypeRecords().push_back(std::move(entry));
}

std::string NodeJson(VNode& node)
{
    std::string out;
    JsonWriter w(out);
    w.StartObject();
    node.WriteJsonBase(w);
    w.EndObject();
    return out;
}
} // namespace

TEST_F(NodeBaseTest, ConstructionSnapsToTheRowGridAndRegistersTheProperties)
{
    struct Case
    {
        glm::vec2 at, snapped;
    } cases[] = {
        {{37.0f, -5.0f}, {24.0f, -24.0f}}, {{0.0f, 0.0f}, {0.0f, 0.0f}}, {{47.9f, 48.0f}, {24.0f, 48.0f}},
        {{-0.5f, -24.0f}, {0.0f, -24.0f}}, {{-25.0f, 23.99f}, {-48.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        TestNode* node = MakeNode(1, c.at);
        EXPECT_EQ(glm::vec2(node->Position.current), c.snapped) << c.at.x << "," << c.at.y;
        EXPECT_EQ(node->DragAnchorPosition, c.snapped);
        EXPECT_EQ(glm::vec2(node->Size.current), glm::vec2(10.0f, 10.0f));
    }
    TestNode* node = MakeNode();
    std::vector<uint32_t> ids;
    for (VXCallbackPropertyBase* p : node->Properties) ids.push_back(p->PropertyId);
    std::vector<uint32_t> tail(ids.end() - 3, ids.end());
    EXPECT_EQ(tail, (std::vector<uint32_t>{49, 51, 55}));
    EXPECT_EQ(node->FindProperty(71), &node->Name);
    EXPECT_EQ(node->FindProperty(50), &node->Notes);
    EXPECT_TRUE(node->statusChanged);
    EXPECT_EQ(node->GetDisplayType(), 32);
    EXPECT_EQ(node->searchMatch, 1);
    EXPECT_TRUE(IsObjectListed(node));
}

TEST_F(NodeBaseTest, NodePropertiesAreUndoable)
{
    TestNode* node = MakeNode();
    undo->ClearHistory();
    node->Passthrough.Store(true);
    node->Passthrough.Commit();
    ASSERT_EQ(undo->History().size(), 1u);
    EXPECT_TRUE(undo->Undo());
    EXPECT_FALSE(node->Passthrough.Value());
    EXPECT_TRUE(undo->Redo());
    EXPECT_TRUE(node->Passthrough.Value());
}

TEST_F(NodeBaseTest, SetStatusBitsTellsWhetherTheyChanged)
{
    TestNode* node = MakeNode();
    node->SetStatusBits(0x4);
    EXPECT_TRUE(node->statusChanged);
    node->SetStatusBits(0x4);
    EXPECT_FALSE(node->statusChanged);
    node->ClearStatusBits(0x4);
    EXPECT_TRUE(node->statusChanged);
    node->ClearStatusBits(0x4);
    EXPECT_FALSE(node->statusChanged);
    EXPECT_EQ(node->statusBits, 0u);
}

TEST_F(NodeBaseTest, StatusTooltipLinesInOrder)
{
    AddCatalogueEntry(1, "Plain");
    AddCatalogueEntry(2, "Old", NodeTypeRecordFlag_Deprecated);
    struct Case
    {
        int32_t type;
        uint32_t bits, flags;
        bool legacy, loop;
        const char* text;
    } cases[] = {
        {1, 0, 0, false, false, ""},
        {1, 0x4 | 0x20000, 0x400, false, false, "- Busy\n- Incompatible data type\n- Corrupted node"},
        {2, 0x1, 0x4 | 0x100 | 0x200 | 0x800, true, true,
         "- Deprecated\n- Development\n- Performance heavy (do not connect to tick)\n- Muted (Backup)\n"
         "- Parent layer is muted\n- Legacy build (recreate node)\n- Closed loop\n- Incompatible device"},
        {1, 0x8000 | 0x10000 | 0x100, 0, false, false,
         "- 'Mute all AutoBlend nodes' is enabled\n- Needs UI rebuild."},
        {99, 0, 0, false, false, "- Unknown node type"},
    };
    for (const Case& c : cases)
    {
        TestNode* node = MakeNode(c.type);
        node->statusBits = c.bits;
        node->nodeFlags = c.flags;
        node->legacyBuild = c.legacy;
        node->closedLoop = c.loop;
        node->StatusTooltip();
        EXPECT_EQ(node->statusText, c.text);
    }
}

TEST_F(NodeBaseTest, TypeNameComesFromTheCatalogueOrSaysUnknown)
{
    AddCatalogueEntry(7, "Seven");
    TestNode* known = MakeNode(7);
    TestNode* unknown = MakeNode(8);
    EXPECT_EQ(known->GetTypeName(), "Seven");
    EXPECT_EQ(unknown->catalogueEntry, nullptr);
    EXPECT_EQ(unknown->GetTypeName(), "Unknown node type");
    // A node whose type is missing still writes its type id back.
    EXPECT_NE(NodeJson(*unknown).find("\"Type\": 8,"), std::string::npos) << NodeJson(*unknown);
}

TEST_F(NodeBaseTest, TimedUpdateMeasuresAlsoWhenUpdateThrows)
{
    TestNode* node = MakeNode();
    node->updateMs = -1.0f;
    float ms = node->RunTimedUpdate(nullptr);
    EXPECT_EQ(node->updates, 1);
    EXPECT_GE(ms, 0.0f);
    EXPECT_EQ(ms, node->updateMs);
    node->updateMs = -1.0f;
    node->throwInUpdate = true;
    EXPECT_THROW(node->RunTimedUpdate(nullptr), std::runtime_error);
    EXPECT_GE(node->updateMs, 0.0f);
}

TEST_F(NodeBaseTest, JsonBaseWritesAndReadsThroughTheUiScale)
{
    AddCatalogueEntry(5, "Five");
    UiScale = 2.0f;
    TestNode* node = MakeNode(5, {96.0f, 48.0f});
    node->Name.SetSilently("n");
    node->Notes.SetSilently("notes");
    node->ShowNotes.SetSilently(true);
    std::string text = NodeJson(*node);
    EXPECT_EQ(text, "{\"Type\": 5,\"_name\": \"Five\",\"Pos\": [48.0, 24.0],\"Name\": \"n\",\"Notes\": \"notes\","
                    "\"Notes.show\": true}");

    UiScale = 1.0f;
    TestNode* back = MakeNode(5);
    undo->ClearHistory();
    back->ReadJsonBase(Parse(text));
    EXPECT_EQ(glm::vec2(back->Position.current), glm::vec2(48.0f, 24.0f));
    EXPECT_EQ(back->DragAnchorPosition, glm::vec2(48.0f, 24.0f));
    EXPECT_EQ(back->Name.Value(), "n");
    EXPECT_EQ(back->Notes.Value(), "notes");
    EXPECT_TRUE(back->ShowNotes.Value());
    // Reading a record is no edit: nothing of it goes into the undo history.
    EXPECT_TRUE(undo->History().empty());
    EXPECT_FALSE(undo->InTransaction());

    struct Case
    {
        const char* json;
        glm::vec2 pos;
        bool show;
    } cases[] = {
        {R"({"Pos": [1, 2, 3]})", {0, 0}, false},
        {R"({"Pos": [1]})", {0, 0}, false},
        {R"({"Pos": ["a", 2]})", {0, 0}, false},
        {R"({"Pos": 7, "Notes.show": 1})", {0, 0}, false},
        {R"({"Pos": [-3.5, 9]})", {-3.5f, 9.0f}, false},
        // A number no float holds is no position: the node stays where it was made, on the
        // canvas, instead of at an infinity that a save would write as 1.
        {R"({"Pos": [1e39, 9]})", {0, 0}, false},
        {R"({"Pos": [9, -1e300]})", {0, 0}, false},
    };
    for (const Case& c : cases)
    {
        TestNode* n = MakeNode(5);
        n->ReadJsonBase(Parse(c.json));
        EXPECT_EQ(glm::vec2(n->Position.current), c.pos) << c.json;
        EXPECT_EQ(n->ShowNotes.Value(), c.show) << c.json;
    }

    // A position that only the UI scale pushes past a float's range is refused as well.
    UiScale = 2.0f;
    TestNode* scaled = MakeNode(5);
    scaled->ReadJsonBase(Parse(R"({"Pos": [3e38, 24]})"));
    EXPECT_EQ(glm::vec2(scaled->Position.current), glm::vec2(0.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(scaled->DragAnchorPosition.x));
}

TEST_F(NodeBaseTest, PinUndoRecordsReachTheOwnerNodeThroughTheRegistration)
{
    Registrar registrar;
    registrar.Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    TestNode* node = MakeNode();
    VXBlankInput pin(node, "p");
    auto record = Parse(PinJson(pin));
    EXPECT_TRUE(ApplyObjectUndoEvent(UndoEvent_Create, record, true));   // undoing a creation removes
    EXPECT_TRUE(ApplyObjectUndoEvent(UndoEvent_Create, record, false));  // redoing it rebuilds
    ASSERT_EQ(node->pinUndo.size(), 2u);
    EXPECT_EQ(node->pinUndo[0], std::make_pair(pin.UidText(), true));
    EXPECT_EQ(node->pinUndo[1], std::make_pair(pin.UidText(), false));

    // A record whose owner is gone, or a variable's pin without a parent, applies nothing.
    auto orphan = Parse(R"({"VXType": 26, "Parent": 999999, "ID": "x"})");
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, orphan, false));
    auto noParent = Parse(R"({"VXType": 26, "ID": "x"})");
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, noParent, false));
}

// A node that a machine's live edit or an undo record moves takes its drag anchor along: the
// next drag step starts where the node now stands, not where it stood before.
TEST_F(NodeBaseTest, ANodeMovedByAMachineOrARecordDragsOnFromWhereItNowStands)
{
    DefaultClusterLink().enabled = false;
    TestNode* node = MakeNode(1, glm::vec2(0.0f));
    const std::string id = std::to_string(node->VXId());
    auto liveEdit = [&](const char* prop, const char* current) {
        return ApplyLiveEditsMessage("{\"Edits\": [{\"ObjectId\": " + id + ", \"PropId\": " + prop +
                                     ", \"Data\": {\"Prev\": [0, 0, 0], \"Current\": " + current + "}}]}");
    };
    auto record = [&](const char* prev, const char* current, bool undoIt) {
        return ApplyUndoRecord("{\"UndoRedo\": [{\"Stage\": 0, \"Event\": 6, \"ObjectId\": " + id +
                                   ", \"PropId\": 43, \"Data\": {\"Prev\": " + prev + ", \"Current\": " + current + "}}]}",
                               undoIt);
    };
    struct Case
    {
        const char* name;
        std::function<bool()> apply;
        glm::vec2 position, size;
    };
    const glm::vec2 startSize(node->Size.current);
    const Case cases[] = {
        {"a machine's live edit of the position", [&] { return liveEdit("43", "[240, 96, 0]"); }, {240, 96}, startSize},
        {"a machine's live edit of the size", [&] { return liveEdit("44", "[120, 72, 0]"); }, {240, 96}, {120, 72}},
        {"a record redone", [&] { return record("[240, 96, 0]", "[480, 48, 0]", false); }, {480, 48}, {120, 72}},
        {"a record undone", [&] { return record("[24, 24, 0]", "[480, 48, 0]", true); }, {24, 24}, {120, 72}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The operator's drag of the node started before the change arrived.
        node->BeginDrag();
        ASSERT_TRUE(c.apply());
        EXPECT_EQ(node->DragAnchorPosition, c.position);
        EXPECT_EQ(node->DragAnchorSize, c.size);
        EXPECT_EQ(node->DragBy(glm::vec2(24.0f, 0.0f)), glm::vec3(c.position.x + 24.0f, c.position.y, 0.0f));
        node->Position.SetSilently(glm::vec3(c.position, 0.0f));
    }
}

// A node made off the grid stands on it from the start: the snap is part of making the node,
// not an edit of its own, so it leaves no undo step (whose undo would name a node that the
// undo of its making has already taken away).
TEST_F(NodeBaseTest, ANodeMadeOffTheGridStandsOnItWithoutAnEditOfItsOwn)
{
    undo->ClearHistory();
    TestNode* node = MakeNode(1, {37.0f, -5.0f});
    EXPECT_EQ(glm::vec2(node->Position.current), glm::vec2(24.0f, -24.0f));
    EXPECT_EQ(glm::vec2(node->Position.previous), glm::vec2(24.0f, -24.0f));
    EXPECT_EQ(undo->History().size(), 0u);
    EXPECT_FALSE(undo->InTransaction());
}

// The node window's upkeep shows the status the node has, however often the node reported it
// since the last look: a bit set twice (by its update and by its status check) leaves
// statusChanged cleared by the second call, and the text must still name the bit.
TEST_F(NodeBaseTest, TheStatusTextFollowsTheBitsEvenWhenTheLastCallChangedNothing)
{
    AddCatalogueEntry(1, "Plain");
    struct Call
    {
        bool set;
        uint32_t bits;
    };
    struct Case
    {
        const char* what;
        std::vector<Call> calls;
        const char* text;
    } cases[] = {
        {"one bit set twice", {{true, 0x4}, {true, 0x4}}, "- Incompatible data type"},
        {"another bit set twice", {{true, 0x20}, {true, 0x20}}, "- Incompatible data type\n- No reference selected"},
        {"both cleared twice", {{false, 0x24}, {false, 0x24}}, ""},
    };
    TestNode* node = MakeNode(1);
    node->RefreshStatusText();
    ASSERT_EQ(node->statusText, "");
    for (const Case& c : cases)
    {
        for (const Call& call : c.calls)
        {
            if (call.set)
                node->SetStatusBits(call.bits);
            else
                node->ClearStatusBits(call.bits);
        }
        node->RefreshStatusText();
        EXPECT_EQ(node->statusText, c.text) << c.what;
    }
}
