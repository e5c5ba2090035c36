// The catalogue built from its tables: every type present, entries as the node editors rely on
// them, the lookups and the add-node category tree.
#include "core/util/LogCapture.h"
#include "core/object/vocabulary/VocabularyTables.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/NodeCatalogueTable.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace
{
// Pin data type ids used below.
constexpr int32_t kWildcard = 0, kFloat = 1, kInteger = 2, kBoolean = 3, kString = 4, kStringArray = 5,
                  kTexture = 7, kOpenCV = 8, kLifeline = 9, kTimecode = 10, kVec2 = 11, kVec2Array = 12,
                  kVec3 = 13, kVec3Array = 14, kViewportObject = 16, kDevice = 18, kAsset = 19, kVXObject = 23,
                  kTransform = 81, kTransformArray = 82, kEvent = 85, kMapping = 89;

class NodeCatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(BuildNodeCatalogue({})); }
    void TearDown() override { FreeNodeCatalogue(); }

    static const NodeCatalogueEntry& Entry(int32_t typeId)
    {
        const NodeCatalogueEntry* e = FindNodeCatalogueEntry(typeId);
        if (!e) throw std::runtime_error("missing entry " + std::to_string(typeId));
        return *e;
    }
};

TEST_F(NodeCatalogueTest, EveryLayerAndDeviceTypeHasOneEntry)
{
    EXPECT_EQ(NodeCatalogue.size(), 255u);
    std::set<int32_t> ids;
    for (const auto& e : NodeCatalogue) EXPECT_TRUE(ids.insert(e->TypeId).second) << e->TypeId;
    for (int32_t id = 0; id <= 214; ++id)
    {
        const NodeCatalogueEntry* e = FindNodeCatalogueEntry(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->TypeId, id);
        EXPECT_FALSE(e->Name.empty()) << id;
        EXPECT_FALSE(e->Description.empty()) << id;
        EXPECT_TRUE(e->EditorMask == 1 || e->EditorMask == 4 || e->EditorMask == 5) << id;
        EXPECT_FALSE(e->ShownInMenu);
    }
    for (int32_t id = 10000; id <= 10039; ++id)
    {
        const NodeCatalogueEntry* e = FindNodeCatalogueEntry(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->EditorMask, NodeEditorMask_Devices);
        EXPECT_TRUE(e->InputTypes.empty() && e->OutputTypes.empty() && e->Conversions.empty()) << id;
    }
}

struct SpotCheck
{
    int32_t typeId;
    const char* name;
    int32_t mask;
    int32_t flags;
    int32_t group;
    std::vector<int32_t> inputs;
    std::vector<int32_t> outputs;
    std::vector<std::pair<int32_t, int32_t>> conversions;
    const char* tags;
    const char* description; // null: not checked
};

