// What the node catalogue plugs into the program: the shut-down's release of the start-up
// tables, and the pin conversion matrix behind the node window's converter insertion.
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/object/vocabulary/VocabularyTables.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/CatalogueRegistration.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeTypeRecord.h"
#include "graph/pins/VNodeInputOutput.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(CatalogueRegistrationTest, StartupTablesRowFreesTheCatalogueAndTheVocabulary)
{
    Registrar registrar;
    registrar.Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    EXPECT_TRUE(registrar.IsBuilt(Subsystem_NodeCatalogue));
    EXPECT_EQ(registrar.Binding(ShutdownRow::StartupTables).bodies.size(), 1u);

    BuildVocabularyTables();
    ASSERT_TRUE(BuildNodeCatalogue({}));
    ASSERT_NE(FindPinDataType(1), nullptr);
    ASSERT_FALSE(ActionTable.empty());

    EXPECT_TRUE(registrar.Run(ShutdownRow::StartupTables));
    EXPECT_TRUE(NodeCatalogue.empty());
    EXPECT_TRUE(NodeCategoryRoots.empty());
    EXPECT_TRUE(ActionTable.empty());
}

// The show's nodes are deleted after the shut-down's release of the tables (with the
// application's objects) and read their type record on the way out, and their pins read their
// data type records as the nodes let go of their wires: the records outlive the release and go
// when the catalogue is unregistered.
TEST(CatalogueRegistrationTest, NodeTypeRecordsOutliveTheStartupTablesRowUntilTheCatalogueIsUnregistered)
{
    BuildVocabularyTables();
    {
        Registrar registrar;
        registrar.Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
        ASSERT_TRUE(BuildNodeCatalogue({}));
        const NodeTypeRecord* tick = FindNodeTypeRecord(1);
        const NodeTypeRecord* video = FindNodeTypeRecord(60);
        ASSERT_NE(tick, nullptr);
        ASSERT_NE(video, nullptr);
        const size_t records = NodeTypeRecords().size();
        const PinDataTypeInfo* lifeline = FindPinDataType(PinDataType_Lifeline);
        ASSERT_NE(lifeline, nullptr);

        EXPECT_TRUE(registrar.Run(ShutdownRow::StartupTables));
        EXPECT_TRUE(NodeCatalogue.empty());
        EXPECT_EQ(FindPinDataType(PinDataType_Lifeline), lifeline);
        EXPECT_EQ(lifeline->id, PinDataType_Lifeline);
        // The same records, whole, where the nodes hold them.
        EXPECT_EQ(NodeTypeRecords().size(), records);
        EXPECT_EQ(FindNodeTypeRecord(1), tick);
        EXPECT_EQ(FindNodeTypeRecord(60), video);
        EXPECT_EQ(tick->name, "Tick");
        EXPECT_EQ(video->name, "Play Video");
    }
    EXPECT_TRUE(NodeTypeRecords().empty());
    EXPECT_EQ(FindPinDataType(PinDataType_Lifeline), nullptr);
    // A build after the release starts from nothing and lists each type once.
    ASSERT_TRUE(BuildNodeCatalogue({}));
    EXPECT_EQ(std::count_if(NodeTypeRecords().begin(), NodeTypeRecords().end(),
                            [](const auto& record) { return record && record->typeId == 60; }),
              1);
    FreeNodeCatalogue();
    FreeVocabularyTables();
}

TEST(CatalogueRegistrationTest, TheNodeWindowAsksThePinConversionMatrixWhileTheCatalogueIsRegistered)
{
    GetPinConversionQuery() = nullptr;
    {
        Registrar registrar;
        registrar.Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
        ASSERT_TRUE(GetPinConversionQuery());
        struct Case
        {
            int32_t from, to, assetKind, kind;
        } cases[] = {{1, 4, 0, 11}, {1, 2, 0, 9}, {4, 4, 0, 37}, {19, 7, 2, 5}, {19, 7, 0, 0}, {7, 1, 0, 0}};
        for (const Case& c : cases) EXPECT_EQ(QueryPinConversion(c.from, c.to, c.assetKind), c.kind);
    }
    EXPECT_FALSE(GetPinConversionQuery());
    EXPECT_EQ(QueryPinConversion(1, 4, 0), 0);
}
