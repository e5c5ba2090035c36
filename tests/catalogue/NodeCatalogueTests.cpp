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
    const char* description = nullptr;  // null: not checked
};

namespace
{
void ExpectEntry(const SpotCheck& c)
{
    SCOPED_TRACE(c.typeId);
    const NodeCatalogueEntry* found = FindNodeCatalogueEntry(c.typeId);
    ASSERT_NE(found, nullptr);
    const NodeCatalogueEntry& e = *found;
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
} // namespace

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
    for (const SpotCheck& c : checks) ExpectEntry(c);
    // The long tables in full length.
    // Convert: the 22 pairs of numbers, texts and pictures, then the 7 pictures and sound it
    // carries from devices, canvases, stage objects, objects and mappings.
    EXPECT_EQ(Entry(10).Conversions.size(), 29u);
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

// Every layer entry as the build leaves it: name, editors, flags, the group of a deprecated
// entry, pin data types in order, conversions in order and search words. The add-node menu,
// its pin filter and the menus' conversion items read these. (The object kinds of the jump
// nodes are checked below.)
TEST_F(NodeCatalogueTest, EveryLayerEntryHoldsItsWholeRow)
{
    // Data types by id: 1 Float, 2 Integer, 3 Boolean, 4 String, 5 String array, 6 Color,
    // 7 Texture, 8 OpenCV, 9 Lifeline, 10 Timecode, 11 Vec2, 13 Vec3, 16 Viewport object,
    // 18 Device, 19 Asset, 21 Resolution, 23 VX Object, 81 Transform, 85 Event, 89 Mapping;
    // a conversion's -1 is none, 0 Wildcard.
    const std::vector<SpotCheck> rows = {
        {0, "On Begin", 1, 0, -1, {}, {9}, {}, ""},
        {1, "Tick", 1, 0, -1, {}, {9}, {}, ""},
        {2, "On End", 1, 0, -1, {}, {9}, {}, ""},
        {3, "Sequence", 5, 0, -1, {9}, {9}, {}, "fork"},
        {4, "If", 5, 0, -1, {9, 3}, {9}, {}, ""},
        {5, "Render Texture", 1, 0, -1, {9, 89, 7, 2, 1}, {9}, {}, ""},
        {6, "Color To Texture", 5, 0, -1, {21, 6}, {7}, {}, "solid matte"},
        {7, "String To Texture", 5, 0, -1, {4, 6, 2}, {7}, {}, ""},
        {8, "Reference", 5, 2, -1, {}, {}, {}, ""},
        {9, "Asset By Index", 5, 0, -1, {2}, {19}, {}, ""},
        {10, "Convert", 5, 0, -1, {}, {}, {{1, 2}, {3, 2}, {4, 2}, {2, 1}, {3, 1}, {4, 1}, {2, 4}, {1, 4}, {19, 4},
         {3, 4}, {10, 4}, {10, 1}, {11, 4}, {11, 21}, {13, 4}, {21, 4}, {2, 3}, {1, 3}, {4, 3}, {8, 7}, {7, 8},
         {1, 10}, {18, 7}, {18, 15}, {18, 8}, {17, 7}, {16, 7}, {23, 7}, {89, 7}}, ""},
        {11, "Explode", 5, 0, -1, {}, {}, {{6, 1}, {11, 1}, {13, 1}, {10, 2}, {21, 2}, {20, 13}, {20, 1}, {4, 5},
         {81, 13}, {82, 14}}, "break"},
        {12, "Equals", 5, 0, -1, {}, {3}, {{2, 0}, {1, 0}, {3, 0}, {4, 0}, {6, 0}, {7, 0}, {10, 0}, {11, 0}, {13, 0},
         {16, 0}, {17, 0}, {89, 0}, {19, 0}}, "=="},
        {13, "Larger", 5, 0, -1, {3}, {3}, {{2, 0}, {1, 0}, {10, 0}}, ">"},
        {14, "Larger Or Equal", 5, 4, 13, {}, {}, {{2, 0}, {1, 0}, {10, 0}}, ">="},
        {15, "Smaller", 5, 0, -1, {3}, {3}, {{2, 0}, {1, 0}, {10, 0}}, "<"},
        {16, "Smaller Or Equal", 5, 4, 15, {}, {}, {{2, 0}, {1, 0}, {10, 0}}, "<="},
        {17, "Add", 5, 0, -1, {}, {}, {{2, 2}, {1, 1}, {11, 11}, {13, 13}}, "+ sum"},
        {18, "Divide", 5, 0, -1, {}, {}, {{2, 2}, {1, 1}, {11, 11}, {13, 13}}, "/"},
        {19, "Multiply", 5, 0, -1, {}, {}, {{2, 2}, {1, 1}, {11, 11}, {13, 13}}, "*"},
        {20, "Get Texture", 1, 0, -1, {}, {7}, {{19, 7}, {16, 7}, {17, 7}, {89, 7}, {18, 7}, {23, 7}}, ""},
        {21, "Viewport Object By Index", 5, 0, -1, {2}, {16}, {}, ""},
        {22, "Mapping By Index", 5, 0, -1, {2}, {17}, {}, ""},
        {23, "Set Texture", 5, 0, -1, {9, 7}, {9}, {{16, -1}, {89, -1}, {18, -1}}, "ndi spout deltacast"},
        {24, "Set String", 5, 0, -1, {9, 18, 4}, {9}, {}, ""},
        {25, "Negative", 5, 0, -1, {}, {}, {{2, 2}, {1, 1}, {6, 6}, {11, 11}, {13, 13}}, ""},
        {26, "Color Maker", 5, 4, -1, {}, {}, {}, ""},
        {27, "Time Maker", 5, 4, -1, {}, {}, {}, ""},
        {28, "Texture Warp & Blend", 5, 4, -1, {7}, {7}, {}, ""},
        {29, "Texture Blend", 5, 0, -1, {7, 1, 3, 2}, {7},
         {}, "add subtract multiply difference lighten darken average color burn dodge exclusion glow overlay hard "
         "light soft screen phoenix negation, premultiplied alpha hsv hue saturation"},
        {30, "Play Audio", 1, 0, -1, {9, 3, 1}, {9, 1}, {{15, 0}, {18, 0}, {19, 0}}, ""},
        {31, "Get Audio", 1, 0, -1, {}, {15}, {{19, 0}}, ""},
        {32, "Set Audio", 1, 4, -1, {9, 15}, {9}, {{18, -1}}, ""},
        {33, "Send OSC", 1, 0, -1, {9, 18}, {9}, {{2, 0}, {1, 0}, {4, 0}}, ""},
        {34, "Read OSC", 1, 0, -1, {18}, {9}, {{2, -1}, {1, -1}, {4, -1}}, "receive"},
        {35, "Read TUIO", 1, 0, -1, {18, 2}, {9, 11, 1}, {}, "receive"},
        {36, "Read PSN", 1, 0, -1, {18}, {9, 13}, {{2, 2}, {4, 4}}, "receive"},
        {37, "Read MoSys", 1, 0, -1, {18, 2}, {9, 13, 2, 1}, {}, "receive"},
        {38, "Read Stype", 1, 0, -1, {18}, {9, 13, 1}, {}, "receive"},
        {39, "Read FreeD", 1, 0, -1, {18}, {9, 13, 1}, {}, "receive"},
        {40, "Read MIDI", 1, 0, -1, {18}, {2}, {}, "receive"},
        {41, "Read OptiTrack", 1, 0, -1, {18, 2}, {9, 13}, {}, "receive"},
        {42, "Read BlackTrax", 1, 0, -1, {18, 4}, {9, 13, 14}, {}, "rttrp"},
        {43, "Read Ncam", 1, 0, -1, {18, 2}, {9, 13, 1}, {}, "receive"},
        {44, "Read SPNet Camera", 1, 0, -1, {18, 2}, {9, 13, 1}, {}, "receive"},
        {45, "Send UDP", 1, 0, -1, {9, 18, 4}, {9}, {}, ""},
        {46, "Read UDP", 1, 0, -1, {18}, {9, 4}, {}, "receive"},
        {47, "Send TCP", 1, 0, -1, {9, 18, 4}, {9}, {}, ""},
        {48, "Read TCP", 1, 0, -1, {18}, {9, 4}, {}, "receive"},
        {49, "Key Up/Down", 5, 0, -1, {}, {9}, {}, "keypress key press"},
        {50, "Timeline Play", 1, 4, 132, {}, {}, {}, ""},
        {51, "Switch Case", 5, 0, -1, {9}, {9}, {{2, 0}, {1, 0}, {4, 0}, {11, 0}, {13, 0}, {10, 0}}, ""},
        {52, "Array Item By Index", 5, 0, -1, {2}, {}, {{12, 11}, {14, 13}, {5, 4}, {82, 81}}, ""},
        {53, "Input Texture", 4, 0, -1, {}, {7}, {}, ""},
        {54, "Output Texture", 4, 0, -1, {9, 7}, {}, {}, ""},
        {55, "Texture Channel Multiply", 5, 0, -1, {7, 1}, {7}, {}, ""},
        {56, "Float To Vec2", 5, 4, -1, {}, {}, {}, ""},
        {57, "Float To Vec3", 5, 4, -1, {}, {}, {}, ""},
        {58, "Set Object Transform", 5, 4, 162, {16}, {}, {}, ""},
        {59, "Get Object Transform", 5, 0, -1, {16}, {81}, {}, ""},
        {60, "Play Video", 1, 0, -1, {19, 4, 3, 1}, {7, 10, 2}, {}, "image sequence"},
        {61, "Play Notch Block", 1, 0, -1, {19}, {7}, {}, ""},
        {62, "Get Camera Properties", 1, 0, -1, {16}, {20}, {}, ""},
        {63, "Create Camera Properties", 1, 0, -1, {16, 20}, {}, {}, ""},
        {64, "Waveform Generator", 5, 0, -1, {1}, {1}, {}, "wave sine square triangular sawtooth"},
        {65, "Read Tracker", 1, 0, -1, {18, 2}, {9, 13}, {}, "receive"},
        {66, "Read Vive", 1, 0, -1, {18, 2}, {13, 3}, {}, "receive"},
        {67, "Read SPNet Object", 1, 0, -1, {18, 2}, {9, 13}, {}, "receive"},
        {68, "Calculate FOV", 5, 0, -1, {1}, {1}, {}, ""},
        {69, "Set Camera Properties", 1, 0, -1, {9, 16, 20}, {9}, {}, ""},
        {70, "Go To Marker", 1, 0, -1, {9, 2, 23}, {9}, {}, "jump"},
        {71, "Remap", 5, 0, -1, {1, 11}, {1}, {}, ""},
        {72, "Lerp", 5, 0, -1, {1}, {1}, {}, ""},
        {73, "Clamp", 5, 0, -1, {1, 11}, {1}, {}, ""},
        {74, "Not", 5, 0, -1, {3}, {3}, {}, ""},
        {75, "Trigonometry", 5, 0, -1, {1}, {1}, {}, "sin cos tan asin acos atan"},
        {76, "Split String", 5, 0, -1, {4}, {5}, {}, ""},
        {77, "Boolean Logic", 5, 0, -1, {3}, {3}, {}, "and or nand nor xor xnor"},
        {78, "Substring", 5, 0, -1, {4, 2}, {4}, {}, ""},
        {79, "Texture Resize", 5, 0, -1, {21}, {}, {{7, 7}, {8, 8}}, ""},
        {80, "Texture Flip", 5, 0, -1, {7, 3}, {7}, {}, ""},
        {81, "Size", 5, 0, -1, {}, {2}, {{4, 0}, {5, 0}, {12, 0}, {14, 0}, {82, 0}}, "length"},
        {82, "Print To Console", 5, 0, -1, {9, 4, 6, 1}, {9}, {}, "write"},
        {83, "Append", 5, 0, -1, {}, {}, {{4, 4}, {12, 12}, {14, 14}, {11, 12}, {13, 14}, {81, 82},
         {82, 82}}, ""},
        {84, "Get Layer Data", 1, 4, 161, {}, {}, {}, ""},
        {85, "Go To Section", 1, 0, -1, {9, 23, 2}, {9}, {}, "jump"},
        {86, "To Resolution", 5, 4, -1, {}, {}, {}, ""},
        {87, "Texture Label", 5, 0, -1, {21, 4}, {7}, {}, ""},
        {88, "Color Grid", 5, 0, -1, {21, 2}, {7}, {}, ""},
        {89, "Get Name", 1, 0, -1, {}, {}, {{16, 4}, {89, 4}}, ""},
        {90, "Texture Resolution", 5, 0, -1, {}, {}, {{7, 21}, {89, 21}}, "size px"},
        {91, "To Equirectangular Map", 5, 0, -1, {21, 7}, {7}, {}, ""},
        {92, "Get DMX", 5, 0, -1, {2}, {2}, {}, ""},
        {93, "Set DMX", 1, 0, -1, {9, 2}, {9}, {}, ""},
        {94, "Get Launch Argument", 1, 0, -1, {4}, {4}, {}, ""},
        {95, "AutoBlend", 4, 0, -1, {}, {7}, {}, ""},
        {96, "Get Performance", 1, 0, -1, {}, {2, 1}, {}, ""},
        {97, "Get Device Status", 1, 4, 161, {18}, {3}, {}, ""},
        {98, "Set Device Status", 1, 0, -1, {9, 18, 3}, {9}, {}, ""},
        {99, "Run Once", 5, 0, -1, {9}, {9}, {}, ""},
        {100, "Fade In", 5, 0, -1, {1}, {1}, {}, ""},
        {101, "Fade Out", 5, 0, -1, {1}, {1}, {}, ""},
        {102, "Set Ndi Stream", 5, 0, -1, {9, 18, 4, 3}, {9}, {}, ""},
        {103, "Get System Time", 5, 0, -1, {}, {10}, {}, ""},
        {104, "Get Timecode Time", 5, 0, -1, {18}, {10}, {}, ""},
        {105, "Set Layer State", 5, 4, -1, {9, 3}, {9}, {}, ""},
        {106, "Random Float In Range", 5, 0, -1, {11}, {1}, {}, ""},
        {107, "Send PSN", 1, 0, -1, {9, 4, 13}, {9}, {{2, 2}, {4, 4}}, ""},
        {108, "Merge", 5, 0, -1, {}, {}, {{1, 6}, {1, 11}, {1, 13}, {2, 10}, {2, 21}, {13, 81},
         {14, 82}}, "join make"},
        {109, "To Cube Map", 5, 0, -1, {21, 7}, {7}, {}, ""},
        {110, "Generate Value", 5, 0, -1, {}, {}, {{-1, 1}, {-1, 2}, {-1, 3}, {-1, 4}, {-1, 6}, {-1, 10}, {-1, 11},
         {-1, 13}, {-1, 20}, {-1, 21}}, "simple construct"},
        {111, "Texture Blur", 5, 0, -1, {7, 2, 1}, {7}, {}, ""},
        {112, "Texture Modify", 5, 0, -1, {7, 1}, {7}, {}, "hue brightness saturation vibrance contrast gamma"},
        {113, "Texture Gradient", 5, 0, -1, {21, 6, 11}, {7}, {}, "linear radial"},
        {114, "Run On Marker", 1, 0, -1, {}, {9}, {}, ""},
        {115, "Texture Invert", 5, 0, -1, {7, 3}, {7}, {}, ""},
        {116, "Run Every", 5, 0, -1, {1}, {9}, {}, ""},
        {117, "Smooth Value", 1, 0, -1, {}, {}, {{2, 2}, {1, 1}, {11, 11}, {13, 13}}, "ease"},
        {118, "Increment", 5, 0, -1, {9}, {9}, {{2, 2}, {1, 1}, {11, 11}, {13, 13}}, "++"},
        {119, "Camera Offset", 5, 0, -1, {20, 13}, {20}, {}, ""},
        {120, "Read UE Data", 1, 0, -1, {18, 4}, {9, 1}, {}, "receive"},
        {121, "Send UE Data", 1, 0, -1, {9, 18, 4, 2}, {9}, {}, ""},
        {122, "Texture Crop", 5, 0, -1, {7, 11}, {7}, {}, ""},
        {123, "Pose Offset", 5, 0, -1, {13, 3}, {13}, {}, ""},
        {124, "Texture Mask", 5, 0, -1, {21, 7}, {7}, {}, ""},
        {125, "Texture Softedge", 5, 0, -1, {7, 11}, {7}, {}, ""},
        {126, "Texture Perspective Warp", 5, 0, -1, {7, 11}, {7}, {}, ""},
        {127, "Texture Mesh Warp", 5, 0, -1, {7}, {7}, {}, ""},
        {128, "Coordinate System Transform", 5, 0, -1, {13}, {13}, {}, ""},
        {129, "Texture Chromakey", 5, 0, -1, {7, 6, 11, 2}, {7}, {}, ""},
        {130, "Timeline Time", 1, 4, -1, {}, {}, {}, ""},
        {131, "Send MTC", 1, 0, -1, {10, 18, 10}, {9}, {}, ""},
        {132, "Set Timeline State", 1, 4, -1, {}, {}, {}, ""},
        {133, "Get Timeline State", 1, 4, -1, {}, {}, {}, ""},
        {134, "Texture Luma Key", 5, 0, -1, {7, 2}, {7}, {}, ""},
        {135, "Texture LUT", 5, 0, -1, {7}, {7}, {}, ""},
        {136, "Set Timeline Time", 1, 4, 162, {9, 10}, {9}, {}, ""},
        {137, "Texture Distort", 5, 0, -1, {7, 1}, {7}, {}, ""},
        {138, "Delayed Tick", 5, 0, -1, {9, 2}, {9}, {}, ""},
        {139, "Read ZED", 1, 0, -1, {18}, {9, 8, 21}, {}, "receive"},
        {140, "MOG2 Background Subtraction", 5, 0, -1, {8, 2, 1, 3}, {8}, {}, ""},
        {141, "Find Blobs", 5, 0, -1, {8, 3, 1, 2}, {8, 14}, {}, ""},
        {142, "Optical Flow", 5, 0, -1, {8, 1, 2, 3}, {8, 1}, {}, ""},
        {143, "Set Video Output State", 1, 4, -1, {9, 3}, {9}, {}, ""},
        {144, "Threshold", 5, 0, -1, {8, 2}, {8}, {}, ""},
        {145, "Erode", 5, 0, -1, {8, 2}, {8}, {}, ""},
        {146, "Dilate", 5, 0, -1, {8, 2}, {8}, {}, ""},
        {147, "Run .bat File", 1, 0, -1, {9, 4}, {9}, {}, ""},
        {148, "Kill NDisplay", 1, 0, -1, {9}, {9}, {}, ""},
        {149, "Convert CV Color", 5, 0, -1, {8}, {8}, {}, ""},
        {150, "Combine", 5, 0, -1, {21, 8}, {8}, {}, ""},
        {151, "Subtract", 5, 0, -1, {}, {}, {{8, 8}, {2, 2}, {1, 1}, {11, 11}, {13, 13}}, "-"},
        {152, "Texture Rotate", 5, 0, -1, {7, 1}, {7}, {}, ""},
        {153, "Cycle", 5, 0, -1, {9}, {9}, {}, ""},
        {154, "Texture Scroll", 5, 0, -1, {7, 1, 3}, {7}, {}, ""},
        {155, "Launch NDisplay", 1, 0, -1, {9, 4}, {9}, {}, ""},
        {156, "Device By Index", 5, 0, -1, {2}, {18}, {}, ""},
        {157, "Read Antilatency", 1, 0, -1, {18, 4}, {9, 13}, {}, "receive"},
        {158, "In Range", 5, 0, -1, {3}, {3}, {{2, 0}, {1, 0}, {10, 0}}, ""},
        {159, "Save Project File", 1, 0, -1, {9, 4}, {9}, {}, ""},
        {160, "Open Project File", 1, 0, -1, {9, 4}, {9}, {}, ""},
        {161, "Get Data", 1, 0, -1, {}, {}, {{16, 32}, {16, 33}, {16, 34}, {16, 35}, {16, 36}, {16, 38}, {16, 39},
         {16, 40}, {16, 41}, {16, 42}, {16, 43}, {19, 44}, {19, 45}, {19, 46}, {19, 47}, {19, 48}, {19, 49},
         {19, 96}, {-1, 24}, {-1, 25}, {17, 26}, {23, 30}, {23, 27}, {23, 28}, {23, 105}, {23, 29}, {23, 31},
         {89, 89}, {18, 18}}, ""},
        {162, "Set Data", 1, 0, -1, {9}, {9}, {{17, 50}, {17, 51}, {16, 54}, {16, 55}, {16, 87}, {16, 56}, {16, 57},
         {16, 101}, {16, 58}, {16, 84}, {19, 59}, {23, 60}, {23, 61}, {23, 62}, {23, 63}, {23, 88}, {23, 97},
         {23, 102}, {23, 103}, {23, 104}, {23, 105}, {23, 64}, {23, 65}, {23, 66}, {23, 67}, {23, 68}, {23, 69},
         {23, 70}, {23, 71}, {23, 72}, {23, 73}, {23, 74}, {23, 93}, {23, 98}, {23, 99}, {23, 75}, {23, 76},
         {23, 77}, {23, 78}, {23, 79}, {23, 80}, {23, 91}, {18, 86}, {-1, 100}}, ""},
        {163, "Texture Swap", 5, 0, -1, {7, 1}, {7}, {}, ""},
        {164, "Read RealSense", 1, 0, -1, {18}, {9, 8, 21}, {}, "receive"},
        {165, "Read OAK", 1, 0, -1, {18}, {9, 8, 21}, {}, "receive"},
        {166, "Get Vortrack Data", 1, 0, -1, {16}, {82}, {}, ""},
        {167, "Get System Date", 5, 0, -1, {}, {2, 2, 2, 2}, {}, ""},
        {168, "DepthImage", 4, 0, -1, {}, {7}, {}, ""},
        {169, "Write To Log", 5, 0, -1, {9, 4, 2}, {9}, {}, "print"},
        {170, "Read MIDI CC", 1, 0, -1, {18, 2, 1}, {9}, {}, "receive"},
        {171, "Read MIDI Note", 1, 0, -1, {18, 2, 1}, {9}, {}, "receive"},
        {172, "Run Autoblend", 1, 0, -1, {9, 3}, {9}, {}, ""},
        {173, "Edge Detection", 5, 0, -1, {7, 1}, {7}, {}, "sobel"},
        {174, "For Loop", 5, 0, -1, {2, 9}, {2, 9}, {}, ""},
        {175, "Foreach", 1, 0, -1, {2, 9}, {2, 9}, {{12, 11}, {14, 13}, {5, 4}, {82, 81}}, "loop"},
        {176, "Application Tick", 1, 0, -1, {}, {2}, {}, ""},
        {177, "Mod", 1, 0, -1, {2}, {2}, {}, "%"},
        {178, "DMX By UV", 1, 0, -1, {9, 7, 4}, {9}, {}, "csv"},
        {179, "Calibrate Okul Camera", 1, 0, -1, {16, 14, 12}, {9}, {}, "3dcal"},
        {180, "Run Okul Calibration", 1, 0, -1, {16, 9}, {9}, {}, ""},
        {181, "Read Prime", 1, 0, -1, {18, 2}, {3, 11}, {}, "receive"},
        {182, "Checkerboard", 1, 0, -1, {21, 6, 2}, {7}, {}, ""},
        {183, "ZELK Pin Table", 1, 2, -1, {4, 16, 9}, {9}, {}, ""},
        {184, "Projected Points", 4, 0, -1, {}, {7}, {}, ""},
        {185, "Read From File", 1, 0, -1, {4}, {4}, {}, ""},
        {186, "Write To File", 1, 0, -1, {9, 4, 3}, {}, {}, "print"},
        {187, "Send PJLink Command", 1, 0, -1, {9, 23, 2}, {9}, {}, ""},
        {188, "Texture Channel Mixer", 5, 0, -1, {7, 2}, {7}, {}, ""},
        {189, "Texture Erode", 5, 0, -1, {7, 2, 3}, {7}, {}, ""},
        {190, "On Vorsync Session Join", 1, 0, -1, {}, {9}, {}, "vornet"},
        {191, "On Vorsync Session Leave", 1, 0, -1, {}, {9}, {}, "vornet"},
        {192, "On Backup To Primary", 1, 0, -1, {}, {9}, {}, "vornet"},
        {193, "On Backup To Secondary", 1, 0, -1, {}, {9}, {}, "vornet"},
        {194, "Float Round", 5, 0, -1, {1, 2}, {1}, {}, ""},
        {195, "Vector Length", 5, 0, -1, {}, {1}, {{11, 0}, {13, 0}}, "size"},
        {196, "Play TouchDesigner Component (Beta)", 1, 0, -1, {19}, {7}, {}, "touch designer engine"},
        {197, "Go To Landmark", 1, 0, -1, {9}, {9}, {}, ""},
        {198, "Get Art-Net In Status", 1, 0, -1, {}, {3}, {}, "dmx"},
        {199, "Get SACN In Status", 1, 0, -1, {}, {3}, {}, "dmx"},
        {200, "Set Art-Net In State", 1, 0, -1, {9, 3}, {9}, {}, "dmx"},
        {201, "Set SACN In State", 1, 0, -1, {9, 3}, {9}, {}, "dmx"},
        {202, "Float Sqrt", 5, 0, -1, {1}, {1}, {}, "square root"},
        {203, "Absolute Value", 5, 0, -1, {}, {}, {{1, 1}, {2, 2}, {11, 11}, {13, 13}, {12, 12},
         {14, 14}}, "abs"},
        {204, "Expression", 5, 0, -1, {1}, {1}, {}, ""},
        {205, "On Shutdown", 5, 0, -1, {}, {9}, {}, "close exit"},
        {206, "Vignette", 5, 0, -1, {7, 6, 1}, {7}, {}, ""},
        {207, "JSON Pack", 5, 0, -1, {}, {4}, {}, ""},
        {208, "JSON Unpack", 5, 0, -1, {4}, {}, {}, ""},
        {209, "On Project Loaded", 5, 0, -1, {}, {85}, {}, ""},
        {210, "Get Section", 1, 0, -1, {23, 2}, {23}, {}, ""},
        {211, "Get Marker", 1, 0, -1, {23, 2}, {23}, {}, ""},
        {212, "Add Frame Delay", 1, 0, -1, {7, 21, 2}, {7}, {}, "latency sync"},
        {213, "Lens Distort", 5, 0, -1, {7, 1}, {7}, {}, "k1 k2 k3"},
        {214, "Trigger Volume", 1, 0, -1, {14, 16}, {9, 2}, {}, "box sphere volume hit"},
    };
    ASSERT_EQ(rows.size(), 215u);
    for (int32_t typeId = 0; typeId < 215; ++typeId) EXPECT_EQ(rows[static_cast<size_t>(typeId)].typeId, typeId);
    for (const SpotCheck& row : rows) ExpectEntry(row);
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

// Every entry's stored name and its description, the header tooltip and the add-node menu's
// text, so that a wrong text anywhere in the catalogue shows.
TEST_F(NodeCatalogueTest, EveryEntryCarriesItsNameAndDescription)
{
    struct Texts
    {
        int32_t typeId;
        const char* name; // as stored, every word capitalised
        const char* description;
    };
    const Texts expected[] = {
        {0, "On Begin", "Triggered once when layer is started"},
        {1, "Tick", "Triggered every frame when layer is active"},
        {2, "On End", "Triggered once when layer is ended"},
        {3, "Sequence", "Splits lifeline impulse"},
        {4, "If", "Condition node"},
        {5, "Render Texture", "Renders content to mapping"},
        {6, "Color To Texture", "Constructs a texture based on input color"},
        {7, "String To Texture", "Constructs a texture based on input string"},
        {8, "Reference", "Returns an object reference"},
        {9, "Asset By Index", "Gets asset reference by index"},
        {10, "Convert", "Converts types"},
        {11, "Explode", "Explodes values"},
        {12, "Equals", "Compares inputs"},
        {13, "Larger", "Compares inputs"},
        {14, "Larger Or Equal", "Compares inputs"},
        {15, "Smaller", "Compares inputs"},
        {16, "Smaller Or Equal", "Compares inputs"},
        {17, "Add", "Adds values together"},
        {18, "Divide", "Divides values"},
        {19, "Multiply", "Multiplies values together"},
        {20, "Get Texture", "Returns the texture of an asset, object, mapping or device"},
        {21, "Viewport Object By Index", "Gets viewport object reference by index"},
        {22, "Mapping By Index", "Gets mapping reference by index"},
        {23, "Set Texture", "Sends a texture to an object, mapping or device"},
        {24, "Set String", "Sets string"},
        {25, "Negative", "Returns negative value"},
        {26, "Color Maker", "Constructs a color"},
        {27, "Time Maker", "Constructs a time"},
        {28, "Texture Warp & Blend", "Warps texture"},
        {29, "Texture Blend", "Blends two textures together"},
        {30, "Play Audio", "Plays audio"},
        {31, "Get Audio", "Returns the audio of an asset"},
        {32, "Set Audio", "Sets audio buffer for target"},
        {33, "Send OSC", "Sends an OSC message through a device"},
        {34, "Read OSC", "Triggered when an OSC message arrives"},
        {35, "Read TUIO", "Reads TUIO touch points from a device"},
        {36, "Read PSN", "Reads PosiStageNet tracker data"},
        {37, "Read MoSys", "Reads Mo-Sys camera tracking data"},
        {38, "Read Stype", "Reads Stype camera tracking data"},
        {39, "Read FreeD", "Reads FreeD camera tracking data"},
        {40, "Read MIDI", "Reads MIDI values from a device"},
        {41, "Read OptiTrack", "Reads OptiTrack rigid body data"},
        {42, "Read BlackTrax", "Reads BlackTrax tracking data"},
        {43, "Read Ncam", "Reads Ncam camera tracking data"},
        {44, "Read SPNet Camera", "Reads SPNet camera tracking data"},
        {45, "Send UDP", "Sends a UDP message through a device"},
        {46, "Read UDP", "Triggered when a UDP message arrives"},
        {47, "Send TCP", "Sends a TCP message through a device"},
        {48, "Read TCP", "Triggered when a TCP message arrives"},
        {49, "Key Up/Down", "Triggered when a key is pressed or released"},
        {50, "Timeline Play", "Controls timeline playback state"},
        {51, "Switch Case", "Classic switch-case checker"},
        {52, "Array Item By Index", "Gets array item by index"},
        {53, "Input Texture", "Holds projector's input content"},
        {54, "Output Texture", "Holds projector's output content"},
        {55, "Texture Channel Multiply", "Multiplies the channels of a texture"},
        {56, "Float To Vec2", "Packages float values into vec2 value"},
        {57, "Float To Vec3", "Packages float values into vec3 value"},
        {58, "Set Object Transform", "Sets object's transform"},
        {59, "Get Object Transform", "Gets object's transform"},
        {60, "Play Video", "Plays video file or image sequence"},
        {61, "Play Notch Block", "Plays a Notch block"},
        {62, "Get Camera Properties", "Returns a camera's properties"},
        {63, "Create Camera Properties", "Creates camera properties object"},
        {64, "Waveform Generator", "Generates float value"},
        {65, "Read Tracker", "Reads a tracker's position"},
        {66, "Read Vive", "Reads a Vive tracker's pose"},
        {67, "Read SPNet Object", "Reads SPNet object tracking data"},
        {68, "Calculate FOV", "Calculates FOV"},
        {69, "Set Camera Properties", "Sets a camera's properties"},
        {70, "Go To Marker", "Moves the playhead to the selected marker.\nLooping is possible if Go to next or Go to previous is selected."},
        {71, "Remap", "Remaps input to output"},
        {72, "Lerp", "Linear interpolation between two values based on alpha"},
        {73, "Clamp", "Clamps value between min and max"},
        {74, "Not", "Inverts boolean input"},
        {75, "Trigonometry", "Calculate trigonometry based on the selected function"},
        {76, "Split String", "Split string by specified delimiter and return as vector"},
        {77, "Boolean Logic", "Returns boolean output from two boolean inputs based on the selected logic operator"},
        {78, "Substring", "Returns substring of a string by specified offset and length"},
        {79, "Texture Resize", "Resize specified texture input by given width and height"},
        {80, "Texture Flip", "Flips a texture"},
        {81, "Size", "Returns array or string size"},
        {82, "Print To Console", "Prints string input to console window"},
        {83, "Append", "Appends elements of same type"},
        {84, "Get Layer Data", "Reads parent layer data"},
        {85, "Go To Section", "Jumps to specified section"},
        {86, "To Resolution", "Creates resolution value from inputs"},
        {87, "Texture Label", "Creates labeled texture"},
        {88, "Color Grid", "Creates grid texture"},
        {89, "Get Name", "Returns object's name"},
        {90, "Texture Resolution", "Returns a texture's resolution"},
        {91, "To Equirectangular Map", "Generates equirectangular projection texture"},
        {92, "Get DMX", "Reads a DMX channel value"},
        {93, "Set DMX", "Writes a DMX channel value"},
        {94, "Get Launch Argument", "Gets a launch argument by name"},
        {95, "AutoBlend", "Returns autoblend texture"},
        {96, "Get Performance", "Returns performance information"},
        {97, "Get Device Status", "Returns device status information"},
        {98, "Set Device Status", "Sets a device's status"},
        {99, "Run Once", "Forwards tick until reset"},
        {100, "Fade In", "Fades in from layer being to target timestamp"},
        {101, "Fade Out", "Fades out from target timestamp to layer end"},
        {102, "Set Ndi Stream", "Sets the stream of an NDI device"},
        {103, "Get System Time", "Returns system time"},
        {104, "Get Timecode Time", "Returns a timecode device's time"},
        {105, "Set Layer State", "Sets layer state"},
        {106, "Random Float In Range", "Returns a random floating point number in range"},
        {107, "Send PSN", "Sends PosiStageNet tracker data"},
        {108, "Merge", "Merge values"},
        {109, "To Cube Map", "Generates cube map projection texture"},
        {110, "Generate Value", "Generates a value"},
        {111, "Texture Blur", "Blur a texture"},
        {112, "Texture Modify", "Adjusts a texture's colors"},
        {113, "Texture Gradient", "Creates gradient texture"},
        {114, "Run On Marker", "Runs when selected marker is reached"},
        {115, "Texture Invert", "Inverts a texture's colors"},
        {116, "Run Every", "Runs on a set interval"},
        {117, "Smooth Value", "Smooths input value change over time."},
        {118, "Increment", "Increments a variable value by an amount"},
        {119, "Camera Offset", "Offsets camera position and rotation"},
        {120, "Read UE Data", "Reads data sent by Unreal Engine"},
        {121, "Send UE Data", "Sends data to Unreal Engine"},
        {122, "Texture Crop", "Crops texture"},
        {123, "Pose Offset", "Applies additional transform to pose"},
        {124, "Texture Mask", "Creates texture mask"},
        {125, "Texture Softedge", "Applies softedge on a texture"},
        {126, "Texture Perspective Warp", "Applies perspective warp on a texture"},
        {127, "Texture Mesh Warp", "Applies mesh warp on a texture"},
        {128, "Coordinate System Transform", "Transforms coordinate system values from one environment to another"},
        {129, "Texture Chromakey", "Block of a particular color in a texture"},
        {130, "Timeline Time", "Returns timeline timecode"},
        {131, "Send MTC", "Sends MIDI timecode"},
        {132, "Set Timeline State", "Sets timeline time and state"},
        {133, "Get Timeline State", "Gets timeline state"},
        {134, "Texture Luma Key", "Keys out a texture by luminance"},
        {135, "Texture LUT", "Apply LUT to an image"},
        {136, "Set Timeline Time", "Sets timeline time"},
        {137, "Texture Distort", "Distorts a texture"},
        {138, "Delayed Tick", "Delays tick trigger"},
        {139, "Read ZED", "Reads a ZED camera's image"},
        {140, "MOG2 Background Subtraction", "Subtract background from input and get foreground mask"},
        {141, "Find Blobs", "Find all groups of connected pixels (blobs) in the image"},
        {142, "Optical Flow", "Optical flow"},
        {143, "Set Video Output State", "Enable or disable video output"},
        {144, "Threshold", "Perform thresholding on input"},
        {145, "Erode", "Erode input image"},
        {146, "Dilate", "Dilate input image"},
        {147, "Run .bat File", "Executes bat file"},
        {148, "Kill NDisplay", "Kill NDisplay instance"},
        {149, "Convert CV Color", "Convert input to a different color space"},
        {150, "Combine", "Combine multiple images by performing perspective warp transformation on them"},
        {151, "Subtract", "subtract + - math integer float vec2 vec3"},
        {152, "Texture Rotate", "Rotates texture"},
        {153, "Cycle", "Cycles between outputs"},
        {154, "Texture Scroll", "Cyclically scrolls a texture"},
        {155, "Launch NDisplay", "Launch NDisplay instance"},
        {156, "Device By Index", "Returns the device at an index"},
        {157, "Read Antilatency", "Reads Antilatency tracking data"},
        {158, "In Range", "Returns true if X >= A and X <= B, false otherwise"},
        {159, "Save Project File", "Saves current solution to set directory"},
        {160, "Open Project File", "Opens project file"},
        {161, "Get Data", "Returns data"},
        {162, "Set Data", "Sets data"},
        {163, "Texture Swap", "Swaps textures based on ratio"},
        {164, "Read RealSense", "Reads a RealSense camera's image"},
        {165, "Read OAK", "Reads an OAK camera's image"},
        {166, "Get Vortrack Data", "Returns Vortrack tracking data"},
        {167, "Get System Date", "Returns system date. Day of week 0 means Sunday."},
        {168, "DepthImage", "Returns scene depth texture"},
        {169, "Write To Log", "Writes string input to log"},
        {170, "Read MIDI CC", "Triggered when a MIDI control change arrives"},
        {171, "Read MIDI Note", "Triggered when a MIDI note arrives"},
        {172, "Run Autoblend", "Triggers Autoblend's calculate"},
        {173, "Edge Detection", "Method used to find edges in images by calculating the gradient of image intensity using the Sobel operator"},
        {174, "For Loop", "Repeats until a condition is false"},
        {175, "Foreach", "Executes for each element in an array"},
        {176, "Application Tick", "Gets current application tick"},
        {177, "Mod", "Produces the remainder of an integer division"},
        {178, "DMX By UV", "Sends DMX values sampled from a texture"},
        {179, "Calibrate Okul Camera", "Computes world position based on inputs"},
        {180, "Run Okul Calibration", "Computes projector world position based on inputs"},
        {181, "Read Prime", "Reads OptiTrack Prime camera data"},
        {182, "Checkerboard", "Renders checkerboard"},
        {183, "ZELK Pin Table", "ZELK pin table"},
        {184, "Projected Points", "Returns projected points texture"},
        {185, "Read From File", "Reads file stream into string"},
        {186, "Write To File", "Writes file stream from string"},
        {187, "Send PJLink Command", "Sends a PJLink command to a projector"},
        {188, "Texture Channel Mixer", "Combines two textures with selected channels"},
        {189, "Texture Erode", "Erodes texture contents"},
        {190, "On Vorsync Session Join", "Triggers when machine joins Vorsync session"},
        {191, "On Vorsync Session Leave", "Triggers when machine leaves Vorsync session"},
        {192, "On Backup To Primary", "Triggers when machine becomes primary (from backup)"},
        {193, "On Backup To Secondary", "Triggers when machine becomes secondary (from backup)"},
        {194, "Float Round", "Rounds a float number to selected number of decimals"},
        {195, "Vector Length", "Returns vector length"},
        {196, "Play TouchDesigner Component (Beta)", "Plays TouchDesigner component file"},
        {197, "Go To Landmark", "Jumps to next or previous timeline landmark"},
        {198, "Get Art-Net In Status", "Tells whether Art-Net input is on"},
        {199, "Get SACN In Status", "Tells whether sACN input is on"},
        {200, "Set Art-Net In State", "Switches Art-Net input on or off"},
        {201, "Set SACN In State", "Switches sACN input on or off"},
        {202, "Float Sqrt", "Calculates the square root of a single-precision floating-point number"},
        {203, "Absolute Value", "The value of a number without its sign"},
        {204, "Expression", "Solves math expression with inputs"},
        {205, "On Shutdown", "Triggered once when application is shutting down"},
        {206, "Vignette", "Applies vignetting effect on input"},
        {207, "JSON Pack", "Packs inputs into JSON formatted string"},
        {208, "JSON Unpack", "Unpacks JSON formatted string"},
        {209, "On Project Loaded", "Triggered when a project has been loaded"},
        {210, "Get Section", "Get section"},
        {211, "Get Marker", "Get marker"},
        {212, "Add Frame Delay", "Add frame delay"},
        {213, "Lens Distort", "Lens distort"},
        {214, "Trigger Volume", "Trigger volume"},
        {10000, "NDI Receiver", "Receives an NDI stream"},
        {10001, "NDI Sender", "Sends an NDI stream"},
        {10002, "Spout Receiver", "Receives a Spout stream"},
        {10003, "Spout Sender", "Sends a Spout stream"},
        {10004, "Audio Output", "Audio output device"},
        {10005, "Audio Input", "Audio input device"},
        {10006, "TCP Receiver", "Receives data from the network using a TCP connection"},
        {10007, "TCP Sender", "Sends data over the network using a TCP connection"},
        {10008, "UDP Receiver", "Receives data from the network using an UDP connection"},
        {10009, "UDP Sender", "Sends data over the network using an UDP connection"},
        {10010, "OSC Receiver", "Receives OSC data from the network"},
        {10011, "OSC Sender", "Sends OSC data over the network."},
        {10012, "TUIO Receiver", "Receives TUIO data from the network"},
        {10013, "PSN Receiver", "Receives PSN data from the network"},
        {10014, "Texture Share", "Reads Unreal Engine's shared texture"},
        {10015, "BlackTrax Receiver", "Receives BlackTrax data from the network"},
        {10016, "Stype Receiver", "Receives Stype data from the network"},
        {10017, "FreeD Receiver", "Receives FreeD data from the network"},
        {10018, "MoSys Receiver", "Receives MoSys data from the network"},
        {10019, "OptiTrack Data Receiver", "Receives OptiTrack data from the network"},
        {10020, "MIDI Receiver", "Receives MIDI data"},
        {10021, "Vorexa", "Vorexa node"},
        {10022, "Deltacast Receiver", "Reads frame data from Delcast capture card"},
        {10023, "Vive Device", "Reads controllers location and orientation"},
        {10024, "Okul Camera", "Reads incoming camera stream"},
        {10025, "Ncam Receiver", "Receives NCam data from the network"},
        {10026, "SPNet Receiver", "Receives Stage Precision data from the network"},
        {10027, "Blackmagic Receiver", "Reads/sends data from/to Blackmagic capture card"},
        {10028, "PSN Sender", "Sends PSN data over the network"},
        {10029, "UE Data Sender", "Sends data to ue"},
        {10030, "UE Data Receiver", "Receives data from ue"},
        {10031, "MIDI Sender", "Sends midi data"},
        {10032, "Deltacast Sender", "Sends frame data to Delcast capture card"},
        {10033, "Antilatency Receiver", "Receives Antilatency data from the network"},
        {10034, "ZED Receiver", "Receives ZED data from the device"},
        {10035, "RealSense Receiver", "Receives RealSense data from the device"},
        {10036, "OAK Receiver", "Receives OAK data from the device"},
        {10037, "OptiTrack Camera Receiver", "Receives OptiTrack prime data from the device"},
        {10038, "SICK Visionary Camera Receiver", "Receives SICK Visionary camera data from the device"},
        {10039, "DirectShow Capture", "Captures device content using DirectShow"},
    };
    EXPECT_EQ(std::size(expected), NodeCatalogue.size());
    for (const Texts& t : expected)
    {
        const NodeCatalogueEntry* e = FindNodeCatalogueEntry(t.typeId);
        ASSERT_NE(e, nullptr) << t.typeId;
        EXPECT_EQ(e->Name, t.name) << t.typeId;
        EXPECT_EQ(e->Description, t.description) << t.typeId;
    }
}
