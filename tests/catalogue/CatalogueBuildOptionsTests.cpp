// The launch options' effects on the built catalogue: omitted device families, the ZELK pin
// table of the project flags, and the early-access switch.
#include "core/object/vocabulary/ProjectArgumentTables.h"
#include "core/util/LogCapture.h"
#include "catalogue/NodeCatalogue.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{
std::set<int32_t> HiddenTypes()
{
    std::set<int32_t> hidden;
    for (const auto& e : NodeCatalogue)
        if (e->Has(NodeCatalogueFlags_Hidden)) hidden.insert(e->TypeId);
    return hidden;
}

struct OptionCase
{
    const char* what;
    CatalogueBuildOptions options;
    std::set<int32_t> hidden;
};

class CatalogueBuildOptionsTest : public ::testing::Test
{
protected:
    void TearDown() override { FreeNodeCatalogue(); }
};

TEST_F(CatalogueBuildOptionsTest, OptionsDecideWhichEntriesAreHidden)
{
    const OptionCase cases[] = {
        {"defaults", {}, {8, 183}},
        {"-omit 2: Spout", {false, 1u << 2, {}}, {8, 183, 10002, 10003}},
        {"-omit 7: both Deltacast entries", {false, 1u << 7, {}}, {8, 183, 10022, 10032}},
        {"-omit 5 and 14", {false, (1u << 5) | (1u << 14), {}}, {8, 183, 10004, 10039}},
        {"-omit 0: no family", {false, 1u << 0, {}}, {8, 183}},
        // The network devices belong to no family: skipping the adapter scan hides none of them.
        {"-omit 1: network adapters", {false, 1u << 1, {}}, {8, 183}},
        {"-zelk", {false, 0, {ProjectArgument_ShowZelkPinTable}}, {8}},
        {"other project flags only", {false, 0, {1, 2}}, {8, 183}},
        {"-zelk among others, -omit 3", {false, 1u << 3, {2, ProjectArgument_ShowZelkPinTable}}, {8, 10020}},
    };
    for (const OptionCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(BuildNodeCatalogue(c.options));
        EXPECT_EQ(HiddenTypes(), c.hidden);
        EXPECT_EQ(NodeCatalogue.size(), 255u);
    }
}

TEST_F(CatalogueBuildOptionsTest, ZelkProjectFlagComesFromTheOptionsFileWords)
{
    BuildProjectArgumentMap();
    CatalogueBuildOptions options;
    options.projectFlags = ParseProjectFlags("-zelk");
    ASSERT_TRUE(BuildNodeCatalogue(options));
    EXPECT_FALSE(FindNodeCatalogueEntry(183)->Has(NodeCatalogueFlags_Hidden));
    EXPECT_TRUE(NodeCatalogueEntryOffered(*FindNodeCatalogueEntry(183), NodeEditorMask_Layer));

    options.projectFlags = ParseProjectFlags("-ZELK zelk");
    ASSERT_TRUE(BuildNodeCatalogue(options));
    EXPECT_TRUE(FindNodeCatalogueEntry(183)->Has(NodeCatalogueFlags_Hidden));
    EXPECT_FALSE(NodeCatalogueEntryOffered(*FindNodeCatalogueEntry(183), NodeEditorMask_Layer));
}

TEST_F(CatalogueBuildOptionsTest, OmittedDevicesAreNotOfferedButStillFound)
{
    CatalogueBuildOptions options;
    options.omittedDeviceFamilies = 1u << 2;
    ASSERT_TRUE(BuildNodeCatalogue(options));
    // Reading a project does not consult the flags: the entry is still there for the node.
    NodeCatalogueEntry* spout = FindNodeCatalogueEntry(10002);
    ASSERT_NE(spout, nullptr);
    EXPECT_FALSE(NodeCatalogueEntryOffered(*spout, NodeEditorMask_Devices));
    EXPECT_TRUE(NodeCatalogueEntryOffered(*FindNodeCatalogueEntry(10000), NodeEditorMask_Devices));
}

TEST_F(CatalogueBuildOptionsTest, EditorMasksAndFlagsDecideWhatAWindowMayOffer)
{
    ASSERT_TRUE(BuildNodeCatalogue({}));
    struct Case
    {
        int32_t typeId;
        int32_t window;
        bool offered;
    } cases[] = {
        {1, NodeEditorMask_Layer, true},       {1, NodeEditorMask_Projector, false},
        {3, NodeEditorMask_Projector, true},   {53, NodeEditorMask_Projector, true},
        {53, NodeEditorMask_Layer, false},     {10000, NodeEditorMask_Layer, false},
        {10000, NodeEditorMask_Devices, true}, {8, NodeEditorMask_Layer, false},
        {14, NodeEditorMask_Layer, false},     {50, NodeEditorMask_Layer, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodeCatalogueEntryOffered(*FindNodeCatalogueEntry(c.typeId), c.window), c.offered)
            << c.typeId << " in window " << c.window;
}

TEST_F(CatalogueBuildOptionsTest, EarlyAccessEntriesWaitForTheSwitch)
{
    // No entry of the catalogue carries the flag; a record made for the test shows its effect.
    NodeCatalogueEntry early(900, "Early node", "Test", NodeEditorMask_Layer, -1);
    early.Flags |= NodeCatalogueFlags_EarlyAccess;

    ASSERT_TRUE(BuildNodeCatalogue({}));
    EXPECT_FALSE(NodeCatalogueEarlyAccess());
    EXPECT_FALSE(NodeCatalogueEntryOffered(early, NodeEditorMask_Layer));
    std::set<int32_t> offeredWithout;
    for (const auto& e : NodeCatalogue)
        if (NodeCatalogueEntryOffered(*e, NodeEditorMask_Layer)) offeredWithout.insert(e->TypeId);

    CatalogueBuildOptions options;
    options.earlyAccess = true;
    ASSERT_TRUE(BuildNodeCatalogue(options));
    EXPECT_TRUE(NodeCatalogueEarlyAccess());
    EXPECT_TRUE(NodeCatalogueEntryOffered(early, NodeEditorMask_Layer));
    std::set<int32_t> offeredWith;
    for (const auto& e : NodeCatalogue)
        if (NodeCatalogueEntryOffered(*e, NodeEditorMask_Layer)) offeredWith.insert(e->TypeId);
    EXPECT_EQ(offeredWith, offeredWithout);
}

TEST_F(CatalogueBuildOptionsTest, AGoodBuildLogsNothing)
{
    vxtest::LogCapture log;
    CatalogueBuildOptions options;
    options.omittedDeviceFamilies = ~0u;
    options.projectFlags = {ProjectArgument_ShowZelkPinTable};
    EXPECT_TRUE(BuildNodeCatalogue(options));
    EXPECT_EQ(log.Text(), "");
}
}