TEST_F(NodeCatalogueTest, EntriesHoldTheirNamesFlagsPinTypesAndTags)
{
    constexpr int32_t H = NodeCatalogueFlags_Hidden, D = NodeCatalogueFlags_Deprecated;
    const SpotCheck checks[] = {
        {0, "On Begin", 1, 0, -1, {}, {kLifeline}, {}, "", "Triggered once when layer is started"},
        {4, "If", 5, 0, -1, {kLifeline, kBoolean}, {kLifeline}, {}, "", "Condition node"},
        {8, "Reference", 5, H, -1, {}, {}, {}, "", "Returns an object reference"},
        {14, "Larger Or Equal", 5, D, 13, {}, {}, {{kInteger, kWildcard}, {kFloat, kWildcard}, {kTimecode, kWildcard}},
         ">=", "Compares inputs"},
        {17, "Add", 5, 0, -1, {}, {}, {{kInteger, kInteger}, {kFloat, kFloat}, {kVec2, kVec2}, {kVec3, kVec3}},
         "+ sum", nullptr},
        {23, "Set Texture", 5, 0, -1, {kLifeline, kTexture}, {kLifeline},
         {{kViewportObject, -1}, {kMapping, -1}, {kDevice, -1}}, "ndi spout deltacast", nullptr},
        {28, "Texture Warp & Blend", 5, D, -1, {kTexture}, {kTexture}, {}, "", "Warps texture"},
        {49, "Key Up/Down", 5, 0, -1, {}, {kLifeline}, {}, "keypress key press", nullptr},
        {50, "Timeline Play", 1, D, 132, {}, {}, {}, "", "Controls timeline playback state"},
        {53, "Input Texture", 4, 0, -1, {}, {kTexture}, {}, "", "Holds projector's input content"},
        {79, "Texture Resize", 5, 0, -1, {21}, {}, {{kTexture, kTexture}, {kOpenCV, kOpenCV}}, "", nullptr},
        {131, "Send MTC", 1, 0, -1, {kTimecode, kDevice, kTimecode}, {kLifeline}, {}, "", nullptr},
        {140, "MOG2 Background Subtraction", 5, 0, -1, {kOpenCV, kInteger, kFloat, kBoolean}, {kOpenCV}, {}, "",
         nullptr},
        {147, "Run .bat File", 1, 0, -1, {kLifeline, kString}, {kLifeline}, {}, "", nullptr},
        {167, "Get System Date", 5, 0, -1, {}, {kInteger, kInteger, kInteger, kInteger}, {}, "", nullptr},
        {183, "ZELK Pin Table", 1, H, -1, {kString, kViewportObject, kLifeline}, {kLifeline}, {}, "",
         "ZELK pin table"},
        {187, "Send PJLink Command", 1, 0, -1, {kLifeline, kVXObject, kInteger}, {kLifeline}, {}, "", nullptr},
        {196, "Play TouchDesigner Component (Beta)", 1, 0, -1, {kAsset}, {kTexture}, {}, "touch designer engine",
         nullptr},
        {209, "On Project Loaded", 5, 0, -1, {}, {kEvent}, {}, "", nullptr},
        {214, "Trigger Volume", 1, 0, -1, {kVec3Array, kViewportObject}, {kLifeline, kInteger}, {},
         "box sphere volume hit", nullptr},
        {10014, "Texture Share", 2, 0, -1, {}, {}, {}, "unreal engine read receive",
         "Reads Unreal Engine's shared texture"},
        {10039, "DirectShow Capture", 2, 0, -1, {}, {}, {}, "read webcam", "Captures device content using DirectShow"},
    };
    for (const SpotCheck& c : checks)
    {
        SCOPED_TRACE(c.typeId);
        const NodeCatalogueEntry& e = Entry(c.typeId);
        EXPECT_EQ(e.Name, c.name);
        EXPECT_EQ(e.EditorMask, c.mask);
        EXPECT_EQ(e.Flags, c.flags);
        EXPECT_EQ(e.Group, c.group);
        EXPECT_EQ(e.InputTypes, c.inputs);
        EXPECT_EQ(e.OutputTypes, c.outputs);
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (const NodeTypeConversion& conv : e.Conversions)
        {
            pairs.emplace_back(conv.From, conv.To);
            EXPECT_FALSE(conv.Shown);
        }
        EXPECT_EQ(pairs, c.conversions);
        EXPECT_EQ(e.Tags, c.tags);
        if (c.description) { EXPECT_EQ(e.Description, c.description); }
    }
    // The long tables in full length.
    EXPECT_EQ(Entry(10).Conversions.size(), 22u);
    EXPECT_EQ(Entry(161).Conversions.size(), 29u);
    EXPECT_EQ(Entry(162).Conversions.size(), 44u);
    EXPECT_EQ(Entry(162).Conversions.back().From, -1);
    EXPECT_EQ(Entry(162).Conversions.back().To, 100); // none -> Send Dmx
    EXPECT_EQ(Entry(70).Description,
              "Moves the playhead to the selected marker.\nLooping is possible if Go to next or Go to previous is "
              "selected.");
    EXPECT_EQ(Entry(42).Tags, "rttrp");
}

