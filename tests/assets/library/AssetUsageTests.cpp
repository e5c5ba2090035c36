#include "AssetUpkeepTestKit.h"
#include "assets/VAsset.h"

namespace fs = std::filesystem;

TEST_F(AssetUpkeepTest, UsageReportListsLayerGlobalAndProjectorVariables)
{
    VAsset* clip = AddProjectAsset(folder / "clip.mp4");
    VAsset* other = AddProjectAsset(folder / "other.mp4");
    ASSERT_NE(clip, nullptr);
    AssetContentHooks& content = GetAssetContentHooks();

    // Unused: the title and two empty lists (nodes holding it directly do not count).
    content.timelines = [&] {
        TimelineAssetUse t{"Main", {}};
        t.layers.push_back(LayerAssetUse{"Layer 1", {{{"Other", kAssetVariableType, other}}}, {clip}});
        return std::vector<TimelineAssetUse>{t};
    };
    ASSERT_TRUE(am->FindAssetUsages(clip));
    EXPECT_EQ(am->usageReport.title, "clip");
    EXPECT_TRUE(am->usageReport.layerSections.empty());
    EXPECT_TRUE(am->usageReport.globalSections.empty());

    content.timelines = [&] {
        TimelineAssetUse main{"Main", {}};
        main.layers.push_back(LayerAssetUse{"Empty layer", {}, {}});
        main.layers.push_back(LayerAssetUse{
            "Layer 1",
            {{{"First", kAssetVariableType, clip}, {"Number", 3, clip}}, {{"Second", kAssetVariableType, clip}}},
            {}});
        TimelineAssetUse intro{"Intro", {}};
        intro.layers.push_back(LayerAssetUse{"Opening", {{{"Clip", kAssetVariableType, clip}}}, {}});
        TimelineAssetUse unused{"Unused", {}};
        unused.layers.push_back(LayerAssetUse{"Nothing", {{{"Other", kAssetVariableType, other}}}, {}});
        return std::vector<TimelineAssetUse>{main, intro, unused};
    };
    content.globalVariables = [&] {
        return std::vector<AssetVariableGroupUse>{{}, {{"Show clip", kAssetVariableType, clip}}};
    };
    content.projectors = [&] {
        return std::vector<StageObjectAssetUse>{{"Projector 1", {{{"Mapping", kAssetVariableType, clip}}}, {}},
                                                {"Projector 2", {}, {}}};
    };
    // A stale report is replaced by the scan.
    am->usageReport.globalSections.push_back({"stale", {}});
    ASSERT_TRUE(am->FindAssetUsages(clip));
    const AssetUsageReport& r = am->usageReport;
    ASSERT_EQ(r.layerSections.size(), 2u);
    EXPECT_EQ(r.layerSections[0].title, "Main");
    ASSERT_EQ(r.layerSections[0].groups.size(), 1u);
    EXPECT_EQ(r.layerSections[0].groups[0].title, "Layer 1");
    ASSERT_EQ(r.layerSections[0].groups[0].entries.size(), 2u);
    EXPECT_EQ(r.layerSections[0].groups[0].entries[0].variableName, "First");
    EXPECT_EQ(r.layerSections[0].groups[0].entries[1].variableName, "Second");
    EXPECT_TRUE(r.layerSections[0].groups[0].entries[0].lines.empty());
    EXPECT_EQ(r.layerSections[1].title, "Intro");
    ASSERT_EQ(r.globalSections.size(), 2u);
    EXPECT_EQ(r.globalSections[0].title, "Global variables");
    EXPECT_EQ(r.globalSections[0].groups[0].title, "Global variables");
    EXPECT_EQ(r.globalSections[0].groups[0].entries[0].variableName, "Show clip");
    EXPECT_EQ(r.globalSections[1].title, "Projector 1");
    EXPECT_EQ(r.globalSections[1].groups[0].entries[0].variableName, "Mapping");
}
