// A Texture perspective warp node in a real layer program: a corner edit, then the node's
// deletion, undone and redone in turn. The node comes back around its warp object with the
// stored id, so the corner edit recorded before the deletion still undoes on the object that
// came back.
#include "TextureTestKit.h"
#include "graph/catalogue/CatalogueRegistration.h"
#include "graph/catalogue/VLayerWindow.h"
#include "graph/layers/LayerTestKit.h"
#include "mapping/VWarpPerspectiveWindow.h"
#include "mapping/WarpPerspectiveBase.h"
#include "nodes/texture/TextureWarpPerspectiveNode.h"

namespace
{
class WarpPerspectiveInLayerTest : public layertest::LayerTest
{
protected:
    void SetUp() override
    {
        layertest::LayerTest::SetUp();
        // Deleted nodes come back through the catalogue's undo of layer elements.
        registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
        registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
    }
    static VTextureWarpPerspectiveNode* Find(VLayer* layer)
    {
        for (VLayerNode* n : layer->nodes)
            if (auto* p = dynamic_cast<VTextureWarpPerspectiveNode*>(n)) return p;
        return nullptr;
    }
};
}  // namespace

TEST_F(WarpPerspectiveInLayerTest, ACornerEditAndTheNodesDeletionUndoAndRedoInTurn)
{
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 100.0f);
    auto* node = AddNode<VTextureWarpPerspectiveNode>(layer, kTextureWarpPerspectiveNodeType);
    ASSERT_NE(node, nullptr);
    const uint32_t nodeId = node->VXId(), warpId = node->Warp()->VXId();
    undo->ClearHistory();

    // The editor's way: one change batch flushed as one undo entry.
    node->Warp()->Nodes.BeginBatch();
    node->window->MoveCorner(1, {-0.25f, 0.125f});
    node->Warp()->Nodes.FlushChanges();
    ASSERT_EQ(undo->History().size(), 1u);

    SetElementSelected(*node, true);
    undo->BeginTransaction("");
    ASSERT_GT(layer->DeleteSelection(), 0);
    undo->EndTransaction(true);
    EXPECT_EQ(FindObjectById(nodeId), nullptr);
    EXPECT_EQ(FindObjectById(warpId), nullptr);

    ASSERT_TRUE(undo->Undo());
    node = Find(layer);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->VXId(), nodeId);
    ASSERT_EQ(node->Warp()->VXId(), warpId);
    EXPECT_EQ(node->Warp()->Nodes.items[1], glm::vec2(0.75f, 0.125f));
    EXPECT_EQ(node->Warp()->Engine->GetControlPoint(1), glm::vec2(0.75f, 0.125f));

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Warp()->Nodes.items[1], glm::vec2(1.0f, 0.0f));
    EXPECT_EQ(node->Warp()->Engine->GetControlPoint(1), glm::vec2(1.0f, 0.0f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(node->Warp()->Nodes.items[1], glm::vec2(0.75f, 0.125f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(Find(layer), nullptr);
    EXPECT_EQ(FindObjectById(warpId), nullptr);
}