TEST_F(NodeCatalogueTest, DeprecationComesFromTheGroupOrTheTable)
{
    const int32_t deprecated[] = {14, 16, 26, 27, 28, 32, 50, 56, 57, 58, 84, 86, 97, 105, 130, 132, 133, 136, 143};
    std::set<int32_t> expected(std::begin(deprecated), std::end(deprecated));
    for (const auto& e : NodeCatalogue)
    {
        EXPECT_EQ(e->Has(NodeCatalogueFlags_Deprecated), expected.count(e->TypeId) == 1) << e->TypeId;
        if (e->Group != -1) { EXPECT_TRUE(e->Has(NodeCatalogueFlags_Deprecated)) << e->TypeId; }
        EXPECT_FALSE(e->Has(NodeCatalogueFlags_EarlyAccess)) << e->TypeId;
    }
    // A group on its own makes an entry deprecated.
    NodeCatalogueEntry grouped(900, "Test node", "Test", NodeEditorMask_Layer, 13);
    EXPECT_EQ(grouped.Flags, NodeCatalogueFlags_Deprecated);
    NodeCatalogueEntry plain(901, "Test node", "Test", NodeEditorMask_Layer, -1);
    EXPECT_EQ(plain.Flags, 0);
}

TEST_F(NodeCatalogueTest, ForeachTakesTheConversionsOfArrayItemByIndex)
{
    const NodeCatalogueEntry& foreach = Entry(175);
    const NodeCatalogueEntry& item = Entry(52);
    ASSERT_EQ(foreach.Conversions.size(), 4u);
    ASSERT_EQ(item.Conversions.size(), 4u);
    const std::pair<int32_t, int32_t> pairs[] = {
        {kVec2Array, kVec2}, {kVec3Array, kVec3}, {kStringArray, kString}, {kTransformArray, kTransform}};
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(foreach.Conversions[i].From, pairs[i].first);
        EXPECT_EQ(foreach.Conversions[i].To, pairs[i].second);
        EXPECT_EQ(item.Conversions[i].From, pairs[i].first);
        EXPECT_EQ(item.Conversions[i].To, pairs[i].second);
    }
}

TEST_F(NodeCatalogueTest, OnlyTheJumpNodesNameObjectKinds)
{
    for (const auto& e : NodeCatalogue)
    {
        EXPECT_TRUE(e->OutputObjectKinds.empty());
        if (e->TypeId != 70 && e->TypeId != 85) { EXPECT_TRUE(e->InputObjectKinds.empty()) << e->TypeId; }
    }
    EXPECT_EQ(Entry(70).InputObjectKinds, (std::vector<int32_t>{19, 30}));
    EXPECT_EQ(Entry(85).InputObjectKinds, (std::vector<int32_t>{19, 31}));
    EXPECT_EQ(Entry(85).InputTypes, (std::vector<int32_t>{kLifeline, kVXObject, kInteger}));
}

TEST(NodeTypeNameTest, EveryWordAndSlashPartStartsUpperCase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Larger or equal", "Larger Or Equal"},
        {"Key up/down", "Key Up/Down"},
        {"Run .bat file", "Run .bat File"},
        {"Texture warp & blend", "Texture Warp & Blend"},
        {"MOG2 Background Subtraction", "MOG2 Background Subtraction"},
        {"two  blanks", "Two  Blanks"},
        {"a/b/c d", "A/B/C D"},
        {"", ""},
    };
    for (const auto& [given, stored] : cases) EXPECT_EQ(CapitaliseNodeTypeName(given), stored) << given;
}

TEST_F(NodeCatalogueTest, UnknownTypeIdsAndNamesAnswerNullWithALogLine)
{
    vxtest::LogCapture log;
    for (int32_t id : {215, -1, 9999, 10040})
    {
        log.Reset();
        EXPECT_EQ(FindNodeCatalogueEntry(id), nullptr) << id;
        EXPECT_TRUE(log.Contains("No node type " + std::to_string(id) + " in the node catalogue")) << log.Text();
    }
    log.Reset();
    EXPECT_EQ(FindNodeCatalogueEntryByName("Larger or equal"), nullptr); // only the stored name matches
    EXPECT_TRUE(log.Contains("No node type named \"Larger or equal\"")) << log.Text();
}

TEST_F(NodeCatalogueTest, NamesFindTheirEntries)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"Larger Or Equal", 14}, {"Key Up/Down", 49}, {"Foreach", 175}, {"DirectShow Capture", 10039}, {"Tick", 1}};
    for (const auto& [name, id] : cases)
    {
        const NodeCatalogueEntry* e = FindNodeCatalogueEntryByName(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->TypeId, id);
    }
    // Every stored name finds an entry of that name.
    for (const auto& e : NodeCatalogue) EXPECT_EQ(FindNodeCatalogueEntryByName(e->Name)->Name, e->Name);
}

