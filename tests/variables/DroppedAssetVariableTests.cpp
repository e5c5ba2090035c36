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
} // namespace droppedassettest
