// What the node catalogue plugs into the program: the shut-down's release of the start-up
// tables, and the pin conversion matrix behind the node window's converter insertion.
#include "core/object/vocabulary/VocabularyTables.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "graph/catalogue/CatalogueRegistration.h"
#include "graph/catalogue/NodeCatalogue.h"
#include "graph/catalogue/VLayerWindow.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(FindPinDataType(1), nullptr);
    EXPECT_TRUE(ActionTable.empty());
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