TEST_F(NodeCatalogueTest, LookupsFollowARebuildAndAFree)
{
    ASSERT_TRUE(BuildNodeCatalogue({}));
    EXPECT_EQ(NodeCatalogue.size(), 255u);
    EXPECT_EQ(NodeCategoryRoots.size(), 14u);
    const NodeCatalogueEntry* after = FindNodeCatalogueEntry(12);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->TypeId, 12);
    FreeNodeCatalogue();
    EXPECT_TRUE(NodeCatalogue.empty());
    EXPECT_TRUE(NodeCategoryRoots.empty());
    vxtest::LogCapture log;
    EXPECT_EQ(FindNodeCatalogueEntry(12), nullptr);
    EXPECT_EQ(FindNodeCatalogueEntryByName("Equals"), nullptr);
}

void CollectTree(const NodeCatalogueCategory& c, std::vector<int32_t>& listed, int& categories)
{
    ++categories;
    for (const NodeCatalogueEntry* e : c.Entries) listed.push_back(e->TypeId);
    for (const auto& child : c.Children) CollectTree(*child, listed, categories);
}

TEST_F(NodeCatalogueTest, CategoryTreeListsEveryEntryButSixOnce)
{
    const char* const roots[] = {"Lifeline and actions", "Texture generators", "Texture processing",
                                 "Computer vision", "Math", "Logic", "Content I/O", "Data I/O", "Trackers",
                                 "Array operations", "Camera", "Utilities", "Miscellaneous", "Projection"};
    ASSERT_EQ(NodeCategoryRoots.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(NodeCategoryRoots[i]->Name, roots[i]);

    std::vector<int32_t> listed;
    int categories = 0;
    for (const auto& root : NodeCategoryRoots) CollectTree(*root, listed, categories);
    EXPECT_EQ(categories, 46);
    std::set<int32_t> once(listed.begin(), listed.end());
    EXPECT_EQ(once.size(), listed.size()) << "an entry is listed twice";
    EXPECT_EQ(listed.size(), NodeCatalogue.size() - 6);
    for (int32_t orphan : {8, 26, 27, 53, 54, 10021}) EXPECT_EQ(once.count(orphan), 0u) << orphan;

    // Menu order and nesting where the menu depends on it.
    const NodeCatalogueCategory& lifeline = *NodeCategoryRoots[0];
    ASSERT_GE(lifeline.Entries.size(), 3u);
    EXPECT_EQ(lifeline.Entries[0]->TypeId, 1);
    EXPECT_EQ(lifeline.Entries[1]->TypeId, 0);
    EXPECT_EQ(lifeline.Entries.back()->TypeId, 209);
    const NodeCatalogueCategory& content = *NodeCategoryRoots[6];
    ASSERT_EQ(content.Children.size(), 2u);
    EXPECT_EQ(content.Children[0]->Name, "Video");
    ASSERT_EQ(content.Children[0]->Children.size(), 5u);
    EXPECT_EQ(content.Children[0]->Children[1]->Name, "SPOUT");
    EXPECT_EQ(content.Children[0]->Children[1]->Entries[0]->TypeId, 10002);
    const NodeCatalogueCategory& utilities = *NodeCategoryRoots[11];
    ASSERT_EQ(utilities.Children.size(), 4u);
    EXPECT_EQ(utilities.Children[1]->Name, "Project specific");
    ASSERT_EQ(utilities.Children[1]->Entries.size(), 1u);
    EXPECT_EQ(utilities.Children[1]->Entries[0]->TypeId, 183);
    EXPECT_EQ(NodeCategoryRoots[8]->Children.size(), 14u); // Trackers
}
}

