// An asset dropped on a layer's node window gets an Asset variable in the layer's first user
// group, through the hook the variables' registration gives the node window: the variable stands
// for the asset's kind, accepts only that kind, holds the asset and is named after the kind.
#include "layers/LayerTestKit.h"

#include "catalogue/DroppedItems.h"
#include "catalogue/LayerWindowVariables.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <string>

using layertest::LayerTest;

namespace droppedassettest
{
// An asset of some kind dragged in from the assets window.
struct DraggedAsset : public VXObject, public VDragDropItem
{
    DraggedAsset(uint32_t id, int32_t assetKind) : VXObject(id, VXType_Asset), VDragDropItem(1), kind(assetKind) {}
    void WriteJson(JsonWriter&) override {}
    std::string GetDragLabel() override { return "Clip"; }
    int32_t kind;
};

class DroppedAssetVariableTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        timeline = MakeTimeline();
        layer = MakeLayer(timeline, 0.0f, 10.0f);
        layer->CreateNewLayerVariables();
        GetDroppedItemQueries().assetKind = [](VDragDropItem* item) {
            auto* asset = dynamic_cast<DraggedAsset*>(item);
            return asset ? asset->kind : 0;
        };
    }
    void TearDown() override
    {
        GetDroppedItemQueries().assetKind = nullptr;
        LayerTest::TearDown();
    }
    layertest::TestTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
};

TEST_F(DroppedAssetVariableTest, ADroppedAssetsVariableIsNamedAfterItsKind)
{
    const auto& make = GetLayerWindowVariableHooks().createVariablesForItem;
    ASSERT_TRUE(make) << "the variables' registration gives the node window its drop hook";
    const struct
    {
        int32_t kind;
        const char* name;
    } cases[] = {{2, "Video"}, {8, "Audio"}, {4, "3D model"}, {1024, "TouchDesigner component"}};
    uint32_t id = 7100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* clip = CreateObject<DraggedAsset>(id++, c.kind);
        const std::vector<ItemVariable> made = make(*layer, clip);
        ASSERT_EQ(made.size(), 1u);
        auto* v = dynamic_cast<VAssetVariable*>(made[0].variable);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Group(), layer->variables->FindGroup("Custom"));
        EXPECT_STREQ(v->Name.Text(), c.name);
        EXPECT_EQ(v->AssetKind(), c.kind);
        EXPECT_EQ(v->Asset(), static_cast<VXObject*>(clip));
    }
}
// A drop lands in a group of the user's own, never in one a node made: rebuilding the node's
// group takes every variable in it, the dropped item's too. With the user's group deleted and
// only a node's group after the built-ins, the drop makes a new "Custom" group.
TEST_F(DroppedAssetVariableTest, ADropNeverLandsInANodesGroup)
{
    const auto& make = GetLayerWindowVariableHooks().createVariablesForItem;
    ASSERT_TRUE(make);
    VVariableList* list = layer->variables;
    ASSERT_NE(list, nullptr);
    VVariableSubList* custom = list->FindGroup("Custom");
    ASSERT_NE(custom, nullptr);
    list->DeleteGroup(custom, true);
    ASSERT_EQ(list->FindGroup("Custom"), nullptr);
    VVariableSubList* nodes = list->CreateSubList("Node");
    ASSERT_NE(nodes, nullptr);
    nodes->OwnerNodeId.SetSilently(7299);
    ASSERT_EQ(list->GroupList().size(), 3u);

    auto* clip = CreateObject<DraggedAsset>(7200, 2);
    const std::vector<ItemVariable> made = make(*layer, clip);
    ASSERT_EQ(made.size(), 1u);
    VVariableSubList* group = dynamic_cast<VVariable*>(made[0].variable)->Group();
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group, nodes);
    EXPECT_TRUE(nodes->Variables().empty());
    EXPECT_TRUE(group->Editable);
    EXPECT_EQ(group->OwnerNodeId.Value(), 0u);
    EXPECT_STREQ(group->Label.Text(), "Custom");

    // The next drop finds that group.
    auto* second = CreateObject<DraggedAsset>(7201, 8);
    const std::vector<ItemVariable> again = make(*layer, second);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(dynamic_cast<VVariable*>(again[0].variable)->Group(), group);
    EXPECT_EQ(list->GroupList().size(), 4u);
}
} // namespace droppedassettest
