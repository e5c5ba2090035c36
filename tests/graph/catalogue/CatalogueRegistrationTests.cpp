// What the node catalogue plugs into the program: the shut-down's release of the start-up tables.
#include "core/object/vocabulary/VocabularyTables.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "graph/catalogue/CatalogueRegistration.h"
#include "graph/catalogue/NodeCatalogue.h"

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