namespace
{
// The type names of the catalogue's table are those of the pin data type table of the
// vocabulary, the shared ones marked with their id.
TEST(CatalogueTypeNamesTest, EveryNameMatchesThePinDataTypeTable)
{
    BuildVocabularyTables();
    for (const CatalogueTypeName& t : CatalogueTypeNames())
    {
        const PinDataTypeInfo* info = FindPinDataType(t.id);
        ASSERT_NE(info, nullptr) << t.name;
        std::string name = t.name;
        const std::string suffix = " (" + std::to_string(t.id) + ")";
        if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
        EXPECT_EQ(name, info->name) << t.id;
    }
    ASSERT_TRUE(BuildNodeCatalogue({}));
    for (const auto& e : NodeCatalogue)
    {
        for (int32_t id : e->InputTypes) EXPECT_NE(FindPinDataType(id), nullptr) << e->TypeId;
        for (int32_t id : e->OutputTypes) EXPECT_NE(FindPinDataType(id), nullptr) << e->TypeId;
        for (const NodeTypeConversion& c : e->Conversions)
        {
            EXPECT_TRUE(c.From == -1 || FindPinDataType(c.From)) << e->TypeId;
            EXPECT_TRUE(c.To == -1 || FindPinDataType(c.To)) << e->TypeId;
        }
    }
    FreeNodeCatalogue();
    FreeVocabularyTables();
}
}

// The add-node menu's tooltips of the layer fades and state, the expression and the
// calibration and blend nodes.
TEST_F(NodeCatalogueTest, LayerExpressionAndCalibrationNodesCarryTheirDescriptions)
{
    const std::pair<int32_t, const char*> cases[] = {
        {100, "Fades in from layer being to target timestamp"},
        {101, "Fades out from target timestamp to layer end"},
        {105, "Sets layer state"},
        {204, "Solves math expression with inputs"},
        {95, "Returns autoblend texture"},
        {172, "Triggers Autoblend's calculate"},
        {179, "Computes world position based on inputs"},
        {180, "Computes projector world position based on inputs"},
    };
    for (const auto& [type, description] : cases) EXPECT_EQ(Entry(type).Description, description) << type;
}

// The add-node menu's tooltips of the camera and pose geometry nodes.
TEST_F(NodeCatalogueTest, CameraGeometryNodesCarryTheirDescriptions)
{
    const std::pair<int32_t, const char*> cases[] = {
        {63, "Creates camera properties object"},
        {68, "Calculates FOV"},
        {119, "Offsets camera position and rotation"},
        {123, "Applies additional transform to pose"},
        {128, "Transforms coordinate system values from one environment to another"},
    };
    for (const auto& [type, description] : cases) EXPECT_EQ(Entry(type).Description, description) << type;
}

// The add-node menu's tooltips of the timeline control, data and process nodes.
TEST_F(NodeCatalogueTest, TimelineDataAndProcessNodesCarryTheirDescriptions)
{
    const std::pair<int32_t, const char*> cases[] = {
        {114, "Runs when selected marker is reached"},
        {197, "Jumps to next or previous timeline landmark"},
        {210, "Get section"},
        {211, "Get marker"},
        {161, "Returns data"},
        {162, "Sets data"},
        {143, "Enable or disable video output"},
        {147, "Executes bat file"},
        {148, "Kill NDisplay instance"},
        {155, "Launch NDisplay instance"},
    };
    for (const auto& [type, description] : cases) EXPECT_EQ(Entry(type).Description, description) << type;
}

// The add-node menu's tooltips of the flow nodes, which steer lifelines.
TEST_F(NodeCatalogueTest, FlowNodesCarryTheirDescriptions)
{
    const std::pair<int32_t, const char*> cases[] = {
        {4, "Condition node"},
        {51, "Classic switch-case checker"},
        {3, "Splits lifeline impulse"},
        {153, "Cycles between outputs"},
        {174, "Repeats until a condition is false"},
        {175, "Executes for each element in an array"},
        {99, "Forwards tick until reset"},
        {116, "Runs on a set interval"},
        {138, "Delays tick trigger"},
        {118, "Increments a variable value by an amount"},
    };
    for (const auto& [type, description] : cases) EXPECT_EQ(Entry(type).Description, description) << type;
}

// The add-node menu's tooltips of the pattern generators and the media players.
TEST_F(NodeCatalogueTest, PatternAndMediaNodesCarryTheirDescriptions)
{
    const std::pair<int32_t, const char*> cases[] = {
        {182, "Renders checkerboard"},
        {6, "Constructs a texture based on input color"},
        {88, "Creates grid texture"},
        {30, "Plays audio"},
        {196, "Plays TouchDesigner component file"},
        {129, "Block of a particular color in a texture"},
    };
    for (const auto& [type, description] : cases) EXPECT_EQ(Entry(type).Description, description) << type;
}
