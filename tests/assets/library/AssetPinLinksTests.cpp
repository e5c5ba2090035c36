// What asset pins learn of real assets through the links the assets' registration binds: the
// project's asset lists, the watch lines, and a removal announced with the asset's own pointer
// type, which clears the pins that refer to it.
#include "AssetUpkeepTestKit.h"

#include "assets/VAsset.h"
#include "graph/pins/AssetPins.h"

#include <rapidjson/document.h>

TEST_F(AssetUpkeepTest, AssetPinsSeeTheProjectsAssetsThroughTheLinks)
{
    VAsset* clip = AddProjectAsset(folder / "clip.mp4");
    ASSERT_NE(clip, nullptr);
    const AssetPinLinks& links = GetAssetPinLinks();
    ASSERT_TRUE(links.dispersedAssets && links.repositoryAssets && links.watchLines && links.announcedAsset);
    const std::vector<VXObject*> dispersed = links.dispersedAssets();
    ASSERT_EQ(dispersed.size(), 1u);
    EXPECT_EQ(dispersed[0], static_cast<VXObject*>(clip));
    EXPECT_TRUE(links.repositoryAssets().empty());
    EXPECT_FALSE(links.isStillImage(clip));
    EXPECT_EQ(links.watchLines(clip), std::make_pair(clip->fileText, clip->infoText));

    // A stored reference finds the asset in the second list; its removal clears the pin.
    VAssetInput pin("Asset", nullptr, 0);
    rapidjson::Document d;
    d.Parse(("{\"Parent\": " + std::to_string(clip->VXId()) + "}").c_str());
    pin.ReadData(d);
    ASSERT_EQ(pin.reference.Value(), static_cast<VXObject*>(clip));
    VAssetOutput out("Asset", nullptr);
    out.object = clip;
    EXPECT_TRUE(pin.OnObjectRemoved(RemovalPayload(clip)));
    EXPECT_TRUE(out.OnObjectRemoved(RemovalPayload(clip)));
    EXPECT_EQ(pin.reference.Value(), nullptr);
    EXPECT_EQ(out.object, nullptr);
}
